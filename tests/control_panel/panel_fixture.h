// The panel's main dialog in this process, modeless, over a fresh root folder with the
// emulated Ternix-32 plugged in or not: helpers to set the page flags and the Windows
// version, pump the dialog's messages, and read what a user would see (tabs, the page on
// show, visibility, the tray tooltip).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "common/registry_names.h"
#include "control_panel/shell/arbor_acpl_dlg.h"
#include "emulator/emulated_device.h"
#include "platform/posix/test_hooks.h"
#include "platform/posix/tray.h"
#include "platform/win32.h"
#include "support/fresh_root.h"

namespace t32test {

constexpr int kTabControl = 1000;

// Sets a value under the product's key (or its 32-bit twin) with any type and bytes.
inline void SetPackageValue(const char* pszKey, const char* pszName, DWORD dwType, const void* pData, DWORD cbData) {
  HKEY hKey = NULL;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, pszKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &hKey, NULL), ERROR_SUCCESS);
  RegSetValueExA(hKey, pszName, 0, dwType, static_cast<const BYTE*>(pData), cbData);
  RegCloseKey(hKey);
}

inline void SetPageFlag(const char* pszName, DWORD dwValue, const char* pszKey = t32::kPackageKey) {
  SetPackageValue(pszKey, pszName, REG_DWORD, &dwValue, sizeof(dwValue));
}

// Windows XP x64 (no Core Audio, class 0) or the default Windows 7 x64 (class 4).
inline void SimulateWindowsXp() {
  t32posix::SimulatedWindows win;
  win.dwMajor = 5;
  win.dwMinor = 2;
  win.wServicePackMajor = 2;
  ASSERT_TRUE(t32posix::WriteSimulatedWindows(win));
}

// Runs this thread's messages until pred holds or the time is up; true when it held. Like
// the program's message loops, it frees the temporary window objects once it is idle.
inline bool PumpUntil(const std::function<bool()>& pred, DWORD dwTimeoutMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwTimeoutMs);
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    AfxDeleteTempMap();
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Sleep(5);
  }
}

// Runs this thread's messages for a while (for what should not happen to have its chance).
inline void Pump(DWORD dwMs) {
  PumpUntil([] { return false; }, dwMs);
}

class PanelTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CloseDialog();
    // The root folder's window view is rewritten a few milliseconds after the last window
    // went; let that happen before the root folder is removed.
    Sleep(50);
  }

  void PlugDevice() {
    if (!m_pDevice) m_pDevice = t32emu::Plug();
    else m_pDevice->Plug();
  }
  void UnplugDevice() {
    if (m_pDevice) m_pDevice->Unplug();
  }

  // Creates the dialog as the program does, with the pauses shortened.
  CArborACPLDlg* OpenDialog() {
    m_pDlg = new CArborACPLDlg();
    m_pDlg->m_dwRedetectDelayMs = 0;
    m_pDlg->m_dwDestroyDelayMs = 0;
    EXPECT_TRUE(m_pDlg->Create(CArborACPLDlg::IDD, NULL));
    return m_pDlg;
  }
  void CloseDialog() {
    if (!m_pDlg) return;
    if (m_pDlg->m_hWnd) m_pDlg->DestroyWindow();
    delete m_pDlg;
    m_pDlg = nullptr;
    Pump(0);
  }

  HWND Dlg() const { return m_pDlg->m_hWnd; }

  // The tab titles in order, joined by "|".
  std::string Tabs() const {
    HWND hTab = GetDlgItem(Dlg(), kTabControl);
    int n = static_cast<int>(SendMessageA(hTab, TCM_GETITEMCOUNT, 0, 0));
    std::string tabs;
    for (int i = 0; i < n; ++i) {
      char szText[64] = "";
      TCITEMA item;
      std::memset(&item, 0, sizeof(item));
      item.mask = TCIF_TEXT;
      item.pszText = szText;
      item.cchTextMax = sizeof(szText);
      SendMessageA(hTab, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      tabs += (i ? "|" : "") + std::string(szText);
    }
    return tabs;
  }
  // The index of the one visible page; -1 when none is, -2 when several are.
  int ShownPage() const {
    int nShown = -1;
    for (int i = 0; i < m_pDlg->m_nPages; ++i)
      if (m_pDlg->m_apPages[i] && m_pDlg->m_apPages[i]->IsWindowVisible()) nShown = nShown == -1 ? i : -2;
    return nShown;
  }
  bool Visible() const { return IsWindowVisible(Dlg()) != FALSE; }

  // The tooltip of this process's tray icon; "(none)" without one.
  static std::string TrayTip() {
    for (const t32posix::TrayIcon& icon : t32posix::TrayIcons())
      if (icon.dwProcessId == GetCurrentProcessId() && icon.uId == 50) return icon.strTip;
    return "(none)";
  }

  // A device broadcast as Windows sends it for an interface path.
  void SendDeviceChange(WPARAM wEvent, const std::string& strPath) {
    std::vector<char> record(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + strPath.size() + 1);
    auto* p = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(record.data());
    p->dbcc_size = static_cast<DWORD>(record.size());
    p->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::memcpy(p->dbcc_name, strPath.c_str(), strPath.size() + 1);
    SendMessageA(Dlg(), WM_DEVICECHANGE, wEvent, reinterpret_cast<LPARAM>(record.data()));
  }

  FreshRoot m_root;
  std::unique_ptr<t32emu::CEmulatedDevice> m_pDevice;
  CArborACPLDlg* m_pDlg = nullptr;
};

}  // namespace t32test
