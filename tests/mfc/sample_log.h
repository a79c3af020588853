// The sample program's record of what its handlers saw: one line per event, kept in
// memory for in-process tests and, when a file is named, appended to it as it happens so
// that a test outside the process can read it.
#pragma once

#include "platform/win32.h"

class CSampleLog {
 public:
  CSampleLog();
  ~CSampleLog();
  // FALSE when the file cannot be created.
  BOOL OpenFile(LPCSTR pszPath);
  void Add(const char* pszFormat, ...);
  const char* Text() const { return m_szText; }
  void Clear();

 private:
  char m_szText[16384];
  size_t m_cchText;
  HANDLE m_hFile;
};
