/*
 * Picks the buffer size to ask for and a note for the report: a range the driver leaves unusable
 * keeps the request, a request outside the range is clamped to its nearer end, and one inside but
 * off the steps is kept, with Steps naming the nearest step.
 */
#include "tools/t32host/buffer_size.h"

namespace t32host {
namespace {

std::string Frames(LONGLONG ll) { return std::to_string(ll) + " frames"; }

// The driver's steps in words, and the step nearest llSize (0 when it is on one).
std::string Steps(LONG lMin, LONG lMax, LONG lGranularity, LONGLONG llSize, LONGLONG* pllNearest) {
  *pllNearest = 0;
  // Granularity -1 walks the powers of two inside the range and keeps the closest, the smaller on
  // a tie: 300 in 64 to 2048 gives 256 (44 away, against 212 for 512).
  if (lGranularity == -1) {
    LONGLONG llBest = 0;
    for (LONGLONG ll = 1; ll <= lMax; ll *= 2) {
      if (ll < lMin) continue;
      if (!llBest || (ll > llSize ? ll - llSize : llSize - ll) < (llBest > llSize ? llBest - llSize : llSize - llBest))
        llBest = ll;
    }
    if (llBest != llSize) *pllNearest = llBest;
    return "powers of two";
  }
  if (lGranularity > 0) {
    LONGLONG llBelow = lMin + (llSize - lMin) / lGranularity * lGranularity;
    LONGLONG llAbove = llBelow + lGranularity;
    // Rounds down onto the grid from lMin, then takes the step above only if it is in range and
    // strictly closer: 441 in steps of 44 from 88 gives 440 and 484, so 440.
    LONGLONG llBest = (llAbove <= lMax && llAbove - llSize < llSize - llBelow) ? llAbove : llBelow;
    if (llBest != llSize) *pllNearest = llBest;
    return "steps of " + std::to_string(lGranularity) + " frames from " + Frames(lMin);
  }
  return "";
}

}  // namespace

BufferSizeChoice ChooseBufferSize(LONG lRequested, LONG lMin, LONG lMax, LONG lGranularity) {
  BufferSizeChoice choice;
  choice.lSize = lRequested;
  if (lMin <= 0 || lMax < lMin) {
    choice.strNote = "the driver gives no usable range of buffer sizes (minimum " + std::to_string(lMin) +
                     ", maximum " + std::to_string(lMax) + "); asking for " + Frames(lRequested) + " as given";
    return choice;
  }
  std::string strRange = lMin == lMax ? Frames(lMin) + " only" : Frames(lMin) + " to " + Frames(lMax);
  if (lRequested < lMin || lRequested > lMax) {
    choice.lSize = lRequested < lMin ? lMin : lMax;
    choice.strNote = Frames(lRequested) + " is " +
                     (lRequested < lMin ? "below the smallest" : "above the largest") +
                     " buffer the driver takes (" + strRange + "); using " + Frames(choice.lSize);
    return choice;
  }
  LONGLONG llNearest = 0;
  std::string strSteps = Steps(lMin, lMax, lGranularity, lRequested, &llNearest);
  if (llNearest)
    choice.strNote = Frames(lRequested) + " is not one of the driver's " + strSteps + " (the nearest is " +
                     Frames(llNearest) + "); asking for it as given";
  return choice;
}

}  // namespace t32host
