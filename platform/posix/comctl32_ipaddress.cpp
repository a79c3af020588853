// The IP address control (SysIPAddress32): four fields that are either all blank or hold
// an address; its text is the address in dotted form.
#include <cstdio>

#include "user32_internal.h"

namespace t32posix {
namespace {

void SetAddress(HWND hWnd, DWORD dwAddress, bool bBlank) {
  {
    CUserLock lock(UserLock());
    CWindow* window = FindLocalWindow(hWnd);
    if (!window) return;
    window->m_state.m_dwAddress = bBlank ? 0 : dwAddress;
    window->m_state.m_bBlank = bBlank;
    char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", FIRST_IPADDRESS(dwAddress), SECOND_IPADDRESS(dwAddress),
                  THIRD_IPADDRESS(dwAddress), FOURTH_IPADDRESS(dwAddress));
    window->m_strText = bBlank ? "0.0.0.0" : text;
  }
  SnapshotChanged();
}

}  // namespace

LRESULT CALLBACK IpAddressProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      SetAddress(hWnd, 0, true);
      return 0;
    case IPM_SETADDRESS:
      SetAddress(hWnd, static_cast<DWORD>(lParam), false);
      return TRUE;
    case IPM_CLEARADDRESS:
      SetAddress(hWnd, 0, true);
      return 0;
    case IPM_GETADDRESS:
    case IPM_ISBLANK: {
      CUserLock lock(UserLock());
      CWindow* window = FindLocalWindow(hWnd);
      if (!window) return 0;
      if (uMsg == IPM_ISBLANK) return window->m_state.m_bBlank ? TRUE : FALSE;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = window->m_state.m_dwAddress;
      return window->m_state.m_bBlank ? 0 : 4;  // the number of fields that are not blank
    }
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

}  // namespace t32posix
