// Device notifications: windows registered for a device-interface class (or for all of
// them) receive WM_DEVICECHANGE with a DEV_BROADCAST_DEVICEINTERFACE_A when an interface
// arrives or goes, in whichever process of the root folder it was announced. The record
// is handed to the window's thread as a sent message, as Windows sends it.
#include <algorithm>
#include <cstddef>
#include <list>

#include "device_change.h"
#include "process_bus.h"
#include "root_folder.h"
#include "user32_internal.h"

namespace t32posix {
namespace {

// One record per RegisterDeviceNotificationA call; its address in the list is the handle returned.
struct CRegistration {
  HWND m_hWnd = nullptr;
  GUID m_classGuid = {};
  // When set, every interface class matches and the GUID is not compared.
  bool m_bAllClasses = false;
};

// m_lock guards all fields. A std::list keeps element addresses stable while others are added or
// removed, which the handles depend on.
struct CRegistrations {
  std::mutex m_lock;
  std::list<CRegistration> m_lRegistrations;
  // The root folder the current subscription was made for.
  std::string m_strRoot;
  // The bus subscription, or 0 when there is none.
  DWORD m_dwCookie = 0;
};

CRegistrations& Registrations() {
  // Created once on first use and never deleted.
  static auto* registrations = new CRegistrations;
  return *registrations;
}

void Deliver(HWND hWnd, const DeviceInterfaceChange& change, size_t cchPath) {
  // The header up to dbcc_name plus the path and a terminator, never less than the struct itself:
  // a 10-character path needs the offset of dbcc_name plus 11 bytes.
  size_t cb = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + cchPath + 1;
  cb = std::max(cb, sizeof(DEV_BROADCAST_DEVICEINTERFACE_A));
  // The zero-filled buffer supplies the terminator, since only cchPath bytes are copied into it.
  auto* record = new BYTE[cb]();
  auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(record);
  broadcast->dbcc_size = static_cast<DWORD>(cb);
  broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  broadcast->dbcc_classguid = change.classGuid;
  std::memcpy(broadcast->dbcc_name, change.szDevicePath, cchPath);
  // The completion callback frees the record once the window has handled the message; if the send
  // cannot be queued, the record is freed here instead.
  if (!SendAsync(hWnd, WM_DEVICECHANGE, change.dwEvent, reinterpret_cast<LPARAM>(record),
                 [record](LRESULT) { delete[] record; }))
    delete[] record;
}

void OnChange(DWORD, const void* pData, size_t cbData, DWORD, void*) {
  DeviceInterfaceChange change = {};
  size_t cbHeader = offsetof(DeviceInterfaceChange, szDevicePath);
  // A message shorter than the header plus one byte, or larger than the struct, is dropped; only
  // cbData bytes are copied and the rest stays zero.
  if (cbData < cbHeader + 1 || cbData > sizeof(change)) return;
  std::memcpy(&change, pData, cbData);
  // Forces a terminator and bounds the path length by the bytes received.
  change.szDevicePath[kMaxDevicePath - 1] = 0;
  size_t cchPath = strnlen(change.szDevicePath, cbData - cbHeader);
  // Only arrivals and completed removals are forwarded.
  if (change.dwEvent != DBT_DEVICEARRIVAL && change.dwEvent != DBT_DEVICEREMOVECOMPLETE) return;
  std::vector<HWND> vWindows;
  {
    CRegistrations& registrations = Registrations();
    std::lock_guard<std::mutex> guard(registrations.m_lock);
    for (const CRegistration& r : registrations.m_lRegistrations)
      if (r.m_bAllClasses || IsEqualGUID(r.m_classGuid, change.classGuid)) vWindows.push_back(r.m_hWnd);
  }
  for (HWND hWnd : vWindows) Deliver(hWnd, change, cchPath);
}

void Listen() {
  CRegistrations& registrations = Registrations();
  std::string root = RootFolder();
  DWORD dwOld;
  {
    std::lock_guard<std::mutex> guard(registrations.m_lock);
    // An existing subscription for the same root is kept; otherwise the old one is dropped and a
    // new one is made for the current root.
    if (registrations.m_dwCookie && registrations.m_strRoot == root) return;
    dwOld = registrations.m_dwCookie;
    // The cookie is 0 while the old subscription is being removed and the new one is made.
    registrations.m_dwCookie = 0;
  }
  if (dwOld) BusUnsubscribe(dwOld);
  DWORD dwCookie = BusSubscribe(kBusTopicDeviceInterface, OnChange, nullptr);
  std::lock_guard<std::mutex> guard(registrations.m_lock);
  registrations.m_dwCookie = dwCookie;
  registrations.m_strRoot = root;
}

}  // namespace

int AnnounceDeviceInterfaceChange(const GUID& classGuid, DWORD dwEvent, const char* pszDevicePath) {
  DeviceInterfaceChange change = {};
  change.classGuid = classGuid;
  change.dwEvent = dwEvent;
  // A null path sends an empty one; a longer path is cut to kMaxDevicePath - 1 characters.
  lstrcpynA(change.szDevicePath, pszDevicePath ? pszDevicePath : "", static_cast<int>(kMaxDevicePath));
  // Only the header and the used part of the path go on the bus, a length that OnChange accepts.
  size_t cb = offsetof(DeviceInterfaceChange, szDevicePath) + std::strlen(change.szDevicePath) + 1;
  return BusBroadcast(kBusTopicDeviceInterface, &change, cb);
}

}  // namespace t32posix

using namespace t32posix;

extern "C" {

HDEVNOTIFY WINAPI RegisterDeviceNotificationA(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags) {
  HWND hWnd = static_cast<HWND>(hRecipient);
  // Only window-handle recipients (the low two bits of Flags) for a window of this process are
  // accepted.
  if ((Flags & 3) != DEVICE_NOTIFY_WINDOW_HANDLE || !LocalWindowThread(hWnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* filter = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(NotificationFilter);
  // The filter must be a device-interface record at least as large as the struct.
  if (!filter || filter->dbcc_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) ||
      filter->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The subscription for the current root exists before the registration is added.
  Listen();
  CRegistrations& registrations = Registrations();
  std::lock_guard<std::mutex> guard(registrations.m_lock);
  CRegistration registration;
  registration.m_hWnd = hWnd;
  registration.m_classGuid = filter->dbcc_classguid;
  registration.m_bAllClasses = (Flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0;
  registrations.m_lRegistrations.push_back(registration);
  // The address of the list element is the handle; UnregisterDeviceNotification finds it by that
  // address.
  return &registrations.m_lRegistrations.back();
}

BOOL WINAPI UnregisterDeviceNotification(HDEVNOTIFY Handle) {
  CRegistrations& registrations = Registrations();
  std::lock_guard<std::mutex> guard(registrations.m_lock);
  auto& l = registrations.m_lRegistrations;
  // A handle not found in the list fails with ERROR_INVALID_HANDLE.
  for (auto it = l.begin(); it != l.end(); ++it)
    if (&*it == Handle) {
      l.erase(it);
      return TRUE;
    }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

}  // extern "C"
