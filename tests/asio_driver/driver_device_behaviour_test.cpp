// The driver against the device as Windows and a USB device present it: requests that
// end with an error when the device goes (with its clock held, so the test knows exactly
// which completions came).
#include "driver_fixture.h"

namespace drvtest {
namespace {

constexpr LONG kFrames = 256;
constexpr DWORD kRate = 48000;

class DeviceBehaviourTest : public DriverTest {
 protected:
  IASIO* Prepare(const t32emu::DeviceDescription& desc, double dSpeed, DWORD dwBits) {
    Plug(dSpeed, desc);
    SetUserDword(t32::kValueSampleRate, kRate);
    SetUserDword(t32::kValueBitsPerSample, dwBits);
    return CreateInitialized();
  }
};

// The packets pending when the device goes complete with ERROR_DEVICE_NOT_CONNECTED. They
// moved no audio: no buffer switch comes of them, and the stream ends as a stalled one
// does, in exactly one reset request; stop and dispose still return.
TEST_F(DeviceBehaviourTest, RequestsFailingWhenTheDeviceGoesAreNoBufferSwitches) {
  IASIO* driver = Prepare(t32emu::Ternix32Description(), 1.0, 24);
  ASSERT_NE(driver, nullptr);
  m_pDevice->HoldClock();
  ASSERT_EQ(CreateBuffers(driver, 2, 2, kFrames), ASE_OK);
  ASSERT_EQ(driver->start(), ASE_OK);
  // One buffer of device time: packet 0 of both pins completes, packet 1 is still playing.
  m_pDevice->StepClock(kFrames * 1000000000ull / kRate + 1);
  ASSERT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= 1; }));
  m_pDevice->Unplug();
  ASSERT_TRUE(WaitUntil([&] { return m_host.m_nResetRequests.load() >= 1; }, 10000));
  EXPECT_EQ(m_host.m_nSwitches.load(), 1);
  EXPECT_EQ(driver->stop(), ASE_OK);
  EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
  EXPECT_EQ(m_host.m_nResetRequests.load(), 1);
  ReleaseDriver();
}

}  // namespace
}  // namespace drvtest
