// The STATIC and EDIT classes: texts (and icons) that the program sets; nothing is drawn
// and nothing is typed, so both keep their text like any window.
#include "user32_internal.h"

namespace t32posix {

LRESULT CALLBACK StaticProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case STM_SETICON:
    case STM_GETICON: {
      CUserLock lock(UserLock());
      CWindow* window = FindLocalWindow(hWnd);
      if (!window) return 0;
      HICON hOld = window->m_state.m_hIcon;
      if (uMsg == STM_SETICON) window->m_state.m_hIcon = reinterpret_cast<HICON>(wParam);
      return reinterpret_cast<LRESULT>(hOld);
    }
    case WM_GETDLGCODE:
      return DLGC_STATIC;
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK EditProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_GETDLGCODE) return DLGC_WANTCHARS | DLGC_WANTARROWS;
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

}  // namespace t32posix
