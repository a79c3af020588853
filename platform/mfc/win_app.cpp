/*
 * Keeps the program's application object in one global, which the first CWinApp constructed sets
 * and its destructor clears, and gives the Afx free functions their view of it. AfxWinMain fills
 * the object in from the entry arguments, takes the executable's name, then calls InitApplication
 * and InitInstance. It then either runs the message loop, which frees temporary window objects
 * whenever the queue is empty, or destroys a main window left behind and returns ExitInstance's
 * result. When no application object exists, message boxes and the instance and resource handles
 * fall back to process-wide defaults.
 */
#include "platform/mfc/win_app.h"

#include <cstring>

#include "platform/mfc/wnd.h"

#ifndef HELP_CONTENTS
#define HELP_CONTENTS 0x0003
#endif

namespace {

CWinApp* g_pApp = NULL;

void CopyText(char* pszTarget, size_t cchTarget, LPCSTR pszSource) {
  ::lstrcpynA(pszTarget, pszSource != NULL ? pszSource : "", static_cast<int>(cchTarget));
}

}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName)
    : m_pszAppName(NULL), m_pszExeName(NULL), m_hInstance(NULL), m_lpCmdLine(NULL),
      m_nCmdShow(SW_SHOWNORMAL), m_pMainWnd(NULL), m_pszRegistryKey(NULL), m_pszProfileName(NULL),
      m_pszHelpFilePath(NULL), m_nExitCode(0) {
  m_szAppName[0] = m_szExeName[0] = m_szRegistryKey[0] = '\0';
  if (lpszAppName != NULL) {
    CopyText(m_szAppName, sizeof(m_szAppName), lpszAppName);
    m_pszAppName = m_szAppName;
  }
  // The first application object is the program's; a second one is never current.
  if (g_pApp == NULL) g_pApp = this;
}

CWinApp::~CWinApp() {
  if (g_pApp == this) g_pApp = NULL;
}

void CWinApp::InitFromEntry(HINSTANCE hInstance, LPSTR lpCmdLine, int nCmdShow) {
  m_hInstance = hInstance;
  m_lpCmdLine = lpCmdLine;
  m_nCmdShow = nCmdShow;
  // The program file's name without folder and extension.
  char szPath[MAX_PATH];
  // A count equal to the buffer size means the path was cut short; such a path is dropped and the
  // name ends up empty.
  DWORD cch = ::GetModuleFileNameA(hInstance, szPath, sizeof(szPath));
  if (cch == 0 || cch >= sizeof(szPath)) szPath[0] = '\0';
  szPath[sizeof(szPath) - 1] = '\0';
  const char* pszName = szPath;
  // The name starts after the last separator. For example, C:\Apps\Tool.v2.exe leaves pszName at
  // Tool.v2.exe, and the strrchr below cuts at the last dot, leaving Tool.v2.
  for (const char* p = szPath; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') pszName = p + 1;
  }
  CopyText(m_szExeName, sizeof(m_szExeName), pszName);
  char* pszDot = std::strrchr(m_szExeName, '.');
  if (pszDot != NULL) *pszDot = '\0';
  m_pszExeName = m_szExeName;
  // A name passed to the constructor wins; otherwise the application is named after the
  // executable.
  if (m_pszAppName == NULL) m_pszAppName = m_szExeName;
}

BOOL CWinApp::InitApplication() { return TRUE; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  MSG msg;
  for (;;) {
    // Temporary CWnd wrappers from FromHandle are freed only when the queue is empty, so a pointer
    // obtained while handling a message lasts through that dispatch.
    if (!::PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE)) AfxDeleteTempMap();
    BOOL bGot = ::GetMessageA(&msg, NULL, 0, 0);
    if (bGot == 0) {
      m_nExitCode = static_cast<int>(msg.wParam);
      break;
    }
    // GetMessageA answers -1 on failure; the loop then ends with m_nExitCode left at its previous
    // value, 0 unless set elsewhere.
    if (bGot == -1) break;
    if (!PreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  return ExitInstance();
}

int CWinApp::ExitInstance() { return m_nExitCode; }

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) {
  // With no main window the stop handle is NULL, so the walk climbs the whole parent chain, up to
  // 64 levels.
  return CWnd::WalkPreTranslateTree(m_pMainWnd != NULL ? m_pMainWnd->m_hWnd : NULL, pMsg);
}

int CWinApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt) {
  HWND hOwner = NULL;
  // The main window owns the box only while its handle is still a live window.
  if (m_pMainWnd != NULL && ::IsWindow(m_pMainWnd->m_hWnd)) hOwner = m_pMainWnd->m_hWnd;
  return ::MessageBoxA(hOwner, lpszPrompt, m_pszAppName, nType);
}

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd) {}

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey) {
  CopyText(m_szRegistryKey, sizeof(m_szRegistryKey), lpszRegistryKey);
  m_pszRegistryKey = m_szRegistryKey;
  // The pointer is copied as it stands now, so a later reassignment of m_pszAppName does not
  // change the profile name.
  m_pszProfileName = m_pszAppName;
}

void CWinApp::OnHelp() { WinHelp(0, HELP_CONTENTS); }

CWinApp* AfxGetApp() { return g_pApp; }

CWnd* AfxGetMainWnd() { return g_pApp != NULL ? g_pApp->m_pMainWnd : NULL; }

HINSTANCE AfxGetInstanceHandle() {
  // Before InitFromEntry sets m_hInstance, the handle of the process's executable is used.
  if (g_pApp != NULL && g_pApp->m_hInstance != NULL) return g_pApp->m_hInstance;
  return ::GetModuleHandleA(NULL);
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

void AfxEnableControlContainer() {}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT nIDHelp) {
  CWinApp* pApp = AfxGetApp();
  if (pApp != NULL) return pApp->DoMessageBox(lpszText, nType, nIDHelp);
  return ::MessageBoxA(NULL, lpszText, NULL, nType);
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
  CWinApp* pApp = AfxGetApp();
  if (pApp == NULL) return -1;
  pApp->InitFromEntry(hInstance, lpCmdLine, nCmdShow);
  // InitInstance is not called when InitApplication fails, and both failures take the same cleanup
  // path.
  if (!pApp->InitApplication() || !pApp->InitInstance()) {
    // A main window InitInstance left behind goes with the program.
    if (pApp->m_pMainWnd != NULL && ::IsWindow(pApp->m_pMainWnd->m_hWnd)) {
      pApp->m_pMainWnd->DestroyWindow();
    }
    return pApp->ExitInstance();
  }
  return pApp->Run();
}
