// Small registry and C: drive helpers for the co-installer's tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/posix/root_folder.h"
#include "platform/win32.h"

namespace t32test {

// Creates the key under HKLM if needed. A failed create ends only this helper, through ASSERT_EQ,
// and the result of the value write is not checked.
inline void SetText(const std::string& strKey, const char* pszName, const std::string& strValue,
                    DWORD dwType = REG_SZ, bool bWithZero = true) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  // Adding 1 stores the zero from c_str(), so "A;B" becomes 4 bytes; with bWithZero false it is 3.
  RegSetValueExA(hKey, pszName, 0, dwType, reinterpret_cast<const BYTE*>(strValue.c_str()),
                 (DWORD)strValue.size() + (bWithZero ? 1 : 0));
  RegCloseKey(hKey);
}

inline void SetDword(const std::string& strKey, const char* pszName, DWORD dw) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), sizeof(dw));
  RegCloseKey(hKey);
}

// The value's text, "(missing)" when it cannot be read; *pdwType gets its type.
inline std::string GetText(const std::string& strKey, const char* pszName, DWORD* pdwType = nullptr) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return "(missing)";
  // The query is offered one byte less than the buffer, so the zero-filled last byte always
  // terminates the text; the text stops at the first zero in the data.
  char sz[2048] = {0};
  DWORD cb = sizeof(sz) - 1, dwType = 0;
  LONG l = RegQueryValueExA(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(sz), &cb);
  RegCloseKey(hKey);
  // The type is reported even when the query failed.
  if (pdwType) *pdwType = dwType;
  return l == ERROR_SUCCESS ? std::string(sz) : "(missing)";
}

// 0xDEADBEEF marks a missing key or value. At most 4 bytes are read, and the type is not checked.
inline DWORD GetDword(const std::string& strKey, const char* pszName, DWORD dwMissing = 0xDEADBEEF) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return dwMissing;
  DWORD dw = 0, cb = sizeof(dw);
  LONG l = RegQueryValueExA(hKey, pszName, nullptr, nullptr, reinterpret_cast<BYTE*>(&dw), &cb);
  RegCloseKey(hKey);
  return l == ERROR_SUCCESS ? dw : dwMissing;
}

inline bool KeyExists(const std::string& strKey) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  RegCloseKey(hKey);
  return true;
}

inline void WriteWindowsFile(const std::string& strWindowsPath, const std::string& strText) {
  // The Windows path is mapped onto the root folder, and its parent folders are created before the
  // bytes are written.
  std::string strPath = t32posix::MapWindowsPath(strWindowsPath);
  t32posix::MakeFolders(strPath.substr(0, strPath.rfind('/')));
  std::ofstream(strPath, std::ios::binary) << strText;
}

inline bool WindowsFileExists(const std::string& strWindowsPath) {
  return GetFileAttributesA(strWindowsPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::string ReadWindowsFile(const std::string& strWindowsPath) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(t32posix::MapWindowsPath(strWindowsPath), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace t32test
