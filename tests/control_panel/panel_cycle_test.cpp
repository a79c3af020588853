// A running panel while the device is plugged in and pulled out a hundred times: each
// cycle rebuilds the pages, the endpoint control and the status block view, and none of it
// may stay behind: no handle, no window, no block of the process heap, no C++ object made
// on the panel's thread. (Plugging in itself adds a device instance to the device tree each
// time, as Windows keeps non-present devices; those allocations are not the panel's and are
// left out of the count.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <thread>

#include "tests/control_panel/panel_fixture.h"

namespace {

// Live C++ allocations made on the panel's thread, outside plugging in and pulling out.
std::atomic<long> g_nLiveAllocations{0};
const std::thread::id g_mainThread = std::this_thread::get_id();
thread_local bool t_bUncounted = false;

bool Counted() { return !t_bUncounted && std::this_thread::get_id() == g_mainThread; }

}  // namespace

// Each block carries a header that says whether it was counted, so that its release
// uncounts it whatever thread or step frees it.
constexpr size_t kHeader = alignof(std::max_align_t);
constexpr unsigned kCountedTag = 0x7A11C0DE;

void* operator new(size_t cb) {
  unsigned char* p = static_cast<unsigned char*>(std::malloc(kHeader + (cb ? cb : 1)));
  if (p == nullptr) throw std::bad_alloc();
  bool bCounted = Counted();
  *reinterpret_cast<unsigned*>(p) = bCounted ? kCountedTag : 0;
  if (bCounted) ++g_nLiveAllocations;
  return p + kHeader;
}
void* operator new[](size_t cb) { return operator new(cb); }
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  unsigned char* pBlock = static_cast<unsigned char*>(p) - kHeader;
  if (*reinterpret_cast<unsigned*>(pBlock) == kCountedTag) --g_nLiveAllocations;
  std::free(pBlock);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace t32test {
namespace {

// The dialog's windows: itself and every window below it.
size_t CountWindows(HWND hWnd) {
  size_t n = 1;
  for (HWND hChild = GetWindow(hWnd, GW_CHILD); hChild != NULL; hChild = GetWindow(hChild, GW_HWNDNEXT))
    n += CountWindows(hChild);
  return n;
}

struct Resources {
  size_t nHandles;
  size_t nWindows;
  size_t nHeapBlocks;
  long nAllocations;
};

class PanelCycleTest : public PanelTest {
 protected:
  Resources Measure() {
    Pump(50);
    return {t32posix::OpenHandleCount(), CountWindows(Dlg()), t32posix::HeapLiveBlocks(GetProcessHeap()),
            g_nLiveAllocations.load()};
  }
  bool Cycle() {
    t_bUncounted = true;
    UnplugDevice();
    t_bUncounted = false;
    if (!PumpUntil([&] { return Tabs() == "Information"; })) return false;
    t_bUncounted = true;
    PlugDevice();
    t_bUncounted = false;
    return PumpUntil([&] { return Tabs() == "Playback|ASIO" && m_pDlg->m_dwRenderRateMask != 0; });
  }
};

TEST_F(PanelCycleTest, HundredPlugCyclesLeaveNothingBehind) {
  SetPageFlag(t32::kValuePlayRecPP, 1);
  PlugDevice();
  OpenDialog();
  ASSERT_EQ(Tabs(), "Playback|ASIO");
  // The first cycles fill caches that live for the process (class registrations, the
  // device's follower state); what counts is that the count stays put afterwards.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Cycle()) << "warm-up cycle " << i << ": " << Tabs();
  const Resources before = Measure();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(Cycle()) << "cycle " << i << ": " << Tabs();
  const Resources after = Measure();
  EXPECT_EQ(after.nHandles, before.nHandles);
  EXPECT_EQ(after.nWindows, before.nWindows);
  EXPECT_EQ(after.nHeapBlocks, before.nHeapBlocks);
  // The subset's own caches may shrink a little in between; a panel object left behind per
  // cycle would add a hundred.
  EXPECT_LE(after.nAllocations, before.nAllocations);
  EXPECT_EQ(TrayTip(), "Ternix32");
}

}  // namespace
}  // namespace t32test
