#include "control_panel/pages/ppage_play.h"

#include <cmath>

#include "control_panel/endpoints/endpoint_control.h"
#include "control_panel/shell/arbor_acpl_dlg.h"

namespace {

// A format button with the value it stands for and its bit in the main dialog's probed
// render mask.
struct FormatButton {
  int nId;
  DWORD dwValue;
  DWORD dwMaskBit;
};

// Rate bits 0 to 3 (384000 to 176400 Hz) have no button.
const FormatButton kRateButtons[] = {
    {IDC_PLAY_RATE_96000, 96000, 1u << 4}, {IDC_PLAY_RATE_88200, 88200, 1u << 5},
    {IDC_PLAY_RATE_48000, 48000, 1u << 6}, {IDC_PLAY_RATE_44100, 44100, 1u << 7},
    {IDC_PLAY_RATE_32000, 32000, 1u << 8},
};
const FormatButton kWidthButtons[] = {
    {IDC_PLAY_BITS_32, 32, 1u << 0},
    {IDC_PLAY_BITS_24, 24, 1u << 1},
    {IDC_PLAY_BITS_16, 16, 1u << 2},
};
const int kRateButtonCount = sizeof(kRateButtons) / sizeof(kRateButtons[0]);
const int kWidthButtonCount = sizeof(kWidthButtons) / sizeof(kWidthButtons[0]);
// What a click sends when its group has nothing checked: 44100 Hz and 16 bits.
const int kDefaultRateButton = 3;
const int kDefaultWidthButton = 2;
// A render filter that takes 32-bit samples has no hardware volume for the panel.
const DWORD kRenderBits32 = 1u << 0;

const int kVolumeControls[] = {IDC_PLAY_LABEL_LEFT, IDC_PLAY_LABEL_RIGHT, IDC_PLAY_VOLUME_LEFT,
                               IDC_PLAY_VOLUME_RIGHT, IDC_PLAY_MUTE};

// The value of the first checked button of a group, or that of its default button.
DWORD CheckedValue(const CWnd* pPage, const FormatButton* pButtons, int nButtons, int nDefault) {
  for (int i = 0; i < nButtons; ++i)
    if (pPage->IsDlgButtonChecked(pButtons[i].nId) == BST_CHECKED) return pButtons[i].dwValue;
  return pButtons[nDefault].dwValue;
}

void CheckMatching(CWnd* pPage, const FormatButton* pButtons, int nButtons, DWORD dwValue) {
  for (int i = 0; i < nButtons; ++i)
    pPage->CheckDlgButton(pButtons[i].nId, pButtons[i].dwValue == dwValue ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace

IMPLEMENT_DYNAMIC(CPPagePlay, CDialog)

BEGIN_MESSAGE_MAP(CPPagePlay, CDialog)
  ON_BN_CLICKED(IDC_PLAY_RATE_96000, &CPPagePlay::OnFormatButton)
  ON_BN_CLICKED(IDC_PLAY_RATE_88200, &CPPagePlay::OnFormatButton)
  ON_BN_CLICKED(IDC_PLAY_RATE_48000, &CPPagePlay::OnFormatButton)
  ON_BN_CLICKED(IDC_PLAY_RATE_44100, &CPPagePlay::OnFormatButton)
  ON_BN_CLICKED(IDC_PLAY_RATE_32000, &CPPagePlay::OnFormatButton)
  ON_BN_CLICKED(IDC_PLAY_BITS_32, &CPPagePlay::OnFormatButton)
  ON_BN_CLICKED(IDC_PLAY_BITS_24, &CPPagePlay::OnFormatButton)
  ON_BN_CLICKED(IDC_PLAY_BITS_16, &CPPagePlay::OnFormatButton)
  ON_WM_VSCROLL()
  ON_BN_CLICKED(IDC_PLAY_MUTE, &CPPagePlay::OnMuteButton)
END_MESSAGE_MAP()

CPPagePlay::CPPagePlay(CArborACPLDlg* pParent)
    : CDialog(IDD, pParent), m_pParent(pParent), m_fLeftDb(0.0f), m_fRightDb(0.0f), m_fMaxDb(0.0f),
      m_fMinDb(0.0f), m_fStepDb(0.0f) {}

CPPagePlay::~CPPagePlay() {}

void CPPagePlay::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

EndpointControl* CPPagePlay::Endpoints() const { return m_pParent != NULL ? m_pParent->m_pEndpoints : NULL; }

BOOL CPPagePlay::OnInitDialog() {
  CDialog::OnInitDialog();
  RefreshFormat();
  ApplyCapabilities();
  static const int kTrackbars[] = {IDC_PLAY_VOLUME_LEFT, IDC_PLAY_VOLUME_RIGHT};
  for (int nId : kTrackbars) {
    SendDlgItemMessage(nId, TBM_SETRANGE, TRUE, MAKELPARAM(0, kTrackbarMax));
    SendDlgItemMessage(nId, TBM_SETPOS, TRUE, 0);
  }
  RefreshVolume();
  RefreshMute();
  return TRUE;
}

void CPPagePlay::ShowControl(int nId, BOOL bShow) {
  CWnd* pControl = GetDlgItem(nId);
  if (pControl == NULL) return;
  pControl->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
  pControl->EnableWindow(bShow);
}

void CPPagePlay::ApplyCapabilities() {
  if (m_pParent == NULL) return;
  DWORD dwRates = m_pParent->m_dwRenderRateMask;
  DWORD dwWidths = m_pParent->m_dwRenderBitsMask;
  for (const FormatButton& button : kRateButtons) ShowControl(button.nId, (dwRates & button.dwMaskBit) != 0);
  for (const FormatButton& button : kWidthButtons) ShowControl(button.nId, (dwWidths & button.dwMaskBit) != 0);
  for (int nId : kVolumeControls) ShowControl(nId, (dwWidths & kRenderBits32) == 0);
}

void CPPagePlay::RefreshFormat() {
  EndpointControl* pEndpoints = Endpoints();
  if (pEndpoints == NULL) return;
  WORD wChannels = 0, wBits = 0;
  DWORD dwRate = 0, dwChannelMask = 0;
  if (FAILED(pEndpoints->GetRenderFormat(&wChannels, &dwRate, &wBits, &dwChannelMask))) return;
  m_pParent->m_nRenderRate = dwRate;
  m_pParent->m_wRenderBits = wBits;
  // A format without a button (192000 Hz, say) leaves its group unchecked.
  CheckMatching(this, kRateButtons, kRateButtonCount, dwRate);
  CheckMatching(this, kWidthButtons, kWidthButtonCount, wBits);
}

void CPPagePlay::OnFormatButton() {
  if (m_pParent == NULL) return;
  // The click has already moved the check within its group; both groups are sent.
  DWORD dwRate = CheckedValue(this, kRateButtons, kRateButtonCount, kDefaultRateButton);
  WORD wBits = static_cast<WORD>(CheckedValue(this, kWidthButtons, kWidthButtonCount, kDefaultWidthButton));
  EndpointControl* pEndpoints = Endpoints();
  if (pEndpoints == NULL || FAILED(pEndpoints->SetRenderFormat(wBits, dwRate))) return;
  m_pParent->m_nRenderRate = dwRate;
  m_pParent->m_wRenderBits = wBits;
}

// Position 0 is the top of the range and 100 its bottom; a level between two positions
// goes to the lower one (the position is rounded up). A range that is empty or not a
// number has nothing to divide: the trackbar goes to the top, where a drag sends the
// range's one level anyway. Levels outside the range stop at its ends.
int CPPagePlay::LevelToPosition(float fLevelDb) const {
  double dSpan = static_cast<double>(m_fMaxDb) - static_cast<double>(m_fMinDb);
  if (dSpan == 0.0 || !std::isfinite(dSpan)) return 0;
  double dBelowBottom =
      (static_cast<double>(m_fMaxDb) - static_cast<double>(fLevelDb)) * kTrackbarMax / dSpan - kTrackbarMax;
  if (!(dBelowBottom > -kTrackbarMax)) return 0;  // at or above the top, or not a number
  if (dBelowBottom >= 0.0) return kTrackbarMax;
  return kTrackbarMax + static_cast<int>(dBelowBottom);
}

float CPPagePlay::PositionToLevel(LRESULT nPosition) const {
  if (nPosition < 0) nPosition = 0;
  if (nPosition > kTrackbarMax) nPosition = kTrackbarMax;
  double dSpan = static_cast<double>(m_fMaxDb) - static_cast<double>(m_fMinDb);
  return static_cast<float>(static_cast<double>(m_fMaxDb) - dSpan * static_cast<double>(nPosition) / kTrackbarMax);
}

void CPPagePlay::RefreshVolume() {
  EndpointControl* pEndpoints = Endpoints();
  if (pEndpoints == NULL) return;
  if (FAILED(pEndpoints->GetRenderVolume(&m_fLeftDb, &m_fRightDb, &m_fMaxDb, &m_fMinDb, &m_fStepDb))) return;
  SendDlgItemMessage(IDC_PLAY_VOLUME_LEFT, TBM_SETPOS, TRUE, LevelToPosition(m_fLeftDb));
  SendDlgItemMessage(IDC_PLAY_VOLUME_RIGHT, TBM_SETPOS, TRUE, LevelToPosition(m_fRightDb));
}

void CPPagePlay::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  if (m_pParent != NULL) {
    // Every scroll code counts, so a drag sets the volume as the thumb moves.
    HWND hBar = pScrollBar != NULL ? pScrollBar->m_hWnd : NULL;
    if (hBar != NULL && hBar == ::GetDlgItem(m_hWnd, IDC_PLAY_VOLUME_LEFT))
      m_fLeftDb = PositionToLevel(SendDlgItemMessage(IDC_PLAY_VOLUME_LEFT, TBM_GETPOS));
    else if (hBar != NULL && hBar == ::GetDlgItem(m_hWnd, IDC_PLAY_VOLUME_RIGHT))
      m_fRightDb = PositionToLevel(SendDlgItemMessage(IDC_PLAY_VOLUME_RIGHT, TBM_GETPOS));
    // Both channels go out; the one that did not move sends its last level.
    EndpointControl* pEndpoints = Endpoints();
    if (pEndpoints != NULL) pEndpoints->SetRenderVolume(m_fLeftDb, m_fRightDb);
  }
  CDialog::OnVScroll(nSBCode, nPos, pScrollBar);
}

void CPPagePlay::OnMuteButton() {
  EndpointControl* pEndpoints = Endpoints();
  if (pEndpoints == NULL) return;
  // The automatic check box has already toggled.
  pEndpoints->SetRenderMute(IsDlgButtonChecked(IDC_PLAY_MUTE) != 0 ? TRUE : FALSE);
}

void CPPagePlay::RefreshMute() {
  EndpointControl* pEndpoints = Endpoints();
  if (pEndpoints == NULL) return;
  BOOL bMuted = FALSE;
  if (SUCCEEDED(pEndpoints->GetRenderMute(&bMuted))) CheckDlgButton(IDC_PLAY_MUTE, bMuted ? BST_CHECKED : BST_UNCHECKED);
}
