// t32ui: looks at the windows of the programs in a root folder and acts as a user or the
// shell would. Windows are named by handle (0x10010), by control id (1021, the first
// control with it), or by the title of a top-level window ("Ternix-32 Audio Control Panel").
//
//   t32ui show                     every window (tree, class, id, text, state), the tray and
//                                  the message boxes and menus waiting for an answer
//   t32ui click WINDOW             a button click (BM_CLICK)
//   t32ui select WINDOW INDEX      choose a combo box item or a tab, as a user does
//   t32ui move WINDOW POSITION     drag a trackbar's thumb to a position
//   t32ui key WINDOW enter|escape  press Enter or Escape in a dialog
//   t32ui tray dblclick|rclick [ID]  double- or right-click a tray icon (the first one, or
//                                  the one with this id)
//   t32ui tray-menu ITEM [ID]      right-click the tray icon and choose the menu item with
//                                  this text
//   t32ui answer ANSWER            answer the waiting message box (ok, cancel, yes, no, or a
//                                  number) or menu (an item's text or command id)
//   t32ui policy messagebox|menu POLICY   set how boxes or menus are answered (ui_policy.h)
//   t32ui wait TEXT [SECONDS]      wait until some window shows TEXT (exit 1 on timeout)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/tray.h"
#include "platform/posix/ui_policy.h"
#include "platform/posix/window_view.h"
#include "platform/win32.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: t32ui show | click W | select W INDEX | move W POS | key W enter|escape |\n"
               "       tray dblclick|rclick [ID] | tray-menu ITEM [ID] | answer ANSWER |\n"
               "       policy messagebox|menu POLICY | wait TEXT [SECONDS]\n");
  return 2;
}

HWND Resolve(const char* pszName) {
  auto views = t32posix::WindowViews();
  char* end = nullptr;
  if (std::strncmp(pszName, "0x", 2) == 0) return reinterpret_cast<HWND>(std::strtoul(pszName, nullptr, 16));
  long id = std::strtol(pszName, &end, 10);
  for (const auto& v : views) {
    bool bMatch = (*end == 0 && v.nDepth > 0 && v.nId == id) || (v.nDepth == 0 && v.strText == pszName);
    if (bMatch) return reinterpret_cast<HWND>(static_cast<uintptr_t>(v.dwHandle));
  }
  std::fprintf(stderr, "t32ui: no window %s\n", pszName);
  return nullptr;
}

void Show() {
  for (const auto& v : t32posix::WindowViews()) {
    std::printf("%*s0x%x %s", v.nDepth * 2, "", v.dwHandle, v.strClass.c_str());
    if (v.nDepth > 0) std::printf(" id=%ld", v.nId);
    else std::printf(" process=%u", v.dwProcessId);
    std::printf(" \"%s\" %s%s", v.strText.c_str(), v.bVisible ? "visible" : "hidden", v.bEnabled ? "" : " disabled");
    if (!v.strState.empty()) std::printf(" %s", v.strState.c_str());
    std::printf("\n");
  }
  for (const auto& icon : t32posix::TrayIcons())
    std::printf("tray id=%u window=0x%x callback=0x%x icon=%s tip=\"%s\"\n", icon.uId, icon.dwWindow,
                icon.uCallbackMessage, icon.strIcon.empty() ? "none" : icon.strIcon.c_str(), icon.strTip.c_str());
  for (const auto& prompt : t32posix::PendingPrompts()) {
    std::printf("waiting %s %s:", prompt.strKind.c_str(), prompt.strId.c_str());
    for (const auto& line : prompt.vLines) std::printf(" [%s]", line.c_str());
    std::printf("\n");
  }
}

bool Tray(const char* pszAction, const char* pszId) {
  for (const auto& icon : t32posix::TrayIcons()) {
    if (pszId && icon.uId != std::strtoul(pszId, nullptr, 10)) continue;
    HWND hWnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(icon.dwWindow));
    bool bDouble = std::strcmp(pszAction, "dblclick") == 0;
    // What the shell sends for a double click, or for a right click.
    UINT aDouble[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    UINT aRight[] = {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU};
    size_t n = bDouble ? 4 : (icon.uVersion >= 4 ? 3 : 2);
    for (size_t i = 0; i < n; ++i)
      if (!PostMessageA(hWnd, icon.uCallbackMessage, icon.uId, bDouble ? aDouble[i] : aRight[i])) return false;
    return true;
  }
  std::fprintf(stderr, "t32ui: no tray icon\n");
  return false;
}

long ButtonId(const std::string& answer) {
  const char* names[] = {"", "ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
  for (long i = 1; i < 8; ++i)
    if (answer == names[i]) return i;
  return std::strtol(answer.c_str(), nullptr, 10);
}

bool Answer(const std::string& answer) {
  for (const auto& prompt : t32posix::PendingPrompts()) {
    long value = 0;
    if (prompt.strKind == "messagebox") {
      value = ButtonId(answer);
    } else {
      value = std::strtol(answer.c_str(), nullptr, 10);
      for (const auto& line : prompt.vLines) {
        size_t space = line.find(' ');
        if (space != std::string::npos && line.substr(space + 1) == answer) value = std::strtol(line.c_str(), nullptr, 10);
      }
    }
    return t32posix::AnswerPrompt(prompt.strId, value);
  }
  std::fprintf(stderr, "t32ui: nothing waits for an answer\n");
  return false;
}

bool Wait(const char* pszText, double seconds) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < seconds * 1000; usleep(20000)) {
    for (const auto& v : t32posix::WindowViews())
      if (v.strText.find(pszText) != std::string::npos || v.strState.find(pszText) != std::string::npos) return true;
    for (const auto& icon : t32posix::TrayIcons())
      if (icon.strTip.find(pszText) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "show") {
    Show();
    return 0;
  }
  if (command == "answer" && argc == 3) return Answer(argv[2]) ? 0 : 1;
  if (command == "wait" && argc >= 3) return Wait(argv[2], argc > 3 ? std::atof(argv[3]) : 10) ? 0 : 1;
  if (command == "tray" && argc >= 3) return Tray(argv[2], argc > 3 ? argv[3] : nullptr) ? 0 : 1;
  if (command == "tray-menu" && argc >= 3) {
    t32posix::SetMenuPolicy(std::string("choose ") + argv[2]);
    return Tray("rclick", argc > 3 ? argv[3] : nullptr) ? 0 : 1;
  }
  if (command == "policy" && argc == 4) {
    if (std::strcmp(argv[2], "messagebox") == 0) t32posix::SetMessageBoxPolicy(argv[3]);
    else if (std::strcmp(argv[2], "menu") == 0) t32posix::SetMenuPolicy(argv[3]);
    else return Usage();
    return 0;
  }
  if (argc < 3) return Usage();
  HWND hWnd = Resolve(argv[2]);
  if (!hWnd) return 1;
  BOOL bPosted = FALSE;
  if (command == "click") {
    bPosted = PostMessageA(hWnd, BM_CLICK, 0, 0);
  } else if (command == "select" && argc == 4) {
    bPosted = PostMessageA(hWnd, t32posix::kUserInputMessage, t32posix::kInputSelectItem, std::atol(argv[3]));
  } else if (command == "move" && argc == 4) {
    bPosted = PostMessageA(hWnd, t32posix::kUserInputMessage, t32posix::kInputMoveTo, std::atol(argv[3]));
  } else if (command == "key" && argc == 4) {
    WPARAM key = std::strcmp(argv[3], "enter") == 0 ? VK_RETURN : std::strcmp(argv[3], "escape") == 0 ? VK_ESCAPE : 0;
    if (!key) return Usage();
    bPosted = PostMessageA(hWnd, WM_KEYDOWN, key, 0) && PostMessageA(hWnd, WM_KEYUP, key, 0);
  } else {
    return Usage();
  }
  if (!bPosted) std::fprintf(stderr, "t32ui: the window cannot be reached (%u)\n", GetLastError());
  return bPosted ? 0 : 1;
}
