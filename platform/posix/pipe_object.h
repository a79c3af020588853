// Named pipes of the Linux subset, within one process: CreateNamedPipeA makes a server
// end that waits for a client, CreateFileA of "\\.\pipe\NAME" connects a client end to
// it. They exist for the overlapped-I/O conformance tests, which run the same requests
// on Windows.
#pragma once

#include <memory>

#include "kernel_object.h"

namespace t32posix {

// True for "\\.\pipe\..." (any case).
bool IsPipePath(const char* pszPath);
// Connects a client end to a waiting server end of that name; null with *pdwError set
// (ERROR_FILE_NOT_FOUND: no such pipe; ERROR_PIPE_BUSY: every end is taken).
std::shared_ptr<CFileObject> OpenPipeClient(const char* pszPath, DWORD dwAccess, DWORD* pdwError);

}  // namespace t32posix
