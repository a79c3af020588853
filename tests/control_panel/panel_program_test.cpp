// Ternix32ACPL as a program of its own, seen and driven from another process as the shell,
// a second start and the ASIO driver see and drive it: by its title, with messages whose
// parameters are plain numbers, and through the windows view every process publishes.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/registry_names.h"
#include "common/status_block_view.h"
#include "emulator/emulated_device.h"
#include "platform/asio/iasio.h"
#include "platform/posix/test_hooks.h"
#include "platform/posix/tray.h"
#include "platform/posix/window_view.h"
#include "platform/win32.h"
#include "support/fresh_root.h"

namespace {

class PanelProgramTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (HANDLE hProcess : m_vProcesses) {
      // A panel a failed test left running is stopped.
      if (WaitForSingleObject(hProcess, 0) != WAIT_OBJECT_0) kill(static_cast<pid_t>(GetProcessId(hProcess)), SIGKILL);
      CloseHandle(hProcess);
    }
  }
  HANDLE Start() {
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = T32_PANEL_PROGRAM;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&info) || info.hProcess == NULL) return NULL;
    m_vProcesses.push_back(info.hProcess);
    return info.hProcess;
  }
  static HWND WaitForPanel() {
    for (int i = 0; i < 200; ++i) {
      HWND hWnd = FindWindowA(NULL, t32::kPanelWindowTitle);
      if (hWnd != NULL) return hWnd;
      Sleep(50);
    }
    return NULL;
  }
  // The panel's top-level window as its process publishes it.
  static bool View(HWND hWnd, t32posix::WindowView* pView) {
    for (const t32posix::WindowView& v : t32posix::WindowViews())
      if (v.dwHandle == static_cast<DWORD>(reinterpret_cast<UINT_PTR>(hWnd))) {
        *pView = v;
        return true;
      }
    return false;
  }
  static std::string Tabs(HWND hWnd) {
    DWORD dwPid = 0;
    GetWindowThreadProcessId(hWnd, &dwPid);
    for (const t32posix::WindowView& v : t32posix::WindowViews())
      if (v.dwProcessId == dwPid && v.nId == 1000) return v.strState;
    return "";
  }
  static bool WaitVisible(HWND hWnd, bool bVisible) {
    for (int i = 0; i < 200; ++i) {
      t32posix::WindowView v;
      if (View(hWnd, &v) && v.bVisible == bVisible) return true;
      Sleep(50);
    }
    return false;
  }
  static DWORD WaitForExit(HANDLE hProcess, DWORD dwMs = 20000) {
    if (WaitForSingleObject(hProcess, dwMs) != WAIT_OBJECT_0) return 0xFFFFFFFF;
    DWORD dwExitCode = 0xFFFFFFFF;
    GetExitCodeProcess(hProcess, &dwExitCode);
    return dwExitCode;
  }
  static size_t TrayIconsOf(HANDLE hProcess) {
    size_t n = 0;
    for (const t32posix::TrayIcon& icon : t32posix::TrayIcons())
      if (icon.dwProcessId == GetProcessId(hProcess)) ++n;
    return n;
  }

  t32test::FreshRoot m_root;
  std::vector<HANDLE> m_vProcesses;
};

// Escape, the tray menu's "Exit" and its equivalent 32848 end the program and take its tray
// icon away; "Hide" and Enter only hide it.
TEST_F(PanelProgramTest, ExitCommandsEndItHideCommandsDoNot) {
  const struct {
    const char* pszWhat;
    UINT uMsg;
    WPARAM wParam;
  } ends[] = {
      {"Escape", WM_KEYDOWN, VK_ESCAPE},
      {"Exit", WM_COMMAND, 32803},
      {"32848", WM_COMMAND, 32848},
  };
  for (const auto& c : ends) {
    HANDLE hProcess = Start();
    ASSERT_NE(hProcess, nullptr);
    HWND hWnd = WaitForPanel();
    ASSERT_NE(hWnd, nullptr) << c.pszWhat;
    ASSERT_TRUE(WaitVisible(hWnd, true));
    EXPECT_EQ(TrayIconsOf(hProcess), 1u) << c.pszWhat;

    PostMessageA(hWnd, WM_COMMAND, IDOK, 0);  // "Hide"
    EXPECT_TRUE(WaitVisible(hWnd, false)) << c.pszWhat;
    PostMessageA(hWnd, WM_COMMAND, 32801, 0);  // tray menu "Show"
    EXPECT_TRUE(WaitVisible(hWnd, true)) << c.pszWhat;
    PostMessageA(hWnd, WM_KEYDOWN, VK_RETURN, 0);  // Enter: the default button, "Hide"
    PostMessageA(hWnd, WM_KEYUP, VK_RETURN, 0);
    EXPECT_TRUE(WaitVisible(hWnd, false)) << c.pszWhat;
    EXPECT_EQ(WaitForSingleObject(hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << c.pszWhat;

    PostMessageA(hWnd, c.uMsg, c.wParam, 0);
    if (c.uMsg == WM_KEYDOWN) PostMessageA(hWnd, WM_KEYUP, c.wParam, 0);
    EXPECT_NE(WaitForExit(hProcess), 0xFFFFFFFFu) << c.pszWhat << " did not end the panel";
    EXPECT_EQ(TrayIconsOf(hProcess), 0u) << c.pszWhat;
    EXPECT_EQ(FindWindowA(NULL, t32::kPanelWindowTitle), nullptr) << c.pszWhat;
  }
}

// A second start finds the running panel by its title, leaves it as it is (hidden here)
// and ends without a window or a tray icon of its own.
TEST_F(PanelProgramTest, SecondStartEndsAtOnce) {
  HANDLE hFirst = Start();
  ASSERT_NE(hFirst, nullptr);
  HWND hWnd = WaitForPanel();
  ASSERT_NE(hWnd, nullptr);
  PostMessageA(hWnd, WM_COMMAND, 32802, 0);  // tray menu "Hide"
  ASSERT_TRUE(WaitVisible(hWnd, false));

  HANDLE hSecond = Start();
  ASSERT_NE(hSecond, nullptr);
  EXPECT_EQ(WaitForExit(hSecond, 10000), 0u);
  DWORD dwSecond = GetProcessId(hSecond);
  for (const t32posix::WindowView& v : t32posix::WindowViews()) EXPECT_NE(v.dwProcessId, dwSecond) << v.strText;
  EXPECT_EQ(TrayIconsOf(hSecond), 0u);
  t32posix::WindowView v;
  ASSERT_TRUE(View(hWnd, &v));
  EXPECT_FALSE(v.bVisible) << "the running panel is not shown by a second start";
  EXPECT_EQ(FindWindowA(NULL, t32::kPanelWindowTitle), hWnd);

  PostMessageA(hWnd, WM_COMMAND, 32803, 0);
  EXPECT_NE(WaitForExit(hFirst), 0xFFFFFFFFu);
}

// The driver's control-panel request starts the panel when none runs (here from the
// driver's own folder, "ASIOCPL" being unset, where the build's panel stands in), and
// when one runs, asks it through the status block to come forward on the ASIO tab.
TEST_F(PanelProgramTest, DriverControlPanelStartsOrBringsForwardThePanel) {
  std::string strPanelFolder = T32_PANEL_PROGRAM;
  strPanelFolder.resize(strPanelFolder.find_last_of('/'));
  setenv("T32_MODULE_PATH", strPanelFolder.c_str(), 1);
  std::unique_ptr<t32emu::CEmulatedDevice> pDevice = t32emu::Plug();

  HMODULE hDriver = LoadLibraryA(T32_ASIO_MODULE);
  ASSERT_NE(hDriver, nullptr);
  typedef HRESULT(STDAPICALLTYPE * RegisterProc)();
  RegisterProc pfnRegister = reinterpret_cast<RegisterProc>(GetProcAddress(hDriver, "DllRegisterServer"));
  ASSERT_NE(pfnRegister, nullptr);
  ASSERT_EQ(pfnRegister(), S_OK);
  HKEY hKey = NULL;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, t32::kAsioDriverKey, 0, KEY_READ, &hKey), ERROR_SUCCESS);
  char szClsid[64] = "";
  DWORD cb = sizeof(szClsid);
  ASSERT_EQ(RegQueryValueExA(hKey, t32::kValueClsid, NULL, NULL, reinterpret_cast<BYTE*>(szClsid), &cb), ERROR_SUCCESS);
  RegCloseKey(hKey);
  WCHAR wszClsid[64];
  for (int i = 0; i < 64; ++i) wszClsid[i] = static_cast<WCHAR>(szClsid[i]);
  CLSID clsid;
  ASSERT_EQ(CLSIDFromString(wszClsid, &clsid), S_OK);
  CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  IASIO* pDriver = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, clsid, reinterpret_cast<void**>(&pDriver)), S_OK);
  ASSERT_NE(pDriver, nullptr);
  ASSERT_TRUE(pDriver->init(NULL));

  t32posix::ClearLaunchLog();
  EXPECT_EQ(pDriver->controlPanel(), ASE_OK);
  std::vector<t32posix::LaunchRecord> launches = t32posix::LaunchLog();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].dwError, 0u) << "the panel program was found";
  HWND hWnd = WaitForPanel();
  ASSERT_NE(hWnd, nullptr);
  for (int i = 0; i < 100 && Tabs(hWnd).find("ASIO") == std::string::npos; ++i) Sleep(50);
  ASSERT_NE(Tabs(hWnd).find("tabs=ASIO"), std::string::npos) << Tabs(hWnd);

  PostMessageA(hWnd, WM_COMMAND, 32802, 0);
  ASSERT_TRUE(WaitVisible(hWnd, false));
  t32posix::ClearLaunchLog();
  EXPECT_EQ(pDriver->controlPanel(), ASE_OK);
  EXPECT_TRUE(t32posix::LaunchLog().empty()) << "a running panel is not started again";
  EXPECT_TRUE(WaitVisible(hWnd, true)) << "the panel's poll brings it forward";

  pDriver->Release();
  PostMessageA(hWnd, WM_COMMAND, 32803, 0);
  for (int i = 0; i < 200 && FindWindowA(NULL, t32::kPanelWindowTitle) != NULL; ++i) Sleep(50);
  EXPECT_EQ(FindWindowA(NULL, t32::kPanelWindowTitle), nullptr);
  CoUninitialize();
}

}  // namespace
