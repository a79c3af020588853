// Any request text through DispatchRemoteRequest, against a fake main dialog whose state
// the first input bytes choose: the protocol must answer or ignore, never crash, and any
// reply it keeps must fit the page.
#include <cstdint>
#include <cstring>
#include <string>

#include "control_panel/remote/remote_request.h"
#include "remote_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  CFakeRemotePanel panel;
  panel.m_bRenderFound = data[0] & 1;
  panel.m_bAsioAllowed = data[0] >> 1 & 1;
  panel.m_bEndpoints = data[0] >> 2 & 1;
  panel.m_hrVolume = (data[0] >> 3 & 1) ? E_FAIL : S_OK;
  panel.m_bMuted = data[0] >> 4 & 1;
  panel.m_bPlaybackPage = data[0] >> 5 & 1;
  panel.m_bAsioBlock = data[0] >> 6 & 1;
  panel.m_dwEnabledButtons = data[1];
  panel.m_block.Magic = (data[0] >> 7) ? t32::kStatusBlockMagic : 0;
  panel.m_block.SupportedWidthMask = data[1] >> 4;
  CFakeRemotePage page;
  page.m_pPanel = (data[1] & 1) ? &panel : nullptr;
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  DispatchRemoteRequest(&page, text.c_str(), 0x7f000001, 0x3930);
  if (strlen(page.m_szReply) >= sizeof page.m_szReply) __builtin_trap();
  for (const CSentReply& reply : page.m_aSent)
    if (reply.m_strData.size() >= CRemotePageCore::kReplyBytes) __builtin_trap();
  return 0;
}
