// The Windows version classes Drvkit tells apart, from what GetVersionExA and the
// processor architecture report:
//   0 Windows XP (5.1), and XP x64 (5.2 workstation on AMD64)
//   1 Windows Server 2003 (other 5.2)
//   2 Vista workstation, 3 Server 2008 (6.0)
//   4 Windows 7 workstation (6.1), 6 Windows 8 workstation (6.2)
//   5 Server 2008 R2 and Server 2012 (6.1 and 6.2, other product types)
//   7 anything else: Windows 2000 and other 5.x, 6.3 and later, 7 and later
// The x86 flag is FALSE for an AMD64 or IA64 processor on 6.0 and later; on 5.x it stays
// TRUE whatever the processor.
#pragma once

#include "platform/win32.h"

enum : int { kOsClassUnsupported = 7 };

// The values of OSVERSIONINFOEXA and SYSTEM_INFO that decide the class.
struct WindowsVersion {
  DWORD dwPlatformId;
  DWORD dwMajor;
  DWORD dwMinor;
  BYTE bProductType;
  WORD wProcessorArchitecture;
};

// E_FAIL (with class 7 and x86 TRUE) for a platform other than NT or a major version of 4
// or lower.
HRESULT ClassifyWindowsVersion(const WindowsVersion& version, int* pnOsKind, BOOL* pbX86System);
