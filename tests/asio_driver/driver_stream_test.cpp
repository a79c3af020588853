// Streaming through the driver against the emulated device with its fast clock: what the
// host writes arrives bit-exact, input arrives from the third buffer switch, positions and
// time info follow the buffers, DSD is converted, a stalled device ends in one reset
// request, and repeated transport and buffer cycles leave nothing behind.
#include <dirent.h>

#include <cstring>
#include <ostream>
#include <random>
#include <set>
#include <vector>

#include "asio_driver/dsd_converter.h"
#include "driver_fixture.h"

namespace drvtest {
namespace {

constexpr LONG kFrames = 256;

// A sample value that tells the switch, the channel and the frame apart (24 bits).
LONG Pattern(int index, int channel, int frame) { return ((index + 1) << 12) ^ (channel << 10) ^ frame; }

// Threads of this process as Linux counts them, the suspended ones included.
size_t LiveThreadCount() {
  size_t count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

void Put24(BYTE* p, LONG v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
}

class StreamTest : public DriverTest {
 protected:
  IASIO* Prepare(DWORD dwRate, DWORD dwBits, t32emu::CaptureSource source = t32emu::CaptureSource::kSilence,
                 double dSpeed = 20.0) {
    t32emu::DeviceDescription desc = t32emu::Ternix32Description();
    desc.eCaptureSource = source;
    Plug(dSpeed, desc);
    SetUserDword(t32::kValueSampleRate, dwRate);
    SetUserDword(t32::kValueBitsPerSample, dwBits);
    return CreateInitialized();
  }
  std::vector<BYTE> Rendered() { return m_pDevice->Recording(0, 0); }
  BYTE* OutputHalf(int channel, LONG half) {
    for (ASIOBufferInfo& info : m_vInfos)
      if (!info.isInput && info.channelNum == channel) return static_cast<BYTE*>(info.buffers[half]);
    return nullptr;
  }
  BYTE* InputHalf(int channel, LONG half) {
    for (ASIOBufferInfo& info : m_vInfos)
      if (info.isInput && info.channelNum == channel) return static_cast<BYTE*>(info.buffers[half]);
    return nullptr;
  }
};

// A device far faster than the engine makes completions of both halves pile up, which
// must not mix up the halves the host fills and the driver sends.
class OutputTest : public StreamTest, public ::testing::WithParamInterface<double> {};

TEST_P(OutputTest, ArrivesBitExactAfterTwoSilentPacketsWithPositionsAndTimeInfo) {
  IASIO* driver = Prepare(32000, 24, t32emu::CaptureSource::kSilence, GetParam());
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(driver->setSampleRate(48000.0), ASE_OK);  // a change before the buffers exist
  ASSERT_EQ(CreateBuffers(driver, 0, 2, kFrames), ASE_OK);
  m_host.m_fnFill = [&](LONG half, int index) {
    for (int c = 0; c < 2; ++c) {
      BYTE* p = OutputHalf(c, half);
      for (int n = 0; n < kFrames; ++n) Put24(p + 3 * n, Pattern(index, c, n));
    }
  };
  ASSERT_TRUE(m_block.OpenExisting());
  EXPECT_EQ(m_block.Block()->DriverState, 3u);
  EXPECT_EQ(m_block.Block()->CurrentBuffer, static_cast<DWORD>(kFrames));
  ASSERT_EQ(driver->start(), ASE_OK);
  EXPECT_EQ(m_block.Block()->DriverState, 4u);
  ASSERT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= 24; }));
  ASSERT_EQ(driver->stop(), ASE_OK);
  EXPECT_EQ(m_block.Block()->DriverState, 3u);

  std::vector<BYTE> rendered = Rendered();
  const size_t frameBytes = 6;
  ASSERT_GE(rendered.size(), (2 + 20) * kFrames * frameBytes);
  for (size_t i = 0; i < 2 * kFrames * frameBytes; ++i) ASSERT_EQ(rendered[i], 0) << "silent lead-in, byte " << i;
  for (int index = 0; index < 20; ++index)
    for (int n = 0; n < kFrames; ++n)
      for (int c = 0; c < 2; ++c) {
        BYTE expected[3];
        Put24(expected, Pattern(index, c, n));
        const BYTE* got = &rendered[((2 + index) * kFrames + n) * frameBytes + 3 * c];
        ASSERT_EQ(std::memcmp(got, expected, 3), 0)
            << "switch " << index << " frame " << n << " channel " << c << ": found "
            << (got[0] | (got[1] << 8) | (got[2] << 16)) << ", expected " << Pattern(index, c, n);
      }

  std::lock_guard<std::mutex> guard(m_host.m_lock);
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(m_host.m_vPositions[i], i * kFrames);
    EXPECT_EQ(m_host.m_vHalves[i], static_cast<LONG>(i % 2));
    // The rate change made before the buffers is announced once, with the first switch.
    EXPECT_EQ(m_host.m_vFlags[i], i == 0 ? 0x17u : 0x07u) << i;
  }
  EXPECT_EQ(m_host.m_nResetRequests.load(), 0);
  ReleaseDriver();
}

INSTANTIATE_TEST_SUITE_P(DeviceSpeeds, OutputTest, ::testing::Values(20.0, 200.0));

TEST_F(StreamTest, InputReachesTheHostFromTheThirdBufferSwitch) {
  IASIO* driver = Prepare(48000, 16, t32emu::CaptureSource::kTestSignal);
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(CreateBuffers(driver, 2, 2, kFrames), ASE_OK);
  std::vector<bool> inputSeen;
  m_host.m_fnFill = [&](LONG half, int index) {
    const BYTE* p = InputHalf(0, half);
    bool any = false;
    for (int i = 0; i < kFrames * 2 && !any; ++i) any = p[i] != 0;
    inputSeen.push_back(any);
  };
  ASSERT_EQ(driver->start(), ASE_OK);
  ASSERT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= 12; }));
  driver->stop();
  ASSERT_GE(inputSeen.size(), 12u);
  EXPECT_FALSE(inputSeen[0]);
  EXPECT_FALSE(inputSeen[1]);
  for (size_t i = 2; i < 12; ++i) EXPECT_TRUE(inputSeen[i]) << i;
  ReleaseDriver();
}

TEST_F(StreamTest, WithoutTimeInfoTheHostGetsPlainBufferSwitches) {
  IASIO* driver = Prepare(48000, 24);
  ASSERT_NE(driver, nullptr);
  m_host.m_nTimeInfo = 0;
  ASSERT_EQ(CreateBuffers(driver, 0, 2, kFrames), ASE_OK);
  ASSERT_EQ(driver->start(), ASE_OK);
  ASSERT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= 4; }));
  driver->stop();
  std::lock_guard<std::mutex> guard(m_host.m_lock);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m_host.m_vFlags[i], 0u);  // the plain callback carries no time info
    EXPECT_EQ(m_host.m_vPositions[i], i * kFrames);
  }
  ReleaseDriver();
}

// DSD output is the converter's output at the bit depth the buffers were created with. A
// host that asks for a channel's type first opens the device at 32 bits; one that does not
// keeps its depth, and asking while the buffers exist changes nothing until they go.
struct DsdDepth {
  DWORD dwBits;
  bool bAskTypeFirst;
};
void PrintTo(const DsdDepth& depth, std::ostream* os) {
  *os << depth.dwBits << " bits" << (depth.bAskTypeFirst ? ", type asked first" : "");
}

class DsdOutputTest : public StreamTest, public ::testing::WithParamInterface<DsdDepth> {};

TEST_P(DsdOutputTest, IsTheConvertersOutputAtTheDepthOfTheBuffers) {
  const DsdDepth depth = GetParam();
  IASIO* driver = Prepare(88200, depth.dwBits == 32 ? 24 : depth.dwBits);
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(driver->setSampleRate(2822400.0), ASE_OK);
  ASIOChannelInfo info{};
  if (depth.bAskTypeFirst) {
    ASSERT_EQ(driver->getChannelInfo(&info), ASE_OK);  // switches the driver to 32 bits
  }
  const LONG frames = 28224;
  const int halfBytes = frames / 8;
  ASSERT_EQ(CreateBuffers(driver, 0, 2, frames), ASE_OK);
  EXPECT_EQ(m_block.OpenExisting(), TRUE);
  EXPECT_EQ(m_block.Block()->CurrentBuffer, 882u);
  EXPECT_EQ(m_block.Block()->DsdMode, 1u);

  const int kSwitches = 6;
  std::mt19937 random(7);
  std::vector<std::vector<BYTE>> sent[2];
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kSwitches + 8; ++i) {
      std::vector<BYTE> half(halfBytes);
      for (BYTE& b : half) b = static_cast<BYTE>(random());
      if (c == 1 && i == 3) std::fill(half.begin(), half.begin() + 32, 0);  // starts silent: sent as silence
      sent[c].push_back(half);
    }
  m_host.m_fnFill = [&](LONG half, int index) {
    if (index == 0) {
      ASIOChannelInfo asked{};
      driver->getChannelInfo(&asked);  // a host asking now: the running depth stays
    }
    for (int c = 0; c < 2; ++c) {
      if (index < static_cast<int>(sent[c].size()))
        std::memcpy(OutputHalf(c, half), sent[c][index].data(), halfBytes);
      else
        std::memset(OutputHalf(c, half), 0, halfBytes);
    }
  };
  ASSERT_EQ(driver->start(), ASE_OK);
  ASSERT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= kSwitches + 2; }));
  driver->stop();

  WAVEFORMATEXTENSIBLE wfx{};
  ASSERT_TRUE(m_pDevice->RecordingFormat(0, 0, &wfx));
  EXPECT_EQ(wfx.Format.wBitsPerSample, depth.dwBits);
  EXPECT_EQ(wfx.Format.nSamplesPerSec, 88200u);
  const size_t bytes = depth.dwBits / 8;
  std::vector<BYTE> rendered = Rendered();
  const size_t pcmFrames = frames / 32;
  ASSERT_GE(rendered.size(), (2 + kSwitches) * pcmFrames * 2 * bytes);
  for (int c = 0; c < 2; ++c) {
    CDsdConverter reference;
    ASSERT_EQ(reference.Initialize(halfBytes, static_cast<int>(bytes)), S_OK);
    std::vector<BYTE> pcm(pcmFrames * bytes);
    for (int index = 0; index < kSwitches; ++index) {
      const bool silent = c == 1 && index == 3;
      if (silent)
        std::fill(pcm.begin(), pcm.end(), 0);
      else
        ASSERT_EQ(reference.Convert(sent[c][index].data(), halfBytes, pcm.data()), S_OK);
      for (size_t n = 0; n < pcmFrames; ++n) {
        const BYTE* got = &rendered[((2 + index) * pcmFrames + n) * 2 * bytes + bytes * c];
        ASSERT_EQ(std::memcmp(got, &pcm[bytes * n], bytes), 0)
            << "channel " << c << " switch " << index << " frame " << n;
      }
    }
  }
  ReleaseDriver();
}

INSTANTIATE_TEST_SUITE_P(Depths, DsdOutputTest,
                         ::testing::Values(DsdDepth{32, true}, DsdDepth{24, false}, DsdDepth{16, false}));

// Two converters serve DSD output channels 0 and 1; further output channels of a wider
// device carry silence rather than one-bit data played as PCM noise.
TEST_F(StreamTest, DsdChannelsBeyondTheSecondAreSilent) {
  t32emu::DeviceDescription desc = t32emu::Ternix32Description();
  for (auto& pin : desc.vFilters[0].vPins)
    if (pin.ulDataFlow == KSPIN_DATAFLOW_IN) pin.vRanges = t32emu::Ternix32Ranges(4);
  Plug(20.0, desc);
  SetUserDword(t32::kValueSampleRate, 88200);
  IASIO* driver = CreateInitialized();
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(driver->setSampleRate(2822400.0), ASE_OK);
  ASIOChannelInfo info{};
  ASSERT_EQ(driver->getChannelInfo(&info), ASE_OK);
  const LONG frames = 28224;
  ASSERT_EQ(CreateBuffers(driver, 0, 4, frames), ASE_OK);
  m_host.m_fnFill = [&](LONG half, int) {
    for (int c = 0; c < 4; ++c) std::memset(OutputHalf(c, half), 0x5A + c, frames / 8);
  };
  ASSERT_EQ(driver->start(), ASE_OK);
  ASSERT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= 6; }));
  driver->stop();
  const std::vector<BYTE> rendered = Rendered();
  const size_t pcmFrames = frames / 32, frameBytes = 16;
  ASSERT_GE(rendered.size(), 6 * pcmFrames * frameBytes);
  bool loud[4] = {false, false, false, false};
  for (size_t n = 2 * pcmFrames; n < 6 * pcmFrames; ++n)
    for (int c = 0; c < 4; ++c)
      for (int b = 0; b < 4; ++b) loud[c] = loud[c] || rendered[n * frameBytes + 4 * c + b] != 0;
  EXPECT_TRUE(loud[0]);
  EXPECT_TRUE(loud[1]);
  EXPECT_FALSE(loud[2]);
  EXPECT_FALSE(loud[3]);
}

// DSD reaches the device as 88200 Hz PCM, one frame per 32 one-bit samples. A size that is
// not whole frames is refused (28248 frames would convert 3528 bytes into the scratch but
// clear 3531); other whole-frame sizes stream, silence included. Run it under
// AddressSanitizer too.
TEST_F(StreamTest, DsdSizesOfPartFramesAreRefusedAndWholeFramesStream) {
  t32emu::DeviceDescription desc = t32emu::Ternix32Description();
  for (auto& pin : desc.vFilters[0].vPins)
    if (pin.ulDataFlow == KSPIN_DATAFLOW_IN) pin.vRanges = t32emu::Ternix32Ranges(4);
  Plug(20.0, desc);
  SetUserDword(t32::kValueSampleRate, 88200);
  IASIO* driver = CreateInitialized();
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(driver->setSampleRate(2822400.0), ASE_OK);
  const size_t blocks = t32posix::HeapLiveBlocks(t32asio::ModuleHeap());
  for (LONG frames : {28248, 28232, 28225}) {
    EXPECT_EQ(CreateBuffers(driver, 0, 4, frames), ASE_InvalidMode) << frames;
    EXPECT_EQ(t32posix::HeapLiveBlocks(t32asio::ModuleHeap()), blocks) << frames;
    EXPECT_EQ(m_pDevice->OpenPinCount(), 0u) << frames;
  }
  const LONG frames = 28256;  // 883 frames at 88200 Hz
  ASSERT_EQ(CreateBuffers(driver, 0, 4, frames), ASE_OK);
  m_host.m_fnFill = [&](LONG half, int index) {
    for (int c = 0; c < 4; ++c) std::memset(OutputHalf(c, half), index % 2 ? 0 : 0x5A, frames / 8);
  };
  ASSERT_EQ(driver->start(), ASE_OK);
  ASSERT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= 6; }));
  driver->stop();
  const std::vector<BYTE> rendered = Rendered();
  const size_t pcmFrames = frames / 32, frameBytes = 4 * 2;  // the settings' 16 bits
  ASSERT_GE(rendered.size(), 6 * pcmFrames * frameBytes);
  bool loud[4] = {false, false, false, false};
  for (size_t n = 2 * pcmFrames; n < 6 * pcmFrames; ++n)
    for (int c = 0; c < 4; ++c)
      for (int b = 0; b < 2; ++b) loud[c] = loud[c] || rendered[n * frameBytes + 2 * c + b] != 0;
  EXPECT_TRUE(loud[0]);
  EXPECT_FALSE(loud[2]);
  EXPECT_FALSE(loud[3]);
  ReleaseDriver();
}

// A buffer longer than the largest size getBufferSize reports is refused, not accepted
// into a stream that only resets; the largest itself is taken.
TEST_F(StreamTest, BufferSizesBeyondTheLargestReportedAreRefused) {
  IASIO* driver = Prepare(48000, 24);
  ASSERT_NE(driver, nullptr);
  const size_t blocks = t32posix::HeapLiveBlocks(t32asio::ModuleHeap());
  const struct {
    double rate;
    LONG frames;
    ASIOError expected;
  } cases[] = {{48000.0, 28800, ASE_OK},          {48000.0, 28801, ASE_InvalidMode},
               {48000.0, 100000, ASE_InvalidMode}, {2822400.0, 282240, ASE_OK},
               {2822400.0, 282272, ASE_InvalidMode}};
  for (const auto& c : cases) {
    ASSERT_EQ(driver->setSampleRate(c.rate), ASE_OK);
    LONG maxSize = 0;
    ASSERT_EQ(driver->getBufferSize(nullptr, &maxSize, nullptr, nullptr), ASE_OK);
    EXPECT_EQ(CreateBuffers(driver, 2, 2, c.frames), c.expected) << c.frames << " frames, largest " << maxSize;
    if (c.expected == ASE_OK) {
      EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
    }
    EXPECT_EQ(t32posix::HeapLiveBlocks(t32asio::ModuleHeap()), blocks) << c.frames;
    EXPECT_EQ(m_pDevice->OpenPinCount(), 0u) << c.frames;
  }
  ReleaseDriver();
}

// Each packet's header carries the size of this build's KSSTREAM_HEADER (56 bytes on x64,
// 48 on x86), and the device takes no other: a header that claimed the x64 size in an x86
// build would reach into the OVERLAPPED behind it.
TEST_F(StreamTest, PacketHeadersCarryTheBuildsHeaderSizeAndTheDeviceTakesNoOther) {
  IASIO* driver = Prepare(48000, 24);
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(CreateBuffers(driver, 2, 2, kFrames), ASE_OK);
  auto* sample = static_cast<t32asio::CAsioSample*>(driver);
  for (t32asio::CRateEntry* entry : sample->m_apActive) {
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->m_aPinSlots[0].m_bOpened);
    for (const t32asio::CPacket& packet : entry->m_aPinSlots[0].m_aPackets)
      EXPECT_EQ(packet.m_ksHeader.Size, sizeof(KSSTREAM_HEADER));
  }
  struct {
    KSSTREAM_HEADER header;
    BYTE abSpare[16];
  } request;
  for (ULONG size : {static_cast<ULONG>(sizeof(KSSTREAM_HEADER)) - 8, static_cast<ULONG>(sizeof(request))}) {
    std::memset(&request, 0, sizeof(request));
    request.header.Size = size;
    OVERLAPPED ovl{};
    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(sample->m_apActive[0]->m_aPinSlots[0].m_pPin->m_hHandle, IOCTL_KS_WRITE_STREAM,
                                 nullptr, 0, &request, size, &returned, &ovl))
        << size;
    // The pin is stopped: a header of the right size would be refused for that instead.
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DEVICE_STATE)) << size;
  }
  ASSERT_EQ(driver->start(), ASE_OK);
  EXPECT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= 4; }));
  driver->stop();
  ReleaseDriver();
}

TEST_F(StreamTest, StalledDeviceGivesExactlyOneResetRequestAndStillStopsAndDisposes) {
  IASIO* driver = Prepare(48000, 24);
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(CreateBuffers(driver, 2, 2, 512), ASE_OK);
  ASSERT_EQ(driver->start(), ASE_OK);
  ASSERT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= 4; }));
  m_pDevice->Unplug();
  const int switches = m_host.m_nSwitches.load();
  const DWORD unplugged = GetTickCount();
  ASSERT_TRUE(WaitUntil([&] { return m_host.m_nResetRequests.load() >= 1; }, 10000));
  const DWORD waited = GetTickCount() - unplugged;
  EXPECT_GE(waited, 1500u);
  Sleep(2500);  // the watchdog has fired again by now: nobody hears it
  EXPECT_EQ(m_host.m_nResetRequests.load(), 1);
  // At most the completions already signalled when the device went away still arrive.
  EXPECT_LE(m_host.m_nSwitches.load(), switches + 2);
  EXPECT_EQ(driver->stop(), ASE_OK);
  EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
  ASSERT_TRUE(m_block.OpenExisting());
  EXPECT_EQ(m_block.Block()->DriverState, 2u);
  ReleaseDriver();
}

// A rate change while the buffers exist reaches the host at once: sampleRateDidChange and
// a reset request. When the stream then stalls before a buffer switch could carry the
// change, the watchdog tells the host again, with its reset request.
TEST_F(StreamTest, RateChangeWhilePreparedReachesTheHostAndTheWatchdogRepeatsIt) {
  IASIO* driver = Prepare(48000, 24);
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(CreateBuffers(driver, 2, 2, kFrames), ASE_OK);
  EXPECT_EQ(m_host.m_nRateChanges.load(), 0);
  ASSERT_EQ(driver->setSampleRate(44100.0), ASE_OK);
  EXPECT_EQ(m_host.m_nRateChanges.load(), 1);
  EXPECT_EQ(m_host.m_nResetRequests.load(), 1);
  ASSERT_EQ(driver->setSampleRate(44100.0), ASE_OK);  // no change: nothing to tell
  EXPECT_EQ(m_host.m_nRateChanges.load(), 1);
  EXPECT_EQ(m_host.m_nResetRequests.load(), 1);

  m_pDevice->SetStall(true);
  ASSERT_EQ(driver->start(), ASE_OK);
  ASSERT_TRUE(WaitUntil([&] { return m_host.m_nResetRequests.load() >= 2; }, 10000));
  EXPECT_EQ(m_host.m_nRateChanges.load(), 2);
  EXPECT_EQ(m_host.m_nSwitches.load(), 0);
  EXPECT_EQ(driver->stop(), ASE_OK);
  EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
  EXPECT_EQ(m_pDevice->OpenPinCount(), 0u);  // the pins of the rate the buffers were made at
  ReleaseDriver();
}

TEST_F(StreamTest, ResetRequestInTheBlockReachesARunningHostOnce) {
  IASIO* driver = Prepare(48000, 24);
  ASSERT_NE(driver, nullptr);
  ASSERT_TRUE(m_block.OpenExisting());
  m_block.Block()->ResetRequest = 1;  // set before there are buffers: it waits
  ASSERT_EQ(CreateBuffers(driver, 0, 2, kFrames), ASE_OK);
  EXPECT_EQ(m_block.Block()->ResetRequest, 1u);
  ASSERT_EQ(driver->start(), ASE_OK);
  ASSERT_TRUE(WaitUntil([&] { return m_host.m_nResetRequests.load() >= 1; }));
  EXPECT_EQ(m_block.Block()->ResetRequest, 0u);
  driver->stop();
  EXPECT_EQ(m_host.m_nResetRequests.load(), 1);
  ReleaseDriver();
}

// A host may dispose of its buffers without stopping, even while the engine is inside its
// buffer switch: the threads end before the converters, the scratch and the packets that
// the switch's outputReady uses are released. (Run it under ThreadSanitizer too.)
class DisposeWhileRunningTest : public StreamTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DisposeWhileRunningTest, EndsTheThreadsBeforeReleasingWhatTheyUse) {
  const bool bDsd = GetParam();
  IASIO* driver = Prepare(88200, 32);
  ASSERT_NE(driver, nullptr);
  if (bDsd) {
    ASSERT_EQ(driver->setSampleRate(2822400.0), ASE_OK);
  }
  const LONG frames = bDsd ? 28224 : kFrames;
  const size_t halfBytes = bDsd ? frames / 8 : frames * 4;
  const size_t blocks = t32posix::HeapLiveBlocks(t32asio::ModuleHeap());
  ASSERT_EQ(CreateBuffers(driver, 2, 2, frames), ASE_OK);
  HANDLE hInSwitch = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_host.m_fnFill = [&](LONG half, int index) {
    for (int c = 0; c < 2; ++c) std::memset(OutputHalf(c, half), 0x5A, halfBytes);  // not silent: DSD converts
    if (index == 3) {
      SetEvent(hInSwitch);
      Sleep(50);  // the host's thread disposes meanwhile; outputReady comes after
    }
  };
  ASSERT_EQ(driver->start(), ASE_OK);
  ASSERT_EQ(WaitForSingleObject(hInSwitch, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
  CloseHandle(hInSwitch);
  EXPECT_EQ(m_pDevice->OpenPinCount(), 0u);
  EXPECT_EQ(t32posix::HeapLiveBlocks(t32asio::ModuleHeap()), blocks);
  ASSERT_TRUE(m_block.OpenExisting());
  EXPECT_EQ(m_block.Block()->DriverState, 2u);
  ReleaseDriver();
}

INSTANTIATE_TEST_SUITE_P(PcmAndDsd, DisposeWhileRunningTest, ::testing::Bool());

// Every createBuffers that fails leaves the driver as it found it: no active entries, no
// buffers, pins, threads or handles, and not the callbacks of the failed call. Buffers
// that exist are not made a second time over.
TEST_F(StreamTest, FailedCreateBuffersLeavesNothingAndBuffersAreNotMadeTwice) {
  IASIO* driver = Prepare(48000, 24);
  ASSERT_NE(driver, nullptr);
  auto* sample = static_cast<t32asio::CAsioSample*>(driver);
  ASSERT_TRUE(m_block.OpenExisting());
  const size_t blocks = t32posix::HeapLiveBlocks(t32asio::ModuleHeap());
  const size_t handles = t32posix::OpenHandleCount();
  ASIOCallbacks good = TestCallbacks();
  ASIOCallbacks noSwitch = good;
  noSwitch.bufferSwitch = nullptr;
  noSwitch.bufferSwitchTimeInfo = nullptr;
  ASIOBufferInfo infos[3] = {{ASIOTrue, 0, {nullptr, nullptr}}, {ASIOFalse, 0, {nullptr, nullptr}},
                             {ASIOFalse, 1, {nullptr, nullptr}}};
  const struct {
    const char* what;
    ASIOBufferInfo* infos;
    LONG count;
    LONG frames;
    ASIOCallbacks* callbacks;
    int threadsMade;  // the CreateThread that fails; -1: none
    ASIOError expected;
  } cases[] = {
      {"no callbacks", infos, 3, kFrames, nullptr, -1, ASE_InvalidParameter},
      {"no buffer switch", infos, 3, kFrames, &noSwitch, -1, ASE_InvalidParameter},
      {"size 0", infos, 3, 0, &good, -1, ASE_InvalidParameter},
      {"negative count", infos, -1, kFrames, &good, -1, ASE_InvalidParameter},
      {"no array", nullptr, 3, kFrames, &good, -1, ASE_InvalidParameter},
      {"too long", infos, 3, 28801, &good, -1, ASE_InvalidMode},
      {"no relay thread", infos, 3, kFrames, &good, 1, ASE_NoMemory},
  };
  for (const auto& c : cases) {
    t32posix::FailThreadCreationAfter(c.threadsMade);
    EXPECT_EQ(driver->createBuffers(c.infos, c.count, c.frames, c.callbacks), c.expected) << c.what;
    t32posix::FailThreadCreationAfter(-1);
    EXPECT_EQ(sample->m_apActive[0], nullptr) << c.what;
    EXPECT_EQ(sample->m_apActive[1], nullptr) << c.what;
    EXPECT_EQ(t32posix::HeapLiveBlocks(t32asio::ModuleHeap()), blocks) << c.what;
    EXPECT_EQ(t32posix::OpenHandleCount(), handles) << c.what;
    EXPECT_EQ(m_pDevice->OpenPinCount(), 0u) << c.what;
    EXPECT_EQ(m_block.Block()->DriverState, 2u) << c.what;
    for (const ASIOBufferInfo& info : infos) EXPECT_EQ(info.buffers[0], nullptr) << c.what;  // none freed under the host
  }
  // The callbacks of a failed call are not kept: a rate change reaches nobody.
  ASSERT_EQ(driver->setSampleRate(44100.0), ASE_OK);
  EXPECT_EQ(m_host.m_nRateChanges.load(), 0);
  EXPECT_EQ(m_host.m_nResetRequests.load(), 0);

  ASSERT_EQ(CreateBuffers(driver, 2, 2, kFrames), ASE_OK);
  const std::vector<ASIOBufferInfo> first = m_vInfos;
  EXPECT_EQ(driver->createBuffers(infos, 3, kFrames, &good), ASE_InvalidMode);
  EXPECT_EQ(infos[0].buffers[0], nullptr);
  EXPECT_EQ(m_pDevice->OpenPinCount(), 2u);
  EXPECT_EQ(m_block.Block()->DriverState, 3u);
  ASSERT_EQ(driver->start(), ASE_OK);
  EXPECT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= 4; }));
  EXPECT_EQ(driver->createBuffers(infos, 3, kFrames, &good), ASE_InvalidMode);  // nor while running
  driver->stop();
  EXPECT_EQ(m_vInfos[0].buffers[0], first[0].buffers[0]);
  EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
  EXPECT_EQ(t32posix::HeapLiveBlocks(t32asio::ModuleHeap()), blocks);
  ReleaseDriver();
}

TEST_F(StreamTest, ChannelsBeyondTheCountAreRefusedAndNothingIsLeft) {
  IASIO* driver = Prepare(48000, 24);
  ASSERT_NE(driver, nullptr);
  const size_t before = t32posix::HeapLiveBlocks(t32asio::ModuleHeap());
  ASIOBufferInfo infos[2] = {{ASIOFalse, 0, {nullptr, nullptr}}, {ASIOFalse, 5, {nullptr, nullptr}}};
  ASIOCallbacks callbacks = TestCallbacks();
  EXPECT_EQ(driver->createBuffers(infos, 2, kFrames, &callbacks), ASE_InvalidParameter);
  EXPECT_EQ(t32posix::HeapLiveBlocks(t32asio::ModuleHeap()), before);
  EXPECT_EQ(m_pDevice->OpenPinCount(), 0u);
  // A host that asks for channel 1 alone still opens the pin with both channels.
  infos[0].channelNum = 1;
  ASSERT_EQ(driver->createBuffers(infos, 1, kFrames, &callbacks), ASE_OK);
  EXPECT_EQ(m_pDevice->OpenPinCount(), 1u);
  ASIOChannelInfo info{};
  info.channel = 1;
  EXPECT_EQ(driver->getChannelInfo(&info), ASE_OK);
  EXPECT_EQ(info.isActive, ASIOTrue);
  info.channel = 0;
  EXPECT_EQ(driver->getChannelInfo(&info), ASE_OK);
  EXPECT_EQ(info.isActive, ASIOFalse);
  LONG in = 0, out = 0;
  EXPECT_EQ(driver->getLatencies(&in, &out), ASE_OK);
  EXPECT_EQ(in, kFrames);
  EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
  EXPECT_EQ(m_pDevice->OpenPinCount(), 0u);
  EXPECT_EQ(t32posix::HeapLiveBlocks(t32asio::ModuleHeap()), before);
  ReleaseDriver();
}

// When one of the engine's two threads cannot be made, the other one, made suspended, must
// not stay behind: createBuffers ends it, answers ASE_NoMemory and leaves nothing.
TEST_F(StreamTest, AThreadThatCannotBeMadeEndsTheOtherAndLeavesNothing) {
  IASIO* driver = Prepare(48000, 24);
  ASSERT_NE(driver, nullptr);
  const size_t blocks = t32posix::HeapLiveBlocks(t32asio::ModuleHeap());
  const size_t handles = t32posix::OpenHandleCount();
  const size_t threads = LiveThreadCount();
  for (int made : {0, 1}) {  // the stream thread fails, then the relay thread
    t32posix::FailThreadCreationAfter(made);
    EXPECT_EQ(CreateBuffers(driver, 2, 2, kFrames), ASE_NoMemory) << made;
    t32posix::FailThreadCreationAfter(-1);
    EXPECT_EQ(t32posix::HeapLiveBlocks(t32asio::ModuleHeap()), blocks) << made;
    EXPECT_EQ(t32posix::OpenHandleCount(), handles) << made;
    EXPECT_EQ(m_pDevice->OpenPinCount(), 0u) << made;
    EXPECT_TRUE(WaitUntil([&] { return LiveThreadCount() == threads; }, 5000)) << made;
  }
  ASSERT_EQ(CreateBuffers(driver, 2, 2, kFrames), ASE_OK);
  ASSERT_EQ(driver->start(), ASE_OK);
  EXPECT_TRUE(WaitUntil([&] { return m_host.m_nSwitches.load() >= 4; }));
  driver->stop();
  ReleaseDriver();
}

// Each allocation createBuffers makes fails once in turn: host buffers, pin instances,
// packets, converters, scratch. The failure is reported (or, inside a pin's opening, leaves
// that pin closed, as a pin refusing the format does), and nothing stays behind either way.
// Failing thread creations have their own test above.
class AllocationFailureTest : public StreamTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AllocationFailureTest, EachAllocationOfCreateBuffersFailsInTurnAndNothingStays) {
  const bool bDsd = GetParam();
  IASIO* driver = Prepare(88200, 32);
  ASSERT_NE(driver, nullptr);
  if (bDsd) {
    ASSERT_EQ(driver->setSampleRate(2822400.0), ASE_OK);
  }
  const LONG frames = bDsd ? 28224 : kFrames;
  const size_t blocks = t32posix::HeapLiveBlocks(t32asio::ModuleHeap());
  const size_t handles = t32posix::OpenHandleCount();
  std::set<ASIOError> results;
  int n = 0;
  for (;; ++n) {
    t32posix::FailHeapAllocationAfter(n);
    const ASIOError result = CreateBuffers(driver, 2, 2, frames);
    const bool bFailed = !t32posix::HeapFailurePending();
    t32posix::FailHeapAllocationAfter(-1);
    results.insert(result);
    if (result == ASE_OK) {
      EXPECT_EQ(driver->disposeBuffers(), ASE_OK) << n;
    }
    EXPECT_EQ(t32posix::HeapLiveBlocks(t32asio::ModuleHeap()), blocks) << n;
    EXPECT_EQ(t32posix::OpenHandleCount(), handles) << n;
    EXPECT_EQ(m_pDevice->OpenPinCount(), 0u) << n;
    if (!bFailed) break;  // the call made only n allocations: each of them has failed once
  }
  // 8 host halves and 16 packets at least; in DSD mode also 4 converter states and the scratch.
  EXPECT_GE(n, bDsd ? 29 : 24);
  EXPECT_EQ(results.count(ASE_NoMemory), 1u);
  EXPECT_EQ(results.count(ASE_InvalidParameter), bDsd ? 1u : 0u);  // a converter or the scratch
  ReleaseDriver();
}

INSTANTIATE_TEST_SUITE_P(PcmAndDsd, AllocationFailureTest, ::testing::Bool());

TEST_F(StreamTest, RepeatedTransportAndBufferCyclesLeaveNothingBehind) {
  IASIO* driver = Prepare(48000, 24);
  ASSERT_NE(driver, nullptr);
  const size_t blocks = t32posix::HeapLiveBlocks(t32asio::ModuleHeap());
  const size_t handles = t32posix::OpenHandleCount();
  ASSERT_EQ(CreateBuffers(driver, 2, 2, kFrames), ASE_OK);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(driver->start(), ASE_OK) << i;
    ASSERT_EQ(driver->stop(), ASE_OK) << i;
  }
  ASSERT_EQ(driver->disposeBuffers(), ASE_OK);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(CreateBuffers(driver, 2, 2, kFrames), ASE_OK) << i;
    if (i % 10 == 0) {
      ASSERT_EQ(driver->start(), ASE_OK);
      ASSERT_EQ(driver->stop(), ASE_OK);
    }
    ASSERT_EQ(driver->disposeBuffers(), ASE_OK) << i;
  }
  EXPECT_EQ(t32posix::HeapLiveBlocks(t32asio::ModuleHeap()), blocks);
  EXPECT_EQ(t32posix::OpenHandleCount(), handles);
  EXPECT_EQ(m_pDevice->OpenPinCount(), 0u);
  ReleaseDriver();
}

}  // namespace
}  // namespace drvtest
