/*
 * Ties window handles to CWnd objects through two linked lists per thread. Permanent entries hold
 * objects added by Attach or SubclassWindow. Temporary entries hold wrappers that FromHandle
 * creates on demand and AfxDeleteTempMap frees when a message loop goes idle. SubclassWindow puts
 * AfxWndProc in place of the window procedure; AfxWndProc finds the object, records the current
 * message for Default and calls WindowProc. WindowProc routes WM_COMMAND and WM_NOTIFY into
 * OnCmdMsg and other messages through the message map, falling back to the saved procedure.
 * WM_NCDESTROY detaches the object, and ends the program when it was the main window.
 */
#include "platform/mfc/wnd.h"

#include <new>

#include "platform/mfc/win_app.h"

namespace {

// This thread's maps from window handles to objects. Permanent entries belong to objects
// the program owns; temporary entries own their objects.
struct HandleEntry {
  HWND hWnd;
  CWnd* pWnd;
  HandleEntry* pNext;
};

// Entries are pushed at the head and a lookup returns the first match; Attach and FromHandle check
// before adding, so a handle appears at most once per list.
thread_local HandleEntry* t_pPermanent = NULL;
thread_local HandleEntry* t_pTemporary = NULL;
// The message the window procedure is handling now, for CWnd::Default.
thread_local MSG t_msgCurrent = {};

void FreeTemporaries() {
  // The head is taken and cleared first, so any entry added while the loop deletes starts a new
  // list instead of joining the one being freed.
  HandleEntry* pEntry = t_pTemporary;
  t_pTemporary = NULL;
  while (pEntry != NULL) {
    HandleEntry* pNext = pEntry->pNext;
    // Clearing m_hWnd first makes ~CWnd skip its detach or destroy step, so freeing a wrapper
    // leaves the real window untouched.
    pEntry->pWnd->m_hWnd = NULL;
    delete pEntry->pWnd;
    delete pEntry;
    pEntry = pNext;
  }
}

// Frees what is left of the maps when the thread ends.
struct ThreadMapsCleanup {
  // Permanent entries are unlinked, but their objects are not deleted, since the program owns
  // those.
  ~ThreadMapsCleanup() {
    FreeTemporaries();
    HandleEntry* pEntry = t_pPermanent;
    t_pPermanent = NULL;
    while (pEntry != NULL) {
      HandleEntry* pNext = pEntry->pNext;
      delete pEntry;
      pEntry = pNext;
    }
  }
};
thread_local ThreadMapsCleanup t_cleanup;

BOOL AddEntry(HandleEntry** ppHead, HWND hWnd, CWnd* pWnd) {
  (void)&t_cleanup;  // constructs it in this thread
  // Allocation failure becomes a FALSE return rather than an exception.
  HandleEntry* pEntry = new (std::nothrow) HandleEntry{hWnd, pWnd, *ppHead};
  if (pEntry == NULL) return FALSE;
  *ppHead = pEntry;
  return TRUE;
}

CWnd* Lookup(HandleEntry* pHead, HWND hWnd) {
  for (HandleEntry* pEntry = pHead; pEntry != NULL; pEntry = pEntry->pNext) {
    if (pEntry->hWnd == hWnd) return pEntry->pWnd;
  }
  return NULL;
}

// Matches handle and object together, so only this object's own entry is unlinked.
void RemovePermanent(HWND hWnd, CWnd* pWnd) {
  for (HandleEntry** ppEntry = &t_pPermanent; *ppEntry != NULL; ppEntry = &(*ppEntry)->pNext) {
    if ((*ppEntry)->hWnd == hWnd && (*ppEntry)->pWnd == pWnd) {
      HandleEntry* pEntry = *ppEntry;
      *ppEntry = pEntry->pNext;
      delete pEntry;
      return;
    }
  }
}

}  // namespace

void AfxDeleteTempMap() { FreeTemporaries(); }

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::CWnd() : m_hWnd(NULL), m_pfnSuper(NULL) {}

// Only holds a special handle value such as HWND_TOP; no map entry is made, so the destructor's
// cleanup does not run for it.
CWnd::CWnd(HWND hWndSpecial) : m_hWnd(hWndSpecial), m_pfnSuper(NULL) {}

CWnd::~CWnd() {
  // Cleanup runs only for the object the permanent map lists for its handle; temporary wrappers
  // and objects already detached skip it.
  if (m_hWnd != NULL && FromHandlePermanent(m_hWnd) == this) {
    // A window still alive dies with its object, as it cannot reach it any more.
    if (m_pfnSuper != NULL && ::IsWindow(m_hWnd)) {
      CWnd::DestroyWindow();
    } else {
      Detach();
    }
  }
  CWinApp* pApp = AfxGetApp();
  // Clearing the pointer keeps the application from holding a main window that no longer exists.
  if (pApp != NULL && pApp->m_pMainWnd == this) pApp->m_pMainWnd = NULL;
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  if (hWnd == NULL) return NULL;
  return Lookup(t_pPermanent, hWnd);
}

// For a non-NULL handle this returns NULL only when allocation fails. A handle with no object gets
// a temporary wrapper that lasts until the next AfxDeleteTempMap, so callers must not keep it.
CWnd* CWnd::FromHandle(HWND hWnd) {
  if (hWnd == NULL) return NULL;
  CWnd* pWnd = Lookup(t_pPermanent, hWnd);
  if (pWnd != NULL) return pWnd;
  pWnd = Lookup(t_pTemporary, hWnd);
  if (pWnd != NULL) return pWnd;
  pWnd = new (std::nothrow) CWnd;
  if (pWnd == NULL) return NULL;
  if (!AddEntry(&t_pTemporary, hWnd, pWnd)) {
    delete pWnd;
    return NULL;
  }
  pWnd->m_hWnd = hWnd;
  return pWnd;
}

BOOL CWnd::Attach(HWND hWndNew) {
  // Refuses to attach an object that already has a handle, and refuses a handle another object
  // holds in the permanent map.
  if (hWndNew == NULL || m_hWnd != NULL || FromHandlePermanent(hWndNew) != NULL) return FALSE;
  if (!AddEntry(&t_pPermanent, hWndNew, this)) return FALSE;
  m_hWnd = hWndNew;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hWnd = m_hWnd;
  if (hWnd == NULL) return NULL;
  // A window that keeps living must not reach this object's procedure any more.
  if (m_pfnSuper != NULL && ::IsWindow(hWnd) &&
      reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hWnd, GWLP_WNDPROC)) == AfxWndProc) {
    ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  }
  RemovePermanent(hWnd, this);
  m_hWnd = NULL;
  m_pfnSuper = NULL;
  return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  if (!Attach(hWnd)) return FALSE;
  // SetWindowLongPtrA returns the previous procedure, or 0 on failure; on failure the fresh attach
  // is undone.
  LONG_PTR pfnOld = ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
  if (pfnOld == 0) {
    Detach();
    return FALSE;
  }
  // Kept so that DefWindowProc can pass unhandled messages on. A non-NULL value also marks the
  // object as subclassed for AfxWndProc, Detach and the destructor.
  m_pfnSuper = reinterpret_cast<WNDPROC>(pfnOld);
  return TRUE;
}

void CWnd::OnNcDestroyed() {
  // The window is gone: give back its procedure, forget the handle, and stop a loop whose
  // main window this was.
  Detach();
  CWinApp* pApp = AfxGetApp();
  if (pApp != NULL && pApp->m_pMainWnd == this) {
    pApp->m_pMainWnd = NULL;
    ::PostQuitMessage(0);
  }
  // Runs last, after Detach, so an override already sees m_hWnd as NULL.
  PostNcDestroy();
}

void CWnd::PostNcDestroy() {}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
  // A handle that is not subclassed by an object falls back to default processing.
  if (pWnd == NULL || pWnd->m_pfnSuper == NULL) {
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
  }
  // The outer message is saved and restored around the call, because handlers may send messages
  // that re-enter this procedure and overwrite t_msgCurrent.
  MSG msgSaved = t_msgCurrent;
  t_msgCurrent.hwnd = hWnd;
  t_msgCurrent.message = message;
  t_msgCurrent.wParam = wParam;
  t_msgCurrent.lParam = lParam;
  LRESULT lResult = pWnd->WindowProc(message, wParam, lParam);
  // Checked after WindowProc and only if the map still names this object, so an object detached
  // during the message is not detached twice.
  if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hWnd) == pWnd) pWnd->OnNcDestroyed();
  t_msgCurrent = msgSaved;
  return lResult;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT lResult = 0;
  // The result comes from the handler when OnWndMsg reports the message handled, and otherwise
  // from the previous procedure.
  if (!OnWndMsg(message, wParam, lParam, &lResult)) lResult = DefWindowProc(message, wParam, lParam);
  return lResult;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper != NULL) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Meaningful only inside a handler reached through AfxWndProc; elsewhere it replays zeroed or
// stale values.
LRESULT CWnd::Default() {
  return DefWindowProc(t_msgCurrent.message, t_msgCurrent.wParam, t_msgCurrent.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *pResult = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    LRESULT lResult = 0;
    if (!OnNotify(wParam, lParam, &lResult)) return FALSE;
    *pResult = lResult;
    return TRUE;
  }
  // Window-message entries are built with code and id 0, and those are the values passed here.
  const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(message, 0, 0);
  if (pEntry == NULL) return FALSE;
  AFX_PMSGW pfn = static_cast<AFX_PMSGW>(pEntry->pfn);
  LRESULT lResult = 0;
  // Each case casts the stored pointer back to the signature its entry macro recorded; an unknown
  // signature counts as unhandled, so the default procedure runs.
  switch (pEntry->nSig) {
    case AfxSig_vv:
      (this->*pfn)();
      break;
    case AfxSig_hv:
      lResult = reinterpret_cast<LRESULT>((this->*reinterpret_cast<HCURSOR (CWnd::*)()>(pfn))());
      break;
    case AfxSig_bwp:
      lResult = (this->*reinterpret_cast<BOOL (CWnd::*)(UINT, DWORD_PTR)>(pfn))(
          static_cast<UINT>(wParam), static_cast<DWORD_PTR>(lParam));
      break;
    case AfxSig_vp:
      (this->*reinterpret_cast<void (CWnd::*)(UINT_PTR)>(pfn))(static_cast<UINT_PTR>(wParam));
      break;
    case AfxSig_vwwSb:
      // The position is the high word taken as signed, as the scroll messages define it.
      (this->*reinterpret_cast<void (CWnd::*)(UINT, UINT, CScrollBar*)>(pfn))(
          LOWORD(wParam), static_cast<UINT>(static_cast<short>(HIWORD(wParam))),
          CWnd::FromHandle(reinterpret_cast<HWND>(lParam)));
      break;
    case AfxSig_lwl:
      lResult = (this->*reinterpret_cast<LRESULT (CWnd::*)(WPARAM, LPARAM)>(pfn))(wParam, lParam);
      break;
    default:
      return FALSE;
  }
  *pResult = lResult;
  return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT nID = LOWORD(wParam);
  // Menus (0) and accelerators (1) send no control handle; both are plain commands.
  UINT nCode = lParam == 0 ? CN_COMMAND : HIWORD(wParam);
  return OnCmdMsg(nID, WM_COMMAND, nCode, NULL);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
  // A missing header or source window counts as unhandled, so the message goes to the default
  // procedure.
  if (pNMHDR == NULL || pNMHDR->hwndFrom == NULL) return FALSE;
  AFX_NOTIFY notify = {pResult, pNMHDR};
  // The handler writes its answer through AFX_NOTIFY.pResult, which points at OnWndMsg's lResult.
  return OnCmdMsg(static_cast<UINT>(pNMHDR->idFrom), WM_NOTIFY, pNMHDR->code, &notify);
}

void CWnd::DoDataExchange(CDataExchange* pDX) {}

// Returns TRUE whatever DoDataExchange does, so OnOK always goes on to EndDialog.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG* pMsg) { return FALSE; }

// For a key pressed in an edit control of a dialog, the edit control is asked first and then the
// dialog; once hWndStop has been asked, its parents are not.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
  // Bounded, so that a broken parent chain cannot hold the loop.
  int nDepth = 0;
  for (HWND hWnd = pMsg->hwnd; hWnd != NULL && nDepth < 64; hWnd = ::GetParent(hWnd), ++nDepth) {
    CWnd* pWnd = FromHandlePermanent(hWnd);
    if (pWnd != NULL && pWnd->PreTranslateMessage(pMsg)) return TRUE;
    if (hWnd == hWndStop) break;
  }
  return FALSE;
}

BOOL CWnd::DestroyWindow() {
  HWND hWnd = m_hWnd;
  if (hWnd == NULL) return FALSE;
  // Taken before the call, since a WM_NCDESTROY handled through AfxWndProc during it detaches the
  // object and removes the entry.
  BOOL bPermanent = FromHandlePermanent(hWnd) == this;
  BOOL bResult = ::DestroyWindow(hWnd);
  // A window that went without its WM_NCDESTROY passing through here is let go now.
  if (bPermanent && FromHandlePermanent(hWnd) == this && !::IsWindow(hWnd)) Detach();
  return bResult;
}

// These base handlers pass the current message on unchanged, so a derived handler can call them to
// get the default behaviour.
void CWnd::OnPaint() { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
BOOL CWnd::OnDeviceChange(UINT nEventType, DWORD_PTR dwData) { return static_cast<BOOL>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnTimer(UINT_PTR nIDEvent) { Default(); }
void CWnd::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) { Default(); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
}

CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
void CWnd::GetDlgItem(int nID, HWND* phWnd) const { *phWnd = ::GetDlgItem(m_hWnd, nID); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
void CWnd::SetWindowText(LPCSTR lpszString) { ::SetWindowTextA(m_hWnd, lpszString); }
int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const {
  return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
}
void CWnd::SetDlgItemText(int nID, LPCSTR lpszString) { ::SetDlgItemTextA(m_hWnd, nID, lpszString); }
UINT CWnd::GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const {
  return ::GetDlgItemTextA(m_hWnd, nID, lpStr, nMaxCount);
}
void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
UINT CWnd::IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
  // A NULL caption becomes the application's name when an application object exists.
  if (lpszCaption == NULL && AfxGetApp() != NULL) lpszCaption = AfxGetApp()->m_pszAppName;
  return ::MessageBoxA(m_hWnd, lpszText, lpszCaption, nType);
}

void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
void CWnd::ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
void CWnd::ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }

void CWnd::ScreenToClient(LPRECT lpRect) const {
  // Both corners are converted as points, so the rectangle keeps its width and height.
  POINT aCorners[2] = {{lpRect->left, lpRect->top}, {lpRect->right, lpRect->bottom}};
  ::ScreenToClient(m_hWnd, &aCorners[0]);
  ::ScreenToClient(m_hWnd, &aCorners[1]);
  lpRect->left = aCorners[0].x;
  lpRect->top = aCorners[0].y;
  lpRect->right = aCorners[1].x;
  lpRect->bottom = aCorners[1].y;
}

void CWnd::ClientToScreen(LPRECT lpRect) const {
  POINT aCorners[2] = {{lpRect->left, lpRect->top}, {lpRect->right, lpRect->bottom}};
  ::ClientToScreen(m_hWnd, &aCorners[0]);
  ::ClientToScreen(m_hWnd, &aCorners[1]);
  lpRect->left = aCorners[0].x;
  lpRect->top = aCorners[0].y;
  lpRect->right = aCorners[1].x;
  lpRect->bottom = aCorners[1].y;
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
  ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

// The size comes from the extents: {10, 20, 110, 70} moves the window to 10,20 with a size of 100
// by 50.
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
  ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
               lpRect->bottom - lpRect->top, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
  // A NULL insert-after object passes a NULL handle, which Win32 reads as HWND_TOP.
  return ::SetWindowPos(m_hWnd, pWndInsertAfter != NULL ? pWndInsertAfter->m_hWnd : NULL, x, y, cx,
                        cy, nFlags);
}

void CWnd::Invalidate(BOOL bErase) { ::InvalidateRect(m_hWnd, NULL, bErase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
  return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

// The handle is copied here, so EndPaint in the destructor reaches the same window even if pWnd is
// detached in the meantime.
CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd) { m_hDC = ::BeginPaint(m_hWnd, &m_ps); }

CPaintDC::~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }
