/*
 * Builds the emulated sound device's adapter topology and endpoint records, and publishes them
 * through the t32posix endpoint store. Each chain builder appends a run of PartRecords numbered
 * from a fresh hundred that NextBase returns. It then appends the endpoints that point into that
 * run. Each endpoint GUID comes from the endpoint's index, its flow, the VID/PID in its hardware
 * path and the adapter name. Ternix32Endpoints composes one render chain and one capture chain,
 * and the variants call the same builders on an existing description. The publishing functions
 * write the topology and then each endpoint, switch the endpoints between active and not present,
 * or remove them.
 */
#include "emulator/emu_endpoints.h"

#include <algorithm>
#include <cstdio>

namespace t32emu {
namespace {

using t32posix::PartRecord;

// Starts from an all-zero record, so every field a caller does not set stays zero. The name is
// truncated to fit szName, and a part given more inputs than kMaxPartLinks keeps only the first
// kMaxPartLinks of them.
PartRecord Part(UINT nId, DWORD dwType, REFGUID guidSubType, const char* pszName, std::vector<UINT> vIncoming) {
  PartRecord part;
  std::memset(&part, 0, sizeof(part));
  part.nLocalId = nId;
  part.dwPartType = dwType;
  part.guidSubType = guidSubType;
  std::snprintf(part.szName, sizeof(part.szName), "%s", pszName);
  part.nIncoming = static_cast<UINT>(std::min<size_t>(vIncoming.size(), t32posix::kMaxPartLinks));
  for (UINT i = 0; i < part.nIncoming; ++i) part.anIncoming[i] = vIncoming[i];
  return part;
}

// A connector is a Part of type Connector with its data flow set. Render chains give the pin In
// and the jack Out, and capture chains do the reverse.
PartRecord ConnectorPart(UINT nId, DWORD dwFlow, REFGUID guidSubType, const char* pszName, std::vector<UINT> vIncoming) {
  PartRecord part = Part(nId, Connector, guidSubType, pszName, std::move(vIncoming));
  part.dwDataFlow = dwFlow;
  return part;
}

// Volume controls are stereo with a dB range. The render master uses -96 to 0 dB in 0.5 dB steps
// and starts at -12. The line input uses -24 to +12 and starts at 0.
PartRecord VolumePart(UINT nId, const char* pszName, UINT nIncoming, float fMin, float fMax, float fStep, float fInitial) {
  PartRecord part = Part(nId, Subunit, KSNODETYPE_VOLUME, pszName, {nIncoming});
  part.dwControls = t32posix::kControlVolume;
  part.nChannels = 2;
  part.fMinDb = fMin;
  part.fMaxDb = fMax;
  part.fStepDb = fStep;
  part.fInitialDb = fInitial;
  return part;
}

PartRecord MutePart(UINT nId, const char* pszName, UINT nIncoming) {
  PartRecord part = Part(nId, Subunit, KSNODETYPE_MUTE, pszName, {nIncoming});
  part.dwControls = t32posix::kControlMute;
  return part;
}

// Returns the next multiple of 100 above the highest local id, so a new chain's ids cannot collide
// with earlier parts. With no parts it gives 100; after the render chain (ids 101 to 106) it gives
// 200; after ids up to 222 it gives 300. The result is at least 100, so no part ever gets id 0.
UINT NextBase(const EndpointsDescription& desc) {
  UINT nMax = 0;
  for (const PartRecord& part : desc.vParts) nMax = std::max(nMax, part.nLocalId);
  return (nMax / 100 + 1) * 100;
}

// Endpoint GUIDs sort in the order the endpoints were added, device by device.
GUID EndpointGuid(const EndpointsDescription& desc, const EndpointDescription& like) {
  // Data1 adds the number of endpoints already in the description. That number is the index this
  // endpoint will take, because every caller computes the GUID before pushing the endpoint.
  GUID g = {0x54330000u + static_cast<uint32_t>(desc.vEndpoints.size()), 0, 0, {0x9A, 0x11, 0x32, 0x54, 0, 0, 0, 0}};
  // Vendor and product come from the hardware path, so another device's endpoints differ.
  unsigned vid = 0, pid = 0;
  // If the path has no "VID_" or the scan fails, vid and pid stay 0.
  size_t at = like.strHardwarePath.find(L"VID_");
  if (at != std::wstring::npos) std::swscanf(like.strHardwarePath.c_str() + at, L"VID_%4x&PID_%4x", &vid, &pid);
  g.Data2 = static_cast<uint16_t>(vid);
  g.Data3 = static_cast<uint16_t>(pid);
  // The flow goes into Data4, so a render and a capture endpoint at the same index still differ.
  g.Data4[4] = static_cast<uint8_t>(like.eFlow);
  // The low three bytes of the adapter name's hash separate descriptions that have different
  // adapters.
  size_t h = std::hash<std::string>()(desc.strAdapter);
  g.Data4[5] = static_cast<uint8_t>(h);
  g.Data4[6] = static_cast<uint8_t>(h >> 8);
  g.Data4[7] = static_cast<uint8_t>(h >> 16);
  return g;
}

// Speakers: pin -> sum -> mute -> volume -> DAC -> speaker jack -> endpoint.
void AddRenderChain(EndpointsDescription* pDesc, const EndpointDescription& like) {
  // For the first chain b is 100, giving parts 101 to 106. Each part's incoming list names the
  // part before it, so the chain runs straight from pin to jack.
  UINT b = NextBase(*pDesc);
  pDesc->vParts.push_back(ConnectorPart(b + 1, In, KSCATEGORY_AUDIO, "Playback Pin", {}));
  pDesc->vParts.push_back(Part(b + 2, Subunit, KSNODETYPE_SUM, "Mixer", {b + 1}));
  pDesc->vParts.push_back(MutePart(b + 3, "Master Mute", b + 2));
  pDesc->vParts.push_back(VolumePart(b + 4, "Master Volume", b + 3, -96.0f, 0.0f, 0.5f, -12.0f));
  pDesc->vParts.push_back(Part(b + 5, Subunit, KSNODETYPE_DAC, "DAC", {b + 4}));
  pDesc->vParts.push_back(ConnectorPart(b + 6, Out, KSNODETYPE_SPEAKER, "Speakers", {b + 5}));
  // Copying like keeps its names, hardware path, speaker counts and format; only the topology
  // links, flow and GUID are overwritten.
  EndpointDescription endpoint = like;
  endpoint.eFlow = eRender;
  // The endpoint points at the speaker jack, and connector flow In marks it as render.
  endpoint.nAdapterConnector = b + 6;
  endpoint.dwConnectorFlow = In;
  endpoint.nVolumePart = b + 4;
  endpoint.nMutePart = b + 3;
  endpoint.guidEndpoint = EndpointGuid(*pDesc, endpoint);
  pDesc->vEndpoints.push_back(endpoint);
}

// Inputs: line jack -> boost -> mute -> volume -> selector, and S/PDIF jack -> receiver ->
// mute -> selector; selector -> ADC -> pin. The selector's inputs are the Line In volume
// and the S/PDIF mute.
void AddCaptureChains(EndpointsDescription* pDesc, const EndpointDescription& lineLike,
                      const EndpointDescription* pSpdifLike) {
  // In Ternix32Endpoints b is 200 here. Line In takes 210 to 213, S/PDIF 215 to 217, the selector
  // 220, the ADC 221 and the capture pin 222, while 214, 218 and 219 stay unused.
  UINT b = NextBase(*pDesc);
  pDesc->vParts.push_back(ConnectorPart(b + 10, In, KSNODETYPE_LINE_CONNECTOR, "Line In", {}));
  pDesc->vParts.push_back(Part(b + 11, Subunit, KSNODETYPE_SUM, "Line Boost", {b + 10}));
  pDesc->vParts.push_back(MutePart(b + 12, "Line Mute", b + 11));
  pDesc->vParts.push_back(VolumePart(b + 13, "Line Volume", b + 12, -24.0f, 12.0f, 0.5f, 0.0f));
  // The selector's inputs keep this order: the line volume first, then the S/PDIF mute when there
  // is one.
  std::vector<UINT> vMuxInputs = {b + 13};
  if (pSpdifLike) {
    pDesc->vParts.push_back(ConnectorPart(b + 15, In, KSNODETYPE_SPDIF_INTERFACE, "SPDIF In", {}));
    pDesc->vParts.push_back(Part(b + 16, Subunit, KSNODETYPE_SUM, "SPDIF Receiver", {b + 15}));
    pDesc->vParts.push_back(MutePart(b + 17, "SPDIF Mute", b + 16));
    vMuxInputs.push_back(b + 17);
  }
  PartRecord mux = Part(b + 20, Subunit, KSNODETYPE_MUX, "Input Select", vMuxInputs);
  mux.dwControls = t32posix::kControlSelector;
  pDesc->vParts.push_back(mux);
  pDesc->vParts.push_back(Part(b + 21, Subunit, KSNODETYPE_ADC, "ADC", {b + 20}));
  pDesc->vParts.push_back(ConnectorPart(b + 22, Out, KSCATEGORY_AUDIO, "Capture Pin", {b + 21}));

  // The line endpoint's GUID is computed before the S/PDIF endpoint is pushed, so S/PDIF gets the
  // next index.
  EndpointDescription line = lineLike;
  line.eFlow = eCapture;
  line.nAdapterConnector = b + 10;
  line.dwConnectorFlow = Out;
  line.nVolumePart = b + 13;
  line.nMutePart = b + 12;
  line.guidEndpoint = EndpointGuid(*pDesc, line);
  pDesc->vEndpoints.push_back(line);
  if (pSpdifLike) {
    EndpointDescription spdif = *pSpdifLike;
    spdif.eFlow = eCapture;
    spdif.nAdapterConnector = b + 15;
    spdif.dwConnectorFlow = Out;
    // Volume part 0 names no part, since every part id is at least 101; the S/PDIF endpoint has
    // only a mute.
    spdif.nVolumePart = 0;
    spdif.nMutePart = b + 17;
    spdif.guidEndpoint = EndpointGuid(*pDesc, spdif);
    pDesc->vEndpoints.push_back(spdif);
  }
}

// Copies the first existing endpoint of the same flow, so a second render endpoint inherits the
// first one's names and format. If no endpoint has that flow, it starts from a default record but
// borrows the first endpoint's hardware path, which keeps the same VID/PID in its GUID. A null
// name or description leaves the copied value in place.
EndpointDescription Like(const EndpointsDescription& desc, EDataFlow eFlow, const wchar_t* pszName,
                         const wchar_t* pszDesc) {
  EndpointDescription endpoint;
  for (const EndpointDescription& e : desc.vEndpoints)
    if (e.eFlow == eFlow) {
      endpoint = e;
      break;
    }
  if (!desc.vEndpoints.empty() && endpoint.strHardwarePath.empty())
    endpoint.strHardwarePath = desc.vEndpoints[0].strHardwarePath;
  endpoint.eFlow = eFlow;
  if (pszName) endpoint.strFriendlyName = pszName;
  if (pszDesc) endpoint.strDescription = pszDesc;
  return endpoint;
}

}  // namespace

// Block align is the bytes per frame for two channels, and the byte rate follows from it: 48000 Hz
// at 24 bits gives 6 and 288000. cbSize counts the extension bytes past WAVEFORMATEX, and mask 3
// is front left plus front right.
WAVEFORMATEXTENSIBLE StereoPcmFormat(DWORD dwRate, WORD wBits, WORD wValidBits) {
  WAVEFORMATEXTENSIBLE wfx;
  std::memset(&wfx, 0, sizeof(wfx));
  wfx.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  wfx.Format.nChannels = 2;
  wfx.Format.nSamplesPerSec = dwRate;
  wfx.Format.wBitsPerSample = wBits;
  wfx.Format.nBlockAlign = static_cast<WORD>(wBits / 8 * 2);
  wfx.Format.nAvgBytesPerSec = wfx.Format.nBlockAlign * dwRate;
  wfx.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  wfx.Samples.wValidBitsPerSample = wValidBits;
  wfx.dwChannelMask = 3;
  wfx.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  return wfx;
}

// The adapter name and the hardware path both carry VID, PID and interface as fixed-width
// upper-case hex, followed by the instance string. They differ only in separators and in the
// path's "{1}." prefix.
EndpointsDescription Ternix32Endpoints(WORD wVendorId, WORD wProductId, BYTE bInterface,
                                       const std::string& strInstance) {
  EndpointsDescription desc;
  char sz[128];
  std::snprintf(sz, sizeof(sz), "USB#VID_%04X&PID_%04X&MI_%02X#%s", wVendorId, wProductId, bInterface,
                strInstance.c_str());
  desc.strAdapter = sz;
  wchar_t wsz[160];
  std::swprintf(wsz, 160, L"{1}.USB\\VID_%04X&PID_%04X&MI_%02X\\", wVendorId, wProductId, bInterface);
  // The instance is widened byte by byte, which keeps ASCII characters as they are.
  std::wstring strPath = wsz + std::wstring(strInstance.begin(), strInstance.end());

  EndpointDescription speakers;
  speakers.strFriendlyName = L"Speakers (Ternix-32)";
  speakers.strDescription = L"Speakers";
  speakers.strHardwarePath = strPath;
  speakers.format = StereoPcmFormat(48000, 24, 24);
  AddRenderChain(&desc, speakers);

  // Line In copies the speakers' path and format but reports no speakers. S/PDIF in turn copies
  // Line In, so both capture endpoints share that format.
  EndpointDescription line = speakers;
  line.strFriendlyName = L"Line In (Ternix-32)";
  line.strDescription = L"Line In";
  line.dwPhysicalSpeakers = 0;
  line.dwFullRangeSpeakers = 0;
  EndpointDescription spdif = line;
  spdif.strFriendlyName = L"SPDIF Interface (Ternix-32)";
  spdif.strDescription = L"SPDIF Interface";
  AddCaptureChains(&desc, line, &spdif);
  return desc;
}

// Appends another render chain and endpoint with their own ids; each call adds one more.
void AddRenderEndpoint(EndpointsDescription* pDesc) {
  AddRenderChain(pDesc, Like(*pDesc, eRender, nullptr, nullptr));
}

// Adds a line-only capture chain, with its own selector, ADC and pin, and no S/PDIF.
void AddLineInEndpoint(EndpointsDescription* pDesc) {
  AddCaptureChains(pDesc, Like(*pDesc, eCapture, nullptr, nullptr), nullptr);
}

// The returned pointer points into vParts and becomes invalid when parts are added or erased. Only
// the first part with that id is returned, and nullptr if none has it.
t32posix::PartRecord* FindPart(EndpointsDescription* pDesc, UINT nLocalId) {
  for (PartRecord& part : pDesc->vParts)
    if (part.nLocalId == nLocalId) return &part;
  return nullptr;
}

// Each part fed by the dropped one takes over the dropped part's own inputs in its place, keeping
// link order. For example, dropping mute 103 turns volume 104's inputs {103} into {102}. Endpoint
// fields that name the dropped part are left unchanged, and dropping an unknown id does nothing.
void DropPart(EndpointsDescription* pDesc, UINT nLocalId) {
  PartRecord* dropped = FindPart(pDesc, nLocalId);
  if (!dropped) return;
  // The record is copied before the erase, because erasing invalidates the pointer FindPart
  // returned.
  PartRecord gone = *dropped;
  pDesc->vParts.erase(pDesc->vParts.begin() + (dropped - pDesc->vParts.data()));
  for (PartRecord& part : pDesc->vParts) {
    std::vector<UINT> v;
    for (UINT i = 0; i < part.nIncoming; ++i) {
      if (part.anIncoming[i] == nLocalId)
        v.insert(v.end(), gone.anIncoming, gone.anIncoming + gone.nIncoming);
      else
        v.push_back(part.anIncoming[i]);
    }
    // A spliced list longer than kMaxPartLinks is cut to its first entries.
    part.nIncoming = static_cast<UINT>(std::min<size_t>(v.size(), t32posix::kMaxPartLinks));
    for (UINT i = 0; i < part.nIncoming; ++i) part.anIncoming[i] = v[i];
  }
}

// An index past the end gives an empty string rather than failing.
std::wstring EndpointId(const EndpointsDescription& desc, size_t i) {
  if (i >= desc.vEndpoints.size()) return std::wstring();
  return t32posix::EndpointIdOf(desc.vEndpoints[i].eFlow, desc.vEndpoints[i].guidEndpoint);
}

namespace {

// Publishes the endpoint's key with its topology links and state, then writes its properties.
// Strings are stored as REG_SZ with the terminator counted, so "Speakers" takes 18 bytes. Speaker
// counts are REG_DWORD, and the device format is the raw WAVEFORMATEXTENSIBLE.
void PublishOne(const EndpointsDescription& desc, const EndpointDescription& e, bool bPlugged) {
  {
    t32posix::EndpointPublication publication;
    publication.eFlow = e.eFlow;
    publication.guidEndpoint = e.guidEndpoint;
    publication.dwState = bPlugged ? DEVICE_STATE_ACTIVE : DEVICE_STATE_NOTPRESENT;
    publication.strAdapter = desc.strAdapter;
    publication.nAdapterConnector = e.nAdapterConnector;
    publication.dwConnectorFlow = e.dwConnectorFlow;
    publication.nVolumePart = e.nVolumePart;
    publication.nMutePart = e.nMutePart;
    t32posix::PublishEndpoint(publication);
    auto text = [&](REFPROPERTYKEY key, const std::wstring& s) {
      t32posix::WriteEndpointProperty(e.eFlow, e.guidEndpoint, key, REG_SZ, s.c_str(),
                                      static_cast<DWORD>((s.size() + 1) * sizeof(WCHAR)));
    };
    auto number = [&](REFPROPERTYKEY key, DWORD dw) {
      t32posix::WriteEndpointProperty(e.eFlow, e.guidEndpoint, key, REG_DWORD, &dw, sizeof(dw));
    };
    text(PKEY_Device_FriendlyName, e.strFriendlyName);
    text(PKEY_Device_DeviceDesc, e.strDescription);
    text(kPkeyHardwarePath, e.strHardwarePath);
    number(PKEY_AudioEndpoint_PhysicalSpeakers, e.dwPhysicalSpeakers);
    number(PKEY_AudioEndpoint_FullRangeSpeakers, e.dwFullRangeSpeakers);
    t32posix::WriteEndpointProperty(e.eFlow, e.guidEndpoint, PKEY_AudioEngine_DeviceFormat, REG_BINARY, &e.format,
                                    sizeof(e.format));
  }
}

}  // namespace

// The topology is written before the endpoints that refer to its parts, and every endpoint gets
// the same state as the adapter.
void PublishEndpoints(const EndpointsDescription& desc, bool bPlugged) {
  t32posix::PublishAdapterTopology(desc.strAdapter, desc.vParts);
  t32posix::SetAdapterPresent(desc.strAdapter, bPlugged);
  for (const EndpointDescription& e : desc.vEndpoints) PublishOne(desc, e, bPlugged);
}

void PlugEndpoints(const EndpointsDescription& desc) {
  // With no endpoints nothing is written, not even the topology.
  if (desc.vEndpoints.empty()) return;
  t32posix::PublishAdapterTopology(desc.strAdapter, desc.vParts);
  for (size_t i = 0; i < desc.vEndpoints.size(); ++i)
    if (!t32posix::mmdev::EndpointExists(EndpointId(desc, i).c_str())) PublishOne(desc, desc.vEndpoints[i], false);
  SetEndpointsPlugged(desc, true);
}

// Changes only presence and state; topology and properties stay as they are.
void SetEndpointsPlugged(const EndpointsDescription& desc, bool bPlugged) {
  t32posix::SetAdapterPresent(desc.strAdapter, bPlugged);
  for (const EndpointDescription& e : desc.vEndpoints)
    t32posix::SetEndpointState(e.eFlow, e.guidEndpoint, bPlugged ? DEVICE_STATE_ACTIVE : DEVICE_STATE_NOTPRESENT);
}

// The endpoints are removed before the adapter is marked absent; the topology itself is not
// removed here.
void RemoveEndpoints(const EndpointsDescription& desc) {
  for (const EndpointDescription& e : desc.vEndpoints) t32posix::RemoveEndpoint(e.eFlow, e.guidEndpoint);
  t32posix::SetAdapterPresent(desc.strAdapter, false);
}

}  // namespace t32emu
