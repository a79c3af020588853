/*
 * Derives a pin log's counters, its recording with the gaps' silence in place, and single played
 * frames, all from the gap list and the data without gaps.
 */
#include "emulator/stream_log.h"

#include <algorithm>

namespace t32emu {

StreamCounters CStreamLog::Counters() const {
  StreamCounters counters;
  counters.ullFrames = ullFrames;
  ULONGLONG ullGapFrames = 0;
  for (const StreamGap& gap : vGaps) ullGapFrames += gap.ullFrames;
  // Render gaps count as underruns, and capture gaps as losses.
  if (bRender) {
    counters.ullUnderrunFrames = ullGapFrames;
    counters.ulUnderruns = (ULONG)vGaps.size();
  } else {
    counters.ullLostFrames = ullGapFrames;
    counters.ulLosses = (ULONG)vGaps.size();
  }
  return counters;
}

std::vector<BYTE> CStreamLog::DataWithGaps() const {
  const size_t cbFrame = wfx.Format.nBlockAlign;
  const BYTE bSilence = wfx.Format.wBitsPerSample == 8 ? 0x80 : 0;
  std::vector<BYTE> vb;
  size_t cbFrom = 0;
  ULONGLONG ullGapFrames = 0;  // of the gaps before the one at hand
  for (const StreamGap& gap : vGaps) {
    // gap.ullFrame counts the earlier gaps too, so their frames are subtracted to place it in
    // vbData. With 4-byte frames and gaps of 50 frames at 100 and 20 frames at 300, the copies
    // stop at bytes 400 and 1000.
    size_t cbTo = std::min(vbData.size(), (size_t)(gap.ullFrame - ullGapFrames) * cbFrame);
    vb.insert(vb.end(), vbData.begin() + cbFrom, vbData.begin() + cbTo);
    vb.insert(vb.end(), (size_t)gap.ullFrames * cbFrame, bSilence);
    cbFrom = cbTo;
    ullGapFrames += gap.ullFrames;
  }
  vb.insert(vb.end(), vbData.begin() + cbFrom, vbData.end());
  return vb;
}

const BYTE* CStreamLog::PlayedFrame(ULONGLONG ullFrame) const {
  ULONGLONG ullGapFrames = 0;
  for (const StreamGap& gap : vGaps) {
    // The walk stops at the first gap that starts after ullFrame, and a frame inside a gap gives
    // null.
    if (ullFrame < gap.ullFrame) break;
    if (ullFrame < gap.ullFrame + gap.ullFrames) return nullptr;
    ullGapFrames += gap.ullFrames;
  }
  const size_t cbFrame = wfx.Format.nBlockAlign;
  const size_t cbAt = (size_t)(ullFrame - ullGapFrames) * cbFrame;
  return cbAt + cbFrame <= vbData.size() ? vbData.data() + cbAt : nullptr;
}

}  // namespace t32emu
