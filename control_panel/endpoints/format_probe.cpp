// The hardware id match and the device format probe through the KS layer.
#include <cstring>

#include "control_panel/endpoints/endpoint_control.h"
#include "kslib/kslib.h"

namespace {

// Four hexadecimal digits; false when fewer follow or one is not a digit.
bool ParseHex4(const char* psz, WORD* pw) {
  // Each digit shifts the total left one hex place, so "04D8" builds 0x0, 0x4, 0x4D, 0x4D8. Only
  // uppercase letters pass, which is why MatchHardwareId uppercases the path first. A terminating
  // null is not a digit, so a short string fails at the null and is not read past it.
  WORD w = 0;
  for (int i = 0; i < 4; ++i) {
    char c = psz[i];
    int n;
    if (c >= '0' && c <= '9')
      n = c - '0';
    else if (c >= 'A' && c <= 'F')
      n = c - 'A' + 10;
    else
      return false;
    w = static_cast<WORD>((w << 4) | n);
  }
  *pw = w;
  return true;
}

}  // namespace

HRESULT EndpointControl::MatchHardwareId(const char* pszDevicePath, WORD wVendorId, WORD wProductId) {
  if (pszDevicePath == NULL) return E_FAIL;
  char szPath[MAX_PATH + 1];
  size_t n = 0;
  // At most MAX_PATH characters are copied and uppercased. An id that lies beyond them in a longer
  // path is not found.
  for (; n < MAX_PATH && pszDevicePath[n]; ++n) {
    char c = pszDevicePath[n];
    szPath[n] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  szPath[n] = 0;
  // strstr takes the first occurrence of each tag. "MI_" only has to be present; the interface
  // number after it is never compared.
  const char* pszVid = std::strstr(szPath, "VID_");
  const char* pszPid = std::strstr(szPath, "PID_");
  if (pszVid == NULL || pszPid == NULL || std::strstr(szPath, "MI_") == NULL) return E_FAIL;
  WORD wVid = 0, wPid = 0;
  // Fails unless exactly four hex digits follow each tag. For example, "VID_12G4" stops at 'G'.
  if (!ParseHex4(pszVid + 4, &wVid) || !ParseHex4(pszPid + 4, &wPid)) return E_FAIL;
  return (wVid == wVendorId && wPid == wProductId) ? S_OK : E_FAIL;
}

namespace {

const DWORD kProbeBits[] = {32, 24, 16};
const DWORD kProbeRates[] = {384000, 352800, 192000, 176400, 96000, 88200, 48000, 44100, 32000};

template <class TFilter>
void ProbeFilter(TFilter* pFilter, DWORD* pdwRateMask, DWORD* pdwBitsMask) {
  WAVEFORMATEX wfx;
  ZeroMemory(&wfx, sizeof(wfx));
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  // wfx starts zeroed, so the bit-depth checks run with a rate of 0. The rate checks then run with
  // wBitsPerSample left at 16 from the last bit-depth pass, and with nChannels still 0.
  for (int i = 0; i < 3; ++i) {
    wfx.wBitsPerSample = static_cast<WORD>(kProbeBits[i]);
    // Found bits are ORed into the masks, so they rely on ProbeDeviceFormats zeroing them first.
    if (pFilter->FindViablePin(&wfx, KSAUDPIN_CHECK_BITS) != NULL) *pdwBitsMask |= 1u << i;
  }
  for (int i = 0; i < 9; ++i) {
    wfx.nSamplesPerSec = kProbeRates[i];
    if (pFilter->FindViablePin(&wfx, KSAUDPIN_CHECK_RATE) != NULL) *pdwRateMask |= 1u << i;
  }
}

}  // namespace

// Asks the first KS audio render filter of the device which bit depths (32, 24, 16: bits 0
// to 2) and rates (384000 down to 32000 Hz: bits 0 to 8) its render pins, and its capture
// pins when it has any, accept.
HRESULT EndpointControl::ProbeDeviceFormats(WORD wVendorId, WORD wProductId, DWORD* pdwRenderRateMask,
                                            DWORD* pdwRenderBitsMask, DWORD* pdwCaptureRateMask,
                                            DWORD* pdwCaptureBitsMask) {
  if (pdwRenderRateMask == NULL || pdwRenderBitsMask == NULL || pdwCaptureRateMask == NULL ||
      pdwCaptureBitsMask == NULL)
    return E_FAIL;
  *pdwRenderRateMask = *pdwRenderBitsMask = *pdwCaptureRateMask = *pdwCaptureBitsMask = 0;
  HRESULT hr = S_OK;
  CKsEnumFilters* pEnum = new CKsEnumFilters(&hr);
  if (pEnum == NULL) return S_OK;
  const GUID aguidCategories[2] = {KSCATEGORY_AUDIO, KSCATEGORY_RENDER};
  // A failure to enumerate still returns S_OK, with all four masks left at zero.
  if (FAILED(hr) || FAILED(pEnum->EnumFilters(aguidCategories, 2))) {
    delete pEnum;
    return S_OK;
  }
  CKsFilter* pFound = NULL;
  // The first filter whose symbolic link carries the wanted vendor and product ids is used; the
  // loop stops once it is set.
  for (KSLISTLINK* pLink = pEnum->m_listFilters.GetHead(); pLink != NULL && pFound == NULL; pLink = pLink->pNext) {
    CKsFilter* pFilter = CKsListOf<CKsFilter>::Item(pLink);
    if (SUCCEEDED(MatchHardwareId(pFilter->m_szSymbolicLink, wVendorId, wProductId))) pFound = pFilter;
  }
  if (pFound != NULL) {
    // The filter constructors report their status through hr, so hr is reset before each one.
    hr = S_OK;
    CKsAudRenFilter* pRender = new CKsAudRenFilter(pFound->m_szSymbolicLink, pFound->m_szFriendlyName, &hr);
    if (pRender != NULL && SUCCEEDED(hr) && SUCCEEDED(pRender->Instantiate()) && SUCCEEDED(pRender->EnumeratePins()))
      ProbeFilter(pRender, pdwRenderRateMask, pdwRenderBitsMask);
    delete pRender;
    hr = S_OK;
    CKsAudCapFilter* pCapture = new CKsAudCapFilter(pFound->m_szSymbolicLink, pFound->m_szFriendlyName, &hr);
    // Capture masks stay zero when the filter has no capture sink pins.
    if (pCapture != NULL && SUCCEEDED(hr) && SUCCEEDED(pCapture->Instantiate()) &&
        SUCCEEDED(pCapture->EnumeratePins()) && !pCapture->m_listCaptureSinkPins.IsEmpty())
      ProbeFilter(pCapture, pdwCaptureRateMask, pdwCaptureBitsMask);
    delete pCapture;
  }
  // pFound comes from pEnum's list, and pEnum is deleted only after pFound's last use.
  delete pEnum;
  return S_OK;
}
