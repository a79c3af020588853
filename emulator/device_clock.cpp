/*
 * Maps device nanoseconds to steady_clock time through a base pair of real instant and device
 * time, plus a speed; each speed change or hold rebases the pair at the current device time, so
 * device time never jumps.
 */
#include "emulator/device_clock.h"

namespace t32emu {

CDeviceClock::CDeviceClock(double dSpeed)
    : m_tBaseReal(std::chrono::steady_clock::now()), m_ullBaseDevice(0), m_dSpeed(dSpeed) {}

ULONGLONG CDeviceClock::NowNs() const {
  if (!IsRunning()) return m_ullBaseDevice;
  double dReal = (double)std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                             m_tBaseReal)
                     .count();
  return m_ullBaseDevice + (ULONGLONG)(dReal * m_dSpeed);
}

CDeviceClock::RealTime CDeviceClock::RealTimeOf(ULONGLONG ullDeviceNs) const {
  if (!IsRunning() || ullDeviceNs <= m_ullBaseDevice) return m_tBaseReal;
  // The extra nanosecond rounds up so a wait until this instant cannot end short of the due time:
  // at speed 2, 1000 device ns past the base is 501 real ns.
  double dReal = (double)(ullDeviceNs - m_ullBaseDevice) / m_dSpeed;
  return m_tBaseReal + std::chrono::nanoseconds((long long)dReal + 1);
}

void CDeviceClock::SetSpeed(double dSpeed) {
  m_ullBaseDevice = NowNs();
  m_tBaseReal = std::chrono::steady_clock::now();
  m_dSpeed = dSpeed;
  m_bHeld = false;
}

void CDeviceClock::Hold() {
  m_ullBaseDevice = NowNs();
  m_bHeld = true;
}

void CDeviceClock::Step(ULONGLONG ullDeviceNs) {
  if (m_bHeld) m_ullBaseDevice += ullDeviceNs;
}

}  // namespace t32emu
