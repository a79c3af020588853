// What a pin instance did on the device clock. The clock runs on whether or not a request
// is queued: a render pin with nothing queued plays silence (an underrun), a capture pin
// with nothing queued loses the frames that arrive (a loss). The log keeps, per instance,
// the data a render pin played from its requests, where the gaps were, and how far the
// clock moved while the pin ran. The silence of the gaps is made only when a recording
// is asked for: a fast clock beside a slow host would otherwise fill memory with it.
#pragma once

#include <vector>

#include "platform/win32.h"

namespace t32emu {

// A stretch the device spent without a request: ullFrame counts the instance's frames
// from its opening (for a render pin, also the frame's place in its recording).
struct StreamGap {
  ULONGLONG ullFrame;
  ULONGLONG ullFrames;
};

struct StreamCounters {
  ULONGLONG ullFrames = 0;          // frames the device clock moved through while the pin ran
  ULONGLONG ullUnderrunFrames = 0;  // render: silence played because no request was queued
  ULONG ulUnderruns = 0;            // render: separate stretches of such silence
  ULONGLONG ullLostFrames = 0;      // capture: frames that arrived with no request to take them
  ULONG ulLosses = 0;               // capture: separate stretches of lost frames
};

struct CStreamLog {
  bool bRender = true;
  WAVEFORMATEXTENSIBLE wfx;
  std::vector<BYTE> vbData;  // render: the frames played from requests, in order
  std::vector<StreamGap> vGaps;
  ULONGLONG ullFrames = 0;

  StreamCounters Counters() const;
  // Everything the render pin played: its data with the gaps' silence in place.
  std::vector<BYTE> DataWithGaps() const;
  // The data of the frame played as the instance's frame ullFrame; null for silence or a
  // frame not played yet.
  const BYTE* PlayedFrame(ULONGLONG ullFrame) const;
};

}  // namespace t32emu
