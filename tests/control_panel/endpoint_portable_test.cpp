// What EndpointControl does on any system, also on Windows (under Wine): it classifies the
// system, reaches the device enumerator, and finds no Ternix-32 where there is none.
#include <gtest/gtest.h>

#include "control_panel/endpoints/endpoint_control.h"
#include "platform/win32.h"
#include "support/fresh_root.h"

namespace {

TEST(EndpointPortableTest, ClassifiesAndFindsNoDeviceWhereThereIsNone) {
  [[maybe_unused]] t32test::FreshRoot root;
  int nClass = -1, nIs32 = -1;
  ASSERT_EQ(EndpointControl::GetOsClass(&nClass, &nIs32), S_OK);
  EXPECT_GE(nClass, 0);
  EXPECT_LE(nClass, 7);
  if (sizeof(void*) == 8) {
    EXPECT_EQ(nIs32, 0);  // a 64-bit program runs on a 64-bit system
  }

  EndpointControl control(NULL);
  EXPECT_EQ(control.OsClass(), nClass);
  ASSERT_NE(control.GetPlayer(), nullptr);
  bool bCoreAudio = nClass >= 2 && nClass <= 6;
  if (bCoreAudio) {
    EXPECT_NE(control.GetPlayer()->Enumerator(), nullptr);
  }
  BOOL r = 9, c = 9, a = 9;
  HRESULT hr = control.Init(0x3A2C, 0x0320, 1, &r, &c, &a);
  EXPECT_EQ(hr, bCoreAudio ? E_FAIL : S_OK);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(a, bCoreAudio ? 0 : 1);
  WORD w;
  DWORD dw;
  EXPECT_EQ(control.GetRenderFormat(&w, &dw, &w, &dw), E_FAIL);
  DWORD adw[4] = {9, 9, 9, 9};
  EXPECT_EQ(control.ProbeDeviceFormats(0x3A2C, 0x0320, &adw[0], &adw[1], &adw[2], &adw[3]), S_OK);
  EXPECT_EQ(adw[0] | adw[1] | adw[2] | adw[3], 0u);
}

TEST(EndpointPortableTest, VersionQueriesCheckTheirSize) {
  OSVERSIONINFOA osvi;
  ZeroMemory(&osvi, sizeof(osvi));
  osvi.dwOSVersionInfoSize = sizeof(osvi) - 1;
  EXPECT_FALSE(GetVersionExA(&osvi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  osvi.dwOSVersionInfoSize = sizeof(osvi);
  ASSERT_TRUE(GetVersionExA(&osvi));
  EXPECT_EQ(osvi.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  // Programs that claim no later Windows see at most 6.2.
  EXPECT_TRUE(osvi.dwMajorVersion < 6 || (osvi.dwMajorVersion == 6 && osvi.dwMinorVersion <= 2));
}

}  // namespace
