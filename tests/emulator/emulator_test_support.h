// The emulated device seen the way a driver sees it: filter handles from CreateFileA, pin
// instances from "ksuser.dll"'s KsCreatePin, states and streams through DeviceIoControl,
// each request with its own OVERLAPPED and event. The clock is held and stepped by the
// test, so every completion comes at a device time the test chose.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "emulator/emulated_device.h"
#include "support/fresh_root.h"

namespace emutest {

constexpr DWORD kRate = 48000;
constexpr WORD kChannels = 2;
constexpr WORD kBits = 16;
constexpr ULONG kFrameBytes = kChannels * kBits / 8;
// The device time at which frame n at kRate is reached (rounded up to a whole nanosecond).
constexpr ULONGLONG FramesNs(ULONGLONG n) { return (n * 1000000000ull + kRate - 1) / kRate; }

// NTSTATUS values an OVERLAPPED's Internal holds, as published.
constexpr DWORD kStatusPending = 0x00000103u;
constexpr DWORD kStatusBufferOverflow = 0x80000005u;
constexpr DWORD kStatusCancelled = 0xC0000120u;
constexpr DWORD kStatusDeviceNotConnected = 0xC000009Du;

// One overlapped request with its event (manual-reset, so looking at it does not consume
// the completion) and, for streams, its header and data.
struct CRequest {
  CRequest() {
    memset(&ov, 0, sizeof(ov));
    memset(&header, 0, sizeof(header));
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  ~CRequest() { CloseHandle(ov.hEvent); }
  CRequest(const CRequest&) = delete;
  CRequest& operator=(const CRequest&) = delete;

  bool Signalled() const { return WaitForSingleObject(ov.hEvent, 0) == WAIT_OBJECT_0; }
  DWORD Status() const { return static_cast<DWORD>(ov.Internal); }
  // Queues a write of vbData, or a read of ulFrames frames; TRUE when it is pending.
  bool Write(HANDLE hPin, std::vector<BYTE> vbData);
  bool Read(HANDLE hPin, ULONG ulFrames);
  // GetOverlappedResult without waiting: the error (ERROR_SUCCESS) and the byte count.
  DWORD Result(HANDLE h, DWORD* pcb = nullptr);

  OVERLAPPED ov;
  KSSTREAM_HEADER header;
  std::vector<BYTE> vbData;
};

class EmulatorTest : public ::testing::Test {
 protected:
  ~EmulatorTest() override;
  // Plugs the device with its clock held at device time 0.
  t32emu::CEmulatedDevice* Plug(const t32emu::DeviceDescription& desc = t32emu::Ternix32Description());
  HANDLE OpenFilter();
  // A pin instance of factory ulPinId in the test format; null when refused (*pdwError).
  HANDLE OpenPin(HANDLE hFilter, ULONG ulPinId, DWORD* pdwError = nullptr);
  // Sets a pin's KS state through a property request; TRUE on success.
  BOOL SetState(HANDLE hPin, KSSTATE eState);
  // Moves the held clock on by ullFrames frames at kRate, counted from the plug-in.
  void Step(ULONGLONG ullFrames) {
    m_pDevice->StepClock(FramesNs(m_ullStepped + ullFrames) - FramesNs(m_ullStepped));
    m_ullStepped += ullFrames;
  }
  // Handles the test opened; closed when it ends.
  HANDLE Keep(HANDLE h) {
    if (h && h != INVALID_HANDLE_VALUE) m_vhOpen.push_back(h);
    return h;
  }

  t32test::FreshRoot m_root;
  std::unique_ptr<t32emu::CEmulatedDevice> m_pDevice;
  std::vector<HANDLE> m_vhOpen;
  ULONGLONG m_ullStepped = 0;
};

// Deterministic, non-repeating bytes, so a dropped, doubled or shifted frame shows.
std::vector<BYTE> Noise(size_t cb, uint32_t uState);

}  // namespace emutest
