// CPPageASIO: the panel's view of the ASIO driver. It shows the driver's state, the
// device's name and, while the driver runs, its stream format, all taken from the shared
// status block; and it holds the user's preferred sample width and buffer duration, which
// it writes into the block for the driver's next init and, when the page goes away, into
// the per-user settings key. The page opens the block for its whole life and creates it
// (seeded from the settings key) when no driver holds it yet.
#pragma once

#include "common/status_block.h"
#include "common/status_block_view.h"
#include "control_panel/pages/page_resource.h"
#include "platform/mfc/afxwin.h"

class CArborACPLDlg;

class CPPageASIO : public CDialog {
  DECLARE_DYNAMIC(CPPageASIO)

 public:
  enum { IDD = IDD_PAGE_ASIO };

  explicit CPPageASIO(CArborACPLDlg* pParent);
  // Saves the preferences, then lets go of the block.
  ~CPPageASIO() override;

  BOOL OnInitDialog() override;

  // Shows the block's contents: state, device name, the widths the driver offers, the
  // preferences and, while running, the format line. Does nothing without a valid block.
  void RefreshFromBlock();
  // Seeds a block this page created from the settings key (defaults when it is missing).
  void LoadSettings();
  // Writes the two preferences of a valid, seeded block back to the settings key.
  void SaveSettings();

  CArborACPLDlg* m_pParent;
  // The page's view of the shared status block; NULL when it could not be mapped. The
  // main dialog's poll reads Changed and ShowPanel through it.
  t32::StatusBlock* m_pBlock;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

  afx_msg void OnBitsButton();
  afx_msg void OnBufferSizeChange();

  DECLARE_MESSAGE_MAP()

 private:
  BOOL IsBlockValid() const;
  void ShowDriverState(DWORD dwState);
  void ShowWidthChoices(DWORD dwWidthMask);
  void CheckPreferredBits();
  void SelectPreferredBuffer(DWORD dwBufferTime);
  void ShowFormatLine(DWORD dwState);

  // Holds the mapping handle and the view behind m_pBlock.
  t32::CStatusBlockView m_View;
};
