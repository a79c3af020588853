// The receiver's record building and the page's reading of it: a sender address and any
// datagram, of any length, become a record (or are refused) and are handled without
// reading past the record or losing its terminating NUL.
#include <cstdint>
#include <cstring>

#include "control_panel/remote/remote_request.h"
#include "control_panel/remote/request_record.h"
#include "remote_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(SOCKADDR_IN)) return 0;
  SOCKADDR_IN sender;
  memcpy(&sender, data, sizeof sender);
  const char* pText = reinterpret_cast<const char*>(data + sizeof sender);
  int cbText = (int)(size - sizeof sender);
  BYTE* pbRecord = new BYTE[kRequestRecordBytes];
  if (BuildRequestRecord(pbRecord, sender, pText, cbText)) {
    if (RecordPort(pbRecord) != sender.sin_port) __builtin_trap();
    if (strlen(RecordText(pbRecord)) > (size_t)cbText) __builtin_trap();
    CFakeRemotePanel panel;
    CFakeRemotePage page;
    page.m_pPanel = &panel;
    HandleRemoteMessage(&page, pbRecord);
    if (RecordText(pbRecord)[0] == '\0' && (page.m_aSent.size() != 1 || page.m_aSent[0].m_strData.size() != 1))
      __builtin_trap();
  } else if (cbText <= kMaxRequestText) {
    __builtin_trap();  // every datagram within the limit makes a record
  }
  delete[] pbRecord;
  return 0;
}
