// CRemotePanel: what the remote control reaches of the main dialog, its endpoint control
// and its pages. The protocol works only through this interface, so it runs against the
// real dialog (CDialogRemotePanel) and against a fake in tests and fuzzing alike.
#pragma once

#include "common/status_block.h"
#include "platform/win32.h"

class CRemotePanel {
 public:
  virtual ~CRemotePanel() {}

  // The main dialog found a render endpoint of the device.
  virtual BOOL RenderFound() = 0;
  // The main dialog offers the ASIO page (its page flag allows it and the device has one).
  virtual BOOL AsioPageAllowed() = 0;

  // The endpoint control's render operations; E_FAIL when there is no endpoint control.
  virtual HRESULT GetRenderFormat(DWORD* pdwSampleRate, WORD* pwBitsPerSample) = 0;
  virtual HRESULT SetRenderFormat(WORD wBitsPerSample, DWORD dwSampleRate) = 0;
  virtual HRESULT GetRenderVolume(float* pfLeftDb, float* pfMaxDb, float* pfMinDb) = 0;
  virtual HRESULT SetRenderVolume(float fLeftDb, float fRightDb) = 0;
  virtual HRESULT GetRenderMute(BOOL* pbMuted) = 0;
  virtual HRESULT SetRenderMute(BOOL bMuted) = 0;
  // Stores the render format the panel last read or set (the dialog's poll compares it).
  virtual void StoreRenderFormat(DWORD dwSampleRate, WORD wBitsPerSample) = 0;

  // The Playback page: whether it exists, whether one of its rate or width buttons
  // (1001 to 1008) is enabled, and its three refreshes (no-ops without the page).
  virtual BOOL HasPlaybackPage() = 0;
  virtual BOOL IsPlaybackButtonEnabled(int nId) = 0;
  virtual void RefreshPlaybackFormat() = 0;
  virtual void RefreshPlaybackVolume() = 0;
  virtual void RefreshPlaybackMute() = 0;

  // The ASIO page, and its view of the shared status block (NULL when it has none).
  virtual BOOL HasAsioPage() = 0;
  virtual const t32::StatusBlock* AsioPageBlock() = 0;
};
