// Popup menus: items with their command ids, texts and states. TrackPopupMenu shows
// nothing; the root folder's menu policy chooses (ui_policy.h), and the choice reaches the
// owner window as WM_COMMAND, or is returned with TPM_RETURNCMD.
#include <map>

#include "ui_policy.h"
#include "user32_internal.h"

namespace t32posix {
namespace {

struct CMenuItem {
  UINT m_uFlags = 0;
  UINT_PTR m_uId = 0;
  std::string m_strText;
};

struct CMenus {
  std::map<HMENU, std::vector<CMenuItem>> m_mapMenus;
  uintptr_t m_next = 0x10000;
};

CMenus& Menus() {
  static auto* menus = new CMenus;
  return *menus;
}

std::vector<CMenuItem>* Items(HMENU hMenu) {
  auto it = Menus().m_mapMenus.find(hMenu);
  if (it != Menus().m_mapMenus.end()) return &it->second;
  SetLastError(ERROR_INVALID_MENU_HANDLE);
  return nullptr;
}

// The position an item given by command or position stands at; -1 when there is none.
int PositionOf(const std::vector<CMenuItem>& v, UINT uItem, UINT uFlags) {
  if (uFlags & MF_BYPOSITION) return uItem < v.size() ? static_cast<int>(uItem) : -1;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].m_uId == uItem) return static_cast<int>(i);
  return -1;
}

}  // namespace

}  // namespace t32posix

using namespace t32posix;

extern "C" {

HMENU WINAPI CreatePopupMenu(void) {
  CUserLock lock(UserLock());
  HMENU hMenu = reinterpret_cast<HMENU>(Menus().m_next);
  Menus().m_next += 4;
  Menus().m_mapMenus[hMenu];
  return hMenu;
}

BOOL WINAPI DestroyMenu(HMENU hMenu) {
  CUserLock lock(UserLock());
  if (!Items(hMenu)) return FALSE;
  Menus().m_mapMenus.erase(hMenu);
  return TRUE;
}

BOOL WINAPI InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  CUserLock lock(UserLock());
  std::vector<CMenuItem>* v = Items(hMenu);
  if (!v) return FALSE;
  CMenuItem item;
  item.m_uFlags = uFlags & ~MF_BYPOSITION;
  item.m_uId = uIDNewItem;
  if (!(uFlags & MF_SEPARATOR) && lpNewItem) item.m_strText = lpNewItem;
  // By position, -1 or a position past the end appends; by command, the item goes before
  // the one with that command, or at the end when there is none.
  int at = PositionOf(*v, uPosition, uFlags);
  v->insert(at < 0 ? v->end() : v->begin() + at, item);
  return TRUE;
}

BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  return InsertMenuA(hMenu, static_cast<UINT>(-1), uFlags | MF_BYPOSITION, uIDNewItem, lpNewItem);
}

int WINAPI GetMenuItemCount(HMENU hMenu) {
  CUserLock lock(UserLock());
  std::vector<CMenuItem>* v = Items(hMenu);
  return v ? static_cast<int>(v->size()) : -1;
}

UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos) {
  CUserLock lock(UserLock());
  std::vector<CMenuItem>* v = Items(hMenu);
  if (!v || nPos < 0 || static_cast<size_t>(nPos) >= v->size()) return static_cast<UINT>(-1);
  return static_cast<UINT>((*v)[static_cast<size_t>(nPos)].m_uId);
}

int WINAPI GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags) {
  CUserLock lock(UserLock());
  std::vector<CMenuItem>* v = Items(hMenu);
  int at = v ? PositionOf(*v, uIDItem, flags) : -1;
  if (at < 0) return 0;
  const std::string& text = (*v)[static_cast<size_t>(at)].m_strText;
  if (!lpString || cchMax <= 0) return static_cast<int>(text.size());
  lstrcpynA(lpString, text.c_str(), cchMax);
  return static_cast<int>(std::strlen(lpString));
}

BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect) {
  std::vector<CMenuItem> vItems;
  {
    CUserLock lock(UserLock());
    std::vector<CMenuItem>* v = Items(hMenu);
    if (!v) return FALSE;
    vItems = *v;
  }
  if (!LocalWindowThread(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!(uFlags & TPM_NONOTIFY)) SendMessageA(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
  std::vector<std::string> vLines;
  std::vector<std::pair<long, std::string>> vOffered;
  for (const CMenuItem& item : vItems) {
    if (item.m_uFlags & MF_SEPARATOR) {
      vLines.push_back("-");
      continue;
    }
    bool bUsable = !(item.m_uFlags & (MF_GRAYED | MF_DISABLED | MF_POPUP));
    vLines.push_back(std::to_string(item.m_uId) + " " + item.m_strText + (bUsable ? "" : " (disabled)"));
    if (bUsable) vOffered.emplace_back(static_cast<long>(item.m_uId), item.m_strText);
  }
  UINT uChosen = static_cast<UINT>(AskPolicy("menu", vLines, vOffered, 0));
  if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(uChosen);
  if (uChosen) PostMessageA(hWnd, WM_COMMAND, uChosen, 0);
  return TRUE;
}

}  // extern "C"
