/*
 * Gives tests and tools a handle on one emulated device. The constructor adds a device to the root
 * folder and takes its core from CDeviceFollower, while Open attaches to an existing device
 * without owning it, and m_bAdded tells the destructor which case holds. Each switch changes the
 * shared core under its lock and then writes the description back through StoreLocked. Queries on
 * recordings and counters first advance the core to the present clock time, so their answer covers
 * all the work due so far.
 */
#include "emulator/emulated_device.h"

#include "emulator/device_core.h"
#include "emulator/device_follower.h"
#include "emulator/emu_pin.h"
#include "emulator/system_device.h"
#include "platform/posix/device_interfaces.h"

namespace t32emu {

CEmulatedDevice::CEmulatedDevice(const DeviceDescription& desc) {
  m_dwId = AddDevice(desc);
  // An id of 0 means the device could not be added; Plug, Unplug and StoreLocked then do nothing.
  m_bAdded = m_dwId != 0;
  if (m_bAdded) m_pCore = CDeviceFollower::Instance().Core(m_dwId);
  // A root folder that cannot be written still gets a device of this process alone, which
  // is never plugged in.
  if (!m_pCore) m_pCore = std::make_shared<CDeviceCore>(desc);
}

std::unique_ptr<CEmulatedDevice> CEmulatedDevice::Open(DWORD dwId) {
  std::shared_ptr<CDeviceCore> pCore = CDeviceFollower::Instance().Core(dwId);
  if (!pCore) return nullptr;
  std::unique_ptr<CEmulatedDevice> device(new CEmulatedDevice);
  // m_bAdded stays false, so the destructor leaves the device in the root folder.
  device->m_dwId = dwId;
  device->m_pCore = pCore;
  return device;
}

CEmulatedDevice::~CEmulatedDevice() {
  if (m_bAdded) RemoveDevice(m_dwId);
}

void CEmulatedDevice::Plug() {
  if (m_dwId) PlugDevice(m_dwId);
}

void CEmulatedDevice::Unplug() {
  if (m_dwId) UnplugDevice(m_dwId);
}

void CEmulatedDevice::StoreLocked() {
  if (m_dwId) StoreDescription(m_dwId, m_pCore->m_desc);
}

bool CEmulatedDevice::IsPlugged() const {
  // As the root folder has it now, also when the announcement of a change made elsewhere
  // is still on its way.
  if (m_dwId) CDeviceFollower::Instance().Sync();
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  return m_pCore->m_bPlugged;
}

std::string CEmulatedDevice::InterfacePath(size_t nFilter, REFGUID guidCategory) const {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  const DeviceDescription& desc = m_pCore->m_desc;
  // A filter index past the description's list gives an empty path.
  if (nFilter >= desc.vFilters.size()) return std::string();
  return t32posix::DeviceInterfacePath(InstanceId(desc), guidCategory, desc.vFilters[nFilter].strReference);
}

std::string CEmulatedDevice::HidInterfacePath() const {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  GUID guidHid;
  HidD_GetHidGuid(&guidHid);
  // The HID interface uses the HID class GUID and an empty reference string.
  return t32posix::DeviceInterfacePath(HidInstanceId(m_pCore->m_desc), guidHid, std::string());
}

std::vector<std::vector<BYTE>> CEmulatedDevice::HidReportsWritten() const {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  return m_pCore->m_vvbHidWritten;
}

void CEmulatedDevice::SetStall(bool bStall) {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  // The advance must come before bStall is set, because AdvanceLocked does nothing on a stalled
  // device.
  if (!m_pCore->m_desc.bStall && bStall) m_pCore->AdvanceLocked(m_pCore->m_clock.NowNs());  // played until now
  // Leaving a stall reanchors every pin, so the stalled time is not made up in one burst.
  if (m_pCore->m_desc.bStall && !bStall)
    for (const auto& pin : m_pCore->m_vPins) pin->ReanchorLocked();
  m_pCore->m_desc.bStall = bStall;
  m_pCore->WakeLocked();
  StoreLocked();
}

void CEmulatedDevice::SetPendingProperties(bool bPending) {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  m_pCore->m_desc.bPendingProperties = bPending;
  StoreLocked();
}

void CEmulatedDevice::SetZeroSizeQuery(bool bZero) {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  m_pCore->m_desc.bZeroSizeQuery = bZero;
  StoreLocked();
}

void CEmulatedDevice::SetClockSpeed(double dSpeed) {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  // Work due before the change is done at the old speed; the second advance then does what the new
  // speed already allows.
  m_pCore->AdvanceLocked(m_pCore->m_clock.NowNs());
  m_pCore->m_clock.SetSpeed(dSpeed);
  m_pCore->m_desc.dClockSpeed = dSpeed;
  m_pCore->AdvanceLocked(m_pCore->m_clock.NowNs());
  m_pCore->WakeLocked();
  StoreLocked();
}

void CEmulatedDevice::HoldClock() {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  m_pCore->AdvanceLocked(m_pCore->m_clock.NowNs());
  // Everything due up to the moment of the hold is done first.
  m_pCore->m_clock.Hold();
}

void CEmulatedDevice::StepClock(ULONGLONG ullDeviceNs) {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  m_pCore->m_clock.Step(ullDeviceNs);
  m_pCore->AdvanceLocked(m_pCore->m_clock.NowNs());
  m_pCore->WakeLocked();
}

void CEmulatedDevice::SetCaptureSource(CaptureSource eSource) {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  // The new source applies from the next frames that a capture pin fills.
  m_pCore->m_desc.eCaptureSource = eSource;
  StoreLocked();
}

void CEmulatedDevice::EditDescription(const std::function<void(DeviceDescription&)>& fnEdit) {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  size_t nFilters = m_pCore->m_desc.vFilters.size();
  fnEdit(m_pCore->m_desc);
  // Filters that the edit adds are dropped, and removed ones are replaced by default-constructed
  // filters at the end, so the count never changes.
  m_pCore->m_desc.vFilters.resize(nFilters);
  StoreLocked();
}

std::shared_ptr<CStreamLog> CEmulatedDevice::LogLocked(size_t nFilter, ULONG ulPinId) const {
  auto it = m_pCore->m_mapLogs.find(std::make_pair(nFilter, ulPinId));
  return it == m_pCore->m_mapLogs.end() ? nullptr : it->second;
}

std::vector<BYTE> CEmulatedDevice::Recording(size_t nFilter, ULONG ulPinId) const {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  // Advancing first makes the recording reach the present clock time.
  m_pCore->AdvanceLocked(m_pCore->m_clock.NowNs());
  auto pLog = LogLocked(nFilter, ulPinId);
  // The result is empty for an unknown or capture instance, or when recording is switched off.
  return pLog && pLog->bRender && m_pCore->m_desc.bRecord ? pLog->DataWithGaps() : std::vector<BYTE>();
}

bool CEmulatedDevice::RecordingFormat(size_t nFilter, ULONG ulPinId, WAVEFORMATEXTENSIBLE* pwfx) const {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  auto pLog = LogLocked(nFilter, ulPinId);
  // No advance is needed, as only the format is read; a capture log gives false.
  if (!pLog || !pLog->bRender) return false;
  *pwfx = pLog->wfx;
  return true;
}

std::vector<BYTE> CEmulatedDevice::RecordingWithoutGaps(size_t nFilter, ULONG ulPinId) const {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  m_pCore->AdvanceLocked(m_pCore->m_clock.NowNs());
  auto pLog = LogLocked(nFilter, ulPinId);
  // Unlike Recording, this returns the log's data for any instance, without checking bRender or
  // bRecord.
  return pLog ? pLog->vbData : std::vector<BYTE>();
}

StreamCounters CEmulatedDevice::Counters(size_t nFilter, ULONG ulPinId) const {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  m_pCore->AdvanceLocked(m_pCore->m_clock.NowNs());
  auto pLog = LogLocked(nFilter, ulPinId);
  return pLog ? pLog->Counters() : StreamCounters();
}

std::vector<StreamGap> CEmulatedDevice::Gaps(size_t nFilter, ULONG ulPinId) const {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  m_pCore->AdvanceLocked(m_pCore->m_clock.NowNs());
  auto pLog = LogLocked(nFilter, ulPinId);
  return pLog ? pLog->vGaps : std::vector<StreamGap>();
}

size_t CEmulatedDevice::OpenPinCount() const {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  return m_pCore->m_vPins.size();
}

KSSTATE CEmulatedDevice::PinState(size_t nFilter, ULONG ulPinId) const {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  for (const auto& pin : m_pCore->m_vPins)
    if (pin->FilterIndex() == nFilter && pin->PinId() == ulPinId) return pin->StateLocked();
  return KSSTATE_STOP;
}

std::unique_ptr<CEmulatedDevice> Plug(const DeviceDescription& desc) {
  auto device = std::make_unique<CEmulatedDevice>(desc);
  device->Plug();
  return device;
}

}  // namespace t32emu
