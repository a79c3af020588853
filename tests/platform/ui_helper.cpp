// A program with the conformance dialog, a tray icon and a device watch, for the tests
// that reach windows of another process: it logs what reaches its dialog to argv[1], one
// line per message, and ends on WM_COMMAND 32803.
#include <cstdio>
#include <initializer_list>

#include "platform/posix/device_change.h"
#include "platform/win32.h"
#include "ui_test_ids.h"

namespace {

// Opened in append mode by main before the dialog exists, so every handler can write to it.
FILE* g_log = nullptr;

// Flushed after each line, so a test reading the file from its own process sees the line at once
// instead of when this program exits.
void Log(const char* pszFormat, unsigned a, unsigned b) {
  std::fprintf(g_log, pszFormat, a, b);
  std::fputc('\n', g_log);
  std::fflush(g_log);
}

INT_PTR CALLBACK HelperProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      Log("command %u %u", LOWORD(wParam), HIWORD(wParam));
      // Either command ends the message loop in main. main then removes the tray icon and the
      // device watch before it exits.
      if (LOWORD(wParam) == 32803 || LOWORD(wParam) == IDCANCEL) PostQuitMessage(0);
      return TRUE;
    case WM_NOTIFY:
      Log("notify %u %d", static_cast<unsigned>(reinterpret_cast<NMHDR*>(lParam)->idFrom),
          static_cast<int>(reinterpret_cast<NMHDR*>(lParam)->code));
      return TRUE;
    case WM_VSCROLL:
      // Unlike the fixture's procedure, this logs the scroll code and the position from wParam,
      // not the id of the sending control.
      Log("vscroll %u %u", LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_DEVICECHANGE: {
      auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
      // Logs the event code and the device path. Every WM_DEVICECHANGE is handled the same way,
      // with lParam read as a device-interface broadcast.
      std::fprintf(g_log, "device %x %s\n", static_cast<unsigned>(wParam), broadcast->dbcc_name);
      std::fflush(g_log);
      return TRUE;
    }
    case WM_APP + 5:
      // A dialog procedure returns its result through DWLP_MSGRESULT. A sender of WM_APP+5 with
      // wParam 21 gets 42 back, which lets a test check that a value crosses the process boundary
      // and returns.
      SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, static_cast<LONG_PTR>(wParam * 2));
      return TRUE;
    case WM_APP + 0x20:
      Log("tray %u %u", static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
      return TRUE;
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 when the argument count is wrong or the log cannot be opened, and with 1 when the
  // dialog cannot be created.
  if (argc != 2 || !(g_log = std::fopen(argv[1], "a"))) return 2;
  INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  HWND hDlg = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CONTROLS), nullptr, HelperProc, 0);
  if (!hDlg) return 1;
  const char* tabs[] = {"Playback", "ASIO"};
  for (int i = 0; i < 2; ++i) {
    TCITEMA item = {TCIF_TEXT, 0, 0, const_cast<char*>(tabs[i]), 0, 0, 0};
    SendDlgItemMessageA(hDlg, IDC_TAB, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
  }
  for (const char* item : {"10", "12", "14"}) SendDlgItemMessageA(hDlg, IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendDlgItemMessageA(hDlg, IDC_TRACK, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  NOTIFYICONDATAA nid = {};
  nid.cbSize = sizeof(nid);
  nid.hWnd = hDlg;
  nid.uID = 50;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  // Clicks on the tray icon arrive as WM_APP+0x20, with the icon id (50) in wParam and the mouse
  // message in lParam. The dialog logs them as "tray".
  nid.uCallbackMessage = WM_APP + 0x20;
  nid.hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_TEST));
  lstrcpynA(nid.szTip, "Ternix32", sizeof(nid.szTip));
  Shell_NotifyIconA(NIM_ADD, &nid);
  DEV_BROADCAST_DEVICEINTERFACE_A filter = {sizeof(filter), DBT_DEVTYP_DEVICEINTERFACE, 0, {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}}, {0}};
  // Registered against the dialog window, so device events reach HelperProc. The handle is
  // unregistered after the loop ends.
  HDEVNOTIFY hNotify = RegisterDeviceNotificationA(hDlg, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ShowWindow(hDlg, SW_SHOW);
  // The title changes only after the items, the icon and the device watch are set up. A test can
  // wait for this title before it sends anything.
  SetWindowTextA(hDlg, "Helper Ready");
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0)
    if (!IsDialogMessageA(hDlg, &msg)) DispatchMessageA(&msg);
  UnregisterDeviceNotification(hNotify);
  Shell_NotifyIconA(NIM_DELETE, &nid);
  DestroyWindow(hDlg);
  std::fclose(g_log);
  return 0;
}
