// Message queues as the programs rely on them: timers, SendMessage from another thread
// (run by the window's own thread, with the result handed back), posted messages in
// order, WM_QUIT, and messages to windows that are gone.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/win32.h"
#include "support/fresh_root.h"

namespace {

// Written on whichever thread runs the handler and read by the test thread, hence atomic.
std::atomic<DWORD> g_dwHandlerThread{0};

// WM_APP + 5 returns wParam + lParam (40 + 2 = 42 in the cross-thread test) and records the
// handling thread. Everything else goes to the default procedure.
LRESULT CALLBACK TestWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_APP + 5) {
    g_dwHandlerThread = GetCurrentThreadId();
    return static_cast<LRESULT>(wParam + lParam);
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TestWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "T32MessageTest";
    // The result is ignored because registration fails once the class exists. The window creation
    // below is what is asserted.
    RegisterClassA(&wc);  // the class stays registered from an earlier test
    m_hWnd = CreateWindowExA(0, "T32MessageTest", "Message test", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(m_hWnd, nullptr);
  }
  // Draining the queue keeps leftover posted messages, timer ticks or a WM_QUIT from reaching the
  // next test on this thread.
  void TearDown() override {
    if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  t32test::FreshRoot m_root;
  HWND m_hWnd = nullptr;
};

TEST_F(Messages, WindowTimerArrivesAsWmTimerUntilKilled) {
  // With a window, SetTimer returns the id it was given.
  ASSERT_EQ(SetTimer(m_hWnd, 5066, 20, nullptr), 5066u);
  int nTicks = 0;
  DWORD start = GetTickCount();
  MSG msg;
  // The unsigned tick difference stays correct across a wrap of GetTickCount. The loop gives up
  // after 10 seconds.
  while (nTicks < 2 && GetTickCount() - start < 10000) {
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      Sleep(1);
      continue;
    }
    // Only this window's timer 5066 is counted. Every message is still dispatched.
    if (msg.message == WM_TIMER && msg.hwnd == m_hWnd && msg.wParam == 5066) ++nTicks;
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(nTicks, 2);
  EXPECT_TRUE(KillTimer(m_hWnd, 5066));
  // The second kill fails because the timer is already gone.
  EXPECT_FALSE(KillTimer(m_hWnd, 5066));
  // 60 ms is three 20 ms periods, so any surviving timer would have queued a WM_TIMER by now.
  Sleep(60);
  EXPECT_FALSE(PeekMessageA(&msg, m_hWnd, WM_TIMER, WM_TIMER, PM_REMOVE));
}

DWORD WINAPI SendFromOtherThread(LPVOID pParam) {
  HWND hWnd = static_cast<HWND>(pParam);
  // The result of SendMessageA becomes the thread's exit code, which the test reads back.
  return static_cast<DWORD>(SendMessageA(hWnd, WM_APP + 5, 40, 2));
}

TEST_F(Messages, SendMessageFromAnotherThreadRunsOnTheWindowsThreadAndReturnsItsResult) {
  g_dwHandlerThread = 0;
  HANDLE hThread = CreateThread(nullptr, 0, SendFromOtherThread, m_hWnd, 0, nullptr);
  ASSERT_NE(hThread, nullptr);
  // The sent message is handled while this thread looks at its queue.
  MSG msg;
  while (WaitForSingleObject(hThread, 5) == WAIT_TIMEOUT) PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  DWORD dwResult = 0;
  GetExitCodeThread(hThread, &dwResult);
  CloseHandle(hThread);
  EXPECT_EQ(dwResult, 42u);
  EXPECT_EQ(g_dwHandlerThread.load(), GetCurrentThreadId());
}

TEST_F(Messages, PostedMessagesComeInOrderAndQuitComesLast) {
  ASSERT_TRUE(PostMessageA(m_hWnd, WM_APP + 1, 1, 0));
  // The quit request is made between the two posts, yet WM_QUIT is delivered only after both.
  PostQuitMessage(3);
  ASSERT_TRUE(PostMessageA(m_hWnd, WM_COMMAND, 32803, 0));
  MSG msg;
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 1));
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(msg.wParam, 32803u);
  // GetMessageA returns FALSE for WM_QUIT, and wParam carries the code 3 passed to
  // PostQuitMessage.
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(Messages, MessagesToADestroyedWindowFailAndPointerMessagesCannotBePosted) {
  SetLastError(0);
  // WM_SETTEXT carries a pointer, so it may only be sent. This is checked while the window still
  // exists, so the error is this one and not the invalid handle.
  EXPECT_FALSE(PostMessageA(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
  HWND hGone = m_hWnd;
  ASSERT_TRUE(DestroyWindow(hGone));
  EXPECT_FALSE(IsWindow(hGone));
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(hGone, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // A send to a destroyed window returns 0 instead of calling the procedure.
  EXPECT_EQ(SendMessageA(hGone, WM_APP + 5, 1, 1), 0);
  EXPECT_FALSE(DestroyWindow(hGone));
  EXPECT_FALSE(ShowWindow(hGone, SW_SHOW));
  EXPECT_EQ(SetTimer(hGone, 1, 10, nullptr), 0u);
}

}  // namespace
