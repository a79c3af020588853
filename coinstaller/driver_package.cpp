/*
 * Maintains the driver package's footprint in the Windows registry and device tree. Both path
 * functions read "DevicePath" through ReadDevicePath, insert or cut the upper-case driver folder
 * in place, and write the result back through WriteDevicePath. ReinstallDevices walks the devices
 * of the USB enumerator and keeps those whose hardware ID matches the prefix and whose installed
 * INF can be read. It removes them in batches of 16 and queues their marked INFs in CPendingInfs,
 * so those INFs are uninstalled only after the walk. It then optionally pre-installs the package
 * INF and re-enumerates the device tree.
 */
#include "coinstaller/driver_package.h"

#include <cstring>

#include "coinstaller/install_config.h"
#include "coinstaller/join_text.h"

namespace {

const char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const char kPoliciesKey[] = "SOFTWARE\\Policies\\Microsoft\\Windows";
const char kSigningKey[] = "SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceInstall\\Settings";
const char kClassKeyPrefix[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\";
// Size of each removal batch and of the pending INF list; a full batch is removed before the
// enumeration resumes.
constexpr int kMaxDevicesPerPass = 16;
// Longest line piece FileHoldsMarker compares at once; a longer line is checked piece by piece.
constexpr DWORD kInfLineChars = 4096;

// ASCII letters only, in place; every other byte stays as it is.
void ToUpper(char* psz) {
  for (; *psz; ++psz)
    if (*psz >= 'a' && *psz <= 'z') *psz = (char)(*psz - 'a' + 'A');
}

// Blocks come zero-filled, so text copied in without a terminator is still terminated; FreeText
// accepts NULL.
char* AllocText(size_t cb) { return static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, cb)); }
void FreeText(char* p) {
  if (p) HeapFree(GetProcessHeap(), 0, p);
}

// Case-insensitive comparison of the first n characters.
bool SameStart(const char* a, const char* b, size_t n) {
  // Returns true early when both strings end together within n; a shorter string differs at its
  // terminator and compares false.
  for (size_t i = 0; i < n; ++i) {
    char ca = a[i], cb = b[i];
    if (ca >= 'a' && ca <= 'z') ca = (char)(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = (char)(cb - 'a' + 'A');
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
  return true;
}

// TRUE when a line of the file (read in pieces of at most 4096 characters), in upper
// case, holds the marker.
BOOL FileHoldsMarker(HANDLE hFile, LPCSTR pszMarker) {
  // One extra character for the terminator that check() writes at index nLine, which reaches 4096
  // at most.
  char szLine[kInfLineChars + 1];
  size_t nLine = 0;
  char buffer[4096];
  DWORD cbRead = 0;
  BOOL bFound = FALSE;
  // The marker is compared as given, so callers pass it in upper case already.
  auto check = [&]() {
    szLine[nLine] = 0;
    ToUpper(szLine);
    if (strstr(szLine, pszMarker)) bFound = TRUE;
    nLine = 0;
  };
  // A failed read or end of file (cbRead 0) ends the loop.
  while (!bFound && ReadFile(hFile, buffer, sizeof(buffer), &cbRead, NULL) && cbRead > 0) {
    for (DWORD i = 0; i < cbRead && !bFound; ++i) {
      if (buffer[i] == '\n') {
        check();
        continue;
      }
      // A NUL would end the line's text early; it is no part of a marker.
      szLine[nLine++] = buffer[i] ? buffer[i] : ' ';
      if (nLine == kInfLineChars) check();
    }
  }
  // The last line of a file that has no final newline.
  if (!bFound && nLine > 0) check();
  return bFound;
}

// A device picked for removal, with the INF to uninstall when that INF held the marker.
struct CMatchedDevice {
  SP_DEVINFO_DATA data;
  char szInf[kMaxText];  // the installed INF to remove with it; empty: keep it
};

// The installed INF of a device when it holds the marker, else an empty name. FALSE when
// the driver key, its "InfPath" or the INF file cannot be read: the device is not touched.
BOOL ReadInstalledInf(HDEVINFO hSet, SP_DEVINFO_DATA* pData, LPCSTR pszMarker, char* pszInf) {
  // Emptied first, so every FALSE return and an unmarked INF leave no name.
  pszInf[0] = 0;
  char szDriver[kMaxText] = {0};
  // SPDRP_DRIVER gives the driver key's name under the class key; one byte is held back so the
  // zero-filled buffer stays terminated.
  if (!SetupDiGetDeviceRegistryPropertyA(hSet, pData, SPDRP_DRIVER, NULL, reinterpret_cast<BYTE*>(szDriver),
                                         sizeof(szDriver) - 1, NULL))
    return FALSE;
  char szKey[kMaxText];
  if (!JoinText(szKey, sizeof(szKey), kClassKeyPrefix, szDriver)) return FALSE;
  HKEY hKey = NULL;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, szKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return FALSE;
  char szInfPath[kMaxText + 1] = {0};
  DWORD cb = kMaxText;
  LONG lResult = RegQueryValueExA(hKey, "InfPath", NULL, NULL, reinterpret_cast<BYTE*>(szInfPath), &cb);
  RegCloseKey(hKey);
  // A value of 4 bytes or fewer counts as unreadable, and the device is left alone.
  if (lResult != ERROR_SUCCESS || cb <= 4) return FALSE;
  // RegQueryValueExA need not terminate the text; szInfPath's extra character keeps index cb in
  // bounds up to kMaxText.
  szInfPath[cb] = 0;
  char szWindows[kMaxText] = {0};
  // Zero means failure, and a result not below the buffer size means the path did not fit.
  UINT cch = GetWindowsDirectoryA(szWindows, sizeof(szWindows));
  char szFile[kMaxText];
  if (cch == 0 || cch >= sizeof(szWindows) || !JoinText(szFile, sizeof(szFile), szWindows, "\\inf\\", szInfPath))
    return FALSE;
  HANDLE hFile = CreateFileA(szFile, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  // An empty marker skips the file scan, so no INF is named.
  BOOL bMarked = pszMarker[0] != 0 && FileHoldsMarker(hFile, pszMarker);
  CloseHandle(hFile);
  // Only the bare INF name is kept, the form SetupUninstallOEMInfA takes.
  if (bMarked) JoinText(pszInf, kMaxText, szInfPath);
  return TRUE;
}

// TRUE when the device's first hardware ID, without its revision, begins with the prefix.
BOOL HardwareIdMatches(HDEVINFO hSet, SP_DEVINFO_DATA* pData, LPCSTR pszPrefix) {
  // Two spare bytes beyond the read length keep the multi-string terminated; only the first ID, up
  // to its first NUL, is used.
  char szId[kMaxText + 2] = {0};
  if (!SetupDiGetDeviceRegistryPropertyA(hSet, pData, SPDRP_HARDWAREID, NULL, reinterpret_cast<BYTE*>(szId), kMaxText,
                                         NULL))
    return FALSE;
  ToUpper(szId);
  // Both parts must be present, so an ID without an interface part never matches.
  char* pszMi = strstr(szId, "MI");
  char* pszRev = strstr(szId, "&REV");
  if (!pszMi || !pszRev) return FALSE;
  // USB\VID_vvvv&PID_pppp&REV_rrrr&MI_mm -> USB\VID_vvvv&PID_pppp&MI_mm
  char szCompare[2 * kMaxText] = {0};
  // The head runs through the '&' before "REV", and the tail from "MI" onward is appended,
  // dropping "REV_rrrr&".
  size_t nHead = (size_t)(pszRev - szId) + 1;
  memcpy(szCompare, szId, nHead);
  memcpy(szCompare + nHead, pszMi, strlen(pszMi) + 1);
  // Case-insensitive prefix match over the prefix's full length.
  return SameStart(szCompare, pszPrefix, strlen(pszPrefix));
}

// INF files to uninstall once the device list has been gone through: uninstalling one
// while the list goes on would make the further devices installed from it unreadable, and
// unreadable devices are left alone.
struct CPendingInfs {
  // Bare INF names without duplicates, at most 16 before the list is flushed.
  char aszNames[kMaxDevicesPerPass][kMaxText];
  int nNames;
};

// Force-deletes each queued INF from the system INF store, then empties the list.
void UninstallInfs(CPendingInfs* pPending) {
  for (int i = 0; i < pPending->nNames; ++i) SetupUninstallOEMInfA(pPending->aszNames[i], SUOI_FORCEDELETE, NULL);
  pPending->nNames = 0;
}

void RemoveMatched(HDEVINFO hSet, CMatchedDevice* pDevices, int nDevices, CPendingInfs* pPending) {
  for (int i = 0; i < nDevices; ++i) {
    // Every device in the batch is removed, whether or not its INF held the marker.
    SetupDiCallClassInstaller(DIF_REMOVE, hSet, &pDevices[i].data);
    if (!pDevices[i].szInf[0]) continue;
    bool bKnown = false;
    // A name already queued is not added again, because several devices can share one INF.
    for (int j = 0; j < pPending->nNames && !bKnown; ++j) bKnown = strcmp(pPending->aszNames[j], pDevices[i].szInf) == 0;
    if (bKnown) continue;
    // A full list is flushed first, so with more than 16 distinct INFs some are uninstalled before
    // the walk ends.
    if (pPending->nNames == kMaxDevicesPerPass) UninstallInfs(pPending);
    // Copies the whole kMaxText block; szInf is zero-filled past its terminator.
    memcpy(pPending->aszNames[pPending->nNames++], pDevices[i].szInf, kMaxText);
  }
}

// On success the CurrentVersion key stays open and the caller must close it and free the text; on
// failure both are released here. cbExtra is spare room for callers that grow the text.
HRESULT ReadDevicePath(HKEY* phKey, char** ppszText, DWORD* pdwType, DWORD* pcbValue, size_t cbExtra) {
  *ppszText = NULL;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCurrentVersionKey, 0, KEY_ALL_ACCESS, phKey) != ERROR_SUCCESS) return E_FAIL;
  DWORD cb = 0, dwType = 0;
  LONG lResult = RegQueryValueExA(*phKey, "DevicePath", NULL, &dwType, NULL, &cb);
  // The first query passes no buffer and only learns the size.
  if (lResult == ERROR_SUCCESS || lResult == ERROR_MORE_DATA) {
    char* pszText = AllocText((size_t)cb + cbExtra + 1);
    DWORD cbRead = cb;
    if (pszText &&
        RegQueryValueExA(*phKey, "DevicePath", NULL, &dwType, reinterpret_cast<BYTE*>(pszText), &cbRead) ==
            ERROR_SUCCESS) {
      // Terminates at the bytes actually read; the allocation's extra byte keeps this index in
      // bounds.
      pszText[cbRead] = 0;
      *ppszText = pszText;
      *pdwType = dwType;
      *pcbValue = cb;
      // pcbValue reports the size from the sizing query, not cbRead.
      return S_OK;
    }
    FreeText(pszText);
  }
  RegCloseKey(*phKey);
  *phKey = NULL;
  return E_FAIL;
}

HRESULT WriteDevicePath(HKEY hKey, DWORD dwType, const char* pszText) {
  LONG lResult = RegSetValueExA(hKey, "DevicePath", 0, dwType, reinterpret_cast<const BYTE*>(pszText),
                                (DWORD)strlen(pszText) + 1);
  return lResult == ERROR_SUCCESS ? S_OK : E_FAIL;
}

}  // namespace

// Class 0 selects "DriverXP"; JoinText fails when the result does not fit in cchFolder.
BOOL ComposeDriverFolder(LPCSTR pszInstallPath, int nOsKind, char* pszFolder, size_t cchFolder) {
  return JoinText(pszFolder, cchFolder, pszInstallPath, nOsKind == 0 ? "DriverXP" : "Driver");
}

HRESULT AddDriverFolderToDevicePath(LPCSTR pszFolder) {
  if (!pszFolder || !*pszFolder) return E_INVALIDARG;
  HKEY hKey = NULL;
  char* pszCurrent = NULL;
  DWORD dwType = 0, cbValue = 0;
  size_t cchFolder = strlen(pszFolder);
  if (FAILED(ReadDevicePath(&hKey, &pszCurrent, &dwType, &cbValue, cchFolder + 256))) return E_FAIL;
  // Room for the folder, its ';' and the old value; cbValue already counts the old terminator.
  char* pszBuilt = AllocText((size_t)cbValue + cchFolder + 256 + 1);
  char* pszUpper = AllocText(cchFolder + 1);
  HRESULT hr = E_FAIL;
  if (pszBuilt && pszUpper) {
    memcpy(pszUpper, pszFolder, cchFolder);
    ToUpper(pszUpper);
    memcpy(pszBuilt, pszUpper, cchFolder);
    pszBuilt[cchFolder] = ';';
    // For example, the folder "C:\T\Driver" followed by the old text "X" gives "C:\T\DRIVER;X".
    memcpy(pszBuilt + cchFolder + 1, pszCurrent, strlen(pszCurrent) + 1);
    // strstr is case-sensitive: only an upper-case copy of the folder counts as present. When it
    // is found the old text is written back unchanged, so repeated installs add the folder only
    // once.
    hr = WriteDevicePath(hKey, dwType, strstr(pszCurrent, pszUpper) ? pszCurrent : pszBuilt);
  }
  FreeText(pszUpper);
  FreeText(pszBuilt);
  FreeText(pszCurrent);
  // Closes the key that ReadDevicePath left open.
  RegCloseKey(hKey);
  return hr;
}

HRESULT RemoveDriverFolderFromDevicePath(LPCSTR pszFolder) {
  if (!pszFolder || !*pszFolder) return E_INVALIDARG;
  HKEY hKey = NULL;
  char* pszText = NULL;
  DWORD dwType = 0, cbValue = 0;
  size_t cchFolder = strlen(pszFolder);
  if (FAILED(ReadDevicePath(&hKey, &pszText, &dwType, &cbValue, 0))) return E_FAIL;
  char* pszUpper = AllocText(cchFolder + 1);
  HRESULT hr = E_FAIL;
  if (pszUpper) {
    memcpy(pszUpper, pszFolder, cchFolder);
    ToUpper(pszUpper);
    // Only the first occurrence is cut.
    char* pszAt = strstr(pszText, pszUpper);
    if (!pszAt) {
      hr = S_OK;
    } else {
      char* pszSemicolon = strchr(pszAt + cchFolder, ';');
      char* pszCutFrom = pszAt;
      char* pszCutTo;  // first character kept after the cut
      if (pszSemicolon) {
        // At the start, the folder and the ';' after it go ("F;B" becomes "B"); elsewhere the cut
        // runs from the folder up to, but not including, the next ';'.
        pszCutTo = pszAt == pszText ? pszSemicolon + 1 : pszSemicolon;
      } else {
        // The folder and the separator before it; at the very start there is none, and a
        // value that held only the folder becomes empty.
        if (pszAt > pszText) pszCutFrom = pszAt - 1;
        // For example, "A;F" becomes "A".
        pszCutTo = pszAt + cchFolder;
      }
      // Shifts the tail, terminator included, over the cut in place.
      memmove(pszCutFrom, pszCutTo, strlen(pszCutTo) + 1);
      // Always written as REG_EXPAND_SZ, whatever type was read.
      hr = WriteDevicePath(hKey, REG_EXPAND_SZ, pszText);
    }
  }
  FreeText(pszUpper);
  FreeText(pszText);
  RegCloseKey(hKey);
  return hr;
}

HRESULT SetAllSigningEqual(DWORD dwValue) {
  HKEY hSettings = NULL;
  // On install the Policies key must already exist; DeviceInstall and Settings are created beneath
  // it when absent.
  if (dwValue == 1) {
    HKEY hPolicies = NULL, hDeviceInstall = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPoliciesKey, 0, KEY_ALL_ACCESS, &hPolicies) != ERROR_SUCCESS)
      return E_FAIL;
    LONG lResult = RegCreateKeyExA(hPolicies, "DeviceInstall", 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL,
                                   &hDeviceInstall, NULL);
    RegCloseKey(hPolicies);
    if (lResult != ERROR_SUCCESS) return E_FAIL;
    lResult = RegCreateKeyExA(hDeviceInstall, "Settings", 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL,
                              &hSettings, NULL);
    RegCloseKey(hDeviceInstall);
    if (lResult != ERROR_SUCCESS) return E_FAIL;
  } else if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSigningKey, 0, KEY_ALL_ACCESS, &hSettings) != ERROR_SUCCESS) {
    return E_FAIL;
  }
  LONG lResult =
      RegSetValueExA(hSettings, "AllSigningEqual", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof(dwValue));
  RegCloseKey(hSettings);
  return lResult == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT ReinstallDevices(int nOsKind, BOOL bInstall, LPCSTR pszPrefix, LPCSTR pszSection, LPCSTR pszInfPath) {
  // The section and the INF path may be empty but not null.
  if (!pszPrefix || !*pszPrefix || !pszSection || !pszInfPath) return E_INVALIDARG;
  char szMarker[kMaxText];
  // The marker is the section name, which must fit in kMaxText.
  if (!JoinText(szMarker, sizeof(szMarker), pszSection)) return E_INVALIDARG;
  ToUpper(szMarker);
  // DIGCF_ALLCLASSES without DIGCF_PRESENT lists the USB enumerator's devices whether connected or
  // not.
  HDEVINFO hSet = SetupDiGetClassDevsA(NULL, "USB", NULL, DIGCF_ALLCLASSES);
  if (hSet == INVALID_HANDLE_VALUE) return E_FAIL;
  // Both records are zero-filled, so every szInf starts empty.
  CMatchedDevice* pMatched =
      static_cast<CMatchedDevice*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(CMatchedDevice) * kMaxDevicesPerPass));
  CPendingInfs* pPending = static_cast<CPendingInfs*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(CPendingInfs)));
  if (!pMatched || !pPending) {
    if (pMatched) HeapFree(GetProcessHeap(), 0, pMatched);
    if (pPending) HeapFree(GetProcessHeap(), 0, pPending);
    SetupDiDestroyDeviceInfoList(hSet);
    return E_OUTOFMEMORY;
  }
  int nMatched = 0;
  SP_DEVINFO_DATA data;
  for (DWORD i = 0;; ++i) {
    memset(&data, 0, sizeof(data));
    data.cbSize = sizeof(data);
    if (!SetupDiEnumDeviceInfo(hSet, i, &data)) break;
    if (!HardwareIdMatches(hSet, &data, pszPrefix)) continue;
    // The slot is filled before it is counted; a device rejected by ReadInstalledInf leaves the
    // slot for the next match to overwrite.
    CMatchedDevice& device = pMatched[nMatched];
    if (!ReadInstalledInf(hSet, &data, szMarker, device.szInf)) continue;
    device.data = data;
    if (++nMatched == kMaxDevicesPerPass) {
      // The record is full: its devices go before the list goes on.
      RemoveMatched(hSet, pMatched, nMatched, pPending);
      nMatched = 0;
    }
  }
  // The last partial batch, which may be empty.
  RemoveMatched(hSet, pMatched, nMatched, pPending);
  // The queued INFs are uninstalled only after every removal.
  UninstallInfs(pPending);
  HeapFree(GetProcessHeap(), 0, pPending);
  HeapFree(GetProcessHeap(), 0, pMatched);
  // The package INF is pre-installed whatever happened to the devices.
  if (bInstall) InstallPackageInf(nOsKind, pszSection, pszInfPath);
  DEVINST dnRoot = 0;
  // Re-enumerating from the root device node lets Plug and Play detect the connected devices
  // again.
  if (CM_Locate_DevNodeA(&dnRoot, NULL, CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS) CM_Reenumerate_DevNode(dnRoot, 0);
  SetupDiDestroyDeviceInfoList(hSet);
  return S_OK;
}

// Classes outside 2 to 6 skip both the file copy and the INF store.
HRESULT InstallPackageInf(int nOsKind, LPCSTR pszSection, LPCSTR pszInfPath) {
  if (nOsKind < 2 || nOsKind > 6) return S_OK;
  HINF hInf = SetupOpenInfFileA(pszInfPath, NULL, INF_STYLE_WIN4, NULL);
  if (hInf != INVALID_HANDLE_VALUE) {
    HSPFILEQ hQueue = SetupOpenFileQueue();
    if (hQueue != INVALID_HANDLE_VALUE && hQueue != NULL) {
      SetupInstallFilesFromInfSectionA(hInf, NULL, hQueue, pszSection, NULL, SP_COPY_FORCE_NEWER);
      PVOID pContext = SetupInitDefaultQueueCallback(NULL);
      if (pContext) {
        SetupCommitFileQueueA(NULL, hQueue, SetupDefaultQueueCallbackA, pContext);
        // A fixed 1.5 s pause after the commit, before the callback context is freed.
        SleepEx(1500, FALSE);
        SetupTermDefaultQueueCallback(pContext);
      }
      SetupCloseFileQueue(hQueue);
    }
    SetupCloseInfFile(hInf);
  }
  // Runs even when the INF could not be opened as a file queue source; its result is not checked.
  SetupCopyOEMInfA(pszInfPath, NULL, SPOST_PATH, 0, NULL, 0, NULL, NULL);
  return S_OK;
}
