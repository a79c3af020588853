/*
 * Reads and writes integer PCM WAV files. Load reads the whole file through ReadWholeFile and
 * passes the bytes to Parse, which walks the RIFF chunks, checks the fmt chunk through ParseFormat
 * and keeps its own copy of the image with the data offset and frame count. Sample then reads
 * single samples from that copy. Each parse or load failure goes through Fail, which empties the
 * object except for the error text. Writing goes the other way: BuildWavImage lays out the header
 * and data in memory, and WriteWavFile stores that image.
 */
#include "tools/t32host/wav_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace t32host {
namespace {

constexpr WORD kFormatPcm = 0x0001;
constexpr WORD kFormatIeeeFloat = 0x0003;
constexpr WORD kFormatExtensible = 0xFFFE;
// 2 << 30 bytes is 2 GiB, the most Load reads.
constexpr size_t kLoadLimit = size_t(2) << 30;
// The PCM subformat of the extensible header, in file byte order.
constexpr BYTE kSubtypePcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// WAV fields are little-endian; these read them byte by byte, so they work on any host byte order
// and need no alignment.
DWORD Le32(const BYTE* pb) { return DWORD(pb[0]) | DWORD(pb[1]) << 8 | DWORD(pb[2]) << 16 | DWORD(pb[3]) << 24; }
WORD Le16(const BYTE* pb) { return WORD(pb[0] | pb[1] << 8); }

void Put16(std::vector<BYTE>& vb, WORD w) {
  vb.push_back(BYTE(w));
  vb.push_back(BYTE(w >> 8));
}
void Put32(std::vector<BYTE>& vb, DWORD dw) {
  for (int i = 0; i < 4; ++i) vb.push_back(BYTE(dw >> (8 * i)));
}
void PutTag(std::vector<BYTE>& vb, const char* psz) { vb.insert(vb.end(), psz, psz + 4); }

}  // namespace

// Fail clears the format, image, warning and frame count, and returns E_FAIL, so callers can write
// "return Fail(...)".
HRESULT CWavFile::Fail(const std::string& strWhy) {
  m_strError = strWhy;
  m_strWarning.clear();
  m_vbImage.clear();
  m_format = WavFormat();
  m_ullFrames = 0;
  return E_FAIL;
}

HRESULT CWavFile::ParseFormat(const BYTE* pb, size_t cb) {
  // Byte offsets in the fmt body: 0 tag, 2 channels, 4 rate, 12 block align, 14 bits; the
  // extensible fields start at 16.
  if (cb < 16) return Fail("the fmt chunk has " + std::to_string(cb) + " bytes, fewer than 16");
  WORD wTag = Le16(pb);
  WavFormat format;
  format.wChannels = Le16(pb + 2);
  format.dwSampleRate = Le32(pb + 4);
  // Bytes 8 to 11 hold the byte rate, which follows from the rest and is not used.
  WORD wBlockAlign = Le16(pb + 12);
  format.wContainerBits = Le16(pb + 14);
  format.wValidBits = format.wContainerBits;
  if (wTag == kFormatExtensible) {
    // An extensible header needs 40 bytes and an extension size of at least 22, which covers valid
    // bits, channel mask and subformat.
    if (cb < 40 || Le16(pb + 16) < 22) return Fail("the extensible fmt chunk is shorter than 40 bytes");
    format.wValidBits = Le16(pb + 18);
    format.dwChannelMask = Le32(pb + 20);
    if (std::memcmp(pb + 24, kSubtypePcm, 16) != 0) return Fail("the extensible format's subformat is not PCM");
  } else if (wTag == kFormatIeeeFloat) {
    return Fail("floating-point samples are not supported (16, 24 or 32-bit integer PCM only)");
  } else if (wTag != kFormatPcm) {
    return Fail("format tag " + std::to_string(wTag) + " is not PCM");
  }
  if (format.wChannels == 0) return Fail("the format has no channels");
  if (format.wContainerBits != 16 && format.wContainerBits != 24 && format.wContainerBits != 32)
    return Fail(std::to_string(format.wContainerBits) + "-bit samples are not supported (16, 24 or 32 only)");
  // Valid bits may be fewer than the container bits, for example 20 valid bits in a 24-bit
  // container, but never zero or more.
  if (format.wValidBits == 0 || format.wValidBits > format.wContainerBits)
    return Fail("valid bits " + std::to_string(format.wValidBits) + " do not fit a " +
                std::to_string(format.wContainerBits) + "-bit sample");
  if (format.dwSampleRate == 0) return Fail("the sample rate is 0");
  // Example: 2 channels of 24-bit samples give 6 bytes per frame, and block align must be exactly
  // 6.
  DWORD dwFrameBytes = DWORD(format.wChannels) * format.wContainerBits / 8;
  if (wBlockAlign != dwFrameBytes)
    return Fail("block align " + std::to_string(wBlockAlign) + " is not channels × bytes per sample (" +
                std::to_string(dwFrameBytes) + ")");
  m_format = format;
  return S_OK;
}

HRESULT CWavFile::Parse(const BYTE* pbImage, size_t cbImage) {
  m_strError.clear();
  m_strWarning.clear();
  m_format = WavFormat();
  if (!pbImage || cbImage < 12) return Fail("the file is too short for a RIFF header");
  if (std::memcmp(pbImage, "RIFF", 4) != 0 || std::memcmp(pbImage + 8, "WAVE", 4) != 0)
    return Fail("not a RIFF/WAVE file (it starts with '" + ChunkIdText(pbImage) + "')");
  // The RIFF size counts the bytes after its first 8, so the end offset is 8 + size.
  ULONGLONG ullRiffEnd = 8 + ULONGLONG(Le32(pbImage + 4));
  if (ullRiffEnd < 12) return Fail("the RIFF size is too small");
  // A RIFF size past the end of the file is only taken with a data chunk that runs to
  // that end; the walk stops at the end of the file.
  std::string strRiffPastEnd;
  if (ullRiffEnd > cbImage) {
    strRiffPastEnd = "the RIFF size says " + std::to_string(ullRiffEnd) + " bytes, the file has " +
                     std::to_string(cbImage) + " (truncated?)";
    ullRiffEnd = cbImage;
  }

  bool bFormat = false;
  bool bData = false;
  bool bDataCut = false;
  size_t ibData = 0;
  ULONGLONG cbData = 0;
  ULONGLONG ib = 12;
  // The walk continues while a whole 8-byte chunk header fits before the end.
  while (ib + 8 <= ullRiffEnd) {
    const BYTE* pbChunk = pbImage + ib;
    ULONGLONG cbChunk = Le32(pbChunk + 4);
    ULONGLONG ibBody = ib + 8;
    std::string tag(reinterpret_cast<const char*>(pbChunk), 4);
    // Only the first data chunk may run past the end; it is cut to the bytes present, with a
    // warning, and any other overlong chunk fails the parse.
    if (cbChunk > ullRiffEnd - ibBody) {
      if (tag != "data" || bData)
        return Fail("chunk '" + ChunkIdText(pbChunk) + "' of " + std::to_string(cbChunk) + " bytes runs past the end of " +
                    (strRiffPastEnd.empty() ? "the RIFF data" : "the file"));
      m_strWarning = "the data chunk says " + std::to_string(cbChunk) + " bytes, the file holds " +
                     std::to_string(ullRiffEnd - ibBody) + " after its header; playing up to the end of the file";
      cbChunk = ullRiffEnd - ibBody;
      bDataCut = true;
    }
    if (tag == "fmt ") {
      if (bFormat) return Fail("the file has two fmt chunks");
      if (FAILED(ParseFormat(pbImage + ibBody, size_t(cbChunk)))) return E_FAIL;
      bFormat = true;
    } else if (tag == "data") {
      if (bData) return Fail("the file has two data chunks");
      bData = true;
      ibData = size_t(ibBody);
      cbData = cbChunk;
    }
    ib = ibBody + cbChunk + (cbChunk & 1);  // chunks are padded to even sizes
  }
  std::string strCut = strRiffPastEnd.empty() ? "" : "; " + strRiffPastEnd;
  if (!bFormat) return Fail("the file has no fmt chunk" + strCut);
  if (!bData) return Fail("the file has no data chunk" + strCut);
  // Warns when the RIFF size is larger than the file but no chunk was cut.
  if (!bDataCut && !strRiffPastEnd.empty()) m_strWarning = strRiffPastEnd + "; every chunk is complete";

  WavFormat format = m_format;
  // The whole image is copied, so the caller's buffer need not outlive this object.
  m_vbImage.assign(pbImage, pbImage + cbImage);
  m_ibData = ibData;
  // The frame count rounds down. Example: 1003 bytes of 2-channel 16-bit audio give 250 frames,
  // and the trailing bytes are never read.
  m_ullFrames = cbData / (ULONGLONG(format.wChannels) * format.wContainerBits / 8);
  return S_OK;
}

HRESULT CWavFile::Load(const char* pszPath) {
  std::vector<BYTE> vb;
  std::string strError;
  if (FAILED(ReadWholeFile(pszPath, kLoadLimit, &vb, &strError))) return Fail(strError);
  return Parse(vb.data(), vb.size());
}

LONG CWavFile::Sample(ULONGLONG ullFrame, UINT nChannel) const {
  // A frame or channel out of range reads as 0, which is silence.
  if (ullFrame >= m_ullFrames || nChannel >= m_format.wChannels) return 0;
  UINT nBytes = m_format.wContainerBits / 8;
  const BYTE* pb = m_vbImage.data() + m_ibData + (ullFrame * m_format.wChannels + nChannel) * nBytes;
  DWORD dw = 0;
  // Sample bytes go to the top of a 32-bit value, so every depth shares one full scale: the 16-bit
  // value 0x1234 becomes 0x12340000, and the sign bit of the top byte becomes the sign of the
  // LONG.
  for (UINT i = 0; i < nBytes; ++i) dw |= DWORD(pb[i]) << (8 * (4 - nBytes + i));
  return static_cast<LONG>(dw);
}

HRESULT BuildWavImage(const WavFormat& format, const BYTE* pbData, size_t cbData, std::vector<BYTE>* pvbImage) {
  WORD wBits = format.wContainerBits;
  // 8-bit data is accepted here although Parse rejects it. wValidBits of 0 means the whole
  // container is valid.
  if (!pvbImage || format.wChannels == 0 || format.dwSampleRate == 0 ||
      (wBits != 8 && wBits != 16 && wBits != 24 && wBits != 32) || format.wValidBits > wBits ||
      (cbData && !pbData))
    return E_INVALIDARG;
  DWORD dwFrameBytes = DWORD(format.wChannels) * wBits / 8;
  // The data must be whole frames, and the 80-byte margin keeps the RIFF size within 32 bits.
  if (cbData % dwFrameBytes != 0 || cbData > 0xFFFFFFFFull - 80) return E_INVALIDARG;
  WORD wValid = format.wValidBits ? format.wValidBits : wBits;
  // The extensible header is used for more than 2 channels, fewer valid bits than container bits,
  // samples over 16 bits, or a channel mask.
  bool bExtensible = format.wChannels > 2 || wValid != wBits || wBits > 16 || format.dwChannelMask != 0;
  DWORD cbFormat = bExtensible ? 40 : 16;
  DWORD cbPad = DWORD(cbData & 1);

  std::vector<BYTE>& vb = *pvbImage;
  vb.clear();
  vb.reserve(20 + cbFormat + 8 + cbData + cbPad);
  PutTag(vb, "RIFF");
  // RIFF size = "WAVE" (4) + fmt header (8) + fmt body + data header (8) + data + pad. Example: a
  // 16-byte fmt body and 1000 data bytes give 1036.
  Put32(vb, DWORD(4 + 8 + cbFormat + 8 + cbData + cbPad));
  PutTag(vb, "WAVE");
  PutTag(vb, "fmt ");
  Put32(vb, cbFormat);
  Put16(vb, bExtensible ? kFormatExtensible : kFormatPcm);
  Put16(vb, format.wChannels);
  Put32(vb, format.dwSampleRate);
  Put32(vb, dwFrameBytes * format.dwSampleRate);
  Put16(vb, WORD(dwFrameBytes));
  Put16(vb, wBits);
  if (bExtensible) {
    Put16(vb, 22);
    Put16(vb, wValid);
    Put32(vb, format.dwChannelMask);
    vb.insert(vb.end(), kSubtypePcm, kSubtypePcm + 16);
  }
  PutTag(vb, "data");
  Put32(vb, DWORD(cbData));
  vb.insert(vb.end(), pbData, pbData + cbData);
  if (cbPad) vb.push_back(0);
  return S_OK;
}

HRESULT WriteWavFile(const char* pszPath, const WavFormat& format, const BYTE* pbData, size_t cbData) {
  std::vector<BYTE> vb;
  HRESULT hr = BuildWavImage(format, pbData, cbData, &vb);
  if (FAILED(hr)) return hr;
  FILE* file = std::fopen(pszPath, "wb");
  if (!file) return E_FAIL;
  bool bWritten = std::fwrite(vb.data(), 1, vb.size(), file) == vb.size();
  // fclose always runs, and a failure to close also counts as a failed write.
  bWritten = std::fclose(file) == 0 && bWritten;
  return bWritten ? S_OK : E_FAIL;
}

std::string ChunkIdText(const BYTE* pbId) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    BYTE b = pbId[i];
    // Printable bytes appear as they are. Backslash, single quote and non-printable bytes appear
    // as \xNN, so a chunk id cannot break the quoted error text.
    if (b >= 0x20 && b < 0x7F && b != '\\' && b != '\'') {
      text += char(b);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02X", b);
      text += escaped;
    }
  }
  return text;
}

HRESULT ReadWholeFile(const char* pszPath, size_t cbLimit, std::vector<BYTE>* pvb, std::string* pstrError) {
  std::error_code error;
  // A directory gets its own message before fopen is tried.
  if (pszPath && std::filesystem::is_directory(pszPath, error)) {
    *pstrError = std::string(pszPath) + " is a directory, not a file";
    return E_FAIL;
  }
  FILE* file = pszPath ? std::fopen(pszPath, "rb") : nullptr;
  if (!file) {
    *pstrError = std::string("cannot open ") + (pszPath ? pszPath : "(no path)") + ": " + std::strerror(errno);
    return E_FAIL;
  }
  pvb->clear();
  BYTE buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    // The size is checked before inserting, so the vector never grows past cbLimit. The limit is
    // shown in MiB: 2 GiB prints as 2048 MiB.
    if (pvb->size() + n > cbLimit) {
      std::fclose(file);
      *pstrError = std::string(pszPath) + " is larger than " + std::to_string(cbLimit >> 20) + " MiB";
      return E_FAIL;
    }
    pvb->insert(pvb->end(), buffer, buffer + n);
  }
  // The loop also ends on a read error, so ferror tells a failed read apart from the end of the
  // file.
  bool bError = std::ferror(file) != 0;
  std::fclose(file);
  if (bError) {
    *pstrError = std::string("cannot read ") + pszPath;
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace t32host
