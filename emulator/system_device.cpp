/*
 * Keeps the root folder's stored device list and turns each plug-state change into announcements.
 * Every public change edits the list inside one ChangeStoredDevices callback, noting in captured
 * locals what changed. Announce runs only after the callback, and only when a device actually went
 * in or out. It syncs this process's follower first, then broadcasts a PlugStateChange cue, then
 * the interface changes from DeviceInterfaces, then the endpoint change. Device numbers are unique
 * and the list stays sorted by number.
 */
#include "emulator/system_device.h"

#include <algorithm>

#include "emulator/description_codec.h"
#include "emulator/device_follower.h"
#include "platform/posix/device_change.h"
#include "platform/posix/device_interfaces.h"
#include "platform/posix/process_bus.h"

namespace t32emu {
namespace {

// Returns a pointer into the vector, which push_back, erase or sort can invalidate, so callers
// look it up again after such a change.
StoredDevice* Find(std::vector<StoredDevice>& vDevices, DWORD dwId) {
  for (StoredDevice& device : vDevices)
    if (device.dwId == dwId) return &device;
  return nullptr;
}

// What travels on the bus: the device that changed and its plug-in. Followers read the
// root folder's state itself, so a datagram is only a cue.
struct PlugStateChange {
  DWORD dwId;
  ULONG ulPlugIn;
  DWORD bPlugged;
};

void Announce(DWORD dwId, ULONG ulPlugIn, bool bPlugged, const DeviceDescription& desc) {
  if (CDeviceFollower::Instance().FollowsCurrentRoot()) CDeviceFollower::Instance().Sync();
  PlugStateChange change = {dwId, ulPlugIn, bPlugged ? 1u : 0u};
  t32posix::BusBroadcast(t32posix::kBusTopicPlugState, &change, sizeof(change));
  // Interfaces come before endpoints, as the audio driver's endpoints follow its device.
  for (const auto& iface : DeviceInterfaces(desc))
    t32posix::AnnounceDeviceInterfaceChange(iface.first, bPlugged ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                                            iface.second.c_str());
  if (bPlugged)
    PlugEndpoints(desc.endpoints);
  else if (!desc.endpoints.vEndpoints.empty())
    SetEndpointsPlugged(desc.endpoints, false);
}

}  // namespace

// Order: each filter's SPINT_ACTIVE interfaces under InstanceId and the filter's reference, then
// the HID interface when present, then the USB device interface only when there is a serial
// number.
std::vector<std::pair<GUID, std::string>> DeviceInterfaces(const DeviceDescription& desc) {
  std::vector<std::pair<GUID, std::string>> v;
  std::string strInstance = InstanceId(desc);
  for (const FilterDescription& filter : desc.vFilters)
    for (const InterfaceDescription& iface : filter.vInterfaces)
      if (iface.dwFlags & SPINT_ACTIVE)
        v.emplace_back(iface.guidCategory,
                       t32posix::DeviceInterfacePath(strInstance, iface.guidCategory, filter.strReference));
  if (desc.hid.bPresent) {
    GUID guidHid;
    HidD_GetHidGuid(&guidHid);
    v.emplace_back(guidHid, t32posix::DeviceInterfacePath(HidInstanceId(desc), guidHid, std::string()));
  }
  if (!desc.strSerialNumber.empty())
    v.emplace_back(kGuidUsbDeviceInterface,
                   t32posix::DeviceInterfacePath(UsbDeviceInstanceId(desc), kGuidUsbDeviceInterface, std::string()));
  return v;
}

// Takes the lowest unused number from 1 up: with 1, 2 and 4 stored, the loop stops at 3. Returns
// 0, a number never handed out, when the change fails.
DWORD AddDevice(const DeviceDescription& desc) {
  DWORD dwId = 0;
  std::vector<BYTE> vb = EncodeDescription(desc);
  bool bOk = ChangeStoredDevices([&](std::vector<StoredDevice>& vDevices) {
    dwId = 1;
    while (Find(vDevices, dwId)) ++dwId;
    StoredDevice device;
    device.dwId = dwId;
    device.vbDescription = vb;
    vDevices.push_back(device);
    std::sort(vDevices.begin(), vDevices.end(),
              [](const StoredDevice& a, const StoredDevice& b) { return a.dwId < b.dwId; });
    return true;
  });
  return bOk ? dwId : 0;
}

// An unknown dwId gets a default entry, and because the sort moves elements it is found again.
// Only the description bytes change, leaving plug state and plug-in count as stored.
bool StoreDescription(DWORD dwId, const DeviceDescription& desc) {
  std::vector<BYTE> vb = EncodeDescription(desc);
  return ChangeStoredDevices([&](std::vector<StoredDevice>& vDevices) {
    StoredDevice* pDevice = Find(vDevices, dwId);
    if (!pDevice) {
      StoredDevice device;
      device.dwId = dwId;
      vDevices.push_back(device);
      std::sort(vDevices.begin(), vDevices.end(),
                [](const StoredDevice& a, const StoredDevice& b) { return a.dwId < b.dwId; });
      pDevice = Find(vDevices, dwId);
    }
    pDevice->vbDescription = vb;
    return true;
  });
}

// An existing device with a decodable description returns true even when already plugged, with no
// announcement. A real plug-in raises ulPlugIn first, so a device plugged in twice before
// announces 3.
bool PlugDevice(DWORD dwId) {
  bool bChanged = false, bPlugged = false;
  ULONG ulPlugIn = 0;
  DeviceDescription desc;
  ChangeStoredDevices([&](std::vector<StoredDevice>& vDevices) {
    StoredDevice* pDevice = Find(vDevices, dwId);
    if (!pDevice || !pDevice->Description(&desc)) return false;
    bPlugged = true;
    if (pDevice->bPlugged) return false;  // nothing changes
    pDevice->bPlugged = true;
    ulPlugIn = ++pDevice->ulPlugIn;
    bChanged = true;
    return true;
  });
  if (bChanged) Announce(dwId, ulPlugIn, true, desc);
  return bPlugged;
}

namespace {

// Copies the entry before the change so its description and plug-in count survive an erase. When
// nothing is announced, a stored change still syncs this process's follower.
bool Unplug(DWORD dwId, bool bForget) {
  bool bChanged = false, bFound = false;
  StoredDevice was;
  bool bOk = ChangeStoredDevices([&](std::vector<StoredDevice>& vDevices) {
    StoredDevice* pDevice = Find(vDevices, dwId);
    if (!pDevice) return false;
    bFound = true;
    was = *pDevice;
    bChanged = pDevice->bPlugged;
    pDevice->bPlugged = false;
    if (bForget) vDevices.erase(vDevices.begin() + (pDevice - vDevices.data()));
    return bChanged || bForget;
  });
  DeviceDescription desc;
  if (bChanged && was.Description(&desc))
    Announce(dwId, was.ulPlugIn, false, desc);
  else if (bOk && CDeviceFollower::Instance().FollowsCurrentRoot())
    CDeviceFollower::Instance().Sync();
  // A plugged device whose change failed to store has bFound and bChanged true and bOk false, so
  // it returns false; a missing device returns true.
  return !bFound || bOk || !bChanged;
}

}  // namespace

bool UnplugDevice(DWORD dwId) { return Unplug(dwId, false); }
bool RemoveDevice(DWORD dwId) { return Unplug(dwId, true); }

void RemoveDevices() {
  for (const StoredDevice& device : ReadStoredDevices()) RemoveDevice(device.dwId);
}

}  // namespace t32emu
