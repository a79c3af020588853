// CDialogRemotePanel: the remote control's view of the real main dialog, its endpoint
// control and its Playback and ASIO pages.
#pragma once

#include "control_panel/remote/remote_panel.h"

class CArborACPLDlg;

class CDialogRemotePanel : public CRemotePanel {
 public:
  // Stores the dialog pointer without taking ownership; nothing here deletes it.
  explicit CDialogRemotePanel(CArborACPLDlg* pDlg) : m_pDlg(pDlg) {}

  BOOL RenderFound() override;
  BOOL AsioPageAllowed() override;
  HRESULT GetRenderFormat(DWORD* pdwSampleRate, WORD* pwBitsPerSample) override;
  HRESULT SetRenderFormat(WORD wBitsPerSample, DWORD dwSampleRate) override;
  // Reports the left level only; the right level and the step are read and dropped.
  HRESULT GetRenderVolume(float* pfLeftDb, float* pfMaxDb, float* pfMinDb) override;
  HRESULT SetRenderVolume(float fLeftDb, float fRightDb) override;
  HRESULT GetRenderMute(BOOL* pbMuted) override;
  HRESULT SetRenderMute(BOOL bMuted) override;
  void StoreRenderFormat(DWORD dwSampleRate, WORD wBitsPerSample) override;
  BOOL HasPlaybackPage() override;
  BOOL IsPlaybackButtonEnabled(int nId) override;
  void RefreshPlaybackFormat() override;
  void RefreshPlaybackVolume() override;
  void RefreshPlaybackMute() override;
  BOOL HasAsioPage() override;
  const t32::StatusBlock* AsioPageBlock() override;

 private:
  // Dereferenced by every method without a check, so it must be non-NULL and outlive this object.
  CArborACPLDlg* m_pDlg;
};
