// Device-interface arrivals and removals for the whole root folder: whoever sees a device
// interface come or go (the emulated device) announces it here, and every process of the
// root folder delivers it as WM_DEVICECHANGE to its windows registered for the interface
// class with RegisterDeviceNotificationA.
#pragma once

#include "user32.h"

namespace t32posix {

// What travels on the bus (topic kBusTopicDeviceInterface): the interface class, the event
// (DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE) and the device path, zero-terminated,
// at most kMaxDevicePath bytes with the terminator.
constexpr size_t kMaxDevicePath = 1024;
struct DeviceInterfaceChange {
  GUID classGuid;
  DWORD dwEvent;
  char szDevicePath[kMaxDevicePath];
};

// Announces an arrival or removal to every process of the root folder (this one too);
// returns how many processes it reached. A path longer than kMaxDevicePath - 1 is cut.
int AnnounceDeviceInterfaceChange(const GUID& classGuid, DWORD dwEvent, const char* pszDevicePath);

}  // namespace t32posix
