// The JSON adapter over RapidJSON: its iterative reader, its DOM with a pool allocator
// (whose values are freed with the pool, not one by one, so destroying a deep tree does not
// recurse either) and its compact writer.
#include "control_panel/remote/json_adapter.h"

#include <cstdio>
#include <cstring>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

// Compilation stops if the pool allocator ever needs its values freed one at a time, because Value
// destructors would then walk every child.
static_assert(!rapidjson::MemoryPoolAllocator<>::kNeedFree, "values must not free themselves recursively");

namespace {
// Every view pointer is a rapidjson::Value: either the Document itself or a member's name or value
// inside it.
const rapidjson::Value* V(const void* p) { return static_cast<const rapidjson::Value*>(p); }
}  // namespace

BOOL CJsonView::IsObject() const { return m_pValue && V(m_pValue)->IsObject(); }
BOOL CJsonView::IsString() const { return m_pValue && V(m_pValue)->IsString(); }
BOOL CJsonView::IsInt() const { return m_pValue && V(m_pValue)->IsInt(); }
// Non-strings give "" and 0 rather than null, so callers such as ReadDecimal can use the result
// without checking it.
const char* CJsonView::String() const { return IsString() ? V(m_pValue)->GetString() : ""; }
int CJsonView::StringLength() const { return IsString() ? (int)V(m_pValue)->GetStringLength() : 0; }
// Lengths are compared before bytes, so "api" does not match a string that only starts with it;
// pszText must not be NULL because strlen runs first.
BOOL CJsonView::StringIs(const char* pszText) const {
  size_t cch = strlen(pszText);
  return IsString() && V(m_pValue)->GetStringLength() == cch && memcmp(V(m_pValue)->GetString(), pszText, cch) == 0;
}
int CJsonView::Int() const { return IsInt() ? V(m_pValue)->GetInt() : 0; }
int CJsonView::MemberCount() const { return IsObject() ? (int)V(m_pValue)->MemberCount() : 0; }
// MemberCount is 0 for anything but an object, so any index on a non-object gives a view of
// nothing, as does index 3 of a three-member object.
CJsonView CJsonView::MemberName(int nIndex) const {
  if (nIndex < 0 || nIndex >= MemberCount()) return CJsonView();
  return CJsonView(&(V(m_pValue)->MemberBegin() + nIndex)->name);
}
CJsonView CJsonView::MemberValue(int nIndex) const {
  if (nIndex < 0 || nIndex >= MemberCount()) return CJsonView();
  return CJsonView(&(V(m_pValue)->MemberBegin() + nIndex)->value);
}

// Views from Root point into m_document, so they hold only while the request lives and until its
// next Parse.
struct CJsonRequest::CImpl {
  rapidjson::Document m_document;
  bool m_bParsed = false;
};

CJsonRequest::CJsonRequest() : m_pImpl(new CImpl) {}
CJsonRequest::~CJsonRequest() = default;

HRESULT CJsonRequest::Parse(const char* pszText) {
  // Cleared before parsing so that a failed Parse hides the tree of an earlier successful one.
  m_pImpl->m_bParsed = false;
  if (!pszText) return E_FAIL;
  m_pImpl->m_document.Parse<rapidjson::kParseIterativeFlag>(pszText);
  m_pImpl->m_bParsed = !m_pImpl->m_document.HasParseError();
  return m_pImpl->m_bParsed ? S_OK : E_FAIL;
}

CJsonView CJsonRequest::Root() const {
  return m_pImpl->m_bParsed ? CJsonView(&m_pImpl->m_document) : CJsonView();
}

// m_buffer is declared first, so it exists before m_writer is built around it.
struct CJsonReply::CImpl {
  rapidjson::StringBuffer m_buffer;
  rapidjson::Writer<rapidjson::StringBuffer> m_writer{m_buffer};
};

CJsonReply::CJsonReply() : m_pImpl(new CImpl) {}
CJsonReply::~CJsonReply() = default;
void CJsonReply::StartObject() { m_pImpl->m_writer.StartObject(); }
void CJsonReply::EndObject() { m_pImpl->m_writer.EndObject(); }
void CJsonReply::StartArray() { m_pImpl->m_writer.StartArray(); }
void CJsonReply::EndArray() { m_pImpl->m_writer.EndArray(); }
void CJsonReply::Key(const char* pszName) { m_pImpl->m_writer.Key(pszName); }
void CJsonReply::String(const char* pszText) { m_pImpl->m_writer.String(pszText); }
void CJsonReply::DecimalString(long long llValue) {
  // 24 chars hold the longest long long, "-9223372036854775808", together with its NUL.
  char sz[24];
  snprintf(sz, sizeof sz, "%lld", llValue);
  m_pImpl->m_writer.String(sz);
}
void CJsonReply::Int(int nValue) { m_pImpl->m_writer.Int(nValue); }
// The text covers everything written so far, and a reply is whole only once its outermost object
// is ended; Length excludes the NUL.
const char* CJsonReply::Text() const { return m_pImpl->m_buffer.GetString(); }
int CJsonReply::Length() const { return (int)m_pImpl->m_buffer.GetSize(); }
