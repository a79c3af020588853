// The panel's main dialog hosting its pages (panel_fixture.h), with helpers that look at
// a page's controls and act on them as a user does (clicks, selections, drags), plus the
// driver's settings key that the ASIO page reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "control_panel/pages/ppage_asio.h"
#include "control_panel/pages/ppage_play.h"
#include "tests/control_panel/panel_fixture.h"

namespace t32test {

class PageTest : public PanelTest {
 protected:
  static constexpr UINT_PTR kPollTimer = 5066;

  void TearDown() override {
    PanelTest::TearDown();
    // The root folder's window view is rewritten a few milliseconds after the last window
    // went; let that happen before the root folder is removed.
    Sleep(50);
  }

  static void WriteValue(HKEY hRoot, const char* pszKey, const char* pszName, DWORD dwType, const void* pData,
                         DWORD cbData) {
    HKEY hKey = NULL;
    ASSERT_EQ(RegCreateKeyExA(hRoot, pszKey, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &hKey, NULL),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(hKey, pszName, 0, dwType, static_cast<const BYTE*>(pData), cbData), ERROR_SUCCESS);
    RegCloseKey(hKey);
  }
  static void WriteDword(HKEY hRoot, const char* pszKey, const char* pszName, DWORD dwValue) {
    WriteValue(hRoot, pszKey, pszName, REG_DWORD, &dwValue, sizeof(dwValue));
  }
  // A DWORD value, or dwMissing when it cannot be read.
  static DWORD ReadDword(HKEY hRoot, const char* pszKey, const char* pszName, DWORD dwMissing) {
    HKEY hKey = NULL;
    if (RegOpenKeyExA(hRoot, pszKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return dwMissing;
    DWORD dwValue = 0, cb = sizeof(dwValue);
    LONG lResult = RegQueryValueExA(hKey, pszName, NULL, NULL, reinterpret_cast<BYTE*>(&dwValue), &cb);
    RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS ? dwValue : dwMissing;
  }

  // A page's controls as the user sees them.
  static HWND Item(const CWnd* pPage, int nId) { return GetDlgItem(pPage->m_hWnd, nId); }
  static std::string Text(const CWnd* pPage, int nId) {
    char sz[512] = "";
    GetWindowTextA(Item(pPage, nId), sz, sizeof(sz));
    return sz;
  }
  // The control's own visibility, whether or not its page is on show.
  static bool Shown(const CWnd* pPage, int nId) { return (GetWindowLongA(Item(pPage, nId), GWL_STYLE) & WS_VISIBLE) != 0; }
  static bool Enabled(const CWnd* pPage, int nId) { return IsWindowEnabled(Item(pPage, nId)) != FALSE; }
  static bool Checked(const CWnd* pPage, int nId) { return SendMessageA(Item(pPage, nId), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  static LRESULT Send(const CWnd* pPage, int nId, UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageA(Item(pPage, nId), uMsg, wParam, lParam);
  }
  // A click: the button changes its state, then tells the page.
  static void Click(const CWnd* pPage, int nId) { Send(pPage, nId, BM_CLICK); }
  // The user picks a combo box entry: the selection moves, then the page hears of it.
  static void Choose(const CWnd* pPage, int nId, int nIndex) {
    Send(pPage, nId, CB_SETCURSEL, nIndex);
    SendMessageA(pPage->m_hWnd, WM_COMMAND, MAKEWPARAM(nId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(pPage, nId)));
  }
  // The user drags a trackbar's thumb to a position and lets it go.
  static void Drag(const CWnd* pPage, int nId, int nPosition) {
    Send(pPage, nId, TBM_SETPOS, TRUE, nPosition);
    LPARAM lBar = reinterpret_cast<LPARAM>(Item(pPage, nId));
    SendMessageA(pPage->m_hWnd, WM_VSCROLL, MAKEWPARAM(TB_THUMBTRACK, nPosition), lBar);
    SendMessageA(pPage->m_hWnd, WM_VSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), lBar);
  }
  // One tick of the panel's poll timer.
  void Tick() { SendMessageA(Dlg(), WM_TIMER, kPollTimer, 0); }
};

}  // namespace t32test
