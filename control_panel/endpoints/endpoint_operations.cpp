// EndpointControl's operations on the endpoints found: format, volume, mute, selection.
// Render operations address the first render record; volume and mute address control 0,
// and volume channels 0 (left) and 1 (right).
#include "control_panel/endpoints/endpoint_control.h"

#include "control_panel/endpoints/endpoint_keys.h"

namespace {

WAVEFORMATEXTENSIBLE* FormatOf(BYTE* pb) { return reinterpret_cast<WAVEFORMATEXTENSIBLE*>(pb); }

}  // namespace

EndpointRecord* EndpointControl::CaptureRecord(int nIndex) {
  if (nIndex < 0 || nIndex >= m_anCount[1]) return NULL;
  return &m_aRecords[1][nIndex];
}

// ---- format ----

// A value that is not a blob of at least a WAVEFORMATEX fails and leaves the cache as it
// was: a fragment would otherwise be reported and later written back as a format.
HRESULT EndpointControl::ReadFormat(EndpointRecord* pRecord, int nDirection, WORD* pwChannels, DWORD* pdwSampleRate,
                                    WORD* pwBitsPerSample, DWORD* pdwChannelMask) {
  BYTE abFormat[kEndpointFormatBytes];
  ZeroMemory(abFormat, sizeof(abFormat));
  ULONG cbRead = 0;
  HRESULT hr = ReadBlob(nDirection, pRecord->m_nDeviceIndex, endpoint_keys::kDeviceFormat, abFormat,
                        sizeof(abFormat), &cbRead);
  if (FAILED(hr)) return hr;
  if (cbRead < sizeof(WAVEFORMATEX)) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  CopyMemory(pRecord->m_abFormat, abFormat, sizeof(abFormat));
  const WAVEFORMATEXTENSIBLE* pwfx = FormatOf(pRecord->m_abFormat);
  *pwChannels = pwfx->Format.nChannels;
  *pdwSampleRate = pwfx->Format.nSamplesPerSec;
  *pwBitsPerSample = pwfx->Format.wBitsPerSample;
  *pdwChannelMask = pwfx->dwChannelMask;
  return S_OK;
}

// The PCM format goes to the device format, then the same as 32-bit float to the mix
// format; the float one becomes the cached format once both are written. The format tag
// and extra size stay as cached; with no format cached, the written one is extensible.
HRESULT EndpointControl::WriteFormats(EndpointRecord* pRecord, int nDirection, WORD wBitsPerSample,
                                      DWORD dwSampleRate) {
  BYTE abFormat[kEndpointFormatBytes];
  CopyMemory(abFormat, pRecord->m_abFormat, sizeof(abFormat));
  WAVEFORMATEXTENSIBLE* pwfx = FormatOf(abFormat);
  if (pwfx->Format.wFormatTag == 0) {
    pwfx->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    pwfx->Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  }
  pwfx->Format.nChannels = 2;
  pwfx->Format.nSamplesPerSec = dwSampleRate;
  pwfx->Format.wBitsPerSample = wBitsPerSample;
  pwfx->Format.nBlockAlign = static_cast<WORD>((wBitsPerSample / 8) * 2);
  pwfx->Format.nAvgBytesPerSec = static_cast<DWORD>(pwfx->Format.nBlockAlign) * dwSampleRate;
  pwfx->dwChannelMask = 3;
  pwfx->SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  // A capture endpoint carries at most 24 valid bits in a 32-bit container.
  pwfx->Samples.wValidBitsPerSample = (nDirection == 1 && wBitsPerSample == 32) ? 24 : wBitsPerSample;
  HRESULT hr = WriteFormat(nDirection, pRecord->m_nDeviceIndex, endpoint_keys::kDeviceFormat, abFormat);
  if (FAILED(hr)) return hr;

  pwfx->Format.wBitsPerSample = 32;
  pwfx->Samples.wValidBitsPerSample = 32;
  pwfx->Format.nBlockAlign = static_cast<WORD>(pwfx->Format.nChannels * 4);
  pwfx->Format.nAvgBytesPerSec = static_cast<DWORD>(pwfx->Format.nBlockAlign) * pwfx->Format.nSamplesPerSec;
  pwfx->SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  hr = WriteFormat(nDirection, pRecord->m_nDeviceIndex, endpoint_keys::kMixFormat, abFormat);
  if (SUCCEEDED(hr)) CopyMemory(pRecord->m_abFormat, abFormat, sizeof(abFormat));
  return hr;
}

HRESULT EndpointControl::GetRenderFormat(WORD* pwChannels, DWORD* pdwSampleRate, WORD* pwBitsPerSample,
                                         DWORD* pdwChannelMask) {
  if (pwChannels == NULL || pdwSampleRate == NULL || pwBitsPerSample == NULL || pdwChannelMask == NULL) return E_FAIL;
  if (m_pPlayer == NULL || m_anCount[0] < 1) return E_FAIL;
  return ReadFormat(&m_aRecords[0][0], 0, pwChannels, pdwSampleRate, pwBitsPerSample, pdwChannelMask);
}

HRESULT EndpointControl::SetRenderFormat(WORD wBitsPerSample, DWORD dwSampleRate) {
  if (m_pPlayer == NULL || m_anCount[0] < 1) return E_FAIL;
  return WriteFormats(&m_aRecords[0][0], 0, wBitsPerSample, dwSampleRate);
}

HRESULT EndpointControl::GetCaptureFormat(int nIndex, WORD* pwChannels, DWORD* pdwSampleRate, WORD* pwBitsPerSample,
                                          DWORD* pdwChannelMask) {
  if (pwChannels == NULL || pdwSampleRate == NULL || pwBitsPerSample == NULL || pdwChannelMask == NULL) return E_FAIL;
  EndpointRecord* pRecord = CaptureRecord(nIndex);
  if (m_pPlayer == NULL || pRecord == NULL) return E_FAIL;
  return ReadFormat(pRecord, 1, pwChannels, pdwSampleRate, pwBitsPerSample, pdwChannelMask);
}

HRESULT EndpointControl::SetCaptureFormat(int nIndex, WORD wBitsPerSample, DWORD dwSampleRate) {
  EndpointRecord* pRecord = CaptureRecord(nIndex);
  if (m_pPlayer == NULL || pRecord == NULL) return E_FAIL;
  return WriteFormats(pRecord, 1, wBitsPerSample, dwSampleRate);
}

// ---- volume ----

// Channel 0 and then channel 1: range, then level. The range outputs end with channel 1's
// range; a read that fails leaves its outputs untouched.
void EndpointControl::ReadVolume(EndpointRecord* pRecord, float* pfLeftDb, float* pfRightDb, float* pfMaxDb,
                                 float* pfMinDb, float* pfStepDb) {
  IAudioVolumeLevel* pVolume = pRecord->m_apVolumeParts[0];
  if (pVolume == NULL) return;
  float* apfLevel[2] = {pfLeftDb, pfRightDb};
  for (UINT c = 0; c < 2; ++c) {
    float fMin, fMax, fStep;
    if (SUCCEEDED(pVolume->GetLevelRange(c, &fMin, &fMax, &fStep))) {
      *pfMinDb = fMin;
      *pfMaxDb = fMax;
      *pfStepDb = fStep;
    }
    float fLevel;
    if (SUCCEEDED(pVolume->GetLevel(c, &fLevel))) {
      *apfLevel[c] = fLevel;
      pRecord->m_afLevelDb[0][c] = fLevel;
    }
  }
}

// Each value is clamped into the range found at discovery, then checked against the
// control's range now; a value outside it (or not a number) is not written.
void EndpointControl::WriteVolume(EndpointRecord* pRecord, float fLeftDb, float fRightDb) {
  float afValue[2] = {fLeftDb, fRightDb};
  for (UINT c = 0; c < 2; ++c) {
    float fValue = afValue[c];
    if (fValue > pRecord->m_afMaxDb[0][c]) fValue = pRecord->m_afMaxDb[0][c];
    if (fValue < pRecord->m_afMinDb[0][c]) fValue = pRecord->m_afMinDb[0][c];
    IAudioVolumeLevel* pVolume = pRecord->m_apVolumeParts[0];
    if (pVolume == NULL) continue;
    float fMin, fMax, fStep;
    if (FAILED(pVolume->GetLevelRange(c, &fMin, &fMax, &fStep))) continue;
    if (!(fValue >= fMin && fValue <= fMax)) continue;
    if (SUCCEEDED(pVolume->SetLevel(c, fValue, NULL))) pRecord->m_afLevelDb[0][c] = fValue;
  }
}

HRESULT EndpointControl::GetRenderVolume(float* pfLeftDb, float* pfRightDb, float* pfMaxDb, float* pfMinDb,
                                         float* pfStepDb) {
  if (pfLeftDb == NULL || pfRightDb == NULL || pfMaxDb == NULL || pfMinDb == NULL || pfStepDb == NULL) return E_FAIL;
  if (m_anCount[0] < 1) return E_FAIL;
  ReadVolume(&m_aRecords[0][0], pfLeftDb, pfRightDb, pfMaxDb, pfMinDb, pfStepDb);
  return S_OK;
}

HRESULT EndpointControl::SetRenderVolume(float fLeftDb, float fRightDb) {
  if (m_anCount[0] < 1) return E_FAIL;
  WriteVolume(&m_aRecords[0][0], fLeftDb, fRightDb);
  return S_OK;
}

HRESULT EndpointControl::GetCaptureVolume(int nIndex, float* pfLeftDb, float* pfRightDb, float* pfMaxDb,
                                          float* pfMinDb, float* pfStepDb) {
  if (pfLeftDb == NULL || pfRightDb == NULL || pfMaxDb == NULL || pfMinDb == NULL || pfStepDb == NULL) return E_FAIL;
  EndpointRecord* pRecord = CaptureRecord(nIndex);
  if (pRecord == NULL) return E_FAIL;
  ReadVolume(pRecord, pfLeftDb, pfRightDb, pfMaxDb, pfMinDb, pfStepDb);
  return S_OK;
}

HRESULT EndpointControl::SetCaptureVolume(int nIndex, float fLeftDb, float fRightDb) {
  EndpointRecord* pRecord = CaptureRecord(nIndex);
  if (pRecord == NULL) return E_FAIL;
  WriteVolume(pRecord, fLeftDb, fRightDb);
  return S_OK;
}

// ---- mute ----

HRESULT EndpointControl::ReadMute(EndpointRecord* pRecord, BOOL* pbMuted) {
  if (pRecord->m_apMuteParts[0] == NULL) return E_FAIL;
  BOOL bMuted = FALSE;
  HRESULT hr = pRecord->m_apMuteParts[0]->GetMute(&bMuted);
  if (SUCCEEDED(hr)) {
    *pbMuted = bMuted;
    pRecord->m_abMute[0] = bMuted;
  }
  return hr;
}

HRESULT EndpointControl::WriteMute(EndpointRecord* pRecord, BOOL bMuted) {
  if (pRecord->m_apMuteParts[0] == NULL) return E_FAIL;
  HRESULT hr = pRecord->m_apMuteParts[0]->SetMute(bMuted, NULL);
  if (SUCCEEDED(hr)) pRecord->m_abMute[0] = bMuted;
  return hr;
}

HRESULT EndpointControl::GetRenderMute(BOOL* pbMuted) {
  if (pbMuted == NULL || m_anCount[0] < 1) return E_FAIL;
  return ReadMute(&m_aRecords[0][0], pbMuted);
}

HRESULT EndpointControl::SetRenderMute(BOOL bMuted) {
  if (m_anCount[0] < 1) return E_FAIL;
  return WriteMute(&m_aRecords[0][0], bMuted);
}

HRESULT EndpointControl::GetCaptureMute(int nIndex, BOOL* pbMuted) {
  EndpointRecord* pRecord = CaptureRecord(nIndex);
  if (pbMuted == NULL || pRecord == NULL) return E_FAIL;
  return ReadMute(pRecord, pbMuted);
}

HRESULT EndpointControl::SetCaptureMute(int nIndex, BOOL bMuted) {
  EndpointRecord* pRecord = CaptureRecord(nIndex);
  if (pRecord == NULL) return E_FAIL;
  return WriteMute(pRecord, bMuted);
}

// ---- input selection ----

// The index of the first capture record the multiplexer selects; 0 when none does.
HRESULT EndpointControl::GetSelectedCapture(int* pnIndex) {
  if (pnIndex == NULL) return E_FAIL;
  *pnIndex = 0;
  if (m_anCount[1] < 1 || m_aRecords[1][0].m_pInputSelector == NULL) return E_FAIL;
  UINT nSelected = 0;
  HRESULT hr = m_aRecords[1][0].m_pInputSelector->GetSelection(&nSelected);
  if (SUCCEEDED(hr))
    for (int i = 0; i < m_anCount[1]; ++i)
      if (m_aRecords[1][i].m_nSelectId == nSelected) {
        *pnIndex = i;
        break;
      }
  return hr;
}

HRESULT EndpointControl::SelectCapture(int nIndex) {
  EndpointRecord* pRecord = CaptureRecord(nIndex);
  if (pRecord == NULL || m_aRecords[1][0].m_pInputSelector == NULL || pRecord->m_nSelectId == 0) return E_FAIL;
  return m_aRecords[1][0].m_pInputSelector->SetSelection(pRecord->m_nSelectId, NULL);
}
