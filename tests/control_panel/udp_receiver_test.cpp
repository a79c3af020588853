// The UDP receiver against a window of the test's own thread: a datagram arrives as
// WM_APP+0x10 with the sender's address and the text, one over the limit does not arrive
// at all, stopping frees the port, and where it listens comes from the package key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/registry_names.h"
#include "control_panel/remote/request_record.h"
#include "control_panel/remote/udp_receiver.h"
#include "support/fresh_root.h"

namespace {

struct CReceived {
  std::string m_strText;
  DWORD m_dwAddress;
  WORD m_wPort;
};
std::vector<CReceived> g_received;

LRESULT CALLBACK RecordingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_REMOTE_REQUEST) {
    const BYTE* pbRecord = (const BYTE*)lParam;
    g_received.push_back({RecordText(pbRecord), RecordAddress(pbRecord), RecordPort(pbRecord)});
    return 0;
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

class UdpReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_received.clear();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "T32RemoteReceiverTest";
    RegisterClassA(&wc);
    m_hWnd = CreateWindowExA(0, "T32RemoteReceiverTest", "receiver test", 0, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_NE(m_hWnd, (HWND)NULL);
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &m_data), 0);
    m_sender = socket(AF_INET, SOCK_DGRAM, 0);
    SOCKADDR_IN name;
    memset(&name, 0, sizeof name);
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int cb = sizeof name;
    ASSERT_EQ(bind(m_sender, (sockaddr*)&name, sizeof name), 0);
    ASSERT_EQ(getsockname(m_sender, (sockaddr*)&name, &cb), 0);
    m_wSenderPort = name.sin_port;
  }
  void TearDown() override {
    closesocket(m_sender);
    WSACleanup();
    DestroyWindow(m_hWnd);
  }
  void Send(const std::string& text, WORD wPort) {
    SOCKADDR_IN to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(wPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(sendto(m_sender, text.data(), (int)text.size(), 0, (sockaddr*)&to, sizeof to), (int)text.size());
  }
  // Lets sent messages through until n requests have arrived or two seconds have passed.
  bool WaitFor(size_t n) {
    for (int i = 0; i < 200 && g_received.size() < n; ++i) {
      MSG msg;
      PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
      Sleep(10);
    }
    return g_received.size() >= n;
  }

  t32test::FreshRoot m_root;
  HWND m_hWnd = NULL;
  WSADATA m_data;
  SOCKET m_sender = INVALID_SOCKET;
  WORD m_wSenderPort = 0;
};

TEST_F(UdpReceiverTest, DeliversRequestsDropsLongOnesAndFreesThePort) {
  CUdpReceiver receiver;
  ASSERT_EQ(receiver.Start(m_hWnd, INADDR_LOOPBACK, 0), S_OK);
  WORD wPort = receiver.Port();
  ASSERT_NE(wPort, 0);
  EXPECT_EQ(receiver.Start(m_hWnd, INADDR_LOOPBACK, 0), E_FAIL);  // already running

  Send(std::string(kMaxRequestText + 1, 'x'), wPort);  // over the limit: dropped
  Send("", wPort);
  Send(std::string(kMaxRequestText, 'y'), wPort);  // exactly the limit
  Send(std::string("{\"api\":\"get_data\"}\0tail", 23), wPort);
  ASSERT_TRUE(WaitFor(3));
  EXPECT_EQ(g_received[0].m_strText, "");
  EXPECT_EQ(g_received[0].m_dwAddress, (DWORD)INADDR_LOOPBACK);
  EXPECT_EQ(g_received[0].m_wPort, m_wSenderPort);
  EXPECT_EQ(g_received[1].m_strText, std::string(kMaxRequestText, 'y'));
  EXPECT_EQ(g_received[2].m_strText, "{\"api\":\"get_data\"}");  // the text ends at its NUL

  // A request on its way while the owner stops does not dead-lock the two threads.
  Send("{\"api\":\"get_status\"}", wPort);
  receiver.Stop();
  EXPECT_FALSE(receiver.IsRunning());
  CUdpReceiver second;
  EXPECT_EQ(second.Start(m_hWnd, INADDR_LOOPBACK, wPort), S_OK);  // the port is free again
  EXPECT_EQ(second.Port(), wPort);
}

TEST_F(UdpReceiverTest, ListensWhereThePackageKeySays) {
  DWORD dwAddress;
  WORD wPort;
  ReadReceiverSettings(&dwAddress, &wPort);
  EXPECT_EQ(dwAddress, (DWORD)INADDR_LOOPBACK);
  EXPECT_EQ(wPort, kDefaultRemotePort);

  HKEY hKey;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, t32::kPackageKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &hKey, NULL),
            ERROR_SUCCESS);
  struct {
    const char* m_pszAddress;
    DWORD m_dwAddressType;
    DWORD m_dwPort;
    DWORD m_cbPort;
    DWORD m_dwExpectedAddress;
    WORD m_wExpectedPort;
  } const kCases[] = {
      {"0.0.0.0", REG_SZ, 9000, 4, 0, 9000},
      {"192.168.1.20", REG_SZ, 70000, 4, 0xC0A80114, kDefaultRemotePort},
      {"not an address", REG_SZ, 0, 4, INADDR_LOOPBACK, kDefaultRemotePort},
      {"10.0.0.1", REG_BINARY, 9000, 2, INADDR_LOOPBACK, kDefaultRemotePort},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.m_pszAddress);
    RegSetValueExA(hKey, kValueRemoteAddress, 0, c.m_dwAddressType, (const BYTE*)c.m_pszAddress,
                   (DWORD)strlen(c.m_pszAddress) + 1);
    RegSetValueExA(hKey, kValueRemotePort, 0, REG_DWORD, (const BYTE*)&c.m_dwPort, c.m_cbPort);
    ReadReceiverSettings(&dwAddress, &wPort);
    EXPECT_EQ(dwAddress, c.m_dwExpectedAddress);
    EXPECT_EQ(wPort, c.m_wExpectedPort);
  }
  RegCloseKey(hKey);
}

}  // namespace
