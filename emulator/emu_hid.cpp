/*
 * Emulates one open HID handle of the device; the handle shares the device core's lock and state
 * with the other handles. DeliverLocked passes each input report to the oldest waiting overlapped
 * read, or buffers it when none waits. Read takes a buffered report, blocks for one on a
 * synchronous handle, or queues itself on an overlapped handle. Writes are recorded in the core,
 * and an exact presence query makes the core schedule answers. Detaching, cancelling and closing
 * complete every queued read with an error.
 */
#include "emulator/emu_hid.h"

#include <algorithm>

namespace t32emu {
namespace {

// The HID class keeps this many input reports per handle and drops the oldest beyond.
constexpr size_t kReportsPerHandle = 32;

// The command byte of the presence query and its answer; the answer sets bit 7.
constexpr BYTE kPresenceCommand = 0x7C;
constexpr BYTE kPresentBit = 0x80;

}  // namespace

// Returns a fixed 29-byte query. Write recognises it only by comparing every byte, so it is seen
// only when the output report length is also 29.
std::vector<BYTE> HidQueryReport() {
  std::vector<BYTE> vb(29, 0);
  vb[3] = kPresenceCommand;
  const BYTE abPayload[] = {0x12, 0xEE, 0xFF, 0x03, 0x01};
  std::copy(std::begin(abPayload), std::end(abPayload), vb.begin() + 7);
  vb[28] = 0x80;
  return vb;
}

// Raw report bytes win over the built report. The built report has the input report length, and
// each field is written only where it fits, so a length of 4 carries the command byte but no
// version.
std::vector<BYTE> HidAnswerReport(const HidDescription& hid, const HidAnswerDescription& answer) {
  if (!answer.vbRawReport.empty()) return answer.vbRawReport;
  std::vector<BYTE> vb(hid.wInputReportLength, 0);
  if (vb.size() > 3) vb[3] = kPresenceCommand | (answer.bPresentBit ? kPresentBit : 0);
  if (vb.size() > 5) {
    vb[4] = 0x01;  // firmware major and minor version
    vb[5] = 0x02;
  }
  return vb;
}

// Closing outranks detaching, so a closed handle reports ERROR_INVALID_HANDLE even after unplug;
// an unplugged core fails every handle.
DWORD CEmuHid::DeadErrorLocked() const {
  if (m_bClosed) return ERROR_INVALID_HANDLE;
  if (m_bDetached || !m_pCore->m_bPlugged) return ERROR_DEVICE_NOT_CONNECTED;
  return ERROR_SUCCESS;
}

DWORD CEmuHid::CopyReport(const CBufferedReport& report, LPVOID pBuffer, DWORD cbBuffer) {
  // The whole report lands in the buffer whatever the count says: bytes past the count
  // are undefined for the reader, and a reader that looks at them is caught.
  memcpy(pBuffer, report.vbReport.data(), std::min<size_t>(report.vbReport.size(), cbBuffer));
  // The returned count is cbDelivered, which can differ from the number of bytes copied.
  return report.cbDelivered;
}

t32posix::CIoStatus CEmuHid::Read(LPVOID pBuffer, DWORD cbToRead, LPOVERLAPPED pOverlapped) {
  std::unique_lock<std::mutex> lock(m_pCore->m_lock);
  DWORD dwError = DeadErrorLocked();
  // The buffer must hold at least one full input report, even when the report to deliver is
  // shorter.
  if (dwError == ERROR_SUCCESS && (pBuffer == nullptr || cbToRead < m_pCore->m_desc.hid.wInputReportLength))
    dwError = ERROR_INVALID_USER_BUFFER;  // a read must take a whole report
  if (dwError == ERROR_SUCCESS && !m_bOverlapped) {
    // The predicate is rechecked on each wakeup, so a synchronous read returns only when a report
    // is queued or the handle is dead; a Cancel alone does not end it.
    m_cvReport.wait(lock, [this] { return !m_qReports.empty() || DeadErrorLocked() != ERROR_SUCCESS; });
    dwError = DeadErrorLocked();
  }
  if (dwError != ERROR_SUCCESS) return t32posix::IoError(dwError);
  if (!m_qReports.empty()) {
    DWORD cb = CopyReport(m_qReports.front(), pBuffer, cbToRead);
    m_qReports.pop_front();
    return t32posix::IoSuccess(cb);
  }
  // An overlapped handle needs an OVERLAPPED for a read that has to wait.
  if (pOverlapped == nullptr) return t32posix::IoError(ERROR_INVALID_PARAMETER);
  // DeliverLocked or AbortReadsLocked completes this pending read later.
  m_qReads.push_back({pBuffer, cbToRead, pOverlapped});
  return t32posix::IoPending();
}

t32posix::CIoStatus CEmuHid::Write(LPCVOID pBuffer, DWORD cbToWrite, LPOVERLAPPED pOverlapped) {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  DWORD dwError = DeadErrorLocked();
  if (dwError == ERROR_SUCCESS && (pBuffer == nullptr || cbToWrite != m_pCore->m_desc.hid.wOutputReportLength))
    dwError = ERROR_INVALID_USER_BUFFER;  // an output report has exactly its length
  if (dwError != ERROR_SUCCESS) return t32posix::IoError(dwError);
  const BYTE* pb = static_cast<const BYTE*>(pBuffer);
  std::vector<BYTE> vbReport(pb, pb + cbToWrite);
  // Every accepted write is recorded, whether or not it is the query.
  m_pCore->m_vvbHidWritten.push_back(vbReport);
  if (vbReport == HidQueryReport()) m_pCore->ScheduleHidAnswersLocked();
  return t32posix::IoSuccess(cbToWrite);
}

void CEmuHid::DeliverLocked(const std::vector<BYTE>& vbReport, DWORD cbDelivered) {
  // Reports are dropped for closed or detached handles and while the device is unplugged.
  if (DeadErrorLocked() != ERROR_SUCCESS) return;
  CBufferedReport report{vbReport, cbDelivered};
  if (!m_qReads.empty()) {
    CPendingRead read = m_qReads.front();
    m_qReads.pop_front();
    DWORD cb = CopyReport(report, read.pBuffer, read.cbBuffer);
    t32posix::CompleteOverlapped(read.pOverlapped, ERROR_SUCCESS, cb);
    return;
  }
  // At 32 buffered reports the oldest is discarded, so the newest are kept.
  if (m_qReports.size() == kReportsPerHandle) m_qReports.pop_front();
  m_qReports.push_back(report);
  m_cvReport.notify_all();
}

void CEmuHid::AbortReadsLocked(DWORD dwError) {
  while (!m_qReads.empty()) {
    LPOVERLAPPED pOverlapped = m_qReads.front().pOverlapped;
    m_qReads.pop_front();
    // Aborted reads complete with zero bytes, and the notify wakes synchronous readers so they
    // recheck their state.
    t32posix::CompleteOverlapped(pOverlapped, dwError, 0);
  }
  m_cvReport.notify_all();
}

void CEmuHid::DetachLocked() {
  m_bDetached = true;
  // Buffered reports are discarded, and because m_bDetached stays set, every later call fails with
  // ERROR_DEVICE_NOT_CONNECTED.
  m_qReports.clear();
  AbortReadsLocked(ERROR_DEVICE_NOT_CONNECTED);
}

BOOL CEmuHid::Cancel() {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  AbortReadsLocked(ERROR_OPERATION_ABORTED);
  return TRUE;
}

void CEmuHid::OnLastHandleClosed() {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  // Setting m_bClosed first makes later deliveries drop; RemoveHidLocked then takes this handle
  // out of the core.
  m_bClosed = true;
  m_qReports.clear();
  AbortReadsLocked(ERROR_OPERATION_ABORTED);
  m_pCore->RemoveHidLocked(this);
}

BOOL CEmuHid::GetAttributes(HIDD_ATTRIBUTES* pAttributes) {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  DWORD dwError = DeadErrorLocked();
  // Failures follow the Win32 pattern of returning FALSE with the reason in the last error.
  if (dwError != ERROR_SUCCESS) {
    SetLastError(dwError);
    return FALSE;
  }
  pAttributes->VendorID = m_pCore->m_desc.wVendorId;
  pAttributes->ProductID = m_pCore->m_desc.wProductId;
  pAttributes->VersionNumber = m_pCore->m_desc.hid.wVersion;
  return TRUE;
}

BOOL CEmuHid::GetCaps(HIDP_CAPS* pCaps) {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  DWORD dwError = DeadErrorLocked();
  // A description with bCapsReadable false makes this call fail with ERROR_GEN_FAILURE.
  if (dwError == ERROR_SUCCESS && !m_pCore->m_desc.hid.bCapsReadable) dwError = ERROR_GEN_FAILURE;
  if (dwError != ERROR_SUCCESS) {
    SetLastError(dwError);
    return FALSE;
  }
  const HidDescription& hid = m_pCore->m_desc.hid;
  pCaps->UsagePage = 0xFF00;  // vendor-defined
  pCaps->Usage = 0x0001;
  pCaps->InputReportByteLength = hid.wInputReportLength;
  pCaps->OutputReportByteLength = hid.wOutputReportLength;
  pCaps->NumberLinkCollectionNodes = 1;
  pCaps->NumberInputValueCaps = 1;
  pCaps->NumberOutputValueCaps = 1;
  return TRUE;
}

}  // namespace t32emu
