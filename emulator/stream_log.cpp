#include "emulator/stream_log.h"

#include <algorithm>

namespace t32emu {

StreamCounters CStreamLog::Counters() const {
  StreamCounters counters;
  counters.ullFrames = ullFrames;
  ULONGLONG ullGapFrames = 0;
  for (const StreamGap& gap : vGaps) ullGapFrames += gap.ullFrames;
  if (bRender) {
    counters.ullUnderrunFrames = ullGapFrames;
    counters.ulUnderruns = (ULONG)vGaps.size();
  } else {
    counters.ullLostFrames = ullGapFrames;
    counters.ulLosses = (ULONG)vGaps.size();
  }
  return counters;
}

std::vector<BYTE> CStreamLog::DataWithoutGaps() const {
  const size_t cbFrame = wfx.Format.nBlockAlign;
  std::vector<BYTE> vb;
  vb.reserve(vbData.size());
  size_t cbFrom = 0;
  for (const StreamGap& gap : vGaps) {
    size_t cbGap = (size_t)gap.ullFrame * cbFrame;
    if (cbGap > vbData.size()) break;  // recorded without data (recording switched off)
    vb.insert(vb.end(), vbData.begin() + cbFrom, vbData.begin() + cbGap);
    cbFrom = std::min(vbData.size(), cbGap + (size_t)gap.ullFrames * cbFrame);
  }
  if (cbFrom < vbData.size()) vb.insert(vb.end(), vbData.begin() + cbFrom, vbData.end());
  return vb;
}

}  // namespace t32emu
