// In-process activation as COM performs it: the class's InprocServer32 key names the
// module, LoadLibraryA loads it (running its DllMain), and its DllGetClassObject gives
// the factory. Modules stay loaded for the life of the process, as COM keeps them until
// CoFreeUnusedLibraries, which the system never calls.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "advapi32.h"
#include "builtin_modules.h"
#include "kernel32.h"
#include "ole32.h"

namespace t32posix {
bool ComInitializedOnThisThread();  // ole32.cpp
}

namespace {

struct CBuiltinClass {
  CLSID clsid;
  std::string strModule;
};

// Module names registered in-process for a CLSID; ModuleOfClass consults them before the registry.
struct CBuiltinClasses {
  std::mutex m_lock;
  std::vector<CBuiltinClass> m_vClasses;
};

CBuiltinClasses& BuiltinClasses() {
  // It is allocated once and never deleted, so it is not destroyed with the other statics at exit.
  static CBuiltinClasses* classes = new CBuiltinClasses;
  return *classes;
}

bool BuiltinModuleOfClass(REFCLSID rclsid, char* pszPath, DWORD cbPath) {
  CBuiltinClasses& classes = BuiltinClasses();
  std::lock_guard<std::mutex> guard(classes.m_lock);
  for (const CBuiltinClass& c : classes.m_vClasses)
    if (c.clsid == rclsid && c.strModule.size() < cbPath) {
      std::memcpy(pszPath, c.strModule.c_str(), c.strModule.size() + 1);
      return true;
    }
  return false;
}

HRESULT ModuleOfClass(REFCLSID rclsid, char* pszPath, DWORD cbPath) {
  if (BuiltinModuleOfClass(rclsid, pszPath, cbPath)) return S_OK;
  // A GUID in braces is 38 characters plus the terminator. The key name "CLSID\" + 38 +
  // "\InprocServer32" needs 60 of the 64 characters.
  WCHAR text[39];
  if (!StringFromGUID2(rclsid, text, 39)) return REGDB_E_CLASSNOTREG;
  WCHAR keyName[64] = L"CLSID\\";
  std::wcscat(keyName, text);
  std::wcscat(keyName, L"\\InprocServer32");
  HKEY hKey;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
  // One byte is held back so that a value stored without a terminator can still be terminated at
  // pszPath[cb].
  DWORD cb = cbPath - 1;
  DWORD type = 0;
  // A null value name reads the key's default value, which holds the module path.
  LONG status = RegQueryValueExA(hKey, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(pszPath), &cb);
  RegCloseKey(hKey);
  // An empty value, or one of a non-string type, counts as not registered.
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || cb == 0) return REGDB_E_CLASSNOTREG;
  pszPath[cb] = 0;
  return S_OK;
}

}  // namespace

namespace t32posix {

// Registering the same CLSID again replaces its module name instead of adding a second entry.
void RegisterBuiltinClass(REFCLSID rclsid, const char* pszModuleName) {
  CBuiltinClasses& classes = BuiltinClasses();
  std::lock_guard<std::mutex> guard(classes.m_lock);
  for (CBuiltinClass& c : classes.m_vClasses)
    if (c.clsid == rclsid) {
      c.strModule = pszModuleName;
      return;
    }
  classes.m_vClasses.push_back({rclsid, pszModuleName});
}

}  // namespace t32posix

extern "C" {

HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!t32posix::ComInitializedOnThisThread()) return CO_E_NOTINITIALIZED;
  // Only in-process servers are handled; any other context reports the class as not registered.
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  char path[MAX_PATH + 1];
  HRESULT hr = ModuleOfClass(rclsid, path, sizeof(path));
  if (FAILED(hr)) return hr;
  HMODULE module = LoadLibraryA(path);
  if (!module) return REGDB_E_CLASSNOTREG;
  auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (!getClassObject) return REGDB_E_CLASSNOTREG;
  return getClassObject(rclsid, riid, ppv);
}

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  // Unlike CoGetClassObject, a null ppv gives E_POINTER here.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  // The factory is released whether CreateInstance succeeded or not; only the instance goes back
  // to the caller.
  factory->Release();
  return hr;
}

}  // extern "C"
