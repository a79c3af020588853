// The sample dialog program run as a program of its own on Linux (started through
// ShellExecuteExA) and driven from this process as another program would drive it: by its
// window's title and with messages whose parameters are plain numbers. Its exit code is
// the dialog's result. (Under Wine, tests/mfc/wine_sample_dialog.sh does the same with
// Windows' own delivery.)
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/win32.h"
#include "sample_resource.h"
#include "support/fresh_root.h"

namespace {

const char kTitle[] = "Ternix MFC Sample";

class SampleProgram : public ::testing::Test {
 protected:
  // Starts the program with a log in the root folder; FALSE when it does not start.
  bool Start(const char* pszExtraArguments) {
    m_strLog = m_root.Path() + "/sample.log";
    std::string parameters = std::string(pszExtraArguments) + " /log " + m_strLog;
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = T32_MFC_SAMPLE;
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExA(&info) || info.hProcess == NULL) return false;
    m_hProcess = info.hProcess;
    return true;
  }
  void TearDown() override {
    if (m_hProcess != NULL) {
      // A program a failed test left running is stopped.
      if (::WaitForSingleObject(m_hProcess, 0) != WAIT_OBJECT_0) {
        kill(static_cast<pid_t>(::GetProcessId(m_hProcess)), SIGKILL);
      }
      ::CloseHandle(m_hProcess);
    }
  }
  std::string Log() const {
    std::ifstream file(m_strLog);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool HasLine(const std::string& line) const {
    return ("\n" + Log()).find("\n" + line + "\n") != std::string::npos;
  }
  // Waits (bounded) for the program to log a line; the dialog is ready once its timer ran.
  bool WaitForLine(const std::string& line) const {
    for (int i = 0; i < 200 && !HasLine(line); ++i) ::Sleep(50);
    return HasLine(line);
  }
  HWND WaitForWindow() const {
    for (int i = 0; i < 200; ++i) {
      HWND hWnd = ::FindWindowA(NULL, kTitle);
      if (hWnd != NULL) return hWnd;
      ::Sleep(50);
    }
    return NULL;
  }
  DWORD WaitForExit() const {
    if (::WaitForSingleObject(m_hProcess, 20000) != WAIT_OBJECT_0) return 0xFFFFFFFF;
    DWORD dwExitCode = 0xFFFFFFFF;
    ::GetExitCodeProcess(m_hProcess, &dwExitCode);
    return dwExitCode;
  }

  t32test::FreshRoot m_root;
  std::string m_strLog;
  HANDLE m_hProcess = NULL;
};

TEST_F(SampleProgram, AnswersMessagesFromAnotherProcessAndEndsWithItsResult) {
  ASSERT_TRUE(Start(""));
  HWND hWnd = WaitForWindow();
  ASSERT_NE(nullptr, hWnd);
  ASSERT_TRUE(WaitForLine("timer 7")) << Log();
  EXPECT_EQ(7, ::SendMessageA(hWnd, WM_SAMPLE_MESSAGE, 3, 4));
  EXPECT_TRUE(::PostMessageA(hWnd, WM_COMMAND, ID_SAMPLE_COMMAND, 0));
  EXPECT_TRUE(::PostMessageA(hWnd, WM_COMMAND, 0xE146 /* ID_HELP */, 0));
  EXPECT_TRUE(WaitForLine("help 3")) << Log();
  EXPECT_TRUE(::PostMessageA(hWnd, WM_COMMAND, IDOK, 0));
  EXPECT_EQ(static_cast<DWORD>(IDOK), WaitForExit());
  for (const char* pszLine : {"app mfc_sample registry Ternix Samples", "init", "message 3 4", "command",
                              "ok rate=44100 mute=0 buffer=2 level=25 tab=0 address=127.0.0.1",
                              "destroy", "result 1 main 0"}) {
    EXPECT_TRUE(HasLine(pszLine)) << pszLine << " is not in\n" << Log();
  }
}

TEST_F(SampleProgram, CancelEndsTheProgramWithCancel) {
  ASSERT_TRUE(Start(""));
  HWND hWnd = WaitForWindow();
  ASSERT_NE(nullptr, hWnd);
  ASSERT_TRUE(WaitForLine("timer 7")) << Log();
  EXPECT_TRUE(::PostMessageA(hWnd, WM_COMMAND, IDCANCEL, 0));
  EXPECT_EQ(static_cast<DWORD>(IDCANCEL), WaitForExit());
  EXPECT_TRUE(HasLine("cancel")) << Log();
  EXPECT_TRUE(HasLine("result 2 main 0")) << Log();
}

}  // namespace
