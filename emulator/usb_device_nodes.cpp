/*
 * Builds the device-tree node descriptions for a described USB device and presents or withdraws
 * them. UsbDeviceNodes returns the composite node, the audio interface node and, when the HID part
 * is present, the HID interface node, with interface instances derived from InstanceId(desc).
 * CUsbDeviceNodes::Present records the stale audio node, presents these nodes and keeps each
 * nonzero cookie; Withdraw returns every cookie and forgets them.
 */
#include "emulator/usb_device_nodes.h"

#include <cstdio>

namespace t32emu {
namespace {

// Setup classes of the nodes before their drivers are installed.
constexpr GUID kUsbClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID kMediaClass = {0x4D36E96C, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
constexpr GUID kHidClass = {0x745A17A0, 0x74D3, 0x11D0, {0xB6, 0xFE, 0x00, 0xA0, 0xC9, 0x0F, 0x57, 0xDA}};

// A format with only two conversions ignores nExtra, and snprintf cuts off output beyond 127
// characters.
std::string Ids(const char* pszFormat, const DeviceDescription& desc, unsigned nExtra = 0) {
  char sz[128];
  snprintf(sz, sizeof(sz), pszFormat, desc.wVendorId, desc.wProductId, nExtra);
  return sz;
}

// nClass 1 gives subclass 1, protocol 0x20 and the media setup class; any other value gives
// subclass 0, protocol 0 and the HID setup class.
t32posix::DeviceNodeDescription InterfaceNode(const DeviceDescription& desc, unsigned nInterface,
                                              const std::string& strInstance, unsigned nClass) {
  t32posix::DeviceNodeDescription node;
  char szRev[80], szMi[64], szId[160];
  snprintf(szRev, sizeof(szRev), "USB\\VID_%04X&PID_%04X&REV_%04X&MI_%02X", desc.wVendorId, desc.wProductId,
           kDeviceRelease, nInterface);
  snprintf(szMi, sizeof(szMi), "USB\\VID_%04X&PID_%04X&MI_%02X", desc.wVendorId, desc.wProductId, nInterface);
  snprintf(szId, sizeof(szId), "%s\\%s", szMi, strInstance.c_str());
  node.strInstanceId = szId;
  node.vHardwareIds = {szRev, szMi};
  char szClass[64];
  snprintf(szClass, sizeof(szClass), "USB\\Class_%02X&SubClass_%02X&Prot_%02X", nClass, nClass == 1 ? 1 : 0,
           nClass == 1 ? 0x20 : 0);
  std::string strClass = szClass;
  // Most to least specific, cut at the last and then the first '&': class 3 gives
  // USB\Class_03&SubClass_00&Prot_00, USB\Class_03&SubClass_00, USB\Class_03.
  node.vCompatibleIds = {strClass, strClass.substr(0, strClass.rfind('&')), strClass.substr(0, strClass.find('&'))};
  if (nClass == 1) {
    node.strDeviceDesc = "USB Audio Device";
    node.guidClass = kMediaClass;
    node.strClassName = "MEDIA";
  } else {
    node.strDeviceDesc = "USB Input Device";
    node.guidClass = kHidClass;
    node.strClassName = "HIDClass";
  }
  return node;
}

}  // namespace

std::vector<t32posix::DeviceNodeDescription> UsbDeviceNodes(const DeviceDescription& desc) {
  // Without a serial number the instance ends in T32- and bInterface plus one in four hex digits:
  // interface 0 gives T32-0001.
  t32posix::DeviceNodeDescription composite;
  // The composite device's instance is the one its USB device interface carries.
  composite.strInstanceId = desc.strSerialNumber.empty()
                                ? Ids("USB\\VID_%04X&PID_%04X\\T32-%04X", desc, desc.bInterface + 1u)
                                : UsbDeviceInstanceId(desc);
  composite.vHardwareIds = {Ids("USB\\VID_%04X&PID_%04X&REV_%04X", desc, kDeviceRelease),
                            Ids("USB\\VID_%04X&PID_%04X", desc)};
  composite.vCompatibleIds = {"USB\\DevClass_00&SubClass_00&Prot_00", "USB\\DevClass_00&SubClass_00",
                              "USB\\DevClass_00", "USB\\COMPOSITE"};
  composite.strDeviceDesc = "USB Composite Device";
  composite.guidClass = kUsbClass;
  composite.strClassName = "USB";
  // The audio function's instance is the one its KS interfaces carry (InstanceId()).
  std::string strAudio = InstanceId(desc);
  // With no backslash, rfind gives npos and npos + 1 wraps to 0, keeping the whole string.
  std::string strAudioInstance = strAudio.substr(strAudio.rfind('\\') + 1);
  std::string strHidInstance = strAudioInstance;
  // Only the last character differs, set to the HID interface number's last decimal digit:
  // interfaces 3 and 13 both give 3.
  if (!strHidInstance.empty()) strHidInstance.back() = (char)('0' + (desc.hid.bInterface % 10));
  std::vector<t32posix::DeviceNodeDescription> vNodes{composite,
                                                      InterfaceNode(desc, desc.bInterface, strAudioInstance, 1)};
  if (desc.hid.bPresent) vNodes.push_back(InterfaceNode(desc, desc.hid.bInterface, strHidInstance, 3));
  return vNodes;
}

t32posix::DeviceNodeDescription StaleUsbDeviceNode(const DeviceDescription& desc) {
  return InterfaceNode(desc, desc.bInterface, "6&1b2c3d4e&0&0000", 1);
}

void CUsbDeviceNodes::Present(const DeviceDescription& desc) {
  // Held cookies make a second Present a no-op; if no node was presented, none is held and a later
  // call tries again.
  if (!m_vnCookies.empty()) return;
  t32posix::RecordDeviceNode(StaleUsbDeviceNode(desc));
  for (const t32posix::DeviceNodeDescription& node : UsbDeviceNodes(desc))
    if (int nCookie = t32posix::PresentDeviceNode(node)) m_vnCookies.push_back(nCookie);
}

void CUsbDeviceNodes::Withdraw() {
  for (int nCookie : m_vnCookies) t32posix::WithdrawDeviceNode(nCookie);
  m_vnCookies.clear();
}

}  // namespace t32emu
