// Windows version classes from what GetVersionExA and the processor report.
#include <gtest/gtest.h>

#include "coinstaller/os_kind.h"

namespace {

TEST(OsKind, ClassifiesEveryVersionAndProcessor) {
  constexpr WORD kX86 = PROCESSOR_ARCHITECTURE_INTEL, kAmd64 = PROCESSOR_ARCHITECTURE_AMD64,
                 kIa64 = PROCESSOR_ARCHITECTURE_IA64;
  constexpr BYTE kWorkstation = VER_NT_WORKSTATION, kServer = VER_NT_SERVER, kDc = VER_NT_DOMAIN_CONTROLLER;
  struct Case {
    DWORD dwPlatform, dwMajor, dwMinor;
    BYTE bProduct;
    WORD wArchitecture;
    HRESULT hr;
    int nKind;
    BOOL bX86;
  } cases[] = {
      {VER_PLATFORM_WIN32_NT, 5, 1, kWorkstation, kX86, S_OK, 0, TRUE},       // XP
      {VER_PLATFORM_WIN32_NT, 5, 2, kWorkstation, kAmd64, S_OK, 0, TRUE},     // XP x64 keeps x86
      {VER_PLATFORM_WIN32_NT, 5, 2, kServer, kAmd64, S_OK, 1, TRUE},          // Server 2003 x64
      {VER_PLATFORM_WIN32_NT, 5, 2, kWorkstation, kX86, S_OK, 1, TRUE},
      {VER_PLATFORM_WIN32_NT, 5, 0, kWorkstation, kX86, S_OK, 7, TRUE},       // 2000
      {VER_PLATFORM_WIN32_NT, 6, 0, kWorkstation, kAmd64, S_OK, 2, FALSE},    // Vista x64
      {VER_PLATFORM_WIN32_NT, 6, 0, kServer, kX86, S_OK, 3, TRUE},
      {VER_PLATFORM_WIN32_NT, 6, 1, kWorkstation, kAmd64, S_OK, 4, FALSE},    // 7 x64
      {VER_PLATFORM_WIN32_NT, 6, 1, kWorkstation, kX86, S_OK, 4, TRUE},
      {VER_PLATFORM_WIN32_NT, 6, 1, kDc, kIa64, S_OK, 5, FALSE},
      {VER_PLATFORM_WIN32_NT, 6, 2, kWorkstation, kAmd64, S_OK, 6, FALSE},
      {VER_PLATFORM_WIN32_NT, 6, 2, kServer, kAmd64, S_OK, 5, FALSE},
      {VER_PLATFORM_WIN32_NT, 6, 3, kWorkstation, kAmd64, S_OK, 7, FALSE},
      {VER_PLATFORM_WIN32_NT, 10, 0, kWorkstation, kAmd64, S_OK, 7, FALSE},
      {VER_PLATFORM_WIN32_NT, 4, 0, kWorkstation, kX86, E_FAIL, 7, TRUE},
      {VER_PLATFORM_WIN32_WINDOWS, 6, 1, kWorkstation, kX86, E_FAIL, 7, TRUE},
  };
  for (const Case& c : cases) {
    OSVERSIONINFOEXA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    version.dwPlatformId = c.dwPlatform;
    version.dwMajorVersion = c.dwMajor;
    version.dwMinorVersion = c.dwMinor;
    version.wProductType = c.bProduct;
    int nKind = -1;
    BOOL bX86 = -1;
    EXPECT_EQ(ClassifyWindowsVersion(version, c.wArchitecture, &nKind, &bX86), c.hr) << c.dwMajor << "." << c.dwMinor;
    EXPECT_EQ(nKind, c.nKind) << c.dwMajor << "." << c.dwMinor << " product " << (int)c.bProduct;
    EXPECT_EQ(bX86, c.bX86) << c.dwMajor << "." << c.dwMinor << " architecture " << c.wArchitecture;
  }
}

}  // namespace
