/*
 * Implements the helpers that drive the emulated device through the same calls a driver client
 * makes. ConnectRequest builds one contiguous pin-connect blob in the test format, and OpenPin
 * hands it to KsCreatePin. CRequest queues stream reads and writes as overlapped IOCTLs whose
 * header and data live inside the request, so a request must outlive its completion. Result polls
 * that completion without waiting. EmulatorTest owns the device and every handle passed through
 * Keep, and closes those handles before releasing the device. Plug holds the clock at 0 so that
 * Step alone decides when completions come, and Noise supplies deterministic payloads.
 */
#include "emulator_test_support.h"

namespace emutest {
namespace {

typedef DWORD(WINAPI* KsCreatePinFn)(HANDLE, PKSPIN_CONNECT, ACCESS_MASK, PHANDLE);

// The buffer holds KSPIN_CONNECT, then KSDATAFORMAT, then WAVEFORMATEXTENSIBLE, back to back. It
// is zero-filled, so every field not set here is 0.
std::vector<BYTE> ConnectRequest(ULONG ulPinId) {
  std::vector<BYTE> vb(sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT) + sizeof(WAVEFORMATEXTENSIBLE), 0);
  KSPIN_CONNECT* pConnect = reinterpret_cast<KSPIN_CONNECT*>(vb.data());
  pConnect->Interface.Set = KSINTERFACESETID_Standard;
  pConnect->Interface.Id = KSINTERFACE_STANDARD_STREAMING;
  pConnect->Medium.Set = KSMEDIUMSETID_Standard;
  pConnect->Medium.Id = KSMEDIUM_TYPE_ANYINSTANCE;
  pConnect->PinId = ulPinId;
  pConnect->Priority.PriorityClass = KSPRIORITY_NORMAL;
  pConnect->Priority.PrioritySubClass = 1;
  // pConnect + 1 is the first byte after the connect struct, and pFormat + 1 is where the wave
  // format goes. FormatSize therefore counts both the format header and the wave format.
  KSDATAFORMAT* pFormat = reinterpret_cast<KSDATAFORMAT*>(pConnect + 1);
  pFormat->FormatSize = sizeof(KSDATAFORMAT) + sizeof(WAVEFORMATEXTENSIBLE);
  pFormat->MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  pFormat->SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  pFormat->Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
  WAVEFORMATEXTENSIBLE wfx;
  memset(&wfx, 0, sizeof(wfx));
  wfx.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  wfx.Format.nChannels = kChannels;
  wfx.Format.nSamplesPerSec = kRate;
  wfx.Format.wBitsPerSample = kBits;
  wfx.Format.nBlockAlign = kFrameBytes;
  // 48000 frames a second at 4 bytes a frame (2 channels of 16 bits) gives 192000 bytes a second.
  wfx.Format.nAvgBytesPerSec = kRate * kFrameBytes;
  // cbSize counts the bytes that follow WAVEFORMATEX: the extensible tail (Samples, mask and
  // SubFormat), which is 22 bytes.
  wfx.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  wfx.Samples.wValidBitsPerSample = kBits;
  wfx.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  wfx.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  memcpy(pFormat + 1, &wfx, sizeof(wfx));
  return vb;
}

}  // namespace

// The bytes are moved into vbData so that header.Data points at memory the request owns while the
// write is pending. The result is true only when DeviceIoControl returns FALSE with
// ERROR_IO_PENDING; an immediate completion counts as false.
bool CRequest::Write(HANDLE hPin, std::vector<BYTE> vbBytes) {
  vbData = std::move(vbBytes);
  header.Size = sizeof(KSSTREAM_HEADER);
  header.Data = vbData.data();
  header.FrameExtent = header.DataUsed = static_cast<ULONG>(vbData.size());
  DWORD cb = 0;
  return !DeviceIoControl(hPin, IOCTL_KS_WRITE_STREAM, nullptr, 0, &header, header.Size, &cb, &ov) &&
         GetLastError() == ERROR_IO_PENDING;
}

bool CRequest::Read(HANDLE hPin, ULONG ulFrames) {
  // The cast comes before the multiply so the size is computed in size_t; 480 frames give 1920
  // bytes. The buffer is prefilled with a fixed non-zero byte, so bytes the device leaves alone
  // differ from zero silence.
  vbData.assign(static_cast<size_t>(ulFrames) * kFrameBytes, 0xEE);
  header.Size = sizeof(KSSTREAM_HEADER);
  header.Data = vbData.data();
  header.FrameExtent = static_cast<ULONG>(vbData.size());
  // DataUsed starts at 0; the device reports how many bytes it filled in this field.
  header.DataUsed = 0;
  DWORD cb = 0;
  return !DeviceIoControl(hPin, IOCTL_KS_READ_STREAM, nullptr, 0, &header, header.Size, &cb, &ov) &&
         GetLastError() == ERROR_IO_PENDING;
}

DWORD CRequest::Result(HANDLE h, DWORD* pcb) {
  DWORD cb = 0xDEAD;
  // Passing FALSE means this never blocks: a request still pending yields ERROR_IO_INCOMPLETE.
  DWORD dwError = GetOverlappedResult(h, &ov, &cb, FALSE) ? ERROR_SUCCESS : GetLastError();
  if (pcb) *pcb = cb;
  return dwError;
}

// The handles are closed before the device is reset, so each close reaches a device that still
// exists.
EmulatorTest::~EmulatorTest() {
  for (HANDLE h : m_vhOpen) CloseHandle(h);
  m_pDevice.reset();
}

// Plug replaces any earlier device. The clock is held before Plug, and the step count is reset,
// because Step counts frames from the plug-in.
t32emu::CEmulatedDevice* EmulatorTest::Plug(const t32emu::DeviceDescription& desc) {
  m_pDevice = std::make_unique<t32emu::CEmulatedDevice>(desc);
  m_pDevice->HoldClock();
  m_ullStepped = 0;
  m_pDevice->Plug();
  return m_pDevice.get();
}

HANDLE EmulatorTest::OpenFilter() {
  // The handle is opened overlapped so that CRequest's OVERLAPPED-based calls work on it and on
  // pins created from it.
  HANDLE h = CreateFileA(m_pDevice->InterfacePath(0, KSCATEGORY_AUDIO).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  return Keep(h);
}

HANDLE EmulatorTest::OpenPin(HANDLE hFilter, ULONG ulPinId, DWORD* pdwError) {
  HMODULE hKsUser = LoadLibraryA("ksuser.dll");
  KsCreatePinFn pfnCreate = hKsUser ? reinterpret_cast<KsCreatePinFn>(GetProcAddress(hKsUser, "KsCreatePin")) : nullptr;
  // When KsCreatePin cannot be found, the test is marked failed, null is returned and *pdwError is
  // left untouched.
  if (!pfnCreate) {
    ADD_FAILURE() << "no KsCreatePin";
    return nullptr;
  }
  std::vector<BYTE> vbConnect = ConnectRequest(ulPinId);
  HANDLE hPin = nullptr;
  DWORD dwError = pfnCreate(hFilter, reinterpret_cast<PKSPIN_CONNECT>(vbConnect.data()),
                            GENERIC_READ | GENERIC_WRITE, &hPin);
  if (pdwError) *pdwError = dwError;
  // Only a pin that was actually created is kept for closing.
  return dwError == ERROR_SUCCESS ? Keep(hPin) : nullptr;
}

BOOL EmulatorTest::SetState(HANDLE hPin, KSSTATE eState) {
  KSPROPERTY property;
  memset(&property, 0, sizeof(property));
  property.Set = KSPROPSETID_Connection;
  property.Id = KSPROPERTY_CONNECTION_STATE;
  property.Flags = KSPROPERTY_TYPE_SET;
  ULONG ulState = eState;
  CRequest request;
  DWORD cb = 0;
  // The BOOL is returned as DeviceIoControl gives it, so a state change answered later counts as
  // FALSE.
  return DeviceIoControl(hPin, IOCTL_KS_PROPERTY, &property, sizeof(property), &ulState, sizeof(ulState), &cb,
                         &request.ov);
}

std::vector<BYTE> Noise(size_t cb, uint32_t uState) {
  std::vector<BYTE> vb(cb);
  for (BYTE& b : vb) {
    // This is a linear congruential step. The top byte is taken because the low bits of such a
    // generator repeat with short periods.
    uState = uState * 1664525u + 1013904223u;
    b = static_cast<BYTE>(uState >> 24);
  }
  return vb;
}

}  // namespace emutest
