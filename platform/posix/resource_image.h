// The resources of a module on Linux: the bytes of the .res file that the resource
// compiler made from the module's resource script, linked into the module by the build
// (t32_resources in cmake/T32Functions.cmake), which registers them at load time.
#pragma once

#include <cstddef>
#include <string>

#include "kernel32.h"

extern "C" {
// Called by the generated registration code of each module with resources: pData is the
// .res image linked into that module (so its address tells which module it belongs to).
void t32posix_RegisterResourceImage(const void* pData, size_t cbData);
}

namespace t32posix {

// One resource found in a module: its bytes (they live as long as the module).
struct ResourceBytes {
  const BYTE* pData = nullptr;
  DWORD cbData = 0;
};

// Looks a resource up as FindResourceA does, without touching the last error; false when
// it is not there.
bool FindResourceBytes(HMODULE hModule, LPCSTR lpName, LPCSTR lpType, ResourceBytes* pResource);
// A resource name as text: "#128" for a number, the name itself otherwise.
std::string ResourceNameText(LPCSTR lpName);

}  // namespace t32posix
