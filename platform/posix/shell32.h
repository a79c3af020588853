// shell32 for Linux builds: starting programs. ShellExecuteA and ShellExecuteExA run real
// Linux programs that stand in for the Windows programs the system starts (see the table
// in shell32.cpp); Windows paths in the file and directory ("C:\...") map below the root
// folder. Every start request is appended to the launch log in the root folder, which
// tests read through t32posix::LaunchLog().
#pragma once

#include <cstddef>

#include "user32.h"

#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_NOASYNC 0x00000100
#define SEE_MASK_FLAG_NO_UI 0x00000400

// Results of ShellExecuteA (and hInstApp) at or below 32 are errors.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

typedef struct _SHELLEXECUTEINFOA {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCSTR lpVerb;
  LPCSTR lpFile;
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  union {
    HANDLE hIcon;
    HANDLE hMonitor;
  };
  HANDLE hProcess;
} SHELLEXECUTEINFOA, *LPSHELLEXECUTEINFOA;

// The notification area. The tray lives in the root folder (tray/icons), so every process
// of the root folder, t32ui among them, sees the same icons.
typedef struct _NOTIFYICONDATAA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  CHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  CHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  CHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  GUID guidItem;
  HICON hBalloonIcon;
} NOTIFYICONDATAA, *PNOTIFYICONDATAA;

// The sizes of the record's earlier versions; cbSize must be one of them or the whole size.
#define NOTIFYICONDATAA_V1_SIZE (offsetof(NOTIFYICONDATAA, szTip) + 64)
#define NOTIFYICONDATAA_V2_SIZE offsetof(NOTIFYICONDATAA, guidItem)
#define NOTIFYICONDATAA_V3_SIZE offsetof(NOTIFYICONDATAA, hBalloonIcon)

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIM_SETFOCUS 0x00000003
#define NIM_SETVERSION 0x00000004
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004
#define NIF_STATE 0x00000008
#define NIF_INFO 0x00000010

// What a DLL's DllGetVersion reports ("Shell32.dll" exports one).
typedef struct _DllVersionInfo {
  DWORD cbSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformID;
} DLLVERSIONINFO;
#define DLLVER_PLATFORM_WINDOWS 0x00000001
#define DLLVER_PLATFORM_NT 0x00000002
typedef HRESULT(CALLBACK* DLLGETVERSIONPROC)(DLLVERSIONINFO*);

extern "C" {
// Adds, changes or removes an icon of the notification area. cbSize must be one of the
// published sizes (FALSE with ERROR_INVALID_PARAMETER otherwise); hWnd must be a window.
// The tip is taken up to its terminator and at most 127 characters (64 bytes, 63
// characters, for a first-version record). NIM_MODIFY and NIM_DELETE of an icon that is
// not there fail.
BOOL WINAPI Shell_NotifyIconA(DWORD dwMessage, PNOTIFYICONDATAA lpData);

// Starts lpFile with the verb "open" (also NULL or "") or "runas" (there is no elevation
// here: it starts the program like "open"); other verbs give SE_ERR_NOASSOC. hwnd and
// nShow are accepted and unused (nothing is shown). Returns a value above 32 on success,
// otherwise an SE_ERR_ code, with the Windows error in GetLastError.
HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                               LPCSTR lpDirectory, INT nShowCmd);
// The same through the structure. cbSize must be sizeof(SHELLEXECUTEINFOA)
// (ERROR_INVALID_PARAMETER otherwise). hInstApp receives what ShellExecuteA would return;
// with SEE_MASK_NOCLOSEPROCESS, hProcess receives the started program's process handle,
// which the caller closes. Returns TRUE on success; on failure FALSE with GetLastError set.
BOOL WINAPI ShellExecuteExA(SHELLEXECUTEINFOA* pExecInfo);
}
