// InitCommonControlsEx: the common control classes are registered with the system ones;
// the call checks its argument as comctl32 does.
#include "user32_internal.h"

extern "C" {

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  t32posix::EnsureSystemClasses();
  return TRUE;
}

void WINAPI InitCommonControls(void) { t32posix::EnsureSystemClasses(); }

}  // extern "C"
