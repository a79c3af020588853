// The time from a volume change made by another process to the WM_APP post the panel's
// Player makes for it: a helper process changes the render endpoint's volume on request
// and reports the monotonic time just before its call; this process holds an initialised
// EndpointControl and takes the time when its window receives the post. Prints median, 90th
// percentile and maximum in milliseconds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "common/device_table.h"
#include "control_panel/endpoints/endpoint_control.h"
#include "emulator/emu_endpoints.h"
#include "support/message_recorder.h"

namespace {

constexpr int kChanges = 200;

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/t32bench-XXXXXX";
  std::string root = mkdtemp(pattern);
  setenv("TERNIX32_ROOT", root.c_str(), 1);
  t32emu::EndpointsDescription desc =
      t32emu::Ternix32Endpoints(t32::kDeviceTable[0].wVendorId, t32::kDeviceTable[0].wProductId);
  t32emu::PublishEndpoints(desc);
  t32test::CMessageRecorder recorder("Ternix-32 Audio Control Panel");
  HWND hWnd = recorder.Window();
  EndpointControl* pControl = new EndpointControl(hWnd);
  BOOL r = 0, c = 0, a = 0;
  if (FAILED(pControl->Init(t32::kDeviceTable[0].wVendorId, t32::kDeviceTable[0].wProductId, 1, &r, &c, &a))) {
    std::fprintf(stderr, "Init failed\n");
    return 1;
  }

  // The helper sits beside this program.
  std::string self = argv[0];
  std::string helper = self.substr(0, self.rfind('/') + 1) + "endpoint_change_helper";
  int toHelper[2], fromHelper[2];
  if (pipe(toHelper) != 0 || pipe(fromHelper) != 0) return 1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(toHelper[0], 0);
    dup2(fromHelper[1], 1);
    close(toHelper[1]);
    close(fromHelper[0]);
    std::wstring id = t32emu::EndpointId(desc, 0);
    std::string narrow(id.begin(), id.end());
    execl(helper.c_str(), helper.c_str(), narrow.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(toHelper[0]);
  close(fromHelper[1]);
  FILE* in = fdopen(fromHelper[0], "r");

  std::vector<double> vLatencies;
  for (int i = 0; i < kChanges; ++i) {
    recorder.Clear();
    if (write(toHelper[1], "x\n", 2) != 2) break;
    bool bPosted = recorder.WaitFor(1, 5000);
    double dPosted = NowMs();
    double dChanged = 0;
    if (std::fscanf(in, "%lf", &dChanged) != 1 || !bPosted) {
      std::fprintf(stderr, "change %d: no post\n", i);
      break;
    }
    vLatencies.push_back(dPosted - dChanged);
  }
  close(toHelper[1]);
  waitpid(pid, nullptr, 0);
  delete pControl;
  std::string command = "rm -rf '" + root + "'";
  if (std::system(command.c_str()) != 0) {
  }
  if (vLatencies.empty()) return 1;
  std::sort(vLatencies.begin(), vLatencies.end());
  std::printf("volume change in another process to WM_APP: n=%zu median=%.2f ms p90=%.2f ms max=%.2f ms\n",
              vLatencies.size(), vLatencies[vLatencies.size() / 2], vLatencies[vLatencies.size() * 9 / 10],
              vLatencies.back());
  return 0;
}
