// The Core Audio stand-in's COM objects as the others create them, and what they share.
#pragma once

#include <atomic>
#include <string>

#include "mmdevapi.h"
#include "mmdevapi_store.h"

namespace t32posix {
namespace mmdev {

// A copy of the text in task memory, as Windows hands out ids and names; NULL when out
// of memory.
LPWSTR TaskMemString(const std::wstring& str);

// E_POINTER, E_OUTOFMEMORY or S_OK with the new object's interface.
HRESULT CreateDevice(const std::wstring& strId, IMMDevice** ppDevice);
HRESULT CreatePropertyStore(const std::wstring& strId, DWORD stgmAccess, IPropertyStore** ppStore);
HRESULT CreateEndpointTopology(const std::wstring& strId, IDeviceTopology** ppTopology);
HRESULT CreateEndpointVolume(const std::wstring& strId, IAudioEndpointVolume** ppVolume);
// The control (volume level, mute, input selector) of an adapter part that offers it;
// E_NOINTERFACE when the part offers no such control.
HRESULT CreatePartControl(const std::string& strAdapter, const PartRecord& part, REFIID riid, void** ppv);

// The reference count every object of the stand-in carries.
class CRefCount {
 public:
  ULONG Add() { return ++m_n; }
  ULONG Drop() { return --m_n; }

 private:
  std::atomic<ULONG> m_n{1};
};

}  // namespace mmdev
}  // namespace t32posix
