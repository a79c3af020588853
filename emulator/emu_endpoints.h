// The device's Windows audio endpoints, as its driver makes them: an adapter topology (the
// device's parts: pin and jack connectors, volume, mute, selector and the subunits between
// them) and the endpoints whose connectors lead into it, each with the properties Windows
// keeps for it. Publishing writes them to the root folder's registry, where the Core Audio
// stand-in serves them to every process of the root folder.
//
// The Ternix-32 has one render endpoint (speakers: volume and mute) and two capture
// endpoints (Line In with mute and volume, S/PDIF with mute) that share an input selector.
// Tests build variants from it in code.
#pragma once

#include <string>
#include <vector>

#include "platform/posix/mmdevapi_store.h"
#include "platform/win32.h"

namespace t32emu {

// The endpoint property that carries the instance path of the device behind it.
inline constexpr PROPERTYKEY kPkeyHardwarePath = {
    {0xB3F8FA53, 0x0004, 0x438E, {0x90, 0x03, 0x51, 0xA4, 0x6E, 0x13, 0x9B, 0xFC}}, 2};

struct EndpointDescription {
  EDataFlow eFlow = eRender;
  GUID guidEndpoint = GUID_NULL;
  UINT nAdapterConnector = 0;  // the adapter connector this endpoint's connector leads to
  DWORD dwConnectorFlow = In;  // In for render and Out for capture on a sound device
  UINT nVolumePart = 0;        // parts behind the endpoint volume (0: software)
  UINT nMutePart = 0;
  std::wstring strFriendlyName;
  std::wstring strDescription;
  std::wstring strHardwarePath;  // "{1}.USB\VID_vvvv&PID_pppp&MI_ii\<instance>"
  DWORD dwPhysicalSpeakers = 3;
  DWORD dwFullRangeSpeakers = 3;
  WAVEFORMATEXTENSIBLE format{};  // the shared-mode device format
};

struct EndpointsDescription {
  std::string strAdapter;  // names the adapter topology
  std::vector<t32posix::PartRecord> vParts;
  std::vector<EndpointDescription> vEndpoints;
};

// The Ternix-32's endpoints for a USB identity; the hardware path names interface
// bInterface (the audio control interface, 1 on the Ternix-32).
EndpointsDescription Ternix32Endpoints(WORD wVendorId, WORD wProductId, BYTE bInterface = 1,
                                       const std::string& strInstance = "7&2d1c3a1f&0&0001");

// Variants. Each adds a complete chain of parts with fresh local ids.
void AddRenderEndpoint(EndpointsDescription* pDesc);
void AddLineInEndpoint(EndpointsDescription* pDesc);
// Takes a part out, linking what fed it to what it fed (a topology with a part missing).
void DropPart(EndpointsDescription* pDesc, UINT nLocalId);
t32posix::PartRecord* FindPart(EndpointsDescription* pDesc, UINT nLocalId);

// A WAVEFORMATEXTENSIBLE for two channels of PCM.
WAVEFORMATEXTENSIBLE StereoPcmFormat(DWORD dwRate, WORD wBits, WORD wValidBits);

// Writes the adapter topology, the endpoint keys and their properties; the endpoints are
// active when bPlugged, else not present.
void PublishEndpoints(const EndpointsDescription& desc, bool bPlugged = true);
// What the device's plug and unplug do to its endpoints: active, or not present (every
// process's notification clients hear it), and the adapter's controls usable or not.
void SetEndpointsPlugged(const EndpointsDescription& desc, bool bPlugged);
// What plugging the device in does to its endpoints: those Windows does not know yet are
// installed (with the description's settings, not present), then all become active; the
// settings of known ones stay as they are.
void PlugEndpoints(const EndpointsDescription& desc);
// Takes the endpoints out of the registry, as when the device is uninstalled.
void RemoveEndpoints(const EndpointsDescription& desc);
// The id of the i-th endpoint of the description.
std::wstring EndpointId(const EndpointsDescription& desc, size_t i);

}  // namespace t32emu
