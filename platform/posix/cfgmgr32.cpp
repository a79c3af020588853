/*
 * Exposes one device node, the root, to configuration-manager callers. Locating it checks the
 * flags and the device ID, and re-enumerating it hands the work to the device tree.
 */
#include "cfgmgr32.h"

#include <strings.h>

#include "device_tree.h"

namespace {
constexpr DEVINST kRootNode = 1;
}

extern "C" {

CONFIGRET WINAPI CM_Locate_DevNodeA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags) {
  if (!pdnDevInst) return CR_INVALID_POINTER;
  *pdnDevInst = 0;
  // Any bit above the low three fails; for example, 0x8 gives CR_INVALID_FLAG.
  if (ulFlags & ~0x7u) return CR_INVALID_FLAG;
  if (pDeviceID && *pDeviceID && strcasecmp(pDeviceID, "HTREE\\ROOT\\0") != 0) return CR_NO_SUCH_DEVNODE;
  *pdnDevInst = kRootNode;
  return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags) {
  // Only handle 1 is known, so zero or any other handle fails.
  if (dnDevInst != kRootNode) return CR_INVALID_DEVNODE;
  if (ulFlags & ~0xFu) return CR_INVALID_FLAG;
  t32posix::ReenumerateDeviceTree();
  return CR_SUCCESS;
}

}  // extern "C"
