#include "emulator/emu_pin.h"

#include <algorithm>

#include "emulator/test_signal.h"

namespace t32emu {

CEmuPin::CEmuPin(std::shared_ptr<CDeviceCore> pCore, size_t nFilter, ULONG ulPinId, ULONG ulPlugIn,
                 const WAVEFORMATEXTENSIBLE& wfx, std::shared_ptr<CStreamLog> pLog)
    : m_pCore(std::move(pCore)),
      m_nFilter(nFilter),
      m_ulPinId(ulPinId),
      m_ulPlugIn(ulPlugIn),
      m_bRender(pLog->bRender),
      m_wfx(wfx),
      m_ulBlockAlign(wfx.Format.nBlockAlign),
      m_ulRate(wfx.Format.nSamplesPerSec),
      m_pLog(std::move(pLog)) {}

CIoStatus CEmuPin::IoControl(DWORD dwCode, LPVOID pIn, DWORD cbIn, LPVOID pOut, DWORD cbOut,
                             LPOVERLAPPED pOverlapped) {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  if (!m_pCore->IsLiveLocked(m_ulPlugIn) || m_bDetached || m_bClosed) return Fail(ERROR_DEVICE_NOT_CONNECTED);
  switch (dwCode) {
    case IOCTL_KS_PROPERTY:
      return m_pCore->DeliverLocked(PropertyLocked(pIn, cbIn, pOut, cbOut), true, pOverlapped, this);
    case IOCTL_KS_RESET_STATE: {
      KSRESET eReset;
      if (pIn == nullptr || cbIn < sizeof(KSRESET)) return Fail(ERROR_INVALID_PARAMETER);
      memcpy(&eReset, pIn, sizeof(eReset));
      if (eReset == KSRESET_BEGIN) {
        m_bResetting = true;
        EndRequestsLocked(ERROR_OPERATION_ABORTED);
      } else if (eReset == KSRESET_END) {
        m_bResetting = false;
      } else {
        return Fail(ERROR_INVALID_PARAMETER);
      }
      return t32posix::IoSuccess();
    }
    case IOCTL_KS_WRITE_STREAM:
    case IOCTL_KS_READ_STREAM:
      return QueueLocked(dwCode, pOut, cbOut, pOverlapped);
    default:
      return Fail(ERROR_INVALID_FUNCTION);
  }
}

CIoStatus CEmuPin::PropertyLocked(LPVOID pIn, DWORD cbIn, LPVOID pOut, DWORD cbOut) {
  KSPROPERTY ksProperty;
  if (pIn == nullptr || cbIn < sizeof(KSPROPERTY)) return Fail(ERROR_INVALID_PARAMETER);
  memcpy(&ksProperty, pIn, sizeof(ksProperty));
  if (!IsEqualGUID(ksProperty.Set, KSPROPSETID_Connection)) return Fail(ERROR_SET_NOT_FOUND);
  if (ksProperty.Id != KSPROPERTY_CONNECTION_STATE) return Fail(ERROR_NOT_FOUND);
  if (ksProperty.Flags == KSPROPERTY_TYPE_GET) {
    ULONG ulState = m_eState;
    return AnswerBytes(&ulState, sizeof(ulState), pOut, cbOut, m_pCore->m_desc.bZeroSizeQuery);
  }
  if (ksProperty.Flags != KSPROPERTY_TYPE_SET) return Fail(ERROR_NOT_FOUND);
  ULONG ulState;
  if (pOut == nullptr || cbOut < sizeof(ulState)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(&ulState, pOut, sizeof(ulState));
  if (ulState > KSSTATE_RUN) return Fail(ERROR_INVALID_PARAMETER);
  SetStateLocked((KSSTATE)ulState);
  return t32posix::IoSuccess();
}

void CEmuPin::SetStateLocked(KSSTATE eState) {
  if (eState == m_eState) return;
  const ULONGLONG ullNow = m_pCore->m_clock.NowNs();
  if (m_eState == KSSTATE_RUN) {
    AdvanceLocked(ullNow);  // what was played up to now counts
    m_bAnchored = false;
  }
  m_eState = eState;
  if (eState == KSSTATE_STOP) {
    // Stopping flushes the queue and rewinds the stream position.
    EndRequestsLocked(ERROR_OPERATION_ABORTED);
    m_ullFrames = 0;
  }
  if (eState == KSSTATE_RUN) {
    // The stream moves with the clock from now on, the skewed direction a little later.
    LONGLONG llSkewNs = (LONGLONG)m_pCore->m_desc.lCaptureSkewUs * 1000 * (m_bRender ? -1 : 1);
    m_bAnchored = true;
    m_ullAnchorNs = ullNow + (ULONGLONG)std::max<LONGLONG>(llSkewNs, 0);
    m_ullAnchorFrames = m_ullFrames;
    AdvanceLocked(ullNow);
    m_pCore->WakeLocked();
  }
}

CIoStatus CEmuPin::QueueLocked(DWORD dwCode, LPVOID pOut, DWORD cbOut, LPOVERLAPPED pOverlapped) {
  if ((dwCode == IOCTL_KS_WRITE_STREAM) != m_bRender) return Fail(ERROR_INVALID_FUNCTION);
  if (pOverlapped == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // One header per request.
  if (pOut == nullptr || cbOut < sizeof(KSSTREAM_HEADER)) return Fail(ERROR_INVALID_USER_BUFFER);
  PKSSTREAM_HEADER pHeader = static_cast<PKSSTREAM_HEADER>(pOut);
  if (pHeader->Size != sizeof(KSSTREAM_HEADER) || pHeader->Size != cbOut) return Fail(ERROR_INVALID_PARAMETER);
  if (m_eState == KSSTATE_STOP) return Fail(ERROR_INVALID_DEVICE_STATE);
  if (m_bResetting) return Fail(ERROR_OPERATION_ABORTED);
  ULONG cbData = m_bRender ? pHeader->DataUsed : pHeader->FrameExtent;
  if (m_bRender && pHeader->DataUsed > pHeader->FrameExtent) return Fail(ERROR_INVALID_PARAMETER);
  if (cbData != 0 && pHeader->Data == nullptr) return Fail(ERROR_INVALID_PARAMETER);

  // The device played on up to now: the time nothing was queued is a gap, and this
  // request starts at the frame the clock has reached.
  const ULONGLONG ullNow = m_pCore->m_clock.NowNs();
  AdvanceLocked(ullNow);
  CStreamRequest request;
  request.pHeader = pHeader;
  request.pOverlapped = pOverlapped;
  request.cbOut = cbOut;
  // A render header plays every byte it carries (a partial last frame counts as a frame);
  // a capture header is filled with whole frames.
  request.ulFrames = m_bRender ? (cbData + m_ulBlockAlign - 1) / m_ulBlockAlign : cbData / m_ulBlockAlign;
  request.ulDone = 0;
  if (!m_bRender) pHeader->DataUsed = 0;
  m_qRequests.push_back(request);
  AdvanceLocked(ullNow);  // an unthrottled device is done with it at once
  m_pCore->WakeLocked();
  return t32posix::IoPending();
}

ULONGLONG CEmuPin::DueFramesLocked(ULONGLONG ullNowNs) const {
  if (ullNowNs <= m_ullAnchorNs) return m_ullAnchorFrames;
  unsigned __int128 frames = (unsigned __int128)(ullNowNs - m_ullAnchorNs) * m_ulRate / 1000000000u;
  return m_ullAnchorFrames + (ULONGLONG)frames;
}

void CEmuPin::AdvanceLocked(ULONGLONG ullNowNs) {
  if (m_eState != KSSTATE_RUN || m_pCore->m_desc.bStall || m_bDetached) return;
  // Without device time every queued request is done the moment it is there.
  const bool bUnthrottled = m_pCore->m_clock.IsUnthrottled();
  if (!m_bAnchored) {
    m_bAnchored = true;
    m_ullAnchorNs = ullNowNs;
    m_ullAnchorFrames = m_ullFrames;
  }
  const ULONGLONG ullDue = bUnthrottled ? ~0ull : DueFramesLocked(ullNowNs);
  for (;;) {
    while (!m_qRequests.empty() && m_qRequests.front().ulDone == m_qRequests.front().ulFrames) {
      t32posix::CompleteOverlapped(m_qRequests.front().pOverlapped, ERROR_SUCCESS, m_qRequests.front().cbOut);
      m_qRequests.pop_front();
    }
    if (m_ullFrames >= ullDue) break;
    if (m_qRequests.empty()) {
      if (!bUnthrottled) GapLocked(ullDue - m_ullFrames);
      break;
    }
    CStreamRequest& request = m_qRequests.front();
    TransferLocked(request, (ULONG)std::min<ULONGLONG>(request.ulFrames - request.ulDone, ullDue - m_ullFrames));
  }
}

bool CEmuPin::NextDeadlineLocked(ULONGLONG* pullDeviceNs) const {
  if (m_eState != KSSTATE_RUN || m_pCore->m_desc.bStall || m_bDetached || m_qRequests.empty() || !m_bAnchored)
    return false;
  const CStreamRequest& request = m_qRequests.front();
  ULONGLONG ullEndFrame = m_ullFrames + (request.ulFrames - request.ulDone);
  unsigned __int128 ns = (unsigned __int128)(ullEndFrame - m_ullAnchorFrames) * 1000000000u + (m_ulRate - 1);
  *pullDeviceNs = m_ullAnchorNs + (ULONGLONG)(ns / m_ulRate);
  return true;
}

void CEmuPin::GapLocked(ULONGLONG ullFrames) {
  std::vector<StreamGap>& vGaps = m_pLog->vGaps;
  if (!vGaps.empty() && vGaps.back().ullFrame + vGaps.back().ullFrames == m_pLog->ullFrames)
    vGaps.back().ullFrames += ullFrames;  // the same stretch, seen in two steps
  else
    vGaps.push_back({m_pLog->ullFrames, ullFrames});
  m_ullFrames += ullFrames;
  m_pLog->ullFrames += ullFrames;
}

void CEmuPin::TransferLocked(CStreamRequest& request, ULONG ulFrames) {
  BYTE* pbData = static_cast<BYTE*>(request.pHeader->Data);
  size_t cbBegin = (size_t)request.ulDone * m_ulBlockAlign;
  size_t cbEnd = (size_t)(request.ulDone + ulFrames) * m_ulBlockAlign;
  if (m_bRender) {
    if (m_pCore->m_desc.bRecord) {
      std::vector<BYTE>& vb = m_pLog->vbData;
      size_t cbHave = std::min<size_t>(cbEnd, request.pHeader->DataUsed);
      if (cbHave > cbBegin) vb.insert(vb.end(), pbData + cbBegin, pbData + cbHave);
      // A partial last frame is played with silence for its missing bytes.
      vb.insert(vb.end(), cbEnd - std::max(cbHave, cbBegin), m_wfx.Format.wBitsPerSample == 8 ? 0x80 : 0);
    }
  } else {
    CaptureSource eSource = m_pCore->m_desc.eCaptureSource;
    std::shared_ptr<CStreamLog> pLoop;
    if (eSource == CaptureSource::kLoopback) {
      // The render stream of the same filter, frame for frame, when its format matches.
      for (const auto& entry : m_pCore->m_mapLogs)
        if (entry.first.first == m_nFilter && entry.second->bRender &&
            entry.second->wfx.Format.nBlockAlign == m_ulBlockAlign &&
            entry.second->wfx.Format.wBitsPerSample == m_wfx.Format.wBitsPerSample)
          pLoop = entry.second;
    }
    if (eSource == CaptureSource::kSilence || (eSource == CaptureSource::kLoopback && !pLoop)) {
      memset(pbData + cbBegin, m_wfx.Format.wBitsPerSample == 8 ? 0x80 : 0, cbEnd - cbBegin);
    } else {
      for (ULONG f = 0; f < ulFrames; ++f) {
        BYTE* pbFrame = pbData + cbBegin + (size_t)f * m_ulBlockAlign;
        ULONGLONG ullFrame = m_ullFrames + f;
        if (eSource == CaptureSource::kTestSignal) {
          WriteTestSignalFrame(ullFrame, m_wfx, pbFrame);
        } else if (const BYTE* pbPlayed = pLoop ? pLoop->PlayedFrame(ullFrame) : nullptr) {
          memcpy(pbFrame, pbPlayed, m_ulBlockAlign);
        } else {
          memset(pbFrame, m_wfx.Format.wBitsPerSample == 8 ? 0x80 : 0, m_ulBlockAlign);
        }
      }
    }
    request.pHeader->DataUsed = (ULONG)cbEnd;
  }
  request.ulDone += ulFrames;
  m_ullFrames += ulFrames;
  m_pLog->ullFrames += ulFrames;
}

void CEmuPin::EndRequestsLocked(DWORD dwError) {
  AdvanceLocked(m_pCore->m_clock.NowNs());  // frames done by now stay done
  while (!m_qRequests.empty()) {
    t32posix::CompleteOverlapped(m_qRequests.front().pOverlapped, dwError, 0);
    m_qRequests.pop_front();
  }
}

void CEmuPin::DetachLocked() {
  EndRequestsLocked(ERROR_DEVICE_NOT_CONNECTED);
  m_bDetached = true;
}

BOOL CEmuPin::Cancel() {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  EndRequestsLocked(ERROR_OPERATION_ABORTED);
  m_pCore->EndAnswersLocked(this, ERROR_OPERATION_ABORTED);
  return TRUE;
}

void CEmuPin::OnLastHandleClosed() {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  // Closing the handle cancels what it still has pending.
  m_bClosed = true;
  EndRequestsLocked(ERROR_OPERATION_ABORTED);
  m_pCore->EndAnswersLocked(this, ERROR_OPERATION_ABORTED);
  if (m_bDetached) return;  // the device went: the instance was already gone
  auto key = std::make_pair(m_nFilter, m_ulPinId);
  if (m_pCore->m_mapInstanceCounts[key] > 0) --m_pCore->m_mapInstanceCounts[key];
  m_pCore->RemovePinLocked(this);
}

}  // namespace t32emu
