// Recognising a remote-control request and handing it to its command.
#include "control_panel/remote/remote_commands.h"
#include "control_panel/remote/remote_request.h"

void StoreReply(CRemotePageCore* pPage, const CJsonReply& reply, BOOL bSend, const CRemoteSender& sender) {
  int cch = reply.Length();
  if (cch > CRemotePageCore::kReplyBytes - 1) cch = CRemotePageCore::kReplyBytes - 1;
  memcpy(pPage->m_szReply, reply.Text(), cch);
  pPage->m_szReply[cch] = '\0';
  if (bSend) pPage->SendReply(pPage->m_szReply, cch, sender.m_dwAddress, sender.m_wPort);
}

void SendStatusReply(CRemotePageCore* pPage, BOOL bOk, const CRemoteSender& sender) {
  CJsonReply reply;
  reply.StartObject();
  reply.Key("status");
  reply.String(bOk ? "ok" : "fail");
  reply.Key("output");
  reply.StartObject();
  reply.EndObject();
  reply.Key("error");
  reply.String("no");
  reply.EndObject();
  StoreReply(pPage, reply, TRUE, sender);
}

namespace {

enum RequestKind { kNotRecognised, kPeerStatus, kCommand };

typedef void (*CommandWithoutInput)(CRemotePageCore*, const CRemoteSender&);
typedef void (*CommandWithInput)(CRemotePageCore*, CJsonView, const CRemoteSender&);

void RunSetRecordStatus(CRemotePageCore* pPage, CJsonView, const CRemoteSender& sender) {
  // The panel has no Recording page to take the current recording settings from.
  SendStatusReply(pPage, FALSE, sender);
}

struct CCommand {
  const char* m_pszName;
  CommandWithoutInput m_pfnPlain;
  CommandWithInput m_pfnWithInput;
};

const CCommand kCommands[] = {
    {"get_status", RunGetStatus, NULL},
    {"get_data", RunGetData, NULL},
    {"set_playback_status", NULL, RunSetPlaybackStatus},
    {"set_record_status", NULL, RunSetRecordStatus},
    {"set_asio_status", NULL, RunSetAsioStatus},
    {"set_misc_status", NULL, RunSetMiscStatus},
};

// The first member named "api" or "status" decides what the text is.
RequestKind Recognise(CJsonView root, const CCommand** ppCommand) {
  for (int i = 0; i < root.MemberCount(); ++i) {
    CJsonView name = root.MemberName(i), value = root.MemberValue(i);
    if (name.StringIs("api")) {
      for (const CCommand& command : kCommands) {
        if (value.StringIs(command.m_pszName)) {
          *ppCommand = &command;
          return kCommand;
        }
      }
      return kNotRecognised;
    }
    if (name.StringIs("status")) return (value.StringIs("ok") || value.StringIs("fail")) ? kPeerStatus : kNotRecognised;
  }
  return kNotRecognised;
}

}  // namespace

void DispatchRemoteRequest(CRemotePageCore* pPage, const char* pszRequest, DWORD dwAddress, WORD wPort) {
  if (!pPage || !pszRequest) return;
  CRemoteSender sender = {dwAddress, wPort};
  CJsonRequest request;
  const CCommand* pCommand = NULL;
  // Text that is no JSON object, or whose deciding member has another type or value,
  // is not recognised.
  RequestKind kind = SUCCEEDED(request.Parse(pszRequest)) ? Recognise(request.Root(), &pCommand) : kNotRecognised;
  switch (kind) {
    case kNotRecognised:
      SendStatusReply(pPage, FALSE, sender);
      pPage->ShowSender(dwAddress);
      break;
    case kPeerStatus:
      break;  // the controller's own status message: nothing to answer
    case kCommand:
      if (pCommand->m_pfnPlain)
        pCommand->m_pfnPlain(pPage, sender);
      else
        pCommand->m_pfnWithInput(pPage, request.Root(), sender);
      break;
  }
}
