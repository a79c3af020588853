// SetupAPI for Linux builds: device-interface enumeration with aliases, interface
// registry keys and device registry properties (the interfaces are published by device
// providers, the emulated device, through device_interfaces.h); device enumeration over
// the device tree (device_tree.h) with class installer removal; INF files, file queues
// and the driver store of INF copies ("C:\Windows\inf\oemN.inf").
#pragma once

#include "win_types.h"
#include "kernel32.h"
#include "advapi32.h"

typedef PVOID HDEVINFO;
typedef UINT* PUINT;

#define DIGCF_DEFAULT 0x00000001
#define DIGCF_PRESENT 0x00000002
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_PROFILE 0x00000008
#define DIGCF_DEVICEINTERFACE 0x00000010

#define SPINT_ACTIVE 0x00000001
#define SPINT_DEFAULT 0x00000002
#define SPINT_REMOVED 0x00000004

#define SPDRP_DEVICEDESC 0x00000000
#define SPDRP_HARDWAREID 0x00000001
#define SPDRP_COMPATIBLEIDS 0x00000002
#define SPDRP_CLASSGUID 0x00000008
#define SPDRP_DRIVER 0x00000009
#define SPDRP_FRIENDLYNAME 0x0000000C

typedef UINT DI_FUNCTION;
#define DIF_REMOVE 0x00000005

typedef PVOID HINF;
typedef PVOID HSPFILEQ;
#define INF_STYLE_OLDNT 0x00000001
#define INF_STYLE_WIN4 0x00000002

#define SP_COPY_REPLACEONLY 0x0000002
#define SP_COPY_NEWER 0x0000004
#define SP_COPY_NOOVERWRITE 0x0000008
#define SP_COPY_FORCE_NEWER 0x0002000
#define SPOST_NONE 0
#define SPOST_PATH 1
#define SPOST_URL 2
#define SUOI_FORCEDELETE 0x00000001

// Notifications of a file queue's commit, and what a callback answers.
#define SPFILENOTIFY_STARTQUEUE 0x00000001
#define SPFILENOTIFY_ENDQUEUE 0x00000002
#define SPFILENOTIFY_STARTSUBQUEUE 0x00000003
#define SPFILENOTIFY_ENDSUBQUEUE 0x00000004
#define SPFILENOTIFY_STARTCOPY 0x0000000b
#define SPFILENOTIFY_ENDCOPY 0x0000000c
#define SPFILENOTIFY_COPYERROR 0x0000000d
#define SPFILENOTIFY_NEEDMEDIA 0x0000000e
#define FILEOP_COPY 0
#define FILEOP_ABORT 0
#define FILEOP_DOIT 1
#define FILEOP_SKIP 2
#define FILEOP_NEWPATH 4
typedef UINT(CALLBACK* PSP_FILE_CALLBACK_A)(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2);

// Param1 of SPFILENOTIFY_NEEDMEDIA (Param2: a MAX_PATH buffer for FILEOP_NEWPATH).
typedef struct _SOURCE_MEDIA_A {
  PCSTR Reserved;
  PCSTR Tagfile;
  PCSTR Description;
  PCSTR SourcePath;
  PCSTR SourceFile;
  DWORD Flags;
} SOURCE_MEDIA_A, *PSOURCE_MEDIA_A;

// Param1 of SPFILENOTIFY_STARTCOPY, ENDCOPY and COPYERROR.
typedef struct _FILEPATHS_A {
  PCSTR Target;
  PCSTR Source;
  UINT Win32Error;
  DWORD Flags;
} FILEPATHS_A, *PFILEPATHS_A;

#ifndef ERROR_WRITE_FAULT
#define ERROR_WRITE_FAULT 29L
#endif
#ifndef ERROR_CANCELLED
#define ERROR_CANCELLED 1223L
#endif
// SetupAPI's own errors (APPLICATION_ERROR_MASK | ERROR_SEVERITY_ERROR | code).
#define ERROR_EXPECTED_SECTION_NAME 0xE0000000u
#define ERROR_BAD_SECTION_NAME_LINE 0xE0000001u
#define ERROR_GENERAL_SYNTAX 0xE0000003u
#define ERROR_WRONG_INF_STYLE 0xE0000100u
#define ERROR_SECTION_NOT_FOUND 0xE0000101u
#define ERROR_LINE_NOT_FOUND 0xE0000102u
#define ERROR_CLASS_MISMATCH 0xE0000201u
#define ERROR_NO_SUCH_DEVINST 0xE000020Bu
#define ERROR_NOT_AN_INSTALLED_OEM_INF 0xE000023Cu
#define ERROR_INF_IN_USE_BY_DEVICES 0xE000023Du

#define DIREG_DEV 0x00000001
#define DIREG_DRV 0x00000002

typedef struct _SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

typedef struct _SP_DEVICE_INTERFACE_DATA {
  DWORD cbSize;
  GUID InterfaceClassGuid;
  DWORD Flags;
  ULONG_PTR Reserved;
} SP_DEVICE_INTERFACE_DATA, *PSP_DEVICE_INTERFACE_DATA;

typedef struct _SP_DEVICE_INTERFACE_DETAIL_DATA_A {
  DWORD cbSize;
  CHAR DevicePath[ANYSIZE_ARRAY];
} SP_DEVICE_INTERFACE_DETAIL_DATA_A, *PSP_DEVICE_INTERFACE_DETAIL_DATA_A;

extern "C" {
// A snapshot. With DIGCF_DEVICEINTERFACE: the interfaces of one class (no enumerator;
// without DIGCF_PRESENT removed interfaces are listed too). Without it: the device nodes
// of the tree, of one enumerator ("USB") or of all, of one setup class or of all
// (DIGCF_ALLCLASSES), present or not unless DIGCF_PRESENT. INVALID_HANDLE_VALUE on failure.
HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND hwndParent, DWORD Flags);
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);
// The MemberIndex-th device of the set; ERROR_NO_MORE_ITEMS past the last,
// ERROR_INVALID_USER_BUFFER when cbSize is not the structure's size.
BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData);
// Only DIF_REMOVE, on a device node of a device-node set: the node and its driver key
// leave the tree (ERROR_NO_SUCH_DEVINST when it has gone already). Other functions give
// ERROR_INVALID_PARAMETER.
BOOL WINAPI SetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet,
                                      PSP_DEVINFO_DATA DeviceInfoData);
// ERROR_NO_MORE_ITEMS past the last interface of the class.
BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);
// ERROR_INSUFFICIENT_BUFFER (with *RequiredSize) when the detail buffer is too small,
// ERROR_INVALID_USER_BUFFER when its cbSize is not the structure's size.
BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A DeviceInterfaceDetailData,
                                             DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                             PSP_DEVINFO_DATA DeviceInfoData);
// The interface of the same device and reference string in another class.
BOOL WINAPI SetupDiGetDeviceInterfaceAlias(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                           const GUID* AliasInterfaceClassGuid,
                                           PSP_DEVICE_INTERFACE_DATA AliasDeviceInterfaceData);
// The interface's "Device Parameters" key; INVALID_HANDLE_VALUE on failure.
HKEY WINAPI SetupDiOpenDeviceInterfaceRegKey(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             DWORD Reserved, REGSAM samDesired);
// ERROR_INSUFFICIENT_BUFFER (with *RequiredSize, nothing written) when the buffer is too
// small; ERROR_INVALID_DATA when the device has no such property.
BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize);

// ---- INF files (inf_file.h says what is understood) ----
// Opens an INF by path ("C:\..." or a Linux path). Only INF_STYLE_WIN4 files are read: a
// [Version] section with a Windows NT or Windows 95 signature (ERROR_WRONG_INF_STYLE
// otherwise). INVALID_HANDLE_VALUE on failure, with the parse error and *ErrorLine.
HINF WINAPI SetupOpenInfFileA(PCSTR FileName, PCSTR InfClass, DWORD InfStyle, PUINT ErrorLine);
void WINAPI SetupCloseInfFile(HINF InfHandle);

// ---- file queues ----
HSPFILEQ WINAPI SetupOpenFileQueue(void);
BOOL WINAPI SetupCloseFileQueue(HSPFILEQ QueueHandle);
// Queues the copies of a section's CopyFiles lines (file-list sections, or "@file" for one
// file) to the folders [DestinationDirs] names for each list (or its DefaultDestDir):
// DIRIDs 10 (Windows), 11 (System32), 12 (System32\drivers), 17 (INF folder), 1 and 01
// (the INF's own folder), with an optional subfolder. Sources are the INF's folder, or
// SourceRootPath when given. ERROR_SECTION_NOT_FOUND for a missing section or list.
BOOL WINAPI SetupInstallFilesFromInfSectionA(HINF InfHandle, HINF LayoutInfHandle, HSPFILEQ FileQueue,
                                             PCSTR SectionName, PCSTR SourceRootPath, UINT CopyFlags);
// The default callback answers FILEOP_DOIT to every start and to media that holds its
// file, and FILEOP_SKIP to media without it and to copy errors: where Windows would ask
// the user for a disk or a decision, there is nobody here.
PVOID WINAPI SetupInitDefaultQueueCallback(HWND OwnerWindow);
void WINAPI SetupTermDefaultQueueCallback(PVOID Context);
UINT WINAPI SetupDefaultQueueCallbackA(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2);
// Copies every queued file, telling the callback STARTQUEUE, STARTSUBQUEUE, NEEDMEDIA
// before the first file of each source folder (FILEOP_DOIT uses it, FILEOP_NEWPATH the
// folder the callback wrote, FILEOP_SKIP skips its files), STARTCOPY, NEEDMEDIA again for
// a source file that is not there (asked up to 8 times, then the commit fails with
// ERROR_FILE_NOT_FOUND), ENDCOPY (COPYERROR when a copy fails), ENDSUBQUEUE and ENDQUEUE. A copy with
// SP_COPY_FORCE_NEWER or SP_COPY_NEWER leaves a newer target alone; SP_COPY_NOOVERWRITE
// leaves any existing target alone. FALSE when the callback aborts or a copy error is not
// skipped.
BOOL WINAPI SetupCommitFileQueueA(HWND Owner, HSPFILEQ QueueHandle, PSP_FILE_CALLBACK_A MsgHandler, PVOID Context);

// ---- the driver store ----
// Copies an INF into the Windows INF folder as "oemN.inf" (the lowest free N), or finds an
// identical copy already there. Only SPOST_NONE and SPOST_PATH; the INF must parse as a
// Windows NT style INF. The name it got goes to DestinationInfFileName when given.
BOOL WINAPI SetupCopyOEMInfA(PCSTR SourceInfFileName, PCSTR OEMSourceMediaLocation, DWORD OEMSourceMediaType,
                             DWORD CopyStyle, PSTR DestinationInfFileName, DWORD DestinationInfFileNameSize,
                             PDWORD RequiredSize, PSTR* DestinationInfFileNameComponent);
// Deletes "oemN.inf" (a file name of the INF folder) from the store.
// ERROR_NOT_AN_INSTALLED_OEM_INF for any other name or a missing file;
// ERROR_INF_IN_USE_BY_DEVICES when a device node's driver comes from it, unless
// SUOI_FORCEDELETE.
BOOL WINAPI SetupUninstallOEMInfA(PCSTR InfFileName, DWORD Flags, PVOID Reserved);
}
