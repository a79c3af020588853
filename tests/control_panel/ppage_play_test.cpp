// The Playback page inside the real main dialog, with the emulated device plugged in on a
// Windows with Core Audio. The test acts as the user on the page and as "another program"
// on the endpoint through an EndpointControl of its own.
#include <gtest/gtest.h>

#include <memory>

#include "common/device_table.h"
#include "emulator/emulated_device.h"
#include "tests/control_panel/page_fixture.h"

namespace t32test {
namespace {

constexpr WORD kVid = t32::kDeviceTable[0].wVendorId;
constexpr WORD kPid = t32::kDeviceTable[0].wProductId;

const int kRateIds[] = {IDC_PLAY_RATE_96000, IDC_PLAY_RATE_88200, IDC_PLAY_RATE_48000, IDC_PLAY_RATE_44100,
                        IDC_PLAY_RATE_32000};
const int kWidthIds[] = {IDC_PLAY_BITS_32, IDC_PLAY_BITS_24, IDC_PLAY_BITS_16};
const int kVolumeIds[] = {IDC_PLAY_LABEL_LEFT, IDC_PLAY_LABEL_RIGHT, IDC_PLAY_VOLUME_LEFT, IDC_PLAY_VOLUME_RIGHT,
                          IDC_PLAY_MUTE};

// The Ternix-32 with its render volume range and level set.
t32emu::DeviceDescription WithVolume(t32emu::DeviceDescription desc, float fMinDb, float fMaxDb, float fLevelDb) {
  UINT nVolumePart = desc.endpoints.vEndpoints[0].nVolumePart;
  t32posix::PartRecord* pPart = t32emu::FindPart(&desc.endpoints, nVolumePart);
  if (pPart != NULL) {
    pPart->fMinDb = fMinDb;
    pPart->fMaxDb = fMaxDb;
    pPart->fInitialDb = fLevelDb;
  }
  return desc;
}

class PlayPageTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // The simulated Windows 7 has Core Audio; the Playback page alone.
    SetPageFlag("PlayRecPP", 1);
    SetPageFlag("AsioDrvPP", 0);
  }
  void TearDown() override {
    t32posix::FailEndpointPropertyWrites(NULL, 0);
    PageTest::TearDown();
    m_pOther.reset();
  }
  CPPagePlay* OpenPage(const t32emu::DeviceDescription& desc) {
    m_desc = desc;
    m_pDevice = t32emu::Plug(desc);
    OpenDialog();
    EXPECT_NE(m_pDlg->m_pPagePlay, nullptr);
    return m_pDlg->m_pPagePlay;
  }
  // Another program's hold on the same endpoint.
  EndpointControl* Other() {
    if (!m_pOther) {
      m_pOther.reset(new EndpointControl(NULL));
      BOOL r = 0, c = 0, a = 0;
      EXPECT_EQ(m_pOther->Init(kVid, kPid, 1, &r, &c, &a), S_OK);
    }
    return m_pOther.get();
  }
  void EndpointVolume(float* pfLeft, float* pfRight) {
    float fMax = 0, fMin = 0, fStep = 0;
    ASSERT_EQ(Other()->GetRenderVolume(pfLeft, pfRight, &fMax, &fMin, &fStep), S_OK);
  }
  void EndpointFormat(DWORD* pdwRate, WORD* pwBits) {
    WORD wChannels = 0;
    DWORD dwMask = 0;
    ASSERT_EQ(Other()->GetRenderFormat(&wChannels, pdwRate, pwBits, &dwMask), S_OK);
  }
  LRESULT Position(int nId) { return Send(m_pDlg->m_pPagePlay, nId, TBM_GETPOS); }
  // Runs the panel until both trackbars stand where expected (the endpoint's callbacks
  // arrive on other threads), or the wait is over.
  bool WaitForPositions(LRESULT nLeft, LRESULT nRight) {
    return PumpUntil([&] {
      return Position(IDC_PLAY_VOLUME_LEFT) == nLeft && Position(IDC_PLAY_VOLUME_RIGHT) == nRight;
    });
  }
  int CheckedRate() {
    for (int nId : kRateIds)
      if (Checked(m_pDlg->m_pPagePlay, nId)) return nId;
    return 0;
  }
  int CheckedWidth() {
    for (int nId : kWidthIds)
      if (Checked(m_pDlg->m_pPagePlay, nId)) return nId;
    return 0;
  }

  t32emu::DeviceDescription m_desc;
  std::unique_ptr<EndpointControl> m_pOther;
};

// Only the formats the render filter takes are offered; a filter that takes 32-bit
// samples hides the volume controls.
TEST_F(PlayPageTest, OffersWhatTheRenderFilterTakes) {
  struct Case {
    const char* pszName;
    t32emu::DeviceDescription desc;
    bool abRates[5];
    bool abWidths[3];
    bool bVolume;
  } cases[] = {
      {"Ternix-32", t32emu::Ternix32Description(), {true, true, true, true, true}, {true, true, true}, false},
      {"16 and 24 bits at 44.1 and 48 kHz", t32emu::Ternix32Without32BitsDescription(), {false, false, true, true, false}, {false, true, true},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    CPPagePlay* pPage = OpenPage(c.desc);
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(pPage->GetRuntimeClass()->m_lpszClassName, std::string("CPPagePlay"));
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(Shown(pPage, kRateIds[i]), c.abRates[i]) << kRateIds[i];
      EXPECT_EQ(Enabled(pPage, kRateIds[i]), c.abRates[i]) << kRateIds[i];
    }
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Shown(pPage, kWidthIds[i]), c.abWidths[i]) << kWidthIds[i];
      EXPECT_EQ(Enabled(pPage, kWidthIds[i]), c.abWidths[i]) << kWidthIds[i];
    }
    for (int nId : kVolumeIds) {
      EXPECT_EQ(Shown(pPage, nId), c.bVolume) << nId;
      EXPECT_EQ(Enabled(pPage, nId), c.bVolume) << nId;
    }
    // The endpoint's format (48000 Hz, 24 bits) is checked and recorded in the dialog.
    EXPECT_EQ(CheckedRate(), IDC_PLAY_RATE_48000);
    EXPECT_EQ(CheckedWidth(), IDC_PLAY_BITS_24);
    EXPECT_EQ(m_pDlg->m_nRenderRate, 48000u);
    EXPECT_EQ(m_pDlg->m_wRenderBits, 24u);
    CloseDialog();
    m_pOther.reset();
    m_pDevice.reset();
  }
}

// A click sets both the checked rate and the checked width; a failing write leaves the
// user's choice on show and the dialog's record as it was.
TEST_F(PlayPageTest, AFormatClickSetsRateAndWidthTogether) {
  CPPagePlay* pPage = OpenPage(t32emu::Ternix32Without32BitsDescription());
  Click(pPage, IDC_PLAY_BITS_16);
  DWORD dwRate = 0;
  WORD wBits = 0;
  EndpointFormat(&dwRate, &wBits);
  EXPECT_EQ(dwRate, 48000u);
  EXPECT_EQ(wBits, 16u);
  EXPECT_EQ(m_pDlg->m_nRenderRate, 48000u);
  EXPECT_EQ(m_pDlg->m_wRenderBits, 16u);
  Click(pPage, IDC_PLAY_RATE_44100);
  EndpointFormat(&dwRate, &wBits);
  EXPECT_EQ(dwRate, 44100u);
  EXPECT_EQ(wBits, 16u);

  t32posix::FailEndpointPropertyWrites(&PKEY_AudioEngine_DeviceFormat.fmtid, PKEY_AudioEngine_DeviceFormat.pid);
  Click(pPage, IDC_PLAY_RATE_48000);
  EXPECT_EQ(CheckedRate(), IDC_PLAY_RATE_48000);
  EXPECT_EQ(m_pDlg->m_nRenderRate, 44100u);
  Tick();  // the endpoint kept what the dialog recorded: nothing to refresh
  Pump(50);
  EXPECT_EQ(CheckedRate(), IDC_PLAY_RATE_48000);
  EndpointFormat(&dwRate, &wBits);
  EXPECT_EQ(dwRate, 44100u);
}

// A format changed elsewhere reaches the page through the poll; a rate without a button
// leaves the rate group unchecked.
TEST_F(PlayPageTest, FollowsAFormatChangedElsewhere) {
  CPPagePlay* pPage = OpenPage(t32emu::Ternix32Description());
  struct {
    DWORD dwRate;
    WORD wBits;
    int nRateId, nWidthId;
  } cases[] = {
      {192000, 24, 0, IDC_PLAY_BITS_24},
      {96000, 32, IDC_PLAY_RATE_96000, IDC_PLAY_BITS_32},
      {32000, 20, IDC_PLAY_RATE_32000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dwRate);
    ASSERT_EQ(Other()->SetRenderFormat(c.wBits, c.dwRate), S_OK);
    Tick();
    Pump(50);
    EXPECT_EQ(CheckedRate(), c.nRateId);
    EXPECT_EQ(CheckedWidth(), c.nWidthId);
    EXPECT_EQ(m_pDlg->m_nRenderRate, c.dwRate);
    EXPECT_EQ(m_pDlg->m_wRenderBits, c.wBits);
  }
  EXPECT_NE(pPage, nullptr);
}

// Levels map to trackbar positions rounded toward the bottom; a drag sends the dragged
// channel's level with the other channel's last one; a change elsewhere moves both
// trackbars and the Mute button.
TEST_F(PlayPageTest, TrackbarsFollowTheLevelsAndSetThem) {
  CPPagePlay* pPage = OpenPage(WithVolume(t32emu::Ternix32Without32BitsDescription(), -60.0f, 0.0f, -10.0f));
  EXPECT_EQ(Position(IDC_PLAY_VOLUME_LEFT), 17);
  EXPECT_EQ(Position(IDC_PLAY_VOLUME_RIGHT), 17);
  EXPECT_FALSE(Checked(pPage, IDC_PLAY_MUTE));

  Drag(pPage, IDC_PLAY_VOLUME_LEFT, 50);
  float fLeft = 0, fRight = 0;
  EndpointVolume(&fLeft, &fRight);
  EXPECT_FLOAT_EQ(fLeft, -30.0f);
  EXPECT_FLOAT_EQ(fRight, -10.0f);
  Drag(pPage, IDC_PLAY_VOLUME_RIGHT, 100);
  EndpointVolume(&fLeft, &fRight);
  EXPECT_FLOAT_EQ(fLeft, -30.0f);
  EXPECT_FLOAT_EQ(fRight, -60.0f);
  EXPECT_EQ(Position(IDC_PLAY_VOLUME_LEFT), 50);  // one never moves the other

  struct {
    float fLeft, fRight;
    LRESULT nLeft, nRight;
  } cases[] = {{-15.0f, 0.0f, 25, 0}, {-0.1f, -59.9f, 1, 100}, {-60.0f, -30.3f, 100, 51}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fLeft);
    ASSERT_EQ(Other()->SetRenderVolume(c.fLeft, c.fRight), S_OK);
    EXPECT_TRUE(WaitForPositions(c.nLeft, c.nRight))
        << Position(IDC_PLAY_VOLUME_LEFT) << " " << Position(IDC_PLAY_VOLUME_RIGHT);
  }
  ASSERT_EQ(Other()->SetRenderMute(TRUE), S_OK);
  EXPECT_TRUE(PumpUntil([&] { return Checked(pPage, IDC_PLAY_MUTE); }));
}

// The Mute button mutes and unmutes the endpoint.
TEST_F(PlayPageTest, TheMuteButtonSetsTheEndpointsMute) {
  CPPagePlay* pPage = OpenPage(t32emu::Ternix32Without32BitsDescription());
  BOOL bMuted = TRUE;
  for (BOOL bExpected : {TRUE, FALSE, TRUE}) {
    Click(pPage, IDC_PLAY_MUTE);
    ASSERT_EQ(Other()->GetRenderMute(&bMuted), S_OK);
    EXPECT_EQ(bMuted, bExpected);
    EXPECT_EQ(Checked(pPage, IDC_PLAY_MUTE), bExpected == TRUE);
  }
}

// An endpoint whose range is empty has nothing to divide by: the trackbars stand at the
// top, and a drag sends the range's only level.
TEST_F(PlayPageTest, AnEmptyVolumeRangePutsTheTrackbarsAtTheTop) {
  CPPagePlay* pPage = OpenPage(WithVolume(t32emu::Ternix32Without32BitsDescription(), -6.0f, -6.0f, -6.0f));
  EXPECT_EQ(Position(IDC_PLAY_VOLUME_LEFT), 0);
  EXPECT_EQ(Position(IDC_PLAY_VOLUME_RIGHT), 0);
  Drag(pPage, IDC_PLAY_VOLUME_LEFT, 80);
  float fLeft = 0, fRight = 0;
  EndpointVolume(&fLeft, &fRight);
  EXPECT_FLOAT_EQ(fLeft, -6.0f);
  EXPECT_FLOAT_EQ(fRight, -6.0f);
  EXPECT_FLOAT_EQ(pPage->m_fLeftDb, -6.0f);
}

// The endpoint goes away under the open page: refreshes, clicks and drags change nothing
// on the page beyond the user's own moves, and nothing breaks.
TEST_F(PlayPageTest, SurvivesTheEndpointDisappearing) {
  CPPagePlay* pPage = OpenPage(WithVolume(t32emu::Ternix32Without32BitsDescription(), -60.0f, 0.0f, -10.0f));
  Click(pPage, IDC_PLAY_MUTE);
  t32emu::SetEndpointsPlugged(m_desc.endpoints, false);

  ::SendMessageA(m_pDlg->m_hWnd, WM_APP, 0, 0);      // a volume notification
  ::SendMessageA(m_pDlg->m_hWnd, WM_APP + 2, 0, 0);  // a format change
  Tick();
  EXPECT_EQ(Position(IDC_PLAY_VOLUME_LEFT), 17);
  EXPECT_EQ(CheckedRate(), IDC_PLAY_RATE_48000);
  EXPECT_TRUE(Checked(pPage, IDC_PLAY_MUTE));

  Drag(pPage, IDC_PLAY_VOLUME_RIGHT, 70);
  Click(pPage, IDC_PLAY_BITS_16);
  Click(pPage, IDC_PLAY_MUTE);
  Pump(50);
  EXPECT_EQ(Position(IDC_PLAY_VOLUME_RIGHT), 70);
  EXPECT_TRUE(Checked(pPage, IDC_PLAY_BITS_16));
  EXPECT_FALSE(Checked(pPage, IDC_PLAY_MUTE));
  EXPECT_EQ(m_pDlg->m_pPagePlay, pPage);
}

}  // namespace
}  // namespace t32test
