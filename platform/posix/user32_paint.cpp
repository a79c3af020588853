#include "user32_paint.h"

#include <cstring>

#include "kernel32.h"

namespace {
// The one device context of the subset: drawing on it changes nothing.
HDC__ g_paintDC = {0};
}  // namespace

extern "C" HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (lpPaint == nullptr || !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::memset(lpPaint, 0, sizeof(*lpPaint));
  lpPaint->hdc = &g_paintDC;
  GetClientRect(hWnd, &lpPaint->rcPaint);
  return lpPaint->hdc;
}

extern "C" BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) { return TRUE; }
