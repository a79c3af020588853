// CArborACPLDlg: the panel's only top-level window, run modally for the life of the
// process. It finds the device through its EndpointControl, builds the property pages
// (Playback, ASIO, or Information) in a vertical tab control, follows the device's
// arrival and removal, polls the driver's status block and the playback format once a
// second, and serves the tray icon. The pages keep a pointer to it and reach the
// endpoints, the render format and the probed masks through its public fields.
#pragma once

#include "common/device_table.h"
#include "control_panel/endpoints/endpoint_control.h"
#include "control_panel/shell/tray_icon.h"
#include "platform/mfc/afxwin.h"

class CPPagePlay;
class CPPageASIO;
class CPPageInformation;

class CArborACPLDlg : public CDialog {
  DECLARE_DYNAMIC(CArborACPLDlg)

 public:
  enum { IDD = 102 };
  static const int kMaxPages = 8;
  static const UINT_PTR kPollTimer = 5066;
  static const UINT kPollPeriodMs = 1000;

  explicit CArborACPLDlg(CWnd* pParent = NULL);
  ~CArborACPLDlg() override;

  BOOL DestroyWindow() override;
  BOOL OnInitDialog() override;

  // The dialog's own window handle, taken in OnInitDialog: tray callbacks, device
  // notifications and the endpoint callbacks' posted messages go there.
  HWND m_hWndSelf;
  // The operating-system class of the endpoint layer; 4 until classified or on failure.
  int m_nOsClass;
  // The device table entry that matched; 0 when none has.
  WORD m_wVid;
  WORD m_wPid;
  // The pages that exist (NULL otherwise), owned by the dialog, and the same pages in tab
  // order with their titles.
  CPPagePlay* m_pPagePlay;
  CPPageASIO* m_pPageAsio;
  CDialog* m_pPageRemote;
  CPPageInformation* m_pPageInfo;
  CDialog* m_apPages[kMaxPages];
  char m_aszTabTitles[kMaxPages][32];
  int m_nPages;
  int m_nAsioPage;
  int m_nCurPage;
  int m_bRedetectPending;
  // The page flags "PlayRecPP", "AsioDrvPP" and "RmtCtrlPP" of the product's key.
  int m_bPlayRecPP;
  int m_bAsioDrvPP;
  int m_bRmtCtrlPP;
  CTrayIcon m_TrayIcon;
  HDEVNOTIFY m_hDevNotify;
  // Created in OnInitDialog, owned by the dialog; NULL when it could not be created.
  EndpointControl* m_pEndpoints;
  // The three results of EndpointControl::Init.
  BOOL m_bRenderFound;
  BOOL m_bCaptureFound;
  BOOL m_bAsioAvailable;
  // The render format last read from or set on the render endpoint by the Playback page;
  // the poll timer compares the endpoint's format against it.
  UINT m_nRenderRate;
  WORD m_wRenderBits;
  // ProbeDeviceFormats' render masks: rate bit i is entry i of 384000, 352800, 192000,
  // 176400, 96000, 88200, 48000, 44100, 32000 Hz; bits bit 0 = 32, 1 = 24, 2 = 16.
  DWORD m_dwRenderRateMask;
  DWORD m_dwRenderBitsMask;
  HICON m_hIcon;
  // The pauses that let Windows settle: before re-detection after an arrival (1000 ms)
  // and between stopping the poll and tearing down (500 ms). Tests shorten them.
  DWORD m_dwRedetectDelayMs;
  DWORD m_dwDestroyDelayMs;

  HRESULT FindDevice();
  HRESULT ReadPageFlag(LPCSTR pszValueName, LPCSTR pszKeyPath, int* pnFlag);
  void BuildPages();
  void RemovePages();
  void ShowCurrentPage();
  BOOL RegisterDeviceWatch();
  BOOL IsWatchedDevice(char* pszInterfaceName);
  void ResetEndpointState();
  void Redetect();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData);
  afx_msg void OnBnClickedHide();
  afx_msg void OnTcnSelchangeTab(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnVolumeChanged(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnEndpointState(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRenderFormatChanged(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnRemoteRequest(WPARAM wParam, LPARAM lParam);
  afx_msg void OnTimer(UINT_PTR nIDEvent);

  DECLARE_MESSAGE_MAP()

 private:
  void OnDeviceArrival();
  void OnDeviceRemoval();
  void PollStatusBlock();
  void PollRenderFormat();
  void ShowAsioPage();
  void RefreshAsioPage();
};
