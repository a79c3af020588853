// Named pipes. Each connected pair has one lock; each end keeps the data written to it by
// the other end, as messages (a message pipe read in message mode hands them out one by
// one) or as a byte stream. A read finds data and completes at once, or waits: pending on
// an overlapped handle until the other end writes, closes (ERROR_BROKEN_PIPE) or the read
// is cancelled (ERROR_OPERATION_ABORTED). A message longer than the read's buffer gives
// its first part with the warning ERROR_MORE_DATA and keeps the rest for the next read.
// Writes never wait: this subset gives a pipe no buffer quota.
#include <strings.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "pipe_object.h"

namespace t32posix {
namespace {

struct CPipePair;

struct CPendingRead {
  LPVOID pBuffer;
  DWORD cbBuffer;
  LPOVERLAPPED pOverlapped;
};

// What one end holds: the data written to it and its reads that wait for data.
struct CPipeSide {
  std::deque<std::vector<BYTE>> qMessages;
  std::deque<CPendingRead> qReads;
  bool bMessageRead = false;  // PIPE_READMODE_MESSAGE
  bool bOpen = true;
};

struct CPipePair {
  std::mutex m_lock;
  std::condition_variable m_cvData;  // synchronous reads wait here
  bool m_bMessages = false;          // PIPE_TYPE_MESSAGE: each write is one message
  bool m_bConnected = false;
  CPipeSide m_aSides[2];             // 0 server, 1 client
};

// Takes what a read of cbBuffer bytes gets from a side that has data.
CIoStatus TakeLocked(CPipeSide& side, LPVOID pBuffer, DWORD cbBuffer) {
  BYTE* pb = static_cast<BYTE*>(pBuffer);
  if (side.bMessageRead) {
    std::vector<BYTE>& message = side.qMessages.front();
    DWORD cb = static_cast<DWORD>(std::min<size_t>(message.size(), cbBuffer));
    std::copy(message.begin(), message.begin() + cb, pb);
    if (cb < message.size()) {
      message.erase(message.begin(), message.begin() + cb);
      return IoError(ERROR_MORE_DATA, cb);
    }
    side.qMessages.pop_front();
    return IoSuccess(cb);
  }
  DWORD cbDone = 0;
  while (cbDone < cbBuffer && !side.qMessages.empty()) {
    std::vector<BYTE>& chunk = side.qMessages.front();
    DWORD cb = static_cast<DWORD>(std::min<size_t>(chunk.size(), cbBuffer - cbDone));
    std::copy(chunk.begin(), chunk.begin() + cb, pb + cbDone);
    cbDone += cb;
    chunk.erase(chunk.begin(), chunk.begin() + cb);
    if (chunk.empty()) side.qMessages.pop_front();
  }
  return IoSuccess(cbDone);
}

void EndReadsLocked(CPipeSide& side, DWORD dwError) {
  while (!side.qReads.empty()) {
    LPOVERLAPPED pOverlapped = side.qReads.front().pOverlapped;
    side.qReads.pop_front();
    CompleteOverlapped(pOverlapped, dwError, 0);
  }
}

class CPipeEnd : public CFileObject {
 public:
  CPipeEnd(std::shared_ptr<CPipePair> pPair, int nSide, std::string strKey = std::string())
      : m_pPair(std::move(pPair)), m_nSide(nSide), m_strKey(std::move(strKey)) {}

  CIoStatus Read(LPVOID pBuffer, DWORD cbToRead, LPOVERLAPPED pOverlapped) override {
    std::unique_lock<std::mutex> lock(m_pPair->m_lock);
    CPipeSide& mine = m_pPair->m_aSides[m_nSide];
    if (!m_pPair->m_bConnected) return IoError(m_nSide == 0 ? ERROR_PIPE_LISTENING : ERROR_PIPE_NOT_CONNECTED);
    if (pBuffer == nullptr && cbToRead > 0) return IoError(ERROR_NOACCESS);
    if (mine.qMessages.empty() && Other().bOpen) {
      if (pOverlapped) {
        mine.qReads.push_back({pBuffer, cbToRead, pOverlapped});
        return IoPending();
      }
      m_pPair->m_cvData.wait(lock, [&] { return !mine.qMessages.empty() || !Other().bOpen; });
    }
    if (mine.qMessages.empty()) return IoError(ERROR_BROKEN_PIPE);
    return TakeLocked(mine, pBuffer, cbToRead);
  }

  CIoStatus Write(LPCVOID pBuffer, DWORD cbToWrite, LPOVERLAPPED) override {
    std::lock_guard<std::mutex> guard(m_pPair->m_lock);
    if (!m_pPair->m_bConnected) return IoError(m_nSide == 0 ? ERROR_PIPE_LISTENING : ERROR_PIPE_NOT_CONNECTED);
    CPipeSide& other = Other();
    if (!other.bOpen) return IoError(ERROR_NO_DATA);
    if (pBuffer == nullptr && cbToWrite > 0) return IoError(ERROR_NOACCESS);
    const BYTE* pb = static_cast<const BYTE*>(pBuffer);
    if (cbToWrite > 0 || m_pPair->m_bMessages) other.qMessages.emplace_back(pb, pb + cbToWrite);
    while (!other.qReads.empty() && !other.qMessages.empty()) {
      CPendingRead read = other.qReads.front();
      other.qReads.pop_front();
      CIoStatus answer = TakeLocked(other, read.pBuffer, read.cbBuffer);
      CompleteOverlapped(read.pOverlapped, answer.dwError, answer.cbInformation);
    }
    m_pPair->m_cvData.notify_all();
    return IoSuccess(cbToWrite);
  }

  BOOL Cancel() override {
    std::lock_guard<std::mutex> guard(m_pPair->m_lock);
    EndReadsLocked(m_pPair->m_aSides[m_nSide], ERROR_OPERATION_ABORTED);
    return TRUE;
  }

  void OnLastHandleClosed() override;

 private:
  CPipeSide& Other() { return m_pPair->m_aSides[1 - m_nSide]; }

  std::shared_ptr<CPipePair> m_pPair;
  int m_nSide;
  std::string m_strKey;  // the server end's name, for the name table
};

// The server ends that wait for a client, by name.
struct CPipeNames {
  std::mutex m_lock;
  std::multimap<std::string, std::weak_ptr<CPipePair>> m_mapWaiting;
  std::map<std::string, int> m_mapInstances;  // open server ends per name

  static std::string Key(const char* pszName) {
    std::string key(pszName);
    for (char& c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return key;
  }
};
CPipeNames& Names() {
  static CPipeNames* names = new CPipeNames;
  return *names;
}

void CPipeEnd::OnLastHandleClosed() {
  if (m_nSide == 0) {
    CPipeNames& names = Names();
    std::lock_guard<std::mutex> guard(names.m_lock);
    if (--names.m_mapInstances[m_strKey] <= 0) names.m_mapInstances.erase(m_strKey);
  }
  std::lock_guard<std::mutex> guard(m_pPair->m_lock);
  CPipeSide& mine = m_pPair->m_aSides[m_nSide];
  mine.bOpen = false;
  mine.qMessages.clear();
  EndReadsLocked(mine, ERROR_OPERATION_ABORTED);
  EndReadsLocked(Other(), ERROR_BROKEN_PIPE);
  m_pPair->m_cvData.notify_all();
}

}  // namespace

bool IsPipePath(const char* pszPath) { return strncasecmp(pszPath, "\\\\.\\pipe\\", 9) == 0; }

std::shared_ptr<CFileObject> OpenPipeClient(const char* pszPath, DWORD dwAccess, DWORD* pdwError) {
  CPipeNames& names = Names();
  std::lock_guard<std::mutex> guard(names.m_lock);
  std::string key = CPipeNames::Key(pszPath);
  auto range = names.m_mapWaiting.equal_range(key);
  bool bKnown = names.m_mapInstances.count(key) != 0;
  for (auto it = range.first; it != range.second;) {
    std::shared_ptr<CPipePair> pPair = it->second.lock();
    it = names.m_mapWaiting.erase(it);
    if (!pPair) continue;
    std::lock_guard<std::mutex> pairGuard(pPair->m_lock);
    if (!pPair->m_aSides[0].bOpen) continue;
    pPair->m_bConnected = true;
    return std::make_shared<CPipeEnd>(pPair, 1);
  }
  *pdwError = bKnown ? ERROR_PIPE_BUSY : ERROR_FILE_NOT_FOUND;
  return nullptr;
}

}  // namespace t32posix

using namespace t32posix;

extern "C" {

HANDLE WINAPI CreateNamedPipeA(LPCSTR lpName, DWORD dwOpenMode, DWORD dwPipeMode, DWORD nMaxInstances,
                               DWORD nOutBufferSize, DWORD nInBufferSize, DWORD nDefaultTimeOut,
                               LPSECURITY_ATTRIBUTES sa) {
  if (!lpName || !IsPipePath(lpName) || (dwOpenMode & PIPE_ACCESS_DUPLEX) == 0 || nMaxInstances == 0 ||
      (nMaxInstances > 254 && nMaxInstances != PIPE_UNLIMITED_INSTANCES) ||
      ((dwPipeMode & PIPE_READMODE_MESSAGE) && !(dwPipeMode & PIPE_TYPE_MESSAGE))) {
    SetLastError(lpName && !IsPipePath(lpName) ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto pPair = std::make_shared<CPipePair>();
  pPair->m_bMessages = (dwPipeMode & PIPE_TYPE_MESSAGE) != 0;
  pPair->m_aSides[0].bMessageRead = (dwPipeMode & PIPE_READMODE_MESSAGE) != 0;
  CPipeNames& names = Names();
  std::string key = CPipeNames::Key(lpName);
  {
    std::lock_guard<std::mutex> guard(names.m_lock);
    int& nInstances = names.m_mapInstances[key];
    if (nMaxInstances != PIPE_UNLIMITED_INSTANCES && nInstances >= static_cast<int>(nMaxInstances)) {
      if (nInstances == 0) names.m_mapInstances.erase(key);
      SetLastError(ERROR_PIPE_BUSY);
      return INVALID_HANDLE_VALUE;
    }
    ++nInstances;
    names.m_mapWaiting.emplace(key, pPair);
  }
  auto end = std::make_shared<CPipeEnd>(pPair, 0, key);
  end->m_bOverlapped = (dwOpenMode & FILE_FLAG_OVERLAPPED) != 0;
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(end);
}

}  // extern "C"
