// The device tree, the driver store and INF file queues as the co-installer relies on
// them: device nodes of the USB enumerator listed present or not, their hardware IDs and
// driver keys, class installer removal, re-enumeration that brings back what devices
// present with the best matching INF, oemN.inf copies and their removal, INF parsing
// errors, file queue commits with their notifications, and recorded shutdowns.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/posix/device_tree.h"
#include "platform/posix/root_folder.h"
#include "platform/posix/test_hooks.h"
#include "platform/win32.h"
#include "support/fresh_root.h"

namespace {

// The class GUID given to every AudioNode; written in lowercase inside braces it is PackageInf's
// ClassGuid and the prefix of each driver key checked below.
constexpr GUID kMedia = {0x4D36E96C, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// Maps the Windows path to a host path and creates the parent folders; binary mode keeps the INF's
// \r\n line ends as written.
void WriteWindowsFile(const std::string& strWindowsPath, const std::string& strText) {
  std::string strPath = t32posix::MapWindowsPath(strWindowsPath);
  t32posix::MakeFolders(strPath.substr(0, strPath.rfind('/')));
  std::ofstream(strPath, std::ios::binary) << strText;
}

bool WindowsFileExists(const std::string& strWindowsPath) {
  return GetFileAttributesA(strWindowsPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Reads the whole file as raw bytes so that two copies can be compared exactly.
std::string ReadWindowsFile(const std::string& strWindowsPath) {
  std::ifstream in(t32posix::MapWindowsPath(strWindowsPath), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An INF whose one model matches hwid.
std::string PackageInf(const std::string& strHwId, const std::string& strSection = "T32Audio",
                       const std::string& strExtra = "") {
  // One model line "%Desc%=section,hwid" makes the INF match a single ID; strSection changes the
  // content so INFs differ, and strExtra is inserted just before [Strings].
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n"
         "ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\nProvider=%Mfg%\r\n\r\n"
         "[Manufacturer]\r\n%Mfg%=Models,NTamd64\r\n\r\n[Models.NTamd64]\r\n%Desc%=" +
         strSection + "," + strHwId + "\r\n\r\n[" + strSection + "]\r\nCopyFiles=Drivers\r\n\r\n" +
         "[DestinationDirs]\r\nDefaultDestDir=12\r\nDrivers=12\r\n\r\n[Drivers]\r\nt32usb.sys\r\n\r\n" + strExtra +
         "[Strings]\r\nMfg=\"HALVERON\"\r\nDesc=\"Ternix-32 USB Audio\"\r\n";
}

// Hardware IDs go from most to least specific (with REV first, then without), followed by
// compatible class IDs; a later test uses this order, where an INF matching the second hardware ID
// beats one matching only a compatible ID.
t32posix::DeviceNodeDescription AudioNode(const std::string& strInstance) {
  t32posix::DeviceNodeDescription node;
  node.strInstanceId = "USB\\VID_1234&PID_5678&MI_00\\" + strInstance;
  node.vHardwareIds = {"USB\\VID_1234&PID_5678&REV_0100&MI_00", "USB\\VID_1234&PID_5678&MI_00"};
  node.vCompatibleIds = {"USB\\Class_01&SubClass_01&Prot_20", "USB\\Class_01"};
  node.strDeviceDesc = "USB Audio Device";
  node.guidClass = kMedia;
  node.strClassName = "MEDIA";
  return node;
}

struct CNodeView {
  std::string strHardwareId;  // the first one
  std::string strDriver;
};

// Lists "USB" enumerator nodes with the given flags until SetupDiEnumDeviceInfo fails, which must
// be with ERROR_NO_MORE_ITEMS. A property that cannot be read leaves its string empty, so a node
// with no driver shows an empty strDriver.
std::vector<CNodeView> ListUsb(DWORD dwFlags) {
  std::vector<CNodeView> vNodes;
  HDEVINFO hSet = SetupDiGetClassDevsA(nullptr, "USB", nullptr, dwFlags);
  EXPECT_NE(hSet, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  for (DWORD i = 0; SetupDiEnumDeviceInfo(hSet, i, &data); ++i) {
    char sz[260] = {0};
    CNodeView view;
    if (SetupDiGetDeviceRegistryPropertyA(hSet, &data, SPDRP_HARDWAREID, nullptr, (BYTE*)sz, sizeof(sz), nullptr))
      view.strHardwareId = sz;
    // Cleared so that a node without a driver does not show leftover hardware ID bytes.
    memset(sz, 0, sizeof(sz));
    if (SetupDiGetDeviceRegistryPropertyA(hSet, &data, SPDRP_DRIVER, nullptr, (BYTE*)sz, sizeof(sz), nullptr))
      view.strDriver = sz;
    vNodes.push_back(view);
  }
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_ITEMS);
  SetupDiDestroyDeviceInfoList(hSet);
  return vNodes;
}

// Returns "(no key)" when the driver's class key is missing and an empty string when the key
// exists but has no InfPath value; reading at most size - 1 bytes keeps a NUL at the end.
std::string InfPathOf(const std::string& strDriver) {
  HKEY hKey = nullptr;
  std::string strKey = "SYSTEM\\CurrentControlSet\\Control\\Class\\" + strDriver;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return "(no key)";
  char sz[260] = {0};
  DWORD cb = sizeof(sz) - 1;
  RegQueryValueExA(hKey, "InfPath", nullptr, nullptr, (BYTE*)sz, &cb);
  RegCloseKey(hKey);
  return sz;
}

class DeviceTree : public ::testing::Test {
 protected:
  t32test::FreshRoot m_root;
};

TEST_F(DeviceTree, ListsUsbNodesPresentOrNotWithTheirDriverAndRemovesThem) {
  WriteWindowsFile("C:\\Windows\\inf\\oem0.inf", PackageInf("USB\\VID_1234&PID_5678&MI_00"));
  // A present node; it gets a driver from oem0.inf, whose model matches its second hardware ID.
  int nCookie = t32posix::PresentDeviceNode(AudioNode("7&aa&0&0000"));
  ASSERT_NE(nCookie, 0);
  // A recorded node is listed only when DIGCF_PRESENT is not asked for.
  t32posix::RecordDeviceNode(AudioNode("6&bb&0&0000"));  // known, not present

  std::vector<CNodeView> vAll = ListUsb(DIGCF_ALLCLASSES);
  ASSERT_EQ(vAll.size(), 2u);
  for (const CNodeView& node : vAll) {
    EXPECT_EQ(node.strHardwareId, "USB\\VID_1234&PID_5678&REV_0100&MI_00");
    ASSERT_FALSE(node.strDriver.empty());
    // 39 characters are the 38-character braced GUID plus the backslash.
    EXPECT_EQ(node.strDriver.substr(0, 39), "{4d36e96c-e325-11ce-bfc1-08002be10318}\\");
    EXPECT_EQ(InfPathOf(node.strDriver), "oem0.inf");
  }
  EXPECT_EQ(ListUsb(DIGCF_ALLCLASSES | DIGCF_PRESENT).size(), 1u);

  // A buffer too small is refused with the size, nothing written.
  HDEVINFO hSet = SetupDiGetClassDevsA(nullptr, "USB", nullptr, DIGCF_ALLCLASSES);
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  ASSERT_TRUE(SetupDiEnumDeviceInfo(hSet, 0, &data));
  // The content "keep" shows the refused call wrote nothing into the buffer.
  char szSmall[8] = "keep";
  DWORD cbNeeded = 0;
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(hSet, &data, SPDRP_HARDWAREID, nullptr, (BYTE*)szSmall,
                                                 sizeof(szSmall), &cbNeeded));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_GT(cbNeeded, sizeof(szSmall));
  EXPECT_STREQ(szSmall, "keep");
  SP_DEVINFO_DATA wrong{};
  // A cbSize that does not match the structure is refused with ERROR_INVALID_USER_BUFFER.
  wrong.cbSize = 1;
  EXPECT_FALSE(SetupDiEnumDeviceInfo(hSet, 0, &wrong));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_USER_BUFFER);

  // Removal takes the node and its driver key; a second removal finds nothing.
  char szDriver[260] = {0};
  // The driver name is read before removal, because removal deletes the key it names.
  ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(hSet, &data, SPDRP_DRIVER, nullptr, (BYTE*)szDriver, sizeof(szDriver),
                                                nullptr));
  EXPECT_TRUE(SetupDiCallClassInstaller(DIF_REMOVE, hSet, &data));
  EXPECT_EQ(InfPathOf(szDriver), "(no key)");
  // Removing the same node again gives ERROR_NO_SUCH_DEVINST.
  EXPECT_FALSE(SetupDiCallClassInstaller(DIF_REMOVE, hSet, &data));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_SUCH_DEVINST);
  SetupDiDestroyDeviceInfoList(hSet);
  EXPECT_EQ(ListUsb(DIGCF_ALLCLASSES).size(), 1u);
  t32posix::WithdrawDeviceNode(nCookie);
}

TEST_F(DeviceTree, ReenumerationBringsBackPresentNodesWithTheBestMatchingInf) {
  // oem0 matches only a compatible ID, oem1 the second hardware ID: oem1 wins.
  WriteWindowsFile("C:\\Windows\\inf\\oem0.inf", PackageInf("USB\\Class_01", "Generic"));
  int nPresent = t32posix::PresentDeviceNode(AudioNode("7&aa&0&0000"));
  t32posix::RecordDeviceNode(AudioNode("6&bb&0&0000"));
  ASSERT_EQ(ListUsb(DIGCF_ALLCLASSES).size(), 2u);
  // At first only oem0.inf exists, so the present node takes it through the compatible ID.
  EXPECT_EQ(InfPathOf(ListUsb(DIGCF_ALLCLASSES | DIGCF_PRESENT)[0].strDriver), "oem0.inf");

  HDEVINFO hSet = SetupDiGetClassDevsA(nullptr, "USB", nullptr, DIGCF_ALLCLASSES);
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  // Removes every node, the present one included.
  for (DWORD i = 0; SetupDiEnumDeviceInfo(hSet, i, &data); ++i) SetupDiCallClassInstaller(DIF_REMOVE, hSet, &data);
  SetupDiDestroyDeviceInfoList(hSet);
  ASSERT_TRUE(ListUsb(DIGCF_ALLCLASSES).empty());

  WriteWindowsFile("C:\\Windows\\inf\\oem1.inf", PackageInf("USB\\VID_1234&PID_5678&MI_00"));
  DEVINST dnRoot = 0;
  ASSERT_EQ(CM_Locate_DevNodeA(&dnRoot, nullptr, CM_LOCATE_DEVNODE_NORMAL), (CONFIGRET)CR_SUCCESS);
  // Reenumerating from the root brings back only the present node and gives it oem1.inf, which
  // matches a hardware ID.
  EXPECT_EQ(CM_Reenumerate_DevNode(dnRoot, 0), (CONFIGRET)CR_SUCCESS);
  std::vector<CNodeView> vBack = ListUsb(DIGCF_ALLCLASSES);
  ASSERT_EQ(vBack.size(), 1u);  // the stale node stays gone
  EXPECT_EQ(InfPathOf(vBack[0].strDriver), "oem1.inf");
  // Driver key numbering starts again at 0000 after the earlier keys were removed.
  EXPECT_EQ(vBack[0].strDriver, "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0000");

  DEVINST dnOther = 0;
  // An instance ID that does not exist gives CR_NO_SUCH_DEVNODE, and the handle value 12345 gives
  // CR_INVALID_DEVNODE.
  EXPECT_EQ(CM_Locate_DevNodeA(&dnOther, (DEVINSTID_A) "USB\\NOPE\\1", 0), (CONFIGRET)CR_NO_SUCH_DEVNODE);
  EXPECT_EQ(CM_Reenumerate_DevNode(12345, 0), (CONFIGRET)CR_INVALID_DEVNODE);

  // Once withdrawn, a removed node does not come back.
  t32posix::WithdrawDeviceNode(nPresent);
  EXPECT_TRUE(ListUsb(DIGCF_ALLCLASSES | DIGCF_PRESENT).empty());
}

TEST_F(DeviceTree, PresentNodeWithoutDriverGetsOneWhenTheStoreHasAMatch) {
  int nCookie = t32posix::PresentDeviceNode(AudioNode("7&aa&0&0000"));
  // No INF is in the store yet, so the present node has no driver.
  ASSERT_TRUE(ListUsb(DIGCF_ALLCLASSES)[0].strDriver.empty());
  char szName[MAX_PATH] = {0};
  WriteWindowsFile("C:\\pkg\\t32.inf", PackageInf("USB\\VID_1234&PID_5678&MI_00"));
  // With SPOST_PATH the full path of the copy in the store is returned.
  ASSERT_TRUE(SetupCopyOEMInfA("C:\\pkg\\t32.inf", nullptr, SPOST_PATH, 0, szName, sizeof(szName), nullptr, nullptr));
  EXPECT_STREQ(szName, "C:\\Windows\\inf\\oem0.inf");
  DEVINST dnRoot = 0;
  CM_Locate_DevNodeA(&dnRoot, nullptr, CM_LOCATE_DEVNODE_NORMAL);
  CM_Reenumerate_DevNode(dnRoot, 0);
  EXPECT_EQ(InfPathOf(ListUsb(DIGCF_ALLCLASSES)[0].strDriver), "oem0.inf");
  t32posix::WithdrawDeviceNode(nCookie);
}

TEST_F(DeviceTree, DriverStoreCopiesOnceAndRemovesOnlyOemInfs) {
  WriteWindowsFile("C:\\pkg\\a.inf", PackageInf("USB\\VID_1234&PID_5678&MI_00"));
  WriteWindowsFile("C:\\pkg\\b.inf", PackageInf("USB\\VID_1234&PID_5678&MI_01"));
  WriteWindowsFile("C:\\pkg\\bad.inf", "[Version]\r\nSignature=\"$Windows NT$\r\n");
  char szName[MAX_PATH];
  DWORD cchNeeded = 0;
  ASSERT_TRUE(SetupCopyOEMInfA("C:\\pkg\\a.inf", nullptr, SPOST_PATH, 0, szName, sizeof(szName), nullptr, nullptr));
  EXPECT_STREQ(szName, "C:\\Windows\\inf\\oem0.inf");
  ASSERT_TRUE(SetupCopyOEMInfA("C:\\pkg\\a.inf", nullptr, SPOST_PATH, 0, szName, sizeof(szName), nullptr, nullptr));
  EXPECT_STREQ(szName, "C:\\Windows\\inf\\oem0.inf");  // an identical copy is reused
  // A buffer of 4 characters is refused with the size needed, 23 characters plus the NUL, and no
  // copy is made.
  EXPECT_FALSE(SetupCopyOEMInfA("C:\\pkg\\b.inf", nullptr, SPOST_PATH, 0, szName, 4, &cchNeeded, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(cchNeeded, strlen("C:\\Windows\\inf\\oem1.inf") + 1);
  EXPECT_FALSE(WindowsFileExists("C:\\Windows\\inf\\oem1.inf"));
  // With no name buffer the copy still succeeds, as oem1.inf, byte for byte equal to b.inf.
  ASSERT_TRUE(SetupCopyOEMInfA("C:\\pkg\\b.inf", nullptr, SPOST_PATH, 0, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(ReadWindowsFile("C:\\Windows\\inf\\oem1.inf"), ReadWindowsFile("C:\\pkg\\b.inf"));
  // The unclosed quote in bad.inf makes it fail to parse, so no oem2.inf is made.
  EXPECT_FALSE(SetupCopyOEMInfA("C:\\pkg\\bad.inf", nullptr, SPOST_PATH, 0, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_GENERAL_SYNTAX);
  EXPECT_FALSE(WindowsFileExists("C:\\Windows\\inf\\oem2.inf"));

  // oem0.inf is in use by a device: only a forced removal takes it.
  int nCookie = t32posix::PresentDeviceNode(AudioNode("7&aa&0&0000"));
  // oem0.inf matches the present node, so it is refused unless SUOI_FORCEDELETE is given.
  EXPECT_FALSE(SetupUninstallOEMInfA("oem0.inf", 0, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INF_IN_USE_BY_DEVICES);
  EXPECT_TRUE(SetupUninstallOEMInfA("oem0.inf", SUOI_FORCEDELETE, nullptr));
  EXPECT_FALSE(WindowsFileExists("C:\\Windows\\inf\\oem0.inf"));
  WriteWindowsFile("C:\\Windows\\inf\\usbaudio.inf", PackageInf("USB\\Class_01"));
  // Refused in turn: oem0.inf, already removed; a non-oem INF; a name with a path part; "oem" with
  // no number; and an empty name. All give ERROR_NOT_AN_INSTALLED_OEM_INF, and usbaudio.inf stays.
  for (const char* pszName : {"oem0.inf", "usbaudio.inf", "..\\oem1.inf", "oem.inf", ""}) {
    EXPECT_FALSE(SetupUninstallOEMInfA(pszName, SUOI_FORCEDELETE, nullptr)) << pszName;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_AN_INSTALLED_OEM_INF) << pszName;
  }
  EXPECT_TRUE(WindowsFileExists("C:\\Windows\\inf\\usbaudio.inf"));
  t32posix::WithdrawDeviceNode(nCookie);
}

TEST_F(DeviceTree, InfFilesThatDoNotParseAreRefusedWithTheirLine) {
  using namespace std::string_literals;
  struct Case {
    std::string strText;
    DWORD dwError;
    UINT uLine;
  } cases[] = {
      {"Signature=x\r\n[Version]\r\n"s, ERROR_EXPECTED_SECTION_NAME, 1},
      {"[Version]\r\nSignature=\"$Windows NT$\"\r\n[Broken\r\n"s, ERROR_BAD_SECTION_NAME_LINE, 3},
      {"[Version]\r\nSignature=\"$Windows NT$\"\r\nA=\"open\r\n"s, ERROR_GENERAL_SYNTAX, 3},
      {"[Version]\r\nSignature=\"$Windows NT$\"\r\nA=b\0c\r\n"s, ERROR_GENERAL_SYNTAX, 3},
      {"[Version]\r\nClass=MEDIA\r\n"s, ERROR_WRONG_INF_STYLE, 0},
      {""s, ERROR_WRONG_INF_STYLE, 0},
  };
  for (const Case& c : cases) {
    WriteWindowsFile("C:\\pkg\\case.inf", c.strText);
    // Seeded with 99 so the test can see the line number being written, even when it is 0.
    UINT uLine = 99;
    HINF hInf = SetupOpenInfFileA("C:\\pkg\\case.inf", nullptr, INF_STYLE_WIN4, &uLine);
    EXPECT_EQ(hInf, INVALID_HANDLE_VALUE) << c.strText;
    EXPECT_EQ(GetLastError(), c.dwError) << c.strText;
    EXPECT_EQ(uLine, c.uLine) << c.strText;
  }
  // A missing file is refused with ERROR_FILE_NOT_FOUND, and a null line pointer is accepted.
  EXPECT_EQ(SetupOpenInfFileA("C:\\pkg\\missing.inf", nullptr, INF_STYLE_WIN4, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST_F(DeviceTree, ShutdownNeedsTheEnabledPrivilegeAndIsOnlyRecorded) {
  char szMessage[] = "bye";
  // The arguments are message "bye", a 60 s timeout, no forced close and a reboot, as the record
  // below shows.
  EXPECT_FALSE(InitiateSystemShutdownA(nullptr, szMessage, 60, FALSE, TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRIVILEGE_NOT_HELD);
  HANDLE hToken = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &hToken));
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid));
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  ASSERT_TRUE(AdjustTokenPrivileges(hToken, FALSE, &tp, 0, nullptr, nullptr));
  // AdjustTokenPrivileges returns TRUE even when it assigns nothing, so only GetLastError shows
  // that the privilege was enabled.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  EXPECT_TRUE(InitiateSystemShutdownA(nullptr, szMessage, 60, FALSE, TRUE));
  std::vector<t32posix::ShutdownRecord> vLog = t32posix::ShutdownLog();
  ASSERT_EQ(vLog.size(), 1u);
  EXPECT_EQ(vLog[0].strMessage, "bye");
  EXPECT_EQ(vLog[0].dwTimeout, 60u);
  EXPECT_TRUE(vLog[0].bReboot);
  EXPECT_FALSE(vLog[0].bForceAppsClosed);

  TOKEN_PRIVILEGES unknown{};
  unknown.PrivilegeCount = 1;
  // A LUID that names no privilege still returns TRUE, with ERROR_NOT_ALL_ASSIGNED.
  unknown.Privileges[0].Luid.LowPart = 9999;
  unknown.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  EXPECT_TRUE(AdjustTokenPrivileges(hToken, FALSE, &unknown, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ALL_ASSIGNED);
  LUID luid;
  EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_SUCH_PRIVILEGE);
  // Attributes 0 disables the privilege again, so the next shutdown is refused.
  tp.Privileges[0].Attributes = 0;
  AdjustTokenPrivileges(hToken, FALSE, &tp, 0, nullptr, nullptr);
  EXPECT_FALSE(InitiateSystemShutdownA(nullptr, szMessage, 60, FALSE, TRUE));
  CloseHandle(hToken);
  HANDLE hReadOnly = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hReadOnly));
  // A token opened without TOKEN_ADJUST_PRIVILEGES cannot be changed, which gives
  // ERROR_ACCESS_DENIED.
  EXPECT_FALSE(AdjustTokenPrivileges(hReadOnly, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  CloseHandle(hReadOnly);

  char szSystem[MAX_PATH];
  // On success the length is returned without the NUL; with a buffer that is too small, as on the
  // 5-character call below, the size needed including the NUL is returned, 11 here.
  EXPECT_EQ(GetSystemDirectoryA(szSystem, sizeof(szSystem)), strlen("C:\\Windows\\System32"));
  EXPECT_STREQ(szSystem, "C:\\Windows\\System32");
  EXPECT_EQ(GetWindowsDirectoryA(szSystem, 5), strlen("C:\\Windows") + 1);
}

}  // namespace
