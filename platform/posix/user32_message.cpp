// Message queues, one per thread that asks for one: posted messages, messages sent from
// other threads (run by the receiving thread whenever it looks at its queue, also while it
// waits for a SendMessage of its own, so two threads sending to each other never lock
// up), WM_QUIT and timers. A thread's queue ends with the thread: messages still being
// sent to it then return 0.
#include <algorithm>
#include <chrono>
#include <map>

#include "user32_internal.h"

namespace t32posix {

using Clock = std::chrono::steady_clock;

// One SendMessageA or SendAsync call waiting for the window's thread to run it. It is shared
// between the sender and the receiving queue, so either side may outlive the other.
struct CSent {
  HWND m_hWnd = nullptr;
  UINT m_uMsg = 0;
  WPARAM m_wParam = 0;
  LPARAM m_lParam = 0;
  LRESULT m_lResult = 0;
  bool m_bDone = false;                 // guarded by the sender's queue lock
  std::shared_ptr<CQueue> m_pSender;    // woken when done; null for SendAsync
  // Complete runs this after the result is stored and outside every queue lock. SendAsync supplies
  // it; SendMessageA leaves it empty.
  std::function<void(LRESULT)> m_fnDone;
};

// m_due is when the timer next fires; m_uElapse is its period in milliseconds, already clamped by
// SetTimer.
struct CTimer {
  HWND m_hWnd = nullptr;
  UINT_PTR m_uId = 0;
  UINT m_uElapse = 0;
  TIMERPROC m_pfnProc = nullptr;
  Clock::time_point m_due;
};

// m_lock guards everything in one thread's queue. m_cv is notified on each post, send, quit and
// new timer, and when a send made from this thread completes.
struct CQueue {
  DWORD m_dwThreadId = 0;
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::deque<MSG> m_dPosted;
  std::deque<std::shared_ptr<CSent>> m_dSent;
  std::vector<CTimer> m_vTimers;
  // PostQuitMessage sets this, and removing the WM_QUIT clears it, so each quit is taken once.
  bool m_bQuit = false;
  int m_nQuitCode = 0;
  // False once the thread has ended; Enqueue and PostToThread check it under m_lock and refuse.
  bool m_bAlive = true;
  UINT_PTR m_uNextTimerId = 1;
};

namespace {

struct CQueues {
  std::mutex m_lock;
  std::map<DWORD, std::shared_ptr<CQueue>> m_mapQueues;
};

// Allocated on the heap and never deleted, so the map still exists when thread-local holders are
// destroyed, even during exit.
CQueues& Queues() {
  static auto* queues = new CQueues;
  return *queues;
}

// How many sent messages this thread is running at once, nested; InSendMessage reads it.
thread_local int t_nInSend = 0;

// m_bDone is set under the sender's lock, the lock SendMessageA holds while it checks m_bDone
// before waiting, so the wakeup cannot fall between that check and the wait.
void Complete(const std::shared_ptr<CSent>& sent, LRESULT lResult) {
  sent->m_lResult = lResult;
  if (sent->m_pSender) {
    std::lock_guard<std::mutex> guard(sent->m_pSender->m_lock);
    sent->m_bDone = true;
    sent->m_pSender->m_cv.notify_all();
  }
  if (sent->m_fnDone) sent->m_fnDone(lResult);
}

// Ends the thread's queue when the thread ends.
struct CQueueHolder {
  std::shared_ptr<CQueue> m_pQueue;
  // The map entry is removed first so new lookups cannot find the queue. Marking it dead under its
  // lock then makes any racing Enqueue fail, and every send already queued is answered with 0 so
  // its sender stops waiting.
  ~CQueueHolder() {
    if (!m_pQueue) return;
    {
      std::lock_guard<std::mutex> guard(Queues().m_lock);
      Queues().m_mapQueues.erase(m_pQueue->m_dwThreadId);
    }
    std::deque<std::shared_ptr<CSent>> dPending;
    {
      std::lock_guard<std::mutex> guard(m_pQueue->m_lock);
      m_pQueue->m_bAlive = false;
      dPending.swap(m_pQueue->m_dSent);
    }
    for (auto& sent : dPending) Complete(sent, 0);
  }
};
thread_local CQueueHolder t_holder;

// With both bounds zero every message number passes. An hWnd of -1 takes only thread messages
// (null hwnd), a null hWnd takes any message, and any other hWnd takes that window or one that
// IsChild places under it.
bool MatchesFilter(const MSG& msg, HWND hWnd, UINT uMin, UINT uMax) {
  if (uMin || uMax) {
    if (msg.message < uMin || msg.message > uMax) return false;
  }
  if (hWnd == reinterpret_cast<HWND>(-1)) return msg.hwnd == nullptr;
  return !hWnd || msg.hwnd == hWnd || IsChild(hWnd, msg.hwnd);
}

}  // namespace

// Messages whose parameters point into the caller's memory, which a queued MSG cannot carry.
// WM_DEVICECHANGE counts only when bit 0x8000 of wParam is set and lParam is nonzero.
bool IsPointerMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
    case WM_NCCREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_NOTIFY:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_GETLBTEXT:
    case CB_FINDSTRINGEXACT:
      return true;
    case WM_DEVICECHANGE:
      return (wParam & 0x8000) && lParam;
  }
  return false;
}

namespace {

// Takes the next message for GetMessage/PeekMessage; false when there is none yet, with
// *pNextDue set to the time of the next timer (or the maximum).
bool TakeMessage(CQueue& queue, LPMSG lpMsg, HWND hWnd, UINT uMin, UINT uMax, bool bRemove,
                 Clock::time_point* pNextDue) {
  std::unique_lock<std::mutex> lock(queue.m_lock);
  for (auto it = queue.m_dPosted.begin(); it != queue.m_dPosted.end();) {
    // Order is posted messages in arrival order, then WM_QUIT, then timers. Posted messages whose
    // window is gone are dropped as the scan passes them, whatever the filter.
    if (it->hwnd && !LocalWindowThread(it->hwnd)) {  // its window has been destroyed
      it = queue.m_dPosted.erase(it);
      continue;
    }
    if (MatchesFilter(*it, hWnd, uMin, uMax)) {
      *lpMsg = *it;
      if (bRemove) queue.m_dPosted.erase(it);
      return true;
    }
    ++it;
  }
  // WM_QUIT passes a range filter only when the range contains it, and it ignores hWnd, so a
  // GetMessage for one window still ends on quit.
  if (queue.m_bQuit && (!(uMin || uMax) || (uMin <= WM_QUIT && WM_QUIT <= uMax))) {
    *lpMsg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.m_nQuitCode), 0, GetTickCount(), {0, 0}};
    if (bRemove) queue.m_bQuit = false;
    return true;
  }
  Clock::time_point now = Clock::now();
  *pNextDue = Clock::time_point::max();
  for (CTimer& timer : queue.m_vTimers) {
    // The lParam carries the timer's TIMERPROC so DispatchMessageA can call it; it is null for
    // timers without one.
    MSG msg{timer.m_hWnd, WM_TIMER, timer.m_uId, reinterpret_cast<LPARAM>(timer.m_pfnProc), GetTickCount(), {0, 0}};
    if (!MatchesFilter(msg, hWnd, uMin, uMax)) continue;
    if (timer.m_due <= now) {
      *lpMsg = msg;
      // The next firing is counted from now rather than from the old due time, so a timer that
      // fell behind fires once, not once per missed period. A peek without removing leaves the
      // timer due.
      if (bRemove) timer.m_due = now + std::chrono::milliseconds(timer.m_uElapse);
      return true;
    }
    *pNextDue = std::min(*pNextDue, timer.m_due);
  }
  // For example, timers due in 30 ms and 80 ms that both pass the filter leave *pNextDue at the 30
  // ms one.
  return false;
}

// The check under the lock catches anything posted, sent or quit since TakeMessage released it, so
// that notify is not missed. A new timer also notifies, and callers loop, so an early wakeup only
// costs a retry.
void WaitForWork(CQueue& queue, Clock::time_point due) {
  std::unique_lock<std::mutex> lock(queue.m_lock);
  if (!queue.m_dSent.empty() || !queue.m_dPosted.empty() || queue.m_bQuit) return;
  if (due == Clock::time_point::max()) queue.m_cv.wait(lock);
  else queue.m_cv.wait_until(lock, due);
}

// A window's timers live on its own thread's queue, and only that thread may change them; a null
// window means the calling thread's timers.
CQueue* TimerQueueOf(HWND hWnd, DWORD* pdwError) {
  std::shared_ptr<CQueue> queue;
  if (hWnd) {
    DWORD dwThread = LocalWindowThread(hWnd);
    if (!dwThread) {
      *pdwError = ERROR_INVALID_WINDOW_HANDLE;
      return nullptr;
    }
    if (dwThread != GetCurrentThreadId()) {
      *pdwError = ERROR_ACCESS_DENIED;
      return nullptr;
    }
  }
  return CurrentQueue().get();
}

}  // namespace

// Created on first use for the calling thread and registered so other threads can reach it by
// thread id.
std::shared_ptr<CQueue> CurrentQueue() {
  if (!t_holder.m_pQueue) {
    auto queue = std::make_shared<CQueue>();
    queue->m_dwThreadId = GetCurrentThreadId();
    std::lock_guard<std::mutex> guard(Queues().m_lock);
    Queues().m_mapQueues[queue->m_dwThreadId] = queue;
    t_holder.m_pQueue = queue;
  }
  return t_holder.m_pQueue;
}

// Queues of other threads are only looked up, never created. The result is nullptr when that
// thread never asked for a queue or has ended.
std::shared_ptr<CQueue> QueueOfThread(DWORD dwThreadId) {
  if (dwThreadId == GetCurrentThreadId()) return CurrentQueue();
  std::lock_guard<std::mutex> guard(Queues().m_lock);
  auto it = Queues().m_mapQueues.find(dwThreadId);
  return it == Queues().m_mapQueues.end() ? nullptr : it->second;
}

// The map lookup and the alive check take different locks, so the queue may end between them;
// m_bAlive, read under the queue's own lock, decides.
bool PostToThread(DWORD dwThreadId, const MSG& msg) {
  std::shared_ptr<CQueue> queue = QueueOfThread(dwThreadId);
  if (!queue) return false;
  std::lock_guard<std::mutex> guard(queue->m_lock);
  if (!queue->m_bAlive) return false;
  queue->m_dPosted.push_back(msg);
  queue->m_cv.notify_all();
  return true;
}

static bool Enqueue(const std::shared_ptr<CQueue>& target, const std::shared_ptr<CSent>& sent) {
  std::lock_guard<std::mutex> guard(target->m_lock);
  if (!target->m_bAlive) return false;
  target->m_dSent.push_back(sent);
  target->m_cv.notify_all();
  return true;
}

// Returns false when the window's thread has no queue or has ended, and fnDone is then never
// called. Otherwise fnDone runs once: on the receiving thread after the procedure, or with 0 when
// that thread ends first.
bool SendAsync(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, std::function<void(LRESULT)> fnDone) {
  std::shared_ptr<CQueue> target = QueueOfThread(LocalWindowThread(hWnd));
  if (!target) return false;
  auto sent = std::make_shared<CSent>();
  sent->m_hWnd = hWnd;
  sent->m_uMsg = uMsg;
  sent->m_wParam = wParam;
  sent->m_lParam = lParam;
  sent->m_fnDone = std::move(fnDone);
  return Enqueue(target, sent);
}

// Takes one sent message at a time under the lock and runs it unlocked, so the procedure can post
// or send to this same thread. A window that no longer belongs to this thread gets no call and the
// result 0.
void ProcessSentMessages() {
  std::shared_ptr<CQueue> queue = CurrentQueue();
  for (;;) {
    std::shared_ptr<CSent> sent;
    {
      std::lock_guard<std::mutex> guard(queue->m_lock);
      if (queue->m_dSent.empty()) return;
      sent = queue->m_dSent.front();
      queue->m_dSent.pop_front();
    }
    ++t_nInSend;
    LRESULT lResult = LocalWindowThread(sent->m_hWnd) == queue->m_dwThreadId
                          ? CallWindowProcedure(sent->m_hWnd, sent->m_uMsg, sent->m_wParam, sent->m_lParam)
                          : 0;
    --t_nInSend;
    Complete(sent, lResult);
  }
}

// Works on the queue of the window's own thread, whichever thread calls it, and removes every
// timer of that window.
void KillWindowTimers(HWND hWnd) {
  std::shared_ptr<CQueue> queue = QueueOfThread(LocalWindowThread(hWnd));
  if (!queue) return;
  std::lock_guard<std::mutex> guard(queue->m_lock);
  auto& v = queue->m_vTimers;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const CTimer& t) { return t.m_hWnd == hWnd; }), v.end());
}

// The procedure is read under the user lock but runs outside it. An unknown window or a null
// procedure gives 0.
LRESULT CallWindowProcedure(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  WNDPROC pfnProc = nullptr;
  {
    CUserLock lock(UserLock());
    CWindow* window = FindLocalWindow(hWnd);
    if (!window) return 0;
    pfnProc = window->m_pfnProc;
  }
  return pfnProc ? pfnProc(hWnd, uMsg, wParam, lParam) : 0;
}

}  // namespace t32posix

using namespace t32posix;

extern "C" {

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  DWORD dwThread = LocalWindowThread(hWnd);
  if (!dwThread) {
    DWORD dwProcessId;
    if (IsRemoteWindow(hWnd, &dwProcessId)) return SendRemote(dwProcessId, hWnd, Msg, wParam, lParam);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // On the window's own thread the procedure is called directly and nothing is queued.
  if (dwThread == GetCurrentThreadId()) return CallWindowProcedure(hWnd, Msg, wParam, lParam);
  std::shared_ptr<CQueue> target = QueueOfThread(dwThread);
  if (!target) return 0;
  std::shared_ptr<CQueue> self = CurrentQueue();
  auto sent = std::make_shared<CSent>();
  sent->m_hWnd = hWnd;
  sent->m_uMsg = Msg;
  sent->m_wParam = wParam;
  sent->m_lParam = lParam;
  sent->m_pSender = self;
  if (!Enqueue(target, sent)) return 0;
  // While it waits, this thread also runs messages sent to it, so two threads sending to each
  // other both make progress. The empty check under self's lock makes a send queued after
  // ProcessSentMessages wake this thread instead of being missed.
  for (;;) {
    ProcessSentMessages();
    std::unique_lock<std::mutex> lock(self->m_lock);
    if (sent->m_bDone) return sent->m_lResult;
    if (self->m_dSent.empty()) self->m_cv.wait(lock);
  }
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // A queued MSG copies only the parameter values, so messages that point at caller memory are
  // refused, as in PostThreadMessageA.
  if (IsPointerMessage(Msg, wParam, lParam)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  // A null window posts a thread message to the calling thread.
  if (!hWnd) return PostThreadMessageA(GetCurrentThreadId(), Msg, wParam, lParam);
  DWORD dwThread = LocalWindowThread(hWnd);
  if (!dwThread) {
    DWORD dwProcessId;
    if (IsRemoteWindow(hWnd, &dwProcessId)) return PostRemote(dwProcessId, hWnd, Msg, wParam, lParam);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  MSG msg{hWnd, Msg, wParam, lParam, GetTickCount(), {0, 0}};
  // Fails when the window's thread has no queue or its queue has ended.
  if (!PostToThread(dwThread, msg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (IsPointerMessage(Msg, wParam, lParam)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  MSG msg{nullptr, Msg, wParam, lParam, GetTickCount(), {0, 0}};
  if (!PostToThread(idThread, msg)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

// Only a flag and a code are kept, so a second call before the quit is taken just replaces the
// code.
void WINAPI PostQuitMessage(int nExitCode) {
  std::shared_ptr<CQueue> queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(queue->m_lock);
  queue->m_bQuit = true;
  queue->m_nQuitCode = nExitCode;
  queue->m_cv.notify_all();
}

// Returns -1 for a null lpMsg or a window that is not local, FALSE for WM_QUIT and TRUE otherwise,
// and blocks until some message passes the filter.
BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (!lpMsg) {
    SetLastError(ERROR_NOACCESS);
    return -1;
  }
  if (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !LocalWindowThread(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  std::shared_ptr<CQueue> queue = CurrentQueue();
  for (;;) {
    ProcessSentMessages();
    Clock::time_point due;
    if (TakeMessage(*queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true, &due))
      return lpMsg->message == WM_QUIT ? FALSE : TRUE;
    WaitForWork(*queue, due);
  }
}

// Never blocks. Messages sent to this thread run first, and without PM_REMOVE the message found
// stays in place.
BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (!lpMsg) return FALSE;
  std::shared_ptr<CQueue> queue = CurrentQueue();
  ProcessSentMessages();
  Clock::time_point due;
  return TakeMessage(*queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0, &due) ? TRUE
                                                                                                             : FALSE;
}

// Returns at once if any message is waiting. Otherwise it blocks until something is posted, sent
// or quit, or the next timer is due.
BOOL WINAPI WaitMessage(void) {
  std::shared_ptr<CQueue> queue = CurrentQueue();
  ProcessSentMessages();
  MSG msg;
  Clock::time_point due;
  if (TakeMessage(*queue, &msg, nullptr, 0, 0, false, &due)) return TRUE;
  WaitForWork(*queue, due);
  return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) { return FALSE; }

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
  if (!lpMsg) return 0;
  // A timer that has a TIMERPROC goes to that procedure, with GetTickCount as the last argument,
  // instead of to the window procedure.
  if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
    reinterpret_cast<TIMERPROC>(lpMsg->lParam)(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
    return 0;
  }
  // Thread messages have no window to go to and return 0.
  if (!lpMsg->hwnd) return 0;
  DWORD dwThread = LocalWindowThread(lpMsg->hwnd);
  if (!dwThread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (dwThread != GetCurrentThreadId()) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return 0;
  }
  return CallWindowProcedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL WINAPI InSendMessage(void) { return t_nInSend > 0 ? TRUE : FALSE; }

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  DWORD dwError = 0;
  CQueue* queue = TimerQueueOf(hWnd, &dwError);
  if (!queue) {
    SetLastError(dwError);
    return 0;
  }
  // Clamped to 10..0x7FFFFFFF milliseconds, so SetTimer(hWnd, 1, 0, nullptr) fires every 10 ms.
  uElapse = std::min<UINT>(std::max<UINT>(uElapse, 10), 0x7FFFFFFF);
  std::lock_guard<std::mutex> guard(queue->m_lock);
  CTimer timer;
  timer.m_hWnd = hWnd;
  timer.m_uElapse = uElapse;
  timer.m_pfnProc = lpTimerFunc;
  timer.m_due = Clock::now() + std::chrono::milliseconds(uElapse);
  // A window's timer is named by its id (a second SetTimer replaces it); a thread timer
  // gets a fresh id unless it names one of its own.
  timer.m_uId = hWnd ? nIDEvent : 0;
  for (CTimer& existing : queue->m_vTimers)
    if (existing.m_hWnd == hWnd && existing.m_uId == nIDEvent && (hWnd || nIDEvent)) {
      timer.m_uId = nIDEvent;
      existing = timer;
      return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
    }
  // Each queue numbers new thread timers itself: its first gets 1 + 0x7FFF = 0x8000, the next
  // 0x8001.
  if (!hWnd) timer.m_uId = queue->m_uNextTimerId++ + 0x7FFF;
  queue->m_vTimers.push_back(timer);
  queue->m_cv.notify_all();
  return hWnd ? (nIDEvent ? nIDEvent : 1) : timer.m_uId;
}

// A window's timer can be killed only on that window's thread; an id with no matching timer fails
// with ERROR_INVALID_PARAMETER.
BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  DWORD dwError = 0;
  CQueue* queue = TimerQueueOf(hWnd, &dwError);
  if (queue) {
    std::lock_guard<std::mutex> guard(queue->m_lock);
    auto& v = queue->m_vTimers;
    for (auto it = v.begin(); it != v.end(); ++it)
      if (it->m_hWnd == hWnd && it->m_uId == uIDEvent) {
        v.erase(it);
        return TRUE;
      }
    dwError = ERROR_INVALID_PARAMETER;  // no such timer
  }
  SetLastError(dwError);
  return FALSE;
}

}  // extern "C"
