// Windows Sockets over BSD sockets: the start-up count, the socket table and the Windows
// checks of each call's arguments.
#include "ws2_32.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "bsd_socket.h"
#include "kernel32.h"

namespace {

// One open socket. Calls in progress hold a reference, so closesocket can wake them and
// the descriptor is closed only after the last of them has returned: a descriptor number
// is never reused under a call that still runs.
struct CSocketEntry {
  explicit CSocketEntry(int fd) : m_fd(fd) {}
  ~CSocketEntry() { t32::bsd::Close(m_fd); }
  int m_fd;
  std::atomic<bool> m_bClosed{false};
  std::atomic<bool> m_bBound{false};
};

std::mutex g_lock;
int g_nStartups = 0;
std::map<SOCKET, std::shared_ptr<CSocketEntry>> g_sockets;
SOCKET g_nextSocket = 0x100;

int Fail(int nError) {
  WSASetLastError(nError);
  return SOCKET_ERROR;
}

bool Started() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_nStartups > 0;
}

// The socket behind a handle, or null with the error set.
std::shared_ptr<CSocketEntry> Lookup(SOCKET s) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_nStartups == 0) {
    WSASetLastError(WSANOTINITIALISED);
    return nullptr;
  }
  auto it = g_sockets.find(s);
  if (it == g_sockets.end()) {
    WSASetLastError(WSAENOTSOCK);
    return nullptr;
  }
  return it->second;
}

// An IPv4 socket address from a caller's buffer: WSAEFAULT when it is too short or
// missing, WSAEAFNOSUPPORT for another family.
int ReadAddress(const struct sockaddr* pAddress, int cbAddress, uint32_t* pnAddress, uint16_t* pnPort) {
  if (!pAddress || cbAddress < (int)sizeof(SOCKADDR_IN)) return WSAEFAULT;
  const SOCKADDR_IN* pIn = reinterpret_cast<const SOCKADDR_IN*>(pAddress);
  if (pIn->sin_family != AF_INET) return WSAEAFNOSUPPORT;
  *pnAddress = pIn->sin_addr.s_addr;
  *pnPort = pIn->sin_port;
  return 0;
}

// Writes an IPv4 socket address into a caller's buffer; WSAEFAULT when it does not fit.
int WriteAddress(uint32_t nAddress, uint16_t nPort, struct sockaddr* pAddress, int* pcbAddress) {
  if (!pAddress || !pcbAddress || *pcbAddress < (int)sizeof(SOCKADDR_IN)) return WSAEFAULT;
  SOCKADDR_IN in;
  std::memset(&in, 0, sizeof in);
  in.sin_family = AF_INET;
  in.sin_port = nPort;
  in.sin_addr.s_addr = nAddress;
  std::memcpy(pAddress, &in, sizeof in);
  *pcbAddress = sizeof in;
  return 0;
}

}  // namespace

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  BYTE bMajor = LOBYTE(wVersionRequested), bMinor = (BYTE)(wVersionRequested >> 8);
  if (bMajor < 1) return WSAVERNOTSUPPORTED;
  if (!lpWSAData) return WSAEFAULT;
  WORD wVersion = (bMajor > 2 || (bMajor == 2 && bMinor > 2)) ? MAKEWORD(2, 2) : wVersionRequested;
  std::memset(lpWSAData, 0, sizeof *lpWSAData);
  lpWSAData->wVersion = wVersion;
  lpWSAData->wHighVersion = MAKEWORD(2, 2);
  std::strcpy(lpWSAData->szDescription, "WinSock 2.0");
  std::strcpy(lpWSAData->szSystemStatus, "Running");
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_nStartups;
  return 0;
}

int WSACleanup(void) {
  std::map<SOCKET, std::shared_ptr<CSocketEntry>> closing;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_nStartups == 0) return Fail(WSANOTINITIALISED);
    // The last clean-up closes what is still open, as Windows does.
    if (--g_nStartups == 0) closing.swap(g_sockets);
  }
  for (auto& it : closing) {
    it.second->m_bClosed = true;
    t32::bsd::Wake(it.second->m_fd);
  }
  return 0;
}

int WSAGetLastError(void) { return (int)GetLastError(); }
void WSASetLastError(int iError) { SetLastError((DWORD)iError); }

SOCKET socket(int af, int type, int protocol) {
  if (!Started()) return (SOCKET)Fail(WSANOTINITIALISED);
  if (af != AF_INET) return (SOCKET)Fail(WSAEAFNOSUPPORT);
  if (type != SOCK_DGRAM) return (SOCKET)Fail(WSAESOCKTNOSUPPORT);
  if (protocol != 0 && protocol != IPPROTO_UDP) return (SOCKET)Fail(WSAEPROTONOSUPPORT);
  int nError = 0;
  int fd = t32::bsd::OpenUdp(&nError);
  if (fd < 0) return (SOCKET)Fail(nError);
  std::lock_guard<std::mutex> guard(g_lock);
  SOCKET s = g_nextSocket;
  g_nextSocket += 4;
  g_sockets[s] = std::make_shared<CSocketEntry>(fd);
  return s;
}

int bind(SOCKET s, const struct sockaddr* name, int namelen) {
  std::shared_ptr<CSocketEntry> pEntry = Lookup(s);
  if (!pEntry) return SOCKET_ERROR;
  uint32_t nAddress;
  uint16_t nPort;
  int nError = ReadAddress(name, namelen, &nAddress, &nPort);
  if (nError) return Fail(nError);
  if (pEntry->m_bBound) return Fail(WSAEINVAL);
  if (t32::bsd::Bind(pEntry->m_fd, nAddress, nPort, &nError) < 0) return Fail(nError);
  pEntry->m_bBound = true;
  return 0;
}

int getsockname(SOCKET s, struct sockaddr* name, int* namelen) {
  std::shared_ptr<CSocketEntry> pEntry = Lookup(s);
  if (!pEntry) return SOCKET_ERROR;
  // An unbound socket has no name on Windows.
  if (!pEntry->m_bBound) return Fail(WSAEINVAL);
  uint32_t nAddress;
  uint16_t nPort;
  int nError = 0;
  if (t32::bsd::LocalName(pEntry->m_fd, &nAddress, &nPort, &nError) < 0) return Fail(nError);
  nError = WriteAddress(nAddress, nPort, name, namelen);
  return nError ? Fail(nError) : 0;
}

int sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen) {
  std::shared_ptr<CSocketEntry> pEntry = Lookup(s);
  if (!pEntry) return SOCKET_ERROR;
  if (len < 0 || (len > 0 && !buf)) return Fail(WSAEFAULT);
  if (flags != 0) return Fail(WSAEOPNOTSUPP);
  uint32_t nAddress;
  uint16_t nPort;
  int nError = ReadAddress(to, tolen, &nAddress, &nPort);
  if (nError) return Fail(nError);
  // Windows refuses port 0 and the any-address as destinations.
  if (nPort == 0 || nAddress == INADDR_ANY) return Fail(WSAEADDRNOTAVAIL);
  int cb = t32::bsd::SendTo(pEntry->m_fd, buf, len, nAddress, nPort, &nError);
  if (cb < 0) return Fail(nError);
  // A datagram that goes out gives the socket a local name, as on Windows.
  pEntry->m_bBound = true;
  return cb;
}

int recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen) {
  std::shared_ptr<CSocketEntry> pEntry = Lookup(s);
  if (!pEntry) return SOCKET_ERROR;
  if (len < 0 || (len > 0 && !buf)) return Fail(WSAEFAULT);
  if (flags != 0) return Fail(WSAEOPNOTSUPP);
  if (from && (!fromlen || *fromlen < (int)sizeof(SOCKADDR_IN))) return Fail(WSAEFAULT);
  // Windows refuses to wait on a socket that has no local name.
  if (!pEntry->m_bBound) return Fail(WSAEINVAL);
  uint32_t nAddress = 0;
  uint16_t nPort = 0;
  int nError = 0;
  int cb = t32::bsd::ReceiveFrom(pEntry->m_fd, buf, len, &nAddress, &nPort, &nError);
  if (pEntry->m_bClosed) return Fail(WSAEINTR);
  if (cb < 0 && nError != WSAEMSGSIZE) return Fail(nError);
  if (from) WriteAddress(nAddress, nPort, from, fromlen);
  return cb < 0 ? Fail(nError) : cb;
}

int closesocket(SOCKET s) {
  std::shared_ptr<CSocketEntry> pEntry;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_nStartups == 0) return Fail(WSANOTINITIALISED);
    auto it = g_sockets.find(s);
    if (it == g_sockets.end()) return Fail(WSAENOTSOCK);
    pEntry = it->second;
    g_sockets.erase(it);
    pEntry->m_bClosed = true;
  }
  // Calls still waiting on it return; the descriptor closes with the last reference.
  t32::bsd::Wake(pEntry->m_fd);
  return 0;
}

ULONG inet_addr(const char* cp) {
  if (!cp || !*cp) return INADDR_NONE;
  uint32_t anParts[4];
  int nParts = 0;
  const char* p = cp;
  for (;;) {
    if (nParts == 4) return INADDR_NONE;
    uint64_t nValue = 0;
    int nBase = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      nBase = 16;
      p += 2;
    } else if (p[0] == '0') {
      nBase = 8;  // the leading zero is itself an octal digit
    }
    bool bDigits = false;
    for (;; ++p) {
      int d;
      char c = *p;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else break;
      if (d >= nBase) return INADDR_NONE;
      nValue = nValue * nBase + d;
      if (nValue > 0xffffffffull) return INADDR_NONE;
      bDigits = true;
    }
    if (!bDigits) return INADDR_NONE;
    anParts[nParts++] = (uint32_t)nValue;
    if (*p == '.') {
      ++p;
      continue;
    }
    if (*p != '\0') return INADDR_NONE;
    break;
  }
  // Every part but the last is one byte; the last fills the bytes that remain.
  uint32_t nHost = 0;
  for (int i = 0; i < nParts - 1; ++i) {
    if (anParts[i] > 0xff) return INADDR_NONE;
    nHost |= anParts[i] << (24 - 8 * i);
  }
  uint32_t nLast = anParts[nParts - 1];
  int nLastBytes = 4 - (nParts - 1);
  if (nLastBytes < 4 && nLast >> (8 * nLastBytes)) return INADDR_NONE;
  nHost |= nLast;
  return htonl(nHost);
}
