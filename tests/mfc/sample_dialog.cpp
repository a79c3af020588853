/*
 * Builds a modal dialog whose controls (rate radio buttons, a mute check box, a buffer combo box,
 * a level trackbar, a two-page tab control, an IP address control and a status line) are filled in
 * OnInitDialog, and writes each event it handles to the CSampleLog passed to its constructor. The
 * constructor loads the icon and clears the page slots, and OnInitDialog creates the pages and
 * starts a 50 ms timer. When the dialog is saved, DoDataExchange copies the control values into
 * the public members, which OnOK then logs. OnDestroy stops the timer. The log is written from
 * every handler through OnDestroy, so it must outlive the window.
 */
#include "sample_dialog.h"

#include <cstdio>
#include <cstring>

namespace {

// Parallel to kRateIds: entry i of one pairs with entry i of the other, and CheckedRate walks both
// with a fixed count of 3, so both arrays must keep that length and order.
const int kRates[] = {44100, 48000, 96000};
const int kRateIds[] = {IDC_RATE_44100, IDC_RATE_48000, IDC_RATE_96000};
// The combo box items, in this order; the dialog stores the selected index, not the value, so
// index 2 means "10".
const char* const kBufferSizes[] = {"2", "5", "10", "20", "50"};
// Indexed up to kPages in OnInitDialog, so it must hold at least kPages titles.
const char* const kTabTitles[] = {"First", "Second"};

}  // namespace

IMPLEMENT_DYNAMIC(CSamplePage, CDialog)

CSamplePage::CSamplePage(CWnd* pParent, LPCSTR pszText) : CDialog(IDD_SAMPLE_PAGE, pParent) {
  ::lstrcpynA(m_szText, pszText, sizeof(m_szText));
}

// Shows the text the constructor copied (cut to 63 characters plus NUL); returning TRUE leaves
// focus placement to the dialog manager.
BOOL CSamplePage::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_PAGE_TEXT, m_szText);
  return TRUE;
}

IMPLEMENT_DYNAMIC(CSampleDlg, CDialog)

BEGIN_MESSAGE_MAP(CSampleDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_DEVICECHANGE()
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_WM_VSCROLL()
  ON_MESSAGE(WM_SAMPLE_MESSAGE, &CSampleDlg::OnSampleMessage)
  ON_COMMAND(ID_SAMPLE_COMMAND, &CSampleDlg::OnSampleCommand)
  ON_BN_CLICKED(IDC_RATE_44100, &CSampleDlg::OnRateClicked)
  ON_BN_CLICKED(IDC_RATE_48000, &CSampleDlg::OnRateClicked)
  ON_BN_CLICKED(IDC_RATE_96000, &CSampleDlg::OnRateClicked)
  ON_BN_CLICKED(IDC_MUTE, &CSampleDlg::OnMuteClicked)
  ON_CBN_SELCHANGE(IDC_BUFFER, &CSampleDlg::OnBufferChange)
  ON_NOTIFY(TCN_SELCHANGE, IDC_TABS, &CSampleDlg::OnTabChange)
END_MESSAGE_MAP()

CSampleDlg::CSampleDlg(CSampleLog* pLog, CWnd* pParent)
    : CDialog(IDD, pParent), m_nRate(0), m_bMute(FALSE), m_nBuffer(-1), m_nLevel(0), m_nTab(-1),
      m_dwAddress(0), m_nTimerTicks(0), m_pLog(pLog) {
  // A NULL slot means no page; the destructor and ShowPage both rely on this until OnInitDialog
  // fills the slots.
  for (int i = 0; i < kPages; ++i) m_apPages[i] = NULL;
  // One icon serves as the large and small window icon, the minimised drawing and the drag cursor.
  m_hIcon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_SAMPLE));
}

// Deleting a NULL slot does nothing, so this is correct whether or not OnInitDialog ran.
CSampleDlg::~CSampleDlg() {
  for (int i = 0; i < kPages; ++i) delete m_apPages[i];
}

BOOL CSampleDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  // 44100 starts checked, so CheckedRate reports 44100 until the user picks another rate.
  CheckDlgButton(IDC_RATE_44100, BST_CHECKED);
  for (int i = 0; i < static_cast<int>(sizeof(kBufferSizes) / sizeof(kBufferSizes[0])); ++i) {
    SendDlgItemMessage(IDC_BUFFER, CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(kBufferSizes[i]));
  }
  // Index 2 is what DoDataExchange later reads back as m_nBuffer = 2 if the user changes nothing.
  SendDlgItemMessage(IDC_BUFFER, CB_SETCURSEL, 2);
  SendDlgItemMessage(IDC_LEVEL, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  // Range 0..100 with the thumb at 25, read back as m_nLevel = 25.
  SendDlgItemMessage(IDC_LEVEL, TBM_SETPOS, TRUE, 25);
  SendDlgItemMessage(IDC_ADDRESS, IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 0, 1));

  // The pages lie over the tab control's display area, as the panel lays out its pages.
  CRect rcPage;
  GetDlgItem(IDC_TABS)->GetWindowRect(rcPage);
  ScreenToClient(rcPage);
  // The page rect is the tab rect inset by 4 px on the sides and bottom and 24 px at the top for
  // the tab headers; for example, a tab at (10,10,310,210) gives a page at (14,34,306,206).
  rcPage.left += 4;
  rcPage.top += 24;
  rcPage.right -= 4;
  rcPage.bottom -= 4;
  for (int i = 0; i < kPages; ++i) {
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPSTR>(kTabTitles[i]);
    // Tab i and page i share an index, so the TCM_GETCURSEL result in OnTabChange can index
    // m_apPages directly.
    SendDlgItemMessage(IDC_TABS, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    char szText[64];
    std::snprintf(szText, sizeof(szText), "%s page", kTabTitles[i]);
    m_apPages[i] = new CSamplePage(this, szText);
    // On failure the page object stays allocated but has no window; ShowPage checks m_hWnd and
    // skips it, and the destructor still frees it.
    if (!m_apPages[i]->Create(IDD_SAMPLE_PAGE, this)) {
      m_pLog->Add("page %d not created", i);
      continue;
    }
    m_apPages[i]->MoveWindow(rcPage);
    m_apPages[i]->EnableWindow(TRUE);
  }
  // Runs after every page exists, to match the first tab that the control selects by default.
  ShowPage(0);

  // The first tick logs "timer 7" and sets the status to "ready", which tells an outside driver
  // the dialog has finished starting.
  SetTimer(kTimerId, 50);
  SetStatus("started");
  m_pLog->Add("init");
  return TRUE;
}

void CSampleDlg::SetStatus(const char* pszText) { SetDlgItemText(IDC_STATUS, pszText); }

// Returns the rate of the first checked button, or 0 when none is checked.
int CSampleDlg::CheckedRate() const {
  for (int i = 0; i < 3; ++i) {
    if (IsDlgButtonChecked(kRateIds[i]) == BST_CHECKED) return kRates[i];
  }
  return 0;
}

// Hides every page that has a window and then shows the requested one; an index out of range, such
// as -1 for no tab selected, leaves all pages hidden.
void CSampleDlg::ShowPage(int nPage) {
  for (int i = 0; i < kPages; ++i) {
    if (m_apPages[i] != NULL && m_apPages[i]->m_hWnd != NULL) m_apPages[i]->ShowWindow(SW_HIDE);
  }
  if (nPage >= 0 && nPage < kPages && m_apPages[nPage] != NULL && m_apPages[nPage]->m_hWnd != NULL) {
    m_apPages[nPage]->ShowWindow(SW_SHOW);
  }
}

// Only the save direction is handled; loading values into the controls is done directly in
// OnInitDialog, not here.
void CSampleDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (!pDX->m_bSaveAndValidate) return;
  m_nRate = CheckedRate();
  m_bMute = IsDlgButtonChecked(IDC_MUTE) == BST_CHECKED;
  // CB_ERR (-1) when the combo box has no selection.
  m_nBuffer = static_cast<int>(SendDlgItemMessage(IDC_BUFFER, CB_GETCURSEL));
  m_nLevel = static_cast<int>(SendDlgItemMessage(IDC_LEVEL, TBM_GETPOS));
  m_nTab = static_cast<int>(SendDlgItemMessage(IDC_TABS, TCM_GETCURSEL));
  DWORD dwAddress = 0;
  // The message's return value, the count of filled fields, is not used; only the packed address
  // is kept.
  SendDlgItemMessage(IDC_ADDRESS, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&dwAddress));
  m_dwAddress = dwAddress;
}

// The base OnOK runs the save exchange before ending the dialog, so the members are current when
// they are logged here.
void CSampleDlg::OnOK() {
  CDialog::OnOK();
  m_pLog->Add("ok rate=%d mute=%d buffer=%d level=%d tab=%d address=%u.%u.%u.%u", m_nRate, m_bMute,
              m_nBuffer, m_nLevel, m_nTab, FIRST_IPADDRESS(m_dwAddress),
              SECOND_IPADDRESS(m_dwAddress), THIRD_IPADDRESS(m_dwAddress),
              FOURTH_IPADDRESS(m_dwAddress));
}

// Cancel does not run the data exchange, so the members keep their constructor values.
void CSampleDlg::OnCancel() {
  m_pLog->Add("cancel");
  CDialog::OnCancel();
}

void CSampleDlg::OnPaint() {
  if (IsIconic()) {
    // A minimised dialog draws its icon centred, as the panel does.
    CPaintDC dc(this);
    // Lets default processing erase the background behind the icon before it is drawn.
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    CRect rcClient;
    GetClientRect(rcClient);
    // Centres the icon; for example, a 40 px client width and a 32 px icon give x = (40 - 32 + 1)
    // / 2 = 4.
    int x = (rcClient.Width() - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (rcClient.Height() - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialog::OnPaint();
  }
  m_pLog->Add("paint");
}

HCURSOR CSampleDlg::OnQueryDragIcon() {
  m_pLog->Add("querydragicon");
  return m_hIcon;
}

// dwData can be 0, in which case the device type is logged as -1; returning TRUE accepts the
// event.
BOOL CSampleDlg::OnDeviceChange(UINT nEventType, DWORD_PTR dwData) {
  const DEV_BROADCAST_HDR* pHeader = reinterpret_cast<const DEV_BROADCAST_HDR*>(dwData);
  m_pLog->Add("devicechange 0x%04x type %d", nEventType,
              pHeader != NULL ? static_cast<int>(pHeader->dbch_devicetype) : -1);
  return TRUE;
}

void CSampleDlg::OnDestroy() {
  // Stopped before the base class destroys the window, while the timer id still belongs to a live
  // window.
  KillTimer(kTimerId);
  m_pLog->Add("destroy");
  CDialog::OnDestroy();
}

void CSampleDlg::OnTimer(UINT_PTR nIDEvent) {
  // The counter grows only for kTimerId, and the == 1 test means only the first tick logs and sets
  // the status; later ticks just count.
  if (nIDEvent == kTimerId && ++m_nTimerTicks == 1) {
    m_pLog->Add("timer %u", static_cast<unsigned>(nIDEvent));
    SetStatus("ready");
  }
  CDialog::OnTimer(nIDEvent);
}

void CSampleDlg::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  // Only trackbar scrolls are logged, matched by control id; the position is read with TBM_GETPOS
  // because nPos carries a value only for thumb-drag codes.
  if (pScrollBar != NULL && pScrollBar->GetDlgCtrlID() == IDC_LEVEL) {
    int nLevel = static_cast<int>(pScrollBar->SendMessage(TBM_GETPOS));
    m_pLog->Add("vscroll code=%u pos=%u level=%d", nSBCode, nPos, nLevel);
  }
  CDialog::OnVScroll(nSBCode, nPos, pScrollBar);
}

LRESULT CSampleDlg::OnSampleMessage(WPARAM wParam, LPARAM lParam) {
  m_pLog->Add("message %u %d", static_cast<unsigned>(wParam), static_cast<int>(lParam));
  // Returns the sum of the parameters, for example 3 and 4 give 7.
  return static_cast<LRESULT>(wParam) + lParam;
}

void CSampleDlg::OnSampleCommand() { m_pLog->Add("command"); }

// Shared by all three radio ids; by the time BN_CLICKED arrives the automatic button has already
// moved the check, so CheckedRate gives the new rate.
void CSampleDlg::OnRateClicked() {
  m_pLog->Add("rate %d", CheckedRate());
}

void CSampleDlg::OnMuteClicked() {
  m_pLog->Add("mute %u", IsDlgButtonChecked(IDC_MUTE));
}

void CSampleDlg::OnBufferChange() {
  int nIndex = static_cast<int>(SendDlgItemMessage(IDC_BUFFER, CB_GETCURSEL));
  m_pLog->Add("buffer %d", nIndex);
}

// TCN_SELCHANGE comes from a user click; a TCM_SETCURSEL sent by the program does not raise it, so
// such a change would not switch pages.
void CSampleDlg::OnTabChange(NMHDR* pNMHDR, LRESULT* pResult) {
  int nTab = static_cast<int>(SendDlgItemMessage(IDC_TABS, TCM_GETCURSEL));
  m_pLog->Add("tab %d", nTab);
  ShowPage(nTab);
  *pResult = 0;
}
