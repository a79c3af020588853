// The notification area of the root folder: the icons Shell_NotifyIconA added, kept in
// tray/icons so every process (t32ui among them) sees them. Icons of ended processes are
// gone.
#pragma once

#include <string>
#include <vector>

#include "win_types.h"

namespace t32posix {

struct TrayIcon {
  DWORD dwProcessId = 0;
  DWORD dwWindow = 0;  // the window that receives the callbacks
  UINT uId = 0;
  UINT uCallbackMessage = 0;  // 0 until NIF_MESSAGE gave one
  std::string strIcon;        // the icon's resource name ("#128"), empty without one
  std::string strTip;
  UINT uVersion = 0;
};

std::vector<TrayIcon> TrayIcons();

}  // namespace t32posix
