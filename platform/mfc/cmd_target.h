// CCmdTarget and message maps. A class that handles messages declares a message map with
// DECLARE_MESSAGE_MAP and lists its entries between BEGIN_MESSAGE_MAP and END_MESSAGE_MAP;
// each entry names a message (or a command or notification with its control id) and a
// member function of a known signature. Lookups walk from the object's own map to the
// maps of its base classes, so a derived class's entry wins over its base's.
#pragma once

#include "platform/mfc/object.h"

#define afx_msg

class CCmdTarget;
class CWnd;

typedef void (CCmdTarget::*AFX_PMSG)();
typedef void (CWnd::*AFX_PMSGW)();

// The signature an entry's member function has; dispatch casts it back by this.
enum AfxSig : UINT {
  AfxSig_end = 0,
  AfxSig_vv,        // void ()                            window messages without arguments
  AfxSig_hv,        // HCURSOR ()                         WM_QUERYDRAGICON
  AfxSig_bwp,       // BOOL (UINT, DWORD_PTR)             WM_DEVICECHANGE
  AfxSig_vp,        // void (UINT_PTR)                    WM_TIMER
  AfxSig_vwwSb,     // void (UINT, UINT, CScrollBar*)     WM_VSCROLL
  AfxSig_lwl,       // LRESULT (WPARAM, LPARAM)           ON_MESSAGE
  AfxSigCmd_v,      // void ()                            commands and control notifications
  AfxSigNotify_v,   // void (NMHDR*, LRESULT*)            WM_NOTIFY
};

// Command codes as message maps see them: a menu or accelerator command has CN_COMMAND.
#define CN_COMMAND 0
// Command ids from here up name commands rather than controls; a dialog hands such
// commands to the application object when it has no entry for them.
#define AFX_FIRST_COMMAND_ID 0x8000

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // WM_COMMAND, WM_NOTIFY or the window message
  UINT nCode;     // control notification code (low 16 bits), 0 for window messages
  UINT nID;       // control or command id, 0 for window messages
  UINT nLastID;   // last id of a range; equal to nID for one id
  UINT nSig;      // AfxSig
  AFX_PMSG pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// What a WM_NOTIFY entry's handler receives through OnCmdMsg's pExtra.
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

#define DECLARE_MESSAGE_MAP()                    \
 protected:                                      \
  static const AFX_MSGMAP* GetThisMessageMap();  \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                   \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                              \
    typedef theClass ThisClass;                                                  \
    typedef baseClass TheBaseClass;                                              \
    (void)sizeof(ThisClass);                                                     \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                          \
  {0, 0, 0, 0, AfxSig_end, static_cast<AFX_PMSG>(NULL)}                            \
  };                                                                               \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                              \
  }

// A window message handled by a CWnd member of the given signature.
#define T32_AFX_WNDMSG(message, sig, type, member) \
  {message, 0, 0, 0, sig,                          \
   static_cast<AFX_PMSG>(reinterpret_cast<AFX_PMSGW>(static_cast<type>(member)))},

#define ON_WM_PAINT() T32_AFX_WNDMSG(WM_PAINT, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnPaint)
#define ON_WM_DESTROY() T32_AFX_WNDMSG(WM_DESTROY, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnDestroy)
#define ON_WM_QUERYDRAGICON() \
  T32_AFX_WNDMSG(WM_QUERYDRAGICON, AfxSig_hv, HCURSOR (CWnd::*)(), &ThisClass::OnQueryDragIcon)
#define ON_WM_DEVICECHANGE() \
  T32_AFX_WNDMSG(WM_DEVICECHANGE, AfxSig_bwp, BOOL (CWnd::*)(UINT, DWORD_PTR), &ThisClass::OnDeviceChange)
#define ON_WM_TIMER() T32_AFX_WNDMSG(WM_TIMER, AfxSig_vp, void (CWnd::*)(UINT_PTR), &ThisClass::OnTimer)
#define ON_WM_VSCROLL()                                                             \
  T32_AFX_WNDMSG(WM_VSCROLL, AfxSig_vwwSb, void (CWnd::*)(UINT, UINT, CScrollBar*), \
                 &ThisClass::OnVScroll)
#define ON_MESSAGE(message, memberFxn) \
  T32_AFX_WNDMSG(message, AfxSig_lwl, LRESULT (CWnd::*)(WPARAM, LPARAM), memberFxn)

// WM_COMMAND from a menu, an accelerator or a control with this id.
#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, CN_COMMAND, static_cast<WORD>(id), static_cast<WORD>(id), AfxSigCmd_v, static_cast<AFX_PMSG>(memberFxn)},
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                      \
  {WM_COMMAND, static_cast<WORD>(wNotifyCode), static_cast<WORD>(id), static_cast<WORD>(id), \
   AfxSigCmd_v, static_cast<AFX_PMSG>(memberFxn)},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                 \
  {WM_NOTIFY, static_cast<WORD>(static_cast<int>(wNotifyCode)), static_cast<WORD>(id),          \
   static_cast<WORD>(id), AfxSigNotify_v,                                                      \
   reinterpret_cast<AFX_PMSG>(static_cast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(memberFxn))},

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  CCmdTarget();
  ~CCmdTarget() override;

  // Routes a command (nMessage WM_COMMAND, nCode its notification code) or a notification
  // (WM_NOTIFY, pExtra an AFX_NOTIFY) to this object's message map. TRUE when an entry
  // handled it.
  virtual BOOL OnCmdMsg(UINT nID, UINT nMessage, UINT nCode, void* pExtra);

  // The entry for a window message in this object's map or its bases', or NULL.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};
