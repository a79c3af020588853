// Filter handles of the emulated device: the pin factory and topology properties, with
// the published layouts, and pin creation from a connect request.
#include <algorithm>

#include "emulator/device_core.h"
#include "emulator/emu_pin.h"

namespace t32emu {
namespace {

// Raw bytes in the description, when present, are returned as they are. Otherwise each
// RangeDescription becomes one KSDATARANGE_AUDIO, with FormatSize set to that structure's size.
// MultipleItem then gets the count and the total byte size of the array, and an empty range list
// gives a zero-item answer.
std::vector<BYTE> DataRangesAnswer(const PinDescription& pin) {
  if (!pin.vbRawDataRanges.empty()) return pin.vbRawDataRanges;
  std::vector<KSDATARANGE_AUDIO> vRanges;
  for (const RangeDescription& desc : pin.vRanges) {
    KSDATARANGE_AUDIO range;
    memset(&range, 0, sizeof(range));
    range.DataRange.FormatSize = sizeof(KSDATARANGE_AUDIO);
    range.DataRange.MajorFormat = desc.guidMajorFormat;
    range.DataRange.SubFormat = desc.guidSubFormat;
    range.DataRange.Specifier = desc.guidSpecifier;
    range.MaximumChannels = desc.ulMaximumChannels;
    range.MinimumBitsPerSample = desc.ulMinimumBits;
    range.MaximumBitsPerSample = desc.ulMaximumBits;
    range.MinimumSampleFrequency = desc.ulMinimumRate;
    range.MaximumSampleFrequency = desc.ulMaximumRate;
    vRanges.push_back(range);
  }
  return MultipleItem((ULONG)vRanges.size(), vRanges.data(), vRanges.size() * sizeof(KSDATARANGE_AUDIO));
}

// Interface and medium lists follow the same rule: raw bytes win over the structured list.
std::vector<BYTE> IdentifiersAnswer(const std::vector<KSIDENTIFIER>& vIds, const std::vector<BYTE>& vbRaw) {
  if (!vbRaw.empty()) return vbRaw;
  return MultipleItem((ULONG)vIds.size(), vIds.data(), vIds.size() * sizeof(KSIDENTIFIER));
}

// Each byte becomes one UTF-16 unit with a zero high byte, so only ASCII and Latin-1 names come
// out right. "Out" gives eight bytes: three units plus the two-byte terminator.
std::vector<BYTE> NameAnswer(const std::string& strName) {
  // A wide string of the Windows kind: UTF-16 code units, zero-terminated.
  std::vector<BYTE> vb;
  for (unsigned char c : strName) {
    vb.push_back(c);
    vb.push_back(0);
  }
  vb.push_back(0);
  vb.push_back(0);
  return vb;
}

// A GUID_NULL major format, subformat or specifier in the range matches anything. Numeric bounds
// are inclusive, and no minimum channel count is checked. A range of up to 2 channels, 16 to 24
// bits and 44100 to 48000 Hz admits stereo 24-bit at 48000 and mono 16-bit at 44100, but not
// 32-bit.
bool Admits(const RangeDescription& range, REFGUID guidSubFormat, const WAVEFORMATEX& wfx) {
  if (!IsEqualGUID(range.guidMajorFormat, GUID_NULL) && !IsEqualGUID(range.guidMajorFormat, KSDATAFORMAT_TYPE_AUDIO))
    return false;
  if (!IsEqualGUID(range.guidSubFormat, GUID_NULL) && !IsEqualGUID(range.guidSubFormat, guidSubFormat)) return false;
  if (!IsEqualGUID(range.guidSpecifier, GUID_NULL) &&
      !IsEqualGUID(range.guidSpecifier, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX))
    return false;
  return wfx.nChannels <= range.ulMaximumChannels && wfx.wBitsPerSample >= range.ulMinimumBits &&
         wfx.wBitsPerSample <= range.ulMaximumBits && wfx.nSamplesPerSec >= range.ulMinimumRate &&
         wfx.nSamplesPerSec <= range.ulMaximumRate;
}

}  // namespace

// The whole request runs under the core lock, so answers cannot interleave with pin creation or
// other core changes.
CIoStatus CEmuFilter::IoControl(DWORD dwCode, LPVOID pIn, DWORD cbIn, LPVOID pOut, DWORD cbOut,
                               LPOVERLAPPED pOverlapped) {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  // Every request fails on a handle whose m_ulPlugIn the core does not report as live.
  if (!m_pCore->IsLiveLocked(m_ulPlugIn)) return Fail(ERROR_DEVICE_NOT_CONNECTED);
  if (dwCode != IOCTL_KS_PROPERTY) return Fail(ERROR_INVALID_FUNCTION);
  // Only the KSPROPERTY header is required here; PropertyLocked checks longer requests such as
  // KSP_PIN.
  if (pIn == nullptr || cbIn < sizeof(KSPROPERTY)) return Fail(ERROR_INVALID_PARAMETER);
  KSPROPERTY ksProperty;
  // memcpy reads the header into a local without depending on pIn's alignment.
  memcpy(&ksProperty, pIn, sizeof(ksProperty));
  return m_pCore->DeliverLocked(PropertyLocked(ksProperty, pIn, cbIn, pOut, cbOut), true, pOverlapped, this);
}

// Asks the core to end this filter's outstanding answers with ERROR_OPERATION_ABORTED, and always
// reports success.
BOOL CEmuFilter::Cancel() {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  m_pCore->EndAnswersLocked(this, ERROR_OPERATION_ABORTED);
  return TRUE;
}

// Closing the last handle cancels, just as Cancel does.
void CEmuFilter::OnLastHandleClosed() { Cancel(); }

// Runs with the core lock that IoControl holds. Every answer goes through AnswerBytes with the
// description's bZeroSizeQuery flag, so every property handles size queries the same way.
CIoStatus CEmuFilter::PropertyLocked(const KSPROPERTY& ksProperty, LPVOID pIn, DWORD cbIn, LPVOID pOut,
                                           DWORD cbOut) {
  const FilterDescription& filter = m_pCore->m_desc.vFilters[m_nFilter];
  const bool bZero = m_pCore->m_desc.bZeroSizeQuery;
  // Only GET requests are answered; SET and support queries fail as not found.
  if (ksProperty.Flags != KSPROPERTY_TYPE_GET) return Fail(ERROR_NOT_FOUND);

  if (IsEqualGUID(ksProperty.Set, KSPROPSETID_Topology)) {
    if (ksProperty.Id == KSPROPERTY_TOPOLOGY_NODES) {
      // Raw node bytes, when present, override the GUID list.
      std::vector<BYTE> vb = !filter.vbRawNodes.empty()
                                 ? filter.vbRawNodes
                                 : MultipleItem((ULONG)filter.vNodes.size(), filter.vNodes.data(),
                                                filter.vNodes.size() * sizeof(GUID));
      return AnswerBytes(vb.data(), (ULONG)vb.size(), pOut, cbOut, bZero);
    }
    if (ksProperty.Id == KSPROPERTY_TOPOLOGY_CATEGORIES) {
      std::vector<GUID> vCategories;
      // Categories come from the filter's interfaces in order, one GUID per interface.
      for (const InterfaceDescription& iface : filter.vInterfaces) vCategories.push_back(iface.guidCategory);
      std::vector<BYTE> vb = MultipleItem((ULONG)vCategories.size(), vCategories.data(), vCategories.size() * sizeof(GUID));
      return AnswerBytes(vb.data(), (ULONG)vb.size(), pOut, cbOut, bZero);
    }
    if (ksProperty.Id == KSPROPERTY_TOPOLOGY_CONNECTIONS) {
      // Connections are always an empty list.
      std::vector<BYTE> vb = MultipleItem(0, nullptr, 0);
      return AnswerBytes(vb.data(), (ULONG)vb.size(), pOut, cbOut, bZero);
    }
    return Fail(ERROR_NOT_FOUND);
  }
  if (!IsEqualGUID(ksProperty.Set, KSPROPSETID_Pin)) return Fail(ERROR_SET_NOT_FOUND);

  // The pin count is answered before the KSP_PIN size check, because it does not address a pin.
  if (ksProperty.Id == KSPROPERTY_PIN_CTYPES) {
    ULONG ulCount = (ULONG)filter.vPins.size();
    return AnswerBytes(&ulCount, sizeof(ulCount), pOut, cbOut, bZero);
  }
  if (cbIn < sizeof(KSP_PIN)) return Fail(ERROR_INVALID_PARAMETER);
  KSP_PIN ksPin;
  memcpy(&ksPin, pIn, sizeof(ksPin));
  // Pin ids are indexes into vPins.
  if (ksPin.PinId >= filter.vPins.size()) return Fail(ERROR_INVALID_PARAMETER);
  const PinDescription& pin = filter.vPins[ksPin.PinId];

  switch (ksProperty.Id) {
    case KSPROPERTY_PIN_DATAFLOW:
      return AnswerBytes(&pin.ulDataFlow, sizeof(ULONG), pOut, cbOut, bZero);
    case KSPROPERTY_PIN_COMMUNICATION:
      return AnswerBytes(&pin.ulCommunication, sizeof(ULONG), pOut, cbOut, bZero);
    case KSPROPERTY_PIN_CINSTANCES:
    case KSPROPERTY_PIN_GLOBALCINSTANCES: {
      // The possible count comes from the description and the current count from the core's live
      // instance map. operator[] inserts a zero for a pin never created, so unused pins report 0.
      KSPIN_CINSTANCES instances =
          ksProperty.Id == KSPROPERTY_PIN_CINSTANCES ? pin.instances : pin.globalInstances;
      instances.CurrentCount = m_pCore->m_mapInstanceCounts[std::make_pair(m_nFilter, ksPin.PinId)];
      return AnswerBytes(&instances, sizeof(instances), pOut, cbOut, bZero);
    }
    case KSPROPERTY_PIN_DATARANGES: {
      std::vector<BYTE> vb = DataRangesAnswer(pin);
      return AnswerBytes(vb.data(), (ULONG)vb.size(), pOut, cbOut, bZero);
    }
    case KSPROPERTY_PIN_INTERFACES: {
      std::vector<BYTE> vb = IdentifiersAnswer(pin.vInterfaces, pin.vbRawInterfaces);
      return AnswerBytes(vb.data(), (ULONG)vb.size(), pOut, cbOut, bZero);
    }
    case KSPROPERTY_PIN_MEDIUMS: {
      std::vector<BYTE> vb = IdentifiersAnswer(pin.vMediums, pin.vbRawMediums);
      return AnswerBytes(vb.data(), (ULONG)vb.size(), pOut, cbOut, bZero);
    }
    case KSPROPERTY_PIN_CATEGORY:
      // A pin without a category answers not found rather than returning an empty value; a pin
      // without a name does the same.
      if (IsEqualGUID(pin.guidCategory, GUID_NULL)) return Fail(ERROR_NOT_FOUND);
      return AnswerBytes(&pin.guidCategory, sizeof(GUID), pOut, cbOut, bZero);
    case KSPROPERTY_PIN_NAME: {
      if (pin.strName.empty()) return Fail(ERROR_NOT_FOUND);
      std::vector<BYTE> vb = NameAnswer(pin.strName);
      return AnswerBytes(vb.data(), (ULONG)vb.size(), pOut, cbOut, bZero);
    }
    default:
      return Fail(ERROR_NOT_FOUND);
  }
}

// Checks a connect request in order (size, pin, communication, interface and medium, instance
// limit, format) and returns the first error. Only when every check passes does it create the pin,
// count it and hand it out.
DWORD CEmuFilter::CreatePin(const KSPIN_CONNECT* pConnect, ULONG cbConnect, ACCESS_MASK dwDesiredAccess,
                            std::shared_ptr<t32posix::CFileObject>* ppPin) {
  std::lock_guard<std::mutex> guard(m_pCore->m_lock);
  if (!m_pCore->IsLiveLocked(m_ulPlugIn)) return ERROR_DEVICE_NOT_CONNECTED;
  const FilterDescription& filter = m_pCore->m_desc.vFilters[m_nFilter];
  // The request must hold a KSPIN_CONNECT, then a KSDATAFORMAT, then at least a WAVEFORMATEX, back
  // to back.
  if (cbConnect < sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT) + sizeof(WAVEFORMATEX)) return ERROR_INVALID_PARAMETER;
  if (pConnect->PinId >= filter.vPins.size()) return ERROR_INVALID_PARAMETER;
  const PinDescription& pin = filter.vPins[pConnect->PinId];
  // Only a pin that can act as a sink can be connected to.
  if (pin.ulCommunication != KSPIN_COMMUNICATION_SINK && pin.ulCommunication != KSPIN_COMMUNICATION_BOTH)
    return ERROR_NOT_SUPPORTED;
  // Only standard (not looped) streaming over the standard medium.
  if (!IsEqualGUID(pConnect->Interface.Set, KSINTERFACESETID_Standard) ||
      pConnect->Interface.Id != KSINTERFACE_STANDARD_STREAMING ||
      !IsEqualGUID(pConnect->Medium.Set, KSMEDIUMSETID_Standard) || pConnect->Medium.Id != KSMEDIUM_TYPE_ANYINSTANCE)
    return ERROR_NO_MATCH;
  auto key = std::make_pair(m_nFilter, pConnect->PinId);
  // With PossibleCount 0 every request is busy. With 1, a second pin on the same filter and pin id
  // is refused while the count stays at 1.
  if (m_pCore->m_mapInstanceCounts[key] >= pin.instances.PossibleCount) return ERROR_BUSY;

  KSDATAFORMAT ksFormat;
  memcpy(&ksFormat, pConnect + 1, sizeof(ksFormat));
  if (!IsEqualGUID(ksFormat.MajorFormat, KSDATAFORMAT_TYPE_AUDIO) ||
      !IsEqualGUID(ksFormat.Specifier, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX))
    return ERROR_NO_MATCH;
  // The wave format starts right after the KSDATAFORMAT, and cbWave is the part of the request
  // left for it.
  const BYTE* pbWave = reinterpret_cast<const BYTE*>(pConnect + 1) + sizeof(KSDATAFORMAT);
  ULONG cbWave = cbConnect - (ULONG)(sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT));
  WAVEFORMATEXTENSIBLE wfx;
  memset(&wfx, 0, sizeof(wfx));
  // Only the WAVEFORMATEX part is read first, because the request is only known to hold that much.
  // For plain PCM the zeroed extension stays zero.
  memcpy(&wfx, pbWave, sizeof(WAVEFORMATEX));
  GUID guidSubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  if (wfx.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    // An extensible format must declare the full extension in cbSize, and the request must hold
    // the whole WAVEFORMATEXTENSIBLE, before it is read.
    if (wfx.Format.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX) || cbWave < sizeof(WAVEFORMATEXTENSIBLE))
      return ERROR_INVALID_PARAMETER;
    memcpy(&wfx, pbWave, sizeof(WAVEFORMATEXTENSIBLE));
    guidSubFormat = wfx.SubFormat;
    // Valid bits must lie between 1 and the container size. For example, 24 valid bits in a 32-bit
    // container pass, while 0 or 33 fail.
    if (wfx.Samples.wValidBitsPerSample == 0 || wfx.Samples.wValidBitsPerSample > wfx.Format.wBitsPerSample)
      return ERROR_NO_MATCH;
  } else if (wfx.Format.wFormatTag == WAVE_FORMAT_PCM) {
    // Plain PCM gets valid bits equal to container bits, so the pin and its log see the same shape
    // for both tags.
    wfx.Samples.wValidBitsPerSample = wfx.Format.wBitsPerSample;
  } else {
    return ERROR_NO_MATCH;
  }
  const WAVEFORMATEX& wave = wfx.Format;
  // Accepts only byte-aligned PCM up to 32 bits with an exact block align and byte rate. Stereo
  // 16-bit needs a block align of 4 and, at 48000 Hz, a byte rate of 192000.
  if (!IsEqualGUID(guidSubFormat, KSDATAFORMAT_SUBTYPE_PCM) || wave.nChannels == 0 || wave.nSamplesPerSec == 0 ||
      wave.wBitsPerSample == 0 || wave.wBitsPerSample % 8 != 0 || wave.wBitsPerSample > 32 ||
      wave.nBlockAlign != wave.nChannels * wave.wBitsPerSample / 8 ||
      wave.nAvgBytesPerSec != wave.nSamplesPerSec * wave.nBlockAlign)
    return ERROR_NO_MATCH;
  // A channel count the pin lists as refused fails even when a range would admit it.
  if (std::find(pin.vwRefusedChannels.begin(), pin.vwRefusedChannels.end(), wave.nChannels) !=
      pin.vwRefusedChannels.end())
    return ERROR_NO_MATCH;
  bool bAdmitted = false;
  // One admitting range is enough, and an empty range list refuses every format.
  for (const RangeDescription& range : pin.vRanges) bAdmitted = bAdmitted || Admits(range, guidSubFormat, wave);
  if (!bAdmitted) return ERROR_NO_MATCH;

  // Each new pin gets a fresh log keyed by filter and pin id, replacing any earlier log for that
  // key. The log records the accepted format and whether data flows into the pin.
  auto pLog = std::make_shared<CStreamLog>();
  pLog->bRender = pin.ulDataFlow == KSPIN_DATAFLOW_IN;
  pLog->wfx = wfx;
  m_pCore->m_mapLogs[key] = pLog;
  auto pPin = std::make_shared<CEmuPin>(m_pCore, m_nFilter, pConnect->PinId, m_ulPlugIn, wfx, pLog);
  // The instance count rises only after every check has passed, so a refused request leaves it
  // unchanged.
  ++m_pCore->m_mapInstanceCounts[key];
  m_pCore->AddPinLocked(pPin);
  *ppPin = pPin;
  return ERROR_SUCCESS;
}

}  // namespace t32emu
