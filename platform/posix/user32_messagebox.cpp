// MessageBoxA without a screen: the root folder's policy answers (ui_policy.h), and every
// box is logged with its caption, text, type and answer.
#include <fcntl.h>
#include <unistd.h>

#include "field_text.h"
#include "root_folder.h"
#include "ui_policy.h"
#include "user32_internal.h"

namespace t32posix {
namespace {

// The buttons of each type, and the answer of closing the box without a choice.
struct CButtons {
  std::vector<long> vButtons;
  long nDecline;
};

CButtons ButtonsOf(UINT uType) {
  switch (uType & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, IDCANCEL}, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, IDRETRY, IDIGNORE}, IDABORT};
    case MB_YESNOCANCEL: return {{IDYES, IDNO, IDCANCEL}, IDCANCEL};
    case MB_YESNO: return {{IDYES, IDNO}, IDNO};
    case MB_RETRYCANCEL: return {{IDRETRY, IDCANCEL}, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {{IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCANCEL};
  }
  return {{IDOK}, IDOK};
}

void Log(const char* pszCaption, const char* pszText, UINT uType, int nAnswer) {
  char type[16];
  std::snprintf(type, sizeof(type), "%x", uType);
  std::string line = EscapeField(pszCaption) + "\t" + EscapeField(pszText) + "\t" + type + "\t" +
                     std::to_string(nAnswer) + "\n";
  int fd = open(RootPath("ui/messagebox.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  ssize_t n = write(fd, line.data(), line.size());
  (void)n;
  close(fd);
}

}  // namespace

}  // namespace t32posix

using namespace t32posix;

extern "C" {

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  if ((uType & MB_TYPEMASK) > MB_CANCELTRYCONTINUE) {
    SetLastError(ERROR_INVALID_MSGBOX_STYLE);
    return 0;
  }
  const char* pszCaption = lpCaption ? lpCaption : "Error";  // Windows' caption when none is given
  const char* pszText = lpText ? lpText : "";
  CButtons buttons = ButtonsOf(uType);
  std::vector<std::pair<long, std::string>> vOffered;
  std::vector<std::string> vLines{pszCaption, pszText};
  std::string list;
  for (long button : buttons.vButtons) {
    vOffered.emplace_back(button, std::string());
    list += (list.empty() ? "" : " ") + std::to_string(button);
  }
  vLines.push_back(list);
  int nAnswer = static_cast<int>(AskPolicy("messagebox", vLines, vOffered, buttons.nDecline));
  Log(pszCaption, pszText, uType, nAnswer);
  return nAnswer;
}

BOOL WINAPI MessageBeep(UINT uType) { return TRUE; }

}  // extern "C"
