// Building and reading the request record of WM_APP+0x10.
#include "control_panel/remote/request_record.h"

// Record layout: the SOCKADDR_IN at offset 0 (port at 2, address at 4, both in network order),
// zeroes up to kRequestTextOffset, then the text and a NUL; pbRecord needs kRequestTextOffset +
// cbText + 1 bytes.
BOOL BuildRequestRecord(BYTE* pbRecord, const SOCKADDR_IN& sender, const char* pText, int cbText) {
  if (!pbRecord || cbText < 0 || cbText > kMaxRequestText || (cbText > 0 && !pText)) return FALSE;
  memset(pbRecord, 0, kRequestTextOffset);
  memcpy(pbRecord, &sender, sizeof sender);
  char* pszText = (char*)pbRecord + kRequestTextOffset;
  if (cbText > 0) memcpy(pszText, pText, cbText);
  pszText[cbText] = '\0';
  return TRUE;
}

WORD RecordPort(const BYTE* pbRecord) {
  WORD wPort;
  memcpy(&wPort, pbRecord + 2, sizeof wPort);
  return wPort;
}

DWORD RecordAddress(const BYTE* pbRecord) {
  DWORD dwAddress;
  memcpy(&dwAddress, pbRecord + 4, sizeof dwAddress);
  // Only the address is turned to host order; RecordPort leaves the port in network order for the
  // reply.
  return ntohl(dwAddress);
}

const char* RecordText(const BYTE* pbRecord) { return (const char*)pbRecord + kRequestTextOffset; }
