// winmsg: finds a top-level window by its title and sends or posts it (or one of its
// controls) a message, as another program on the same desktop would. Scripts use it to
// drive Windows programs under Wine, so what arrives is what Windows itself delivers.
//
//   winmsg find TITLE                         prints the window's handle; exit 1 if none
//   winmsg wait TITLE [SECONDS]               waits for the window (default 20 s)
//   winmsg send [--item ID] TITLE MSG [W [L]] prints the result (SendMessageTimeout, 5 s)
//   winmsg post [--item ID] TITLE MSG [W [L]]
//   winmsg text [--item ID] TITLE             prints the window's text (WM_GETTEXT)
//
// MSG, W and L are numbers (decimal or 0x hex, negative allowed), names from the table
// below with an optional "+N" (WM_APP+5), "LOW:HIGH" for a pair of 16-bit halves (a
// WM_COMMAND wParam of an id and a notification code), "@ID" for the handle of the
// window's control ID, or a dotted IPv4 address (IPM_SETADDRESS).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32.h"

namespace {

struct NamedValue {
  const char* pszName;
  LONG_PTR nValue;
};

const NamedValue kNames[] = {
    {"WM_NULL", WM_NULL},
    {"WM_CLOSE", WM_CLOSE},
    {"WM_GETTEXT", WM_GETTEXT},
    {"WM_GETTEXTLENGTH", WM_GETTEXTLENGTH},
    {"WM_QUERYDRAGICON", WM_QUERYDRAGICON},
    {"WM_KEYDOWN", WM_KEYDOWN},
    {"WM_KEYUP", WM_KEYUP},
    {"WM_COMMAND", WM_COMMAND},
    {"WM_SYSCOMMAND", WM_SYSCOMMAND},
    {"WM_TIMER", WM_TIMER},
    {"WM_VSCROLL", WM_VSCROLL},
    {"WM_DEVICECHANGE", WM_DEVICECHANGE},
    {"WM_APP", WM_APP},
    {"WM_USER", WM_USER},
    {"BM_CLICK", BM_CLICK},
    {"BM_GETCHECK", BM_GETCHECK},
    {"BM_SETCHECK", BM_SETCHECK},
    {"CB_GETCURSEL", CB_GETCURSEL},
    {"CB_SETCURSEL", CB_SETCURSEL},
    {"CB_GETCOUNT", CB_GETCOUNT},
    {"TBM_GETPOS", TBM_GETPOS},
    {"TBM_SETPOS", TBM_SETPOS},
    {"TCM_GETCURSEL", TCM_GETCURSEL},
    {"TCM_SETCURSEL", TCM_SETCURSEL},
    {"TCM_SETCURFOCUS", TCM_SETCURFOCUS},
    {"TCM_GETITEMCOUNT", TCM_GETITEMCOUNT},
    {"IPM_SETADDRESS", IPM_SETADDRESS},
    {"IPM_CLEARADDRESS", IPM_CLEARADDRESS},
    {"BN_CLICKED", BN_CLICKED},
    {"CBN_SELCHANGE", CBN_SELCHANGE},
    {"SB_THUMBPOSITION", SB_THUMBPOSITION},
    {"SB_ENDSCROLL", SB_ENDSCROLL},
    {"SC_MINIMIZE", SC_MINIMIZE},
    {"DBT_DEVNODES_CHANGED", DBT_DEVNODES_CHANGED},
    {"VK_RETURN", VK_RETURN},
    {"VK_ESCAPE", VK_ESCAPE},
    {"VK_TAB", VK_TAB},
    {"IDOK", IDOK},
    {"IDCANCEL", IDCANCEL},
    {"IDYES", IDYES},
    {"IDNO", IDNO},
    {"ID_HELP", 0xE146},
};

int Usage() {
  std::fprintf(stderr,
               "usage: winmsg find TITLE\n"
               "       winmsg wait TITLE [SECONDS]\n"
               "       winmsg send|post [--item ID] TITLE MSG [WPARAM [LPARAM]]\n"
               "       winmsg text [--item ID] TITLE\n");
  return 2;
}

bool ParseNumber(const char* pszText, LONG_PTR* pnValue) {
  char* pszEnd = NULL;
  long long nValue = std::strtoll(pszText, &pszEnd, 0);
  if (pszEnd == pszText || *pszEnd != '\0') return false;
  *pnValue = static_cast<LONG_PTR>(nValue);
  return true;
}

// One value of the command line; hWnd is the window whose controls "@ID" names.
bool ParseValue(const char* pszText, HWND hWnd, LONG_PTR* pnValue) {
  if (*pszText == '@') {
    LONG_PTR nId = 0;
    if (!ParseNumber(pszText + 1, &nId)) return false;
    HWND hItem = ::GetDlgItem(hWnd, static_cast<int>(nId));
    if (hItem == NULL) return false;
    *pnValue = reinterpret_cast<LONG_PTR>(hItem);
    return true;
  }
  unsigned a, b, c, d;
  char chExtra;
  if (std::sscanf(pszText, "%u.%u.%u.%u%c", &a, &b, &c, &d, &chExtra) == 4 && a < 256 && b < 256 &&
      c < 256 && d < 256) {
    *pnValue = static_cast<LONG_PTR>(MAKEIPADDRESS(a, b, c, d));
    return true;
  }
  const char* pszColon = std::strchr(pszText, ':');
  if (pszColon != NULL) {
    char szLow[64];
    size_t cchLow = static_cast<size_t>(pszColon - pszText);
    if (cchLow >= sizeof(szLow)) return false;
    std::memcpy(szLow, pszText, cchLow);
    szLow[cchLow] = '\0';
    LONG_PTR nLow = 0, nHigh = 0;
    if (!ParseValue(szLow, hWnd, &nLow) || !ParseValue(pszColon + 1, hWnd, &nHigh)) return false;
    *pnValue = static_cast<LONG_PTR>(MAKELONG(static_cast<WORD>(nLow), static_cast<WORD>(nHigh)));
    return true;
  }
  if (ParseNumber(pszText, pnValue)) return true;
  const char* pszPlus = std::strchr(pszText, '+');
  size_t cchName = pszPlus != NULL ? static_cast<size_t>(pszPlus - pszText) : std::strlen(pszText);
  for (const NamedValue& named : kNames) {
    if (std::strlen(named.pszName) == cchName && std::strncmp(named.pszName, pszText, cchName) == 0) {
      LONG_PTR nOffset = 0;
      if (pszPlus != NULL && !ParseNumber(pszPlus + 1, &nOffset)) return false;
      *pnValue = named.nValue + nOffset;
      return true;
    }
  }
  return false;
}

HWND FindTarget(const char* pszTitle, int nItem) {
  HWND hWnd = ::FindWindowA(NULL, pszTitle);
  if (hWnd == NULL) {
    std::fprintf(stderr, "winmsg: no window titled \"%s\"\n", pszTitle);
    return NULL;
  }
  if (nItem == 0) return hWnd;
  HWND hItem = ::GetDlgItem(hWnd, nItem);
  if (hItem == NULL) std::fprintf(stderr, "winmsg: \"%s\" has no control %d\n", pszTitle, nItem);
  return hItem;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const char* pszCommand = argv[1];
  int nArg = 2;
  int nItem = 0;
  if (argc > nArg + 1 && std::strcmp(argv[nArg], "--item") == 0) {
    nItem = std::atoi(argv[nArg + 1]);
    nArg += 2;
  }
  if (nArg >= argc) return Usage();
  const char* pszTitle = argv[nArg++];

  if (std::strcmp(pszCommand, "find") == 0 || std::strcmp(pszCommand, "wait") == 0) {
    int nSeconds = std::strcmp(pszCommand, "wait") == 0 ? (nArg < argc ? std::atoi(argv[nArg]) : 20) : 0;
    DWORD dwStart = ::GetTickCount();
    for (;;) {
      HWND hWnd = ::FindWindowA(NULL, pszTitle);
      if (hWnd != NULL) {
        std::printf("%p\n", static_cast<void*>(hWnd));
        return 0;
      }
      if (::GetTickCount() - dwStart >= static_cast<DWORD>(nSeconds) * 1000) break;
      ::Sleep(100);
    }
    std::fprintf(stderr, "winmsg: no window titled \"%s\"\n", pszTitle);
    return 1;
  }

  HWND hTarget = FindTarget(pszTitle, nItem);
  if (hTarget == NULL) return 1;
  HWND hWindow = ::FindWindowA(NULL, pszTitle);

  if (std::strcmp(pszCommand, "text") == 0) {
    char szText[1024] = "";
    DWORD_PTR dwResult = 0;
    if (!::SendMessageTimeoutA(hTarget, WM_GETTEXT, sizeof(szText), reinterpret_cast<LPARAM>(szText),
                               SMTO_ABORTIFHUNG, 5000, &dwResult)) {
      std::fprintf(stderr, "winmsg: the window does not answer\n");
      return 1;
    }
    std::printf("%s\n", szText);
    return 0;
  }

  bool bSend = std::strcmp(pszCommand, "send") == 0;
  if (!bSend && std::strcmp(pszCommand, "post") != 0) return Usage();
  if (nArg >= argc) return Usage();
  LONG_PTR anValues[3] = {0, 0, 0};
  for (int i = 0; i < 3 && nArg < argc; ++i, ++nArg) {
    if (!ParseValue(argv[nArg], hWindow, &anValues[i])) {
      std::fprintf(stderr, "winmsg: cannot read \"%s\"\n", argv[nArg]);
      return 2;
    }
  }
  UINT message = static_cast<UINT>(anValues[0]);
  WPARAM wParam = static_cast<WPARAM>(anValues[1]);
  LPARAM lParam = static_cast<LPARAM>(anValues[2]);
  if (bSend) {
    DWORD_PTR dwResult = 0;
    if (!::SendMessageTimeoutA(hTarget, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &dwResult)) {
      std::fprintf(stderr, "winmsg: the window does not answer\n");
      return 1;
    }
    std::printf("%lld\n", static_cast<long long>(static_cast<LONG_PTR>(dwResult)));
    return 0;
  }
  if (!::PostMessageA(hTarget, message, wParam, lParam)) {
    std::fprintf(stderr, "winmsg: PostMessage failed (%lu)\n", static_cast<unsigned long>(::GetLastError()));
    return 1;
  }
  return 0;
}
