// The devices of the root folder reach a process through the driver of the emulated
// device, a module loaded on first need, as Windows loads a device's driver: before the
// subset looks for devices (SetupAPI lists, CreateFileA of a device path) it lets that
// module bring this process in line with the root folder's devices.
#pragma once

namespace t32posix {

// Loads the device module once (when it is built) and has it follow the root folder's
// devices; does nothing where there is no such module.
void SyncDevices();

}  // namespace t32posix
