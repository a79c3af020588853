// The remote control's view of the main dialog: each operation goes to the dialog's own
// endpoint control or page, so a remote change looks exactly like one made on the page.
#include "control_panel/remote/dialog_remote_panel.h"

#include "control_panel/pages/ppage_asio.h"
#include "control_panel/pages/ppage_play.h"
#include "control_panel/shell/arbor_acpl_dlg.h"

// Returns the dialog's stored flag and queries no endpoint.
BOOL CDialogRemotePanel::RenderFound() { return m_pDlg->m_bRenderFound; }

BOOL CDialogRemotePanel::AsioPageAllowed() { return m_pDlg->m_bAsioAvailable; }

HRESULT CDialogRemotePanel::GetRenderFormat(DWORD* pdwSampleRate, WORD* pwBitsPerSample) {
  // Without an endpoint control the outputs are left untouched.
  if (!m_pDlg->m_pEndpoints) return E_FAIL;
  WORD wChannels = 0;
  DWORD dwChannelMask = 0;
  // The channel count and channel mask are received into locals and dropped; the HRESULT is
  // EndpointControl's own.
  return m_pDlg->m_pEndpoints->GetRenderFormat(&wChannels, pdwSampleRate, pwBitsPerSample, &dwChannelMask);
}

HRESULT CDialogRemotePanel::SetRenderFormat(WORD wBitsPerSample, DWORD dwSampleRate) {
  return m_pDlg->m_pEndpoints ? m_pDlg->m_pEndpoints->SetRenderFormat(wBitsPerSample, dwSampleRate) : E_FAIL;
}

HRESULT CDialogRemotePanel::GetRenderVolume(float* pfLeftDb, float* pfMaxDb, float* pfMinDb) {
  if (!m_pDlg->m_pEndpoints) return E_FAIL;
  float fRightDb = 0, fStepDb = 0;
  // Only the left level is reported, together with the range; the right level and the step are
  // dropped.
  return m_pDlg->m_pEndpoints->GetRenderVolume(pfLeftDb, &fRightDb, pfMaxDb, pfMinDb, &fStepDb);
}

HRESULT CDialogRemotePanel::SetRenderVolume(float fLeftDb, float fRightDb) {
  // Both levels go through unchanged; the Playback page's stored levels and trackbars stay as they
  // were until RefreshPlaybackVolume reads them back.
  return m_pDlg->m_pEndpoints ? m_pDlg->m_pEndpoints->SetRenderVolume(fLeftDb, fRightDb) : E_FAIL;
}

HRESULT CDialogRemotePanel::GetRenderMute(BOOL* pbMuted) {
  return m_pDlg->m_pEndpoints ? m_pDlg->m_pEndpoints->GetRenderMute(pbMuted) : E_FAIL;
}

HRESULT CDialogRemotePanel::SetRenderMute(BOOL bMuted) {
  return m_pDlg->m_pEndpoints ? m_pDlg->m_pEndpoints->SetRenderMute(bMuted) : E_FAIL;
}

// Sets the same two dialog fields that the Playback page records after a read or a successful set,
// and touches no endpoint.
void CDialogRemotePanel::StoreRenderFormat(DWORD dwSampleRate, WORD wBitsPerSample) {
  m_pDlg->m_nRenderRate = dwSampleRate;
  m_pDlg->m_wRenderBits = wBitsPerSample;
}

BOOL CDialogRemotePanel::HasPlaybackPage() { return m_pDlg->m_pPagePlay != NULL; }

// The page's ShowControl disables every button it hides, so an enabled button is one the render
// masks offer.
BOOL CDialogRemotePanel::IsPlaybackButtonEnabled(int nId) {
  if (!m_pDlg->m_pPagePlay || !m_pDlg->m_pPagePlay->m_hWnd) return FALSE;
  HWND hButton = GetDlgItem(m_pDlg->m_pPagePlay->m_hWnd, nId);
  return hButton != NULL && IsWindowEnabled(hButton);
}

void CDialogRemotePanel::RefreshPlaybackFormat() {
  // Each refresh does nothing without the page, and the page's own refresh returns early without
  // an endpoint control.
  if (m_pDlg->m_pPagePlay) m_pDlg->m_pPagePlay->RefreshFormat();
}

void CDialogRemotePanel::RefreshPlaybackVolume() {
  if (m_pDlg->m_pPagePlay) m_pDlg->m_pPagePlay->RefreshVolume();
}

void CDialogRemotePanel::RefreshPlaybackMute() {
  if (m_pDlg->m_pPagePlay) m_pDlg->m_pPagePlay->RefreshMute();
}

BOOL CDialogRemotePanel::HasAsioPage() { return m_pDlg->m_pPageAsio != NULL; }

const t32::StatusBlock* CDialogRemotePanel::AsioPageBlock() {
  // Also NULL when the page could not map the block; the driver's process may change the fields
  // behind this pointer at any time.
  return m_pDlg->m_pPageAsio ? m_pDlg->m_pPageAsio->m_pBlock : NULL;
}
