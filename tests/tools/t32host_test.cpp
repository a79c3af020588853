// The host against a fake driver module registered the way the real driver registers:
// found through the registry, created through COM, driven through one playback. What the
// host wrote must reach the driver in the driver's sample type bit for bit; the report must
// show what the driver did; reset requests, stalls and refusals end the run cleanly. The
// t32host program itself is run for its command line and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/test_hooks.h"
#include "support/fresh_root.h"
#include "tools/t32host/asio_host.h"
#include "tools/t32host/buffer_size.h"
#include "tools/t32host/dsf_file.h"
#include "tools/t32host/sample_format.h"
#include "tools/t32host/signal_source.h"
#include "tools/t32host/wav_file.h"

namespace {

using namespace t32host;

// Signatures of the fake module's exports. Output copies what a channel received, Calls reports
// the calls made on the driver, and LiveObjects counts objects not yet released.
typedef BOOL (*FakeOutputProc)(LONG, std::vector<BYTE>*);
typedef void (*FakeCallsProc)(std::string*);
typedef LONG (*FakeLiveProc)();
typedef HRESULT (*RegisterProc)();

// The settings the tests hand to the fake through the environment. They are cleared before and
// after every test, and before each refusal case, so one setting cannot leak into the next run.
const char* const kFakeVariables[] = {"T32_FAKE_ASIO_INPUTS",      "T32_FAKE_ASIO_OUTPUTS",
                                      "T32_FAKE_ASIO_SPEED",       "T32_FAKE_ASIO_RESET_AFTER",
                                      "T32_FAKE_ASIO_STALL_AFTER", "T32_FAKE_ASIO_FAIL_INIT",
                                      "T32_FAKE_ASIO_FAIL_BUFFERS"};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* psz : kFakeVariables) unsetenv(psz);
    // The fake registers itself through DllRegisterServer just as the real driver does, so the
    // host finds it only through the registry.
    m_hFake = LoadLibraryA(T32_FAKE_ASIO);
    ASSERT_NE(m_hFake, nullptr);
    m_pfnOutput = reinterpret_cast<FakeOutputProc>(GetProcAddress(m_hFake, "FakeAsioOutput"));
    m_pfnCalls = reinterpret_cast<FakeCallsProc>(GetProcAddress(m_hFake, "FakeAsioCalls"));
    m_pfnLive = reinterpret_cast<FakeLiveProc>(GetProcAddress(m_hFake, "FakeAsioLiveObjects"));
    auto pfnRegister = reinterpret_cast<RegisterProc>(GetProcAddress(m_hFake, "DllRegisterServer"));
    ASSERT_TRUE(m_pfnOutput && m_pfnCalls && m_pfnLive && pfnRegister);
    ASSERT_EQ(pfnRegister(), S_OK);
    std::string calls;
    // The call log is read once and discarded, so the later whole-string comparisons see only the
    // calls of this test's runs.
    m_pfnCalls(&calls);
  }
  void TearDown() override {
    for (const char* psz : kFakeVariables) unsetenv(psz);
    // The handle may still be null if SetUp stopped at an assertion.
    if (m_hFake) FreeLibrary(m_hFake);
  }

  // Writes the per-user preferred bit depth. The fake honours it, as the first test checks by
  // comparing the driver's sample size with it. The result of RegSetValueExA is not checked.
  static void SetBits(DWORD dwBits) {
    HKEY hKey;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ASIO\\Ternix32", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &hKey, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(hKey, "BitsPerSample", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwBits), 4);
    RegCloseKey(hKey);
  }

  // Loads, prepares and runs ullFrames of the source; returns Run's result.
  HRESULT Play(CAsioHost& host, const CSignalSource& source, ULONGLONG ullFrames, HostSettings settings = {}) {
    // Each step runs only if the one before it succeeded, and the first failure is returned.
    // Unloading is left to the caller.
    HRESULT hr = host.Load("Ternix32");
    if (SUCCEEDED(hr)) hr = host.Init();
    if (SUCCEEDED(hr)) hr = host.Prepare(settings);
    if (SUCCEEDED(hr)) hr = host.Run(source, ullFrames, nullptr);
    return hr;
  }

  std::vector<BYTE> Output(LONG lChannel) {
    std::vector<BYTE> vb;
    // A channel the fake has nothing for fails the test and returns an empty vector.
    EXPECT_TRUE(m_pfnOutput(lChannel, &vb));
    return vb;
  }

  t32test::FreshRoot m_root;
  HMODULE m_hFake = nullptr;
  FakeOutputProc m_pfnOutput = nullptr;
  FakeCallsProc m_pfnCalls = nullptr;
  FakeLiveProc m_pfnLive = nullptr;
};

// Builds a 48000 Hz file whose valid bits fill the container, with noise seeded from the bits and
// channels. EXPECT is used rather than ASSERT because the function returns a value.
std::shared_ptr<CWavFile> MakeWav(WORD wChannels, WORD wBits, size_t nFrames) {
  WavFormat format{wChannels, 48000, wBits, wBits, 0};
  std::vector<BYTE> vbData(nFrames * wChannels * wBits / 8);
  uint32_t x = wBits * 7919u + wChannels;
  for (BYTE& b : vbData) {
    x = x * 1664525u + 1013904223u;
    b = BYTE(x >> 24);
  }
  std::vector<BYTE> vbImage;
  EXPECT_EQ(BuildWavImage(format, vbData.data(), vbData.size(), &vbImage), S_OK);
  auto pFile = std::make_shared<CWavFile>();
  EXPECT_EQ(pFile->Parse(vbImage.data(), vbImage.size()), S_OK);
  return pFile;
}

TEST_F(HostTest, WavSamplesReachTheDriverInItsSampleTypeBitForBit) {
  const size_t nFrames = 2000;  // four buffers and a part
  // Every driver depth is crossed with every file depth and channel count, 18 runs in all, so each
  // conversion is tested in each direction.
  for (DWORD dwDriverBits : {16u, 24u, 32u}) {
    SetBits(dwDriverBits);
    for (WORD wChannels : {WORD(1), WORD(2)}) {
      for (WORD wFileBits : {WORD(16), WORD(24), WORD(32)}) {
        SCOPED_TRACE(std::to_string(wFileBits) + "-bit file, " + std::to_string(wChannels) + " channels, driver " +
                     std::to_string(dwDriverBits) + " bits");
        auto pFile = MakeWav(wChannels, wFileBits, nFrames);
        CWavSource source(pFile, "test.wav");
        CAsioHost host;
        // kEndless plays the source to its end, so the frames played must equal the file's frame
        // count.
        ASSERT_EQ(Play(host, source, kEndless), S_OK) << host.Error();
        const HostReport& r = host.Report();
        EXPECT_EQ(r.ullFramesPlayed, nFrames);
        ASIOSampleType type = r.outputType;
        UINT nBytes = PcmSampleBytes(type);
        EXPECT_EQ(nBytes * 8, dwDriverBits);
        host.Unload();
        for (LONG c = 0; c < 2; ++c) {
          // Both outputs are checked even for mono, whose one channel feeds each of them.
          std::vector<BYTE> vb = Output(c);
          ASSERT_GE(vb.size(), nFrames * nBytes);
          for (size_t f = 0; f < nFrames; ++f) {
            BYTE expected[4];
            // The expected bytes come from the same StorePcmSample conversion the host is meant to
            // use. A mismatch therefore means a lost, moved or altered sample, not a different
            // rounding.
            StorePcmSample(pFile->Sample(f, wChannels == 1 ? 0 : UINT(c)), type, expected);
            ASSERT_EQ(0, std::memcmp(&vb[f * nBytes], expected, nBytes)) << "channel " << c << " frame " << f;
          }
          // After the file, silence to the end of the last buffer and through the tail.
          for (size_t i = nFrames * nBytes; i < vb.size(); ++i) ASSERT_EQ(vb[i], 0) << "byte " << i;
        }
      }
    }
  }
}

TEST_F(HostTest, ReportShowsPositionsFlagsAndTheCallsInProtocolOrder) {
  for (bool bTimeInfo : {true, false}) {
    SCOPED_TRACE(bTimeInfo ? "with time info" : "without time info");
    CSineSource source(48000, 1000, -6, kEndless);
    CAsioHost host;
    HostSettings settings;
    // 44100 Hz with 441-frame buffers, 10 ms each, so a 441*20 run is 20 buffers.
    settings.dSampleRate = 44100;
    settings.lBufferSize = 441;
    settings.bTimeInfo = bTimeInfo;
    ASSERT_EQ(Play(host, source, 441 * 20, settings), S_OK) << host.Error();
    const HostReport& r = host.Report();
    EXPECT_EQ(r.strDriverName, "Fake Ternix32");
    EXPECT_EQ(r.lDriverVersion, 7);
    EXPECT_EQ(r.strClockSource, "Fake clock");
    EXPECT_EQ(r.dSampleRate, 44100.0);
    EXPECT_EQ(r.lActiveOutputs, 2);
    EXPECT_EQ(r.lActiveInputs, 2);
    // 20 buffers of the sine, then a tail of silence for the output latency.
    EXPECT_GE(r.nBufferSwitches, 20u);
    // Positions grow by exactly one buffer per switch from 0.
    EXPECT_EQ(r.vullFirstPositions, (std::vector<ULONGLONG>{0, 441, 882, 1323, 1764, 2205, 2646, 3087}));
    // The last position follows the same step, so no switch was skipped or repeated.
    EXPECT_EQ(r.ullLastPosition, ULONGLONG(r.nBufferSwitches - 1) * 441);
    EXPECT_EQ(r.nIrregularSteps, 0u);
    EXPECT_EQ(r.nPositionsUnknown, 0u);
    EXPECT_EQ(r.nResetRequests, 0u);
    if (bTimeInfo) {
      // The first buffer switch after the rate change carries kSampleRateChanged.
      ASSERT_EQ(r.vFlags.size(), 2u);
      // Entries pair a flags value with the number of consecutive switches that carried it. 0x17
      // comes once, then 0x7 for all the rest; the 0x10 bit is the rate change.
      EXPECT_EQ(r.vFlags[0], std::make_pair(ULONG(0x17), ULONG(1)));
      EXPECT_EQ(r.vFlags[1], std::make_pair(ULONG(0x7), r.nBufferSwitches - 1));
      EXPECT_EQ(r.nTimeInfoSwitches, r.nBufferSwitches);
    } else {
      EXPECT_TRUE(r.vFlags.empty());
      EXPECT_EQ(r.nTimeInfoSwitches, 0u);
    }
    EXPECT_NE(std::find(r.vlSelectorsAsked.begin(), r.vlSelectorsAsked.end(), kAsioEngineVersion),
              r.vlSelectorsAsked.end());
    EXPECT_TRUE(r.bInputAnalysed);
    EXPECT_GT(r.lInputPeak, 0);
    host.Unload();
    // Zero live objects means every COM object the fake made was released by Unload.
    EXPECT_EQ(m_pfnLive(), 0);
    std::string calls;
    m_pfnCalls(&calls);
    EXPECT_EQ(calls, "init,setSampleRate,createBuffers,start,stop,disposeBuffers,Release");
  }
}

TEST_F(HostTest, DsdBytesReachTheDriverUnchangedAtTheDsdRate) {
  // 85472 samples are 10684 bytes per channel. Buffers of 28224 samples hold 3528 bytes each, so
  // that is 3 buffers and 100 bytes.
  const ULONGLONG ullSamples = 28224 * 3 + 800;
  std::vector<std::vector<BYTE>> vvb(2);
  for (size_t c = 0; c < 2; ++c)
    for (size_t i = 0; i < ullSamples / 8; ++i) vvb[c].push_back(BYTE(i * 13 + c * 101));
  CDsdSource source(vvb, ullSamples, 2822400, "dsd test bytes");
  CAsioHost host;
  HostSettings settings;
  settings.bDsd = true;
  ASSERT_EQ(Play(host, source, kEndless, settings), S_OK) << host.Error();
  const HostReport& r = host.Report();
  EXPECT_EQ(r.dSampleRate, 2822400.0);
  // One-bit samples packed eight to a byte, most significant first.
  EXPECT_EQ(r.outputType, ASIOSTDSDInt8MSB1);
  EXPECT_EQ(r.lBufferSize, 28224);
  EXPECT_EQ(r.eSetDsdFormat, ASE_SUCCESS);
  EXPECT_FALSE(r.bInputAnalysed);
  host.Unload();
  std::string calls;
  m_pfnCalls(&calls);
  // In DSD mode setIoFormat comes before setSampleRate.
  EXPECT_EQ(calls, "init,setIoFormat,setSampleRate,createBuffers,start,stop,disposeBuffers,Release");
  for (LONG c = 0; c < 2; ++c) {
    std::vector<BYTE> vb = Output(c);
    ASSERT_GE(vb.size(), vvb[c].size());
    EXPECT_TRUE(std::equal(vvb[c].begin(), vvb[c].end(), vb.begin())) << "channel " << c;
    // After the source runs out the driver gets kDsdSilence bytes, not zeros.
    for (size_t i = vvb[c].size(); i < vb.size(); ++i) ASSERT_EQ(vb[i], kDsdSilence) << "byte " << i;
  }
}

TEST_F(HostTest, AResetRequestStopsTheRunAndAStallEndsIt) {
  CSineSource source(48000, 1000, -6, kEndless);
  {
    // The fake asks for a reset after 5 switches. The run stops there and still returns S_OK, well
    // before its 60 seconds are up.
    setenv("T32_FAKE_ASIO_RESET_AFTER", "5", 1);
    CAsioHost host;
    ASSERT_EQ(Play(host, source, 48000 * 60), S_OK) << host.Error();
    EXPECT_EQ(host.Report().nResetRequests, 1u);
    EXPECT_TRUE(host.Report().bResetStopped);
    EXPECT_EQ(host.Report().nBufferSwitches, 5u);
    host.Unload();
    EXPECT_EQ(m_pfnLive(), 0);
  }
  {
    unsetenv("T32_FAKE_ASIO_RESET_AFTER");
    setenv("T32_FAKE_ASIO_STALL_AFTER", "3", 1);
    CAsioHost host;
    HostSettings settings;
    // When the fake stops switching after 3 buffers, the host gives up after 200 ms with E_FAIL
    // instead of waiting out the run.
    settings.dwStallMs = 200;
    EXPECT_EQ(Play(host, source, 48000 * 60, settings), E_FAIL);
    EXPECT_TRUE(host.Report().bStalled);
    EXPECT_EQ(host.Report().nBufferSwitches, 3u);
    EXPECT_NE(host.Error().find("no buffer switch"), std::string::npos) << host.Error();
    host.Unload();
    EXPECT_EQ(m_pfnLive(), 0);
  }
}

TEST_F(HostTest, RefusalsEndWithAReasonAndReleaseTheDriver) {
  CSineSource sine(48000, 1000, -6, kEndless);
  struct Case {
    const char* pszName;
    std::function<void()> fnArrange;
    HostSettings settings;
    const char* pszReason;
  } cases[] = {
      {"init fails", [] { setenv("T32_FAKE_ASIO_FAIL_INIT", "1", 1); }, {}, "the fake was told to fail"},
      {"a rate the driver cannot run", [] {}, HostSettings{22050}, "cannot run 22050 Hz"},
      {"buffers the driver refuses", [] { setenv("T32_FAKE_ASIO_FAIL_BUFFERS", "1", 1); }, {}, "createBuffers"},
      {"no outputs", [] { setenv("T32_FAKE_ASIO_OUTPUTS", "0", 1); }, {}, "no output channels"},
      {"a DSD buffer of part bytes", [] {}, HostSettings{0, true, 28227}, "multiple of 8"},
  };
  for (const Case& c : cases) {
    for (const char* psz : kFakeVariables) unsetenv(psz);
    c.fnArrange();
    CAsioHost host;
    // Load always succeeds here; each failure must come from Init or Prepare.
    EXPECT_EQ(host.Load("Ternix32"), S_OK);
    HRESULT hr = host.Init();
    if (SUCCEEDED(hr)) hr = host.Prepare(c.settings);
    EXPECT_TRUE(FAILED(hr)) << c.pszName;
    EXPECT_NE(host.Error().find(c.pszReason), std::string::npos) << c.pszName << ": " << host.Error();
    host.Unload();
    // The driver is released even when setup stops part way.
    EXPECT_EQ(m_pfnLive(), 0) << c.pszName;
  }
  // A PCM source cannot play in DSD mode.
  for (const char* psz : kFakeVariables) unsetenv(psz);
  CAsioHost host;
  HostSettings dsd;
  dsd.bDsd = true;
  // The mismatch between a PCM source and DSD mode is refused as an invalid argument.
  EXPECT_EQ(Play(host, sine, 1000, dsd), E_INVALIDARG);
}

TEST(BufferSize, ARequestOutsideTheDriversRangeBecomesItsNearestEndAndOffStepsIsNamed) {
  struct Case {
    LONG lRequested, lMin, lMax, lGranularity, lChosen;
    // A granularity of -1 means powers of two, 0 means the one size min equals max, and a positive
    // value means steps from the minimum.
    const char* pszNote;  // a part of the note; "" when the request stands
  } cases[] = {
      {480, 96, 28800, 48, 480, ""},
      {96, 96, 28800, 48, 96, ""},
      {28800, 96, 28800, 48, 28800, ""},
      {100000, 96, 28800, 48, 28800, "100000 frames is above the largest buffer the driver takes (96 frames to 28800"},
      {10, 96, 28800, 48, 96, "10 frames is below the smallest buffer"},
      {500, 96, 28800, 48, 500, "not one of the driver's steps of 48 frames from 96 frames (the nearest is 480"},
      {510, 96, 28800, 48, 510, "the nearest is 528 frames); asking for it as given"},
      {441, 88, 26460, 44, 441, "the nearest is 440"},  // 10 ms at 44100 Hz
      {300000, 28224, 282240, 28224, 282240, "above the largest"},  // DSD
      {256, 64, 2048, -1, 256, ""},
      {300, 64, 2048, -1, 300, "not one of the driver's powers of two (the nearest is 256"},
      {400, 64, 2048, -1, 400, "the nearest is 512"},
      {5000, 64, 2048, -1, 2048, "above the largest"},
      {512, 512, 512, 0, 512, ""},
      {500, 512, 512, 0, 512, "(512 frames only); using 512"},
      {333, 100, 1000, 1, 333, ""},
      {333, 0, 0, 0, 333, "no usable range"},
  };
  for (const Case& c : cases) {
    t32host::BufferSizeChoice choice = t32host::ChooseBufferSize(c.lRequested, c.lMin, c.lMax, c.lGranularity);
    SCOPED_TRACE(std::to_string(c.lRequested) + " in " + std::to_string(c.lMin) + ".." + std::to_string(c.lMax) +
                 " by " + std::to_string(c.lGranularity) + ": " + choice.strNote);
    EXPECT_EQ(choice.lSize, c.lChosen);
    // An empty note in a case means the request stood and the chooser must say nothing.
    if (c.pszNote[0])
      EXPECT_NE(choice.strNote.find(c.pszNote), std::string::npos);
    else
      EXPECT_EQ(choice.strNote, "");
  }
}

TEST(ChannelMap, TheListenerIsToldWhatHappensToAFilesChannels) {
  struct Case {
    UINT nChannels;
    LONG nOutputs;
    const char* pszNote;
  } cases[] = {
      {2, 2, ""},
      {0, 2, ""},  // a generated signal, made for any number of outputs
      {1, 2, "it is mono: its one channel goes to both outputs"},
      {1, 4, "it is mono: its one channel goes to all 4 outputs"},
      {3, 2, "it has 3 channels and the driver plays 2 outputs: channel 3 is dropped"},
      {6, 2, "it has 6 channels and the driver plays 2 outputs: channels 3 to 6 are dropped"},
      {2, 1, "it has 2 channels and the driver plays 1 output: channel 2 is dropped"},
      {2, 3, "it has 2 channels for 3 outputs: output 3 repeats channel 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(t32host::ChannelMapNote(c.nChannels, c.nOutputs), c.pszNote);
}

TEST_F(HostTest, TheDriverIsFoundOnlyThroughItsRegistration) {
  CAsioHost host;
  // An unknown name fails with REGDB_E_CLASSNOTREG, and the message names the registry key that
  // was looked up.
  EXPECT_EQ(host.Load("NoSuchDriver"), REGDB_E_CLASSNOTREG);
  EXPECT_NE(host.Error().find("Software\\ASIO\\NoSuchDriver"), std::string::npos) << host.Error();

  HKEY hKey;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\ASIO\\Broken", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                            nullptr),
            ERROR_SUCCESS);
  // 13 bytes are the 12 characters plus the terminating NUL. A CLSID value that is not a GUID
  // gives CO_E_CLASSSTRING.
  RegSetValueExA(hKey, "CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>("{not a guid}"), 13);
  RegCloseKey(hKey);
  EXPECT_EQ(host.Load("Broken"), CO_E_CLASSSTRING);

  // A registration whose class key is gone: COM cannot find the module.
  GUID clsid;
  // A newly made GUID has no class registered under it, so COM cannot find a module.
  CoCreateGuid(&clsid);
  WCHAR text[39];
  // 39 WCHARs hold the 38-character braced GUID and its NUL. sizeof(text), 78 bytes, stores the
  // terminator as well.
  StringFromGUID2(clsid, text, 39);
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\ASIO\\Stale", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
  RegSetValueExW(hKey, L"CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
  RegCloseKey(hKey);
  EXPECT_EQ(host.Load("Stale"), REGDB_E_CLASSNOTREG);
  // 0x80040154 is REGDB_E_CLASSNOTREG, and the message shows it in hex.
  EXPECT_NE(host.Error().find("0x80040154"), std::string::npos) << host.Error();
}

// Runs the t32host program; returns its exit code and output.
int RunHost(const std::string& arguments, std::string* pOutput) {
  // stderr is merged into the output, so errors and warnings can be searched along with the
  // report.
  std::string command = std::string(T32_HOST_PROGRAM) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  pOutput->clear();
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) pOutput->append(buffer, n);
  int status = pclose(pipe);
  // A program killed by a signal has no exit code and reads as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HostTest, TheProgramPlaysFilesAndSinesAndSaysHowItEnded) {
  std::string out;
  // The exit codes checked are 0 for a finished run, 1 for a refused file or driver, 2 for a usage
  // error and 3 for a run stopped by a reset.
  EXPECT_EQ(RunHost("--quiet --duration 0.1 --rate 96000 --bits 16 --buffer 960", &out), 0) << out;
  EXPECT_NE(out.find("ASIOSTInt16LSB, buffers of 960 frames (10.0 ms)"), std::string::npos) << out;
  EXPECT_NE(out.find("sample positions   0, 960, 1920"), std::string::npos) << out;
  EXPECT_NE(out.find("reset requests     0"), std::string::npos) << out;

  // A WAV file plays at its own rate; a malformed one is refused with its reason.
  auto pFile = MakeWav(2, 24, 4800);
  std::string wav = m_root.Path() + "/tone.wav";
  // The file keeps MakeWav's format but holds constant bytes. 4800 frames at 48000 Hz report as
  // 0.10 s.
  std::vector<BYTE> vbData(4800 * 6, 0x11);
  ASSERT_EQ(WriteWavFile(wav.c_str(), pFile->Format(), vbData.data(), vbData.size()), S_OK);
  EXPECT_EQ(RunHost("--quiet \"" + wav + "\"", &out), 0) << out;
  EXPECT_NE(out.find("frames played      4800 (0.10 s)"), std::string::npos) << out;
  std::string bad = m_root.Path() + "/bad.wav";
  FILE* file = fopen(bad.c_str(), "wb");
  // Only the 12-byte RIFF header, with a size near 0x7FFFFFFF, so the file claims far more than it
  // holds.
  fputs("RIFF\xff\xff\xff\x7fWAVE", file);
  fclose(file);
  EXPECT_EQ(RunHost("\"" + bad + "\"", &out), 1) << out;
  EXPECT_NE(out.find("truncated"), std::string::npos) << out;

  setenv("T32_FAKE_ASIO_RESET_AFTER", "4", 1);
  // A reset after 4 switches ends a 10-second run early with exit code 3.
  EXPECT_EQ(RunHost("--quiet --duration 10", &out), 3) << out;
  EXPECT_NE(out.find("reset requests     1 (the run stopped on it)"), std::string::npos) << out;
  unsetenv("T32_FAKE_ASIO_RESET_AFTER");

  // 20 bits is not an accepted depth, so the program prints its usage and exits with 2.
  EXPECT_EQ(RunHost("--bits 20", &out), 2) << out;
  EXPECT_NE(out.find("usage: t32host"), std::string::npos) << out;
  EXPECT_EQ(RunHost("--record-wav x.wav", &out), 2) << out;
  EXPECT_EQ(RunHost("--quiet --driver Absent", &out), 1) << out;
  EXPECT_NE(out.find("no ASIO driver \"Absent\" is registered"), std::string::npos) << out;
}

TEST_F(HostTest, TheProgramSaysWhatItChangesAndWhatItTakesFromEarlierRuns) {
  std::string out;
  // A buffer longer than the driver's largest is not asked for: the largest is.
  EXPECT_EQ(RunHost("--quiet --duration 0.1 --rate 48000 --buffer 100000", &out), 0) << out;
  EXPECT_NE(out.find("--buffer: 100000 frames is above the largest buffer the driver takes"), std::string::npos) << out;
  EXPECT_NE(out.find("buffers of 28800 frames"), std::string::npos) << out;

  // A bit depth an earlier --bits left is named on the runs that do not give one.
  EXPECT_EQ(RunHost("--quiet --duration 0.05 --bits 24", &out), 0) << out;
  EXPECT_EQ(out.find("comes from the settings"), std::string::npos) << out;
  EXPECT_EQ(RunHost("--quiet --duration 0.05", &out), 0) << out;
  EXPECT_NE(out.find("the preferred bit depth, 24 bits, comes from the settings an earlier --bits"), std::string::npos)
      << out;
  EXPECT_NE(out.find("ASIOSTInt24LSB"), std::string::npos) << out;

  // Files: what happens to their channels; data that runs past the end plays up to it.
  struct Case {
    WORD wChannels;
    std::function<void(std::vector<BYTE>&)> fnChange;
    int nExit;
    std::vector<std::string> vstrSaid;
  } cases[] = {
      {1, nullptr, 0, {"it is mono: its one channel goes to both outputs", "frames played      480 "}},
      {6, nullptr, 0, {"channels 3 to 6 are dropped"}},
      // As a pipe writes it (RIFF and data sizes 0xFFFFFFFF), and ended after 400 frames.
      {2, [](std::vector<BYTE>& vb) { vb.resize(44 + 400 * 4); std::memset(&vb[4], 0xFF, 4); std::memset(&vb[40], 0xFF, 4); },
       0, {"warning:", "playing up to the end of the file", "frames played      400 "}},
  };
  for (const Case& c : cases) {
    WavFormat format{c.wChannels, 48000, 16, 16, 0};
    // 480 frames are 10 ms at 48000 Hz.
    std::vector<BYTE> vbData(480 * c.wChannels * 2, 0x21), vbImage;
    ASSERT_EQ(BuildWavImage(format, vbData.data(), vbData.size(), &vbImage), S_OK);
    if (c.fnChange) c.fnChange(vbImage);
    // Every case writes to the same path, overwriting the file the previous case left.
    std::string wav = m_root.Path() + "/file.wav";
    FILE* file = fopen(wav.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(vbImage.data(), 1, vbImage.size(), file);
    fclose(file);
    EXPECT_EQ(RunHost("--quiet \"" + wav + "\"", &out), c.nExit) << out;
    for (const std::string& said : c.vstrSaid) EXPECT_NE(out.find(said), std::string::npos) << said << " in\n" << out;
  }

  // A directory is not a file.
  EXPECT_EQ(RunHost("--quiet \"" + m_root.Path() + "\"", &out), 1) << out;
  EXPECT_NE(out.find("is a directory, not a file"), std::string::npos) << out;
}

}  // namespace
