// The host's file readers: WAV images written and read back in each supported format, DSF
// block layouts, and files whose sizes lie or whose chunks are cut, which must be refused
// with a reason rather than read past their end; a WAV data chunk that runs past the end
// of the file is the one thing read up to that end, with a warning.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/t32host/dsf_file.h"
#include "tools/t32host/wav_file.h"

namespace {

using t32host::BuildWavImage;
using t32host::CDsfFile;
using t32host::ChunkIdText;
using t32host::CWavFile;
using t32host::WavFormat;

// A linear congruential generator stepped modulo 2^32 by unsigned wraparound, keeping only the top
// byte of each state because the low bits of such a generator repeat quickly. The same seed always
// yields the same bytes, so a failing case can be reproduced.
std::vector<BYTE> Noise(size_t cb, uint32_t uState) {
  std::vector<BYTE> vb(cb);
  for (BYTE& b : vb) {
    uState = uState * 1664525u + 1013904223u;
    b = BYTE(uState >> 24);
  }
  return vb;
}

// Writes dw little-endian into vb[ib..ib+3]. operator[] does no bounds checking, so the caller
// must already have sized vb to cover those four bytes.
void Put32(std::vector<BYTE>& vb, size_t ib, DWORD dw) {
  for (int i = 0; i < 4; ++i) vb[ib + i] = BYTE(dw >> (8 * i));
}
// The 16-bit little-endian counterpart of Put32, with the same sizing rule for vb[ib..ib+1].
void Put16(std::vector<BYTE>& vb, size_t ib, WORD w) {
  vb[ib] = BYTE(w);
  vb[ib + 1] = BYTE(w >> 8);
}

TEST(WavFile, WrittenImagesReadBackSampleForSample) {
  // Each case gives channels, container bits, valid bits and channel mask. The mask and a
  // valid-bit count below the container are what make BuildWavImage write the extensible header.
  struct Case {
    WORD wChannels, wBits, wValid;
    DWORD dwMask;
  } cases[] = {{1, 16, 16, 0}, {2, 16, 16, 0}, {2, 24, 24, 3}, {2, 32, 32, 0}, {6, 24, 20, 0x3F}, {2, 32, 24, 3}};
  for (const Case& c : cases) {
    WavFormat format;
    format.wChannels = c.wChannels;
    format.dwSampleRate = 48000;
    format.wContainerBits = c.wBits;
    format.wValidBits = c.wValid;
    format.dwChannelMask = c.dwMask;
    const size_t nFrames = 101;  // an odd count, so 24-bit mono data needs the pad byte
    // The seed mixes bits and channels, so most cases read back different noise.
    std::vector<BYTE> vbData = Noise(nFrames * c.wChannels * c.wBits / 8, c.wBits + c.wChannels);
    std::vector<BYTE> vbImage;
    ASSERT_EQ(BuildWavImage(format, vbData.data(), vbData.size(), &vbImage), S_OK);
    CWavFile file;
    ASSERT_EQ(file.Parse(vbImage.data(), vbImage.size()), S_OK) << file.Error();
    SCOPED_TRACE(std::to_string(c.wChannels) + " channels, " + std::to_string(c.wBits) + " bits");
    EXPECT_EQ(file.Format().wChannels, c.wChannels);
    EXPECT_EQ(file.Format().dwSampleRate, 48000u);
    EXPECT_EQ(file.Format().wContainerBits, c.wBits);
    EXPECT_EQ(file.Format().wValidBits, c.wValid);
    EXPECT_EQ(file.Format().dwChannelMask, c.dwMask);
    // Frames are the data bytes divided by the block align. For 6 channels of 24 bits that is 1818
    // / 18 = 101.
    ASSERT_EQ(file.FrameCount(), nFrames);
    UINT nBytes = c.wBits / 8;
    for (size_t f = 0; f < nFrames; ++f)
      for (UINT ch = 0; ch < c.wChannels; ++ch) {
        const BYTE* pb = &vbData[(f * c.wChannels + ch) * nBytes];
        DWORD expected = 0;
        // Sample returns each value left-justified in 32 bits. The file's little-endian bytes go
        // to the top of the word and the low bytes stay zero. For 24 bits, nBytes is 3 and bytes
        // 0, 1 and 2 land at shifts 8, 16 and 24; for 16 bits they land at shifts 16 and 24.
        for (UINT i = 0; i < nBytes; ++i) expected |= DWORD(pb[i]) << (8 * (4 - nBytes + i));
        ASSERT_EQ(DWORD(file.Sample(f, ch)), expected) << "frame " << f << " channel " << ch;
      }
    // An out-of-range frame or channel reads as 0 rather than past the data.
    EXPECT_EQ(file.Sample(nFrames, 0), 0);
    EXPECT_EQ(file.Sample(0, c.wChannels), 0);
  }
}

TEST(WavFile, UnknownChunksAreSkippedAndAPartialLastFrameLeftOut) {
  WavFormat format{2, 44100, 16, 16, 0};
  std::vector<BYTE> vbData = Noise(4 * 10, 7);
  std::vector<BYTE> vbImage;
  ASSERT_EQ(BuildWavImage(format, vbData.data(), vbData.size(), &vbImage), S_OK);
  // An odd-sized LIST chunk (with its pad byte) before fmt, and three stray data bytes.
  std::vector<BYTE> vbList = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  vbImage.insert(vbImage.begin() + 12, vbList.begin(), vbList.end());
  // The offset is computed before the stray bytes are appended. Data is the last chunk, so its
  // size field sits 4 bytes before the payload at the end of the image.
  size_t ibDataSize = vbImage.size() - vbData.size() - 4;
  // Three stray bytes and the pad byte that keeps the chunk even.
  vbImage.insert(vbImage.end(), {1, 2, 3, 0});
  // The data size becomes 40 + 3 = 43. At 4 bytes a frame that is 10 whole frames, and the 3
  // leftover bytes are dropped.
  Put32(vbImage, ibDataSize, DWORD(vbData.size() + 3));
  // The RIFF size counts everything after its own 8-byte id and size field.
  Put32(vbImage, 4, DWORD(vbImage.size() - 8));
  CWavFile file;
  ASSERT_EQ(file.Parse(vbImage.data(), vbImage.size()), S_OK) << file.Error();
  EXPECT_EQ(file.FrameCount(), 10u);
}

TEST(WavFile, MalformedFilesAreRefusedWithAReason) {
  WavFormat format{2, 48000, 24, 24, 0};
  std::vector<BYTE> vbData = Noise(6 * 20, 3);
  std::vector<BYTE> good;
  ASSERT_EQ(BuildWavImage(format, vbData.data(), vbData.size(), &good), S_OK);
  // The extensible header: fmt at 12 (40 bytes of body), data header at 60.
  ASSERT_EQ(good.size(), 68u + vbData.size());
  struct Case {
    const char* pszName;
    std::function<void(std::vector<BYTE>&)> fnBreak;
  } cases[] = {
      {"cut inside the headers", [](std::vector<BYTE>& vb) { vb.resize(30); }},
      {"too short for RIFF", [](std::vector<BYTE>& vb) { vb.resize(11); }},
      {"not RIFF", [](std::vector<BYTE>& vb) { vb[0] = 'X'; }},
      {"not WAVE", [](std::vector<BYTE>& vb) { vb[8] = 'X'; }},
      {"RIFF size too small", [](std::vector<BYTE>& vb) { Put32(vb, 4, 3); }},
      {"a chunk after data cut by the end of the file", [](std::vector<BYTE>& vb) {
         // The chunk after data claims 0xFFFF bytes but only two follow. With the RIFF size made
         // huge, only the end of the file bounds the parse.
         vb.insert(vb.end(), {'L', 'I', 'S', 'T', 0xFF, 0xFF, 0, 0, 'x', 'y'});
         Put32(vb, 4, 0xFFFFFFFF);
       }},
      {"no data chunk before the end of a file cut short", [](std::vector<BYTE>& vb) {
         // Cutting at 60 keeps RIFF and fmt whole but removes the data header. The huge RIFF size
         // means the search for data must stop at the end of the file.
         vb.resize(60);
         Put32(vb, 4, 0xFFFFFFFF);
       }},
      {"fmt size past the end", [](std::vector<BYTE>& vb) { Put32(vb, 16, 0x7FFFFFFF); }},
      {"no data chunk", [](std::vector<BYTE>& vb) { vb[60] = 'x'; }},
      {"no fmt chunk", [](std::vector<BYTE>& vb) { vb[12] = 'x'; }},
      {"fmt too short", [](std::vector<BYTE>& vb) { Put32(vb, 16, 14); }},
      {"extensible fmt too short", [](std::vector<BYTE>& vb) { Put32(vb, 16, 16); }},
      {"float samples", [](std::vector<BYTE>& vb) { Put16(vb, 20, 3); }},
      {"unknown tag", [](std::vector<BYTE>& vb) { Put16(vb, 20, 0x55); }},
      {"non-PCM subformat", [](std::vector<BYTE>& vb) { vb[44] = 3; }},
      {"no channels", [](std::vector<BYTE>& vb) { Put16(vb, 22, 0); }},
      {"rate 0", [](std::vector<BYTE>& vb) { Put32(vb, 24, 0); }},
      {"block align wrong", [](std::vector<BYTE>& vb) { Put16(vb, 32, 5); }},
      {"8-bit samples", [](std::vector<BYTE>& vb) { Put16(vb, 34, 8); }},
      {"valid bits above the container", [](std::vector<BYTE>& vb) { Put16(vb, 38, 25); }},
      {"valid bits 0", [](std::vector<BYTE>& vb) { Put16(vb, 38, 0); }},
      {"two fmt chunks", [](std::vector<BYTE>& vb) {
         // Copies the whole fmt chunk, its 8-byte header and 40-byte body, and inserts it before
         // data. The RIFF size is then corrected, so the duplicate is the only fault.
         std::vector<BYTE> fmt(vb.begin() + 12, vb.begin() + 60);
         vb.insert(vb.begin() + 60, fmt.begin(), fmt.end());
         Put32(vb, 4, DWORD(vb.size() - 8));
       }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of the good image, so each breaks exactly one thing.
    std::vector<BYTE> vb = good;
    c.fnBreak(vb);
    CWavFile file;
    EXPECT_EQ(file.Parse(vb.data(), vb.size()), E_FAIL) << c.pszName;
    EXPECT_FALSE(file.Error().empty()) << c.pszName;
    // A refused parse leaves no frames and no readable samples behind.
    EXPECT_EQ(file.FrameCount(), 0u) << c.pszName;
    EXPECT_EQ(file.Sample(0, 0), 0) << c.pszName;
  }
  CWavFile file;
  // A null buffer with a nonzero size is refused rather than dereferenced.
  EXPECT_EQ(file.Parse(nullptr, 100), E_FAIL);
  EXPECT_EQ(file.Load("/nonexistent/t32host.wav"), E_FAIL);
  // A failed Load names the path in its message.
  EXPECT_NE(file.Error().find("/nonexistent/t32host.wav"), std::string::npos);
}

TEST(WavFile, DataRunningPastTheEndOfTheFilePlaysUpToThatEndWithAWarning) {
  WavFormat format{2, 48000, 24, 24, 0};
  std::vector<BYTE> vbData = Noise(6 * 20, 5);
  std::vector<BYTE> good;
  ASSERT_EQ(BuildWavImage(format, vbData.data(), vbData.size(), &good), S_OK);
  // The untouched image is the reference: it parses with no warning, and the changed images must
  // match its samples.
  CWavFile check;
  ASSERT_EQ(check.Parse(good.data(), good.size()), S_OK);
  EXPECT_EQ(check.Warning(), "");
  struct Case {
    const char* pszName;
    std::function<void(std::vector<BYTE>&)> fnChange;
    ULONGLONG ullFrames;
  } cases[] = {
      {"sizes as a pipe writes them", [](std::vector<BYTE>& vb) { Put32(vb, 4, 0xFFFFFFFF); Put32(vb, 64, 0xFFFFFFFF); }, 20},
      {"cut in the middle of a frame", [](std::vector<BYTE>& vb) { vb.resize(vb.size() - 4); }, 19},
      {"data size past the end, RIFF size right", [](std::vector<BYTE>& vb) { Put32(vb, 64, 0xFFFFFFF0); }, 20},
      {"RIFF size past the end, every chunk whole", [](std::vector<BYTE>& vb) { Put32(vb, 4, 0xFFFFFFFF); }, 20},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> vb = good;
    c.fnChange(vb);
    CWavFile file;
    // Each change still parses but must raise a warning, and the frames kept must match the
    // reference sample for sample.
    ASSERT_EQ(file.Parse(vb.data(), vb.size()), S_OK) << c.pszName << ": " << file.Error();
    EXPECT_NE(file.Warning(), "") << c.pszName;
    ASSERT_EQ(file.FrameCount(), c.ullFrames) << c.pszName;
    for (ULONGLONG f = 0; f < c.ullFrames; ++f)
      for (UINT ch = 0; ch < 2; ++ch) ASSERT_EQ(file.Sample(f, ch), check.Sample(f, ch)) << c.pszName << " frame " << f;
  }
}

TEST(WavFile, ChunkIdsInMessagesAreEscaped) {
  struct Case {
    BYTE id[4];
    const char* pszText;
  } cases[] = {
      {{'f', 'm', 't', ' '}, "fmt "},
      {{0x1B, '[', '2', 'J'}, "\\x1B[2J"},
      {{0x00, 0xFF, '\\', '\''}, "\\x00\\xFF\\x5C\\x27"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChunkIdText(c.id), c.pszText);

  // In a refusal: an unknown chunk that runs past the end, named without its control bytes.
  WavFormat format{1, 48000, 16, 16, 0};
  std::vector<BYTE> vbData = Noise(20, 1), vb;
  ASSERT_EQ(BuildWavImage(format, vbData.data(), vbData.size(), &vb), S_OK);
  // Inserts only an 8-byte header at 12, with an id of escape and bell bytes and a 0xFFFF size but
  // no body. The RIFF size is then fixed, so the refusal comes from this chunk running past the
  // end.
  vb.insert(vb.begin() + 12, {0x1B, ']', '0', 0x07, 0xFF, 0xFF, 0, 0});
  Put32(vb, 4, DWORD(vb.size() - 8));
  CWavFile file;
  ASSERT_EQ(file.Parse(vb.data(), vb.size()), E_FAIL);
  EXPECT_NE(file.Error().find("'\\x1B]0\\x07'"), std::string::npos) << file.Error();
  // The cast to BYTE keeps bytes above 0x7F from reading as negative chars. Together with the
  // escaping, this means no control byte in a file can reach the terminal through a message.
  for (char ch : file.Error()) EXPECT_GE(BYTE(ch), 0x20) << file.Error();
}

TEST(FileReaders, ADirectoryIsNotAFile) {
  // mkdtemp replaces the X's to create a fresh directory, which rmdir removes at the end because
  // nothing is put in it.
  char folder[] = "/tmp/t32host-files-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  CWavFile wav;
  EXPECT_EQ(wav.Load(folder), E_FAIL);
  EXPECT_NE(wav.Error().find("not a file"), std::string::npos) << wav.Error();
  CDsfFile dsf;
  EXPECT_EQ(dsf.Load(folder), E_FAIL);
  EXPECT_NE(dsf.Error().find("not a file"), std::string::npos) << dsf.Error();
  rmdir(folder);
}

TEST(WavFile, FormatsThatCannotBeWrittenAreRefused) {
  std::vector<BYTE> vb;
  BYTE data[6] = {};
  // Refused in turn: zero channels, a 20-bit container, 6 bytes that are one and a half 4-byte
  // frames, and a null pointer with a nonzero size.
  EXPECT_EQ(BuildWavImage(WavFormat{0, 48000, 16, 16, 0}, data, 0, &vb), E_INVALIDARG);
  EXPECT_EQ(BuildWavImage(WavFormat{2, 48000, 20, 20, 0}, data, 0, &vb), E_INVALIDARG);
  EXPECT_EQ(BuildWavImage(WavFormat{2, 48000, 16, 16, 0}, data, 6, &vb), E_INVALIDARG);  // not whole frames
  EXPECT_EQ(BuildWavImage(WavFormat{2, 48000, 16, 16, 0}, nullptr, 4, &vb), E_INVALIDARG);
}

// A DSF image: 'samples' one-bit samples per channel, channel c's byte i being
// Pattern(c, i) in the file's bit order.
BYTE Pattern(DWORD c, size_t i) { return BYTE(i * 7 + c * 91 + (i >> 8)); }

// Lays out the DSD chunk (28 bytes at 0), the fmt chunk (52 bytes at 28), the data header (12
// bytes at 80) and the payload at 92. ullBlocksPerChannel comes from the caller and need not match
// the sample count, which lets the tests build inconsistent images.
std::vector<BYTE> DsfImage(DWORD dwChannels, DWORD dwType, DWORD dwBits, ULONGLONG ullSamples, DWORD dwBlock,
                           ULONGLONG ullBlocksPerChannel) {
  std::vector<BYTE> vb(28 + 52 + 12 + dwChannels * dwBlock * ullBlocksPerChannel, 0);
  // DSF sizes and counts are 64-bit little-endian, written as two 32-bit halves.
  auto put64 = [&](size_t ib, ULONGLONG v) {
    Put32(vb, ib, DWORD(v));
    Put32(vb, ib + 4, DWORD(v >> 32));
  };
  std::memcpy(&vb[0], "DSD ", 4);
  put64(4, 28);
  put64(12, vb.size());
  std::memcpy(&vb[28], "fmt ", 4);
  put64(32, 52);
  Put32(vb, 40, 1);
  Put32(vb, 44, 0);
  Put32(vb, 48, dwType);
  Put32(vb, 52, dwChannels);
  // The rate is fixed at 2822400 Hz; the malformed-file test checks that other rates are refused.
  Put32(vb, 56, 2822400);
  Put32(vb, 60, dwBits);
  put64(64, ullSamples);
  Put32(vb, 72, dwBlock);
  std::memcpy(&vb[80], "data", 4);
  put64(84, 12 + ULONGLONG(dwChannels) * dwBlock * ullBlocksPerChannel);
  // One-bit samples rounded up to whole bytes per channel.
  size_t cbPerChannel = size_t((ullSamples + 7) / 8);
  for (DWORD c = 0; c < dwChannels; ++c)
    for (size_t i = 0; i < cbPerChannel; ++i)
      vb[92 + ((i / dwBlock) * dwChannels + c) * dwBlock + i % dwBlock] = Pattern(c, i);
  return vb;
}

// Mirrors the bit order, moving bit i to bit 7 - i: 0x01 becomes 0x80 and 0x06 becomes 0x60.
BYTE Reverse(BYTE b) {
  BYTE r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) r |= BYTE(0x80 >> i);
  return r;
}

TEST(DsfFile, BlocksAreDeinterleavedAndOneBitSamplesTurnedMostSignificantFirst) {
  struct Case {
    DWORD dwChannels, dwType, dwBits;
    ULONGLONG ullSamples;
    DWORD dwBlock;
  } cases[] = {
      {2, 2, 1, 4096 * 8 * 2 + 8 * 5 + 3, 4096},  // three blocks per channel, the last padded, a partial byte
      {1, 1, 1, 800, 4096},
      {2, 2, 8, 4096 * 8 + 64, 4096},  // MSB-first bytes are taken as they are
      {6, 7, 1, 8 * 300, 4096},
  };
  for (const Case& c : cases) {
    ULONGLONG cbPerChannel = (c.ullSamples + 7) / 8;
    // Blocks are rounded up: (8198 + 4095) / 4096 = 3.
    ULONGLONG ullBlocks = (cbPerChannel + c.dwBlock - 1) / c.dwBlock;
    std::vector<BYTE> vb = DsfImage(c.dwChannels, c.dwType, c.dwBits, c.ullSamples, c.dwBlock, ullBlocks);
    CDsfFile file;
    ASSERT_EQ(file.Parse(vb.data(), vb.size()), S_OK) << file.Error();
    EXPECT_EQ(file.Info().dwChannels, c.dwChannels);
    EXPECT_EQ(file.Info().dwSampleRate, 2822400u);
    EXPECT_EQ(file.Info().ullSamples, c.ullSamples);
    for (DWORD ch = 0; ch < c.dwChannels; ++ch) {
      const std::vector<BYTE>& v = file.Channel(ch);
      ASSERT_EQ(v.size(), cbPerChannel);
      for (size_t i = 0; i < v.size(); ++i) {
        // One-bit files hold LSB-first bytes, which the reader reverses. Eight-bit files are
        // already MSB-first and pass through unchanged.
        BYTE expected = c.dwBits == 1 ? Reverse(Pattern(ch, i)) : Pattern(ch, i);
        ASSERT_EQ(v[i], expected) << "channel " << ch << " byte " << i;
      }
    }
    // A channel past the last reads as empty.
    EXPECT_TRUE(file.Channel(c.dwChannels).empty());
  }
}

TEST(DsfFile, MalformedFilesAreRefusedWithAReason) {
  // Two channels of exactly one 4096-byte block each, 32768 samples. Any larger sample count is
  // more than the blocks hold.
  const std::vector<BYTE> good = DsfImage(2, 2, 1, 4096 * 8, 4096, 1);
  CDsfFile check;
  ASSERT_EQ(check.Parse(good.data(), good.size()), S_OK) << check.Error();
  auto put64 = [](std::vector<BYTE>& vb, size_t ib, ULONGLONG v) {
    Put32(vb, ib, DWORD(v));
    Put32(vb, ib + 4, DWORD(v >> 32));
  };
  struct Case {
    const char* pszName;
    std::function<void(std::vector<BYTE>&)> fnBreak;
  } cases[] = {
      {"truncated file", [](std::vector<BYTE>& vb) { vb.resize(vb.size() - 1); }},
      {"cut in the headers", [](std::vector<BYTE>& vb) { vb.resize(60); }},
      {"not DSF", [](std::vector<BYTE>& vb) { vb[0] = 'X'; }},
      {"DSD chunk size", [&](std::vector<BYTE>& vb) { put64(vb, 4, 29); }},
      {"file size too small", [&](std::vector<BYTE>& vb) { put64(vb, 12, 20); }},
      {"fmt missing", [](std::vector<BYTE>& vb) { vb[28] = 'x'; }},
      {"fmt size short", [&](std::vector<BYTE>& vb) { put64(vb, 32, 40); }},
      {"fmt size huge", [&](std::vector<BYTE>& vb) { put64(vb, 32, ~0ull - 10); }},
      {"version", [](std::vector<BYTE>& vb) { Put32(vb, 40, 2); }},
      {"format id", [](std::vector<BYTE>& vb) { Put32(vb, 44, 1); }},
      {"channel type against count", [](std::vector<BYTE>& vb) { Put32(vb, 48, 1); }},
      {"channel type unknown", [](std::vector<BYTE>& vb) { Put32(vb, 48, 8); }},
      {"no channels", [](std::vector<BYTE>& vb) { Put32(vb, 52, 0); }},
      {"rate", [](std::vector<BYTE>& vb) { Put32(vb, 56, 48000); }},
      {"bits per sample", [](std::vector<BYTE>& vb) { Put32(vb, 60, 4); }},
      {"more samples than blocks", [&](std::vector<BYTE>& vb) { put64(vb, 64, 4096 * 8 + 1); }},
      {"a sample count that would overflow", [&](std::vector<BYTE>& vb) { put64(vb, 64, ~0ull); }},
      {"block size 0", [](std::vector<BYTE>& vb) { Put32(vb, 72, 0); }},
      {"block size huge", [](std::vector<BYTE>& vb) { Put32(vb, 72, 0x7FFFFFFF); }},
      {"block size 2048 (the data laid out in 2048-byte blocks)",
       [](std::vector<BYTE>& vb) { vb = DsfImage(2, 2, 1, 4096 * 8, 2048, 2); }},
      {"not DSF, with control bytes", [](std::vector<BYTE>& vb) { std::memcpy(&vb[0], "\x1b[2J", 4); }},
      {"data missing", [](std::vector<BYTE>& vb) { vb[80] = 'x'; }},
      {"data size past the end", [&](std::vector<BYTE>& vb) { put64(vb, 84, 13 + 2 * 4096); }},
      {"data size below its header", [&](std::vector<BYTE>& vb) { put64(vb, 84, 11); }},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> vb = good;
    c.fnBreak(vb);
    CDsfFile file;
    EXPECT_EQ(file.Parse(vb.data(), vb.size()), E_FAIL) << c.pszName;
    EXPECT_FALSE(file.Error().empty()) << c.pszName;
    // A refused parse leaves no channel data behind.
    EXPECT_TRUE(file.Channel(0).empty()) << c.pszName;
    for (char ch : file.Error()) EXPECT_GE(BYTE(ch), 0x20) << c.pszName << ": " << file.Error();
  }
}

}  // namespace
