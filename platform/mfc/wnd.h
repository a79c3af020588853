// CWnd: a C++ object attached to a window handle. A window created through the stand-in
// (a dialog) is subclassed so that every message reaches WindowProc, which looks the
// message up in the object's message map and passes what no entry handles to the
// window's original procedure. Handles of windows the program did not create through
// the stand-in (the controls of a dialog) get temporary CWnd objects that live until the
// message loop next runs out of messages; do not keep their pointers.
#pragma once

#include "platform/mfc/cmd_target.h"

class CWnd;
// A trackbar or scroll bar as WM_VSCROLL hands it over: a plain CWnd.
typedef CWnd CScrollBar;

// What DoDataExchange gets: the direction of the exchange and the dialog.
class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
      : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
  BOOL m_bSaveAndValidate;  // TRUE: from the controls into the members
  CWnd* m_pDlgWnd;
};

class CRect : public tagRECT {
 public:
  CRect() { left = top = right = bottom = 0; }
  CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
};

// A device context for painting: BeginPaint in the constructor, EndPaint in the destructor.
class CPaintDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC();
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }

  HDC m_hDC;
  PAINTSTRUCT m_ps;

 private:
  HWND m_hWnd;
};

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)

 public:
  CWnd();
  ~CWnd() override;

  HWND m_hWnd;

  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The object attached to hWnd: the permanent one, or a temporary one made now.
  static CWnd* FromHandle(HWND hWnd);
  // The object attached to hWnd through Attach or creation, or NULL.
  static CWnd* FromHandlePermanent(HWND hWnd);
  // Attaches an existing window (without subclassing it); FALSE when hWnd is NULL or
  // already has a permanent object.
  BOOL Attach(HWND hWndNew);
  HWND Detach();

  // Special insert-after windows for SetWindowPos.
  static const CWnd wndTop;
  static const CWnd wndBottom;
  static const CWnd wndTopMost;
  static const CWnd wndNoTopMost;

  // Messages
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // Default processing of the message being handled now.
  LRESULT Default();

  // Windows and controls
  CWnd* GetDlgItem(int nID) const;
  void GetDlgItem(int nID, HWND* phWnd) const;
  int GetDlgCtrlID() const;
  CWnd* GetParent() const;
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ShowWindow(int nCmdShow);
  BOOL EnableWindow(BOOL bEnable = TRUE);
  BOOL IsWindowVisible() const;
  BOOL IsWindowEnabled() const;
  BOOL IsIconic() const;
  void SetWindowText(LPCSTR lpszString);
  int GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const;
  void SetDlgItemText(int nID, LPCSTR lpszString);
  UINT GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const;
  void CheckDlgButton(int nIDButton, UINT nCheck);
  UINT IsDlgButtonChecked(int nIDButton) const;
  BOOL SetForegroundWindow();
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = NULL, UINT nType = MB_OK);

  // Geometry
  void GetWindowRect(LPRECT lpRect) const;
  void GetClientRect(LPRECT lpRect) const;
  void ScreenToClient(LPPOINT lpPoint) const;
  void ScreenToClient(LPRECT lpRect) const;
  void ClientToScreen(LPPOINT lpPoint) const;
  void ClientToScreen(LPRECT lpRect) const;
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
  void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
  BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
  void Invalidate(BOOL bErase = TRUE);
  void UpdateWindow();

  // Timers: WM_TIMER reaches OnTimer.
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = NULL);
  BOOL KillTimer(UINT_PTR nIDEvent);

  // Data exchange: runs DoDataExchange, from the controls into the members when
  // bSaveAndValidate is TRUE, the other way when it is FALSE.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  virtual BOOL DestroyWindow();
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // A message the loop is about to dispatch; TRUE when it was handled here.
  virtual BOOL PreTranslateMessage(MSG* pMsg);

  // Calls PreTranslateMessage of the objects of pMsg's window and its parents, up to and
  // including hWndStop; TRUE as soon as one handled the message.
  static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);

 protected:
  // The message map: window messages by their signature, WM_COMMAND through OnCommand,
  // WM_NOTIFY through OnNotify. TRUE when handled, with the result in *pResult.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual void DoDataExchange(CDataExchange* pDX);
  // Called once the window is gone and this object detached from it.
  virtual void PostNcDestroy();

  // Default handlers the message map macros name; each does the default processing.
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData);
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);

  // Makes every message of hWnd reach this object: attaches it and replaces the window's
  // procedure, keeping the old one for DefWindowProc.
  BOOL SubclassWindow(HWND hWnd);

  WNDPROC m_pfnSuper;

  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  explicit CWnd(HWND hWndSpecial);
  void OnNcDestroyed();
};

// The window procedure of every subclassed window.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Frees this thread's temporary CWnd objects; the message loops call it when they run
// out of messages.
void AfxDeleteTempMap();
