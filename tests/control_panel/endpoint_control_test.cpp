// EndpointControl against the emulated device's endpoints, served by the Core Audio
// stand-in from the root folder: the search, the topology walks, the operations and the
// bad input the endpoints may hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "control_panel/endpoints/endpoint_keys.h"
#include "emulator/device_description.h"
#include "emulator/emulated_device.h"
#include "tests/control_panel/endpoint_fixture.h"

namespace t32test {
namespace {

using t32emu::EndpointsDescription;

// ---- operating-system class ----

struct OsCase {
  DWORD dwMajor, dwMinor;
  BYTE bProductType;
  WORD wArchitecture;
  DWORD dwPlatform;
  bool bClaimsLatest;
  HRESULT hr;
  int nOsClass, nIs32BitOs;
};

class OsClassTest : public EndpointTest, public ::testing::WithParamInterface<OsCase> {};

TEST_P(OsClassTest, ClassifiesTheSimulatedWindows) {
  const OsCase& c = GetParam();
  SetWindows(c.dwMajor, c.dwMinor, c.bProductType, c.wArchitecture, c.dwPlatform, c.bClaimsLatest);
  int nClass = -1, nIs32 = -1;
  EXPECT_EQ(EndpointControl::GetOsClass(&nClass, &nIs32), c.hr);
  EXPECT_EQ(nClass, c.nOsClass);
  EXPECT_EQ(nIs32, c.nIs32BitOs);
}

constexpr BYTE kWs = 1, kServer = 3;
constexpr WORD kX86 = 0, kIa64 = 6, kX64 = 9;
INSTANTIATE_TEST_SUITE_P(
    Versions, OsClassTest,
    ::testing::Values(OsCase{5, 0, kWs, kX86, 2, false, S_OK, 7, 1},      // 2000
                      OsCase{5, 1, kWs, kX86, 2, false, S_OK, 0, 1},      // XP
                      OsCase{5, 2, kWs, kX64, 2, false, S_OK, 0, 1},      // XP x64: still 32-bit class
                      OsCase{5, 2, kWs, kX86, 2, false, S_OK, 1, 1},
                      OsCase{5, 2, kServer, kX64, 2, false, S_OK, 1, 1},  // Server 2003
                      OsCase{5, 3, kWs, kX86, 2, false, S_OK, 7, 1},
                      OsCase{6, 0, kWs, kX86, 2, false, S_OK, 2, 1},      // Vista
                      OsCase{6, 0, kServer, kX64, 2, false, S_OK, 3, 0},  // Server 2008
                      OsCase{6, 1, kWs, kX64, 2, false, S_OK, 4, 0},      // 7 x64 (the default)
                      OsCase{6, 1, kWs, kIa64, 2, false, S_OK, 4, 0},
                      OsCase{6, 1, kServer, kX86, 2, false, S_OK, 5, 1},
                      OsCase{6, 2, kWs, kX86, 2, false, S_OK, 6, 1},      // 8
                      OsCase{6, 2, kServer, kX64, 2, false, S_OK, 5, 0},  // Server 2012
                      OsCase{6, 3, kWs, kX64, 2, false, S_OK, 6, 0},      // 8.1 reports 6.2 to us
                      OsCase{6, 3, kWs, kX64, 2, true, S_OK, 7, 0},
                      OsCase{10, 0, kWs, kX64, 2, true, S_OK, 7, 0},
                      OsCase{4, 0, kWs, kX86, 2, false, E_FAIL, 7, 1},
                      OsCase{6, 1, kWs, kX64, 1, false, E_FAIL, 7, 1}));  // not NT

TEST_F(EndpointTest, FailedDetectionLeavesClassFourOn32Bits) {
  SetWindows(4, 0);
  EXPECT_EQ(Control()->OsClass(), 4);
  EXPECT_EQ(Control()->Is32BitOs(), 1);
  EXPECT_EQ(EndpointControl::GetOsClass(nullptr, nullptr), E_FAIL);
}

// Without Core Audio only the ASIO page applies: nothing is enumerated, whatever exists.
TEST_F(EndpointTest, SystemsWithoutCoreAudioGetAsioOnly) {
  t32emu::PublishEndpoints(DefaultEndpoints());
  for (DWORD dwMinor : {0u, 1u, 2u}) {  // 2000 (7), XP (0), Server 2003 (1)
    SetWindows(5, dwMinor, dwMinor == 2 ? kServer : kWs);
    delete m_pControl;
    m_pControl = nullptr;
    BOOL r = 9, c = 9, a = 9;
    EXPECT_EQ(Init(&r, &c, &a), S_OK);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(a, 1);
    EXPECT_TRUE(Control()->IsInitialised());
    EXPECT_EQ(Control()->Count(0) + Control()->Count(1), 0);
    EXPECT_FALSE(Control()->GetPlayer()->VolumeCallbackRegistered(0));
  }
}

// ---- the search ----

TEST_F(EndpointTest, FindsTheDeviceEndpointsAndTheirProperties) {
  t32emu::PublishEndpoints(DefaultEndpoints());
  BOOL r = 0, c = 0, a = 0;
  ASSERT_EQ(Init(&r, &c, &a), S_OK);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(a, 1);
  ASSERT_EQ(Control()->Count(0), 1);
  ASSERT_EQ(Control()->Count(1), 2);
  const EndpointRecord& speakers = Control()->Record(0, 0);
  EXPECT_STREQ(speakers.m_wszFriendlyName, L"Speakers (Ternix-32)");
  EXPECT_STREQ(speakers.m_wszDescription, L"Speakers");
  EXPECT_EQ(std::wstring(speakers.m_wszEndpointId), t32emu::EndpointId(DefaultEndpoints(), 0));
  EXPECT_EQ(speakers.m_dwPhysicalSpeakers, 3u);
  EXPECT_NE(speakers.m_apVolumeParts[0], nullptr);
  EXPECT_NE(speakers.m_apMuteParts[0], nullptr);
  EXPECT_EQ(speakers.m_anChannelCount[0], 2);
  EXPECT_FLOAT_EQ(speakers.m_afLevelDbAtDiscovery[0][1], -12.0f);
  const EndpointRecord& line = Control()->Record(1, 0);
  EXPECT_EQ(line.m_guidConnectorSubtype, KSNODETYPE_LINE_CONNECTOR);
  EXPECT_NE(line.m_pInputSelector, nullptr);
  EXPECT_NE(line.m_nSelectId, 0u);
  const EndpointRecord& spdif = Control()->Record(1, 1);
  EXPECT_EQ(spdif.m_guidConnectorSubtype, KSNODETYPE_SPDIF_INTERFACE);
  EXPECT_EQ(spdif.m_apVolumeParts[0], nullptr);
  EXPECT_NE(spdif.m_apMuteParts[0], nullptr);
  EXPECT_NE(spdif.m_nSelectId, line.m_nSelectId);
  // The first render endpoint and the Line-In endpoint are registered for volume changes.
  EXPECT_TRUE(Control()->GetPlayer()->VolumeCallbackRegistered(0));
  EXPECT_TRUE(Control()->GetPlayer()->VolumeCallbackRegistered(1));
}

TEST_F(EndpointTest, InitChecksItsOutputsAndRunsOnce) {
  t32emu::PublishEndpoints(DefaultEndpoints());
  BOOL r = 0, c = 0, a = 0;
  EXPECT_EQ(Control()->Init(kVid, kPid, 1, nullptr, &c, &a), E_FAIL);
  EXPECT_EQ(Control()->Init(kVid, kPid, 1, &r, nullptr, &a), E_FAIL);
  EXPECT_EQ(Control()->Init(kVid, kPid, 1, &r, &c, nullptr), E_FAIL);
  EXPECT_FALSE(Control()->IsInitialised());
  ASSERT_EQ(Init(), S_OK);
  r = c = a = 7;
  EXPECT_EQ(Control()->Init(0x1111, 0x2222, 3, &r, &c, &a), S_OK);
  EXPECT_EQ(r + c + a, 21);  // untouched
  EXPECT_EQ(Control()->Count(0), 1);
}

// The pattern "VID_vvvv&PID_pppp&MI_ii" is matched anywhere in the hardware path,
// ignoring case; the interface number is two upper-case hex digits.
TEST_F(EndpointTest, MatchesTheHardwarePathWithoutRegardToCase) {
  EndpointsDescription desc = DefaultEndpoints();
  for (auto& e : desc.vEndpoints)
    e.strHardwarePath = L"{1}.usb\\vid_3a2c&pid_0320&mi_01\\7&2d1c3a1f&0&0001";
  t32emu::PublishEndpoints(desc);
  BOOL r = 0, c = 0, a = 0;
  EXPECT_EQ(Control()->Init(0x3A2C, 0x0320, 1, &r, &c, &a), S_OK);
  EXPECT_EQ(r, 1);
  Control()->Reset();
  EXPECT_EQ(Control()->Init(0x3A2C, 0x0320, 0x11, &r, &c, &a), E_FAIL);  // MI_11
  EXPECT_EQ(r + c + a, 0);
  EXPECT_FALSE(Control()->IsInitialised());
}

TEST_F(EndpointTest, AnotherVendorsEndpointsAreLeftOut) {
  t32emu::PublishEndpoints(t32emu::Ternix32Endpoints(0x1234, 0x5678));
  t32emu::PublishEndpoints(DefaultEndpoints());
  ASSERT_EQ(Init(), S_OK);
  EXPECT_EQ(Control()->Count(0), 1);
  EXPECT_EQ(Control()->Count(1), 2);
  EXPECT_STREQ(Control()->Record(0, 0).m_wszEndpointId, t32emu::EndpointId(DefaultEndpoints(), 0).c_str());
  // The device index is the endpoint's place among all active endpoints.
  EXPECT_EQ(Control()->Record(0, 0).m_nDeviceIndex, 1);
}

TEST_F(EndpointTest, OnlyCaptureEndpointsGiveNoAsioAndNoRenderOperations) {
  EndpointsDescription desc = DefaultEndpoints();
  desc.vEndpoints.erase(desc.vEndpoints.begin());
  t32emu::PublishEndpoints(desc);
  BOOL r = 9, c = 9, a = 9;
  ASSERT_EQ(Init(&r, &c, &a), S_OK);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(a, 0);
  WORD w = 0;
  DWORD dw = 0;
  float f = 0;
  BOOL b = 0;
  EXPECT_EQ(Control()->GetRenderFormat(&w, &dw, &w, &dw), E_FAIL);
  EXPECT_EQ(Control()->SetRenderFormat(24, 48000), E_FAIL);
  EXPECT_EQ(Control()->GetRenderVolume(&f, &f, &f, &f, &f), E_FAIL);
  EXPECT_EQ(Control()->SetRenderVolume(0, 0), E_FAIL);
  EXPECT_EQ(Control()->GetRenderMute(&b), E_FAIL);
  EXPECT_EQ(Control()->SetRenderMute(TRUE), E_FAIL);
  EXPECT_FALSE(Control()->GetPlayer()->VolumeCallbackRegistered(0));
}

TEST_F(EndpointTest, NoMatchingEndpointFailsInit) {
  t32emu::PublishEndpoints(t32emu::Ternix32Endpoints(0x1234, 0x5678));
  BOOL r = 9, c = 9, a = 9;
  EXPECT_EQ(Init(&r, &c, &a), E_FAIL);
  EXPECT_EQ(r + c + a, 0);
}

// Eight records per direction: the first eight matching endpoints are kept, the rest left
// out; only the first render endpoint and the first Line-In endpoint are registered.
TEST_F(EndpointTest, KeepsTheFirstEightOfMoreMatchingEndpoints) {
  EndpointsDescription desc = DefaultEndpoints();
  for (int i = 0; i < 9; ++i) {
    t32emu::AddRenderEndpoint(&desc);
    t32emu::AddLineInEndpoint(&desc);
  }
  t32emu::PublishEndpoints(desc);
  ASSERT_EQ(Init(), S_OK);
  ASSERT_EQ(Control()->Count(0), 8);
  ASSERT_EQ(Control()->Count(1), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Control()->Record(0, i).m_nDeviceIndex, i);
    EXPECT_EQ(Control()->Record(1, i).m_nDeviceIndex, i);
  }
  EXPECT_EQ(std::wstring(Control()->Record(0, 0).m_wszEndpointId), t32emu::EndpointId(desc, 0));
}

// A render endpoint whose connector does not carry data in, or a capture endpoint whose
// connector does not carry data out, is skipped.
TEST_F(EndpointTest, SkipsEndpointsWithTheWrongConnectorDataFlow) {
  EndpointsDescription desc = DefaultEndpoints();
  t32emu::AddRenderEndpoint(&desc);
  desc.vEndpoints[0].dwConnectorFlow = Out;  // the first speakers
  desc.vEndpoints[1].dwConnectorFlow = In;   // Line In
  t32emu::PublishEndpoints(desc);
  ASSERT_EQ(Init(), S_OK);
  ASSERT_EQ(Control()->Count(0), 1);
  EXPECT_EQ(std::wstring(Control()->Record(0, 0).m_wszEndpointId), t32emu::EndpointId(desc, 3));
  ASSERT_EQ(Control()->Count(1), 1);
  EXPECT_EQ(Control()->Record(1, 0).m_guidConnectorSubtype, KSNODETYPE_SPDIF_INTERFACE);
  // The render slot went to the first render record, the endpoint that was kept.
  EXPECT_TRUE(Control()->GetPlayer()->VolumeCallbackRegistered(0));
}

// Parts missing from the topology: the walk takes what it meets, so the controls it
// expects are absent; mute then fails and volume does nothing. A walk that reaches a
// connector early ends there; one that runs into a dead end drops the endpoint.
TEST_F(EndpointTest, TopologyWithMissingPartsLeavesControlsAbsent) {
  EndpointsDescription desc = DefaultEndpoints();
  t32emu::DropPart(&desc, 105);  // the DAC: the walk now passes over the volume
  t32emu::PublishEndpoints(desc);
  ASSERT_EQ(Init(), S_OK);
  ASSERT_EQ(Control()->Count(0), 1);
  EXPECT_EQ(Control()->Record(0, 0).m_apVolumeParts[0], nullptr);
  EXPECT_EQ(Control()->Record(0, 0).m_apMuteParts[0], nullptr);
  BOOL b = 5;
  EXPECT_EQ(Control()->GetRenderMute(&b), E_FAIL);
  EXPECT_EQ(Control()->SetRenderMute(TRUE), E_FAIL);
  float af[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(Control()->GetRenderVolume(&af[0], &af[1], &af[2], &af[3], &af[4]), S_OK);
  EXPECT_EQ(af[0] + af[1] + af[2] + af[3] + af[4], 15.0f);  // untouched
  EXPECT_EQ(Control()->SetRenderVolume(-6, -6), S_OK);
}

TEST_F(EndpointTest, WalkEndsAtAnEarlyConnectorOrFailsAtADeadEnd) {
  EndpointsDescription early = DefaultEndpoints();
  for (UINT id : {102u, 103u, 104u, 105u}) t32emu::DropPart(&early, id);  // pin -> speakers
  t32emu::PublishEndpoints(early);
  ASSERT_EQ(Init(), S_OK);
  EXPECT_EQ(Control()->Count(0), 1);
  EXPECT_EQ(Control()->Record(0, 0).m_apVolumeParts[0], nullptr);
  delete m_pControl;
  m_pControl = nullptr;

  t32emu::RemoveEndpoints(early);
  EndpointsDescription dead = DefaultEndpoints();
  t32emu::FindPart(&dead, 103)->nIncoming = 0;  // the mute is fed by nothing
  t32emu::PublishEndpoints(dead);
  BOOL r = 9, c = 9, a = 9;
  ASSERT_EQ(Init(&r, &c, &a), S_OK);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(Control()->Count(0), 0);
  EXPECT_EQ(Control()->Record(0, 0).m_apMuteParts[0], nullptr);  // released and cleared
}

// ---- format ----

TEST_F(EndpointTest, ReadsTheRenderFormat) {
  t32emu::PublishEndpoints(DefaultEndpoints());
  ASSERT_EQ(Init(), S_OK);
  WORD wChannels = 0, wBits = 0;
  DWORD dwRate = 0, dwMask = 0;
  ASSERT_EQ(Control()->GetRenderFormat(&wChannels, &dwRate, &wBits, &dwMask), S_OK);
  EXPECT_EQ(wChannels, 2);
  EXPECT_EQ(dwRate, 48000u);
  EXPECT_EQ(wBits, 24);
  EXPECT_EQ(dwMask, 3u);
  EXPECT_EQ(Control()->GetRenderFormat(nullptr, &dwRate, &wBits, &dwMask), E_FAIL);
}

struct FormatCase {
  bool bCapture;
  WORD wBits;
  DWORD dwRate;
  WORD wValidBits;
};

class FormatWriteTest : public EndpointTest, public ::testing::WithParamInterface<FormatCase> {};

// The PCM format goes to the device format (a capture endpoint keeps 24 valid bits in a
// 32-bit sample), the same as 32-bit float to the mix format, which becomes the cache.
TEST_P(FormatWriteTest, WritesTheDeviceAndMixFormats) {
  const FormatCase& c = GetParam();
  EndpointsDescription desc = DefaultEndpoints();
  t32emu::PublishEndpoints(desc);
  ASSERT_EQ(Init(), S_OK);
  size_t nEndpoint = c.bCapture ? 1 : 0;
  ASSERT_EQ(c.bCapture ? Control()->SetCaptureFormat(0, c.wBits, c.dwRate) : Control()->SetRenderFormat(c.wBits, c.dwRate),
            S_OK);
  WAVEFORMATEXTENSIBLE pcm = StoredFormat(desc, nEndpoint, endpoint_keys::kDeviceFormat);
  EXPECT_EQ(pcm.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(pcm.Format.nChannels, 2);
  EXPECT_EQ(pcm.Format.nSamplesPerSec, c.dwRate);
  EXPECT_EQ(pcm.Format.wBitsPerSample, c.wBits);
  EXPECT_EQ(pcm.Samples.wValidBitsPerSample, c.wValidBits);
  EXPECT_EQ(pcm.Format.nBlockAlign, c.wBits / 8 * 2);
  EXPECT_EQ(pcm.Format.nAvgBytesPerSec, c.wBits / 8 * 2 * c.dwRate);
  EXPECT_EQ(pcm.Format.cbSize, 22);
  EXPECT_EQ(pcm.dwChannelMask, 3u);
  EXPECT_EQ(pcm.SubFormat, KSDATAFORMAT_SUBTYPE_PCM);
  WAVEFORMATEXTENSIBLE mix = StoredFormat(desc, nEndpoint, endpoint_keys::kMixFormat);
  EXPECT_EQ(mix.Format.wBitsPerSample, 32);
  EXPECT_EQ(mix.Samples.wValidBitsPerSample, 32);
  EXPECT_EQ(mix.Format.nBlockAlign, 8);
  EXPECT_EQ(mix.Format.nAvgBytesPerSec, 8 * c.dwRate);
  EXPECT_EQ(mix.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
  const EndpointRecord& record = Control()->Record(c.bCapture ? 1 : 0, 0);
  EXPECT_EQ(std::memcmp(record.m_abFormat, &mix, sizeof(mix)), 0);
}

INSTANTIATE_TEST_SUITE_P(Widths, FormatWriteTest,
                         ::testing::Values(FormatCase{false, 32, 96000, 32}, FormatCase{false, 16, 44100, 16},
                                           FormatCase{true, 32, 48000, 24}, FormatCase{true, 24, 88200, 24},
                                           FormatCase{true, 16, 32000, 16}));

// A failing write leaves the cache as it was; when only the second (float) write fails, the
// endpoint keeps the new PCM format and the cache the old one.
TEST_F(EndpointTest, FailedFormatWritesLeaveTheCache) {
  EndpointsDescription desc = DefaultEndpoints();
  t32emu::PublishEndpoints(desc);
  ASSERT_EQ(Init(), S_OK);
  BYTE abBefore[kEndpointFormatBytes];
  std::memcpy(abBefore, Control()->Record(0, 0).m_abFormat, sizeof(abBefore));
  t32posix::FailEndpointPropertyWrites(&endpoint_keys::kMixFormat.fmtid, endpoint_keys::kMixFormat.pid);
  EXPECT_EQ(Control()->SetRenderFormat(16, 44100), E_ACCESSDENIED);
  EXPECT_EQ(StoredFormat(desc, 0, endpoint_keys::kDeviceFormat).Format.nSamplesPerSec, 44100u);
  EXPECT_EQ(std::memcmp(Control()->Record(0, 0).m_abFormat, abBefore, sizeof(abBefore)), 0);
  t32posix::FailEndpointPropertyWrites(&endpoint_keys::kDeviceFormat.fmtid, endpoint_keys::kDeviceFormat.pid);
  EXPECT_EQ(Control()->SetRenderFormat(24, 96000), E_ACCESSDENIED);
  EXPECT_EQ(StoredFormat(desc, 0, endpoint_keys::kDeviceFormat).Format.nSamplesPerSec, 44100u);
  EXPECT_EQ(StoredFormat(desc, 0, endpoint_keys::kMixFormat).Format.nSamplesPerSec, 0u);  // never written
  EXPECT_EQ(std::memcmp(Control()->Record(0, 0).m_abFormat, abBefore, sizeof(abBefore)), 0);
}

TEST_F(EndpointTest, CaptureOperationsRejectIndexesOutsideTheRecords) {
  t32emu::PublishEndpoints(DefaultEndpoints());
  ASSERT_EQ(Init(), S_OK);
  WORD w;
  DWORD dw;
  float f;
  BOOL b;
  for (int nIndex : {2, -1, 8, 1 << 30}) {
    SCOPED_TRACE(nIndex);
    EXPECT_EQ(Control()->GetCaptureFormat(nIndex, &w, &dw, &w, &dw), E_FAIL);
    EXPECT_EQ(Control()->SetCaptureFormat(nIndex, 24, 48000), E_FAIL);
    EXPECT_EQ(Control()->GetCaptureVolume(nIndex, &f, &f, &f, &f, &f), E_FAIL);
    EXPECT_EQ(Control()->SetCaptureVolume(nIndex, 0, 0), E_FAIL);
    EXPECT_EQ(Control()->GetCaptureMute(nIndex, &b), E_FAIL);
    EXPECT_EQ(Control()->SetCaptureMute(nIndex, TRUE), E_FAIL);
    EXPECT_EQ(Control()->SelectCapture(nIndex), E_FAIL);
  }
}

// Format values of the wrong type or size: the read fails and the cache stays; a format
// written afterwards is still a whole extensible format.
TEST_F(EndpointTest, BadFormatValuesAreNotTakenForFormats) {
  EndpointsDescription desc = DefaultEndpoints();
  t32emu::PublishEndpoints(desc);
  const GUID& guid = desc.vEndpoints[0].guidEndpoint;
  BYTE abShort[10] = {0xFE, 0xFF, 2, 0, 0x80, 0xBB, 0, 0, 0, 0};
  t32posix::WriteEndpointProperty(eRender, guid, endpoint_keys::kDeviceFormat, REG_BINARY, abShort, sizeof(abShort));
  ASSERT_EQ(Init(), S_OK);
  const BYTE abZero[kEndpointFormatBytes] = {};
  EXPECT_EQ(std::memcmp(Control()->Record(0, 0).m_abFormat, abZero, sizeof(abZero)), 0);  // no fragment kept

  WORD wChannels = 7, wBits = 7;
  DWORD dwRate = 7, dwMask = 7;
  EXPECT_EQ(Control()->GetRenderFormat(&wChannels, &dwRate, &wBits, &dwMask), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
  const wchar_t wszText[] = L"not a format";
  t32posix::WriteEndpointProperty(eRender, guid, endpoint_keys::kDeviceFormat, REG_SZ, wszText, sizeof(wszText));
  EXPECT_EQ(Control()->GetRenderFormat(&wChannels, &dwRate, &wBits, &dwMask), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
  EXPECT_EQ(wChannels + wBits + dwRate + dwMask, 28u);  // untouched

  t32posix::WriteEndpointProperty(eRender, guid, endpoint_keys::kDeviceFormat, REG_NONE, nullptr, 0);  // VT_EMPTY
  EXPECT_EQ(Control()->GetRenderFormat(&wChannels, &dwRate, &wBits, &dwMask), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
  EXPECT_EQ(wChannels + wBits + dwRate + dwMask, 28u);

  ASSERT_EQ(Control()->SetRenderFormat(16, 44100), S_OK);
  WAVEFORMATEXTENSIBLE pcm = StoredFormat(desc, 0, endpoint_keys::kDeviceFormat);
  EXPECT_EQ(pcm.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(pcm.Format.cbSize, 22);
  EXPECT_EQ(pcm.Format.nSamplesPerSec, 44100u);
}

TEST_F(EndpointTest, TextWithoutTerminatorOrMissingValuesReadSafely) {
  EndpointsDescription desc = DefaultEndpoints();
  t32emu::PublishEndpoints(desc);
  const GUID& guid = desc.vEndpoints[0].guidEndpoint;
  std::wstring strLong(400, L'x');  // longer than the record's text, stored without its zero
  t32posix::WriteEndpointProperty(eRender, guid, endpoint_keys::kFriendlyName, REG_SZ, strLong.data(),
                                  static_cast<DWORD>(strLong.size() * sizeof(WCHAR)));
  const wchar_t wszDesc[] = {L'S', L'p', L'k'};
  t32posix::WriteEndpointProperty(eRender, guid, endpoint_keys::kDeviceDesc, REG_SZ, wszDesc, sizeof(wszDesc));
  DWORD dwBlob = 99;  // a text and a two-byte blob where numbers belong
  t32posix::WriteEndpointProperty(eRender, guid, endpoint_keys::kPhysicalSpeakers, REG_SZ, L"3", sizeof(L"3"));
  t32posix::WriteEndpointProperty(eRender, guid, endpoint_keys::kFullRangeSpeakers, REG_BINARY, &dwBlob, 2);
  ASSERT_EQ(Init(), S_OK);
  const EndpointRecord& record = Control()->Record(0, 0);
  EXPECT_EQ(std::wcslen(record.m_wszFriendlyName), 259u);
  EXPECT_STREQ(record.m_wszDescription, L"Spk");
  EXPECT_EQ(record.m_dwPhysicalSpeakers, 0u);
  EXPECT_EQ(record.m_dwFullRangeSpeakers, 0u);
}

// ---- volume, mute, selection ----

TEST_F(EndpointTest, VolumeWritesClampToTheRange) {
  EndpointsDescription desc = DefaultEndpoints();
  t32emu::PublishEndpoints(desc);
  ASSERT_EQ(Init(), S_OK);
  float fLeft = 0, fRight = 0, fMax = 0, fMin = 0, fStep = 0;
  ASSERT_EQ(Control()->GetRenderVolume(&fLeft, &fRight, &fMax, &fMin, &fStep), S_OK);
  EXPECT_FLOAT_EQ(fLeft, -12.0f);
  EXPECT_FLOAT_EQ(fMin, -96.0f);
  EXPECT_FLOAT_EQ(fMax, 0.0f);
  EXPECT_FLOAT_EQ(fStep, 0.5f);
  struct {
    float fLeftIn, fRightIn, fLeftOut, fRightOut;
  } cases[] = {{6.0f, -200.0f, 0.0f, -96.0f}, {-20.5f, -3.0f, -20.5f, -3.0f}, {NAN, -1.0f, -20.5f, -1.0f}};
  for (const auto& c : cases) {
    EXPECT_EQ(Control()->SetRenderVolume(c.fLeftIn, c.fRightIn), S_OK);
    ASSERT_EQ(Control()->GetRenderVolume(&fLeft, &fRight, &fMax, &fMin, &fStep), S_OK);
    EXPECT_FLOAT_EQ(fLeft, c.fLeftOut);
    EXPECT_FLOAT_EQ(fRight, c.fRightOut);
  }
  float f;
  EXPECT_EQ(Control()->GetRenderVolume(&f, &f, &f, nullptr, &f), E_FAIL);
  // Line In has its own range; S/PDIF has no volume control: its outputs stay as they are.
  ASSERT_EQ(Control()->SetCaptureVolume(0, 20.0f, -30.0f), S_OK);
  ASSERT_EQ(Control()->GetCaptureVolume(0, &fLeft, &fRight, &fMax, &fMin, &fStep), S_OK);
  EXPECT_FLOAT_EQ(fLeft, 12.0f);
  EXPECT_FLOAT_EQ(fRight, -24.0f);
  float af[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(Control()->GetCaptureVolume(1, &af[0], &af[1], &af[2], &af[3], &af[4]), S_OK);
  EXPECT_EQ(af[0] + af[1] + af[2] + af[3] + af[4], 15.0f);
}

// An empty range (minimum equal to maximum) holds every value at the limit.
TEST_F(EndpointTest, EmptyVolumeRangeHoldsTheLimit) {
  EndpointsDescription desc = DefaultEndpoints();
  t32posix::PartRecord* pVolume = t32emu::FindPart(&desc, 104);
  pVolume->fMinDb = pVolume->fMaxDb = pVolume->fInitialDb = -6.0f;
  pVolume->fStepDb = 0.0f;
  t32emu::PublishEndpoints(desc);
  ASSERT_EQ(Init(), S_OK);
  ASSERT_EQ(Control()->SetRenderVolume(3.0f, -50.0f), S_OK);
  float fLeft = 0, fRight = 0, fMax = 0, fMin = 0, fStep = 0;
  ASSERT_EQ(Control()->GetRenderVolume(&fLeft, &fRight, &fMax, &fMin, &fStep), S_OK);
  EXPECT_EQ(fLeft, -6.0f);
  EXPECT_EQ(fRight, -6.0f);
  EXPECT_EQ(fMax, fMin);
}

TEST_F(EndpointTest, MuteReadsAndWrites) {
  t32emu::PublishEndpoints(DefaultEndpoints());
  ASSERT_EQ(Init(), S_OK);
  BOOL b = 7;
  ASSERT_EQ(Control()->GetRenderMute(&b), S_OK);
  EXPECT_EQ(b, FALSE);
  ASSERT_EQ(Control()->SetRenderMute(TRUE), S_OK);
  ASSERT_EQ(Control()->GetRenderMute(&b), S_OK);
  EXPECT_EQ(b, TRUE);
  EXPECT_EQ(Control()->Record(0, 0).m_abMute[0], TRUE);
  ASSERT_EQ(Control()->SetCaptureMute(1, TRUE), S_OK);
  ASSERT_EQ(Control()->GetCaptureMute(1, &b), S_OK);
  EXPECT_EQ(b, TRUE);
  ASSERT_EQ(Control()->GetCaptureMute(0, &b), S_OK);
  EXPECT_EQ(b, FALSE);
  EXPECT_EQ(Control()->GetRenderMute(nullptr), E_FAIL);
}

TEST_F(EndpointTest, SelectsTheRecordingSource) {
  t32emu::PublishEndpoints(DefaultEndpoints());
  ASSERT_EQ(Init(), S_OK);
  int n = 9;
  ASSERT_EQ(Control()->GetSelectedCapture(&n), S_OK);
  EXPECT_EQ(n, 0);  // Line In is the selector's first input
  ASSERT_EQ(Control()->SelectCapture(1), S_OK);
  ASSERT_EQ(Control()->GetSelectedCapture(&n), S_OK);
  EXPECT_EQ(n, 1);
  ASSERT_EQ(Control()->SelectCapture(0), S_OK);
  ASSERT_EQ(Control()->GetSelectedCapture(&n), S_OK);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(Control()->GetSelectedCapture(nullptr), E_FAIL);
}

// S/PDIF is selected although it is not among the records: index 0 with S_OK.
TEST_F(EndpointTest, SelectionOfNoRecordReportsIndexZero) {
  EndpointsDescription desc = DefaultEndpoints();
  t32emu::PublishEndpoints(desc);
  ASSERT_EQ(Init(), S_OK);
  ASSERT_EQ(Control()->SelectCapture(1), S_OK);
  delete m_pControl;
  m_pControl = nullptr;
  desc.vEndpoints[2].strHardwarePath = L"{1}.USB\\VID_1234&PID_5678&MI_01\\other";
  t32emu::PublishEndpoints(desc);
  ASSERT_EQ(Init(), S_OK);
  ASSERT_EQ(Control()->Count(1), 1);
  int n = 9;
  EXPECT_EQ(Control()->GetSelectedCapture(&n), S_OK);
  EXPECT_EQ(n, 0);
}

// An S/PDIF endpoint whose topology ends before its mute part has no select id: selecting
// it fails and changes nothing. Without a selector nothing can be selected.
TEST_F(EndpointTest, SelectionNeedsASelectIdAndASelector) {
  EndpointsDescription desc = DefaultEndpoints();
  // S/PDIF: jack -> receiver -> capture pin.
  t32emu::FindPart(&desc, 217)->nIncoming = 0;
  t32posix::PartRecord* pPin = t32emu::FindPart(&desc, 222);
  pPin->anIncoming[pPin->nIncoming++] = 216;
  t32emu::PublishEndpoints(desc);
  ASSERT_EQ(Init(), S_OK);
  ASSERT_EQ(Control()->Count(1), 2);
  EXPECT_EQ(Control()->Record(1, 1).m_nSelectId, 0u);
  EXPECT_EQ(Control()->SelectCapture(1), E_FAIL);
  int n = 9;
  EXPECT_EQ(Control()->GetSelectedCapture(&n), S_OK);
  EXPECT_EQ(n, 0);
  delete m_pControl;
  m_pControl = nullptr;

  t32emu::RemoveEndpoints(desc);
  EndpointsDescription noSelector = DefaultEndpoints();
  t32emu::DropPart(&noSelector, 220);
  t32emu::PublishEndpoints(noSelector);
  ASSERT_EQ(Init(), S_OK);
  ASSERT_EQ(Control()->Count(1), 2);
  EXPECT_EQ(Control()->Record(1, 0).m_pInputSelector, nullptr);
  EXPECT_EQ(Control()->SelectCapture(0), E_FAIL);
  n = 9;
  EXPECT_EQ(Control()->GetSelectedCapture(&n), E_FAIL);
  EXPECT_EQ(n, 0);
}

// ---- endpoints that go away ----

// An endpoint that goes between the calls of the search: its text fields read "<Device not
// available>"; a format read then fails and keeps the cache.
TEST_F(EndpointTest, EndpointGoneBetweenCallsReadsAsNotAvailable) {
  t32emu::PublishEndpoints(DefaultEndpoints());
  t32posix::FailEndpointItemAfter(1);  // the hardware path is read, the id is not
  ASSERT_EQ(Init(), S_OK);
  ASSERT_EQ(Control()->Count(0), 1);
  EXPECT_STREQ(Control()->Record(0, 0).m_wszEndpointId, L"<Device not available>");
  EXPECT_STREQ(Control()->Record(0, 0).m_wszFriendlyName, L"Speakers (Ternix-32)");
  BYTE abBefore[kEndpointFormatBytes];
  std::memcpy(abBefore, Control()->Record(0, 0).m_abFormat, sizeof(abBefore));
  t32posix::FailEndpointItemAfter(0);
  WORD w = 0;
  DWORD dw = 0;
  EXPECT_EQ(Control()->GetRenderFormat(&w, &dw, &w, &dw), E_NOTFOUND);
  EXPECT_EQ(std::memcmp(Control()->Record(0, 0).m_abFormat, abBefore, sizeof(abBefore)), 0);
  EXPECT_EQ(Control()->GetRenderFormat(&w, &dw, &w, &dw), S_OK);  // it fails once
}

TEST_F(EndpointTest, EndpointsThatGoAwayFailWithoutHarm) {
  EndpointsDescription desc = DefaultEndpoints();
  t32emu::PublishEndpoints(desc);
  ASSERT_EQ(Init(), S_OK);
  BYTE abBefore[kEndpointFormatBytes];
  std::memcpy(abBefore, Control()->Record(0, 0).m_abFormat, sizeof(abBefore));
  t32emu::SetEndpointsPlugged(desc, false);
  BOOL b;
  EXPECT_EQ(Control()->GetRenderMute(&b), AUDCLNT_E_DEVICE_INVALIDATED);
  EXPECT_EQ(Control()->SetRenderVolume(-3, -3), S_OK);
  t32emu::RemoveEndpoints(desc);
  WORD w;
  DWORD dw;
  EXPECT_EQ(Control()->GetRenderFormat(&w, &dw, &w, &dw), E_NOTFOUND);
  EXPECT_EQ(Control()->SetRenderFormat(24, 48000), E_NOTFOUND);
  EXPECT_EQ(std::memcmp(Control()->Record(0, 0).m_abFormat, abBefore, sizeof(abBefore)), 0);
  Control()->Reset();
  EXPECT_EQ(Init(), E_FAIL);
}

// ---- the format probe and the hardware id match ----

TEST_F(EndpointTest, ProbesTheDeviceFormats) {
  t32emu::DeviceDescription desc = t32emu::Ternix32Description();
  DWORD adw[4] = {9, 9, 9, 9};
  EXPECT_EQ(Control()->ProbeDeviceFormats(kVid, kPid, &adw[0], &adw[1], &adw[2], &adw[3]), S_OK);
  EXPECT_EQ(adw[0] | adw[1] | adw[2] | adw[3], 0u);  // nothing plugged
  {
    auto device = t32emu::Plug(desc);
    ASSERT_EQ(Control()->ProbeDeviceFormats(kVid, kPid, &adw[0], &adw[1], &adw[2], &adw[3]), S_OK);
    EXPECT_EQ(adw[0], 0x1F0u);  // 96000, 88200, 48000, 44100, 32000
    EXPECT_EQ(adw[1], 0x7u);    // 32, 24, 16
    EXPECT_EQ(adw[2], 0x1F0u);
    EXPECT_EQ(adw[3], 0x7u);
    EXPECT_EQ(Control()->ProbeDeviceFormats(0x1234, kPid, &adw[0], &adw[1], &adw[2], &adw[3]), S_OK);
    EXPECT_EQ(adw[0] | adw[1] | adw[2] | adw[3], 0u);
    EXPECT_EQ(Control()->ProbeDeviceFormats(kVid, kPid, &adw[0], nullptr, &adw[2], &adw[3]), E_FAIL);
  }
  desc = t32emu::Ternix32Without32BitsDescription();
  auto device = t32emu::Plug(desc);
  ASSERT_EQ(Control()->ProbeDeviceFormats(kVid, kPid, &adw[0], &adw[1], &adw[2], &adw[3]), S_OK);
  EXPECT_EQ(adw[0], 0xC0u);  // 48000, 44100
  EXPECT_EQ(adw[1], 0x6u);   // 24, 16
}

TEST(EndpointMatchTest, MatchesVendorAndProductOfADevicePath) {
  struct {
    const char* pszPath;
    HRESULT hr;
  } cases[] = {
      {"\\\\?\\usb#vid_3a2c&pid_0320&mi_00#7&2d1c3a1f&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global", S_OK},
      {"\\\\?\\USB#VID_3A2C&PID_0320&MI_01#x", S_OK},
      {"\\\\?\\usb#vid_3a2c&pid_0321&mi_00#x", E_FAIL},
      {"\\\\?\\usb#vid_3a2c&pid_0320#x", E_FAIL},  // no MI_
      {"\\\\?\\usb#vid_3a2&pid_0320&mi_00", E_FAIL},
      {"MI_00 VID_3A2C PID_032", E_FAIL},  // fewer than four characters
      {"", E_FAIL},
      {nullptr, E_FAIL},
  };
  for (const auto& c : cases) EXPECT_EQ(EndpointControl::MatchHardwareId(c.pszPath, 0x3A2C, 0x0320), c.hr) << c.pszPath;
  std::string strLong(400, 'x');
  strLong += "VID_3A2C&PID_0320&MI_00";  // beyond the 260 characters looked at
  EXPECT_EQ(EndpointControl::MatchHardwareId(strLong.c_str(), 0x3A2C, 0x0320), E_FAIL);
}

}  // namespace
}  // namespace t32test
