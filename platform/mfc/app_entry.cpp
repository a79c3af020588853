// The program entry of an application built on the stand-in: it runs the global
// application object through AfxWinMain. Linked into each such program (not into tests,
// which bring their own entry).
#include "platform/mfc/win_app.h"

#ifdef _WIN32

extern "C" int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine,
                              int nCmdShow) {
  return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}

#else

#include <cstring>
#include <string>

namespace {

// Puts one argument back into Windows command-line form: quoted when it holds blanks or
// quotes, with the backslashes before a quote doubled, so that splitting the line again
// gives back the same arguments.
void AppendArgument(std::string& line, const char* pszArg) {
  if (!line.empty()) line += ' ';
  if (*pszArg != '\0' && std::strpbrk(pszArg, " \t\"") == NULL) {
    line += pszArg;
    return;
  }
  line += '"';
  size_t nBackslashes = 0;
  for (const char* p = pszArg; *p != '\0'; ++p) {
    if (*p == '\\') {
      ++nBackslashes;
      continue;
    }
    if (*p == '"') {
      line.append(nBackslashes * 2 + 1, '\\');
    } else {
      line.append(nBackslashes, '\\');
    }
    nBackslashes = 0;
    line += *p;
  }
  line.append(nBackslashes * 2, '\\');
  line += '"';
}

}  // namespace

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) AppendArgument(line, argv[i]);
  return AfxWinMain(::GetModuleHandleA(NULL), NULL, &line[0], SW_SHOWDEFAULT);
}

#endif
