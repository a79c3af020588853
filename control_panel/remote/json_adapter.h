// The remote control's one window on the JSON library: reading a request text into a
// tree whose objects keep their members in order (duplicates included), typed access to
// it, and writing a reply compactly. Reading never recurses, so a deeply nested text
// cannot exhaust the stack.
#pragma once

#include <memory>

#include "platform/win32.h"


// A read-only view of one JSON value; a view of nothing answers "no" to every type test.
class CJsonView {
 public:
  CJsonView() : m_pValue(nullptr) {}
  // pValue: a value of the library's tree (opaque here).
  explicit CJsonView(const void* pValue) : m_pValue(pValue) {}

  BOOL IsObject() const;
  BOOL IsString() const;
  // A number that fits a 32-bit signed integer.
  BOOL IsInt() const;
  // The string's characters (NUL-terminated, though it may hold NULs of its own) and length.
  const char* String() const;
  int StringLength() const;
  // TRUE when this is a string equal to pszText, embedded NULs counting.
  BOOL StringIs(const char* pszText) const;
  int Int() const;
  // Members of an object in order; 0 for anything else.
  int MemberCount() const;
  CJsonView MemberName(int nIndex) const;
  CJsonView MemberValue(int nIndex) const;

 private:
  const void* m_pValue;
};

// A parsed request text.
class CJsonRequest {
 public:
  CJsonRequest();
  ~CJsonRequest();
  CJsonRequest(const CJsonRequest&) = delete;
  CJsonRequest& operator=(const CJsonRequest&) = delete;
  // S_OK when the NUL-terminated text is exactly one JSON value (white space around it
  // allowed); E_FAIL otherwise, and the root is then a view of nothing.
  HRESULT Parse(const char* pszText);
  CJsonView Root() const;

 private:
  struct CImpl;
  std::unique_ptr<CImpl> m_pImpl;
};

// A reply written compactly as it is built: no spaces, no line breaks, members in the
// order they are added.
class CJsonReply {
 public:
  CJsonReply();
  ~CJsonReply();
  CJsonReply(const CJsonReply&) = delete;
  CJsonReply& operator=(const CJsonReply&) = delete;
  void StartObject();
  void EndObject();
  void StartArray();
  void EndArray();
  void Key(const char* pszName);
  void String(const char* pszText);
  // A number written as a JSON string of its decimal digits ("48000").
  void DecimalString(long long llValue);
  void Int(int nValue);
  const char* Text() const;
  int Length() const;

 private:
  struct CImpl;
  std::unique_ptr<CImpl> m_pImpl;
};
