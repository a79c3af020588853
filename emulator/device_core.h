// The inside of an emulated device: its description, the device clock and the thread
// that plays and records the streams of its open pins, completes late property answers
// and sends the HID answers, and the provider through which CreateFileA reaches its
// filters and its HID interface. Filter and pin handles keep the core alive, so a handle
// that outlives the device only fails; each handle belongs to the plug-in it was opened
// in and stays dead after the device went, also when it comes back.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "emulator/device_clock.h"
#include "emulator/device_description.h"
#include "emulator/property_answer.h"
#include "emulator/stream_log.h"
#include "platform/posix/ks_file_object.h"

namespace t32emu {

class CEmuPin;
class CEmuHid;

class CDeviceCore : public t32posix::IDeviceProvider, public std::enable_shared_from_this<CDeviceCore> {
 public:
  explicit CDeviceCore(const DeviceDescription& desc);
  ~CDeviceCore() override;

  // Plugs the device in, with a new description when pDesc is given (taken only while it
  // is not plugged in).
  void Plug(const DeviceDescription* pDesc = nullptr);
  // Surprise removal: every request still pending ends with ERROR_DEVICE_NOT_CONNECTED,
  // as Windows completes them when a device goes, and every open handle is dead for good.
  void Unplug();
  std::shared_ptr<t32posix::CFileObject> Open(const char* pszPath, DWORD dwAccess, DWORD dwFlags,
                                              DWORD* pdwError) override;

  // With the lock held: whether handles opened in plug-in ulPlugIn still reach the device.
  bool IsLiveLocked(ULONG ulPlugIn) const { return m_bPlugged && ulPlugIn == m_ulPlugIn; }
  // With the lock held: gives a request's answer now, or (property requests with the
  // pending fault) queues it for the device thread, which completes it through the
  // OVERLAPPED. pOwner is the handle's object, whose close or CancelIo ends its queue.
  CIoStatus DeliverLocked(const CIoStatus& answer, bool bMayPend, LPOVERLAPPED pOverlapped, const void* pOwner);
  // With the lock held: ends the queued answers of pOwner (all when null) with dwError.
  void EndAnswersLocked(const void* pOwner, DWORD dwError);

  // Pin instances register while open; the device thread advances them.
  void AddPinLocked(const std::shared_ptr<CEmuPin>& pin);
  void RemovePinLocked(const CEmuPin* pPin);
  void WakeLocked() { m_cvWake.notify_all(); }
  // With the lock held: everything the device clock has reached by ullNowNs is done
  // (stream frames, late property answers).
  void AdvanceLocked(ULONGLONG ullNowNs);

  // HID handles register while open; the answers to a query report go to each of them.
  void RemoveHidLocked(const CEmuHid* pHid);
  // The query report arrived: schedules the description's answers.
  void ScheduleHidAnswersLocked();

  std::mutex m_lock;
  DeviceDescription m_desc;  // guarded; the fault switches may change while running
  CDeviceClock m_clock;
  bool m_bPlugged = false;
  ULONG m_ulPlugIn = 0;  // counts Plug() calls: the plug-in handles belong to
  DWORD m_dwDevInst = 0;
  DWORD m_dwHidDevInst = 0;  // 0 while the HID node is not published
  DWORD m_dwUsbDevInst = 0;  // the composite USB device; 0 while not published
  std::vector<std::shared_ptr<CEmuHid>> m_vHids;
  std::vector<std::vector<BYTE>> m_vvbHidWritten;  // every output report, in order
  std::vector<std::shared_ptr<CEmuPin>> m_vPins;
  std::map<std::pair<size_t, ULONG>, ULONG> m_mapInstanceCounts;  // (filter, pin id) -> open instances
  // (filter, pin id) -> the log of the instance last opened there.
  std::map<std::pair<size_t, ULONG>, std::shared_ptr<CStreamLog>> m_mapLogs;

 private:
  struct CDeferred {
    LPOVERLAPPED pOverlapped;
    CIoStatus answer;
    const void* pOwner;
    ULONGLONG ullDueNs;  // device time
  };
  struct CHidAnswer {
    std::chrono::steady_clock::time_point tDue;
    std::vector<BYTE> vbReport;
    DWORD cbDelivered;
  };
  void Run();
  void EmitHidLocked(const std::vector<BYTE>& vbReport, DWORD cbDelivered);
  // The device time the thread must wake at next for streams and answers, or ~0.
  ULONGLONG NextDeadlineLocked() const;

  std::condition_variable m_cvWake;
  std::deque<CDeferred> m_qDeferred;
  std::deque<CHidAnswer> m_qHidAnswers;  // in order of their due time
  bool m_bQuit = false;
  std::thread m_thread;
};

// A filter handle: answers filter and pin factory properties and creates pin instances.
class CEmuFilter : public t32posix::CKsFilterFileObject {
 public:
  CEmuFilter(std::shared_ptr<CDeviceCore> pCore, size_t nFilter, ULONG ulPlugIn)
      : m_pCore(std::move(pCore)), m_nFilter(nFilter), m_ulPlugIn(ulPlugIn) {}
  CIoStatus IoControl(DWORD dwCode, LPVOID pIn, DWORD cbIn, LPVOID pOut, DWORD cbOut,
                      LPOVERLAPPED pOverlapped) override;
  BOOL Cancel() override;
  void OnLastHandleClosed() override;
  DWORD CreatePin(const KSPIN_CONNECT* pConnect, ULONG cbConnect, ACCESS_MASK dwDesiredAccess,
                  std::shared_ptr<t32posix::CFileObject>* ppPin) override;

 private:
  CIoStatus PropertyLocked(const KSPROPERTY& ksProperty, LPVOID pIn, DWORD cbIn, LPVOID pOut, DWORD cbOut);
  std::shared_ptr<CDeviceCore> m_pCore;
  size_t m_nFilter;
  ULONG m_ulPlugIn;
};

}  // namespace t32emu
