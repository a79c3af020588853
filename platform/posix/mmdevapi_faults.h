// The stand-in's side of the faults tests switch on (mmdevapi_faults.cpp).
#pragma once

#include "mmdevapi.h"

namespace t32posix {
namespace mmdev {

// True for the one collection Item call that is to fail.
bool ItemFails();
// True while writes of this key are to fail.
bool PropertyWriteFails(REFPROPERTYKEY key);

}  // namespace mmdev
}  // namespace t32posix
