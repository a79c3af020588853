// A fake main dialog and a fake remote-control page for the remote-control tests and the
// fuzz target: the dialog answers from fields and counts what is changed; the page
// records what it shows and sends.
#pragma once

#include <string>
#include <vector>

#include "control_panel/remote/remote_page_core.h"

// Each query answers from a public field a test sets, and each setter writes the same fields, so a
// later get reads the change back. m_bEndpoints FALSE fails every endpoint call; m_hrVolume and
// m_hrMute fail only their own get and set pair.
class CFakeRemotePanel : public CRemotePanel {
 public:
  BOOL m_bRenderFound = TRUE;
  BOOL m_bAsioAllowed = TRUE;
  BOOL m_bEndpoints = TRUE;
  HRESULT m_hrVolume = S_OK;
  HRESULT m_hrMute = S_OK;
  DWORD m_dwRate = 48000;
  WORD m_wBits = 24;
  float m_fLeftDb = -14, m_fRightDb = -14, m_fMaxDb = 0, m_fMinDb = -56;
  BOOL m_bMuted = FALSE;
  DWORD m_dwStoredRate = 0;
  WORD m_wStoredBits = 0;
  BOOL m_bPlaybackPage = TRUE;
  DWORD m_dwEnabledButtons = 0xff;  // bit i: button 1001 + i
  BOOL m_bAsioPage = TRUE;
  t32::StatusBlock m_block = {};
  BOOL m_bAsioBlock = TRUE;
  // The refresh counters add the BOOL m_bPlaybackPage, so they count only while a Playback page is
  // reported.
  int m_nFormatRefreshes = 0, m_nVolumeRefreshes = 0, m_nMuteRefreshes = 0;

  BOOL RenderFound() override { return m_bRenderFound; }
  BOOL AsioPageAllowed() override { return m_bAsioAllowed; }
  HRESULT GetRenderFormat(DWORD* pdwRate, WORD* pwBits) override {
    if (!m_bEndpoints) return E_FAIL;
    *pdwRate = m_dwRate;
    *pwBits = m_wBits;
    return S_OK;
  }
  HRESULT SetRenderFormat(WORD wBits, DWORD dwRate) override {
    // Only 44100, 48000 and 96000 Hz are accepted; any other rate fails and leaves both fields
    // untouched. The width is not checked.
    if (!m_bEndpoints || (dwRate != 44100 && dwRate != 48000 && dwRate != 96000)) return E_FAIL;
    m_dwRate = dwRate;
    m_wBits = wBits;
    return S_OK;
  }
  // Only the left level is reported, so a right level written by SetRenderVolume is never read
  // back.
  HRESULT GetRenderVolume(float* pfLeftDb, float* pfMaxDb, float* pfMinDb) override {
    if (!m_bEndpoints || FAILED(m_hrVolume)) return E_FAIL;
    *pfLeftDb = m_fLeftDb;
    *pfMaxDb = m_fMaxDb;
    *pfMinDb = m_fMinDb;
    return S_OK;
  }
  HRESULT SetRenderVolume(float fLeftDb, float fRightDb) override {
    if (!m_bEndpoints || FAILED(m_hrVolume)) return E_FAIL;
    m_fLeftDb = fLeftDb;
    m_fRightDb = fRightDb;
    return S_OK;
  }
  HRESULT GetRenderMute(BOOL* pbMuted) override {
    if (!m_bEndpoints || FAILED(m_hrMute)) return E_FAIL;
    *pbMuted = m_bMuted;
    return S_OK;
  }
  HRESULT SetRenderMute(BOOL bMuted) override {
    if (!m_bEndpoints || FAILED(m_hrMute)) return E_FAIL;
    m_bMuted = bMuted;
    return S_OK;
  }
  // Kept apart from m_dwRate so tests can see whether a command passed the format on to the
  // dialog's record.
  void StoreRenderFormat(DWORD dwRate, WORD wBits) override {
    m_dwStoredRate = dwRate;
    m_wStoredBits = wBits;
  }
  BOOL HasPlaybackPage() override { return m_bPlaybackPage; }
  BOOL IsPlaybackButtonEnabled(int nId) override {
    // IDs 1001..1008 map to bits 0..7, so 1003 tests bit 2; any ID outside that range is reported
    // disabled.
    return nId >= 1001 && nId <= 1008 && (m_dwEnabledButtons >> (nId - 1001) & 1);
  }
  void RefreshPlaybackFormat() override { m_nFormatRefreshes += m_bPlaybackPage; }
  void RefreshPlaybackVolume() override { m_nVolumeRefreshes += m_bPlaybackPage; }
  void RefreshPlaybackMute() override { m_nMuteRefreshes += m_bPlaybackPage; }
  BOOL HasAsioPage() override { return m_bAsioPage; }
  // Returns NULL when m_bAsioBlock is FALSE, standing for an ASIO page without a block.
  const t32::StatusBlock* AsioPageBlock() override { return m_bAsioBlock ? &m_block : NULL; }
};

// One captured reply with the address and port it was addressed to.
struct CSentReply {
  std::string m_strData;
  DWORD m_dwAddress;
  WORD m_wPort;
};

// Records each shown sender and each reply instead of updating controls or sending; tests set the
// inherited m_pPanel.
class CFakeRemotePage : public CRemotePageCore {
 public:
  std::vector<DWORD> m_adwShown;
  std::vector<CSentReply> m_aSent;
  void ShowSender(DWORD dwAddress) override { m_adwShown.push_back(dwAddress); }
  void SendReply(const char* pData, int cbData, DWORD dwAddress, WORD wPort) override {
    // Exactly cbData bytes are copied, so a reply made of a single NUL byte survives intact.
    m_aSent.push_back({std::string(pData, cbData), dwAddress, wPort});
  }
};
