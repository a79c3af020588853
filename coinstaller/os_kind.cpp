#include "coinstaller/os_kind.h"

HRESULT ClassifyWindowsVersion(const OSVERSIONINFOEXA& version, WORD wProcessorArchitecture, int* pnOsKind,
                               BOOL* pbX86System) {
  *pnOsKind = kOsClassUnsupported;
  *pbX86System = TRUE;
  if (version.dwPlatformId != VER_PLATFORM_WIN32_NT || version.dwMajorVersion <= 4) return E_FAIL;
  BOOL bWorkstation = version.wProductType == VER_NT_WORKSTATION;
  if (version.dwMajorVersion == 5) {
    if (version.dwMinorVersion == 1)
      *pnOsKind = 0;
    else if (version.dwMinorVersion == 2)
      *pnOsKind = bWorkstation && wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? 0 : 1;
    return S_OK;
  }
  if (version.dwMajorVersion == 6) {
    switch (version.dwMinorVersion) {
      case 0: *pnOsKind = bWorkstation ? 2 : 3; break;
      case 1: *pnOsKind = bWorkstation ? 4 : 5; break;
      case 2: *pnOsKind = bWorkstation ? 6 : 5; break;
      default: break;
    }
  }
  *pbX86System = !(wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                   wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64);
  return S_OK;
}
