// Helper of bench_endpoint_notify_latency: for each line on standard input, prints the
// monotonic time in milliseconds and then sets the named endpoint's master volume, as a
// program changing the volume elsewhere in the system would.
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/win32.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  CoInitializeEx(NULL, COINIT_MULTITHREADED);
  IMMDeviceEnumerator* pEnum = NULL;
  if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, NULL, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                              reinterpret_cast<void**>(&pEnum))))
    return 1;
  std::string narrow = argv[1];
  std::wstring id(narrow.begin(), narrow.end());
  IMMDevice* pDevice = NULL;
  IAudioEndpointVolume* pVolume = NULL;
  if (FAILED(pEnum->GetDevice(id.c_str(), &pDevice)) ||
      FAILED(pDevice->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, NULL, reinterpret_cast<void**>(&pVolume))))
    return 1;
  char line[16];
  for (int i = 0; std::fgets(line, sizeof(line), stdin); ++i) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::printf("%.4f\n", ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6);
    std::fflush(stdout);
    pVolume->SetMasterVolumeLevel(-static_cast<float>(i % 60), NULL);
  }
  pVolume->Release();
  pDevice->Release();
  pEnum->Release();
  return 0;
}
