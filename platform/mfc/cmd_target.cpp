/*
 * Gives CCmdTarget an empty message map and a dispatcher that searches maps from the most derived
 * one through its bases and calls the first matching entry.
 */
#include "platform/mfc/cmd_target.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

CCmdTarget::CCmdTarget() {}

CCmdTarget::~CCmdTarget() {}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // Only the terminator; a NULL base-map function ends the walk here.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, static_cast<AFX_PMSG>(NULL)}};
  static const AFX_MSGMAP map = {NULL, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
  for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap != NULL;
       pMap = pMap->pfnGetBaseMap != NULL ? pMap->pfnGetBaseMap() : NULL) {
    for (const AFX_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->nSig != AfxSig_end; ++pEntry) {
      // IDs match by inclusive range: an entry for 100 to 110 takes 105.
      if (pEntry->nMessage == nMessage && pEntry->nCode == nCode && pEntry->nID <= nID &&
          nID <= pEntry->nLastID) {
        return pEntry;
      }
    }
  }
  return NULL;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, UINT nMessage, UINT nCode, void* pExtra) {
  // Entries keep the notification code's low 16 bits, as WM_COMMAND carries them.
  const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(nMessage, nCode & 0xFFFF, nID);
  if (pEntry == NULL) return FALSE;
  // Only these two signatures are called; a notify without pExtra, or any other signature, returns
  // FALSE as unhandled.
  if (pEntry->nSig == AfxSigCmd_v) {
    (this->*pEntry->pfn)();
    return TRUE;
  }
  if (pEntry->nSig == AfxSigNotify_v && pExtra != NULL) {
    AFX_NOTIFY* pNotify = static_cast<AFX_NOTIFY*>(pExtra);
    typedef void (CCmdTarget::*PNOTIFY)(NMHDR*, LRESULT*);
    (this->*reinterpret_cast<PNOTIFY>(pEntry->pfn))(pNotify->pNMHDR, pNotify->pResult);
    return TRUE;
  }
  return FALSE;
}
