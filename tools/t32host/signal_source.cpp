/*
 * Implements the sources the host plays from. PCM sources compute one left-justified 32-bit sample
 * per frame and channel, and CPcmSource::Render stores it in the buffer's sample type, with
 * silence past the end; the sine computes its samples, the WAV source reads them from a shared
 * file, and the DSD source copies stored bytes straight into the buffer. ChannelMapNote words the
 * channel-to-output mapping that Sample and Render apply.
 */
#include "tools/t32host/signal_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/t32host/sample_format.h"

namespace t32host {

void CPcmSource::Render(ULONGLONG ullFrame, LONG nFrames, UINT nChannel, ASIOSampleType type, void* pBuffer) const {
  UINT nBytes = PcmSampleBytes(type);
  // A type for which PcmSampleBytes gives 0 leaves the buffer untouched; otherwise samples are
  // written back to back, one channel per buffer.
  if (!nBytes || nFrames <= 0 || !pBuffer) return;
  BYTE* pb = static_cast<BYTE*>(pBuffer);
  ULONGLONG ullEnd = FrameCount();
  for (LONG i = 0; i < nFrames; ++i, pb += nBytes) {
    ULONGLONG ullAt = ullFrame + ULONGLONG(i);
    StorePcmSample(ullAt < ullEnd ? Sample(ullAt, nChannel) : 0, type, pb);
  }
}

// The amplitude is full scale times the level as a ratio: -6 dBFS gives about 0.501 × 2147483647;
// a level above 0 dB is capped at full scale.
CSineSource::CSineSource(DWORD dwRate, double dFrequency, double dLevelDb, ULONGLONG ullFrames)
    : m_dwRate(dwRate),
      m_dFrequency(dFrequency),
      m_dLevelDb(dLevelDb),
      m_dAmplitude(2147483647.0 * std::pow(10.0, dLevelDb / 20.0)),
      m_ullFrames(ullFrames) {
  if (m_dAmplitude > 2147483647.0) m_dAmplitude = 2147483647.0;
}

std::string CSineSource::Describe() const {
  char text[128];
  std::snprintf(text, sizeof(text), "sine %.0f Hz left, %.0f Hz right, %.1f dBFS", m_dFrequency, m_dFrequency * 1.5,
                m_dLevelDb);
  return text;
}

LONG CSineSource::Sample(ULONGLONG ullFrame, UINT nChannel) const {
  const double kTwoPi = 6.283185307179586;
  double dFrequency = nChannel % 2 ? m_dFrequency * 1.5 : m_dFrequency;
  // Only the fraction of a cycle is kept, so the sine's argument stays small on long runs: 1000 Hz
  // at 48000 Hz, frame 12 is 0.25 cycles, the positive peak.
  double dCycles = std::fmod(double(ullFrame) * dFrequency / m_dwRate, 1.0);
  return static_cast<LONG>(std::lround(m_dAmplitude * std::sin(kTwoPi * dCycles)));
}

CWavSource::CWavSource(std::shared_ptr<const CWavFile> pFile, std::string strName)
    : m_pFile(std::move(pFile)), m_strName(std::move(strName)) {}

std::string CWavSource::Describe() const {
  const WavFormat& f = m_pFile->Format();
  char text[96];
  std::snprintf(text, sizeof(text), " (%u channel%s, %u Hz, %u bits, %.1f s)", f.wChannels,
                f.wChannels == 1 ? "" : "s", f.dwSampleRate, f.wValidBits, double(m_pFile->FrameCount()) / f.dwSampleRate);
  return m_strName + text;
}

LONG CWavSource::Sample(ULONGLONG ullFrame, UINT nChannel) const {
  UINT nChannels = m_pFile->Format().wChannels;
  // Outputs beyond the file's channels read channel 0.
  return m_pFile->Sample(ullFrame, nChannel < nChannels ? nChannel : 0);
}

CDsdSource::CDsdSource(std::vector<std::vector<BYTE>> vvbChannels, ULONGLONG ullSamples, DWORD dwRate,
                       std::string strDescription)
    : m_vvbChannels(std::move(vvbChannels)),
      m_ullSamples(ullSamples),
      m_dwRate(dwRate),
      m_strDescription(std::move(strDescription)) {}

void CDsdSource::Render(ULONGLONG ullFrame, LONG nFrames, UINT nChannel, ASIOSampleType type, void* pBuffer) const {
  if (!IsDsdSampleType(type) || nFrames <= 0 || !pBuffer) return;
  BYTE* pb = static_cast<BYTE*>(pBuffer);
  size_t cb = size_t(nFrames) / 8;
  // Silence is laid down first, so bytes past the data, or a source with no channels, still fill
  // the buffer; frame 16384 with 4096 frames covers bytes 2048 to 2559 of the channel.
  std::memset(pb, kDsdSilence, cb);
  if (m_vvbChannels.empty()) return;
  const std::vector<BYTE>& vb = m_vvbChannels[nChannel < m_vvbChannels.size() ? nChannel : 0];
  ULONGLONG ibStart = ullFrame / 8;
  if (ibStart >= vb.size()) return;
  size_t cbCopy = size_t(std::min<ULONGLONG>(cb, vb.size() - ibStart));
  std::memcpy(pb, vb.data() + ibStart, cbCopy);
}

std::string ChannelMapNote(UINT nSourceChannels, LONG nOutputs) {
  // Channels and outputs are counted from 1 in the text: six channels on two outputs give
  // "channels 3 to 6 are dropped", two channels on four outputs "outputs 3 to 4 repeat channel 1".
  if (nSourceChannels == 0 || nOutputs <= 0 || LONG(nSourceChannels) == nOutputs) return "";
  std::string strOutputs = std::to_string(nOutputs) + (nOutputs == 1 ? " output" : " outputs");
  auto range = [](const char* pszWhat, LONG lFirst, LONG lLast) {
    return lFirst == lLast ? std::string(pszWhat) + " " + std::to_string(lFirst)
                           : std::string(pszWhat) + "s " + std::to_string(lFirst) + " to " + std::to_string(lLast);
  };
  if (LONG(nSourceChannels) > nOutputs) {
    std::string strDropped = range("channel", nOutputs + 1, LONG(nSourceChannels));
    return "it has " + std::to_string(nSourceChannels) + " channels and the driver plays " + strOutputs + ": " +
           strDropped + (LONG(nSourceChannels) == nOutputs + 1 ? " is" : " are") + " dropped";
  }
  if (nSourceChannels == 1) return "it is mono: its one channel goes to " + (nOutputs == 2 ? std::string("both outputs") : "all " + strOutputs);
  std::string strRepeating = range("output", LONG(nSourceChannels) + 1, nOutputs);
  return "it has " + std::to_string(nSourceChannels) + " channels for " + strOutputs + ": " + strRepeating +
         (nOutputs == LONG(nSourceChannels) + 1 ? " repeats" : " repeat") + " channel 1";
}

}  // namespace t32host
