/*
 * Serializes a DeviceDescription into a flat byte vector and reads it back. CWriter appends each
 * field's bytes in host order and prefixes every string, byte block and list with a 32-bit count;
 * CReader walks the same layout with a cursor and a failure flag that stays set. The Put and Get
 * helpers mirror each other field for field, nested from the device through filters, pins and
 * ranges to the HID answers and endpoint parts, so a change to one side must be made to the other.
 * Decoding succeeds only when every read stayed in bounds, every check passed and the last byte
 * was consumed.
 */
#include "emulator/description_codec.h"

#include <cstring>
#include <string>

namespace t32emu {
namespace {

constexpr DWORD kTag = 0x31443354;  // "T3D1": the layout below
// Limits a stored description is held to; a real device stays far below them.
constexpr DWORD kMaxItems = 4096;
constexpr DWORD kMaxBytes = 1u << 20;

// Nothing is aligned or padded between fields, so each offset depends only on the order and width
// of the calls before it.
class CWriter {
 public:
  void Raw(const void* p, size_t cb) {
    const BYTE* pb = static_cast<const BYTE*>(p);
    m_vb.insert(m_vb.end(), pb, pb + cb);
  }
  void U8(BYTE b) { Raw(&b, 1); }
  void U16(WORD w) { Raw(&w, 2); }
  void U32(DWORD dw) { Raw(&dw, 4); }
  void I32(LONG l) { Raw(&l, 4); }
  void F32(float f) { Raw(&f, 4); }
  void F64(double d) { Raw(&d, 8); }
  void Guid(const GUID& g) { Raw(&g, sizeof(g)); }
  void Bytes(const std::vector<BYTE>& vb) {
    U32(static_cast<DWORD>(vb.size()));
    Raw(vb.data(), vb.size());
  }
  void Text(const std::string& s) {
    U32(static_cast<DWORD>(s.size()));
    Raw(s.data(), s.size());
  }
  // Every character takes four bytes whatever the width of wchar_t, so the stored layout does not
  // depend on it.
  void Wide(const std::wstring& s) {
    U32(static_cast<DWORD>(s.size()));
    for (wchar_t c : s) U32(static_cast<DWORD>(c));
  }
  void Identifiers(const std::vector<KSIDENTIFIER>& v) {
    U32(static_cast<DWORD>(v.size()));
    for (const KSIDENTIFIER& id : v) {
      Guid(id.Set);
      U32(id.Id);
      U32(id.Flags);
    }
  }
  std::vector<BYTE> m_vb;
};

// Reads from a caller-owned buffer that must outlive it. Once a read runs short or a check fails,
// m_bOk stays false and every later read yields zeros without moving the cursor, so callers can
// read a whole record and test Ok once.
class CReader {
 public:
  CReader(const BYTE* pb, size_t cb) : m_pb(pb), m_cb(cb) {}
  bool Ok() const { return m_bOk; }
  void Fail() { m_bOk = false; }
  bool AtEnd() const { return m_bOk && m_at == m_cb; }
  void Raw(void* p, size_t cb) {
    // m_at never exceeds m_cb, so the subtraction cannot underflow, and comparing against it
    // cannot wrap the way m_at + cb could: with 10 bytes left, cb 12 fails here.
    if (!m_bOk || cb > m_cb - m_at) {
      m_bOk = false;
      std::memset(p, 0, cb);
      return;
    }
    std::memcpy(p, m_pb + m_at, cb);
    m_at += cb;
  }
  BYTE U8() { BYTE b; Raw(&b, 1); return b; }
  WORD U16() { WORD w; Raw(&w, 2); return w; }
  DWORD U32() { DWORD dw; Raw(&dw, 4); return dw; }
  LONG I32() { LONG l; Raw(&l, 4); return l; }
  float F32() { float f; Raw(&f, 4); return f; }
  double F64() { double d; Raw(&d, 8); return d; }
  // Only 0 and 1 are accepted; a 2 fails the whole decode rather than reading as true.
  bool Bool() {
    BYTE b = U8();
    if (b > 1) m_bOk = false;
    return b == 1;
  }
  GUID Guid() { GUID g; Raw(&g, sizeof(g)); return g; }
  // A count of items of at least cbItem bytes each: never more than the bytes left hold.
  DWORD Count(size_t cbItem) {
    DWORD n = U32();
    // Bounding the count by the bytes left keeps a forged count from sizing a huge vector: with
    // 100 bytes left, Count(64) accepts at most 1, so a stored 2 fails. A cbItem of 0 checks only
    // kMaxItems.
    if (!m_bOk || n > kMaxItems || (cbItem && n > (m_cb - m_at) / cbItem)) {
      m_bOk = false;
      return 0;
    }
    return n;
  }
  std::vector<BYTE> Bytes() {
    DWORD cb = U32();
    // A length over 1 MiB or past the end fails and yields an empty vector, with nothing beyond
    // the length consumed.
    if (!m_bOk || cb > kMaxBytes || cb > m_cb - m_at) {
      m_bOk = false;
      return {};
    }
    std::vector<BYTE> vb(m_pb + m_at, m_pb + m_at + cb);
    m_at += cb;
    return vb;
  }
  std::string Text() {
    std::vector<BYTE> vb = Bytes();
    return std::string(vb.begin(), vb.end());
  }
  // Four bytes per character, hence Count(4); a zero or a value above 0x10FFFF, the top of the
  // Unicode range, fails the decode.
  std::wstring Wide() {
    DWORD n = Count(4);
    std::wstring s;
    for (DWORD i = 0; i < n && m_bOk; ++i) {
      DWORD c = U32();
      if (c == 0 || c > 0x10FFFF) m_bOk = false;
      s += static_cast<wchar_t>(c);
    }
    return s;
  }
  std::vector<KSIDENTIFIER> Identifiers() {
    // Each identifier is a GUID plus Id and Flags, 24 bytes, so the vector is sized from a count
    // the remaining bytes can actually hold.
    DWORD n = Count(sizeof(GUID) + 8);
    std::vector<KSIDENTIFIER> v(n);
    for (KSIDENTIFIER& id : v) {
      id.Set = Guid();
      id.Id = U32();
      id.Flags = U32();
    }
    return v;
  }

 private:
  const BYTE* m_pb;
  size_t m_cb;
  size_t m_at = 0;
  bool m_bOk = true;
};

// Three GUIDs then five 32-bit limits, 68 bytes, matching the 3 * sizeof(GUID) + 20 that GetPin
// uses to bound its range count.
void PutRange(CWriter& w, const RangeDescription& r) {
  w.Guid(r.guidMajorFormat);
  w.Guid(r.guidSubFormat);
  w.Guid(r.guidSpecifier);
  for (ULONG ul : {r.ulMaximumChannels, r.ulMinimumBits, r.ulMaximumBits, r.ulMinimumRate, r.ulMaximumRate}) w.U32(ul);
}

RangeDescription GetRange(CReader& r) {
  RangeDescription range;
  range.guidMajorFormat = r.Guid();
  range.guidSubFormat = r.Guid();
  range.guidSpecifier = r.Guid();
  range.ulMaximumChannels = r.U32();
  range.ulMinimumBits = r.U32();
  range.ulMaximumBits = r.U32();
  range.ulMinimumRate = r.U32();
  range.ulMaximumRate = r.U32();
  return range;
}

void PutPin(CWriter& w, const PinDescription& p) {
  w.U32(p.ulDataFlow);
  w.U32(p.ulCommunication);
  w.Identifiers(p.vInterfaces);
  w.Identifiers(p.vMediums);
  w.U32(static_cast<DWORD>(p.vRanges.size()));
  for (const RangeDescription& range : p.vRanges) PutRange(w, range);
  w.Guid(p.guidCategory);
  w.Text(p.strName);
  for (ULONG ul : {p.instances.PossibleCount, p.instances.CurrentCount, p.globalInstances.PossibleCount,
                   p.globalInstances.CurrentCount})
    w.U32(ul);
  w.U32(static_cast<DWORD>(p.vwRefusedChannels.size()));
  for (WORD wChannels : p.vwRefusedChannels) w.U16(wChannels);
  w.Bytes(p.vbRawDataRanges);
  w.Bytes(p.vbRawInterfaces);
  w.Bytes(p.vbRawMediums);
}

PinDescription GetPin(CReader& r) {
  PinDescription pin;
  pin.ulDataFlow = r.U32();
  pin.ulCommunication = r.U32();
  pin.vInterfaces = r.Identifiers();
  pin.vMediums = r.Identifiers();
  DWORD nRanges = r.Count(3 * sizeof(GUID) + 20);
  for (DWORD i = 0; i < nRanges && r.Ok(); ++i) pin.vRanges.push_back(GetRange(r));
  pin.guidCategory = r.Guid();
  pin.strName = r.Text();
  pin.instances.PossibleCount = r.U32();
  pin.instances.CurrentCount = r.U32();
  pin.globalInstances.PossibleCount = r.U32();
  pin.globalInstances.CurrentCount = r.U32();
  // Refused channel counts are 16-bit, so two bytes each.
  DWORD nRefused = r.Count(2);
  for (DWORD i = 0; i < nRefused && r.Ok(); ++i) pin.vwRefusedChannels.push_back(r.U16());
  pin.vbRawDataRanges = r.Bytes();
  pin.vbRawInterfaces = r.Bytes();
  pin.vbRawMediums = r.Bytes();
  return pin;
}

void PutFilter(CWriter& w, const FilterDescription& f) {
  w.Text(f.strReference);
  w.U32(static_cast<DWORD>(f.vInterfaces.size()));
  for (const InterfaceDescription& iface : f.vInterfaces) {
    w.Guid(iface.guidCategory);
    w.U32(iface.dwFlags);
  }
  w.Text(f.strFriendlyName);
  w.U32(static_cast<DWORD>(f.vPins.size()));
  for (const PinDescription& pin : f.vPins) PutPin(w, pin);
  w.U32(static_cast<DWORD>(f.vNodes.size()));
  for (const GUID& g : f.vNodes) w.Guid(g);
  w.Bytes(f.vbRawNodes);
}

FilterDescription GetFilter(CReader& r) {
  FilterDescription filter;
  filter.strReference = r.Text();
  DWORD nInterfaces = r.Count(sizeof(GUID) + 4);
  for (DWORD i = 0; i < nInterfaces && r.Ok(); ++i) {
    InterfaceDescription iface;
    iface.guidCategory = r.Guid();
    iface.dwFlags = r.U32();
    filter.vInterfaces.push_back(iface);
  }
  filter.strFriendlyName = r.Text();
  DWORD nPins = r.Count(64);
  for (DWORD i = 0; i < nPins && r.Ok(); ++i) filter.vPins.push_back(GetPin(r));
  DWORD nNodes = r.Count(sizeof(GUID));
  for (DWORD i = 0; i < nNodes && r.Ok(); ++i) filter.vNodes.push_back(r.Guid());
  filter.vbRawNodes = r.Bytes();
  return filter;
}

void PutHid(CWriter& w, const HidDescription& h) {
  w.U8(h.bPresent);
  w.U8(h.bInterface);
  w.Text(h.strInstance);
  w.U16(h.wVersion);
  w.U16(h.wInputReportLength);
  w.U16(h.wOutputReportLength);
  w.U8(h.bCapsReadable);
  w.U32(static_cast<DWORD>(h.vAnswers.size()));
  for (const HidAnswerDescription& a : h.vAnswers) {
    w.U8(a.bPresentBit);
    w.U32(a.cbDelivered);
    w.U32(a.dwDelayMs);
    w.Bytes(a.vbRawReport);
  }
  w.I32(h.nDetailSizeSkew);
}

HidDescription GetHid(CReader& r) {
  HidDescription hid;
  hid.bPresent = r.Bool();
  hid.bInterface = r.U8();
  hid.strInstance = r.Text();
  hid.wVersion = r.U16();
  hid.wInputReportLength = r.U16();
  hid.wOutputReportLength = r.U16();
  hid.bCapsReadable = r.Bool();
  // Only the answers read from the bytes are kept, whatever HidDescription starts with.
  hid.vAnswers.clear();
  // Each answer is at least 13 bytes: a flag byte, two 32-bit values and the 4-byte length of its
  // report.
  DWORD nAnswers = r.Count(13);
  for (DWORD i = 0; i < nAnswers && r.Ok(); ++i) {
    HidAnswerDescription answer;
    answer.bPresentBit = r.Bool();
    answer.cbDelivered = r.U32();
    answer.dwDelayMs = r.U32();
    answer.vbRawReport = r.Bytes();
    hid.vAnswers.push_back(answer);
  }
  hid.nDetailSizeSkew = r.I32();
  return hid;
}

void PutPart(CWriter& w, const t32posix::PartRecord& p) {
  w.U32(p.nLocalId);
  w.U32(p.dwPartType);
  w.Guid(p.guidSubType);
  w.U32(p.dwDataFlow);
  w.U32(p.dwControls);
  w.U32(p.nChannels);
  for (float f : {p.fMinDb, p.fMaxDb, p.fStepDb, p.fInitialDb}) w.F32(f);
  w.U32(p.nIncoming);
  for (UINT n : p.anIncoming) w.U32(n);
  w.Raw(p.szName, sizeof(p.szName));
}

t32posix::PartRecord GetPart(CReader& r) {
  t32posix::PartRecord part;
  // Zeroing the whole record first leaves any padding between its fields at zero as well.
  std::memset(&part, 0, sizeof(part));
  part.nLocalId = r.U32();
  part.dwPartType = r.U32();
  part.guidSubType = r.Guid();
  part.dwDataFlow = r.U32();
  part.dwControls = r.U32();
  part.nChannels = r.U32();
  part.fMinDb = r.F32();
  part.fMaxDb = r.F32();
  part.fStepDb = r.F32();
  part.fInitialDb = r.F32();
  part.nIncoming = r.U32();
  // Every slot of anIncoming is read, not just the first nIncoming, because PutPart writes the
  // whole array.
  for (UINT& n : part.anIncoming) n = r.U32();
  // The name is copied raw at its full fixed size; the check below requires its last byte to be
  // zero, so the name always ends inside the buffer.
  r.Raw(part.szName, sizeof(part.szName));
  // Held to the limits the Core Audio stand-in relies on.
  if (part.nIncoming > t32posix::kMaxPartLinks || part.nChannels > t32posix::kMaxPartChannels ||
      part.szName[sizeof(part.szName) - 1] != 0)
    r.Fail();
  return part;
}

void PutEndpoints(CWriter& w, const EndpointsDescription& e) {
  w.Text(e.strAdapter);
  w.U32(static_cast<DWORD>(e.vParts.size()));
  for (const auto& part : e.vParts) PutPart(w, part);
  w.U32(static_cast<DWORD>(e.vEndpoints.size()));
  for (const EndpointDescription& ep : e.vEndpoints) {
    w.U32(static_cast<DWORD>(ep.eFlow));
    w.Guid(ep.guidEndpoint);
    w.U32(ep.nAdapterConnector);
    w.U32(ep.dwConnectorFlow);
    w.U32(ep.nVolumePart);
    w.U32(ep.nMutePart);
    w.Wide(ep.strFriendlyName);
    w.Wide(ep.strDescription);
    w.Wide(ep.strHardwarePath);
    w.U32(ep.dwPhysicalSpeakers);
    w.U32(ep.dwFullRangeSpeakers);
    // The format goes out as raw struct bytes, padding included, so writer and reader must share
    // its definition.
    w.Raw(&ep.format, sizeof(ep.format));
  }
}

EndpointsDescription GetEndpoints(CReader& r) {
  EndpointsDescription e;
  e.strAdapter = r.Text();
  DWORD nParts = r.Count(80);
  for (DWORD i = 0; i < nParts && r.Ok(); ++i) e.vParts.push_back(GetPart(r));
  DWORD nEndpoints = r.Count(64);
  for (DWORD i = 0; i < nEndpoints && r.Ok(); ++i) {
    EndpointDescription ep;
    DWORD dwFlow = r.U32();
    if (dwFlow != eRender && dwFlow != eCapture) r.Fail();
    ep.eFlow = static_cast<EDataFlow>(dwFlow);
    ep.guidEndpoint = r.Guid();
    ep.nAdapterConnector = r.U32();
    ep.dwConnectorFlow = r.U32();
    ep.nVolumePart = r.U32();
    ep.nMutePart = r.U32();
    ep.strFriendlyName = r.Wide();
    ep.strDescription = r.Wide();
    ep.strHardwarePath = r.Wide();
    ep.dwPhysicalSpeakers = r.U32();
    ep.dwFullRangeSpeakers = r.U32();
    r.Raw(&ep.format, sizeof(ep.format));
    e.vEndpoints.push_back(ep);
  }
  return e;
}

}  // namespace

// Field order here is the layout; DecodeDescription reads the same fields in the same order after
// checking the tag.
std::vector<BYTE> EncodeDescription(const DeviceDescription& d) {
  CWriter w;
  w.U32(kTag);
  w.U16(d.wVendorId);
  w.U16(d.wProductId);
  w.U8(d.bInterface);
  w.Text(d.strInstance);
  w.Text(d.strSerialNumber);
  w.Text(d.strFriendlyName);
  w.Text(d.strDeviceDesc);
  w.U32(static_cast<DWORD>(d.vFilters.size()));
  for (const FilterDescription& filter : d.vFilters) PutFilter(w, filter);
  PutHid(w, d.hid);
  w.U32(static_cast<DWORD>(d.eCaptureSource));
  w.F64(d.dClockSpeed);
  w.U8(d.bRecord);
  w.I32(d.lCaptureSkewUs);
  w.U8(d.bPendingProperties);
  w.U32(d.dwPropertyLatencyUs);
  w.U8(d.bZeroSizeQuery);
  w.U8(d.bStall);
  PutEndpoints(w, d.endpoints);
  return w.m_vb;
}

bool DecodeDescription(const BYTE* pb, size_t cb, DeviceDescription* pDesc) {
  if (!pb || !pDesc) return false;
  CReader r(pb, cb);
  if (r.U32() != kTag) return false;
  DeviceDescription d;
  d.wVendorId = r.U16();
  d.wProductId = r.U16();
  d.bInterface = r.U8();
  d.strInstance = r.Text();
  d.strSerialNumber = r.Text();
  d.strFriendlyName = r.Text();
  d.strDeviceDesc = r.Text();
  DWORD nFilters = r.Count(32);
  for (DWORD i = 0; i < nFilters && r.Ok(); ++i) d.vFilters.push_back(GetFilter(r));
  d.hid = GetHid(r);
  DWORD dwSource = r.U32();
  // Capture sources are numbered up to kLoopback; a larger value is refused at once without
  // reading further.
  if (dwSource > static_cast<DWORD>(CaptureSource::kLoopback)) return false;
  d.eCaptureSource = static_cast<CaptureSource>(dwSource);
  // The check below is written as a negated range so that NaN, which fails both comparisons, is
  // refused along with negatives and values above 1e6.
  d.dClockSpeed = r.F64();
  // The clock speed divides device time: a finite, non-negative factor only.
  if (!(d.dClockSpeed >= 0.0 && d.dClockSpeed <= 1e6)) return false;
  d.bRecord = r.Bool();
  d.lCaptureSkewUs = r.I32();
  d.bPendingProperties = r.Bool();
  d.dwPropertyLatencyUs = r.U32();
  d.bZeroSizeQuery = r.Bool();
  d.bStall = r.Bool();
  d.endpoints = GetEndpoints(r);
  // AtEnd needs the cursor exactly at cb with no failure, so a valid description followed by one
  // extra byte is rejected too.
  if (!r.AtEnd()) return false;
  *pDesc = std::move(d);
  return true;
}

}  // namespace t32emu
