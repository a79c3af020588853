// CDialog: a dialog box built by the dialog manager from a template in the program's
// resources. DoModal runs its own message loop until EndDialog and returns the result;
// Create makes a modeless dialog (a page laid over another dialog, for example). Enter
// and Escape reach OnOK and OnCancel as the commands IDOK and IDCANCEL.
#pragma once

#include "platform/mfc/wnd.h"

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  CDialog();
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);
  explicit CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd = NULL);
  ~CDialog() override;

  // Creates the dialog with its owner (the parent given at construction, else the
  // application's main window) disabled, runs the loop until EndDialog, then destroys
  // the window. Returns EndDialog's result, or -1 when the dialog could not be created
  // or the loop ended on WM_QUIT (which is posted again for the loop outside).
  virtual INT_PTR DoModal();
  // A modeless dialog; a NULL parent means the application's main window.
  virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = NULL);
  virtual BOOL Create(LPCSTR lpszTemplateName, CWnd* pParentWnd = NULL);
  // Ends a modal dialog's loop with nResult; hides a modeless dialog.
  void EndDialog(int nResult);

  virtual BOOL OnInitDialog();
  BOOL PreTranslateMessage(MSG* pMsg) override;

  UINT m_nIDHelp;
  LPCSTR m_lpszTemplateName;
  CWnd* m_pParentWnd;

 protected:
  virtual void OnOK();
  virtual void OnCancel();
  // Commands no entry of the dialog handles go on to the application object.
  BOOL OnCmdMsg(UINT nID, UINT nMessage, UINT nCode, void* pExtra) override;
  void PostNcDestroy() override;

  DECLARE_MESSAGE_MAP()

 private:
  BOOL CreateFromTemplate(HWND hWndParent);
  void RunModalLoop();
  HWND FindModalOwner() const;
  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

  BOOL m_bContinueModal;
  BOOL m_bInModalLoop;
  INT_PTR m_nModalResult;
};
