// The driver against the device as Windows and a USB device present it: requests that
// end with an error when the device goes (with its clock held, so the test knows exactly
// which completions came), and capture completions skewed against render ones.
#include <cstdlib>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "emulator/device_store.h"
#include "emulator/test_signal.h"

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
  const BYTE* InputHalf(int channel, LONG half) {
    for (ASIOBufferInfo& info : m_vInfos)
      if (info.isInput && info.channelNum == channel) return static_cast<const BYTE*>(info.buffers[half]);
    return nullptr;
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

// The device pulled out by another program (t32device) while the driver streams: the
// stream fails as on a surprise removal, the host gets one reset request, and when the
// device comes back the old pins stay dead (no buffer switch, no second request) until the
// host builds the driver anew, which then streams.
TEST_F(DeviceBehaviourTest, AnUnplugFromAnotherProcessFailsTheStreamOnce) {
  IASIO* driver = Prepare(t32emu::Ternix32Description(), 5.0, 24);
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(m_pDevice->Id(), t32emu::kDefaultDeviceId);
  ASSERT_EQ(CreateBuffers(driver, 2, 2, kFrames), ASE_OK);
  ASSERT_EQ(driver->start(), ASE_OK);
  ASSERT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= 4; }));
  const std::string tool = T32_DEVICE_TOOL;
  ASSERT_EQ(std::system((tool + " unplug >/dev/null").c_str()), 0);
  EXPECT_FALSE(m_pDevice->IsPlugged());
  ASSERT_TRUE(WaitUntil([&] { return m_host.m_nResetRequests.load() >= 1; }, 10000));
  ASSERT_EQ(std::system((tool + " plug >/dev/null").c_str()), 0);
  EXPECT_TRUE(m_pDevice->IsPlugged());
  const int switches = m_host.m_nSwitches.load();
  Sleep(2500);  // the watchdog has fired again by now
  EXPECT_EQ(m_host.m_nSwitches.load(), switches);
  EXPECT_EQ(m_host.m_nResetRequests.load(), 1);
  EXPECT_EQ(driver->stop(), ASE_OK);
  EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
  ReleaseDriver();

  m_host.m_nSwitches = 0;
  driver = CreateInitialized();
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(CreateBuffers(driver, 2, 2, kFrames), ASE_OK);
  ASSERT_EQ(driver->start(), ASE_OK);
  EXPECT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= 4; }));
  EXPECT_EQ(driver->stop(), ASE_OK);
  ReleaseDriver();
}

// Capture completions a little after or before render ones: from the third buffer switch
// on, each input half is the next stretch of what the device captured, in order (frames
// the device lost while the engine was late are skipped, as the device reports them).
class SkewTest : public DeviceBehaviourTest, public ::testing::WithParamInterface<LONG> {};

TEST_P(SkewTest, InputArrivesInOrder) {
  t32emu::DeviceDescription desc = t32emu::Ternix32Description();
  desc.eCaptureSource = t32emu::CaptureSource::kTestSignal;
  desc.lCaptureSkewUs = GetParam();
  IASIO* driver = Prepare(desc, 5.0, 16);
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(CreateBuffers(driver, 1, 2, kFrames), ASE_OK);
  const int kSwitches = 16;
  std::vector<std::vector<BYTE>> inputs;
  m_host.m_fnFill = [&](LONG half, int index) {
    if (index < kSwitches) inputs.emplace_back(InputHalf(0, half), InputHalf(0, half) + 2 * kFrames);
  };
  ASSERT_EQ(driver->start(), ASE_OK);
  ASSERT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= kSwitches; }));
  ASSERT_EQ(driver->stop(), ASE_OK);

  // Captured frame k is the device's frame k plus the frames lost before it.
  std::vector<t32emu::StreamGap> gaps = m_pDevice->Gaps(0, 1);
  auto DeviceFrame = [&](ULONGLONG k) {
    for (const t32emu::StreamGap& gap : gaps)
      if (gap.ullFrame <= k) k += gap.ullFrames;
    return k;
  };
  WAVEFORMATEXTENSIBLE wfx{};
  wfx.Format.nChannels = 2;
  wfx.Format.nSamplesPerSec = kRate;
  wfx.Format.wBitsPerSample = 16;
  ASSERT_GE(inputs.size(), static_cast<size_t>(kSwitches));
  for (int n = 2; n < kSwitches; ++n)
    for (LONG f = 0; f < kFrames; ++f) {
      BYTE frame[4];
      t32emu::WriteTestSignalFrame(DeviceFrame(static_cast<ULONGLONG>(n) * kFrames + f), wfx, frame);
      ASSERT_TRUE(inputs[n][2 * f] == frame[0] && inputs[n][2 * f + 1] == frame[1])
          << "switch " << n << " frame " << f << ", skew " << GetParam() << " us";
    }
  ReleaseDriver();
}

INSTANTIATE_TEST_SUITE_P(CaptureSkews, SkewTest, ::testing::Values(0, 2500, -2500));

}  // namespace
}  // namespace drvtest
