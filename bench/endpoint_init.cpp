// EndpointControl's Init against the emulated device's endpoints: the default device (one
// render and two capture endpoints) and eight matching endpoints in each direction. Each
// iteration constructs the control (the Player registers for notifications), runs Init
// and destroys it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "common/device_table.h"
#include "control_panel/endpoints/endpoint_control.h"
#include "emulator/emu_endpoints.h"
#include "platform/posix/test_hooks.h"

namespace {

constexpr WORD kVid = t32::kDeviceTable[0].wVendorId;
constexpr WORD kPid = t32::kDeviceTable[0].wProductId;

class CRoot {
 public:
  CRoot() {
    char pattern[] = "/tmp/t32bench-XXXXXX";
    m_strPath = mkdtemp(pattern);
    setenv("TERNIX32_ROOT", m_strPath.c_str(), 1);
  }
  ~CRoot() {
    std::string command = "rm -rf '" + m_strPath + "'";
    if (std::system(command.c_str()) != 0) {
    }
  }

 private:
  std::string m_strPath;
};

void RunInit(benchmark::State& state, int nEachDirection) {
  CRoot root;
  t32emu::EndpointsDescription desc = t32emu::Ternix32Endpoints(kVid, kPid);
  for (int i = 1; i < nEachDirection; ++i) t32emu::AddRenderEndpoint(&desc);
  for (int i = 2; i < nEachDirection; ++i) t32emu::AddLineInEndpoint(&desc);
  t32emu::PublishEndpoints(desc);
  HWND hWnd = t32posix::RegisterTestWindow("Ternix-32 Audio Control Panel");
  for (auto _ : state) {
    EndpointControl control(hWnd);
    BOOL r = 0, c = 0, a = 0;
    if (FAILED(control.Init(kVid, kPid, 1, &r, &c, &a)) || control.Count(0) != std::min(nEachDirection, 8)) {
      state.SkipWithError("Init did not find the endpoints");
      break;
    }
  }
  t32posix::UnregisterTestWindow(hWnd);
}

void BM_InitDefaultDevice(benchmark::State& state) { RunInit(state, 1); }
void BM_InitEightPerDirection(benchmark::State& state) { RunInit(state, 8); }

BENCHMARK(BM_InitDefaultDevice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitEightPerDirection)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
