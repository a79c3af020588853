// CTrayIcon: the panel's icon in the notification area. The main dialog holds one; its
// tooltip tells whether the device is present, and its menu shows, hides or ends the
// panel. The callbacks and menu commands reach the window given to Create and ShowMenu.
#pragma once

#include "platform/win32.h"

// What the icon sends to its window, and the commands of its menu.
constexpr UINT kTrayIconId = 50;
constexpr UINT kTrayCallbackMessage = 0x8020;  // WM_APP + 0x20
constexpr UINT kTrayCommandShow = 32801;
constexpr UINT kTrayCommandHide = 32802;
constexpr UINT kTrayCommandExit = 32803;
// The program's icon resource; the dialog shows the same icon.
constexpr int kProgramIconId = 128;

// The version of a loaded shell library: major version in bits 48 to 63, minor version in
// bits 32 to 47, or 0 when it exports no "DllGetVersion" or that call fails. Frees hShell.
ULONGLONG GetShellVersion(HINSTANCE hShell);

class CTrayIcon {
 public:
  // The record size handed to the shell: the whole record for shell 5.0 and later, the
  // record without its balloon icon for older shells or when the shell cannot be asked.
  static DWORD RecordSize(ULONGLONG ullShellVersion);

  CTrayIcon();
  ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  // Puts the icon into the notification area with hWnd receiving its callbacks.
  void Create(HWND hWnd);
  // Reloads the icon and replaces the tooltip (cut to 127 characters).
  void SetTip(LPCSTR pszText);
  // Takes the icon out of the notification area once it has been added. The icon stays
  // marked as added, so a repeated removal asks the shell again and fails harmlessly.
  void Remove();
  // The tray menu at the mouse position: "Hide" or "Show" (by hWnd's visibility), "Exit".
  static void ShowMenu(HWND hWnd);

  NOTIFYICONDATAA m_nid;
  int m_bAdded;
};
