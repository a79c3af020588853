// Remote-control requests: the page's handler of WM_APP+0x10, the JSON protocol and the
// UDP reply.
#pragma once

#include "control_panel/remote/remote_page_core.h"
#include "platform/win32.h"

// Answers an empty request by showing the sender and returning one NUL byte; passes
// every other request text to DispatchRemoteRequest. A NULL page or record is ignored.
void HandleRemoteMessage(CRemotePageCore* pPage, const BYTE* pbRecord);

// Parses a request text, runs its command against the page's main dialog, stores the
// reply in the page and sends it to the sender (address in host order, port as it
// arrived), as far as the command answers at all.
void DispatchRemoteRequest(CRemotePageCore* pPage, const char* pszRequest, DWORD dwAddress, WORD wPort);

// Sends one datagram from a fresh socket with its own Windows Sockets start-up; S_OK or
// E_FAIL. dwAddress is in host order, wPort in network order.
HRESULT SendUdpReply(const char* pData, int cbData, DWORD dwAddress, WORD wPort);
