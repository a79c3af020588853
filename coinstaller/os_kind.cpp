/*
 * Turns the version fields into the classes the header lists: the outputs start as class 7 and
 * x86, and only recognised versions overwrite them.
 */
#include "coinstaller/os_kind.h"

namespace {
// Published values of the version and processor fields.
constexpr DWORD kPlatformNt = 2;       // VER_PLATFORM_WIN32_NT
constexpr BYTE kWorkstation = 1;       // VER_NT_WORKSTATION
constexpr WORD kArchitectureIa64 = 6;  // PROCESSOR_ARCHITECTURE_IA64
constexpr WORD kArchitectureAmd64 = 9; // PROCESSOR_ARCHITECTURE_AMD64
}  // namespace

HRESULT ClassifyWindowsVersion(const WindowsVersion& version, int* pnOsKind, BOOL* pbX86System) {
  *pnOsKind = kOsClassUnsupported;
  *pbX86System = TRUE;
  // Everything past this point returns S_OK, even a version left at class 7, such as 5.0 or 6.3.
  if (version.dwPlatformId != kPlatformNt || version.dwMajor <= 4) return E_FAIL;
  bool bWorkstation = version.bProductType == kWorkstation;
  // 5.x returns before the architecture check, so its x86 flag stays TRUE; a 5.2 server on AMD64
  // gives class 1.
  if (version.dwMajor == 5) {
    if (version.dwMinor == 1)
      *pnOsKind = 0;
    else if (version.dwMinor == 2)
      *pnOsKind = bWorkstation && version.wProcessorArchitecture == kArchitectureAmd64 ? 0 : 1;
    return S_OK;
  }
  if (version.dwMajor == 6) {
    switch (version.dwMinor) {
      case 0: *pnOsKind = bWorkstation ? 2 : 3; break;
      case 1: *pnOsKind = bWorkstation ? 4 : 5; break;
      case 2: *pnOsKind = bWorkstation ? 6 : 5; break;
      default: break;
    }
  }
  *pbX86System = !(version.wProcessorArchitecture == kArchitectureAmd64 ||
                   version.wProcessorArchitecture == kArchitectureIa64);
  return S_OK;
}
