// t32endpoint: lists the Windows audio endpoints of a root folder (TERNIX32_ROOT) with their
// properties, and reads or changes an endpoint's format, volume or mute the way Windows'
// own sound settings do: through the device enumerator, the endpoint's property store and
// its endpoint volume, from a process of its own. Every process of the root folder that
// registered for notifications hears the change.
//
//   t32endpoint list [--all]                     active endpoints (--all: every state)
//   t32endpoint format ENDPOINT [RATE BITS]      the device format; sets 2-channel PCM
//   t32endpoint volume ENDPOINT [DB [DB...]]     master level, or one level per channel
//   t32endpoint mute ENDPOINT [0|1]
//
// ENDPOINT is r<N> or c<N> (the N-th active render or capture endpoint, from 0) or a full
// endpoint id. Exit status 0 on success, 1 on a failed call, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

// The property key read only for the "hardware" line of list.
const PROPERTYKEY kHardwarePath = {{0xB3F8FA53, 0x0004, 0x438E, {0x90, 0x03, 0x51, 0xA4, 0x6E, 0x13, 0x9B, 0xFC}}, 2};
// The Windows sound settings tag their own changes with a context of their own.
const GUID kSettingsContext = {0x7C1D0A5E, 0x2B7A, 0x4E3B, {0x9D, 0x51, 0x0E, 0x63, 0x8B, 0x2F, 0x11, 0xA4}};

// Prints the usage to stderr and returns 2, the usage exit status, which main passes on as its
// result.
int Usage() {
  std::fprintf(stderr,
               "usage: t32endpoint list [--all]\n"
               "       t32endpoint format ENDPOINT [RATE BITS]\n"
               "       t32endpoint volume ENDPOINT [DB [DB...]]\n"
               "       t32endpoint mute ENDPOINT [0|1]\n"
               "ENDPOINT: r<N>, c<N> or an endpoint id\n");
  return 2;
}

// Prints the failing call with its HRESULT in hex and returns 1, so callers can return its value
// or keep it as their result.
int Fail(const char* pszWhat, HRESULT hr) {
  std::fprintf(stderr, "t32endpoint: %s failed: 0x%08X\n", pszWhat, static_cast<unsigned>(hr));
  return 1;
}

// Keeps ASCII code units and turns every other one into '?', e.g. L"Café" prints "Caf?"; a null
// pointer gives an empty string.
std::string Narrow(const WCHAR* pwsz) {
  std::string s;
  for (; pwsz && *pwsz; ++pwsz) s.push_back(*pwsz < 128 ? static_cast<char>(*pwsz) : '?');
  return s;
}

// Formats a property by variant type: text is narrowed, VT_UI4 printed as a number, a blob big
// enough for WAVEFORMATEX as channels, rate and bits, other blobs by size. An empty result means
// GetValue failed; "(none)" means any other type.
std::string PropertyText(IPropertyStore* pStore, REFPROPERTYKEY key) {
  PROPVARIANT pv;
  // PropVariantInit before GetValue and PropVariantClear on every path free whatever GetValue
  // allocated, even when it was not printed.
  PropVariantInit(&pv);
  std::string s;
  if (SUCCEEDED(pStore->GetValue(key, &pv))) {
    if (pv.vt == VT_LPWSTR)
      s = Narrow(pv.pwszVal);
    else if (pv.vt == VT_UI4)
      s = std::to_string(pv.ulVal);
    else if (pv.vt == VT_BLOB && pv.blob.cbSize >= sizeof(WAVEFORMATEX)) {
      const auto* pwfx = reinterpret_cast<const WAVEFORMATEX*>(pv.blob.pBlobData);
      char sz[96];
      std::snprintf(sz, sizeof(sz), "%u ch, %u Hz, %u bits", pwfx->nChannels, static_cast<unsigned>(pwfx->nSamplesPerSec),
                    pwfx->wBitsPerSample);
      s = sz;
    } else if (pv.vt == VT_BLOB) {
      s = "(" + std::to_string(pv.blob.cbSize) + "-byte blob)";
    } else {
      s = "(none)";
    }
  }
  PropVariantClear(&pv);
  return s;
}

// "r" or "c" followed by a digit is an index into the active render or capture endpoints in
// enumeration order; anything else is taken as a full endpoint id. atoi stops at the first
// non-digit, so "r1x" means index 1, and an index past the end returns Item's failure.
HRESULT FindEndpoint(IMMDeviceEnumerator* pEnum, const char* pszName, IMMDevice** ppDevice) {
  if ((pszName[0] == 'r' || pszName[0] == 'c') && pszName[1] >= '0' && pszName[1] <= '9') {
    IMMDeviceCollection* pCollection = NULL;
    HRESULT hr = pEnum->EnumAudioEndpoints(pszName[0] == 'r' ? eRender : eCapture, DEVICE_STATE_ACTIVE, &pCollection);
    if (FAILED(hr)) return hr;
    hr = pCollection->Item(static_cast<UINT>(std::atoi(pszName + 1)), ppDevice);
    pCollection->Release();
    return hr;
  }
  // The id is widened byte by byte, so it matches only ASCII ids.
  std::wstring id(pszName, pszName + std::strlen(pszName));
  return pEnum->GetDevice(id.c_str(), ppDevice);
}

// Prints render endpoints, then capture endpoints, each numbered by its place in the collection.
// With --all the collection holds every state, so the printed r<N>/c<N> numbers match
// FindEndpoint's names only without --all.
int List(IMMDeviceEnumerator* pEnum, bool bAll) {
  for (EDataFlow eFlow : {eRender, eCapture}) {
    IMMDeviceCollection* pCollection = NULL;
    HRESULT hr = pEnum->EnumAudioEndpoints(eFlow, bAll ? DEVICE_STATEMASK_ALL : DEVICE_STATE_ACTIVE, &pCollection);
    if (FAILED(hr)) return Fail("EnumAudioEndpoints", hr);
    UINT n = 0;
    // If GetCount fails, n stays 0 and that flow prints nothing.
    pCollection->GetCount(&n);
    for (UINT i = 0; i < n; ++i) {
      IMMDevice* pDevice = NULL;
      if (FAILED(pCollection->Item(i, &pDevice))) continue;
      LPWSTR pwszId = NULL;
      pDevice->GetId(&pwszId);
      DWORD dwState = 0;
      pDevice->GetState(&dwState);
      // The state is printed as its raw DEVICE_STATE_ bit value.
      std::printf("%c%u %s state %u\n", eFlow == eRender ? 'r' : 'c', i, Narrow(pwszId).c_str(),
                  static_cast<unsigned>(dwState));
      CoTaskMemFree(pwszId);
      IPropertyStore* pStore = NULL;
      if (SUCCEEDED(pDevice->OpenPropertyStore(STGM_READ, &pStore))) {
        std::printf("  name     %s\n", PropertyText(pStore, PKEY_Device_FriendlyName).c_str());
        std::printf("  desc     %s\n", PropertyText(pStore, PKEY_Device_DeviceDesc).c_str());
        std::printf("  hardware %s\n", PropertyText(pStore, kHardwarePath).c_str());
        std::printf("  speakers %s\n", PropertyText(pStore, PKEY_AudioEndpoint_PhysicalSpeakers).c_str());
        std::printf("  format   %s\n", PropertyText(pStore, PKEY_AudioEngine_DeviceFormat).c_str());
        pStore->Release();
      }
      IAudioEndpointVolume* pVolume = NULL;
      // An endpoint whose Activate for the endpoint volume fails just omits the volume line.
      if (SUCCEEDED(pDevice->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, NULL, reinterpret_cast<void**>(&pVolume)))) {
        float fDb = 0, fMin = 0, fMax = 0, fStep = 0;
        BOOL bMuted = FALSE;
        pVolume->GetMasterVolumeLevel(&fDb);
        pVolume->GetVolumeRange(&fMin, &fMax, &fStep);
        pVolume->GetMute(&bMuted);
        std::printf("  volume   %.2f dB (%.2f to %.2f, step %.2f)%s\n", fDb, fMin, fMax, fStep, bMuted ? " muted" : "");
        pVolume->Release();
      }
      pDevice->Release();
    }
    pCollection->Release();
  }
  return 0;
}

// With no values, reads and prints the device format; with RATE and BITS, opens the store
// writable, sets a stereo PCM WAVEFORMATEXTENSIBLE, then prints the format read back, so the
// output shows what the store kept.
int Format(IMMDevice* pDevice, int argc, char** argv) {
  IPropertyStore* pStore = NULL;
  HRESULT hr = pDevice->OpenPropertyStore(argc >= 2 ? STGM_READWRITE : STGM_READ, &pStore);
  if (FAILED(hr)) return Fail("OpenPropertyStore", hr);
  int nResult = 0;
  if (argc >= 2) {
    // Text that is not a number parses as 0 and is passed on to SetValue as it is.
    DWORD dwRate = static_cast<DWORD>(std::strtoul(argv[0], NULL, 10));
    WORD wBits = static_cast<WORD>(std::strtoul(argv[1], NULL, 10));
    WAVEFORMATEXTENSIBLE wfx;
    ZeroMemory(&wfx, sizeof(wfx));
    wfx.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    wfx.Format.nChannels = 2;
    wfx.Format.nSamplesPerSec = dwRate;
    wfx.Format.wBitsPerSample = wBits;
    // Whole bytes per sample times two channels: 24 bits gives 3 * 2 = 6 bytes, and at 48000 Hz
    // nAvgBytesPerSec is 288000.
    wfx.Format.nBlockAlign = static_cast<WORD>(wBits / 8 * 2);
    wfx.Format.nAvgBytesPerSec = wfx.Format.nBlockAlign * dwRate;
    // cbSize counts the bytes after the WAVEFORMATEX head, which is 22 for WAVEFORMATEXTENSIBLE.
    wfx.Format.cbSize = sizeof(wfx) - sizeof(WAVEFORMATEX);
    wfx.Samples.wValidBitsPerSample = wBits;
    // Mask 3 is front left plus front right, matching nChannels 2.
    wfx.dwChannelMask = 3;
    wfx.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    PROPVARIANT pv;
    PropVariantInit(&pv);
    pv.vt = VT_BLOB;
    pv.blob.cbSize = sizeof(wfx);
    // The blob points at the local wfx, so pv is never passed to PropVariantClear.
    pv.blob.pBlobData = reinterpret_cast<BYTE*>(&wfx);
    hr = pStore->SetValue(PKEY_AudioEngine_DeviceFormat, pv);
    if (FAILED(hr)) nResult = Fail("SetValue", hr);
  }
  // After a failed SetValue nothing is printed; the store is released on both paths.
  if (nResult == 0) std::printf("%s\n", PropertyText(pStore, PKEY_AudioEngine_DeviceFormat).c_str());
  pStore->Release();
  return nResult;
}

// Serves both volume and mute. For mute, any nonzero number mutes; for volume, one value sets the
// master level in dB and several set channels 0, 1, … in order, stopping at the first failure. If
// every change succeeded, prints the mute state or each channel's level.
int Volume(IMMDevice* pDevice, int argc, char** argv, bool bMute) {
  IAudioEndpointVolume* pVolume = NULL;
  HRESULT hr = pDevice->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, NULL, reinterpret_cast<void**>(&pVolume));
  if (FAILED(hr)) return Fail("Activate", hr);
  int nResult = 0;
  if (bMute && argc >= 1) {
    // Each change carries kSettingsContext as its event context, so processes listening for volume
    // notifications get that GUID with the change.
    hr = pVolume->SetMute(std::atoi(argv[0]) != 0, &kSettingsContext);
    if (FAILED(hr)) nResult = Fail("SetMute", hr);
  } else if (!bMute && argc == 1) {
    hr = pVolume->SetMasterVolumeLevel(static_cast<float>(std::atof(argv[0])), &kSettingsContext);
    if (FAILED(hr)) nResult = Fail("SetMasterVolumeLevel", hr);
  } else if (!bMute && argc > 1) {
    // E.g. "volume r0 -6 -12" sets channel 0 to -6 dB and channel 1 to -12 dB.
    for (int i = 0; i < argc && nResult == 0; ++i) {
      hr = pVolume->SetChannelVolumeLevel(static_cast<UINT>(i), static_cast<float>(std::atof(argv[i])),
                                          &kSettingsContext);
      if (FAILED(hr)) nResult = Fail("SetChannelVolumeLevel", hr);
    }
  }
  if (nResult == 0) {
    if (bMute) {
      BOOL bMuted = FALSE;
      hr = pVolume->GetMute(&bMuted);
      if (FAILED(hr)) nResult = Fail("GetMute", hr);
      else std::printf("%d\n", bMuted ? 1 : 0);
    } else {
      UINT nChannels = 0;
      pVolume->GetChannelCount(&nChannels);
      for (UINT c = 0; c < nChannels; ++c) {
        float fDb = 0;
        pVolume->GetChannelVolumeLevel(c, &fDb);
        // The levels go on one line, separated by spaces, e.g. "-6.00 -12.00".
        std::printf(c ? " %.2f" : "%.2f", fDb);
      }
      std::printf("\n");
    }
  }
  pVolume->Release();
  return nResult;
}

}  // namespace

// COM is initialised multithreaded for the whole run; each command's result (0, 1 from Fail or 2
// from Usage) becomes the exit status.
int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  CoInitializeEx(NULL, COINIT_MULTITHREADED);
  IMMDeviceEnumerator* pEnum = NULL;
  HRESULT hr = CoCreateInstance(CLSID_MMDeviceEnumerator, NULL, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                reinterpret_cast<void**>(&pEnum));
  if (FAILED(hr)) return Fail("CoCreateInstance", hr);
  int nResult;
  if (command == "list") {
    nResult = List(pEnum, argc > 2 && std::strcmp(argv[2], "--all") == 0);
  } else if ((command == "format" || command == "volume" || command == "mute") && argc >= 3) {
    IMMDevice* pDevice = NULL;
    hr = FindEndpoint(pEnum, argv[2], &pDevice);
    if (FAILED(hr)) {
      nResult = Fail("finding the endpoint", hr);
    } else {
      // format takes either no values or exactly RATE and BITS (argc 3 or 5), so a single value is
      // a usage error; volume and mute take any count.
      if (command == "format")
        nResult = (argc == 3 || argc == 5) ? Format(pDevice, argc - 3, argv + 3) : Usage();
      else
        nResult = Volume(pDevice, argc - 3, argv + 3, command == "mute");
      pDevice->Release();
    }
  } else {
    nResult = Usage();
  }
  pEnum->Release();
  CoUninitialize();
  return nResult;
}
