// Events and waits as the driver's stream thread and the KS layer rely on them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "support/fresh_root.h"

namespace {

// Creates n events that all share the same reset kind and initial state, and closes every one of
// them on destruction.
struct Events {
  explicit Events(int n, BOOL manual = FALSE, BOOL initial = FALSE) {
    for (int i = 0; i < n; ++i) v.push_back(CreateEventA(nullptr, manual, initial, nullptr));
  }
  ~Events() {
    for (HANDLE h : v) CloseHandle(h);
  }
  std::vector<HANDLE> v;
};

TEST(Events, AutoResetReleasesOneWaitManualResetStaysSignalled) {
  HANDLE autoEvent = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  HANDLE manualEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_NE(autoEvent, nullptr);
  ASSERT_NE(manualEvent, nullptr);
  // A zero-time wait on the signalled auto-reset event consumes the signal, so the next zero-time
  // wait times out. The manual-reset event stays signalled until ResetEvent clears it.
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(manualEvent));
  EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(autoEvent));
  EXPECT_EQ(WaitForSingleObject(autoEvent, 10), WAIT_OBJECT_0);
  CloseHandle(autoEvent);
  CloseHandle(manualEvent);
}

TEST(Events, SetFromAnotherThreadWakesTheWaiter) {
  Events e(1);
  std::thread setter([&] {
    // The 20 ms delay makes it likely the main thread is already blocked when the event is set;
    // the 5 s limit bounds the wait.
    Sleep(20);
    SetEvent(e.v[0]);
  });
  EXPECT_EQ(WaitForSingleObject(e.v[0], 5000), WAIT_OBJECT_0);
  setter.join();
}

TEST(Waits, WaitAnyReportsLowestSignalledIndexAndConsumesOnlyIt) {
  Events e(52);
  SetEvent(e.v[40]);
  SetEvent(e.v[7]);
  // Index 7 is reported even though 40 was set first, and only 7 is consumed. The next wait
  // therefore reports 40, and the one after that finds nothing.
  EXPECT_EQ(WaitForMultipleObjects(52, e.v.data(), FALSE, 0), WAIT_OBJECT_0 + 7);
  EXPECT_EQ(WaitForMultipleObjects(52, e.v.data(), FALSE, 0), WAIT_OBJECT_0 + 40);
  EXPECT_EQ(WaitForMultipleObjects(52, e.v.data(), FALSE, 0), WAIT_TIMEOUT);
}

TEST(Waits, WaitAllNeedsEveryObjectAndConsumesNoneUntilThen) {
  Events e(3);
  SetEvent(e.v[0]);
  SetEvent(e.v[2]);
  // With only 0 and 2 set, the wait-all times out after 10 ms and leaves both of them signalled.
  // The check that follows consumes event 0, which is why event 0 is set again afterwards.
  EXPECT_EQ(WaitForMultipleObjects(3, e.v.data(), TRUE, 10), WAIT_TIMEOUT);
  // Nothing was consumed by the failed wait-all.
  EXPECT_EQ(WaitForSingleObject(e.v[0], 0), WAIT_OBJECT_0);
  SetEvent(e.v[0]);
  std::thread setter([&] {
    Sleep(20);
    SetEvent(e.v[1]);
  });
  // The wait-all succeeds once the other thread sets event 1, and it consumes all three auto-reset
  // events, so each later zero-time wait times out.
  EXPECT_EQ(WaitForMultipleObjects(3, e.v.data(), TRUE, 5000), WAIT_OBJECT_0);
  setter.join();
  for (HANDLE h : e.v) EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
}

// Two threads hand a turn back and forth through auto-reset events, the way completions
// and commands reach the stream thread; a wake-up lost between a waiter's last look and
// its sleep shows as a wait that times out.
TEST(Waits, NoWakeUpIsLostInAQuickHandOver) {
  // Events 0 to 51 are the ones the main thread waits on, and event 52 wakes the partner. In round
  // i the partner sets i % 52, so round 53 must wake index 1. A timeout or a wrong index sets
  // lost, which ends both loops.
  Events e(53);
  const int kRounds = 5000;
  std::atomic<bool> lost{false};
  std::thread partner([&] {
    for (int i = 0; i < kRounds && !lost; ++i) {
      if (WaitForSingleObject(e.v[52], 2000) != WAIT_OBJECT_0) lost = true;
      SetEvent(e.v[i % 52]);
    }
  });
  for (int i = 0; i < kRounds && !lost; ++i) {
    SetEvent(e.v[52]);
    if (WaitForMultipleObjects(52, e.v.data(), FALSE, 2000) != WAIT_OBJECT_0 + static_cast<DWORD>(i % 52)) lost = true;
  }
  partner.join();
  EXPECT_FALSE(lost.load());
}

TEST(Waits, TimeoutIsHonoured) {
  Events e(2);
  DWORD start = GetTickCount();
  EXPECT_EQ(WaitForMultipleObjects(2, e.v.data(), FALSE, 50), WAIT_TIMEOUT);
  // At least 40 ms must pass for the 50 ms wait, which leaves room for the coarse granularity of
  // the tick count.
  EXPECT_GE(GetTickCount() - start, 40u);
}

TEST(Waits, BadArgumentsFailWithTheWindowsErrors) {
  Events e(65);
  struct Case {
    const char* what;
    DWORD count;
    const HANDLE* handles;
    BOOL all;
    DWORD error;
    // A case marked wineDiffers is skipped when running under Wine.
    bool wineDiffers;
  };
  HANDLE twice[2] = {e.v[0], e.v[0]};
  const Case cases[] = {
      {"no handles", 0, e.v.data(), FALSE, ERROR_INVALID_PARAMETER, false},
      {"more than 64", 65, e.v.data(), FALSE, ERROR_INVALID_PARAMETER, false},
      // Windows refuses the mix; Wine instead waits and times out.
      {"same object twice in wait-all", 2, twice, TRUE, ERROR_INVALID_PARAMETER, true},
  };
  for (const Case& c : cases) {
    if (c.wineDiffers && RunningUnderWine()) continue;
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  HANDLE closed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(closed);
  // Waiting on a handle that has been closed fails with ERROR_INVALID_HANDLE.
  EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Waits, SameObjectTwiceInWaitAnyIsAllowed) {
  Events e(1);
  HANDLE twice[2] = {e.v[0], e.v[0]};
  SetEvent(e.v[0]);
  // A wait-any accepts the same handle twice and reports the first index.
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
}

TEST(Handles, ClosingTwiceFailsWithInvalidHandle) {
  HANDLE h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_TRUE(CloseHandle(h));
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Handles, LowTagBitsOfAHandleAreIgnored) {
  // The KS layer marks its request events this way to keep completions off a port.
  HANDLE h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Setting the low bit leaves the handle pointing at the same event, so SetEvent on the tagged
  // value signals h.
  HANDLE tagged = reinterpret_cast<HANDLE>(reinterpret_cast<ULONG_PTR>(h) | 1);
  EXPECT_TRUE(SetEvent(tagged));
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
  CloseHandle(h);
}

TEST(Interlocked, CountsAreAtomicAcrossThreads) {
  volatile LONG count = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // Each round adds a net count of 1, so 4 threads × 10000 rounds give 40000 whatever the
      // interleaving.
      for (int i = 0; i < 10000; ++i) {
        InterlockedIncrement(&count);
        InterlockedDecrement(&count);
        InterlockedIncrement(&count);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(count, 40000);
  // InterlockedExchange returns the old value 40000. The compare-exchange with comparand 4 fails
  // because the count is 5, and it returns 5. The one with comparand 5 then stores 9 and also
  // returns 5.
  EXPECT_EQ(InterlockedExchange(&count, 5), 40000);
  EXPECT_EQ(InterlockedCompareExchange(&count, 9, 4), 5);
  EXPECT_EQ(InterlockedCompareExchange(&count, 9, 5), 5);
  EXPECT_EQ(count, 9);
}

}  // namespace
