// The remote-control page's handler of a request record.
#include "control_panel/remote/remote_request.h"
#include "control_panel/remote/request_record.h"

void HandleRemoteMessage(CRemotePageCore* pPage, const BYTE* pbRecord) {
  if (!pPage || !pbRecord) return;
  DWORD dwAddress = RecordAddress(pbRecord);
  WORD wPort = RecordPort(pbRecord);
  const char* pszText = RecordText(pbRecord);
  if (pszText[0] == '\0') {
    // An empty request: a controller looking for the panel. Show it and answer one NUL.
    pPage->ShowSender(dwAddress);
    const char cNul = '\0';
    pPage->SendReply(&cNul, 1, dwAddress, wPort);
    return;
  }
  DispatchRemoteRequest(pPage, pszText, dwAddress, wPort);
}
