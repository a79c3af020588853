// Files and devices. Device interface paths go to the registered device providers (the
// emulated device), "\\.\pipe\..." to the named pipes of this process, and "C:\..."
// paths are files below the root folder. Every request's answer reaches the caller as
// Windows hands it over (FinishRequest below): the byte count, and for an overlapped
// request the OVERLAPPED's Internal (the status, pending until completion) and
// InternalHigh (the byte count) and its event.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "device_manager.h"
#include "kernel_object.h"
#include "nt_status.h"
#include "pipe_object.h"
#include "root_folder.h"

namespace t32posix {
namespace {

struct CProviderTable {
  std::mutex m_lock;
  std::vector<IDeviceProvider*> m_vProviders;
};
CProviderTable& Providers() {
  static CProviderTable* table = new CProviderTable;
  return *table;
}

// A file of the C: drive. Requests with an OVERLAPPED use its offset, as on Windows; a
// read that starts at or past the end then fails with ERROR_HANDLE_EOF, while a plain
// read there succeeds with no bytes.
class CDiskFile : public CFileObject {
 public:
  ~CDiskFile() override {
    if (m_nFd >= 0) close(m_nFd);
  }
  CIoStatus Read(LPVOID pBuffer, DWORD cbToRead, LPOVERLAPPED pOverlapped) override {
    ssize_t n = pOverlapped ? pread(m_nFd, pBuffer, cbToRead, Offset(pOverlapped)) : read(m_nFd, pBuffer, cbToRead);
    if (n == 0 && cbToRead > 0 && pOverlapped) return IoError(ERROR_HANDLE_EOF);
    return Finish(n);
  }
  CIoStatus Write(LPCVOID pBuffer, DWORD cbToWrite, LPOVERLAPPED pOverlapped) override {
    ssize_t n =
        pOverlapped ? pwrite(m_nFd, pBuffer, cbToWrite, Offset(pOverlapped)) : write(m_nFd, pBuffer, cbToWrite);
    return Finish(n);
  }
  int m_nFd = -1;

 private:
  static off_t Offset(LPOVERLAPPED pOverlapped) {
    return static_cast<off_t>((static_cast<ULONGLONG>(pOverlapped->OffsetHigh) << 32) | pOverlapped->Offset);
  }
  static CIoStatus Finish(ssize_t n) { return n < 0 ? IoError(ERROR_GEN_FAILURE) : IoSuccess(static_cast<DWORD>(n)); }
};

bool IsDevicePath(const char* p) {
  return p[0] == '\\' && p[1] == '\\' && (p[2] == '?' || p[2] == '.') && p[3] == '\\';
}

HANDLE EventOf(LPOVERLAPPED pOverlapped) {
  return reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(pOverlapped->hEvent) & ~uintptr_t(3));
}

std::shared_ptr<CFileObject> FileFromHandle(HANDLE h) {
  auto file = ReferenceHandleAs<CFileObject>(h);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// Hands an answer to the caller as the system does. A request that failed at once with
// an error leaves the OVERLAPPED pending and its event alone; success and warnings fill
// in the OVERLAPPED and signal the event. The caller's byte count: DeviceIoControl gives
// the device's count for success and warnings and 0 for errors and pending requests;
// ReadFile and WriteFile give it for success, and for a warning only without an
// OVERLAPPED (GetOverlappedResult tells the rest).
BOOL FinishRequest(const CIoStatus& answer, LPOVERLAPPED pOverlapped, LPDWORD pcbCaller, bool bIoControl) {
  if (answer.dwError == ERROR_IO_PENDING) {
    if (pcbCaller) *pcbCaller = 0;
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  const bool bFailed = IsErrorStatus(StatusFromError(answer.dwError));
  if (!bFailed && pOverlapped) CompleteOverlapped(pOverlapped, answer.dwError, answer.cbInformation);
  if (pcbCaller) {
    const bool bCounts = !bFailed && (answer.dwError == ERROR_SUCCESS || bIoControl || !pOverlapped);
    *pcbCaller = bCounts ? answer.cbInformation : 0;
  }
  if (answer.dwError == ERROR_SUCCESS) return TRUE;
  SetLastError(answer.dwError);
  return FALSE;
}

}  // namespace

CIoStatus CFileObject::Read(LPVOID, DWORD, LPOVERLAPPED) { return IoError(ERROR_INVALID_FUNCTION); }
CIoStatus CFileObject::Write(LPCVOID, DWORD, LPOVERLAPPED) { return IoError(ERROR_INVALID_FUNCTION); }
CIoStatus CFileObject::IoControl(DWORD, LPVOID, DWORD, LPVOID, DWORD, LPOVERLAPPED) {
  return IoError(ERROR_INVALID_FUNCTION);
}
BOOL CFileObject::Cancel() { return TRUE; }

void BeginOverlapped(LPOVERLAPPED pOverlapped) {
  pOverlapped->InternalHigh = 0;
  __atomic_store_n(&pOverlapped->Internal, static_cast<ULONG_PTR>(STATUS_PENDING), __ATOMIC_RELEASE);
  if (pOverlapped->hEvent) ResetEvent(EventOf(pOverlapped));
}

void CompleteOverlapped(LPOVERLAPPED pOverlapped, DWORD dwError, DWORD cbTransferred) {
  HANDLE hEvent = EventOf(pOverlapped);
  pOverlapped->InternalHigh = cbTransferred;
  __atomic_store_n(&pOverlapped->Internal, static_cast<ULONG_PTR>(StatusFromError(dwError)), __ATOMIC_RELEASE);
  if (hEvent) SignalEventHandle(hEvent);
}

void RegisterDeviceProvider(IDeviceProvider* pProvider) {
  std::lock_guard<std::mutex> guard(Providers().m_lock);
  Providers().m_vProviders.push_back(pProvider);
}

void UnregisterDeviceProvider(IDeviceProvider* pProvider) {
  std::lock_guard<std::mutex> guard(Providers().m_lock);
  auto& v = Providers().m_vProviders;
  v.erase(std::remove(v.begin(), v.end(), pProvider), v.end());
}

}  // namespace t32posix

using namespace t32posix;

extern "C" {

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES sa,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  if (!lpFileName || !*lpFileName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::shared_ptr<CFileObject> file;
  if (IsPipePath(lpFileName)) {
    DWORD dwError = ERROR_SUCCESS;
    file = OpenPipeClient(lpFileName, dwDesiredAccess, &dwError);
    if (!file) {
      SetLastError(dwError);
      return INVALID_HANDLE_VALUE;
    }
  } else if (IsDevicePath(lpFileName)) {
    SyncDevices();
    DWORD dwError = ERROR_FILE_NOT_FOUND;
    std::vector<IDeviceProvider*> providers;
    {
      std::lock_guard<std::mutex> guard(Providers().m_lock);
      providers = Providers().m_vProviders;
    }
    for (IDeviceProvider* provider : providers) {
      DWORD dwProviderError = ERROR_FILE_NOT_FOUND;
      file = provider->Open(lpFileName, dwDesiredAccess, dwFlagsAndAttributes, &dwProviderError);
      if (file) break;
      if (dwProviderError != ERROR_FILE_NOT_FOUND) dwError = dwProviderError;
    }
    if (!file) {
      SetLastError(dwError);
      return INVALID_HANDLE_VALUE;
    }
  } else {
    std::string path = MapWindowsPath(lpFileName);
    int flags = O_CLOEXEC;
    flags |= (dwDesiredAccess & GENERIC_WRITE) ? ((dwDesiredAccess & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (dwCreationDisposition) {
      case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
      case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
      case OPEN_ALWAYS: flags |= O_CREAT; break;
      case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
      case OPEN_EXISTING: break;
      default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) {
      SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    auto disk = std::make_shared<CDiskFile>();
    disk->m_nFd = fd;
    file = disk;
  }
  file->m_bOverlapped = (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0;
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(file);
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  auto file = FileFromHandle(hFile);
  if (!file) return FALSE;
  if (lpOverlapped) BeginOverlapped(lpOverlapped);
  return FinishRequest(file->Read(lpBuffer, nNumberOfBytesToRead, lpOverlapped), lpOverlapped, lpNumberOfBytesRead,
                       false);
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  auto file = FileFromHandle(hFile);
  if (!file) return FALSE;
  if (lpOverlapped) BeginOverlapped(lpOverlapped);
  return FinishRequest(file->Write(lpBuffer, nNumberOfBytesToWrite, lpOverlapped), lpOverlapped,
                       lpNumberOfBytesWritten, false);
}

BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                            LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                            LPOVERLAPPED lpOverlapped) {
  auto file = FileFromHandle(hDevice);
  if (!file) return FALSE;
  if (!lpOverlapped && !lpBytesReturned) {
    // Windows requires the byte count for a synchronous request.
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (lpOverlapped) BeginOverlapped(lpOverlapped);
  return FinishRequest(
      file->IoControl(dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize, lpOverlapped),
      lpOverlapped, lpBytesReturned, true);
}

BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                BOOL bWait) {
  if (!lpOverlapped || !lpNumberOfBytesTransferred) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONG_PTR status = __atomic_load_n(&lpOverlapped->Internal, __ATOMIC_ACQUIRE);
  if (status == STATUS_PENDING) {
    if (!bWait) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    HANDLE h = lpOverlapped->hEvent ? EventOf(lpOverlapped) : hFile;
    while ((status = __atomic_load_n(&lpOverlapped->Internal, __ATOMIC_ACQUIRE)) == STATUS_PENDING) {
      if (WaitForSingleObject(h, INFINITE) == WAIT_FAILED) return FALSE;
    }
  }
  *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
  // Warnings fail here too: a partial answer reports ERROR_MORE_DATA with its bytes.
  if (status != kStatusSuccess) {
    SetLastError(ErrorFromStatus(static_cast<ULONG>(status)));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI CancelIo(HANDLE hFile) {
  auto file = FileFromHandle(hFile);
  return file ? file->Cancel() : FALSE;
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  if (!lpFileName || unlink(MapWindowsPath(lpFileName).c_str()) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES sa) {
  if (!lpPathName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (mkdir(MapWindowsPath(lpPathName).c_str(), 0777) != 0) {
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
  struct stat st;
  if (!lpFileName || stat(MapWindowsPath(lpFileName).c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return S_ISDIR(st.st_mode) ? 0x10 : FILE_ATTRIBUTE_NORMAL;
}

}  // extern "C"
