// The one include of the MFC stand-in: the small part of the Windows class library that
// the control panel and the co-installer use, written on the Windows API alone, so that
// the same program source builds for Windows and for our Win32 subset on Linux.
#pragma once

#include "platform/win32.h"
#include "platform/mfc/object.h"
#include "platform/mfc/cmd_target.h"
#include "platform/mfc/wnd.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/win_app.h"

// The standard help command.
#ifndef ID_HELP
#define ID_HELP 0xE146
#endif
