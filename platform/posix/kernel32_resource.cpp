// Resources: the .res images that modules register at load time, parsed into entries of
// type, name, language and bytes. A .res file is a row of records, each a header (data
// size, header size, type, name, versions, flags, language) and its data, both padded to
// four bytes; types and names are either 0xFFFF and a number or a zero-terminated UTF-16
// text.
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "resource_image.h"

namespace t32posix {
namespace {

// Describes one record; m_pData points into the registered image's bytes, which are not copied,
// and FindResourceA hands out this struct's address as the HRSRC.
struct CResource {
  std::string m_strType;  // "#n" for numbers, upper case for names
  std::string m_strName;
  WORD m_wLanguage = 0;
  const BYTE* m_pData = nullptr;
  DWORD m_cbData = 0;
};

struct CImage {
  const void* m_pBase = nullptr;
  // Empty until the first lookup fills it from m_pBase under the images lock.
  std::string m_strModulePath;  // the file of the module that linked the image in
  std::deque<CResource> m_dResources;
};

struct CImages {
  std::mutex m_lock;
  std::deque<CImage> m_dImages;
};

CImages& Images() {
  static CImages* images = new CImages;
  return *images;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// Reads a type or name field at *pOffset; false when it runs past the header.
bool ReadId(const BYTE* p, size_t cbHeader, size_t* pOffset, std::string* pText) {
  // A numeric id, 0xFFFF followed by 6, becomes "#6" and advances the offset by 4; a text id is
  // read one UTF-16 unit at a time up to its zero unit.
  if (*pOffset + 2 > cbHeader) return false;
  WORD first;
  std::memcpy(&first, p + *pOffset, 2);
  if (first == 0xFFFF) {
    if (*pOffset + 4 > cbHeader) return false;
    WORD number;
    std::memcpy(&number, p + *pOffset + 2, 2);
    *pText = "#" + std::to_string(number);
    *pOffset += 4;
    return true;
  }
  std::string text;
  for (;;) {
    if (*pOffset + 2 > cbHeader) return false;
    WORD unit;
    std::memcpy(&unit, p + *pOffset, 2);
    *pOffset += 2;
    if (unit == 0) break;
    // Any unit of 0x80 or more becomes '?', and the result is upper-cased, so name matching
    // ignores ASCII case.
    text += unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  *pText = Upper(text);
  return true;
}

void Parse(const BYTE* p, size_t cb, std::deque<CResource>* pResources) {
  size_t offset = 0;
  // Each record starts with two 32-bit sizes, so fewer than 8 bytes left ends the walk.
  while (offset + 8 <= cb) {
    DWORD cbData, cbHeader;
    std::memcpy(&cbData, p + offset, 4);
    std::memcpy(&cbHeader, p + offset + 4, 4);
    // The order of the tests keeps the unsigned subtractions from wrapping, since cb - offset is
    // known to be at least cbHeader before cbHeader is taken from it; records already parsed are
    // kept.
    if (cbHeader < 8 || cbHeader > cb - offset || cbData > cb - offset - cbHeader) return;  // damaged: stop here
    const BYTE* header = p + offset;
    size_t field = 8;
    CResource resource;
    if (!ReadId(header, cbHeader, &field, &resource.m_strType) ||
        !ReadId(header, cbHeader, &field, &resource.m_strName))
      return;
    // The fixed fields start on a four-byte boundary after the names: field 22 becomes 24.
    field = (field + 3) & ~size_t(3);
    // Of the 16 fixed bytes, the language follows a 4-byte data version and 2-byte memory flags; a
    // header too short for them leaves language 0.
    if (field + 16 <= cbHeader) std::memcpy(&resource.m_wLanguage, header + field + 6, 2);
    resource.m_pData = header + cbHeader;
    resource.m_cbData = cbData;
    // The first record of every .res file is an empty one of type 0.
    if (resource.m_strType != "#0") pResources->push_back(resource);
    // The data is padded to four bytes: a 32-byte header with 5 data bytes moves the offset by 40.
    offset += cbHeader + ((cbData + 3) & ~DWORD(3));
  }
}

std::string RealPath(const char* path) {
  char* real = realpath(path, nullptr);
  // When realpath fails, the path as given is used.
  std::string result = real ? real : path;
  std::free(real);
  return result;
}

std::string ProgramFile() {
  char buffer[PATH_MAX];
  // One byte is kept free because readlink does not write a terminating zero.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return std::string();
  buffer[n] = 0;
  return buffer;
}

// The file of the loaded object whose segments hold the address.
std::string ObjectFileOf(const void* pAddress) {
  struct Search {
    uintptr_t address;
    std::string file;
  } search{reinterpret_cast<uintptr_t>(pAddress), std::string()};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* context) {
        auto* s = static_cast<Search*>(context);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD) continue;
          uintptr_t start = info->dlpi_addr + ph.p_vaddr;
          if (s->address >= start && s->address < start + ph.p_memsz) {
            // The main program reports an empty name, so its file comes from /proc/self/exe;
            // returning 1 stops dl_iterate_phdr.
            s->file = (info->dlpi_name && *info->dlpi_name) ? RealPath(info->dlpi_name) : ProgramFile();
            return 1;
          }
        }
        return 0;
      },
      &search);
  return search.file;
}

std::string IdText(LPCSTR id) {
  // An integer id and the text "#12" both give "#12", so either spelling finds the same record.
  if (IS_INTRESOURCE(id)) return "#" + std::to_string(static_cast<unsigned>(reinterpret_cast<uintptr_t>(id)));
  if (id[0] == '#') return "#" + std::to_string(std::strtoul(id + 1, nullptr, 10));
  return Upper(id);
}

std::string ModulePath(HMODULE hModule) {
  char path[PATH_MAX];
  DWORD n = GetModuleFileNameA(hModule, path, sizeof(path));
  // A path that fills the whole buffer may be truncated and is treated as no module.
  if (n == 0 || n >= sizeof(path)) return std::string();
  return path;
}

const CResource* Find(HMODULE hModule, LPCSTR lpName, LPCSTR lpType, bool bAnyLanguage, WORD wLanguage,
                      DWORD* pdwError) {
  // GetModuleFileNameA may change the last error, so it is restored before the lookup goes on.
  DWORD dwSavedError = GetLastError();
  std::string module = ModulePath(hModule);
  SetLastError(dwSavedError);
  if (module.empty()) {
    *pdwError = ERROR_RESOURCE_DATA_NOT_FOUND;
    return nullptr;
  }
  if (!lpName || !lpType) {
    *pdwError = ERROR_RESOURCE_NAME_NOT_FOUND;
    return nullptr;
  }
  std::string type = IdText(lpType), name = IdText(lpName);
  CImages& images = Images();
  std::lock_guard<std::mutex> guard(images.m_lock);
  // These flags pick the most specific error: no image for the module, then no record of the type,
  // then no matching name or language.
  bool bHasImage = false, bHasType = false;
  for (CImage& image : images.m_dImages) {
    if (image.m_strModulePath.empty()) image.m_strModulePath = ObjectFileOf(image.m_pBase);
    if (image.m_strModulePath != module) continue;
    bHasImage = true;
    for (const CResource& resource : image.m_dResources) {
      if (resource.m_strType != type) continue;
      bHasType = true;
      // The pointer stays valid because images and records are only appended to deques, which keep
      // element addresses on emplace_back and push_back.
      if (resource.m_strName == name && (bAnyLanguage || resource.m_wLanguage == wLanguage)) return &resource;
    }
  }
  *pdwError = !bHasImage ? ERROR_RESOURCE_DATA_NOT_FOUND
              : !bHasType ? ERROR_RESOURCE_TYPE_NOT_FOUND
                          : ERROR_RESOURCE_NAME_NOT_FOUND;
  return nullptr;
}

}  // namespace

bool FindResourceBytes(HMODULE hModule, LPCSTR lpName, LPCSTR lpType, ResourceBytes* pResource) {
  DWORD dwError;
  // Any language matches, and the error code is dropped; only true or false reaches the caller.
  const CResource* resource = Find(hModule, lpName, lpType, true, 0, &dwError);
  if (!resource) return false;
  pResource->pData = resource->m_pData;
  pResource->cbData = resource->m_cbData;
  return true;
}

std::string ResourceNameText(LPCSTR lpName) { return lpName ? IdText(lpName) : std::string(); }

}  // namespace t32posix

using namespace t32posix;

extern "C" {

void t32posix_RegisterResourceImage(const void* pData, size_t cbData) {
  CImages& images = Images();
  std::lock_guard<std::mutex> guard(images.m_lock);
  images.m_dImages.emplace_back();
  CImage& image = images.m_dImages.back();
  image.m_pBase = pData;
  // Only pData is kept, so the bytes must outlive every handle found in them.
  Parse(static_cast<const BYTE*>(pData), cbData, &image.m_dResources);
}

HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  DWORD dwError;
  const CResource* resource = Find(hModule, lpName, lpType, true, 0, &dwError);
  if (!resource) SetLastError(dwError);
  // A null result means not found, with the last error set by Find.
  return reinterpret_cast<HRSRC>(const_cast<CResource*>(resource));
}

HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage) {
  DWORD dwError;
  // Language 0 (neutral) finds the resource in whichever language the script gave it.
  const CResource* resource = Find(hModule, lpName, lpType, wLanguage == 0, wLanguage, &dwError);
  // A language that has no match, such as 0x0409 when only neutral records exist, falls back to
  // the first record of that type and name in any language.
  if (!resource && wLanguage != 0) resource = Find(hModule, lpName, lpType, true, 0, &dwError);
  if (!resource) SetLastError(dwError);
  return reinterpret_cast<HRSRC>(const_cast<CResource*>(resource));
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  if (!hResInfo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The data pointer itself serves as the HGLOBAL, so LockResource simply returns it.
  return const_cast<BYTE*>(reinterpret_cast<CResource*>(hResInfo)->m_pData);
}

LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  if (!hResInfo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return reinterpret_cast<CResource*>(hResInfo)->m_cbData;
}

// The data belongs to the registered image, so nothing is released.
BOOL WINAPI FreeResource(HGLOBAL hResData) { return FALSE; }

}  // extern "C"
