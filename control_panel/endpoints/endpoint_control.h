// EndpointControl: the control panel's handle on the device's Windows audio endpoints. It
// finds the render and capture endpoints of the device's USB audio interface, walks their
// device topology to the volume, mute and input-selector controls, and reads and sets the
// shared-mode format, the volume, the mute and the recording source. It owns one Player,
// which holds the device enumerator and the endpoint collections and turns Windows'
// change callbacks into window messages.
//
// Every operation runs on the panel's user-interface thread and returns an HRESULT;
// E_FAIL stands for every argument, state and range error found here.
#pragma once

#include "control_panel/endpoints/player.h"
#include "platform/win32.h"

constexpr int kEndpointDirections = 2;   // 0 render, 1 capture
constexpr int kEndpointRecords = 8;      // records per direction
constexpr int kEndpointControls = 12;    // control slots per record (only slot 0 is filled)
constexpr int kEndpointChannels = 8;     // channels per volume control
constexpr int kEndpointTextChars = 260;
constexpr int kEndpointFormatBytes = 40;  // a WAVEFORMATEXTENSIBLE

// One endpoint of the device. A free record is all zeros.
struct EndpointRecord {
  int m_nDeviceIndex;  // index in the Player's collection of active endpoints of its direction
  WCHAR m_wszEndpointId[kEndpointTextChars];
  WCHAR m_wszFriendlyName[kEndpointTextChars];
  WCHAR m_wszDescription[kEndpointTextChars];
  DWORD m_dwPhysicalSpeakers;
  DWORD m_dwFullRangeSpeakers;
  BYTE m_abFormat[kEndpointFormatBytes];  // cached device format
  GUID m_guidConnectorSubtype;            // capture: the part the endpoint's connector leads to
  IAudioVolumeLevel* m_apVolumeParts[kEndpointControls];
  IAudioMute* m_apMuteParts[kEndpointControls];
  int m_anChannelCount[kEndpointControls];
  float m_afMinDb[kEndpointControls][kEndpointChannels];
  float m_afMaxDb[kEndpointControls][kEndpointChannels];
  float m_afStepDb[kEndpointControls][kEndpointChannels];
  float m_afLevelDb[kEndpointControls][kEndpointChannels];
  float m_afLevelDbAtDiscovery[kEndpointControls][kEndpointChannels];
  BOOL m_abMute[kEndpointControls];
  BOOL m_abMuteAtDiscovery[kEndpointControls];
  IAudioInputSelector* m_pInputSelector;  // capture: the multiplexer
  UINT m_nSelectId;                       // capture: the part that feeds the multiplexer from here
};

class EndpointControl {
 public:
  // Classifies the operating system and creates the Player, which posts to hWnd.
  explicit EndpointControl(HWND hWnd);
  // Resets and releases the Player.
  ~EndpointControl();
  EndpointControl(const EndpointControl&) = delete;
  EndpointControl& operator=(const EndpointControl&) = delete;

  HRESULT Init(WORD wVendorId, WORD wProductId, WORD wInterfaceNumber, BOOL* pbRenderFound, BOOL* pbCaptureFound,
               BOOL* pbAsioAvailable);
  void Reset();

  HRESULT GetRenderFormat(WORD* pwChannels, DWORD* pdwSampleRate, WORD* pwBitsPerSample, DWORD* pdwChannelMask);
  HRESULT SetRenderFormat(WORD wBitsPerSample, DWORD dwSampleRate);
  HRESULT GetCaptureFormat(int nIndex, WORD* pwChannels, DWORD* pdwSampleRate, WORD* pwBitsPerSample,
                           DWORD* pdwChannelMask);
  HRESULT SetCaptureFormat(int nIndex, WORD wBitsPerSample, DWORD dwSampleRate);

  HRESULT GetRenderVolume(float* pfLeftDb, float* pfRightDb, float* pfMaxDb, float* pfMinDb, float* pfStepDb);
  HRESULT SetRenderVolume(float fLeftDb, float fRightDb);
  HRESULT GetCaptureVolume(int nIndex, float* pfLeftDb, float* pfRightDb, float* pfMaxDb, float* pfMinDb,
                           float* pfStepDb);
  HRESULT SetCaptureVolume(int nIndex, float fLeftDb, float fRightDb);

  HRESULT GetRenderMute(BOOL* pbMuted);
  HRESULT SetRenderMute(BOOL bMuted);
  HRESULT GetCaptureMute(int nIndex, BOOL* pbMuted);
  HRESULT SetCaptureMute(int nIndex, BOOL bMuted);

  HRESULT GetSelectedCapture(int* pnIndex);
  HRESULT SelectCapture(int nIndex);

  HRESULT ProbeDeviceFormats(WORD wVendorId, WORD wProductId, DWORD* pdwRenderRateMask, DWORD* pdwRenderBitsMask,
                             DWORD* pdwCaptureRateMask, DWORD* pdwCaptureBitsMask);
  static HRESULT MatchHardwareId(const char* pszDevicePath, WORD wVendorId, WORD wProductId);
  static HRESULT GetOsClass(int* pnOsClass, int* pnIs32BitOs);

  // Read access for the dialog, the pages and tests.
  BOOL IsInitialised() const { return m_bInitialised; }
  int OsClass() const { return m_nOsClass; }
  int Is32BitOs() const { return m_nIs32BitOs; }
  int Count(int nDirection) const { return m_anCount[nDirection]; }
  const EndpointRecord& Record(int nDirection, int nIndex) const { return m_aRecords[nDirection][nIndex]; }
  Player* GetPlayer() const { return m_pPlayer; }

 private:
  HRESULT EnumerateDirection(int nDirection, const WCHAR* pwszPattern);
  HRESULT WalkRenderTopology(IMMDevice* pDevice, EndpointRecord* pRecord);
  HRESULT WalkCaptureTopology(IMMDevice* pDevice, EndpointRecord* pRecord);
  void ReadControls(EndpointRecord* pRecord);
  void RegisterVolumeNotifications(int nDirection, int nIndex);
  void ReleaseRecordInterfaces(EndpointRecord* pRecord);

  IMMDeviceCollection* Collection(int nDirection) const;
  HRESULT ReadText(int nDirection, int nDeviceIndex, REFPROPERTYKEY key, WCHAR* pwszOut, int cchOut);
  HRESULT ReadNumber(int nDirection, int nDeviceIndex, REFPROPERTYKEY key, DWORD* pdwOut);
  HRESULT ReadBlob(int nDirection, int nDeviceIndex, REFPROPERTYKEY key, BYTE* pbOut, ULONG cbOut, ULONG* pcbRead);
  HRESULT ReadEndpointId(int nDirection, int nDeviceIndex, WCHAR* pwszOut, int cchOut);
  HRESULT WriteFormat(int nDirection, int nDeviceIndex, REFPROPERTYKEY key, BYTE* pbFormat);

  HRESULT ReadFormat(EndpointRecord* pRecord, int nDirection, WORD* pwChannels, DWORD* pdwSampleRate,
                     WORD* pwBitsPerSample, DWORD* pdwChannelMask);
  HRESULT WriteFormats(EndpointRecord* pRecord, int nDirection, WORD wBitsPerSample, DWORD dwSampleRate);
  void ReadVolume(EndpointRecord* pRecord, float* pfLeftDb, float* pfRightDb, float* pfMaxDb, float* pfMinDb,
                  float* pfStepDb);
  void WriteVolume(EndpointRecord* pRecord, float fLeftDb, float fRightDb);
  HRESULT ReadMute(EndpointRecord* pRecord, BOOL* pbMuted);
  HRESULT WriteMute(EndpointRecord* pRecord, BOOL bMuted);
  EndpointRecord* CaptureRecord(int nIndex);

  HWND m_hWnd;
  WORD m_wVendorId;
  WORD m_wProductId;
  int m_nOsClass;
  int m_nIs32BitOs;
  Player* m_pPlayer;
  BOOL m_bInitialised;
  EndpointRecord m_aRecords[kEndpointDirections][kEndpointRecords];
  int m_anCount[kEndpointDirections];
};
