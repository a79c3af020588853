// Each listening process binds an abstract-namespace datagram socket named
// "t32bus.<root tag>.<pid>" (no file to clean up, no path length limit) and enters an
// empty file "bus/<pid>" in its root folder. A listener exists per root folder the
// process subscribed in (tests change roots between cases), with its own receiver thread;
// it closes when its last subscription goes.
#include "process_bus.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "root_folder.h"

namespace t32posix {
namespace {

constexpr DWORD kMagic = 0x54334253;  // "SB3T"

struct BusHeader {
  DWORD dwMagic;
  DWORD dwTopic;
  DWORD dwSenderProcessId;
  DWORD cbData;
};

struct CSubscription {
  DWORD dwCookie;
  DWORD dwTopic;
  BusHandler pfnHandler;
  void* pContext;
};

struct CListener {
  std::string strTag;
  std::string strMarker;
  int nSocket = -1;
  int aWake[2] = {-1, -1};
  std::thread thread;
  std::thread::id threadId;
  std::mutex dispatchLock;  // held while a handler runs
  std::vector<CSubscription> vSubscriptions;  // guarded by the bus lock
  std::atomic<bool> bCleansItself{false};  // closed from its own thread
};

struct CBus {
  std::mutex lock;
  std::map<std::string, CListener*> listeners;  // by root tag
  DWORD dwNextCookie = 1;
};

// Never destroyed: receiver threads may still run while the process exits.
CBus& Bus() {
  static CBus* pBus = new CBus;
  return *pBus;
}

socklen_t SocketAddress(const std::string& strTag, DWORD dwProcessId, sockaddr_un* pAddress) {
  std::memset(pAddress, 0, sizeof(*pAddress));
  pAddress->sun_family = AF_UNIX;
  std::string name = "t32bus." + strTag + "." + std::to_string(dwProcessId);
  // Abstract namespace: a leading NUL, then the name without terminator.
  std::memcpy(pAddress->sun_path + 1, name.data(), name.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

std::string BusFolder() {
  std::string strFolder = RootFolder() + "/bus";
  MakeFolders(strFolder);
  return strFolder;
}

void CloseDescriptors(CListener* pListener) {
  close(pListener->nSocket);
  close(pListener->aWake[0]);
  close(pListener->aWake[1]);
}

void ReceiveLoop(CListener* pListener) {
  std::vector<unsigned char> buffer(sizeof(BusHeader) + kBusMaxPayload);
  pollfd aPoll[2] = {{pListener->nSocket, POLLIN, 0}, {pListener->aWake[0], POLLIN, 0}};
  for (;;) {
    if (poll(aPoll, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (aPoll[1].revents) break;
    if (!(aPoll[0].revents & POLLIN)) continue;
    ssize_t cb = recv(pListener->nSocket, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (cb < static_cast<ssize_t>(sizeof(BusHeader))) continue;
    BusHeader header;
    std::memcpy(&header, buffer.data(), sizeof(header));
    if (header.dwMagic != kMagic || header.cbData != static_cast<size_t>(cb) - sizeof(header))
      continue;
    std::lock_guard<std::mutex> dispatch(pListener->dispatchLock);
    std::vector<CSubscription> vTargets;
    {
      std::lock_guard<std::mutex> guard(Bus().lock);
      for (const CSubscription& sub : pListener->vSubscriptions)
        if (sub.dwTopic == header.dwTopic) vTargets.push_back(sub);
    }
    for (const CSubscription& sub : vTargets) {
      // A handler may unsubscribe a later one of this datagram's targets.
      bool bLive = false;
      {
        std::lock_guard<std::mutex> guard(Bus().lock);
        for (const CSubscription& s : pListener->vSubscriptions)
          if (s.dwCookie == sub.dwCookie) bLive = true;
      }
      if (bLive)
        sub.pfnHandler(header.dwTopic, buffer.data() + sizeof(header), header.cbData,
                       header.dwSenderProcessId, sub.pContext);
    }
  }
  if (pListener->bCleansItself) {
    CloseDescriptors(pListener);
    delete pListener;
  }
}

// Opens the listener of the current root folder; called with the bus lock held.
CListener* OpenListener(const std::string& strTag) {
  auto it = Bus().listeners.find(strTag);
  if (it != Bus().listeners.end()) return it->second;
  CListener* pListener = new CListener;
  pListener->strTag = strTag;
  pListener->nSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address;
  socklen_t cbAddress = SocketAddress(strTag, static_cast<DWORD>(getpid()), &address);
  if (pListener->nSocket < 0 ||
      bind(pListener->nSocket, reinterpret_cast<sockaddr*>(&address), cbAddress) != 0 ||
      pipe2(pListener->aWake, O_CLOEXEC) != 0) {
    if (pListener->nSocket >= 0) close(pListener->nSocket);
    delete pListener;
    return nullptr;
  }
  int cbReceive = 4 << 20;
  setsockopt(pListener->nSocket, SOL_SOCKET, SO_RCVBUF, &cbReceive, sizeof(cbReceive));
  pListener->strMarker = BusFolder() + "/" + std::to_string(getpid());
  int nMarker = open(pListener->strMarker.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
  if (nMarker >= 0) close(nMarker);
  pListener->thread = std::thread(ReceiveLoop, pListener);
  pListener->threadId = pListener->thread.get_id();
  Bus().listeners[strTag] = pListener;
  return pListener;
}

// Takes a listener without subscriptions down; called without the bus lock. From its own
// receiver thread it only tells the thread to end, and the thread is left to finish.
void CloseListener(CListener* pListener) {
  unlink(pListener->strMarker.c_str());
  char byte = 1;
  if (write(pListener->aWake[1], &byte, 1) < 0) {
  }
  if (std::this_thread::get_id() == pListener->threadId) {
    // The thread is inside a handler: it frees the listener once the handler returns.
    pListener->bCleansItself = true;
    pListener->thread.detach();
    return;
  }
  pListener->thread.join();
  CloseDescriptors(pListener);
  delete pListener;
}

BOOL SendDatagram(const std::string& strTag, DWORD dwProcessId, DWORD dwTopic,
                  const void* pData, size_t cbData) {
  if (cbData > kBusMaxPayload || (cbData && !pData)) return FALSE;
  int nSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (nSocket < 0) return FALSE;
  // A receiver whose queue is full holds the sender for at most a second.
  timeval timeout = {1, 0};
  setsockopt(nSocket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  std::vector<unsigned char> datagram(sizeof(BusHeader) + cbData);
  BusHeader header = {kMagic, dwTopic, static_cast<DWORD>(getpid()), static_cast<DWORD>(cbData)};
  std::memcpy(datagram.data(), &header, sizeof(header));
  if (cbData) std::memcpy(datagram.data() + sizeof(header), pData, cbData);
  sockaddr_un address;
  socklen_t cbAddress = SocketAddress(strTag, dwProcessId, &address);
  ssize_t cbSent;
  do {
    cbSent = sendto(nSocket, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                    reinterpret_cast<sockaddr*>(&address), cbAddress);
  } while (cbSent < 0 && errno == EINTR);
  int nError = errno;
  close(nSocket);
  if (cbSent == static_cast<ssize_t>(datagram.size())) return TRUE;
  if (nError == ECONNREFUSED || nError == ENOENT)
    unlink((BusFolder() + "/" + std::to_string(dwProcessId)).c_str());
  return FALSE;
}

}  // namespace

DWORD BusSubscribe(DWORD dwTopic, BusHandler pfnHandler, void* pContext) {
  if (!pfnHandler) return 0;
  std::string strTag = RootTag();
  std::lock_guard<std::mutex> guard(Bus().lock);
  CListener* pListener = OpenListener(strTag);
  if (!pListener) return 0;
  DWORD dwCookie = Bus().dwNextCookie++;
  if (dwCookie == 0) dwCookie = Bus().dwNextCookie++;
  pListener->vSubscriptions.push_back({dwCookie, dwTopic, pfnHandler, pContext});
  return dwCookie;
}

void BusUnsubscribe(DWORD dwCookie) {
  CListener* pOwner = nullptr;
  bool bLast = false;
  {
    std::lock_guard<std::mutex> guard(Bus().lock);
    for (auto& [strTag, pListener] : Bus().listeners) {
      auto& subs = pListener->vSubscriptions;
      for (auto it = subs.begin(); it != subs.end(); ++it) {
        if (it->dwCookie != dwCookie) continue;
        subs.erase(it);
        pOwner = pListener;
        bLast = subs.empty();
        break;
      }
      if (pOwner) break;
    }
    if (pOwner && bLast) Bus().listeners.erase(pOwner->strTag);
  }
  if (!pOwner) return;
  bool bOnReceiver = std::this_thread::get_id() == pOwner->threadId;
  if (bLast) {
    CloseListener(pOwner);
  } else if (!bOnReceiver) {
    // Wait for a handler that may be running to return.
    std::lock_guard<std::mutex> dispatch(pOwner->dispatchLock);
  }
}

int BusBroadcast(DWORD dwTopic, const void* pData, size_t cbData) {
  if (cbData > kBusMaxPayload) return 0;
  std::string strTag = RootTag();
  std::vector<DWORD> vProcesses;
  if (DIR* pDir = opendir(BusFolder().c_str())) {
    while (dirent* pEntry = readdir(pDir)) {
      char* pEnd = nullptr;
      unsigned long ulPid = std::strtoul(pEntry->d_name, &pEnd, 10);
      if (pEnd && *pEnd == '\0' && ulPid != 0) vProcesses.push_back(static_cast<DWORD>(ulPid));
    }
    closedir(pDir);
  }
  int nReached = 0;
  for (DWORD dwProcessId : vProcesses)
    if (SendDatagram(strTag, dwProcessId, dwTopic, pData, cbData)) ++nReached;
  return nReached;
}

BOOL BusSendTo(DWORD dwProcessId, DWORD dwTopic, const void* pData, size_t cbData) {
  if (dwProcessId == 0) return FALSE;
  return SendDatagram(RootTag(), dwProcessId, dwTopic, pData, cbData);
}

}  // namespace t32posix
