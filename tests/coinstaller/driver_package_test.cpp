// The driver package step against the device tree and the C: drive: "DevicePath" in and
// out, the signing policy, which devices ReinstallDevices removes with which INF files,
// and what install mode leaves in the INF store and the system's drivers folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "coinstaller/driver_package.h"
#include "emulator/emulated_device.h"
#include "platform/posix/device_tree.h"
#include "registry_fixture.h"
#include "support/fresh_root.h"

namespace {

using t32test::GetDword;
using t32test::GetText;
using t32test::KeyExists;
using t32test::SetText;
using t32test::WindowsFileExists;
using t32test::WriteWindowsFile;

// The key that holds the "DevicePath" value, the list of folders searched for INF files.
const char kCurrentVersion[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
// The AllSigningEqual DWORD is written here. SetAllSigningEqual creates the last two keys but not
// the key above them.
const char kSettings[] = "SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceInstall\\Settings";
// This is the same class GUID that the text from Inf writes as ClassGuid, so the recorded nodes
// and the INF agree on the class.
constexpr GUID kMedia = {0x4D36E96C, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
// These values go in as ReinstallDevices' first argument. With kWindowsXp, install mode
// preinstalls nothing.
constexpr int kWindows7 = 4, kWindowsXp = 0;

class DevicePath : public ::testing::Test {
 protected:
  t32test::FreshRoot m_root;
};

// Adding stores the folder in upper case, "C:\\PKG\\DRIVER", followed by ';'. An entry is matched
// exactly as stored, so a lower-case copy is not recognized and the folder is put in front of it.
// An empty list becomes "C:\\PKG\\DRIVER;".
TEST_F(DevicePath, InstallPutsTheFolderFirstAndRemovalRestoresTheText) {
  struct Case {
    std::string strBefore;
    std::string strAfterAdd;
  } cases[] = {
      {"%SystemRoot%\\inf", "C:\\PKG\\DRIVER;%SystemRoot%\\inf"},
      {"C:\\PKG\\DRIVER;%SystemRoot%\\inf", "C:\\PKG\\DRIVER;%SystemRoot%\\inf"},  // already first: unchanged
      {"", "C:\\PKG\\DRIVER;"},
      {"c:\\pkg\\driver", "C:\\PKG\\DRIVER;c:\\pkg\\driver"},  // compared as stored
  };
  for (const Case& c : cases) {
    SetText(kCurrentVersion, "DevicePath", c.strBefore, REG_EXPAND_SZ);
    EXPECT_EQ(AddDriverFolderToDevicePath("C:\\Pkg\\Driver"), S_OK);
    DWORD dwType = 0;
    EXPECT_EQ(GetText(kCurrentVersion, "DevicePath", &dwType), c.strAfterAdd) << c.strBefore;
    EXPECT_EQ(dwType, (DWORD)REG_EXPAND_SZ);
    // Removal is only checked where adding changed the text; where the folder was already first,
    // removing it would not give back strBefore.
    if (c.strAfterAdd != c.strBefore) {
      EXPECT_EQ(RemoveDriverFolderFromDevicePath("C:\\Pkg\\Driver"), S_OK);
      EXPECT_EQ(GetText(kCurrentVersion, "DevicePath"), c.strBefore);
    }
  }
  SetText(kCurrentVersion, "DevicePath", "%SystemRoot%\\inf", REG_SZ);  // the type is kept on install
  AddDriverFolderToDevicePath("C:\\Pkg\\Driver");
  DWORD dwType = 0;
  GetText(kCurrentVersion, "DevicePath", &dwType);
  EXPECT_EQ(dwType, (DWORD)REG_SZ);
}

// Only the folder's own text is cut from the middle, which leaves "A;;B". At the end, the ';'
// before it goes too, and a list holding only the folder becomes "".
TEST_F(DevicePath, RemovalCutsTheFolderWhereverItIs) {
  struct Case {
    std::string strBefore;
    std::string strAfter;
  } cases[] = {
      {"A;C:\\PKG\\DRIVER;B", "A;;B"},
      {"A;C:\\PKG\\DRIVER", "A"},
      {"C:\\PKG\\DRIVER", ""},
      {"A;B", "A;B"},
  };
  for (const Case& c : cases) {
    SetText(kCurrentVersion, "DevicePath", c.strBefore, REG_SZ);
    EXPECT_EQ(RemoveDriverFolderFromDevicePath("C:\\Pkg\\Driver"), S_OK);
    DWORD dwType = 0;
    EXPECT_EQ(GetText(kCurrentVersion, "DevicePath", &dwType), c.strAfter) << c.strBefore;
    // A value with nothing to remove is not rewritten, so its REG_SZ type stays.
    EXPECT_EQ(dwType, c.strAfter == c.strBefore ? (DWORD)REG_SZ : (DWORD)REG_EXPAND_SZ);
  }
}

// With no DevicePath value, both calls fail and neither creates the CurrentVersion key.
TEST_F(DevicePath, MissingValueAndSigningPolicy) {
  EXPECT_EQ(AddDriverFolderToDevicePath("C:\\Pkg\\Driver"), E_FAIL);
  EXPECT_EQ(RemoveDriverFolderFromDevicePath("C:\\Pkg\\Driver"), E_FAIL);
  EXPECT_FALSE(KeyExists(kCurrentVersion));

  // Switching the policy off fails when its key is missing.
  EXPECT_EQ(SetAllSigningEqual(0), E_FAIL);  // nothing to switch off, nothing created
  EXPECT_EQ(SetAllSigningEqual(1), E_FAIL);  // the policies key must exist
  EXPECT_FALSE(KeyExists("SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceInstall"));
  // Once the parent Windows policies key exists, turning the policy on creates
  // DeviceInstall\\Settings and writes AllSigningEqual.
  SetText("SOFTWARE\\Policies\\Microsoft\\Windows", "Other", "x");
  EXPECT_EQ(SetAllSigningEqual(1), S_OK);
  EXPECT_EQ(GetDword(kSettings, "AllSigningEqual"), 1u);
  EXPECT_EQ(SetAllSigningEqual(0), S_OK);
  EXPECT_EQ(GetDword(kSettings, "AllSigningEqual"), 0u);
}

// ---- ReinstallDevices ----

std::string Inf(const std::string& strHwId, const std::string& strSection) {
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n"
         "ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\nProvider=HALVERON\r\n"
         "[Manufacturer]\r\nHALVERON=Models,NTamd64\r\n[Models.NTamd64]\r\n\"Ternix-32\"=" +
         strSection + "," + strHwId + "\r\n[" + strSection + "]\r\nCopyFiles=Files\r\n" +
         "[DestinationDirs]\r\nFiles=12\r\n[Files]\r\nt32usb.sys\r\n";
}

// Cuts the 9 characters of "&REV_xxxx" from the ID. For example,
// "USB\\VID_1234&PID_5678&REV_0100&MI_00" gives the device ID "USB\\VID_1234&PID_5678&MI_00" and
// the instance "USB\\VID_1234&PID_5678&MI_00\\6&1&0&0000". The hardware ID list is the full ID
// first, then the one without the revision.
t32posix::DeviceNodeDescription Node(const std::string& strHwId, const std::string& strInstance) {
  t32posix::DeviceNodeDescription node;
  std::string strDevice = strHwId;
  size_t nRev = strDevice.find("&REV_");
  if (nRev != std::string::npos) strDevice.erase(nRev, 9);
  node.strInstanceId = strDevice + "\\" + strInstance;
  node.vHardwareIds = {strHwId, strDevice};
  node.strDeviceDesc = "device";
  node.guidClass = kMedia;
  node.strClassName = "MEDIA";
  return node;
}

// Counts every node listed under the USB enumerator, whether present or only recorded.
size_t UsbNodeCount() { return t32posix::ListDeviceNodes("USB").size(); }

class Reinstall : public ::testing::Test {
 protected:
  // oem0.inf is the "old INF of ours" already in the store; its model section holds the T32Audio
  // marker.
  void SetUp() override { WriteWindowsFile("C:\\Windows\\inf\\oem0.inf", Inf("USB\\VID_1234&PID_5678&MI_00", "T32Audio")); }
  t32test::FreshRoot m_root;
};

// A node matches when its revision-free ID starts with the prefix, compared without regard to
// case. A node whose hardware ID lacks either REV or MI is never removed. When the node goes, its
// INF holding the marker goes with it.
TEST_F(Reinstall, PrefixesMatchTheHardwareIdWithoutItsRevision) {
  struct Case {
    std::string strHwId;
    std::string strPrefix;
    bool bRemoved;
  } cases[] = {
      {"USB\\VID_1234&PID_5678&REV_0100&MI_00", "USB\\VID_1234&PID_5678&MI_00", true},
      {"USB\\VID_1234&PID_5678&REV_0100&MI_00", "USB\\VID_1234&PID_5678", true},
      {"USB\\VID_1234&PID_5678&REV_0100&MI_00", "usb\\vid_1234&pid_5678&mi_00", true},
      {"USB\\VID_1234&PID_5678&REV_0100&MI_00", "USB\\VID_1234&PID_5678&MI_01", false},
      {"USB\\VID_1234&PID_5678&REV_0100&MI_00", "USB\\VID_1234&PID_5678&REV_0100", false},
      {"USB\\VID_1234&PID_5678&REV_0100", "USB\\VID_1234&PID_5678", false},  // no MI: never
      {"USB\\VID_1234&PID_5678&MI_00", "USB\\VID_1234&PID_5678&MI_00", false},  // no REV: never
  };
  for (const Case& c : cases) {
    // Each case starts from its own FreshRoot, and SetUp runs again so that oem0.inf exists in it.
    t32test::FreshRoot root;
    SetUp();
    t32posix::RecordDeviceNode(Node(c.strHwId, "6&1&0&0000"));  // known, not present
    ASSERT_EQ(UsbNodeCount(), 1u);
    EXPECT_EQ(ReinstallDevices(kWindows7, FALSE, c.strPrefix.c_str(), "T32Audio", "C:\\P\\Driver\\t32.inf"), S_OK);
    EXPECT_EQ(UsbNodeCount(), c.bRemoved ? 0u : 1u) << c.strHwId << " / " << c.strPrefix;
    EXPECT_EQ(WindowsFileExists("C:\\Windows\\inf\\oem0.inf"), !c.bRemoved) << c.strHwId;
  }
}

// oem1.inf names section "OtherVendor", so it lacks the marker and stays, even though its device
// is removed. The marker is compared without regard to case, which is why "t32audio" still finds
// oem0.inf.
TEST_F(Reinstall, OnlyInfsThatHoldTheMarkerGoWithTheirDevices) {
  WriteWindowsFile("C:\\Windows\\inf\\oem1.inf", Inf("USB\\VID_1234&PID_5678&MI_01", "OtherVendor"));
  t32posix::RecordDeviceNode(Node("USB\\VID_1234&PID_5678&REV_0100&MI_00", "6&1&0&0000"));
  t32posix::RecordDeviceNode(Node("USB\\VID_1234&PID_5678&REV_0100&MI_01", "6&1&0&0001"));
  EXPECT_EQ(ReinstallDevices(kWindows7, FALSE, "USB\\VID_1234&PID_5678", "t32audio", ""), S_OK);
  EXPECT_EQ(UsbNodeCount(), 0u);  // both devices go
  EXPECT_FALSE(WindowsFileExists("C:\\Windows\\inf\\oem0.inf"));  // it holds "T32AUDIO"
  EXPECT_TRUE(WindowsFileExists("C:\\Windows\\inf\\oem1.inf"));   // it does not
}

// The node's Driver value leads to its driver key, whose InfPath is then overwritten with values
// that cannot be read as an INF name. The cases are four bytes with no terminator, a name too
// short to be one, and a file that does not exist; in each, the node stays.
TEST_F(Reinstall, DevicesWhoseInstalledInfCannotBeReadAreNotTouched) {
  t32posix::RecordDeviceNode(Node("USB\\VID_1234&PID_5678&REV_0100&MI_00", "6&1&0&0000"));
  std::vector<std::string> vIds = t32posix::ListDeviceNodes("USB");
  std::string strDriver = GetText(t32posix::DeviceNodeKeyPath(vIds[0]), "Driver");
  std::string strDriverKey = t32posix::DriverKeyPath(strDriver);
  struct Case {
    const char* pszWhat;
    std::string strInfPath;
    bool bWithZero;
  } cases[] = {{"4 bytes", "oem0", false}, {"3 characters and a zero", "oem", true}, {"no such file", "oem7.inf", true}};
  for (const Case& c : cases) {
    SetText(strDriverKey, "InfPath", c.strInfPath, REG_SZ, c.bWithZero);
    ReinstallDevices(kWindows7, FALSE, "USB\\VID_1234&PID_5678&MI_00", "T32Audio", "");
    EXPECT_EQ(UsbNodeCount(), 1u) << c.pszWhat;
  }
  // An empty prefix would match every device: refused.
  SetText(strDriverKey, "InfPath", "oem0.inf");
  EXPECT_EQ(ReinstallDevices(kWindows7, FALSE, "", "T32Audio", ""), E_INVALIDARG);
  // An empty marker is never found: the device goes, every INF stays.
  EXPECT_EQ(ReinstallDevices(kWindows7, FALSE, "USB\\VID_1234", "", ""), S_OK);
  EXPECT_EQ(UsbNodeCount(), 0u);
  EXPECT_TRUE(WindowsFileExists("C:\\Windows\\inf\\oem0.inf"));
}

// Twenty matching nodes are recorded, more than sixteen, and every one is removed in a single
// call.
TEST_F(Reinstall, MoreThanSixteenMatchingDevicesAreAllRemoved) {
  for (int i = 0; i < 20; ++i)
    t32posix::RecordDeviceNode(Node("USB\\VID_1234&PID_5678&REV_0100&MI_00", "6&" + std::to_string(i) + "&0&0000"));
  ASSERT_EQ(UsbNodeCount(), 20u);
  EXPECT_EQ(ReinstallDevices(kWindows7, FALSE, "USB\\VID_1234&PID_5678&MI_00", "T32Audio", ""), S_OK);
  EXPECT_EQ(UsbNodeCount(), 0u);
}

// The cookie from PresentDeviceNode keeps the node plugged in until WithdrawDeviceNode. In install
// mode the package's t32usb.sys goes to the drivers folder. The old oem0.inf is removed, the
// package INF is preinstalled under the freed name oem0.inf, and the present node is reinstalled
// so that its InfPath points to it.
TEST_F(Reinstall, InstallPreinstallsThePackageInfAndTheDeviceComesBackWithIt) {
  // The device is plugged in and was installed from an old INF of ours.
  int nCookie = t32posix::PresentDeviceNode(Node("USB\\VID_1234&PID_5678&REV_0100&MI_00", "7&1&0&0000"));
  WriteWindowsFile("C:\\P\\Driver\\t32.inf", Inf("USB\\VID_1234&PID_5678&MI_00", "T32Audio") + "; new\r\n");
  WriteWindowsFile("C:\\P\\Driver\\t32usb.sys", "kernel driver");
  EXPECT_EQ(ReinstallDevices(kWindows7, TRUE, "USB\\VID_1234&PID_5678&MI_00", "T32Audio", "C:\\P\\Driver\\t32.inf"), S_OK);
  EXPECT_EQ(t32test::ReadWindowsFile("C:\\Windows\\System32\\drivers\\t32usb.sys"), "kernel driver");
  EXPECT_FALSE(WindowsFileExists("C:\\Windows\\inf\\oem1.inf"));
  ASSERT_TRUE(WindowsFileExists("C:\\Windows\\inf\\oem0.inf"));  // the old one went, the new one took its name
  EXPECT_EQ(t32test::ReadWindowsFile("C:\\Windows\\inf\\oem0.inf"), t32test::ReadWindowsFile("C:\\P\\Driver\\t32.inf"));
  std::vector<std::string> vIds = t32posix::ListDeviceNodes("USB");
  ASSERT_EQ(vIds.size(), 1u);
  std::string strDriver = GetText(t32posix::DeviceNodeKeyPath(vIds[0]), "Driver");
  EXPECT_EQ(GetText(t32posix::DriverKeyPath(strDriver), "InfPath"), "oem0.inf");
  t32posix::WithdrawDeviceNode(nCookie);
}

// Neither the XP mode nor the malformed bad.inf puts an INF in the store or copies the kernel
// driver. The present node is still removed and comes back without a driver.
TEST_F(Reinstall, XpAndUnreadableInfsPreinstallNothing) {
  int nCookie = t32posix::PresentDeviceNode(Node("USB\\VID_1234&PID_5678&REV_0100&MI_00", "7&1&0&0000"));
  WriteWindowsFile("C:\\P\\DriverXP\\t32.inf", Inf("USB\\VID_1234&PID_5678&MI_00", "T32Audio") + "; xp\r\n");
  WriteWindowsFile("C:\\P\\DriverXP\\t32usb.sys", "kernel driver");
  WriteWindowsFile("C:\\P\\Driver\\bad.inf", "[Version\r\n");
  EXPECT_EQ(ReinstallDevices(kWindowsXp, TRUE, "USB\\VID_1234&PID_5678&MI_00", "T32Audio", "C:\\P\\DriverXP\\t32.inf"), S_OK);
  EXPECT_EQ(ReinstallDevices(kWindows7, TRUE, "USB\\VID_1234&PID_5678&MI_00", "T32Audio", "C:\\P\\Driver\\bad.inf"), S_OK);
  EXPECT_FALSE(WindowsFileExists("C:\\Windows\\System32\\drivers\\t32usb.sys"));
  EXPECT_FALSE(WindowsFileExists("C:\\Windows\\inf\\oem0.inf"));
  EXPECT_FALSE(WindowsFileExists("C:\\Windows\\inf\\oem1.inf"));
  // The device came back without a driver: there is none for it now.
  std::vector<std::string> vIds = t32posix::ListDeviceNodes("USB");
  ASSERT_EQ(vIds.size(), 1u);
  EXPECT_EQ(GetText(t32posix::DeviceNodeKeyPath(vIds[0]), "Driver"), "(missing)");
  t32posix::WithdrawDeviceNode(nCookie);
}

}  // namespace

// ---- with the emulated Ternix-32 ----

namespace {

// Only the first string of each node's hardware ID list is kept, because the zeroed buffer ends at
// the first terminator. The list is sorted so comparisons do not depend on enumeration order, and
// dwFlags chooses all nodes or present ones only.
std::vector<std::string> FirstHardwareIds(DWORD dwFlags) {
  std::vector<std::string> v;
  HDEVINFO hSet = SetupDiGetClassDevsA(nullptr, "USB", nullptr, dwFlags);
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  for (DWORD i = 0; SetupDiEnumDeviceInfo(hSet, i, &data); ++i) {
    char sz[260] = {0};
    SetupDiGetDeviceRegistryPropertyA(hSet, &data, SPDRP_HARDWAREID, nullptr, (BYTE*)sz, sizeof(sz), nullptr);
    v.push_back(sz);
  }
  SetupDiDestroyDeviceInfoList(hSet);
  std::sort(v.begin(), v.end());
  return v;
}

// The plugged device shows four nodes: the composite device, two audio-function MI_00 nodes of
// which one is stale, and MI_03. Only the stale node is not present. After install only three
// remain: the present audio node (now on oem0.inf), the composite device and MI_03. After
// unplugging, removal leaves two nodes and deletes oem0.inf.
TEST(EmulatedDevice, ItsInterfaceNodesAreReinstalledFromThePackageInf) {
  t32test::FreshRoot root;
  // Windows installed the audio function from a generic INF when it first met the device.
  WriteWindowsFile("C:\\Windows\\inf\\usbaudio.inf", Inf("USB\\Class_01", "USBAudio"));
  std::unique_ptr<t32emu::CEmulatedDevice> pDevice = t32emu::Plug();
  EXPECT_EQ(FirstHardwareIds(DIGCF_ALLCLASSES),
            (std::vector<std::string>{"USB\\VID_3A2C&PID_0320&REV_0100", "USB\\VID_3A2C&PID_0320&REV_0100&MI_00",
                                      "USB\\VID_3A2C&PID_0320&REV_0100&MI_00", "USB\\VID_3A2C&PID_0320&REV_0100&MI_03"}));
  EXPECT_EQ(FirstHardwareIds(DIGCF_ALLCLASSES | DIGCF_PRESENT).size(), 3u);  // the stale one is not present

  WriteWindowsFile("C:\\P\\Driver\\t32.inf", Inf("USB\\VID_3A2C&PID_0320&MI_00", "T32Audio"));
  WriteWindowsFile("C:\\P\\Driver\\t32usb.sys", "kernel driver");
  EXPECT_EQ(ReinstallDevices(kWindows7, TRUE, "USB\\VID_3A2C&PID_0320&MI_00", "T32Audio", "C:\\P\\Driver\\t32.inf"), S_OK);
  // Both audio function nodes went (the stale one for good), the composite device and the
  // HID interface stayed; the present audio function came back with the package INF.
  std::vector<std::string> vIds = t32posix::ListDeviceNodes("USB");
  ASSERT_EQ(vIds.size(), 3u);
  std::string strAudio = t32emu::InstanceId(t32emu::Ternix32Description());
  ASSERT_NE(std::find(vIds.begin(), vIds.end(), strAudio), vIds.end());
  std::string strDriver = GetText(t32posix::DeviceNodeKeyPath(strAudio), "Driver");
  EXPECT_EQ(GetText(t32posix::DriverKeyPath(strDriver), "InfPath"), "oem0.inf");
  EXPECT_TRUE(WindowsFileExists("C:\\Windows\\inf\\usbaudio.inf"));  // it does not hold the marker

  // Removal takes the device and the package INF; unplugged, it does not come back.
  pDevice->Unplug();
  EXPECT_EQ(ReinstallDevices(kWindows7, FALSE, "USB\\VID_3A2C&PID_0320&MI_00", "T32Audio", ""), S_OK);
  EXPECT_EQ(t32posix::ListDeviceNodes("USB").size(), 2u);
  EXPECT_FALSE(WindowsFileExists("C:\\Windows\\inf\\oem0.inf"));
}

}  // namespace
