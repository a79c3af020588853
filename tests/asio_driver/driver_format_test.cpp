// The format tables and channel buffers through the driver, against device variants built
// from the Ternix-32's description: per-rate channel counts from several data ranges,
// channels spread over two pins, a pin that opens only with more channels than asked, a
// device without capture, and buffers for no channels at all.
#include <cstring>
#include <vector>

#include "driver_fixture.h"

namespace drvtest {
namespace {

constexpr LONG kFrames = 256;

t32emu::RangeDescription Range(ULONG ulChannels, ULONG ulRate) {
  t32emu::RangeDescription range;
  range.ulMaximumChannels = ulChannels;
  range.ulMinimumRate = range.ulMaximumRate = ulRate;
  return range;
}

// A 16-bit sample that tells the switch, the channel and the frame apart.
SHORT Pattern(int index, int channel, int frame) {
  return static_cast<SHORT>(((index + 1) << 11) ^ (channel << 9) ^ frame);
}

class FormatTest : public DriverTest {
 protected:
  // Plugs the variant, prefers 16 bits and the given rate, and initialises the driver.
  IASIO* PrepareDevice(const t32emu::DeviceDescription& desc, DWORD dwRate) {
    Plug(20.0, desc);
    SetUserDword(t32::kValueSampleRate, dwRate);
    SetUserDword(t32::kValueBitsPerSample, 16);
    return CreateInitialized();
  }
  // The render pins of the description's filter, in order.
  static std::vector<t32emu::PinDescription*> RenderPins(t32emu::DeviceDescription& desc) {
    std::vector<t32emu::PinDescription*> pins;
    for (auto& pin : desc.vFilters[0].vPins)
      if (pin.ulDataFlow == KSPIN_DATAFLOW_IN) pins.push_back(&pin);
    return pins;
  }
  ASIOError CreateOutputs(IASIO* pDriver, const std::vector<LONG>& vChannels) {
    m_vInfos.clear();
    for (LONG channel : vChannels) m_vInfos.push_back({ASIOFalse, channel, {nullptr, nullptr}});
    static ASIOCallbacks callbacks;
    callbacks = TestCallbacks();
    return pDriver->createBuffers(m_vInfos.data(), static_cast<LONG>(m_vInfos.size()), kFrames, &callbacks);
  }
  // Fills every output the host holds with Pattern() at each switch, runs nSwitches
  // switches, and stops.
  void Play(IASIO* pDriver, int nSwitches) {
    m_host.m_fnFill = [this](LONG half, int index) {
      for (const ASIOBufferInfo& info : m_vInfos) {
        auto* samples = static_cast<SHORT*>(info.buffers[half]);
        for (int n = 0; n < kFrames; ++n) samples[n] = Pattern(index, info.channelNum, n);
      }
    };
    ASSERT_EQ(pDriver->start(), ASE_OK);
    ASSERT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= nSwitches; }));
    pDriver->stop();
  }
  // Checks what pin ulPinId played in the switches 0 .. nSwitches - 1 (after its two silent
  // packets): frame slot k carries the host's channel vSlots[k], or silence for -1.
  void ExpectPlayed(ULONG ulPinId, const std::vector<LONG>& vSlots, int nSwitches) {
    WAVEFORMATEXTENSIBLE wfx{};
    ASSERT_TRUE(m_pDevice->RecordingFormat(0, ulPinId, &wfx));
    ASSERT_EQ(wfx.Format.nChannels, vSlots.size());
    const std::vector<BYTE> played = m_pDevice->Recording(0, ulPinId);
    const size_t frameBytes = 2 * vSlots.size();
    ASSERT_GE(played.size(), (2 + nSwitches) * kFrames * frameBytes);
    for (int index = 0; index < nSwitches; ++index)
      for (int n = 0; n < kFrames; ++n)
        for (size_t k = 0; k < vSlots.size(); ++k) {
          SHORT got;
          std::memcpy(&got, &played[((2 + index) * kFrames + n) * frameBytes + 2 * k], 2);
          const SHORT expected = vSlots[k] < 0 ? 0 : Pattern(index, vSlots[k], n);
          ASSERT_EQ(got, expected) << "pin " << ulPinId << " switch " << index << " frame " << n << " slot " << k;
        }
  }
  LONG Outputs(IASIO* pDriver) {
    LONG in = 0, out = 0;
    pDriver->getChannels(&in, &out);
    return out;
  }
};

// One pin, two ranges at the current depth: 2 channels only at 44100 Hz, 8 only at
// 48000 Hz. Each rate's entry has its own channel count, the rates follow both directions,
// and buffers made at one rate are released after a change to a rate without outputs.
TEST_F(FormatTest, TwoDataRangesGiveEachRateItsOwnChannels) {
  t32emu::DeviceDescription desc = t32emu::Ternix32Description();
  RenderPins(desc)[0]->vRanges = {Range(2, 44100), Range(8, 48000)};
  IASIO* driver = PrepareDevice(desc, 44100);
  ASSERT_NE(driver, nullptr);
  ASSERT_TRUE(m_block.OpenExisting());
  EXPECT_EQ(m_block.Block()->SupportedRateMask, 0x06u);
  EXPECT_EQ(Outputs(driver), 2);
  ASSERT_EQ(driver->setSampleRate(48000.0), ASE_OK);
  EXPECT_EQ(Outputs(driver), 8);
  EXPECT_EQ(driver->canSampleRate(32000.0), ASE_OK);  // capture still has channels there
  EXPECT_EQ(driver->canSampleRate(192000.0), ASE_NotPresent);

  ASSERT_EQ(CreateOutputs(driver, {0, 7}), ASE_OK);
  WAVEFORMATEXTENSIBLE wfx{};
  ASSERT_TRUE(m_pDevice->RecordingFormat(0, 0, &wfx));
  EXPECT_EQ(wfx.Format.nChannels, 8);
  EXPECT_EQ(wfx.dwChannelMask, 0x63Fu);
  Play(driver, 4);
  ExpectPlayed(0, {0, -1, -1, -1, -1, -1, -1, 7}, 4);

  ASSERT_EQ(driver->setSampleRate(32000.0), ASE_OK);
  EXPECT_EQ(Outputs(driver), 0);
  EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
  EXPECT_EQ(m_pDevice->OpenPinCount(), 0u);
  ReleaseDriver();
}

// Two render pins of two channels each: channels 0 and 1 belong to the first, 2 and 3 to
// the second. A host that asks for channel 3 alone opens only the second pin, with two
// channels, its first carrying silence.
TEST_F(FormatTest, ChannelsOfASecondPinOpenOnlyThatPin) {
  t32emu::DeviceDescription desc = t32emu::Ternix32Description();
  desc.vFilters[0].vPins.push_back(*RenderPins(desc)[0]);  // pin 2
  IASIO* driver = PrepareDevice(desc, 48000);
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(Outputs(driver), 4);
  ASSERT_EQ(CreateOutputs(driver, {3}), ASE_OK);
  EXPECT_EQ(m_pDevice->OpenPinCount(), 1u);
  const struct {
    LONG channel;
    ASIOBool active;
    LONG group;
  } cases[] = {{0, ASIOFalse, 0}, {2, ASIOFalse, 2}, {3, ASIOTrue, 2}};
  for (const auto& c : cases) {
    ASIOChannelInfo info{};
    info.channel = c.channel;
    ASSERT_EQ(driver->getChannelInfo(&info), ASE_OK);
    EXPECT_EQ(info.isActive, c.active) << c.channel;
    EXPECT_EQ(info.channelGroup, c.group) << c.channel;
  }
  Play(driver, 4);
  ExpectPlayed(2, {-1, 3}, 4);
  WAVEFORMATEXTENSIBLE wfx{};
  EXPECT_FALSE(m_pDevice->RecordingFormat(0, 0, &wfx));  // the first pin was never opened
  ReleaseDriver();
}

// A pin that takes only even channel counts refuses two channels here but takes four: it is
// opened with four, its packets carry four channels, the two the host did not ask for as
// silence.
TEST_F(FormatTest, APinRefusingTwoChannelsOpensWithFour) {
  t32emu::DeviceDescription desc = t32emu::Ternix32Description();
  t32emu::PinDescription* pin = RenderPins(desc)[0];
  pin->vRanges = t32emu::Ternix32Ranges(4);
  pin->vwRefusedChannels = {2, 3};
  IASIO* driver = PrepareDevice(desc, 48000);
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(CreateOutputs(driver, {0, 1}), ASE_OK);
  const t32asio::CPinSlot& slot = static_cast<t32asio::CAsioSample*>(driver)->m_apActive[0]->m_aPinSlots[0];
  EXPECT_EQ(slot.m_ulChannels, 4u);
  EXPECT_EQ(slot.m_aPackets[0].m_ksHeader.FrameExtent, static_cast<ULONG>(kFrames * 2 * 4));
  Play(driver, 4);
  ExpectPlayed(0, {0, 1, -1, -1}, 4);
  ReleaseDriver();
}

// A device that only plays: no inputs, every capture entry supported without channels, so
// the rates follow the render pins alone; input channels are refused, and each render half
// completes a buffer switch by itself.
TEST_F(FormatTest, ADeviceWithoutCaptureInitialisesAndStreams) {
  t32emu::DeviceDescription desc = t32emu::Ternix32Description();
  auto& pins = desc.vFilters[0].vPins;
  pins.erase(pins.begin() + 1);
  IASIO* driver = PrepareDevice(desc, 96000);
  ASSERT_NE(driver, nullptr);
  ASSERT_TRUE(m_block.OpenExisting());
  EXPECT_EQ(m_block.Block()->SupportedRateMask, 0x1Fu);
  EXPECT_EQ(m_block.Block()->CurrentSampleRate, 96000u);
  LONG in = -1, out = -1;
  EXPECT_EQ(driver->getChannels(&in, &out), ASE_OK);
  EXPECT_EQ(in, 0);
  EXPECT_EQ(out, 2);
  ASIOChannelInfo info{};
  info.isInput = ASIOTrue;
  EXPECT_EQ(driver->getChannelInfo(&info), ASE_InvalidParameter);

  const size_t blocks = t32posix::HeapLiveBlocks(t32asio::ModuleHeap());
  EXPECT_EQ(CreateBuffers(driver, 1, 2, kFrames), ASE_InvalidParameter);  // an input it does not have
  EXPECT_EQ(m_vInfos[0].buffers[0], nullptr);
  EXPECT_EQ(t32posix::HeapLiveBlocks(t32asio::ModuleHeap()), blocks);
  ASSERT_EQ(CreateOutputs(driver, {0, 1}), ASE_OK);
  Play(driver, 6);
  ExpectPlayed(0, {0, 1}, 6);
  ReleaseDriver();
}

// Buffers for no channels: every usable render pin opens with one channel, no capture pin
// opens, the host gets no buffers, and the engine still switches.
TEST_F(FormatTest, NoChannelsOpensEachRenderPinWithOneChannel) {
  IASIO* driver = PrepareDevice(t32emu::Ternix32Description(), 48000);
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(CreateOutputs(driver, {}), ASE_OK);
  EXPECT_EQ(m_pDevice->OpenPinCount(), 1u);
  WAVEFORMATEXTENSIBLE wfx{};
  ASSERT_TRUE(m_pDevice->RecordingFormat(0, 0, &wfx));
  EXPECT_EQ(wfx.Format.nChannels, 1);
  ASSERT_EQ(driver->start(), ASE_OK);
  EXPECT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= 4; }));
  driver->stop();
  EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
  EXPECT_EQ(m_pDevice->OpenPinCount(), 0u);
  ReleaseDriver();
}

}  // namespace
}  // namespace drvtest
