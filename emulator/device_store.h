// The devices of the root folder as every process of it sees them: for each device its
// number, whether it is plugged in, how many times it has been (handles belong to one
// plug-in), and its description. They live in one file, "device/state", replaced whole
// (write and rename) under a lock, so a reader always sees one complete state.
//
// A file that is missing or damaged reads as no device at all; a record whose description
// does not decode reads as a device that is not plugged in. Nothing a file holds can make
// a reader crash.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "emulator/device_description.h"

namespace t32emu {

// The device t32device and t32host act on unless told otherwise.
constexpr DWORD kDefaultDeviceId = 1;
// At most this many devices in a root folder.
constexpr size_t kMaxStoredDevices = 32;

struct StoredDevice {
  DWORD dwId = 0;  // 1 and up
  bool bPlugged = false;
  ULONG ulPlugIn = 0;             // counts plug-ins
  std::vector<BYTE> vbDescription;  // EncodeDescription
  // Decodes the description; false when it does not decode.
  bool Description(DeviceDescription* pDesc) const;
};

// The root folder's devices, in order of their numbers; empty when there are none or the
// file is damaged.
std::vector<StoredDevice> ReadStoredDevices();
// Reads, lets fnChange change the list, and writes it back when fnChange returns true, all
// under the store's lock. False when the change was refused or could not be written.
bool ChangeStoredDevices(const std::function<bool(std::vector<StoredDevice>&)>& fnChange);
// The file's path (tests damage it).
std::string DeviceStatePath();

// The bytes of a state and back (exposed for tests of damaged files).
std::vector<BYTE> EncodeStoredDevices(const std::vector<StoredDevice>& vDevices);
bool DecodeStoredDevices(const BYTE* pb, size_t cb, std::vector<StoredDevice>* pvDevices);

}  // namespace t32emu
