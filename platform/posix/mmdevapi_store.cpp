// The endpoints' registry keys: layout, reads and writes (see mmdevapi_store.h).
#include "mmdevapi_store.h"

#include <cstdio>
#include <cstring>

#include "advapi32.h"
#include "mmdevapi_notify.h"

namespace t32posix {
namespace {

const char kAudioRoot[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio";
const char kRenderPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render";
const char kCapturePath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture";
// Put in front of a key name to form an endpoint id. Both prefixes have the same length, which
// ParseEndpointId relies on when it measures only the render one.
const wchar_t kRenderPrefix[] = L"{0.0.0.00000000}.";
const wchar_t kCapturePrefix[] = L"{0.0.1.00000000}.";

// An open key that closes itself.
class CKey {
 public:
  CKey() = default;
  ~CKey() {
    if (m_h) RegCloseKey(m_h);
  }
  CKey(const CKey&) = delete;
  CKey& operator=(const CKey&) = delete;
  // Paths are relative to HKEY_LOCAL_MACHINE. Reads use the KEY_READ default and writers pass
  // KEY_ALL_ACCESS. Each CKey in this file is opened or created only once.
  bool Open(const std::string& path, REGSAM sam = KEY_READ) {
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, sam, &m_h) == ERROR_SUCCESS;
  }
  // Opens the key when it already exists, and otherwise creates it along with any missing parents.
  bool Create(const std::string& path) {
    return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_h, nullptr) ==
           ERROR_SUCCESS;
  }
  HKEY Get() const { return m_h; }

 private:
  HKEY m_h = nullptr;
};

// For eCapture and "{...}" this gives kCapturePath + "\\{...}"; any other flow goes under the
// render path.
std::string KeyPathOf(EDataFlow eFlow, const std::string& strKeyName) {
  return std::string(EndpointRootPath(eFlow)) + "\\" + strKeyName;
}

// Fails for any id that ParseEndpointId rejects, leaving *pstrPath as it was; EndpointScope
// ignores this result and keeps an empty path.
bool KeyPathOfId(LPCWSTR pwszId, std::string* pstrPath) {
  EDataFlow eFlow;
  std::string strKeyName;
  if (!ParseEndpointId(pwszId, &eFlow, &strKeyName)) return false;
  *pstrPath = KeyPathOf(eFlow, strKeyName);
  return true;
}

// True only for an existing REG_DWORD value of exactly four bytes. Callers that have a fallback
// assign it after a false return, so whatever the failed query left in *pdw is not used.
bool ReadDword(HKEY h, const char* pszName, DWORD* pdw) {
  DWORD dwType = 0, cb = sizeof(DWORD);
  return RegQueryValueExA(h, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(pdw), &cb) == ERROR_SUCCESS &&
         dwType == REG_DWORD && cb == sizeof(DWORD);
}

void WriteDword(HKEY h, const char* pszName, DWORD dw) {
  RegSetValueExA(h, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), sizeof(dw));
}

// Queries the size first, then reads. Another process may enlarge the value between the two calls,
// so ERROR_MORE_DATA leaves the new size in cbRead and the read is tried again, up to four times.
// An empty value is read with a null buffer and a size of 0.
bool ReadBinary(HKEY h, const char* pszName, DWORD* pdwType, std::vector<BYTE>* pv) {
  DWORD dwType = 0, cb = 0;
  if (RegQueryValueExA(h, pszName, nullptr, &dwType, nullptr, &cb) != ERROR_SUCCESS) return false;
  for (int attempt = 0; attempt < 4; ++attempt) {
    pv->resize(cb);
    DWORD cbRead = cb;
    LONG status = RegQueryValueExA(h, pszName, nullptr, &dwType, pv->empty() ? nullptr : pv->data(), &cbRead);
    if (status == ERROR_SUCCESS || (pv->empty() && status == ERROR_SUCCESS)) {
      pv->resize(cbRead);
      if (pdwType) *pdwType = dwType;
      return true;
    }
    if (status != ERROR_MORE_DATA) return false;
    cb = cbRead;  // it grew in between
  }
  return false;
}

// Deletes a key with everything below it.
void DeleteTree(const std::string& path) {
  {
    CKey key;
    if (!key.Open(path, KEY_ALL_ACCESS)) return;
    for (;;) {
      char szName[256];
      DWORD cch = sizeof(szName);
      // Always enumerates index 0, because deleting that child moves the next one down to it.
      if (RegEnumKeyExA(key.Get(), 0, szName, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      std::string child = path + "\\" + szName;
      DeleteTree(child);
      CKey check;
      if (check.Open(child)) break;  // could not be deleted: stop rather than loop
    }
  }
  // Runs after the block has closed its handle on the key. A failure here is not returned, and
  // RemoveEndpoint broadcasts the removal either way.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
}

// ScopeValue("Level", 3) gives "Level.3". Part 0 is stored under the endpoint's own key, and
// adapter parts under the adapter's Topology key.
std::string ScopeValue(const char* pszKind, UINT nPart) { return std::string(pszKind) + "." + std::to_string(nPart); }

}  // namespace

// Any flow other than eCapture maps to the render path.
const char* EndpointRootPath(EDataFlow eFlow) { return eFlow == eCapture ? kCapturePath : kRenderPath; }

// Lowercase hex in braces, always 38 characters, which fit the 40-byte buffer with the terminator
// and match the length ParseEndpointId expects after the prefix.
std::string EndpointKeyName(REFGUID guidEndpoint) {
  char sz[40];
  std::snprintf(sz, sizeof(sz), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                static_cast<unsigned>(guidEndpoint.Data1), guidEndpoint.Data2, guidEndpoint.Data3,
                guidEndpoint.Data4[0], guidEndpoint.Data4[1], guidEndpoint.Data4[2], guidEndpoint.Data4[3],
                guidEndpoint.Data4[4], guidEndpoint.Data4[5], guidEndpoint.Data4[6], guidEndpoint.Data4[7]);
  return sz;
}

// Prefix followed by the key name, so ids and key names convert in both directions.
std::wstring EndpointIdOf(EDataFlow eFlow, REFGUID guidEndpoint) {
  std::string name = EndpointKeyName(guidEndpoint);
  std::wstring id = eFlow == eCapture ? kCapturePrefix : kRenderPrefix;
  id.append(name.begin(), name.end());
  return id;
}

// The GUID is parsed and then formatted again by EndpointKeyName, so an id written in uppercase
// hex maps to the same lowercase key as its lowercase form.
bool ParseEndpointId(LPCWSTR pwszId, EDataFlow* peFlow, std::string* pstrKeyName) {
  if (!pwszId) return false;
  size_t cchPrefix = std::wcslen(kRenderPrefix);
  if (std::wcslen(pwszId) != cchPrefix + 38) return false;
  EDataFlow eFlow;
  if (std::wcsncmp(pwszId, kRenderPrefix, cchPrefix) == 0)
    eFlow = eRender;
  else if (std::wcsncmp(pwszId, kCapturePrefix, cchPrefix) == 0)
    eFlow = eCapture;
  else
    return false;
  GUID guid;
  if (FAILED(CLSIDFromString(pwszId + cchPrefix, &guid))) return false;
  *peFlow = eFlow;
  *pstrKeyName = EndpointKeyName(guid);
  return true;
}

// A GUID key name, a comma, then the pid in decimal: pid 14 gives 38 characters, then ",14".
std::string PropertyValueName(REFPROPERTYKEY key) {
  return EndpointKeyName(key.fmtid) + "," + std::to_string(key.pid);
}

// At least 40 characters are needed: the 38-character GUID, the comma at index 38, and at least
// one digit. Anything after the digits makes the name invalid.
bool ParsePropertyValueName(const char* pszName, PROPERTYKEY* pKey) {
  if (!pszName || std::strlen(pszName) < 40 || pszName[38] != ',') return false;
  WCHAR wsz[39];
  // Goes through unsigned char so that bytes above 127 do not sign-extend when widened.
  for (int i = 0; i < 38; ++i) wsz[i] = static_cast<unsigned char>(pszName[i]);
  wsz[38] = 0;
  PROPERTYKEY key;
  if (FAILED(CLSIDFromString(wsz, &key.fmtid))) return false;
  char* end = nullptr;
  unsigned long pid = std::strtoul(pszName + 39, &end, 10);
  if (!end || *end || end == pszName + 39) return false;
  key.pid = static_cast<DWORD>(pid);
  *pKey = key;
  return true;
}

// The records are stored as raw bytes and copied back the same way by ReadAdapterTopology, so
// PartRecord must have the same layout in every process that shares the store.
void PublishAdapterTopology(const std::string& strAdapter, const std::vector<PartRecord>& vParts) {
  CKey key;
  if (!key.Create(std::string(kAudioRoot) + "\\Topology\\" + strAdapter)) return;
  RegSetValueExA(key.Get(), "Parts", 0, REG_BINARY, reinterpret_cast<const BYTE*>(vParts.data()),
                 static_cast<DWORD>(vParts.size() * sizeof(PartRecord)));
}

// Creates the endpoint key and an empty Properties subkey, writes the values, and only then
// broadcasts kEventAdded, so a listener that reads on the event finds them. The adapter name is
// stored narrow with its terminator.
void PublishEndpoint(const EndpointPublication& endpoint) {
  std::wstring id = EndpointIdOf(endpoint.eFlow, endpoint.guidEndpoint);
  CKey key;
  if (!key.Create(KeyPathOf(endpoint.eFlow, EndpointKeyName(endpoint.guidEndpoint)))) return;
  CKey properties;
  properties.Create(KeyPathOf(endpoint.eFlow, EndpointKeyName(endpoint.guidEndpoint)) + "\\Properties");
  WriteDword(key.Get(), "DeviceState", endpoint.dwState);
  RegSetValueExA(key.Get(), "Adapter", 0, REG_SZ, reinterpret_cast<const BYTE*>(endpoint.strAdapter.c_str()),
                 static_cast<DWORD>(endpoint.strAdapter.size() + 1));
  WriteDword(key.Get(), "AdapterConnector", endpoint.nAdapterConnector);
  WriteDword(key.Get(), "ConnectorFlow", endpoint.dwConnectorFlow);
  WriteDword(key.Get(), "VolumePart", endpoint.nVolumePart);
  WriteDword(key.Get(), "MutePart", endpoint.nMutePart);
  mmdev::EndpointEvent event = mmdev::MakeEvent(mmdev::kEventAdded, id.c_str());
  mmdev::BroadcastEndpointEvent(event);
}

// Goes through mmdev::WriteProperty, so a successful write is broadcast like one made through a
// property store, and nothing is written for an endpoint whose key is absent.
void WriteEndpointProperty(EDataFlow eFlow, REFGUID guidEndpoint, REFPROPERTYKEY key, DWORD dwType, const void* pData,
                           DWORD cbData) {
  std::wstring id = EndpointIdOf(eFlow, guidEndpoint);
  mmdev::WriteProperty(id.c_str(), key, dwType, pData, cbData);
}

void SetEndpointState(EDataFlow eFlow, REFGUID guidEndpoint, DWORD dwState) {
  CKey key;
  if (!key.Open(KeyPathOf(eFlow, EndpointKeyName(guidEndpoint)), KEY_ALL_ACCESS)) return;
  DWORD dwOld = 0;
  // An unchanged state sends no event; a missing or malformed DeviceState counts as a change.
  if (ReadDword(key.Get(), "DeviceState", &dwOld) && dwOld == dwState) return;
  WriteDword(key.Get(), "DeviceState", dwState);
  std::wstring id = EndpointIdOf(eFlow, guidEndpoint);
  mmdev::EndpointEvent event = mmdev::MakeEvent(mmdev::kEventStateChanged, id.c_str());
  event.dwState = dwState;
  mmdev::BroadcastEndpointEvent(event);
}

void RemoveEndpoint(EDataFlow eFlow, REFGUID guidEndpoint) {
  std::string path = KeyPathOf(eFlow, EndpointKeyName(guidEndpoint));
  {
    CKey key;
    // Only checks that the key exists, so removing an unknown endpoint deletes nothing and
    // broadcasts nothing.
    if (!key.Open(path)) return;
  }
  DeleteTree(path);
  std::wstring id = EndpointIdOf(eFlow, guidEndpoint);
  mmdev::BroadcastEndpointEvent(mmdev::MakeEvent(mmdev::kEventRemoved, id.c_str()));
}

// Creates the adapter's Topology key when it does not exist yet.
void SetAdapterPresent(const std::string& strAdapter, bool bPresent) {
  CKey key;
  if (key.Create(std::string(kAudioRoot) + "\\Topology\\" + strAdapter)) WriteDword(key.Get(), "Present", bPresent ? 1 : 0);
}

namespace mmdev {

bool AdapterPresent(const std::string& strAdapter) {
  CKey key;
  DWORD dw = 1;
  // A missing key means absent, while a key without a Present value counts as present.
  if (!key.Open(std::string(kAudioRoot) + "\\Topology\\" + strAdapter)) return false;
  if (!ReadDword(key.Get(), "Present", &dw)) return true;
  return dw != 0;
}

// Builds an id from each subkey name and keeps only names that parse as endpoints. The mask is
// tested bitwise, so DEVICE_STATE_ACTIVE | DEVICE_STATE_UNPLUGGED matches an endpoint in either
// state.
std::vector<std::wstring> ListEndpoints(EDataFlow eFlow, DWORD dwStateMask) {
  std::vector<std::wstring> vIds;
  CKey root;
  if (!root.Open(EndpointRootPath(eFlow))) return vIds;
  for (DWORD i = 0;; ++i) {
    char szName[256];
    DWORD cch = sizeof(szName);
    LONG status = RegEnumKeyExA(root.Get(), i, szName, &cch, nullptr, nullptr, nullptr, nullptr);
    // The name did not fit in 256 bytes, so it cannot be a 38-character endpoint key and is
    // skipped.
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) break;
    std::wstring id = eFlow == eCapture ? kCapturePrefix : kRenderPrefix;
    for (const char* p = szName; *p; ++p) id.push_back(static_cast<unsigned char>(*p));
    EDataFlow eParsed;
    std::string strKeyName;
    if (!ParseEndpointId(id.c_str(), &eParsed, &strKeyName)) continue;  // a key that is no endpoint
    DWORD dwState = 0;
    if (EndpointState(id.c_str(), &dwState) && (dwState & dwStateMask)) vIds.push_back(id);
  }
  return vIds;
}

// True whenever the key exists, whatever its DeviceState.
bool EndpointExists(LPCWSTR pwszId) {
  std::string path;
  CKey key;
  return KeyPathOfId(pwszId, &path) && key.Open(path);
}

bool EndpointState(LPCWSTR pwszId, DWORD* pdwState) {
  std::string path;
  CKey key;
  if (!KeyPathOfId(pwszId, &path) || !key.Open(path)) return false;
  // A missing state is reported as DEVICE_STATE_NOTPRESENT while the function still returns true.
  if (!ReadDword(key.Get(), "DeviceState", pdwState)) *pdwState = DEVICE_STATE_NOTPRESENT;
  return true;
}

bool ReadEndpointLinks(LPCWSTR pwszId, EndpointPublication* pEndpoint) {
  std::string path, strKeyName;
  CKey key;
  // Each missing value gets a default: state NOTPRESENT, an empty adapter, connector and parts 0,
  // and ConnectorFlow Out for capture and In for render.
  if (!ParseEndpointId(pwszId, &pEndpoint->eFlow, &strKeyName) || !KeyPathOfId(pwszId, &path) || !key.Open(path))
    return false;
  WCHAR wszGuid[39];
  // strKeyName comes from EndpointKeyName, so it always has 38 characters.
  for (int i = 0; i < 38; ++i) wszGuid[i] = static_cast<unsigned char>(strKeyName[i]);
  wszGuid[38] = 0;
  CLSIDFromString(wszGuid, &pEndpoint->guidEndpoint);
  if (!ReadDword(key.Get(), "DeviceState", &pEndpoint->dwState)) pEndpoint->dwState = DEVICE_STATE_NOTPRESENT;
  char szAdapter[128];
  // One byte is held back so that szAdapter[cb] stays in the buffer. A longer name fails the query
  // and is reported as empty.
  DWORD cb = sizeof(szAdapter) - 1, dwType = 0;
  if (RegQueryValueExA(key.Get(), "Adapter", nullptr, &dwType, reinterpret_cast<BYTE*>(szAdapter), &cb) ==
          ERROR_SUCCESS &&
      dwType == REG_SZ) {
    szAdapter[cb] = 0;
    pEndpoint->strAdapter = szAdapter;
  } else {
    pEndpoint->strAdapter.clear();
  }
  if (!ReadDword(key.Get(), "AdapterConnector", &pEndpoint->nAdapterConnector)) pEndpoint->nAdapterConnector = 0;
  if (!ReadDword(key.Get(), "ConnectorFlow", &pEndpoint->dwConnectorFlow))
    pEndpoint->dwConnectorFlow = pEndpoint->eFlow == eCapture ? Out : In;
  if (!ReadDword(key.Get(), "VolumePart", &pEndpoint->nVolumePart)) pEndpoint->nVolumePart = 0;
  if (!ReadDword(key.Get(), "MutePart", &pEndpoint->nMutePart)) pEndpoint->nMutePart = 0;
  return true;
}

// Gives ERROR_NOT_FOUND for an id that does not parse, and ERROR_FILE_NOT_FOUND for a missing
// Properties key or value.
LONG ReadProperty(LPCWSTR pwszId, REFPROPERTYKEY key, DWORD* pdwType, std::vector<BYTE>* pvbData) {
  std::string path;
  if (!KeyPathOfId(pwszId, &path)) return ERROR_NOT_FOUND;
  CKey properties;
  if (!properties.Open(path + "\\Properties")) return ERROR_FILE_NOT_FOUND;
  std::string name = PropertyValueName(key);
  // Text goes through the W form, so that the caller gets WCHARs whatever their size.
  DWORD dwType = 0, cb = 0;
  if (RegQueryValueExA(properties.Get(), name.c_str(), nullptr, &dwType, nullptr, &cb) != ERROR_SUCCESS)
    return ERROR_FILE_NOT_FOUND;
  // ReadBinary is not limited to REG_BINARY: REG_DWORD and any other non-text type are read
  // through it too.
  if (dwType != REG_SZ) return ReadBinary(properties.Get(), name.c_str(), pdwType, pvbData) ? ERROR_SUCCESS
                                                                                             : ERROR_FILE_NOT_FOUND;
  std::wstring wname(name.begin(), name.end());
  // Each attempt asks for the size again, since another process may rewrite the value between the
  // size query and the read.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD cbW = 0;
    if (RegQueryValueExW(properties.Get(), wname.c_str(), nullptr, &dwType, nullptr, &cbW) != ERROR_SUCCESS)
      return ERROR_FILE_NOT_FOUND;
    pvbData->resize(cbW);
    LONG status =
        RegQueryValueExW(properties.Get(), wname.c_str(), nullptr, &dwType, pvbData->data(), &cbW);
    if (status == ERROR_SUCCESS) {
      pvbData->resize(cbW);
      *pdwType = dwType;
      return ERROR_SUCCESS;
    }
    if (status != ERROR_MORE_DATA) return status;
  }
  return ERROR_MORE_DATA;
}

LONG WriteProperty(LPCWSTR pwszId, REFPROPERTYKEY key, DWORD dwType, const void* pData, DWORD cbData) {
  std::string path;
  if (!KeyPathOfId(pwszId, &path)) return ERROR_NOT_FOUND;
  {
    CKey endpoint;
    // Checked before the Create below, which would otherwise bring back the whole path of an
    // endpoint that has been removed.
    if (!endpoint.Open(path)) return ERROR_NOT_FOUND;
  }
  CKey properties;
  if (!properties.Create(path + "\\Properties")) return ERROR_CANTWRITE;
  std::string name = PropertyValueName(key);
  std::wstring wname(name.begin(), name.end());
  LONG status = RegSetValueExW(properties.Get(), wname.c_str(), 0, dwType, static_cast<const BYTE*>(pData), cbData);
  // The event is broadcast only after a successful write.
  if (status == ERROR_SUCCESS) {
    EndpointEvent event = MakeEvent(kEventPropertyChanged, pwszId);
    event.key = key;
    BroadcastEndpointEvent(event);
  }
  return status;
}

LONG ListProperties(LPCWSTR pwszId, std::vector<PROPERTYKEY>* pvKeys) {
  pvKeys->clear();
  std::string path;
  if (!KeyPathOfId(pwszId, &path)) return ERROR_NOT_FOUND;
  CKey properties;
  // An endpoint without a Properties key has no properties, which is still a success.
  if (!properties.Open(path + "\\Properties")) return ERROR_SUCCESS;
  for (DWORD i = 0;; ++i) {
    char szName[256];
    DWORD cch = sizeof(szName);
    LONG status = RegEnumValueA(properties.Get(), i, szName, &cch, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) break;
    PROPERTYKEY key;
    // Values whose names do not parse as property keys are skipped, as are names that do not fit
    // in 256 bytes.
    if (ParsePropertyValueName(szName, &key)) pvKeys->push_back(key);
  }
  return ERROR_SUCCESS;
}

bool ReadAdapterTopology(const std::string& strAdapter, std::vector<PartRecord>* pvParts) {
  pvParts->clear();
  if (strAdapter.empty()) return false;
  CKey key;
  if (!key.Open(std::string(kAudioRoot) + "\\Topology\\" + strAdapter)) return false;
  std::vector<BYTE> vb;
  DWORD dwType = 0;
  if (!ReadBinary(key.Get(), "Parts", &dwType, &vb) || dwType != REG_BINARY) return false;
  // Trailing bytes that do not make a whole record are dropped: two and a half records' worth give
  // 2.
  size_t n = vb.size() / sizeof(PartRecord);
  pvParts->resize(n);
  if (n) std::memcpy(pvParts->data(), vb.data(), n * sizeof(PartRecord));
  for (PartRecord& part : *pvParts) {  // whatever the store holds, keep the counts in bounds
    if (part.nIncoming > kMaxPartLinks) part.nIncoming = kMaxPartLinks;
    if (part.nChannels > kMaxPartChannels) part.nChannels = kMaxPartChannels;
    part.szName[sizeof(part.szName) - 1] = 0;
  }
  // An empty parts list counts as a failure.
  return n > 0;
}

ControlScope AdapterScope(const std::string& strAdapter, UINT nPart) {
  ControlScope scope;
  scope.strKeyPath = std::string(kAudioRoot) + "\\Topology\\" + strAdapter;
  scope.nPart = nPart;
  return scope;
}

// For an id that does not parse the path stays empty, so every read or write through this scope
// fails to open its key.
ControlScope EndpointScope(LPCWSTR pwszId) {
  ControlScope scope;
  KeyPathOfId(pwszId, &scope.strKeyPath);
  scope.nPart = 0;
  return scope;
}

bool ReadLevels(const ControlScope& scope, UINT nChannels, float fInitialDb, float* afLevels) {
  // Defaults are set first: with two floats stored and nChannels 4, channels 2 and 3 keep
  // fInitialDb. False only when the key is missing, and afLevels is filled with the default even
  // then.
  for (UINT i = 0; i < nChannels; ++i) afLevels[i] = fInitialDb;
  CKey key;
  if (!key.Open(scope.strKeyPath)) return false;
  std::vector<BYTE> vb;
  DWORD dwType = 0;
  if (ReadBinary(key.Get(), ScopeValue("Level", scope.nPart).c_str(), &dwType, &vb) && dwType == REG_BINARY) {
    size_t n = vb.size() / sizeof(float);
    if (n > nChannels) n = nChannels;
    std::memcpy(afLevels, vb.data(), n * sizeof(float));
  }
  return true;
}

LONG WriteLevels(const ControlScope& scope, const float* afLevels, UINT nChannels) {
  CKey key;
  // Opens without creating, so the scope's key must already exist. Nothing is broadcast here.
  if (!key.Open(scope.strKeyPath, KEY_ALL_ACCESS)) return ERROR_FILE_NOT_FOUND;
  return RegSetValueExA(key.Get(), ScopeValue("Level", scope.nPart).c_str(), 0, REG_BINARY,
                        reinterpret_cast<const BYTE*>(afLevels), nChannels * sizeof(float));
}

BOOL ReadMute(const ControlScope& scope) {
  CKey key;
  DWORD dw = 0;
  // Any failure, a missing key included, reads as not muted.
  if (!key.Open(scope.strKeyPath) || !ReadDword(key.Get(), ScopeValue("Mute", scope.nPart).c_str(), &dw)) return FALSE;
  return dw ? TRUE : FALSE;
}

LONG WriteMute(const ControlScope& scope, BOOL bMuted) {
  CKey key;
  if (!key.Open(scope.strKeyPath, KEY_ALL_ACCESS)) return ERROR_FILE_NOT_FOUND;
  DWORD dw = bMuted ? 1 : 0;
  return RegSetValueExA(key.Get(), ScopeValue("Mute", scope.nPart).c_str(), 0, REG_DWORD,
                        reinterpret_cast<const BYTE*>(&dw), sizeof(dw));
}

UINT ReadSelection(const ControlScope& scope, UINT nDefault) {
  CKey key;
  DWORD dw = 0;
  // Falls back to nDefault when the key or a valid DWORD value is missing.
  if (!key.Open(scope.strKeyPath) || !ReadDword(key.Get(), ScopeValue("Select", scope.nPart).c_str(), &dw))
    return nDefault;
  return dw;
}

LONG WriteSelection(const ControlScope& scope, UINT nSelection) {
  CKey key;
  if (!key.Open(scope.strKeyPath, KEY_ALL_ACCESS)) return ERROR_FILE_NOT_FOUND;
  DWORD dw = nSelection;
  return RegSetValueExA(key.Get(), ScopeValue("Select", scope.nPart).c_str(), 0, REG_DWORD,
                        reinterpret_cast<const BYTE*>(&dw), sizeof(dw));
}

}  // namespace mmdev
}  // namespace t32posix
