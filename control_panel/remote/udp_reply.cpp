// Replies to remote controllers: one socket and one Windows Sockets start-up per reply,
// unbound, so the system picks the source address and port.
#include "control_panel/remote/remote_request.h"

HRESULT SendUdpReply(const char* pData, int cbData, DWORD dwAddress, WORD wPort) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return E_FAIL;
  HRESULT hr = E_FAIL;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s != INVALID_SOCKET) {
    SOCKADDR_IN to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = wPort;  // already in network byte order
    to.sin_addr.s_addr = htonl(dwAddress);
    if (sendto(s, pData, cbData, 0, (const sockaddr*)&to, sizeof to) != SOCKET_ERROR) hr = S_OK;
    closesocket(s);
  }
  WSACleanup();
  return hr;
}

void CRemotePageCore::SendReply(const char* pData, int cbData, DWORD dwAddress, WORD wPortNetworkOrder) {
  SendUdpReply(pData, cbData, dwAddress, wPortNetworkOrder);
}
