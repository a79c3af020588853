// The bus between processes of one root folder: delivery on the receiver thread, topics
// kept apart, another process reached and answering, a process that ended dropped, and
// unsubscribing that waits for a running handler.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/process_bus.h"
#include "support/fresh_root.h"

namespace {

using namespace std::chrono_literals;

// Holds what Collect receives for one subscription. The mutex guards every field, because the
// handler writes them on the bus's thread while the test thread reads them.
struct CInbox {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::string> vTexts;
  std::vector<DWORD> vSenders;
  std::thread::id handlerThread;

  // Returns false if fewer than n texts have arrived within five seconds. The predicate is checked
  // before the first wait, so messages delivered before WaitFor is called still count.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> guard(lock);
    return arrived.wait_for(guard, 5s, [&] { return vTexts.size() >= n; });
  }
};

// The topic argument is ignored. The payload is copied with its explicit length, so an empty
// broadcast becomes an empty string and bytes are not cut at a NUL. The sender and the calling
// thread are recorded for the later checks.
void Collect(DWORD, const void* pData, size_t cbData, DWORD dwSender, void* pContext) {
  CInbox* pInbox = static_cast<CInbox*>(pContext);
  std::lock_guard<std::mutex> guard(pInbox->lock);
  pInbox->vTexts.emplace_back(static_cast<const char*>(pData), cbData);
  pInbox->vSenders.push_back(dwSender);
  pInbox->handlerThread = std::this_thread::get_id();
  pInbox->arrived.notify_all();
}

class ProcessBus : public ::testing::Test {
 protected:
  t32test::FreshRoot m_root;
};

TEST_F(ProcessBus, ABroadcastReachesThisProcessOnAnotherThreadByTopicInOrder) {
  CInbox one, two;
  // A subscription returns a nonzero cookie; 0 means it was refused, as with the null handler in
  // the next test.
  DWORD dwOne = t32posix::BusSubscribe(5, Collect, &one);
  DWORD dwTwo = t32posix::BusSubscribe(6, Collect, &two);
  ASSERT_NE(dwOne, 0u);
  ASSERT_NE(dwTwo, 0u);
  // BusBroadcast returns the number of processes reached, here only this one. A zero-length
  // payload still counts as reaching it.
  EXPECT_EQ(t32posix::BusBroadcast(5, "first", 5), 1);
  EXPECT_EQ(t32posix::BusBroadcast(5, "second", 6), 1);
  EXPECT_EQ(t32posix::BusBroadcast(6, "", 0), 1);
  ASSERT_TRUE(one.WaitFor(2));
  ASSERT_TRUE(two.WaitFor(1));
  EXPECT_EQ(one.vTexts, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(two.vTexts, (std::vector<std::string>{""}));
  EXPECT_EQ(one.vSenders[0], static_cast<DWORD>(getpid()));
  // The handler must run on the bus's own thread, never inside BusBroadcast on the caller's
  // thread.
  EXPECT_NE(one.handlerThread, std::this_thread::get_id());
  t32posix::BusUnsubscribe(dwOne);
  t32posix::BusUnsubscribe(dwTwo);
  // Nobody listens any more.
  EXPECT_EQ(t32posix::BusBroadcast(5, "late", 4), 0);
}

TEST_F(ProcessBus, RefusesWhatCannotBeSent) {
  EXPECT_EQ(t32posix::BusSubscribe(5, nullptr, nullptr), 0u);
  // This payload is one byte over kBusMaxPayload, so both broadcast and send refuse it. After
  // pop_back it is exactly at the limit and goes through whole.
  std::string big(t32posix::kBusMaxPayload + 1, 'x');
  CInbox inbox;
  DWORD dwCookie = t32posix::BusSubscribe(5, Collect, &inbox);
  EXPECT_EQ(t32posix::BusBroadcast(5, big.data(), big.size()), 0);
  EXPECT_FALSE(t32posix::BusSendTo(getpid(), 5, big.data(), big.size()));
  // Refused as well: null data with a nonzero length, and process id 0.
  EXPECT_FALSE(t32posix::BusSendTo(getpid(), 5, nullptr, 3));
  EXPECT_FALSE(t32posix::BusSendTo(0, 5, "x", 1));
  big.pop_back();
  EXPECT_TRUE(t32posix::BusSendTo(getpid(), 5, big.data(), big.size()));
  ASSERT_TRUE(inbox.WaitFor(1));
  EXPECT_EQ(inbox.vTexts[0].size(), t32posix::kBusMaxPayload);
  t32posix::BusUnsubscribe(dwCookie);
  t32posix::BusUnsubscribe(dwCookie);  // a second time is harmless
}

TEST_F(ProcessBus, AnotherProcessAnswersAndIsDroppedOnceItHasEnded) {
  // The helper creates this file once it has subscribed. The loop polls it up to 500 times, 10 ms
  // apart, about five seconds in all.
  std::string ready = m_root.Path() + "/ready";
  pid_t child = fork();
  if (child == 0) {
    execl(T32_BUS_HELPER, T32_BUS_HELPER, ready.c_str(), static_cast<char*>(nullptr));
    // This is reached only if execl fails. _exit ends the forked child without running the test
    // framework's exit handlers.
    _exit(127);
  }
  ASSERT_GT(child, 0);
  for (int i = 0; i < 500 && access(ready.c_str(), F_OK) != 0; ++i) usleep(10000);
  ASSERT_EQ(access(ready.c_str(), F_OK), 0);

  CInbox replies;
  DWORD dwCookie = t32posix::BusSubscribe(8, Collect, &replies);
  // Both processes listen; only the helper has topic 7.
  EXPECT_EQ(t32posix::BusBroadcast(7, "hello", 5), 2);
  EXPECT_TRUE(t32posix::BusSendTo(child, 7, "direct", 6));
  ASSERT_TRUE(replies.WaitFor(2));
  // The helper answers topic 7 on topic 8 with an "echo:" prefix, in the order the messages were
  // sent.
  EXPECT_EQ(replies.vTexts, (std::vector<std::string>{"echo:hello", "echo:direct"}));
  EXPECT_EQ(replies.vSenders[0], static_cast<DWORD>(child));

  EXPECT_TRUE(t32posix::BusSendTo(child, 7, "quit", 4));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The helper never unsubscribed: its entry stays until a sender finds it gone.
  EXPECT_FALSE(t32posix::BusSendTo(child, 7, "anyone?", 7));
  // Once the send to the ended helper has failed, a broadcast reaches only this process, and the
  // helper's file under bus/ is gone.
  EXPECT_EQ(t32posix::BusBroadcast(7, "after", 5), 1);
  EXPECT_EQ(access((m_root.Path() + "/bus/" + std::to_string(child)).c_str(), F_OK), -1);
  t32posix::BusUnsubscribe(dwCookie);
}

// These are atomics because Slow writes them on the bus thread while the test thread polls them
// without a lock.
struct CSlowHandler {
  std::atomic<bool> bEntered{false};
  std::atomic<bool> bReturned{false};
  std::atomic<int> nCalls{0};
};

// The 200 ms sleep between bEntered and bReturned gives an unsubscribe time to arrive while the
// handler is still running.
void Slow(DWORD, const void*, size_t, DWORD, void* pContext) {
  CSlowHandler* pSlow = static_cast<CSlowHandler*>(pContext);
  ++pSlow->nCalls;
  pSlow->bEntered = true;
  std::this_thread::sleep_for(200ms);
  pSlow->bReturned = true;
}

TEST_F(ProcessBus, UnsubscribingWaitsForARunningHandlerAndStopsLaterOnes) {
  CSlowHandler slow;
  CInbox keepOpen;  // keeps the listener alive, so the wait is the one for the handler
  DWORD dwKeep = t32posix::BusSubscribe(9, Collect, &keepOpen);
  DWORD dwCookie = t32posix::BusSubscribe(5, Slow, &slow);
  // Two messages are queued. Only "a" may reach the handler, because the unsubscribe comes while
  // "a" is being handled.
  t32posix::BusBroadcast(5, "a", 1);
  t32posix::BusBroadcast(5, "b", 1);
  while (!slow.bEntered) std::this_thread::sleep_for(1ms);
  // The test relies on BusUnsubscribe not returning until the running call has ended, so bReturned
  // is already true on the next line.
  t32posix::BusUnsubscribe(dwCookie);
  EXPECT_TRUE(slow.bReturned);
  // 300 ms is longer than one 200 ms call, so a late delivery of "b" would have pushed nCalls to
  // 2.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(slow.nCalls, 1);
  t32posix::BusUnsubscribe(dwKeep);
}

struct CSelfRemover {
  DWORD dwCookie = 0;
  std::atomic<int> nCalls{0};
};

void RemoveSelf(DWORD, const void*, size_t, DWORD, void* pContext) {
  CSelfRemover* pRemover = static_cast<CSelfRemover*>(pContext);
  ++pRemover->nCalls;
  // Unsubscribes from inside its own handler, on the bus thread. The test expects this call to
  // return rather than wait for the handler that is making it.
  t32posix::BusUnsubscribe(pRemover->dwCookie);
}

TEST_F(ProcessBus, AHandlerMayUnsubscribeItselfAndTheBusOpensAgainLater) {
  CSelfRemover remover;
  remover.dwCookie = t32posix::BusSubscribe(5, RemoveSelf, &remover);
  ASSERT_NE(remover.dwCookie, 0u);
  t32posix::BusBroadcast(5, "x", 1);
  // Polls for up to about 500 ms for the single delivery.
  for (int i = 0; i < 500 && remover.nCalls == 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(remover.nCalls, 1);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(t32posix::BusBroadcast(5, "y", 1), 0);
  EXPECT_EQ(remover.nCalls, 1);

  CInbox inbox;
  // After the last subscription has removed itself, a new subscription works again and is reached.
  DWORD dwCookie = t32posix::BusSubscribe(5, Collect, &inbox);
  EXPECT_EQ(t32posix::BusBroadcast(5, "again", 5), 1);
  EXPECT_TRUE(inbox.WaitFor(1));
  t32posix::BusUnsubscribe(dwCookie);
}

}  // namespace
