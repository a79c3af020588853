// Windows: creation and destruction, the window records' properties (text, styles, long
// values, visibility, enabled state, focus), positions, and finding top-level windows of
// any process through the window table.
#include <map>

#include "test_hooks.h"
#include "user32_internal.h"
#include "window_table.h"

namespace t32posix {
namespace {

// Owns every window record created in this process, keyed by its 32-bit handle value, so iteration
// runs in handle order. The map is allocated once and never deleted, so it stays usable while
// other statics are destroyed at exit. Callers must hold UserLock() while touching it.
std::map<DWORD, std::unique_ptr<CWindow>>& Store() {
  static auto* store = new std::map<DWORD, std::unique_ptr<CWindow>>;
  return *store;
}

// Focus and active window are per thread, so each GUI thread sees only its own. DestroyWindow
// clears them on the destroying thread, which is always the window's own thread.
thread_local HWND t_hFocus = nullptr;
thread_local HWND t_hActive = nullptr;
// Process-wide and read or written under UserLock(). It may name a window of another process,
// because SetForegroundWindow only checks Exists.
HWND g_hForeground = nullptr;

// Handles are 32-bit window-table values. Zero and anything wider than 32 bits are rejected, so
// HandleValue's truncation cannot make two handles look alike. For example, 0x100000001 fails here
// instead of becoming 1.
bool IsHandleValue(HWND hWnd) {
  uintptr_t value = reinterpret_cast<uintptr_t>(hWnd);
  return value != 0 && value <= 0xFFFFFFFFu;
}

// The local store is checked first. The lock is then released before the shared window table is
// asked, so windows of other processes also count as existing.
bool Exists(HWND hWnd) {
  if (!IsHandleValue(hWnd)) return false;
  {
    CUserLock lock(UserLock());
    if (FindLocalWindow(hWnd)) return true;
  }
  return LookupWindow(HandleValue(hWnd), nullptr) != FALSE;
}

// Window records are used under the lock; these helpers read one field or fail.
template <typename T, typename F>
bool ReadWindow(HWND hWnd, T* pValue, F fnRead) {
  // fnRead runs while the lock is held, so it must only read fields and never send messages. On
  // failure *pValue is left untouched, so callers preset the value they want for an unknown
  // handle.
  CUserLock lock(UserLock());
  CWindow* window = FindLocalWindow(hWnd);
  if (!window) return false;
  *pValue = fnRead(*window);
  return true;
}

void InvalidHandle() { SetLastError(ERROR_INVALID_WINDOW_HANDLE); }

// The screen position of a window's client area.
POINT ClientOrigin(HWND hWnd) {
  // Child rectangles are relative to their parent's client area, so this walks up the parents
  // adding each window's left/top plus its frame insets, and stops after the first top-level
  // window, whose rectangle is in screen coordinates. Example: a WS_BORDER child at (10,20) inside
  // a WS_THICKFRAME top-level at (100,50) gives 10+1+100+4 = 115 and 20+1+50+4 = 75.
  POINT origin = {0, 0};
  CUserLock lock(UserLock());
  for (CWindow* window = FindLocalWindow(hWnd); window; window = FindLocalWindow(window->m_hParent)) {
    RECT insets = FrameInsets(window->m_dwStyle, window->m_dwExStyle);
    origin.x += window->m_rcWindow.left + insets.left;
    origin.y += window->m_rcWindow.top + insets.top;
    if (!(window->m_dwStyle & WS_CHILD)) break;
  }
  return origin;
}

// The child list is copied under the lock and the lock is released before recursing, so WM_DESTROY
// handlers run without it and may change the list. Windows are appended after their subtree,
// children before parents. For A with children B and C, and D under B, WM_DESTROY goes A, B, D, C
// and the order comes out D, B, C, A.
void DestroyTree(HWND hWnd, std::vector<HWND>* pOrder) {
  // WM_DESTROY goes to a window before its children.
  SendMessageA(hWnd, WM_DESTROY, 0, 0);
  std::vector<HWND> vChildren;
  {
    CUserLock lock(UserLock());
    if (CWindow* window = FindLocalWindow(hWnd)) vChildren = window->m_vChildren;
  }
  for (HWND hChild : vChildren) DestroyTree(hChild, pOrder);
  pOrder->push_back(hWnd);
}

}  // namespace

// The lock is recursive because functions that hold it call others that take it again, such as
// DestroyWindow calling Exists. It is never deleted, for the same exit-order reason as Store().
std::recursive_mutex& UserLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

// An HWND here is the table number itself, not a pointer. These two functions convert between the
// HWND and the DWORD in both directions without loss for values that pass IsHandleValue.
DWORD HandleValue(HWND hWnd) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(hWnd)); }
HWND WindowOf(DWORD dwHandle) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(dwHandle)); }

// This does not lock; the caller must hold UserLock() for as long as it uses the result. The
// record stays owned by Store() and is freed when DestroyWindow erases it.
CWindow* FindLocalWindow(HWND hWnd) {
  if (!IsHandleValue(hWnd)) return nullptr;
  auto& store = Store();
  auto it = store.find(HandleValue(hWnd));
  return it == store.end() ? nullptr : it->second.get();
}

// This returns a copy taken under the lock, in handle order, holding only windows without
// WS_CHILD.
std::vector<HWND> LocalTopLevelWindows() {
  CUserLock lock(UserLock());
  std::vector<HWND> vWindows;
  for (auto& entry : Store())
    if (!(entry.second->m_dwStyle & WS_CHILD)) vWindows.push_back(entry.second->m_hWnd);
  return vWindows;
}

// Returns 0 when the window has no record in this process. Callers treat 0 as "not a local
// window".
DWORD LocalWindowThread(HWND hWnd) {
  DWORD dwThread = 0;
  ReadWindow(hWnd, &dwThread, [](const CWindow& w) { return w.m_dwThreadId; });
  return dwThread;
}

// The border width is chosen by the strongest frame style and then widened by the edge ex-styles.
// The caption counts only when both WS_CAPTION bits are set. Example: WS_THICKFRAME|WS_CAPTION
// with WS_EX_CLIENTEDGE gives frame 4+2 = 6 and caption 22, so the result is {6, 28, 6, 6}.
RECT FrameInsets(DWORD dwStyle, DWORD dwExStyle) {
  int frame = 0;
  if (dwStyle & WS_THICKFRAME) frame = 4;
  else if ((dwStyle & WS_DLGFRAME) || (dwExStyle & WS_EX_DLGMODALFRAME)) frame = 3;
  else if (dwStyle & WS_BORDER) frame = 1;
  if (dwExStyle & WS_EX_CLIENTEDGE) frame += 2;
  if (dwExStyle & WS_EX_STATICEDGE) frame += 1;
  int caption = (dwStyle & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
  return RECT{frame, frame + caption, frame, frame};
}

// This adds a top-level entry to the shared table only, with no local record. FindWindowA and
// cross-process lookups see it, but FindLocalWindow does not.
HWND RegisterTestWindow(const char* pszTitle, const char* pszClass) {
  return WindowOf(AddTopLevelWindow(pszClass, pszTitle));
}

// Handles outside the 32-bit range are refused without touching the table.
BOOL UnregisterTestWindow(HWND hwnd) {
  if (!IsHandleValue(hwnd)) return FALSE;
  return RemoveTopLevelWindow(HandleValue(hwnd));
}

}  // namespace t32posix

using namespace t32posix;

extern "C" {

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
  CWindowClass windowClass;
  // The class is resolved before anything is allocated, so a bad class name leaves no table entry
  // behind.
  if (!LookupClass(lpClassName, hInstance, &windowClass)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  bool bChild = (dwStyle & WS_CHILD) != 0;
  // A parent must be a window of this process. A child style without a parent fails with the same
  // error Windows uses.
  if (hWndParent) {
    CUserLock lock(UserLock());
    if (!FindLocalWindow(hWndParent)) {
      InvalidHandle();
      return nullptr;
    }
  } else if (bChild) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  // Handles come from the root folder's table, so they name this window in every process.
  DWORD dwHandle = 0;
  // AddWindow returns 0 on failure. A number that already has a local record is thrown away and
  // another is requested, up to 8 times, before creation gives up.
  for (int attempt = 0; attempt < 8 && !dwHandle; ++attempt) {
    // Children go into the table with an empty title and their parent's handle. Only top-level
    // titles are kept there for other processes.
    dwHandle = AddWindow(windowClass.m_strName.c_str(), bChild ? "" : (lpWindowName ? lpWindowName : ""),
                         bChild ? HandleValue(hWndParent) : 0);
    CUserLock lock(UserLock());
    if (dwHandle && FindLocalWindow(WindowOf(dwHandle))) dwHandle = 0;  // a leftover of another root folder
  }
  if (!dwHandle) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HWND hWnd = WindowOf(dwHandle);
  // As on Windows, a thread that creates a window has a message queue from then on, so
  // messages posted to the window before its thread first looks are kept.
  CurrentQueue();
  ListenForRemoteMessages();
  {
    auto window = std::make_unique<CWindow>();
    window->m_hWnd = hWnd;
    window->m_dwThreadId = GetCurrentThreadId();
    window->m_strClass = windowClass.m_strName;
    window->m_eControl = windowClass.m_eControl;
    window->m_pfnProc = windowClass.m_pfnWndProc;
    window->m_hInstance = hInstance;
    // WS_VISIBLE is left off here, so the ShowWindow call after creation sees a change and sends
    // WM_SHOWWINDOW.
    window->m_dwStyle = dwStyle & ~WS_VISIBLE;
    window->m_dwExStyle = dwExStyle;
    window->m_strText = lpWindowName ? lpWindowName : "";
    window->m_vExtra.assign(static_cast<size_t>(windowClass.m_cbWndExtra), 0);
    // CW_USEDEFAULT in X zeroes both coordinates, and in nWidth it zeroes both sizes. The adjusted
    // values also go into CREATESTRUCTA.
    if (X == CW_USEDEFAULT) X = Y = 0;
    if (nWidth == CW_USEDEFAULT) nWidth = nHeight = 0;
    window->m_rcWindow = RECT{X, Y, X + nWidth, Y + nHeight};
    if (bChild) {
      window->m_hParent = hWndParent;
      // For a child, the hMenu argument carries the control ID that GetDlgCtrlID and GWLP_ID
      // return.
      window->m_uId = reinterpret_cast<UINT_PTR>(hMenu);
    } else {
      // For a top-level window, the parent argument becomes its owner, which DestroyWindow later
      // uses to destroy it first.
      window->m_hOwner = hWndParent;
    }
    // Linking into the parent and inserting the record happen under one lock, so children are
    // listed in creation order and GW_CHILD returns the first one created.
    CUserLock lock(UserLock());
    if (bChild) FindLocalWindow(hWndParent)->m_vChildren.push_back(hWnd);
    Store()[dwHandle] = std::move(window);
  }
  CREATESTRUCTA create = {};
  create.lpCreateParams = lpParam;
  create.hInstance = hInstance;
  create.hMenu = hMenu;
  create.hwndParent = hWndParent;
  create.cx = nWidth;
  create.cy = nHeight;
  create.x = X;
  create.y = Y;
  create.style = static_cast<LONG>(dwStyle);
  create.lpszName = lpWindowName;
  create.lpszClass = lpClassName;
  create.dwExStyle = dwExStyle;
  // The record exists before these messages, so handlers can already use the handle. WM_NCCREATE
  // returning 0, or WM_CREATE returning -1, destroys the window and fails creation.
  if (!SendMessageA(hWnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
      SendMessageA(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(hWnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsWindow(hWnd)) return nullptr;  // destroyed by its own creation messages
  if (dwStyle & WS_VISIBLE) ShowWindow(hWnd, (dwStyle & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
  SnapshotChanged();
  return hWnd;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  {
    CUserLock lock(UserLock());
    CWindow* window = FindLocalWindow(hWnd);
    if (!window) {
      // A handle known only to the shared table belongs to another process, and this reports it as
      // access denied, not as invalid.
      if (Exists(hWnd)) {
        SetLastError(ERROR_ACCESS_DENIED);  // a window of another process
        return FALSE;
      }
      InvalidHandle();
      return FALSE;
    }
    // Only the creating thread may destroy a window.
    if (window->m_dwThreadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // The flag is set under the lock before any message is sent. A handler that calls
    // DestroyWindow again on the same window gets TRUE and does not start a second teardown.
    if (window->m_bDestroying) return TRUE;
    window->m_bDestroying = true;
  }
  // Owned top-level windows go first.
  std::vector<HWND> vOwned;
  {
    CUserLock lock(UserLock());
    for (auto& entry : Store())
      if (entry.second->m_hOwner == hWnd && !entry.second->m_bDestroying) vOwned.push_back(entry.second->m_hWnd);
  }
  // Each owned window goes through the full DestroyWindow, including its own owned windows and
  // children, before this window's WM_DESTROY.
  for (HWND hOwned : vOwned) DestroyWindow(hOwned);
  std::vector<HWND> vOrder;  // children before their parents
  DestroyTree(hWnd, &vOrder);
  for (HWND h : vOrder) {
    // WM_NCDESTROY is sent while the record still exists, so handlers can still read its fields.
    // The table entry is removed for children too.
    SendMessageA(h, WM_NCDESTROY, 0, 0);
    KillWindowTimers(h);
    RemoveTopLevelWindow(HandleValue(h));
    CUserLock lock(UserLock());
    CWindow* window = FindLocalWindow(h);
    if (!window) continue;
    if (CWindow* parent = FindLocalWindow(window->m_hParent)) {
      auto& v = parent->m_vChildren;
      for (auto it = v.begin(); it != v.end(); ++it)
        if (*it == h) {
          v.erase(it);
          break;
        }
    }
    // Erasing the record frees it, so focus, active and foreground must not keep naming it. Any
    // CWindow pointer to it is dangling after the erase.
    if (t_hFocus == h) t_hFocus = nullptr;
    if (t_hActive == h) t_hActive = nullptr;
    if (g_hForeground == h) g_hForeground = nullptr;
    Store().erase(HandleValue(h));
  }
  SnapshotChanged();
  return TRUE;
}

// This is TRUE for windows of other processes as well, because it uses the shared table.
BOOL WINAPI IsWindow(HWND hWnd) { return Exists(hWnd) ? TRUE : FALSE; }

// The walk follows only WS_CHILD windows and ends at the first top-level one, so owned popups
// never count as children.
BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
  CUserLock lock(UserLock());
  CWindow* window = FindLocalWindow(hWnd);
  while (window && (window->m_dwStyle & WS_CHILD)) {
    if (window->m_hParent == hWndParent) return TRUE;
    window = FindLocalWindow(window->m_hParent);
  }
  return FALSE;
}

// A child reports its parent and a WS_POPUP window reports its owner. Any other top-level window
// reports null without setting an error.
HWND WINAPI GetParent(HWND hWnd) {
  CUserLock lock(UserLock());
  CWindow* window = FindLocalWindow(hWnd);
  if (!window) {
    InvalidHandle();
    return nullptr;
  }
  if (window->m_dwStyle & WS_CHILD) return window->m_hParent;
  return (window->m_dwStyle & WS_POPUP) ? window->m_hOwner : nullptr;
}

// GW_HWNDFIRST and GW_HWNDNEXT walk the parent's child list, so top-level windows, which have no
// local parent, get null. Example: with children [B, C, D], GW_HWNDNEXT gives D for C and null for
// D.
HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
  CUserLock lock(UserLock());
  CWindow* window = FindLocalWindow(hWnd);
  if (!window) {
    InvalidHandle();
    return nullptr;
  }
  switch (uCmd) {
    case GW_CHILD:
      return window->m_vChildren.empty() ? nullptr : window->m_vChildren.front();
    case GW_OWNER:
      return (window->m_dwStyle & WS_CHILD) ? nullptr : window->m_hOwner;
    case GW_HWNDFIRST:
    case GW_HWNDNEXT: {
      CWindow* parent = FindLocalWindow(window->m_hParent);
      if (!parent) return nullptr;
      auto& v = parent->m_vChildren;
      if (uCmd == GW_HWNDFIRST) return v.front();
      for (size_t i = 0; i + 1 < v.size(); ++i)
        if (v[i] == hWnd) return v[i + 1];
      return nullptr;
    }
  }
  // Commands other than the four handled ones fail with ERROR_INVALID_PARAMETER.
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  DWORD dwThread = LocalWindowThread(hWnd);
  if (dwThread) {
    if (lpdwProcessId) *lpdwProcessId = GetCurrentProcessId();
    return dwThread;
  }
  WindowEntry entry;
  // A table entry is used only when it belongs to another process. A handle listed for this
  // process but with no local record falls through to the invalid-handle error.
  if (IsHandleValue(hWnd) && LookupWindow(HandleValue(hWnd), &entry) && entry.dwProcessId != GetCurrentProcessId()) {
    if (lpdwProcessId) *lpdwProcessId = entry.dwProcessId;
    return entry.dwProcessId;  // the main thread of a Linux process has the process's id
  }
  InvalidHandle();
  return 0;
}

LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // A null procedure yields 0 without calling anything.
  return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_NCCREATE:
      return TRUE;
    // The text is stored under the lock. A top-level window's title is then pushed to the shared
    // table after the lock is released, so FindWindowA and GetWindowTextA in other processes see
    // the new title.
    case WM_SETTEXT: {
      bool bTopLevel = false;
      {
        CUserLock lock(UserLock());
        CWindow* window = FindLocalWindow(hWnd);
        if (!window) return FALSE;
        window->m_strText = lParam ? reinterpret_cast<const char*>(lParam) : "";
        bTopLevel = !(window->m_dwStyle & WS_CHILD);
      }
      if (bTopLevel) SetTopLevelWindowTitle(HandleValue(hWnd), reinterpret_cast<const char*>(lParam));
      SnapshotChanged();
      return TRUE;
    }
    case WM_GETTEXT: {
      // wParam is the buffer size in chars including the terminator, so the buffer holds at most
      // wParam-1 characters of text.
      if (wParam == 0 || !lParam) return 0;
      CUserLock lock(UserLock());
      CWindow* window = FindLocalWindow(hWnd);
      char* buffer = reinterpret_cast<char*>(lParam);
      if (!window) {
        buffer[0] = 0;
        return 0;
      }
      // Example: the text "Hello" with wParam 4 copies "Hel", terminates it and returns 3.
      size_t n = std::min(window->m_strText.size(), static_cast<size_t>(wParam) - 1);
      std::memcpy(buffer, window->m_strText.data(), n);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      size_t n = 0;
      ReadWindow(hWnd, &n, [](const CWindow& w) { return w.m_strText.size(); });
      return static_cast<LRESULT>(n);
    }
    // Closing a window here means destroying it. A window procedure that wants to refuse handles
    // WM_CLOSE itself.
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_SETICON:
    case WM_GETICON: {
      CUserLock lock(UserLock());
      CWindow* window = FindLocalWindow(hWnd);
      if (!window) return 0;
      // Any wParam other than ICON_BIG selects the small-icon slot. Both messages return the
      // previous handle.
      HICON& slot = wParam == ICON_BIG ? window->m_hIconBig : window->m_hIconSmall;
      HICON hOld = slot;
      if (Msg == WM_SETICON) slot = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(hOld);
    }
    case WM_SETFONT: {
      CUserLock lock(UserLock());
      if (CWindow* window = FindLocalWindow(hWnd)) window->m_hFont = reinterpret_cast<HFONT>(wParam);
      return 0;
    }
    case WM_GETFONT: {
      HFONT hFont = nullptr;
      ReadWindow(hWnd, &hFont, [](const CWindow& w) { return w.m_hFont; });
      return reinterpret_cast<LRESULT>(hFont);
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before matching. Commands not listed
      // are ignored.
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
          ShowWindow(hWnd, SW_MINIMIZE);
          return 0;
        case SC_RESTORE:
          ShowWindow(hWnd, SW_RESTORE);
          return 0;
        case SC_CLOSE:
          SendMessageA(hWnd, WM_CLOSE, 0, 0);
          return 0;
      }
      return 0;
    // Returning 1 reports the background as erased, since nothing is drawn.
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND:
      return 1;
    case WM_DEVICECHANGE:
      return TRUE;
    case WM_GETDLGCODE:
      return 0;
  }
  // Every other message returns 0.
  return 0;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) {
  CUserLock lock(UserLock());
  CWindow* window = FindLocalWindow(hWnd);
  if (!window) {
    InvalidHandle();
    return 0;
  }
  switch (nIndex) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(window->m_pfnProc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(window->m_hInstance);
    case GWLP_HWNDPARENT:
      // This returns the parent for a child and the owner for a top-level window.
      return reinterpret_cast<LONG_PTR>((window->m_dwStyle & WS_CHILD) ? window->m_hParent : window->m_hOwner);
    case GWLP_ID:
      return static_cast<LONG_PTR>(window->m_uId);
    case GWL_STYLE:
      // The value goes through LONG, so it is sign-extended. A style with WS_POPUP (the top bit)
      // comes back negative.
      return static_cast<LONG>(window->m_dwStyle);
    case GWL_EXSTYLE:
      return static_cast<LONG>(window->m_dwExStyle);
    case GWLP_USERDATA:
      return window->m_lUserData;
  }
  // Other indexes are byte offsets into the class's extra bytes, and a whole LONG_PTR must fit.
  // With cbWndExtra 16 and an 8-byte LONG_PTR, offsets 0 through 8 are valid. memcpy allows
  // offsets that are not aligned.
  if (nIndex < 0 || static_cast<size_t>(nIndex) + sizeof(LONG_PTR) > window->m_vExtra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR value;
  std::memcpy(&value, window->m_vExtra.data() + nIndex, sizeof(value));
  return value;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  LONG_PTR old = 0;
  {
    CUserLock lock(UserLock());
    CWindow* window = FindLocalWindow(hWnd);
    if (!window) {
      InvalidHandle();
      return 0;
    }
    switch (nIndex) {
      case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(window->m_pfnProc);
        window->m_pfnProc = reinterpret_cast<WNDPROC>(dwNewLong);
        return old;
      case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(window->m_hInstance);
        window->m_hInstance = reinterpret_cast<HINSTANCE>(dwNewLong);
        return old;
      case GWLP_HWNDPARENT:
        // A child only reports its old owner here. The new value is applied to top-level windows
        // only.
        old = reinterpret_cast<LONG_PTR>(window->m_hOwner);
        if (!(window->m_dwStyle & WS_CHILD)) window->m_hOwner = reinterpret_cast<HWND>(dwNewLong);
        return old;
      // The ID and style cases break out of the switch so that SnapshotChanged runs after the lock
      // is released. The other cases return straight away without it.
      case GWLP_ID:
        old = static_cast<LONG_PTR>(window->m_uId);
        window->m_uId = static_cast<UINT_PTR>(dwNewLong);
        break;
      case GWL_STYLE:
        old = static_cast<LONG>(window->m_dwStyle);
        // The style is replaced with no messages, so changing WS_VISIBLE or WS_DISABLED this way
        // sends neither WM_SHOWWINDOW nor WM_ENABLE.
        window->m_dwStyle = static_cast<DWORD>(dwNewLong);
        break;
      case GWL_EXSTYLE:
        old = static_cast<LONG>(window->m_dwExStyle);
        window->m_dwExStyle = static_cast<DWORD>(dwNewLong);
        break;
      case GWLP_USERDATA:
        old = window->m_lUserData;
        window->m_lUserData = dwNewLong;
        return old;
      default:
        if (nIndex < 0 || static_cast<size_t>(nIndex) + sizeof(LONG_PTR) > window->m_vExtra.size()) {
          SetLastError(ERROR_INVALID_INDEX);
          return 0;
        }
        std::memcpy(&old, window->m_vExtra.data() + nIndex, sizeof(old));
        std::memcpy(window->m_vExtra.data() + nIndex, &dwNewLong, sizeof(dwNewLong));
        return old;
    }
  }
  SnapshotChanged();
  return old;
}

// These go through the LONG_PTR versions and truncate the result to 32 bits.
LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) { return static_cast<LONG>(GetWindowLongPtrA(hWnd, nIndex)); }
LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
  return static_cast<LONG>(SetWindowLongPtrA(hWnd, nIndex, dwNewLong));
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
  UINT_PTR id = 0;
  // A top-level window yields 0 without an error. Only an unknown handle sets one.
  if (!ReadWindow(hWnd, &id, [](const CWindow& w) { return (w.m_dwStyle & WS_CHILD) ? w.m_uId : UINT_PTR(0); })) {
    InvalidHandle();
    return 0;
  }
  return static_cast<int>(id);
}

int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
  std::string name;
  if (!ReadWindow(hWnd, &name, [](const CWindow& w) { return w.m_strClass; })) {
    WindowEntry entry;
    // Another process's window reports the class name recorded in the shared table.
    if (!IsHandleValue(hWnd) || !LookupWindow(HandleValue(hWnd), &entry)) {
      InvalidHandle();
      return 0;
    }
    name = entry.strClass;
  }
  // The handle is validated before the buffer is checked. lstrcpynA keeps at most nMaxCount-1
  // characters, and the copied length is returned.
  if (!lpClassName || nMaxCount <= 0) return 0;
  lstrcpynA(lpClassName, name.c_str(), nMaxCount);
  return static_cast<int>(std::strlen(lpClassName));
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  // Only windows of this process can be renamed; another process's window gets access denied.
  // Sending WM_SETTEXT lets the window's procedure intercept the change before DefWindowProcA
  // stores it.
  if (!LocalWindowThread(hWnd)) {
    SetLastError(Exists(hWnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  // The buffer is emptied first, so every failure after this point leaves an empty string.
  lpString[0] = 0;
  if (LocalWindowThread(hWnd))
    return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
  // A window of another process: its title as the window table keeps it.
  WindowEntry entry;
  if (!IsHandleValue(hWnd) || !LookupWindow(HandleValue(hWnd), &entry)) {
    InvalidHandle();
    return 0;
  }
  lstrcpynA(lpString, entry.strTitle.c_str(), nMaxCount);
  return static_cast<int>(std::strlen(lpString));
}

int WINAPI GetWindowTextLengthA(HWND hWnd) {
  if (LocalWindowThread(hWnd)) return static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0));
  WindowEntry entry;
  if (!IsHandleValue(hWnd) || !LookupWindow(HandleValue(hWnd), &entry)) {
    InvalidHandle();
    return 0;
  }
  return static_cast<int>(entry.strTitle.size());
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  // The previous visibility is returned, not whether this call changed anything.
  bool bWasVisible, bVisible;
  {
    CUserLock lock(UserLock());
    CWindow* window = FindLocalWindow(hWnd);
    if (!window) {
      InvalidHandle();
      return FALSE;
    }
    bWasVisible = (window->m_dwStyle & WS_VISIBLE) != 0;
    // Every command except SW_HIDE counts as showing.
    bVisible = nCmdShow != SW_HIDE;
    // Commands not listed, such as SW_SHOW, leave WS_MINIMIZE as it was.
    switch (nCmdShow) {
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE:
        window->m_dwStyle |= WS_MINIMIZE;
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
      case SW_SHOWDEFAULT:
      case SW_SHOWMAXIMIZED:
        window->m_dwStyle &= ~WS_MINIMIZE;
        break;
    }
  }
  // WM_SHOWWINDOW is sent only on a real change, before the flag flips and without the lock held.
  // The record is looked up again afterwards because the handler may have destroyed the window.
  if (bVisible != bWasVisible) {
    SendMessageA(hWnd, WM_SHOWWINDOW, bVisible ? TRUE : FALSE, 0);
    CUserLock lock(UserLock());
    if (CWindow* window = FindLocalWindow(hWnd)) {
      if (bVisible) window->m_dwStyle |= WS_VISIBLE;
      else window->m_dwStyle &= ~WS_VISIBLE;
    }
  }
  // Only top-level windows of the calling thread become active, and only for commands that do not
  // ask to skip activation.
  if (bVisible && nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE && nCmdShow != SW_SHOWMINNOACTIVE) {
    CUserLock lock(UserLock());
    if (CWindow* window = FindLocalWindow(hWnd))
      if (!(window->m_dwStyle & WS_CHILD) && window->m_dwThreadId == GetCurrentThreadId()) t_hActive = hWnd;
  }
  SnapshotChanged();
  return bWasVisible ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
  CUserLock lock(UserLock());
  CWindow* window = FindLocalWindow(hWnd);
  if (!window) return FALSE;
  // A window counts as visible only if it and every ancestor reached through WS_CHILD have
  // WS_VISIBLE.
  for (; window; window = (window->m_dwStyle & WS_CHILD) ? FindLocalWindow(window->m_hParent) : nullptr)
    if (!(window->m_dwStyle & WS_VISIBLE)) return FALSE;
  return TRUE;
}

BOOL WINAPI IsIconic(HWND hWnd) {
  DWORD dwStyle = 0;
  // An unknown handle leaves the style at 0, so it reads as not minimized.
  ReadWindow(hWnd, &dwStyle, [](const CWindow& w) { return w.m_dwStyle; });
  return (dwStyle & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  bool bWasDisabled;
  {
    CUserLock lock(UserLock());
    CWindow* window = FindLocalWindow(hWnd);
    if (!window) {
      InvalidHandle();
      return FALSE;
    }
    // The return value is the previous disabled state. Disabling the focused window drops focus
    // without sending WM_KILLFOCUS.
    bWasDisabled = (window->m_dwStyle & WS_DISABLED) != 0;
    if (bEnable) window->m_dwStyle &= ~WS_DISABLED;
    else window->m_dwStyle |= WS_DISABLED;
    if (!bEnable && t_hFocus == hWnd) t_hFocus = nullptr;
  }
  // The condition holds only when the state actually flips, either from disabled to enabled or
  // from enabled to disabled. Only then are WM_ENABLE and SnapshotChanged sent.
  if (bWasDisabled == (bEnable != FALSE)) {
    SendMessageA(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    SnapshotChanged();
  }
  return bWasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  // Presetting WS_DISABLED makes an unknown handle read as disabled.
  DWORD dwStyle = WS_DISABLED;
  ReadWindow(hWnd, &dwStyle, [](const CWindow& w) { return w.m_dwStyle; });
  return (dwStyle & WS_DISABLED) ? FALSE : TRUE;
}

HWND WINAPI SetFocus(HWND hWnd) {
  HWND hOld = t_hFocus;
  // A null hWnd clears focus. A window of another thread, or a disabled window, leaves focus
  // unchanged and returns null.
  if (hWnd) {
    DWORD dwThread = LocalWindowThread(hWnd);
    if (!dwThread) {
      InvalidHandle();
      return nullptr;
    }
    if (dwThread != GetCurrentThreadId() || !IsWindowEnabled(hWnd)) return nullptr;
  }
  if (hOld == hWnd) return hOld;
  // WM_KILLFOCUS goes to the old window with the new one as wParam. The focus variable is updated
  // before WM_SETFOCUS, so the new window's handler already sees itself as focused.
  if (hOld) SendMessageA(hOld, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  t_hFocus = hWnd;
  if (hWnd) SendMessageA(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(hOld), 0);
  return hOld;
}

HWND WINAPI GetFocus(void) { return t_hFocus; }
HWND WINAPI GetActiveWindow(void) { return t_hActive; }

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  // Any existing handle is accepted, including another process's window. No messages are sent.
  if (!Exists(hWnd)) return FALSE;
  CUserLock lock(UserLock());
  g_hForeground = hWnd;
  return TRUE;
}

HWND WINAPI GetForegroundWindow(void) {
  CUserLock lock(UserLock());
  return g_hForeground;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
  if (!Exists(hWnd)) {
    InvalidHandle();
    return FALSE;
  }
  return TRUE;  // nothing is drawn
}

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  // A null hWnd is accepted as the whole screen; only a non-null unknown handle fails.
  if (hWnd && !Exists(hWnd)) {
    InvalidHandle();
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  RECT rc;
  HWND hParent = nullptr;
  if (!lpRect || !ReadWindow(hWnd, &rc, [&](const CWindow& w) {
        if (w.m_dwStyle & WS_CHILD) hParent = w.m_hParent;
        return w.m_rcWindow;
      })) {
    InvalidHandle();
    return FALSE;
  }
  // A child's stored rectangle is relative to its parent's client area and is shifted into screen
  // coordinates. Example: {10,20,110,70} under a client origin of (115,75) becomes
  // {125,95,225,145}.
  if (hParent) {
    POINT origin = ClientOrigin(hParent);
    rc.left += origin.x;
    rc.right += origin.x;
    rc.top += origin.y;
    rc.bottom += origin.y;
  }
  *lpRect = rc;
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  RECT rc;
  if (!lpRect || !ReadWindow(hWnd, &rc, [](const CWindow& w) {
        RECT insets = FrameInsets(w.m_dwStyle, w.m_dwExStyle);
        // The client size is the window size minus the frame insets, clamped at zero. Example: a
        // 200x100 window with insets {4,26,4,4} gives {0,0,192,70}.
        LONG cx = w.m_rcWindow.right - w.m_rcWindow.left - insets.left - insets.right;
        LONG cy = w.m_rcWindow.bottom - w.m_rcWindow.top - insets.top - insets.bottom;
        return RECT{0, 0, cx > 0 ? cx : 0, cy > 0 ? cy : 0};
      })) {
    InvalidHandle();
    return FALSE;
  }
  *lpRect = rc;
  return TRUE;
}

// A null window stands for the screen. The offset is the difference between the two client
// origins. Example: from a client at (115,75) to the screen gives dx 115 and dy 75.
int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
  POINT from = {0, 0}, to = {0, 0};
  if (hWndFrom) {
    if (!LocalWindowThread(hWndFrom)) {
      InvalidHandle();
      return 0;
    }
    from = ClientOrigin(hWndFrom);
  }
  if (hWndTo) {
    if (!LocalWindowThread(hWndTo)) {
      InvalidHandle();
      return 0;
    }
    to = ClientOrigin(hWndTo);
  }
  LONG dx = from.x - to.x, dy = from.y - to.y;
  for (UINT i = 0; lpPoints && i < cPoints; ++i) {
    lpPoints[i].x += dx;
    lpPoints[i].y += dy;
  }
  // The last error is cleared so that a zero return, meaning no offset, can be told apart from a
  // failure. The low word of the return carries dx and the high word carries dy.
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  // Only windows of this process can map points; everything else returns FALSE.
  if (!lpPoint || !LocalWindowThread(hWnd)) return FALSE;
  MapWindowPoints(nullptr, hWnd, lpPoint, 1);
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  if (!lpPoint || !LocalWindowThread(hWnd)) return FALSE;
  MapWindowPoints(hWnd, nullptr, lpPoint, 1);
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  {
    CUserLock lock(UserLock());
    CWindow* window = FindLocalWindow(hWnd);
    if (!window) {
      InvalidHandle();
      return FALSE;
    }
    RECT& rc = window->m_rcWindow;
    // Moving keeps the current width and height. Sizing keeps the current left and top and clamps
    // negative sizes to zero.
    if (!(uFlags & SWP_NOMOVE)) {
      LONG w = rc.right - rc.left, h = rc.bottom - rc.top;
      rc = RECT{X, Y, X + w, Y + h};
    }
    if (!(uFlags & SWP_NOSIZE)) {
      rc.right = rc.left + (cx > 0 ? cx : 0);
      rc.bottom = rc.top + (cy > 0 ? cy : 0);
    }
    // Z-order handling only sets or clears the topmost ex-style. Other insert-after values are
    // ignored.
    if (!(uFlags & SWP_NOZORDER)) {
      if (hWndInsertAfter == HWND_TOPMOST) window->m_dwExStyle |= WS_EX_TOPMOST;
      if (hWndInsertAfter == HWND_NOTOPMOST) window->m_dwExStyle &= ~WS_EX_TOPMOST;
    }
  }
  // Showing or hiding happens after the lock is released, because ShowWindow sends messages.
  // SWP_NOACTIVATE maps to SW_SHOWNA.
  if (uFlags & SWP_SHOWWINDOW) ShowWindow(hWnd, (uFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
  SnapshotChanged();
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  // bRepaint is ignored, and the move never changes z-order or activation.
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

int WINAPI GetSystemMetrics(int nIndex) {
  // These are fixed values for a 1024x768 screen. SM_CYCAPTION is also the caption height that
  // FrameInsets uses. Unlisted metrics return 0.
  switch (nIndex) {
    case SM_CXSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 22;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
  }
  return 0;
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
  // A null pointer is reported as a bad address.
  if (!lpPoint) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  // There is no mouse: it rests at the bottom right, where the notification area is.
  lpPoint->x = GetSystemMetrics(SM_CXSCREEN) - 40;
  lpPoint->y = GetSystemMetrics(SM_CYSCREEN) - 20;
  return TRUE;
}

HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
  // The search covers top-level windows of every process through the shared table. Any miss
  // reports ERROR_CANNOT_FIND_WND_CLASS, even when the class exists and only the title differs.
  DWORD dwHandle = FindTopLevelWindow(lpClassName, lpWindowName);
  if (!dwHandle) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  return WindowOf(dwHandle);
}

}  // extern "C"
