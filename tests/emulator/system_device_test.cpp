// The emulated device as a device of the root folder: another process (a helper program,
// as the panel or a host would be) follows its plug-ins and removals, hears each interface
// arrive and go once per change and the endpoints change state on a thread of its own,
// and the handle it opened before a removal stays dead after the device comes back. The
// changes come from this process's test API and from t32device alike.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/device_store.h"
#include "emulator/emulated_device.h"
#include "emulator/system_device.h"
#include "platform/posix/device_tree.h"
#include "support/fresh_root.h"

namespace {

int RunDeviceTool(const std::string& arguments) {
  std::string command = std::string(T32_DEVICE_TOOL) + " " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str());
}

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

class SystemDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strLog = m_root.Path() + "/watch.log";
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = T32_WATCH_HELPER;
    std::string parameters = "\"" + m_strLog + "\"";
    info.lpParameters = parameters.c_str();
    ASSERT_TRUE(ShellExecuteExA(&info));
    m_hProcess = info.hProcess;
    ASSERT_TRUE(WaitFor("ready", 1));
    m_hWatch = FindWindowA(nullptr, "Device Watch");
    ASSERT_NE(m_hWatch, nullptr);
  }
  void TearDown() override {
    if (!m_hProcess) return;
    if (m_hWatch) PostMessageA(m_hWatch, WM_APP + 4, 0, 0);
    WaitForSingleObject(m_hProcess, 10000);
    CloseHandle(m_hProcess);
  }
  std::vector<std::string> Lines() {
    std::ifstream file(m_strLog);
    std::vector<std::string> v;
    for (std::string line; std::getline(file, line);) v.push_back(line);
    return v;
  }
  int Count(const std::string& line) {
    int n = 0;
    for (const std::string& l : Lines()) n += l == line;
    return n;
  }
  // Waits until the helper has logged the line n times.
  bool WaitFor(const std::string& line, int n) {
    for (int i = 0; i < 1000; ++i, usleep(10000))
      if (Count(line) >= n) return true;
    return false;
  }
  // Asks the helper (WM_APP + nAsk) and waits for its n-th answer "line".
  bool Ask(UINT nAsk, const std::string& line, int n) {
    return PostMessageA(m_hWatch, WM_APP + nAsk, 0, 0) && WaitFor(line, n);
  }
  // What the helper logs for each interface and endpoint of a device on a plug-in (event
  // 8000, state 1) or a removal (8004, 4).
  static std::vector<std::string> ChangeLines(const t32emu::DeviceDescription& desc, bool bPlugged) {
    std::vector<std::string> v;
    for (const auto& iface : t32emu::DeviceInterfaces(desc)) {
      char sz[16];
      std::snprintf(sz, sizeof(sz), "%08X", static_cast<unsigned>(iface.first.Data1));
      v.push_back(std::string("device ") + (bPlugged ? "8000 " : "8004 ") + sz + " " + iface.second);
    }
    for (size_t i = 0; i < desc.endpoints.vEndpoints.size(); ++i)
      v.push_back("state " + Narrow(t32emu::EndpointId(desc.endpoints, i)) + (bPlugged ? " 1" : " 4") +
                  " other-thread");
    return v;
  }
  void ExpectLines(const std::vector<std::string>& vLines, int n) {
    for (const std::string& line : vLines) EXPECT_TRUE(WaitFor(line, n)) << line;
  }

  t32test::FreshRoot m_root;
  std::string m_strLog;
  HANDLE m_hProcess = nullptr;
  HWND m_hWatch = nullptr;
};

TEST_F(SystemDeviceTest, AnotherProcessFollowsEachPlugInAndRemovalOnce) {
  const t32emu::DeviceDescription desc = t32emu::Ternix32Description();
  ASSERT_TRUE(Ask(1, "list 0 open 2", 1));  // nothing yet: ERROR_FILE_NOT_FOUND

  t32emu::CEmulatedDevice device(desc);
  ASSERT_EQ(device.Id(), t32emu::kDefaultDeviceId);
  device.Plug();
  // Five interfaces (audio, render, capture, HID, USB device) and three endpoints.
  std::vector<std::string> vArrivals = ChangeLines(desc, true), vRemovals = ChangeLines(desc, false);
  ASSERT_EQ(vArrivals.size(), 8u);
  ExpectLines(vArrivals, 1);
  ASSERT_TRUE(Ask(1, "list 1 open 0", 1));
  // The device tree's USB nodes are present while a process follows the device plugged in.
  const std::string strComposite = t32emu::UsbDeviceInstanceId(desc);
  EXPECT_TRUE(t32posix::IsDeviceNodePresent(strComposite));
  ASSERT_TRUE(Ask(2, "kept 0", 1));
  ASSERT_TRUE(Ask(3, "ask 0", 1));
  device.Plug();  // plugged in already: no change, nothing announced

  device.Unplug();
  ExpectLines(vRemovals, 1);
  EXPECT_FALSE(t32posix::IsDeviceNodePresent(strComposite));
  EXPECT_TRUE(Ask(3, "ask 1167", 1));  // ERROR_DEVICE_NOT_CONNECTED
  EXPECT_TRUE(Ask(1, "list 0 open 2", 2));

  // Back again, plugged in from a third process: the old handle stays dead.
  ASSERT_EQ(RunDeviceTool("plug"), 0);
  ExpectLines(vArrivals, 2);
  EXPECT_TRUE(t32posix::IsDeviceNodePresent(strComposite));
  EXPECT_TRUE(Ask(1, "list 1 open 0", 2));
  EXPECT_TRUE(Ask(3, "ask 1167", 2));
  ASSERT_EQ(RunDeviceTool("unplug"), 0);
  ExpectLines(vRemovals, 2);
  ASSERT_EQ(RunDeviceTool("unplug"), 0);  // no change

  Sleep(200);  // anything announced twice would have come by now
  for (const std::string& line : vArrivals) EXPECT_EQ(Count(line), 2) << line;
  for (const std::string& line : vRemovals) EXPECT_EQ(Count(line), 2) << line;
}

// A variant built in code is what the other process gets: here one without HID interface
// and with its friendly names changed, plugged in with its instance in this process held.
TEST_F(SystemDeviceTest, AVariantIsWhatOtherProcessesSee) {
  t32emu::DeviceDescription desc = t32emu::Ternix32Description();
  desc.hid.bPresent = false;
  desc.vFilters[0].vInterfaces.pop_back();  // no capture alias
  auto device = t32emu::Plug(desc);
  std::vector<std::string> vArrivals = ChangeLines(desc, true);
  ASSERT_EQ(vArrivals.size(), 6u);  // audio, render, USB device; three endpoints
  ExpectLines(vArrivals, 1);
  EXPECT_TRUE(Ask(1, "list 1 open 0", 1));
  Sleep(100);
  int nDeviceLines = 0;
  for (const std::string& line : Lines()) nDeviceLines += line.compare(0, 7, "device ") == 0;
  EXPECT_EQ(nDeviceLines, 3);
}

std::string DeviceToolOutput(const std::string& arguments, int* pnExit) {
  std::string command = std::string(T32_DEVICE_TOOL) + " " + arguments + " 2>&1";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof(buffer), pipe)) out += buffer;
  int status = pclose(pipe);
  *pnExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// t32device as a user meets it: what it says and how it ends.
TEST(DeviceToolTest, SaysWhatItDidAndRefusesWhatItCannotDo) {
  t32test::FreshRoot root;
  const struct {
    const char* pszArguments;
    int nExit;
    const char* pszSays;
  } cases[] = {
      {"status", 0, "no device in "},
      {"", 2, "a command is needed"},
      {"bogus", 2, "unknown command bogus"},
      {"plug --variant nope", 2, "no variant nope"},
      {"plug --speed -1", 2, "--speed needs a number"},
      {"plug --capture noise", 2, "--capture takes"},
      {"unplug --device 0", 2, "--device needs a number"},
      {"unplug", 0, "device 1 is not plugged in"},
      {"plug --variant render-only --speed 3 --capture signal", 0, "device 1 is plugged in: render-only (clock 3"},
      {"plug", 0, "device 1 is plugged in already"},
      {"status", 0, "1 KS filter(s) with 1 pin factories, HID interface, 3 Windows endpoint(s)"},
      {"status", 0, "clock 3 x real time, capture signal"},
      {"plug --device 2 --variant no-hid", 0, "device 2 is plugged in: no-hid"},
      {"status", 0, "device 2: plugged in (plug-in 1)"},
      {"unplug", 0, "device 1 is not plugged in"},
      {"plug", 0, "device 1 is plugged in: ternix32 (clock 3"},  // as it was, with its settings
      {"status", 0, "device 1: plugged in (plug-in 2)"},
  };
  for (const auto& c : cases) {
    int nExit = -1;
    std::string out = DeviceToolOutput(c.pszArguments, &nExit);
    EXPECT_EQ(nExit, c.nExit) << c.pszArguments << ": " << out;
    EXPECT_NE(out.find(c.pszSays), std::string::npos) << c.pszArguments << ": " << out;
  }
  // Damaged, the state is no device, and t32device says so.
  std::ofstream(t32emu::DeviceStatePath(), std::ios::trunc) << "not a device state";
  int nExit = -1;
  EXPECT_NE(DeviceToolOutput("status", &nExit).find("no device in "), std::string::npos);
  for (DWORD dwId : {1u, 2u}) t32emu::RemoveDevice(dwId);
}

}  // namespace
