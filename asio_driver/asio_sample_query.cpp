// The driver object's queries and settings: channels, latencies, buffer sizes, rates,
// clock sources, sample position, channel info and the optional future() selectors.
#include <cstdio>
#include <cstring>

#include "asio_driver/asio_sample.h"
#include "common/driver_state.h"
#include "common/text_copy.h"

namespace t32asio {
namespace {

// Splits a 64-bit count into the hi/lo pair of ASIOSamples and ASIOTimeStamp.
template <class T>
void Split(ULONGLONG value, T* out) {
  // For example, 0x100000002 gives hi 1 and lo 2.
  out->hi = static_cast<ULONG>(value >> 32);
  out->lo = static_cast<ULONG>(value & 0xFFFFFFFFu);
}

}  // namespace

// The counts come from the current entries, which follow m_ulDeviceRate, not from the active ones
// createBuffers set up, so after a rate change they describe the new rate. Both outputs are
// written even when the result is ASE_NotPresent. Many methods call this with null pointers only
// as a presence check.
ASIOError CAsioSample::getChannels(LONG* numInputChannels, LONG* numOutputChannels) {
  LONG in = m_apCurrent[1] ? m_apCurrent[1]->m_nChannelCount : 0;
  LONG out = m_apCurrent[0] ? m_apCurrent[0]->m_nChannelCount : 0;
  if (numInputChannels) *numInputChannels = in;
  if (numOutputChannels) *numOutputChannels = out;
  return in == 0 && out == 0 ? ASE_NotPresent : ASE_OK;
}

ASIOError CAsioSample::getLatencies(LONG* inputLatency, LONG* outputLatency) {
  ASIOError result = getChannels(nullptr, nullptr);
  LONGLONG latency = 0;
  if (result == ASE_OK) {
    // When PREPARED, the latency is the host's buffer size in frames; otherwise it is derived from
    // the buffer time. At 48000 Hz with 100000 (10 ms) it is 48000 * 100000 / 10^7 = 480. At 44100
    // Hz it uses 44 frames per ms, giving 100000 * 44 / 10000 = 440 rather than 441.
    if (m_nState == t32::kStatePrepared)
      latency = m_ulBufferSize;
    else if (m_ulDeviceRate == 44100)
      latency = m_llBufferTime * 44 / 10000;
    else
      latency = static_cast<LONGLONG>(m_ulDeviceRate) * m_llBufferTime / 10000000;
  }
  if (inputLatency) *inputLatency = static_cast<LONG>(latency);
  // When getChannels fails, both latencies are 0.
  if (outputLatency) *outputLatency = static_cast<LONG>(latency * (static_cast<LONGLONG>(m_ulQueueDepth) - 1));
  return result;
}

ASIOError CAsioSample::getBufferSize(LONG* minSize, LONG* maxSize, LONG* preferredSize, LONG* granularity) {
  ASIOError result = getChannels(nullptr, nullptr);
  if (result != ASE_OK) return result;
  LONG nMin, nMax, nPreferred, nGranularity;
  // In DSD mode the sizes do not depend on m_ulDeviceRate. Both are multiples of 32, as
  // SetUpBuffers requires: 28224 = 882 * 32 (882 frames at 88200 Hz, 10 ms) and 282240 = 8820 *
  // 32.
  if (IsDsdMode()) {
    nMin = nPreferred = nGranularity = 28224;
    nMax = 282240;
  } else {
    const double rate = m_ulDeviceRate;
    nMin = static_cast<LONG>(rate * t32::kSmallestBufferMs / 1000.0);
    nMax = static_cast<LONG>(rate * t32::kLargestBufferMs / 1000.0);
    // Preferred size uses the same integer formula as getLatencies, e.g. 480 at 48000 Hz with 10
    // ms; granularity is one millisecond of frames, 48 at 48000.
    nPreferred = static_cast<LONG>(static_cast<LONGLONG>(m_ulDeviceRate) * m_llBufferTime / 10000000);
    nGranularity = static_cast<LONG>(m_ulDeviceRate / 1000);
  }
  if (minSize) *minSize = nMin;
  if (maxSize) *maxSize = nMax;
  if (preferredSize) *preferredSize = nPreferred;
  if (granularity) *granularity = nGranularity;
  return ASE_OK;
}

ASIOError CAsioSample::canSampleRate(ASIOSampleRate sampleRate) {
  if (sampleRate == static_cast<double>(t32::kDsdRate)) {
    // Only the block owner accepts the DSD rate, and only when its published width mask has the
    // 32-bit bit. The rate is then checked in the tables as kDsdPcmRate.
    if (!OwnsBlock() || !(Block()->SupportedWidthMask & t32::kWidthMask32)) return ASE_NoClock;
    sampleRate = t32::kDsdPcmRate;
  }
  // Rates outside what a 32-bit count holds cannot be in the table.
  if (!(sampleRate >= 0.0 && sampleRate < 4294967296.0)) return ASE_NotPresent;
  const ULONG rate = static_cast<ULONG>(sampleRate);
  // One direction with channels is enough here, unlike init's choice of rate, which needs both
  // directions.
  for (int d = 0; d < 2; ++d) {
    CRateEntry* entry = FindRateEntry(m_aTables[d], rate);
    if (entry && entry->m_bSupported && entry->m_nChannelCount > 0) return ASE_OK;
  }
  return ASE_NotPresent;
}

ASIOError CAsioSample::getSampleRate(ASIOSampleRate* sampleRate) {
  ASIOError result = getChannels(nullptr, nullptr);
  if (result != ASE_OK) return result;
  if (!sampleRate) return ASE_OK;
  // A host sees kDsdRate in DSD mode even though the device runs at kDsdPcmRate.
  if (m_ulDeviceRate == 0) {
    *sampleRate = 0.0;
    return ASE_NoClock;
  }
  *sampleRate = IsDsdMode() ? static_cast<double>(t32::kDsdRate) : static_cast<double>(m_ulDeviceRate);
  return ASE_OK;
}

ASIOError CAsioSample::setSampleRate(ASIOSampleRate sampleRate) {
  ASIOError result = canSampleRate(sampleRate);
  if (result != ASE_OK) return result;
  // A fractional rate is truncated, 44100.7 becoming 44100. IsDsdMode compares this stored request
  // with kDsdRate, so the request alone decides DSD mode.
  const LONG requested = static_cast<LONG>(sampleRate);
  BOOL bChanged = FALSE;
  if (requested != m_nRequestedRate) {
    m_nRequestedRate = requested;
    bChanged = TRUE;
  }
  const ULONG deviceRate = IsDsdMode() ? t32::kDsdPcmRate : static_cast<ULONG>(requested);
  // A changed request notifies the host even when the device rate stays the same.
  if (deviceRate == m_ulDeviceRate && !bChanged) return ASE_OK;

  m_ulDeviceRate = deviceRate;
  // The new rate is published whenever the block is valid, not only when this object owns it.
  if (m_block.IsValid()) {
    Block()->CurrentSampleRate = m_ulDeviceRate;
    m_block.MarkChanged();
  }
  SelectCurrentEntries();
  // The host is told only once createBuffers has stored its callbacks. disposeBuffers does not
  // clear m_bHaveCallbacks, so a host that disposed of its buffers is still told.
  if (m_bHaveCallbacks) {
    if (m_callbacks.sampleRateDidChange) m_callbacks.sampleRateDidChange(static_cast<double>(m_ulDeviceRate));
    if (m_callbacks.asioMessage) m_callbacks.asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
  }
  m_bRateChanged = 1;
  return ASE_OK;
}

ASIOError CAsioSample::getClockSources(ASIOClockSource* clocks, LONG* numSources) {
  ASIOError result = getChannels(nullptr, nullptr);
  if (result != ASE_OK) return result;
  if (!numSources) return ASE_InvalidParameter;
  // The one "Internal" entry is written only when the host gave room for it; *numSources becomes 1
  // in any case.
  if (*numSources > 0 && clocks) {
    clocks[0].index = 0;
    clocks[0].associatedChannel = -1;
    clocks[0].associatedGroup = -1;
    clocks[0].isCurrentSource = ASIOTrue;
    t32::CopyText(clocks[0].name, sizeof(clocks[0].name), "Internal");
  }
  *numSources = 1;
  return ASE_OK;
}

ASIOError CAsioSample::setClockSource(LONG reference) {
  if (getChannels(nullptr, nullptr) != ASE_OK) return ASE_NotPresent;
  return reference > 1 ? ASE_NotPresent : ASE_OK;
}

ASIOError CAsioSample::getSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp) {
  if (getChannels(nullptr, nullptr) != ASE_OK) return ASE_NotPresent;
  // These are the reported counters, not the running ones.
  if (sPos) Split(m_ullReportedPosition, sPos);
  if (tStamp) Split(m_ullReportedTimeStamp, tStamp);
  return ASE_OK;
}

ASIOError CAsioSample::getChannelInfo(ASIOChannelInfo* info) {
  LONG numInputs = 0, numOutputs = 0;
  ASIOError result = getChannels(&numInputs, &numOutputs);
  if (result != ASE_OK) return result;
  if (!info) return ASE_InvalidParameter;
  const bool bInput = info->isInput != 0;
  const LONG limit = bInput ? numInputs : numOutputs;
  // The bound comes from the same current entry that is indexed below.
  if (info->channel < 0 || info->channel >= limit) return ASE_InvalidParameter;
  CRateEntry* entry = m_apCurrent[bInput ? 1 : 0];
  if (!entry) return ASE_NotPresent;

  const CChannelSlot& channel = entry->m_aChannelSlots[info->channel];
  const CPinSlot* slot = channel.m_pPinSlot;
  info->isActive = channel.m_bInUse && slot && slot->m_bOpened ? ASIOTrue : ASIOFalse;
  info->channelGroup = slot && slot->m_pPin ? static_cast<LONG>(slot->m_pPin->m_ulPinId) : 0;
  // In DSD mode this call also sets the driver's bits to 32 and publishes them, so a later
  // createBuffers uses 32-bit buffers. Buffers already created keep m_nBufferBits.
  if (IsDsdMode()) {
    info->type = ASIOSTDSDInt8MSB1;
    m_nBits = 32;
    if (m_block.IsValid()) {
      Block()->CurrentBits = 32;
      m_block.MarkChanged();
    }
  } else {
    // Any depth other than 24 or 32 is reported as 16-bit.
    info->type = m_nBits == 24 ? ASIOSTInt24LSB : m_nBits == 32 ? ASIOSTInt32LSB : ASIOSTInt16LSB;
  }
  // "<device>_OUT_L" and the like in the host's 32 bytes: a long device name is cut so that
  // the suffix, which tells the channels apart, stays whole.
  const char* suffix = bInput ? (info->channel == 0 ? "_IN_L" : "_IN_R") : (info->channel == 0 ? "_OUT_L" : "_OUT_R");
  // With the 32-byte name and "_OUT_L", room is 32 - 1 - 6 = 25, so a 30-character device name
  // keeps its first 25.
  const int room = static_cast<int>(sizeof(info->name) - 1 - std::strlen(suffix));
  std::snprintf(info->name, sizeof(info->name), "%.*s%s", room, m_szDeviceName, suffix);
  return ASE_OK;
}

ASIOError CAsioSample::future(LONG selector, void* opt) {
  switch (selector) {
    case kAsioEnableTimeCodeRead:
    case kAsioDisableTimeCodeRead:
    case kAsioSetInputMonitor:
    case kAsioTransport:
    case kAsioSetInputGain:
    case kAsioGetInputMeter:
    case kAsioSetOutputGain:
    case kAsioGetOutputMeter:
      return ASE_NotPresent;
    case kAsioCanInputMonitor:
    case kAsioCanTimeInfo:
    case kAsioCanTimeCode:
    case kAsioCanTransport:
    case kAsioCanInputGain:
    case kAsioCanInputMeter:
    case kAsioCanOutputGain:
    case kAsioCanOutputMeter:
      // The header's enum follows the order of these eight selectors, so they read indexes 0
      // through 7. Index 8 is never read here, and kAsioCanDoIoFormat succeeds unconditionally.
      return m_anCapabilities[selector - kAsioCanInputMonitor] ? ASE_SUCCESS : ASE_NotPresent;
    case kAsioSetIoFormat: {
      auto* format = static_cast<ASIOIoFormat*>(opt);
      if (!format) return ASE_InvalidParameter;
      // Storing the DSD format does not switch the rate; DSD mode comes only from setSampleRate.
      if (format->FormatType == kASIOPCMFormat || format->FormatType == kASIODSDFormat) {
        m_nIoFormat = format->FormatType;
        return ASE_SUCCESS;
      }
      format->FormatType = kASIOFormatInvalid;
      return ASE_NotPresent;
    }
    case kAsioGetIoFormat: {
      auto* format = static_cast<ASIOIoFormat*>(opt);
      if (!format) return ASE_InvalidParameter;
      format->FormatType = m_nIoFormat;
      return ASE_SUCCESS;
    }
    case kAsioCanDoIoFormat:
      return ASE_SUCCESS;
    // Unknown selectors get ASE_InvalidParameter rather than ASE_NotPresent.
    default:
      return ASE_InvalidParameter;
  }
}

}  // namespace t32asio
