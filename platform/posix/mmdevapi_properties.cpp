// Endpoint property stores and PropVariantClear. Values come from and go to the
// endpoint's Properties key at every call, so what one process writes, another reads.
#include <cstdlib>
#include <vector>

#include "advapi32.h"
#include "mmdevapi_faults.h"
#include "mmdevapi_objects.h"
#include "mmdevapi_store.h"

// Returned by SetValue and Commit for a store opened with STGM_READ. A fault switched on by a test
// gives E_ACCESSDENIED instead, so a test can tell the two refusals apart.
#define STG_E_ACCESSDENIED ((HRESULT)0x80030005L)

namespace t32posix {
namespace mmdev {
namespace {

// Bound to one endpoint id and holding no values of its own, so every call goes back to the
// endpoint's keys and sees what any process has written since the store was created.
class CPropertyStore : public IPropertyStore {
 public:
  CPropertyStore(std::wstring strId, DWORD stgmAccess) : m_strId(std::move(strId)), m_stgmAccess(stgmAccess) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPropertyStore) {
      *ppv = static_cast<IPropertyStore*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return m_refs.Add(); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = m_refs.Drop();
    if (n == 0) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE GetCount(DWORD* cProps) override {
    if (!cProps) return E_POINTER;
    std::vector<PROPERTYKEY> vKeys;
    // Checked first so that a removed endpoint reports AUDCLNT_E_DEVICE_INVALIDATED rather than a
    // count of zero; ListProperties alone succeeds with an empty list when there is no Properties
    // key.
    if (!EndpointExists(m_strId.c_str())) return AUDCLNT_E_DEVICE_INVALIDATED;
    ListProperties(m_strId.c_str(), &vKeys);
    *cProps = static_cast<DWORD>(vKeys.size());
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetAt(DWORD iProp, PROPERTYKEY* pkey) override {
    if (!pkey) return E_POINTER;
    std::vector<PROPERTYKEY> vKeys;
    if (!EndpointExists(m_strId.c_str())) return AUDCLNT_E_DEVICE_INVALIDATED;
    ListProperties(m_strId.c_str(), &vKeys);
    // The list is read again at this call, so if another process writes in between, an index below
    // an earlier GetCount can still fall out of range here.
    if (iProp >= vKeys.size()) return E_INVALIDARG;
    *pkey = vKeys[iProp];
    return S_OK;
  }

  // A missing value is VT_EMPTY with S_OK; text always comes back terminated, whatever
  // the store held.
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) override {
    if (!pv) return E_POINTER;
    // Initialised before any check, so every early return, the invalidated endpoint included,
    // leaves pv as VT_EMPTY.
    PropVariantInit(pv);
    if (!EndpointExists(m_strId.c_str())) return AUDCLNT_E_DEVICE_INVALIDATED;
    DWORD dwType = 0;
    std::vector<BYTE> vb;
    // Any failed read, not only a missing value, gives VT_EMPTY with S_OK.
    if (ReadProperty(m_strId.c_str(), key, &dwType, &vb) != ERROR_SUCCESS) return S_OK;
    switch (dwType) {
      case REG_SZ: {
        // The size is in bytes and an odd trailing byte is dropped: 7 bytes give cch 3 and an
        // allocation of four WCHARs, the last being the added terminator.
        size_t cch = vb.size() / sizeof(WCHAR);
        auto* psz = static_cast<LPWSTR>(CoTaskMemAlloc((cch + 1) * sizeof(WCHAR)));
        if (!psz) return E_OUTOFMEMORY;
        if (cch) std::memcpy(psz, vb.data(), cch * sizeof(WCHAR));
        psz[cch] = 0;
        pv->vt = VT_LPWSTR;
        pv->pwszVal = psz;
        return S_OK;
      }
      case REG_DWORD:
        // A DWORD value of the wrong length is treated like a missing one.
        if (vb.size() != sizeof(DWORD)) return S_OK;
        pv->vt = VT_UI4;
        std::memcpy(&pv->ulVal, vb.data(), sizeof(DWORD));
        return S_OK;
      case REG_BINARY: {
        BYTE* p = static_cast<BYTE*>(CoTaskMemAlloc(vb.size()));
        if (!p) return E_OUTOFMEMORY;
        if (!vb.empty()) std::memcpy(p, vb.data(), vb.size());
        pv->vt = VT_BLOB;
        pv->blob.cbSize = static_cast<ULONG>(vb.size());
        pv->blob.pBlobData = p;
        return S_OK;
      }
      // Registry types other than these three come back as VT_EMPTY.
      default:
        return S_OK;
    }
  }

  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT propvar) override {
    // Read-only access is refused before the endpoint is looked up, and the test fault is checked
    // last, so it only hits a writable store of an endpoint that still exists.
    if (m_stgmAccess == STGM_READ) return STG_E_ACCESSDENIED;
    if (!EndpointExists(m_strId.c_str())) return AUDCLNT_E_DEVICE_INVALIDATED;
    if (PropertyWriteFails(key)) return E_ACCESSDENIED;
    LONG status;
    switch (propvar.vt) {
      case VT_LPWSTR: {
        if (!propvar.pwszVal) return E_INVALIDARG;
        // The count includes the terminator: "ab" gives (2 + 1) * sizeof(WCHAR) bytes.
        DWORD cb = static_cast<DWORD>((std::wcslen(propvar.pwszVal) + 1) * sizeof(WCHAR));
        status = WriteProperty(m_strId.c_str(), key, REG_SZ, propvar.pwszVal, cb);
        break;
      }
      case VT_UI4:
        status = WriteProperty(m_strId.c_str(), key, REG_DWORD, &propvar.ulVal, sizeof(DWORD));
        break;
      case VT_BLOB:
        // A zero-size blob may have no data pointer and writes an empty value.
        if (propvar.blob.cbSize && !propvar.blob.pBlobData) return E_INVALIDARG;
        status = WriteProperty(m_strId.c_str(), key, REG_BINARY, propvar.blob.pBlobData, propvar.blob.cbSize);
        break;
      default:
        return E_INVALIDARG;
    }
    // Registry status codes become HRESULTs; on success WriteProperty has already broadcast the
    // property-changed event.
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
  }

  // Values are written through at SetValue.
  HRESULT STDMETHODCALLTYPE Commit() override {
    return m_stgmAccess == STGM_READ ? STG_E_ACCESSDENIED : S_OK;
  }

 private:
  // Private so that only Release, at a count of zero, deletes the object.
  virtual ~CPropertyStore() = default;
  CRefCount m_refs;
  std::wstring m_strId;
  DWORD m_stgmAccess;
};

}  // namespace

LPWSTR TaskMemString(const std::wstring& str) {
  auto* psz = static_cast<LPWSTR>(CoTaskMemAlloc((str.size() + 1) * sizeof(WCHAR)));
  // Copies size + 1 characters so the terminator comes along.
  if (psz) std::memcpy(psz, str.c_str(), (str.size() + 1) * sizeof(WCHAR));
  return psz;
}

HRESULT CreatePropertyStore(const std::wstring& strId, DWORD stgmAccess, IPropertyStore** ppStore) {
  if (!ppStore) return E_POINTER;
  *ppStore = nullptr;
  // STGM_WRITE still allows GetValue; only STGM_READ blocks writes.
  if (stgmAccess != STGM_READ && stgmAccess != STGM_WRITE && stgmAccess != STGM_READWRITE) return E_INVALIDARG;
  // The count starts at 1 in CRefCount, and that reference goes to the caller without an AddRef.
  auto* store = new (std::nothrow) CPropertyStore(strId, stgmAccess);
  if (!store) return E_OUTOFMEMORY;
  *ppStore = store;
  return S_OK;
}

}  // namespace mmdev
}  // namespace t32posix

// A null pointer is accepted. Types that hold no memory are only reset, those holding task memory
// free it, and any other vt returns DISP_E_BADVARTYPE, leaving pvar untouched.
extern "C" HRESULT WINAPI PropVariantClear(PROPVARIANT* pvar) {
  if (!pvar) return S_OK;
  switch (pvar->vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I4:
    case VT_UI4:
    case VT_BOOL:
      break;
    case VT_LPSTR:
    case VT_LPWSTR:
      CoTaskMemFree(pvar->pwszVal);
      break;
    case VT_CLSID:
      CoTaskMemFree(pvar->puuid);
      break;
    case VT_BLOB:
      CoTaskMemFree(pvar->blob.pBlobData);
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  // Back to VT_EMPTY, so clearing the same variant again does nothing.
  PropVariantInit(pvar);
  return S_OK;
}
