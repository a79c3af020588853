// The UDP receiver of remote-control requests and where it listens.
#include "control_panel/remote/udp_receiver.h"

#include "common/registry_names.h"
#include "control_panel/remote/request_record.h"

namespace {

BOOL ReadFromKey(LPCSTR pszKey, DWORD* pdwAddress, WORD* pwPort) {
  HKEY hKey;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return FALSE;
  char szAddress[32];
  DWORD dwType = 0, cb = sizeof szAddress - 1;
  if (RegQueryValueExA(hKey, kValueRemoteAddress, NULL, &dwType, (BYTE*)szAddress, &cb) == ERROR_SUCCESS &&
      dwType == REG_SZ && cb < sizeof szAddress) {
    szAddress[cb] = '\0';
    ULONG nAddress = inet_addr(szAddress);
    if (nAddress != INADDR_NONE) *pdwAddress = ntohl(nAddress);
  }
  DWORD dwPort = 0;
  cb = sizeof dwPort;
  if (RegQueryValueExA(hKey, kValueRemotePort, NULL, &dwType, (BYTE*)&dwPort, &cb) == ERROR_SUCCESS &&
      dwType == REG_DWORD && cb == sizeof dwPort && dwPort >= 1 && dwPort <= 65535)
    *pwPort = (WORD)dwPort;
  RegCloseKey(hKey);
  return TRUE;
}

}  // namespace

void ReadReceiverSettings(DWORD* pdwAddress, WORD* pwPort) {
  *pdwAddress = kDefaultRemoteAddress;
  *pwPort = kDefaultRemotePort;
  if (!ReadFromKey(t32::kPackageKey, pdwAddress, pwPort)) ReadFromKey(t32::kPackageKeyWow64, pdwAddress, pwPort);
}

CUdpReceiver::CUdpReceiver()
    : m_hWnd(NULL), m_socket(INVALID_SOCKET), m_hThread(NULL), m_lStop(0), m_wPort(0), m_bStarted(FALSE),
      m_pbRecord(new BYTE[kRequestRecordBytes]) {}

CUdpReceiver::~CUdpReceiver() {
  Stop();
  delete[] m_pbRecord;
}

HRESULT CUdpReceiver::Start(HWND hWnd, DWORD dwAddress, WORD wPort) {
  if (m_hThread || m_bStarted) return E_FAIL;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return E_FAIL;
  m_bStarted = TRUE;
  m_socket = socket(AF_INET, SOCK_DGRAM, 0);
  SOCKADDR_IN name;
  memset(&name, 0, sizeof name);
  name.sin_family = AF_INET;
  name.sin_port = htons(wPort);
  name.sin_addr.s_addr = htonl(dwAddress);
  int cb = sizeof name;
  if (m_socket == INVALID_SOCKET || bind(m_socket, (const sockaddr*)&name, sizeof name) != 0 ||
      getsockname(m_socket, (sockaddr*)&name, &cb) != 0) {
    Stop();
    return E_FAIL;
  }
  m_wPort = ntohs(name.sin_port);
  m_hWnd = hWnd;
  InterlockedExchange(&m_lStop, 0);
  m_hThread = CreateThread(NULL, 0, ThreadMain, this, 0, NULL);
  if (!m_hThread) {
    Stop();
    return E_FAIL;
  }
  return S_OK;
}

void CUdpReceiver::Stop() {
  InterlockedExchange(&m_lStop, 1);
  // Closing the socket wakes the thread out of recvfrom. The handle itself is cleared only
  // once the thread is gone: the thread reads it when it starts.
  if (m_socket != INVALID_SOCKET) closesocket(m_socket);
  if (m_hThread) {
    // The thread may be handing a request to a window of this thread: let it through
    // while waiting, or the two would wait for each other.
    while (WaitForSingleObject(m_hThread, 10) == WAIT_TIMEOUT) {
      MSG msg;
      PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
    }
    CloseHandle(m_hThread);
    m_hThread = NULL;
  }
  m_socket = INVALID_SOCKET;
  if (m_bStarted) WSACleanup();
  m_bStarted = FALSE;
  m_wPort = 0;
}

DWORD WINAPI CUdpReceiver::ThreadMain(LPVOID pThis) {
  static_cast<CUdpReceiver*>(pThis)->Receive();
  return 0;
}

void CUdpReceiver::Receive() {
  // One byte more than a record's text may hold would still be too long; a datagram that
  // does not fit the limit fails with WSAEMSGSIZE and is dropped.
  char* pBuffer = new char[kMaxRequestText];
  SOCKET s = m_socket;
  while (!StopRequested()) {
    SOCKADDR_IN from;
    int cbFrom = sizeof from;
    int cb = recvfrom(s, pBuffer, kMaxRequestText, 0, (sockaddr*)&from, &cbFrom);
    if (StopRequested()) break;
    if (cb == SOCKET_ERROR) {
      int nError = WSAGetLastError();
      // Too long, or an earlier reply's destination was unreachable: wait for the next.
      if (nError == WSAEMSGSIZE || nError == WSAECONNRESET) continue;
      break;
    }
    if (BuildRequestRecord(m_pbRecord, from, pBuffer, cb))
      SendMessageA(m_hWnd, WM_REMOTE_REQUEST, 0, (LPARAM)m_pbRecord);
  }
  delete[] pBuffer;
}
