// The main dialog driven as a user, the driver and Windows drive it: page sets from the
// registry flags and the device, device arrival and removal, the endpoint-state message,
// the driver's ShowPanel request, hiding and showing, and bad input on each way in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/device_table.h"
#include "control_panel/pages/ppage_asio.h"
#include "platform/posix/ui_policy.h"
#include "tests/control_panel/panel_fixture.h"

namespace t32test {
namespace {

std::string OurUsbPath() {
  char sz[128];
  std::snprintf(sz, sizeof(sz), "\\\\?\\USB#VID_%04X&PID_%04X#5&1a2b3c&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
                t32::kDeviceTable[0].wVendorId, t32::kDeviceTable[0].wProductId);
  return sz;
}

// ---------------------------------------------------------------------------------------
// Which pages the dialog builds.

struct PageSetCase {
  const char* pszName;
  int nPlayRecPP;  // -1: value absent
  int nAsioDrvPP;  // -1: value absent
  bool bPlugged;
  const char* pszTabs;
};

class PageSetTest : public PanelTest, public ::testing::WithParamInterface<PageSetCase> {};

TEST_P(PageSetTest, FlagsAndDeviceChooseThePages) {
  const PageSetCase& c = GetParam();
  if (c.nPlayRecPP >= 0) SetPageFlag(t32::kValuePlayRecPP, static_cast<DWORD>(c.nPlayRecPP));
  if (c.nAsioDrvPP >= 0) SetPageFlag(t32::kValueAsioDrvPP, static_cast<DWORD>(c.nAsioDrvPP));
  if (c.bPlugged) PlugDevice();
  OpenDialog();
  EXPECT_EQ(Tabs(), c.pszTabs);
  EXPECT_EQ(ShownPage(), 0) << "the first page is on show";
  EXPECT_EQ(m_pDlg->m_nCurPage, 0);
  char szTitle[64] = "";
  GetWindowTextA(Dlg(), szTitle, sizeof(szTitle));
  EXPECT_STREQ(szTitle, "Ternix-32 Audio Control Panel");
  EXPECT_EQ(TrayTip(), "Ternix32");
  EXPECT_TRUE(Visible());
}

INSTANTIATE_TEST_SUITE_P(
    Panel, PageSetTest,
    ::testing::Values(PageSetCase{"PlaybackAndAsio", 1, 1, true, "Playback|ASIO"},
                      PageSetCase{"PlaybackAlone", 1, 0, true, "Playback"},
                      PageSetCase{"AsioAlone", 0, 1, true, "ASIO"},
                      PageSetCase{"NoFlags", 0, 0, true, "Information"},
                      PageSetCase{"Defaults", -1, -1, true, "ASIO"},
                      PageSetCase{"NoDevice", 1, 1, false, "Information"}),
    [](const ::testing::TestParamInfo<PageSetCase>& info) { return std::string(info.param.pszName); });

// A page flag comes from the product's key, else from its 32-bit twin, else its default;
// a value too long for the 4-byte flag counts as unreadable, any type that fits is taken.
TEST_F(PanelTest, PageFlagsOfAnyTypeAndSizeAndTheTwinKey) {
  const DWORD dwOne = 1;
  const BYTE abZero8[8] = {0};
  const BYTE bZero = 0;
  struct {
    const char* pszWhat;
    const char* pszKey;
    DWORD dwType;
    const void* pData;
    DWORD cbData;
    bool bOn;
  } const cases[] = {
      {"DWORD in the twin", t32::kPackageKeyWow64, REG_DWORD, &dwOne, 4, true},
      {"8-byte binary: unreadable, default", t32::kPackageKey, REG_BINARY, abZero8, 8, false},
      {"1-byte binary zero", t32::kPackageKey, REG_BINARY, &bZero, 1, false},
      {"string \"1\" is not zero", t32::kPackageKey, REG_SZ, "1", 2, true},
      {"empty string is zero", t32::kPackageKey, REG_SZ, "", 1, false},
      {"no data", t32::kPackageKey, REG_BINARY, nullptr, 0, false},
  };
  OpenDialog();
  for (const auto& c : cases) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, t32::kPackageKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, t32::kPackageKeyWow64);
    SetPackageValue(c.pszKey, "PlayRecPP", c.dwType, c.pData, c.cbData);
    int nFlag = 7;
    HRESULT hr = m_pDlg->ReadPageFlag("PlayRecPP", t32::kPackageKey, &nFlag);
    if (FAILED(hr)) hr = m_pDlg->ReadPageFlag("PlayRecPP", t32::kPackageKeyWow64, &nFlag);
    if (FAILED(hr)) nFlag = 0;  // the default of "PlayRecPP"
    EXPECT_EQ(nFlag != 0, c.bOn) << c.pszWhat;
  }
  // Without the key the flag is left alone.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, t32::kPackageKey);
  int nFlag = 7;
  EXPECT_EQ(m_pDlg->ReadPageFlag("PlayRecPP", t32::kPackageKey, &nFlag), E_FAIL);
  EXPECT_EQ(nFlag, 7);
  EXPECT_EQ(m_pDlg->ReadPageFlag("PlayRecPP", t32::kPackageKey, nullptr), E_INVALIDARG);
  EXPECT_EQ(m_pDlg->ReadPageFlag(nullptr, t32::kPackageKey, &nFlag), E_INVALIDARG);
}

// The flags as the dialog reads them at start: the twin's "AsioDrvPP" 0 and "PlayRecPP" 1
// give the Playback page alone; an oversized main value falls through to the twin.
TEST_F(PanelTest, StartReadsTheTwinWhenTheMainKeyFails) {
  const BYTE abTooLong[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  SetPackageValue(t32::kPackageKey, t32::kValuePlayRecPP, REG_BINARY, abTooLong, sizeof(abTooLong));
  SetPageFlag(t32::kValuePlayRecPP, 1, t32::kPackageKeyWow64);
  SetPageFlag(t32::kValueAsioDrvPP, 0, t32::kPackageKeyWow64);
  PlugDevice();
  OpenDialog();
  EXPECT_EQ(Tabs(), "Playback");
  EXPECT_EQ(m_pDlg->m_bRmtCtrlPP, 0);
}

// ---------------------------------------------------------------------------------------
// Device notifications.

TEST_F(PanelTest, NotificationsForOtherDevicesOrMalformedRecordsChangeNothing) {
  SetPageFlag(t32::kValuePlayRecPP, 1);
  PlugDevice();
  OpenDialog();
  ASSERT_EQ(Tabs(), "Playback|ASIO");
  CDialog* pFirstPage = m_pDlg->m_apPages[0];

  SendDeviceChange(DBT_DEVICEREMOVECOMPLETE, "\\\\?\\USB#VID_1234&PID_5678#7&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  SendDeviceChange(DBT_DEVICEARRIVAL, "\\\\?\\USB#VID_3A2D&PID_0320#7&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  SendDeviceChange(0x8001 /* DBT_DEVICEQUERYREMOVE */, OurUsbPath());
  // No record, a record shorter than its header, a handle broadcast, a record that ends
  // before its name, and a name that runs to the end of its record without a terminator.
  EXPECT_EQ(SendMessageA(Dlg(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0), 0);
  DEV_BROADCAST_HDR header = {4, DBT_DEVTYP_DEVICEINTERFACE, 0};
  EXPECT_EQ(SendMessageA(Dlg(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&header)), 0);
  header = {sizeof(header), DBT_DEVTYP_HANDLE, 0};
  SendMessageA(Dlg(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&header));
  header = {sizeof(header), DBT_DEVTYP_DEVICEINTERFACE, 0};
  SendMessageA(Dlg(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&header));
  std::string strPath = OurUsbPath();
  std::vector<char> record(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + 10, 'x');
  auto* pCut = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(record.data());
  pCut->dbcc_size = static_cast<DWORD>(record.size());
  pCut->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  std::memcpy(pCut->dbcc_name, strPath.data(), 10);  // "\\?\USB#VI", cut
  SendMessageA(Dlg(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(record.data()));

  Pump(50);
  EXPECT_EQ(Tabs(), "Playback|ASIO");
  EXPECT_EQ(m_pDlg->m_apPages[0], pFirstPage) << "the pages were not rebuilt";
  EXPECT_EQ(TrayTip(), "Ternix32");
  EXPECT_EQ(m_pDlg->m_bRedetectPending, 0);
}

TEST_F(PanelTest, IsWatchedDeviceIgnoresCaseAndMatchesOnlyTableEntries) {
  OpenDialog();
  struct {
    const char* pszName;
    BOOL bWatched;
  } const cases[] = {
      {"\\\\?\\usb#vid_3a2c&pid_0320#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", TRUE},
      {"\\\\?\\USB#VID_3A2C&PID_0321#5&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", FALSE},
      {"\\\\?\\HID#VID_3A2C&PID_0320&MI_03#{4d1e55b2-f16f-11cf-88cb-001111000030}", FALSE},
      {"", FALSE},
  };
  for (const auto& c : cases) {
    std::string name = c.pszName;
    EXPECT_EQ(m_pDlg->IsWatchedDevice(&name[0]), c.bWatched) << c.pszName;
  }
  EXPECT_FALSE(m_pDlg->IsWatchedDevice(nullptr));
}

// Unplugging shows the Information page and "N/A"; plugging in on Windows 7 (Core Audio)
// removes every page until the endpoints are active, then the pages come back.
TEST_F(PanelTest, UnplugAndPlugFollowTheDevice) {
  SetPageFlag(t32::kValuePlayRecPP, 1);
  PlugDevice();
  OpenDialog();
  ASSERT_EQ(Tabs(), "Playback|ASIO");

  UnplugDevice();
  EXPECT_TRUE(PumpUntil([&] { return Tabs() == "Information"; })) << Tabs();
  EXPECT_EQ(TrayTip(), "N/A");
  EXPECT_EQ(ShownPage(), 0);
  EXPECT_EQ(m_pDlg->m_wVid, 0);
  EXPECT_EQ(m_pDlg->m_dwRenderRateMask, 0u);

  PlugDevice();
  EXPECT_TRUE(PumpUntil([&] { return Tabs() == "Playback|ASIO"; })) << Tabs();
  EXPECT_EQ(TrayTip(), "Ternix32");
  EXPECT_EQ(ShownPage(), 0);
  EXPECT_NE(m_pDlg->m_dwRenderRateMask, 0u) << "the formats were probed again";
}

TEST_F(PanelTest, ArrivalWaitsForTheEndpointStateMessage) {
  SetPageFlag(t32::kValuePlayRecPP, 1);
  PlugDevice();
  OpenDialog();
  // WM_APP+1 without an arrival does nothing.
  CDialog* pFirstPage = m_pDlg->m_apPages[0];
  EXPECT_EQ(SendMessageA(Dlg(), WM_APP + 1, 0, 0), 0);
  EXPECT_EQ(m_pDlg->m_apPages[0], pFirstPage);

  SendDeviceChange(DBT_DEVICEARRIVAL, OurUsbPath());
  EXPECT_EQ(Tabs(), "");
  EXPECT_EQ(m_pDlg->m_nPages, 0);
  EXPECT_EQ(m_pDlg->m_bRedetectPending, 1);
  EXPECT_EQ(TrayTip(), "Ternix32");

  SendMessageA(Dlg(), WM_APP + 1, 0, 0);
  EXPECT_EQ(Tabs(), "Playback|ASIO");
  EXPECT_EQ(m_pDlg->m_bRedetectPending, 0);
  // A second endpoint-state message (one per endpoint) changes nothing more.
  pFirstPage = m_pDlg->m_apPages[0];
  SendMessageA(Dlg(), WM_APP + 1, 0, 0);
  EXPECT_EQ(m_pDlg->m_apPages[0], pFirstPage);
}

// Without Core Audio (Windows XP x64) the endpoint search offers the ASIO page alone,
// device or not, and an arrival re-detects at once.
TEST_F(PanelTest, WithoutCoreAudioTheAsioPageAloneAndArrivalRedetectsAtOnce) {
  SimulateWindowsXp();
  SetPageFlag(t32::kValuePlayRecPP, 1);
  OpenDialog();
  EXPECT_EQ(m_pDlg->m_nOsClass, 0);
  EXPECT_EQ(Tabs(), "ASIO");
  SendDeviceChange(DBT_DEVICEARRIVAL, OurUsbPath());
  EXPECT_EQ(Tabs(), "ASIO");
  EXPECT_EQ(m_pDlg->m_bRedetectPending, 0);
}

// A re-detection that finds nothing leaves the tab control empty until the next event.
TEST_F(PanelTest, FailedRedetectionLeavesNoPages) {
  OpenDialog();
  ASSERT_EQ(Tabs(), "Information");
  SendDeviceChange(DBT_DEVICEARRIVAL, OurUsbPath());  // no device behind it
  SendMessageA(Dlg(), WM_APP + 1, 0, 0);
  EXPECT_EQ(Tabs(), "");
  EXPECT_EQ(ShownPage(), -1);
  SendDeviceChange(DBT_DEVICEREMOVECOMPLETE, OurUsbPath());
  EXPECT_EQ(Tabs(), "Information");
}

// ---------------------------------------------------------------------------------------
// Showing, hiding and the tabs.

TEST_F(PanelTest, HideShowAndMinimise) {
  OpenDialog();
  struct {
    const char* pszWhat;
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
    bool bVisible;
  } const steps[] = {
      {"Hide button", WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0, false},
      {"tray double click", 0x8020, 0, WM_LBUTTONDBLCLK, true},
      {"tray menu Hide", WM_COMMAND, 32802, 0, false},
      {"tray menu Show", WM_COMMAND, 32801, 0, true},
      {"minimise", WM_SYSCOMMAND, SC_MINIMIZE, 0, false},
      {"other tray callback", 0x8020, 0, WM_MOUSEMOVE, false},
      {"Show again", WM_COMMAND, 32801, 0, true},
      {"minimise with the low bits set", WM_SYSCOMMAND, SC_MINIMIZE | 2, 0, false},
  };
  for (const auto& s : steps) {
    LRESULT lr = SendMessageA(Dlg(), s.uMsg, s.wParam, s.lParam);
    EXPECT_EQ(Visible(), s.bVisible) << s.pszWhat;
    if (s.uMsg == WM_SYSCOMMAND) {
      EXPECT_EQ(lr, 1) << s.pszWhat;
    }
  }
  EXPECT_FALSE(IsIconic(Dlg()));
}

TEST_F(PanelTest, TabSelectionShowsItsPage) {
  SetPageFlag(t32::kValuePlayRecPP, 1);
  PlugDevice();
  OpenDialog();
  ASSERT_EQ(Tabs(), "Playback|ASIO");
  HWND hTab = GetDlgItem(Dlg(), kTabControl);
  SendMessageA(hTab, TCM_SETCURSEL, 1, 0);
  NMHDR nm = {hTab, static_cast<UINT_PTR>(kTabControl), static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageA(Dlg(), WM_NOTIFY, kTabControl, reinterpret_cast<LPARAM>(&nm));
  EXPECT_EQ(m_pDlg->m_nCurPage, 1);
  EXPECT_EQ(ShownPage(), 1);
}

// The driver asks for the panel: Changed and ShowPanel bring a hidden panel forward on
// the ASIO tab and clear both; Changed alone refreshes; ShowPanel alone waits.
TEST_F(PanelTest, ShowPanelRequestSelectsTheAsioTab) {
  SetPageFlag(t32::kValuePlayRecPP, 1);
  PlugDevice();
  OpenDialog();
  ASSERT_EQ(Tabs(), "Playback|ASIO");
  ASSERT_NE(m_pDlg->m_pPageAsio, nullptr);
  t32::StatusBlock* pBlock = m_pDlg->m_pPageAsio->m_pBlock;
  ASSERT_NE(pBlock, nullptr);
  SendMessageA(Dlg(), WM_COMMAND, IDOK, 0);
  ASSERT_FALSE(Visible());

  pBlock->Changed = 0;
  pBlock->ShowPanel = 1;
  SendMessageA(Dlg(), WM_TIMER, CArborACPLDlg::kPollTimer, 0);
  EXPECT_FALSE(Visible()) << "ShowPanel waits for Changed";
  EXPECT_EQ(pBlock->ShowPanel, 1u);

  pBlock->Changed = 1;
  SendMessageA(Dlg(), WM_TIMER, CArborACPLDlg::kPollTimer, 0);
  EXPECT_TRUE(Visible());
  EXPECT_EQ(pBlock->Changed, 0u);
  EXPECT_EQ(pBlock->ShowPanel, 0u);
  EXPECT_EQ(SendDlgItemMessageA(Dlg(), kTabControl, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(ShownPage(), 1);

  SendMessageA(Dlg(), WM_COMMAND, IDOK, 0);
  pBlock->Changed = 1;
  SendMessageA(Dlg(), WM_TIMER, CArborACPLDlg::kPollTimer, 0);
  EXPECT_EQ(pBlock->Changed, 0u);
  EXPECT_FALSE(Visible()) << "Changed alone only refreshes the page";
}

// Without an ASIO page the request shows tab 0 and nothing polls a block.
TEST_F(PanelTest, ShowPanelWithoutAsioPageShowsTabZero) {
  SetPageFlag(t32::kValuePlayRecPP, 1);
  SetPageFlag(t32::kValueAsioDrvPP, 0);
  PlugDevice();
  OpenDialog();
  ASSERT_EQ(Tabs(), "Playback");
  SendMessageA(Dlg(), WM_COMMAND, 32802, 0);
  SendMessageA(Dlg(), WM_COMMAND, 32849, 0);
  EXPECT_TRUE(Visible());
  EXPECT_EQ(ShownPage(), 0);
  // The remote-control message has no page to go to.
  EXPECT_EQ(SendMessageA(Dlg(), WM_APP + 0x10, 0, 0), 0);
}

// The tray menu offers "Hide" while the panel is visible and "Show" while it is hidden,
// with "Exit" second; the chosen item comes back as the command.
TEST_F(PanelTest, TrayMenuOffersHideOrShowThenExit) {
  OpenDialog();
  t32posix::SetMenuPolicy("choose Show");  // not offered while visible: declined
  SendMessageA(Dlg(), 0x8020, 50, WM_RBUTTONDOWN);
  Pump(20);
  EXPECT_TRUE(Visible());
  t32posix::SetMenuPolicy("choose Hide");
  SendMessageA(Dlg(), 0x8020, 50, WM_CONTEXTMENU);
  EXPECT_TRUE(PumpUntil([&] { return !Visible(); }, 2000));
  t32posix::SetMenuPolicy("choose Show");
  SendMessageA(Dlg(), 0x8020, 50, WM_RBUTTONDOWN);
  EXPECT_TRUE(PumpUntil([&] { return Visible(); }, 2000));
  t32posix::SetMenuPolicy("answer 32803");  // "Exit" is offered in both states
  SendMessageA(Dlg(), 0x8020, 50, WM_RBUTTONDOWN);
  // A modeless dialog that ends is hidden (the program's modal loop ends instead).
  EXPECT_TRUE(PumpUntil([&] { return !Visible(); }, 2000));
}

}  // namespace
}  // namespace t32test
