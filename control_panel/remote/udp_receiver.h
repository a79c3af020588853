// CUdpReceiver: the thread that listens for remote-control datagrams and hands each one to
// the main dialog as WM_APP+0x10 with a request record. The message is sent, not posted,
// so the record (the thread's own buffer) lives until the dialog has handled it, and at
// most one request is in flight. Datagrams longer than kMaxRequestText are dropped whole.
#pragma once

#include "platform/win32.h"

// Registry values of the package key that choose where the receiver listens.
constexpr char kValueRemoteAddress[] = "RemoteAddress";  // REG_SZ, dotted IPv4
constexpr char kValueRemotePort[] = "RemotePort";        // REG_DWORD
constexpr DWORD kDefaultRemoteAddress = INADDR_LOOPBACK;
constexpr WORD kDefaultRemotePort = 20823;

// The address (host order) and port to listen on, from the package key or its twin; a
// missing value, one of the wrong type or size, an address that does not read as IPv4 and
// port 0 all take the default.
void ReadReceiverSettings(DWORD* pdwAddress, WORD* pwPort);

class CUdpReceiver {
 public:
  CUdpReceiver();
  ~CUdpReceiver();  // stops
  CUdpReceiver(const CUdpReceiver&) = delete;
  CUdpReceiver& operator=(const CUdpReceiver&) = delete;

  // Binds to the address and port (host order; port 0 lets the system choose) and starts
  // the thread, which sends its requests to hWnd. E_FAIL when already running or when the
  // socket cannot be bound.
  HRESULT Start(HWND hWnd, DWORD dwAddress, WORD wPort);
  // Stops the thread and closes the socket, so the port is free again. Safe to call on the
  // thread that owns hWnd: requests the thread is handing over meanwhile are delivered.
  void Stop();
  BOOL IsRunning() const { return m_hThread != NULL; }
  // TRUE from the start of Stop until the next Start: requests delivered meanwhile are to
  // be ignored, their page may be going away.
  BOOL IsStopping() const { return StopRequested(); }
  // The port bound, host order; 0 when not running.
  WORD Port() const { return m_wPort; }

 private:
  static DWORD WINAPI ThreadMain(LPVOID pThis);
  // The stop flag, read with a full barrier: the receiving thread and the owner share it.
  BOOL StopRequested() const { return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_lStop), 0, 0) != 0; }
  void Receive();

  HWND m_hWnd;
  SOCKET m_socket;
  HANDLE m_hThread;
  volatile LONG m_lStop;
  WORD m_wPort;
  BOOL m_bStarted;  // holds a Windows Sockets start-up
  BYTE* m_pbRecord;
};
