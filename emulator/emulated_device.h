// The emulated Ternix-32 as tests, tools and host programs see it: one of the root
// folder's devices (system_device.h), with this process's instance of it at hand. Plug()
// plugs it into the root folder, so every process of the root folder sees its device
// interfaces (SetupAPI lists them, CreateFileA opens its filters and its HID interface,
// "ksuser.dll" creates its pins, "hid.dll" reads its HID attributes) and its Windows
// endpoints; Unplug() pulls it out as a surprise removal does: every pending request ends
// with ERROR_DEVICE_NOT_CONNECTED and the open handles stay dead, also after a new Plug().
//
// The switches and description edits below act at once on this process's instance and are
// stored with the device's description, so other processes take them at its next plug-in.
// Recordings, counters and the clock are this process's instance's own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/device_description.h"
#include "emulator/stream_log.h"

namespace t32emu {

class CDeviceCore;

class CEmulatedDevice {
 public:
  // Adds a device with this description to the root folder, not plugged in.
  explicit CEmulatedDevice(const DeviceDescription& desc);
  // The root folder's device dwId as it is; null when there is none. It stays in the root
  // folder, plugged in or not, when the object goes.
  static std::unique_ptr<CEmulatedDevice> Open(DWORD dwId);
  // A device this object added is pulled out and taken out of the root folder.
  ~CEmulatedDevice();
  CEmulatedDevice(const CEmulatedDevice&) = delete;
  CEmulatedDevice& operator=(const CEmulatedDevice&) = delete;

  // The device's number in the root folder (0 when it could not be added).
  DWORD Id() const { return m_dwId; }
  void Plug();
  void Unplug();
  // Whether it is plugged in (this process follows the root folder first).
  bool IsPlugged() const;

  // The symbolic link of filter nFilter's interface in a category.
  std::string InterfacePath(size_t nFilter, REFGUID guidCategory) const;
  // The symbolic link of the HID control interface.
  std::string HidInterfacePath() const;
  // Every output report written to the HID control interface so far, in order.
  std::vector<std::vector<BYTE>> HidReportsWritten() const;

  // Switches that act at once on a running device.
  void SetStall(bool bStall);
  void SetPendingProperties(bool bPending);
  void SetZeroSizeQuery(bool bZero);
  void SetClockSpeed(double dSpeed);  // releases a held clock
  // Holds the device clock: device time then moves only by StepClock, which does all the
  // device has to do up to the new time (plays, captures, completes) before it returns.
  void HoldClock();
  void StepClock(ULONGLONG ullDeviceNs);
  void SetCaptureSource(CaptureSource eSource);

  // Changes the description in place: answers, names, switches. The number of filters
  // must stay as it is while handles are open; whether there is a HID interface, and its
  // device list fault, count from the next Plug().
  void EditDescription(const std::function<void(DeviceDescription&)>& fnEdit);

  // What the render instance last opened on a pin factory played so far (silence where
  // nothing was queued), and its format.
  std::vector<BYTE> Recording(size_t nFilter, ULONG ulPinId) const;
  bool RecordingFormat(size_t nFilter, ULONG ulPinId, WAVEFORMATEXTENSIBLE* pwfx) const;
  // The recording without the silence of underruns: what the host wrote, in order.
  std::vector<BYTE> RecordingWithoutGaps(size_t nFilter, ULONG ulPinId) const;
  // How the instance last opened on a pin factory fared on the device clock up to now:
  // its underruns (render) or lost frames (capture), and where they were.
  StreamCounters Counters(size_t nFilter, ULONG ulPinId) const;
  std::vector<StreamGap> Gaps(size_t nFilter, ULONG ulPinId) const;
  // Open pin instances of the device, and the KS state of the first one on a factory
  // (KSSTATE_STOP when none is open).
  size_t OpenPinCount() const;
  KSSTATE PinState(size_t nFilter, ULONG ulPinId) const;

 private:
  CEmulatedDevice() = default;
  // With the core lock held: the log of the instance last opened on a factory, or null.
  std::shared_ptr<CStreamLog> LogLocked(size_t nFilter, ULONG ulPinId) const;
  // Stores the instance's description as the device's.
  void StoreLocked();

  DWORD m_dwId = 0;
  bool m_bAdded = false;
  std::shared_ptr<CDeviceCore> m_pCore;
};

// A device added to the root folder and plugged in; pulled out and taken away when the
// object goes.
std::unique_ptr<CEmulatedDevice> Plug(const DeviceDescription& desc = Ternix32Description());

}  // namespace t32emu
