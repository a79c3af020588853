// Process tokens with their privileges, and system shutdown requests, which are recorded
// in the root folder instead of carried out.
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "advapi32.h"
#include "field_text.h"
#include "kernel_object.h"
#include "root_folder.h"
#include "test_hooks.h"

namespace t32posix {
namespace {

// A privilege the token knows, by the name LookupPrivilegeValueA matches without regard to case
// and the LUID that PrivilegeIndex maps back to its row.
struct CPrivilege {
  const char* pszName;
  DWORD dwLuid;  // the LUIDs Windows gives these privileges
};
// The row order fixes the bits of g_dwEnabled: SeShutdownPrivilege is row 0, so it is the bit 1u
// that ShutdownPrivilegeEnabled tests.
const CPrivilege kPrivileges[] = {
    {"SeShutdownPrivilege", 19},
    {"SeDebugPrivilege", 20},
    {"SeBackupPrivilege", 17},
    {"SeRestorePrivilege", 18},
};

// The privileges' enabled state belongs to the process's token, shared by its handles.
std::mutex g_lockToken;
// Starts at 0, so every privilege stays disabled until AdjustTokenPrivileges enables it. The state
// is process-wide rather than per handle: a privilege enabled through one token handle is enabled
// for all of them.
DWORD g_dwEnabled = 0;  // bit i: kPrivileges[i]

// The object behind a token handle keeps only the access requested in OpenProcessToken, which
// AdjustTokenPrivileges checks for TOKEN_ADJUST_PRIVILEGES.
class CTokenObject : public CKernelObject {
 public:
  explicit CTokenObject(DWORD dwAccess) : m_dwAccess(dwAccess) {}
  DWORD m_dwAccess;
};

// Returns the row in kPrivileges for a LUID, or -1 when none matches; a non-zero HighPart never
// matches. For example, LowPart 20 with HighPart 0 gives row 1.
int PrivilegeIndex(const LUID& luid) {
  for (size_t i = 0; i < sizeof(kPrivileges) / sizeof(kPrivileges[0]); ++i)
    if (luid.HighPart == 0 && luid.LowPart == kPrivileges[i].dwLuid) return (int)i;
  return -1;
}

bool ShutdownPrivilegeEnabled() {
  // The lock keeps this read from overlapping an update in AdjustTokenPrivileges on another
  // thread.
  std::lock_guard<std::mutex> guard(g_lockToken);
  return (g_dwEnabled & 1u) != 0;
}

std::string ShutdownLogPath() { return RootPath("shutdown.log"); }

}  // namespace

// Reads back the lines InitiateSystemShutdownA appends. A missing file gives an empty list. Only
// newline-terminated lines with exactly five fields become records; all others are skipped.
std::vector<ShutdownRecord> ShutdownLog() {
  std::vector<ShutdownRecord> vRecords;
  int fd = open(ShutdownLogPath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return vRecords;
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof(buffer))) > 0) text.append(buffer, (size_t)n);
  close(fd);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::vector<std::string> vFields = SplitFields(text.substr(start, end - start));
    if (vFields.size() != 5) continue;
    ShutdownRecord record;
    record.strMachine = vFields[0];
    record.strMessage = vFields[1];
    // strtoul and atoi give 0 for text that is not a number, so such a field reads as 0 instead of
    // dropping the record.
    record.dwTimeout = (DWORD)strtoul(vFields[2].c_str(), nullptr, 10);
    record.bForceAppsClosed = atoi(vFields[3].c_str());
    record.bReboot = atoi(vFields[4].c_str());
    vRecords.push_back(record);
  }
  return vRecords;
}

}  // namespace t32posix

using namespace t32posix;

extern "C" {

BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
  if (!TokenHandle) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  // Only the current process's pseudo handle is accepted.
  if (ProcessHandle != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *TokenHandle = InsertHandle(std::make_shared<CTokenObject>(DesiredAccess));
  return TRUE;
}

BOOL WINAPI LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid) {
  if (!lpName || !lpLuid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // lpSystemName is never consulted.
  for (const CPrivilege& privilege : kPrivileges) {
    if (strcasecmp(privilege.pszName, lpName) != 0) continue;
    lpLuid->LowPart = privilege.dwLuid;
    lpLuid->HighPart = 0;
    return TRUE;
  }
  SetLastError(ERROR_NO_SUCH_PRIVILEGE);
  return FALSE;
}

BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                                  DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength) {
  auto token = ReferenceHandleAs<CTokenObject>(TokenHandle);
  if (!token) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(token->m_dwAccess & TOKEN_ADJUST_PRIVILEGES)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // When DisableAllPrivileges is set, NewState is ignored and may be NULL.
  if (!DisableAllPrivileges && !NewState) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The reported size, sizeof(DWORD), covers a TOKEN_PRIVILEGES with no entries. A PreviousState
  // buffer smaller than that fails before any privilege changes.
  if (PreviousState || ReturnLength) {
    // The previous state is not kept here; a caller that asks for it gets an empty one.
    if (ReturnLength) *ReturnLength = sizeof(DWORD);
    if (PreviousState) {
      if (BufferLength < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      PreviousState->PrivilegeCount = 0;
    }
  }
  bool bAllAssigned = true;
  {
    std::lock_guard<std::mutex> guard(g_lockToken);
    if (DisableAllPrivileges) {
      g_dwEnabled = 0;
    } else {
      // Entries are applied in order, so for a duplicated LUID the last entry wins. Unknown LUIDs
      // are skipped while known ones still apply. For example, {SeShutdownPrivilege enabled,
      // unknown LUID} sets bit 0 and returns TRUE with ERROR_NOT_ALL_ASSIGNED.
      for (DWORD i = 0; i < NewState->PrivilegeCount; ++i) {
        int nIndex = PrivilegeIndex(NewState->Privileges[i].Luid);
        if (nIndex < 0) {
          bAllAssigned = false;
          continue;
        }
        if (NewState->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED)
          g_dwEnabled |= 1u << nIndex;
        else
          g_dwEnabled &= ~(1u << nIndex);
      }
    }
  }
  SetLastError(bAllAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
  return TRUE;
}

BOOL WINAPI InitiateSystemShutdownA(LPSTR lpMachineName, LPSTR lpMessage, DWORD dwTimeout, BOOL bForceAppsClosed,
                                    BOOL bRebootAfterShutdown) {
  // Only the local computer is accepted: a non-empty machine name fails before the privilege
  // check.
  if (lpMachineName && *lpMachineName) {
    SetLastError(ERROR_BAD_NETPATH);
    return FALSE;
  }
  if (!ShutdownPrivilegeEnabled()) {
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
  }
  // Builds the five tab-separated fields that ShutdownLog reads back, with both flags written as 0
  // or 1.
  std::string line = EscapeField(lpMachineName) + "\t" + EscapeField(lpMessage) + "\t" + std::to_string(dwTimeout) +
                     "\t" + std::to_string(bForceAppsClosed ? 1 : 0) + "\t" +
                     std::to_string(bRebootAfterShutdown ? 1 : 0) + "\n";
  // O_APPEND together with the exclusive flock keeps lines from concurrent processes whole. Any
  // failure to open is reported as ERROR_ACCESS_DENIED.
  int fd = open(ShutdownLogPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  flock(fd, LOCK_EX);
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  flock(fd, LOCK_UN);
  close(fd);
  return TRUE;
}

}  // extern "C"
