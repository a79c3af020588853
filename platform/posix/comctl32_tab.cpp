// The tab control (SysTabControl32): titled tabs with one selection. TCM_SETCURSEL changes
// the selection quietly; a user's choice (a click on a tab, the arrow keys, or the
// user-input message t32ui sends) asks the parent first with TCN_SELCHANGING (a non-zero
// answer keeps the old tab) and then tells it with TCN_SELCHANGE, both by WM_NOTIFY.
// Outside button mode, TCM_SETCURFOCUS selects the tab as a user's choice does.
#include "user32_internal.h"

namespace t32posix {
namespace {

// Each tab is a fixed cell, kTabLength pixels along the strip and kTabThickness across it,
// starting 2 pixels in from the edge.
constexpr int kTabLength = 60;
constexpr int kTabThickness = 20;

// Runs fn on the window and its control state under the user lock, and returns -1 when hWnd names
// no local window.
template <typename F>
LRESULT WithState(HWND hWnd, F fn) {
  CUserLock lock(UserLock());
  CWindow* window = FindLocalWindow(hWnd);
  return window ? fn(*window, window->m_state) : -1;
}

// Computes cell i in client coordinates, with right and bottom exclusive. For a horizontal strip,
// tab 1 spans x 62..122 and y 2..22; with TCS_VERTICAL the two axes swap.
RECT ItemRect(DWORD dwStyle, int i) {
  if (dwStyle & TCS_VERTICAL) return RECT{2, 2 + i * kTabLength, 2 + kTabThickness, 2 + (i + 1) * kTabLength};
  return RECT{2 + i * kTabLength, 2, 2 + (i + 1) * kTabLength, 2 + kTabThickness};
}

// Reads the count and selection through messages and takes the lock only for the state change, so
// the parent's handlers for both notifications run without the lock held. An index out of range,
// or equal to the current selection, does nothing.
void UserSelect(HWND hWnd, int nIndex) {
  LRESULT count = SendMessageA(hWnd, TCM_GETITEMCOUNT, 0, 0);
  if (nIndex < 0 || nIndex >= count || nIndex == SendMessageA(hWnd, TCM_GETCURSEL, 0, 0)) return;
  if (NotifyParent(hWnd, TCN_SELCHANGING)) return;
  WithState(hWnd, [&](CWindow&, CControlState& s) -> LRESULT {
    s.m_nCurSel = s.m_nCurFocus = nIndex;
    return 0;
  });
  SnapshotChanged();
  NotifyParent(hWnd, TCN_SELCHANGE);
}

}  // namespace

LRESULT CALLBACK TabProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  switch (uMsg) {
    case TCM_INSERTITEMA: {
      const TCITEMA* item = reinterpret_cast<const TCITEMA*>(lParam);
      if (!item) return -1;
      result = WithState(hWnd, [&](CWindow&, CControlState& s) -> LRESULT {
        // A negative wParam inserts at the front and any index past the end appends. For example,
        // inserting at 7 into 3 tabs lands at 3, and 3 is returned.
        size_t at = std::min(static_cast<size_t>(static_cast<int>(wParam) < 0 ? 0 : wParam), s.m_vItems.size());
        s.m_vItems.insert(s.m_vItems.begin() + static_cast<long>(at),
                          (item->mask & TCIF_TEXT) && item->pszText ? item->pszText : "");
        s.m_vItemData.insert(s.m_vItemData.begin() + static_cast<long>(at), (item->mask & TCIF_PARAM) ? item->lParam : 0);
        if (s.m_vItems.size() == 1) {
          s.m_nCurSel = s.m_nCurFocus = 0;  // the first tab is selected at once
        } else {
          // Selection and focus at or after the insertion point move right by one so they keep
          // naming the same tab.
          if (s.m_nCurSel >= static_cast<int>(at)) ++s.m_nCurSel;
          if (s.m_nCurFocus >= static_cast<int>(at)) ++s.m_nCurFocus;
        }
        return static_cast<LRESULT>(at);
      });
      SnapshotChanged();
      return result;
    }
    case TCM_SETITEMA:
    case TCM_GETITEMA:
      return WithState(hWnd, [&](CWindow&, CControlState& s) -> LRESULT {
        TCITEMA* item = reinterpret_cast<TCITEMA*>(lParam);
        // wParam is unsigned, so a negative index wraps to a huge value and fails this check.
        if (!item || wParam >= s.m_vItems.size()) return FALSE;
        if (uMsg == TCM_SETITEMA) {
          if ((item->mask & TCIF_TEXT) && item->pszText) s.m_vItems[wParam] = item->pszText;
          if (item->mask & TCIF_PARAM) s.m_vItemData[wParam] = item->lParam;
        } else {
          // lstrcpynA copies at most cchTextMax - 1 characters and always terminates the buffer.
          if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0)
            lstrcpynA(item->pszText, s.m_vItems[wParam].c_str(), item->cchTextMax);
          if (item->mask & TCIF_PARAM) item->lParam = s.m_vItemData[wParam];
        }
        return TRUE;
      });
    case TCM_DELETEITEM:
      result = WithState(hWnd, [&](CWindow&, CControlState& s) -> LRESULT {
        if (wParam >= s.m_vItems.size()) return FALSE;
        s.m_vItems.erase(s.m_vItems.begin() + static_cast<long>(wParam));
        s.m_vItemData.erase(s.m_vItemData.begin() + static_cast<long>(wParam));
        int index = static_cast<int>(wParam);
        // Deleting the selected tab leaves no selection (-1) rather than choosing a neighbour; a
        // selection or focus on a later tab moves down by one.
        if (s.m_nCurSel == index) s.m_nCurSel = -1;
        else if (s.m_nCurSel > index) --s.m_nCurSel;
        if (s.m_nCurFocus == index) s.m_nCurFocus = -1;
        else if (s.m_nCurFocus > index) --s.m_nCurFocus;
        return TRUE;
      });
      SnapshotChanged();
      return result;
    case TCM_DELETEALLITEMS:
      WithState(hWnd, [](CWindow&, CControlState& s) -> LRESULT {
        s.m_vItems.clear();
        s.m_vItemData.clear();
        s.m_nCurSel = s.m_nCurFocus = -1;
        return 0;
      });
      SnapshotChanged();
      return TRUE;
    case TCM_GETITEMCOUNT:
      return WithState(hWnd, [](CWindow&, CControlState& s) { return static_cast<LRESULT>(s.m_vItems.size()); });
    case TCM_GETCURSEL:
      return WithState(hWnd, [](CWindow&, CControlState& s) { return static_cast<LRESULT>(s.m_nCurSel); });
    case TCM_GETCURFOCUS:
      return WithState(hWnd, [](CWindow&, CControlState& s) { return static_cast<LRESULT>(s.m_nCurFocus); });
    // Returns the previous selection, or -1 for an out-of-range index; no notification reaches the
    // parent.
    case TCM_SETCURSEL:
      result = WithState(hWnd, [&](CWindow&, CControlState& s) -> LRESULT {
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= static_cast<int>(s.m_vItems.size())) return -1;
        int old = s.m_nCurSel;
        s.m_nCurSel = s.m_nCurFocus = index;
        return old;
      });
      SnapshotChanged();
      return result;
    case TCM_SETCURFOCUS:
      // Without TCS_BUTTONS, focus and selection move together, so this goes through the notifying
      // path.
      if (!(GetWindowLongA(hWnd, GWL_STYLE) & TCS_BUTTONS)) {
        UserSelect(hWnd, static_cast<int>(wParam));
        return 0;
      }
      WithState(hWnd, [&](CWindow&, CControlState& s) -> LRESULT {
        // In button mode only the focus moves, and an out-of-range index is ignored.
        if (wParam < s.m_vItems.size()) s.m_nCurFocus = static_cast<int>(wParam);
        return 0;
      });
      return 0;
    case TCM_GETITEMRECT:
      return WithState(hWnd, [&](CWindow& window, CControlState& s) -> LRESULT {
        if (!lParam || wParam >= s.m_vItems.size()) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(window.m_dwStyle, static_cast<int>(wParam));
        return TRUE;
      });
    case WM_LBUTTONDOWN: {
      // Casting through SHORT makes points left of or above the client area negative, so they miss
      // every cell.
      POINT pt = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      DWORD dwStyle = static_cast<DWORD>(GetWindowLongA(hWnd, GWL_STYLE));
      int count = static_cast<int>(SendMessageA(hWnd, TCM_GETITEMCOUNT, 0, 0));
      // Cells never overlap, so at most one cell matches and UserSelect runs at most once.
      for (int i = 0; i < count; ++i) {
        RECT rc = ItemRect(dwStyle, i);
        if (pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom) UserSelect(hWnd, i);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      int nSel = static_cast<int>(SendMessageA(hWnd, TCM_GETCURSEL, 0, 0));
      // From no selection (-1), Right or Down selects tab 0. Left or Up needs nSel > 0, so it
      // never asks for -2.
      if (wParam == VK_RIGHT || wParam == VK_DOWN) UserSelect(hWnd, nSel + 1);
      if ((wParam == VK_LEFT || wParam == VK_UP) && nSel > 0) UserSelect(hWnd, nSel - 1);
      return 0;
    }
    case kUserInputMessage:
      if (wParam == kInputSelectItem) UserSelect(hWnd, static_cast<int>(lParam));
      return 0;
    // Claims the arrow keys and characters so that they arrive here as WM_KEYDOWN.
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

}  // namespace t32posix
