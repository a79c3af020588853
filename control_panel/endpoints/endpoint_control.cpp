// EndpointControl: construction, Init, Reset and the search of one direction.
#include "control_panel/endpoints/endpoint_control.h"

#include <cwchar>
#include <new>

#include "control_panel/endpoints/endpoint_keys.h"

namespace {

// Text that ReadText and ReadEndpointId write into the output when the device cannot be fetched
// from the collection.
const WCHAR kDeviceNotAvailable[] = L"<Device not available>";

// Upper-cases ASCII a to z in place and leaves other characters alone, so the pattern match in
// EnumerateDirection ignores case.
void UpperCase(WCHAR* pwsz) {
  for (; *pwsz; ++pwsz)
    if (*pwsz >= L'a' && *pwsz <= L'z') *pwsz = static_cast<WCHAR>(*pwsz - L'a' + L'A');
}

}  // namespace

// Detection that fails leaves the defaults: class 4 and a 32-bit system.
EndpointControl::EndpointControl(HWND hWnd)
    : m_hWnd(hWnd), m_wVendorId(0), m_wProductId(0), m_nOsClass(4), m_nIs32BitOs(1), m_pPlayer(NULL),
      m_bInitialised(FALSE) {
  int nOsClass = 4, nIs32BitOs = 1;
  if (SUCCEEDED(GetOsClass(&nOsClass, &nIs32BitOs))) {
    m_nOsClass = nOsClass;
    m_nIs32BitOs = nIs32BitOs;
  }
  // A failed allocation leaves m_pPlayer NULL; each method here that uses it checks for that,
  // directly or through Collection, before using it.
  m_pPlayer = new (std::nothrow) Player(hWnd);
  ZeroMemory(m_aRecords, sizeof(m_aRecords));
  ZeroMemory(m_anCount, sizeof(m_anCount));
}

// Reset runs first because it unregisters the callbacks and releases the volume interfaces held
// inside the player, which must still exist then.
EndpointControl::~EndpointControl() {
  Reset();
  if (m_pPlayer != NULL) m_pPlayer->Release();
  m_pPlayer = NULL;
}

// Builds a hardware-ID pattern for one USB interface and searches both directions for it. Once
// initialised, a later call returns S_OK at once and leaves the three outputs as the caller passed
// them. Example: vendor 0x1A2B, product 0x000C and interface 2 give VID_1A2B&PID_000C&MI_02.
HRESULT EndpointControl::Init(WORD wVendorId, WORD wProductId, WORD wInterfaceNumber, BOOL* pbRenderFound,
                              BOOL* pbCaptureFound, BOOL* pbAsioAvailable) {
  if (pbRenderFound == NULL || pbCaptureFound == NULL || pbAsioAvailable == NULL) return E_FAIL;
  if (m_bInitialised) return S_OK;
  *pbRenderFound = 0;
  *pbCaptureFound = 0;
  *pbAsioAvailable = 0;
  // Without Core Audio there is nothing to enumerate: only the ASIO page applies.
  if (m_nOsClass < 2 || m_nOsClass > 6) {
    *pbAsioAvailable = 1;
    m_bInitialised = TRUE;
    return S_OK;
  }
  m_wVendorId = wVendorId;
  m_wProductId = wProductId;
  // Reset drops records, interfaces and registrations from an earlier search and sets
  // m_bInitialised to FALSE, which only the success paths below set back.
  Reset();
  WCHAR wszPattern[kEndpointTextChars];
  std::swprintf(wszPattern, kEndpointTextChars, L"VID_%04X&PID_%04X&MI_%02X", wVendorId, wProductId,
                wInterfaceNumber);
  if (SUCCEEDED(EnumerateDirection(0, wszPattern))) *pbRenderFound = 1;
  if (SUCCEEDED(EnumerateDirection(1, wszPattern))) *pbCaptureFound = 1;
  // ASIO is offered only with a render endpoint; capture alone still succeeds. With neither,
  // E_FAIL keeps m_bInitialised FALSE, so the next call searches again.
  if (*pbRenderFound) {
    *pbAsioAvailable = 1;
    m_bInitialised = TRUE;
    return S_OK;
  }
  if (*pbCaptureFound) {
    m_bInitialised = TRUE;
    return S_OK;
  }
  return E_FAIL;
}

// Releases each kept record's parts, then unregisters and releases both endpoint-volume interfaces
// under the player's lock, the lock RegisterVolumeNotifications takes while filling them.
void EndpointControl::Reset() {
  m_bInitialised = FALSE;
  for (int nDirection = 0; nDirection < kEndpointDirections; ++nDirection)
    for (int i = 0; i < m_anCount[nDirection]; ++i) ReleaseRecordInterfaces(&m_aRecords[nDirection][i]);
  if (m_pPlayer != NULL) {
    EnterCriticalSection(&m_pPlayer->m_csLock);
    IAudioEndpointVolume** appVolume[kEndpointDirections] = {&m_pPlayer->m_pRenderEndpointVolume,
                                                             &m_pPlayer->m_pCaptureEndpointVolume};
    BOOL* apbRegistered[kEndpointDirections] = {&m_pPlayer->m_bRenderVolumeCallbackRegistered,
                                                &m_pPlayer->m_bCaptureVolumeCallbackRegistered};
    for (int nDirection = 0; nDirection < kEndpointDirections; ++nDirection) {
      IAudioEndpointVolume*& pVolume = *appVolume[nDirection];
      // Unregistering needs the interface, so it comes before the release; the flag is cleared
      // even when nothing was registered.
      if (*apbRegistered[nDirection] && pVolume != NULL)
        pVolume->UnregisterControlChangeNotify(static_cast<IAudioEndpointVolumeCallback*>(m_pPlayer));
      *apbRegistered[nDirection] = FALSE;
      if (pVolume != NULL) pVolume->Release();
      pVolume = NULL;
    }
    LeaveCriticalSection(&m_pPlayer->m_csLock);
  }
  // The records are zeroed only after the counts above have been used to release their interfaces.
  ZeroMemory(m_aRecords, sizeof(m_aRecords));
  ZeroMemory(m_anCount, sizeof(m_anCount));
}

// Each pointer is nulled after its release, so a second call on the same record releases nothing
// again.
void EndpointControl::ReleaseRecordInterfaces(EndpointRecord* pRecord) {
  for (int k = 0; k < kEndpointControls; ++k) {
    if (pRecord->m_apVolumeParts[k] != NULL) pRecord->m_apVolumeParts[k]->Release();
    if (pRecord->m_apMuteParts[k] != NULL) pRecord->m_apMuteParts[k]->Release();
    pRecord->m_apVolumeParts[k] = NULL;
    pRecord->m_apMuteParts[k] = NULL;
  }
  if (pRecord->m_pInputSelector != NULL) pRecord->m_pInputSelector->Release();
  pRecord->m_pInputSelector = NULL;
}

// Returns the player's current collection without adding a reference; the caller must not release
// it, and EnumerateDirection replaces it for that direction.
IMMDeviceCollection* EndpointControl::Collection(int nDirection) const {
  if (m_pPlayer == NULL) return NULL;
  return nDirection == 0 ? m_pPlayer->m_pRenderCollection : m_pPlayer->m_pCaptureCollection;
}

// Fills the direction's records with the active endpoints whose hardware path contains the
// pattern. Only eight records exist per direction: matching endpoints past the eighth are
// left out (not walked, not registered), so the first eight in the system's order count.
HRESULT EndpointControl::EnumerateDirection(int nDirection, const WCHAR* pwszPattern) {
  if (m_pPlayer == NULL || pwszPattern == NULL || m_pPlayer->m_pEnumerator == NULL) return E_FAIL;
  IMMDeviceCollection*& pCollection =
      nDirection == 0 ? m_pPlayer->m_pRenderCollection : m_pPlayer->m_pCaptureCollection;
  // Any earlier collection is released and replaced, so device indexes stored from here on refer
  // to the new one.
  if (pCollection != NULL) pCollection->Release();
  pCollection = NULL;
  if (FAILED(m_pPlayer->m_pEnumerator->EnumAudioEndpoints(nDirection == 0 ? eRender : eCapture, DEVICE_STATE_ACTIVE,
                                                         &pCollection)))
    pCollection = NULL;
  UINT n = 0;
  // A failed enumeration or count gives zero devices, so the loop is skipped and the method
  // returns E_FAIL.
  if (pCollection == NULL || FAILED(pCollection->GetCount(&n))) n = 0;
  // The count restarts without releasing the slots; Init calls Reset first, so the slots being
  // overwritten hold no interfaces.
  m_anCount[nDirection] = 0;

  WCHAR wszPattern[kEndpointTextChars];
  std::wcsncpy(wszPattern, pwszPattern, kEndpointTextChars - 1);
  wszPattern[kEndpointTextChars - 1] = 0;
  UpperCase(wszPattern);

  for (UINT i = 0; i < n; ++i) {
    WCHAR wszPath[kEndpointTextChars] = {0};
    ReadText(nDirection, static_cast<int>(i), endpoint_keys::kHardwarePath, wszPath, kEndpointTextChars);
    UpperCase(wszPath);
    // The match is tested before the count, so the walk stops at the ninth matching endpoint, not
    // at the ninth endpoint overall.
    if (std::wcsstr(wszPath, wszPattern) == NULL) continue;
    if (m_anCount[nDirection] >= kEndpointRecords) break;

    EndpointRecord* pRecord = &m_aRecords[nDirection][m_anCount[nDirection]];
    // The slot is zeroed first because it may still hold data from an earlier search.
    ZeroMemory(pRecord, sizeof(*pRecord));
    pRecord->m_nDeviceIndex = static_cast<int>(i);
    ReadEndpointId(nDirection, pRecord->m_nDeviceIndex, pRecord->m_wszEndpointId, kEndpointTextChars);
    ReadText(nDirection, pRecord->m_nDeviceIndex, endpoint_keys::kFriendlyName, pRecord->m_wszFriendlyName,
             kEndpointTextChars);
    ReadText(nDirection, pRecord->m_nDeviceIndex, endpoint_keys::kDeviceDesc, pRecord->m_wszDescription,
             kEndpointTextChars);
    // Speaker counts stay 0 from the zeroing when the property is missing or not a VT_UI4 value.
    ReadNumber(nDirection, pRecord->m_nDeviceIndex, endpoint_keys::kPhysicalSpeakers, &pRecord->m_dwPhysicalSpeakers);
    ReadNumber(nDirection, pRecord->m_nDeviceIndex, endpoint_keys::kFullRangeSpeakers,
               &pRecord->m_dwFullRangeSpeakers);
    // A fragment of a format (shorter than a WAVEFORMATEX) is not kept.
    ULONG cbFormat = 0;
    // A missing or mistyped blob leaves cbFormat 0, so it is wiped too; a 16-byte blob is copied
    // and then wiped, being under the 18 bytes of a WAVEFORMATEX.
    ReadBlob(nDirection, pRecord->m_nDeviceIndex, endpoint_keys::kDeviceFormat, pRecord->m_abFormat,
             kEndpointFormatBytes, &cbFormat);
    if (cbFormat < sizeof(WAVEFORMATEX)) ZeroMemory(pRecord->m_abFormat, sizeof(pRecord->m_abFormat));

    IMMDevice* pDevice = NULL;
    HRESULT hr = pCollection->Item(i, &pDevice);
    // The topology walk needs the fetched device; the device reference is dropped whether or not
    // the walk succeeded.
    if (SUCCEEDED(hr))
      hr = nDirection == 0 ? WalkRenderTopology(pDevice, pRecord) : WalkCaptureTopology(pDevice, pRecord);
    if (pDevice != NULL) pDevice->Release();
    // A failed walk releases whatever parts it acquired and wipes the slot without advancing the
    // count, so the next match reuses the slot.
    if (FAILED(hr)) {
      ReleaseRecordInterfaces(pRecord);
      ZeroMemory(pRecord, sizeof(*pRecord));
      continue;
    }
    ReadControls(pRecord);
    // Render tries to register only for its first kept record; capture tries for every kept record
    // with a Line connector.
    if ((nDirection == 0 && m_anCount[0] == 0) ||
        (nDirection == 1 && IsEqualGUID(pRecord->m_guidConnectorSubtype, KSNODETYPE_LINE_CONNECTOR)))
      RegisterVolumeNotifications(nDirection, static_cast<int>(i));
    ++m_anCount[nDirection];
  }
  return m_anCount[nDirection] >= 1 ? S_OK : E_FAIL;
}

// Channel ranges and levels of each volume control, and each mute control's state, as
// they are at discovery.
void EndpointControl::ReadControls(EndpointRecord* pRecord) {
  // Channels are read from 0 and stop at the first whose range or level fails, so the count covers
  // only the leading readable channels; a missing volume part gives 0.
  for (int k = 0; k < kEndpointControls; ++k) {
    pRecord->m_anChannelCount[k] = 0;
    for (int c = 0; c < kEndpointChannels && pRecord->m_apVolumeParts[k] != NULL; ++c) {
      IAudioVolumeLevel* pVolume = pRecord->m_apVolumeParts[k];
      if (FAILED(pVolume->GetLevelRange(c, &pRecord->m_afMinDb[k][c], &pRecord->m_afMaxDb[k][c],
                                        &pRecord->m_afStepDb[k][c])) ||
          FAILED(pVolume->GetLevel(c, &pRecord->m_afLevelDb[k][c])))
        break;
      pRecord->m_afLevelDbAtDiscovery[k][c] = pRecord->m_afLevelDb[k][c];
      ++pRecord->m_anChannelCount[k];
    }
    if (pRecord->m_apMuteParts[k] != NULL) pRecord->m_apMuteParts[k]->GetMute(&pRecord->m_abMuteAtDiscovery[k]);
  }
}

// One endpoint-volume slot exists per direction. The render slot takes the first render
// endpoint. The device is expected to have one Line-In endpoint; when a second one
// matches, the first keeps the slot and the second is not registered, so notifications
// keep coming from the endpoint registered first.
void EndpointControl::RegisterVolumeNotifications(int nDirection, int nIndex) {
  // The device is fetched before the lock is taken; only the activation and the registration run
  // under it.
  IMMDeviceCollection* pCollection = Collection(nDirection);
  if (pCollection == NULL) return;
  IMMDevice* pDevice = NULL;
  if (FAILED(pCollection->Item(static_cast<UINT>(nIndex), &pDevice))) return;
  EnterCriticalSection(&m_pPlayer->m_csLock);
  IAudioEndpointVolume*& pVolume =
      nDirection == 0 ? m_pPlayer->m_pRenderEndpointVolume : m_pPlayer->m_pCaptureEndpointVolume;
  BOOL& bRegistered =
      nDirection == 0 ? m_pPlayer->m_bRenderVolumeCallbackRegistered : m_pPlayer->m_bCaptureVolumeCallbackRegistered;
  // An interface already in the slot is kept. The flag takes the registration's own result, so a
  // failed registration still leaves the activated interface in the slot for Reset to release.
  if (pVolume == NULL &&
      SUCCEEDED(pDevice->Activate(IID_IAudioEndpointVolume, CLSCTX_INPROC_SERVER, NULL,
                                  reinterpret_cast<void**>(&pVolume))) &&
      pVolume != NULL)
    bRegistered =
        SUCCEEDED(pVolume->RegisterControlChangeNotify(static_cast<IAudioEndpointVolumeCallback*>(m_pPlayer)));
  LeaveCriticalSection(&m_pPlayer->m_csLock);
  pDevice->Release();
}

// ---- property access ----

HRESULT EndpointControl::ReadText(int nDirection, int nDeviceIndex, REFPROPERTYKEY key, WCHAR* pwszOut, int cchOut) {
  // A device that cannot be fetched gets the not-available text; a value that is missing or not a
  // wide string leaves the buffer as it was, and the store's result is returned.
  IMMDeviceCollection* pCollection = Collection(nDirection);
  IMMDevice* pDevice = NULL;
  HRESULT hr = pCollection != NULL ? pCollection->Item(static_cast<UINT>(nDeviceIndex), &pDevice) : E_FAIL;
  if (FAILED(hr)) {
    std::wcsncpy(pwszOut, kDeviceNotAvailable, cchOut - 1);
    pwszOut[cchOut - 1] = 0;
    return hr;
  }
  IPropertyStore* pStore = NULL;
  hr = pDevice->OpenPropertyStore(STGM_READ, &pStore);
  if (SUCCEEDED(hr)) {
    PROPVARIANT pv;
    PropVariantInit(&pv);
    hr = pStore->GetValue(key, &pv);
    // Longer text is cut at cchOut - 1 characters, with the terminator set in the last slot.
    if (SUCCEEDED(hr) && pv.vt == VT_LPWSTR && pv.pwszVal != NULL) {
      std::wcsncpy(pwszOut, pv.pwszVal, cchOut - 1);
      pwszOut[cchOut - 1] = 0;
    }
    PropVariantClear(&pv);
    pStore->Release();
  }
  pDevice->Release();
  return hr;
}

// Writes the output only for a VT_UI4 value; a value of another type still returns the store's
// success, so callers set a default first.
HRESULT EndpointControl::ReadNumber(int nDirection, int nDeviceIndex, REFPROPERTYKEY key, DWORD* pdwOut) {
  IMMDeviceCollection* pCollection = Collection(nDirection);
  IMMDevice* pDevice = NULL;
  HRESULT hr = pCollection != NULL ? pCollection->Item(static_cast<UINT>(nDeviceIndex), &pDevice) : E_FAIL;
  if (FAILED(hr)) return hr;
  IPropertyStore* pStore = NULL;
  hr = pDevice->OpenPropertyStore(STGM_READ, &pStore);
  if (SUCCEEDED(hr)) {
    PROPVARIANT pv;
    PropVariantInit(&pv);
    hr = pStore->GetValue(key, &pv);
    if (SUCCEEDED(hr) && pv.vt == VT_UI4) *pdwOut = pv.ulVal;
    PropVariantClear(&pv);
    pStore->Release();
  }
  pDevice->Release();
  return hr;
}

// Copies at most cbOut bytes of a blob. A value of another type leaves the destination
// untouched and is reported as HRESULT_FROM_WIN32(ERROR_INVALID_DATA), so that a missing
// or mistyped format is never taken for one.
HRESULT EndpointControl::ReadBlob(int nDirection, int nDeviceIndex, REFPROPERTYKEY key, BYTE* pbOut, ULONG cbOut,
                                  ULONG* pcbRead) {
  if (pcbRead != NULL) *pcbRead = 0;
  IMMDeviceCollection* pCollection = Collection(nDirection);
  IMMDevice* pDevice = NULL;
  HRESULT hr = pCollection != NULL ? pCollection->Item(static_cast<UINT>(nDeviceIndex), &pDevice) : E_FAIL;
  if (FAILED(hr)) return hr;
  IPropertyStore* pStore = NULL;
  hr = pDevice->OpenPropertyStore(STGM_READ, &pStore);
  if (SUCCEEDED(hr)) {
    PROPVARIANT pv;
    PropVariantInit(&pv);
    hr = pStore->GetValue(key, &pv);
    if (SUCCEEDED(hr)) {
      // An empty blob with a NULL data pointer counts as zero bytes read, not as invalid data.
      if (pv.vt == VT_BLOB && (pv.blob.pBlobData != NULL || pv.blob.cbSize == 0)) {
        // Example: a 60-byte blob read into a 40-byte buffer copies 40 bytes and reports 40.
        ULONG cb = pv.blob.cbSize < cbOut ? pv.blob.cbSize : cbOut;
        if (cb != 0) CopyMemory(pbOut, pv.blob.pBlobData, cb);
        if (pcbRead != NULL) *pcbRead = cb;
      } else {
        hr = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
      }
    }
    PropVariantClear(&pv);
    pStore->Release();
  }
  pDevice->Release();
  return hr;
}

// Writes the same fallback text as ReadText when the device cannot be fetched; the ID from GetId
// is freed in both outcomes, since CoTaskMemFree accepts NULL.
HRESULT EndpointControl::ReadEndpointId(int nDirection, int nDeviceIndex, WCHAR* pwszOut, int cchOut) {
  IMMDeviceCollection* pCollection = Collection(nDirection);
  IMMDevice* pDevice = NULL;
  HRESULT hr = pCollection != NULL ? pCollection->Item(static_cast<UINT>(nDeviceIndex), &pDevice) : E_FAIL;
  if (FAILED(hr)) {
    std::wcsncpy(pwszOut, kDeviceNotAvailable, cchOut - 1);
    pwszOut[cchOut - 1] = 0;
    return hr;
  }
  LPWSTR pwszId = NULL;
  hr = pDevice->GetId(&pwszId);
  if (SUCCEEDED(hr) && pwszId != NULL) {
    std::wcsncpy(pwszOut, pwszId, cchOut - 1);
    pwszOut[cchOut - 1] = 0;
  }
  CoTaskMemFree(pwszId);
  pDevice->Release();
  return hr;
}

// Writes a 40-byte format as a blob that points at the caller's buffer; the blob is
// detached before the value is cleared, so the buffer is never freed. No Commit follows.
HRESULT EndpointControl::WriteFormat(int nDirection, int nDeviceIndex, REFPROPERTYKEY key, BYTE* pbFormat) {
  IMMDeviceCollection* pCollection = Collection(nDirection);
  IMMDevice* pDevice = NULL;
  HRESULT hr = pCollection != NULL ? pCollection->Item(static_cast<UINT>(nDeviceIndex), &pDevice) : E_FAIL;
  if (FAILED(hr)) return hr;
  IPropertyStore* pStore = NULL;
  // The store is opened for writing, and the caller's buffer must hold at least
  // kEndpointFormatBytes bytes, since that many are handed to SetValue.
  hr = pDevice->OpenPropertyStore(STGM_READWRITE, &pStore);
  if (SUCCEEDED(hr)) {
    PROPVARIANT pv;
    PropVariantInit(&pv);
    pv.vt = VT_BLOB;
    pv.blob.cbSize = kEndpointFormatBytes;
    pv.blob.pBlobData = pbFormat;
    hr = pStore->SetValue(key, pv);
    pv.blob.cbSize = 0;
    pv.blob.pBlobData = NULL;
    PropVariantClear(&pv);
    pStore->Release();
  }
  pDevice->Release();
  return hr;
}
