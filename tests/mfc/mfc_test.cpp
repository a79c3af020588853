// The MFC stand-in, held against the dialog manager and controls of the platform it runs
// on: run-time classes, message maps with an entry of every kind, modeless and modal
// dialogs with Enter, Escape and their loop, the handle map, and the application object.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sample_dialog.h"
#include "support/fresh_root.h"

namespace {

class CTestApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    // `theApp` lives for the whole test program, so tests compare this count before and after a
    // call rather than against a fixed number.
    ++m_nInitCalls;
    SetRegistryKey("Ternix Tests");
    // Posting the quit before returning TRUE makes the message loop that `AfxWinMain` runs end at
    // once with exit code 9.
    if (m_bRunLoop) ::PostQuitMessage(9);
    return m_bRunLoop;
  }
  // The `ID_HELP` entry below routes to `CWinApp::OnHelp`, and the command test expects one call
  // here per `ID_HELP` command.
  void WinHelp(DWORD_PTR dwData, UINT nCmd) override { ++m_nHelpCalls; }

  int m_nInitCalls = 0;
  int m_nHelpCalls = 0;
  // Stays FALSE except inside the test that sets it, which restores it before returning.
  BOOL m_bRunLoop = FALSE;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CTestApp theApp;

// Matches whole lines only, each ended by a newline; the prepended newline lets the first line
// match too. For example, "init\nopen\n" becomes "\ninit\nopen\n", which contains "\ninit\n".
bool HasLine(const CSampleLog& log, const std::string& line) {
  std::string text = "\n" + std::string(log.Text());
  return text.find("\n" + line + "\n") != std::string::npos;
}

// Expects the text to end in a newline and returns the line before it without that newline. For
// "a\nbc\n": end is 4, the previous newline is at 1, and substr(2, 2) gives "bc". With no earlier
// newline the line starts at 0, and an empty log gives "".
std::string LastLine(const CSampleLog& log) {
  std::string text = log.Text();
  if (text.empty()) return "";
  size_t end = text.size() - 1;
  size_t start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

class MfcTest : public ::testing::Test {
 protected:
  // Registers the control classes that the dialog templates use, including the trackbar, tab and
  // IP address controls; without this, creating a template with those controls fails.
  void SetUp() override {
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES};
    ::InitCommonControlsEx(&icc);
  }
  // Clearing the main window first means nothing later refers to a dialog that is already gone.
  // Draining removes stray posts, a WM_QUIT in particular, which would otherwise end the next
  // test's modal loop.
  void TearDown() override {
    theApp.m_pMainWnd = NULL;
    DrainQueue();
    AfxDeleteTempMap();
  }
  // Removes what is left in this thread's queue; returns the WM_QUIT code seen, or -1.
  static int DrainQueue() {
    int nQuit = -1;
    MSG msg;
    // Messages are removed without being dispatched. If several WM_QUIT messages are queued, the
    // code of the last one is returned.
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) nQuit = static_cast<int>(msg.wParam);
    }
    return nQuit;
  }

  t32test::FreshRoot m_root;
};

// ---- run-time classes ----

TEST_F(MfcTest, RunTimeClassesFollowTheDeclaredBases) {
  CSampleLog log;
  CSampleDlg dlg(&log);
  CSamplePage page(NULL, "");
  CWnd wnd;
  // Each row gives an object, the class name it must report, a class to test with `IsKindOf`, and
  // the expected answer. The last row checks that a NULL class is never matched.
  struct Case {
    const CObject* pObject;
    const char* pszName;
    const CRuntimeClass* pClass;
    BOOL bKindOf;
  } cases[] = {
      {&dlg, "CSampleDlg", RUNTIME_CLASS(CSampleDlg), TRUE},
      {&dlg, "CSampleDlg", RUNTIME_CLASS(CDialog), TRUE},
      {&dlg, "CSampleDlg", RUNTIME_CLASS(CWnd), TRUE},
      {&dlg, "CSampleDlg", RUNTIME_CLASS(CCmdTarget), TRUE},
      {&dlg, "CSampleDlg", RUNTIME_CLASS(CObject), TRUE},
      {&dlg, "CSampleDlg", RUNTIME_CLASS(CSamplePage), FALSE},
      {&dlg, "CSampleDlg", RUNTIME_CLASS(CWinApp), FALSE},
      {&page, "CSamplePage", RUNTIME_CLASS(CSampleDlg), FALSE},
      {&page, "CSamplePage", RUNTIME_CLASS(CDialog), TRUE},
      {&wnd, "CWnd", RUNTIME_CLASS(CDialog), FALSE},
      {&theApp, "CWinApp", RUNTIME_CLASS(CCmdTarget), TRUE},
      {&theApp, "CWinApp", RUNTIME_CLASS(CWnd), FALSE},
      {&dlg, "CSampleDlg", NULL, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pszName) + " kind of " + (c.pClass ? c.pClass->m_lpszClassName : "NULL"));
    EXPECT_STREQ(c.pszName, c.pObject->GetRuntimeClass()->m_lpszClassName);
    EXPECT_EQ(c.bKindOf, c.pObject->IsKindOf(c.pClass));
  }
  // The base chain is checked one link up, and it ends at `CObject` with NULL.
  EXPECT_EQ(RUNTIME_CLASS(CDialog), RUNTIME_CLASS(CSampleDlg)->m_pBaseClass);
  EXPECT_EQ(NULL, RUNTIME_CLASS(CObject)->m_pBaseClass);
}

// ---- a modeless dialog and its message map ----

class SampleDialog : public MfcTest {
 protected:
  void SetUp() override {
    MfcTest::SetUp();
    // A failed assertion in `SetUp` skips the test body, so every test may assume a live window.
    ASSERT_TRUE(m_dlg.Create(IDD_SAMPLE));
    ASSERT_NE(nullptr, m_dlg.m_hWnd);
  }
  void TearDown() override {
    // Some tests destroy the dialog themselves; `m_hWnd` is NULL then, and a second
    // `DestroyWindow` would return FALSE.
    if (m_dlg.m_hWnd != NULL) m_dlg.DestroyWindow();
    MfcTest::TearDown();
  }
  HWND Item(int nID) const { return ::GetDlgItem(m_dlg.m_hWnd, nID); }
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageA(m_dlg.m_hWnd, message, wParam, lParam);
  }
  // Builds WM_COMMAND the way a control sends it: id in the low word, notification code in the
  // high word, control handle in lParam.
  LRESULT Notify(int nID, int nCode) {
    return Send(WM_COMMAND, MAKEWPARAM(nID, nCode), reinterpret_cast<LPARAM>(Item(nID)));
  }

  CSampleLog m_log;
  CSampleDlg m_dlg{&m_log};
};

TEST_F(SampleDialog, InitialisesFromTheTemplateWithItsPages) {
  EXPECT_EQ(&m_dlg, CWnd::FromHandlePermanent(m_dlg.m_hWnd));
  EXPECT_TRUE(HasLine(m_log, "init")) << m_log.Text();
  char szTitle[64] = "";
  // A message without an entry reaches the dialog manager's own handling.
  EXPECT_EQ(17, Send(WM_GETTEXT, sizeof(szTitle), reinterpret_cast<LPARAM>(szTitle)));
  EXPECT_STREQ("Ternix MFC Sample", szTitle);
  EXPECT_EQ(BST_CHECKED, m_dlg.IsDlgButtonChecked(IDC_RATE_44100));
  EXPECT_EQ(2, m_dlg.SendDlgItemMessage(IDC_BUFFER, CB_GETCURSEL));
  EXPECT_EQ(25, m_dlg.SendDlgItemMessage(IDC_LEVEL, TBM_GETPOS));
  EXPECT_EQ(2, m_dlg.SendDlgItemMessage(IDC_TABS, TCM_GETITEMCOUNT));
  for (int i = 0; i < CSampleDlg::kPages; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(nullptr, m_dlg.m_apPages[i]);
    HWND hPage = m_dlg.m_apPages[i]->m_hWnd;
    ASSERT_NE(nullptr, hPage);
    EXPECT_EQ(m_dlg.m_hWnd, ::GetParent(hPage));
    EXPECT_TRUE(::IsWindowEnabled(hPage));
    // Only the first page starts visible; the others are created hidden.
    EXPECT_EQ(i == 0, ::IsWindowVisible(hPage) != FALSE);
  }
  char szText[32] = "";
  m_dlg.m_apPages[1]->GetDlgItemText(IDC_PAGE_TEXT, szText, sizeof(szText));
  EXPECT_STREQ("Second page", szText);
}

TEST_F(SampleDialog, WindowMessagesReachTheirHandlers) {
  EXPECT_EQ(7, Send(WM_SAMPLE_MESSAGE, 3, 4));
  EXPECT_EQ("message 3 4", LastLine(m_log));

  Send(WM_TIMER, CSampleDlg::kTimerId);
  EXPECT_EQ("timer 7", LastLine(m_log));

  EXPECT_NE(nullptr, m_dlg.m_hIcon);
  // The handler returns the dialog's icon handle as the drag icon.
  EXPECT_EQ(reinterpret_cast<LRESULT>(m_dlg.m_hIcon), Send(WM_QUERYDRAGICON));

  DEV_BROADCAST_HDR header = {};
  header.dbch_size = sizeof(header);
  header.dbch_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  // The log shows the event in hex, here DBT_DEVICEARRIVAL, 0x8000, and the record's device type,
  // here DBT_DEVTYP_DEVICEINTERFACE, 5. With lParam 0 the handler reads no record and logs type
  // -1, as the next case shows.
  EXPECT_EQ(TRUE, Send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&header)));
  EXPECT_EQ("devicechange 0x8000 type 5", LastLine(m_log));
  const WPARAM kNodesChanged = 0x0007;  // DBT_DEVNODES_CHANGED: no broadcast record
  Send(WM_DEVICECHANGE, kNodesChanged, 0);
  EXPECT_EQ("devicechange 0x0007 type -1", LastLine(m_log));

  Send(WM_PAINT);
  EXPECT_EQ("paint", LastLine(m_log));

  // A trackbar reports through WM_VSCROLL with itself as the scroll bar.
  m_dlg.SendDlgItemMessage(IDC_LEVEL, TBM_SETPOS, TRUE, 60);
  // TB_THUMBPOSITION is 4. The logged level is read back from the trackbar, so it agrees with the
  // position set just before.
  Send(WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 60), reinterpret_cast<LPARAM>(Item(IDC_LEVEL)));
  EXPECT_EQ("vscroll code=4 pos=60 level=60", LastLine(m_log));

  // Parameters that name nothing are handled without harm: a scroll bar handle that is
  // no window, a notification without its header.
  m_log.Clear();
  Send(WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 1), 0x7FFF0);
  EXPECT_EQ(0, Send(WM_NOTIFY, IDC_TABS, 0));
  EXPECT_STREQ("", m_log.Text());
}

TEST_F(SampleDialog, CommandsAndNotificationsReachTheirHandlers) {
  // With lParam 0 the command carries no control handle and arrives as a plain command id.
  EXPECT_NE(0, Send(WM_COMMAND, ID_SAMPLE_COMMAND, 0));
  EXPECT_EQ("command", LastLine(m_log));

  // Clicks: the automatic radio group moves its check, the push-like box toggles.
  m_dlg.SendDlgItemMessage(IDC_RATE_96000, BM_CLICK);
  EXPECT_EQ("rate 96000", LastLine(m_log));
  EXPECT_EQ(BST_UNCHECKED, m_dlg.IsDlgButtonChecked(IDC_RATE_44100));
  m_dlg.SendDlgItemMessage(IDC_MUTE, BM_CLICK);
  EXPECT_EQ("mute 1", LastLine(m_log));
  m_dlg.SendDlgItemMessage(IDC_MUTE, BM_CLICK);
  EXPECT_EQ("mute 0", LastLine(m_log));

  m_dlg.SendDlgItemMessage(IDC_BUFFER, CB_SETCURSEL, 4);
  Notify(IDC_BUFFER, CBN_SELCHANGE);
  EXPECT_EQ("buffer 4", LastLine(m_log));
  // A notification code without an entry is not handled.
  m_log.Clear();
  const int kDropDown = 7;  // CBN_DROPDOWN
  Notify(IDC_BUFFER, kDropDown);
  EXPECT_STREQ("", m_log.Text());

  m_dlg.SendDlgItemMessage(IDC_TABS, TCM_SETCURSEL, 1);
  // Fields in order: sender window, sender id, notification code.
  NMHDR nmhdr = {Item(IDC_TABS), IDC_TABS, static_cast<UINT>(TCN_SELCHANGE)};
  Send(WM_NOTIFY, IDC_TABS, reinterpret_cast<LPARAM>(&nmhdr));
  EXPECT_EQ("tab 1", LastLine(m_log));
  EXPECT_FALSE(::IsWindowVisible(m_dlg.m_apPages[0]->m_hWnd));
  EXPECT_TRUE(::IsWindowVisible(m_dlg.m_apPages[1]->m_hWnd));
  m_log.Clear();
  nmhdr.code = static_cast<UINT>(TCN_SELCHANGING);
  // Returning 0 for TCN_SELCHANGING lets the tab change go ahead; with no entry for it, nothing is
  // logged.
  EXPECT_EQ(0, Send(WM_NOTIFY, IDC_TABS, reinterpret_cast<LPARAM>(&nmhdr)));
  EXPECT_STREQ("", m_log.Text());

  // Commands the dialog has no entry for go on to the application object.
  int nHelpCalls = theApp.m_nHelpCalls;
  Send(WM_COMMAND, ID_HELP, 0);
  EXPECT_EQ(nHelpCalls + 1, theApp.m_nHelpCalls);
  // Neither the dialog nor the application has an entry for this id, so it passes through without
  // any log line.
  Send(WM_COMMAND, 32999, 0);
  EXPECT_STREQ("", m_log.Text());
}

// A derived class's entry for a message wins over its base's; the base's other entries stay.
class CRedirectDlg : public CSampleDlg {
 public:
  explicit CRedirectDlg(CSampleLog* pLog) : CSampleDlg(pLog) {}

 protected:
  afx_msg LRESULT OnRedirected(WPARAM wParam, LPARAM lParam) {
    m_pLog->Add("redirected");
    return 99;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRedirectDlg, CSampleDlg)
  ON_MESSAGE(WM_SAMPLE_MESSAGE, &CRedirectDlg::OnRedirected)
END_MESSAGE_MAP()

TEST_F(MfcTest, DerivedEntriesComeBeforeTheBaseEntries) {
  CSampleLog log;
  CRedirectDlg dlg(&log);
  ASSERT_TRUE(dlg.Create(IDD_SAMPLE));
  // The derived entry's 99 shows the base handler was not called; the next command shows that the
  // base's other entries still work.
  EXPECT_EQ(99, dlg.SendMessage(WM_SAMPLE_MESSAGE, 3, 4));
  EXPECT_EQ("redirected", LastLine(log));
  dlg.SendMessage(WM_COMMAND, ID_SAMPLE_COMMAND);
  EXPECT_EQ("command", LastLine(log));
  dlg.DestroyWindow();
}

TEST_F(SampleDialog, DestroyingDetachesTheDialogAndItsPages) {
  HWND hWnd = m_dlg.m_hWnd;
  HWND hPage = m_dlg.m_apPages[0]->m_hWnd;
  EXPECT_TRUE(m_dlg.DestroyWindow());
  EXPECT_TRUE(HasLine(m_log, "destroy"));
  EXPECT_EQ(nullptr, m_dlg.m_hWnd);
  EXPECT_FALSE(::IsWindow(hWnd));
  EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hWnd));
  EXPECT_FALSE(::IsWindow(hPage));
  EXPECT_EQ(nullptr, m_dlg.m_apPages[0]->m_hWnd);
  // Once the window is gone, a second call finds no handle and returns FALSE.
  EXPECT_FALSE(m_dlg.DestroyWindow());
}

TEST_F(MfcTest, DeletingADialogObjectDestroysItsWindow) {
  CSampleLog log;
  CSampleDlg* pDlg = new CSampleDlg(&log);
  ASSERT_TRUE(pDlg->Create(IDD_SAMPLE));
  HWND hWnd = pDlg->m_hWnd;
  // Deleting the object must also destroy its window and remove it from the permanent map.
  delete pDlg;
  EXPECT_FALSE(::IsWindow(hWnd));
  EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hWnd));
}

TEST_F(SampleDialog, ControlsGetTemporaryObjects) {
  CWnd* pCombo = m_dlg.GetDlgItem(IDC_BUFFER);
  ASSERT_NE(nullptr, pCombo);
  // Repeated lookups return the same temporary object until the temporary map is deleted. Control
  // objects never enter the permanent map.
  EXPECT_EQ(pCombo, m_dlg.GetDlgItem(IDC_BUFFER));
  EXPECT_EQ(Item(IDC_BUFFER), pCombo->m_hWnd);
  EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(pCombo->m_hWnd));
  EXPECT_EQ(IDC_BUFFER, pCombo->GetDlgCtrlID());
  EXPECT_EQ(&m_dlg, pCombo->GetParent());
  EXPECT_EQ(nullptr, m_dlg.GetDlgItem(4242));
  AfxDeleteTempMap();
  EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(Item(IDC_BUFFER)));
  // After the temporary map is deleted, a new lookup still works; only the handle is compared.
  EXPECT_EQ(Item(IDC_BUFFER), m_dlg.GetDlgItem(IDC_BUFFER)->m_hWnd);
}

// ---- modal dialogs ----

// Posts its script when initialised; the modal loop then delivers it.
struct ScriptStep {
  int nTarget;  // control id, 0 for the dialog
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class CScriptedDlg : public CSampleDlg {
 public:
  CScriptedDlg(CSampleLog* pLog, CWnd* pParent, std::vector<ScriptStep> script)
      : CSampleDlg(pLog, pParent), m_script(std::move(script)) {}
  // Every step is posted before `DoModal` starts its loop, so the loop delivers them in script
  // order. A WM_QUIT step goes through `PostQuitMessage` instead of being posted to a window. The
  // owner's enabled state is recorded here because by now the modal code has already disabled the
  // owner.
  BOOL OnInitDialog() override {
    CSampleDlg::OnInitDialog();
    m_bOwnerEnabledDuringInit =
        m_pParentWnd != NULL ? ::IsWindowEnabled(m_pParentWnd->m_hWnd) : -1;
    for (const ScriptStep& step : m_script) {
      if (step.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(step.wParam));
        continue;
      }
      HWND hTarget = step.nTarget != 0 ? ::GetDlgItem(m_hWnd, step.nTarget) : m_hWnd;
      ::PostMessageA(hTarget, step.message, step.wParam, step.lParam);
    }
    // Ending inside initialisation sets the result before any posted step can be delivered.
    if (m_nEndInInit != 0) EndDialog(m_nEndInInit);
    return TRUE;
  }

  std::vector<ScriptStep> m_script;
  int m_nEndInInit = 0;
  // -1 means the dialog has no owner.
  BOOL m_bOwnerEnabledDuringInit = -1;
};

TEST_F(MfcTest, ModalDialogEndsOnKeysAndClicks) {
  struct Case {
    const char* pszName;
    std::vector<ScriptStep> script;
    INT_PTR nResult;
    const char* pszLine;  // what the ending handler logged
  } cases[] = {
      {"Enter", {{IDC_RATE_44100, WM_KEYDOWN, VK_RETURN, 0}}, IDOK,
       "ok rate=44100 mute=0 buffer=2 level=25 tab=0 address=127.0.0.1"},
      {"Escape", {{IDC_RATE_44100, WM_KEYDOWN, VK_ESCAPE, 0}}, IDCANCEL, "cancel"},
      {"Cancel button", {{IDCANCEL, BM_CLICK, 0, 0}}, IDCANCEL, "cancel"},
      {"close request", {{0, WM_CLOSE, 0, 0}}, IDCANCEL, "cancel"},
      {"changes, then OK",
       {{IDC_RATE_48000, BM_CLICK, 0, 0},
        {IDC_MUTE, BM_CLICK, 0, 0},
        {IDC_LEVEL, TBM_SETPOS, TRUE, 80},
        {IDC_ADDRESS, IPM_SETADDRESS, 0, static_cast<LPARAM>(MAKEIPADDRESS(10, 0, 0, 2))},
        {IDOK, BM_CLICK, 0, 0}},
       IDOK,
       "ok rate=48000 mute=1 buffer=2 level=80 tab=0 address=10.0.0.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    CSampleLog log;
    CScriptedDlg dlg(&log, NULL, c.script);
    // After `DoModal` returns, the window is gone and "destroy" is the last line logged, after the
    // line of the handler that ended the dialog.
    EXPECT_EQ(c.nResult, dlg.DoModal());
    EXPECT_EQ(nullptr, dlg.m_hWnd);
    EXPECT_TRUE(HasLine(log, c.pszLine)) << log.Text();
    EXPECT_EQ("destroy", LastLine(log));
    // Empties the queue of anything left by the script so it cannot reach the next case's dialog.
    DrainQueue();
  }
}

TEST_F(MfcTest, ModalDialogEndedDuringInitialisationRunsNoLoop) {
  CSampleLog log;
  CScriptedDlg dlg(&log, NULL, {});
  dlg.m_nEndInInit = 5;
  // The end code from initialisation is returned, and no "timer 7" line is logged, so no loop ran.
  EXPECT_EQ(5, dlg.DoModal());
  EXPECT_TRUE(HasLine(log, "destroy"));
  EXPECT_FALSE(HasLine(log, "timer 7"));
}

TEST_F(MfcTest, QuitMessageEndsTheModalLoopAndIsPostedAgain) {
  CSampleLog log;
  CScriptedDlg dlg(&log, NULL, {{0, WM_QUIT, 3, 0}});
  // The modal loop gives up with -1 and posts the quit again, so its code 3 is still in the queue
  // afterwards.
  EXPECT_EQ(-1, dlg.DoModal());
  EXPECT_EQ(3, DrainQueue());
}

TEST_F(MfcTest, ModalDialogDisablesItsOwnerWhileItRuns) {
  CSampleLog ownerLog;
  CSampleDlg owner(&ownerLog);
  ASSERT_TRUE(owner.Create(IDD_SAMPLE));
  CSampleLog log;
  CScriptedDlg dlg(&log, &owner, {{IDC_RATE_44100, WM_KEYDOWN, VK_ESCAPE, 0}});
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  // The owner is disabled while the dialog runs and enabled again once `DoModal` returns.
  EXPECT_EQ(FALSE, dlg.m_bOwnerEnabledDuringInit);
  EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
  owner.DestroyWindow();
}

TEST_F(MfcTest, MissingTemplateFailsCleanly) {
  CSampleLog ownerLog;
  CSampleDlg owner(&ownerLog);
  ASSERT_TRUE(owner.Create(IDD_SAMPLE));
  // Id 4711 names no template. `DoModal` fails with -1, and the owner is not left disabled.
  CDialog modal(4711, &owner);
  EXPECT_EQ(-1, modal.DoModal());
  EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
  CDialog modeless;
  EXPECT_FALSE(modeless.Create(4711, &owner));
  EXPECT_EQ(nullptr, modeless.m_hWnd);
  // A dialog object runs one window at a time.
  EXPECT_FALSE(owner.Create(IDD_SAMPLE));
  EXPECT_EQ(-1, owner.DoModal());
  owner.DestroyWindow();
}

// ---- the application object ----

TEST_F(MfcTest, WinMainRunsTheApplicationObject) {
  EXPECT_EQ(&theApp, AfxGetApp());
  theApp.m_bRunLoop = FALSE;
  int nInitCalls = theApp.m_nInitCalls;
  char szCommandLine[] = "/x";
  EXPECT_EQ(0, AfxWinMain(::GetModuleHandleA(NULL), NULL, szCommandLine, SW_SHOWNORMAL));
  EXPECT_EQ(nInitCalls + 1, theApp.m_nInitCalls);
  EXPECT_STREQ("mfc_test", theApp.m_pszAppName);
  EXPECT_STREQ("/x", theApp.m_lpCmdLine);
  EXPECT_STREQ("Ternix Tests", theApp.m_pszRegistryKey);
  EXPECT_STREQ("mfc_test", theApp.m_pszProfileName);

  // When InitInstance returns TRUE the message loop runs until WM_QUIT, whose code is the
  // program's exit code.
  theApp.m_bRunLoop = TRUE;
  // The 9 comes from the `PostQuitMessage(9)` that `InitInstance` makes when `m_bRunLoop` is TRUE.
  EXPECT_EQ(9, AfxWinMain(::GetModuleHandleA(NULL), NULL, szCommandLine, SW_SHOWNORMAL));
  theApp.m_bRunLoop = FALSE;
}

TEST_F(MfcTest, DestroyingTheMainWindowEndsTheMessageLoop) {
  CSampleLog log;
  CSampleDlg dlg(&log);
  ASSERT_TRUE(dlg.Create(IDD_SAMPLE));
  // Making the dialog the main window is also what gives the parentless page below a parent.
  theApp.m_pMainWnd = &dlg;
  EXPECT_EQ(&dlg, AfxGetMainWnd());
  // A modeless dialog created without a parent gets the main window as its parent.
  CSamplePage page(NULL, "page");
  ASSERT_TRUE(page.Create(IDD_SAMPLE_PAGE));
  EXPECT_EQ(dlg.m_hWnd, ::GetParent(page.m_hWnd));
  dlg.DestroyWindow();
  EXPECT_EQ(nullptr, AfxGetMainWnd());
  // Destroying the main window clears it and posts a WM_QUIT with code 0, which the drain finds.
  EXPECT_EQ(0, DrainQueue());
}

}  // namespace
