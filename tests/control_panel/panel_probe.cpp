// panel_probe: a helper for the panel's tests under Wine, on the panel's desktop.
//
//   panel_probe block SECONDS   maps the shared status block, writes a running driver's
//                               state into it (device name, 24 bits, 48000 Hz, 256 frames)
//                               and holds it for SECONDS, as a driver in a host would
//   panel_probe texts TITLE     prints every window below the top-level window TITLE, one
//                               line each: depth, control id, visibility and text
//
// Exit codes: 0 done, 1 the block could not be mapped or the window was not found.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/driver_state.h"
#include "common/status_block_view.h"
#include "platform/win32.h"

namespace {

constexpr char kDeviceName[] = "Ternix-32 USB Audio";

int HoldRunningBlock(DWORD dwSeconds) {
  t32::CStatusBlockView view;
  BOOL bCreated = FALSE;
  if (!view.OpenOrCreate(&bCreated) || !view.IsValid()) {
    std::fprintf(stderr, "panel_probe: the status block cannot be mapped\n");
    return 1;
  }
  t32::StatusBlock* pBlock = view.Block();
  view.SetDeviceName(kDeviceName);
  t32::CStatusBlockView::Store(&pBlock->SettingsLoaded, 1);
  t32::CStatusBlockView::Store(&pBlock->PreferredBufferTime, 50);
  t32::CStatusBlockView::Store(&pBlock->PreferredBits, 24);
  t32::CStatusBlockView::Store(&pBlock->SupportedRateMask, 0x1F);
  t32::CStatusBlockView::Store(&pBlock->SupportedWidthMask, 0x0E);
  t32::CStatusBlockView::Store(&pBlock->CurrentBuffer, 256);
  t32::CStatusBlockView::Store(&pBlock->CurrentSampleRate, 48000);
  t32::CStatusBlockView::Store(&pBlock->CurrentBits, 24);
  t32::CStatusBlockView::Store(&pBlock->DriverState, t32::kStateRunning);
  view.MarkChanged();
  std::printf("panel_probe: block %s, RUNNING\n", bCreated ? "created" : "opened");
  std::fflush(stdout);
  ::Sleep(dwSeconds * 1000);
  return 0;
}

void PrintTree(HWND hParent, int nDepth) {
  for (HWND hChild = ::GetWindow(hParent, GW_CHILD); hChild != NULL; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
    char szText[256] = "";
    ::SendMessageTimeoutA(hChild, WM_GETTEXT, sizeof(szText), reinterpret_cast<LPARAM>(szText), SMTO_ABORTIFHUNG,
                          2000, NULL);
    std::printf("%d %d %s \"%s\"\n", nDepth, ::GetDlgCtrlID(hChild),
                (::GetWindowLongA(hChild, GWL_STYLE) & WS_VISIBLE) ? "visible" : "hidden", szText);
    PrintTree(hChild, nDepth + 1);
  }
}

int PrintTexts(const char* pszTitle) {
  HWND hWnd = ::FindWindowA(NULL, pszTitle);
  if (hWnd == NULL) {
    std::fprintf(stderr, "panel_probe: no window \"%s\"\n", pszTitle);
    return 1;
  }
  PrintTree(hWnd, 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "block") == 0)
    return HoldRunningBlock(static_cast<DWORD>(std::strtoul(argv[2], NULL, 10)));
  if (argc == 3 && std::strcmp(argv[1], "texts") == 0) return PrintTexts(argv[2]);
  std::fprintf(stderr, "usage: panel_probe block SECONDS | texts TITLE\n");
  return 2;
}
