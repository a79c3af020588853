// One tick of the control panel's poll timer (WM_TIMER 5066) in the real main dialog, with
// the emulated Ternix-32 plugged in and the ASIO page present: with the ASIO page alone
// (only the status block's flags are read), with the Playback page beside it (the render
// format is read from the endpoint as well), and with the driver's Changed flag raised
// before every tick (the ASIO page is refreshed from the block).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "common/registry_names.h"
#include "control_panel/pages/ppage_asio.h"
#include "control_panel/shell/arbor_acpl_dlg.h"
#include "emulator/emulated_device.h"
#include "platform/win32.h"

namespace {

constexpr UINT_PTR kPollTimer = 5066;

void SetPageFlag(const char* pszName, DWORD dwValue) {
  HKEY hKey = NULL;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, t32::kPackageKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &hKey, NULL) !=
      ERROR_SUCCESS)
    return;
  RegSetValueExA(hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), 4);
  RegCloseKey(hKey);
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  AfxDeleteTempMap();
}

// A fresh root folder with the device plugged in and the main dialog open on it, as the
// program opens it (modeless here, so the benchmark drives its messages).
class CPanelInRoot {
 public:
  explicit CPanelInRoot(bool bPlaybackPage) {
    char pattern[] = "/tmp/t32bench-XXXXXX";
    m_strRoot = mkdtemp(pattern);
    setenv("TERNIX32_ROOT", m_strRoot.c_str(), 1);
    SetPageFlag("PlayRecPP", bPlaybackPage ? 1 : 0);
    SetPageFlag("AsioDrvPP", 1);
    m_pDevice = t32emu::Plug();
    m_pDlg = new CArborACPLDlg();
    m_pDlg->m_dwDestroyDelayMs = 0;
    if (m_pDlg->Create(CArborACPLDlg::IDD, NULL)) PumpMessages();
  }
  ~CPanelInRoot() {
    if (m_pDlg->m_hWnd) m_pDlg->DestroyWindow();
    delete m_pDlg;
    PumpMessages();
    Sleep(50);  // the window view is rewritten shortly after the last window went
    m_pDevice.reset();
    std::system(("rm -rf '" + m_strRoot + "'").c_str());
  }
  CArborACPLDlg* Dlg() const { return m_pDlg; }
  t32::StatusBlock* Block() const { return m_pDlg->m_pPageAsio ? m_pDlg->m_pPageAsio->m_pBlock : nullptr; }

 private:
  std::string m_strRoot;
  std::unique_ptr<t32emu::CEmulatedDevice> m_pDevice;
  CArborACPLDlg* m_pDlg = nullptr;
};

void Tick(benchmark::State& state, bool bPlaybackPage, bool bChanged) {
  CPanelInRoot panel(bPlaybackPage);
  t32::StatusBlock* pBlock = panel.Block();
  if (pBlock == nullptr || (bPlaybackPage && panel.Dlg()->m_pPagePlay == NULL)) {
    state.SkipWithError("the pages this case needs were not built");
    return;
  }
  HWND hDlg = panel.Dlg()->m_hWnd;
  for (auto _ : state) {
    if (bChanged) pBlock->Changed = 1;
    SendMessageA(hDlg, WM_TIMER, kPollTimer, 0);
    PumpMessages();
  }
}

// As the program ticks: once in a while, after a sleep, with the caches cold. The time is
// the tick's alone (manual time); the sleep is left out.
void SpacedTick(benchmark::State& state, bool bPlaybackPage) {
  CPanelInRoot panel(bPlaybackPage);
  if (panel.Block() == nullptr || (bPlaybackPage && panel.Dlg()->m_pPagePlay == NULL)) {
    state.SkipWithError("the pages this case needs were not built");
    return;
  }
  HWND hDlg = panel.Dlg()->m_hWnd;
  for (auto _ : state) {
    Sleep(static_cast<DWORD>(state.range(0)));
    auto start = std::chrono::steady_clock::now();
    SendMessageA(hDlg, WM_TIMER, kPollTimer, 0);
    PumpMessages();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_TimerTick_AsioPage(benchmark::State& state) { Tick(state, false, false); }
void BM_TimerTick_AsioAndPlaybackPages(benchmark::State& state) { Tick(state, true, false); }
void BM_TimerTick_AsioPageRefreshed(benchmark::State& state) { Tick(state, false, true); }

BENCHMARK(BM_TimerTick_AsioPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimerTick_AsioAndPlaybackPages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimerTick_AsioPageRefreshed)->Unit(benchmark::kMicrosecond);

void BM_SpacedTimerTick_AsioPage(benchmark::State& state) { SpacedTick(state, false); }
void BM_SpacedTimerTick_AsioAndPlaybackPages(benchmark::State& state) { SpacedTick(state, true); }
// Every 200 ms, 25 ticks: five seconds each.
BENCHMARK(BM_SpacedTimerTick_AsioPage)->Arg(200)->Iterations(25)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpacedTimerTick_AsioAndPlaybackPages)->Arg(200)->Iterations(25)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
