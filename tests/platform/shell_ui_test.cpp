// The shell and the answers without a screen: Shell_NotifyIconA checks the record's size
// and cuts tips as Windows does, "Shell32.dll" reports its version, and message boxes and
// popup menus answer from the root folder's policy, with a bounded wait when they ask.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/posix/tray.h"
#include "platform/posix/ui_policy.h"
#include "platform/win32.h"
#include "support/fresh_root.h"

namespace {

// The owner window only needs to exist, so every message is handed to DefWindowProcA.
LRESULT CALLBACK PlainProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

class ShellUi : public ::testing::Test {
 protected:
  // Only the window is checked. The result of RegisterClassA is not checked, so a class that is
  // already registered does not stop the test.
  void SetUp() override {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "T32ShellUiTest";
    RegisterClassA(&wc);
    m_hWnd = CreateWindowExA(0, "T32ShellUiTest", "Owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_hWnd, nullptr);
  }
  // After the owner is destroyed, every queued message is drained so that a WM_COMMAND posted in
  // one test cannot reach the next.
  void TearDown() override {
    DestroyWindow(m_hWnd);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // Builds a record for icon 50 of the owner window with the message and tip flags set. The tip is
  // left empty, and cbSize comes from the caller so the size checks can vary it.
  NOTIFYICONDATAA Record(DWORD cbSize) {
    NOTIFYICONDATAA nid = {};
    nid.cbSize = cbSize;
    nid.hWnd = m_hWnd;
    nid.uID = 50;
    nid.uFlags = NIF_MESSAGE | NIF_TIP;
    nid.uCallbackMessage = 0x8020;
    return nid;
  }

  t32test::FreshRoot m_root;
  HWND m_hWnd = nullptr;
};

TEST_F(ShellUi, NotifyIconChecksTheRecordSizeAndCutsTipsWithoutTerminator) {
  // A size of zero, a size below the first-version record and a size above the full structure are
  // all refused, and no icon is added.
  for (DWORD cbSize : {DWORD(0), DWORD(NOTIFYICONDATAA_V1_SIZE - 4), DWORD(sizeof(NOTIFYICONDATAA) + 4)}) {
    NOTIFYICONDATAA nid = Record(cbSize);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &nid)) << cbSize;
  }
  EXPECT_TRUE(t32posix::TrayIcons().empty());
  NOTIFYICONDATAA nid = Record(NOTIFYICONDATAA_V2_SIZE);
  std::memset(nid.szTip, 'x', sizeof(nid.szTip));  // no terminator anywhere
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
  // A second add for the same window and icon id fails.
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &nid)) << "the same icon twice";
  auto icons = t32posix::TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  // With no terminator in the tip, the stored tip keeps one byte less than the buffer, as if the
  // last byte were the terminator.
  EXPECT_EQ(icons[0].strTip, std::string(127, 'x'));
  EXPECT_EQ(icons[0].uCallbackMessage, 0x8020u);
  // A first-version record carries 64 bytes of tip.
  nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
  ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &nid));
  EXPECT_EQ(t32posix::TrayIcons()[0].strTip, std::string(63, 'x'));
  nid.cbSize = sizeof(nid);
  lstrcpynA(nid.szTip, "N/A", sizeof(nid.szTip));
  ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &nid));
  EXPECT_EQ(t32posix::TrayIcons()[0].strTip, "N/A");
  // The flags are cleared because delete needs only the window and the icon id.
  nid.uFlags = 0;
  EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &nid));
  EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &nid)) << "a repeated removal fails";
  EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &nid));
  // An add for a window that does not exist is refused.
  nid.hWnd = reinterpret_cast<HWND>(uintptr_t(0x1234));
  EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &nid)) << "no such window";
}

TEST_F(ShellUi, Shell32ReportsItsVersionThroughDllGetVersion) {
  HMODULE hShell = LoadLibraryA("Shell32.dll");
  ASSERT_NE(hShell, nullptr);
  auto pfnGetVersion = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(hShell, "DllGetVersion"));
  ASSERT_NE(pfnGetVersion, nullptr);
  DLLVERSIONINFO info = {};
  info.cbSize = sizeof(info);
  EXPECT_EQ(pfnGetVersion(&info), S_OK);
  EXPECT_GE(info.dwMajorVersion, 5u);
  // A size of 8 is smaller than DLLVERSIONINFO, and the call rejects it with E_INVALIDARG.
  info.cbSize = 8;
  EXPECT_EQ(pfnGetVersion(&info), E_INVALIDARG);
  EXPECT_TRUE(FreeLibrary(hShell));
}

// "answer n" picks the button whose id is n; when the box has no such button, the box answers as
// if declined. "decline" gives Cancel when the box has one and OK when OK is its only button.
// "ask" waits a bounded time and then declines.
TEST_F(ShellUi, MessageBoxAnswersFromThePolicyAndLogsItsText) {
  struct Case {
    const char* pszPolicy;
    UINT uType;
    int nAnswer;
  } cases[] = {
      {nullptr, MB_YESNO | MB_ICONQUESTION, IDNO},  // no policy: declined at once
      {"answer 6", MB_YESNO, IDYES},
      {"answer 2", MB_YESNO, IDNO},  // a button the box lacks
      {"decline", MB_OKCANCEL, IDCANCEL},
      {"decline", MB_OK, IDOK},
      {"ask 50", MB_YESNO, IDNO},  // nobody answers: declined after the wait
  };
  for (const Case& c : cases) {
    // A policy stays set from one case to the next. The case with no policy only works because it
    // runs first, on a fresh root.
    if (c.pszPolicy) t32posix::SetMessageBoxPolicy(c.pszPolicy);
    EXPECT_EQ(MessageBoxA(nullptr, "Restart?\nNow or later.", "Drvkit", c.uType), c.nAnswer)
        << (c.pszPolicy ? c.pszPolicy : "none");
  }
  auto log = t32posix::MessageBoxLog();
  // Every call adds one entry to the log, so the log has as many entries as there are cases.
  ASSERT_EQ(log.size(), sizeof(cases) / sizeof(cases[0]));
  EXPECT_EQ(log[0].strCaption, "Drvkit");
  EXPECT_EQ(log[0].strText, "Restart?\nNow or later.");
  EXPECT_EQ(log[0].uType, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  // After an "ask" wait runs out, the prompt must not remain pending.
  EXPECT_TRUE(t32posix::PendingPrompts().empty()) << "an unanswered prompt is taken back";
}

TEST_F(ShellUi, PopupMenuChoiceReachesTheOwnerAsWmCommand) {
  HMENU hMenu = CreatePopupMenu();
  // A position of (UINT)-1 together with MF_BYPOSITION appends the item at the end of the menu.
  ASSERT_TRUE(InsertMenuA(hMenu, static_cast<UINT>(-1), MF_BYPOSITION | MF_STRING, 32802, "Hide"));
  ASSERT_TRUE(InsertMenuA(hMenu, static_cast<UINT>(-1), MF_BYPOSITION | MF_STRING, 32803, "Exit"));
  EXPECT_EQ(GetMenuItemCount(hMenu), 2);
  EXPECT_EQ(GetMenuItemID(hMenu, 1), 32803u);
  struct Case {
    const char* pszPolicy;
    UINT uCommand;
  } cases[] = {{"choose Exit", 32803}, {"answer 32802", 32802}, {"answer 1", 0}, {"decline", 0}};
  for (const Case& c : cases) {
    t32posix::SetMenuPolicy(c.pszPolicy);
    // With TPM_RETURNCMD the chosen id is returned directly. The second call, without that flag,
    // returns TRUE even when nothing is chosen and posts the choice to the owner. The single
    // PeekMessageA per round means each round may leave at most one WM_COMMAND in the queue.
    EXPECT_EQ(static_cast<UINT>(TrackPopupMenu(hMenu, TPM_RETURNCMD, 0, 0, 0, m_hWnd, nullptr)), c.uCommand);
    EXPECT_TRUE(TrackPopupMenu(hMenu, TPM_BOTTOMALIGN, 0, 0, 0, m_hWnd, nullptr));
    MSG msg;
    bool bCommand = PeekMessageA(&msg, m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE) != FALSE;
    EXPECT_EQ(bCommand, c.uCommand != 0) << c.pszPolicy;
    if (bCommand) EXPECT_EQ(msg.wParam, c.uCommand);
  }
  EXPECT_TRUE(DestroyMenu(hMenu));
  // A menu cannot be destroyed twice, and a destroyed menu cannot be tracked.
  EXPECT_FALSE(DestroyMenu(hMenu));
  EXPECT_FALSE(TrackPopupMenu(hMenu, 0, 0, 0, 0, m_hWnd, nullptr));
}

}  // namespace
