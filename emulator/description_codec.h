// The device description as bytes, so that the root folder can keep it: every process of
// the root folder builds its own instance of the device from what is stored there. The
// reader takes any bytes: anything that is not a complete description of this layout
// (cut short, a wrong tag, counts beyond what the bytes hold, limits exceeded) reads as
// no description at all.
#pragma once

#include <vector>

#include "emulator/device_description.h"

namespace t32emu {

std::vector<BYTE> EncodeDescription(const DeviceDescription& desc);
// False (and *pDesc untouched) for anything but a complete, well-formed description.
bool DecodeDescription(const BYTE* pb, size_t cb, DeviceDescription* pDesc);

}  // namespace t32emu
