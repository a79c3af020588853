// The driver store of INF copies: SetupCopyOEMInfA puts a package's INF into the Windows
// INF folder as "oemN.inf", SetupUninstallOEMInfA takes it out again.
#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "advapi32.h"
#include "device_tree.h"
#include "inf_file.h"
#include "root_folder.h"
#include "setupapi.h"

namespace t32posix {
namespace {

// Reads the file in binary mode, so line endings stay as they are and the text can later be
// compared byte for byte. It returns false only when the file cannot be opened, and then *pText is
// left unchanged.
bool ReadWhole(const std::string& strPath, std::string* pText) {
  std::ifstream in(strPath, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *pText = text.str();
  return true;
}

// N of "oemN.inf" (any case), or -1 for any other name.
long OemNumber(const std::string& strName) {
  // The shortest accepted name is "oem" plus one digit plus ".inf", which is 8 characters. For
  // example, "OEM12.Inf" has size 9, so the digits are substr(3, 2) = "12" and the result is 12.
  if (strName.size() < 8 || strncasecmp(strName.c_str(), "oem", 3) != 0 ||
      strcasecmp(strName.c_str() + strName.size() - 4, ".inf") != 0)
    return -1;
  std::string strDigits = strName.substr(3, strName.size() - 7);
  // At most five digits keeps strtol well inside long. "oem007.inf" still gives 7, the same N as
  // "oem7.inf".
  if (strDigits.empty() || strDigits.size() > 5) return -1;
  for (char c : strDigits)
    if (!isdigit((unsigned char)c)) return -1;
  return strtol(strDigits.c_str(), nullptr, 10);
}

// TRUE when a driver key of the tree names this INF as the one it came from.
bool InUseByDevices(const std::string& strName) {
  const char* pszClass = "SYSTEM\\CurrentControlSet\\Control\\Class";
  HKEY hClass = NULL;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, pszClass, 0, KEY_READ, &hClass) != ERROR_SUCCESS) return false;
  bool bUsed = false;
  char szClass[260], szInstance[260], szInf[MAX_PATH];
  // Walks two key levels, class keys and then the instance keys under each, and stops at the first
  // InfPath equal to the bare name, ignoring case. A subkey that will not open is skipped. An
  // enumeration failure, including running out of subkeys, ends that level.
  for (DWORD i = 0; !bUsed; ++i) {
    DWORD cch = sizeof(szClass);
    if (RegEnumKeyExA(hClass, i, szClass, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY hGuid = NULL;
    if (RegOpenKeyExA(hClass, szClass, 0, KEY_READ, &hGuid) != ERROR_SUCCESS) continue;
    for (DWORD j = 0; !bUsed; ++j) {
      cch = sizeof(szInstance);
      if (RegEnumKeyExA(hGuid, j, szInstance, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      HKEY hDriver = NULL;
      if (RegOpenKeyExA(hGuid, szInstance, 0, KEY_READ, &hDriver) != ERROR_SUCCESS) continue;
      // One byte is held back so the terminator written at szInf[cb] always fits, even for a value
      // stored without one.
      DWORD cb = sizeof(szInf) - 1;
      if (RegQueryValueExA(hDriver, "InfPath", nullptr, nullptr, reinterpret_cast<BYTE*>(szInf), &cb) ==
          ERROR_SUCCESS) {
        szInf[cb] = 0;
        bUsed = strcasecmp(szInf, strName.c_str()) == 0;
      }
      RegCloseKey(hDriver);
    }
    RegCloseKey(hGuid);
  }
  RegCloseKey(hClass);
  return bUsed;
}

}  // namespace
}  // namespace t32posix

using namespace t32posix;

extern "C" {

BOOL WINAPI SetupCopyOEMInfA(PCSTR SourceInfFileName, PCSTR OEMSourceMediaLocation, DWORD OEMSourceMediaType,
                             DWORD CopyStyle, PSTR DestinationInfFileName, DWORD DestinationInfFileNameSize,
                             PDWORD RequiredSize, PSTR* DestinationInfFileNameComponent) {
  // A buffer size without a buffer is refused. A null buffer with size 0 is a size query, and it
  // still goes on to install the copy.
  if (!SourceInfFileName || !*SourceInfFileName || OEMSourceMediaType > SPOST_PATH ||
      (DestinationInfFileName == nullptr && DestinationInfFileNameSize != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string strText;
  // Any failure to open the mapped path is reported as ERROR_FILE_NOT_FOUND.
  if (!ReadWhole(MapWindowsPath(SourceInfFileName), &strText)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  CInfFile inf;
  DWORD dwError = inf.Parse(strText, nullptr);
  // Parse errors pass through unchanged. A file that parses but is not Win4 style fails with
  // ERROR_WRONG_INF_STYLE.
  if (dwError == ERROR_SUCCESS && !inf.IsWin4Style()) dwError = ERROR_WRONG_INF_STYLE;
  if (dwError != ERROR_SUCCESS) {
    SetLastError(dwError);
    return FALSE;
  }
  // An identical copy already in the store is the one to name; otherwise the lowest free N.
  std::string strFolder = WindowsInfFolder();
  std::string strName;
  long nHighest = -1;
  std::vector<long> vTaken;
  // If the folder cannot be opened, nothing counts as taken and the name chosen is oem0.inf.
  if (DIR* dir = opendir(strFolder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      long n = OemNumber(entry->d_name);
      if (n < 0) continue;
      vTaken.push_back(n);
      nHighest = std::max(nHighest, n);
      std::string strOther;
      // The whole text must match exactly. Only the first identical copy in readdir order is
      // named.
      if (strName.empty() && ReadWhole(strFolder + "/" + entry->d_name, &strOther) && strOther == strText)
        strName = entry->d_name;
    }
    closedir(dir);
  }
  bool bExisting = !strName.empty();
  // Without SP_COPY_NOOVERWRITE, an identical copy is reported again and nothing is written.
  if (bExisting && (CopyStyle & SP_COPY_NOOVERWRITE)) {
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  if (!bExisting) {
    long n = 0;
    while (std::find(vTaken.begin(), vTaken.end(), n) != vTaken.end()) ++n;
    strName = "oem" + std::to_string(n) + ".inf";
  }
  // The name returned is the Windows form, not the local folder path.
  std::string strWindowsPath = "C:\\Windows\\inf\\" + strName;
  // For example, "C:\Windows\inf\oem2.inf" is 23 characters, so 24 are needed with the terminator.
  DWORD cchNeeded = (DWORD)strWindowsPath.size() + 1;
  // RequiredSize is set before the size check, so a caller whose buffer is too small learns the
  // size it needs.
  if (RequiredSize) *RequiredSize = cchNeeded;
  if (DestinationInfFileName && DestinationInfFileNameSize < cchNeeded) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (!bExisting) {
    std::ofstream out(strFolder + "/" + strName, std::ios::binary | std::ios::trunc);
    out << strText;
    if (!out.good()) {
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
  }
  if (DestinationInfFileName) {
    memcpy(DestinationInfFileName, strWindowsPath.c_str(), cchNeeded);
    // This points inside the caller's buffer, just past the last backslash, at offset 23 - 8 = 15
    // in the example above.
    if (DestinationInfFileNameComponent)
      *DestinationInfFileNameComponent = DestinationInfFileName + strWindowsPath.size() - strName.size();
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI SetupUninstallOEMInfA(PCSTR InfFileName, DWORD Flags, PVOID Reserved) {
  // Reserved must be null.
  if (!InfFileName || Reserved != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string strName = InfFileName;
  std::string strPath = WindowsInfFolder() + "/" + strName;
  // Only a bare oemN.inf name that exists directly in the INF folder qualifies. Any name with a
  // folder part is refused.
  if (strName.find_first_of("\\/") != std::string::npos || OemNumber(strName) < 0 ||
      access(strPath.c_str(), F_OK) != 0) {
    SetLastError(ERROR_NOT_AN_INSTALLED_OEM_INF);
    return FALSE;
  }
  // SUOI_FORCEDELETE skips the device check entirely.
  if (!(Flags & SUOI_FORCEDELETE) && InUseByDevices(strName)) {
    SetLastError(ERROR_INF_IN_USE_BY_DEVICES);
    return FALSE;
  }
  // The unlink results are not checked, so the call returns TRUE once the checks pass. OemNumber
  // guarantees ".inf" is the last four characters, so cutting four gives "oem2.pnf" from
  // "oem2.inf".
  unlink(strPath.c_str());
  // The precompiled form beside it goes too, where there is one.
  unlink((strPath.substr(0, strPath.size() - 4) + ".pnf").c_str());
  return TRUE;
}

}  // extern "C"
