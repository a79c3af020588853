// CWinApp: the program's one application object. The program defines a global object of
// a class derived from CWinApp; the entry point (AfxWinMain) fills in its instance, command
// line and name, calls InitInstance, and ends the program when InitInstance returns FALSE
// (with ExitInstance's result) or runs the message loop until WM_QUIT when it returns TRUE.
#pragma once

#include "platform/mfc/cmd_target.h"

class CWnd;

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)

 public:
  // NULL: the name is the program file's name without its folder and extension.
  explicit CWinApp(LPCSTR lpszAppName = NULL);
  ~CWinApp() override;

  LPCSTR m_pszAppName;
  LPCSTR m_pszExeName;
  HINSTANCE m_hInstance;
  LPSTR m_lpCmdLine;  // the command line after the program's name
  int m_nCmdShow;
  CWnd* m_pMainWnd;
  LPCSTR m_pszRegistryKey;   // NULL until SetRegistryKey
  LPCSTR m_pszProfileName;
  LPCSTR m_pszHelpFilePath;  // NULL: the program has no help file

  virtual BOOL InitApplication();
  virtual BOOL InitInstance();
  // The message loop; returns ExitInstance's result once WM_QUIT arrives.
  virtual int Run();
  // The program's exit code: the WM_QUIT code after Run, 0 otherwise.
  virtual int ExitInstance();
  // Lets the windows from the message's window up to the main window see it first.
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  virtual int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt);
  // Opens the help file at a topic; does nothing when the program has no help file.
  virtual void WinHelp(DWORD_PTR dwData, UINT nCmd);

  // Settings go below HKEY_CURRENT_USER\Software\<lpszRegistryKey>\<application name>.
  void SetRegistryKey(LPCSTR lpszRegistryKey);

  // Sets up the object from the entry point's arguments (AfxWinMain does this).
  void InitFromEntry(HINSTANCE hInstance, LPSTR lpCmdLine, int nCmdShow);

  // The standard help command's handler: opens the help file's contents.
  afx_msg void OnHelp();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  char m_szAppName[MAX_PATH];
  char m_szExeName[MAX_PATH];
  char m_szRegistryKey[MAX_PATH];
  int m_nExitCode;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// Where dialog templates and other resources are looked up: the program's module.
HINSTANCE AfxGetResourceHandle();
// Enables hosting of ActiveX controls in dialogs. The programs' templates hold none, so
// there is nothing to prepare.
void AfxEnableControlContainer();
// A message box owned by the main window, titled with the application's name.
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The entry point's work: runs the application object. Returns the exit code, or -1
// when the program has no application object.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
