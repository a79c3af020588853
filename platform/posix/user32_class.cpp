// Window classes: the classes programs register, and the system's own (the dialog class
// and the controls), which exist in every process and are found whatever the instance.
#include <strings.h>

#include <map>

#include "user32_internal.h"

namespace t32posix {
namespace {

struct CClasses {
  std::vector<CWindowClass> m_vClasses;
  ATOM m_atomNext = 0xC000;
};

CClasses& Classes() {
  static CClasses* classes = new CClasses;
  return *classes;
}

// Classes are named by text or by an atom (MAKEINTATOM); the atom of a class is its
// position in the table plus 0xC000.
std::string ClassName(LPCSTR lpClassName) {
  if (!IS_INTRESOURCE(lpClassName)) return lpClassName;
  size_t index = static_cast<size_t>(reinterpret_cast<uintptr_t>(lpClassName)) - 0xC000;
  CClasses& classes = Classes();
  return index < classes.m_vClasses.size() ? classes.m_vClasses[index].m_strName : std::string();
}

ATOM AddClass(const CWindowClass& windowClass) {
  CClasses& classes = Classes();
  for (const CWindowClass& existing : classes.m_vClasses)
    if (strcasecmp(existing.m_strName.c_str(), windowClass.m_strName.c_str()) == 0 &&
        (existing.m_bSystem || existing.m_hInstance == windowClass.m_hInstance)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  classes.m_vClasses.push_back(windowClass);
  return static_cast<ATOM>(0xC000 + classes.m_vClasses.size() - 1);
}

}  // namespace

void RegisterSystemClass(const char* pszName, WNDPROC pfnProc, EControl eControl, int cbWndExtra) {
  CUserLock lock(UserLock());
  for (const CWindowClass& existing : Classes().m_vClasses)
    if (existing.m_bSystem && strcasecmp(existing.m_strName.c_str(), pszName) == 0) return;
  CWindowClass windowClass;
  windowClass.m_strName = pszName;
  windowClass.m_pfnWndProc = pfnProc;
  windowClass.m_eControl = eControl;
  windowClass.m_cbWndExtra = cbWndExtra;
  windowClass.m_bSystem = true;
  Classes().m_vClasses.push_back(windowClass);
}

void EnsureSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterSystemClass("#32770", DialogClassProc, EControl::Dialog, static_cast<int>(DWLP_USER + sizeof(LONG_PTR)));
    RegisterSystemClass("BUTTON", ButtonProc, EControl::Button);
    RegisterSystemClass("STATIC", StaticProc, EControl::Static);
    RegisterSystemClass("EDIT", EditProc, EControl::Edit);
    RegisterSystemClass("COMBOBOX", ComboBoxProc, EControl::ComboBox);
    // The common controls are there as soon as the program links comctl32, as with the
    // real library; InitCommonControlsEx only checks its argument.
    RegisterSystemClass(TRACKBAR_CLASSA, TrackbarProc, EControl::Trackbar);
    RegisterSystemClass(WC_TABCONTROLA, TabProc, EControl::Tab);
    RegisterSystemClass(WC_IPADDRESSA, IpAddressProc, EControl::IpAddress);
  });
}

// The class a window of this name and instance gets: the program's own first, then the
// system's. Returns false when there is none.
bool LookupClass(LPCSTR lpClassName, HINSTANCE hInstance, CWindowClass* pClass) {
  EnsureSystemClasses();
  CUserLock lock(UserLock());
  if (!lpClassName) return false;
  std::string name = ClassName(lpClassName);
  const CWindowClass* systemClass = nullptr;
  for (const CWindowClass& windowClass : Classes().m_vClasses) {
    if (strcasecmp(windowClass.m_strName.c_str(), name.c_str()) != 0) continue;
    if (windowClass.m_bSystem) {
      systemClass = &windowClass;
    } else {
      // A program's class is found for its own instance and, as a fallback, for any other.
      if (windowClass.m_hInstance == hInstance || !systemClass) {
        *pClass = windowClass;
        if (windowClass.m_hInstance == hInstance) return true;
      }
    }
  }
  if (systemClass) {
    *pClass = *systemClass;
    return true;
  }
  return !pClass->m_strName.empty();
}

}  // namespace t32posix

using namespace t32posix;

extern "C" {

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* lpWndClass) {
  if (!lpWndClass || lpWndClass->cbSize != sizeof(WNDCLASSEXA) || !lpWndClass->lpszClassName ||
      !lpWndClass->lpfnWndProc || lpWndClass->cbWndExtra < 0 || lpWndClass->cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  EnsureSystemClasses();
  CUserLock lock(UserLock());
  CWindowClass windowClass;
  windowClass.m_strName = ClassName(lpWndClass->lpszClassName);
  if (windowClass.m_strName.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  windowClass.m_pfnWndProc = lpWndClass->lpfnWndProc;
  windowClass.m_uStyle = lpWndClass->style;
  windowClass.m_cbWndExtra = lpWndClass->cbWndExtra;
  windowClass.m_hInstance = lpWndClass->hInstance;
  windowClass.m_hIcon = lpWndClass->hIcon;
  // A class whose procedure is the dialog procedure behaves as a dialog.
  windowClass.m_eControl = lpWndClass->lpfnWndProc == DefDlgProcA ? EControl::Dialog : EControl::None;
  return AddClass(windowClass);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
  if (!lpWndClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXA ex = {};
  ex.cbSize = sizeof(ex);
  ex.style = lpWndClass->style;
  ex.lpfnWndProc = lpWndClass->lpfnWndProc;
  ex.cbClsExtra = lpWndClass->cbClsExtra;
  ex.cbWndExtra = lpWndClass->cbWndExtra;
  ex.hInstance = lpWndClass->hInstance;
  ex.hIcon = lpWndClass->hIcon;
  ex.hCursor = lpWndClass->hCursor;
  ex.hbrBackground = lpWndClass->hbrBackground;
  ex.lpszMenuName = lpWndClass->lpszMenuName;
  ex.lpszClassName = lpWndClass->lpszClassName;
  return RegisterClassExA(&ex);
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  CUserLock lock(UserLock());
  if (!lpClassName) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  std::string name = ClassName(lpClassName);
  auto& v = Classes().m_vClasses;
  for (CWindowClass& windowClass : v)
    if (!windowClass.m_bSystem && windowClass.m_hInstance == hInstance &&
        strcasecmp(windowClass.m_strName.c_str(), name.c_str()) == 0) {
      // The slot stays (atoms are positions); the class can no longer be found.
      windowClass.m_strName = std::string();
      windowClass.m_bSystem = false;
      return TRUE;
    }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA lpWndClass) {
  CWindowClass windowClass;
  if (!LookupClass(lpClassName, hInstance, &windowClass) || !lpWndClass) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  std::memset(lpWndClass, 0, sizeof(*lpWndClass));
  lpWndClass->style = windowClass.m_uStyle;
  lpWndClass->lpfnWndProc = windowClass.m_pfnWndProc;
  lpWndClass->cbWndExtra = windowClass.m_cbWndExtra;
  lpWndClass->hInstance = windowClass.m_hInstance;
  lpWndClass->hIcon = windowClass.m_hIcon;
  lpWndClass->lpszClassName = lpClassName;
  return TRUE;
}

}  // extern "C"
