#include "control_panel/pages/ppage_asio.h"

#include <cstdio>
#include <cstring>

#include "common/driver_state.h"
#include "common/rate_table.h"
#include "common/settings_store.h"
#include "control_panel/shell/arbor_acpl_dlg.h"

namespace {

const char kNotAvailable[] = "Not Available";

// The width buttons with the width-mask bit that offers each and the bit depth it stands for.
struct WidthButton {
  int nId;
  DWORD dwMaskBit;
  DWORD dwBits;
};
const WidthButton kWidthButtons[] = {
    {IDC_ASIO_BITS_16, t32::kWidthMask16, 16},
    {IDC_ASIO_BITS_24, t32::kWidthMask24, 24},
    {IDC_ASIO_BITS_32, t32::kWidthMask32, 32},
};

}  // namespace

IMPLEMENT_DYNAMIC(CPPageASIO, CDialog)

BEGIN_MESSAGE_MAP(CPPageASIO, CDialog)
  ON_BN_CLICKED(IDC_ASIO_BITS_32, &CPPageASIO::OnBitsButton)
  ON_BN_CLICKED(IDC_ASIO_BITS_24, &CPPageASIO::OnBitsButton)
  ON_BN_CLICKED(IDC_ASIO_BITS_16, &CPPageASIO::OnBitsButton)
  ON_CBN_SELCHANGE(IDC_ASIO_BUFFER, &CPPageASIO::OnBufferSizeChange)
END_MESSAGE_MAP()

CPPageASIO::CPPageASIO(CArborACPLDlg* pParent)
    : CDialog(IDD, pParent), m_pParent(pParent), m_pBlock(NULL) {}

CPPageASIO::~CPPageASIO() {
  SaveSettings();
  m_pBlock = NULL;
  m_View.Close();
}

void CPPageASIO::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BOOL CPPageASIO::OnInitDialog() {
  CDialog::OnInitDialog();

  for (int i = 0; i < t32::kBufferDurationCount; ++i) {
    char szEntry[16];
    std::snprintf(szEntry, sizeof(szEntry), "%d", static_cast<int>(t32::kBufferDurationsMs[i]));
    SendDlgItemMessage(IDC_ASIO_BUFFER, CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(szEntry));
  }

  // The block lives while anyone maps it: the page keeps it open for its whole life, so
  // the preferences it seeds stay there for a driver that loads later.
  BOOL bCreated = FALSE;
  if (!m_View.OpenOrCreate(&bCreated)) return TRUE;
  m_pBlock = m_View.Block();
  if (bCreated) LoadSettings();
  if (IsBlockValid()) RefreshFromBlock();
  return TRUE;
}

BOOL CPPageASIO::IsBlockValid() const { return m_pBlock != NULL && m_pBlock->Magic == t32::kStatusBlockMagic; }

void CPPageASIO::LoadSettings() {
  if (!IsBlockValid() || m_pBlock->SettingsLoaded != 0) return;
  t32::LoadPanelSettings(m_pBlock);
}

void CPPageASIO::SaveSettings() {
  if (!IsBlockValid() || m_pBlock->SettingsLoaded == 0) return;
  t32::SavePanelSettings(m_pBlock);
}

void CPPageASIO::RefreshFromBlock() {
  if (!IsBlockValid() || m_hWnd == NULL) return;
  // The driver's process writes the block at any time: each field is read once.
  DWORD dwState = m_pBlock->DriverState;
  ShowDriverState(dwState);
  ShowWidthChoices(m_pBlock->SupportedWidthMask);
  CheckPreferredBits();
  SelectPreferredBuffer(m_pBlock->PreferredBufferTime);
  ShowFormatLine(dwState);
}

void CPPageASIO::ShowDriverState(DWORD dwState) {
  SetDlgItemText(IDC_ASIO_STATE, t32::DriverStateLabel(dwState));
  if (dwState < t32::kStateInitialized || dwState > t32::kStateRunning) {
    SetDlgItemText(IDC_ASIO_DEVICE, kNotAvailable);
    return;
  }
  // The name need not end inside its field: show what fits and end it here.
  char szName[t32::kDeviceNameSize];
  std::memcpy(szName, m_pBlock->DeviceName, sizeof(szName) - 1);
  szName[sizeof(szName) - 1] = 0;
  SetDlgItemText(IDC_ASIO_DEVICE, szName);
}

void CPPageASIO::ShowWidthChoices(DWORD dwWidthMask) {
  for (const WidthButton& button : kWidthButtons) {
    CWnd* pButton = GetDlgItem(button.nId);
    if (pButton != NULL) pButton->ShowWindow((dwWidthMask & button.dwMaskBit) ? SW_SHOW : SW_HIDE);
  }
}

void CPPageASIO::CheckPreferredBits() {
  for (const WidthButton& button : kWidthButtons) CheckDlgButton(button.nId, BST_UNCHECKED);
  DWORD dwBits = m_pBlock->PreferredBits;
  for (const WidthButton& button : kWidthButtons) {
    if (button.dwBits == dwBits) {
      CheckDlgButton(button.nId, BST_CHECKED);
      return;
    }
  }
  // A width the driver cannot take becomes 16 bits, which every device offers.
  t32::CStatusBlockView::Store(&m_pBlock->PreferredBits, 16);
  CheckDlgButton(IDC_ASIO_BITS_16, BST_CHECKED);
}

void CPPageASIO::SelectPreferredBuffer(DWORD dwBufferTime) {
  // The first duration that is at least the preferred one; beyond the table's largest
  // the selection stays as it is.
  for (int i = 0; i < t32::kBufferDurationCount; ++i) {
    if (t32::kBufferDurationsMs[i] * 10 >= dwBufferTime) {
      SendDlgItemMessage(IDC_ASIO_BUFFER, CB_SETCURSEL, i);
      return;
    }
  }
}

void CPPageASIO::ShowFormatLine(DWORD dwState) {
  CWnd* pLine = GetDlgItem(IDC_ASIO_FORMAT);
  if (pLine == NULL) return;
  if (dwState != t32::kStateRunning) {
    pLine->ShowWindow(SW_HIDE);
    return;
  }
  DWORD dwFrames = m_pBlock->CurrentBuffer;
  DWORD dwRate = m_pBlock->CurrentSampleRate;
  DWORD dwBits = m_pBlock->CurrentBits;
  // A rate of 0 (a driver caught between two stores) has no buffer length to show.
  float fBufferMs = 0.0f;
  if (dwRate != 0) fBufferMs = static_cast<float>(static_cast<double>(dwFrames) * 1000.0 / static_cast<double>(dwRate));
  char szLine[96];
  std::snprintf(szLine, sizeof(szLine), "2 Channel, %u bits, %u Hz, Buffer %.1f ms", static_cast<unsigned>(dwBits),
                static_cast<unsigned>(dwRate), static_cast<double>(fBufferMs));
  pLine->SetWindowText(szLine);
  pLine->ShowWindow(SW_SHOW);
}

void CPPageASIO::OnBitsButton() {
  if (m_pBlock == NULL) return;
  // The radio group keeps one button checked; should several be, the widest wins.
  for (const WidthButton& button : kWidthButtons) {
    if (IsDlgButtonChecked(button.nId) == BST_CHECKED)
      t32::CStatusBlockView::Store(&m_pBlock->PreferredBits, button.dwBits);
  }
}

void CPPageASIO::OnBufferSizeChange() {
  LRESULT nIndex = SendDlgItemMessage(IDC_ASIO_BUFFER, CB_GETCURSEL);
  if (m_pBlock == NULL || nIndex < 0 || nIndex >= t32::kBufferDurationCount) return;
  t32::CStatusBlockView::Store(&m_pBlock->PreferredBufferTime, t32::kBufferDurationsMs[nIndex] * 10);
}
