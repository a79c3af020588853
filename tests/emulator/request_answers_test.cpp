// A property read as a KS device answers it and as the system hands the answer over: a
// read without a buffer is a size query (ERROR_MORE_DATA, a warning, with the size in the
// byte count and the OVERLAPPED, and the event set); a buffer too small for the answer is
// an error (ERROR_INSUFFICIENT_BUFFER, no byte count, the OVERLAPPED left pending and the
// event not set); a late answer comes through the OVERLAPPED alone.
#include "emulator_test_support.h"

namespace emutest {
namespace {

class RequestAnswersTest : public EmulatorTest {
 protected:
  // Reads the render pin factory's data ranges into cbOut bytes.
  BOOL ReadRanges(HANDLE hFilter, DWORD cbOut, CRequest* pRequest, DWORD* pcbReturned) {
    KSP_PIN property;
    memset(&property, 0, sizeof(property));
    property.Property.Set = KSPROPSETID_Pin;
    property.Property.Id = KSPROPERTY_PIN_DATARANGES;
    property.Property.Flags = KSPROPERTY_TYPE_GET;
    m_vbOut.assign(cbOut, 0);
    return DeviceIoControl(hFilter, IOCTL_KS_PROPERTY, &property, sizeof(property), cbOut ? m_vbOut.data() : nullptr,
                           cbOut, pcbReturned, &pRequest->ov);
  }
  std::vector<BYTE> m_vbOut;
};

TEST_F(RequestAnswersTest, ByteCountsAreHandedOverOnlyForSuccessAndWarnings) {
  Plug();
  HANDLE hFilter = OpenFilter();
  const DWORD cbRanges = sizeof(KSMULTIPLE_ITEM) + 15 * sizeof(KSDATARANGE_AUDIO);  // 5 rates x 3 widths
  struct Case {
    const char* pszName;
    DWORD cbOut;
    DWORD dwError;  // ERROR_SUCCESS: TRUE
    DWORD cbReturned;
    bool bSignalled;
    DWORD dwStatus;
  } cases[] = {
      {"size query", 0, ERROR_MORE_DATA, cbRanges, true, kStatusBufferOverflow},
      {"buffer one byte short", cbRanges - 1, ERROR_INSUFFICIENT_BUFFER, 0, false, kStatusPending},
      {"buffer that fits", cbRanges, ERROR_SUCCESS, cbRanges, true, 0},
  };
  for (const Case& c : cases) {
    CRequest request;
    DWORD cb = 0xDEAD;
    BOOL bOk = ReadRanges(hFilter, c.cbOut, &request, &cb);
    EXPECT_EQ(bOk ? (DWORD)ERROR_SUCCESS : GetLastError(), c.dwError) << c.pszName;
    EXPECT_EQ(cb, c.cbReturned) << c.pszName;
    EXPECT_EQ(request.Signalled(), c.bSignalled) << c.pszName;
    EXPECT_EQ(request.Status(), c.dwStatus) << c.pszName;
    if (c.bSignalled) {
      EXPECT_EQ(static_cast<DWORD>(request.ov.InternalHigh), c.cbReturned) << c.pszName;
    }
  }
}

TEST_F(RequestAnswersTest, ALateSizeQueryReportsItsSizeThroughTheOverlapped) {
  t32emu::DeviceDescription desc = t32emu::Ternix32Description();
  desc.bPendingProperties = true;
  desc.dwPropertyLatencyUs = 1000;
  Plug(desc);
  HANDLE hFilter = OpenFilter();
  CRequest request;
  DWORD cb = 0xDEAD;
  EXPECT_FALSE(ReadRanges(hFilter, 0, &request, &cb));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_IO_PENDING);
  EXPECT_EQ(cb, 0u);
  EXPECT_EQ(request.Result(hFilter), (DWORD)ERROR_IO_INCOMPLETE);
  m_pDevice->StepClock(999999);
  EXPECT_FALSE(request.Signalled());
  m_pDevice->StepClock(1);
  ASSERT_TRUE(request.Signalled());
  EXPECT_EQ(request.Result(hFilter, &cb), (DWORD)ERROR_MORE_DATA);
  EXPECT_EQ(cb, sizeof(KSMULTIPLE_ITEM) + 15 * sizeof(KSDATARANGE_AUDIO));
}

}  // namespace
}  // namespace emutest
