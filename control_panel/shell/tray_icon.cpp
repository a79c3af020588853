/*
 * Manages the notification-area icon through Shell_NotifyIconA. Create asks Shell32 for its
 * version to pick the record size, fills the one NOTIFYICONDATAA record kept in m_nid and adds the
 * icon. SetTip reuses the record Create filled. Create and SetTip each load the program icon
 * afresh and destroy their copy once the shell has taken the record.
 */
#include "control_panel/shell/tray_icon.h"

#include <cstring>

namespace {

constexpr UINT kTrayFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
constexpr char kInitialTip[] = "Ternix32";

HICON LoadProgramIcon() { return ::LoadIconA(::GetModuleHandleA(NULL), MAKEINTRESOURCEA(kProgramIconId)); }

// The shell keeps its own copy of the icon once it has the record.
void ReleaseIcon(NOTIFYICONDATAA* pnid) {
  if (pnid->hIcon != NULL && ::DestroyIcon(pnid->hIcon)) pnid->hIcon = NULL;
}

}  // namespace

// Packs the major version into bits 48 to 63 and the minor into bits 32 to 47, leaving the low 32
// bits zero, so version 6.0 gives 0x0006000000000000; a null handle returns 0 without freeing
// anything.
ULONGLONG GetShellVersion(HINSTANCE hShell) {
  ULONGLONG ullVersion = 0;
  if (hShell == NULL) return 0;
  DLLGETVERSIONPROC pfnGetVersion =
      reinterpret_cast<DLLGETVERSIONPROC>(::GetProcAddress(hShell, "DllGetVersion"));
  if (pfnGetVersion != NULL) {
    DLLVERSIONINFO dvi;
    std::memset(&dvi, 0, sizeof(dvi));
    dvi.cbSize = sizeof(dvi);
    if (SUCCEEDED(pfnGetVersion(&dvi))) {
      ULONGLONG ullHigh = (static_cast<ULONGLONG>(dvi.dwMajorVersion & 0xFFFF) << 16) | (dvi.dwMinorVersion & 0xFFFF);
      ullVersion = ullHigh << 32;
    }
  }
  ::FreeLibrary(hShell);
  return ullVersion;
}

DWORD CTrayIcon::RecordSize(ULONGLONG ullShellVersion) {
  // Shell 6.0 packs to 6 << 48 and gets the whole record; 4.71 packs below 5 << 48 and gets the
  // version-3 size, as does 0 when no version was found.
  const ULONGLONG ullShell50 = 5ULL << 48;
  return ullShellVersion >= ullShell50 ? static_cast<DWORD>(sizeof(NOTIFYICONDATAA))
                                       : static_cast<DWORD>(NOTIFYICONDATAA_V3_SIZE);
}

CTrayIcon::CTrayIcon() : m_bAdded(0) { std::memset(&m_nid, 0, sizeof(m_nid)); }

CTrayIcon::~CTrayIcon() { Remove(); }

void CTrayIcon::Create(HWND hWnd) {
  std::memset(&m_nid, 0, sizeof(m_nid));
  HMODULE hShell = ::LoadLibraryA("Shell32.dll");
  m_nid.cbSize = RecordSize(hShell != NULL ? GetShellVersion(hShell) : 0);
  m_nid.uID = kTrayIconId;
  m_nid.uFlags = kTrayFlags;
  m_nid.hIcon = LoadProgramIcon();
  m_nid.hWnd = hWnd;
  m_nid.uCallbackMessage = kTrayCallbackMessage;
  ::lstrcpynA(m_nid.szTip, kInitialTip, sizeof(m_nid.szTip));
  ::Shell_NotifyIconA(NIM_ADD, &m_nid);
  ReleaseIcon(&m_nid);
  m_bAdded = 1;
}

void CTrayIcon::SetTip(LPCSTR pszText) {
  m_nid.hIcon = LoadProgramIcon();
  ::lstrcpynA(m_nid.szTip, pszText != NULL ? pszText : "", sizeof(m_nid.szTip));
  ::Shell_NotifyIconA(NIM_MODIFY, &m_nid);
  ReleaseIcon(&m_nid);
}

void CTrayIcon::Remove() {
  if (!m_bAdded) return;
  m_nid.uFlags = 0;
  ::Shell_NotifyIconA(NIM_DELETE, &m_nid);
}

void CTrayIcon::ShowMenu(HWND hWnd) {
  POINT pt = {0, 0};
  ::GetCursorPos(&pt);
  HMENU hMenu = ::CreatePopupMenu();
  if (hMenu == NULL) return;
  if (::IsWindowVisible(hWnd))
    ::InsertMenuA(hMenu, static_cast<UINT>(-1), MF_BYPOSITION, kTrayCommandHide, "Hide");
  else
    ::InsertMenuA(hMenu, static_cast<UINT>(-1), MF_BYPOSITION, kTrayCommandShow, "Show");
  ::InsertMenuA(hMenu, static_cast<UINT>(-1), MF_BYPOSITION, kTrayCommandExit, "Exit");
  ::SetForegroundWindow(hWnd);
  ::TrackPopupMenu(hMenu, TPM_BOTTOMALIGN, pt.x, pt.y, 0, hWnd, NULL);
  ::DestroyMenu(hMenu);
}
