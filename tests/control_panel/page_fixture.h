// The real main dialog hosting its pages in a fresh root folder, with helpers that look
// at a page's controls and act on them as a user does (clicks, selections, drags), and
// that set what the panel reads at start: the page flags, the driver's settings key and
// the Windows version.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "control_panel/pages/ppage_asio.h"
#include "control_panel/pages/ppage_play.h"
#include "control_panel/shell/arbor_acpl_dlg.h"
#include "platform/posix/test_hooks.h"
#include "platform/win32.h"
#include "support/fresh_root.h"

namespace t32test {

class PageTest : public ::testing::Test {
 protected:
  static constexpr UINT_PTR kPollTimer = 5066;

  void SetUp() override {
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
  }
  void TearDown() override {
    ClosePanel();
    // What is still queued goes; the window view of the root folder is rewritten a few
    // milliseconds after the last window went, before the root folder is removed.
    MSG msg;
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
    }
    AfxDeleteTempMap();
    ::Sleep(50);
  }

  // The panel as the program starts it, without its pauses.
  CArborACPLDlg* OpenPanel() {
    m_pDlg = new CArborACPLDlg();
    m_pDlg->m_dwRedetectDelayMs = 0;
    m_pDlg->m_dwDestroyDelayMs = 0;
    EXPECT_TRUE(m_pDlg->Create(CArborACPLDlg::IDD));
    return m_pDlg;
  }
  // Ends the panel as "Exit" does: the window goes, the pages with it.
  void ClosePanel() {
    if (m_pDlg == NULL) return;
    if (m_pDlg->m_hWnd != NULL) m_pDlg->DestroyWindow();
    delete m_pDlg;
    m_pDlg = NULL;
  }

  static void SetWindows(DWORD dwMajor, DWORD dwMinor) {
    t32posix::SimulatedWindows win;
    win.dwMajor = dwMajor;
    win.dwMinor = dwMinor;
    win.bProductType = 1;   // workstation
    win.wArchitecture = 9;  // x64
    win.dwPlatformId = 2;   // NT
    ASSERT_TRUE(t32posix::WriteSimulatedWindows(win));
  }
  static void WriteDword(HKEY hRoot, const char* pszKey, const char* pszName, DWORD dwValue) {
    WriteValue(hRoot, pszKey, pszName, REG_DWORD, &dwValue, sizeof(dwValue));
  }
  static void WriteValue(HKEY hRoot, const char* pszKey, const char* pszName, DWORD dwType, const void* pData,
                         DWORD cbData) {
    HKEY hKey = NULL;
    ASSERT_EQ(::RegCreateKeyExA(hRoot, pszKey, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &hKey, NULL),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExA(hKey, pszName, 0, dwType, static_cast<const BYTE*>(pData), cbData), ERROR_SUCCESS);
    ::RegCloseKey(hKey);
  }
  // A DWORD value, or dwMissing when it cannot be read.
  static DWORD ReadDword(HKEY hRoot, const char* pszKey, const char* pszName, DWORD dwMissing) {
    HKEY hKey = NULL;
    if (::RegOpenKeyExA(hRoot, pszKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return dwMissing;
    DWORD dwValue = 0, cb = sizeof(dwValue);
    LONG lResult = ::RegQueryValueExA(hKey, pszName, NULL, NULL, reinterpret_cast<BYTE*>(&dwValue), &cb);
    ::RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS ? dwValue : dwMissing;
  }
  static void SetPageFlags(DWORD dwPlayRecPP, DWORD dwAsioDrvPP) {
    WriteDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\HALVERON\\Ternix32", "PlayRecPP", dwPlayRecPP);
    WriteDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\HALVERON\\Ternix32", "AsioDrvPP", dwAsioDrvPP);
  }

  // A page's controls as the user sees them.
  static HWND Item(const CWnd* pPage, int nId) { return ::GetDlgItem(pPage->m_hWnd, nId); }
  static std::string Text(const CWnd* pPage, int nId) {
    char sz[512] = "";
    ::GetWindowTextA(Item(pPage, nId), sz, sizeof(sz));
    return sz;
  }
  static bool Visible(const CWnd* pPage, int nId) { return (::GetWindowLongA(Item(pPage, nId), GWL_STYLE) & WS_VISIBLE) != 0; }
  static bool Enabled(const CWnd* pPage, int nId) { return ::IsWindowEnabled(Item(pPage, nId)) != FALSE; }
  static bool Checked(const CWnd* pPage, int nId) {
    return ::SendMessageA(Item(pPage, nId), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  static LRESULT Send(const CWnd* pPage, int nId, UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageA(Item(pPage, nId), uMsg, wParam, lParam);
  }
  // A click: the button changes its state, then tells the page.
  static void Click(const CWnd* pPage, int nId) { Send(pPage, nId, BM_CLICK); }
  // The user picks a combo box entry: the selection moves, then the page hears of it.
  static void Choose(const CWnd* pPage, int nId, int nIndex) {
    Send(pPage, nId, CB_SETCURSEL, nIndex);
    ::SendMessageA(pPage->m_hWnd, WM_COMMAND, MAKEWPARAM(nId, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(Item(pPage, nId)));
  }
  // The user drags a trackbar's thumb to a position and lets it go.
  static void Drag(const CWnd* pPage, int nId, int nPosition) {
    Send(pPage, nId, TBM_SETPOS, TRUE, nPosition);
    LPARAM lBar = reinterpret_cast<LPARAM>(Item(pPage, nId));
    ::SendMessageA(pPage->m_hWnd, WM_VSCROLL, MAKEWPARAM(TB_THUMBTRACK, nPosition), lBar);
    ::SendMessageA(pPage->m_hWnd, WM_VSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), lBar);
  }
  // Runs the panel's messages for a while, as its loop would.
  static void Pump(DWORD dwMs) {
    DWORD dwEnd = ::GetTickCount() + dwMs;
    do {
      MSG msg;
      while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
      }
      ::Sleep(5);
    } while (static_cast<LONG>(dwEnd - ::GetTickCount()) > 0);
  }
  // One tick of the panel's poll timer.
  void Tick() { ::SendMessageA(m_pDlg->m_hWnd, WM_TIMER, kPollTimer, 0); }

  FreshRoot m_root;
  CArborACPLDlg* m_pDlg = NULL;
};

}  // namespace t32test
