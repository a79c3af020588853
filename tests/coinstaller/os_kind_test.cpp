// Windows version classes from what GetVersionExA and the processor report.
#include <gtest/gtest.h>

#include "coinstaller/os_kind.h"

namespace {

// nKind and bX86 start at -1, so every case shows that both outputs are written, failures
// included.
TEST(OsKind, ClassifiesEveryVersionAndProcessor) {
  // PROCESSOR_ARCHITECTURE_INTEL, _AMD64, _IA64; VER_NT_WORKSTATION, _DOMAIN_CONTROLLER, _SERVER.
  constexpr WORD kX86 = 0, kAmd64 = 9, kIa64 = 6;
  constexpr BYTE kWorkstation = 1, kDc = 2, kServer = 3;
  constexpr DWORD kNt = 2, kWin9x = 1;
  // Failing cases (NT 4.0, a 9x platform) still give class 7 and TRUE for x86, and 5.0, 6.3 and
  // 10.0 succeed with class 7. 5.2 on AMD64 keeps the x86 flag; from 6.0 on, AMD64 and IA64 clear
  // it.
  struct Case {
    DWORD dwPlatform, dwMajor, dwMinor;
    BYTE bProduct;
    WORD wArchitecture;
    HRESULT hr;
    int nKind;
    BOOL bX86;
  } cases[] = {
      {kNt, 5, 1, kWorkstation, kX86, S_OK, 0, TRUE},       // XP
      {kNt, 5, 2, kWorkstation, kAmd64, S_OK, 0, TRUE},     // XP x64 keeps x86
      {kNt, 5, 2, kServer, kAmd64, S_OK, 1, TRUE},          // Server 2003 x64
      {kNt, 5, 2, kWorkstation, kX86, S_OK, 1, TRUE},
      {kNt, 5, 0, kWorkstation, kX86, S_OK, 7, TRUE},       // 2000
      {kNt, 6, 0, kWorkstation, kAmd64, S_OK, 2, FALSE},    // Vista x64
      {kNt, 6, 0, kServer, kX86, S_OK, 3, TRUE},
      {kNt, 6, 1, kWorkstation, kAmd64, S_OK, 4, FALSE},    // 7 x64
      {kNt, 6, 1, kWorkstation, kX86, S_OK, 4, TRUE},
      {kNt, 6, 1, kDc, kIa64, S_OK, 5, FALSE},
      {kNt, 6, 2, kWorkstation, kAmd64, S_OK, 6, FALSE},
      {kNt, 6, 2, kServer, kAmd64, S_OK, 5, FALSE},
      {kNt, 6, 3, kWorkstation, kAmd64, S_OK, 7, FALSE},
      {kNt, 10, 0, kWorkstation, kAmd64, S_OK, 7, FALSE},
      {kNt, 4, 0, kWorkstation, kX86, E_FAIL, 7, TRUE},
      {kWin9x, 6, 1, kWorkstation, kX86, E_FAIL, 7, TRUE},
  };
  for (const Case& c : cases) {
    WindowsVersion version = {c.dwPlatform, c.dwMajor, c.dwMinor, c.bProduct, c.wArchitecture};
    int nKind = -1;
    BOOL bX86 = -1;
    EXPECT_EQ(ClassifyWindowsVersion(version, &nKind, &bX86), c.hr) << c.dwMajor << "." << c.dwMinor;
    EXPECT_EQ(nKind, c.nKind) << c.dwMajor << "." << c.dwMinor << " product " << (int)c.bProduct;
    EXPECT_EQ(bX86, c.bX86) << c.dwMajor << "." << c.dwMinor << " architecture " << c.wArchitecture;
  }
}

}  // namespace
