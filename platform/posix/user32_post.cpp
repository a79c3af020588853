// PostMessageA, recorded. The headless user32 replaces this with real queues; until then
// tests read what the system posted through t32posix::PostedMessages.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "kernel32.h"
#include "test_hooks.h"
#include "user32.h"

namespace t32posix {
namespace {

// Records every PostMessageA call of the process in call order under m_lock; m_cv wakes
// WaitForPostedMessages.
struct CPostLog {
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::vector<PostedMessage> m_vPosts;
};

CPostLog& PostLog() {
  // Never deleted, so posts made during exit still find it.
  static CPostLog* log = new CPostLog;
  return *log;
}

}  // namespace

// Returns a copy, so the caller reads it without holding the lock.
std::vector<PostedMessage> PostedMessages() {
  CPostLog& log = PostLog();
  std::lock_guard<std::mutex> guard(log.m_lock);
  return log.m_vPosts;
}

void ClearPostedMessages() {
  CPostLog& log = PostLog();
  std::lock_guard<std::mutex> guard(log.m_lock);
  log.m_vPosts.clear();
}

// True as soon as at least n posts are recorded (at once if they already are, so always for n of
// 0); false when dwMilliseconds pass first.
bool WaitForPostedMessages(size_t n, DWORD dwMilliseconds) {
  CPostLog& log = PostLog();
  std::unique_lock<std::mutex> guard(log.m_lock);
  return log.m_cv.wait_for(guard, std::chrono::milliseconds(dwMilliseconds), [&] { return log.m_vPosts.size() >= n; });
}

}  // namespace t32posix

extern "C" BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Only the window is checked. A null window is recorded as it is, and nothing is delivered.
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  t32posix::CPostLog& log = t32posix::PostLog();
  std::lock_guard<std::mutex> guard(log.m_lock);
  log.m_vPosts.push_back({hWnd, Msg, wParam, lParam});
  log.m_cv.notify_all();
  return TRUE;
}
