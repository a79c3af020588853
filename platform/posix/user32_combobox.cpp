// The COMBOBOX class: a list of texts with item data and one selection. The program's
// CB_SETCURSEL changes the selection quietly; a user's choice (the arrow keys, or the
// user-input message t32ui sends) changes it and tells the parent with CBN_SELCHANGE.
#include <strings.h>

#include "user32_internal.h"

namespace t32posix {
namespace {

// Runs fn on the combo box's state under the lock; returns its result, or CB_ERR when the
// window is gone.
template <typename F>
LRESULT WithState(HWND hWnd, F fn) {
  // The lambdas only touch the state while the lock is held; SnapshotChanged and any notification
  // run after WithState returns, outside the lock.
  CUserLock lock(UserLock());
  CWindow* window = FindLocalWindow(hWnd);
  return window ? fn(*window, window->m_state) : CB_ERR;
}

void ShowSelection(CWindow& window) {
  CControlState& s = window.m_state;
  // The window text mirrors the selected item, or is empty with no selection; m_nCurSel must be -1
  // or a valid index here.
  window.m_strText = s.m_nCurSel >= 0 ? s.m_vItems[static_cast<size_t>(s.m_nCurSel)] : std::string();
}

void UserSelect(HWND hWnd, int nIndex) {
  // The count and the current selection are read through messages, so the range and equality
  // checks use what the window procedure reports.
  LRESULT count = SendMessageA(hWnd, CB_GETCOUNT, 0, 0);
  // An index out of range, or one that is already selected, changes nothing and sends no
  // notification: with 3 items, index 3 is ignored.
  if (nIndex < 0 || nIndex >= count || nIndex == SendMessageA(hWnd, CB_GETCURSEL, 0, 0)) return;
  SendMessageA(hWnd, CB_SETCURSEL, static_cast<WPARAM>(nIndex), 0);
  // CBN_SELCHANGE and then CBN_SELENDOK are sent only after the selection and the window text have
  // changed.
  NotifyParentCommand(hWnd, CBN_SELCHANGE);
  NotifyParentCommand(hWnd, CBN_SELENDOK);
}

}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  switch (uMsg) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      // A null text adds nothing and reports CB_ERR.
      if (!lParam) return CB_ERR;
      std::string text = reinterpret_cast<const char*>(lParam);
      result = WithState(hWnd, [&](CWindow& window, CControlState& s) -> LRESULT {
        size_t count = s.m_vItems.size();
        size_t at = count;
        if (uMsg == CB_INSERTSTRING) {
          int index = static_cast<int>(wParam);
          // An index above the count fails; an index equal to the count, or any negative index,
          // appends.
          if (index > static_cast<int>(count)) return CB_ERR;
          if (index >= 0) at = static_cast<size_t>(index);
        } else if (window.m_dwStyle & CBS_SORT) {
          // Sorted adding places the text after every item that compares equal or lower ignoring
          // case: with "a" and "c", adding "B" lands at index 1.
          at = 0;
          while (at < count && strcasecmp(s.m_vItems[at].c_str(), text.c_str()) <= 0) ++at;
        }
        s.m_vItems.insert(s.m_vItems.begin() + static_cast<long>(at), text);
        // Item data stays parallel to the texts, and each new item starts with data 0.
        s.m_vItemData.insert(s.m_vItemData.begin() + static_cast<long>(at), 0);
        // An insertion at or before the selection moves it one place down, so the same item stays
        // selected and the window text needs no update.
        if (s.m_nCurSel >= static_cast<int>(at)) ++s.m_nCurSel;
        return static_cast<LRESULT>(at);
      });
      SnapshotChanged();
      return result;
    }
    case CB_DELETESTRING:
      result = WithState(hWnd, [&](CWindow& window, CControlState& s) -> LRESULT {
        // An index out of range returns CB_ERR; otherwise the number of items left is returned.
        if (wParam >= s.m_vItems.size()) return CB_ERR;
        s.m_vItems.erase(s.m_vItems.begin() + static_cast<long>(wParam));
        s.m_vItemData.erase(s.m_vItemData.begin() + static_cast<long>(wParam));
        // Deleting the selected item clears the selection and the text; deleting an item before it
        // moves the index back by one.
        if (s.m_nCurSel == static_cast<int>(wParam)) s.m_nCurSel = -1;
        else if (s.m_nCurSel > static_cast<int>(wParam)) --s.m_nCurSel;
        ShowSelection(window);
        return static_cast<LRESULT>(s.m_vItems.size());
      });
      SnapshotChanged();
      return result;
    case CB_RESETCONTENT:
      WithState(hWnd, [&](CWindow& window, CControlState& s) -> LRESULT {
        s.m_vItems.clear();
        s.m_vItemData.clear();
        s.m_nCurSel = -1;
        ShowSelection(window);
        return 0;
      });
      SnapshotChanged();
      return 0;  // CB_OKAY
    case CB_GETCOUNT:
      return WithState(hWnd, [](CWindow&, CControlState& s) { return static_cast<LRESULT>(s.m_vItems.size()); });
    case CB_GETCURSEL:
      return WithState(hWnd, [](CWindow&, CControlState& s) { return static_cast<LRESULT>(s.m_nCurSel); });
    case CB_SETCURSEL:
      // -1 clears the selection; an index out of range reports CB_ERR and changes nothing.
      result = WithState(hWnd, [&](CWindow& window, CControlState& s) -> LRESULT {
        int index = static_cast<int>(wParam);
        // With 3 items an index of 3 fails; any negative index clears the selection, and clearing
        // then reports CB_ERR as well.
        if (index >= static_cast<int>(s.m_vItems.size())) return CB_ERR;
        s.m_nCurSel = index >= 0 ? index : -1;
        ShowSelection(window);
        return s.m_nCurSel >= 0 ? s.m_nCurSel : CB_ERR;
      });
      // Runs whether or not the index was accepted.
      SnapshotChanged();
      return result;
    case CB_GETLBTEXTLEN:
      return WithState(hWnd, [&](CWindow&, CControlState& s) -> LRESULT {
        // The length does not count the terminator.
        return wParam < s.m_vItems.size() ? static_cast<LRESULT>(s.m_vItems[wParam].size()) : CB_ERR;
      });
    case CB_GETLBTEXT:
      return WithState(hWnd, [&](CWindow&, CControlState& s) -> LRESULT {
        if (wParam >= s.m_vItems.size() || !lParam) return CB_ERR;
        const std::string& text = s.m_vItems[wParam];
        // Copies the text and its terminator, so the caller's buffer must hold CB_GETLBTEXTLEN
        // plus one bytes.
        std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
      });
    case CB_FINDSTRINGEXACT:
      return WithState(hWnd, [&](CWindow&, CControlState& s) -> LRESULT {
        if (!lParam) return CB_ERR;
        size_t count = s.m_vItems.size();
        // The search starts after wParam and wraps around: with 3 items and wParam 1 it checks 2,
        // 0, then 1. A wParam of -1 or out of range starts at 0; an empty list skips the loop and
        // returns CB_ERR.
        size_t start = static_cast<int>(wParam) < 0 || wParam >= count ? 0 : wParam + 1;
        for (size_t n = 0; n < count; ++n) {
          size_t i = (start + n) % count;
          if (strcasecmp(s.m_vItems[i].c_str(), reinterpret_cast<const char*>(lParam)) == 0) return static_cast<LRESULT>(i);
        }
        return CB_ERR;
      });
    case CB_GETITEMDATA:
      return WithState(hWnd, [&](CWindow&, CControlState& s) -> LRESULT {
        // Out-of-range indexes report CB_ERR.
        return wParam < s.m_vItemData.size() ? s.m_vItemData[wParam] : CB_ERR;
      });
    case CB_SETITEMDATA:
      return WithState(hWnd, [&](CWindow&, CControlState& s) -> LRESULT {
        if (wParam >= s.m_vItemData.size()) return CB_ERR;
        s.m_vItemData[wParam] = lParam;
        return TRUE;
      });
    case WM_KEYDOWN: {
      int nSel = static_cast<int>(SendMessageA(hWnd, CB_GETCURSEL, 0, 0));
      // Down from no selection (-1) selects item 0; past the last item UserSelect ignores it. Up
      // stops at item 0.
      if (wParam == VK_DOWN) UserSelect(hWnd, nSel + 1);
      else if (wParam == VK_UP && nSel > 0) UserSelect(hWnd, nSel - 1);
      return 0;
    }
    case kUserInputMessage:
      // Selects the index in lParam as a user choice, notifications included.
      if (wParam == kInputSelectItem) UserSelect(hWnd, static_cast<int>(lParam));
      return 0;
    case WM_GETDLGCODE:
      // Asking for arrows keeps IsDialogMessageA from moving the focus within the group, so the
      // arrow keys reach this procedure.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

}  // namespace t32posix
