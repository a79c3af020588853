// The device clock runs on whether or not a request is queued. A render pin with nothing
// queued plays silence, records it and counts an underrun; a late request starts where the
// clock is, it does not catch up. A capture pin with nothing queued loses the frames that
// arrive and counts them. A paused pin holds its place. Capture and render completions can
// be skewed against each other.
#include <algorithm>

#include "emulator/test_signal.h"
#include "emulator_test_support.h"

namespace emutest {
namespace {

constexpr ULONG kPacket = 480;  // 10 ms
constexpr ULONG kLate = 240;    // how long the stream goes without a request

class StreamClockTest : public EmulatorTest {};

TEST_F(StreamClockTest, ARenderPinWithNothingQueuedPlaysSilenceAndCountsIt) {
  Plug();
  HANDLE hPin = OpenPin(OpenFilter(), 0);
  ASSERT_NE(hPin, nullptr);
  ASSERT_TRUE(SetState(hPin, KSSTATE_PAUSE));
  const std::vector<BYTE> vbFirst = Noise(kPacket * kFrameBytes, 1), vbSecond = Noise(kPacket * kFrameBytes, 2);
  CRequest first, second;
  ASSERT_TRUE(first.Write(hPin, vbFirst));
  ASSERT_TRUE(SetState(hPin, KSSTATE_RUN));

  Step(kPacket - 1);
  EXPECT_FALSE(first.Signalled()) << "done before its last frame was played";
  EXPECT_EQ(first.Status(), kStatusPending);
  Step(1);
  ASSERT_TRUE(first.Signalled());
  DWORD cb = 0;
  EXPECT_EQ(first.Result(hPin, &cb), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(cb, sizeof(KSSTREAM_HEADER));

  Step(kLate);  // nothing queued: the device plays silence
  ASSERT_TRUE(second.Write(hPin, vbSecond));
  Step(kPacket - 1);
  EXPECT_FALSE(second.Signalled()) << "a late request caught up instead of starting where the clock is";
  Step(1);
  ASSERT_TRUE(second.Signalled());

  // Paused, the pin holds its place however far the clock moves.
  ASSERT_TRUE(SetState(hPin, KSSTATE_PAUSE));
  Step(10 * kPacket);

  std::vector<BYTE> vbExpected = vbFirst;
  vbExpected.insert(vbExpected.end(), kLate * kFrameBytes, 0);
  vbExpected.insert(vbExpected.end(), vbSecond.begin(), vbSecond.end());
  EXPECT_TRUE(m_pDevice->Recording(0, 0) == vbExpected);
  std::vector<BYTE> vbWritten = vbFirst;
  vbWritten.insert(vbWritten.end(), vbSecond.begin(), vbSecond.end());
  EXPECT_TRUE(m_pDevice->RecordingWithoutGaps(0, 0) == vbWritten);
  t32emu::StreamCounters counters = m_pDevice->Counters(0, 0);
  EXPECT_EQ(counters.ullFrames, 2 * kPacket + kLate);
  EXPECT_EQ(counters.ullUnderrunFrames, kLate);
  EXPECT_EQ(counters.ulUnderruns, 1u);
  EXPECT_EQ(counters.ullLostFrames, 0u);
  std::vector<t32emu::StreamGap> vGaps = m_pDevice->Gaps(0, 0);
  ASSERT_EQ(vGaps.size(), 1u);
  EXPECT_EQ(vGaps[0].ullFrame, kPacket);
  EXPECT_EQ(vGaps[0].ullFrames, kLate);
}

// A stretch without requests counts once however many steps it is seen in; running with
// nothing queued from the start is one too.
TEST_F(StreamClockTest, EachStretchWithoutRequestsIsOneUnderrun) {
  Plug();
  HANDLE hPin = OpenPin(OpenFilter(), 0);
  ASSERT_NE(hPin, nullptr);
  ASSERT_TRUE(SetState(hPin, KSSTATE_RUN));
  Step(100);
  Step(50);
  CRequest request;
  ASSERT_TRUE(request.Write(hPin, Noise(kPacket * kFrameBytes, 3)));
  Step(kPacket + 30);
  t32emu::StreamCounters counters = m_pDevice->Counters(0, 0);
  EXPECT_EQ(counters.ullUnderrunFrames, 180u);
  EXPECT_EQ(counters.ulUnderruns, 2u);
  EXPECT_EQ(m_pDevice->Recording(0, 0).size(), (kPacket + 180) * kFrameBytes);
}

TEST_F(StreamClockTest, ACapturePinWithNothingQueuedLosesFramesAndCountsThem) {
  t32emu::DeviceDescription desc = t32emu::Ternix32Description();
  desc.eCaptureSource = t32emu::CaptureSource::kTestSignal;
  Plug(desc);
  HANDLE hPin = OpenPin(OpenFilter(), 1);
  ASSERT_NE(hPin, nullptr);
  ASSERT_TRUE(SetState(hPin, KSSTATE_PAUSE));
  CRequest first, second;
  ASSERT_TRUE(first.Read(hPin, kPacket));
  ASSERT_TRUE(SetState(hPin, KSSTATE_RUN));
  Step(kPacket);
  ASSERT_TRUE(first.Signalled());
  EXPECT_EQ(first.header.DataUsed, kPacket * kFrameBytes);
  Step(kLate);  // these frames find no request
  ASSERT_TRUE(second.Read(hPin, kPacket));
  Step(kPacket - 1);
  EXPECT_FALSE(second.Signalled());
  Step(1);
  ASSERT_TRUE(second.Signalled());

  WAVEFORMATEXTENSIBLE wfx;
  memset(&wfx, 0, sizeof(wfx));
  wfx.Format.nChannels = kChannels;
  wfx.Format.nSamplesPerSec = kRate;
  wfx.Format.wBitsPerSample = kBits;
  std::vector<BYTE> vbFrame(kFrameBytes);
  for (ULONG f = 0; f < kPacket; ++f) {
    t32emu::WriteTestSignalFrame(f, wfx, vbFrame.data());
    ASSERT_TRUE(std::equal(vbFrame.begin(), vbFrame.end(), first.vbData.begin() + f * kFrameBytes)) << f;
    t32emu::WriteTestSignalFrame(kPacket + kLate + f, wfx, vbFrame.data());
    ASSERT_TRUE(std::equal(vbFrame.begin(), vbFrame.end(), second.vbData.begin() + f * kFrameBytes)) << f;
  }
  t32emu::StreamCounters counters = m_pDevice->Counters(0, 1);
  EXPECT_EQ(counters.ullLostFrames, kLate);
  EXPECT_EQ(counters.ulLosses, 1u);
  EXPECT_EQ(counters.ullUnderrunFrames, 0u);
  EXPECT_EQ(counters.ullFrames, 2 * kPacket + kLate);
}

// Render and capture set running at the same device time complete a packet apart by the
// skew; a negative skew makes render the late one.
TEST_F(StreamClockTest, CaptureCompletionsAreSkewedAgainstRender) {
  struct Case {
    LONG lSkewUs;
    bool bRenderFirst, bCaptureFirst;
  } cases[] = {{0, true, true}, {2000, true, false}, {-2000, false, true}};
  for (const Case& c : cases) {
    t32emu::DeviceDescription desc = t32emu::Ternix32Description();
    desc.lCaptureSkewUs = c.lSkewUs;
    Plug(desc);
    HANDLE hFilter = OpenFilter();
    HANDLE hRender = OpenPin(hFilter, 0), hCapture = OpenPin(hFilter, 1);
    ASSERT_TRUE(hRender && hCapture);
    CRequest write, read;
    ASSERT_TRUE(SetState(hCapture, KSSTATE_PAUSE) && SetState(hRender, KSSTATE_PAUSE));
    ASSERT_TRUE(write.Write(hRender, Noise(kPacket * kFrameBytes, 4)));
    ASSERT_TRUE(read.Read(hCapture, kPacket));
    ASSERT_TRUE(SetState(hCapture, KSSTATE_RUN) && SetState(hRender, KSSTATE_RUN));
    Step(kPacket);
    EXPECT_EQ(write.Signalled(), c.bRenderFirst) << c.lSkewUs;
    EXPECT_EQ(read.Signalled(), c.bCaptureFirst) << c.lSkewUs;
    m_pDevice->StepClock(2000 * 1000);
    EXPECT_TRUE(write.Signalled() && read.Signalled()) << c.lSkewUs;
    for (HANDLE h : m_vhOpen) CloseHandle(h);
    m_vhOpen.clear();
    m_pDevice.reset();
  }
}

}  // namespace
}  // namespace emutest
