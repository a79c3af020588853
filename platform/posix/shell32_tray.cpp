// Shell_NotifyIconA: the notification area lives in the root folder (tray.h), one line per
// icon: process, window, id, callback message, version, icon, tip. Changes are made under
// an exclusive lock on tray/icons.lock and written to a new file that replaces the old one.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "field_text.h"
#include "root_folder.h"
#include "shell32.h"
#include "tray.h"
#include "user32_internal.h"

namespace t32posix {
namespace {

// Signal 0 only probes the process; EPERM means it exists under another user, so its icons are
// kept. errno is read only after kill has failed.
bool Alive(DWORD dwProcessId) { return kill(static_cast<pid_t>(dwProcessId), 0) == 0 || errno == EPERM; }

// A missing file yields an empty list; lines without seven fields are skipped, and icons of ended
// processes are dropped here, so the next WriteIcons leaves them out of the file.
std::vector<TrayIcon> ReadIcons() {
  std::vector<TrayIcon> vIcons;
  std::ifstream file(RootPath("tray/icons"));
  std::string line;
  while (std::getline(file, line)) {
    std::vector<std::string> f = SplitFields(line);
    if (f.size() != 7) continue;
    TrayIcon icon;
    icon.dwProcessId = static_cast<DWORD>(std::strtoul(f[0].c_str(), nullptr, 10));
    icon.dwWindow = static_cast<DWORD>(std::strtoul(f[1].c_str(), nullptr, 16));
    icon.uId = static_cast<UINT>(std::strtoul(f[2].c_str(), nullptr, 10));
    icon.uCallbackMessage = static_cast<UINT>(std::strtoul(f[3].c_str(), nullptr, 16));
    icon.uVersion = static_cast<UINT>(std::strtoul(f[4].c_str(), nullptr, 10));
    icon.strIcon = f[5];
    icon.strTip = f[6];
    if (Alive(icon.dwProcessId)) vIcons.push_back(icon);
  }
  return vIcons;
}

// Swapping in the rebuilt file with rename lets a reader see the old list or the new one, never
// part of either.
bool WriteIcons(const std::vector<TrayIcon>& vIcons) {
  std::string text;
  char head[64];
  for (const TrayIcon& icon : vIcons) {
    // Five 32-bit numbers need at most 46 digits plus five tabs, 51 bytes, so head never
    // truncates.
    std::snprintf(head, sizeof(head), "%u\t%x\t%u\t%x\t%u\t", icon.dwProcessId, icon.dwWindow, icon.uId,
                  icon.uCallbackMessage, icon.uVersion);
    text += head + EscapeField(icon.strIcon.c_str()) + "\t" + EscapeField(icon.strTip.c_str()) + "\n";
  }
  std::string path = RootPath("tray/icons");
  std::string temporary = path + "." + std::to_string(getpid()) + ".new";
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << text;
    // A failed write returns false before the rename, leaving the old list in place.
    if (!file) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool KnownSize(DWORD cbSize) {
  return cbSize == NOTIFYICONDATAA_V1_SIZE || cbSize == NOTIFYICONDATAA_V2_SIZE || cbSize == NOTIFYICONDATAA_V3_SIZE ||
         cbSize == sizeof(NOTIFYICONDATAA);
}

// The tip up to its terminator, within the record's tip field less one character.
std::string TipOf(const NOTIFYICONDATAA& data) {
  // Version 1 records hold 64 tip characters, so at most 63 are taken from them; a tip without a
  // terminator is cut at the limit.
  size_t cchMax = (data.cbSize == NOTIFYICONDATAA_V1_SIZE ? 64 : sizeof(data.szTip)) - 1;
  size_t n = 0;
  while (n < cchMax && data.szTip[n]) ++n;
  return std::string(data.szTip, n);
}

}  // namespace

std::vector<TrayIcon> TrayIcons() { return ReadIcons(); }

}  // namespace t32posix

using namespace t32posix;

extern "C" {

BOOL WINAPI Shell_NotifyIconA(DWORD dwMessage, PNOTIFYICONDATAA lpData) {
  if (!lpData || !KnownSize(lpData->cbSize) || dwMessage > NIM_SETVERSION) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only the fields of the record's version are read.
  NOTIFYICONDATAA data = {};
  // Copying only cbSize bytes into the zeroed record leaves the fields of later record versions
  // zero.
  std::memcpy(&data, lpData, lpData->cbSize);
  DWORD dwWindow = HandleValue(data.hWnd);
  if (!IsWindow(data.hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The lock sits on a separate file because tray/icons is replaced by rename on each change, and
  // a lock on it would stay with the old file.
  int fd = open(RootPath("tray/icons.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return FALSE;
  // Read, change and write all happen under this lock, so concurrent callers cannot overwrite each
  // other's change.
  flock(fd, LOCK_EX);
  std::vector<TrayIcon> vIcons = ReadIcons();
  auto it = vIcons.begin();
  while (it != vIcons.end() && !(it->dwWindow == dwWindow && it->uId == data.uID)) ++it;
  bool bDone = false;
  switch (dwMessage) {
    case NIM_ADD:
    case NIM_MODIFY: {
      // Both mismatches end in ERROR_NOT_FOUND.
      if ((dwMessage == NIM_ADD) != (it == vIcons.end())) break;  // added twice, or not there
      if (it == vIcons.end()) {
        TrayIcon icon;
        icon.dwProcessId = GetCurrentProcessId();
        icon.dwWindow = dwWindow;
        icon.uId = data.uID;
        vIcons.push_back(icon);
        // push_back may move the elements, so the iterator is retaken to point at the new entry
        // for the updates below.
        it = vIcons.end() - 1;
      }
      // A new icon added without NIF_MESSAGE keeps callback message 0.
      if (data.uFlags & NIF_MESSAGE) it->uCallbackMessage = data.uCallbackMessage;
      if (data.uFlags & NIF_ICON) it->strIcon = IconName(data.hIcon);
      if (data.uFlags & NIF_TIP) it->strTip = TipOf(data);
      bDone = WriteIcons(vIcons);
      break;
    }
    case NIM_DELETE:
      if (it == vIcons.end()) break;
      vIcons.erase(it);
      bDone = WriteIcons(vIcons);
      break;
    case NIM_SETVERSION:
      // A version 1 record has no uVersion field, so it is refused rather than storing the zero
      // the copy left there.
      if (it == vIcons.end() || data.cbSize < NOTIFYICONDATAA_V2_SIZE) break;
      it->uVersion = data.uVersion;
      bDone = WriteIcons(vIcons);
      break;
    case NIM_SETFOCUS:
      bDone = it != vIcons.end();
      break;
  }
  flock(fd, LOCK_UN);
  close(fd);
  // Every failure after the lock, a failed write included, reports ERROR_NOT_FOUND; a failed open
  // above returns without setting an error.
  if (!bDone) SetLastError(ERROR_NOT_FOUND);
  return bDone ? TRUE : FALSE;
}

}  // extern "C"
