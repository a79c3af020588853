// The BUTTON class: push buttons (default or not), check boxes (automatic ones toggle
// themselves, also when drawn as push buttons with BS_PUSHLIKE), radio buttons (automatic
// ones check themselves and uncheck the other radio buttons of their group) and group
// boxes. A click, by mouse, by the space bar or by BM_CLICK, changes the state first and
// then tells the parent with BN_CLICKED.
#include "user32_internal.h"

namespace t32posix {
namespace {

// Reads the style on every call, so a type changed by BM_SETSTYLE takes effect at once; only the
// BS_TYPEMASK bits are kept, which name the kind of button.
DWORD TypeOf(HWND hWnd) { return static_cast<DWORD>(GetWindowLongA(hWnd, GWL_STYLE)) & BS_TYPEMASK; }

// Push buttons and group boxes are not in this list, so BM_GETCHECK reports BST_UNCHECKED for them
// and BM_SETCHECK leaves them alone.
bool IsCheckable(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
         type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// Returns the stored check state under the user lock, or 0 (BST_UNCHECKED) when the handle is not
// a window of this process.
int Check(HWND hWnd) {
  CUserLock lock(UserLock());
  CWindow* window = FindLocalWindow(hWnd);
  return window ? window->m_state.m_nCheck : 0;
}

void SetCheck(HWND hWnd, int nCheck) {
  {
    CUserLock lock(UserLock());
    CWindow* window = FindLocalWindow(hWnd);
    // An unchanged value returns early, so SnapshotChanged runs only when the state really
    // changes.
    if (!window || window->m_state.m_nCheck == nCheck) return;
    window->m_state.m_nCheck = nCheck;
  }
  // Called after the inner block has released the lock.
  SnapshotChanged();
}

// The automatic kinds change their state with BM_SETCHECK through the window procedure rather than
// calling SetCheck directly, and they do so before BN_CLICKED, so the parent already reads the new
// state.
void Click(HWND hWnd) {
  switch (TypeOf(hWnd)) {
    case BS_AUTOCHECKBOX:
      SendMessageA(hWnd, BM_SETCHECK, Check(hWnd) ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE:
      // Cycles unchecked, checked, indeterminate: a check of 2 gives (2 + 1) % 3 = 0.
      SendMessageA(hWnd, BM_SETCHECK, (Check(hWnd) + 1) % 3, 0);
      break;
    case BS_AUTORADIOBUTTON:
      SendMessageA(hWnd, BM_SETCHECK, BST_CHECKED, 0);
      // Only the other automatic radio buttons of the GroupOf group are cleared; plain
      // BS_RADIOBUTTON members keep their state.
      for (HWND hOther : GroupOf(hWnd))
        if (hOther != hWnd && TypeOf(hOther) == BS_AUTORADIOBUTTON) SendMessageA(hOther, BM_SETCHECK, BST_UNCHECKED, 0);
      break;
  }
  // Sent for every kind, push buttons included; group boxes and disabled buttons never get here
  // because WM_LBUTTONDOWN never marks them pushed.
  NotifyParentCommand(hWnd, BN_CLICKED);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case BM_GETCHECK:
      return IsCheckable(TypeOf(hWnd)) ? Check(hWnd) : BST_UNCHECKED;
    case BM_SETCHECK: {
      DWORD type = TypeOf(hWnd);
      if (!IsCheckable(type)) return 0;
      int nCheck = static_cast<int>(wParam);
      // Only the three-state kinds keep BST_INDETERMINATE; other kinds get BST_CHECKED instead.
      // The & 3 keeps the two low bits, so a wParam of 5 stores 1.
      if (nCheck == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) nCheck = BST_CHECKED;
      SetCheck(hWnd, nCheck & 3);
      return 0;
    }
    case BM_GETSTATE: {
      CUserLock lock(UserLock());
      CWindow* window = FindLocalWindow(hWnd);
      if (!window) return 0;
      // Reads m_dwStyle on the window already found under the lock, then adds BST_PUSHED and
      // BST_FOCUS to the check bits.
      LRESULT state = IsCheckable(window->m_dwStyle & BS_TYPEMASK) ? window->m_state.m_nCheck : 0;
      if (window->m_state.m_bPushed) state |= BST_PUSHED;
      if (GetFocus() == hWnd) state |= BST_FOCUS;
      return state;
    }
    case BM_SETSTATE: {
      CUserLock lock(UserLock());
      // The pushed flag set here on mouse-down is what WM_LBUTTONUP checks before it clicks.
      if (CWindow* window = FindLocalWindow(hWnd)) window->m_state.m_bPushed = wParam != 0;
      return 0;
    }
    case BM_SETSTYLE: {
      LONG style = GetWindowLongA(hWnd, GWL_STYLE);
      // Replaces only the type bits; every other style bit stays as it was.
      SetWindowLongA(hWnd, GWL_STYLE, static_cast<LONG>((style & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
      return 0;
    }
    case BM_CLICK:
      // As Windows does: the mouse goes down and up over the button.
      SendMessageA(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageA(hWnd, WM_LBUTTONUP, 0, 0);
      return 0;
    case WM_LBUTTONDOWN:
      // A group box or a disabled button is never pushed, so the matching button-up does nothing.
      if (TypeOf(hWnd) == BS_GROUPBOX || !IsWindowEnabled(hWnd)) return 0;
      SendMessageA(hWnd, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_KEYDOWN:
      // The space bar is turned into mouse-down and mouse-up, so a keyboard click takes the same
      // path as a mouse click.
      if (wParam == VK_SPACE) SendMessageA(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE) SendMessageA(hWnd, WM_LBUTTONUP, 0, 0);
      return 0;
    case WM_LBUTTONUP: {
      bool bPushed;
      {
        CUserLock lock(UserLock());
        CWindow* window = FindLocalWindow(hWnd);
        bPushed = window && window->m_state.m_bPushed;
      }
      // A button-up without an earlier button-down on this button does not click.
      if (!bPushed) return 0;
      // The pushed flag is cleared before Click, so the parent sees the button released when
      // BN_CLICKED arrives.
      SendMessageA(hWnd, BM_SETSTATE, FALSE, 0);
      Click(hWnd);
      return 0;
    }
    case WM_GETDLGCODE:
      // The dialog manager reads these codes: EnterTarget uses the push-button bits,
      // MoveFocusInGroup the radio bit, and group boxes are reported as static.
      switch (TypeOf(hWnd)) {
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
      }
      return DLGC_BUTTON;
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

void NotifyParentCommand(HWND hControl, WORD wCode) {
  // Sends nothing when the control has no parent.
  HWND hParent = GetParent(hControl);
  if (hParent)
    SendMessageA(hParent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hControl), wCode), reinterpret_cast<LPARAM>(hControl));
}

LRESULT NotifyParent(HWND hControl, UINT uCode) {
  HWND hParent = GetParent(hControl);
  if (!hParent) return 0;
  // The NMHDR lives on this stack frame, so the parent may use it only during the SendMessageA
  // call; its result is returned, or 0 when there is no parent.
  NMHDR header = {hControl, static_cast<UINT_PTR>(GetDlgCtrlID(hControl)), uCode};
  return SendMessageA(hParent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

}  // namespace t32posix
