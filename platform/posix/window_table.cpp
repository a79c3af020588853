// The window table file: a first line "next <handle value>" and then one line per window,
// "handle<TAB>process<TAB>class<TAB>title<TAB>parent", oldest first (a line without the
// parent is a top-level window). Changes are made under an
// exclusive lock on a lock file beside it and written to a new file that replaces the old
// one in one rename, so a reader always sees a whole table without taking the lock.
#include "window_table.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "field_text.h"
#include "root_folder.h"

namespace t32posix {
namespace {

// Handles start here and each new one is kHandleStep above the last, so every handle is nonzero
// and a multiple of 4; for example, the third window entered gets 0x10010 + 2*4 = 0x10018.
constexpr DWORD kFirstHandle = 0x00010010;
constexpr DWORD kHandleStep = 4;

// The parsed table: dwNext is the handle the next AddWindow hands out, and it is kept in the
// file's "next" line across processes.
struct CTable {
  DWORD dwNext = kFirstHandle;
  std::vector<WindowEntry> vEntries;  // oldest first
};

std::string TablePath() { return RootPath("windows/table"); }

// Signal 0 only tests whether the process exists. EPERM means it exists under another user, so it
// still counts as alive.
bool ProcessAlive(DWORD dwProcessId) {
  if (dwProcessId == static_cast<DWORD>(getpid())) return true;
  return kill(static_cast<pid_t>(dwProcessId), 0) == 0 || errno == EPERM;
}

CTable ReadTable() {
  CTable table;
  FILE* file = std::fopen(TablePath().c_str(), "re");
  // A missing or unreadable file gives an empty table whose counter starts at kFirstHandle.
  if (!file) return table;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
  std::fclose(file);
  size_t start = 0;
  // Only text ended by '\n' is parsed. WriteTable ends every line that way, so a file it wrote is
  // read whole.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (line.compare(0, 5, "next ") == 0) {
      table.dwNext = static_cast<DWORD>(std::strtoul(line.c_str() + 5, nullptr, 16));
      continue;
    }
    std::vector<std::string> vFields = SplitFields(line);
    // Lines with any other field count are skipped, and so are entries whose handle parses as 0.
    if (vFields.size() != 4 && vFields.size() != 5) continue;
    WindowEntry entry;
    entry.dwHandle = static_cast<DWORD>(std::strtoul(vFields[0].c_str(), nullptr, 16));
    entry.dwProcessId = static_cast<DWORD>(std::strtoul(vFields[1].c_str(), nullptr, 10));
    entry.strClass = vFields[2];
    entry.strTitle = vFields[3];
    if (vFields.size() == 5) entry.dwParent = static_cast<DWORD>(std::strtoul(vFields[4].c_str(), nullptr, 16));
    if (entry.dwHandle != 0) table.vEntries.push_back(entry);
  }
  // A zero or damaged "next" value is raised to kFirstHandle, so no handle below the first is
  // handed out.
  if (table.dwNext < kFirstHandle) table.dwNext = kFirstHandle;
  return table;
}

bool WriteTable(const CTable& table) {
  std::string text;
  char line[32];
  std::snprintf(line, sizeof(line), "next %x\n", table.dwNext);
  text += line;
  for (const WindowEntry& entry : table.vEntries) {
    // The 32-byte buffer fits the longest form of this prefix, "ffffffff\t4294967295\t" (20
    // characters).
    std::snprintf(line, sizeof(line), "%x\t%u\t", entry.dwHandle, entry.dwProcessId);
    text += line + EscapeField(entry.strClass.c_str()) + "\t" + EscapeField(entry.strTitle.c_str());
    // A parent of 0 writes a four-field line, which ReadTable reads back as a top-level window.
    if (entry.dwParent) {
      std::snprintf(line, sizeof(line), "\t%x", entry.dwParent);
      text += line;
    }
    text += "\n";
  }
  std::string path = TablePath();
  // The temporary file is in the same folder as the table, so the rename replaces the table in one
  // step. The process id keeps one process's temporary name apart from another's.
  std::string temporary = path + "." + std::to_string(getpid()) + ".new";
  FILE* file = std::fopen(temporary.c_str(), "we");
  if (!file) return false;
  bool bWritten = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose flushes the buffered text, so its failure also counts as a failed write.
  bWritten = std::fclose(file) == 0 && bWritten;
  // On any failure the temporary file is removed and the old table stays in place.
  if (!bWritten || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// Runs fnChange on the table under the exclusive lock, with the windows of ended processes
// already dropped, and writes the table back when it returns true.
bool ChangeTable(const std::function<bool(CTable&)>& fnChange) {
  // The lock is on a separate file because the table file itself is replaced by each rename, and a
  // lock on it would sit on the old file.
  int fd = open(RootPath("windows/table.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  flock(fd, LOCK_EX);
  CTable table = ReadTable();
  std::vector<WindowEntry> vLive;
  // Entries of ended processes are dropped here, but the change is written back only if fnChange
  // returns true.
  for (const WindowEntry& entry : table.vEntries)
    if (ProcessAlive(entry.dwProcessId)) vLive.push_back(entry);
  table.vEntries.swap(vLive);
  bool bDone = fnChange(table) && WriteTable(table);
  flock(fd, LOCK_UN);
  close(fd);
  return bDone;
}

// A NULL wanted string matches anything; any other string is compared without regard to case.
bool Matches(const char* pszWanted, const std::string& actual) {
  return !pszWanted || strcasecmp(pszWanted, actual.c_str()) == 0;
}

}  // namespace

DWORD AddTopLevelWindow(const char* pszClass, const char* pszTitle) { return AddWindow(pszClass, pszTitle, 0); }

DWORD AddWindow(const char* pszClass, const char* pszTitle, DWORD dwParent) {
  DWORD dwHandle = 0;
  // The handle comes from dwNext while the lock is held, so processes adding at the same time get
  // distinct handles.
  ChangeTable([&](CTable& table) {
    WindowEntry entry;
    entry.dwHandle = table.dwNext;
    entry.dwProcessId = static_cast<DWORD>(getpid());
    entry.strClass = pszClass ? pszClass : "";
    entry.strTitle = pszTitle ? pszTitle : "";
    entry.dwParent = dwParent;
    table.dwNext += kHandleStep;
    table.vEntries.push_back(entry);
    dwHandle = entry.dwHandle;
    return true;
  });
  return dwHandle;
}

BOOL RemoveTopLevelWindow(DWORD dwHandle) {
  bool bFound = false;
  ChangeTable([&](CTable& table) {
    for (auto it = table.vEntries.begin(); it != table.vEntries.end(); ++it)
      if (it->dwHandle == dwHandle) {
        // Returning right after erase keeps the invalidated iterator from being used, and only the
        // first match is removed.
        table.vEntries.erase(it);
        bFound = true;
        return true;
      }
    return false;
  });
  return bFound ? TRUE : FALSE;
}

BOOL SetTopLevelWindowTitle(DWORD dwHandle, const char* pszTitle) {
  bool bFound = false;
  ChangeTable([&](CTable& table) {
    for (WindowEntry& entry : table.vEntries)
      if (entry.dwHandle == dwHandle) {
        entry.strTitle = pszTitle ? pszTitle : "";
        bFound = true;
      }
    // When no entry matches, false skips the write.
    return bFound;
  });
  return bFound ? TRUE : FALSE;
}

namespace {

std::vector<WindowEntry> LiveWindows(bool bTopLevelOnly) {
  std::vector<WindowEntry> vWindows;
  // This read takes no lock and relies on the rename replacing the file whole. Liveness is checked
  // again because the file may still list windows of ended processes.
  CTable table = ReadTable();
  // Walking backwards puts the most recently entered window first.
  for (auto it = table.vEntries.rbegin(); it != table.vEntries.rend(); ++it)
    if ((!bTopLevelOnly || it->dwParent == 0) && ProcessAlive(it->dwProcessId)) vWindows.push_back(*it);
  return vWindows;
}

}  // namespace

std::vector<WindowEntry> TopLevelWindows() { return LiveWindows(true); }

BOOL LookupWindow(DWORD dwHandle, WindowEntry* pEntry) {
  // 0 is never a handle, so the table is not read for it.
  if (dwHandle == 0) return FALSE;
  for (const WindowEntry& entry : LiveWindows(false))
    if (entry.dwHandle == dwHandle) {
      if (pEntry) *pEntry = entry;
      return TRUE;
    }
  return FALSE;
}

DWORD FindTopLevelWindow(const char* pszClass, const char* pszTitle) {
  for (const WindowEntry& entry : TopLevelWindows())
    if (Matches(pszClass, entry.strClass) && Matches(pszTitle, entry.strTitle)) return entry.dwHandle;
  return 0;
}

BOOL LookupTopLevelWindow(DWORD dwHandle, WindowEntry* pEntry) {
  if (dwHandle == 0) return FALSE;
  for (const WindowEntry& entry : TopLevelWindows())
    if (entry.dwHandle == dwHandle) {
      if (pEntry) *pEntry = entry;
      return TRUE;
    }
  return FALSE;
}

}  // namespace t32posix
