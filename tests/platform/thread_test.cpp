// Threads and waitable timers as the streaming engine uses them.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/win32.h"
#include "support/fresh_root.h"

namespace {

// Counts how often CountAndReturn has run; the test resets it to 0 before creating the thread.
std::atomic<int> g_nRuns{0};

// The parameter is returned as the exit code, so passing 42 gives an exit code of 42.
DWORD WINAPI CountAndReturn(LPVOID param) {
  g_nRuns.fetch_add(1);
  return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(param));
}

// Blocks until the given event is set and then exits with 7.
DWORD WINAPI WaitForEvent(LPVOID param) {
  WaitForSingleObject(static_cast<HANDLE>(param), INFINITE);
  return 7;
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResumeAndReportsItsExitCode) {
  g_nRuns = 0;
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, CountAndReturn, reinterpret_cast<LPVOID>(42), CREATE_SUSPENDED, &id);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(id, 0u);
  // 30 ms without the count changing, while the exit code is still STILL_ACTIVE, show that the
  // suspended thread has not started.
  Sleep(30);
  EXPECT_EQ(g_nRuns.load(), 0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  // ResumeThread returns the previous suspend count: 1 means the thread was suspended once, and
  // resuming drops the count to 0 so the thread runs.
  EXPECT_EQ(ResumeThread(h), 1u);
  EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(g_nRuns.load(), 1);
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 42u);
  // A finished thread stays signalled.
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
  CloseHandle(h);
}

TEST(Threads, PriorityBoostAndAffinityAreKept) {
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The thread stays parked on the stop event so its priority and affinity can be changed while it
  // is alive.
  HANDLE h = CreateThread(nullptr, 0, WaitForEvent, stop, 0, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(SetThreadPriority(h, THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_TIME_CRITICAL);
  EXPECT_TRUE(SetThreadPriorityBoost(h, TRUE));
  BOOL disabled = FALSE;
  EXPECT_TRUE(GetThreadPriorityBoost(h, &disabled));
  // Wine accepts the switch but always reports boosting as enabled.
  if (!RunningUnderWine()) {
    EXPECT_TRUE(disabled);
  }

  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  EXPECT_NE(process, 0u);
  EXPECT_EQ(process & ~system, 0u);
  // This keeps only the lowest set bit of the mask: for 0b1100, ~process + 1 is its two's
  // complement, and the AND gives 0b0100.
  DWORD_PTR lowest = process & (~process + 1);
  EXPECT_NE(SetThreadAffinityMask(h, lowest), 0u);
  // SetThreadAffinityMask returns the previous mask, so the second call must return the mask set
  // by the first.
  EXPECT_EQ(SetThreadAffinityMask(h, process), lowest);
  // An empty mask is refused.
  EXPECT_EQ(SetThreadAffinityMask(h, 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Setting the stop event releases the thread, and its exit code must then be 7.
  SetEvent(stop);
  EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(h);
  CloseHandle(stop);
}

TEST(Threads, CurrentThreadPseudoHandleWorks) {
  // The pseudo handle from GetCurrentThread works with the priority calls, and the test sets
  // normal priority again at the end.
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
}

TEST(WaitableTimers, SynchronizationTimerFiresOnceAfterRelativeDueTime) {
  HANDLE timer = CreateWaitableTimerA(nullptr, FALSE, nullptr);
  ASSERT_NE(timer, nullptr);
  LARGE_INTEGER due;
  // A negative due time is relative and counted in 100 ns units, so -300000 means 30 ms from now.
  due.QuadPart = -30 * 10000LL;  // 30 ms, relative
  DWORD start = GetTickCount();
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
  EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(timer, 5000), WAIT_OBJECT_0);
  // At least 20 ms must pass for the 30 ms due time, which allows for tick granularity.
  EXPECT_GE(GetTickCount() - start, 20u);
  // A synchronization timer resets when a wait is satisfied.
  EXPECT_EQ(WaitForSingleObject(timer, 50), WAIT_TIMEOUT);
  CloseHandle(timer);
}

// The result of the wait is returned as the thread's exit code so the test can read it with
// GetExitCodeThread.
DWORD WINAPI WaitForTimer(LPVOID param) { return WaitForSingleObject(static_cast<HANDLE>(param), 10000); }

// The watchdog is re-armed with every completion: a waiter must follow the deadline both
// when it moves later and when it moves earlier.
TEST(WaitableTimers, ReArmingMovesTheDeadlineBothWays) {
  HANDLE timer = CreateWaitableTimerA(nullptr, FALSE, nullptr);
  LARGE_INTEGER due;
  const struct {
    LONGLONG firstMs, secondMs;
    DWORD atLeastMs, atMostMs;
  } cases[] = {{30, 200, 150, 5000}, {400, 30, 0, 300}};
  for (const auto& c : cases) {
    due.QuadPart = -c.firstMs * 10000;
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    DWORD start = GetTickCount();
    HANDLE waiter = CreateThread(nullptr, 0, WaitForTimer, timer, 0, nullptr);
    // The 10 ms pause lets the waiter block on the first deadline before the timer is re-armed.
    Sleep(10);
    DWORD rearmedAt = GetTickCount() - start;
    due.QuadPart = -c.secondMs * 10000;
    ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
    ASSERT_EQ(WaitForSingleObject(waiter, 10000), WAIT_OBJECT_0);
    DWORD elapsed = GetTickCount() - start;
    DWORD result = 0;
    GetExitCodeThread(waiter, &result);
    EXPECT_EQ(result, WAIT_OBJECT_0) << c.secondMs;
    // On a busy machine the re-arm can come when the first deadline has passed or nearly
    // so; the timer may then rightly have fired already, and the times say nothing.
    if (rearmedAt + 10 >= c.firstMs) {
      CloseHandle(waiter);
      continue;
    }
    EXPECT_GE(elapsed, c.atLeastMs) << c.secondMs;
    EXPECT_LE(elapsed, c.atMostMs) << c.secondMs;
    CloseHandle(waiter);
  }
  CloseHandle(timer);
}

TEST(WaitableTimers, CancelledTimerNeverFires) {
  HANDLE timer = CreateWaitableTimerA(nullptr, FALSE, nullptr);
  LARGE_INTEGER due;
  due.QuadPart = -20 * 10000LL;
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
  EXPECT_TRUE(CancelWaitableTimer(timer));
  // The timer was cancelled before its 20 ms due time, so an 80 ms wait times out.
  EXPECT_EQ(WaitForSingleObject(timer, 80), WAIT_TIMEOUT);
  CloseHandle(timer);
}

TEST(WaitableTimers, TimerWakesAWaitAnyAmongEvents) {
  HANDLE objects[2] = {CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateWaitableTimerA(nullptr, FALSE, nullptr)};
  LARGE_INTEGER due;
  due.QuadPart = -20 * 10000LL;
  ASSERT_TRUE(SetWaitableTimer(objects[1], &due, 0, nullptr, nullptr, FALSE));
  // Nothing sets the event, so only the timer can end the wait, at index 1.
  EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, 5000), WAIT_OBJECT_0 + 1);
  CloseHandle(objects[0]);
  CloseHandle(objects[1]);
}

TEST(Time, TimerPeriodsPairAndTimeAdvances) {
  // Each timeBeginPeriod is paired with a timeEndPeriod of the same value. A period of 0 is
  // refused with TIMERR_NOCANDO.
  EXPECT_EQ(timeBeginPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  DWORD t0 = timeGetTime();
  SleepEx(20, FALSE);
  EXPECT_GE(timeGetTime() - t0, 15u);
  EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(timeBeginPeriod(0), static_cast<MMRESULT>(TIMERR_NOCANDO));
}

}  // namespace
