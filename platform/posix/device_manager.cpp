#include "device_manager.h"

#include <dlfcn.h>

#include <mutex>

namespace t32posix {
namespace {

typedef void (*SyncFn)();

SyncFn LoadDeviceModule() {
#ifdef T32_DEVICE_MODULE
  // The same file a program may have linked already: the loader hands out that copy.
  void* hModule = dlopen(T32_DEVICE_MODULE, RTLD_NOW | RTLD_GLOBAL);
  if (hModule) return reinterpret_cast<SyncFn>(dlsym(hModule, "T32EmuSyncDevices"));
#endif
  return nullptr;
}

}  // namespace

void SyncDevices() {
  static SyncFn pfnSync = LoadDeviceModule();
  // The module's own work may come back here (it lists nothing itself, but keep it safe).
  static thread_local bool bInside = false;
  if (!pfnSync || bInside) return;
  bInside = true;
  pfnSync();
  bInside = false;
}

}  // namespace t32posix
