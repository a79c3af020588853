// The driver package step: the driver folder in the device search path ("DevicePath"),
// the "AllSigningEqual" device-installation policy, the removal of the device's USB
// interface devices with the INF files they were installed from, the pre-installation of
// the package INF and the re-enumeration of the device tree.
#pragma once

#include "platform/win32.h"

// The driver folder: "InstallPath" + "DriverXP" on Windows XP (class 0), + "Driver" on
// every other class. FALSE (empty result) when it does not fit in 260 characters.
BOOL ComposeDriverFolder(LPCSTR pszInstallPath, int nOsKind, char* pszFolder, size_t cchFolder);

// Puts the upper-case folder in front of "DevicePath" ("FOLDER;old text"), or writes the
// text back unchanged when it already holds the folder.
HRESULT AddDriverFolderToDevicePath(LPCSTR pszFolder);
// Takes the upper-case folder out of "DevicePath" again (written as REG_EXPAND_SZ); S_OK
// without a write when it is not there. A value that held only the folder becomes empty.
HRESULT RemoveDriverFolderFromDevicePath(LPCSTR pszFolder);
// 1 on install (creating the policy keys), 0 on removal (only when they exist).
HRESULT SetAllSigningEqual(DWORD dwValue);

// Removes every device of the USB enumerator, present or not, whose first hardware ID,
// with its "&REV_rrrr" part taken out, begins with the prefix; an installed INF that holds
// the marker (the section name, in upper case) goes with its device. Matches are handled
// 16 at a time, in as many passes as there are. Install mode then pre-installs the package
// INF (InstallPackageInf). Finally the device tree is re-enumerated. E_FAIL when the
// device list cannot be had; E_INVALIDARG for an empty prefix, which would match every
// device (nothing is touched). An empty marker is never found, so no INF is removed for it.
HRESULT ReinstallDevices(int nOsKind, BOOL bInstall, LPCSTR pszPrefix, LPCSTR pszSection, LPCSTR pszInfPath);

// On Vista and later (classes 2 to 6): copies the section's files through a file queue
// with the default callback, then copies the INF into the system's INF store. Always S_OK.
HRESULT InstallPackageInf(int nOsKind, LPCSTR pszSection, LPCSTR pszInfPath);
