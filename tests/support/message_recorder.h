// A top-level window on a thread of its own that records the application messages
// (WM_APP to 0xBFFF) it receives, for tests that check what the system posts to a window.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"

namespace t32test {

// One application message as the window procedure saw it, with all four arguments kept as they
// arrived.
struct RecordedMessage {
  HWND hwnd;
  UINT uMsg;
  WPARAM wParam;
  LPARAM lParam;
};

class CMessageRecorder {
 public:
  // Blocks until Run has created the window or failed, so Window() is settled when the constructor
  // returns. It is null if creation failed.
  explicit CMessageRecorder(const char* pszTitle) : m_strTitle(pszTitle) {
    m_thread = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [this] { return m_bStarted; });
  }
  ~CMessageRecorder() {
    // A WM_QUIT posted to the thread makes GetMessageA return 0. The loop in Run then destroys the
    // window and the thread can be joined.
    if (m_dwThreadId) PostThreadMessageA(m_dwThreadId, WM_QUIT, 0, 0);
    m_thread.join();
  }
  HWND Window() const { return m_hWnd; }
  std::vector<RecordedMessage> Messages() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Returns a copy, so callers can read it without holding the lock while the thread keeps
    // recording.
    return m_vMessages;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_vMessages.clear();
  }
  // False when fewer than n messages arrived within the time.
  bool WaitFor(size_t n, DWORD dwMilliseconds) {
    std::unique_lock<std::mutex> guard(m_lock);
    // The predicate is checked under the lock, so messages recorded before the call count too. It
    // returns true at once when n have already arrived.
    return m_changed.wait_for(guard, std::chrono::milliseconds(dwMilliseconds),
                              [&] { return m_vMessages.size() >= n; });
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Only messages in WM_APP..0xBFFF are recorded and answered with 0. Every other message goes
    // to DefWindowProcA.
    if (uMsg >= WM_APP && uMsg <= 0xBFFF) {
      auto* pThis = reinterpret_cast<CMessageRecorder*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
      // Null for any message that arrives before SetWindowLongPtrA has stored the pointer. Such a
      // message is answered but not recorded.
      if (pThis) {
        std::lock_guard<std::mutex> guard(pThis->m_lock);
        pThis->m_vMessages.push_back({hWnd, uMsg, wParam, lParam});
        pThis->m_changed.notify_all();
      }
      return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
  }
  void Run() {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "T32MessageRecorder";
    RegisterClassExA(&wc);  // a second recorder finds the class registered already
    HWND hWnd = CreateWindowExA(0, wc.lpszClassName, m_strTitle.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                100, nullptr, nullptr, wc.hInstance, nullptr);
    // Stores this object on the window, so the static WindowProc can find it.
    if (hWnd) SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_hWnd = hWnd;
      m_dwThreadId = GetCurrentThreadId();
      m_bStarted = true;
      m_changed.notify_all();
    }
    MSG msg;
    while (hWnd && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    if (hWnd) DestroyWindow(hWnd);
  }

  std::string m_strTitle;
  std::thread m_thread;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_bStarted = false;
  HWND m_hWnd = nullptr;
  DWORD m_dwThreadId = 0;
  std::vector<RecordedMessage> m_vMessages;
};

}  // namespace t32test
