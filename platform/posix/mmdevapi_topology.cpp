// Device topologies: an endpoint's own (one connector) and the adapter's (the parts of the
// device that its connectors lead into), their parts and part lists. The structure is read
// once per topology object, as a driver's topology does not change; the controls a part
// offers are in mmdevapi_controls.cpp.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "ks.h"
#include "mmdevapi_notify.h"
#include "mmdevapi_objects.h"
#include "mmdevapi_store.h"

namespace t32posix {
namespace mmdev {
namespace {

// The local id of the single connector in every endpoint topology. GetPartById finds it under this
// id, and its global id is the endpoint id followed by "/65536".
constexpr UINT kEndpointConnectorId = 0x10000;

// A read-only snapshot shared, through TopologyPtr, by a topology and by every part and list made
// from it. Parts refer to their record by position in vParts, so vParts must stay unchanged once
// the snapshot is built. bEndpoint decides which of the two field groups is meaningful.
struct CTopologyData {
  bool bEndpoint = false;
  std::wstring strEndpointId;     // endpoint topologies
  EndpointPublication links;      // endpoint topologies
  std::string strAdapter;         // adapter topologies
  std::vector<PartRecord> vParts;
  // GetDeviceId returns this, and it prefixes every part's global id: the endpoint id for endpoint
  // topologies, or "{2}." followed by the adapter name for adapter topologies.
  std::wstring strDeviceId;
};
typedef std::shared_ptr<const CTopologyData> TopologyPtr;

// Each byte becomes one wide character with no multibyte decoding, so only plain ASCII names come
// through unchanged.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Returns null when the endpoint's key is gone. Otherwise the topology holds exactly one part: a
// connector whose subtype is microphone for capture and speaker for render, and whose flow comes
// from the stored ConnectorFlow.
std::shared_ptr<CTopologyData> EndpointTopologyData(const std::wstring& strId) {
  auto data = std::make_shared<CTopologyData>();
  data->bEndpoint = true;
  data->strEndpointId = strId;
  data->strDeviceId = strId;
  if (!ReadEndpointLinks(strId.c_str(), &data->links)) return nullptr;
  PartRecord connector;
  // Zeroing leaves the connector with no incoming links and no controls. Its incoming and outgoing
  // lists therefore answer E_NOTFOUND, and it reports zero control interfaces.
  std::memset(&connector, 0, sizeof(connector));
  connector.nLocalId = kEndpointConnectorId;
  connector.dwPartType = Connector;
  connector.guidSubType = data->links.eFlow == eCapture ? KSNODETYPE_MICROPHONE : KSNODETYPE_SPEAKER;
  connector.dwDataFlow = data->links.dwConnectorFlow;
  std::strcpy(connector.szName, "Endpoint");
  data->vParts.push_back(connector);
  return data;
}

// Builds a snapshot for an adapter: adapter "hda" gets the device id "{2}.hda". It returns null
// when the adapter has no parts stored.
std::shared_ptr<CTopologyData> AdapterTopologyData(const std::string& strAdapter) {
  auto data = std::make_shared<CTopologyData>();
  data->strAdapter = strAdapter;
  data->strDeviceId = L"{2}." + Widen(strAdapter);
  if (!ReadAdapterTopology(strAdapter, &data->vParts)) return nullptr;
  return data;
}

// A linear search by local id that returns the position in vParts, or -1 when the id is absent. If
// ids repeat, the first match wins.
int IndexOfPart(const CTopologyData& data, UINT nId) {
  for (size_t i = 0; i < data.vParts.size(); ++i)
    if (data.vParts[i].nLocalId == nId) return static_cast<int>(i);
  return -1;
}

// Declared ahead because the lists, the topology and CPart itself all hand out parts before CPart
// is defined.
HRESULT CreatePart(TopologyPtr data, size_t nIndex, REFIID riid, void** ppv);

// Adapter parts fail once the device is gone; endpoint parts once the endpoint is not
// active.
bool Alive(const CTopologyData& data) {
  // An endpoint counts as alive only while its key exists and its state is exactly
  // DEVICE_STATE_ACTIVE. A disabled, unplugged or not-present endpoint fails the same way a
  // removed one does.
  if (data.bEndpoint) {
    DWORD dwState = 0;
    return EndpointState(data.strEndpointId.c_str(), &dwState) && dwState == DEVICE_STATE_ACTIVE;
  }
  return AdapterPresent(data.strAdapter);
}

// A list of positions into the shared snapshot. Each GetPart call makes a new CPart, so two calls
// for the same entry give two distinct objects.
class CPartsList : public IPartsList {
 public:
  CPartsList(TopologyPtr data, std::vector<size_t> vIndexes) : m_data(std::move(data)), m_vIndexes(std::move(vIndexes)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPartsList) {
      *ppv = static_cast<IPartsList*>(this);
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
  HRESULT STDMETHODCALLTYPE GetCount(UINT* pCount) override {
    if (!pCount) return E_POINTER;
    *pCount = static_cast<UINT>(m_vIndexes.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPart(UINT nIndex, IPart** ppPart) override {
    if (!ppPart) return E_POINTER;
    *ppPart = nullptr;
    if (nIndex >= m_vIndexes.size()) return E_INVALIDARG;
    // Out-of-range indexes fail with E_INVALIDARG before any object is made.
    return CreatePart(m_data, m_vIndexes[nIndex], IID_IPart, reinterpret_cast<void**>(ppPart));
  }

 private:
  virtual ~CPartsList() = default;
  CRefCount m_refs;
  TopologyPtr m_data;
  std::vector<size_t> m_vIndexes;
};

// Serves one snapshot. Connector and subunit counts are recomputed by a scan of vParts on each
// call, matched by dwPartType.
class CTopology : public IDeviceTopology {
 public:
  explicit CTopology(TopologyPtr data) : m_data(std::move(data)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDeviceTopology) {
      *ppv = static_cast<IDeviceTopology*>(this);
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

  HRESULT STDMETHODCALLTYPE GetConnectorCount(UINT* pCount) override {
    if (!pCount) return E_POINTER;
    *pCount = static_cast<UINT>(Indexes(Connector).size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnector(UINT nIndex, IConnector** ppConnector) override {
    if (!ppConnector) return E_POINTER;
    *ppConnector = nullptr;
    // The index counts connectors only. With parts [Subunit, Connector, Connector], v is {1, 2},
    // so GetConnector(1) returns the part at position 2.
    std::vector<size_t> v = Indexes(Connector);
    if (nIndex >= v.size()) return E_INVALIDARG;
    return CreatePart(m_data, v[nIndex], IID_IConnector, reinterpret_cast<void**>(ppConnector));
  }
  HRESULT STDMETHODCALLTYPE GetSubunitCount(UINT* pCount) override {
    if (!pCount) return E_POINTER;
    *pCount = static_cast<UINT>(Indexes(Subunit).size());
    return S_OK;
  }
  // Subunits are reached as parts; their own interface is not served.
  HRESULT STDMETHODCALLTYPE GetSubunit(UINT nIndex, ISubunit** ppSubunit) override {
    if (!ppSubunit) return E_POINTER;
    *ppSubunit = nullptr;
    // A valid index gets E_NOTIMPL and an invalid one gets E_INVALIDARG, so callers can still tell
    // the two apart.
    return Indexes(Subunit).size() > nIndex ? E_NOTIMPL : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE GetPartById(UINT nId, IPart** ppPart) override {
    if (!ppPart) return E_POINTER;
    *ppPart = nullptr;
    // In an endpoint topology, only kEndpointConnectorId is found.
    int i = IndexOfPart(*m_data, nId);
    if (i < 0) return E_INVALIDARG;
    return CreatePart(m_data, static_cast<size_t>(i), IID_IPart, reinterpret_cast<void**>(ppPart));
  }
  HRESULT STDMETHODCALLTYPE GetDeviceId(LPWSTR* ppwstrDeviceId) override {
    if (!ppwstrDeviceId) return E_POINTER;
    *ppwstrDeviceId = TaskMemString(m_data->strDeviceId);
    return *ppwstrDeviceId ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetSignalPath(IPart* pFrom, IPart* pTo, BOOL bRejectMixedPaths, IPartsList** ppParts) override {
    if (!pFrom || !pTo || !ppParts) return E_POINTER;
    *ppParts = nullptr;
    return E_NOTIMPL;
  }

 private:
  virtual ~CTopology() = default;
  // Positions in vParts, kept in stored order, which fixes the numbering that GetConnector and
  // GetSubunitCount use.
  std::vector<size_t> Indexes(DWORD dwType) const {
    std::vector<size_t> v;
    for (size_t i = 0; i < m_data->vParts.size(); ++i)
      if (m_data->vParts[i].dwPartType == dwType) v.push_back(i);
    return v;
  }
  CRefCount m_refs;
  TopologyPtr m_data;
};

// A part of a topology; connectors also answer IConnector.
class CPart : public IPart, public IConnector {
 public:
  // A part is a position in a shared snapshot. Holding the TopologyPtr keeps Record() valid for as
  // long as the part lives.
  CPart(TopologyPtr data, size_t nIndex) : m_data(std::move(data)), m_nIndex(nIndex) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // IConnector is granted only when the record is a Connector. A subunit asked for IConnector
    // gets E_NOINTERFACE.
    if (riid == IID_IUnknown || riid == IID_IPart) {
      *ppv = static_cast<IPart*>(this);
    } else if (riid == IID_IConnector && Record().dwPartType == Connector) {
      *ppv = static_cast<IConnector*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    // Both bases declare AddRef, so the call goes through IPart. Either base reaches the same
    // counter.
    static_cast<IPart*>(this)->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return m_refs.Add(); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = m_refs.Drop();
    if (n == 0) delete this;
    return n;
  }

  // ---- IPart ----
  HRESULT STDMETHODCALLTYPE GetName(LPWSTR* ppwstrName) override {
    if (!ppwstrName) return E_POINTER;
    *ppwstrName = TaskMemString(Widen(Record().szName));
    return *ppwstrName ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetLocalId(UINT* pnId) override {
    if (!pnId) return E_POINTER;
    *pnId = Record().nLocalId;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetGlobalId(LPWSTR* ppwstrGlobalId) override {
    if (!ppwstrGlobalId) return E_POINTER;
    *ppwstrGlobalId = TaskMemString(GlobalId());
    return *ppwstrGlobalId ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetPartType(PartType* pPartType) override {
    if (!pPartType) return E_POINTER;
    *pPartType = static_cast<PartType>(Record().dwPartType);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSubType(GUID* pSubType) override {
    if (!pSubType) return E_POINTER;
    *pSubType = Record().guidSubType;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetControlInterfaceCount(UINT* pCount) override {
    if (!pCount) return E_POINTER;
    // One interface per kControl bit that is set, from 0 to 3. For example, kControlVolume |
    // kControlMute gives 2.
    DWORD dw = Record().dwControls;
    *pCount = ((dw & kControlVolume) ? 1 : 0) + ((dw & kControlMute) ? 1 : 0) + ((dw & kControlSelector) ? 1 : 0);
    return S_OK;
  }
  // Controls are had through Activate; their descriptions are not served.
  HRESULT STDMETHODCALLTYPE GetControlInterface(UINT nIndex, IControlInterface** ppInterfaceDesc) override {
    if (!ppInterfaceDesc) return E_POINTER;
    *ppInterfaceDesc = nullptr;
    return E_NOTIMPL;
  }
  // Parts that feed this one; E_NOTFOUND when there are none.
  HRESULT STDMETHODCALLTYPE EnumPartsIncoming(IPartsList** ppParts) override {
    if (!ppParts) return E_POINTER;
    *ppParts = nullptr;
    std::vector<size_t> v;
    const PartRecord& part = Record();
    // Incoming ids that name no part in this snapshot are skipped. If none resolve, MakeList
    // answers E_NOTFOUND.
    for (UINT i = 0; i < part.nIncoming; ++i) {
      int n = IndexOfPart(*m_data, part.anIncoming[i]);
      if (n >= 0) v.push_back(static_cast<size_t>(n));
    }
    return MakeList(std::move(v), ppParts);
  }
  // Parts this one feeds; E_NOTFOUND when there are none.
  HRESULT STDMETHODCALLTYPE EnumPartsOutgoing(IPartsList** ppParts) override {
    if (!ppParts) return E_POINTER;
    *ppParts = nullptr;
    std::vector<size_t> v;
    UINT nId = Record().nLocalId;
    // Outgoing links are derived by scanning every part's incoming ids for this part's id. The
    // break lists a feeding target once even if it names this part twice.
    for (size_t i = 0; i < m_data->vParts.size(); ++i) {
      const PartRecord& other = m_data->vParts[i];
      for (UINT k = 0; k < other.nIncoming; ++k)
        if (other.anIncoming[k] == nId) {
          v.push_back(i);
          break;
        }
    }
    return MakeList(std::move(v), ppParts);
  }
  HRESULT STDMETHODCALLTYPE GetTopologyObject(IDeviceTopology** ppTopology) override {
    if (!ppTopology) return E_POINTER;
    // The new topology shares this snapshot rather than reading the store again.
    auto* topology = new (std::nothrow) CTopology(m_data);
    *ppTopology = topology;
    return topology ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE Activate(DWORD dwClsContext, REFIID refiid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    // The liveness check comes first, so even an endpoint part reports
    // AUDCLNT_E_DEVICE_INVALIDATED rather than E_NOINTERFACE once its endpoint is inactive.
    // Endpoint parts have no controls. Adapter parts pass their record and adapter name to
    // CreatePartControl, which keeps control state in the adapter's Topology key.
    if (!Alive(*m_data)) return AUDCLNT_E_DEVICE_INVALIDATED;
    if (m_data->bEndpoint) return E_NOINTERFACE;
    return CreatePartControl(m_data->strAdapter, Record(), refiid, ppvObject);
  }
  // Part-level change callbacks are not served; endpoint volume callbacks are.
  HRESULT STDMETHODCALLTYPE RegisterControlChangeCallback(REFGUID riid, IControlChangeNotify* pNotify) override {
    return pNotify ? E_NOTIMPL : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE UnregisterControlChangeCallback(IControlChangeNotify* pNotify) override {
    return pNotify ? E_NOTIMPL : E_POINTER;
  }

  // ---- IConnector ----
  HRESULT STDMETHODCALLTYPE GetType(ConnectorType* pType) override {
    if (!pType) return E_POINTER;
    // An adapter connector is Physical_External when some endpoint links to it, and Software_IO
    // otherwise. FindEndpoint scans every stored endpoint on each call.
    if (m_data->bEndpoint)
      *pType = Software_Fixed;
    else
      *pType = FindEndpoint(nullptr) ? Physical_External : Software_IO;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataFlow(DataFlow* pFlow) override {
    if (!pFlow) return E_POINTER;
    *pFlow = static_cast<DataFlow>(Record().dwDataFlow);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ConnectTo(IConnector* pConnectTo) override { return pConnectTo ? E_NOTIMPL : E_POINTER; }
  HRESULT STDMETHODCALLTYPE Disconnect() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsConnected(BOOL* pbConnected) override {
    if (!pbConnected) return E_POINTER;
    IConnector* other = nullptr;
    *pbConnected = SUCCEEDED(GetConnectedTo(&other)) ? TRUE : FALSE;
    if (other) other->Release();
    return S_OK;
  }
  // Across topologies: an endpoint's connector leads to its adapter connector and back.
  // E_NOTFOUND when nothing is connected.
  HRESULT STDMETHODCALLTYPE GetConnectedTo(IConnector** ppConTo) override {
    if (!ppConTo) return E_POINTER;
    *ppConTo = nullptr;
    if (!Alive(*m_data)) return AUDCLNT_E_DEVICE_INVALIDATED;
    if (m_data->bEndpoint) {
      // The adapter side is read afresh into its own snapshot, so the returned connector does not
      // share data with this endpoint topology.
      auto adapter = AdapterTopologyData(m_data->links.strAdapter);
      if (!adapter) return E_NOTFOUND;
      int i = IndexOfPart(*adapter, m_data->links.nAdapterConnector);
      // The stored link must name a part that exists and is a Connector; anything else reads as
      // not connected.
      if (i < 0 || adapter->vParts[i].dwPartType != Connector) return E_NOTFOUND;
      return CreatePart(adapter, static_cast<size_t>(i), IID_IConnector, reinterpret_cast<void**>(ppConTo));
    }
    std::wstring strEndpoint;
    if (!FindEndpoint(&strEndpoint)) return E_NOTFOUND;
    // Position 0 is the endpoint's connector, because EndpointTopologyData pushes exactly one
    // part.
    auto endpoint = EndpointTopologyData(strEndpoint);
    if (!endpoint) return E_NOTFOUND;
    return CreatePart(endpoint, 0, IID_IConnector, reinterpret_cast<void**>(ppConTo));
  }
  HRESULT STDMETHODCALLTYPE GetConnectorIdConnectedTo(LPWSTR* ppwstrConnectorId) override {
    if (!ppwstrConnectorId) return E_POINTER;
    *ppwstrConnectorId = nullptr;
    IConnector* other = nullptr;
    HRESULT hr = GetConnectedTo(&other);
    if (FAILED(hr)) return hr;
    // The cast is valid because GetConnectedTo only hands out CPart objects made by CreatePart,
    // and the cast adjusts the IConnector pointer back to the object. The result is "<device
    // id>/<local id>" of the far side.
    hr = static_cast<CPart*>(other)->GetGlobalId(ppwstrConnectorId);
    other->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE GetDeviceIdConnectedTo(LPWSTR* ppwstrDeviceId) override {
    if (!ppwstrDeviceId) return E_POINTER;
    *ppwstrDeviceId = nullptr;
    IConnector* other = nullptr;
    HRESULT hr = GetConnectedTo(&other);
    if (FAILED(hr)) return hr;
    *ppwstrDeviceId = TaskMemString(static_cast<CPart*>(static_cast<IConnector*>(other))->m_data->strDeviceId);
    other->Release();
    return *ppwstrDeviceId ? S_OK : E_OUTOFMEMORY;
  }

 private:
  virtual ~CPart() = default;
  const PartRecord& Record() const { return m_data->vParts[m_nIndex]; }
  std::wstring GlobalId() const { return m_data->strDeviceId + L"/" + std::to_wstring(Record().nLocalId); }
  // An empty result is E_NOTFOUND with *ppParts left null, as the callers cleared it.
  HRESULT MakeList(std::vector<size_t> v, IPartsList** ppParts) {
    if (v.empty()) return E_NOTFOUND;
    auto* list = new (std::nothrow) CPartsList(m_data, std::move(v));
    *ppParts = list;
    return list ? S_OK : E_OUTOFMEMORY;
  }
  // The endpoint whose connector leads to this adapter connector.
  bool FindEndpoint(std::wstring* pstrId) const {
    // Only adapter connectors can have an endpoint. Render endpoints are searched before capture,
    // in registry order and in every state, and the first match wins. pstrId may be null when only
    // the answer is wanted.
    if (m_data->bEndpoint || Record().dwPartType != Connector) return false;
    for (EDataFlow eFlow : {eRender, eCapture})
      for (const std::wstring& id : ListEndpoints(eFlow, DEVICE_STATEMASK_ALL)) {
        EndpointPublication links;
        if (ReadEndpointLinks(id.c_str(), &links) && links.strAdapter == m_data->strAdapter &&
            links.nAdapterConnector == Record().nLocalId) {
          if (pstrId) *pstrId = id;
          return true;
        }
      }
    return false;
  }
  CRefCount m_refs;
  TopologyPtr m_data;
  size_t m_nIndex;
};

// QueryInterface adds the caller's reference, and the Release after it leaves that as the only
// one. When QueryInterface fails, for example IID_IConnector on a subunit, the Release frees the
// new part.
HRESULT CreatePart(TopologyPtr data, size_t nIndex, REFIID riid, void** ppv) {
  auto* part = new (std::nothrow) CPart(std::move(data), nIndex);
  if (!part) return E_OUTOFMEMORY;
  HRESULT hr = part->QueryInterface(riid, ppv);
  static_cast<IPart*>(part)->Release();
  return hr;
}

}  // namespace

// Returns E_NOTFOUND when the endpoint's key is gone. The topology is handed back with the
// reference it was created with.
HRESULT CreateEndpointTopology(const std::wstring& strId, IDeviceTopology** ppTopology) {
  if (!ppTopology) return E_POINTER;
  *ppTopology = nullptr;
  auto data = EndpointTopologyData(strId);
  if (!data) return E_NOTFOUND;
  auto* topology = new (std::nothrow) CTopology(std::move(data));
  if (!topology) return E_OUTOFMEMORY;
  *ppTopology = topology;
  return S_OK;
}

}  // namespace mmdev
}  // namespace t32posix
