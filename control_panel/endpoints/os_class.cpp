// The operating-system class.
#include "control_panel/endpoints/endpoint_control.h"

namespace {

// The signature of GetNativeSystemInfo, which is looked up at run time so that a kernel32 without
// it falls back to GetSystemInfo.
typedef void(WINAPI* GetNativeSystemInfoProc)(LPSYSTEM_INFO);

}  // namespace

// Classes: 0 XP (and XP x64), 1 Server 2003, 2/3 Vista/Server 2008, 4/5 7/Server 2008 R2,
// 6/5 8/Server 2012, 7 anything else. Core Audio serves classes 2 to 6.
HRESULT EndpointControl::GetOsClass(int* pnOsClass, int* pnIs32BitOs) {
  // Once both pointers are valid, every later E_FAIL still leaves class 7 and 32-bit in the
  // outputs.
  if (pnOsClass == NULL || pnIs32BitOs == NULL) return E_FAIL;
  *pnIs32BitOs = 1;
  *pnOsClass = 7;
  OSVERSIONINFOEXA osvi;
  ZeroMemory(&osvi, sizeof(osvi));
  osvi.dwOSVersionInfoSize = sizeof(osvi);
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&osvi))) return E_FAIL;
  SYSTEM_INFO si;
  ZeroMemory(&si, sizeof(si));
  HMODULE hKernel = LoadLibraryA("kernel32.dll");
  GetNativeSystemInfoProc pfnNative =
      hKernel != NULL ? reinterpret_cast<GetNativeSystemInfoProc>(GetProcAddress(hKernel, "GetNativeSystemInfo")) : NULL;
  // Under WOW64, GetSystemInfo reports an x86 processor, while the native call reports the
  // machine's own architecture.
  if (pfnNative != NULL)
    pfnNative(&si);
  else
    GetSystemInfo(&si);
  if (hKernel != NULL) FreeLibrary(hKernel);
  // Non-NT platforms and NT 4 or older give E_FAIL, after the system info has already been read.
  if (osvi.dwPlatformId != VER_PLATFORM_WIN32_NT || osvi.dwMajorVersion <= 4) return E_FAIL;

  bool bWorkstation = osvi.wProductType == VER_NT_WORKSTATION;
  bool b64 = si.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
             si.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
  DWORD dwMajor = osvi.dwMajorVersion, dwMinor = osvi.dwMinorVersion;
  if (dwMajor == 5) {
    if (dwMinor == 1)
      *pnOsClass = 0;
    else if (dwMinor == 2)
      *pnOsClass = (bWorkstation && si.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) ? 0 : 1;
    else
      *pnOsClass = 7;
  } else if (dwMajor == 6) {
    if (dwMinor == 0)
      *pnOsClass = bWorkstation ? 2 : 3;
    else if (dwMinor == 1)
      *pnOsClass = bWorkstation ? 4 : 5;
    else if (dwMinor == 2)
      *pnOsClass = bWorkstation ? 6 : 5;
    else
      *pnOsClass = 7;
  } else {
    *pnOsClass = 7;
  }
  // Only version 6 and later can report a 64-bit OS, so 64-bit 5.x keeps 1. For example, 6.1
  // workstation on AMD64 gives class 4 and 0.
  if (dwMajor >= 6 && b64) *pnIs32BitOs = 0;
  return S_OK;
}
