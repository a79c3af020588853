// The system folders, which lie in the root folder's C: drive.
#include <cstring>

#include "kernel32.h"
#include "root_folder.h"

namespace {

UINT CopyFolder(const char* pszFolder, LPSTR lpBuffer, UINT uSize) {
  UINT cch = (UINT)strlen(pszFolder);
  t32posix::MakeFolders(t32posix::MapWindowsPath(pszFolder));
  if (!lpBuffer || uSize <= cch) return cch + 1;
  memcpy(lpBuffer, pszFolder, cch + 1);
  return cch;
}

}  // namespace

extern "C" {

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) { return CopyFolder("C:\\Windows", lpBuffer, uSize); }

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  return CopyFolder("C:\\Windows\\System32", lpBuffer, uSize);
}

}  // extern "C"
