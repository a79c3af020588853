// CPPageInformation: the page shown when the device is absent or no other page applies.
// Its template carries the one line "No Device Available"; the page adds nothing to it.
#pragma once

#include "platform/mfc/afxwin.h"

class CPPageInformation : public CDialog {
  DECLARE_DYNAMIC(CPPageInformation)

 public:
  enum { IDD = 109 };
  explicit CPPageInformation(CWnd* pParent = NULL);
  ~CPPageInformation() override;
};
