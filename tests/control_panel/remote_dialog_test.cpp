// The remote-control protocol against the real main dialog and its pages over the
// emulated Ternix-32: what a controller reads is what the endpoint and the pages hold,
// and what it changes shows on the Playback page as a click there would.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "common/device_table.h"
#include "control_panel/remote/dialog_remote_panel.h"
#include "control_panel/remote/ppage_remote.h"
#include "control_panel/remote/remote_request.h"
#include "tests/control_panel/page_fixture.h"
#include "tests/control_panel/remote_fakes.h"

namespace t32test {
namespace {

const char kOk[] = "{\"status\":\"ok\",\"output\":{},\"error\":\"no\"}";

// Fixture for the real main dialog with the Playback and ASIO pages flagged on over an emulated
// Ternix-32. It wraps the dialog in a CDialogRemotePanel and points a fake remote page at it, so
// requests go through the real panel while replies are captured instead of sent.
class RemoteDialogTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    SetPageFlag("PlayRecPP", 1);
    SetPageFlag("AsioDrvPP", 1);
    // The device is plugged before OpenDialog so the dialog finds it when it builds its pages; the
    // assertion then stops the test early if no Playback page was built.
    m_pDevice = t32emu::Plug(t32emu::Ternix32Description());
    OpenDialog();
    ASSERT_NE(m_pDlg->m_pPagePlay, nullptr);
    // The fake page keeps only a raw pointer to this panel. m_page is declared after m_pPanel, so
    // it is destroyed first and that pointer never outlives the panel.
    m_pPanel.reset(new CDialogRemotePanel(m_pDlg));
    m_page.m_pPanel = m_pPanel.get();
    // A second EndpointControl on the same device acts as another program, so the checks read what
    // the endpoint really holds rather than what the dialog recorded; the three flags Init fills
    // are not used.
    m_other.reset(new EndpointControl(NULL));
    BOOL r = 0, c = 0, a = 0;
    ASSERT_EQ(m_other->Init(t32::kDeviceTable[0].wVendorId, t32::kDeviceTable[0].wProductId, 1, &r, &c, &a), S_OK);
  }
  void TearDown() override {
    // The separate hold on the endpoint is dropped before the base teardown closes the dialog and
    // the device.
    m_other.reset();
    PageTest::TearDown();
  }
  // Dispatches as if the text came from loopback and returns the last captured reply, or "" when
  // the dispatcher sent nothing.
  std::string Ask(const std::string& request) {
    m_page.m_aSent.clear();
    DispatchRemoteRequest(&m_page, request.c_str(), INADDR_LOOPBACK, 0x3930);
    return m_page.m_aSent.empty() ? "" : m_page.m_aSent.back().m_strData;
  }
  BOOL EndpointMuted() {
    BOOL bMuted = FALSE;
    EXPECT_EQ(m_other->GetRenderMute(&bMuted), S_OK);
    return bMuted;
  }

  std::unique_ptr<CDialogRemotePanel> m_pPanel;
  CFakeRemotePage m_page;
  std::unique_ptr<EndpointControl> m_other;
};

TEST_F(RemoteDialogTest, ReadsWhatTheEndpointAndPagesHold) {
  WORD wChannels = 0, wBits = 0;
  DWORD dwRate = 0, dwMask = 0;
  ASSERT_EQ(m_other->GetRenderFormat(&wChannels, &dwRate, &wBits, &dwMask), S_OK);
  float fLeft = 0, fRight = 0, fMax = 0, fMin = 0, fStep = 0;
  ASSERT_EQ(m_other->GetRenderVolume(&fLeft, &fRight, &fMax, &fMin, &fStep), S_OK);
  // The volume is the left level's share of the range, truncated toward zero by the int cast: -14
  // dB in -56..0 gives 42 / 56 * 100 = 75. Only the prefix up to the end of the playback section
  // is compared.
  std::string expected = "{\"status\":\"ok\",\"output\":{\"playback\":{\"rate\":\"" + std::to_string(dwRate) +
                         "\",\"bit\":\"" + std::to_string(wBits) + "\",\"volume\":\"" +
                         std::to_string((int)((fLeft - fMin) / (fMax - fMin) * 100.0f)) + "\"}";
  EXPECT_EQ(Ask("{\"api\":\"get_status\"}").substr(0, expected.size()), expected);
  // The Ternix-32 offers every rate and width on the Playback page.
  EXPECT_NE(Ask("{\"api\":\"get_data\"}").find("\"playback\":{\"rate\":[\"96000\",\"88200\",\"48000\",\"44100\","
                                                "\"32000\"],\"bit\":[\"32\",\"24\",\"16\"]}"),
            std::string::npos);
}

TEST_F(RemoteDialogTest, ChangesShowOnThePlaybackPage) {
  CPPagePlay* pPage = m_pDlg->m_pPagePlay;
  // Volume 0 in the same request as the format both writes the format and mutes the endpoint, and
  // each change shows on the page as a click there would.
  EXPECT_EQ(Ask("{\"api\":\"set_playback_status\",\"input\":{\"rate\":\"44100\",\"bit\":\"16\",\"volume\":0}}"), kOk);
  WORD wChannels = 0, wBits = 0;
  DWORD dwRate = 0, dwMask = 0;
  ASSERT_EQ(m_other->GetRenderFormat(&wChannels, &dwRate, &wBits, &dwMask), S_OK);
  EXPECT_EQ(dwRate, 44100u);
  EXPECT_EQ(wBits, 16);
  EXPECT_EQ(m_pDlg->m_nRenderRate, 44100u);
  EXPECT_TRUE(Checked(pPage, IDC_PLAY_RATE_44100));
  EXPECT_TRUE(Checked(pPage, IDC_PLAY_BITS_16));
  EXPECT_TRUE(EndpointMuted());
  EXPECT_TRUE(Checked(pPage, IDC_PLAY_MUTE));

  // A volume above 100 unmutes and puts both channels at the top of the endpoint's range, as the
  // two exact comparisons below require.
  EXPECT_EQ(Ask("{\"api\":\"set_playback_status\",\"input\":{\"volume\":150}}"), kOk);
  EXPECT_FALSE(EndpointMuted());
  EXPECT_FALSE(Checked(pPage, IDC_PLAY_MUTE));
  float fLeft = 0, fRight = 0, fMax = 0, fMin = 0, fStep = 0;
  ASSERT_EQ(m_other->GetRenderVolume(&fLeft, &fRight, &fMax, &fMin, &fStep), S_OK);
  EXPECT_EQ(fLeft, fMax);
  EXPECT_EQ(fRight, fMax);
}

// A port that was free a moment ago, for the panel to listen on.
WORD FreePort() {
  // Binding to port 0 lets the system choose a free port, which getsockname reads back before the
  // socket is closed; nothing keeps the port reserved until the panel binds it.
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  SOCKADDR_IN name;
  memset(&name, 0, sizeof name);
  name.sin_family = AF_INET;
  name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int cb = sizeof name;
  bind(s, (sockaddr*)&name, sizeof name);
  getsockname(s, (sockaddr*)&name, &cb);
  closesocket(s);
  return ntohs(name.sin_port);
}

// Opens the dialog with the Playback and Remote pages, the Remote page told to listen on a freshly
// found port; the client socket is bound to loopback so the panel can answer it.
class RemotePageTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // Winsock stays started until after the base teardown, so the panel's socket is closed while
    // the library is still up.
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &m_data), 0);
    m_wPort = FreePort();
    SetPageFlag("PlayRecPP", 1);
    SetPageFlag("RmtCtrlPP", 1);
    SetPageFlag("RemotePort", m_wPort);
    m_pDevice = t32emu::Plug(t32emu::Ternix32Description());
    OpenDialog();
    m_client = socket(AF_INET, SOCK_DGRAM, 0);
    SOCKADDR_IN name;
    memset(&name, 0, sizeof name);
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(m_client, (sockaddr*)&name, sizeof name), 0);
  }
  void TearDown() override {
    closesocket(m_client);
    PageTest::TearDown();
    WSACleanup();
  }
  // Sends a request to the panel over UDP and returns its answer, running the dialog's
  // messages meanwhile as the program's loop does; "(none)" when none came.
  std::string Request(const std::string& text) {
    // The receiver thread blocks in recvfrom while this thread pumps the dialog's messages,
    // because the panel answers only from the dialog's message loop.
    std::atomic<bool> bDone(false);
    std::string reply = "(none)";
    std::thread receiver([&] {
      char ab[2048];
      int cb = recvfrom(m_client, ab, sizeof ab, 0, NULL, NULL);
      // A zero-length datagram gives cb == 0 and an empty reply, which is different from "(none)".
      if (cb >= 0) reply.assign(ab, cb);
      bDone = true;
    });
    SOCKADDR_IN to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(m_wPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(m_client, text.data(), (int)text.size(), 0, (sockaddr*)&to, sizeof to);
    // After 3000 ms without a reply, closing the socket makes the blocked recvfrom return an
    // error. The thread then ends and join cannot hang; a new socket replaces the closed one for
    // later requests.
    if (!PumpUntil([&] { return bDone.load(); }, 3000)) {
      closesocket(m_client);  // wakes the receiving thread
      m_client = socket(AF_INET, SOCK_DGRAM, 0);
    }
    receiver.join();
    return reply;
  }

  WSADATA m_data;
  WORD m_wPort = 0;
  SOCKET m_client = INVALID_SOCKET;
};

TEST_F(RemotePageTest, PanelAnswersOverUdpFromItsRemotePage) {
  EXPECT_EQ(Tabs(), "Playback|ASIO|Remote");
  CPPageRemote* pPage = dynamic_cast<CPPageRemote*>(m_pDlg->m_pPageRemote);
  ASSERT_NE(pPage, nullptr);
  // The Remote page listens on the configured port and shows the loopback address as its local
  // address.
  EXPECT_EQ(pPage->m_receiver.Port(), m_wPort);
  DWORD dwShown = 0;
  SendMessageA(Item(pPage, IDC_REMOTE_LOCAL_ADDRESS), IPM_GETADDRESS, 0, (LPARAM)&dwShown);
  EXPECT_EQ(dwShown, (DWORD)INADDR_LOOPBACK);

  EXPECT_EQ(Request("{\"api\":\"get_status\"}").substr(0, 27), "{\"status\":\"ok\",\"output\":{\"p");
  // An empty request is answered with exactly one NUL byte, and the sender's address then shows on
  // the page.
  EXPECT_EQ(Request(""), std::string(1, '\0'));
  SendMessageA(Item(pPage, IDC_REMOTE_SENDER), IPM_GETADDRESS, 0, (LPARAM)&dwShown);
  EXPECT_EQ(dwShown, (DWORD)INADDR_LOOPBACK);
  EXPECT_EQ(Request("not json"), "{\"status\":\"fail\",\"output\":{},\"error\":\"no\"}");

  // The device goes and comes back: the pages are rebuilt and the port is taken again.
  UnplugDevice();
  // The waits' results are not checked; the request after the replug is what proves that the
  // rebuilt Remote page took the port again and answers.
  PumpUntil([&] { return m_pDlg->m_pPagePlay == NULL; });
  PlugDevice();
  PumpUntil([&] { return m_pDlg->m_pPagePlay != NULL && m_pDlg->m_pPageRemote != NULL; });
  EXPECT_EQ(Request("{\"api\":\"set_record_status\"}"), "{\"status\":\"fail\",\"output\":{},\"error\":\"no\"}");
}

}  // namespace
}  // namespace t32test
