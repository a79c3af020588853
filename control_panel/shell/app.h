// CArborACPLApp: the panel's application object. It lets only one panel run: a second
// start brings the running panel's window forward and ends. Otherwise it runs the main
// dialog modally for the life of the process.
#pragma once

#include "platform/mfc/afxwin.h"

class CArborACPLApp : public CWinApp {
 public:
  CArborACPLApp();
  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};
