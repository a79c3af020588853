// The ASIO page inside the real main dialog, on a Windows without Core Audio so that the
// page is offered without a device. The test plays the driver's part through its own view
// of the shared status block and drives the page through the poll timer and clicks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/registry_names.h"
#include "common/status_block_view.h"
#include "tests/control_panel/page_fixture.h"

namespace t32test {
namespace {

using t32::StatusBlock;

const char kSettingsKey[] = "Software\\ASIO\\Ternix32";

class AsioPageTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    SimulateWindowsXp();  // no Core Audio: the ASIO page is offered without a device
  }
  CPPageASIO* OpenPage() {
    OpenDialog();
    CPPageASIO* pPage = m_pDlg->m_pPageAsio;
    EXPECT_NE(pPage, nullptr);
    return pPage;
  }
  // The driver's side: its own view of the block.
  StatusBlock* Driver() {
    if (m_driver.Block() == NULL) {
      EXPECT_TRUE(m_driver.OpenExisting());
    }
    return m_driver.Block();
  }
  // The driver publishes: it stores its fields and sets Changed; the panel's next tick
  // refreshes the page.
  void Publish() {
    Driver()->Changed = 1;
    Tick();
  }
  int BufferSelection() { return static_cast<int>(Send(m_pDlg->m_pPageAsio, IDC_ASIO_BUFFER, CB_GETCURSEL)); }

  t32::CStatusBlockView m_driver;
};

// The first opener creates the block, seeds it from the settings key (every default when
// the key is missing) without raising Changed, and shows what it holds.
TEST_F(AsioPageTest, FirstOpenerSeedsTheBlockFromTheSettingsKey) {
  struct Case {
    const char* pszName;
    bool bWriteKey;
    DWORD dwBufferSize, dwBits, dwWidths;
    int nSelection;
    bool b16, b24, b32;  // visible width buttons
    int nChecked;
  } cases[] = {
      {"no key", false, 0, 0, 0, 8, true, false, false, IDC_ASIO_BITS_16},
      {"key", true, 50, 24, 0x6, 3, true, true, false, IDC_ASIO_BITS_24},
      {"all widths", true, 6000, 32, 0xE, 33, true, true, true, IDC_ASIO_BITS_32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    ::RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey);  // what the last case's page saved
    if (c.bWriteKey) {
      WriteDword(HKEY_CURRENT_USER, kSettingsKey, "BufferSize", c.dwBufferSize);
      WriteDword(HKEY_CURRENT_USER, kSettingsKey, "BitsPerSample", c.dwBits);
      WriteDword(HKEY_CURRENT_USER, kSettingsKey, "SupporBitsPerSample", c.dwWidths);
    }
    CPPageASIO* pPage = OpenPage();
    ASSERT_NE(pPage, nullptr);
    ASSERT_NE(pPage->m_pBlock, nullptr);
    const StatusBlock& block = *pPage->m_pBlock;
    EXPECT_EQ(block.Magic, t32::kStatusBlockMagic);
    EXPECT_EQ(block.SettingsLoaded, 1u);
    EXPECT_EQ(block.Changed, 0u);
    EXPECT_EQ(block.PreferredBufferTime, c.bWriteKey ? c.dwBufferSize : 100u);
    EXPECT_EQ(block.PreferredBits, c.bWriteKey ? c.dwBits : 16u);
    EXPECT_EQ(block.SupportedRateMask, 2u);
    EXPECT_EQ(Text(pPage, IDC_ASIO_STATE), "UNLOAD");
    EXPECT_EQ(Text(pPage, IDC_ASIO_DEVICE), "Not Available");
    EXPECT_EQ(BufferSelection(), c.nSelection);
    EXPECT_EQ(Shown(pPage, IDC_ASIO_BITS_16), c.b16);
    EXPECT_EQ(Shown(pPage, IDC_ASIO_BITS_24), c.b24);
    EXPECT_EQ(Shown(pPage, IDC_ASIO_BITS_32), c.b32);
    for (int nId : {IDC_ASIO_BITS_16, IDC_ASIO_BITS_24, IDC_ASIO_BITS_32}) EXPECT_EQ(Checked(pPage, nId), nId == c.nChecked);
    EXPECT_FALSE(Shown(pPage, IDC_ASIO_FORMAT));
    EXPECT_EQ(Send(pPage, IDC_ASIO_BUFFER, CB_GETCOUNT), 34);
    CloseDialog();
  }
}

// Settings of the wrong type or size are unreadable and take their defaults.
TEST_F(AsioPageTest, MalformedSettingsTakeTheirDefaults) {
  const char szText[] = "250";
  const unsigned long long qwBuffer = 250;
  WriteValue(HKEY_CURRENT_USER, kSettingsKey, "BufferSize", REG_QWORD, &qwBuffer, sizeof(qwBuffer));
  WriteValue(HKEY_CURRENT_USER, kSettingsKey, "BitsPerSample", REG_SZ, szText, 2);
  CPPageASIO* pPage = OpenPage();
  ASSERT_NE(pPage->m_pBlock, nullptr);
  EXPECT_EQ(pPage->m_pBlock->PreferredBufferTime, 100u);
  EXPECT_EQ(pPage->m_pBlock->PreferredBits, 16u);
}

// A block someone else holds is taken as it is: not wiped, not seeded again.
TEST_F(AsioPageTest, ABlockAnotherHolderCreatedIsNotWiped) {
  WriteDword(HKEY_CURRENT_USER, kSettingsKey, "BufferSize", 20);
  BOOL bCreated = FALSE;
  ASSERT_TRUE(m_driver.OpenOrCreate(&bCreated));
  ASSERT_TRUE(bCreated);
  StatusBlock* pBlock = m_driver.Block();
  pBlock->SettingsLoaded = 1;
  pBlock->PreferredBufferTime = 400;
  pBlock->PreferredBits = 24;
  pBlock->SupportedWidthMask = 0xE;
  pBlock->DriverState = 2;
  std::strcpy(pBlock->DeviceName, "Ternix-32 USB Audio");

  CPPageASIO* pPage = OpenPage();
  ASSERT_EQ(pPage->m_pBlock->PreferredBufferTime, 400u);
  EXPECT_EQ(pPage->m_pBlock->PreferredBits, 24u);
  EXPECT_EQ(Text(pPage, IDC_ASIO_STATE), "INITIALIZED");
  EXPECT_EQ(Text(pPage, IDC_ASIO_DEVICE), "Ternix-32 USB Audio");
  EXPECT_EQ(BufferSelection(), 16);  // 40 ms
  EXPECT_TRUE(Checked(pPage, IDC_ASIO_BITS_24));
}

// The buffer entry shown is the first that is at least the preferred duration; beyond
// the table's end the selection stays where it was.
TEST_F(AsioPageTest, SelectsTheFirstBufferEntryAtLeastThePreferredOne) {
  ASSERT_NE(OpenPage(), nullptr);
  struct {
    DWORD dwBufferTime;
    int nSelection;
  } cases[] = {{105, 9}, {6001, 9}, {0, 0}, {100, 8}, {6000, 33}, {0xFFFFFFFF, 33}, {21, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dwBufferTime);
    Driver()->PreferredBufferTime = c.dwBufferTime;
    Publish();
    EXPECT_EQ(BufferSelection(), c.nSelection);
  }
  EXPECT_EQ(Driver()->Changed, 0u);  // the tick took it
}

// A preferred width the driver cannot take is repaired to 16 bits; the checked button may
// be one that is hidden.
TEST_F(AsioPageTest, RepairsAnUnknownPreferredWidthTo16Bits) {
  CPPageASIO* pPage = OpenPage();
  struct {
    DWORD dwBits;
    DWORD dwStored;
    int nChecked;
  } cases[] = {{20, 16, IDC_ASIO_BITS_16}, {32, 32, IDC_ASIO_BITS_32}, {0, 16, IDC_ASIO_BITS_16},
               {24, 24, IDC_ASIO_BITS_24}, {0xFFFFFFFF, 16, IDC_ASIO_BITS_16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dwBits);
    Driver()->PreferredBits = c.dwBits;
    Publish();
    EXPECT_EQ(Driver()->PreferredBits, c.dwStored);
    for (int nId : {IDC_ASIO_BITS_16, IDC_ASIO_BITS_24, IDC_ASIO_BITS_32}) EXPECT_EQ(Checked(pPage, nId), nId == c.nChecked);
  }
  EXPECT_FALSE(Shown(pPage, IDC_ASIO_BITS_32));
}

// The user's choices go into the block at once, and into the settings key when the page
// goes; nobody is told through Changed.
TEST_F(AsioPageTest, ChoicesGoToTheBlockAndOnClosingToTheSettingsKey) {
  CPPageASIO* pPage = OpenPage();
  Driver()->SupportedWidthMask = 0xE;
  Publish();
  Choose(pPage, IDC_ASIO_BUFFER, 27);  // 250 ms
  Click(pPage, IDC_ASIO_BITS_24);
  EXPECT_EQ(Driver()->PreferredBufferTime, 2500u);
  Choose(pPage, IDC_ASIO_BUFFER, 14);  // 25 ms
  EXPECT_EQ(Driver()->PreferredBufferTime, 250u);
  EXPECT_EQ(Driver()->PreferredBits, 24u);
  Click(pPage, IDC_ASIO_BITS_32);
  EXPECT_EQ(Driver()->PreferredBits, 32u);
  EXPECT_EQ(Driver()->Changed, 0u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSettingsKey, "BufferSize", 0), 0u);  // not yet

  CloseDialog();
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSettingsKey, "BufferSize", 0), 250u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSettingsKey, "BitsPerSample", 0), 32u);
  // The supported masks belong to the driver: the panel never writes them.
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSettingsKey, "SupporBitsPerSample", 7), 7u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSettingsKey, "SupportSampleRate", 7), 7u);
  // The driver still holds the block; the choices stay in it.
  EXPECT_EQ(Driver()->PreferredBufferTime, 250u);
}

// Each state with its label and name; the format line only while running, with the
// buffer's length from its frames and rate.
TEST_F(AsioPageTest, ShowsTheDriverStateAndTheFormatOnlyWhileRunning) {
  CPPageASIO* pPage = OpenPage();
  std::strcpy(Driver()->DeviceName, "Ternix-32");
  Driver()->CurrentBits = 24;
  Driver()->CurrentSampleRate = 96000;
  Driver()->CurrentBuffer = 64;
  struct {
    DWORD dwState;
    const char* pszState;
    const char* pszDevice;
    bool bFormat;
  } cases[] = {
      {1, "LOADED", "Not Available", false}, {2, "INITIALIZED", "Ternix-32", false},
      {3, "PREPARED", "Ternix-32", false},   {4, "RUNNING", "Ternix-32", true},
      {0, "UNLOAD", "Not Available", false}, {9, "UNLOAD", "Not Available", false},
      {4, "RUNNING", "Ternix-32", true},     {0xFFFFFFFF, "UNLOAD", "Not Available", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dwState);
    Driver()->DriverState = c.dwState;
    Publish();
    EXPECT_EQ(Text(pPage, IDC_ASIO_STATE), c.pszState);
    EXPECT_EQ(Text(pPage, IDC_ASIO_DEVICE), c.pszDevice);
    EXPECT_EQ(Shown(pPage, IDC_ASIO_FORMAT), c.bFormat);
  }
  Driver()->DriverState = 4;
  struct {
    DWORD dwBits, dwRate, dwFrames;
    const char* pszLine;
  } formats[] = {
      {24, 96000, 64, "2 Channel, 24 bits, 96000 Hz, Buffer 0.7 ms"},
      {24, 44100, 441, "2 Channel, 24 bits, 44100 Hz, Buffer 10.0 ms"},
      {32, 48000, 512, "2 Channel, 32 bits, 48000 Hz, Buffer 10.7 ms"},
      {32, 88200, 882, "2 Channel, 32 bits, 88200 Hz, Buffer 10.0 ms"},
      // A driver caught between its stores: no rate, so no length to compute.
      {16, 0, 512, "2 Channel, 16 bits, 0 Hz, Buffer 0.0 ms"},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.pszLine);
    Driver()->CurrentBits = f.dwBits;
    Driver()->CurrentSampleRate = f.dwRate;
    Driver()->CurrentBuffer = f.dwFrames;
    Publish();
    EXPECT_EQ(Text(pPage, IDC_ASIO_FORMAT), f.pszLine);
    EXPECT_TRUE(Shown(pPage, IDC_ASIO_FORMAT));
  }
}

// A name that fills its field without a terminator shows its first 255 characters; the
// block's bytes after it are not read as part of it.
TEST_F(AsioPageTest, ADeviceNameWithoutTerminatorIsCutToItsField) {
  CPPageASIO* pPage = OpenPage();
  std::memset(Driver()->DeviceName, 'N', sizeof(Driver()->DeviceName));
  Driver()->DsdMode = 0x41414141;
  Driver()->DriverState = 3;
  Publish();
  EXPECT_EQ(Text(pPage, IDC_ASIO_DEVICE), std::string(255, 'N'));
}

// A block without the magic is shown as absent: the template's texts stay, nothing is
// refreshed or saved, while the choices still land in it.
TEST_F(AsioPageTest, ABlockWithoutTheMagicShowsNothingAndSavesNothing) {
  BOOL bCreated = FALSE;
  ASSERT_TRUE(m_driver.OpenOrCreate(&bCreated));
  StatusBlock* pBlock = m_driver.Block();
  pBlock->Magic = 0x12345678;
  pBlock->DriverState = 4;
  pBlock->SettingsLoaded = 1;
  pBlock->PreferredBits = 32;
  pBlock->SupportedWidthMask = 0xE;

  CPPageASIO* pPage = OpenPage();
  ASSERT_NE(pPage->m_pBlock, nullptr);
  Publish();
  EXPECT_EQ(Text(pPage, IDC_ASIO_STATE), "LOADED");
  EXPECT_EQ(Text(pPage, IDC_ASIO_DEVICE), "");
  EXPECT_EQ(BufferSelection(), CB_ERR);
  for (int nId : {IDC_ASIO_BITS_16, IDC_ASIO_BITS_24, IDC_ASIO_BITS_32}) EXPECT_FALSE(Checked(pPage, nId));
  EXPECT_FALSE(Shown(pPage, IDC_ASIO_FORMAT));
  EXPECT_EQ(pBlock->Changed, 0u);  // the poll clears the flag whatever the magic

  Choose(pPage, IDC_ASIO_BUFFER, 4);
  Click(pPage, IDC_ASIO_BITS_24);
  EXPECT_EQ(pBlock->PreferredBufferTime, 60u);
  EXPECT_EQ(pBlock->PreferredBits, 24u);
  CloseDialog();
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSettingsKey, "BufferSize", 0), 0u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSettingsKey, "BitsPerSample", 0), 0u);
}

// A page without a block (it could not be mapped) changes nothing and saves nothing,
// whatever the user does and whatever the poll asks of it.
TEST_F(AsioPageTest, WithoutABlockTheControlsChangeNothing) {
  CPPageASIO* pPage = OpenPage();
  StatusBlock* pBlock = pPage->m_pBlock;
  ASSERT_NE(pBlock, nullptr);
  pPage->m_pBlock = NULL;
  pBlock->DriverState = 4;
  pBlock->Changed = 1;
  Tick();
  SendMessageA(Dlg(), WM_COMMAND, 32850, 0);
  Choose(pPage, IDC_ASIO_BUFFER, 30);
  Click(pPage, IDC_ASIO_BITS_24);
  EXPECT_EQ(Text(pPage, IDC_ASIO_STATE), "UNLOAD");
  EXPECT_EQ(pBlock->Changed, 1u);
  EXPECT_EQ(pBlock->PreferredBufferTime, 100u);
  EXPECT_EQ(pBlock->PreferredBits, 16u);
  CloseDialog();
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSettingsKey, "BufferSize", 0), 0u);
}

// Each life of the page holds the block; when the last holder lets go the block is gone,
// and the next page creates and seeds a fresh one from what the last one saved.
TEST_F(AsioPageTest, ThePageHoldsTheBlockForItsLife) {
  CPPageASIO* pPage = OpenPage();
  Choose(pPage, IDC_ASIO_BUFFER, 2);  // 4 ms
  EXPECT_EQ(pPage->GetRuntimeClass()->m_lpszClassName, std::string("CPPageASIO"));
  CloseDialog();
  t32::CStatusBlockView probe;
  EXPECT_FALSE(probe.OpenExisting());

  pPage = OpenPage();
  ASSERT_NE(pPage->m_pBlock, nullptr);
  EXPECT_EQ(pPage->m_pBlock->PreferredBufferTime, 40u);
  EXPECT_EQ(BufferSelection(), 2);
}

}  // namespace
}  // namespace t32test
