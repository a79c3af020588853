// What tests (and tools) of the Linux build can see and switch inside the subset, beyond
// the Windows functions themselves.
#pragma once

#include <string>
#include <vector>

#include "win_types.h"

namespace t32posix {

// Makes the next n heap allocations (HeapAlloc, HeapReAlloc, HeapCreate) fail with a
// null result, so every out-of-memory path can be exercised; 0 switches it off.
void FailNextHeapAllocations(int n);
// Lets the next nSucceeding heap allocations succeed and makes the one after them fail,
// so a test can fail each allocation of an operation in turn; a negative value disarms
// it. HeapFailurePending() tells whether that allocation is still to come (the operation
// made fewer allocations).
void FailHeapAllocationAfter(int nSucceeding);
bool HeapFailurePending();
// Lets the next nSucceeding CreateThread calls succeed and makes the one after them fail
// with ERROR_NOT_ENOUGH_MEMORY, as Windows does when it cannot make a thread; a negative
// value disarms it.
void FailThreadCreationAfter(int nSucceeding);
// Blocks currently allocated from a heap (leak checks).
size_t HeapLiveBlocks(HANDLE hHeap);
// Live heaps created by HeapCreate.
size_t LiveHeapCount();

// Everything written with OutputDebugStringA since the last clear, in order.
std::string DebugOutput();
void ClearDebugOutput();

// Outstanding timeBeginPeriod requests.
int TimerPeriodRequests();

// Open handles in this process.
size_t OpenHandleCount();

// Every ShellExecuteA/ExA request made with this root folder, by any process, in order:
// the request as given (verb, file, parameters, directory; empty where NULL), the Linux
// program that was started for it (empty when none was) and the Windows error (0 when the
// program started).
struct LaunchRecord {
  std::string strVerb;
  std::string strFile;
  std::string strParameters;
  std::string strDirectory;
  std::string strProgram;
  DWORD dwError = 0;
};
std::vector<LaunchRecord> LaunchLog();
void ClearLaunchLog();

// Every InitiateSystemShutdownA request made with this root folder, by any process, in
// order (nothing is shut down).
struct ShutdownRecord {
  std::string strMachine;
  std::string strMessage;
  DWORD dwTimeout = 0;
  BOOL bForceAppsClosed = FALSE;
  BOOL bReboot = FALSE;
};
std::vector<ShutdownRecord> ShutdownLog();

// Puts a top-level window with this title (and class name, when given) into the root
// folder's window table for this process, as if a program had created it, so FindWindowA
// finds it from any process; and takes it out again. The window vanishes by itself when
// the process ends.
HWND RegisterTestWindow(const char* pszTitle, const char* pszClass = nullptr);
BOOL UnregisterTestWindow(HWND hwnd);

// Core Audio faults. The next nSucceeding IMMDeviceCollection::Item calls succeed and the
// one after them fails with E_NOTFOUND, as for an endpoint that went in between (a
// negative value disarms it). Property store writes of one key fail with E_ACCESSDENIED
// until called again with NULL.
void FailEndpointItemAfter(int nSucceeding);
void FailEndpointPropertyWrites(const GUID* pFmtid, DWORD dwPid);

// The Windows machine that GetVersionExA and GetNativeSystemInfo describe, a setting of
// the root folder kept in its registry under HKEY_LOCAL_MACHINE, key
// SOFTWARE\T32Posix\SimulatedWindows (values "Major", "Minor", "Build", "PlatformId", "ProductType",
// "ProcessorArchitecture", "ServicePackMajor", "ManifestClaimsLatest", all REG_DWORD), so
// `t32reg add` sets it as well. A missing value takes the default below: a 64-bit
// Windows 7 SP1 workstation, what Wine reports by default. bManifestClaimsLatest makes
// 6.3 and later report themselves (as for a program whose manifest claims them).
struct SimulatedWindows {
  DWORD dwMajor = 6;
  DWORD dwMinor = 1;
  DWORD dwBuild = 7601;
  DWORD dwPlatformId = 2;  // VER_PLATFORM_WIN32_NT
  BYTE bProductType = 1;   // VER_NT_WORKSTATION
  WORD wArchitecture = 9;  // PROCESSOR_ARCHITECTURE_AMD64
  WORD wServicePackMajor = 1;
  bool bManifestClaimsLatest = false;
};
SimulatedWindows ReadSimulatedWindows();
bool WriteSimulatedWindows(const SimulatedWindows& win);

}  // namespace t32posix
