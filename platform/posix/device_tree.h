// The device tree of Linux builds, kept where Windows keeps it so that every process of a
// root folder sees the same one: a device node is a key below HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Enum" named by its instance ID, with "HardwareID",
// "CompatibleIDs", "DeviceDesc", "ClassGUID", "Class" and, once a driver is installed,
// "Driver" naming its driver key below "SYSTEM\CurrentControlSet\Control\Class"
// ("{class}\NNNN", which holds "InfPath", "InfSection", "MatchingDeviceId", ...).
//
// A node is present while a process that presents it (the emulated device) holds its
// presence in the root folder's "devnodes" folder; a node nobody presents is known to
// Windows but not present. Installing a driver picks the best matching INF of the
// Windows INF folder ("C:\Windows\inf"): the lowest position of a matching ID in the
// node's hardware IDs, then its compatible IDs; among equals the first INF by name.
#pragma once

#include <string>
#include <vector>

#include "win_types.h"

namespace t32posix {

struct DeviceNodeDescription {
  std::string strInstanceId;                 // "USB\VID_vvvv&PID_pppp&MI_ii\<instance>"
  std::vector<std::string> vHardwareIds;     // most specific first
  std::vector<std::string> vCompatibleIds;
  std::string strDeviceDesc;
  GUID guidClass;            // the setup class of the node before it has a driver
  std::string strClassName;  // "MEDIA", "HIDClass", "USB"
};

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in either case; FALSE for anything else.
bool GuidFromText(const char* pszText, GUID* pGuid);
// HKEY_LOCAL_MACHINE paths of the tree.
std::string DeviceNodeKeyPath(const std::string& strInstanceId);
std::string DriverKeyPath(const std::string& strDriver);

// Creates the node when the tree does not have it and installs the best matching driver,
// as Windows does when it meets a device for the first time. TRUE when it was created.
bool RecordDeviceNode(const DeviceNodeDescription& desc);
// Records the node and makes it present until WithdrawDeviceNode; returns a cookie (0 on
// failure).
int PresentDeviceNode(const DeviceNodeDescription& desc);
void WithdrawDeviceNode(int nCookie);
bool IsDeviceNodePresent(const std::string& strInstanceId);

// The instance IDs of the nodes of one enumerator ("USB"), in the tree's key order;
// nothing for an empty enumerator name.
std::vector<std::string> ListDeviceNodes(const std::string& strEnumerator);
// Deletes the node's key and its driver key. FALSE when the node does not exist.
bool RemoveDeviceNode(const std::string& strInstanceId);
// What re-enumerating the root node does: every node that a process presents and the tree
// lacks is created again, and present nodes without a driver get the best matching one.
void ReenumerateDeviceTree();

// Files of the Windows INF folder, for SetupAPI's driver store functions.
std::string WindowsInfFolder();  // the Linux path of C:\Windows\inf, created on demand

}  // namespace t32posix
