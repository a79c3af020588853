// The sample dialog: one of each control the programs use (a radio group, a push-like
// check box, a combo box, a trackbar, a tab control with modeless pages, an IP address
// control, OK and Cancel), a timer, and a message map with an entry of every kind. Each
// handler writes what it saw to the log.
#pragma once

#include "platform/mfc/afxwin.h"
#include "sample_log.h"
#include "sample_resource.h"

class CSamplePage : public CDialog {
  DECLARE_DYNAMIC(CSamplePage)

 public:
  CSamplePage(CWnd* pParent, LPCSTR pszText);
  BOOL OnInitDialog() override;

 private:
  char m_szText[64];
};

class CSampleDlg : public CDialog {
  DECLARE_DYNAMIC(CSampleDlg)

 public:
  enum { IDD = IDD_SAMPLE };
  static const UINT_PTR kTimerId = 7;
  static const int kPages = 2;

  explicit CSampleDlg(CSampleLog* pLog, CWnd* pParent = NULL);
  ~CSampleDlg() override;

  BOOL OnInitDialog() override;

  // What DoDataExchange read from the controls when the dialog was saved.
  int m_nRate;
  BOOL m_bMute;
  int m_nBuffer;
  int m_nLevel;
  int m_nTab;
  DWORD m_dwAddress;

  CSamplePage* m_apPages[kPages];
  HICON m_hIcon;
  int m_nTimerTicks;

 protected:
  CSampleLog* m_pLog;

  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnCancel() override;

  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData);
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg LRESULT OnSampleMessage(WPARAM wParam, LPARAM lParam);
  afx_msg void OnSampleCommand();
  afx_msg void OnRateClicked();
  afx_msg void OnMuteClicked();
  afx_msg void OnBufferChange();
  afx_msg void OnTabChange(NMHDR* pNMHDR, LRESULT* pResult);

  DECLARE_MESSAGE_MAP()

 private:
  int CheckedRate() const;
  void ShowPage(int nPage);
  void SetStatus(const char* pszText);
};
