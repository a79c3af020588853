/*
 * Keeps every logged line in a fixed 16 KB text buffer for in-process readers and, once OpenFile
 * has succeeded, also writes each line to that file. Add formats a line and appends a newline;
 * Clear empties only the memory copy, never the file.
 */
#include "sample_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

CSampleLog::CSampleLog() : m_cchText(0), m_hFile(INVALID_HANDLE_VALUE) { m_szText[0] = '\0'; }

CSampleLog::~CSampleLog() {
  if (m_hFile != INVALID_HANDLE_VALUE) ::CloseHandle(m_hFile);
}

BOOL CSampleLog::OpenFile(LPCSTR pszPath) {
  m_hFile = ::CreateFileA(pszPath, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, NULL);
  return m_hFile != INVALID_HANDLE_VALUE;
}

void CSampleLog::Add(const char* pszFormat, ...) {
  char szLine[256];
  va_list args;
  va_start(args, pszFormat);
  // vsnprintf returns the full untruncated length, which can be more than the bytes it actually
  // wrote.
  int cch = std::vsnprintf(szLine, sizeof(szLine) - 1, pszFormat, args);
  va_end(args);
  if (cch < 0) return;
  // Clamps to 254 so the newline lands at index 254 and the NUL at 255; for example, a
  // 300-character message is cut to 254 characters.
  if (cch > static_cast<int>(sizeof(szLine)) - 2) cch = static_cast<int>(sizeof(szLine)) - 2;
  szLine[cch++] = '\n';
  szLine[cch] = '\0';
  // A line that would not fit is left out of memory but still goes to the file; the strict < keeps
  // room for the NUL.
  if (m_cchText + cch < sizeof(m_szText)) {
    std::memcpy(m_szText + m_cchText, szLine, cch + 1);
    m_cchText += cch;
  }
  if (m_hFile != INVALID_HANDLE_VALUE) {
    DWORD cbWritten = 0;
    ::WriteFile(m_hFile, szLine, static_cast<DWORD>(cch), &cbWritten, NULL);
  }
}

void CSampleLog::Clear() {
  m_cchText = 0;
  m_szText[0] = '\0';
}
