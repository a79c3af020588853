// The dialog of ui_test.rc, made modeless for a test, with a dialog procedure that records
// what the controls tell their parent (WM_COMMAND, WM_NOTIFY codes, WM_VSCROLL codes).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "support/fresh_root.h"
#include "ui_test_ids.h"

namespace t32test {

// One report from a control to the dialog: the message, the control id and the notification or
// scroll code. The operator== lets a test compare a whole expected sequence of these at once.
struct Notice {
  UINT uMsg;
  int nId;
  UINT uCode;
  bool operator==(const Notice& o) const { return uMsg == o.uMsg && nId == o.nId && uCode == o.uCode; }
};

// A function-local static, so the dialog procedure (which has no pointer back to the fixture) and
// the test share one list. SetUp clears it before each dialog is created.
inline std::vector<Notice>& Notices() {
  static std::vector<Notice> v;
  return v;
}

// Returning TRUE marks each recorded message as handled. Every other message returns FALSE, so the
// dialog manager applies its default handling.
inline INT_PTR CALLBACK RecordingDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      Notices().push_back({WM_COMMAND, LOWORD(wParam), HIWORD(wParam)});
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      // idFrom is a UINT_PTR. It is narrowed to int to match the id type of the WM_COMMAND
      // entries, so both kinds compare alike.
      Notices().push_back({WM_NOTIFY, static_cast<int>(header->idFrom), header->code});
      return TRUE;
    }
    case WM_VSCROLL:
      // For a scroll message from a control, lParam is the control's window, so its id is looked
      // up from it. LOWORD(wParam) holds the scroll code.
      Notices().push_back({WM_VSCROLL, GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), LOWORD(wParam)});
      return TRUE;
  }
  return FALSE;
}

class ControlsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // ICC_INTERNET_CLASSES registers the IP address control besides the usual common controls.
    // Without the classes the template names, dialog creation fails.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    // Cleared before creation, so notifications sent while the dialog is being built belong to
    // this test and not to the previous one.
    Notices().clear();
    m_hDlg = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CONTROLS), nullptr,
                                RecordingDialogProc, 0);
    ASSERT_NE(m_hDlg, nullptr) << GetLastError();
    ShowWindow(m_hDlg, SW_SHOW);
  }
  void TearDown() override {
    // TearDown runs even when an ASSERT in SetUp stopped early, so m_hDlg may still be null here.
    if (m_hDlg) DestroyWindow(m_hDlg);
  }
  HWND Item(int id) { return GetDlgItem(m_hDlg, id); }
  LRESULT Send(int id, UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageA(m_hDlg, id, uMsg, wParam, lParam);
  }

  FreshRoot m_root;
  HWND m_hDlg = nullptr;
};

}  // namespace t32test
