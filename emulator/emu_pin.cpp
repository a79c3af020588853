/*
 * Implements one KS pin instance of the emulated device, with every step done under the core's
 * lock. IoControl dispatches connection-state properties, resets and stream headers. QueueLocked
 * turns each stream header into a request counted in frames. AdvanceLocked moves the head of the
 * queue forward as far as the device clock allows, and TransferLocked copies the audio into the
 * recording or fills it from the capture source. NextDeadlineLocked reports when the head request
 * will be finished on the clock. Queued requests end through their OVERLAPPED, completed or
 * aborted.
 */
#include "emulator/emu_pin.h"

#include <algorithm>

#include "emulator/test_signal.h"

namespace t32emu {

CEmuPin::CEmuPin(std::shared_ptr<CDeviceCore> pCore, size_t nFilter, ULONG ulPinId, bool bRender,
                 const WAVEFORMATEXTENSIBLE& wfx, std::shared_ptr<CRecording> pRecording)
    : m_pCore(std::move(pCore)),
      m_nFilter(nFilter),
      m_ulPinId(ulPinId),
      m_bRender(bRender),
      m_wfx(wfx),
      m_ulBlockAlign(wfx.Format.nBlockAlign),
      m_ulRate(wfx.Format.nSamplesPerSec),
      m_pRecording(std::move(pRecording)) {}

BOOL CEmuPin::IoControl(DWORD dwCode, LPVOID pIn, DWORD cbIn, LPVOID pOut, DWORD cbOut, LPDWORD pcbReturned,
                        LPOVERLAPPED pOverlapped) {
  // A default outcome is success, so an accepted reset leaves it as it is.
  CRequestOutcome outcome;
  // Only property answers are handed to Deliver as ones that may pend.
  bool bMayPend = false;
  {
    std::lock_guard<std::mutex> guard(m_pCore->m_lock);
    // Once the last handle is closed, m_bClosed makes every request fail as if the device were
    // unplugged.
    if (!m_pCore->m_bPlugged || m_bClosed) {
      outcome = Fail(ERROR_DEVICE_NOT_CONNECTED);
    } else if (dwCode == IOCTL_KS_PROPERTY) {
      outcome = PropertyLocked(pIn, cbIn, pOut, cbOut);
      bMayPend = true;
    } else if (dwCode == IOCTL_KS_RESET_STATE) {
      KSRESET eReset;
      if (pIn == nullptr || cbIn < sizeof(KSRESET)) {
        outcome = Fail(ERROR_INVALID_PARAMETER);
      } else {
        memcpy(&eReset, pIn, sizeof(eReset));
        // KSRESET_BEGIN aborts the queued requests, and m_bResetting turns away new ones until
        // KSRESET_END.
        if (eReset == KSRESET_BEGIN) {
          m_bResetting = true;
          AbortRequestsLocked();
        } else if (eReset == KSRESET_END) {
          m_bResetting = false;
        } else {
          outcome = Fail(ERROR_INVALID_PARAMETER);
        }
      }
    } else if (dwCode == IOCTL_KS_WRITE_STREAM || dwCode == IOCTL_KS_READ_STREAM) {
      bool bQueued = false;
      outcome = QueueLocked(dwCode, pOut, cbOut, pOverlapped, &bQueued);
      // Even a request that AdvanceLocked finishes at once returns ERROR_IO_PENDING; its result
      // reaches the caller only through its OVERLAPPED.
      if (bQueued) {
        // Requests of an unthrottled device complete right here; others on the clock.
        AdvanceLocked(m_pCore->m_clock.NowNs());
        m_pCore->WakeLocked();
        if (pcbReturned) *pcbReturned = 0;
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
      }
    } else {
      outcome = Fail(ERROR_INVALID_FUNCTION);
    }
  }
  // The outcome is delivered after the core lock is released.
  return m_pCore->Deliver(outcome, bMayPend, pcbReturned, pOverlapped);
}

CRequestOutcome CEmuPin::PropertyLocked(LPVOID pIn, DWORD cbIn, LPVOID pOut, DWORD cbOut) {
  KSPROPERTY ksProperty;
  if (pIn == nullptr || cbIn < sizeof(KSPROPERTY)) return Fail(ERROR_INVALID_PARAMETER);
  memcpy(&ksProperty, pIn, sizeof(ksProperty));
  // Only KSPROPERTY_CONNECTION_STATE of KSPROPSETID_Connection is known: another set gives
  // ERROR_SET_NOT_FOUND, and another id, or a flag other than GET or SET, gives ERROR_NOT_FOUND.
  if (!IsEqualGUID(ksProperty.Set, KSPROPSETID_Connection)) return Fail(ERROR_SET_NOT_FOUND);
  if (ksProperty.Id != KSPROPERTY_CONNECTION_STATE) return Fail(ERROR_NOT_FOUND);
  if (ksProperty.Flags == KSPROPERTY_TYPE_GET) {
    ULONG ulState = m_eState;
    // The state goes out as a ULONG, so a size query reports 4 bytes, or 0 with the
    // zero-size-query switch.
    return AnswerBytes(&ulState, sizeof(ulState), pOut, cbOut, m_pCore->m_desc.bZeroSizeQuery);
  }
  if (ksProperty.Flags != KSPROPERTY_TYPE_SET) return Fail(ERROR_NOT_FOUND);
  // As in KS set requests, the new state comes in the output buffer, not after the KSPROPERTY.
  ULONG ulState;
  if (pOut == nullptr || cbOut < sizeof(ulState)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(&ulState, pOut, sizeof(ulState));
  // KSSTATE runs STOP 0, ACQUIRE 1, PAUSE 2, RUN 3, so any value of 4 or more is rejected.
  if (ulState > KSSTATE_RUN) return Fail(ERROR_INVALID_PARAMETER);
  SetStateLocked((KSSTATE)ulState);
  return CRequestOutcome();
}

void CEmuPin::SetStateLocked(KSSTATE eState) {
  if (eState == m_eState) return;
  // Leaving RUN first does all the work due at the old anchor, then drops the anchor so that time
  // spent outside RUN is never caught up later.
  if (m_eState == KSSTATE_RUN) {
    AdvanceLocked(m_pCore->m_clock.NowNs());  // what was played up to now counts
    m_bAnchored = false;
  }
  m_eState = eState;
  if (eState == KSSTATE_STOP) {
    // Stopping flushes the queue and rewinds the stream position.
    AbortRequestsLocked();
    m_ullFrames = 0;
  }
  // Entering RUN anchors the head request at the present time, and on an unthrottled clock it may
  // complete queued requests at once.
  if (eState == KSSTATE_RUN) {
    AdvanceLocked(m_pCore->m_clock.NowNs());
    m_pCore->WakeLocked();
  }
}

CRequestOutcome CEmuPin::QueueLocked(DWORD dwCode, LPVOID pOut, DWORD cbOut, LPOVERLAPPED pOverlapped,
                                     bool* pbQueued) {
  *pbQueued = false;
  // Write headers are accepted only by a render instance, and read headers only by a capture
  // instance.
  if ((dwCode == IOCTL_KS_WRITE_STREAM) != m_bRender) return Fail(ERROR_INVALID_FUNCTION);
  // Stream requests complete only through an OVERLAPPED, so a synchronous call is refused.
  if (pOverlapped == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // One header per request.
  if (pOut == nullptr || cbOut < sizeof(KSSTREAM_HEADER)) return Fail(ERROR_INVALID_USER_BUFFER);
  PKSSTREAM_HEADER pHeader = static_cast<PKSSTREAM_HEADER>(pOut);
  // cbOut must hold exactly one KSSTREAM_HEADER, and the header must declare that same size; a
  // buffer carrying several headers fails.
  if (pHeader->Size != sizeof(KSSTREAM_HEADER) || pHeader->Size != cbOut) return Fail(ERROR_INVALID_PARAMETER);
  // The checks run in this order, so a stopped pin reports ERROR_INVALID_DEVICE_STATE even while
  // it is resetting.
  if (m_eState == KSSTATE_STOP) return Fail(ERROR_INVALID_DEVICE_STATE);
  if (m_bResetting) return Fail(ERROR_OPERATION_ABORTED);
  // Render counts the bytes the host filled; capture counts the room the buffer offers.
  ULONG cbData = m_bRender ? pHeader->DataUsed : pHeader->FrameExtent;
  if (m_bRender && pHeader->DataUsed > pHeader->FrameExtent) return Fail(ERROR_INVALID_PARAMETER);
  if (cbData != 0 && pHeader->Data == nullptr) return Fail(ERROR_INVALID_PARAMETER);

  CStreamRequest request;
  request.pHeader = pHeader;
  request.pOverlapped = pOverlapped;
  request.cbOut = cbOut;
  // A render header plays every byte it carries (a partial last frame counts as a frame);
  // a capture header is filled with whole frames.
  request.ulFrames = m_bRender ? (cbData + m_ulBlockAlign - 1) / m_ulBlockAlign : cbData / m_ulBlockAlign;
  request.ulDone = 0;
  // A capture header's DataUsed then grows as TransferLocked fills it.
  if (!m_bRender) pHeader->DataUsed = 0;
  t32posix::BeginOverlapped(pOverlapped);
  m_qRequests.push_back(request);
  *pbQueued = true;
  return CRequestOutcome();
}

void CEmuPin::AdvanceLocked(ULONGLONG ullNowNs) {
  // Nothing moves while the pin is not running or the device is stalled or unplugged.
  if (m_eState != KSSTATE_RUN || m_pCore->m_desc.bStall || !m_pCore->m_bPlugged) return;
  bool bUnthrottled = m_pCore->m_clock.IsUnthrottled();
  while (!m_qRequests.empty()) {
    CStreamRequest& request = m_qRequests.front();
    if (!m_bAnchored) {
      // The device starts playing this request now; back-to-back requests keep the pace.
      m_bAnchored = true;
      m_ullAnchorNs = ullNowNs;
      m_ullAnchorFrames = m_ullFrames;
    }
    // On an unthrottled clock every queued frame is available at once.
    ULONGLONG ullAvailable = ~0ull;
    if (!bUnthrottled) {
      // The frames due since the anchor are rounded down, and the 128-bit product keeps the
      // elapsed time times the rate from overflowing. At 48000 Hz, 10 ms after the anchor gives
      // 480 frames.
      unsigned __int128 due = (unsigned __int128)(ullNowNs - m_ullAnchorNs) * m_ulRate / 1000000000u;
      ULONGLONG ullDue = m_ullAnchorFrames + (ULONGLONG)due;
      // A stream position at or past the due count makes nothing available instead of wrapping
      // around.
      ullAvailable = ullDue > m_ullFrames ? ullDue - m_ullFrames : 0;
    }
    ULONG ulNeed = request.ulFrames - request.ulDone;
    ULONG ulTake = (ULONG)std::min<ULONGLONG>(ulNeed, ullAvailable);
    if (ulTake > 0) TransferLocked(request, ulTake);
    // A partly served head request stops the loop; a finished one completes, and the next request
    // goes on from the same anchor.
    if (request.ulDone < request.ulFrames) break;
    CompleteLocked(request, ERROR_SUCCESS);
    m_qRequests.pop_front();
  }
  // A starved stream waits for the next request and starts again from its arrival.
  if (m_qRequests.empty()) m_bAnchored = false;
}

bool CEmuPin::NextDeadlineLocked(ULONGLONG* pullDeviceNs) const {
  if (m_eState != KSSTATE_RUN || m_pCore->m_desc.bStall || m_qRequests.empty() || !m_bAnchored) return false;
  const CStreamRequest& request = m_qRequests.front();
  ULONGLONG ullEndFrame = m_ullFrames + (request.ulFrames - request.ulDone);
  // The end frame is turned back into device time rounded up, so that AdvanceLocked's rounded-down
  // count reaches it at that time. At 48000 Hz, one frame past the anchor gives 20834 ns, not
  // 20833.
  unsigned __int128 ns = (unsigned __int128)(ullEndFrame - m_ullAnchorFrames) * 1000000000u + (m_ulRate - 1);
  *pullDeviceNs = m_ullAnchorNs + (ULONGLONG)(ns / m_ulRate);
  return true;
}

void CEmuPin::TransferLocked(CStreamRequest& request, ULONG ulFrames) {
  BYTE* pbData = static_cast<BYTE*>(request.pHeader->Data);
  // This is the byte range of these frames inside the header's data, counted from the frames
  // already done.
  size_t cbBegin = (size_t)request.ulDone * m_ulBlockAlign;
  size_t cbEnd = (size_t)(request.ulDone + ulFrames) * m_ulBlockAlign;
  if (m_bRender) {
    // A render header's last frame may be partial, so the range stops at DataUsed.
    cbEnd = std::min<size_t>(cbEnd, request.pHeader->DataUsed);
    if (m_pRecording && m_pCore->m_desc.bRecord)
      m_pRecording->vbData.insert(m_pRecording->vbData.end(), pbData + cbBegin, pbData + cbEnd);
  } else {
    CaptureSource eSource = m_pCore->m_desc.eCaptureSource;
    std::shared_ptr<CRecording> pLoop;
    // Every recording of this filter with the same block size and sample width is tried, and the
    // last match in map order is kept.
    if (eSource == CaptureSource::kLoopback) {
      // The render stream of the same filter, frame for frame, when its format matches.
      for (const auto& entry : m_pCore->m_mapRecordings)
        if (entry.first.first == m_nFilter && entry.second->wfx.Format.nBlockAlign == m_ulBlockAlign &&
            entry.second->wfx.Format.wBitsPerSample == m_wfx.Format.wBitsPerSample)
          pLoop = entry.second;
    }
    // 8-bit PCM is unsigned, so its silence is 0x80; wider samples are signed and silent at 0.
    if (eSource == CaptureSource::kSilence || (eSource == CaptureSource::kLoopback && !pLoop)) {
      memset(pbData + cbBegin, m_wfx.Format.wBitsPerSample == 8 ? 0x80 : 0, cbEnd - cbBegin);
    } else {
      // Frames are indexed by this capture pin's own stream position, m_ullFrames + f, which picks
      // both the test signal's frame and the recorded frame to copy.
      for (ULONG f = 0; f < ulFrames; ++f) {
        BYTE* pbFrame = pbData + cbBegin + (size_t)f * m_ulBlockAlign;
        ULONGLONG ullFrame = m_ullFrames + f;
        if (eSource == CaptureSource::kTestSignal) {
          WriteTestSignalFrame(ullFrame, m_wfx, pbFrame);
        } else if (pLoop && (ullFrame + 1) * m_ulBlockAlign <= pLoop->vbData.size()) {
          memcpy(pbFrame, pLoop->vbData.data() + ullFrame * m_ulBlockAlign, m_ulBlockAlign);
        } else {
          // A loopback frame that the render stream has not recorded yet is silence.
          memset(pbFrame, m_wfx.Format.wBitsPerSample == 8 ? 0x80 : 0, m_ulBlockAlign);
        }
      }
    }
    // DataUsed counts the bytes filled so far, so a finished capture header reports whole frames
    // only.
    request.pHeader->DataUsed = (ULONG)cbEnd;
  }
  request.ulDone += ulFrames;
  m_ullFrames += ulFrames;
}

// The completion reports the header size cbOut as its byte count, not the amount of audio.
void CEmuPin::CompleteLocked(CStreamRequest& request, DWORD dwError) {
  t32posix::CompleteOverlapped(request.pOverlapped, dwError, request.cbOut);
}

// Ends each queued request with ERROR_OPERATION_ABORTED in queue order, then drops the anchor so
// that the next request starts its timing at its arrival.
void CEmuPin::AbortRequestsLocked() {
  while (!m_qRequests.empty()) {
    CompleteLocked(m_qRequests.front(), ERROR_OPERATION_ABORTED);
    m_qRequests.pop_front();
  }
  m_bAnchored = false;
}

BOOL CEmuPin::Cancel() {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  // While the device is unplugged nothing is completed here, and TRUE is still returned.
  if (m_pCore->m_bPlugged) AbortRequestsLocked();
  return TRUE;
}

void CEmuPin::OnLastHandleClosed() {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  m_bClosed = true;
  if (m_pCore->m_bPlugged) AbortRequestsLocked();
  // While the device is unplugged the queue is only cleared, and its requests are not completed.
  m_qRequests.clear();
  auto key = std::make_pair(m_nFilter, m_ulPinId);
  // operator[] creates a zero count for a missing key, and the count never drops below 0.
  if (m_pCore->m_mapInstanceCounts[key] > 0) --m_pCore->m_mapInstanceCounts[key];
  m_pCore->RemovePinLocked(this);
}

}  // namespace t32emu
