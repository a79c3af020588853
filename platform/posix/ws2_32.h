// Windows Sockets 2 ("ws2_32.dll") for Linux builds: IPv4 UDP as the remote control uses it.
// Start-up is counted per process as on Windows, and every call but the byte-order helpers
// and inet_addr fails with WSANOTINITIALISED until WSAStartup has succeeded. A SOCKET is
// a handle of our own, never a file descriptor, so a stale or made-up value is refused
// with WSAENOTSOCK. closesocket from another thread wakes a recvfrom blocked on the same
// socket, which then fails; a receiving thread is stopped that way.
//
// The names are declared with C++ linkage on purpose: the C library of Linux exports
// socket, bind, sendto and the rest under the same names, and ours must not replace them.
#pragma once

#include "win_types.h"

typedef UINT_PTR SOCKET;
// The C library already names u_char, u_short and u_int alike; its u_long is 64-bit, so
// the 32-bit Windows u_long is spelled ULONG here.
typedef unsigned char u_char;
typedef unsigned short u_short;
typedef unsigned int u_int;

#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

#define AF_UNSPEC 0
#define AF_INET 2
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define IPPROTO_IP 0
#define IPPROTO_UDP 17

#define INADDR_ANY ((ULONG)0x00000000)
#define INADDR_LOOPBACK 0x7f000001
#define INADDR_NONE 0xffffffff

// Error codes (WSAGetLastError).
#define WSAEINTR 10004L
#define WSAEBADF 10009L
#define WSAEACCES 10013L
#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSAEMFILE 10024L
#define WSAEWOULDBLOCK 10035L
#define WSAENOTSOCK 10038L
#define WSAEMSGSIZE 10040L
#define WSAEPROTONOSUPPORT 10043L
#define WSAESOCKTNOSUPPORT 10044L
#define WSAEOPNOTSUPP 10045L
#define WSAEAFNOSUPPORT 10047L
#define WSAEADDRINUSE 10048L
#define WSAEADDRNOTAVAIL 10049L
#define WSAENETDOWN 10050L
#define WSAENETUNREACH 10051L
#define WSAECONNRESET 10054L
#define WSAENOBUFS 10055L
#define WSAETIMEDOUT 10060L
#define WSAEHOSTUNREACH 10065L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

// The 64-bit layout (the Linux builds are 64-bit).
typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;

typedef struct in_addr {
  union {
    struct {
      UCHAR s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    struct {
      USHORT s_w1, s_w2;
    } S_un_w;
    ULONG S_addr;
  } S_un;
} IN_ADDR, *PIN_ADDR;
#define s_addr S_un.S_addr

typedef struct sockaddr {
  u_short sa_family;
  char sa_data[14];
} SOCKADDR, *PSOCKADDR, *LPSOCKADDR;

typedef struct sockaddr_in {
  short sin_family;
  USHORT sin_port;  // network byte order
  IN_ADDR sin_addr;  // network byte order
  char sin_zero[8];
} SOCKADDR_IN, *PSOCKADDR_IN;

// Byte order: network order is big-endian; the Linux targets are little-endian.
inline u_short htons(u_short v) { return (u_short)((v << 8) | (v >> 8)); }
inline u_short ntohs(u_short v) { return htons(v); }
inline ULONG htonl(ULONG v) { return __builtin_bswap32(v); }
inline ULONG ntohl(ULONG v) { return htonl(v); }

// Version 1.0 up to 2.2 is accepted and the version used is the lower of the request and
// 2.2; a request below 1.0 gives WSAVERNOTSUPPORTED, a NULL lpWSAData WSAEFAULT. The
// result is the error itself; WSAGetLastError is not set.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
// Undoes one successful WSAStartup; SOCKET_ERROR with WSANOTINITIALISED when none is left.
int WSACleanup(void);
int WSAGetLastError(void);
void WSASetLastError(int iError);

// Only AF_INET with SOCK_DGRAM (protocol 0 or IPPROTO_UDP) is provided: other families give
// WSAEAFNOSUPPORT, other types WSAESOCKTNOSUPPORT, other protocols WSAEPROTONOSUPPORT.
SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const struct sockaddr* name, int namelen);
int getsockname(SOCKET s, struct sockaddr* name, int* namelen);
int sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen);
// Blocks until a datagram arrives. A datagram longer than len fills the buffer and fails
// with WSAEMSGSIZE; the rest of it is lost, as on Windows. A socket closed while waiting
// makes the call fail with WSAEINTR.
int recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen);
int closesocket(SOCKET s);

// "a.b.c.d" and the shorter forms "a.b.c", "a.b", "a", each part decimal, octal (leading 0)
// or hexadecimal (0x); INADDR_NONE for anything else. Needs no start-up.
ULONG inet_addr(const char* cp);
