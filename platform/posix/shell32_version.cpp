// "Shell32.dll" as a module programs load by name: LoadLibraryA("Shell32.dll") gives a
// built-in module whose DllGetVersion reports the shell of Windows 7 (6.1.7601).
#include "builtin_modules.h"
#include "shell32.h"

namespace {

HRESULT CALLBACK DllGetVersion(DLLVERSIONINFO* pdvi) {
  if (!pdvi) return E_POINTER;
  if (pdvi->cbSize < sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  pdvi->dwMajorVersion = 6;
  pdvi->dwMinorVersion = 1;
  pdvi->dwBuildNumber = 7601;
  pdvi->dwPlatformID = DLLVER_PLATFORM_NT;
  return S_OK;
}

const t32posix::BuiltinExport kShell32Exports[] = {
    {"DllGetVersion", reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&DllGetVersion))},
    {nullptr, nullptr},
};

// Registered when the subset loads, so the name resolves before anything asks for it.
struct CRegistration {
  CRegistration() { t32posix::RegisterBuiltinModule("shell32.dll", kShell32Exports); }
} g_registration;

}  // namespace
