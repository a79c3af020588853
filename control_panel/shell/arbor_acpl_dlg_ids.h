// What the main dialog's parts share: the tab control's id, the commands it serves besides
// the tray menu's, and the messages it receives from the endpoint callbacks, its own timer
// and the remote control.
#pragma once

#include "platform/win32.h"

namespace t32panel {

constexpr int kTabControlId = 1000;

constexpr UINT kCommandExitAlias = 32848;
constexpr UINT kCommandShowAsioPage = 32849;
constexpr UINT kCommandRefreshAsioPage = 32850;

constexpr UINT kMsgVolumeChanged = WM_APP + 0;
constexpr UINT kMsgEndpointState = WM_APP + 1;
constexpr UINT kMsgRenderFormatChanged = WM_APP + 2;
constexpr UINT kMsgRemoteRequest = WM_APP + 0x10;

// A device-watch registration that can be unregistered.
inline bool IsValidNotifyHandle(HDEVNOTIFY h) { return h != NULL && h != INVALID_HANDLE_VALUE; }

}  // namespace t32panel
