// Faults of the Core Audio stand-in that tests switch on (test_hooks.h), for failures that
// Windows produces at moments a test cannot otherwise reach: an endpoint that goes between
// two calls, a property write the store refuses.
#include <atomic>
#include <mutex>

#include "mmdevapi_faults.h"
#include "test_hooks.h"

namespace t32posix {
namespace {

std::atomic<int> g_nItemsBeforeFailure{-1};
std::mutex g_lock;
bool g_bFailWrites = false;
PROPERTYKEY g_failedKey;

}  // namespace

void FailEndpointItemAfter(int nSucceeding) { g_nItemsBeforeFailure = nSucceeding; }

void FailEndpointPropertyWrites(const GUID* pFmtid, DWORD dwPid) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_bFailWrites = pFmtid != nullptr;
  if (pFmtid) g_failedKey = {*pFmtid, dwPid};
}

namespace mmdev {

bool ItemFails() {
  int n = g_nItemsBeforeFailure.load();
  while (n >= 0) {
    if (g_nItemsBeforeFailure.compare_exchange_weak(n, n - 1)) return n == 0;
  }
  return false;
}

bool PropertyWriteFails(REFPROPERTYKEY key) {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_bFailWrites && g_failedKey == key;
}

}  // namespace mmdev
}  // namespace t32posix
