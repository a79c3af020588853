#include "control_panel/shell/app.h"

#include "common/registry_names.h"
#include "control_panel/shell/arbor_acpl_dlg.h"

BEGIN_MESSAGE_MAP(CArborACPLApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

// No name of its own: the program takes the name of its file.
CArborACPLApp::CArborACPLApp() : CWinApp(NULL) {}

CArborACPLApp theApp;

BOOL CArborACPLApp::InitInstance() {
  INITCOMMONCONTROLSEX icc;
  icc.dwSize = sizeof(icc);
  icc.dwICC = ICC_WIN95_CLASSES;
  ::InitCommonControlsEx(&icc);
  CWinApp::InitInstance();
  AfxEnableControlContainer();
  SetRegistryKey("Local AppWizard-Generated Applications");

  // One panel at a time: a running one is brought forward (as it is, hidden or not).
  HWND hRunning = ::FindWindowA(NULL, t32::kPanelWindowTitle);
  if (hRunning != NULL) {
    ::SetForegroundWindow(hRunning);
    return FALSE;
  }

  {
    CArborACPLDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    if (dlg.m_TrayIcon.m_bAdded) {
      dlg.m_TrayIcon.m_nid.uFlags = 0;
      ::Shell_NotifyIconA(NIM_DELETE, &dlg.m_TrayIcon.m_nid);
    }
    m_pMainWnd = NULL;
  }
  return FALSE;
}
