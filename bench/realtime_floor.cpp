// The machine's own floor for a real-time stream: a bare thread that does nothing but wake
// every 2 ms (the period of a 192-frame buffer at 96000 Hz) on an absolute clock, for
// T32_BENCH_SECONDS (default 60) while T32_BENCH_LOAD busy threads (default one per
// processor and at least two) load the machine. It runs as the driver's stream thread
// does: in the real-time class when T32_REALTIME=1, otherwise in the normal one at the
// highest priority (nice -20, where the process may raise it), and without timer slack. No engine can do better on this machine, so
// the engine's late buffer switches are measured against this thread's late wake-ups.
//
// A wake-up is late when it comes more than 2 ms after it was due. After a late wake-up the
// thread goes on with the next due time still ahead, as a stream that dropped out does;
// the due times it passed over are counted as skipped. Prints one line of figures,
// "key=value" pairs, for bench/realtime_side_by_side to read.
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr long long kPeriodNs = 2000000;  // 192 frames at 96000 Hz

long long NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

struct Result {
  std::vector<double> lateness;  // microseconds after the due time, one per wake-up
  long long skipped = 0;
};

void BareThread(long long seconds, bool realtime, Result* result) {
  // The class, priority and timer slack our Win32 subset gives THREAD_PRIORITY_TIME_CRITICAL.
  if (realtime) {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO) - 1;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  }
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -20);
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  result->lateness.reserve(static_cast<size_t>(seconds * 1000000000LL / kPeriodNs) + 16);
  const long long start = NowNs();
  const long long end = start + seconds * 1000000000LL;
  long long due = start + kPeriodNs;
  while (due < end) {
    timespec ts{static_cast<time_t>(due / 1000000000LL), static_cast<long>(due % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
    const long long now = NowNs();
    result->lateness.push_back((now - due) / 1000.0);
    due += kPeriodNs;
    while (due <= now) {
      due += kPeriodNs;
      ++result->skipped;
    }
  }
}

}  // namespace

int main() {
  const int seconds = std::max(1, EnvInt("T32_BENCH_SECONDS", 60));
  const unsigned loadThreads = static_cast<unsigned>(
      EnvInt("T32_BENCH_LOAD", static_cast<int>(std::max(2u, std::thread::hardware_concurrency()))));
  const char* realtimeEnv = std::getenv("T32_REALTIME");
  const bool realtime = realtimeEnv && realtimeEnv[0] == '1';

  std::atomic<bool> stopLoad{false};
  std::vector<std::thread> load;
  for (unsigned i = 0; i < loadThreads; ++i)
    load.emplace_back([&] {
      volatile unsigned long x = 0;
      while (!stopLoad.load(std::memory_order_relaxed)) x = x + 1;
    });
  Result result;
  std::thread bare(BareThread, static_cast<long long>(seconds), realtime, &result);
  bare.join();
  stopLoad.store(true);
  for (auto& t : load) t.join();

  std::vector<double>& v = result.lateness;
  std::sort(v.begin(), v.end());
  long long late = 0;
  for (double l : v) late += l > kPeriodNs / 1000.0;
  const double median = v.empty() ? 0 : v[v.size() / 2];
  const double p99 = v.empty() ? 0 : v[v.size() * 99 / 100];
  const double worst = v.empty() ? 0 : v.back();
  std::printf("bare thread, wake every 2 ms, %d s, %u busy threads, %s class: wake-ups=%zu late=%lld skipped=%lld "
              "median_us=%.1f p99_us=%.1f worst_us=%.1f\n",
              seconds, loadThreads, realtime ? "real-time" : "normal", v.size(), late, result.skipped, median, p99,
              worst);
  return 0;
}
