// The tray icon against the notification area of the root folder: the record size by the
// shell's version, the tooltip's limit, and removal that may be repeated.
#include <gtest/gtest.h>

#include <string>

#include "control_panel/shell/tray_icon.h"
#include "platform/posix/builtin_modules.h"
#include "platform/posix/tray.h"
#include "platform/win32.h"
#include "support/fresh_root.h"

namespace {

// Stand-ins for "Shell32.dll" of different ages.
DWORD g_dwShellMajor = 6;
DWORD g_dwShellMinor = 1;
HRESULT g_hrShell = S_OK;
HRESULT CALLBACK FakeDllGetVersion(DLLVERSIONINFO* pdvi) {
  if (pdvi == nullptr || pdvi->cbSize != sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  pdvi->dwMajorVersion = g_dwShellMajor;
  pdvi->dwMinorVersion = g_dwShellMinor;
  return g_hrShell;
}
const t32posix::BuiltinExport kShellWithVersion[] = {
    {"DllGetVersion", reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&FakeDllGetVersion))}, {nullptr, nullptr}};
const t32posix::BuiltinExport kShellWithoutVersion[] = {{nullptr, nullptr}};

class TrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TrayIconTestWindow";
    RegisterClassA(&wc);
    m_hWnd = CreateWindowExA(0, "TrayIconTestWindow", "tray owner", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_NE(m_hWnd, nullptr);
  }
  void TearDown() override {
    // The shell of Windows 7 again, for the tests that follow.
    g_dwShellMajor = 6;
    g_dwShellMinor = 1;
    g_hrShell = S_OK;
    t32posix::RegisterBuiltinModule("shell32.dll", kShellWithVersion);
    DestroyWindow(m_hWnd);
    // The root folder's window view follows a few milliseconds later; the root folder goes
    // after that.
    Sleep(50);
  }
  static std::vector<t32posix::TrayIcon> Icons() { return t32posix::TrayIcons(); }

  t32test::FreshRoot m_root;
  HWND m_hWnd = nullptr;
};

TEST_F(TrayIconTest, ShellVersionAndRecordSize) {
  struct {
    const char* pszWhat;
    const t32posix::BuiltinExport* pExports;
    DWORD dwMajor, dwMinor;
    HRESULT hr;
    ULONGLONG ullVersion;
    DWORD cbRecord;
  } const cases[] = {
      {"Windows 7", kShellWithVersion, 6, 1, S_OK, 0x0006000100000000ULL, sizeof(NOTIFYICONDATAA)},
      {"5.0", kShellWithVersion, 5, 0, S_OK, 0x0005000000000000ULL, sizeof(NOTIFYICONDATAA)},
      {"4.71", kShellWithVersion, 4, 71, S_OK, 0x0004004700000000ULL, NOTIFYICONDATAA_V3_SIZE},
      {"call fails", kShellWithVersion, 6, 1, E_FAIL, 0, NOTIFYICONDATAA_V3_SIZE},
      {"no DllGetVersion", kShellWithoutVersion, 0, 0, S_OK, 0, NOTIFYICONDATAA_V3_SIZE},
  };
  for (const auto& c : cases) {
    g_dwShellMajor = c.dwMajor;
    g_dwShellMinor = c.dwMinor;
    g_hrShell = c.hr;
    t32posix::RegisterBuiltinModule("shell32.dll", c.pExports);
    EXPECT_EQ(GetShellVersion(LoadLibraryA("Shell32.dll")), c.ullVersion) << c.pszWhat;
    CTrayIcon icon;
    icon.Create(m_hWnd);
    EXPECT_EQ(icon.m_nid.cbSize, c.cbRecord) << c.pszWhat;
    EXPECT_EQ(Icons().size(), 1u) << c.pszWhat << ": the shell took the record";
    icon.Remove();
  }
  EXPECT_EQ(GetShellVersion(NULL), 0u);
  EXPECT_EQ(CTrayIcon::RecordSize(0), static_cast<DWORD>(NOTIFYICONDATAA_V3_SIZE));
}

TEST_F(TrayIconTest, CreateSetTipAndRepeatedRemoval) {
  CTrayIcon icon;
  EXPECT_EQ(icon.m_bAdded, 0);
  icon.Create(m_hWnd);
  EXPECT_EQ(icon.m_bAdded, 1);
  EXPECT_EQ(icon.m_nid.hIcon, nullptr) << "the shell keeps its own copy";
  std::vector<t32posix::TrayIcon> icons = Icons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].uId, 50u);
  EXPECT_EQ(icons[0].uCallbackMessage, 0x8020u);
  EXPECT_EQ(icons[0].strTip, "Ternix32");

  // A tip longer than the record's 127 characters is cut.
  std::string strLong(200, 'x');
  icon.SetTip(strLong.c_str());
  EXPECT_EQ(Icons().at(0).strTip, std::string(127, 'x'));
  EXPECT_EQ(std::string(icon.m_nid.szTip), std::string(127, 'x'));
  icon.SetTip("N/A");
  EXPECT_EQ(Icons().at(0).strTip, "N/A");
  icon.SetTip(nullptr);
  EXPECT_EQ(Icons().at(0).strTip, "");

  icon.Remove();
  EXPECT_TRUE(Icons().empty());
  EXPECT_EQ(icon.m_bAdded, 1) << "removal leaves the mark";
  icon.Remove();  // asks the shell again; nothing changes
  EXPECT_TRUE(Icons().empty());
  EXPECT_EQ(icon.m_nid.uFlags, 0u);
}

TEST_F(TrayIconTest, DestructionRemovesTheIcon) {
  {
    CTrayIcon icon;
    icon.Create(m_hWnd);
    ASSERT_EQ(Icons().size(), 1u);
  }
  EXPECT_TRUE(Icons().empty());
  CTrayIcon never;  // never added: its destruction asks nothing
}

}  // namespace
