// Windows of another process, as the panel meets the driver and the shell: messages with
// plain-number parameters reach them (posted, or sent with the answer coming back),
// WM_DEVICECHANGE reaches registered windows wherever the change is announced, t32ui sees
// their controls and tray icon and acts on them, and their handles fail once the process
// has ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/posix/device_change.h"
#include "platform/posix/tray.h"
#include "platform/posix/window_view.h"
#include "platform/win32.h"
#include "support/fresh_root.h"
#include "ui_test_ids.h"

namespace {

// Each test starts the helper with its log path in quotes, so a path with spaces stays one
// argument. The test then finds the helper's window by its title.
class RemoteWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strLog = m_root.Path() + "/helper.log";
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = T32_UI_HELPER;
    std::string parameters = "\"" + m_strLog + "\"";
    info.lpParameters = parameters.c_str();
    ASSERT_TRUE(ShellExecuteExA(&info));
    m_hProcess = info.hProcess;
    // Up to 1000 rounds. Each round waits 10 ms on the process handle, so setup fails at once if
    // the helper exits instead of timing out.
    for (int i = 0; i < 1000 && !m_hDlg; ++i) {
      m_hDlg = FindWindowA(nullptr, "Helper Ready");
      if (!m_hDlg) ASSERT_EQ(WaitForSingleObject(m_hProcess, 10), static_cast<DWORD>(WAIT_TIMEOUT)) << "helper ended";
    }
    ASSERT_NE(m_hDlg, nullptr);
  }
  // Skipped when a test has already ended the helper and cleared m_hProcess. Otherwise it posts
  // the same command HandlesOfAnEndedProcessFail uses and waits up to ten seconds.
  void TearDown() override {
    if (!m_hProcess) return;
    PostMessageA(m_hDlg, WM_COMMAND, 32803, 0);
    WaitForSingleObject(m_hProcess, 10000);
    CloseHandle(m_hProcess);
  }
  // Waits until the helper's log holds the line.
  bool Logged(const std::string& line, int nAttempts = 500) {
    // Rereads the whole log each attempt, 10 ms apart; the default of 500 attempts is about five
    // seconds. Requiring the trailing newline keeps a half-written line from matching.
    for (int i = 0; i < nAttempts; ++i, usleep(10000)) {
      std::ifstream file(m_strLog);
      std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (text.find(line + "\n") != std::string::npos) return true;
    }
    return false;
  }
  // Returns std::system's raw status, so 0 means t32ui exited with 0. Its output is thrown away.
  int Run(const std::string& arguments) {
    std::string command = std::string(T32UI) + " " + arguments + " >/dev/null";
    return std::system(command.c_str());
  }

  t32test::FreshRoot m_root;
  std::string m_strLog;
  HANDLE m_hProcess = nullptr;
  HWND m_hDlg = nullptr;
};

TEST_F(RemoteWindows, PlainNumberMessagesCrossAndSentOnesReturnTheAnswer) {
  EXPECT_TRUE(PostMessageA(m_hDlg, WM_COMMAND, 32850, 0));
  EXPECT_TRUE(Logged("command 32850 0"));
  // A sent message blocks until the helper's window procedure returns, and that value, 42 here,
  // comes back as the result.
  EXPECT_EQ(SendMessageA(m_hDlg, WM_APP + 5, 21, 0), 42);
  EXPECT_FALSE(PostMessageA(m_hDlg, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x"))) << "a pointer cannot cross";
  char title[32] = {};
  // 12 is the length of "Helper Ready", read from a window of another process.
  EXPECT_EQ(GetWindowTextA(m_hDlg, title, sizeof(title)), 12);
  EXPECT_STREQ(title, "Helper Ready");
  DWORD dwProcessId = 0;
  GetWindowThreadProcessId(m_hDlg, &dwProcessId);
  EXPECT_NE(dwProcessId, GetCurrentProcessId());
}

TEST_F(RemoteWindows, DeviceChangesReachWindowsRegisteredForTheirClass) {
  const GUID usbDevice = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
  const GUID other = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
  t32posix::AnnounceDeviceInterfaceChange(other, DBT_DEVICEARRIVAL, "\\\\?\\HID#VID_1234&PID_5678#1");
  t32posix::AnnounceDeviceInterfaceChange(usbDevice, DBT_DEVICEARRIVAL, "\\\\?\\USB#VID_1234&PID_5678#1");
  t32posix::AnnounceDeviceInterfaceChange(usbDevice, DBT_DEVICEREMOVECOMPLETE, "\\\\?\\USB#VID_1234&PID_5678#1");
  // One line is expected for each change announced for usbDevice: the arrival, then the removal.
  EXPECT_TRUE(Logged("device 8000 \\\\?\\USB#VID_1234&PID_5678#1"));
  EXPECT_TRUE(Logged("device 8004 \\\\?\\USB#VID_1234&PID_5678#1"));
  // Datagrams arrive in order: the other class's change came first and was not delivered.
  EXPECT_FALSE(Logged("device 8000 \\\\?\\HID#VID_1234&PID_5678#1", 1)) << "another interface class";
}

TEST_F(RemoteWindows, T32uiSeesTheControlsAndActsAsAUser) {
  // The helper's controls must be visible to t32ui before it acts on them; a nonzero status stops
  // the test.
  ASSERT_EQ(Run("wait Playback 5"), 0);
  EXPECT_EQ(Run("click " + std::to_string(IDC_RATE_B)), 0);
  EXPECT_TRUE(Logged("command 1002 0"));
  EXPECT_EQ(Run("select " + std::to_string(IDC_COMBO) + " 2"), 0);
  EXPECT_TRUE(Logged("command 1045 1"));  // CBN_SELCHANGE
  EXPECT_EQ(Run("select " + std::to_string(IDC_TAB) + " 1"), 0);
  EXPECT_TRUE(Logged("notify 1010 -551"));  // TCN_SELCHANGE
  EXPECT_EQ(Run("move " + std::to_string(IDC_TRACK) + " 50"), 0);
  EXPECT_TRUE(Logged("vscroll 5 50"));  // TB_THUMBTRACK at 50
  EXPECT_EQ(Run("tray dblclick"), 0);
  EXPECT_TRUE(Logged("tray 50 515"));  // WM_LBUTTONDBLCLK
  EXPECT_EQ(Run("key \"Helper Ready\" enter"), 0);
  EXPECT_TRUE(Logged("command 1 0"));
  EXPECT_EQ(Run("wait sel=1 5"), 0);
  bool bRadio = false, bTrack = false;
  // Reads the controls' state back as the window views report it: the radio clicked earlier must
  // be checked and the trackbar left at 50.
  for (const auto& view : t32posix::WindowViews()) {
    if (view.nId == IDC_RATE_B) bRadio = view.strState.find("check=1") != std::string::npos;
    if (view.nId == IDC_TRACK) bTrack = view.strState.find("pos=50") != std::string::npos;
  }
  EXPECT_TRUE(bRadio);
  EXPECT_TRUE(bTrack);
  // The helper shows exactly one tray icon; once the process has ended, the list must be empty.
  auto icons = t32posix::TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].strTip, "Ternix32");
  EXPECT_EQ(icons[0].strIcon, "#128");
}

// This test ends the helper itself and clears m_hProcess, so TearDown does not post or wait again.
TEST_F(RemoteWindows, HandlesOfAnEndedProcessFail) {
  HWND hDlg = m_hDlg;
  PostMessageA(hDlg, WM_COMMAND, 32803, 0);
  ASSERT_EQ(WaitForSingleObject(m_hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(m_hProcess);
  m_hProcess = nullptr;
  EXPECT_FALSE(IsWindow(hDlg));
  // Clearing the error first means the expected code can only come from the failed PostMessageA.
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(hDlg, WM_COMMAND, 1, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // A sent message to the ended window yields 0, not the helper's answer.
  EXPECT_EQ(SendMessageA(hDlg, WM_APP + 5, 1, 0), 0);
  EXPECT_TRUE(t32posix::TrayIcons().empty());
}

}  // namespace
