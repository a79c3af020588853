// Paths and parameter texts are composed in fixed buffers of 260 characters. A text that
// does not fit is refused, never cut: a shortened path names another file.
#pragma once

#include <cstddef>
#include <cstring>

// Joins up to five texts into pszOut (cchOut characters with the zero). FALSE, with an
// empty result, when they do not fit or an argument is missing.
inline bool JoinText(char* pszOut, size_t cchOut, const char* a, const char* b = "", const char* c = "",
                     const char* d = "", const char* e = "") {
  if (!pszOut || cchOut == 0) return false;
  pszOut[0] = 0;
  const char* apsz[] = {a, b, c, d, e};
  size_t n = 0;
  for (const char* psz : apsz) {
    if (!psz) return false;
    size_t cch = strlen(psz);
    if (n + cch >= cchOut) {
      pszOut[0] = 0;
      return false;
    }
    memcpy(pszOut + n, psz, cch);
    n += cch;
  }
  pszOut[n] = 0;
  return true;
}
