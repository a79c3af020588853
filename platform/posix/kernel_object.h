// The object model behind HANDLEs in the Linux subset. Every handle names a reference-
// counted kernel object in one process-wide table. Waitable objects keep their signal
// state under one dispatcher lock, like the Windows kernel's dispatcher, so that waiting
// for several objects at once (wait-all included) is atomic and simple to get right.
// Other areas of the subset (device files, the emulated device) build on these classes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel32.h"

namespace t32posix {

class CWaitableObject;

class CKernelObject {
 public:
  virtual ~CKernelObject() = default;
  // The object as something a thread can wait on, or null; cheaper than a dynamic cast
  // on the path every wait takes.
  virtual CWaitableObject* AsWaitable() { return nullptr; }
  // Called when the last handle to the object is closed (the object itself may live on
  // while other references to it exist).
  virtual void OnLastHandleClosed() {}
  int m_nHandles = 0;  // guarded by the handle table's lock
};

// The dispatcher lock guards the signal state of every waitable object and the waiter lists.
std::mutex& DispatcherLock();

struct CWaitBlock;

// Holds the dispatcher lock. The wake-ups that NotifyWaitersLocked posts meanwhile are sent
// once the lock is released, so a woken waiter does not run only to block on the lock its
// waker still holds (on a real-time waiter that costs two extra context switches per
// wake-up). Without a guard on the thread, NotifyWaitersLocked wakes at once.
class CDispatcherGuard {
 public:
  CDispatcherGuard();
  ~CDispatcherGuard();
  CDispatcherGuard(const CDispatcherGuard&) = delete;
  CDispatcherGuard& operator=(const CDispatcherGuard&) = delete;

  // Records a wake-up to send after the lock is released; false when there is no room.
  bool Defer(CWaitBlock* pBlock);

 private:
  enum { kMaxDeferred = 16 };
  std::unique_lock<std::mutex> m_lock;
  CDispatcherGuard* m_pOuter;
  int m_nDeferred = 0;
  void* m_rgpDeferred[kMaxDeferred];
};

class CWaitableObject : public CKernelObject {
 public:
  CWaitableObject* AsWaitable() override { return this; }
  // Both called with the dispatcher lock held.
  virtual bool IsSignaledLocked() const = 0;
  // Consumes the signal after a satisfied wait (auto-reset events and timers).
  virtual void AcquireLocked() {}
  // Objects that become signalled by themselves at a time (waitable timers) report it
  // here, so a waiter wakes up in time to look again.
  virtual bool NextDeadlineLocked(std::chrono::steady_clock::time_point* pDeadline) const { return false; }

  // Wake everyone waiting on this object; call with the dispatcher lock held after a
  // change that may satisfy a wait.
  void NotifyWaitersLocked();

  std::vector<CWaitBlock*> m_vWaiters;  // guarded by the dispatcher lock
};

class CEventObject : public CWaitableObject {
 public:
  CEventObject(bool bManualReset, bool bInitialState) : m_bManualReset(bManualReset), m_bSignaled(bInitialState) {}
  bool IsSignaledLocked() const override { return m_bSignaled; }
  void AcquireLocked() override {
    if (!m_bManualReset) m_bSignaled = false;
  }
  void Set();
  void Reset();

 private:
  bool m_bManualReset;
  bool m_bSignaled;
};

// Handle table.
HANDLE InsertHandle(std::shared_ptr<CKernelObject> object);
std::shared_ptr<CKernelObject> ReferenceHandle(HANDLE h);
template <class T>
std::shared_ptr<T> ReferenceHandleAs(HANDLE h) {
  return std::dynamic_pointer_cast<T>(ReferenceHandle(h));
}
// Looks up the waitable objects behind n handles under one lock of the table. Returns the
// index of the first handle that names no waitable object, or n when all were found.
DWORD ReferenceWaitables(DWORD n, const HANDLE* phHandles, std::shared_ptr<CWaitableObject>* pObjects);
// Number of open handles in this process (for leak checks in tests).
size_t OpenHandleCount();

// Signal the event behind a handle, if it is one; used by I/O completion, which must not
// fail when the caller passed no event or already closed it.
void SignalEventHandle(HANDLE hEvent);

}  // namespace t32posix

namespace t32posix {

// What a file or device answers a request with, as the system's I/O layer sees it.
// dwError is ERROR_SUCCESS, a Win32 error, or ERROR_IO_PENDING for a request that was
// queued and ends later through CompleteOverlapped. ERROR_MORE_DATA is a warning: its
// byte count (a partial answer, or the size a query needs) still reaches the caller.
struct CIoStatus {
  DWORD dwError;
  DWORD cbInformation;
};
inline CIoStatus IoSuccess(DWORD cbInformation = 0) { return {ERROR_SUCCESS, cbInformation}; }
inline CIoStatus IoError(DWORD dwError, DWORD cbInformation = 0) { return {dwError, cbInformation}; }
inline CIoStatus IoPending() { return {ERROR_IO_PENDING, 0}; }

// An open file or device. CreateFileA makes one; ReadFile, WriteFile, DeviceIoControl,
// CancelIo and GetOverlappedResult dispatch to it. When Read, Write or IoControl is
// called the request's OVERLAPPED (if any) is already marked pending with its event
// reset; the object answers at once or queues the request (only one with an OVERLAPPED)
// and returns IoPending(). The system then hands the answer to the caller as Windows
// does: byte counts, the OVERLAPPED's status and its event (see kernel32_file.cpp).
class CFileObject : public CKernelObject {
 public:
  virtual CIoStatus Read(LPVOID pBuffer, DWORD cbToRead, LPOVERLAPPED pOverlapped);
  virtual CIoStatus Write(LPCVOID pBuffer, DWORD cbToWrite, LPOVERLAPPED pOverlapped);
  virtual CIoStatus IoControl(DWORD dwCode, LPVOID pIn, DWORD cbIn, LPVOID pOut, DWORD cbOut,
                              LPOVERLAPPED pOverlapped);
  // Cancels this handle's pending requests: each completes with ERROR_OPERATION_ABORTED.
  virtual BOOL Cancel();
  // True when the handle was opened with FILE_FLAG_OVERLAPPED.
  bool m_bOverlapped = false;
};

// Finishes a queued request: stores its status (the NTSTATUS of dwError, see
// nt_status.h) and byte count in the OVERLAPPED as Windows does, then signals its event.
void CompleteOverlapped(LPOVERLAPPED pOverlapped, DWORD dwError, DWORD cbTransferred);
// Marks a request pending (Internal = STATUS_PENDING, no bytes yet) and resets its
// event, as the system does before it passes a request on.
void BeginOverlapped(LPOVERLAPPED pOverlapped);

// Opens device interface paths ("\\?\..."). The emulated device registers one; the first
// provider that knows the path answers. Open returns null and sets *pdwError otherwise.
class IDeviceProvider {
 public:
  virtual ~IDeviceProvider() = default;
  virtual std::shared_ptr<CFileObject> Open(const char* pszPath, DWORD dwAccess, DWORD dwFlags, DWORD* pdwError) = 0;
};
void RegisterDeviceProvider(IDeviceProvider* pProvider);
void UnregisterDeviceProvider(IDeviceProvider* pProvider);

}  // namespace t32posix
