// The main dialog's once-a-second poll of the driver's status block and the playback
// format, the driver's request to show the panel, and the messages it passes to its pages.
#include "common/status_block.h"
#include "control_panel/pages/ppage_asio.h"
#include "control_panel/pages/ppage_play.h"
#include "control_panel/shell/arbor_acpl_dlg.h"
#include "control_panel/shell/arbor_acpl_dlg_ids.h"

using namespace t32panel;

LRESULT CArborACPLDlg::OnVolumeChanged(WPARAM wParam, LPARAM lParam) {
  if (m_pPagePlay != NULL) {
    m_pPagePlay->RefreshVolume();
    m_pPagePlay->RefreshMute();
  }
  return 0;
}

LRESULT CArborACPLDlg::OnRenderFormatChanged(WPARAM wParam, LPARAM lParam) {
  if (m_pPagePlay != NULL) m_pPagePlay->RefreshFormat();
  return 0;
}

LRESULT CArborACPLDlg::OnRemoteRequest(WPARAM wParam, LPARAM lParam) {
  // Requests go to the remote-control page alone, which exists when "RmtCtrlPP" asks for it.
  if (m_pPageRemote != NULL && m_pPageRemote->m_hWnd != NULL)
    m_pPageRemote->SendMessage(kMsgRemoteRequest, wParam, lParam);
  return 0;
}

void CArborACPLDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kPollTimer) {
    PollStatusBlock();
    PollRenderFormat();
  }
  CDialog::OnTimer(nIDEvent);
}

void CArborACPLDlg::PollStatusBlock() {
  if (m_pPageAsio == NULL || m_pPageAsio->m_pBlock == NULL) return;
  // The driver's process writes these two flags at any time; each is read and cleared
  // with one aligned access.
  volatile DWORD* pdwChanged = &m_pPageAsio->m_pBlock->Changed;
  volatile DWORD* pdwShowPanel = &m_pPageAsio->m_pBlock->ShowPanel;
  if (*pdwChanged == 0) return;
  if (*pdwShowPanel != 0) {
    *pdwChanged = 0;
    *pdwShowPanel = 0;
    SendMessage(WM_COMMAND, kCommandShowAsioPage);
  } else {
    *pdwChanged = 0;
    SendMessage(WM_COMMAND, kCommandRefreshAsioPage);
  }
}

void CArborACPLDlg::PollRenderFormat() {
  if (m_pEndpoints == NULL || m_pPagePlay == NULL) return;
  WORD wChannels = 0;
  DWORD dwRate = 0;
  WORD wBits = 0;
  DWORD dwChannelMask = 0;
  if (FAILED(m_pEndpoints->GetRenderFormat(&wChannels, &dwRate, &wBits, &dwChannelMask))) return;
  if (dwRate != m_nRenderRate || wBits != m_wRenderBits) PostMessage(kMsgRenderFormatChanged);
}

void CArborACPLDlg::ShowAsioPage() {
  ShowWindow(SW_SHOWNORMAL);
  // To the front, without staying on top.
  SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SendDlgItemMessage(kTabControlId, TCM_SETCURFOCUS, 0);
  m_nCurPage = m_nAsioPage;
  SendDlgItemMessage(kTabControlId, TCM_SETCURSEL, static_cast<WPARAM>(m_nCurPage));
  ShowCurrentPage();
  RefreshAsioPage();
  SendMessage(WM_COMMAND, kCommandRefreshAsioPage);
}

void CArborACPLDlg::RefreshAsioPage() {
  if (m_pPageAsio != NULL) m_pPageAsio->RefreshFromBlock();
}

