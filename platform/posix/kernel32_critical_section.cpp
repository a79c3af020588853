// Critical sections: a recursive mutex per section, made at initialisation.
#include <mutex>
#include <new>

#include "kernel32.h"

namespace {
// DebugInfo is null before initialisation, after a failed allocation and after
// DeleteCriticalSection; every function below checks it.
std::recursive_mutex* LockOf(LPCRITICAL_SECTION p) { return static_cast<std::recursive_mutex*>(p->DebugInfo); }
}  // namespace

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (!lpCriticalSection) return;
  std::memset(lpCriticalSection, 0, sizeof(*lpCriticalSection));
  // With nothrow a failed allocation leaves DebugInfo null, so Enter and Leave do nothing and
  // TryEnter returns FALSE.
  lpCriticalSection->DebugInfo = new (std::nothrow) std::recursive_mutex;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (lpCriticalSection && LockOf(lpCriticalSection)) {
    LockOf(lpCriticalSection)->lock();
    // RecursionCount changes only while the lock is held, so only the owning thread updates it.
    ++lpCriticalSection->RecursionCount;
  }
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (!lpCriticalSection || !LockOf(lpCriticalSection) || !LockOf(lpCriticalSection)->try_lock()) return FALSE;
  ++lpCriticalSection->RecursionCount;
  return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (lpCriticalSection && LockOf(lpCriticalSection)) {
    // Decrementing before unlock keeps the count change under the lock.
    --lpCriticalSection->RecursionCount;
    LockOf(lpCriticalSection)->unlock();
  }
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (!lpCriticalSection) return;
  delete LockOf(lpCriticalSection);
  // Nulling the pointer makes later calls on the deleted section do nothing.
  lpCriticalSection->DebugInfo = nullptr;
}

}  // extern "C"
