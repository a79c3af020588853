// The real-time engine beside the machine's own floor, in one run. For an idle machine and
// then with both processors loaded by busy threads (T32_BENCH_LOAD_BUSY, default 2), each
// for T32_BENCH_SECONDS (default 60):
//
//   1. the floor: a bare thread that does nothing but wake every 2 ms (the period of a
//      192-frame buffer at 96000 Hz) on an absolute clock. No engine can do better on this
//      machine. It runs as the driver's stream thread does: in the real-time class when
//      T32_REALTIME=1, otherwise in the normal one at nice -20 (where the process may
//      raise its priority), and without timer slack;
//   2. the engine: bench_stream_realtime, the driver streaming against the emulated device
//      on its real-time clock, which prints its own figures and leaves the time of every
//      buffer switch in a file for this program.
//
// A bare wake-up is late when it comes more than 2 ms after it was due; after one, the
// thread goes on with the next due time still ahead (the ones it passed over count as
// skipped). A buffer switch is late when it comes 2 ms or more after the device's recent
// timeline (the earliest of the last 8 switches, each moved on by its distance in buffers,
// so a dropout makes the timeline start again rather than count every later switch). A
// virtual machine that stalls for 50 ms makes the bare thread late once and the engine
// late for several switches in a row, so lateness is also counted in episodes: a run of
// late wake-ups or switches is one. The summary gives, per condition, the underruns the
// device saw, the switches missed and late, the median and 99th percentile from completion
// to switch, the bare thread's late wake-ups and its worst lateness, and the ratios,
// engine to bare thread, of late switches to late wake-ups and of late episodes (the goal
// is 1.5 or less).
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifndef T32_STREAM_REALTIME
#error "T32_STREAM_REALTIME names the bench_stream_realtime program"
#endif

namespace {

constexpr double kPeriodUs = 2000.0;  // 192 frames at 96000 Hz
constexpr int kTimelineSwitches = 8;

long long NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

bool Realtime() {
  const char* value = std::getenv("T32_REALTIME");
  return value && value[0] == '1';
}

// Late values (more than, or at least, the period) and the runs of them.
struct Lateness {
  std::vector<double> vdUs;  // in order
  long long Late(bool bInclusive) const {
    long long n = 0;
    for (double d : vdUs) n += bInclusive ? d >= kPeriodUs : d > kPeriodUs;
    return n;
  }
  long long Episodes(bool bInclusive) const {
    long long n = 0;
    bool bIn = false;
    for (double d : vdUs) {
      const bool bLate = bInclusive ? d >= kPeriodUs : d > kPeriodUs;
      n += bLate && !bIn;
      bIn = bLate;
    }
    return n;
  }
  double Quantile(double q) const {
    if (vdUs.empty()) return 0;
    std::vector<double> v = vdUs;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
  }
};

struct Floor {
  Lateness lateness;
  long long nSkipped = 0;
};

void BareThread(int seconds, Floor* pFloor) {
  // The class, priority and timer slack our Win32 subset gives THREAD_PRIORITY_TIME_CRITICAL.
  if (Realtime()) {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO) - 1;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  }
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -20);
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  const long long period = static_cast<long long>(kPeriodUs * 1000);
  pFloor->lateness.vdUs.reserve(static_cast<size_t>(seconds) * 1000000 / static_cast<size_t>(kPeriodUs) + 16);
  const long long start = NowNs();
  const long long end = start + seconds * 1000000000LL;
  for (long long due = start + period; due < end;) {
    timespec ts{static_cast<time_t>(due / 1000000000LL), static_cast<long>(due % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
    const long long now = NowNs();
    pFloor->lateness.vdUs.push_back((now - due) / 1000.0);
    for (due += period; due <= now; due += period) ++pFloor->nSkipped;
  }
}

Floor MeasureFloor(int seconds, unsigned loadThreads) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (unsigned i = 0; i < loadThreads; ++i)
    load.emplace_back([&] {
      volatile unsigned long x = 0;
      while (!stop.load(std::memory_order_relaxed)) x = x + 1;
    });
  Floor floor;
  std::thread bare(BareThread, seconds, &floor);
  bare.join();
  stop.store(true);
  for (auto& t : load) t.join();
  return floor;
}

struct Engine {
  std::string strOutput;
  std::vector<double> vdSwitchSeconds;
  Lateness lateness;
};

// Runs bench_stream_realtime with the load and length given, collecting its output and
// the times of its buffer switches.
bool MeasureEngine(int seconds, unsigned loadThreads, Engine* pEngine) {
  char log[] = "/tmp/t32switches-XXXXXX";
  const int fdLog = mkstemp(log);
  if (fdLog < 0) return false;
  close(fdLog);
  const std::string command = "T32_BENCH_SECONDS=" + std::to_string(seconds) +
                              " T32_BENCH_LOAD=" + std::to_string(loadThreads) + " T32_BENCH_SWITCH_LOG=" + log +
                              " '" + T32_STREAM_REALTIME + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char line[512];
  while (fgets(line, sizeof(line), pipe)) pEngine->strOutput += line;
  const int status = pclose(pipe);
  if (FILE* pf = fopen(log, "r")) {
    double d;
    while (fscanf(pf, "%lf", &d) == 1) pEngine->vdSwitchSeconds.push_back(d);
    fclose(pf);
  }
  unlink(log);
  // Lateness against the device's recent timeline.
  const std::vector<double>& t = pEngine->vdSwitchSeconds;
  const double period = kPeriodUs * 1e-6;
  for (size_t i = 0; i < t.size(); ++i) {
    double reference = t[i];
    for (size_t j = i > kTimelineSwitches ? i - kTimelineSwitches : 0; j < i; ++j)
      reference = std::min(reference, t[j] + (i - j) * period);
    pEngine->lateness.vdUs.push_back((t[i] - reference) * 1e6);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first number after "key" in text ("key 12", "key: 12", "key=12"), or -1.
double Field(const std::string& text, const char* key) {
  size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  at += strlen(key);
  while (at < text.size() && (text[at] == ' ' || text[at] == ':' || text[at] == '=')) ++at;
  return at < text.size() && (isdigit(static_cast<unsigned char>(text[at])) || text[at] == '-') ? std::atof(&text[at])
                                                                                              : -1;
}

}  // namespace

int main() {
  const int seconds = std::max(1, EnvInt("T32_BENCH_SECONDS", 60));
  const unsigned busy = static_cast<unsigned>(std::max(1, EnvInt("T32_BENCH_LOAD_BUSY", 2)));
  const char* klass = Realtime() ? "real-time class" : "normal class, nice -20";
  std::vector<std::string> summary;
  for (unsigned load : {0u, busy}) {
    const std::string what = load == 0 ? "idle" : std::to_string(load) + " busy threads";
    std::printf("== %s, %s, %d s each\n", what.c_str(), klass, seconds);
    std::fflush(stdout);
    const Floor floor = MeasureFloor(seconds, load);
    std::printf("bare thread: %zu wake-ups, late by more than 2 ms %lld (%lld episodes), skipped %lld; lateness "
                "median %.1f us, p99 %.1f us, worst %.1f us\n",
                floor.lateness.vdUs.size(), floor.lateness.Late(false), floor.lateness.Episodes(false), floor.nSkipped,
                floor.lateness.Quantile(0.5), floor.lateness.Quantile(0.99), floor.lateness.Quantile(1.0));
    Engine engine;
    const bool ok = MeasureEngine(seconds, load, &engine);
    std::printf("%s", engine.strOutput.c_str());
    if (!ok || engine.vdSwitchSeconds.empty()) {
      std::printf("the engine's run failed or left no switch times\n");
      return 1;
    }
    const long long bareEpisodes = floor.lateness.Episodes(false);
    const long long engineEpisodes = engine.lateness.Episodes(true);
    std::printf("engine against its %d-switch timeline: late by 2 ms or more %lld (%lld episodes)\n", kTimelineSwitches,
                engine.lateness.Late(true), engineEpisodes);
    auto ratio = [](long long a, long long b) {
      char sz[32] = "-";
      if (b > 0) std::snprintf(sz, sizeof(sz), "%.2f", static_cast<double>(a) / b);
      return std::string(sz);
    };
    char row[256];
    std::snprintf(row, sizeof(row), "%-16s %9.0f %7.0f %9lld %9lld %10.1f %11.1f %10lld %9lld %10.1f %7s %8s",
                  what.c_str(), Field(engine.strOutput, "underruns"), Field(engine.strOutput, "missed"),
                  engine.lateness.Late(true), engineEpisodes, Field(engine.strOutput, "median"),
                  Field(engine.strOutput, "p99"), floor.lateness.Late(false), bareEpisodes,
                  floor.lateness.Quantile(1.0) / 1000.0,
                  ratio(engine.lateness.Late(true), floor.lateness.Late(false)).c_str(),
                  ratio(engineEpisodes, bareEpisodes).c_str());
    summary.push_back(row);
  }
  std::printf("== summary (%s, %d s each; -1: not reported)\n", klass, seconds);
  std::printf("%-16s %9s %7s %9s %9s %10s %11s %10s %9s %10s %7s %8s\n", "condition", "underruns", "missed", "late",
              "episodes", "median us", "p99 us", "bare late", "episodes", "worst ms", "late/", "episodes/");
  for (const std::string& row : summary) std::printf("%s\n", row.c_str());
  return 0;
}
