// Where the Core Audio stand-in keeps the endpoints, in the root folder's registry, so that
// every process of the root folder sees the same endpoints and settings:
//
//   HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\MMDevices\Audio
//     Render\{guid}, Capture\{guid}     one key per endpoint, as Windows keeps them:
//       "DeviceState"                   DEVICE_STATE_*
//       Properties\"{fmtid},pid"        REG_SZ (VT_LPWSTR), REG_DWORD (VT_UI4),
//                                       REG_BINARY (VT_BLOB); other types read as VT_EMPTY
//       "Adapter", "AdapterConnector",  what the device's driver answers on Windows: the
//       "ConnectorFlow", "VolumePart",  adapter topology the endpoint's connector leads
//       "MutePart"                      into and the parts behind its endpoint volume
//       "Level.0", "Mute.0"             its software volume, where it has no volume part
//     Topology\<adapter>                the device's own topology (stand-in only):
//       "Parts"                         PartRecord[]
//       "Level.<id>", "Mute.<id>",      the state of each part's controls
//       "Select.<id>"
//
// The emulated device publishes and changes these through the functions below; the COM
// objects read them on every call, so a change made by any process is seen at once.
#pragma once

#include <string>
#include <vector>

#include "mmdevapi.h"

namespace t32posix {

// One part of an adapter topology. Links are kept as the local ids of the parts that feed
// this one (its incoming parts); outgoing lists are derived from them.
constexpr UINT kMaxPartLinks = 4;
constexpr UINT kMaxPartChannels = 8;
enum : DWORD { kControlVolume = 1, kControlMute = 2, kControlSelector = 4 };
struct PartRecord {
  UINT nLocalId;              // not 0
  DWORD dwPartType;           // Connector or Subunit
  GUID guidSubType;           // KSNODETYPE_*
  DWORD dwDataFlow;           // connectors: In or Out
  DWORD dwControls;           // kControl* bits
  UINT nChannels;             // volume parts: channels (at most kMaxPartChannels)
  float fMinDb, fMaxDb, fStepDb;
  float fInitialDb;           // the level every channel starts at
  UINT nIncoming;
  UINT anIncoming[kMaxPartLinks];
  char szName[32];
};

// One endpoint as the device's driver makes it.
struct EndpointPublication {
  EDataFlow eFlow = eRender;
  GUID guidEndpoint = GUID_NULL;  // names the key: {guid}
  DWORD dwState = DEVICE_STATE_ACTIVE;
  std::string strAdapter;         // topology it connects into
  UINT nAdapterConnector = 0;     // local id of the adapter connector it is connected to
  DWORD dwConnectorFlow = In;     // data flow of the endpoint's own connector
  UINT nVolumePart = 0;           // 0: software volume in the endpoint key
  UINT nMutePart = 0;             // 0: software mute in the endpoint key
};

// The registry path below HKEY_LOCAL_MACHINE of the endpoints of one direction.
const char* EndpointRootPath(EDataFlow eFlow);
// "{0.0.0.00000000}.{guid}" (render) or "{0.0.1.00000000}.{guid}" (capture).
std::wstring EndpointIdOf(EDataFlow eFlow, REFGUID guidEndpoint);
// Splits an endpoint id; false for anything that is not of that form.
bool ParseEndpointId(LPCWSTR pwszId, EDataFlow* peFlow, std::string* pstrKeyName);
// The key name "{guid}" as Windows writes it (lower case).
std::string EndpointKeyName(REFGUID guidEndpoint);
// "{fmtid},pid" with the GUID in lower case.
std::string PropertyValueName(REFPROPERTYKEY key);
bool ParsePropertyValueName(const char* pszName, PROPERTYKEY* pKey);

// Writes the adapter topology and the endpoint keys (state, links, no properties), and
// announces each endpoint as added. Control state starts at each part's initial level,
// unmuted, the selector on its first input; state already kept is left as it is.
void PublishAdapterTopology(const std::string& strAdapter, const std::vector<PartRecord>& vParts);
void PublishEndpoint(const EndpointPublication& endpoint);
// Sets a property value as the driver's INF would: text, a number or a blob.
void WriteEndpointProperty(EDataFlow eFlow, REFGUID guidEndpoint, REFPROPERTYKEY key, DWORD dwType,
                           const void* pData, DWORD cbData);
// Changes an endpoint's state and tells every process (OnDeviceStateChanged).
void SetEndpointState(EDataFlow eFlow, REFGUID guidEndpoint, DWORD dwState);
// Removes an endpoint's keys (the device was uninstalled) and tells every process.
void RemoveEndpoint(EDataFlow eFlow, REFGUID guidEndpoint);
// Whether the device behind an adapter topology is there: its controls fail with
// AUDCLNT_E_DEVICE_INVALIDATED while it is not.
void SetAdapterPresent(const std::string& strAdapter, bool bPresent);

namespace mmdev {

// The ids of a direction's endpoints in the state mask, in registry order.
std::vector<std::wstring> ListEndpoints(EDataFlow eFlow, DWORD dwStateMask);
// False when the endpoint's key is gone.
bool EndpointExists(LPCWSTR pwszId);
// The endpoint's state; false when its key is gone.
bool EndpointState(LPCWSTR pwszId, DWORD* pdwState);
// The links of an endpoint (eFlow and guidEndpoint are filled from the id).
bool ReadEndpointLinks(LPCWSTR pwszId, EndpointPublication* pEndpoint);

// Property values: a Win32 error code.
LONG ReadProperty(LPCWSTR pwszId, REFPROPERTYKEY key, DWORD* pdwType, std::vector<BYTE>* pvbData);
LONG WriteProperty(LPCWSTR pwszId, REFPROPERTYKEY key, DWORD dwType, const void* pData, DWORD cbData);
LONG ListProperties(LPCWSTR pwszId, std::vector<PROPERTYKEY>* pvKeys);

// An adapter's parts; false when it has none.
bool ReadAdapterTopology(const std::string& strAdapter, std::vector<PartRecord>* pvParts);
bool AdapterPresent(const std::string& strAdapter);

// A control's state lives in a registry key ("scope") under a part id: the adapter's
// Topology key for hardware parts, the endpoint's key (part 0) for software volume.
struct ControlScope {
  std::string strKeyPath;  // below HKEY_LOCAL_MACHINE
  UINT nPart = 0;
};
ControlScope AdapterScope(const std::string& strAdapter, UINT nPart);
ControlScope EndpointScope(LPCWSTR pwszId);
bool ReadLevels(const ControlScope& scope, UINT nChannels, float fInitialDb, float* afLevels);
LONG WriteLevels(const ControlScope& scope, const float* afLevels, UINT nChannels);
BOOL ReadMute(const ControlScope& scope);
LONG WriteMute(const ControlScope& scope, BOOL bMuted);
UINT ReadSelection(const ControlScope& scope, UINT nDefault);
LONG WriteSelection(const ControlScope& scope, UINT nSelection);

}  // namespace mmdev
}  // namespace t32posix
