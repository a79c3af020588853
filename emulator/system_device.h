// Changes to the root folder's devices, as plugging a device into a machine and pulling it
// out again: t32device, t32host --emulate and the tests' CEmulatedDevice come here. A
// change is stored in the root folder, followed at once by this process (when it follows
// the root folder already) and announced on the process bus so every other process
// follows; then its device interfaces' arrival or removal is announced once (each window
// registered for their class hears it as WM_DEVICECHANGE) and its Windows endpoints
// become active or not present (each registered IMMNotificationClient hears it).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "emulator/device_store.h"

namespace t32emu {

// Adds a device, not plugged in, under the lowest free number; 0 when the root folder
// cannot take it.
DWORD AddDevice(const DeviceDescription& desc);
// Stores a description for device dwId (added when new), leaving its plug state alone; it
// counts from its next plug-in.
bool StoreDescription(DWORD dwId, const DeviceDescription& desc);
// Plugs device dwId in; true when it is plugged in afterwards (also when it was already,
// which changes nothing). False when there is no such device or its description is damaged.
bool PlugDevice(DWORD dwId);
// Pulls device dwId out; true when it is not plugged in afterwards.
bool UnplugDevice(DWORD dwId);
// Pulls device dwId out and forgets it.
bool RemoveDevice(DWORD dwId);
// Forgets every device of the root folder (programs that keep a root folder across runs
// start from none).
void RemoveDevices();

// The device interfaces a plugged-in device presents, as (class, symbolic link): each
// enabled interface of its filters, its HID control interface and its USB device interface.
std::vector<std::pair<GUID, std::string>> DeviceInterfaces(const DeviceDescription& desc);

}  // namespace t32emu
