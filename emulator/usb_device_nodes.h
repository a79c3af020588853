// The USB device nodes the Ternix-32 presents to Windows' device tree while it is
// plugged in: the composite device (hardware IDs without an interface part), its audio
// function (MI_00) and its HID interface (MI_03), each with REV and MI parts in its first
// hardware ID as USB reports them. Windows also remembers the audio function from an
// earlier port: a stale node that is known but never present. Nodes stay in the tree when
// the device goes; only their presence ends.
#pragma once

#include <vector>

#include "emulator/device_description.h"
#include "platform/posix/device_tree.h"

namespace t32emu {

// The device's release number as its USB descriptor gives it (REV_0100).
constexpr WORD kDeviceRelease = 0x0100;

std::vector<t32posix::DeviceNodeDescription> UsbDeviceNodes(const DeviceDescription& desc);
t32posix::DeviceNodeDescription StaleUsbDeviceNode(const DeviceDescription& desc);

// Presents a device's nodes from Present() until Withdraw() or its end.
class CUsbDeviceNodes {
 public:
  ~CUsbDeviceNodes() { Withdraw(); }
  void Present(const DeviceDescription& desc);
  void Withdraw();

 private:
  std::vector<int> m_vnCookies;
};

}  // namespace t32emu
