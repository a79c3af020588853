// The module as RegSvr32 and COM use it: registration keys, unregistration, the unload
// rule and the class object, loaded through LoadLibraryA like any host loads it.
#include <gtest/gtest.h>

#include <string>

#include "common/registry_names.h"
#include "platform/win32.h"
#include "support/fresh_root.h"

namespace {

// Each export is looked up by name and cast to one of these two shapes; the register, unregister
// and unload exports all take no arguments and return an HRESULT.
typedef HRESULT(WINAPI* RegisterProc)();
typedef HRESULT(WINAPI* GetClassObjectProc)(REFCLSID, REFIID, void**);

#ifdef _WIN32
// The module is loaded by file name only, so the loader's normal search decides which copy is
// found.
const char kModule[] = "Ternix32ASIO.dll";
#else
const char kModule[] = "libTernix32ASIO.so";
#endif

// SetUp loads the module fresh for each test and TearDown frees it. Because m_root is a member, it
// is built before SetUp and destroyed only after TearDown has already called FreeLibrary.
class Registration : public ::testing::Test {
 protected:
  // An ASSERT here ends the test before its body runs, and the streamed GetLastError code explains
  // a load failure. The export check is all-or-nothing, so no test ever calls through a null
  // pointer.
  void SetUp() override {
    m_hModule = LoadLibraryA(kModule);
    ASSERT_NE(m_hModule, nullptr) << GetLastError();
    m_pfnRegister = reinterpret_cast<RegisterProc>(GetProcAddress(m_hModule, "DllRegisterServer"));
    m_pfnUnregister = reinterpret_cast<RegisterProc>(GetProcAddress(m_hModule, "DllUnregisterServer"));
    m_pfnCanUnload = reinterpret_cast<RegisterProc>(GetProcAddress(m_hModule, "DllCanUnloadNow"));
    m_pfnGetClassObject = reinterpret_cast<GetClassObjectProc>(GetProcAddress(m_hModule, "DllGetClassObject"));
    ASSERT_TRUE(m_pfnRegister && m_pfnUnregister && m_pfnCanUnload && m_pfnGetClassObject);
  }
  void TearDown() override {
    if (m_hModule) FreeLibrary(m_hModule);
  }

  // Value reports every failure as text starting with '<' ("<no key>", "<no value>", "<type N>"),
  // and this maps all of them to "". A braced CLSID starts with '{', so a real identifier is never
  // mistaken for a failure, and an empty value stays empty.
  static std::string RegisteredClsid() {
    const std::string text = Value(HKEY_LOCAL_MACHINE, t32::kAsioDriverKey, t32::kValueClsid);
    return text[0] == '<' ? "" : text;
  }
  // A registered value's text; every value the module writes is a REG_SZ string.
  static std::string Value(HKEY hRoot, const std::string& key, const char* name) {
    // Any open failure, not only a missing key, reads as "<no key>".
    HKEY hKey;
    if (RegOpenKeyExA(hRoot, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return "<no key>";
    char text[MAX_PATH] = {0};
    // The buffer is zeroed and one byte is held back, so a string stored without its terminator
    // still ends in a zero.
    DWORD cb = sizeof(text) - 1;
    DWORD type = REG_NONE;
    LONG status = RegQueryValueExA(hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &cb);
    RegCloseKey(hKey);
    if (status != ERROR_SUCCESS) return "<no value>";
    return type == REG_SZ ? text : "<type " + std::to_string(type) + ">";
  }
  // Only tests whether the key can be opened for reading; the handle is closed at once.
  static bool KeyExists(HKEY hRoot, const std::string& key) {
    HKEY hKey;
    if (RegOpenKeyExA(hRoot, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
    RegCloseKey(hKey);
    return true;
  }

  // Tests that write registry keys rely on this root, not on the machine's own keys.
  t32test::FreshRoot m_root;
  HMODULE m_hModule = nullptr;
  RegisterProc m_pfnRegister = nullptr;
  RegisterProc m_pfnUnregister = nullptr;
  RegisterProc m_pfnCanUnload = nullptr;
  GetClassObjectProc m_pfnGetClassObject = nullptr;
};

// 38 is the length of a braced GUID: 32 hex digits, 4 dashes and 2 braces. Each DllRegisterServer
// call writes a new CLSID under the driver key, and the driver value holds the module path. Only
// the class key of the last registration is removed later; the first one's key survives both the
// second registration and the unregistration.
TEST_F(Registration, EachRegistrationMakesANewClassAndUnregisterRemovesOnlyTheLast) {
  char modulePath[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(m_hModule, modulePath, MAX_PATH), 0u);
  ASSERT_EQ(m_pfnRegister(), S_OK);
  const std::string first = RegisteredClsid();
  ASSERT_EQ(first.size(), 38u);
  ASSERT_EQ(m_pfnRegister(), S_OK);
  const std::string second = RegisteredClsid();
  ASSERT_EQ(second.size(), 38u);
  EXPECT_NE(first, second);

  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, t32::kAsioDriverKey, t32::kValueDriver), modulePath);
  const std::string classKey = "CLSID\\" + second;
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, classKey, t32::kValueFriendlyName), "Ternix32");
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", nullptr), modulePath);
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", t32::kValueThreadingModel), "Apartment");
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + first));

  // The user's settings go with the registration.
  HKEY hUser;
  // A user settings key is created here only so that unregistration can be seen deleting it along
  // with the machine key.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, t32::kAsioDriverKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hUser,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(hUser);
  EXPECT_EQ(m_pfnUnregister(), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, classKey));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + first));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, t32::kAsioDriverKey));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, t32::kAsioDriverKey));
  // A second call finds no driver key and still reports S_OK.
  EXPECT_EQ(m_pfnUnregister(), S_OK);  // nothing registered: still S_OK
}

// The unload rule counts live objects and server locks. The outstanding factory reference alone
// gives S_FALSE. After LockServer(TRUE) and Release, the lock alone still gives S_FALSE. Only
// after LockServer(FALSE) and the last Release does it return S_OK again.
TEST_F(Registration, AnyClassIdentifierGivesAFactoryAndTheUnloadRuleFollowsTheCounts) {
  EXPECT_EQ(m_pfnCanUnload(), S_OK);
  // A random GUID shows that DllGetClassObject ignores which class is asked for.
  GUID never;
  CoCreateGuid(&never);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(m_pfnGetClassObject(never, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(m_pfnCanUnload(), S_FALSE);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(m_pfnCanUnload(), S_FALSE);  // the lock holds it, with no object alive
  // Without the device the factory makes nothing.
  void* driver = reinterpret_cast<void*>(1);
  ASSERT_EQ(m_pfnGetClassObject(never, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(factory->CreateInstance(nullptr, never, &driver), E_FAIL);
  factory->LockServer(FALSE);
  factory->Release();
  EXPECT_EQ(m_pfnCanUnload(), S_OK);

  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(m_pfnGetClassObject(never, IID_IUnknown, &other), S_OK);
  static_cast<IUnknown*>(other)->Release();
  // Asking for an interface other than IUnknown or IClassFactory fails with E_FAIL.
  EXPECT_EQ(m_pfnGetClassObject(never, never, &other), E_FAIL);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(m_pfnCanUnload(), S_OK);
}

}  // namespace
