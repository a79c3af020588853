#include "platform/mfc/dialog.h"

#include "platform/mfc/win_app.h"

namespace {
// The keyboard messages, WM_KEYDOWN to WM_UNICHAR (the range WM_KEYFIRST to WM_KEYLAST).
const UINT kFirstKeyMessage = 0x0100;
const UINT kLastKeyMessage = 0x0109;
}  // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog()
    : m_nIDHelp(0), m_lpszTemplateName(NULL), m_pParentWnd(NULL), m_bContinueModal(FALSE),
      m_bInModalLoop(FALSE), m_nModalResult(-1) {}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : CDialog() {
  m_nIDHelp = nIDTemplate;
  m_lpszTemplateName = MAKEINTRESOURCEA(nIDTemplate);
  m_pParentWnd = pParentWnd;
}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd) : CDialog() {
  m_lpszTemplateName = lpszTemplateName;
  m_pParentWnd = pParentWnd;
}

CDialog::~CDialog() {}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Until WM_INITDIALOG the dialog manager works alone; from then on the window is
  // subclassed and every message reaches the object through AfxWndProc, which passes
  // what it does not handle back to the dialog manager (and so here, answering FALSE).
  if (message != WM_INITDIALOG) return FALSE;
  CDialog* pDialog = reinterpret_cast<CDialog*>(lParam);
  if (pDialog == NULL || !pDialog->SubclassWindow(hWnd)) return TRUE;
  return pDialog->OnInitDialog();
}

BOOL CDialog::CreateFromTemplate(HWND hWndParent) {
  if (m_hWnd != NULL || m_lpszTemplateName == NULL) return FALSE;
  HWND hWnd = ::CreateDialogParamA(AfxGetResourceHandle(), m_lpszTemplateName, hWndParent,
                                   DialogProc, reinterpret_cast<LPARAM>(this));
  if (hWnd == NULL) return FALSE;
  if (m_hWnd != hWnd) {
    // The dialog exists but could not be attached to this object: it cannot be run.
    ::DestroyWindow(hWnd);
    return FALSE;
  }
  return TRUE;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  return Create(MAKEINTRESOURCEA(nIDTemplate), pParentWnd);
}

BOOL CDialog::Create(LPCSTR lpszTemplateName, CWnd* pParentWnd) {
  if (pParentWnd == NULL) {
    CWnd* pMainWnd = AfxGetMainWnd();
    if (pMainWnd != this) pParentWnd = pMainWnd;
  }
  m_lpszTemplateName = lpszTemplateName;
  m_pParentWnd = pParentWnd;
  return CreateFromTemplate(pParentWnd != NULL ? pParentWnd->m_hWnd : NULL);
}

HWND CDialog::FindModalOwner() const {
  CWnd* pOwner = m_pParentWnd;
  if (pOwner == NULL) {
    CWnd* pMainWnd = AfxGetMainWnd();
    if (pMainWnd != this) pOwner = pMainWnd;
  }
  HWND hOwner = pOwner != NULL ? pOwner->m_hWnd : NULL;
  // A modal dialog is owned by a top-level window, never by a child.
  for (int nDepth = 0; hOwner != NULL && nDepth < 64; ++nDepth) {
    if ((::GetWindowLongA(hOwner, GWL_STYLE) & WS_CHILD) == 0) break;
    hOwner = ::GetParent(hOwner);
  }
  return hOwner != NULL && ::IsWindow(hOwner) ? hOwner : NULL;
}

INT_PTR CDialog::DoModal() {
  if (m_hWnd != NULL) return -1;
  HWND hOwner = FindModalOwner();
  BOOL bEnableOwner = FALSE;
  if (hOwner != NULL && ::IsWindowEnabled(hOwner)) {
    ::EnableWindow(hOwner, FALSE);
    bEnableOwner = TRUE;
  }
  m_nModalResult = -1;
  m_bContinueModal = TRUE;
  // OnInitDialog may already have ended the dialog.
  if (CreateFromTemplate(hOwner) && m_bContinueModal) RunModalLoop();
  m_bContinueModal = FALSE;
  // Hidden before the owner is enabled again, so that the owner becomes active.
  if (m_hWnd != NULL) ::ShowWindow(m_hWnd, SW_HIDE);
  if (bEnableOwner) ::EnableWindow(hOwner, TRUE);
  if (m_hWnd != NULL) DestroyWindow();
  return m_nModalResult;
}

void CDialog::RunModalLoop() {
  m_bInModalLoop = TRUE;
  // A template without WS_VISIBLE is shown once the dialog has nothing left to do.
  BOOL bShowOnIdle = (GetStyle() & WS_VISIBLE) == 0;
  MSG msg;
  while (m_bContinueModal && m_hWnd != NULL) {
    if (!::PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE)) {
      if (bShowOnIdle) {
        ShowWindow(SW_SHOWNORMAL);
        bShowOnIdle = FALSE;
      }
      AfxDeleteTempMap();
    }
    BOOL bGot = ::GetMessageA(&msg, NULL, 0, 0);
    if (bGot == 0) {
      // WM_QUIT ends this loop and, posted again, the loop outside it.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (bGot == -1) break;
    if (!CWnd::WalkPreTranslateTree(m_hWnd, &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  m_bInModalLoop = FALSE;
}

void CDialog::EndDialog(int nResult) {
  if (m_bInModalLoop || m_bContinueModal) {
    m_nModalResult = nResult;
    if (m_bContinueModal) {
      m_bContinueModal = FALSE;
      // Wakes the loop in case it waits for a message.
      if (m_hWnd != NULL) ::PostMessageA(m_hWnd, WM_NULL, 0, 0);
    }
    return;
  }
  if (m_hWnd != NULL) ::EndDialog(m_hWnd, nResult);
}

void CDialog::PostNcDestroy() {
  // A modal dialog whose window is destroyed under it ends its loop.
  m_bContinueModal = FALSE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message < kFirstKeyMessage || pMsg->message > kLastKeyMessage) return FALSE;
  // A dialog laid into another one (a page) leaves the keys to the dialog it sits in, so
  // that Enter and Escape reach the outer dialog's OK and Cancel.
  if ((GetStyle() & WS_CHILD) != 0) return FALSE;
  return ::IsDialogMessageA(m_hWnd, pMsg);
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCmdMsg(UINT nID, UINT nMessage, UINT nCode, void* pExtra) {
  if (CWnd::OnCmdMsg(nID, nMessage, nCode, pExtra)) return TRUE;
  if (nMessage != WM_COMMAND || nCode != CN_COMMAND || nID < AFX_FIRST_COMMAND_ID || nID >= 0xF000) {
    return FALSE;
  }
  CWinApp* pApp = AfxGetApp();
  return pApp != NULL && pApp->OnCmdMsg(nID, nMessage, nCode, pExtra);
}
