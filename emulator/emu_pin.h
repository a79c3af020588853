// A pin instance of the emulated device: its KS state, its queue of stream requests, and
// the stream position on the device clock. Once running, a pin moves with the clock
// whether or not a request is queued: render instances play (record) the data of each
// queued header and silence when there is none; capture instances fill the queued
// headers from the capture source and lose the frames that find none. Every request
// completes through its own OVERLAPPED when its frames are done.
#pragma once

#include <deque>
#include <memory>

#include "emulator/device_core.h"

namespace t32emu {

class CEmuPin : public t32posix::CFileObject {
 public:
  CEmuPin(std::shared_ptr<CDeviceCore> pCore, size_t nFilter, ULONG ulPinId, ULONG ulPlugIn,
          const WAVEFORMATEXTENSIBLE& wfx, std::shared_ptr<CStreamLog> pLog);

  CIoStatus IoControl(DWORD dwCode, LPVOID pIn, DWORD cbIn, LPVOID pOut, DWORD cbOut,
                      LPOVERLAPPED pOverlapped) override;
  BOOL Cancel() override;
  void OnLastHandleClosed() override;

  // With the core lock held: play or capture what the device clock allows by now.
  void AdvanceLocked(ULONGLONG ullNowNs);
  // With the core lock held: when the request at the head of the queue will be done.
  bool NextDeadlineLocked(ULONGLONG* pullDeviceNs) const;
  // With the core lock held, when the device goes: queued requests fail with
  // ERROR_DEVICE_NOT_CONNECTED and the instance is gone (its handle stays dead).
  void DetachLocked();
  // With the core lock held, after a stall: play on from now instead of catching up.
  void ReanchorLocked() { m_bAnchored = false; }

  size_t FilterIndex() const { return m_nFilter; }
  ULONG PinId() const { return m_ulPinId; }
  KSSTATE StateLocked() const { return m_eState; }

 private:
  struct CStreamRequest {
    PKSSTREAM_HEADER pHeader;
    LPOVERLAPPED pOverlapped;
    DWORD cbOut;
    ULONG ulFrames;
    ULONG ulDone;
  };
  CIoStatus PropertyLocked(LPVOID pIn, DWORD cbIn, LPVOID pOut, DWORD cbOut);
  CIoStatus QueueLocked(DWORD dwCode, LPVOID pOut, DWORD cbOut, LPOVERLAPPED pOverlapped);
  void SetStateLocked(KSSTATE eState);
  // The stream position the clock has reached by ullNowNs.
  ULONGLONG DueFramesLocked(ULONGLONG ullNowNs) const;
  void TransferLocked(CStreamRequest& request, ULONG ulFrames);
  // ullFrames went by with no request queued: silence played, or frames lost.
  void GapLocked(ULONGLONG ullFrames);
  void EndRequestsLocked(DWORD dwError);

  std::shared_ptr<CDeviceCore> m_pCore;
  size_t m_nFilter;
  ULONG m_ulPinId;
  ULONG m_ulPlugIn;
  bool m_bRender;
  WAVEFORMATEXTENSIBLE m_wfx;
  ULONG m_ulBlockAlign;
  ULONG m_ulRate;
  std::shared_ptr<CStreamLog> m_pLog;
  KSSTATE m_eState = KSSTATE_STOP;
  bool m_bResetting = false;
  bool m_bClosed = false;
  bool m_bDetached = false;
  std::deque<CStreamRequest> m_qRequests;
  // The stream position: frames done since the last stop, and the device time from which
  // the clock has moved the stream since it was last set running (or released from a
  // stall).
  bool m_bAnchored = false;
  ULONGLONG m_ullAnchorNs = 0;
  ULONGLONG m_ullAnchorFrames = 0;
  ULONGLONG m_ullFrames = 0;
};

}  // namespace t32emu
