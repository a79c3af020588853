/*
 * Builds the Ternix-32's description tree and the instance-ID strings for any description.
 * Ternix32Description assembles one filter from two StreamingPin results, each with its own list
 * from Ternix32Ranges. The variant without 32 bits copies that tree and replaces every pin's
 * ranges. The three ID functions format a fixed prefix from the USB or HID identity and append an
 * instance or serial string.
 */
#include "emulator/device_description.h"

#include <cstdio>

#include "common/device_table.h"
#include "common/rate_table.h"

namespace t32emu {

// Rate-major order: each rate of kRateTable yields three ranges (16, 24 and 32 bits) with equal
// minimum and maximum, so a table of n rates gives 3n ranges.
std::vector<RangeDescription> Ternix32Ranges(ULONG ulChannels) {
  std::vector<RangeDescription> vRanges;
  for (DWORD dwRate : t32::kRateTable) {
    for (ULONG ulBits : {16u, 24u, 32u}) {
      RangeDescription range;
      range.ulMaximumChannels = ulChannels;
      range.ulMinimumBits = range.ulMaximumBits = ulBits;
      range.ulMinimumRate = range.ulMaximumRate = dwRate;
      vRanges.push_back(range);
    }
  }
  return vRanges;
}

PinDescription StreamingPin(ULONG ulDataFlow, ULONG ulCommunication, std::vector<RangeDescription> vRanges) {
  PinDescription pin;
  pin.ulDataFlow = ulDataFlow;
  pin.ulCommunication = ulCommunication;
  // Zeroed first so the fields not set here, such as Flags, are answered as 0.
  KSPIN_INTERFACE iface;
  memset(&iface, 0, sizeof(iface));
  iface.Set = KSINTERFACESETID_Standard;
  iface.Id = KSINTERFACE_STANDARD_STREAMING;
  pin.vInterfaces.push_back(iface);
  KSPIN_MEDIUM medium;
  memset(&medium, 0, sizeof(medium));
  medium.Set = KSMEDIUMSETID_Standard;
  medium.Id = KSMEDIUM_TYPE_ANYINSTANCE;
  pin.vMediums.push_back(medium);
  pin.vRanges = std::move(vRanges);
  // Any flow other than KSPIN_DATAFLOW_IN counts as capture and gets the microphone category and
  // the name Recording.
  pin.guidCategory = ulDataFlow == KSPIN_DATAFLOW_IN ? KSNODETYPE_SPEAKER : KSNODETYPE_MICROPHONE;
  pin.strName = ulDataFlow == KSPIN_DATAFLOW_IN ? "Playback" : "Recording";
  return pin;
}

DeviceDescription Ternix32Description() {
  DeviceDescription desc;
  desc.wVendorId = t32::kDeviceTable[0].wVendorId;
  desc.wProductId = t32::kDeviceTable[0].wProductId;
  desc.bInterface = 0;
  desc.strFriendlyName = "Ternix-32";
  desc.strDeviceDesc = "USB Audio Device";

  FilterDescription filter;
  filter.strReference = "global";
  filter.vInterfaces = {{KSCATEGORY_AUDIO, SPINT_ACTIVE}, {KSCATEGORY_RENDER, SPINT_ACTIVE},
                        {KSCATEGORY_CAPTURE, SPINT_ACTIVE}};
  filter.strFriendlyName = "Ternix-32 Audio";
  filter.vPins.push_back(StreamingPin(KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_SINK, Ternix32Ranges()));
  filter.vPins.push_back(StreamingPin(KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_SINK, Ternix32Ranges()));
  filter.vNodes = {KSNODETYPE_VOLUME, KSNODETYPE_MUTE, KSNODETYPE_DAC, KSNODETYPE_ADC, KSNODETYPE_VOLUME};
  desc.vFilters.push_back(filter);
  desc.endpoints = Ternix32Endpoints(desc.wVendorId, desc.wProductId);
  return desc;
}

DeviceDescription Ternix32Without32BitsDescription() {
  DeviceDescription desc = Ternix32Description();
  for (FilterDescription& filter : desc.vFilters)
    for (PinDescription& pin : filter.vPins) {
      pin.vRanges.clear();
      // Two rates by two depths give four ranges per pin: 44100/16, 44100/24, 48000/16 and
      // 48000/24. Channels keep the default maximum of 2, and the format stays PCM.
      for (ULONG ulRate : {44100u, 48000u})
        for (ULONG ulBits : {16u, 24u}) {
          RangeDescription range;
          range.ulMinimumRate = range.ulMaximumRate = ulRate;
          range.ulMinimumBits = range.ulMaximumBits = ulBits;
          pin.vRanges.push_back(range);
        }
    }
  return desc;
}

std::string InstanceId(const DeviceDescription& desc) {
  // The fixed part is at most 28 characters, so 64 bytes always hold it. For example, vendor
  // 0x1234, product 0xABCD and interface 0 give USB\VID_1234&PID_ABCD&MI_00\, and the instance is
  // appended as a std::string of any length.
  char sz[64];
  snprintf(sz, sizeof(sz), "USB\\VID_%04X&PID_%04X&MI_%02X\\", desc.wVendorId, desc.wProductId, desc.bInterface);
  return sz + desc.strInstance;
}

std::string UsbDeviceInstanceId(const DeviceDescription& desc) {
  char sz[64];
  snprintf(sz, sizeof(sz), "USB\\VID_%04X&PID_%04X\\", desc.wVendorId, desc.wProductId);
  return sz + desc.strSerialNumber;
}

std::string HidInstanceId(const DeviceDescription& desc) {
  char sz[64];
  snprintf(sz, sizeof(sz), "HID\\VID_%04X&PID_%04X&MI_%02X\\", desc.wVendorId, desc.wProductId, desc.hid.bInterface);
  return sz + desc.hid.strInstance;
}

}  // namespace t32emu
