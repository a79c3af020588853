// Windows Sockets as the remote control relies on it: counted start-up, IPv4 UDP over the
// loopback, a datagram longer than the buffer, a port that is free again once its socket
// is closed, a waiting receiver woken by closing its socket, and bad arguments refused.
// Built for Windows too, where it runs against the real library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/win32.h"

namespace {

// WSAStartup for the life of one test.
class CStarted {
 public:
  CStarted() : m_nResult(WSAStartup(MAKEWORD(2, 2), &m_data)) {}
  ~CStarted() {
    if (m_nResult == 0) WSACleanup();
  }
  int m_nResult;
  WSADATA m_data;
};

SOCKADDR_IN Loopback(USHORT nPortNetworkOrder) {
  SOCKADDR_IN sa;
  memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = nPortNetworkOrder;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

// A UDP socket bound to 127.0.0.1 on a port the system picks; *pAddress gets its name.
SOCKET BoundSocket(SOCKADDR_IN* pAddress) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s == INVALID_SOCKET) return s;
  SOCKADDR_IN sa = Loopback(0);
  int cb = sizeof sa;
  if (bind(s, (sockaddr*)&sa, sizeof sa) != 0 || getsockname(s, (sockaddr*)pAddress, &cb) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

TEST(WinsockTest, NothingWorksBeforeStartUpAndStartUpIsCounted) {
  EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(WSACleanup(), 0);
  // One start-up is still in force.
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(closesocket(s), 0);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

  EXPECT_EQ(WSAStartup(MAKEWORD(0, 0), &data), WSAVERNOTSUPPORTED);
}

TEST(WinsockTest, DatagramCarriesItsBytesAndTheSendersAddress) {
  CStarted started;
  ASSERT_EQ(started.m_nResult, 0);
  SOCKADDR_IN receiverName, senderName;
  SOCKET receiver = BoundSocket(&receiverName);
  SOCKET sender = BoundSocket(&senderName);
  ASSERT_NE(receiver, INVALID_SOCKET);
  ASSERT_NE(sender, INVALID_SOCKET);
  EXPECT_EQ(receiverName.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_NE(receiverName.sin_port, 0);

  const char kText[] = "{\"api\":\"get_status\"}";
  EXPECT_EQ(sendto(sender, kText, (int)strlen(kText), 0, (sockaddr*)&receiverName, sizeof receiverName),
            (int)strlen(kText));
  char ab[64];
  SOCKADDR_IN from;
  memset(&from, 0xA5, sizeof from);
  int cbFrom = sizeof from;
  ASSERT_EQ(recvfrom(receiver, ab, sizeof ab, 0, (sockaddr*)&from, &cbFrom), (int)strlen(kText));
  EXPECT_EQ(std::string(ab, strlen(kText)), kText);
  EXPECT_EQ(cbFrom, (int)sizeof(SOCKADDR_IN));
  EXPECT_EQ(from.sin_family, AF_INET);
  EXPECT_EQ(from.sin_port, senderName.sin_port);
  EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

  // An empty datagram is a datagram of 0 bytes.
  EXPECT_EQ(sendto(sender, ab, 0, 0, (sockaddr*)&receiverName, sizeof receiverName), 0);
  EXPECT_EQ(recvfrom(receiver, ab, sizeof ab, 0, NULL, NULL), 0);
  closesocket(sender);
  closesocket(receiver);
}

TEST(WinsockTest, DatagramLongerThanTheBufferFailsAndIsGone) {
  CStarted started;
  SOCKADDR_IN name, senderName;
  SOCKET receiver = BoundSocket(&name);
  SOCKET sender = BoundSocket(&senderName);
  ASSERT_NE(receiver, INVALID_SOCKET);
  ASSERT_NE(sender, INVALID_SOCKET);
  std::string long_text(100, 'x');
  long_text[0] = 'A';
  sendto(sender, long_text.data(), (int)long_text.size(), 0, (sockaddr*)&name, sizeof name);
  sendto(sender, "next", 4, 0, (sockaddr*)&name, sizeof name);
  char ab[16] = {};
  EXPECT_EQ(recvfrom(receiver, ab, 10, 0, NULL, NULL), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(ab[0], 'A');
  EXPECT_EQ(ab[10], 0);  // nothing beyond the buffer given
  // The rest of the long datagram is not delivered later.
  EXPECT_EQ(recvfrom(receiver, ab, sizeof ab, 0, NULL, NULL), 4);
  EXPECT_EQ(std::string(ab, 4), "next");
  closesocket(sender);
  closesocket(receiver);
}

TEST(WinsockTest, PortInUseIsRefusedAndFreeAgainAfterClosing) {
  CStarted started;
  SOCKADDR_IN name;
  SOCKET first = BoundSocket(&name);
  ASSERT_NE(first, INVALID_SOCKET);
  SOCKET second = socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_EQ(bind(second, (sockaddr*)&name, sizeof name), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
  EXPECT_EQ(closesocket(first), 0);
  EXPECT_EQ(bind(second, (sockaddr*)&name, sizeof name), 0);
  closesocket(second);
}

TEST(WinsockTest, ClosingTheSocketWakesAWaitingReceiver) {
  CStarted started;
  SOCKADDR_IN name;
  SOCKET s = BoundSocket(&name);
  ASSERT_NE(s, INVALID_SOCKET);
  int nResult = 0;
  std::thread waiter([&] {
    char ab[16];
    nResult = recvfrom(s, ab, sizeof ab, 0, NULL, NULL);
  });
  Sleep(100);  // let it block
  EXPECT_EQ(closesocket(s), 0);
  waiter.join();
  EXPECT_EQ(nResult, SOCKET_ERROR);
}

TEST(WinsockTest, BadArgumentsAreRefused) {
  CStarted started;
  SOCKADDR_IN name;
  SOCKET s = BoundSocket(&name);
  ASSERT_NE(s, INVALID_SOCKET);
  char ab[16];
  (void)ab;

  EXPECT_EQ(closesocket((SOCKET)0x7777770), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(sendto((SOCKET)0x7777770, "x", 1, 0, (sockaddr*)&name, sizeof name), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  // A destination too short to be an IPv4 address: Windows documents WSAEFAULT, Wine says
  // WSAEINVAL; what matters is that nothing is sent.
  EXPECT_EQ(sendto(s, "x", 1, 0, (sockaddr*)&name, 8), SOCKET_ERROR);
  EXPECT_TRUE(WSAGetLastError() == WSAEFAULT || WSAGetLastError() == WSAEINVAL);
#ifndef _WIN32
  // Windows refuses these up front; Wine only once a datagram has come, so they are held
  // against our subset alone.
  EXPECT_EQ(sendto(s, "x", 1, 0, NULL, sizeof name), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  int cbFrom = 8;
  EXPECT_EQ(recvfrom(s, ab, sizeof ab, 0, (sockaddr*)&name, &cbFrom), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
#endif

  SOCKET fresh = socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_EQ(bind(fresh, (sockaddr*)&name, 4), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
#ifndef _WIN32
  // Waiting on a socket without a local name is refused rather than blocking for ever
  // (Windows documents WSAEINVAL; Wine waits).
  EXPECT_EQ(recvfrom(fresh, ab, sizeof ab, 0, NULL, NULL), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
#endif
  closesocket(fresh);

  EXPECT_EQ(closesocket(s), 0);
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);  // closed once only
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST(WinsockTest, InetAddrReadsTheDottedForms) {
  struct {
    const char* psz;
    ULONG nHostOrder;
    bool bValid;
  } const kCases[] = {
      {"127.0.0.1", 0x7f000001, true},  {"192.168.1.200", 0xc0a801c8, true},
      {"10.1", 0x0a000001, true},       {"10.1.2", 0x0a010002, true},
      {"0x7f.1", 0x7f000001, true},     {"010.0.0.1", 0x08000001, true},
      {"255.255.255.254", 0xfffffffe, true},
      {"256.1.1.1", 0, false},          {"1.2.3.4.5", 0, false},
      {"abc", 0, false},                {"1.2.3.4x", 0, false},
      {"1..2.3", 0, false},             {"08.1.1.1", 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.psz);
    EXPECT_EQ(inet_addr(c.psz), c.bValid ? htonl(c.nHostOrder) : (ULONG)INADDR_NONE);
  }
}

}  // namespace
