// Messages to windows of other processes of the root folder, over the process bus: posted
// and sent messages with plain-number parameters (WM_COMMAND, the WM_APP range, a tray
// callback, BM_CLICK...), and WM_DEVICECHANGE with its broadcast record copied along. A
// sent message waits for the receiver's answer, which comes back the same way; it returns
// 0 when the receiver's window or process goes away first.
#include <chrono>
#include <condition_variable>
#include <map>

#include "process_bus.h"
#include "root_folder.h"
#include "user32_internal.h"
#include "window_table.h"

namespace t32posix {
namespace {

enum : DWORD { kPost = 1, kSend = 2, kReply = 3 };

struct CRemoteMessage {
  DWORD dwKind;
  DWORD dwSequence;
  DWORD dwHandle;
  UINT uMsg;
  ULONGLONG wParam;
  LONGLONG lParam;
  LONGLONG lResult;
  DWORD cbRecord;  // the WM_DEVICECHANGE record that follows
};

constexpr size_t kMaxRecord = 4096;

struct CPending {
  bool m_bDone = false;
  LRESULT m_lResult = 0;
};

struct CRemote {
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::string m_strRoot;  // the root folder this process listens in
  DWORD m_dwCookie = 0;
  DWORD m_dwNextSequence = 1;
  std::map<DWORD, CPending> m_mapPending;
};

CRemote& Remote() {
  static auto* remote = new CRemote;
  return *remote;
}

void Reply(DWORD dwProcessId, DWORD dwSequence, LRESULT lResult) {
  CRemoteMessage reply = {};
  reply.dwKind = kReply;
  reply.dwSequence = dwSequence;
  reply.lResult = lResult;
  BusSendTo(dwProcessId, kBusTopicWindowMessage, &reply, sizeof(reply));
}

void OnMessage(DWORD, const void* pData, size_t cbData, DWORD dwSender, void*) {
  CRemoteMessage message;
  if (cbData < sizeof(message)) return;
  std::memcpy(&message, pData, sizeof(message));
  if (message.cbRecord > kMaxRecord || cbData != sizeof(message) + message.cbRecord) return;
  if (message.dwKind == kReply) {
    CRemote& remote = Remote();
    std::lock_guard<std::mutex> guard(remote.m_lock);
    auto it = remote.m_mapPending.find(message.dwSequence);
    if (it != remote.m_mapPending.end()) {
      it->second.m_bDone = true;
      it->second.m_lResult = static_cast<LRESULT>(message.lResult);
      remote.m_cv.notify_all();
    }
    return;
  }
  HWND hWnd = WindowOf(message.dwHandle);
  DWORD dwThread = LocalWindowThread(hWnd);
  bool bSend = message.dwKind == kSend;
  if (!dwThread) {
    if (bSend) Reply(dwSender, message.dwSequence, 0);
    return;
  }
  WPARAM wParam = static_cast<WPARAM>(message.wParam);
  LPARAM lParam = static_cast<LPARAM>(message.lParam);
  if (message.cbRecord) {
    // The record lives until the receiving thread has handled the message.
    auto* record = new BYTE[message.cbRecord];
    std::memcpy(record, static_cast<const BYTE*>(pData) + sizeof(message), message.cbRecord);
    DWORD dwSequence = message.dwSequence;
    bool bQueued = SendAsync(hWnd, message.uMsg, wParam, reinterpret_cast<LPARAM>(record), [=](LRESULT lResult) {
      delete[] record;
      if (bSend) Reply(dwSender, dwSequence, lResult);
    });
    if (!bQueued) {
      delete[] record;
      if (bSend) Reply(dwSender, dwSequence, 0);
    }
    return;
  }
  if (!bSend) {
    PostToThread(dwThread, MSG{hWnd, message.uMsg, wParam, lParam, GetTickCount(), {0, 0}});
    return;
  }
  DWORD dwSequence = message.dwSequence;
  if (!SendAsync(hWnd, message.uMsg, wParam, lParam, [=](LRESULT lResult) { Reply(dwSender, dwSequence, lResult); }))
    Reply(dwSender, dwSequence, 0);
}

// Builds the datagram; false for messages whose parameters cannot cross.
bool Build(DWORD dwKind, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, std::vector<BYTE>* pDatagram) {
  CRemoteMessage message = {};
  message.dwKind = dwKind;
  message.dwHandle = HandleValue(hWnd);
  message.uMsg = uMsg;
  message.wParam = wParam;
  message.lParam = lParam;
  const BYTE* record = nullptr;
  if (uMsg == WM_DEVICECHANGE && (wParam & 0x8000) && lParam) {
    DEV_BROADCAST_HDR header;
    std::memcpy(&header, reinterpret_cast<const void*>(lParam), sizeof(header));
    if (header.dbch_size < sizeof(header) || header.dbch_size > kMaxRecord) return false;
    message.cbRecord = header.dbch_size;
    record = reinterpret_cast<const BYTE*>(lParam);
  } else if (IsPointerMessage(uMsg, wParam, lParam)) {
    return false;
  }
  pDatagram->resize(sizeof(message) + message.cbRecord);
  std::memcpy(pDatagram->data(), &message, sizeof(message));
  if (record) std::memcpy(pDatagram->data() + sizeof(message), record, message.cbRecord);
  return true;
}

}  // namespace

void ListenForRemoteMessages() {
  CRemote& remote = Remote();
  std::string root = RootFolder();
  DWORD dwOld;
  {
    std::lock_guard<std::mutex> guard(remote.m_lock);
    if (remote.m_dwCookie && remote.m_strRoot == root) return;
    dwOld = remote.m_dwCookie;
    remote.m_dwCookie = 0;
  }
  // A new root folder (tests give each test its own): listen there instead.
  if (dwOld) BusUnsubscribe(dwOld);
  DWORD dwCookie = BusSubscribe(kBusTopicWindowMessage, OnMessage, nullptr);
  std::lock_guard<std::mutex> guard(remote.m_lock);
  remote.m_dwCookie = dwCookie;
  remote.m_strRoot = root;
}

bool IsRemoteWindow(HWND hWnd, DWORD* pdwProcessId) {
  uintptr_t value = reinterpret_cast<uintptr_t>(hWnd);
  if (value == 0 || value > 0xFFFFFFFFu) return false;
  WindowEntry entry;
  if (!LookupWindow(HandleValue(hWnd), &entry) || entry.dwProcessId == GetCurrentProcessId()) return false;
  *pdwProcessId = entry.dwProcessId;
  return true;
}

BOOL PostRemote(DWORD dwProcessId, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  std::vector<BYTE> datagram;
  if (!Build(kPost, hWnd, uMsg, wParam, lParam, &datagram)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  if (!BusSendTo(dwProcessId, kBusTopicWindowMessage, datagram.data(), datagram.size())) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // the process has ended
    return FALSE;
  }
  return TRUE;
}

LRESULT SendRemote(DWORD dwProcessId, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  ListenForRemoteMessages();  // the answer comes back over the bus
  CRemote& remote = Remote();
  std::vector<BYTE> datagram;
  if (!Build(kSend, hWnd, uMsg, wParam, lParam, &datagram)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return 0;
  }
  DWORD dwSequence;
  {
    std::lock_guard<std::mutex> guard(remote.m_lock);
    dwSequence = remote.m_dwNextSequence++;
    remote.m_mapPending[dwSequence] = CPending();
  }
  reinterpret_cast<CRemoteMessage*>(datagram.data())->dwSequence = dwSequence;
  LRESULT lResult = 0;
  if (BusSendTo(dwProcessId, kBusTopicWindowMessage, datagram.data(), datagram.size())) {
    auto lastCheck = std::chrono::steady_clock::now();
    for (;;) {
      ProcessSentMessages();  // others may send to this thread meanwhile
      std::unique_lock<std::mutex> lock(remote.m_lock);
      CPending& pending = remote.m_mapPending[dwSequence];
      if (pending.m_bDone) {
        lResult = pending.m_lResult;
        break;
      }
      remote.m_cv.wait_for(lock, std::chrono::milliseconds(20));
      if (std::chrono::steady_clock::now() - lastCheck > std::chrono::milliseconds(250)) {
        lock.unlock();
        if (!LookupWindow(HandleValue(hWnd), nullptr)) break;  // the window or its process is gone
        lastCheck = std::chrono::steady_clock::now();
      }
    }
  }
  std::lock_guard<std::mutex> guard(remote.m_lock);
  remote.m_mapPending.erase(dwSequence);
  return lResult;
}

}  // namespace t32posix
