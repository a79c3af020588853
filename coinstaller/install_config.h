// The package configuration the package's installer leaves for Drvkit under
// HKEY_LOCAL_MACHINE "SOFTWARE\HALVERON\Ternix32" (with its Wow6432Node twin), and the
// command line that chooses install or removal.
#pragma once

#include "platform/win32.h"

// Step flags of "CoInstallFlags" (only the lowest byte counts).
enum : DWORD {
  kStepCertificate = 0x01,
  kStepDriverPackage = 0x02,
  kStepAsioDriver = 0x04,
  kStepLogonEntry = 0x08,
  kStepPanel = 0x10,  // no step of its own; makes "AcplExecFileName" required
  kStepRestart = 0x20,
};

constexpr int kMaxListEntries = 16;
constexpr int kMaxText = 260;           // paths, names and list entries, with the zero
constexpr DWORD kMaxHwIdListBytes = 1024;  // "UsbAudioHwID"
constexpr DWORD kCoInstallDone = 80;    // "CoInstallStatus" after a run that went through

typedef char ListEntries[kMaxListEntries][kMaxText];

// Reads a ";"-separated list value of a key below HKEY_LOCAL_MACHINE from its end: the
// last entry becomes entry 0, and so on; a longer list keeps its last 16 entries. Empty
// entries keep their places. The value may have at most cbMaxValue bytes and each entry
// at most 259 characters; otherwise, or when the key or value cannot be read or an output
// is missing, E_FAIL with a count of 0.
HRESULT ReadListValue(LPCSTR pszKeyPath, LPCSTR pszValueName, ListEntries* pEntries, int* pnCount,
                      DWORD cbMaxValue = kMaxText);

// TRUE when the command line holds "/U" in any case (removal mode).
BOOL IsRemovalCommandLine(LPCSTR pszCommandLine);

class CInstallConfig {
 public:
  CInstallConfig();
  // Reads every value by the two-key rule. E_FAIL when "InstallPath" or "CoInstallFlags"
  // is missing from both keys, when a value that a set step flag requires is missing from
  // both, or when the driver package step is set and its three parallel lists
  // ("UsbAudioHwID", "AudioDrvSrvName", "DrvInfFileName") differ in length: their entries
  // belong together by position, so a run over lists that do not pair could remove
  // another package's devices. Nothing is changed in either case.
  HRESULT Read();

  char m_szInstallPath[kMaxText];
  DWORD m_dwFlags;
  ListEntries m_aszHwIds;
  int m_nHwIds;
  ListEntries m_aszSections;  // "AudioDrvSrvName"
  int m_nSections;
  ListEntries m_aszInfNames;  // "DrvInfFileName"
  int m_nInfNames;
  ListEntries m_aszSysNames;  // "DrvSysFileName"
  int m_nSysNames;
  char m_szAsioDll[kMaxText];
  char m_szPanelExe[kMaxText];
  char m_szAutoRunName[kMaxText];
};

// Writes "CoInstallStatus" = 80 into the key, or into the twin when that fails.
void WriteCoInstallStatus();
