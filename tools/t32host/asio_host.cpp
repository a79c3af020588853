/*
 * Hosts one ASIO driver in this process through a fixed order of calls: Load reads the driver's
 * CLSID from HKEY_LOCAL_MACHINE\Software\ASIO\<name> and creates it, Init runs the driver's init,
 * Prepare probes and sets rate, channels and buffer size and creates the double buffers, Run
 * starts the driver and waits, and Unload (also run by the destructor) undoes all of it. ASIO
 * callbacks carry no context, so the static callbacks forward to the host held in g_pActiveHost,
 * which Prepare claims and Unload releases. While running, the buffer switch fills each output
 * half from the source, scans PCM inputs for a peak, and records positions, time-info flags and
 * message counts into m_report. Every failing step returns an HRESULT and keeps its reason in
 * m_strError.
 */
#include "tools/t32host/asio_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/t32host/buffer_size.h"
#include "tools/t32host/sample_format.h"

namespace t32host {
namespace {

// ASIO's callbacks carry no context: the host that runs is found here, as in every host.
std::atomic<CAsioHost*> g_pActiveHost{nullptr};

// Caps for the report's lists: the constructor reserves exactly these capacities, and the
// callbacks stop adding at them, so the vectors never reallocate inside a callback.
constexpr size_t kFirstPositions = 8;
constexpr size_t kFlagKinds = 8;
constexpr size_t kSelectorsKept = 16;
// The rates Prepare asks canSampleRate about to fill the report's list of supported rates; the
// last one is also the rate Prepare sets in DSD mode.
const double kProbeRates[] = {32000, 44100, 48000, 88200, 96000, 176400, 192000, 2822400};

std::string Hex(LONG l) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(l));
  return text;
}

// Any value without a name prints as "ASIO error <n>".
std::string AsioErrorName(ASIOError e) {
  switch (e) {
    case ASE_OK: return "ASE_OK";
    case ASE_SUCCESS: return "ASE_SUCCESS";
    case ASE_NotPresent: return "ASE_NotPresent";
    case ASE_HWMalfunction: return "ASE_HWMalfunction";
    case ASE_InvalidParameter: return "ASE_InvalidParameter";
    case ASE_InvalidMode: return "ASE_InvalidMode";
    case ASE_SPNotAdvancing: return "ASE_SPNotAdvancing";
    case ASE_NoClock: return "ASE_NoClock";
    case ASE_NoMemory: return "ASE_NoMemory";
    default: return "ASIO error " + std::to_string(e);
  }
}

// Adds an explanation for the HRESULTs listed here; any other value gets an empty string.
std::string CreateFailureHint(HRESULT hr) {
  switch (hr) {
    case E_FAIL: return " (E_FAIL: the driver's factory refused, which it does when no device is present)";
    case REGDB_E_CLASSNOTREG: return " (REGDB_E_CLASSNOTREG: the class or its module is not registered or not loadable)";
    case E_NOINTERFACE: return " (E_NOINTERFACE)";
    case CO_E_NOTINITIALIZED: return " (CO_E_NOTINITIALIZED)";
    default: return "";
  }
}

// Rebuilds ASIO's 64-bit sample position from its two 32-bit halves, e.g. hi 1 and lo 5 give
// 4294967301.
ULONGLONG Join(ULONG hi, ULONG lo) { return ULONGLONG(hi) << 32 | lo; }

}  // namespace

std::string AsioErrorText(ASIOError e) { return AsioErrorName(e); }

// A manual-reset event that starts unsignalled: Run resets it before each start, and the buffer
// switch or a reset request sets it.
CAsioHost::CAsioHost() {
  m_hDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The driver receives this table of static callbacks in createBuffers.
  m_callbacks.bufferSwitch = &CAsioHost::BufferSwitch;
  m_callbacks.sampleRateDidChange = &CAsioHost::SampleRateDidChange;
  m_callbacks.asioMessage = &CAsioHost::AsioMessage;
  m_callbacks.bufferSwitchTimeInfo = &CAsioHost::BufferSwitchTimeInfo;
  // The buffer switch fills these without allocating.
  m_report.vullFirstPositions.reserve(kFirstPositions);
  m_report.vFlags.reserve(kFlagKinds);
  m_report.vlSelectorsAsked.reserve(kSelectorsKept);
}

CAsioHost::~CAsioHost() {
  Unload();
  if (m_hDone) CloseHandle(m_hDone);
}

// Keeps the reason for the caller and passes hr through, so each failing step is a single return.
HRESULT CAsioHost::Fail(HRESULT hr, const std::string& strWhy) {
  m_strError = strWhy;
  return hr;
}

// The registry key holds the driver's CLSID as text; that class id also serves as the interface id
// in CoCreateInstance, as ASIO drivers expose their interface under their own class id.
HRESULT CAsioHost::Load(const char* pszDriverName) {
  if (m_pDriver) return Fail(E_UNEXPECTED, "a driver is already loaded");
  // COM is initialised before any early return, and m_bComInitialized pairs it with the
  // CoUninitialize in Unload; S_FALSE counts as success and is balanced too.
  m_bComInitialized = SUCCEEDED(CoInitialize(nullptr));
  std::string key = std::string("Software\\ASIO\\") + pszDriverName;
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
    return Fail(REGDB_E_CLASSNOTREG, "no ASIO driver \"" + std::string(pszDriverName) +
                                         "\" is registered (HKEY_LOCAL_MACHINE\\" + key + " is missing)");
  WCHAR text[64] = {};
  // cb leaves room for one WCHAR, so the zero-filled array stays terminated: the value can fill
  // 126 bytes, 63 characters, at most.
  DWORD cb = sizeof(text) - sizeof(WCHAR);
  DWORD dwType = 0;
  LONG status = RegQueryValueExW(hKey, L"CLSID", nullptr, &dwType, reinterpret_cast<BYTE*>(text), &cb);
  RegCloseKey(hKey);
  if (status != ERROR_SUCCESS || dwType != REG_SZ)
    return Fail(REGDB_E_CLASSNOTREG, "HKEY_LOCAL_MACHINE\\" + key + " has no CLSID text value");
  CLSID clsid;
  if (FAILED(CLSIDFromString(text, &clsid)))
    return Fail(CO_E_CLASSSTRING, "HKEY_LOCAL_MACHINE\\" + key + " \"CLSID\" is not a class identifier");
  void* pv = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, clsid, &pv);
  // A success with a null pointer becomes E_POINTER, so m_pDriver is set only to a real object.
  if (FAILED(hr) || !pv)
    return Fail(FAILED(hr) ? hr : E_POINTER,
                "CoCreateInstance of the driver's class failed with " + Hex(hr) + CreateFailureHint(hr));
  m_pDriver = static_cast<IASIO*>(pv);
  return S_OK;
}

HRESULT CAsioHost::Init() {
  if (!m_pDriver) return Fail(E_UNEXPECTED, "no driver is loaded");
  // The driver is given a null system handle. Its error message is terminated by hand before it is
  // used.
  if (m_pDriver->init(nullptr) != ASIOTrue) {
    char message[128] = {};
    m_pDriver->getErrorMessage(message);
    message[sizeof(message) - 1] = 0;
    return Fail(E_FAIL, std::string("the driver's init failed") + (message[0] ? std::string(": ") + message : ""));
  }
  m_bInitialized = true;
  // The name buffer is 33 chars and re-terminated at index 32, so a full 32-character name still
  // ends.
  char name[33] = {};
  m_pDriver->getDriverName(name);
  name[32] = 0;
  m_report.strDriverName = name;
  m_report.lDriverVersion = m_pDriver->getDriverVersion();
  return S_OK;
}

// Order: note the first clock source and supported rates, switch to DSD if asked, set and read
// back the rate, read channels and buffer limits, collect channel info for outputs then inputs,
// pick the buffer size, claim the active-host slot, create buffers, re-read channel info, silence
// outputs and read latencies. The settings are copied first because Run and the buffer switch read
// them.
HRESULT CAsioHost::Prepare(const HostSettings& settings) {
  if (!m_bInitialized) return Fail(E_UNEXPECTED, "the driver is not initialised");
  if (m_bPrepared) return Fail(E_UNEXPECTED, "the buffers exist already");
  m_settings = settings;
  HostReport& r = m_report;

  ASIOClockSource clocks[4] = {};
  LONG nClocks = 4;
  // Only the first of up to four clock sources is reported.
  if (m_pDriver->getClockSources(clocks, &nClocks) == ASE_OK && nClocks > 0) {
    clocks[0].name[31] = 0;
    r.strClockSource = clocks[0].name;
  }
  r.vdRates.clear();
  for (double dRate : kProbeRates)
    if (m_pDriver->canSampleRate(dRate) == ASE_OK) r.vdRates.push_back(dRate);

  double dRate = settings.dSampleRate;
  // The DSD format query and set only record their results in the report, and Prepare goes on
  // either way; the rate then becomes 2822400 whatever settings.dSampleRate says.
  if (settings.bDsd) {
    ASIOIoFormat format = {};
    format.FormatType = kASIODSDFormat;
    r.eCanDoDsdFormat = m_pDriver->future(kAsioCanDoIoFormat, &format);
    format.FormatType = kASIODSDFormat;
    r.eSetDsdFormat = m_pDriver->future(kAsioSetIoFormat, &format);
    dRate = 2822400.0;
  }
  // A PCM rate of 0 or less keeps the rate the driver already runs.
  if (dRate > 0) {
    ASIOError e = m_pDriver->canSampleRate(dRate);
    if (e != ASE_OK) return Fail(E_FAIL, "the driver cannot run " + std::to_string(LONG(dRate)) + " Hz (canSampleRate: " +
                                             AsioErrorName(e) + ")");
    e = m_pDriver->setSampleRate(dRate);
    if (e != ASE_OK) return Fail(E_FAIL, "setSampleRate(" + std::to_string(LONG(dRate)) + ") failed: " + AsioErrorName(e));
  }
  ASIOError e = m_pDriver->getChannels(&r.lInputChannels, &r.lOutputChannels);
  if (e != ASE_OK) return Fail(E_FAIL, "getChannels failed: " + AsioErrorName(e));
  e = m_pDriver->getBufferSize(&r.lMinSize, &r.lMaxSize, &r.lPreferredSize, &r.lGranularity);
  if (e != ASE_OK) return Fail(E_FAIL, "getBufferSize failed: " + AsioErrorName(e));
  e = m_pDriver->getSampleRate(&r.dSampleRate);
  if (e != ASE_OK) return Fail(E_FAIL, "getSampleRate failed: " + AsioErrorName(e));
  // The rate read back must equal the one set exactly, or Prepare fails.
  if (dRate > 0 && r.dSampleRate != dRate)
    return Fail(E_FAIL, "the driver runs " + std::to_string(r.dSampleRate) + " Hz after setSampleRate(" +
                            std::to_string(dRate) + ")");

  // Outputs are capped by what the driver has, and inputs are all or none, e.g. 2 outputs asked of
  // an 8-output driver gives 2, and bInputs on a 4-input driver gives 4.
  LONG nOutputs = std::min(settings.lOutputs, r.lOutputChannels);
  LONG nInputs = settings.bInputs ? r.lInputChannels : 0;
  if (nOutputs <= 0) return Fail(E_FAIL, "the driver has no output channels");
  r.vChannels.clear();
  // vChannels holds outputs first, then inputs, so index lActiveOutputs is the first input; the
  // buffer switch reads the input sample type there.
  for (int nPass = 0; nPass < 2; ++nPass) {
    LONG nCount = nPass == 0 ? nOutputs : nInputs;
    for (LONG c = 0; c < nCount; ++c) {
      ChannelReport channel = {};
      channel.info.channel = c;
      channel.info.isInput = nPass == 1 ? ASIOTrue : ASIOFalse;
      e = m_pDriver->getChannelInfo(&channel.info);
      if (e != ASE_OK)
        return Fail(E_FAIL, "getChannelInfo of " + std::string(nPass ? "input " : "output ") + std::to_string(c) +
                                " failed: " + AsioErrorName(e));
      channel.info.name[31] = 0;
      r.vChannels.push_back(channel);
    }
  }
  // The first output's sample type stands for all outputs, and mixed types are refused, because
  // the buffer switch renders every output with r.outputType.
  r.outputType = r.vChannels[0].info.type;
  bool bTypeOk = settings.bDsd ? IsDsdSampleType(r.outputType) : IsPcmSampleType(r.outputType);
  if (!bTypeOk) return Fail(E_FAIL, "the driver's output type " + SampleTypeName(r.outputType) + " is not one the host fills");
  for (LONG c = 1; c < nOutputs; ++c)
    if (r.vChannels[c].info.type != r.outputType) return Fail(E_FAIL, "the output channels differ in sample type");

  LONG lSize = r.lPreferredSize;
  r.strBufferNote.clear();
  if (settings.lBufferSize > 0) {
    // A buffer size asked for goes through ChooseBufferSize with the driver's limits, and its note
    // explains any change; otherwise the driver's preferred size is used.
    BufferSizeChoice choice = ChooseBufferSize(settings.lBufferSize, r.lMinSize, r.lMaxSize, r.lGranularity);
    lSize = choice.lSize;
    r.strBufferNote = choice.strNote;
  }
  if (lSize <= 0) return Fail(E_FAIL, "the driver prefers a buffer of " + std::to_string(lSize) + " frames");
  // DSD packs 8 one-bit frames into each byte, so the byte counts need multiples of 8, e.g. 512
  // passes and 500 fails.
  if (settings.bDsd && lSize % 8 != 0) return Fail(E_INVALIDARG, "a DSD buffer must hold whole bytes (a multiple of 8 frames)");

  // m_vBuffers follows vChannels: outputs first, then inputs numbered from 0 again, e.g. 2 outputs
  // and 2 inputs give channelNum 0, 1, 0, 1.
  m_vBuffers.assign(size_t(nOutputs + nInputs), ASIOBufferInfo{});
  for (LONG i = 0; i < nOutputs + nInputs; ++i) {
    m_vBuffers[i].isInput = i >= nOutputs ? ASIOTrue : ASIOFalse;
    m_vBuffers[i].channelNum = i >= nOutputs ? i - nOutputs : i;
  }
  // The slot is claimed before createBuffers, so callbacks arriving from then on reach this host;
  // a host that already holds it may claim it again, and a failed createBuffers drops the claim.
  CAsioHost* pExpected = nullptr;
  if (!g_pActiveHost.compare_exchange_strong(pExpected, this) && pExpected != this)
    return Fail(E_UNEXPECTED, "another host is running in this process");
  e = m_pDriver->createBuffers(m_vBuffers.data(), nOutputs + nInputs, lSize, &m_callbacks);
  if (e != ASE_OK) {
    g_pActiveHost = nullptr;
    return Fail(E_FAIL, "createBuffers(" + std::to_string(nOutputs + nInputs) + " channels, " + std::to_string(lSize) +
                            " frames) failed: " + AsioErrorName(e));
  }
  // m_bPrepared is set before the checks below, so Unload still disposes of the buffers if one of
  // them fails.
  m_bPrepared = true;
  r.lBufferSize = lSize;
  r.lActiveOutputs = nOutputs;
  r.lActiveInputs = nInputs;
  for (const ASIOBufferInfo& b : m_vBuffers)
    if (!b.buffers[0] || !b.buffers[1]) return Fail(E_FAIL, "createBuffers gave a channel without its two buffers");
  // Channels report whether they are active once their buffers exist.
  for (ChannelReport& channel : r.vChannels) {
    m_pDriver->getChannelInfo(&channel.info);
    channel.info.name[31] = 0;
  }
  // Both halves of every output start silent, zeros for PCM and kDsdSilence for DSD, so nothing
  // left over plays before the first switch fills them; input buffers are not touched.
  size_t cbHalf = BufferBytes(r.outputType, lSize);
  for (LONG i = 0; i < nOutputs; ++i)
    for (void* pv : m_vBuffers[i].buffers) std::memset(pv, settings.bDsd ? kDsdSilence : 0, cbHalf);
  m_pDriver->getLatencies(&r.lInputLatency, &r.lOutputLatency);
  return S_OK;
}

// Plays min(ullFrames, source frames), so ullFrames also bounds an endless source; a run stops at
// the target plus a tail, at a reset request or at a stall.
HRESULT CAsioHost::Run(const CSignalSource& source, ULONGLONG ullFrames,
                       const std::function<void(const Progress&)>& fnProgress) {
  if (!m_bPrepared) return Fail(E_UNEXPECTED, "the buffers do not exist");
  if (source.IsDsd() != m_settings.bDsd)
    return Fail(E_INVALIDARG, source.IsDsd() ? "a DSD source needs the driver in DSD mode" : "a PCM source cannot play in DSD mode");
  ULONGLONG ullTarget = std::min(ullFrames, source.FrameCount());
  // After the min, kEndless remains only when both the source and ullFrames are endless.
  if (ullTarget == kEndless) return Fail(E_INVALIDARG, "an endless source needs a duration");
  HostReport& r = m_report;
  r.strSource = source.Describe();
  r.bStalled = false;
  r.bResetStopped = false;

  // Everything the buffer switch reads is in place before start.
  m_pSource = &source;
  m_ullTarget = ullTarget;
  LONG lSize = r.lBufferSize;
  // After the target is reached, the host keeps switching for enough buffers to cover the output
  // latency, plus 3; e.g. a latency of 1000 frames with 256-frame buffers gives (1000 + 255) / 256
  // = 4, then 7.
  m_nTailBuffers = ULONG((std::max<LONG>(r.lOutputLatency, 0) + lSize - 1) / lSize) + 3;
  m_nTail = 0;
  m_ullRendered = 0;
  m_nSwitches = 0;
  m_bResetRequested = false;
  // The tick is reset so that a stall is measured from this run only.
  m_dwLastSwitchTick = GetTickCount();
  ResetEvent(m_hDone);

  ASIOError e = m_pDriver->start();
  if (e != ASE_OK) return Fail(E_FAIL, "start failed: " + AsioErrorName(e));
  m_bRunning = true;
  DWORD dwStarted = GetTickCount();
  // Wakes every 100 ms to report progress and check for a stall, which is measured from start
  // until the first switch and from the latest switch after it.
  for (;;) {
    DWORD dwWait = WaitForSingleObject(m_hDone, 100);
    if (fnProgress)
      fnProgress(Progress{std::min<ULONGLONG>(m_ullRendered, ullTarget), ullTarget, m_nSwitches, m_ullLastPosition});
    if (dwWait == WAIT_OBJECT_0) break;
    DWORD dwSince = m_nSwitches ? m_dwLastSwitchTick.load() : dwStarted;
    // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap.
    if (GetTickCount() - dwSince > m_settings.dwStallMs) {
      r.bStalled = true;
      break;
    }
  }
  // m_pSource is cleared only after stop, so a switch during the run always finds it; a late
  // switch finds it null and only calls outputReady.
  m_pDriver->stop();
  m_bRunning = false;
  m_pSource = nullptr;
  // The switch counts whole buffers, tail included, so frames played are capped at the target.
  r.ullFramesPlayed = std::min<ULONGLONG>(m_ullRendered, ullTarget);
  r.nBufferSwitches = m_nSwitches;
  r.ullLastPosition = m_ullLastPosition;
  r.bResetStopped = m_bResetRequested;
  if (r.bStalled)
    return Fail(E_FAIL, "no buffer switch for " + std::to_string(m_settings.dwStallMs / 1000.0).substr(0, 3) + " s; stopped");
  return S_OK;
}

// Stops, disposes of the buffers and releases the driver, each only as far as it was reached, and
// frees the active-host slot only if this host holds it; a second call finds nothing left to undo.
void CAsioHost::Unload() {
  if (m_pDriver) {
    if (m_bRunning) m_pDriver->stop();
    if (m_bPrepared) m_pDriver->disposeBuffers();
    m_pDriver->Release();
    m_pDriver = nullptr;
  }
  m_bRunning = m_bPrepared = m_bInitialized = false;
  CAsioHost* pSelf = this;
  g_pActiveHost.compare_exchange_strong(pSelf, nullptr);
  if (m_bComInitialized) CoUninitialize();
  m_bComInitialized = false;
}

// Runs for each buffer switch the driver reports. The position comes from the time info when
// given, and counts only if kSamplePositionValid is set; otherwise it is read with
// getSamplePosition. Each distinct flag combination is counted, up to kFlagKinds.
void CAsioHost::OnBufferSwitch(LONG lIndex, const ASIOTime* pTime) {
  HostReport& r = m_report;
  ULONG n = m_nSwitches;
  ULONGLONG ullPosition = 0;
  bool bKnown = false;
  if (pTime) {
    ++r.nTimeInfoSwitches;
    ULONG flags = pTime->timeInfo.flags;
    bool bCounted = false;
    for (auto& kind : r.vFlags)
      if (kind.first == flags) {
        ++kind.second;
        bCounted = true;
      }
    if (!bCounted && r.vFlags.size() < kFlagKinds) r.vFlags.emplace_back(flags, 1);
    ullPosition = Join(pTime->timeInfo.samplePosition.hi, pTime->timeInfo.samplePosition.lo);
    bKnown = (flags & kSamplePositionValid) != 0;
  } else {
    ASIOSamples samples = {};
    ASIOTimeStamp stamp = {};
    if (m_pDriver->getSamplePosition(&samples, &stamp) == ASE_OK) {
      ullPosition = Join(samples.hi, samples.lo);
      bKnown = true;
    }
  }
  if (!bKnown) {
    ++r.nPositionsUnknown;
  } else {
    if (r.vullFirstPositions.size() < kFirstPositions) r.vullFirstPositions.push_back(ullPosition);
    // Each step between known positions should equal the buffer size; the first other step is kept
    // and later ones only counted, e.g. 256-frame buffers at positions 0, 256, 768 record one step
    // from 256 to 768. With unsigned subtraction, a backward jump counts as well.
    if (n > 0 && ullPosition - m_ullPreviousPosition != ULONGLONG(r.lBufferSize)) {
      if (r.nIrregularSteps++ == 0) {
        r.ullFirstIrregularFrom = m_ullPreviousPosition;
        r.ullFirstIrregularTo = ullPosition;
      }
    }
    m_ullPreviousPosition = ullPosition;
    m_ullLastPosition = ullPosition;
  }

  // An index other than 0 or 1 is counted and no buffer is touched, but outputReady and the
  // counters still run.
  if (lIndex != 0 && lIndex != 1) {
    ++r.nBadIndexes;
  } else if (m_pSource) {
    LONG lSize = r.lBufferSize;
    ULONGLONG ullRendered = m_ullRendered;
    // Frames still owed to the source in this half, e.g. a target of 1000 with 256-frame buffers
    // and 768 rendered gives 232; the rest of the half is filled with silence. In DSD the count
    // rounds down to a multiple of 8, so 230 becomes 224.
    ULONGLONG ullLeft = ullRendered < m_ullTarget ? m_ullTarget - ullRendered : 0;
    LONG nFrames = LONG(std::min<ULONGLONG>(ullLeft, ULONGLONG(lSize)));
    if (m_settings.bDsd) nFrames &= ~7;
    size_t cbDone = BufferBytes(r.outputType, nFrames);
    size_t cbHalf = BufferBytes(r.outputType, lSize);
    for (LONG c = 0; c < r.lActiveOutputs; ++c) {
      BYTE* pb = static_cast<BYTE*>(m_vBuffers[c].buffers[lIndex]);
      if (nFrames > 0) m_pSource->Render(ullRendered, nFrames, UINT(c), r.outputType, pb);
      std::memset(pb + cbDone, m_settings.bDsd ? kDsdSilence : 0, cbHalf - cbDone);
    }
    if (!m_settings.bDsd) {
      r.bInputAnalysed = r.lActiveInputs > 0;
      // Inputs are scanned only in PCM; all of them are read with the first input's sample type,
      // and a type for which PcmSampleBytes gives 0 skips the scan. The most negative sample maps
      // to 0x7FFFFFFF, since its negation does not fit in a LONG.
      ASIOSampleType inputType = r.lActiveInputs ? r.vChannels[r.lActiveOutputs].info.type : 0;
      UINT nBytes = PcmSampleBytes(inputType);
      for (LONG c = 0; nBytes && c < r.lActiveInputs; ++c) {
        const BYTE* pb = static_cast<const BYTE*>(m_vBuffers[r.lActiveOutputs + c].buffers[lIndex]);
        for (LONG i = 0; i < lSize; ++i, pb += nBytes) {
          LONG l = LoadPcmSample(pb, inputType);
          LONG lMagnitude = l == LONG(0x80000000) ? 0x7FFFFFFF : (l < 0 ? -l : l);
          r.lInputPeak = std::max(r.lInputPeak, lMagnitude);
        }
      }
    }
    // m_ullRendered advances by a whole buffer even when fewer frames came from the source. Each
    // switch from the one that reaches the target counts toward the tail, and m_hDone is set when
    // m_nTail reaches m_nTailBuffers.
    m_ullRendered = ullRendered + ULONGLONG(lSize);
    if (ullRendered + ULONGLONG(lSize) >= m_ullTarget && ++m_nTail >= m_nTailBuffers) SetEvent(m_hDone);
  }
  // outputReady is called on every switch; the tick and the switch count written after it are what
  // Run's stall check reads.
  m_pDriver->outputReady();
  m_dwLastSwitchTick = GetTickCount();
  m_nSwitches = n + 1;
}

LONG CAsioHost::OnMessage(LONG lSelector, LONG lValue) {
  HostReport& r = m_report;
  switch (lSelector) {
    case kAsioSelectorSupported:
      // Each distinct selector the driver asks about is kept, up to kSelectorsKept; support is
      // reported for the five selectors handled below.
      if (std::find(r.vlSelectorsAsked.begin(), r.vlSelectorsAsked.end(), lValue) == r.vlSelectorsAsked.end() &&
          r.vlSelectorsAsked.size() < kSelectorsKept)
        r.vlSelectorsAsked.push_back(lValue);
      return (lValue == kAsioEngineVersion || lValue == kAsioResetRequest || lValue == kAsioResyncRequest ||
              lValue == kAsioLatenciesChanged || lValue == kAsioSupportsTimeInfo)
                 ? 1
                 : 0;
    case kAsioEngineVersion:
      return 2;
    case kAsioResetRequest:
      // A host reloads the driver after a reset request; this one reports it and stops.
      ++r.nResetRequests;
      m_bResetRequested = true;
      SetEvent(m_hDone);
      return 1;
    case kAsioResyncRequest:
      ++r.nResyncRequests;
      return 1;
    case kAsioLatenciesChanged:
      ++r.nLatencyChanges;
      return 1;
    case kAsioSupportsTimeInfo:
      // Time info is offered only when the settings ask for it; without an ASIOTime,
      // OnBufferSwitch reads the position with getSamplePosition.
      return m_settings.bTimeInfo ? 1 : 0;
    default:
      return 0;
  }
}

// A rate change is only counted and its rate kept; the run goes on.
void CAsioHost::OnRateChange(double dRate) {
  ++m_report.nRateChanges;
  m_report.dLastRateChange = dRate;
}

// The driver calls this with no context, so it forwards to the host in g_pActiveHost, or does
// nothing if no host holds it.
void CAsioHost::BufferSwitch(LONG lIndex, ASIOBool bDirect) {
  if (CAsioHost* pHost = g_pActiveHost) pHost->OnBufferSwitch(lIndex, nullptr);
}

// Forwards the driver's time info and returns nullptr, giving no time info back.
ASIOTime* CAsioHost::BufferSwitchTimeInfo(ASIOTime* pTime, LONG lIndex, ASIOBool bDirect) {
  if (CAsioHost* pHost = g_pActiveHost) pHost->OnBufferSwitch(lIndex, pTime);
  return nullptr;
}

void CAsioHost::SampleRateDidChange(ASIOSampleRate dRate) {
  if (CAsioHost* pHost = g_pActiveHost) pHost->OnRateChange(dRate);
}

LONG CAsioHost::AsioMessage(LONG lSelector, LONG lValue, void* pMessage, double* pdOpt) {
  CAsioHost* pHost = g_pActiveHost;
  return pHost ? pHost->OnMessage(lSelector, lValue) : 0;
}

}  // namespace t32host
