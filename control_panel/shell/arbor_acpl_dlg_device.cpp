// The main dialog's device watch: USB device arrival and removal, and the re-detection
// that follows an arrival once the device's endpoints are active.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "common/device_table.h"
#include "control_panel/shell/arbor_acpl_dlg.h"
#include "control_panel/shell/arbor_acpl_dlg_ids.h"

using namespace t32panel;

namespace {

constexpr char kTipPresent[] = "Ternix32";
constexpr char kTipAbsent[] = "N/A";

// USB device interfaces; the watch is registered for this class.
const GUID kGuidUsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// Windows of the Core Audio generation (classes 2 to 6) announce a device's endpoints
// through the endpoint-state callback; the others have no such interfaces.
bool HasCoreAudio(int nOsClass) { return nOsClass >= 2 && nOsClass <= 6; }

// The longest interface name taken from a device broadcast.
constexpr size_t kMaxInterfaceName = 1024;

}  // namespace

BOOL CArborACPLDlg::RegisterDeviceWatch() {
  DEV_BROADCAST_DEVICEINTERFACE_A filter;
  std::memset(&filter, 0, sizeof(filter));
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_reserved = 0;
  filter.dbcc_classguid = kGuidUsbDeviceInterface;
  m_hDevNotify = ::RegisterDeviceNotificationA(m_hWndSelf, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (!IsValidNotifyHandle(m_hDevNotify)) return FALSE;
  return TRUE;
}

BOOL CArborACPLDlg::IsWatchedDevice(char* pszInterfaceName) {
  if (pszInterfaceName == NULL) return FALSE;
  for (char* p = pszInterfaceName; *p != '\0'; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  for (const t32::DeviceTableEntry& entry : t32::kDeviceTable) {
    char szPattern[32];
    std::snprintf(szPattern, sizeof(szPattern), "USB#VID_%04X&PID_%04X", entry.wVendorId, entry.wProductId);
    if (std::strstr(pszInterfaceName, szPattern) != NULL) return TRUE;
  }
  return FALSE;
}

BOOL CArborACPLDlg::OnDeviceChange(UINT nEventType, DWORD_PTR dwData) {
  if (nEventType != DBT_DEVICEARRIVAL && nEventType != DBT_DEVICEREMOVECOMPLETE) return FALSE;
  // The record must be there and long enough for what is read from it.
  const DEV_BROADCAST_HDR* pHeader = reinterpret_cast<const DEV_BROADCAST_HDR*>(dwData);
  if (pHeader == NULL || pHeader->dbch_size < sizeof(DEV_BROADCAST_HDR)) return FALSE;
  if (pHeader->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return FALSE;
  const size_t cbNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
  if (pHeader->dbch_size <= cbNameOffset) return FALSE;
  const DEV_BROADCAST_DEVICEINTERFACE_A* pInterface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(pHeader);

  // The name is matched on a copy bounded by the record's size; the sender's record is
  // left as it is.
  size_t cchName = pHeader->dbch_size - cbNameOffset;
  if (cchName > kMaxInterfaceName) cchName = kMaxInterfaceName;
  char szName[kMaxInterfaceName + 1];
  size_t n = 0;
  while (n < cchName && pInterface->dbcc_name[n] != '\0') {
    szName[n] = pInterface->dbcc_name[n];
    ++n;
  }
  szName[n] = '\0';
  if (!IsWatchedDevice(szName)) return FALSE;

  if (nEventType == DBT_DEVICEARRIVAL)
    OnDeviceArrival();
  else
    OnDeviceRemoval();
  return FALSE;
}

void CArborACPLDlg::OnDeviceArrival() {
  m_TrayIcon.SetTip(kTipPresent);
  ResetEndpointState();
  RemovePages();
  m_bRedetectPending = 1;
  // With Core Audio the endpoint-state callback posts WM_APP+1 once the device's
  // endpoints are active; without it there is nothing to wait for.
  if (HasCoreAudio(m_nOsClass)) return;
  Redetect();
}

void CArborACPLDlg::OnDeviceRemoval() {
  m_TrayIcon.SetTip(kTipAbsent);
  ResetEndpointState();
  m_wVid = 0;
  m_wPid = 0;
  m_dwRenderRateMask = 0;
  m_dwRenderBitsMask = 0;
  RemovePages();
  BuildPages();
}

void CArborACPLDlg::ResetEndpointState() {
  if (m_pEndpoints != NULL && m_pEndpoints->IsInitialised()) m_pEndpoints->Reset();
  m_bRenderFound = FALSE;
  m_bCaptureFound = FALSE;
  m_bAsioAvailable = FALSE;
}

void CArborACPLDlg::Redetect() {
  if (!m_bRedetectPending) return;
  m_bRedetectPending = 0;
  ::SleepEx(m_dwRedetectDelayMs, FALSE);
  if (FAILED(FindDevice())) return;
  DWORD dwCaptureRates = 0;
  DWORD dwCaptureBits = 0;
  m_pEndpoints->ProbeDeviceFormats(m_wVid, m_wPid, &m_dwRenderRateMask, &m_dwRenderBitsMask, &dwCaptureRates,
                                   &dwCaptureBits);
  BuildPages();
}

LRESULT CArborACPLDlg::OnEndpointState(WPARAM wParam, LPARAM lParam) {
  Redetect();
  return 0;
}

