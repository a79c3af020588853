// The control panel's cost while it sits in the tray: starts the real Ternix32ACPL in a
// fresh root folder with the emulated Ternix-32 plugged in and both pages allowed, waits
// for its ASIO tab, hides it as the tray menu's "Hide" does, and reads its CPU time from
// /proc before and after an idle period (60 s unless given): the whole process
// (utime + stime) and each of its threads, with the scheduler's nanosecond run time where
// the kernel keeps it. Also says whether the program rewrote its window view file while
// idle. With "asio-only" the Playback page is not allowed, so the poll reads the status
// block alone and not the endpoint's format.
//
//   bench_panel_idle [SECONDS] [asio-only]
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "common/registry_names.h"
#include "emulator/emulated_device.h"
#include "platform/posix/window_view.h"
#include "platform/win32.h"

namespace {

constexpr UINT kCommandHide = 32802;
constexpr UINT kCommandExit = 32803;

struct CpuTime {
  unsigned long long ullTicks = 0;  // utime + stime, in clock ticks
  unsigned long long ullRunNs = 0;  // scheduler run time; 0 when not kept
  unsigned long long ullWakes = 0;  // voluntary context switches: how often it slept
};

// utime and stime of a /proc stat file; the name in parentheses may hold blanks.
bool ReadStat(const std::string& path, CpuTime* pTime) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return false;
  size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // Fields after the name start at 3 (state); utime is 14 and stime 15.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  pTime->ullTicks = utime + stime;
  std::string dir = path.substr(0, path.rfind('/'));
  std::ifstream sched(dir + "/schedstat");
  sched >> pTime->ullRunNs;
  std::ifstream status(dir + "/status");
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) pTime->ullWakes = std::strtoull(line.c_str() + 24, nullptr, 10);
  return true;
}

std::map<std::string, CpuTime> ThreadTimes(pid_t pid) {
  std::map<std::string, CpuTime> times;
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  std::unique_ptr<FILE, int (*)(FILE*)> list(popen(("ls " + dir).c_str(), "r"), pclose);
  if (!list) return times;
  char tid[32];
  while (std::fscanf(list.get(), "%31s", tid) == 1) {
    CpuTime t;
    if (ReadStat(dir + "/" + tid + "/stat", &t)) times[tid] = t;
  }
  return times;
}

// The panel's tab control as its process publishes it; empty while it has none.
std::string PanelTabs(DWORD dwPid) {
  for (const t32posix::WindowView& v : t32posix::WindowViews())
    if (v.dwProcessId == dwPid && v.nId == 1000) return v.strState;
  return "";
}

bool SetPageFlag(const char* pszName, DWORD dwValue) {
  HKEY hKey = NULL;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, t32::kPackageKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &hKey, NULL) !=
      ERROR_SUCCESS)
    return false;
  bool bSet = RegSetValueExA(hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), 4) == ERROR_SUCCESS;
  RegCloseKey(hKey);
  return bSet;
}

double Ms(unsigned long long ullTicks) { return ullTicks * 1000.0 / sysconf(_SC_CLK_TCK); }

}  // namespace

int main(int argc, char** argv) {
  double dSeconds = argc > 1 ? std::atof(argv[1]) : 60;
  bool bAsioOnly = argc > 2 && std::strcmp(argv[2], "asio-only") == 0;
  if (!(dSeconds > 0) || argc > 3 || (argc > 2 && !bAsioOnly)) {
    std::fprintf(stderr, "usage: bench_panel_idle [SECONDS] [asio-only]\n");
    return 2;
  }
  char pattern[] = "/tmp/t32bench-XXXXXX";
  std::string root = mkdtemp(pattern);
  setenv("TERNIX32_ROOT", root.c_str(), 1);
  int rc = 1;
  {
    auto pDevice = t32emu::Plug();
    HANDLE hProcess = NULL;
    pid_t pid = 0;
    if (!SetPageFlag("PlayRecPP", bAsioOnly ? 0 : 1) || !SetPageFlag("AsioDrvPP", 1)) {
      std::fprintf(stderr, "bench_panel_idle: cannot write the page flags\n");
    } else {
      SHELLEXECUTEINFOA info = {};
      info.cbSize = sizeof(info);
      info.fMask = SEE_MASK_NOCLOSEPROCESS;
      info.lpFile = T32_PANEL_PROGRAM;
      info.nShow = SW_SHOWNORMAL;
      if (ShellExecuteExA(&info) && info.hProcess) {
        hProcess = info.hProcess;
        pid = static_cast<pid_t>(GetProcessId(hProcess));
      } else {
        std::fprintf(stderr, "bench_panel_idle: cannot start %s\n", T32_PANEL_PROGRAM);
      }
    }
    HWND hPanel = NULL;
    for (int i = 0; pid && i < 400 && PanelTabs(pid).find("ASIO") == std::string::npos; ++i) Sleep(50);
    if (pid) hPanel = FindWindowA(NULL, t32::kPanelWindowTitle);
    std::string tabs = pid ? PanelTabs(pid) : "";
    if (pid && (!hPanel || tabs.find("ASIO") == std::string::npos)) {
      std::fprintf(stderr, "bench_panel_idle: the panel shows no ASIO page (%s)\n", tabs.c_str());
    } else if (pid) {
      PostMessageA(hPanel, WM_COMMAND, kCommandHide, 0);
      Sleep(2000);  // hidden, its view written, the first poll ticks done
      std::string view = root + "/windows/" + std::to_string(pid) + ".view";
      struct stat before = {}, after = {};
      bool bView = stat(view.c_str(), &before) == 0;
      CpuTime start, end;
      std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
      auto threadsStart = ThreadTimes(pid);
      ReadStat(statPath, &start);
      usleep(static_cast<useconds_t>(dSeconds * 1e6));
      ReadStat(statPath, &end);
      auto threadsEnd = ThreadTimes(pid);
      bool bRewritten = bView && stat(view.c_str(), &after) == 0 &&
                        (after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec);

      double dMs = Ms(end.ullTicks - start.ullTicks);
      std::printf("panel idle in the tray for %.0f s with the device present (tabs %s)\n", dSeconds, tabs.c_str());
      std::printf("  process: %.0f ms of CPU (utime+stime), %.4f %% of a core (goal < 0.05 %%)", dMs,
                  dMs / (dSeconds * 1000) * 100);
      // The scheduler keeps run time per thread (the process's own schedstat is its first
      // thread's): the process's is their sum.
      std::string lines;
      unsigned long long ullRunNs = 0;
      for (const auto& [tid, t] : threadsEnd) {
        auto it = threadsStart.find(tid);
        CpuTime t0 = it != threadsStart.end() ? it->second : CpuTime();
        ullRunNs += t.ullRunNs - t0.ullRunNs;
        unsigned long long ullWakes = t.ullWakes - t0.ullWakes;
        char line[256];
        std::snprintf(line, sizeof(line), "  thread %-8s %6.0f ms, run time %8.3f ms, %6llu wake-ups (%.0f us each)%s\n",
                      tid.c_str(), Ms(t.ullTicks - t0.ullTicks), (t.ullRunNs - t0.ullRunNs) / 1e6, ullWakes,
                      ullWakes ? (t.ullRunNs - t0.ullRunNs) / 1e3 / ullWakes : 0.0,
                      tid == std::to_string(pid) ? "  (the user-interface thread)" : "");
        lines += line;
      }
      if (ullRunNs) std::printf("; run time %.2f ms, %.4f %%", ullRunNs / 1e6, ullRunNs / 1e6 / (dSeconds * 1000) * 100);
      std::printf("\n%s", lines.c_str());
      std::printf("  window view file %s while idle\n",
                  !bView ? "not found" : bRewritten ? "rewritten" : "not rewritten");
      rc = 0;
    }
    if (hProcess) {
      if (hPanel) PostMessageA(hPanel, WM_COMMAND, kCommandExit, 0);
      if (WaitForSingleObject(hProcess, 10000) != WAIT_OBJECT_0) kill(pid, SIGKILL);
      CloseHandle(hProcess);
    }
  }
  std::system(("rm -rf '" + root + "'").c_str());
  return rc;
}
