// Events and waits. All signal states live under one dispatcher lock; a waiter registers
// a wait block with every object it waits on and sleeps on the block's futex word until a
// signal change, its timeout, or an object's own deadline wakes it.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#include "kernel_object.h"

namespace t32posix {

using Clock = std::chrono::steady_clock;

// A waiter's block. Every signal change that may satisfy the wait advances the futex word;
// the waiter sleeps only while the word still holds the value it read under the dispatcher
// lock, so no change between its last look and its sleep is lost.
struct CWaitBlock {
  std::atomic<uint32_t> m_uSequence{0};
  bool m_bSleeping = false;  // dispatcher lock: the waiter has let go of the lock to sleep
};
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word is 32 bits");

namespace {

thread_local CDispatcherGuard* t_pGuard = nullptr;

void FutexWake(void* pWord) {
  syscall(SYS_futex, pWord, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Sleeps while *pWord == uValue, until pDeadline (steady clock, absolute) when given. A
// wake-up may be spurious; the caller looks again.
void FutexWait(std::atomic<uint32_t>* pWord, uint32_t uValue, const Clock::time_point* pDeadline) {
  timespec ts;
  if (pDeadline) {
    // The steady clock is CLOCK_MONOTONIC, which FUTEX_WAIT_BITSET takes as absolute time.
    const long long ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(pDeadline->time_since_epoch()).count();
    if (ns <= 0) return;
    ts.tv_sec = static_cast<time_t>(ns / 1000000000LL);
    ts.tv_nsec = static_cast<long>(ns % 1000000000LL);
  }
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(pWord), FUTEX_WAIT_BITSET_PRIVATE, uValue, pDeadline ? &ts : nullptr,
          nullptr, FUTEX_BITSET_MATCH_ANY);
}

}  // namespace

std::mutex& DispatcherLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

CDispatcherGuard::CDispatcherGuard() : m_lock(DispatcherLock()), m_pOuter(t_pGuard) { t_pGuard = this; }

CDispatcherGuard::~CDispatcherGuard() {
  t_pGuard = m_pOuter;
  m_lock.unlock();
  // The waiter may have left and its block may be gone by now; a wake-up on a futex word
  // nobody waits on does nothing, and every futex user takes a spurious one in its stride.
  for (int i = 0; i < m_nDeferred; ++i) FutexWake(m_rgpDeferred[i]);
}

bool CDispatcherGuard::Defer(CWaitBlock* pBlock) {
  for (int i = 0; i < m_nDeferred; ++i)
    if (m_rgpDeferred[i] == &pBlock->m_uSequence) return true;
  if (m_nDeferred == kMaxDeferred) return false;
  m_rgpDeferred[m_nDeferred++] = &pBlock->m_uSequence;
  return true;
}

void CWaitableObject::NotifyWaitersLocked() {
  for (CWaitBlock* block : m_vWaiters) {
    block->m_uSequence.fetch_add(1, std::memory_order_release);
    if (!block->m_bSleeping) continue;  // it looks again before it sleeps
    if (!t_pGuard || !t_pGuard->Defer(block)) FutexWake(&block->m_uSequence);
  }
}

void CEventObject::Set() {
  CDispatcherGuard guard;
  m_bSignaled = true;
  NotifyWaitersLocked();
}

void CEventObject::Reset() {
  std::lock_guard<std::mutex> guard(DispatcherLock());
  m_bSignaled = false;
}

void SignalEventHandle(HANDLE hEvent) {
  if (auto event = ReferenceHandleAs<CEventObject>(hEvent)) event->Set();
}

namespace {

DWORD WaitInternal(DWORD nCount, const HANDLE* phHandles, bool bWaitAll, DWORD dwMilliseconds) {
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || phHandles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::shared_ptr<CWaitableObject> objects[MAXIMUM_WAIT_OBJECTS];
  if (ReferenceWaitables(nCount, phHandles, objects) != nCount) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (bWaitAll) {
    // Waiting for all of the same object twice is refused by Windows.
    for (DWORD i = 0; i < nCount; ++i)
      for (DWORD j = i + 1; j < nCount; ++j)
        if (objects[i] == objects[j]) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
  }

  const bool bInfinite = dwMilliseconds == INFINITE;
  const Clock::time_point timeout = Clock::now() + std::chrono::milliseconds(bInfinite ? 0 : dwMilliseconds);
  CWaitBlock block;
  bool bRegistered = false;
  std::unique_lock<std::mutex> lock(DispatcherLock());
  DWORD dwResult = WAIT_TIMEOUT;
  for (;;) {
    if (bWaitAll) {
      bool bAll = true;
      for (DWORD i = 0; i < nCount && bAll; ++i) bAll = objects[i]->IsSignaledLocked();
      if (bAll) {
        for (DWORD i = 0; i < nCount; ++i) objects[i]->AcquireLocked();
        dwResult = WAIT_OBJECT_0;
        break;
      }
    } else {
      DWORD i = 0;
      while (i < nCount && !objects[i]->IsSignaledLocked()) ++i;
      if (i < nCount) {
        objects[i]->AcquireLocked();
        dwResult = WAIT_OBJECT_0 + i;
        break;
      }
    }
    if (!bInfinite && Clock::now() >= timeout) break;
    if (!bRegistered) {
      for (DWORD i = 0; i < nCount; ++i) objects[i]->m_vWaiters.push_back(&block);
      bRegistered = true;
    }
    Clock::time_point wake = bInfinite ? Clock::time_point::max() : timeout;
    for (DWORD i = 0; i < nCount; ++i) {
      Clock::time_point deadline;
      if (objects[i]->NextDeadlineLocked(&deadline)) wake = std::min(wake, deadline);
    }
    const uint32_t uSequence = block.m_uSequence.load(std::memory_order_relaxed);
    block.m_bSleeping = true;
    lock.unlock();
    FutexWait(&block.m_uSequence, uSequence, wake == Clock::time_point::max() ? nullptr : &wake);
    lock.lock();
    block.m_bSleeping = false;
  }
  if (bRegistered) {
    for (DWORD i = 0; i < nCount; ++i) {
      auto& waiters = objects[i]->m_vWaiters;
      waiters.erase(std::find(waiters.begin(), waiters.end(), &block));
    }
  }
  return dwResult;
}

}  // namespace
}  // namespace t32posix

using namespace t32posix;

extern "C" {

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  if (lpName != nullptr) {  // named events are not used by the system
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  HANDLE h = InsertHandle(std::make_shared<CEventObject>(bManualReset != FALSE, bInitialState != FALSE));
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL WINAPI SetEvent(HANDLE h) {
  auto event = ReferenceHandleAs<CEventObject>(h);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->Set();
  return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE h) {
  auto event = ReferenceHandleAs<CEventObject>(h);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->Reset();
  return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD dwMilliseconds) {
  return WaitInternal(1, &h, false, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  return WaitInternal(nCount, lpHandles, bWaitAll != FALSE, dwMilliseconds);
}

DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL bAlertable) {
  // No APCs are queued in this subset, so an alertable sleep is a plain sleep.
  if (dwMilliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  if (dwMilliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
  return 0;
}

void WINAPI Sleep(DWORD dwMilliseconds) { SleepEx(dwMilliseconds, FALSE); }

}  // extern "C"
