// The device clock: device time runs at a settable multiple of real time, so streams can
// play in real time (the demo) or faster (tests, benchmarks). A test can also hold it and
// move it by hand, so that every completion happens at a device time it chose.
#pragma once

#include <chrono>

#include "platform/win32.h"

namespace t32emu {

class CDeviceClock {
 public:
  using RealTime = std::chrono::steady_clock::time_point;

  explicit CDeviceClock(double dSpeed);
  // Device nanoseconds since the clock started.
  ULONGLONG NowNs() const;
  // When device time ullDeviceNs will be reached in real time (running clocks only).
  RealTime RealTimeOf(ULONGLONG ullDeviceNs) const;
  // Changes the speed from now on; 0 (or less) means unthrottled. Releases a hold.
  void SetSpeed(double dSpeed);
  // Stops device time where it is; from then on only Step moves it.
  void Hold();
  void Step(ULONGLONG ullDeviceNs);
  bool IsHeld() const { return m_bHeld; }
  // No device time at all: requests are done the moment they arrive.
  bool IsUnthrottled() const { return !m_bHeld && m_dSpeed <= 0.0; }
  // Device time moves by itself, in step with real time.
  bool IsRunning() const { return !m_bHeld && m_dSpeed > 0.0; }

 private:
  RealTime m_tBaseReal;
  ULONGLONG m_ullBaseDevice;
  double m_dSpeed;
  bool m_bHeld = false;
};

}  // namespace t32emu
