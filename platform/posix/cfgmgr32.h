// The configuration manager for Linux builds: the root device node and its
// re-enumeration over the device tree (device_tree.h).
#pragma once

#include "win_types.h"

typedef DWORD CONFIGRET;
typedef DWORD DEVNODE, DEVINST;
typedef DEVNODE *PDEVNODE, *PDEVINST;
typedef CHAR* DEVINSTID_A;

#define CM_LOCATE_DEVNODE_NORMAL 0x00000000
#define CM_LOCATE_DEVNODE_PHANTOM 0x00000001
#define CM_REENUMERATE_NORMAL 0x00000000

#define CR_SUCCESS 0x00000000
#define CR_INVALID_POINTER 0x00000003
#define CR_INVALID_FLAG 0x00000004
#define CR_INVALID_DEVNODE 0x00000005
#define CR_NO_SUCH_DEVNODE 0x0000000D
#define CR_FAILURE 0x00000013

extern "C" {
// Only the root node: a NULL or empty device ID (or "HTREE\ROOT\0") gives it; any other
// ID gives CR_NO_SUCH_DEVNODE.
CONFIGRET WINAPI CM_Locate_DevNodeA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags);
// Re-enumerating the root node creates again the nodes that devices present and the tree
// lacks, each installed from the best matching INF, and gives present nodes without a
// driver the best match now in the store.
CONFIGRET WINAPI CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags);
}
