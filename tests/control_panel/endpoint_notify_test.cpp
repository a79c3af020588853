// The Player's callbacks as the panel sees them: changes made by this process or by
// another (t32endpoint, as Windows' sound settings) reach the dialog's window as WM_APP and
// WM_APP+1, and nothing else posts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/control_panel/endpoint_fixture.h"

namespace t32test {
namespace {

using t32emu::EndpointsDescription;

constexpr DWORD kWaitMs = 5000;

int RunTool(const std::string& arguments) {
  std::string command = std::string(T32_ENDPOINT_TOOL) + " " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str());
}

std::string ToolOutput(const std::string& arguments) {
  std::string command = std::string(T32_ENDPOINT_TOOL) + " " + arguments + " 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

class EndpointNotifyTest : public EndpointTest {
 protected:
  void SetUp() override {
    EndpointTest::SetUp();
    m_desc = DefaultEndpoints();
    t32emu::PublishEndpoints(m_desc);
  }
  // Waits for the n-th post of any message, then for the bus to be quiet a little, so
  // that a post that should not come would have come.
  bool WaitPosts(size_t n) {
    bool bReached = m_pRecorder->WaitFor(n, kWaitMs);
    Sleep(100);
    return bReached;
  }
  std::string Endpoint(size_t i) {
    std::wstring id = t32emu::EndpointId(m_desc, i);
    return std::string(id.begin(), id.end());
  }
  EndpointsDescription m_desc;
};

// Another process changes the registered endpoints' volume and mute: one WM_APP per change.
// A change of an endpoint that is not registered (S/PDIF) posts nothing.
TEST_F(EndpointNotifyTest, ChangesFromAnotherProcessPostWmApp) {
  ASSERT_EQ(Init(), S_OK);
  ASSERT_EQ(RunTool("volume " + Endpoint(0) + " -20"), 0);
  ASSERT_TRUE(WaitPosts(1));
  ASSERT_EQ(RunTool("mute " + Endpoint(0) + " 1"), 0);
  ASSERT_EQ(RunTool("volume " + Endpoint(2) + " -10"), 0);  // S/PDIF: not registered
  ASSERT_EQ(RunTool("mute " + Endpoint(1) + " 1"), 0);      // Line In
  ASSERT_TRUE(WaitPosts(3));
  EXPECT_EQ(Posts(WM_APP), 3u);
  EXPECT_EQ(AllPosts().size(), 3u);
  for (const auto& post : AllPosts()) {
    EXPECT_EQ(post.wParam, 0u);
    EXPECT_EQ(post.lParam, 0);
  }
  // The panel reads what the other process set.
  float fLeft = 0, fRight = 0, fMax, fMin, fStep;
  ASSERT_EQ(Control()->GetRenderVolume(&fLeft, &fRight, &fMax, &fMin, &fStep), S_OK);
  EXPECT_FLOAT_EQ(fLeft, -20.0f);
  BOOL bMuted = FALSE;
  ASSERT_EQ(Control()->GetRenderMute(&bMuted), S_OK);
  EXPECT_EQ(bMuted, TRUE);
}

// The panel's own changes come back too: SetRenderVolume sets two channels, two posts.
TEST_F(EndpointNotifyTest, ThePanelsOwnChangesPostToo) {
  ASSERT_EQ(Init(), S_OK);
  ASSERT_EQ(Control()->SetRenderVolume(-30.0f, -31.0f), S_OK);
  ASSERT_EQ(Control()->SetRenderMute(TRUE), S_OK);
  ASSERT_TRUE(WaitPosts(3));
  EXPECT_EQ(Posts(WM_APP), 3u);
}

// Unplugging posts nothing; plugging in posts WM_APP+1 once per endpoint that becomes
// active. Format and other property changes, added and removed endpoints post nothing.
TEST_F(EndpointNotifyTest, EndpointsBecomingActivePostWmAppPlusOne) {
  ASSERT_EQ(Init(), S_OK);
  t32emu::SetEndpointsPlugged(m_desc, false);
  ASSERT_EQ(RunTool("format " + Endpoint(0) + " 44100 16"), 0);
  EndpointsDescription other = t32emu::Ternix32Endpoints(0x1234, 0x5678);
  t32emu::PublishEndpoints(other);  // added, already active
  t32emu::RemoveEndpoints(other);
  t32emu::SetEndpointsPlugged(m_desc, true);
  ASSERT_TRUE(WaitPosts(3));
  EXPECT_EQ(Posts(WM_APP + 1), 3u);
  EXPECT_EQ(AllPosts().size(), 3u);
}

// After Reset the endpoint volumes are unregistered: their changes post nothing, while
// state changes still do (the Player stays registered for those).
TEST_F(EndpointNotifyTest, NothingPostsForVolumeAfterReset) {
  ASSERT_EQ(Init(), S_OK);
  Control()->Reset();
  EXPECT_FALSE(Control()->GetPlayer()->VolumeCallbackRegistered(0));
  ASSERT_EQ(RunTool("volume " + Endpoint(0) + " -40"), 0);
  t32emu::SetEndpointsPlugged(m_desc, false);
  t32emu::SetEndpointsPlugged(m_desc, true);
  ASSERT_TRUE(WaitPosts(3));
  EXPECT_EQ(Posts(WM_APP), 0u);
  EXPECT_EQ(Posts(WM_APP + 1), 3u);
}

// One endpoint-volume slot per direction: of two Line-In endpoints, the first keeps it.
TEST_F(EndpointNotifyTest, ASecondLineInEndpointIsNotRegistered) {
  t32emu::RemoveEndpoints(m_desc);
  t32emu::AddLineInEndpoint(&m_desc);
  t32emu::PublishEndpoints(m_desc);
  ASSERT_EQ(Init(), S_OK);
  ASSERT_EQ(Control()->Count(1), 3);
  ASSERT_EQ(RunTool("volume " + Endpoint(3) + " -3"), 0);  // the second Line In
  ASSERT_EQ(RunTool("volume " + Endpoint(1) + " -3"), 0);  // the first
  ASSERT_TRUE(WaitPosts(1));
  EXPECT_EQ(Posts(WM_APP), 1u);
}

// The tool sees what the panel sees, and changes it for everybody.
TEST_F(EndpointNotifyTest, TheToolListsReadsAndSetsEndpoints) {
  std::string list = ToolOutput("list");
  EXPECT_NE(list.find("r0 " + Endpoint(0) + " state 1"), std::string::npos) << list;
  EXPECT_NE(list.find("name     Speakers (Ternix-32)"), std::string::npos);
  EXPECT_NE(list.find("hardware {1}.USB\\VID_3A2C&PID_0320&MI_01\\"), std::string::npos);
  EXPECT_NE(list.find("format   2 ch, 48000 Hz, 24 bits"), std::string::npos);
  EXPECT_NE(list.find("c1 "), std::string::npos);
  EXPECT_EQ(ToolOutput("format r0 96000 32"), "2 ch, 96000 Hz, 32 bits\n");
  EXPECT_EQ(ToolOutput("volume c0 -3 -4.5"), "-3.00 -4.50\n");
  EXPECT_EQ(ToolOutput("mute r0"), "0\n");
  EXPECT_NE(RunTool("volume r0 5"), 0);        // beyond the range
  EXPECT_NE(RunTool("mute r7 1"), 0);          // no such endpoint
  EXPECT_NE(RunTool("format r0 48000"), 0);    // usage
  t32emu::SetEndpointsPlugged(m_desc, false);
  EXPECT_EQ(ToolOutput("list"), "");
  EXPECT_NE(ToolOutput("list --all").find("state 4"), std::string::npos);
}

TEST_F(EndpointNotifyTest, BothInterfacesShareOneObject) {
  Player* pPlayer = Control()->GetPlayer();
  IAudioEndpointVolumeCallback* pFromFirst = nullptr;
  IAudioEndpointVolumeCallback* pFromSecond = nullptr;
  IMMNotificationClient* pClient = nullptr;
  ASSERT_EQ(static_cast<IMMNotificationClient*>(pPlayer)->QueryInterface(IID_IAudioEndpointVolumeCallback,
                                                                          reinterpret_cast<void**>(&pFromFirst)),
            S_OK);
  ASSERT_EQ(static_cast<IAudioEndpointVolumeCallback*>(pPlayer)->QueryInterface(
                IID_IAudioEndpointVolumeCallback, reinterpret_cast<void**>(&pFromSecond)),
            S_OK);
  EXPECT_EQ(pFromFirst, static_cast<IAudioEndpointVolumeCallback*>(pPlayer));
  EXPECT_EQ(pFromFirst, pFromSecond);
  ASSERT_EQ(pFromSecond->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pClient)), S_OK);
  EXPECT_EQ(pClient, static_cast<IMMNotificationClient*>(pPlayer));
  EXPECT_EQ(pClient->AddRef(), 5u);  // the control's, three queries and this one
  void* pv = reinterpret_cast<void*>(1);
  EXPECT_EQ(pClient->QueryInterface(IID_IMMDevice, &pv), E_NOINTERFACE);
  EXPECT_EQ(pv, nullptr);
  for (int i = 0; i < 4; ++i) pClient->Release();
  EXPECT_TRUE(pPlayer->EndpointNotificationsRegistered());
}

// Callbacks that arrive while the control resets or goes away: a thread keeps changing the
// volume and plugging the device while controls are made, reset and destroyed. Nothing
// may touch a freed Player (AddressSanitizer watches this run).
TEST_F(EndpointNotifyTest, CallbacksDuringResetAndDestructionAreSafe) {
  std::atomic<bool> bStop{false};
  std::thread changer([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IMMDeviceEnumerator* pEnum = nullptr;
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                reinterpret_cast<void**>(&pEnum))))
      return;
    std::wstring id = t32emu::EndpointId(m_desc, 0);
    for (int i = 0; !bStop; ++i) {
      IMMDevice* pDevice = nullptr;
      IAudioEndpointVolume* pVolume = nullptr;
      if (SUCCEEDED(pEnum->GetDevice(id.c_str(), &pDevice)) &&
          SUCCEEDED(pDevice->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&pVolume)))) {
        pVolume->SetMasterVolumeLevel(-static_cast<float>(i % 40), nullptr);
        pVolume->Release();
      }
      if (pDevice) pDevice->Release();
      if (i % 16 == 0) {
        t32emu::SetEndpointsPlugged(m_desc, false);
        t32emu::SetEndpointsPlugged(m_desc, true);
      }
    }
    pEnum->Release();
  });
  for (int i = 0; i < 30; ++i) {
    EndpointControl* pControl = new EndpointControl(m_hWnd);
    BOOL r, c, a;
    pControl->Init(kVid, kPid, 1, &r, &c, &a);
    if (i % 2) pControl->Reset();
    delete pControl;
  }
  bStop = true;
  changer.join();
}

}  // namespace
}  // namespace t32test
