// SetupAPI device-interface enumeration over the table of published devices. A device
// information set is a snapshot: devices that arrive or leave afterwards do not change it.
#include "setupapi.h"

#include <strings.h>

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <set>

#include "device_interfaces.h"
#include "device_manager.h"
#include "device_table_store.h"
#include "device_tree.h"

namespace t32posix {

// The only store of published devices. It is allocated on first call and never destroyed, because
// the pointer is reachable only through this function. SetupDiGetClassDevsA copies from its
// m_vDevices while holding its m_lock.
CDeviceTableStore& DeviceTableStore() {
  static CDeviceTableStore* store = new CDeviceTableStore;
  return *store;
}

namespace {

// SetupAPI's own errors for a device or an interface that does not exist.
constexpr DWORD kErrorNoSuchDevinst = 0xE000020Bu;
constexpr DWORD kErrorNoSuchDeviceInterface = 0xE0000225u;

// The "MEDIA" device setup class, which audio devices belong to.
constexpr GUID kMediaClass = {0x4D36E96C, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// A set of one of two kinds: the interfaces of a class (vDevices, vMembers), or device
// nodes of the device tree (bNodes, vNodeIds; SP_DEVINFO_DATA.DevInst is the position + 1).
struct CDevInfoSet {
  // The class the set was made for. A node set made with DIGCF_ALLCLASSES and no class keeps the
  // all-zero GUID here.
  GUID guidClass;
  // Only devices with at least one matching interface are copied, so later changes to the store
  // leave the set as it was.
  std::vector<PublishedDevice> vDevices;                 // copies taken at creation
  // Pairs of indexes into vDevices and that device's vInterfaces, in store order.
  // SetupDiEnumDeviceInterfaces walks this list, so member order follows it.
  std::vector<std::pair<size_t, size_t>> vMembers;       // (device, interface) of the class
  bool bNodes = false;
  // Instance ids of the tree's nodes. SP_DEVINFO_DATA.DevInst is the index + 1, which keeps 0 free
  // as an invalid value.
  std::vector<std::string> vNodeIds;
};

// g_lockSets guards g_setSets. A handle counts as a set only while its pointer is in g_setSets, so
// a handle is checked by membership and never dereferenced first.
std::mutex g_lockSets;
std::set<CDevInfoSet*> g_setSets;

// Every entry point resolves its handle here first. An unknown or destroyed handle gives null with
// ERROR_INVALID_HANDLE already set.
CDevInfoSet* SetFromHandle(HDEVINFO h) {
  std::lock_guard<std::mutex> guard(g_lockSets);
  auto it = g_setSets.find(static_cast<CDevInfoSet*>(h));
  if (it == g_setSets.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return *it;
}

// Interface data carries (device, interface) + 1 in Reserved.
ULONG_PTR EncodeInterface(size_t nDevice, size_t nInterface) {
  // Example: device 2, interface 3 gives (2 << 16) | 3 = 0x20003, stored as 0x20004. The + 1 keeps
  // 0 for data that was never filled, which ResolveInterface rejects.
  return (ULONG_PTR)((nDevice << 16) | nInterface) + 1;
}

const PublishedInterface* ResolveInterface(CDevInfoSet* pSet, PSP_DEVICE_INTERFACE_DATA pData, size_t* pnDevice) {
  if (pData == nullptr || pData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || pData->Reserved == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // This undoes EncodeInterface: 0x20004 gives code 0x20003, then device 2 and interface 3.
  size_t nCode = (size_t)(pData->Reserved - 1);
  size_t nDevice = nCode >> 16, nInterface = nCode & 0xFFFF;
  // The indexes are checked against this set. Data filled from another set with fewer devices or
  // interfaces fails here instead of indexing out of range.
  if (nDevice >= pSet->vDevices.size() || nInterface >= pSet->vDevices[nDevice].vInterfaces.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (pnDevice) *pnDevice = nDevice;
  return &pSet->vDevices[nDevice].vInterfaces[nInterface];
}

// The device node a node set's SP_DEVINFO_DATA names, or null with the error set.
const std::string* NodeOf(CDevInfoSet* pSet, PSP_DEVINFO_DATA pData) {
  if (pData == nullptr || pData->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // With 3 nodes, DevInst 1 to 3 are accepted, and 0 or 4 give the no-such-device error.
  if (pData->DevInst == 0 || pData->DevInst > pSet->vNodeIds.size()) {
    SetLastError(kErrorNoSuchDevinst);
    return nullptr;
  }
  return &pSet->vNodeIds[pData->DevInst - 1];
}

// Reads one value of a node's key in two queries: the first gets only the size, the second fills a
// buffer of that size. It returns false when the key or the value cannot be read.
bool ReadNodeValue(const std::string& strInstanceId, const char* pszValue, std::string* pData, DWORD* pdwType) {
  HKEY hKey = NULL;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, DeviceNodeKeyPath(strInstanceId).c_str(), 0, KEY_READ, &hKey) !=
      ERROR_SUCCESS)
    return false;
  DWORD cb = 0;
  bool bRead = false;
  if (RegQueryValueExA(hKey, pszValue, nullptr, pdwType, nullptr, &cb) == ERROR_SUCCESS) {
    pData->assign(cb, '\0');
    bRead = RegQueryValueExA(hKey, pszValue, nullptr, pdwType, reinterpret_cast<BYTE*>(&(*pData)[0]), &cb) ==
            ERROR_SUCCESS;
    // Trims the buffer to the byte count the second query reported, so pData holds only the bytes
    // that were returned.
    pData->resize(cb);
  }
  RegCloseKey(hKey);
  return bRead;
}

// Builds a node set. The tree is synchronised first so the snapshot reflects the current devices.
// Unless DIGCF_ALLCLASSES is given, a class is required, because every node is compared against
// it.
HDEVINFO NodeSet(const GUID* pClass, PCSTR pszEnumerator, DWORD dwFlags) {
  SyncDevices();
  if (!(dwFlags & DIGCF_ALLCLASSES) && pClass == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::string> vEnumerators;
  // An empty enumerator string counts as none. Then every subkey of the Enum key is used as an
  // enumerator.
  if (pszEnumerator && *pszEnumerator) {
    vEnumerators.push_back(pszEnumerator);
  } else {
    HKEY hEnum = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum", 0, KEY_READ, &hEnum) == ERROR_SUCCESS) {
      char sz[260];
      for (DWORD i = 0;; ++i) {
        // cch goes in as the buffer size and comes back as the name length, so it is reset on each
        // pass. The loop ends at the first failing index.
        DWORD cch = sizeof(sz);
        if (RegEnumKeyExA(hEnum, i, sz, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        vEnumerators.push_back(sz);
      }
      RegCloseKey(hEnum);
    }
  }
  CDevInfoSet* pSet = new CDevInfoSet;
  pSet->guidClass = pClass ? *pClass : GUID{};
  pSet->bNodes = true;
  for (const std::string& strEnumerator : vEnumerators) {
    for (const std::string& strId : ListDeviceNodes(strEnumerator)) {
      // DIGCF_PRESENT drops nodes the tree reports as absent; without it, absent nodes stay in the
      // set.
      if ((dwFlags & DIGCF_PRESENT) && !IsDeviceNodePresent(strId)) continue;
      if (!(dwFlags & DIGCF_ALLCLASSES)) {
        std::string strClass;
        DWORD dwType = 0;
        // The stored class text is compared case-insensitively with the lowercase form of the
        // requested class. A node whose ClassGUID cannot be read is left out.
        if (!ReadNodeValue(strId, "ClassGUID", &strClass, &dwType) ||
            strcasecmp(strClass.c_str(), GuidToLowerString(*pClass).c_str()) != 0)
          continue;
      }
      pSet->vNodeIds.push_back(strId);
    }
  }
  // The set is registered only after it is fully built, so no handle ever names a half-filled set.
  std::lock_guard<std::mutex> guard(g_lockSets);
  g_setSets.insert(pSet);
  return pSet;
}

// Keeps only the ACTIVE and REMOVED bits. A device that is not present reports only REMOVED
// whatever its interface says. Example: ACTIVE|DEFAULT gives ACTIVE on a present device and
// REMOVED on an absent one.
DWORD InterfaceFlags(const PublishedDevice& device, const PublishedInterface& iface) {
  DWORD dwFlags = iface.entry.dwFlags & (SPINT_ACTIVE | SPINT_REMOVED);
  if (!device.bPresent) dwFlags = SPINT_REMOVED;
  return dwFlags;
}

}  // namespace
}  // namespace t32posix

using namespace t32posix;

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND hwndParent, DWORD Flags) {
  // Without DIGCF_DEVICEINTERFACE the call builds a node set. An interface set needs a class and
  // takes no enumerator.
  if (!(Flags & DIGCF_DEVICEINTERFACE)) return NodeSet(ClassGuid, Enumerator, Flags);
  if (ClassGuid == nullptr || Enumerator != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  SyncDevices();
  CDevInfoSet* pSet = new CDevInfoSet;
  pSet->guidClass = *ClassGuid;
  {
    CDeviceTableStore& store = DeviceTableStore();
    // The store's lock is held for the whole copy, so the snapshot never mixes two states of the
    // table.
    std::lock_guard<std::mutex> guard(store.m_lock);
    for (const PublishedDevice& device : store.m_vDevices) {
      if ((Flags & DIGCF_PRESENT) && !device.bPresent) continue;
      bool bMember = false;
      for (size_t i = 0; i < device.vInterfaces.size(); ++i) {
        const PublishedInterface& iface = device.vInterfaces[i];
        if (!IsEqualGUID(iface.entry.guidClass, *ClassGuid)) continue;
        // With DIGCF_PRESENT an interface counts only when its device is present and the interface
        // itself is active.
        if ((Flags & DIGCF_PRESENT) && !(iface.entry.dwFlags & SPINT_ACTIVE)) continue;
        // The member is recorded with vDevices.size() before the device is pushed. That size is
        // exactly the index the device gets at the push below.
        pSet->vMembers.emplace_back(pSet->vDevices.size(), i);
        bMember = true;
      }
      if (bMember) pSet->vDevices.push_back(device);
    }
  }
  // g_lockSets is taken only after the store's lock is released, so this function never holds both
  // locks at once.
  std::lock_guard<std::mutex> guard(g_lockSets);
  g_setSets.insert(pSet);
  return pSet;
}

// Frees the set and forgets its handle. A second destroy of the same handle finds nothing and
// gives ERROR_INVALID_HANDLE.
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
  std::lock_guard<std::mutex> guard(g_lockSets);
  auto it = g_setSets.find(static_cast<CDevInfoSet*>(DeviceInfoSet));
  if (it == g_setSets.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete *it;
  g_setSets.erase(it);
  return TRUE;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
  CDevInfoSet* pSet = SetFromHandle(DeviceInfoSet);
  if (!pSet) return FALSE;
  if (InterfaceClassGuid == nullptr || DeviceInterfaceData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  // Members of the set's class, optionally of one device only.
  DWORD dwSeen = 0;
  for (const auto& member : pSet->vMembers) {
    const PublishedDevice& device = pSet->vDevices[member.first];
    const PublishedInterface& iface = device.vInterfaces[member.second];
    if (!IsEqualGUID(iface.entry.guidClass, *InterfaceClassGuid)) continue;
    if (DeviceInfoData != nullptr && DeviceInfoData->DevInst != device.dwDevInst) continue;
    if (dwSeen++ != MemberIndex) continue;
    DeviceInterfaceData->InterfaceClassGuid = iface.entry.guidClass;
    DeviceInterfaceData->Flags = InterfaceFlags(device, iface);
    // Reserved records the position, which the detail, alias and key functions later decode with
    // ResolveInterface.
    DeviceInterfaceData->Reserved = EncodeInterface(member.first, member.second);
    return TRUE;
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return FALSE;
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A DeviceInterfaceDetailData,
                                             DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                             PSP_DEVINFO_DATA DeviceInfoData) {
  CDevInfoSet* pSet = SetFromHandle(DeviceInfoSet);
  if (!pSet) return FALSE;
  size_t nDevice = 0;
  const PublishedInterface* pIface = ResolveInterface(pSet, DeviceInterfaceData, &nDevice);
  if (!pIface) return FALSE;
  if (DeviceInterfaceDetailData == nullptr && DeviceInterfaceDetailDataSize != 0) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (DeviceInterfaceDetailData != nullptr &&
      DeviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (DeviceInfoData != nullptr && DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  // The fixed head up to DevicePath, plus the path and its terminator. A 10-character path needs
  // the offset plus 11 bytes.
  DWORD cbNeeded = (DWORD)(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + pIface->strPath.size() + 1);
  if (RequiredSize) {
    // The skew changes only the size reported to the caller, not the size checked below. A
    // negative total is reported as 0. Example: needed 40 with skew -50 reports 0.
    LONGLONG llReported = (LONGLONG)cbNeeded + pIface->entry.nDetailSizeSkew;
    *RequiredSize = llReported < 0 ? 0 : (DWORD)llReported;
  }
  // The device data is filled before the buffer check, so a size-only query also returns it.
  if (DeviceInfoData != nullptr) {
    DeviceInfoData->ClassGuid = kMediaClass;
    DeviceInfoData->DevInst = pSet->vDevices[nDevice].dwDevInst;
    DeviceInfoData->Reserved = nDevice + 1;
  }
  // This gives the usual two-call pattern: a first call with no buffer fails here with
  // *RequiredSize already set, and a second call with that size succeeds.
  if (DeviceInterfaceDetailData == nullptr || DeviceInterfaceDetailDataSize < cbNeeded) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Copies the path with its terminator, which cbNeeded already counted.
  memcpy(DeviceInterfaceDetailData->DevicePath, pIface->strPath.c_str(), pIface->strPath.size() + 1);
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInterfaceAlias(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                           const GUID* AliasInterfaceClassGuid,
                                           PSP_DEVICE_INTERFACE_DATA AliasDeviceInterfaceData) {
  CDevInfoSet* pSet = SetFromHandle(DeviceInfoSet);
  if (!pSet) return FALSE;
  size_t nDevice = 0;
  const PublishedInterface* pIface = ResolveInterface(pSet, DeviceInterfaceData, &nDevice);
  if (!pIface) return FALSE;
  if (AliasInterfaceClassGuid == nullptr || AliasDeviceInterfaceData == nullptr ||
      AliasDeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Searches only the interfaces of the same device. The first one of the alias class with the
  // same reference string is returned, and that can be the given interface itself if its own class
  // is asked for.
  const PublishedDevice& device = pSet->vDevices[nDevice];
  for (size_t i = 0; i < device.vInterfaces.size(); ++i) {
    const PublishedInterface& alias = device.vInterfaces[i];
    if (!IsEqualGUID(alias.entry.guidClass, *AliasInterfaceClassGuid) ||
        alias.entry.strReference != pIface->entry.strReference)
      continue;
    AliasDeviceInterfaceData->InterfaceClassGuid = alias.entry.guidClass;
    AliasDeviceInterfaceData->Flags = InterfaceFlags(device, alias);
    AliasDeviceInterfaceData->Reserved = EncodeInterface(nDevice, i);
    return TRUE;
  }
  SetLastError(kErrorNoSuchDeviceInterface);
  return FALSE;
}

HKEY WINAPI SetupDiOpenDeviceInterfaceRegKey(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             DWORD Reserved, REGSAM samDesired) {
  CDevInfoSet* pSet = SetFromHandle(DeviceInfoSet);
  if (!pSet) return (HKEY)INVALID_HANDLE_VALUE;
  const PublishedInterface* pIface = ResolveInterface(pSet, DeviceInterfaceData, nullptr);
  if (!pIface) return (HKEY)INVALID_HANDLE_VALUE;
  HKEY hKey = NULL;
  std::string strKey = DeviceInterfaceKeyPath(pIface->entry.guidClass, pIface->strPath);
  // The status of opening the key becomes the last error as it is, and the caller gets
  // INVALID_HANDLE_VALUE.
  LSTATUS status = OpenInterfaceKey(strKey, samDesired, &hKey);
  if (status != ERROR_SUCCESS) {
    SetLastError((DWORD)status);
    return (HKEY)INVALID_HANDLE_VALUE;
  }
  return hKey;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize) {
  CDevInfoSet* pSet = SetFromHandle(DeviceInfoSet);
  if (!pSet) return FALSE;
  if (DeviceInfoData == nullptr || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A node set reads its properties from the node's registry key. An unlisted property gives
  // ERROR_INVALID_PARAMETER; a missing or empty value gives ERROR_INVALID_DATA.
  if (pSet->bNodes) {
    const std::string* pNode = NodeOf(pSet, DeviceInfoData);
    if (!pNode) return FALSE;
    const char* pszValue = Property == SPDRP_HARDWAREID     ? "HardwareID"
                           : Property == SPDRP_COMPATIBLEIDS ? "CompatibleIDs"
                           : Property == SPDRP_DRIVER        ? "Driver"
                           : Property == SPDRP_DEVICEDESC    ? "DeviceDesc"
                           : Property == SPDRP_CLASSGUID     ? "ClassGUID"
                                                             : nullptr;
    std::string strData;
    DWORD dwType = REG_NONE;
    if (!pszValue || !ReadNodeValue(*pNode, pszValue, &strData, &dwType) || strData.empty()) {
      SetLastError(pszValue ? ERROR_INVALID_DATA : ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The reported size is the stored value's byte count as read, whatever its type; no terminator
    // is added.
    if (RequiredSize) *RequiredSize = (DWORD)strData.size();
    if (PropertyRegDataType) *PropertyRegDataType = dwType;
    if (PropertyBuffer == nullptr || PropertyBufferSize < strData.size()) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    memcpy(PropertyBuffer, strData.data(), strData.size());
    return TRUE;
  }
  const PublishedDevice* pDevice = nullptr;
  // Devices are matched by their own DevInst, not by position. If several match, the last one
  // wins.
  for (const PublishedDevice& device : pSet->vDevices)
    if (device.dwDevInst == DeviceInfoData->DevInst) pDevice = &device;
  if (pDevice == nullptr) {
    SetLastError(kErrorNoSuchDevinst);
    return FALSE;
  }
  std::string strValue;
  DWORD dwType = REG_SZ;
  switch (Property) {
    case SPDRP_FRIENDLYNAME: strValue = pDevice->node.strFriendlyName; break;
    case SPDRP_DEVICEDESC: strValue = pDevice->node.strDeviceDesc; break;
    case SPDRP_HARDWAREID: {
      // The instance id without its instance part, as a one-string REG_MULTI_SZ.
      strValue = pDevice->node.strInstanceId.substr(0, pDevice->node.strInstanceId.rfind('\\'));
      // This NUL ends the one string, and the terminator added through cbNeeded ends the list.
      // "USB\VID_1" then needs 9 + 1 + 1 = 11 bytes.
      strValue.push_back('\0');
      dwType = REG_MULTI_SZ;
      break;
    }
    // Any other property leaves strValue empty and so ends in ERROR_INVALID_DATA.
    default: break;
  }
  if (strValue.empty()) {
    SetLastError(ERROR_INVALID_DATA);  // the device has no such property
    return FALSE;
  }
  DWORD cbNeeded = (DWORD)strValue.size() + 1;
  if (RequiredSize) *RequiredSize = cbNeeded;
  if (PropertyRegDataType) *PropertyRegDataType = dwType;
  if (PropertyBuffer == nullptr || PropertyBufferSize < cbNeeded) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(PropertyBuffer, strValue.data(), strValue.size());
  PropertyBuffer[strValue.size()] = 0;
  return TRUE;
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) {
  CDevInfoSet* pSet = SetFromHandle(DeviceInfoSet);
  if (!pSet) return FALSE;
  if (DeviceInfoData == nullptr || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  // In a node set, DevInst and Reserved are the index + 1, matching what NodeOf expects. ClassGuid
  // is parsed from the node's ClassGUID value and stays all-zero when that value cannot be read.
  if (pSet->bNodes) {
    if (MemberIndex >= pSet->vNodeIds.size()) {
      SetLastError(ERROR_NO_MORE_ITEMS);
      return FALSE;
    }
    std::string strClass;
    DWORD dwType = 0;
    GUID guidClass = GUID{};
    if (ReadNodeValue(pSet->vNodeIds[MemberIndex], "ClassGUID", &strClass, &dwType))
      GuidFromText(strClass.c_str(), &guidClass);
    DeviceInfoData->ClassGuid = guidClass;
    DeviceInfoData->DevInst = MemberIndex + 1;
    DeviceInfoData->Reserved = MemberIndex + 1;
    return TRUE;
  }
  if (MemberIndex >= pSet->vDevices.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  // Interface-set devices come in vDevices order. DevInst is the device's own number, which
  // SetupDiGetDeviceRegistryPropertyA matches against.
  DeviceInfoData->ClassGuid = kMediaClass;
  DeviceInfoData->DevInst = pSet->vDevices[MemberIndex].dwDevInst;
  DeviceInfoData->Reserved = MemberIndex + 1;
  return TRUE;
}

BOOL WINAPI SetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet,
                                      PSP_DEVINFO_DATA DeviceInfoData) {
  CDevInfoSet* pSet = SetFromHandle(DeviceInfoSet);
  if (!pSet) return FALSE;
  // Only removal is handled, and only on node sets, because the interface sets hold no node ids.
  if (InstallFunction != DIF_REMOVE || !pSet->bNodes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string* pNode = NodeOf(pSet, DeviceInfoData);
  if (!pNode) return FALSE;
  // The set keeps the removed id, so the snapshot still enumerates the node afterwards. A second
  // removal of it fails here.
  if (!RemoveDeviceNode(*pNode)) {
    SetLastError(kErrorNoSuchDevinst);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
