// The buffer size a host asks the driver for. ASIO's getBufferSize gives the sizes a driver
// takes: from the minimum to the maximum, in steps of the granularity (-1: the powers of
// two in that range; 0: one size, the minimum equalling the maximum). A size outside the
// range would be refused by createBuffers, or worse, taken and never run, so the host asks
// for the nearest end of the range instead. A size inside the range but off the steps is
// asked for as given (drivers describe their steps loosely: a 10 ms buffer at 44100 Hz,
// 441 frames, is not a step of 44 frames from 88); the note says so.
#pragma once

#include <string>

#include "platform/win32.h"

namespace t32host {

struct BufferSizeChoice {
  LONG lSize = 0;
  std::string strNote;  // what was changed or noticed, and why; empty when all is well
};

BufferSizeChoice ChooseBufferSize(LONG lRequested, LONG lMin, LONG lMax, LONG lGranularity);

}  // namespace t32host
