// Overlapped requests as Windows completes them: a request that must wait is pending, its
// OVERLAPPED says STATUS_PENDING and its event is reset; when it ends, the OVERLAPPED holds
// its status and byte count and the event is set; GetOverlappedResult reports both, with
// the partial count of a warning; CancelIo ends a pending request as cancelled. Runs on
// our subset and under Wine, against named pipes and a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/win32.h"
#include "support/fresh_root.h"

namespace {

// NTSTATUS values as published; OVERLAPPED.Internal holds them.
constexpr DWORD kStatusSuccess = 0x00000000u;
constexpr DWORD kStatusPending = 0x00000103u;
constexpr DWORD kStatusBufferOverflow = 0x80000005u;
constexpr DWORD kStatusCancelled = 0xC0000120u;
constexpr DWORD kStatusPipeBroken = 0xC000014Bu;

struct CRequest {
  CRequest() {
    memset(&ov, 0, sizeof(ov));
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  ~CRequest() { CloseHandle(ov.hEvent); }
  bool Signalled() const { return WaitForSingleObject(ov.hEvent, 0) == WAIT_OBJECT_0; }
  DWORD Status() const { return static_cast<DWORD>(ov.Internal); }
  OVERLAPPED ov;
};

class OverlappedTest : public ::testing::Test {
 protected:
  // A message pipe, both ends overlapped; the server end reads messages.
  void MakePipe() {
    static int s_nPipe = 0;
    char szName[96];
    std::snprintf(szName, sizeof(szName), "\\\\.\\pipe\\t32-overlapped-%lu-%d",
                  static_cast<unsigned long>(GetCurrentProcessId()), ++s_nPipe);
    m_hServer = CreateNamedPipeA(szName, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(m_hServer, INVALID_HANDLE_VALUE);
    m_hClient = CreateFileA(szName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                            nullptr);
    ASSERT_NE(m_hClient, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    for (HANDLE h : {m_hServer, m_hClient})
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // Writes from the client and waits for the write, whether it ends at once or later.
  void ClientWrites(const char* pszText) {
    CRequest write;
    DWORD cb = 0;
    DWORD cbText = static_cast<DWORD>(strlen(pszText));
    BOOL bOk = WriteFile(m_hClient, pszText, cbText, &cb, &write.ov);
    ASSERT_TRUE(bOk || GetLastError() == ERROR_IO_PENDING);
    ASSERT_TRUE(GetOverlappedResult(m_hClient, &write.ov, &cb, TRUE));
    EXPECT_EQ(cb, cbText);
  }
  // Starts a read on the server end that finds nothing and so is pending.
  void StartPendingRead(CRequest* pRead, char* pBuffer, DWORD cbBuffer) {
    SetEvent(pRead->ov.hEvent);  // the system resets it when the request starts
    DWORD cb = 0xDEAD;
    EXPECT_FALSE(ReadFile(m_hServer, pBuffer, cbBuffer, &cb, &pRead->ov));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_IO_PENDING);
    EXPECT_EQ(cb, 0u);
    EXPECT_EQ(pRead->Status(), kStatusPending);
    EXPECT_FALSE(pRead->Signalled());
  }

  t32test::FreshRoot m_root;
  HANDLE m_hServer = INVALID_HANDLE_VALUE;
  HANDLE m_hClient = INVALID_HANDLE_VALUE;
};

TEST_F(OverlappedTest, AReadThatMustWaitCompletesWhenTheOtherEndWrites) {
  MakePipe();
  CRequest read;
  char szBuffer[16] = {};
  StartPendingRead(&read, szBuffer, sizeof(szBuffer));
  DWORD cb = 0xDEAD;
  EXPECT_FALSE(GetOverlappedResult(m_hServer, &read.ov, &cb, FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_IO_INCOMPLETE);

  ClientWrites("hello");
  ASSERT_EQ(WaitForSingleObject(read.ov.hEvent, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetOverlappedResult(m_hServer, &read.ov, &cb, FALSE));
  EXPECT_EQ(cb, 5u);
  EXPECT_EQ(read.Status(), kStatusSuccess);
  EXPECT_EQ(static_cast<DWORD>(read.ov.InternalHigh), 5u);
  EXPECT_STREQ(szBuffer, "hello");
}

TEST_F(OverlappedTest, CancelIoEndsAPendingReadAsCancelled) {
  MakePipe();
  CRequest read;
  char szBuffer[16] = {};
  StartPendingRead(&read, szBuffer, sizeof(szBuffer));
  EXPECT_TRUE(CancelIo(m_hServer));
  ASSERT_EQ(WaitForSingleObject(read.ov.hEvent, 5000), WAIT_OBJECT_0);
  DWORD cb = 0xDEAD;
  EXPECT_FALSE(GetOverlappedResult(m_hServer, &read.ov, &cb, TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_OPERATION_ABORTED);
  EXPECT_EQ(cb, 0u);
  EXPECT_EQ(read.Status(), kStatusCancelled);
}

TEST_F(OverlappedTest, APendingReadFailsWhenTheOtherEndCloses) {
  MakePipe();
  CRequest read;
  char szBuffer[16] = {};
  StartPendingRead(&read, szBuffer, sizeof(szBuffer));
  CloseHandle(m_hClient);
  m_hClient = INVALID_HANDLE_VALUE;
  ASSERT_EQ(WaitForSingleObject(read.ov.hEvent, 5000), WAIT_OBJECT_0);
  DWORD cb = 0xDEAD;
  EXPECT_FALSE(GetOverlappedResult(m_hServer, &read.ov, &cb, FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_BROKEN_PIPE);
  EXPECT_EQ(cb, 0u);
  EXPECT_EQ(read.Status(), kStatusPipeBroken);
}

// A message longer than the read's buffer: the warning ERROR_MORE_DATA with the bytes that
// fit, in the OVERLAPPED and from GetOverlappedResult, the event set; the rest comes next.
TEST_F(OverlappedTest, AMessageLongerThanTheBufferComesInPartsWithMoreData) {
  MakePipe();
  ClientWrites("0123456789");
  struct Part {
    const char* pszText;
    DWORD dwError;
  } parts[] = {{"0123", ERROR_MORE_DATA}, {"4567", ERROR_MORE_DATA}, {"89", ERROR_SUCCESS}};
  for (const Part& part : parts) {
    CRequest read;
    char szBuffer[5] = {};
    DWORD cb = 0;
    BOOL bOk = ReadFile(m_hServer, szBuffer, 4, &cb, &read.ov);
    if (!bOk && GetLastError() == ERROR_IO_PENDING) {
      ASSERT_EQ(WaitForSingleObject(read.ov.hEvent, 5000), WAIT_OBJECT_0);
    } else {
      EXPECT_EQ(bOk ? (DWORD)ERROR_SUCCESS : GetLastError(), part.dwError) << part.pszText;
    }
    EXPECT_TRUE(read.Signalled()) << part.pszText;
    EXPECT_EQ(GetOverlappedResult(m_hServer, &read.ov, &cb, FALSE) ? (DWORD)ERROR_SUCCESS : GetLastError(),
              part.dwError)
        << part.pszText;
    EXPECT_EQ(cb, strlen(part.pszText)) << part.pszText;
    EXPECT_EQ(static_cast<DWORD>(read.ov.InternalHigh), cb) << part.pszText;
    EXPECT_EQ(read.Status(), part.dwError == ERROR_SUCCESS ? kStatusSuccess : kStatusBufferOverflow) << part.pszText;
    EXPECT_STREQ(szBuffer, part.pszText);
  }
}

// A file opened for overlapped I/O: each request works at the offset its OVERLAPPED
// gives; a read that starts past the end fails with ERROR_HANDLE_EOF and no bytes.
TEST_F(OverlappedTest, FileRequestsUseTheirOffsetAndFailPastTheEnd) {
#ifdef _WIN32
  char szPath[MAX_PATH + 32];
  DWORD cchTemp = GetTempPathA(MAX_PATH, szPath);
  std::snprintf(szPath + cchTemp, 32, "t32-overlapped-%lu.bin", static_cast<unsigned long>(GetCurrentProcessId()));
#else
  const char* szPath = "C:\\overlapped.bin";
#endif
  HANDLE hFile = CreateFileA(szPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_OVERLAPPED,
                             nullptr);
  ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
  auto Run = [&](bool bWrite, DWORD dwOffset, void* pBuffer, DWORD cbBuffer, DWORD* pcb) -> DWORD {
    CRequest request;
    request.ov.Offset = dwOffset;
    DWORD cb = 0;
    BOOL bOk = bWrite ? WriteFile(hFile, pBuffer, cbBuffer, &cb, &request.ov)
                      : ReadFile(hFile, pBuffer, cbBuffer, &cb, &request.ov);
    if (!bOk && GetLastError() != ERROR_IO_PENDING) {
      *pcb = cb;
      return GetLastError();
    }
    bOk = GetOverlappedResult(hFile, &request.ov, pcb, TRUE);
    EXPECT_TRUE(request.Signalled());
    EXPECT_EQ(static_cast<DWORD>(request.ov.InternalHigh), *pcb);
    return bOk ? (DWORD)ERROR_SUCCESS : GetLastError();
  };
  DWORD cb = 0;
  char szHead[] = "abcdef", szTail[] = "XY";
  EXPECT_EQ(Run(true, 0, szHead, 6, &cb), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(cb, 6u);
  EXPECT_EQ(Run(true, 4, szTail, 2, &cb), (DWORD)ERROR_SUCCESS);
  char szRead[8] = {};
  EXPECT_EQ(Run(false, 2, szRead, 6, &cb), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(cb, 4u);
  EXPECT_STREQ(szRead, "cdXY");
  cb = 0xDEAD;
  EXPECT_EQ(Run(false, 100, szRead, 6, &cb), (DWORD)ERROR_HANDLE_EOF);
  EXPECT_EQ(cb, 0u);
  CloseHandle(hFile);
  DeleteFileA(szPath);
}

}  // namespace
