// CPPageRemote: the remote-control page. It runs the UDP receiver while it exists, answers
// the requests the main dialog passes on (WM_APP+0x10) through the JSON protocol, shows the
// address it listens on and the last controller that asked, and lets the user move the
// receiver to another local address.
#pragma once

#include "control_panel/remote/dialog_remote_panel.h"
#include "control_panel/remote/remote_page_core.h"
#include "control_panel/remote/remote_page_resource.h"
#include "control_panel/remote/udp_receiver.h"
#include "platform/mfc/afxwin.h"

class CArborACPLDlg;

class CPPageRemote : public CDialog, public CRemotePageCore {
  DECLARE_DYNAMIC(CPPageRemote)

 public:
  enum { IDD = IDD_PAGE_REMOTE };

  explicit CPPageRemote(CArborACPLDlg* pParent);
  ~CPPageRemote() override;  // stops the receiver first

  BOOL OnInitDialog() override;
  void ShowSender(DWORD dwAddress) override;

  CArborACPLDlg* m_pParent;
  CDialogRemotePanel m_panel;
  CUdpReceiver m_receiver;
  DWORD m_dwListenAddress;  // host order
  WORD m_wListenPort;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnActivate();
  afx_msg void OnRefresh();

  DECLARE_MESSAGE_MAP()

 private:
  void StartReceiver(DWORD dwAddress);
  void FillAddresses();
};
