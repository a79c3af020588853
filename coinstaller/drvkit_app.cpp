/*
 * Performs the co-installer's work once, from the application object's start-up. It reads the
 * configuration, chooses install or removal from the command line and determines the Windows class
 * and bitness. The certificate, driver package, driver DLL registration and logon entry steps then
 * run as the configuration's flag bits select. Install and removal share most steps through a
 * bInstall flag, but the certificate step runs only on install and a failure there stops the run.
 * Outside tools are started through LaunchProgram, which reads m_nOsKind, so GetOsKind must run
 * first.
 */
#include "coinstaller/drvkit_app.h"

#include <cstring>

#include "coinstaller/driver_package.h"
#include "coinstaller/embedded_data.h"
#include "coinstaller/join_text.h"
#include "coinstaller/os_kind.h"
#include "common/registry_names.h"

namespace {

const char kCertificateFile[] = "NewCert.cer";
const char kCertificateTool[] = "CertMgr.EXE";
// Shown on install when the restart flag is set; the 60 seconds match the time-out passed to
// InitiateSystemShutdownA.
const char kRestartQuestion[] =
    "If you want to complete the installation of this software package, you have to restart the system!\n"
    "Please click button \"Yes\" to restart the system right now.\n"
    "If you want to restart the system later yourself, please click button \"No\".\n"
    "\n"
    "(If you click button \"Yes\", system will be restarted in 60 seconds.)";
const char kShutdownMessage[] = "System will be restarted in 60 seconds!";
// Fixed pause after each file write and tool launch.
constexpr DWORD kStepWaitMs = 2000;

// Creates a file and writes the bytes to it; FALSE when it cannot be created or written.
BOOL WriteWholeFile(LPCSTR pszPath, const BYTE* pData, DWORD cbData) {
  // CREATE_ALWAYS replaces an existing file; no sharing while it is open.
  HANDLE hFile = CreateFileA(pszPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  DWORD cbWritten = 0;
  // A short write counts as failure.
  BOOL bWritten = WriteFile(hFile, pData, cbData, &cbWritten, NULL) && cbWritten == cbData;
  CloseHandle(hFile);
  return bWritten;
}

}  // namespace

// The program's one application object.
CDrvkitApp theApp;

// Until GetOsKind runs, the class is unsupported, which makes LaunchProgram refuse.
CDrvkitApp::CDrvkitApp() : m_nOsKind(kOsClassUnsupported), m_bX86System(TRUE) {}

BOOL CDrvkitApp::InitInstance() {
  INITCOMMONCONTROLSEX icc;
  icc.dwSize = sizeof(icc);
  icc.dwICC = 0xFF;
  InitCommonControlsEx(&icc);
  CWinApp::InitInstance();
  RunSteps(m_lpCmdLine);
  // Returning FALSE ends the application after the steps instead of entering a message loop.
  return FALSE;
}

HRESULT CDrvkitApp::RunSteps(LPCSTR pszCommandLine) {
  if (FAILED(m_config.Read())) return E_FAIL;
  // Any command line not recognized as removal installs.
  BOOL bInstall = !IsRemovalCommandLine(pszCommandLine);
  if (FAILED(GetOsKind(&m_nOsKind, &m_bX86System))) return E_FAIL;
  // Only the low byte of the flags selects steps.
  DWORD dwSteps = m_config.m_dwFlags & 0xFF;
  // A certificate failure returns before every other step and before the status is written.
  if (bInstall && (dwSteps & kStepCertificate) && FAILED(CertificateStep())) return E_FAIL;
  if (dwSteps & kStepDriverPackage) DriverPackageStep(bInstall);
  if (dwSteps & kStepAsioDriver) AsioDriverStep(bInstall);
  if (dwSteps & kStepLogonEntry) LogonEntryStep(bInstall);
  // Removal deletes leftover files; install cleans up only the certificate files, so only when
  // that step was selected.
  if (!bInstall)
    RemovalCleanUp();
  else if (dwSteps & kStepCertificate)
    InstallCleanUp();
  if (bInstall && (dwSteps & kStepRestart)) AskForRestart();
  WriteCoInstallStatus();
  return S_OK;
}

HRESULT CDrvkitApp::GetOsKind(int* pnOsKind, BOOL* pbX86System) {
  *pnOsKind = kOsClassUnsupported;
  *pbX86System = TRUE;
  OSVERSIONINFOEXA version;
  memset(&version, 0, sizeof(version));
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) return E_FAIL;
  SYSTEM_INFO info;
  memset(&info, 0, sizeof(info));
  typedef void(WINAPI * NativeSystemInfoFn)(LPSYSTEM_INFO);
  // Looked up at run time, so a 32-bit process on 64-bit Windows still learns the native processor
  // architecture; GetSystemInfo is the fallback.
  HMODULE hKernel = LoadLibraryA("kernel32.dll");
  NativeSystemInfoFn pfnNative =
      hKernel ? reinterpret_cast<NativeSystemInfoFn>(GetProcAddress(hKernel, "GetNativeSystemInfo")) : NULL;
  if (pfnNative)
    pfnNative(&info);
  else
    GetSystemInfo(&info);
  if (hKernel) FreeLibrary(hKernel);
  WindowsVersion classified = {version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion,
                               version.wProductType, info.wProcessorArchitecture};
  return ClassifyWindowsVersion(classified, pnOsKind, pbX86System);
}

HRESULT CDrvkitApp::LaunchProgram(LPCSTR pszFile, LPCSTR pszParameters) {
  // An unset or unsupported class refuses every launch.
  if (m_nOsKind < 0 || m_nOsKind >= kOsClassUnsupported) return E_FAIL;
  if (!pszFile || !pszParameters || strlen(pszFile) >= kMaxText || strlen(pszParameters) >= kMaxText) return E_FAIL;
  // Classes 0 and 1 use "open" without elevation; other classes ask for it with "runas". S_OK
  // means only that a launch was attempted.
  if (m_nOsKind <= 1) {
    ShellExecuteA(NULL, "open", pszFile, pszParameters, NULL, SW_SHOWNORMAL);
    return S_OK;
  }
  SHELLEXECUTEINFOA info;
  memset(&info, 0, sizeof(info));
  info.cbSize = sizeof(info);
  // No process handle is requested, so the call does not wait for the program.
  info.fMask = 0;
  info.hwnd = NULL;
  info.lpVerb = "runas";
  info.lpFile = pszFile;
  info.lpParameters = pszParameters;
  info.lpDirectory = NULL;
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteExA(&info);
  return S_OK;
}

HRESULT CDrvkitApp::TrustPublisherCertificate(LPCSTR pszInstallPath) {
  char szTool[kMaxText], szCertificate[kMaxText], szParameters[kMaxText];
  // Any path or parameter text that does not fit fails before anything is launched.
  if (!JoinText(szTool, sizeof(szTool), pszInstallPath, kCertificateTool) ||
      !JoinText(szCertificate, sizeof(szCertificate), pszInstallPath, kCertificateFile) ||
      !JoinText(szParameters, sizeof(szParameters), "-add \"", szCertificate, "\" -s -r localmachine root"))
    return E_FAIL;
  HRESULT hr = LaunchProgram(szTool, szParameters);
  // The pause follows even when the launch was refused.
  SleepEx(kStepWaitMs, FALSE);
  if (FAILED(hr)) return hr;
  if (!JoinText(szParameters, sizeof(szParameters), "-add \"", szCertificate,
                "\" -s -r localmachine trustedpublisher"))
    return E_FAIL;
  // The same certificate goes into the trusted publisher store; this launch's result is ignored.
  LaunchProgram(szTool, szParameters);
  SleepEx(kStepWaitMs, FALSE);
  return S_OK;
}

HRESULT CDrvkitApp::RestartSystem() {
  HANDLE hToken = NULL;
  // InitiateSystemShutdownA needs the shutdown privilege enabled in the process token.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &hToken)) return E_FAIL;
  TOKEN_PRIVILEGES privileges;
  memset(&privileges, 0, sizeof(privileges));
  LookupPrivilegeValueA(NULL, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid);
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  AdjustTokenPrivileges(hToken, FALSE, &privileges, 0, NULL, NULL);
  HRESULT hr = S_OK;
  // AdjustTokenPrivileges can succeed without assigning the privilege; only GetLastError shows
  // that case.
  if (GetLastError() != ERROR_SUCCESS) {
    hr = E_FAIL;
  } else {
    // A writable copy, since the call takes a non-const message.
    char szMessage[sizeof(kShutdownMessage)];
    memcpy(szMessage, kShutdownMessage, sizeof(kShutdownMessage));
    // 60-second time-out, applications not forced closed, restart after shutdown.
    if (!InitiateSystemShutdownA(NULL, szMessage, 60, FALSE, TRUE)) hr = E_FAIL;
    // The privilege is disabled again once the shutdown call has returned, whether it succeeded or
    // not.
    privileges.Privileges[0].Attributes = 0;
    AdjustTokenPrivileges(hToken, FALSE, &privileges, 0, NULL, NULL);
  }
  CloseHandle(hToken);
  return hr;
}

HRESULT CDrvkitApp::CertificateStep() {
  char szPath[kMaxText];
  const BYTE* pData = NULL;
  DWORD cbData = 0;
  // The embedded certificate is written as NewCert.cer into the install folder.
  if (!LoadEmbeddedData(IDR_PUBLISHER_CERTIFICATE, &pData, &cbData) ||
      !JoinText(szPath, sizeof(szPath), m_config.m_szInstallPath, kCertificateFile) ||
      !WriteWholeFile(szPath, pData, cbData))
    return E_FAIL;
  SleepEx(kStepWaitMs, FALSE);
  // The certificate tool matching the system's bitness is written beside it.
  if (!LoadEmbeddedData(m_bX86System ? IDR_CERTMGR_X86 : IDR_CERTMGR_X64, &pData, &cbData) ||
      !JoinText(szPath, sizeof(szPath), m_config.m_szInstallPath, kCertificateTool) ||
      !WriteWholeFile(szPath, pData, cbData))
    return E_FAIL;
  SleepEx(kStepWaitMs, FALSE);
  return TrustPublisherCertificate(m_config.m_szInstallPath);
}

void CDrvkitApp::DriverPackageStep(BOOL bInstall) {
  char szFolder[kMaxText];
  // A folder that does not fit skips the whole step, device handling included.
  if (!ComposeDriverFolder(m_config.m_szInstallPath, m_nOsKind, szFolder, sizeof(szFolder))) return;
  if (bInstall) {
    AddDriverFolderToDevicePath(szFolder);
    SetAllSigningEqual(1);
  } else {
    RemoveDriverFolderFromDevicePath(szFolder);
    SetAllSigningEqual(0);
  }
  // One ReinstallDevices pass per configured hardware ID, with the section and INF name at the
  // same index.
  for (int i = 0; i < m_config.m_nHwIds; ++i) {
    char szInf[kMaxText];
    // An INF path that does not fit names no INF; the devices are still handled.
    if (!JoinText(szInf, sizeof(szInf), szFolder, "\\", m_config.m_aszInfNames[i])) szInf[0] = 0;
    ReinstallDevices(m_nOsKind, bInstall, m_config.m_aszHwIds[i], m_config.m_aszSections[i], szInf);
  }
}

void CDrvkitApp::RegisterDll(LPCSTR pszFolder, BOOL bInstall) {
  char szDll[kMaxText], szParameters[kMaxText];
  // The DLL name is appended without a separator, so the folder must end with one, as "x64\\"
  // below does.
  if (!JoinText(szDll, sizeof(szDll), pszFolder, m_config.m_szAsioDll)) return;
  // Install passes "\"<dll>\" /s"; removal adds "/u " in front.
  if (!JoinText(szParameters, sizeof(szParameters), bInstall ? "\"" : "/u \"", szDll, "\" /s")) return;
  LaunchProgram("RegSvr32.exe", szParameters);
}

void CDrvkitApp::AsioDriverStep(BOOL bInstall) {
  RegisterDll(m_config.m_szInstallPath, bInstall);
  // On 64-bit systems the copy in the x64 subfolder is registered or unregistered too.
  if (!m_bX86System) {
    char szFolder[kMaxText];
    if (JoinText(szFolder, sizeof(szFolder), m_config.m_szInstallPath, "x64\\")) RegisterDll(szFolder, bInstall);
  }
}

void CDrvkitApp::LogonEntryStep(BOOL bInstall) {
  HKEY hKey = NULL;
  // Without the Run key, nothing is written or deleted.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, t32::kRunKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return;
  if (bInstall) {
    char szPanel[kMaxText];
    // The value holds the panel's full path under the auto-run name.
    if (JoinText(szPanel, sizeof(szPanel), m_config.m_szInstallPath, m_config.m_szPanelExe))
      RegSetValueExA(hKey, m_config.m_szAutoRunName, 0, REG_SZ, reinterpret_cast<const BYTE*>(szPanel),
                     (DWORD)strlen(szPanel) + 1);
  } else {
    RegDeleteValueA(hKey, m_config.m_szAutoRunName);
  }
  RegCloseKey(hKey);
}

void CDrvkitApp::DeleteWithCommandLine(LPCSTR pszPath) {
  char szParameters[kMaxText];
  // Launched like every tool, so on classes 2 and above the deletion is elevated too; a path too
  // long for the parameters deletes nothing.
  if (JoinText(szParameters, sizeof(szParameters), " /C del \"", pszPath, "\"")) LaunchProgram("CMD.exe", szParameters);
}

void CDrvkitApp::InstallCleanUp() {
  char szPath[kMaxText];
  // Removes the two files that CertificateStep wrote.
  if (JoinText(szPath, sizeof(szPath), m_config.m_szInstallPath, kCertificateTool)) DeleteWithCommandLine(szPath);
  if (JoinText(szPath, sizeof(szPath), m_config.m_szInstallPath, kCertificateFile)) DeleteWithCommandLine(szPath);
}

void CDrvkitApp::RemovalCleanUp() {
  char szFolder[kMaxText], szPath[kMaxText];
  if (ComposeDriverFolder(m_config.m_szInstallPath, m_nOsKind, szFolder, sizeof(szFolder))) {
    // The wildcards go to del: the .pnf files and the files starting with "Inf" in the driver
    // folder.
    if (JoinText(szPath, sizeof(szPath), szFolder, "\\*.pnf")) DeleteWithCommandLine(szPath);
    if (JoinText(szPath, sizeof(szPath), szFolder, "\\Inf*.*")) DeleteWithCommandLine(szPath);
  }
  char szSystem[kMaxText] = {0};
  UINT cch = GetSystemDirectoryA(szSystem, sizeof(szSystem));
  // Without the system folder no driver file is deleted.
  if (cch == 0 || cch >= sizeof(szSystem)) return;
  for (int i = 0; i < m_config.m_nSysNames; ++i) {
    // An empty entry would name the drivers folder itself.
    if (!m_config.m_aszSysNames[i][0]) continue;
    if (JoinText(szPath, sizeof(szPath), szSystem, "\\drivers\\", m_config.m_aszSysNames[i]))
      DeleteWithCommandLine(szPath);
  }
}

void CDrvkitApp::AskForRestart() {
  // Any answer other than No starts the restart.
  if (AfxMessageBox(kRestartQuestion, MB_YESNO | MB_ICONQUESTION) != IDNO) RestartSystem();
}
