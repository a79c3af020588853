// Surprise removal as Windows reports it: every request still pending when the device
// goes completes with ERROR_DEVICE_NOT_CONNECTED through its OVERLAPPED and its event;
// the handles opened before stay dead, also after the device is plugged in again. Closing
// a handle, or CancelIo, ends that handle's requests as cancelled and no one else's.
#include <algorithm>

#include "emulator_test_support.h"

namespace emutest {
namespace {

class DeviceRemovalTest : public EmulatorTest {
 protected:
  // A property request on a filter that the device answers only after 10 ms of device
  // time: pending while the clock is held.
  bool AskPinCount(HANDLE hFilter, CRequest* pRequest, ULONG* pulCount) {
    KSP_PIN property;
    memset(&property, 0, sizeof(property));
    property.Property.Set = KSPROPSETID_Pin;
    property.Property.Id = KSPROPERTY_PIN_CTYPES;
    property.Property.Flags = KSPROPERTY_TYPE_GET;
    DWORD cb = 0;
    return !DeviceIoControl(hFilter, IOCTL_KS_PROPERTY, &property, sizeof(property), pulCount, sizeof(*pulCount), &cb,
                            &pRequest->ov) &&
           GetLastError() == ERROR_IO_PENDING;
  }
  static t32emu::DeviceDescription LateAnswers() {
    t32emu::DeviceDescription desc = t32emu::Ternix32Description();
    desc.bPendingProperties = true;
    desc.dwPropertyLatencyUs = 10000;
    return desc;
  }
};

TEST_F(DeviceRemovalTest, EveryPendingRequestFailsWhenTheDeviceGoes) {
  Plug(LateAnswers());
  HANDLE hFilter = OpenFilter();
  HANDLE hRender = OpenPin(hFilter, 0), hCapture = OpenPin(hFilter, 1);
  ASSERT_TRUE(hRender && hCapture);
  m_pDevice->EditDescription([](t32emu::DeviceDescription& desc) { desc.bPendingProperties = false; });
  ASSERT_TRUE(SetState(hRender, KSSTATE_RUN) && SetState(hCapture, KSSTATE_PAUSE));
  m_pDevice->EditDescription([](t32emu::DeviceDescription& desc) { desc.bPendingProperties = true; });
  CRequest writes[2], read, answer;
  for (CRequest& write : writes) ASSERT_TRUE(write.Write(hRender, Noise(480 * kFrameBytes, 5)));
  ASSERT_TRUE(read.Read(hCapture, 480));  // queued on a pin that is not running
  ULONG ulCount = 0;
  ASSERT_TRUE(AskPinCount(hFilter, &answer, &ulCount));
  Step(100);  // part of the first write is played

  m_pDevice->Unplug();
  struct {
    CRequest* pRequest;
    HANDLE h;
  } pending[] = {{&writes[0], hRender}, {&writes[1], hRender}, {&read, hCapture}, {&answer, hFilter}};
  for (auto& p : pending) {
    EXPECT_TRUE(p.pRequest->Signalled());
    EXPECT_EQ(p.pRequest->Status(), kStatusDeviceNotConnected);
    DWORD cb = 0xDEAD;
    EXPECT_EQ(p.pRequest->Result(p.h, &cb), (DWORD)ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(cb, 0u);
  }
  // What was played before the device went is still in its recording.
  EXPECT_EQ(m_pDevice->Recording(0, 0).size(), 100u * kFrameBytes);
}

TEST_F(DeviceRemovalTest, HandlesFromBeforeAnUnplugStayDeadAfterThePlugIn) {
  Plug();
  HANDLE hOldFilter = OpenFilter();
  HANDLE hOldPin = OpenPin(hOldFilter, 0);
  ASSERT_NE(hOldPin, nullptr);
  HANDLE hOldHid = Keep(CreateFileA(m_pDevice->HidInterfacePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  ASSERT_NE(hOldHid, INVALID_HANDLE_VALUE);
  m_pDevice->Unplug();
  m_pDevice->Plug();

  BYTE abReport[29] = {};
  DWORD cbWritten = 0;
  CRequest report;
  EXPECT_FALSE(WriteFile(hOldHid, abReport, sizeof(abReport), &cbWritten, &report.ov));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DEVICE_NOT_CONNECTED);

  CRequest request;
  EXPECT_FALSE(request.Write(hOldPin, Noise(48 * kFrameBytes, 6)));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_FALSE(request.Signalled()) << "a request that failed at once signals nothing";
  EXPECT_FALSE(SetState(hOldPin, KSSTATE_RUN));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DEVICE_NOT_CONNECTED);
  DWORD dwError = 0;
  EXPECT_EQ(OpenPin(hOldFilter, 0, &dwError), nullptr);
  EXPECT_EQ(dwError, (DWORD)ERROR_DEVICE_NOT_CONNECTED);

  // The device that came back has none of the old instances: its one render instance can
  // be opened, and closing the old handle does not free it a second time.
  HANDLE hPin = OpenPin(OpenFilter(), 0);
  ASSERT_NE(hPin, nullptr);
  CloseHandle(hOldPin);
  m_vhOpen.erase(std::find(m_vhOpen.begin(), m_vhOpen.end(), hOldPin));
  EXPECT_EQ(OpenPin(OpenFilter(), 0, &dwError), nullptr);
  EXPECT_EQ(dwError, (DWORD)ERROR_BUSY);
  ASSERT_TRUE(SetState(hPin, KSSTATE_RUN));
  ASSERT_TRUE(request.Write(hPin, Noise(48 * kFrameBytes, 7)));
  Step(48);
  EXPECT_TRUE(request.Signalled());
  EXPECT_EQ(request.Result(hPin), (DWORD)ERROR_SUCCESS);
}

TEST_F(DeviceRemovalTest, ClosingOrCancellingEndsOnlyThatHandlesRequests) {
  Plug(LateAnswers());
  HANDLE hFilter = OpenFilter(), hOtherFilter = OpenFilter();
  m_pDevice->EditDescription([](t32emu::DeviceDescription& desc) { desc.bPendingProperties = false; });
  HANDLE hPin = OpenPin(hFilter, 0);
  ASSERT_NE(hPin, nullptr);
  ASSERT_TRUE(SetState(hPin, KSSTATE_RUN));
  m_pDevice->EditDescription([](t32emu::DeviceDescription& desc) { desc.bPendingProperties = true; });
  CRequest write, answer, otherAnswer;
  ASSERT_TRUE(write.Write(hPin, Noise(480 * kFrameBytes, 8)));
  ULONG ulCount = 0, ulOtherCount = 0;
  ASSERT_TRUE(AskPinCount(hFilter, &answer, &ulCount));
  ASSERT_TRUE(AskPinCount(hOtherFilter, &otherAnswer, &ulOtherCount));

  CloseHandle(hPin);
  m_vhOpen.erase(std::find(m_vhOpen.begin(), m_vhOpen.end(), hPin));
  EXPECT_TRUE(write.Signalled());
  EXPECT_EQ(write.Status(), kStatusCancelled);
  EXPECT_TRUE(CancelIo(hFilter));
  EXPECT_TRUE(answer.Signalled());
  EXPECT_EQ(answer.Result(hFilter), (DWORD)ERROR_OPERATION_ABORTED);
  EXPECT_FALSE(otherAnswer.Signalled());

  Step(480);  // the device's 10 ms: the other handle's answer arrives
  ASSERT_TRUE(otherAnswer.Signalled());
  DWORD cb = 0;
  EXPECT_EQ(otherAnswer.Result(hOtherFilter, &cb), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(cb, sizeof(ULONG));
  EXPECT_EQ(ulOtherCount, 2u);
}

}  // namespace
}  // namespace emutest
