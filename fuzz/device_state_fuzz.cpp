// Feeds arbitrary bytes to the readers of the root folder's device state and of a device
// description, as a damaged or hostile "device/state" file would: they must read it or
// refuse it, never read outside it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "emulator/description_codec.h"
#include "emulator/device_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData) {
  std::vector<t32emu::StoredDevice> vDevices;
  if (t32emu::DecodeStoredDevices(pData, cbData, &vDevices)) {
    t32emu::DeviceDescription desc;
    for (const auto& device : vDevices) device.Description(&desc);
  }
  t32emu::DeviceDescription desc;
  if (t32emu::DecodeDescription(pData, cbData, &desc)) {
    // What decodes encodes to the same bytes.
    std::vector<BYTE> vb = t32emu::EncodeDescription(desc);
    if (vb.size() != cbData || !std::equal(vb.begin(), vb.end(), pData)) __builtin_trap();
  }
  return 0;
}
