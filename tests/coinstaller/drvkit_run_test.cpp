// Drvkit as a program, run against a fresh root folder: what it starts (the launch log),
// what it changes in the registry and the C: drive, and when it ends early, for the step
// flags, the Windows version classes and both modes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/test_hooks.h"
#include "platform/posix/ui_policy.h"
#include "registry_fixture.h"
#include "support/fresh_root.h"

namespace {

using t32test::GetDword;
using t32test::GetText;
using t32test::KeyExists;
using t32test::SetDword;
using t32test::SetText;
using t32test::WindowsFileExists;
using t32test::WriteWindowsFile;

// Package key that the installer's configuration is read from and that Drvkit writes its status
// to; Finished() and the tests below read it back.
const char kKey[] = "SOFTWARE\\HALVERON\\Ternix32";
// SetUp puts a foreign "Other" entry in this Run key, so the removal test can show that only the
// panel's own entry goes.
const char kRun[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The trailing backslash lets file names be appended directly, as in kPackage + "NewCert.cer".
const char kPackage[] = "C:\\Program Files\\Ternix32\\";

// SetWindows passes these values to the simulated Windows; they are the version, product type and
// processor that ClassifyWindowsVersion turns into a version class.
struct CWindows {
  DWORD dwMajor, dwMinor;
  BYTE bProductType;
  WORD wArchitecture;
};
const CWindows kWindows7x64 = {6, 1, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_AMD64};
const CWindows kWindows7x86 = {6, 1, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL};
// 5.2 workstation on AMD64 is version class 0 with the x86 flag still set, so the XP tests expect
// one DLL and the "open" verb.
const CWindows kWindowsXpX64 = {5, 2, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_AMD64};
// 5.0 is version class 7, under which Drvkit is expected to start no program.
const CWindows kWindows2000 = {5, 0, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL};
// Bits 0x04 and 0x08 are the ASIO DLL step and the log-on step, the two steps that need
// AsioDllFileName and the panel's names.
constexpr DWORD kStepsAsioAndLogon = 0x0C;

class DrvkitRun : public ::testing::Test {
 protected:
  // Runs on the fixture's fresh root before each test, and the restart test calls it again by
  // hand. It sets a baseline registry, 64-bit Windows 7 and an empty launch log, so Launches()
  // shows only what the test's own runs started.
  void SetUp() override {
    // What a Windows installation has.
    SetText(kRun, "Other", "C:\\other.exe");
    SetText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "DevicePath", "%SystemRoot%\\inf", REG_EXPAND_SZ);
    SetText("SOFTWARE\\Policies\\Microsoft\\Windows", "Other", "x");
    SetWindows(kWindows7x64);
    t32posix::ClearLaunchLog();
  }

  // A failed write ends only this helper, because ASSERT_TRUE in a void function just returns; the
  // caller carries on.
  static void SetWindows(const CWindows& win) {
    t32posix::SimulatedWindows simulated;
    simulated.dwMajor = win.dwMajor;
    simulated.dwMinor = win.dwMinor;
    simulated.bProductType = win.bProductType;
    simulated.wArchitecture = win.wArchitecture;
    ASSERT_TRUE(t32posix::WriteSimulatedWindows(simulated));
  }

  // The package key of an installer: path, flags, and the values the steps need.
  static void Configure(DWORD dwFlags) {
    // Creates the package folders on the simulated C: drive and writes the path, the flags and the
    // three names that the ASIO and log-on steps read; each test adds the driver lists itself.
    CreateDirectoryA("C:\\Program Files", nullptr);
    CreateDirectoryA(kPackage, nullptr);
    SetText(kKey, "InstallPath", kPackage);
    SetDword(kKey, "CoInstallFlags", dwFlags);
    SetText(kKey, "AsioDllFileName", "Ternix32ASIO.dll");
    SetText(kKey, "AcplExecFileName", "Ternix32ACPL.exe");
    SetText(kKey, "AutoRunRegKeyName", "Ternix32ACPL");
  }

  // Runs Drvkit with one argument (or none) and waits for it.
  static int Run(const char* pszArgument = nullptr) {
    // Drvkit runs as its own process, so it gets its own command line and exit code. The result is
    // that exit code, or -1 when the child did not exit normally.
    pid_t pid = fork();
    if (pid == 0) {
      // A null pszArgument ends the argument list here, so Drvkit starts with no argument.
      // _exit(127) is reached only when execl fails, and it keeps the child from going on into the
      // test code.
      execl(T32_DRVKIT, T32_DRVKIT, pszArgument, (char*)nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Each launch becomes "verb file parameters"; the double space in the CMD.exe lines below comes
  // from parameters that begin with a space.
  static std::vector<std::string> Launches() {
    std::vector<std::string> v;
    for (const t32posix::LaunchRecord& r : t32posix::LaunchLog())
      v.push_back(r.strVerb + " " + r.strFile + " " + r.strParameters);
    return v;
  }

  // 80 is what WriteCoInstallStatus stores when a run completes. A missing value reads as
  // GetDword's 0xDEADBEEF and so counts as not finished.
  static bool Finished() { return GetDword(kKey, "CoInstallStatus") == 80; }

  // This member is constructed before SetUp runs, so the baseline values land in this test's own
  // root.
  t32test::FreshRoot m_root;
};

// 0x100 sets no step bit, yet the configuration still reads and the run writes its status without
// starting anything.
TEST_F(DrvkitRun, FlagsWithoutStepsStillComplete) {
  Configure(0x100);
  Run();
  EXPECT_TRUE(Finished());
  EXPECT_TRUE(Launches().empty());
}

// The log-on step also needs AcplExecFileName and AutoRunRegKeyName, so reading the configuration
// fails. Drvkit then stops before writing either the status or the Run entry.
TEST_F(DrvkitRun, MissingConfigurationEndsAtOnceWithoutStatus) {
  SetText(kKey, "InstallPath", kPackage);
  SetDword(kKey, "CoInstallFlags", 0x08);  // the log-on entry needs the panel's names
  Run();
  EXPECT_FALSE(Finished());
  EXPECT_EQ(GetText(kRun, "Ternix32ACPL"), "(missing)");
}

// On 64-bit Windows 7 both registrations use "runas", and the DLL in the package folder comes
// before the x64 one. The log-on entry is InstallPath plus AcplExecFileName, stored as REG_SZ.
TEST_F(DrvkitRun, SixtyFourBitWindows7RegistersBothDllsThePackageFoldersFirst) {
  Configure(kStepsAsioAndLogon);
  Run();
  ASSERT_TRUE(Finished());
  EXPECT_EQ(Launches(), (std::vector<std::string>{
                            "runas RegSvr32.exe \"C:\\Program Files\\Ternix32\\Ternix32ASIO.dll\" /s",
                            "runas RegSvr32.exe \"C:\\Program Files\\Ternix32\\x64\\Ternix32ASIO.dll\" /s"}));
  DWORD dwType = 0;
  EXPECT_EQ(GetText(kRun, "Ternix32ACPL", &dwType), "C:\\Program Files\\Ternix32\\Ternix32ACPL.exe");
  EXPECT_EQ(dwType, (DWORD)REG_SZ);
}

TEST_F(DrvkitRun, ThirtyTwoBitWindowsRegistersOneDll) {
  SetWindows(kWindows7x86);
  Configure(kStepsAsioAndLogon);
  Run();
  ASSERT_TRUE(Finished());
  EXPECT_EQ(Launches(), (std::vector<std::string>{
                            "runas RegSvr32.exe \"C:\\Program Files\\Ternix32\\Ternix32ASIO.dll\" /s"}));
}

// Version class 0 keeps the x86 flag, so the x64 DLL is skipped and the verb is "open" instead of
// "runas".
TEST_F(DrvkitRun, SixtyFourBitXpStaysAnX86SystemAndStartsWithOpen) {
  SetWindows(kWindowsXpX64);
  Configure(kStepsAsioAndLogon);
  Run();
  ASSERT_TRUE(Finished());
  EXPECT_EQ(Launches(), (std::vector<std::string>{
                            "open RegSvr32.exe \"C:\\Program Files\\Ternix32\\Ternix32ASIO.dll\" /s"}));
}

// On XP the driver step puts the upper-cased InstallPath plus DRIVERXP in front of the existing
// DevicePath, joined by ";", and sets AllSigningEqual to 1. The Windows 7 install below expects
// DRIVER instead.
TEST_F(DrvkitRun, XpPutsDriverXpIntoTheDevicePath) {
  SetWindows(kWindowsXpX64);
  Configure(0x02);
  SetText(kKey, "UsbAudioHwID", "USB\\VID_3A2C&PID_0320&MI_00");
  SetText(kKey, "AudioDrvSrvName", "T32Audio");
  SetText(kKey, "DrvInfFileName", "t32usb.inf");
  SetText(kKey, "DrvSysFileName", "t32usb.sys");
  Run();
  ASSERT_TRUE(Finished());
  EXPECT_EQ(GetText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "DevicePath"),
            "C:\\PROGRAM FILES\\TERNIX32\\DRIVERXP;%SystemRoot%\\inf");
  EXPECT_EQ(GetDword("SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceInstall\\Settings", "AllSigningEqual"), 1u);
}

TEST_F(DrvkitRun, PathsThatDoNotFitAreRefusedNotCut) {
  // 3 + 248 + 1 = 252 characters; with the terminating zero that still fits the 260-byte
  // InstallPath limit, but appending a 16-character file name such as "Ternix32ASIO.dll" would
  // not.
  std::string strLong = "C:\\" + std::string(248, 'p') + "\\";  // 252 characters: fits the key
  Configure(kStepsAsioAndLogon);
  SetText(kKey, "InstallPath", strLong);
  Run();
  EXPECT_TRUE(Finished());           // the run goes on,
  EXPECT_TRUE(Launches().empty());   // but nothing is registered under a cut name
  EXPECT_EQ(GetText(kRun, "Ternix32ACPL"), "(missing)");
  // The certificate step cannot write its files: the run ends there.
  SetDword(kKey, "CoInstallStatus", 0);
  SetDword(kKey, "CoInstallFlags", 0x01);
  Run();
  EXPECT_EQ(GetDword(kKey, "CoInstallStatus"), 0u);
}

// Windows 2000 is version class 7: the log-on entry is still written, but no program is started.
TEST_F(DrvkitRun, VersionClassSevenStartsNothing) {
  SetWindows(kWindows2000);
  Configure(kStepsAsioAndLogon);
  Run();
  EXPECT_TRUE(Finished());
  EXPECT_TRUE(Launches().empty());
  EXPECT_EQ(GetText(kRun, "Ternix32ACPL"), "C:\\Program Files\\Ternix32\\Ternix32ACPL.exe");

  // With the certificate step the files are written, the tool cannot start, and the run
  // ends there without status.
  t32posix::ClearLaunchLog();
  SetDword(kKey, "CoInstallStatus", 0);
  SetDword(kKey, "CoInstallFlags", 0x01 | kStepsAsioAndLogon);
  Run();
  EXPECT_EQ(GetDword(kKey, "CoInstallStatus"), 0u);
  EXPECT_TRUE(Launches().empty());
  // The certificate step copies its files into the package folder before the attempt to start its
  // tool fails.
  EXPECT_EQ(t32test::ReadWindowsFile(std::string(kPackage) + "NewCert.cer"), t32test::ReadWindowsFile(T32_CERTIFICATE));
  EXPECT_TRUE(WindowsFileExists(std::string(kPackage) + "CertMgr.EXE"));
}

TEST_F(DrvkitRun, RemovalUnregistersDeletesAndNeverAsks) {
  // 6 is IDYES. Any question during removal would be answered yes, so the empty message box and
  // shutdown logs show that removal asked nothing.
  t32posix::SetMessageBoxPolicy("answer 6");
  // 0x3F sets the six lowest step bits, among them the certificate step (0x01) and the restart
  // question (0x20).
  Configure(0x3F);
  SetText(kKey, "UsbAudioHwID", "USB\\VID_3A2C&PID_0320&MI_00");
  SetText(kKey, "AudioDrvSrvName", "T32Audio");
  SetText(kKey, "DrvInfFileName", "t32usb.inf");
  // Lists are read from their end, so t32hid.sys is deleted before t32usb.sys in the launches
  // below.
  SetText(kKey, "DrvSysFileName", "t32usb.sys;t32hid.sys");
  SetText(kRun, "Ternix32ACPL", "C:\\Program Files\\Ternix32\\Ternix32ACPL.exe");
  // This is the DevicePath a Windows 7 install leaves behind; removal is expected to strip that
  // entry with its ";" and keep the rest.
  SetText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "DevicePath", "C:\\PROGRAM FILES\\TERNIX32\\DRIVER;%SystemRoot%\\inf",
          REG_EXPAND_SZ);
  Run("/u");
  ASSERT_TRUE(Finished());
  EXPECT_EQ(Launches(), (std::vector<std::string>{
                            "runas RegSvr32.exe /u \"C:\\Program Files\\Ternix32\\Ternix32ASIO.dll\" /s",
                            "runas RegSvr32.exe /u \"C:\\Program Files\\Ternix32\\x64\\Ternix32ASIO.dll\" /s",
                            "runas CMD.exe  /C del \"C:\\Program Files\\Ternix32\\Driver\\*.pnf\"",
                            "runas CMD.exe  /C del \"C:\\Program Files\\Ternix32\\Driver\\Inf*.*\"",
                            "runas CMD.exe  /C del \"C:\\Windows\\System32\\drivers\\t32hid.sys\"",
                            "runas CMD.exe  /C del \"C:\\Windows\\System32\\drivers\\t32usb.sys\""}));
  EXPECT_EQ(GetText(kRun, "Ternix32ACPL"), "(missing)");
  EXPECT_EQ(GetText(kRun, "Other"), "C:\\other.exe");
  EXPECT_EQ(GetText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "DevicePath"), "%SystemRoot%\\inf");
  // 0xDEADBEEF is GetDword's value for a missing entry, so after removal AllSigningEqual no longer
  // exists.
  EXPECT_EQ(GetDword("SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceInstall\\Settings", "AllSigningEqual"), 0xDEADBEEFu);
  EXPECT_FALSE(WindowsFileExists(std::string(kPackage) + "NewCert.cer"));
  EXPECT_TRUE(t32posix::MessageBoxLog().empty());
  EXPECT_TRUE(t32posix::ShutdownLog().empty());
}

TEST_F(DrvkitRun, RestartQuestionYesRestartsInSixtySecondsNoLeavesItRunning) {
  // IDNO runs first, then IDYES. Each pass makes its own FreshRoot and calls SetUp again, so the
  // baseline is rewritten into it.
  for (int nAnswer : {IDNO, IDYES}) {
    t32test::FreshRoot root;
    SetUp();
    t32posix::SetMessageBoxPolicy("answer " + std::to_string(nAnswer));
    // With 0x20 alone, the restart question is the only step.
    Configure(0x20);
    Run();
    ASSERT_TRUE(Finished());
    std::vector<t32posix::MessageBoxRecord> vBoxes = t32posix::MessageBoxLog();
    ASSERT_EQ(vBoxes.size(), 1u);
    EXPECT_EQ(vBoxes[0].strText,
              "If you want to complete the installation of this software package, you have to restart the system!\n"
              "Please click button \"Yes\" to restart the system right now.\n"
              "If you want to restart the system later yourself, please click button \"No\".\n"
              "\n"
              "(If you click button \"Yes\", system will be restarted in 60 seconds.)");
    EXPECT_EQ(vBoxes[0].uType, (UINT)(MB_YESNO | MB_ICONQUESTION));
    std::vector<t32posix::ShutdownRecord> vShutdowns = t32posix::ShutdownLog();
    if (nAnswer == IDNO) {
      EXPECT_TRUE(vShutdowns.empty());
    } else {
      // For Yes the test expects exactly one shutdown, with a 60-second timeout and reboot set,
      // and applications not forced closed.
      ASSERT_EQ(vShutdowns.size(), 1u);
      EXPECT_EQ(vShutdowns[0].strMessage, "System will be restarted in 60 seconds!");
      EXPECT_EQ(vShutdowns[0].dwTimeout, 60u);
      EXPECT_TRUE(vShutdowns[0].bReboot);
      EXPECT_FALSE(vShutdowns[0].bForceAppsClosed);
    }
  }
}

// ---- a whole install and removal ----

// Every value of the registry below a root, as "key\name=type:data" lines.
void Dump(HKEY hRoot, const std::string& strPath, std::map<std::string, std::string>* pValues) {
  // Each key is opened on its own and closed before its subkeys are visited, so only one handle is
  // open at a time. A key that cannot be opened adds nothing, and the empty path opens hRoot
  // itself, so its subkeys get no leading backslash.
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(hRoot, strPath.empty() ? nullptr : strPath.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return;
  char szName[512];
  BYTE data[4096];
  for (DWORD i = 0;; ++i) {
    // Both sizes are reset before every call because RegEnumValueA overwrites them; the loop ends
    // at the first error, ERROR_NO_MORE_ITEMS included.
    DWORD cchName = sizeof(szName), cbData = sizeof(data), dwType = 0;
    if (RegEnumValueA(hKey, i, szName, &cchName, nullptr, &dwType, data, &cbData) != ERROR_SUCCESS) break;
    (*pValues)[strPath + "\\" + szName] = std::to_string(dwType) + ":" + std::string((char*)data, cbData);
  }
  std::vector<std::string> vSubkeys;
  for (DWORD i = 0;; ++i) {
    DWORD cchName = sizeof(szName);
    if (RegEnumKeyExA(hKey, i, szName, &cchName, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    vSubkeys.push_back(strPath.empty() ? szName : strPath + "\\" + szName);
  }
  RegCloseKey(hKey);
  for (const std::string& s : vSubkeys) Dump(hRoot, s, pValues);
}

// Takes both registry roots plus a list of every file under the root's "c" folder with its SHA-1
// hash, sorted so the order does not depend on find.
std::map<std::string, std::string> Snapshot(const std::string& strRoot) {
  std::map<std::string, std::string> values;
  Dump(HKEY_LOCAL_MACHINE, "", &values);
  Dump(HKEY_USERS, "", &values);
  // Drops every value named CoInstallStatus ("\CoInstallStatus" is 16 characters). Each run writes
  // it and the test resets it, so it would differ between the two snapshots.
  for (auto it = values.begin(); it != values.end();)
    it = it->first.size() > 16 && it->first.compare(it->first.size() - 16, 16, "\\CoInstallStatus") == 0 ? values.erase(it)
                                                                                                         : std::next(it);
  std::string strListing;
  FILE* pipe = popen(("cd '" + strRoot + "/c' && find . -type f -exec sha1sum {} + | sort").c_str(), "r");
  char sz[512];
  while (pipe && fgets(sz, sizeof(sz), pipe)) strListing += sz;
  if (pipe) pclose(pipe);
  // Storing the drive listing as one more map entry lets a single map comparison cover both the
  // registry and the files.
  values["C: drive"] = strListing;
  return values;
}

// Waits until the programs Drvkit started are done with what they change.
void WaitFor(const std::function<bool()>& fnDone) {
  // Polls up to 200 times at 50 ms, about 10 seconds in all; the last EXPECT records a failure if
  // the condition never held.
  for (int i = 0; i < 200 && !fnDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fnDone());
}

TEST_F(DrvkitRun, InstallThenRemovalLeavesRegistryAndDriveAsTheyWere) {
  // One registration: the Linux registry has a single view, where 64-bit Windows keeps the
  // x86 DLL's registration apart from the x64 one's.
  SetWindows(kWindows7x86);
  // 7 is IDNO, so the restart question (0x20) does not shut the system down.
  t32posix::SetMessageBoxPolicy("answer 7");
  // 0x2F sets the certificate, driver, ASIO, log-on and restart-question steps.
  Configure(0x2F);
  SetText(kKey, "UsbAudioHwID", "USB\\VID_3A2C&PID_0320&MI_00");
  SetText(kKey, "AudioDrvSrvName", "T32Audio");
  SetText(kKey, "DrvInfFileName", "t32usb.inf");
  SetText(kKey, "DrvSysFileName", "t32usb.sys");
  // AllSigningEqual is part of the before snapshot, so removal must leave it at 0 for the
  // comparison to hold.
  SetDword("SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceInstall\\Settings", "AllSigningEqual", 0);
  // RegSvr32 needs a real module to register. Only the package folder's copy is registered on x86
  // Windows, but both copies are files in the snapshot.
  WriteWindowsFile("C:\\Program Files\\Ternix32\\Ternix32ASIO.dll", t32test::ReadWindowsFile(T32_DRIVER_MODULE));
  WriteWindowsFile("C:\\Program Files\\Ternix32\\x64\\Ternix32ASIO.dll", t32test::ReadWindowsFile(T32_DRIVER_MODULE));
  // Taken after all setup, so the package files and values count as the starting state.
  std::map<std::string, std::string> before = Snapshot(m_root.Path());

  Run();
  ASSERT_TRUE(Finished());
  // Started programs keep running after Drvkit exits. The certificate file is gone once its tool
  // has finished, and the ASIO key exists once RegSvr32 has registered the DLL.
  WaitFor([] { return !WindowsFileExists(std::string(kPackage) + "NewCert.cer") && KeyExists("SOFTWARE\\ASIO\\Ternix32"); });
  EXPECT_NE(GetText(kRun, "Ternix32ACPL"), "(missing)");
  EXPECT_EQ(GetText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "DevicePath"),
            "C:\\PROGRAM FILES\\TERNIX32\\DRIVER;%SystemRoot%\\inf");
  // Both machine certificate stores must now exist.
  EXPECT_EQ(access((m_root.Path() + "/truststore/localmachine/root").c_str(), F_OK), 0);
  EXPECT_EQ(access((m_root.Path() + "/truststore/localmachine/trustedpublisher").c_str(), F_OK), 0);

  // Reset so that Finished() reports the removal run and not the install.
  SetDword(kKey, "CoInstallStatus", 0);
  Run("/U");
  ASSERT_TRUE(Finished());
  // The key being gone shows that unregistration finished. The extra 500 ms gives the CMD.exe
  // deletes, which WaitFor does not track, time to finish.
  WaitFor([] { return !KeyExists("SOFTWARE\\ASIO\\Ternix32"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::map<std::string, std::string> after = Snapshot(m_root.Path());
  EXPECT_EQ(after, before);
}

}  // namespace
