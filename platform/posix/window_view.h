// What the windows of the root folder's processes show: each process that has windows
// keeps a view of them in windows/<process>.view, written shortly after any change, so a
// tool (t32ui) sees every program's windows without asking them.
#pragma once

#include <string>
#include <vector>

#include "win_types.h"

namespace t32posix {

struct WindowView {
  DWORD dwHandle = 0;
  DWORD dwParent = 0;  // 0 for top-level windows
  DWORD dwProcessId = 0;
  int nDepth = 0;      // 0 for top-level windows
  std::string strClass;
  long nId = 0;
  bool bVisible = false;  // its own WS_VISIBLE
  bool bEnabled = false;
  std::string strText;
  // The control's state as "name=value" words: check=1, sel=2, items=a|b, pos=40,
  // range=0..100, tabs=Playback|ASIO, address=10.0.0.1, kind=radio...
  std::string strState;
};

// A private message our controls understand: what a user's input does (select a combo
// box item or a tab, drag a trackbar to a position). wParam is the action, lParam its
// argument. Its parameters are plain numbers, so t32ui posts it to other processes.
constexpr UINT kUserInputMessage = 0x03F0;
enum EUserInput : WPARAM { kInputSelectItem = 1, kInputMoveTo = 2 };

// The windows of every live process of the root folder, each process's in tree order.
std::vector<WindowView> WindowViews();

}  // namespace t32posix
