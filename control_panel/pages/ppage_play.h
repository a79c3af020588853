// CPPagePlay: the device's Windows playback endpoint. Radio buttons choose its shared-mode
// sample rate and bit depth (only those the device's render filter accepts are offered),
// two vertical trackbars set the left and right volume, and a push-like check box mutes
// it. Devices whose render filter takes 32-bit samples have no hardware volume the panel
// controls, so the volume controls are hidden there. Every endpoint access goes through
// the main dialog's EndpointControl; the page shows what the endpoint reports.
#pragma once

#include "control_panel/pages/page_resource.h"
#include "platform/mfc/afxwin.h"

class CArborACPLDlg;
class EndpointControl;

class CPPagePlay : public CDialog {
  DECLARE_DYNAMIC(CPPagePlay)

 public:
  enum { IDD = IDD_PAGE_PLAY };
  // The trackbars' range; position 0 (top) is the top of the volume range.
  static const int kTrackbarMax = 100;

  explicit CPPagePlay(CArborACPLDlg* pParent);
  ~CPPagePlay() override;

  BOOL OnInitDialog() override;

  // Shows and enables the rate and width buttons the render masks allow, and the volume
  // controls unless the device takes 32-bit samples.
  void ApplyCapabilities();
  // Reads the endpoint's format, records it in the main dialog and checks its buttons.
  void RefreshFormat();
  // Reads the endpoint's levels and range and moves both trackbars to them.
  void RefreshVolume();
  // Reads the endpoint's mute into the Mute button.
  void RefreshMute();

  CArborACPLDlg* m_pParent;
  // The last levels read from or sent to the endpoint, and the range last read (dB).
  float m_fLeftDb;
  float m_fRightDb;
  float m_fMaxDb;
  float m_fMinDb;
  float m_fStepDb;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

  afx_msg void OnFormatButton();
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg void OnMuteButton();

  DECLARE_MESSAGE_MAP()

 private:
  EndpointControl* Endpoints() const;
  void ShowControl(int nId, BOOL bShow);
  int LevelToPosition(float fLevelDb) const;
  float PositionToLevel(LRESULT nPosition) const;
};
