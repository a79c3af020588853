// The device enumerator, endpoint collections and endpoints, and "mmdevapi.dll", the
// built-in module that CoCreateInstance(CLSID_MMDeviceEnumerator) reaches.
#include <mutex>
#include <new>
#include <vector>

#include "builtin_modules.h"
#include "mmdevapi_faults.h"
#include "mmdevapi_notify.h"
#include "mmdevapi_objects.h"
#include "mmdevapi_store.h"

namespace t32posix {
namespace mmdev {
namespace {

class CDevice : public IMMDevice, public IMMEndpoint {
 public:
  // Holds only the id. State, flow and interfaces are looked up from it at each call, so one
  // CDevice follows later changes to its endpoint.
  explicit CDevice(std::wstring strId) : m_strId(std::move(strId)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMMDevice) {
      *ppv = static_cast<IMMDevice*>(this);
    } else if (riid == IID_IMMEndpoint) {
      *ppv = static_cast<IMMEndpoint*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return m_refs.Add(); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = m_refs.Drop();
    if (n == 0) delete this;
    return n;
  }

  // Interfaces of an endpoint that is not active cannot be had.
  HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD dwClsCtx, PROPVARIANT* pActivationParams,
                                     void** ppInterface) override {
    if (!ppInterface) return E_POINTER;
    *ppInterface = nullptr;
    DWORD dwState = 0;
    // The state must be exactly DEVICE_STATE_ACTIVE. An endpoint that is disabled, unplugged or no
    // longer found gives AUDCLNT_E_DEVICE_INVALIDATED before the IID is even looked at.
    if (!EndpointState(m_strId.c_str(), &dwState) || dwState != DEVICE_STATE_ACTIVE)
      return AUDCLNT_E_DEVICE_INVALIDATED;
    // Only the topology and the endpoint volume can be activated; any other IID gives
    // E_NOINTERFACE.
    if (iid == IID_IDeviceTopology)
      return CreateEndpointTopology(m_strId, reinterpret_cast<IDeviceTopology**>(ppInterface));
    if (iid == IID_IAudioEndpointVolume)
      return CreateEndpointVolume(m_strId, reinterpret_cast<IAudioEndpointVolume**>(ppInterface));
    return E_NOINTERFACE;
  }

  HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD stgmAccess, IPropertyStore** ppProperties) override {
    // The access mode and the pointer check are left to CreatePropertyStore.
    return CreatePropertyStore(m_strId, stgmAccess, ppProperties);
  }

  HRESULT STDMETHODCALLTYPE GetId(LPWSTR* ppstrId) override {
    if (!ppstrId) return E_POINTER;
    *ppstrId = TaskMemString(m_strId);
    return *ppstrId ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT STDMETHODCALLTYPE GetState(DWORD* pdwState) override {
    if (!pdwState) return E_POINTER;
    // An endpoint that cannot be found is reported as not present with S_OK, rather than as a
    // failure.
    if (!EndpointState(m_strId.c_str(), pdwState)) *pdwState = DEVICE_STATE_NOTPRESENT;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetDataFlow(EDataFlow* pDataFlow) override {
    if (!pDataFlow) return E_POINTER;
    std::string strKeyName;
    // The flow is taken from the id string itself, and the key name that ParseEndpointId also
    // yields is thrown away. An id that does not parse gives E_FAIL.
    return ParseEndpointId(m_strId.c_str(), pDataFlow, &strKeyName) ? S_OK : E_FAIL;
  }

 private:
  virtual ~CDevice() = default;
  CRefCount m_refs;
  std::wstring m_strId;
};

// The endpoints that matched when the collection was made. An endpoint whose keys have
// gone since cannot be had from it any more.
class CCollection : public IMMDeviceCollection {
 public:
  // The ids are taken once, so GetCount stays the same for the collection's whole life.
  explicit CCollection(std::vector<std::wstring> vIds) : m_vIds(std::move(vIds)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMMDeviceCollection) {
      *ppv = static_cast<IMMDeviceCollection*>(this);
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

  HRESULT STDMETHODCALLTYPE GetCount(UINT* pcDevices) override {
    if (!pcDevices) return E_POINTER;
    *pcDevices = static_cast<UINT>(m_vIds.size());
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Item(UINT nDevice, IMMDevice** ppDevice) override {
    if (!ppDevice) return E_POINTER;
    *ppDevice = nullptr;
    // A bad index gives E_INVALIDARG. A good index whose endpoint has since gone gives E_NOTFOUND,
    // as does any call where ItemFails() returns true.
    if (nDevice >= m_vIds.size()) return E_INVALIDARG;
    if (ItemFails() || !EndpointExists(m_vIds[nDevice].c_str())) return E_NOTFOUND;
    return CreateDevice(m_vIds[nDevice], ppDevice);
  }

 private:
  virtual ~CCollection() = default;
  CRefCount m_refs;
  std::vector<std::wstring> m_vIds;
};

class CEnumerator : public IMMDeviceEnumerator {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMMDeviceEnumerator) {
      *ppv = static_cast<IMMDeviceEnumerator*>(this);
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

  HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow dataFlow, DWORD dwStateMask,
                                               IMMDeviceCollection** ppDevices) override {
    if (!ppDevices) return E_POINTER;
    *ppDevices = nullptr;
    // A mask of 0, or one with any bit beyond DEVICE_STATEMASK_ALL, is refused: 0x10 or 0x11 gives
    // E_INVALIDARG, while 0x9 asks for active and unplugged endpoints.
    if (dataFlow < eRender || dataFlow > eAll || dwStateMask == 0 || (dwStateMask & ~DEVICE_STATEMASK_ALL))
      return E_INVALIDARG;
    std::vector<std::wstring> vIds;
    // For eAll the render endpoints come first and the capture endpoints follow, so indexes below
    // the render count are render endpoints.
    if (dataFlow != eCapture) vIds = ListEndpoints(eRender, dwStateMask);
    if (dataFlow != eRender) {
      std::vector<std::wstring> vCapture = ListEndpoints(eCapture, dwStateMask);
      vIds.insert(vIds.end(), vCapture.begin(), vCapture.end());
    }
    // The collection is handed over directly, so the caller receives the reference it was created
    // with.
    auto* collection = new (std::nothrow) CCollection(std::move(vIds));
    if (!collection) return E_OUTOFMEMORY;
    *ppDevices = collection;
    return S_OK;
  }

  // Without a default chosen by the user, the first active endpoint of the direction is
  // the default for every role.
  HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole role, IMMDevice** ppEndpoint) override {
    if (!ppEndpoint) return E_POINTER;
    *ppEndpoint = nullptr;
    // eAll is refused because a default belongs to one direction, and a role outside eConsole
    // through eCommunications is refused too.
    if ((dataFlow != eRender && dataFlow != eCapture) || role < eConsole || role > eCommunications)
      return E_INVALIDARG;
    // Once checked, the role plays no further part in choosing the endpoint.
    std::vector<std::wstring> vIds = ListEndpoints(dataFlow, DEVICE_STATE_ACTIVE);
    if (vIds.empty()) return E_NOTFOUND;
    return CreateDevice(vIds[0], ppEndpoint);
  }

  HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR pwstrId, IMMDevice** ppDevice) override {
    if (!ppDevice || !pwstrId) return E_POINTER;
    *ppDevice = nullptr;
    // Only existence is checked, so a disabled or unplugged endpoint can still be had, though its
    // Activate will then fail.
    if (!EndpointExists(pwstrId)) return E_NOTFOUND;
    return CreateDevice(pwstrId, ppDevice);
  }

  HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient* pClient) override {
    if (!pClient) return E_POINTER;
    RegisterNotificationClient(pClient);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient* pClient) override {
    if (!pClient) return E_POINTER;
    // A client that UnregisterNotificationClient does not find gives E_NOTFOUND.
    return UnregisterNotificationClient(pClient) ? S_OK : E_NOTFOUND;
  }

 private:
  virtual ~CEnumerator() = default;
  CRefCount m_refs;
};

class CEnumeratorFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      // No AddRef is taken, which matches the fixed counts below.
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // One factory for the process's life.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Aggregation is refused before anything is allocated.
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    auto* enumerator = new (std::nothrow) CEnumerator;
    if (!enumerator) return E_OUTOFMEMORY;
    // The caller gets its own reference and the creation reference is dropped, so an enumerator
    // asked for an IID it does not answer is deleted here.
    HRESULT hr = enumerator->QueryInterface(riid, ppv);
    enumerator->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override { return S_OK; }
};

HRESULT STDAPICALLTYPE MmdevapiGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  // A function-local static, built on the first call and kept until the process ends, which is why
  // the factory's counts never fall to zero.
  static CEnumeratorFactory factory;
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // This module serves only the enumerator class.
  if (rclsid != CLSID_MMDeviceEnumerator) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(riid, ppv);
}

// S_FALSE tells COM the module must stay loaded, since the static factory above lives in it.
HRESULT STDAPICALLTYPE MmdevapiCanUnloadNow() { return S_FALSE; }

// Entries are looked up by name, and the null pair ends the list.
const BuiltinExport kMmdevapiExports[] = {
    {"DllGetClassObject", reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&MmdevapiGetClassObject))},
    {"DllCanUnloadNow", reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&MmdevapiCanUnloadNow))},
    {nullptr, nullptr},
};

// The system registers its own classes: the enumerator is there in every process.
struct CRegistrar {
  // Runs when g_registrar is constructed during the program's static initialization.
  CRegistrar() {
    RegisterBuiltinModule("mmdevapi.dll", kMmdevapiExports);
    RegisterBuiltinClass(CLSID_MMDeviceEnumerator, "mmdevapi.dll");
  }
} g_registrar;

}  // namespace

// Makes no existence check, so callers confirm the endpoint first. The device is returned with the
// reference it was created with.
HRESULT CreateDevice(const std::wstring& strId, IMMDevice** ppDevice) {
  if (!ppDevice) return E_POINTER;
  auto* device = new (std::nothrow) CDevice(strId);
  *ppDevice = device;
  return device ? S_OK : E_OUTOFMEMORY;
}

}  // namespace mmdev
}  // namespace t32posix
