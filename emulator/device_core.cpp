/*
 * Runs one emulated audio device: it publishes the device's nodes and interfaces, opens filter and
 * HID handles by path, and completes queued requests on a worker thread. The shared state is
 * guarded by m_lock, and each method whose name ends in Locked expects its caller to hold it.
 * Pending answers carry a due time on the device clock; Run wakes at the earliest of those and of
 * the HID answers, which are timed in real time, completes what is due and sleeps again. Unplug
 * ends everything still pending with ERROR_DEVICE_NOT_CONNECTED.
 */
#include "emulator/device_core.h"

#include <pthread.h>
#include <sched.h>
#include <strings.h>

#include <cstdlib>

#include <algorithm>

#include "emulator/emu_hid.h"
#include "emulator/emu_pin.h"
#include "platform/posix/device_interfaces.h"

namespace t32emu {

CDeviceCore::CDeviceCore(const DeviceDescription& desc) : m_desc(desc), m_clock(desc.dClockSpeed) {
  m_thread = std::thread([this] { Run(); });
  // The device's clock is hardware, untouched by the host's load. When real-time threads
  // are allowed (T32_REALTIME=1) the emulated clock gets the highest real-time priority,
  // above the driver's time-critical threads, so that load on the host cannot slow it.
  const char* realtime = std::getenv("T32_REALTIME");
  if (realtime && realtime[0] == '1') {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    pthread_setschedparam(m_thread.native_handle(), SCHED_FIFO, &param);
  }
}

CDeviceCore::~CDeviceCore() {
  // Unplugging first ends every pending request while the worker still runs; only then is it told
  // to quit.
  Unplug();
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bQuit = true;
    m_cvWake.notify_all();
  }
  if (m_thread.joinable()) {
    // When the destructor runs on the worker thread itself, a thread cannot join itself, so it is
    // detached instead.
    if (m_thread.get_id() == std::this_thread::get_id())
      m_thread.detach();
    else
      m_thread.join();
  }
}

void CDeviceCore::Plug(const DeviceDescription* pDesc) {
  std::vector<t32posix::DeviceInterfaceEntry> vInterfaces;
  t32posix::DeviceNodeEntry node;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // A second Plug while plugged does nothing, not even taking the new description.
    if (m_bPlugged) return;
    if (pDesc) {
      // The clock is rebased only when the speed really changes, so a re-plug at the same speed
      // keeps device time unbroken and a held clock held.
      if (pDesc->dClockSpeed != m_desc.dClockSpeed) m_clock.SetSpeed(pDesc->dClockSpeed);
      m_desc = *pDesc;
    }
    m_bPlugged = true;
    // Counts plug-ins; each filter opened below is given the current count.
    ++m_ulPlugIn;
    node.strInstanceId = InstanceId(m_desc);
    node.strFriendlyName = m_desc.strFriendlyName;
    node.strDeviceDesc = m_desc.strDeviceDesc;
    // One interface entry per interface of each filter: two filters with three interfaces each
    // give six entries on the one device node.
    for (const FilterDescription& filter : m_desc.vFilters) {
      for (const InterfaceDescription& iface : filter.vInterfaces) {
        t32posix::DeviceInterfaceEntry entry;
        entry.guidClass = iface.guidCategory;
        entry.strReference = filter.strReference;
        entry.dwFlags = iface.dwFlags;
        if (!filter.strFriendlyName.empty()) entry.vKeyValues.emplace_back("FriendlyName", filter.strFriendlyName);
        vInterfaces.push_back(entry);
      }
    }
  }
  // The HID control interface is a device node of its own, as the HID class makes one
  // for each top-level collection of the USB interface.
  t32posix::DeviceNodeEntry hidNode, usbNode;
  std::vector<t32posix::DeviceInterfaceEntry> vHidInterfaces, vUsbInterfaces;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The composite USB device above the audio and HID interfaces, with the interface that
    // programs watching for USB devices register for.
    if (!m_desc.strSerialNumber.empty()) {
      usbNode.strInstanceId = UsbDeviceInstanceId(m_desc);
      usbNode.strDeviceDesc = "USB Composite Device";
      t32posix::DeviceInterfaceEntry entry;
      entry.guidClass = kGuidUsbDeviceInterface;
      entry.dwFlags = SPINT_ACTIVE;
      vUsbInterfaces.push_back(entry);
    }
    if (m_desc.hid.bPresent) {
      hidNode.strInstanceId = HidInstanceId(m_desc);
      hidNode.strDeviceDesc = "HID-compliant vendor-defined device";
      t32posix::DeviceInterfaceEntry entry;
      HidD_GetHidGuid(&entry.guidClass);
      entry.dwFlags = SPINT_ACTIVE;
      entry.nDetailSizeSkew = m_desc.hid.nDetailSizeSkew;
      vHidInterfaces.push_back(entry);
    }
  }
  // Registration and publishing run with m_lock released, and the results are stored under it
  // again afterwards; a node that was not published keeps the value 0, which Open and Unplug test
  // for.
  t32posix::RegisterKsUser();
  t32posix::RegisterDeviceProvider(this);
  DWORD dwDevInst = t32posix::PublishDevice(node, vInterfaces);
  DWORD dwHidDevInst = vHidInterfaces.empty() ? 0 : t32posix::PublishDevice(hidNode, vHidInterfaces);
  DWORD dwUsbDevInst = vUsbInterfaces.empty() ? 0 : t32posix::PublishDevice(usbNode, vUsbInterfaces);
  std::lock_guard<std::mutex> guard(m_lock);
  m_dwDevInst = dwDevInst;
  m_dwHidDevInst = dwHidDevInst;
  m_dwUsbDevInst = dwUsbDevInst;
}

void CDeviceCore::Unplug() {
  DWORD dwDevInst = 0, dwHidDevInst = 0, dwUsbDevInst = 0;
  std::vector<std::shared_ptr<CEmuPin>> vPins;  // released after the lock
  std::vector<std::shared_ptr<CEmuHid>> vHids;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bPlugged) return;
    AdvanceLocked(m_clock.NowNs());  // what the device did up to now still counts
    m_bPlugged = false;
    // Every request still pending ends now: stream requests, late property answers and
    // HID reads fail with ERROR_DEVICE_NOT_CONNECTED through their OVERLAPPED.
    for (const auto& pin : m_vPins) pin->DetachLocked();
    // Swapping moves the references out so they are dropped when these locals go out of scope,
    // after m_lock is released.
    vPins.swap(m_vPins);
    m_mapInstanceCounts.clear();
    EndAnswersLocked(nullptr, ERROR_DEVICE_NOT_CONNECTED);
    for (const auto& hid : m_vHids) hid->DetachLocked();
    vHids.swap(m_vHids);
    m_qHidAnswers.clear();
    dwDevInst = m_dwDevInst;
    dwHidDevInst = m_dwHidDevInst;
    m_dwHidDevInst = 0;
    dwUsbDevInst = m_dwUsbDevInst;
    m_dwUsbDevInst = 0;
  }
  t32posix::UnregisterDeviceProvider(this);
  t32posix::RemoveDevice(dwDevInst);
  if (dwHidDevInst != 0) t32posix::RemoveDevice(dwHidDevInst);
  if (dwUsbDevInst != 0) t32posix::RemoveDevice(dwUsbDevInst);
}

std::shared_ptr<t32posix::CFileObject> CDeviceCore::Open(const char* pszPath, DWORD dwAccess, DWORD dwFlags,
                                                         DWORD* pdwError) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_bPlugged) {
    std::string strInstance = InstanceId(m_desc);
    // Paths are compared without regard to case; the first filter interface whose path matches
    // opens a CEmuFilter for that filter's index. Filter handles are not recorded here, while HID
    // handles join m_vHids so EmitHidLocked reaches them.
    for (size_t i = 0; i < m_desc.vFilters.size(); ++i) {
      const FilterDescription& filter = m_desc.vFilters[i];
      for (const InterfaceDescription& iface : filter.vInterfaces) {
        std::string strPath = t32posix::DeviceInterfacePath(strInstance, iface.guidCategory, filter.strReference);
        if (strcasecmp(strPath.c_str(), pszPath) == 0)
          return std::make_shared<CEmuFilter>(shared_from_this(), i, m_ulPlugIn);
      }
    }
    if (m_dwHidDevInst != 0) {
      GUID guidHid;
      HidD_GetHidGuid(&guidHid);
      std::string strPath = t32posix::DeviceInterfacePath(HidInstanceId(m_desc), guidHid, std::string());
      if (strcasecmp(strPath.c_str(), pszPath) == 0) {
        auto hid = std::make_shared<CEmuHid>(shared_from_this());
        m_vHids.push_back(hid);
        return hid;
      }
    }
  }
  *pdwError = ERROR_FILE_NOT_FOUND;
  return nullptr;
}

CIoStatus CDeviceCore::DeliverLocked(const CIoStatus& answer, bool bMayPend, LPOVERLAPPED pOverlapped,
                                     const void* pOwner) {
  // With any of these conditions unmet the answer is synchronous. A queued answer falls due
  // dwPropertyLatencyUs later in device time: 2500 us gives now + 2,500,000 ns.
  if (!bMayPend || pOverlapped == nullptr || !m_desc.bPendingProperties || !m_bPlugged) return answer;
  ULONGLONG ullDue = m_clock.NowNs() + (ULONGLONG)m_desc.dwPropertyLatencyUs * 1000u;
  m_qDeferred.push_back({pOverlapped, answer, pOwner, ullDue});
  m_cvWake.notify_all();
  return t32posix::IoPending();
}

void CDeviceCore::EndAnswersLocked(const void* pOwner, DWORD dwError) {
  for (auto it = m_qDeferred.begin(); it != m_qDeferred.end();) {
    // A null owner ends every queued answer; otherwise only that owner's answers end, all with 0
    // bytes transferred.
    if (pOwner != nullptr && it->pOwner != pOwner) {
      ++it;
      continue;
    }
    t32posix::CompleteOverlapped(it->pOverlapped, dwError, 0);
    it = m_qDeferred.erase(it);
  }
}

void CDeviceCore::AdvanceLocked(ULONGLONG ullNowNs) {
  // An unthrottled clock has no device time, so every queued answer completes at once; otherwise
  // only those due by ullNowNs do.
  const bool bAll = m_clock.IsUnthrottled();
  for (auto it = m_qDeferred.begin(); it != m_qDeferred.end();) {
    if (!bAll && it->ullDueNs > ullNowNs) {
      ++it;
      continue;
    }
    t32posix::CompleteOverlapped(it->pOverlapped, it->answer.dwError, it->answer.cbInformation);
    it = m_qDeferred.erase(it);
  }
  for (const auto& pin : m_vPins) pin->AdvanceLocked(ullNowNs);
}

ULONGLONG CDeviceCore::NextDeadlineLocked() const {
  ULONGLONG ullNext = ~0ull;
  // ~0 means no deadline: a held or unthrottled clock gives Run nothing to wait for on the device
  // side.
  if (!m_clock.IsRunning()) return ullNext;
  for (const CDeferred& deferred : m_qDeferred) ullNext = std::min(ullNext, deferred.ullDueNs);
  for (const auto& pin : m_vPins) {
    ULONGLONG ullDeadline;
    if (pin->NextDeadlineLocked(&ullDeadline)) ullNext = std::min(ullNext, ullDeadline);
  }
  return ullNext;
}

void CDeviceCore::AddPinLocked(const std::shared_ptr<CEmuPin>& pin) { m_vPins.push_back(pin); }

void CDeviceCore::RemovePinLocked(const CEmuPin* pPin) {
  // The pin may be released here; keep it alive until the caller's lock is dropped.
  auto it = std::find_if(m_vPins.begin(), m_vPins.end(), [pPin](const auto& p) { return p.get() == pPin; });
  if (it != m_vPins.end()) m_vPins.erase(it);
}

void CDeviceCore::RemoveHidLocked(const CEmuHid* pHid) {
  auto it = std::find_if(m_vHids.begin(), m_vHids.end(), [pHid](const auto& p) { return p.get() == pHid; });
  if (it != m_vHids.end()) m_vHids.erase(it);
}

void CDeviceCore::EmitHidLocked(const std::vector<BYTE>& vbReport, DWORD cbDelivered) {
  for (const auto& hid : m_vHids) hid->DeliverLocked(vbReport, cbDelivered);
}

// Delays add up: each answer falls due its dwDelayMs after the previous one, so delays 0, 10 and 5
// give now, now + 10 ms and now + 15 ms. These times are real time, unaffected by the device
// clock's speed or hold.
void CDeviceCore::ScheduleHidAnswersLocked() {
  auto tNow = std::chrono::steady_clock::now();
  auto tDue = tNow;
  bool bWake = false;
  for (const HidAnswerDescription& answer : m_desc.hid.vAnswers) {
    tDue += std::chrono::milliseconds(answer.dwDelayMs);
    std::vector<BYTE> vbReport = HidAnswerReport(m_desc.hid, answer);
    if (tDue <= tNow) {
      EmitHidLocked(vbReport, answer.cbDelivered);  // no delay: the answer is there at once
      continue;
    }
    CHidAnswer pending{tDue, vbReport, answer.cbDelivered};
    // upper_bound places the answer after any with the same due time, so answers due together are
    // emitted in the order they were queued.
    auto it = std::upper_bound(m_qHidAnswers.begin(), m_qHidAnswers.end(), tDue,
                               [](const auto& t, const CHidAnswer& a) { return t < a.tDue; });
    m_qHidAnswers.insert(it, pending);
    bWake = true;
  }
  if (bWake) m_cvWake.notify_all();
}

void CDeviceCore::Run() {
  // The lock is held throughout and released only inside the waits, so completions never run
  // alongside Locked methods called from other threads.
  std::unique_lock<std::mutex> lock(m_lock);
  while (!m_bQuit) {
    AdvanceLocked(m_clock.NowNs());
    auto tNowReal = std::chrono::steady_clock::now();
    while (!m_qHidAnswers.empty() && m_qHidAnswers.front().tDue <= tNowReal) {
      CHidAnswer answer = m_qHidAnswers.front();
      m_qHidAnswers.pop_front();
      EmitHidLocked(answer.vbReport, answer.cbDelivered);
    }
    // A held clock moves only when a test steps it (StepClock advances the device itself);
    // an unthrottled one has nothing to wait for.
    bool bDeadline = false;
    CDeviceClock::RealTime tWake;
    ULONGLONG ullNext = NextDeadlineLocked();
    if (ullNext != ~0ull) {
      tWake = m_clock.RealTimeOf(ullNext);
      bDeadline = true;
    }
    // Sleeps until the earlier of the device deadline, converted to real time, and the first HID
    // answer, or waits for a notify when there is neither. A wake from DeliverLocked,
    // ScheduleHidAnswersLocked or the destructor, or a spurious one, just loops and recomputes.
    if (!m_qHidAnswers.empty() && (!bDeadline || m_qHidAnswers.front().tDue < tWake)) {
      tWake = m_qHidAnswers.front().tDue;
      bDeadline = true;
    }
    if (bDeadline)
      m_cvWake.wait_until(lock, tWake);
    else
      m_cvWake.wait(lock);
  }
}

}  // namespace t32emu
