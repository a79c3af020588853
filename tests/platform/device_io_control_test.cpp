// How the system hands a device's answer to DeviceIoControl's caller, against a device
// file whose answers the test scripts: the byte count reaches the caller for success and
// for a warning (ERROR_MORE_DATA, as a KS size query answers), never for an error; an
// overlapped request that ends at once with success or a warning fills in the OVERLAPPED
// and sets its event, one that fails at once leaves both alone; a pending request reports
// through the OVERLAPPED when the device completes it.
#include <gtest/gtest.h>

#include "platform/posix/kernel_object.h"
#include "platform/win32.h"

namespace {

constexpr DWORD kStatusPending = 0x00000103u;
constexpr DWORD kStatusBufferOverflow = 0x80000005u;
constexpr DWORD kStatusBufferTooSmall = 0xC0000023u;
constexpr DWORD kStatusDeviceNotConnected = 0xC000009Du;

// Answers every request with the scripted error and byte count, at once or (pending)
// when the test completes it.
class CScriptedDevice : public t32posix::CFileObject {
 public:
  t32posix::CIoStatus IoControl(DWORD, LPVOID, DWORD, LPVOID, DWORD, LPOVERLAPPED pOverlapped) override {
    m_pLast = pOverlapped;
    return m_bPending ? t32posix::IoPending() : t32posix::IoError(m_dwError, m_cbAnswer);
  }
  DWORD m_dwError = ERROR_SUCCESS;
  DWORD m_cbAnswer = 0;
  bool m_bPending = false;
  LPOVERLAPPED m_pLast = nullptr;
};

class DeviceIoControlTest : public ::testing::Test {
 protected:
  DeviceIoControlTest() : m_pDevice(std::make_shared<CScriptedDevice>()) {
    m_hDevice = t32posix::InsertHandle(m_pDevice);
    memset(&m_ov, 0, sizeof(m_ov));
    m_ov.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);  // set: the request must reset it
  }
  ~DeviceIoControlTest() override {
    CloseHandle(m_ov.hEvent);
    CloseHandle(m_hDevice);
  }
  bool Signalled() const { return WaitForSingleObject(m_ov.hEvent, 0) == WAIT_OBJECT_0; }

  std::shared_ptr<CScriptedDevice> m_pDevice;
  HANDLE m_hDevice;
  OVERLAPPED m_ov;
};

TEST_F(DeviceIoControlTest, AnAnswerAtOnceGivesItsBytesForSuccessAndWarningsOnly) {
  struct Case {
    const char* pszName;
    DWORD dwError;
    DWORD cbReturned;  // what the caller gets
    bool bFilledIn;    // the OVERLAPPED holds the answer and its event is set
    DWORD dwStatus;
  } cases[] = {
      {"success", ERROR_SUCCESS, 12, true, 0},
      {"size query (more data)", ERROR_MORE_DATA, 12, true, kStatusBufferOverflow},
      {"buffer too small", ERROR_INSUFFICIENT_BUFFER, 0, false, kStatusPending},
      {"device gone", ERROR_DEVICE_NOT_CONNECTED, 0, false, kStatusPending},
  };
  for (const Case& c : cases) {
    m_pDevice->m_dwError = c.dwError;
    m_pDevice->m_cbAnswer = 12;
    for (bool bOverlapped : {false, true}) {
      SetEvent(m_ov.hEvent);
      DWORD cb = 0xDEAD;
      BOOL bOk = DeviceIoControl(m_hDevice, 0x2F0003, nullptr, 0, nullptr, 0, &cb, bOverlapped ? &m_ov : nullptr);
      EXPECT_EQ(bOk ? (DWORD)ERROR_SUCCESS : GetLastError(), c.dwError) << c.pszName;
      EXPECT_EQ(cb, c.cbReturned) << c.pszName << (bOverlapped ? ", overlapped" : "");
      if (!bOverlapped) continue;
      EXPECT_EQ(static_cast<DWORD>(m_ov.Internal), c.dwStatus) << c.pszName;
      EXPECT_EQ(static_cast<DWORD>(m_ov.InternalHigh), c.bFilledIn ? 12u : 0u) << c.pszName;
      EXPECT_EQ(Signalled(), c.bFilledIn) << c.pszName;
    }
  }
}

TEST_F(DeviceIoControlTest, APendingRequestReportsThroughTheOverlapped) {
  struct Case {
    const char* pszName;
    DWORD dwError;
    DWORD cbAnswer;
    DWORD dwStatus;
  } cases[] = {
      {"success", ERROR_SUCCESS, 64, 0},
      {"size query (more data)", ERROR_MORE_DATA, 96, kStatusBufferOverflow},
      {"buffer too small", ERROR_INSUFFICIENT_BUFFER, 0, kStatusBufferTooSmall},
      {"device gone", ERROR_DEVICE_NOT_CONNECTED, 0, kStatusDeviceNotConnected},
  };
  m_pDevice->m_bPending = true;
  for (const Case& c : cases) {
    DWORD cb = 0xDEAD;
    EXPECT_FALSE(DeviceIoControl(m_hDevice, 0x2F0003, nullptr, 0, nullptr, 0, &cb, &m_ov)) << c.pszName;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_IO_PENDING) << c.pszName;
    EXPECT_EQ(cb, 0u) << c.pszName;
    EXPECT_EQ(static_cast<DWORD>(m_ov.Internal), kStatusPending) << c.pszName;
    EXPECT_FALSE(Signalled()) << c.pszName;
    EXPECT_FALSE(GetOverlappedResult(m_hDevice, &m_ov, &cb, FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_IO_INCOMPLETE) << c.pszName;

    t32posix::CompleteOverlapped(m_pDevice->m_pLast, c.dwError, c.cbAnswer);
    EXPECT_TRUE(Signalled()) << c.pszName;
    EXPECT_EQ(static_cast<DWORD>(m_ov.Internal), c.dwStatus) << c.pszName;
    BOOL bOk = GetOverlappedResult(m_hDevice, &m_ov, &cb, TRUE);
    EXPECT_EQ(bOk ? (DWORD)ERROR_SUCCESS : GetLastError(), c.dwError) << c.pszName;
    EXPECT_EQ(cb, c.cbAnswer) << c.pszName;
  }
}

}  // namespace
