// The sample dialog program: runs the sample dialog modally as its main window and exits
// with the dialog's result. "/log PATH" appends every event to a file; "/ask" first asks
// a question in a message box and logs the answer.
#include <cstring>

#include "sample_dialog.h"

class CSampleApp : public CWinApp {
 public:
  CSampleApp() : m_nResult(-1) {}
  BOOL InitInstance() override;
  int ExitInstance() override { return m_nResult; }
  void WinHelp(DWORD_PTR dwData, UINT nCmd) override { m_log.Add("help %u", nCmd); }

 private:
  void ParseCommandLine(char* pszLogPath, size_t cchLogPath, BOOL* pbAsk) const;

  CSampleLog m_log;
  int m_nResult;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSampleApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CSampleApp theApp;

void CSampleApp::ParseCommandLine(char* pszLogPath, size_t cchLogPath, BOOL* pbAsk) const {
  pszLogPath[0] = '\0';
  *pbAsk = FALSE;
  const char* p = m_lpCmdLine != NULL ? m_lpCmdLine : "";
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t') ++p;
    if (std::strncmp(p, "/ask", 4) == 0) {
      *pbAsk = TRUE;
      p += 4;
    } else if (std::strncmp(p, "/log ", 5) == 0) {
      // The rest of the line is the path, quoted or not.
      p += 5;
      while (*p == ' ') ++p;
      ::lstrcpynA(pszLogPath, *p == '"' ? p + 1 : p, static_cast<int>(cchLogPath));
      char* pszQuote = std::strchr(pszLogPath, '"');
      if (pszQuote != NULL) *pszQuote = '\0';
      return;
    } else if (*p != '\0') {
      ++p;
    }
  }
}

BOOL CSampleApp::InitInstance() {
  INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES};
  ::InitCommonControlsEx(&icc);
  CWinApp::InitInstance();
  AfxEnableControlContainer();
  SetRegistryKey("Ternix Samples");

  char szLogPath[MAX_PATH];
  BOOL bAsk = FALSE;
  ParseCommandLine(szLogPath, sizeof(szLogPath), &bAsk);
  if (szLogPath[0] != '\0' && !m_log.OpenFile(szLogPath)) return FALSE;
  m_log.Add("app %s registry %s", m_pszAppName, m_pszRegistryKey);

  if (bAsk) {
    int nAnswer = AfxMessageBox("Run the sample dialog?", MB_YESNO | MB_ICONQUESTION);
    m_log.Add("answer %d", nAnswer);
  }

  CSampleDlg dlg(&m_log);
  m_pMainWnd = &dlg;
  m_nResult = static_cast<int>(dlg.DoModal());
  m_log.Add("result %d main %d", m_nResult, m_pMainWnd == NULL ? 0 : 1);
  return FALSE;
}
