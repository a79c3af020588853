// The conversion of a whole stream on several threads, with the very bytes one converter
// would give over the same calls.
//
// The input is taken in blocks of whole calls. Worker threads run the converter's filters
// over blocks side by side, each with a fresh converter primed on the last calls before its
// block (the filters' history reaches less than 100 bytes back); one converter turns the
// blocks' values into samples in order, through its noise shaper for 16-bit output, and
// the samples are written in order. A reader thread keeps the next blocks coming.
#pragma once

#include <string>

namespace t32dsd2pcm {

// Converts everything from fdIn to fdOut in calls of nLength bytes (the last call takes
// what is left) at nBytes per sample, filtering on nWorkers threads. With one worker, or
// calls longer than 64 KB, one converter converts call after call on this thread. Returns
// false with a message for the user when reading or writing fails.
bool ConvertStream(int fdIn, int fdOut, int nLength, int nBytes, int nWorkers, std::string* pstrError);

}  // namespace t32dsd2pcm
