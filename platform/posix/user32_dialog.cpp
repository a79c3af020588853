// Dialogs: built from the same in-memory templates as on Windows (DLGTEMPLATE and
// DLGTEMPLATEEX, from a resource or from the caller), modeless or modal with their own
// message loop, with the dialog manager's keyboard handling (Enter, Escape, Tab, arrows
// within a group) and the default dialog procedure.
#include <algorithm>

#include "resource_image.h"
#include "user32_internal.h"

namespace t32posix {
namespace {

// Templates passed by address are parsed with this bound; reading ends with the last item, not at
// the bound.
constexpr size_t kMaxTemplate = 65536;  // a template handed over by address has no size

// One control from the template, with coordinates in dialog units.
struct CItem {
  DWORD m_dwStyle = 0, m_dwExStyle = 0;
  short m_x = 0, m_y = 0, m_cx = 0, m_cy = 0;
  DWORD m_dwId = 0;
  std::string m_strClass;
  std::string m_strText;
  // Points into the template bytes, so it is valid only while the template is, and reaches the
  // control as CreateWindowExA's last argument.
  const BYTE* m_pCreationData = nullptr;
};

// The dialog's own header fields followed by its controls in template order.
struct CTemplate {
  DWORD m_dwStyle = 0, m_dwExStyle = 0;
  short m_x = 0, m_y = 0, m_cx = 0, m_cy = 0;
  std::string m_strClass;
  std::string m_strTitle;
  std::vector<CItem> m_vItems;
};

// Reads a template within its bounds; every read fails once past the end.
class CReader {
 public:
  CReader(const BYTE* p, size_t cb) : m_p(p), m_cb(cb) {}
  bool Ok() const { return m_bOk; }
  template <typename T>
  T Read() {
    T value{};
    if (m_offset + sizeof(T) > m_cb) {
      m_bOk = false;
      return value;
    }
    std::memcpy(&value, m_p + m_offset, sizeof(T));
    m_offset += sizeof(T);
    return value;
  }
  // A zero-terminated UTF-16 text (kept as 8-bit text: the templates hold ANSI texts).
  std::string Text() {
    std::string text;
    for (;;) {
      WORD unit = Read<WORD>();
      if (!m_bOk || unit == 0) return text;
      // UTF-16 units below 0x100 are kept as one byte each; every other unit becomes '?'.
      text += unit < 0x100 ? static_cast<char>(unit) : '?';
    }
  }
  // A text or 0xFFFF and a number; bClass maps the predefined control numbers to names.
  std::string TextOrOrdinal(bool bClass) {
    WORD first = Read<WORD>();
    // A first unit of 0 means no name and gives an empty string.
    if (!m_bOk || first == 0) return std::string();
    if (first == 0xFFFF) {
      WORD ordinal = Read<WORD>();
      if (bClass) {
        static const char* const kClasses[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
        // Class ordinals 0x80 to 0x85 become the predefined names, e.g. 0x82 gives "STATIC"; any
        // other ordinal becomes "#" and its decimal value, so 0x86 gives "#134".
        if (ordinal >= 0x80 && ordinal <= 0x85) return kClasses[ordinal - 0x80];
      }
      return "#" + std::to_string(ordinal);
    }
    // Not an ordinal: step back over the unit just read so Text reads it as the first character.
    m_offset -= 2;
    return Text();
  }
  // Rounds the offset up to a multiple of 4: 13 becomes 16, and 16 stays 16.
  void AlignDword() { m_offset = (m_offset + 3) & ~size_t(3); }
  const BYTE* Here() const { return m_p + m_offset; }
  void Skip(size_t cb) {
    // Skipping past the end fails the reader and leaves the offset where it was.
    if (m_offset + cb > m_cb) m_bOk = false;
    else m_offset += cb;
  }

 private:
  const BYTE* m_p;
  size_t m_cb;
  size_t m_offset = 0;
  bool m_bOk = true;
};

bool ParseTemplate(const BYTE* p, size_t cb, CTemplate* pTemplate) {
  if (!p) return false;
  CReader r(p, cb);
  WORD wVersion = r.Read<WORD>(), wSignature = r.Read<WORD>();
  // An extended template starts with version 1 and signature 0xFFFF; otherwise the reader restarts
  // at 0, because the classic layout starts with the style.
  bool bEx = wVersion == 1 && wSignature == 0xFFFF;
  WORD cItems;
  if (bEx) {
    r.Read<DWORD>();  // help id
    pTemplate->m_dwExStyle = r.Read<DWORD>();
    pTemplate->m_dwStyle = r.Read<DWORD>();
  } else {
    r = CReader(p, cb);
    pTemplate->m_dwStyle = r.Read<DWORD>();
    pTemplate->m_dwExStyle = r.Read<DWORD>();
  }
  // Both layouts share the item count, position, size, menu, class and title from here on.
  cItems = r.Read<WORD>();
  pTemplate->m_x = r.Read<short>();
  pTemplate->m_y = r.Read<short>();
  pTemplate->m_cx = r.Read<short>();
  pTemplate->m_cy = r.Read<short>();
  r.TextOrOrdinal(false);  // menu
  pTemplate->m_strClass = r.TextOrOrdinal(false);
  pTemplate->m_strTitle = r.Text();
  // The font block exists only with DS_SETFONT; the extended form adds weight, italic and
  // character set, and all of it is skipped.
  if (pTemplate->m_dwStyle & DS_SETFONT) {
    r.Read<WORD>();  // point size
    if (bEx) {
      r.Read<WORD>();  // weight
      r.Read<BYTE>();  // italic
      r.Read<BYTE>();  // character set
    }
    r.Text();
  }
  for (WORD i = 0; i < cItems && r.Ok(); ++i) {
    // Each item starts on a DWORD boundary.
    r.AlignDword();
    CItem item;
    if (bEx) {
      r.Read<DWORD>();  // help id
      item.m_dwExStyle = r.Read<DWORD>();
      item.m_dwStyle = r.Read<DWORD>();
    } else {
      item.m_dwStyle = r.Read<DWORD>();
      item.m_dwExStyle = r.Read<DWORD>();
    }
    item.m_x = r.Read<short>();
    item.m_y = r.Read<short>();
    item.m_cx = r.Read<short>();
    item.m_cy = r.Read<short>();
    // Extended items carry a 32-bit id, classic ones a 16-bit id.
    item.m_dwId = bEx ? r.Read<DWORD>() : r.Read<WORD>();
    item.m_strClass = r.TextOrOrdinal(true);
    item.m_strText = r.TextOrOrdinal(false);
    // The creation data is referenced where it lies, not copied.
    WORD cbExtra = r.Read<WORD>();
    if (cbExtra) {
      item.m_pCreationData = r.Here();
      r.Skip(cbExtra);
    }
    pTemplate->m_vItems.push_back(item);
  }
  // False when any read ran past the end, even after all items were parsed.
  return r.Ok();
}

// X and y are taken as quarters of kDialogBaseX and eighths of kDialogBaseY, with integer division
// truncating.
int DluX(int x) { return x * kDialogBaseX / 4; }
int DluY(int y) { return y * kDialogBaseY / 8; }

// The first control that takes the focus: enabled, visible, with WS_TABSTOP.
HWND FirstTabStop(HWND hDlg) {
  // Children are checked in child order; the first one that qualifies wins.
  for (HWND h = GetWindow(hDlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    LONG style = GetWindowLongA(h, GWL_STYLE);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return h;
  }
  return nullptr;
}

// Returns only windows marked as dialogs; every caller holds the user lock.
CWindow* Dialog(HWND hDlg) {
  CWindow* window = FindLocalWindow(hDlg);
  return window && window->m_eControl == EControl::Dialog ? window : nullptr;
}

HWND CreateFromTemplate(HINSTANCE hInstance, const BYTE* pTemplate, size_t cbTemplate, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  CTemplate dialog;
  if (!ParseTemplate(pTemplate, cbTemplate, &dialog)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD dwStyle = dialog.m_dwStyle;
  DWORD dwExStyle = dialog.m_dwExStyle;
  // DS_MODALFRAME and DS_CONTROL are carried over as their extended styles.
  if (dwStyle & DS_MODALFRAME) dwExStyle |= WS_EX_DLGMODALFRAME;
  if (dwStyle & DS_CONTROL) dwExStyle |= WS_EX_CONTROLPARENT;
  RECT insets = FrameInsets(dwStyle, dwExStyle);
  // The template gives the client size in dialog units; the frame insets are added to get the
  // window size.
  int cx = DluX(dialog.m_cx) + insets.left + insets.right;
  int cy = DluY(dialog.m_cy) + insets.top + insets.bottom;
  int x = DluX(dialog.m_x), y = DluY(dialog.m_y);
  // A top-level dialog with DS_CENTER is centred on the screen; otherwise a parent's client
  // coordinates are converted to screen coordinates. Child dialogs keep their position relative to
  // the parent.
  if (!(dwStyle & WS_CHILD)) {
    if (dwStyle & DS_CENTER) {
      x = (GetSystemMetrics(SM_CXSCREEN) - cx) / 2;
      y = (GetSystemMetrics(SM_CYSCREEN) - cy) / 2;
    } else if (hWndParent) {
      POINT origin = {x, y};
      ClientToScreen(hWndParent, &origin);
      x = origin.x;
      y = origin.y;
    }
  }
  // An unnamed class means the system dialog class.
  const char* pszClass = dialog.m_strClass.empty() ? "#32770" : dialog.m_strClass.c_str();
  // Created hidden; it is shown only after its controls exist and WM_INITDIALOG has run.
  HWND hDlg = CreateWindowExA(dwExStyle, pszClass, dialog.m_strTitle.c_str(), dwStyle & ~WS_VISIBLE, x, y, cx, cy,
                              hWndParent, nullptr, hInstance, nullptr);
  if (!hDlg) return nullptr;
  {
    CUserLock lock(UserLock());
    // Marked as a dialog even when the template names its own class, so Dialog() and EndDialog
    // accept it.
    if (CWindow* window = FindLocalWindow(hDlg)) window->m_eControl = EControl::Dialog;
  }
  // The dialog procedure is stored before the controls and WM_INITDIALOG, so DefDlgProcA can
  // already forward to it.
  SetWindowLongPtrA(hDlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(lpDialogFunc));
  for (const CItem& item : dialog.m_vItems) {
    // Each control becomes a child with WS_EX_NOPARENTNOTIFY, its id passed as the menu handle and
    // its position and size converted to pixels.
    HWND hControl = CreateWindowExA(
        item.m_dwExStyle | WS_EX_NOPARENTNOTIFY, item.m_strClass.c_str(), item.m_strText.c_str(),
        item.m_dwStyle | WS_CHILD, DluX(item.m_x), DluY(item.m_y), DluX(item.m_cx), DluY(item.m_cy), hDlg,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.m_dwId)), hInstance,
        const_cast<BYTE*>(item.m_pCreationData));
    // With DS_NOFAILCREATE a control that fails is skipped; otherwise the dialog is destroyed and
    // the control's error is kept across DestroyWindow.
    if (!hControl && !(dwStyle & DS_NOFAILCREATE)) {
      // A control that cannot be made (an unknown class) fails the whole dialog, as on Windows.
      DWORD dwError = GetLastError();
      DestroyWindow(hDlg);
      SetLastError(dwError);
      return nullptr;
    }
  }
  HWND hFirst = FirstTabStop(hDlg);
  // WM_INITDIALOG gets the first tab stop; a nonzero result gives it the focus, if it still exists
  // after the dialog procedure has run.
  if (SendMessageA(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(hFirst), dwInitParam) && hFirst && IsWindow(hFirst))
    SetFocus(hFirst);
  if (IsWindow(hDlg) && (dwStyle & WS_VISIBLE)) ShowWindow(hDlg, SW_SHOWNORMAL);
  // Null when the dialog was destroyed during WM_INITDIALOG.
  return IsWindow(hDlg) ? hDlg : nullptr;
}

const BYTE* TemplateResource(HINSTANCE hInstance, LPCSTR lpTemplateName, size_t* pcb) {
  ResourceBytes resource;
  // A missing resource sets ERROR_RESOURCE_NAME_NOT_FOUND and returns null, leaving *pcb unset.
  if (!FindResourceBytes(hInstance, lpTemplateName, RT_DIALOG, &resource)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  *pcb = resource.cbData;
  return resource.pData;
}

bool Ended(HWND hDlg) {
  CUserLock lock(UserLock());
  CWindow* window = Dialog(hDlg);
  // Also true when the window is gone or is not a dialog, so the modal loop ends in those cases
  // too.
  return !window || window->m_bEnded;
}

HWND TopLevelOf(HWND hWnd) {
  while (hWnd && (GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD)) hWnd = GetParent(hWnd);
  return hWnd;
}

// The control ids a click of Enter goes to: a focused push button, else the default id.
WORD EnterTarget(HWND hDlg) {
  // A focused push button, default or not, wins; otherwise the default id from DM_GETDEFID, and
  // IDOK when there is none.
  HWND hFocus = GetFocus();
  if (hFocus && IsChild(hDlg, hFocus)) {
    LRESULT code = SendMessageA(hFocus, WM_GETDLGCODE, 0, 0);
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) return static_cast<WORD>(GetDlgCtrlID(hFocus));
  }
  LRESULT defId = SendMessageA(hDlg, DM_GETDEFID, 0, 0);
  return HIWORD(defId) == DC_HASDEFID ? LOWORD(defId) : static_cast<WORD>(IDOK);
}

void ClickCommand(HWND hDlg, WORD wId) {
  HWND hControl = GetDlgItem(hDlg, wId);
  if (hControl && !IsWindowEnabled(hControl)) return;  // a disabled default button does nothing
  // Sent even when no control has the id, with a null lParam, so Enter still gives IDOK without an
  // OK button.
  SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(wId, BN_CLICKED), reinterpret_cast<LPARAM>(hControl));
}

void MoveFocusInGroup(HWND hDlg, HWND hFrom, bool bPrevious) {
  // The next or previous member of the focused control's group, wrapping around; nothing happens
  // when the group has no other usable member.
  HWND hNext = GetNextDlgGroupItem(hDlg, hFrom, bPrevious);
  if (!hNext || hNext == hFrom) return;
  SetFocus(hNext);
  LONG style = GetWindowLongA(hNext, GWL_STYLE);
  bool bAutoRadio = (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
  // Landing on an automatic radio button clicks it, so moving with the arrows also checks it.
  if (bAutoRadio && SendMessageA(hNext, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageA(hNext, BM_CLICK, 0, 0);
}

INT_PTR RunModal(HINSTANCE hInstance, const BYTE* pTemplate, size_t cbTemplate, HWND hWndParent, DLGPROC lpDialogFunc,
                 LPARAM dwInitParam) {
  // The dialog is owned by the top-level window above the given parent, which is disabled for the
  // dialog's lifetime only if it was enabled before.
  HWND hOwner = TopLevelOf(hWndParent);
  bool bReenable = hOwner && IsWindowEnabled(hOwner);
  if (bReenable) EnableWindow(hOwner, FALSE);
  HWND hDlg = CreateFromTemplate(hInstance, pTemplate, cbTemplate, hOwner,
                                 lpDialogFunc, dwInitParam);
  if (!hDlg) {
    if (bReenable) EnableWindow(hOwner, TRUE);
    return -1;
  }
  // Shown even when the template lacked WS_VISIBLE, unless WM_INITDIALOG already ended it.
  if (!Ended(hDlg) && !IsWindowVisible(hDlg)) ShowWindow(hDlg, SW_SHOWNORMAL);
  MSG msg;
  // Messages for any window of the thread are taken; the loop ends on EndDialog or on the dialog's
  // destruction, and EndDialog's WM_NULL wakes it.
  while (IsWindow(hDlg) && !Ended(hDlg)) {
    BOOL bGot = GetMessageA(&msg, nullptr, 0, 0);
    if (bGot == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // the loop outside must see WM_QUIT too
      break;
    }
    // A failed GetMessageA also ends the dialog loop.
    if (bGot == -1) break;
    // IsDialogMessageA returns FALSE only for messages outside the dialog, which are translated
    // and dispatched here.
    if (!IsDialogMessageA(hDlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  INT_PTR nResult = 0;
  {
    CUserLock lock(UserLock());
    // The result is read before the dialog is destroyed; it stays 0 if the dialog is already gone.
    if (CWindow* window = Dialog(hDlg)) nResult = window->m_nResult;
  }
  if (bReenable) EnableWindow(hOwner, TRUE);
  if (IsWindow(hDlg)) DestroyWindow(hDlg);
  return nResult;
}

}  // namespace

}  // namespace t32posix

using namespace t32posix;

extern "C" {

HWND WINAPI CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  // A template given by address is parsed with kMaxTemplate as its bound.
  return CreateFromTemplate(hInstance, reinterpret_cast<const BYTE*>(lpTemplate), kMaxTemplate, hWndParent,
                            lpDialogFunc, dwInitParam);
}

HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  size_t cb = 0;
  const BYTE* p = TemplateResource(hInstance, lpTemplateName, &cb);
  return p ? CreateFromTemplate(hInstance, p, cb, hWndParent, lpDialogFunc, dwInitParam) : nullptr;
}

INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  return RunModal(hInstance, reinterpret_cast<const BYTE*>(hDialogTemplate), kMaxTemplate, hWndParent, lpDialogFunc,
                  dwInitParam);
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  size_t cb = 0;
  const BYTE* p = TemplateResource(hInstance, lpTemplateName, &cb);
  // -1 when the resource cannot be found.
  return p ? RunModal(hInstance, p, cb, hWndParent, lpDialogFunc, dwInitParam) : -1;
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  DWORD dwThread;
  {
    CUserLock lock(UserLock());
    CWindow* window = Dialog(hDlg);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // EndDialog only marks the dialog and hides it; RunModal destroys a modal one after its loop
    // ends.
    window->m_bEnded = true;
    window->m_nResult = nResult;
    dwThread = window->m_dwThreadId;
  }
  ShowWindow(hDlg, SW_HIDE);
  // Wakes the modal loop, which looks at the flag after each message.
  PostToThread(dwThread, MSG{nullptr, WM_NULL, 0, 0, GetTickCount(), {0, 0}});
  return TRUE;
}

LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // The dialog procedure runs first. For WM_INITDIALOG and WM_QUERYDRAGICON its value is returned
  // as is; otherwise a nonzero value means handled and the result is read from DWLP_MSGRESULT,
  // while zero falls through to the default handling.
  DLGPROC pfnDlgProc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hDlg, DWLP_DLGPROC));
  if (pfnDlgProc) {
    INT_PTR nHandled = pfnDlgProc(hDlg, Msg, wParam, lParam);
    switch (Msg) {
      case WM_INITDIALOG:
      case WM_QUERYDRAGICON:
        return nHandled;
    }
    if (nHandled) return GetWindowLongPtrA(hDlg, DWLP_MSGRESULT);
  }
  switch (Msg) {
    case DM_GETDEFID: {
      WORD wDefId = 0;
      {
        CUserLock lock(UserLock());
        if (CWindow* window = Dialog(hDlg)) wDefId = window->m_wDefId;
      }
      // An id set with DM_SETDEFID wins; otherwise the first child reporting DLGC_DEFPUSHBUTTON;
      // otherwise 0, which EnterTarget treats as IDOK.
      if (wDefId) return MAKELONG(wDefId, DC_HASDEFID);
      for (HWND h = GetWindow(hDlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if (SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return MAKELONG(GetDlgCtrlID(h), DC_HASDEFID);
      return 0;
    }
    case DM_SETDEFID: {
      CUserLock lock(UserLock());
      // A wParam of 0 clears the stored id, so the child search applies again.
      if (CWindow* window = Dialog(hDlg)) window->m_wDefId = static_cast<WORD>(wParam);
      return TRUE;
    }
    case WM_CLOSE: {
      HWND hCancel = GetDlgItem(hDlg, IDCANCEL);
      // Posts IDCANCEL unless a Cancel button exists and is disabled; being posted, it arrives
      // after the current message.
      if (!hCancel || IsWindowEnabled(hCancel))
        PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(hCancel));
      return 0;
    }
    case WM_NEXTDLGCTL: {
      // A nonzero lParam names the control in wParam; otherwise the focus moves within the focused
      // control's group, backwards when wParam is nonzero.
      HWND hNext = lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgGroupItem(hDlg, GetFocus(), wParam != 0);
      if (hNext) SetFocus(hNext);
      return 0;
    }
    case WM_GETDLGCODE:
      // The dialog wants no keys, so IsDialogMessageA handles keys aimed at the dialog itself.
      return 0;
  }
  return DefWindowProcA(hDlg, Msg, wParam, lParam);
}

BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg) {
  // Messages for other windows are refused so the caller dispatches them.
  if (!lpMsg || !hDlg || (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd))) return FALSE;
  if (lpMsg->message == WM_KEYDOWN) {
    // The target control is asked which keys it wants; DLGC_WANTALLKEYS or DLGC_WANTMESSAGE hands
    // every key to it.
    LRESULT code = SendMessageA(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam, reinterpret_cast<LPARAM>(lpMsg));
    if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
      switch (lpMsg->wParam) {
        case VK_RETURN:
          ClickCommand(hDlg, EnterTarget(hDlg));
          return TRUE;
        case VK_ESCAPE:
          // Escape always sends IDCANCEL, even with no Cancel button, in which case lParam is
          // null.
          SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
          return TRUE;
        case VK_TAB:
          if (!(code & DLGC_WANTTAB)) {
            // Tab becomes WM_NEXTDLGCTL with both parameters 0, which DefDlgProcA turns into the
            // next member of the focused control's group.
            SendMessageA(hDlg, WM_NEXTDLGCTL, 0, 0);
            return TRUE;
          }
          break;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
          // Arrows move the focus only from a control, not from the dialog, and only when the
          // control does not want them, as a combo box does.
          if (!(code & DLGC_WANTARROWS) && lpMsg->hwnd != hDlg) {
            MoveFocusInGroup(hDlg, lpMsg->hwnd, lpMsg->wParam == VK_LEFT || lpMsg->wParam == VK_UP);
            return TRUE;
          }
          break;
      }
    }
  }
  // Every message not handled above is dispatched here and TRUE returned, so the caller must not
  // dispatch it again.
  TranslateMessage(lpMsg);
  DispatchMessageA(lpMsg);
  return TRUE;
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  CUserLock lock(UserLock());
  CWindow* window = FindLocalWindow(hDlg);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Only direct children are searched, and the first with a matching id is returned.
  for (HWND hChild : window->m_vChildren) {
    CWindow* child = FindLocalWindow(hChild);
    if (child && static_cast<int>(child->m_uId) == nIDDlgItem) return hChild;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
  HWND hItem = GetDlgItem(hDlg, nIDDlgItem);
  return hItem ? SetWindowTextA(hItem, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
  HWND hItem = GetDlgItem(hDlg, nIDDlgItem);
  if (!hItem) {
    // The buffer is emptied when the item does not exist.
    if (lpString && cchMax > 0) lpString[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(hItem, lpString, cchMax));
}

LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
  HWND hItem = GetDlgItem(hDlg, nIDDlgItem);
  // Returns 0 when the item does not exist, the same as a message that returns 0.
  return hItem ? SendMessageA(hItem, Msg, wParam, lParam) : 0;
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  HWND hItem = GetDlgItem(hDlg, nIDButton);
  if (!hItem) return FALSE;
  SendMessageA(hItem, BM_SETCHECK, uCheck, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  // 0 (unchecked) when the button does not exist.
  return static_cast<UINT>(SendDlgItemMessageA(hDlg, nIDButton, BM_GETCHECK, 0, 0));
}

BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  // Every id in the inclusive range gets BM_SETCHECK and missing ids are skipped: for 101 to 103
  // with 102, ids 101 and 103 are unchecked.
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
    SendDlgItemMessageA(hDlg, id, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  if (!lpRect || !IsWindow(hDlg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Converts all four edges in place from dialog units to pixels.
  lpRect->left = DluX(lpRect->left);
  lpRect->right = DluX(lpRect->right);
  lpRect->top = DluY(lpRect->top);
  lpRect->bottom = DluY(lpRect->bottom);
  return TRUE;
}

// Fixed base units of 8 across and 16 down.
LONG WINAPI GetDialogBaseUnits(void) { return MAKELONG(8, 16); }

HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  std::vector<HWND> vGroup = GroupOf(hCtl);
  std::vector<HWND> vUsable;
  for (HWND h : vGroup)
    if (h == hCtl || (IsWindowVisible(h) && IsWindowEnabled(h))) vUsable.push_back(h);
  auto it = std::find(vUsable.begin(), vUsable.end(), hCtl);
  // A control in no group, such as one with no parent, returns itself.
  if (it == vUsable.end()) return hCtl;
  size_t i = static_cast<size_t>(it - vUsable.begin()), n = vUsable.size();
  // Wraps around: in a group A, B, C, the previous of A is C and the next of C is A.
  return vUsable[bPrevious ? (i + n - 1) % n : (i + 1) % n];
}

}  // extern "C"

namespace t32posix {

LRESULT CALLBACK DialogClassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The system dialog class hands every message to DefDlgProcA.
  return DefDlgProcA(hWnd, uMsg, wParam, lParam);
}

std::vector<HWND> GroupOf(HWND hControl) {
  // The group runs from the sibling with WS_GROUP at or before the control up to the next
  // sibling with WS_GROUP.
  std::vector<HWND> vGroup;
  CUserLock lock(UserLock());
  CWindow* control = FindLocalWindow(hControl);
  CWindow* parent = control ? FindLocalWindow(control->m_hParent) : nullptr;
  // A control with no parent in this process has no group.
  if (!parent) return vGroup;
  const auto& v = parent->m_vChildren;
  auto it = std::find(v.begin(), v.end(), hControl);
  if (it == v.end()) return vGroup;
  size_t start = static_cast<size_t>(it - v.begin());
  // Scans back to the nearest sibling with WS_GROUP, stopping at the first child even if that one
  // lacks it: with A(WS_GROUP), B, C(WS_GROUP), D the group of B is A, B.
  while (start > 0) {
    CWindow* w = FindLocalWindow(v[start]);
    if (w && (w->m_dwStyle & WS_GROUP)) break;
    --start;
  }
  for (size_t i = start; i < v.size(); ++i) {
    CWindow* w = FindLocalWindow(v[i]);
    // Siblings that are not windows of this process are skipped.
    if (!w) continue;
    // The first member may itself carry WS_GROUP; only a later one ends the group.
    if (i > start && (w->m_dwStyle & WS_GROUP)) break;
    vGroup.push_back(v[i]);
  }
  return vGroup;
}

}  // namespace t32posix
