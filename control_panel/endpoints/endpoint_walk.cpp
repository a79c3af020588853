// The topology walks: from an endpoint's connector across to the device's parts, to the
// volume, mute and input-selector controls the panel works with.
#include "control_panel/endpoints/endpoint_control.h"

namespace {

// Holds one interface pointer and releases it when it goes or is replaced.
template <class T>
class CHeld {
 public:
  CHeld() : m_p(NULL) {}
  ~CHeld() { Clear(); }
  CHeld(const CHeld&) = delete;
  CHeld& operator=(const CHeld&) = delete;
  T** operator&() {
    Clear();
    return &m_p;
  }
  T* operator->() const { return m_p; }
  T* Get() const { return m_p; }
  void Clear() {
    if (m_p != NULL) m_p->Release();
    m_p = NULL;
  }
  void Take(T* p) {
    Clear();
    m_p = p;
  }

 private:
  T* m_p;
};

// Makes the first part of the current part's incoming (or outgoing) list the current part.
// S_FALSE when that part is a connector: the walk has reached the far end and stops there.
HRESULT Step(CHeld<IPart>& part, bool bIncoming) {
  CHeld<IPartsList> list;
  HRESULT hr = bIncoming ? part->EnumPartsIncoming(&list) : part->EnumPartsOutgoing(&list);
  if (FAILED(hr)) return hr;
  IPart* pNext = NULL;
  hr = list->GetPart(0, &pNext);
  if (FAILED(hr)) return hr;
  part.Take(pNext);
  PartType eType;
  hr = part->GetPartType(&eType);
  if (FAILED(hr)) return hr;
  return eType == Connector ? S_FALSE : S_OK;
}

// The endpoint's connector 0, checked for its data flow, and the part it is connected to.
HRESULT StartingPart(IMMDevice* pDevice, DataFlow eExpected, CHeld<IPart>& part) {
  CHeld<IDeviceTopology> topology;
  HRESULT hr = pDevice->Activate(IID_IDeviceTopology, CLSCTX_ALL, NULL, reinterpret_cast<void**>(&topology));
  if (FAILED(hr)) return hr;
  CHeld<IConnector> connector;
  hr = topology->GetConnector(0, &connector);
  if (FAILED(hr)) return hr;
  DataFlow eFlow;
  hr = connector->GetDataFlow(&eFlow);
  if (FAILED(hr)) return hr;
  if (eFlow != eExpected) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
  CHeld<IConnector> connectedTo;
  hr = connector->GetConnectedTo(&connectedTo);
  if (FAILED(hr)) return hr;
  return connectedTo->QueryInterface(IID_IPart, reinterpret_cast<void**>(&part));
}

}  // namespace

// Render: from the speaker side toward the stream, the part after the first is the volume
// control and the one after it the mute control.
HRESULT EndpointControl::WalkRenderTopology(IMMDevice* pDevice, EndpointRecord* pRecord) {
  CHeld<IPart> part;
  HRESULT hr = StartingPart(pDevice, In, part);
  if (FAILED(hr)) return hr;
  hr = Step(part, true);  // passed over
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  hr = Step(part, true);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  part->Activate(CLSCTX_ALL, IID_IAudioVolumeLevel, reinterpret_cast<void**>(&pRecord->m_apVolumeParts[0]));
  hr = Step(part, true);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  part->Activate(CLSCTX_ALL, IID_IAudioMute, reinterpret_cast<void**>(&pRecord->m_apMuteParts[0]));
  hr = Step(part, true);
  return FAILED(hr) ? hr : S_OK;
}

// Capture: from the jack toward the stream: a part passed over, the mute control, then
// for Line In its volume control; the part that feeds the multiplexer is the one whose
// local id selects this endpoint.
HRESULT EndpointControl::WalkCaptureTopology(IMMDevice* pDevice, EndpointRecord* pRecord) {
  pRecord->m_apVolumeParts[0] = NULL;
  pRecord->m_apVolumeParts[1] = NULL;
  pRecord->m_apMuteParts[0] = NULL;
  CHeld<IPart> part;
  HRESULT hr = StartingPart(pDevice, Out, part);
  if (FAILED(hr)) return hr;
  hr = part->GetSubType(&pRecord->m_guidConnectorSubtype);
  if (FAILED(hr)) return hr;
  bool bLineIn = IsEqualGUID(pRecord->m_guidConnectorSubtype, KSNODETYPE_LINE_CONNECTOR);

  hr = Step(part, false);  // passed over
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  hr = Step(part, false);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  part->Activate(CLSCTX_ALL, IID_IAudioMute, reinterpret_cast<void**>(&pRecord->m_apMuteParts[0]));
  if (!bLineIn) {
    hr = part->GetLocalId(&pRecord->m_nSelectId);
    if (FAILED(hr)) return hr;
    hr = Step(part, false);
  } else {
    hr = Step(part, false);
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    part->Activate(CLSCTX_ALL, IID_IAudioVolumeLevel, reinterpret_cast<void**>(&pRecord->m_apVolumeParts[0]));
    hr = part->GetLocalId(&pRecord->m_nSelectId);
    if (FAILED(hr)) return hr;
    hr = Step(part, false);
  }
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  GUID guidSubType;
  if (SUCCEEDED(part->GetSubType(&guidSubType)) && IsEqualGUID(guidSubType, KSNODETYPE_MUX))
    part->Activate(CLSCTX_ALL, IID_IAudioInputSelector, reinterpret_cast<void**>(&pRecord->m_pInputSelector));
  hr = Step(part, false);
  return FAILED(hr) ? hr : S_OK;
}
