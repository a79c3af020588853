#include "coinstaller/install_config.h"

#include <cstring>

#include "common/registry_names.h"
#include "common/text_copy.h"

namespace {

// Reads a string value of at most cbMax bytes, whatever its registry type, into pszOut
// (cchOut characters with the zero). FALSE when it cannot be read, is larger, or its text
// does not fit.
BOOL ReadText(LPCSTR pszKeyPath, LPCSTR pszName, char* pszOut, size_t cchOut, DWORD cbMax) {
  pszOut[0] = 0;
  if (cbMax > kMaxHwIdListBytes) return FALSE;
  HKEY hKey = NULL;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, pszKeyPath, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return FALSE;
  char szValue[kMaxHwIdListBytes + 1];
  DWORD cb = cbMax;
  LONG lResult = RegQueryValueExA(hKey, pszName, NULL, NULL, reinterpret_cast<BYTE*>(szValue), &cb);
  RegCloseKey(hKey);
  if (lResult != ERROR_SUCCESS || cb > cbMax) return FALSE;
  szValue[cb] = 0;
  size_t cch = strlen(szValue);
  if (cch >= cchOut) return FALSE;
  memcpy(pszOut, szValue, cch + 1);
  return TRUE;
}

BOOL ReadDword(LPCSTR pszKeyPath, LPCSTR pszName, DWORD* pdw) {
  HKEY hKey = NULL;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, pszKeyPath, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return FALSE;
  DWORD dw = 0, dwType = 0, cb = sizeof(dw);
  LONG lResult = RegQueryValueExA(hKey, pszName, NULL, &dwType, reinterpret_cast<BYTE*>(&dw), &cb);
  RegCloseKey(hKey);
  // A flag word of another type or size is not a flag word.
  if (lResult != ERROR_SUCCESS || dwType != REG_DWORD || cb != sizeof(dw)) return FALSE;
  *pdw = dw;
  return TRUE;
}

// A string value by the two-key rule: the twin only when the key fails and the value is
// required. FALSE when a required value is missing from both.
BOOL ReadOptionalText(LPCSTR pszName, BOOL bRequired, char* pszOut) {
  if (ReadText(t32::kPackageKey, pszName, pszOut, kMaxText, kMaxText)) return TRUE;
  if (!bRequired) return TRUE;
  return ReadText(t32::kPackageKeyWow64, pszName, pszOut, kMaxText, kMaxText);
}

BOOL ReadOptionalList(LPCSTR pszName, BOOL bRequired, ListEntries* pEntries, int* pnCount, DWORD cbMax) {
  if (SUCCEEDED(ReadListValue(t32::kPackageKey, pszName, pEntries, pnCount, cbMax))) return TRUE;
  if (!bRequired) return TRUE;
  return SUCCEEDED(ReadListValue(t32::kPackageKeyWow64, pszName, pEntries, pnCount, cbMax));
}

}  // namespace

HRESULT ReadListValue(LPCSTR pszKeyPath, LPCSTR pszValueName, ListEntries* pEntries, int* pnCount,
                      DWORD cbMaxValue) {
  if (pnCount) *pnCount = 0;
  if (!pszKeyPath || !pszValueName || !pEntries || !pnCount || cbMaxValue == 0 ||
      cbMaxValue > kMaxHwIdListBytes)
    return E_FAIL;
  char szValue[kMaxHwIdListBytes + 1];
  if (!ReadText(pszKeyPath, pszValueName, szValue, sizeof(szValue), cbMaxValue)) return E_FAIL;
  int nCount = 0;
  size_t nEnd = strlen(szValue);
  for (;;) {
    size_t nStart = nEnd;
    while (nStart > 0 && szValue[nStart - 1] != ';') --nStart;
    if (nEnd - nStart >= (size_t)kMaxText) {
      // An entry that does not fit is refused, not cut: a shortened ID or file name
      // would name something else.
      memset(*pEntries, 0, sizeof(*pEntries));
      return E_FAIL;
    }
    if (nCount < kMaxListEntries) {
      memcpy((*pEntries)[nCount], szValue + nStart, nEnd - nStart);
      (*pEntries)[nCount][nEnd - nStart] = 0;
      ++nCount;
    }
    if (nStart == 0) break;
    nEnd = nStart - 1;
  }
  *pnCount = nCount;
  return S_OK;
}

BOOL IsRemovalCommandLine(LPCSTR pszCommandLine) {
  if (!pszCommandLine) return FALSE;
  // The command line is looked at in a 260-character buffer, as far as it fits.
  char szLine[kMaxText];
  t32::CopyText(szLine, sizeof(szLine), pszCommandLine);
  for (char* p = szLine; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
  return strstr(szLine, "/U") != NULL;
}

CInstallConfig::CInstallConfig() { memset(this, 0, sizeof(*this)); }

HRESULT CInstallConfig::Read() {
  if (!ReadText(t32::kPackageKey, "InstallPath", m_szInstallPath, kMaxText, kMaxText) &&
      !ReadText(t32::kPackageKeyWow64, "InstallPath", m_szInstallPath, kMaxText, kMaxText))
    return E_FAIL;
  if (!ReadDword(t32::kPackageKey, "CoInstallFlags", &m_dwFlags) && !ReadDword(t32::kPackageKeyWow64, "CoInstallFlags", &m_dwFlags))
    return E_FAIL;
  DWORD dwSteps = m_dwFlags & 0xFF;
  BOOL bPackage = (dwSteps & kStepDriverPackage) != 0;
  if (!ReadOptionalList("UsbAudioHwID", bPackage, &m_aszHwIds, &m_nHwIds, kMaxHwIdListBytes) ||
      !ReadOptionalList("AudioDrvSrvName", bPackage, &m_aszSections, &m_nSections, kMaxText) ||
      !ReadOptionalList("DrvInfFileName", bPackage, &m_aszInfNames, &m_nInfNames, kMaxText) ||
      !ReadOptionalList("DrvSysFileName", bPackage, &m_aszSysNames, &m_nSysNames, kMaxText) ||
      !ReadOptionalText("AsioDllFileName", (dwSteps & kStepAsioDriver) != 0, m_szAsioDll) ||
      !ReadOptionalText("AcplExecFileName", (dwSteps & (kStepLogonEntry | kStepPanel)) != 0, m_szPanelExe) ||
      !ReadOptionalText("AutoRunRegKeyName", (dwSteps & kStepLogonEntry) != 0, m_szAutoRunName))
    return E_FAIL;
  if (bPackage && (m_nSections != m_nHwIds || m_nInfNames != m_nHwIds)) return E_FAIL;
  return S_OK;
}

void WriteCoInstallStatus() {
  const DWORD dwStatus = kCoInstallDone;
  LPCSTR apszKeys[] = {t32::kPackageKey, t32::kPackageKeyWow64};
  for (LPCSTR pszKey : apszKeys) {
    HKEY hKey = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) continue;
    LONG lResult =
        RegSetValueExA(hKey, t32::kValueCoInstallStatus, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwStatus), sizeof(dwStatus));
    RegCloseKey(hKey);
    if (lResult == ERROR_SUCCESS) return;
  }
}
