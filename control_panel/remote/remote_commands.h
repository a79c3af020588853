// The six remote-control commands, each building its reply into the page (and sending it
// where the command answers). Used by DispatchRemoteRequest only.
#pragma once

#include "control_panel/remote/json_adapter.h"
#include "control_panel/remote/remote_page_core.h"

// Where a reply goes.
struct CRemoteSender {
  DWORD m_dwAddress;  // host order
  WORD m_wPort;       // network order
};

// Stores a finished reply in the page and, when bSend, sends it.
void StoreReply(CRemotePageCore* pPage, const CJsonReply& reply, BOOL bSend, const CRemoteSender& sender);
// {"status":"ok"|"fail","output":{},"error":"no"}, stored and sent.
void SendStatusReply(CRemotePageCore* pPage, BOOL bOk, const CRemoteSender& sender);

void RunGetStatus(CRemotePageCore* pPage, const CRemoteSender& sender);
void RunGetData(CRemotePageCore* pPage, const CRemoteSender& sender);
void RunSetPlaybackStatus(CRemotePageCore* pPage, CJsonView request, const CRemoteSender& sender);
void RunSetAsioStatus(CRemotePageCore* pPage, CJsonView request, const CRemoteSender& sender);
void RunSetMiscStatus(CRemotePageCore* pPage, CJsonView request, const CRemoteSender& sender);

// Volume in percent from a level and its range, truncated; an empty range counts as full
// when the level is at its top and as silent otherwise.
int VolumePercent(float fLeftDb, float fMaxDb, float fMinDb);
// A decimal number as the request's strings carry it, read as Windows' strtoul does for a
// 32-bit unsigned long: leading white space and a sign allowed, the largest value on
// overflow, 0 when there are no digits.
DWORD ReadDecimal(const char* pszText);
