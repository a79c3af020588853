// The DSD converter through the whole tool: the dsd2pcm program, started as a user starts
// it, over 60 seconds (T32_BENCH_SECONDS) of one-channel DSD64 that never repeats itself,
// at 2, 3 and 4 bytes per sample. Counts everything the process does: start-up, reading
// the input file, converting, writing the output file, exit.
//
// The input is made once: sines of changing frequency and level from the test-signal
// modulator, stretches of random bytes and of the idle pattern, each stretch different.
// Each width runs T32_BENCH_REPEAT times (default 7) after one untimed run, once with the
// tool's default threads (one per processor) and once with -j 1; printed are the median
// and the best wall time, the median processor time (user + system) of the process, and
// the multiples of real time (60 s of audio in 60 ms is 1000 x). On a shared machine the
// processor time is the steadier figure.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tools/dsdgen/dsd_generator.h"

#ifndef T32_DSD2PCM
#error "T32_DSD2PCM names the dsd2pcm program"
#endif

namespace {

const size_t kBytesPerSecond = 352800;  // one channel of DSD64

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// One-channel DSD64 of the given length, varied throughout: two-second stretches of sines
// (frequency and level change every stretch), every fifth stretch random bytes and every
// eleventh the idle pattern with random bytes sprinkled in.
std::vector<uint8_t> MakeInput(size_t nBytes) {
  std::vector<uint8_t> vb;
  vb.reserve(nBytes);
  std::mt19937 rng(20240611);
  const size_t kStretch = 2 * kBytesPerSecond;
  for (int n = 0; vb.size() < nBytes; ++n) {
    const size_t cb = std::min(kStretch, nBytes - vb.size());
    if (n % 5 == 4) {
      for (size_t i = 0; i < cb; ++i) vb.push_back(static_cast<uint8_t>(rng()));
    } else if (n % 11 == 10) {
      for (size_t i = 0; i < cb; ++i) vb.push_back(rng() % 64 == 0 ? static_cast<uint8_t>(rng()) : 0x69);
    } else {
      const double frequency = 40.0 * std::pow(1.37, n % 23) + rng() % 97;
      const double level = -4.0 - (rng() % 40);
      std::vector<uint8_t> sine = DsdSine(frequency, level, cb);
      vb.insert(vb.end(), sine.begin(), sine.end());
    }
  }
  return vb;
}

struct Run {
  double dWall;
  double dCpu;
};

// Runs dsd2pcm -b nBytes [-j 1] -o output input once; false when it fails.
bool RunTool(int nBytes, bool bOneThread, const std::string& input, const std::string& output, Run* pRun) {
  const std::string width = std::to_string(nBytes);
  const double start = Now();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (bOneThread)
      execl(T32_DSD2PCM, "dsd2pcm", "-b", width.c_str(), "-j", "1", "-o", output.c_str(), input.c_str(),
            static_cast<char*>(nullptr));
    else
      execl(T32_DSD2PCM, "dsd2pcm", "-b", width.c_str(), "-o", output.c_str(), input.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  pRun->dWall = Now() - start;
  pRun->dCpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
               usage.ru_stime.tv_usec * 1e-6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
  const int seconds = std::max(1, EnvInt("T32_BENCH_SECONDS", 60));
  const int repeat = std::max(1, EnvInt("T32_BENCH_REPEAT", 7));
  char dir[] = "/tmp/t32dsd2pcm-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string input = std::string(dir) + "/input.dsd";
  const std::string output = std::string(dir) + "/output.pcm";

  const size_t nBytes = seconds * kBytesPerSecond;
  {
    std::vector<uint8_t> vb = MakeInput(nBytes);
    FILE* pf = fopen(input.c_str(), "wb");
    if (!pf || fwrite(vb.data(), 1, vb.size(), pf) != vb.size() || fclose(pf) != 0) {
      std::printf("could not write %s\n", input.c_str());
      return 1;
    }
  }
  std::printf("dsd2pcm, whole process, %d s of varied one-channel DSD64 (%zu bytes), file to file, %d runs per width\n",
              seconds, nBytes, repeat);
  int result = 0;
  for (int width = 2; width <= 4; ++width) {
    for (bool bOneThread : {false, true}) {
      std::vector<Run> runs;
      Run run{};
      // The untimed run brings program and files into memory.
      bool ok = RunTool(width, bOneThread, input, output, &run);
      for (int i = 0; ok && i < repeat; ++i) {
        ok = RunTool(width, bOneThread, input, output, &run);
        runs.push_back(run);
      }
      struct stat st{};
      const long long expected = static_cast<long long>(nBytes / 3528 * 882 + (nBytes % 3528) / 4) * width;
      if (!ok || stat(output.c_str(), &st) != 0 || st.st_size != expected) {
        std::printf("%d bytes: dsd2pcm failed or wrote %lld bytes instead of %lld\n", width,
                    static_cast<long long>(st.st_size), expected);
        result = 1;
        continue;
      }
      std::vector<double> wall, cpu;
      for (const Run& r : runs) {
        wall.push_back(r.dWall);
        cpu.push_back(r.dCpu);
      }
      std::sort(wall.begin(), wall.end());
      std::sort(cpu.begin(), cpu.end());
      const double median = wall[wall.size() / 2];
      const double medianCpu = cpu[cpu.size() / 2];
      std::printf("%d bytes, %-14s wall median %6.1f ms (%5.0f x real time), best %6.1f ms (%5.0f x); "
                  "processor median %6.1f ms (%5.0f x)\n",
                  width, bOneThread ? "one thread:" : "all threads:", median * 1e3, seconds / median,
                  wall.front() * 1e3, seconds / wall.front(), medianCpu * 1e3, seconds / medianCpu);
    }
  }
  unlink(input.c_str());
  unlink(output.c_str());
  rmdir(dir);
  return result;
}
