// The view of this process's windows in the root folder (window_view.h). Changes mark it
// out of date; a writer thread of its own rewrites it a few milliseconds later, so a
// program busy in its own code still shows its latest state. One line per window:
// handle, parent, depth, class, id, flags (V visible, E enabled), text, state.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "field_text.h"
#include "root_folder.h"
#include "user32_internal.h"
#include "window_view.h"

namespace t32posix {
namespace {

struct CWriter {
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_bDirty = false;
  bool m_bStarted = false;
  // The root folder as it was when the view last changed: read on the changing thread, so
  // the writer thread never reads the environment while the program may be setting it.
  std::string m_strRoot;
  // What the writer thread last wrote, and where; an unchanged view is not written again,
  // so an idle program costs no file writes.
  std::string m_strWrittenPath;
  std::string m_strWrittenText;
};

CWriter& Writer() {
  static auto* writer = new CWriter;
  return *writer;
}

std::string Join(const std::vector<std::string>& v) {
  std::string text;
  for (size_t i = 0; i < v.size(); ++i) text += (i ? "|" : "") + v[i];
  return text;
}

std::string StateOf(const CWindow& w) {
  const CControlState& s = w.m_state;
  char buffer[64];
  switch (w.m_eControl) {
    case EControl::Button: {
      static const char* const kKinds[] = {"push", "default", "check", "autocheck", "radio", "3state", "auto3state",
                                           "group", "user", "autoradio", "pushbox", "ownerdraw"};
      DWORD type = w.m_dwStyle & BS_TYPEMASK;
      std::string state = std::string("kind=") + (type < 12 ? kKinds[type] : "other");
      if (w.m_dwStyle & BS_PUSHLIKE) state += " pushlike";
      if (type >= BS_CHECKBOX && type != BS_GROUPBOX && type != 8) state += " check=" + std::to_string(s.m_nCheck);
      return state;
    }
    case EControl::ComboBox:
      return "sel=" + std::to_string(s.m_nCurSel) + " items=" + Join(s.m_vItems);
    case EControl::Trackbar:
      std::snprintf(buffer, sizeof(buffer), "pos=%d range=%d..%d%s", s.m_nPos, s.m_nMin, s.m_nMax,
                    (w.m_dwStyle & TBS_VERT) ? " vertical" : "");
      return buffer;
    case EControl::Tab:
      return "sel=" + std::to_string(s.m_nCurSel) + " tabs=" + Join(s.m_vItems);
    case EControl::IpAddress:
      return s.m_bBlank ? "address=blank" : "address=" + w.m_strText;
    case EControl::Static:
      return s.m_hIcon ? "icon=" + IconName(s.m_hIcon) : std::string();
    default:
      return std::string();
  }
}

void AddTree(HWND hWnd, DWORD dwParent, int nDepth, std::string* pText) {
  CWindow* w = FindLocalWindow(hWnd);
  if (!w) return;
  char head[64];
  std::snprintf(head, sizeof(head), "%x\t%x\t%d\t", HandleValue(hWnd), dwParent, nDepth);
  std::string flags = std::string((w->m_dwStyle & WS_VISIBLE) ? "V" : "") + ((w->m_dwStyle & WS_DISABLED) ? "" : "E");
  *pText += head + EscapeField(w->m_strClass.c_str()) + "\t" + std::to_string(static_cast<long>(static_cast<int>(w->m_uId))) +
            "\t" + flags + "\t" + EscapeField(w->m_strText.c_str()) + "\t" + EscapeField(StateOf(*w).c_str()) + "\n";
  for (HWND hChild : w->m_vChildren) AddTree(hChild, HandleValue(hWnd), nDepth + 1, pText);
}

bool ProcessAlive(DWORD dwProcessId) {
  return kill(static_cast<pid_t>(dwProcessId), 0) == 0 || errno == EPERM;
}

std::string ViewText() {
  std::string text;
  CUserLock lock(UserLock());
  for (HWND hWnd : LocalTopLevelWindows()) AddTree(hWnd, 0, 0, &text);
  return text;
}

void WriteViewFile(const std::string& root, const std::string& text) {
  // A root folder that has gone (a test's temporary one, removed) is not made again.
  struct stat st;
  if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  std::string folder = root + "/windows";
  MakeFolders(folder);
  std::string path = folder + "/" + std::to_string(getpid()) + ".view";
  std::string temporary = path + ".new";
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << text;
  }
  std::rename(temporary.c_str(), path.c_str());
}

void WriteViewIfChanged(CWriter& writer, const std::string& root) {
  std::string text = ViewText();
  // Only the writer thread touches what was written; the lock-free read is its own.
  std::string path = root + "/windows/" + std::to_string(getpid()) + ".view";
  if (path == writer.m_strWrittenPath && text == writer.m_strWrittenText && access(path.c_str(), F_OK) == 0) return;
  WriteViewFile(root, text);
  writer.m_strWrittenPath = path;
  writer.m_strWrittenText = std::move(text);
}

void WriterThread() {
  CWriter& writer = Writer();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(writer.m_lock);
      writer.m_cv.wait(lock, [&] { return writer.m_bDirty; });
    }
    // Let a burst of changes settle before writing.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string root;
    {
      std::lock_guard<std::mutex> guard(writer.m_lock);
      writer.m_bDirty = false;
      root = writer.m_strRoot;
    }
    WriteViewIfChanged(writer, root);
  }
}

}  // namespace

void SnapshotChanged() {
  CWriter& writer = Writer();
  std::string root = RootFolderName();
  std::lock_guard<std::mutex> guard(writer.m_lock);
  writer.m_strRoot = std::move(root);
  if (!writer.m_bStarted) {
    writer.m_bStarted = true;
    std::thread(WriterThread).detach();
  }
  writer.m_bDirty = true;
  writer.m_cv.notify_all();
}

std::vector<WindowView> WindowViews() {
  std::vector<WindowView> vViews;
  std::string folder = RootPath("windows");
  DIR* dir = opendir(folder.c_str());
  if (!dir) return vViews;
  std::vector<std::string> vNames;
  while (dirent* entry = readdir(dir)) vNames.push_back(entry->d_name);
  closedir(dir);
  std::sort(vNames.begin(), vNames.end());
  for (const std::string& name : vNames) {
    if (name.size() < 6 || name.compare(name.size() - 5, 5, ".view") != 0) continue;
    DWORD dwProcessId = static_cast<DWORD>(std::strtoul(name.c_str(), nullptr, 10));
    if (!dwProcessId || !ProcessAlive(dwProcessId)) continue;
    std::ifstream file(folder + "/" + name);
    std::string line;
    while (std::getline(file, line)) {
      std::vector<std::string> f = SplitFields(line);
      if (f.size() != 8) continue;
      WindowView view;
      view.dwHandle = static_cast<DWORD>(std::strtoul(f[0].c_str(), nullptr, 16));
      view.dwParent = static_cast<DWORD>(std::strtoul(f[1].c_str(), nullptr, 16));
      view.dwProcessId = dwProcessId;
      view.nDepth = std::atoi(f[2].c_str());
      view.strClass = f[3];
      view.nId = std::strtol(f[4].c_str(), nullptr, 10);
      view.bVisible = f[5].find('V') != std::string::npos;
      view.bEnabled = f[5].find('E') != std::string::npos;
      view.strText = f[6];
      view.strState = f[7];
      vViews.push_back(view);
    }
  }
  return vViews;
}

}  // namespace t32posix
