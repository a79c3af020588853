// The trackbar (msctls_trackbar32): a position within a range. The program's TBM_SETPOS
// and TBM_SETRANGE change it quietly; a user's moves (keys, or a drag as t32ui makes one)
// change it and tell the parent with WM_VSCROLL (vertical) or WM_HSCROLL. A vertical
// trackbar has its minimum at the top: Up and Home move toward the minimum.
#include <algorithm>

#include "user32_internal.h"

namespace t32posix {
namespace {

template <typename F>
LRESULT WithState(HWND hWnd, F fn) {
  CUserLock lock(UserLock());
  CWindow* window = FindLocalWindow(hWnd);
  return window ? fn(*window, window->m_state) : 0;
}

void Clamp(CControlState& s) { s.m_nPos = std::min(std::max(s.m_nPos, s.m_nMin), s.m_nMax); }

void Scroll(HWND hWnd, WORD wCode, int nPos) {
  HWND hParent = GetParent(hWnd);
  if (!hParent) return;
  bool bVertical = (GetWindowLongA(hWnd, GWL_STYLE) & TBS_VERT) != 0;
  WORD wHigh = (wCode == TB_THUMBTRACK || wCode == TB_THUMBPOSITION) ? static_cast<WORD>(nPos) : 0;
  SendMessageA(hParent, bVertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(wCode, wHigh), reinterpret_cast<LPARAM>(hWnd));
}

// Moves by a key; returns false for keys the trackbar does not take.
bool KeyMove(HWND hWnd, WPARAM key) {
  WORD wCode;
  int nPos = static_cast<int>(WithState(hWnd, [&](CWindow&, CControlState& s) -> LRESULT {
    switch (key) {
      case VK_UP:
      case VK_LEFT: s.m_nPos -= s.m_nLine; wCode = TB_LINEUP; break;
      case VK_DOWN:
      case VK_RIGHT: s.m_nPos += s.m_nLine; wCode = TB_LINEDOWN; break;
      case VK_PRIOR: s.m_nPos -= s.m_nPage; wCode = TB_PAGEUP; break;
      case VK_NEXT: s.m_nPos += s.m_nPage; wCode = TB_PAGEDOWN; break;
      case VK_HOME: s.m_nPos = s.m_nMin; wCode = TB_TOP; break;
      case VK_END: s.m_nPos = s.m_nMax; wCode = TB_BOTTOM; break;
      default: wCode = 0xFFFF;
    }
    Clamp(s);
    return s.m_nPos;
  }));
  if (wCode == 0xFFFF) return false;
  SnapshotChanged();
  Scroll(hWnd, wCode, nPos);
  return true;
}

}  // namespace

LRESULT CALLBACK TrackbarProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  switch (uMsg) {
    case TBM_GETPOS:
      return WithState(hWnd, [](CWindow&, CControlState& s) { return static_cast<LRESULT>(s.m_nPos); });
    case TBM_GETRANGEMIN:
      return WithState(hWnd, [](CWindow&, CControlState& s) { return static_cast<LRESULT>(s.m_nMin); });
    case TBM_GETRANGEMAX:
      return WithState(hWnd, [](CWindow&, CControlState& s) { return static_cast<LRESULT>(s.m_nMax); });
    case TBM_SETPOS:
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
      WithState(hWnd, [&](CWindow&, CControlState& s) -> LRESULT {
        if (uMsg == TBM_SETPOS) s.m_nPos = static_cast<int>(lParam);
        if (uMsg == TBM_SETRANGE) {
          s.m_nMin = static_cast<SHORT>(LOWORD(lParam));
          s.m_nMax = static_cast<SHORT>(HIWORD(lParam));
        }
        if (uMsg == TBM_SETRANGEMIN) s.m_nMin = static_cast<int>(lParam);
        if (uMsg == TBM_SETRANGEMAX) s.m_nMax = static_cast<int>(lParam);
        if (s.m_nMax < s.m_nMin) s.m_nMax = s.m_nMin;
        Clamp(s);
        return 0;
      });
      SnapshotChanged();
      return 0;
    case TBM_SETPAGESIZE:
    case TBM_SETLINESIZE:
      return WithState(hWnd, [&](CWindow&, CControlState& s) -> LRESULT {
        int& size = uMsg == TBM_SETPAGESIZE ? s.m_nPage : s.m_nLine;
        int old = size;
        size = static_cast<int>(lParam);
        return old;
      });
    case TBM_GETPAGESIZE:
      return WithState(hWnd, [](CWindow&, CControlState& s) { return static_cast<LRESULT>(s.m_nPage); });
    case TBM_GETLINESIZE:
      return WithState(hWnd, [](CWindow&, CControlState& s) { return static_cast<LRESULT>(s.m_nLine); });
    case WM_KEYDOWN:
      KeyMove(hWnd, wParam);
      return 0;
    case WM_KEYUP:
      switch (wParam) {
        case VK_UP: case VK_DOWN: case VK_LEFT: case VK_RIGHT:
        case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
          Scroll(hWnd, TB_ENDTRACK, 0);
      }
      return 0;
    case kUserInputMessage:
      if (wParam != kInputMoveTo) return 0;
      // A drag of the thumb to a position: the parent hears it move, land and end.
      result = WithState(hWnd, [&](CWindow&, CControlState& s) -> LRESULT {
        s.m_nPos = static_cast<int>(lParam);
        Clamp(s);
        return s.m_nPos;
      });
      SnapshotChanged();
      Scroll(hWnd, TB_THUMBTRACK, static_cast<int>(result));
      Scroll(hWnd, TB_THUMBPOSITION, static_cast<int>(result));
      Scroll(hWnd, TB_ENDTRACK, 0);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

}  // namespace t32posix
