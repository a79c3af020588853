#include "control_panel/remote/ppage_remote.h"

#include <cstdio>

#include "control_panel/remote/remote_request.h"
#include "control_panel/remote/request_record.h"
#include "control_panel/shell/arbor_acpl_dlg.h"

IMPLEMENT_DYNAMIC(CPPageRemote, CDialog)

BEGIN_MESSAGE_MAP(CPPageRemote, CDialog)
  ON_BN_CLICKED(IDC_REMOTE_ACTIVATE, &CPPageRemote::OnActivate)
  ON_BN_CLICKED(IDC_REMOTE_REFRESH, &CPPageRemote::OnRefresh)
END_MESSAGE_MAP()

CPPageRemote::CPPageRemote(CArborACPLDlg* pParent)
    : CDialog(IDD, pParent), m_pParent(pParent), m_panel(pParent), m_dwListenAddress(0), m_wListenPort(0) {
  m_pPanel = &m_panel;
}

CPPageRemote::~CPPageRemote() {
  // No request may reach a page that is going: the receiver stops before anything else.
  m_receiver.Stop();
}

BOOL CPPageRemote::OnInitDialog() {
  CDialog::OnInitDialog();
  ReadReceiverSettings(&m_dwListenAddress, &m_wListenPort);
  FillAddresses();
  StartReceiver(m_dwListenAddress);
  return TRUE;
}

void CPPageRemote::StartReceiver(DWORD dwAddress) {
  m_receiver.Stop();
  // Requests go to the main dialog, which hands them to this page.
  HWND hTarget = m_pParent ? m_pParent->m_hWnd : NULL;
  if (hTarget && SUCCEEDED(m_receiver.Start(hTarget, dwAddress, m_wListenPort))) m_dwListenAddress = dwAddress;
  ::SendDlgItemMessageA(m_hWnd, IDC_REMOTE_LOCAL_ADDRESS, IPM_SETADDRESS, 0, (LPARAM)m_dwListenAddress);
}

void CPPageRemote::FillAddresses() {
  HWND hCombo = ::GetDlgItem(m_hWnd, IDC_REMOTE_ADDRESSES);
  if (!hCombo) return;
  ::SendMessageA(hCombo, CB_RESETCONTENT, 0, 0);
  // The loopback, every interface, and the address the package key names.
  const DWORD adwAddresses[] = {INADDR_LOOPBACK, INADDR_ANY, m_dwListenAddress};
  for (DWORD dwAddress : adwAddresses) {
    char sz[16];
    snprintf(sz, sizeof sz, "%u.%u.%u.%u", (unsigned)(dwAddress >> 24), (unsigned)(dwAddress >> 16 & 0xff),
             (unsigned)(dwAddress >> 8 & 0xff), (unsigned)(dwAddress & 0xff));
    if (::SendMessageA(hCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)sz) == CB_ERR)
      ::SendMessageA(hCombo, CB_ADDSTRING, 0, (LPARAM)sz);
  }
}

void CPPageRemote::OnActivate() {
  char sz[32] = "";
  ::GetDlgItemTextA(m_hWnd, IDC_REMOTE_ADDRESSES, sz, sizeof sz);
  ULONG nAddress = inet_addr(sz);
  if (nAddress == INADDR_NONE) return;  // not an address: the receiver stays where it is
  StartReceiver(ntohl(nAddress));
}

void CPPageRemote::OnRefresh() { FillAddresses(); }

void CPPageRemote::ShowSender(DWORD dwAddress) {
  ::SendDlgItemMessageA(m_hWnd, IDC_REMOTE_SENDER, IPM_SETADDRESS, 0, (LPARAM)dwAddress);
}

LRESULT CPPageRemote::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_REMOTE_REQUEST) {
    // A request that was on its way while the receiver stopped belongs to nobody now.
    if (!m_receiver.IsStopping()) HandleRemoteMessage(this, (const BYTE*)lParam);
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
