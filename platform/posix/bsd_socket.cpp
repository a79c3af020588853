// BSD sockets for our ws2_32, with errno turned into the Windows Sockets error of the
// same meaning.
#include "bsd_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace t32 {
namespace bsd {
namespace {

// Maps errno to the Windows Sockets code. Some pairs share a code (EACCES and EPERM, EMFILE and
// ENFILE, ECONNREFUSED and ECONNRESET, ENOBUFS and ENOMEM), and any unlisted errno becomes
// WSAEINVAL.
int WsaError(int nErrno) {
  switch (nErrno) {
    case EINTR: return 10004;         // WSAEINTR
    case EBADF: return 10038;         // WSAENOTSOCK
    case EACCES:
    case EPERM: return 10013;         // WSAEACCES
    case EFAULT: return 10014;        // WSAEFAULT
    case EINVAL: return 10022;        // WSAEINVAL
    case EMFILE:
    case ENFILE: return 10024;        // WSAEMFILE
    case EAGAIN: return 10035;        // WSAEWOULDBLOCK
    case EMSGSIZE: return 10040;      // WSAEMSGSIZE
    case EAFNOSUPPORT: return 10047;  // WSAEAFNOSUPPORT
    case EADDRINUSE: return 10048;    // WSAEADDRINUSE
    case EADDRNOTAVAIL: return 10049; // WSAEADDRNOTAVAIL
    case ENETDOWN: return 10050;      // WSAENETDOWN
    case ENETUNREACH: return 10051;   // WSAENETUNREACH
    case ECONNREFUSED:
    case ECONNRESET: return 10054;    // WSAECONNRESET
    case ENOBUFS:
    case ENOMEM: return 10055;        // WSAENOBUFS
    case EHOSTUNREACH: return 10065;  // WSAEHOSTUNREACH
    default: return 10022;            // WSAEINVAL
  }
}

// Reads errno, so it must run right after the failing call. It returns -1 so callers can return
// its result directly.
int Fail(int* pnError) {
  *pnError = WsaError(errno);
  return -1;
}

// Address and port are stored without byte-order conversion because callers pass network order;
// the memset keeps sin_zero cleared.
sockaddr_in Address(uint32_t nAddress, uint16_t nPort) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = nPort;
  sa.sin_addr.s_addr = nAddress;
  return sa;
}

}  // namespace

int OpenUdp(int* pnError) {
  // SOCK_CLOEXEC keeps the descriptor out of programs started through exec.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return fd < 0 ? Fail(pnError) : fd;
}

int Bind(int fd, uint32_t nAddress, uint16_t nPort, int* pnError) {
  sockaddr_in sa = Address(nAddress, nPort);
  return ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 ? Fail(pnError) : 0;
}

int LocalName(int fd, uint32_t* pnAddress, uint16_t* pnPort, int* pnError) {
  sockaddr_in sa;
  socklen_t cb = sizeof sa;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &cb) < 0) return Fail(pnError);
  *pnAddress = sa.sin_addr.s_addr;
  *pnPort = sa.sin_port;
  return 0;
}

int SendTo(int fd, const void* pData, int cbData, uint32_t nAddress, uint16_t nPort, int* pnError) {
  sockaddr_in sa = Address(nAddress, nPort);
  ssize_t cb;
  // A signal during sendto retries the call instead of reporting WSAEINTR, and MSG_NOSIGNAL turns
  // a SIGPIPE into an EPIPE error.
  do {
    cb = ::sendto(fd, pData, (size_t)cbData, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  } while (cb < 0 && errno == EINTR);
  return cb < 0 ? Fail(pnError) : (int)cb;
}

int ReceiveFrom(int fd, void* pBuffer, int cbBuffer, uint32_t* pnAddress, uint16_t* pnPort, int* pnError) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  // recvmsg is used because its msg_flags is what reports MSG_TRUNC.
  iovec iov = {pBuffer, (size_t)cbBuffer};
  msghdr msg;
  std::memset(&msg, 0, sizeof msg);
  msg.msg_name = &sa;
  msg.msg_namelen = sizeof sa;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  ssize_t cb;
  do {
    cb = ::recvmsg(fd, &msg, 0);
  } while (cb < 0 && errno == EINTR);
  if (cb < 0) return Fail(pnError);
  *pnAddress = sa.sin_addr.s_addr;
  *pnPort = sa.sin_port;
  // The sender is reported even on this failure. For example, a 1500-byte datagram into a
  // 1024-byte buffer copies 1024 bytes and returns -1 with WSAEMSGSIZE.
  if (msg.msg_flags & MSG_TRUNC) {
    *pnError = 10040;  // WSAEMSGSIZE: the buffer holds the datagram's start, the rest is gone
    return -1;
  }
  return (int)cb;
}

// shutdown makes blocked receives on fd return while the descriptor stays open until Close.
void Wake(int fd) { ::shutdown(fd, SHUT_RDWR); }

void Close(int fd) { ::close(fd); }

}  // namespace bsd
}  // namespace t32
