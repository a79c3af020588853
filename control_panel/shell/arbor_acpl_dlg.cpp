/*
 * Runs the main dialog's life and tab layout. OnInitDialog sets the title other processes look
 * for, creates the EndpointControl, finds the device and probes its formats, reads the three page
 * flags, builds the pages, then creates the tray icon, the device watch and the poll timer.
 * BuildPages and RemovePages keep m_apPages, the typed page pointers and the tab items in step,
 * and ShowCurrentPage shows only the page at m_nCurPage. WindowProc serves tray and menu commands
 * and turns minimizing into hiding. DestroyWindow stops the timer, waits, then drops the device
 * watch, tray icon, pages and endpoints.
 */
#include "control_panel/shell/arbor_acpl_dlg.h"

#include <cstring>
#include <new>

#include "common/registry_names.h"
#include "control_panel/pages/ppage_asio.h"
#include "control_panel/pages/ppage_play.h"
#include "control_panel/shell/arbor_acpl_dlg_ids.h"
#include "control_panel/remote/ppage_remote.h"
#include "control_panel/shell/ppage_information.h"

using namespace t32panel;

IMPLEMENT_DYNAMIC(CArborACPLDlg, CDialog)

BEGIN_MESSAGE_MAP(CArborACPLDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_DEVICECHANGE()
  ON_BN_CLICKED(IDOK, &CArborACPLDlg::OnBnClickedHide)
  ON_NOTIFY(TCN_SELCHANGE, kTabControlId, &CArborACPLDlg::OnTcnSelchangeTab)
  ON_WM_DESTROY()
  ON_MESSAGE(kMsgVolumeChanged, &CArborACPLDlg::OnVolumeChanged)
  ON_MESSAGE(kMsgEndpointState, &CArborACPLDlg::OnEndpointState)
  ON_MESSAGE(kMsgRenderFormatChanged, &CArborACPLDlg::OnRenderFormatChanged)
  ON_MESSAGE(kMsgRemoteRequest, &CArborACPLDlg::OnRemoteRequest)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CArborACPLDlg::CArborACPLDlg(CWnd* pParent)
    : CDialog(IDD, pParent),
      m_hWndSelf(NULL),
      m_nOsClass(4),
      m_wVid(0),
      m_wPid(0),
      m_pPagePlay(NULL),
      m_pPageAsio(NULL),
      m_pPageRemote(NULL),
      m_pPageInfo(NULL),
      m_nPages(0),
      m_nAsioPage(0),
      m_nCurPage(0),
      m_bRedetectPending(0),
      m_bPlayRecPP(0),
      m_bAsioDrvPP(1),
      m_bRmtCtrlPP(0),
      m_hDevNotify(NULL),
      m_pEndpoints(NULL),
      m_bRenderFound(FALSE),
      m_bCaptureFound(FALSE),
      m_bAsioAvailable(FALSE),
      m_nRenderRate(0),
      m_wRenderBits(0),
      m_dwRenderRateMask(0),
      m_dwRenderBitsMask(0),
      m_hIcon(NULL),
      m_dwRedetectDelayMs(1000),
      m_dwDestroyDelayMs(500) {
  // Cleared here so the destructor can delete every slot even when OnInitDialog never ran.
  std::memset(m_apPages, 0, sizeof(m_apPages));
  std::memset(m_aszTabTitles, 0, sizeof(m_aszTabTitles));
  m_TrayIcon.m_bAdded = 0;
  m_hIcon = ::LoadIconA(::GetModuleHandleA(NULL), MAKEINTRESOURCEA(kProgramIconId));
}

CArborACPLDlg::~CArborACPLDlg() {
  // Normally DestroyWindow has released these already; a dialog whose window never went
  // through it must not leave its pages or its endpoint control behind.
  for (int i = 0; i < kMaxPages; ++i) {
    // Slots that RemovePages already emptied are NULL, so deleting them does nothing.
    delete m_apPages[i];
    m_apPages[i] = NULL;
  }
  delete m_pEndpoints;
  m_pEndpoints = NULL;
}

void CArborACPLDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BOOL CArborACPLDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  // Other processes find the panel by this exact title.
  CWnd* pMainWnd = AfxGetMainWnd();
  (pMainWnd != NULL && pMainWnd->m_hWnd != NULL ? pMainWnd : this)->SetWindowText(t32::kPanelWindowTitle);
  m_hWndSelf = m_hWnd;

  int nOsClass = 4;
  int nIs32BitOs = 0;
  // Only the OS class is kept; when GetOsClass fails, m_nOsClass stays 4.
  if (SUCCEEDED(EndpointControl::GetOsClass(&nOsClass, &nIs32BitOs))) m_nOsClass = nOsClass;

  // With nothrow this is NULL when allocation fails; FindDevice then fails at once, so
  // ProbeDeviceFormats below is reached only with a live object.
  m_pEndpoints = new (std::nothrow) EndpointControl(m_hWndSelf);

  m_bRenderFound = FALSE;
  m_bCaptureFound = FALSE;
  m_bAsioAvailable = FALSE;
  m_wVid = 0;
  m_wPid = 0;
  m_dwRenderRateMask = 0;
  m_dwRenderBitsMask = 0;
  if (SUCCEEDED(FindDevice())) {
    DWORD dwCaptureRates = 0;
    DWORD dwCaptureBits = 0;
    m_pEndpoints->ProbeDeviceFormats(m_wVid, m_wPid, &m_dwRenderRateMask, &m_dwRenderBitsMask, &dwCaptureRates,
                                     &dwCaptureBits);
  }

  m_bRedetectPending = 0;
  m_pPagePlay = NULL;
  m_pPageAsio = NULL;
  m_pPageRemote = NULL;
  m_pPageInfo = NULL;
  // BuildPages appends from slot 0, so the slots and counters must be empty before it runs.
  std::memset(m_apPages, 0, sizeof(m_apPages));
  m_nPages = 0;
  m_nAsioPage = 0;
  m_nCurPage = 0;

  // Each flag from the product's key, else from its 32-bit twin, else its default.
  struct PageFlag {
    LPCSTR pszName;
    int* pnFlag;
    int nDefault;
  } const aFlags[] = {
      {t32::kValuePlayRecPP, &m_bPlayRecPP, 0},
      {t32::kValueAsioDrvPP, &m_bAsioDrvPP, 1},
      {t32::kValueRmtCtrlPP, &m_bRmtCtrlPP, 0},
  };
  // ReadPageFlag zeroes the flag when the key opens but the value cannot be read, so the default
  // is written last. For example, AsioDrvPP missing from both keys ends as 1, and RmtCtrlPP ends
  // as 0.
  for (const PageFlag& flag : aFlags) {
    if (SUCCEEDED(ReadPageFlag(flag.pszName, t32::kPackageKey, flag.pnFlag))) continue;
    if (SUCCEEDED(ReadPageFlag(flag.pszName, t32::kPackageKeyWow64, flag.pnFlag))) continue;
    *flag.pnFlag = flag.nDefault;
  }

  BuildPages();
  m_TrayIcon.Create(m_hWndSelf);
  m_hDevNotify = NULL;
  RegisterDeviceWatch();
  SetTimer(kPollTimer, kPollPeriodMs);
  return TRUE;
}

HRESULT CArborACPLDlg::ReadPageFlag(LPCSTR pszValueName, LPCSTR pszKeyPath, int* pnFlag) {
  if (pszValueName == NULL || pszKeyPath == NULL || pnFlag == NULL) return E_INVALIDARG;
  HKEY hKey = NULL;
  // When the key cannot be opened, the flag is left untouched and the caller falls back to the
  // next key.
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, pszKeyPath, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return E_FAIL;
  // The value lands in a 4-byte flag whatever its type; a longer value does not fit and
  // counts as unreadable, a shorter one fills only its own bytes of a cleared flag.
  DWORD dwValue = 0;
  DWORD cbValue = sizeof(dwValue);
  LONG lResult = ::RegQueryValueExA(hKey, pszValueName, NULL, NULL, reinterpret_cast<LPBYTE>(&dwValue), &cbValue);
  ::RegCloseKey(hKey);
  if (lResult != ERROR_SUCCESS) {
    *pnFlag = 0;
    return E_FAIL;
  }
  *pnFlag = static_cast<int>(dwValue);
  // Any nonzero value counts as set. For example, a REG_DWORD of 1 enables its page.
  return S_OK;
}

HRESULT CArborACPLDlg::FindDevice() {
  if (m_pEndpoints == NULL) {
    m_bRenderFound = FALSE;
    m_bCaptureFound = FALSE;
    m_bAsioAvailable = FALSE;
    return E_FAIL;
  }
  HRESULT hr = E_FAIL;
  // Entries are tried in table order and the first one Init accepts wins. m_wVid and m_wPid change
  // only on that success.
  for (const t32::DeviceTableEntry& entry : t32::kDeviceTable) {
    hr = m_pEndpoints->Init(entry.wVendorId, entry.wProductId, entry.wFlag, &m_bRenderFound, &m_bCaptureFound,
                            &m_bAsioAvailable);
    if (SUCCEEDED(hr)) {
      m_wVid = entry.wVendorId;
      m_wPid = entry.wProductId;
      return hr;
    }
  }
  // Failed Init calls may have written the three flags, so they are cleared. hr is the last
  // entry's result, or E_FAIL for an empty table.
  m_bRenderFound = FALSE;
  m_bCaptureFound = FALSE;
  m_bAsioAvailable = FALSE;
  return hr;
}

void CArborACPLDlg::BuildPages() {
  // Which pages apply. A page that cannot be made (no memory, no window) is dropped and
  // gets no tab.
  if (!m_bPlayRecPP) {
    // A page turned off also clears its found flag. The Information check below then treats the
    // device as having no playback.
    m_bRenderFound = FALSE;
  } else if (m_bRenderFound && m_nPages < kMaxPages) {
    CPPagePlay* pPage = new (std::nothrow) CPPagePlay(this);
    if (pPage != NULL && pPage->Create(CPPagePlay::IDD, this)) {
      m_pPagePlay = pPage;
      m_apPages[m_nPages] = pPage;
      ::lstrcpynA(m_aszTabTitles[m_nPages], "Playback", sizeof(m_aszTabTitles[0]));
      ++m_nPages;
    } else {
      delete pPage;
    }
  }
  // The panel has no recording page.
  m_bCaptureFound = FALSE;
  if (!m_bAsioDrvPP) {
    m_bAsioAvailable = FALSE;
  } else if (m_bAsioAvailable && m_nPages < kMaxPages) {
    CPPageASIO* pPage = new (std::nothrow) CPPageASIO(this);
    if (pPage != NULL && pPage->Create(CPPageASIO::IDD, this)) {
      m_pPageAsio = pPage;
      m_apPages[m_nPages] = pPage;
      ::lstrcpynA(m_aszTabTitles[m_nPages], "ASIO", sizeof(m_aszTabTitles[0]));
      // The ASIO page's tab index is kept for the ASIO page commands. For example, with Playback
      // off it is 0.
      m_nAsioPage = m_nPages;
      ++m_nPages;
    } else {
      delete pPage;
    }
  }
  // m_bCaptureFound is always FALSE here, so this depends on the playback and ASIO flags. A page
  // that was found but failed to create keeps its flag set and gets no Information page in its
  // place.
  if (!m_bRenderFound && !m_bCaptureFound && !m_bAsioAvailable && m_nPages < kMaxPages) {
    CPPageInformation* pPage = new (std::nothrow) CPPageInformation(this);
    if (pPage != NULL && pPage->Create(CPPageInformation::IDD, this)) {
      m_pPageInfo = pPage;
      m_apPages[m_nPages] = pPage;
      ::lstrcpynA(m_aszTabTitles[m_nPages], "Information", sizeof(m_aszTabTitles[0]));
      ++m_nPages;
    } else {
      delete pPage;
    }
  }
  // The remote-control page, after the others, only when the package key asks for it.
  if (m_bRmtCtrlPP && m_nPages < kMaxPages) {
    CPPageRemote* pPage = new (std::nothrow) CPPageRemote(this);
    if (pPage != NULL && pPage->Create(CPPageRemote::IDD, this)) {
      m_pPageRemote = pPage;
      m_apPages[m_nPages] = pPage;
      ::lstrcpynA(m_aszTabTitles[m_nPages], "Remote", sizeof(m_aszTabTitles[0]));
      ++m_nPages;
    } else {
      delete pPage;
    }
  }

  // The pages sit over the tab control's display area, right of the vertical tabs.
  CRect rcPage;
  HWND hTab = ::GetDlgItem(m_hWnd, kTabControlId);
  if (hTab != NULL) {
    ::GetWindowRect(hTab, &rcPage);
    ScreenToClient(&rcPage);
  }
  // The display area is inset by 30 px on the left for the vertical tabs and 5 px elsewhere. For
  // example, a tab rect of (10,10,410,310) gives a page at (40,15,405,305).
  rcPage.left += 30;
  rcPage.top += 5;
  rcPage.right -= 5;
  rcPage.bottom -= 5;

  for (int i = 0; i < m_nPages; ++i) {
    TCITEMA item;
    std::memset(&item, 0, sizeof(item));
    item.mask = TCIF_TEXT;
    item.pszText = m_aszTabTitles[i];
    // Each tab is inserted at index i, so the tab index equals the slot index, and
    // OnTcnSelchangeTab relies on this.
    SendDlgItemMessage(kTabControlId, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    m_apPages[i]->MoveWindow(&rcPage, TRUE);
    m_apPages[i]->EnableWindow(TRUE);
  }
  // After every rebuild the first tab's page is shown.
  m_nCurPage = 0;
  ShowCurrentPage();
}

// The tab items go first, so no tab is left pointing at a deleted page.
void CArborACPLDlg::RemovePages() {
  SendDlgItemMessage(kTabControlId, TCM_DELETEALLITEMS);
  for (int i = 0; i < kMaxPages; ++i) {
    delete m_apPages[i];
    m_apPages[i] = NULL;
  }
  // The typed pointers alias slots that were just deleted and must not outlive them.
  m_pPagePlay = NULL;
  m_pPageAsio = NULL;
  m_pPageRemote = NULL;
  m_pPageInfo = NULL;
  m_nPages = 0;
  m_nAsioPage = 0;
  m_nCurPage = 0;
}

void CArborACPLDlg::ShowCurrentPage() {
  for (int i = 0; i < m_nPages; ++i)
    if (m_apPages[i] != NULL) m_apPages[i]->ShowWindow(SW_HIDE);
  // When m_nCurPage is out of range, for example with no pages, every page stays hidden.
  if (m_nCurPage >= 0 && m_nCurPage < m_nPages && m_apPages[m_nCurPage] != NULL)
    m_apPages[m_nCurPage]->ShowWindow(SW_SHOW);
}

void CArborACPLDlg::OnTcnSelchangeTab(NMHDR* pNMHDR, LRESULT* pResult) {
  int nSel = static_cast<int>(SendDlgItemMessage(kTabControlId, TCM_GETCURSEL));
  // TCM_GETCURSEL gives -1 when nothing is selected. With zero pages the index becomes -1 and then
  // 0, and ShowCurrentPage shows nothing.
  if (nSel >= m_nPages) nSel = m_nPages - 1;
  if (nSel < 0) nSel = 0;
  m_nCurPage = nSel;
  ShowCurrentPage();
  if (pResult != NULL) *pResult = 0;
}

// Commands are acted on here and then still passed on to CDialog::WindowProc; only minimizing
// returns early.
LRESULT CArborACPLDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case kTrayCommandShow:
        ShowWindow(SW_RESTORE);
        break;
      case kTrayCommandHide:
        ShowWindow(SW_HIDE);
        break;
      case kTrayCommandExit:
      case kCommandExitAlias:
        // This ends the modal loop, and InitInstance continues after DoModal.
        CDialog::OnOK();
        break;
      case kCommandShowAsioPage:
        ShowAsioPage();
        break;
      case kCommandRefreshAsioPage:
        RefreshAsioPage();
        break;
      default:
        break;
    }
  } else if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MINIMIZE) {
    // The panel goes to the notification area instead of the taskbar.
    ShowWindow(SW_HIDE);
    // Returning without the default handling keeps the window from being minimized.
    return 1;
  } else if (message == kTrayCallbackMessage) {
    // For the tray callback, lParam carries the mouse or menu message that occurred over the icon.
    if (lParam == WM_CONTEXTMENU || lParam == WM_RBUTTONDOWN)
      CTrayIcon::ShowMenu(m_hWndSelf);
    else if (lParam == WM_LBUTTONDBLCLK)
      ShowWindow(SW_RESTORE);
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

void CArborACPLDlg::OnBnClickedHide() { ShowWindow(SW_HIDE); }

void CArborACPLDlg::OnPaint() {
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  CRect rc;
  GetClientRect(&rc);
  // The icon is centered in the client area. For example, a 100 px wide client with a 32 px icon
  // gives x = (100 - 32 + 1) / 2 = 34.
  int x = (rc.Width() - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  int y = (rc.Height() - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CArborACPLDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CArborACPLDlg::OnDestroy() { CDialog::OnDestroy(); }

BOOL CArborACPLDlg::DestroyWindow() {
  // The poll timer is stopped before anything it reads is torn down; the pause then lets Windows
  // settle.
  KillTimer(kPollTimer);
  ::SleepEx(m_dwDestroyDelayMs, FALSE);
  if (IsValidNotifyHandle(m_hDevNotify)) {
    ::UnregisterDeviceNotification(m_hDevNotify);
    m_hDevNotify = NULL;
  }
  m_TrayIcon.Remove();
  // The pages go before the endpoint control, since the pages reach the endpoints through this
  // dialog's fields.
  RemovePages();
  if (m_pEndpoints != NULL) {
    if (m_pEndpoints->IsInitialised()) m_pEndpoints->Reset();
    m_pEndpoints->Reset();
    delete m_pEndpoints;
    m_pEndpoints = NULL;
  }
  return CDialog::DestroyWindow();
}
