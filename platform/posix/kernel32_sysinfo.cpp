// Processor and version information. The Windows machine this subset pretends to be is a
// setting of the root folder, kept in its registry (see SimulatedWindows in test_hooks.h),
// so tests and tools choose the version and processor the programs see.
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "advapi32.h"
#include "builtin_modules.h"
#include "kernel32.h"
#include "test_hooks.h"

namespace t32posix {
namespace {

// Registry key under HKEY_LOCAL_MACHINE that holds the simulated machine. Each value is a
// REG_DWORD named after a SimulatedWindows field.
const char kVersionKey[] = "SOFTWARE\\T32Posix\\SimulatedWindows";

// Returns the stored value only when the query succeeds, its type is REG_DWORD and exactly four
// bytes come back. A missing, string or wrong-sized value yields dwDefault, so each value falls
// back on its own.
DWORD ReadDword(HKEY h, const char* pszName, DWORD dwDefault) {
  DWORD dw = 0, dwType = 0, cb = sizeof(dw);
  if (RegQueryValueExA(h, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(&dw), &cb) != ERROR_SUCCESS ||
      dwType != REG_DWORD || cb != sizeof(dw))
    return dwDefault;
  return dw;
}

void WriteDword(HKEY h, const char* pszName, DWORD dw) {
  RegSetValueExA(h, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), sizeof(dw));
}

void FillSystemInfo(LPSYSTEM_INFO lpSystemInfo, WORD wArchitecture) {
  // Zeroing first leaves every field not set below at 0.
  std::memset(lpSystemInfo, 0, sizeof(*lpSystemInfo));
  lpSystemInfo->wProcessorArchitecture = wArchitecture;
  lpSystemInfo->dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
  lpSystemInfo->dwAllocationGranularity = 65536;
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on error; one processor is reported then, so the mask below is never 0.
  lpSystemInfo->dwNumberOfProcessors = n > 0 ? static_cast<DWORD>(n) : 1;
  // One bit per processor: 4 processors give (1 << 4) - 1 = 0xF. At the full bit width of
  // DWORD_PTR all bits are set, since shifting by the full width is undefined.
  lpSystemInfo->dwActiveProcessorMask =
      lpSystemInfo->dwNumberOfProcessors >= sizeof(DWORD_PTR) * 8 ? ~DWORD_PTR(0)
                                                                  : (DWORD_PTR(1) << lpSystemInfo->dwNumberOfProcessors) - 1;
}

}  // namespace

// Starts from the SimulatedWindows defaults, which are returned unchanged when the key cannot be
// opened.
SimulatedWindows ReadSimulatedWindows() {
  SimulatedWindows win;
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVersionKey, 0, KEY_READ, &h) != ERROR_SUCCESS) return win;
  win.dwMajor = ReadDword(h, "Major", win.dwMajor);
  win.dwMinor = ReadDword(h, "Minor", win.dwMinor);
  win.dwBuild = ReadDword(h, "Build", win.dwBuild);
  win.dwPlatformId = ReadDword(h, "PlatformId", win.dwPlatformId);
  // Stored DWORDs are narrowed to the field's width, so a stored 0x101 reads as ProductType 1.
  win.bProductType = static_cast<BYTE>(ReadDword(h, "ProductType", win.bProductType));
  win.wArchitecture = static_cast<WORD>(ReadDword(h, "ProcessorArchitecture", win.wArchitecture));
  win.wServicePackMajor = static_cast<WORD>(ReadDword(h, "ServicePackMajor", win.wServicePackMajor));
  // Any nonzero stored value reads back as true.
  win.bManifestClaimsLatest = ReadDword(h, "ManifestClaimsLatest", win.bManifestClaimsLatest ? 1 : 0) != 0;
  RegCloseKey(h);
  return win;
}

bool WriteSimulatedWindows(const SimulatedWindows& win) {
  HKEY h = nullptr;
  // Creates the key if it is absent; false only when it can be neither opened nor created.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kVersionKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return false;
  WriteDword(h, "Major", win.dwMajor);
  WriteDword(h, "Minor", win.dwMinor);
  WriteDword(h, "Build", win.dwBuild);
  WriteDword(h, "PlatformId", win.dwPlatformId);
  WriteDword(h, "ProductType", win.bProductType);
  WriteDword(h, "ProcessorArchitecture", win.wArchitecture);
  WriteDword(h, "ServicePackMajor", win.wServicePackMajor);
  WriteDword(h, "ManifestClaimsLatest", win.bManifestClaimsLatest ? 1 : 0);
  RegCloseKey(h);
  return true;
}

}  // namespace t32posix

using namespace t32posix;

extern "C" {

void WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
  if (!lpSystemInfo) return;
  // Reports the architecture this build runs as, AMD64 for 8-byte pointers and INTEL otherwise.
  // GetNativeSystemInfo reports the simulated one instead.
  FillSystemInfo(lpSystemInfo, sizeof(void*) == 8 ? PROCESSOR_ARCHITECTURE_AMD64 : PROCESSOR_ARCHITECTURE_INTEL);
}

void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
  if (!lpSystemInfo) return;
  FillSystemInfo(lpSystemInfo, ReadSimulatedWindows().wArchitecture);
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
  if (!lpVersionInformation) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  DWORD cb = lpVersionInformation->dwOSVersionInfoSize;
  // The caller must set the size field to the plain or extended structure's size.
  if (cb != sizeof(OSVERSIONINFOA) && cb != sizeof(OSVERSIONINFOEXA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  SimulatedWindows win = ReadSimulatedWindows();
  bool bLater = win.dwMajor > 6 || (win.dwMajor == 6 && win.dwMinor >= 3);
  // Unless the manifest claims the latest version, an NT version of 6.3 or above reads as 6.2
  // build 9200 with no service pack. A simulated 10.0.19045 thus reads as 6.2.9200.
  if (win.dwPlatformId == VER_PLATFORM_WIN32_NT && bLater && !win.bManifestClaimsLatest) {
    win.dwMajor = 6;
    win.dwMinor = 2;
    win.dwBuild = 9200;
    win.wServicePackMajor = 0;
  }
  // Clears everything after the size field, up to the declared size, so szCSDVersion stays empty
  // without a service pack.
  std::memset(reinterpret_cast<BYTE*>(lpVersionInformation) + sizeof(DWORD), 0, cb - sizeof(DWORD));
  lpVersionInformation->dwMajorVersion = win.dwMajor;
  lpVersionInformation->dwMinorVersion = win.dwMinor;
  lpVersionInformation->dwBuildNumber = win.dwBuild;
  lpVersionInformation->dwPlatformId = win.dwPlatformId;
  // A service pack of 2 gives "Service Pack 2".
  if (win.wServicePackMajor)
    std::snprintf(lpVersionInformation->szCSDVersion, sizeof(lpVersionInformation->szCSDVersion), "Service Pack %u",
                  static_cast<unsigned>(win.wServicePackMajor));
  // The extended fields are written only when the caller declared the extended size.
  if (cb == sizeof(OSVERSIONINFOEXA)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(lpVersionInformation);
    ex->wServicePackMajor = win.wServicePackMajor;
    ex->wProductType = win.bProductType;
  }
  return TRUE;
}

}  // extern "C"

namespace {

// "kernel32.dll" by name, for code that looks its functions up at run time.
const BuiltinExport kKernel32Exports[] = {
    {"GetSystemInfo", reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&GetSystemInfo))},
    {"GetNativeSystemInfo", reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&GetNativeSystemInfo))},
    {"GetVersionExA", reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&GetVersionExA))},
    {nullptr, nullptr},
};

// Its constructor registers the export table under "kernel32.dll" when this file's static objects
// are initialized.
struct CRegistrar {
  CRegistrar() { RegisterBuiltinModule("kernel32.dll", kKernel32Exports); }
} g_registrar;

}  // namespace
