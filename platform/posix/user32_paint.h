// Painting for Linux builds. Nothing is drawn and no window has an update region, so
// BeginPaint hands out a device context that draws nowhere, with the whole client area as
// the part to paint, and EndPaint has nothing to release.
#pragma once

#include "user32.h"

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

extern "C" {
// NULL with ERROR_INVALID_WINDOW_HANDLE for a window that does not exist or a NULL lpPaint.
HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
}
