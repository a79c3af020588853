// The panel's remote control under load: the real panel program runs in a fresh root
// folder with the emulated Ternix-32 plugged in and its "Remote" page on; this process, as
// a controller would, sends get_status requests over loopback one after another and
// prints the requests per second and the reply latency (median and 99th percentile).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs a shell command line and returns its status; no caller in this file checks that status.
int Run(const std::string& command) { return std::system(command.c_str()); }

// Binding to port 0 on loopback lets the system pick an unused UDP port. The port is read back,
// the socket closed, and the number returned in host order so the panel can be told to listen on
// it.
unsigned short FreePort() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t cb = sizeof sa;
  bind(s, (sockaddr*)&sa, sizeof sa);
  getsockname(s, (sockaddr*)&sa, &cb);
  close(s);
  return ntohs(sa.sin_port);
}

// One request and its answer; false when none came within the socket's time-out.
bool Ask(int s, const sockaddr_in& panel, const char* pszText, std::string* pReply) {
  // One datagram out, then a blocking receive of up to 2048 bytes. With main's 1 s SO_RCVTIMEO,
  // silence makes recv fail and Ask return false.
  sendto(s, pszText, strlen(pszText), 0, (const sockaddr*)&panel, sizeof panel);
  char ab[2048];
  ssize_t cb = recv(s, ab, sizeof ab, 0);
  if (cb < 0) return false;
  if (pReply) pReply->assign(ab, cb);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Request count from the first argument, 20000 without one.
  int nRequests = argc > 1 ? atoi(argv[1]) : 20000;
  char szRoot[] = "/tmp/t32bench-remote-XXXXXX";
  if (!mkdtemp(szRoot)) return 1;
  // The panel child inherits TERNIX32_ROOT and so works in the fresh temporary folder.
  setenv("TERNIX32_ROOT", szRoot, 1);
  unsigned short nPort = FreePort();
  // Each value below is a REG_DWORD under the same key; RemotePort carries the port found above,
  // so the panel listens where this process sends.
  const std::string reg = std::string(T32REG) + " add 'HKLM\\SOFTWARE\\HALVERON\\Ternix32' /t REG_DWORD /f";
  Run(reg + " /v PlayRecPP /d 1 >/dev/null");
  Run(reg + " /v AsioDrvPP /d 1 >/dev/null");
  Run(reg + " /v RmtCtrlPP /d 1 >/dev/null");
  Run(reg + " /v RemotePort /d " + std::to_string(nPort) + " >/dev/null");
  Run(std::string(T32DEVICE) + " plug >/dev/null");

  // The child replaces itself with the panel program and exits with 127 only if exec fails.
  pid_t panel = fork();
  if (panel == 0) {
    execl(T32_PANEL, T32_PANEL, (char*)nullptr);
    _exit(127);
  }

  int s = socket(AF_INET, SOCK_DGRAM, 0);
  timeval timeout = {1, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(nPort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const char kRequest[] = "{\"api\":\"get_status\"}";

  int rc = 0;
  std::string reply;
  bool bUp = false;
  // Up to 20 tries of 1 s each give the panel about 20 s to start answering.
  for (int i = 0; i < 20 && !bUp; ++i) bUp = Ask(s, to, kRequest, &reply);
  if (!bUp) {
    fprintf(stderr, "remote bench: the panel did not answer\n");
    rc = 1;
  } else {
    printf("first answer: %s\n", reply.c_str());
    // 200 untimed requests warm up both processes before measuring.
    for (int i = 0; i < 200; ++i) Ask(s, to, kRequest, nullptr);
    std::vector<double> latencies;
    latencies.reserve(nRequests);
    int nLost = 0;
    auto start = Clock::now();
    for (int i = 0; i < nRequests; ++i) {
      auto t0 = Clock::now();
      if (!Ask(s, to, kRequest, nullptr)) {
        ++nLost;
        continue;
      }
      // Microseconds per answered request; a time-out only counts in nLost.
      latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    double dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    // Index quantile on the sorted latencies: with 20000 samples, q = 0.99 picks index
    // (size_t)(0.99 × 19999) = 19799; an empty vector gives 0.
    auto at = [&](double q) { return latencies.empty() ? 0.0 : latencies[(size_t)(q * (latencies.size() - 1))]; };
    printf("get_status over loopback from a second process: %d requests, %d unanswered\n", nRequests, nLost);
    // Throughput counts answered requests over the whole timed loop, time-outs included.
    printf("  %.0f requests/s, latency median %.1f us, p99 %.1f us, max %.1f us\n", latencies.size() / dSeconds,
           at(0.5), at(0.99), latencies.empty() ? 0.0 : latencies.back());
  }
  close(s);
  // The panel is stopped and reaped before the device is unplugged and the folder deleted.
  kill(panel, SIGTERM);
  waitpid(panel, nullptr, 0);
  Run(std::string(T32DEVICE) + " unplug >/dev/null");
  Run(std::string("rm -rf ") + szRoot);
  return rc;
}
