// The request record that travels with WM_APP+0x10 from the UDP receiver to the main
// dialog: the sender's sockaddr_in in the first 16 bytes, the request text from byte 32,
// NUL-terminated.
#pragma once

#include "platform/win32.h"

const UINT WM_REMOTE_REQUEST = WM_APP + 0x10;
const int kRequestTextOffset = 32;
// The longest request text the receiver accepts; longer datagrams are dropped whole.
const int kMaxRequestText = 4096;
const int kRequestRecordBytes = kRequestTextOffset + kMaxRequestText + 1;

// Lays out a record in pbRecord (kRequestRecordBytes) for a datagram of cbText bytes from
// a sender. Returns FALSE, leaving nothing usable, when cbText is negative or over the
// limit. Bytes 16 to 31 are zero; the text is cut at its first NUL, as its reader would.
BOOL BuildRequestRecord(BYTE* pbRecord, const SOCKADDR_IN& sender, const char* pText, int cbText);
// The sender's port as stored (network order), its address in host order, and the text.
WORD RecordPort(const BYTE* pbRecord);
DWORD RecordAddress(const BYTE* pbRecord);
const char* RecordText(const BYTE* pbRecord);
