// Icons and cursors: handles to the icon resources of a module (or the system's), shared
// as Windows shares icons loaded with LoadIconA. Nothing is drawn.
#include <map>

#include "resource_image.h"
#include "user32_internal.h"

namespace t32posix {
namespace {

struct CIcons {
  std::map<std::string, HICON> m_mapByName;  // "module|name"
  std::map<HICON, std::string> m_mapNames;
  uintptr_t m_next = 0x20000;
};

CIcons& Icons() {
  static auto* icons = new CIcons;
  return *icons;
}

HICON SharedIcon(const std::string& key, const std::string& name) {
  CUserLock lock(UserLock());
  CIcons& icons = Icons();
  auto it = icons.m_mapByName.find(key);
  if (it != icons.m_mapByName.end()) return it->second;
  HICON hIcon = reinterpret_cast<HICON>(icons.m_next);
  icons.m_next += 4;
  icons.m_mapByName[key] = hIcon;
  icons.m_mapNames[hIcon] = name;
  return hIcon;
}

HICON LoadShared(HINSTANCE hInstance, LPCSTR lpName, LPCSTR lpGroupType, const char* pszSystemPrefix) {
  if (!lpName) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (!hInstance) {
    // The system's own icons and cursors (IDI_APPLICATION, IDC_ARROW...).
    uintptr_t id = reinterpret_cast<uintptr_t>(lpName);
    if (!IS_INTRESOURCE(lpName) || id < 32512 || id > 32650) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    std::string name = std::string(pszSystemPrefix) + std::to_string(id);
    return SharedIcon(name, name);
  }
  ResourceBytes resource;
  if (!FindResourceBytes(hInstance, lpName, lpGroupType, &resource)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  char module[64];
  std::snprintf(module, sizeof(module), "%p|", static_cast<const void*>(resource.pData));
  return SharedIcon(module, ResourceNameText(lpName));
}

}  // namespace

// The resource name an icon handle was loaded from ("#128"), empty for no icon.
std::string IconName(HICON hIcon) {
  CUserLock lock(UserLock());
  auto it = Icons().m_mapNames.find(hIcon);
  return it == Icons().m_mapNames.end() ? std::string() : it->second;
}

}  // namespace t32posix

using namespace t32posix;

extern "C" {

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
  return LoadShared(hInstance, lpIconName, RT_GROUP_ICON, "system icon #");
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  return LoadShared(hInstance, lpCursorName, RT_GROUP_CURSOR, "system cursor #");
}

BOOL WINAPI DestroyIcon(HICON hIcon) {
  // Loaded icons are shared: destroying one succeeds and leaves it usable.
  if (IconName(hIcon).empty()) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon) { return !IconName(hIcon).empty() ? TRUE : FALSE; }

}  // extern "C"
