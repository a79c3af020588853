// CRemotePageCore: the part of the remote-control page that request handling uses: the
// main dialog it belongs to, the last reply text, the "Remote IP Address" control and the
// way replies go out. The page derives from it; tests derive fakes that record.
#pragma once

#include "control_panel/remote/remote_panel.h"
#include "platform/win32.h"

class CRemotePageCore {
 public:
  static const int kReplyBytes = 2048;  // replies are at most 2047 characters

  CRemotePageCore() : m_pPanel(NULL) { m_szReply[0] = '\0'; }
  virtual ~CRemotePageCore() {}

  // The main dialog; NULL makes every command fail or stay unanswered.
  CRemotePanel* m_pPanel;
  // The last reply built, sent or not.
  char m_szReply[kReplyBytes];

  // Shows a sender (IPv4 address in host byte order) in the "Remote IP Address" control.
  virtual void ShowSender(DWORD dwAddress) = 0;
  // Sends a reply to a sender; the port is in network byte order, as it arrived.
  virtual void SendReply(const char* pData, int cbData, DWORD dwAddress, WORD wPortNetworkOrder);
};
