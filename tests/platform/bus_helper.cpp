// A second process on the bus: listens on topic 7 and sends every datagram back to its
// sender on topic 8, prefixed with "echo:"; a datagram "quit" ends it. Writes argv[1] once
// it listens.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/posix/process_bus.h"

namespace {
std::atomic<bool> g_bQuit{false};

void Echo(DWORD, const void* pData, size_t cbData, DWORD dwSender, void*) {
  std::string text(static_cast<const char*>(pData), cbData);
  if (text == "quit") g_bQuit = true;
  std::string reply = "echo:" + text;
  t32posix::BusSendTo(dwSender, 8, reply.data(), reply.size());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!t32posix::BusSubscribe(7, Echo, nullptr)) return 1;
  std::ofstream(argv[1]) << "ready\n";
  while (!g_bQuit) usleep(1000);
  return 0;
}
