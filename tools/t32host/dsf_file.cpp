// The published DSF layout, all numbers little-endian:
//   "DSD " chunk: id, chunk size (8 bytes, 28), total file size (8), metadata offset (8);
//   "fmt " chunk: id, chunk size (8, 52), format version (4, 1), format id (4, 0 = raw
//     DSD), channel type (4), channel count (4), sampling frequency (4), bits per sample
//     (4, 1 or 8), sample count per channel (8), block size per channel (4, 4096),
//     reserved (4);
//   "data" chunk: id, chunk size (8, 12 + data bytes), then the blocks: channel 0's first
//     block, channel 1's first block, ..., channel 0's second block, and so on.
#include "tools/t32host/dsf_file.h"

#include <algorithm>
#include <cstring>

#include "tools/t32host/wav_file.h"

namespace t32host {
namespace {

// The fixed chunk sizes; their sum, 92 bytes, is the shortest image Parse looks at, so each header
// field it reads lies inside the buffer.
constexpr ULONGLONG kDsdChunkSize = 28;
constexpr ULONGLONG kFmtChunkSize = 52;
constexpr ULONGLONG kDataHeaderSize = 12;
constexpr DWORD kBlockSize = 4096;
constexpr size_t kLoadLimit = size_t(2) << 30;

DWORD Le32(const BYTE* pb) { return DWORD(pb[0]) | DWORD(pb[1]) << 8 | DWORD(pb[2]) << 16 | DWORD(pb[3]) << 24; }
ULONGLONG Le64(const BYTE* pb) { return ULONGLONG(Le32(pb)) | ULONGLONG(Le32(pb + 4)) << 32; }

// Reverses the bit order by swapping nibbles, then bit pairs, then single bits: 0x01 becomes 0x80,
// 0x0B becomes 0xD0.
BYTE Reversed(BYTE b) {
  b = BYTE((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = BYTE((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return BYTE((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Channels each channel type stands for.
DWORD ChannelsOfType(DWORD dwType) {
  static const DWORD kChannels[] = {0, 1, 2, 3, 4, 4, 5, 6};
  // Indexed by channel type; types past the table give 0, which never equals the nonzero channel
  // count Parse requires, so such files are refused.
  return dwType < 8 ? kChannels[dwType] : 0;
}

}  // namespace

// Also clears the info and channels, so a failed parse never leaves part of a file readable.
HRESULT CDsfFile::Fail(const std::string& strWhy) {
  m_strError = strWhy;
  m_info = DsfInfo();
  m_vvbChannels.clear();
  return E_FAIL;
}

HRESULT CDsfFile::Parse(const BYTE* pbImage, size_t cbImage) {
  // Starts empty so a reused object keeps nothing of an earlier file, even when this one fails.
  m_strError.clear();
  m_info = DsfInfo();
  m_vvbChannels.clear();
  if (!pbImage || cbImage < kDsdChunkSize + kFmtChunkSize + kDataHeaderSize)
    return Fail("the file is too short for the DSF headers");
  if (std::memcmp(pbImage, "DSD ", 4) != 0)
    return Fail("not a DSF file (it starts with '" + ChunkIdText(pbImage) + "')");
  if (Le64(pbImage + 4) != kDsdChunkSize) return Fail("the DSD chunk's size is not 28");
  ULONGLONG ullTotal = Le64(pbImage + 12);
  // Bytes after the header's total size are tolerated; only a total larger than the image is
  // refused.
  if (ullTotal > cbImage)
    return Fail("the header says " + std::to_string(ullTotal) + " bytes, the file has " + std::to_string(cbImage) +
                " (truncated?)");
  if (ullTotal < kDsdChunkSize + kFmtChunkSize + kDataHeaderSize)
    return Fail("the header's file size " + std::to_string(ullTotal) + " is too small for the DSF headers");

  const BYTE* pbFmt = pbImage + kDsdChunkSize;
  if (std::memcmp(pbFmt, "fmt ", 4) != 0)
    return Fail("the fmt chunk does not follow the DSD chunk (found '" + ChunkIdText(pbFmt) + "')");
  ULONGLONG ullFmtSize = Le64(pbFmt + 4);
  // The fmt chunk may exceed 52 bytes but must leave room for the 12-byte data header; ullTotal is
  // at least 92, so the subtraction cannot wrap.
  if (ullFmtSize < kFmtChunkSize || ullFmtSize > ullTotal - kDsdChunkSize - kDataHeaderSize)
    return Fail("the fmt chunk's size " + std::to_string(ullFmtSize) + " is wrong");
  DsfInfo info;
  DWORD dwVersion = Le32(pbFmt + 12);
  DWORD dwFormatId = Le32(pbFmt + 16);
  info.dwChannelType = Le32(pbFmt + 20);
  info.dwChannels = Le32(pbFmt + 24);
  info.dwSampleRate = Le32(pbFmt + 28);
  info.dwBitsPerSample = Le32(pbFmt + 32);
  info.ullSamples = Le64(pbFmt + 36);
  info.dwBlockSize = Le32(pbFmt + 44);
  if (dwVersion != 1) return Fail("format version " + std::to_string(dwVersion) + " is not 1");
  if (dwFormatId != 0) return Fail("format id " + std::to_string(dwFormatId) + " is not raw DSD");
  if (info.dwChannels == 0 || ChannelsOfType(info.dwChannelType) != info.dwChannels)
    return Fail("channel type " + std::to_string(info.dwChannelType) + " does not go with " +
                std::to_string(info.dwChannels) + " channels");
  // Only divisibility by 44100 is checked; 2822400 is 64 × 44100.
  if (info.dwSampleRate == 0 || info.dwSampleRate % 44100 != 0)
    return Fail("sampling frequency " + std::to_string(info.dwSampleRate) + " is not a DSD rate");
  if (info.dwBitsPerSample != 1 && info.dwBitsPerSample != 8)
    return Fail("bits per sample " + std::to_string(info.dwBitsPerSample) + " is neither 1 nor 8");
  if (info.dwBlockSize != kBlockSize)
    return Fail("block size " + std::to_string(info.dwBlockSize) + " is not 4096, the block size of DSF files");

  ULONGLONG ibData = kDsdChunkSize + ullFmtSize;
  const BYTE* pbData = pbImage + ibData;
  if (std::memcmp(pbData, "data", 4) != 0)
    return Fail("the data chunk does not follow the fmt chunk (found '" + ChunkIdText(pbData) + "')");
  ULONGLONG ullDataSize = Le64(pbData + 4);
  if (ullDataSize < kDataHeaderSize || ullDataSize > ullTotal - ibData)
    return Fail("the data chunk's size " + std::to_string(ullDataSize) + " runs past the end of the file");
  ULONGLONG cbBlocks = ullDataSize - kDataHeaderSize;

  // Every channel needs whole blocks for its samples; check before multiplying, so a
  // sample count that lies cannot overflow.
  ULONGLONG cbPerChannel = info.ullSamples / 8 + (info.ullSamples % 8 ? 1 : 0);
  // Samples round up to whole bytes and bytes to whole blocks: 10000 samples need 1250 bytes, one
  // block, so a stereo file needs 8192 bytes of blocks. Checking this first bounds every offset
  // read below.
  ULONGLONG ullBlocks = cbPerChannel / info.dwBlockSize + (cbPerChannel % info.dwBlockSize ? 1 : 0);
  ULONGLONG ullBlocksInData = cbBlocks / info.dwBlockSize / info.dwChannels;
  if (ullBlocks > ullBlocksInData)
    return Fail(std::to_string(info.ullSamples) + " samples per channel need " + std::to_string(ullBlocks) +
                " blocks per channel; the data chunk holds " + std::to_string(ullBlocksInData));

  BYTE abMap[256];
  // A 256-entry table applied to every byte: bit-reversed for one-bit files, the identity for
  // eight-bit ones.
  for (int v = 0; v < 256; ++v) abMap[v] = info.dwBitsPerSample == 1 ? Reversed(BYTE(v)) : BYTE(v);
  m_vvbChannels.assign(info.dwChannels, std::vector<BYTE>(size_t(cbPerChannel)));
  const BYTE* pbBlocks = pbData + kDataHeaderSize;
  for (ULONGLONG ullBlock = 0; ullBlock < ullBlocks; ++ullBlock) {
    ULONGLONG ibOut = ullBlock * info.dwBlockSize;
    // Only the bytes a channel needs are taken from its last block, so the padding is dropped.
    size_t cbCopy = size_t(std::min<ULONGLONG>(info.dwBlockSize, cbPerChannel - ibOut));
    for (DWORD c = 0; c < info.dwChannels; ++c) {
      // For each block index the channels follow one another, so block b of channel c starts (b ×
      // channels + c) × 4096 bytes in.
      const BYTE* pbIn = pbBlocks + (ullBlock * info.dwChannels + c) * info.dwBlockSize;
      BYTE* pbOut = m_vvbChannels[c].data() + ibOut;
      for (size_t i = 0; i < cbCopy; ++i) pbOut[i] = abMap[pbIn[i]];
    }
  }
  m_info = info;
  return S_OK;
}

HRESULT CDsfFile::Load(const char* pszPath) {
  std::vector<BYTE> vb;
  std::string strError;
  // Parse copies the channels out, so the whole-file buffer can go when Load returns.
  if (FAILED(ReadWholeFile(pszPath, kLoadLimit, &vb, &strError))) return Fail(strError);
  return Parse(vb.data(), vb.size());
}

const std::vector<BYTE>& CDsfFile::Channel(UINT nChannel) const {
  // A static empty vector gives a valid reference for any channel out of range, including when
  // nothing is loaded.
  static const std::vector<BYTE> kEmpty;
  return nChannel < m_vvbChannels.size() ? m_vvbChannels[nChannel] : kEmpty;
}

}  // namespace t32host
