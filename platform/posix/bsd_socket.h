// The BSD socket calls under our ws2_32, behind names and types of their own: the C
// library's socket declarations and the Windows ones cannot meet in one file. Addresses
// and ports are in network byte order; results are 0 or a byte count, or -1 with the
// Windows Sockets error in *pnError.
#pragma once

#include <cstdint>

namespace t32 {
namespace bsd {

int OpenUdp(int* pnError);  // a descriptor, or -1
int Bind(int fd, uint32_t nAddress, uint16_t nPort, int* pnError);
int LocalName(int fd, uint32_t* pnAddress, uint16_t* pnPort, int* pnError);
int SendTo(int fd, const void* pData, int cbData, uint32_t nAddress, uint16_t nPort, int* pnError);
// A datagram longer than cbBuffer fills the buffer and fails with WSAEMSGSIZE.
int ReceiveFrom(int fd, void* pBuffer, int cbBuffer, uint32_t* pnAddress, uint16_t* pnPort, int* pnError);
// Wakes every thread blocked on fd without closing it.
void Wake(int fd);
void Close(int fd);

}  // namespace bsd
}  // namespace t32
