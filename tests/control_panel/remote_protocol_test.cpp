// The remote-control protocol against a fake main dialog: the documented answers byte for
// byte, what each command changes, and bad request texts answered without harm.
#include <gtest/gtest.h>

#include <string>

#include "common/rate_table.h"
#include "common/status_block_view.h"
#include "control_panel/remote/remote_commands.h"
#include "control_panel/remote/remote_request.h"
#include "control_panel/remote/request_record.h"
#include "remote_fakes.h"
#include "support/fresh_root.h"

namespace {

const DWORD kSender = 0xC0A80105;  // 192.168.1.5
const WORD kPort = 0x3930;         // as it arrived
const char kOk[] = "{\"status\":\"ok\",\"output\":{},\"error\":\"no\"}";
const char kFail[] = "{\"status\":\"fail\",\"output\":{},\"error\":\"no\"}";

// m_root is declared first, so it exists before the status block view opens and outlives it.
class RemoteProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_page.m_pPanel = &m_panel;
    BOOL bCreated = FALSE;
    // The shared block gets buffer time 100 and 24 bits. get_status reports the buffer size as a
    // tenth of PreferredBufferTime: 100 gives "10", and 105 also gives "10". The panel's own block
    // copy gets the magic and every width, so ASIO widths are listed.
    ASSERT_TRUE(m_block.OpenOrCreate(&bCreated));
    m_block.Block()->PreferredBufferTime = 100;
    m_block.Block()->PreferredBits = 24;
    m_panel.m_block.Magic = t32::kStatusBlockMagic;
    m_panel.m_block.SupportedWidthMask = t32::kWidthMaskAll;
  }
  // Sends a request and returns the one reply sent ("" when none was).
  std::string Ask(const std::string& request) {
    m_page.m_aSent.clear();
    DispatchRemoteRequest(&m_page, request.c_str(), kSender, kPort);
    EXPECT_LE(m_page.m_aSent.size(), 1u);
    if (m_page.m_aSent.empty()) return "";
    EXPECT_EQ(m_page.m_aSent[0].m_dwAddress, kSender);
    EXPECT_EQ(m_page.m_aSent[0].m_wPort, kPort);
    return m_page.m_aSent[0].m_strData;
  }

  t32test::FreshRoot m_root;
  t32::CStatusBlockView m_block;
  CFakeRemotePanel m_panel;
  CFakeRemotePage m_page;
};

// The volume "75" comes from -14 dB in -56..0. get_status also stores the format into the dialog's
// record and keeps the built reply in m_szReply. A volume of 80 sets min plus 80 % of the range,
// -11.2 dB. Only the unknown "play" shows the sender.
TEST_F(RemoteProtocolTest, DocumentedAnswersByteForByte) {
  EXPECT_EQ(Ask("{\"api\":\"get_status\"}"),
            "{\"status\":\"ok\",\"output\":{\"playback\":{\"rate\":\"48000\",\"bit\":\"24\",\"volume\":\"75\"},"
            "\"asio\":{\"buffer_size\":\"10\",\"bit\":\"24\"},\"misc\":{\"gpio\":{\"0\":0,\"2\":1,\"4\":0,\"5\":1}}},"
            "\"error\":\"no\"}");
  EXPECT_EQ(m_page.m_szReply, Ask("{\"api\":\"get_status\"}"));
  EXPECT_EQ(m_panel.m_dwStoredRate, 48000u);
  EXPECT_EQ(Ask("{\"api\":\"get_data\"}"),
            "{\"status\":\"ok\",\"output\":{\"playback\":{\"rate\":[\"96000\",\"88200\",\"48000\",\"44100\",\"32000\"],"
            "\"bit\":[\"32\",\"24\",\"16\"]},\"asio\":{\"buffer_size\":[\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\","
            "\"10\",\"12\",\"14\",\"16\",\"18\",\"20\",\"25\",\"30\",\"40\",\"50\",\"60\",\"70\",\"80\",\"90\",\"100\","
            "\"125\",\"150\",\"175\",\"200\",\"250\",\"300\",\"350\",\"400\",\"450\",\"500\",\"600\"],"
            "\"bit\":[\"16\",\"24\",\"32\"]}},\"error\":\"no\"}");
  EXPECT_EQ(Ask("{\"api\":\"set_playback_status\",\"input\":{\"rate\":\"96000\",\"bit\":\"24\",\"volume\":80}}"), kOk);
  EXPECT_EQ(m_panel.m_dwRate, 96000u);
  EXPECT_FLOAT_EQ(m_panel.m_fLeftDb, -56.0f * 20 / 100);
  EXPECT_EQ(Ask("{\"api\":\"play\"}"), kFail);
  EXPECT_EQ(m_page.m_adwShown, std::vector<DWORD>{kSender});
}

TEST_F(RemoteProtocolTest, WhatDecidesARequest) {
  struct {
    const char* m_pszRequest;
    const char* m_pszReplyStart;  // NULL: no reply
    bool m_bShown;
  } const kCases[] = {
      {"{\"status\":\"ok\"}", NULL, false},
      {"{\"status\":\"fail\",\"api\":\"get_data\"}", NULL, false},
      {"{\"status\":\"other\"}", kFail, true},
      {"{\"x\":1,\"api\":\"get_data\"}", "{\"status\":\"ok\",\"output\":{\"playback\"", false},
      {"{\"api\":\"get_data\",\"x\":1}", "{\"status\":\"ok\",\"output\":{\"playback\"", false},
      {"{\"api\":\"get_data\",\"api\":\"nothing\"}", "{\"status\":\"ok\",\"output\":{\"playback\"", false},
      {"{\"api\":\"set_record_status\"}", kFail, false},
      {"{\"api\":\"get_status\\u0000\"}", kFail, true},
      {"{\"api\":5}", kFail, true},
      {"{\"status\":true}", kFail, true},
      {"{\"x\":1}", kFail, true},
      {"[\"api\",\"get_data\"]", kFail, true},
      {"\"api\"", kFail, true},
      {"", kFail, true},
      {"{\"api\":\"get_data\"", kFail, true},
      {"{\"api\":\"get_data\"} x", kFail, true},
      {"\x01\xff\xfe{", kFail, true},
  };
  // A text carrying status "ok" or "fail" gets no answer even with an api, and extra keys or a
  // repeated api leave get_data answered. Malformed or non-object texts, a non-string api and
  // unknown status values fail and show the sender; set_record_status fails without showing it.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.m_pszRequest);
    m_page.m_adwShown.clear();
    std::string reply = Ask(c.m_pszRequest);
    if (c.m_pszReplyStart)
      EXPECT_EQ(reply.substr(0, strlen(c.m_pszReplyStart)), c.m_pszReplyStart);
    else
      EXPECT_EQ(reply, "");
    EXPECT_EQ(m_page.m_adwShown.size(), c.m_bShown ? 1u : 0u);
  }
}

// Deep nesting alone fails, balanced or not. The same nesting under an extra key of a get_data
// object is still answered ok, while an oversized gpio value fails.
TEST_F(RemoteProtocolTest, HugeAndDeeplyNestedTextsAreRefusedCalmly) {
  std::string deep(100000, '[');
  EXPECT_EQ(Ask(deep), kFail);
  deep += std::string(100000, ']');
  EXPECT_EQ(Ask(deep), kFail);
  std::string deepObject = "{\"api\":\"get_data\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(Ask(deepObject).substr(0, 16), "{\"status\":\"ok\",\"");
  std::string big = "{\"api\":\"set_misc_status\",\"input\":{\"gpio\":{\"1\":\"" + std::string(65536, 'x') + "\"}}}";
  EXPECT_EQ(Ask(big), kFail);
}

TEST_F(RemoteProtocolTest, SetPlaybackVolumeMuteAndFormat) {
  // Without input the current settings are applied again: 75 % of -56..0 dB.
  EXPECT_EQ(Ask("{\"api\":\"set_playback_status\"}"), kOk);
  EXPECT_FLOAT_EQ(m_panel.m_fLeftDb, -56.0f * 25 / 100);
  EXPECT_FALSE(m_panel.m_bMuted);
  EXPECT_EQ(m_panel.m_nFormatRefreshes, 1);

  EXPECT_EQ(Ask("{\"api\":\"set_playback_status\",\"input\":{\"volume\":0}}"), kOk);
  EXPECT_TRUE(m_panel.m_bMuted);
  EXPECT_EQ(m_panel.m_fLeftDb, -56.0f);
  EXPECT_EQ(m_panel.m_fRightDb, -56.0f);
  // Muted, the current volume counts as 0, so a request without volume keeps it muted.
  EXPECT_EQ(Ask("{\"api\":\"set_playback_status\",\"input\":{\"rate\":\"44100\"}}"), kOk);
  EXPECT_TRUE(m_panel.m_bMuted);
  EXPECT_EQ(m_panel.m_dwRate, 44100u);

  EXPECT_EQ(Ask("{\"api\":\"set_playback_status\",\"input\":{\"volume\":150}}"), kOk);
  EXPECT_FALSE(m_panel.m_bMuted);
  EXPECT_EQ(m_panel.m_fLeftDb, 0.0f);

  // A rate the endpoint refuses, even one beyond 32 bits, leaves the format and still answers ok.
  EXPECT_EQ(Ask("{\"api\":\"set_playback_status\",\"input\":{\"rate\":\"99999999999\",\"bit\":\"abc\"}}"), kOk);
  EXPECT_EQ(m_panel.m_dwRate, 44100u);
  EXPECT_EQ(m_panel.m_wBits, 24);
}

TEST_F(RemoteProtocolTest, InvalidSetRequestsFailAndChangeNothing) {
  // Each fails and leaves the left level at -14 dB and the buffer time at 100: wrong value types,
  // an unknown key, input that is not an object or is missing, an api repeated after input, and
  // gpio as an array or with a boolean.
  const char* const kRequests[] = {
      "{\"api\":\"set_playback_status\",\"input\":{\"volume\":\"10\"}}",
      "{\"api\":\"set_playback_status\",\"input\":{\"volume\":10.5}}",
      "{\"api\":\"set_playback_status\",\"input\":{\"volume\":9999999999}}",
      "{\"api\":\"set_playback_status\",\"input\":{\"rate\":44100}}",
      "{\"api\":\"set_playback_status\",\"input\":{\"volume\":10,\"gain\":1}}",
      "{\"api\":\"set_playback_status\",\"input\":[]}",
      "{\"api\":\"set_playback_status\",\"volume\":10}",
      "{\"api\":\"set_playback_status\",\"input\":{\"volume\":10},\"api\":\"get_data\"}",
      "{\"api\":\"set_asio_status\",\"input\":{\"buffer_size\":20}}",
      "{\"api\":\"set_asio_status\",\"input\":{\"latency\":\"20\"}}",
      "{\"api\":\"set_misc_status\",\"input\":{\"gpio\":[1]}}",
      "{\"api\":\"set_misc_status\",\"input\":{\"gpio\":{\"3\":true}}}",
  };
  for (const char* pszRequest : kRequests) {
    SCOPED_TRACE(pszRequest);
    EXPECT_EQ(Ask(pszRequest), kFail);
    EXPECT_EQ(m_panel.m_fLeftDb, -14.0f);
    EXPECT_EQ(m_block.Block()->PreferredBufferTime, 100u);
  }
  // A request without rate or bit still reads the current format to fill them in; when that read
  // fails, the whole set fails.
  m_panel.m_bEndpoints = FALSE;  // prefill fails
  EXPECT_EQ(Ask("{\"api\":\"set_playback_status\",\"input\":{\"volume\":10}}"), kFail);
}

TEST_F(RemoteProtocolTest, SetAsioWritesTheBlockAndMiscChangesNothing) {
  // A buffer_size of "20" is stored as 200, ten times the given value. A request without
  // buffer_size keeps the stored one.
  EXPECT_EQ(Ask("{\"api\":\"set_asio_status\",\"input\":{\"buffer_size\":\"20\",\"bit\":\"32\"}}"), kOk);
  EXPECT_EQ(m_block.Block()->PreferredBufferTime, 200u);
  EXPECT_EQ(m_block.Block()->PreferredBits, 32u);
  EXPECT_EQ(Ask("{\"api\":\"set_asio_status\",\"input\":{\"bit\":\"16\"}}"), kOk);
  EXPECT_EQ(m_block.Block()->PreferredBufferTime, 200u);
  EXPECT_EQ(m_block.Block()->PreferredBits, 16u);

  EXPECT_EQ(Ask("{\"api\":\"set_misc_status\",\"input\":{\"gpio\":{\"3\":1,\"9\":0}}}"), kOk);
  // Pin 259 is pin 3; more entries than there is room for are dropped, not written past the end.
  std::string many = "{\"api\":\"set_misc_status\",\"input\":{\"gpio\":{";
  // Twenty entries for the same pin, plus one more, must still be answered ok.
  for (int i = 0; i < 20; ++i) many += "\"259\":1,";
  many += "\"0\":0}}}";
  EXPECT_EQ(Ask(many), kOk);

  m_block.Block()->Magic = 0;  // a block without the magic is not written
  EXPECT_EQ(Ask("{\"api\":\"set_asio_status\",\"input\":{\"bit\":\"24\"}}"), kFail);
  // The failed write leaves the width at 16.
  EXPECT_EQ(m_block.Block()->PreferredBits, 16u);
}

// Sections drop out as the panel reports: no render endpoint drops playback, and ASIO not allowed
// drops asio. With a volume that cannot be read, nothing is sent but m_szReply keeps the reply
// without those sections.
TEST_F(RemoteProtocolTest, GetStatusSectionsFollowThePanel) {
  m_block.Block()->PreferredBufferTime = 105;
  m_panel.m_bRenderFound = FALSE;
  EXPECT_EQ(Ask("{\"api\":\"get_status\"}"),
            "{\"status\":\"ok\",\"output\":{\"asio\":{\"buffer_size\":\"10\",\"bit\":\"24\"},"
            "\"misc\":{\"gpio\":{\"0\":0,\"2\":1,\"4\":0,\"5\":1}}},\"error\":\"no\"}");
  m_panel.m_bAsioAllowed = FALSE;
  EXPECT_EQ(Ask("{\"api\":\"get_status\"}"),
            "{\"status\":\"ok\",\"output\":{\"misc\":{\"gpio\":{\"0\":0,\"2\":1,\"4\":0,\"5\":1}}},\"error\":\"no\"}");
  // A volume that cannot be read: the reply is kept but not sent.
  m_panel.m_bRenderFound = TRUE;
  m_panel.m_hrVolume = E_FAIL;
  EXPECT_EQ(Ask("{\"api\":\"get_status\"}"), "");
  EXPECT_STREQ(m_page.m_szReply,
               "{\"status\":\"ok\",\"output\":{\"misc\":{\"gpio\":{\"0\":0,\"2\":1,\"4\":0,\"5\":1}}},\"error\":\"no\"}");
  // An empty volume range does not divide by zero.
  m_panel.m_hrVolume = S_OK;
  m_panel.m_fMaxDb = m_panel.m_fMinDb = m_panel.m_fLeftDb = -10;
  // With max, min and level all at -10 dB, the volume reads as "100" rather than dividing by zero.
  EXPECT_NE(Ask("{\"api\":\"get_status\"}").find("\"volume\":\"100\""), std::string::npos);
}

TEST_F(RemoteProtocolTest, GetDataListsWhatThePagesOffer) {
  // Bits 2, 3 and 7 enable buttons 1003, 1004 and 1008. ASIO widths are listed from
  // SupportedWidthMask, smallest first.
  m_panel.m_dwEnabledButtons = (1 << 2) | (1 << 3) | (1 << 7);  // 48000, 44100, 16 bits
  m_panel.m_block.SupportedWidthMask = t32::kWidthMask16 | t32::kWidthMask32;
  std::string reply = Ask("{\"api\":\"get_data\"}");
  EXPECT_NE(reply.find("\"playback\":{\"rate\":[\"48000\",\"44100\"],\"bit\":[\"16\"]}"), std::string::npos);
  EXPECT_NE(reply.find("\"bit\":[\"16\",\"32\"]}}"), std::string::npos);
  m_panel.m_block.Magic = 0;
  m_panel.m_bPlaybackPage = FALSE;
  // Without the block magic and without a Playback page, get_data answers with an empty output.
  EXPECT_EQ(Ask("{\"api\":\"get_data\"}"), "{\"status\":\"ok\",\"output\":{},\"error\":\"no\"}");
}

TEST_F(RemoteProtocolTest, WithoutMainDialogGetsAreUnansweredAndSetsFail) {
  // With no panel, get_status and get_data are not answered, and every set command fails,
  // including set_record_status.
  m_page.m_pPanel = NULL;
  EXPECT_EQ(Ask("{\"api\":\"get_status\"}"), "");
  EXPECT_EQ(Ask("{\"api\":\"get_data\"}"), "");
  for (const char* pszApi : {"set_playback_status", "set_record_status", "set_asio_status", "set_misc_status"})
    EXPECT_EQ(Ask(std::string("{\"api\":\"") + pszApi + "\"}"), kFail) << pszApi;
}

TEST(RemoteNumbersTest, DecimalStringsReadAsWindowsStrtoul) {
  struct {
    const char* psz;
    DWORD dw;
  } const kCases[] = {{"48000", 48000}, {" 42abc", 42}, {"", 0},          {"abc", 0},
                      {"4294967295", 0xffffffff}, {"99999999999", 0xffffffff}, {"-1", 0xffffffff}, {"+7", 7}};
  // Leading blanks and a plus sign are accepted, and reading stops at the first non-digit. An
  // empty or digit-less text gives 0; overflow saturates and "-1" wraps, both to 0xffffffff.
  for (const auto& c : kCases) EXPECT_EQ(ReadDecimal(c.psz), c.dw) << c.psz;
}

TEST_F(RemoteProtocolTest, EmptyRequestShowsTheSenderAndGetsOneNul) {
  BYTE abRecord[kRequestRecordBytes];
  SOCKADDR_IN sender;
  memset(&sender, 0, sizeof sender);
  sender.sin_family = AF_INET;
  // The port is stored as given and comes back unchanged in the reply, while the address is
  // converted with htonl and comes back in host order as kSender.
  sender.sin_port = kPort;
  sender.sin_addr.s_addr = htonl(kSender);
  ASSERT_TRUE(BuildRequestRecord(abRecord, sender, "", 0));
  HandleRemoteMessage(&m_page, abRecord);
  ASSERT_EQ(m_page.m_aSent.size(), 1u);
  EXPECT_EQ(m_page.m_aSent[0].m_strData, std::string(1, '\0'));
  EXPECT_EQ(m_page.m_aSent[0].m_dwAddress, kSender);
  EXPECT_EQ(m_page.m_aSent[0].m_wPort, kPort);
  EXPECT_EQ(m_page.m_adwShown, std::vector<DWORD>{kSender});

  const char kText[] = "{\"api\":\"nothing\"}";
  ASSERT_TRUE(BuildRequestRecord(abRecord, sender, kText, sizeof kText - 1));
  HandleRemoteMessage(&m_page, abRecord);
  ASSERT_EQ(m_page.m_aSent.size(), 2u);
  EXPECT_EQ(m_page.m_aSent[1].m_strData, kFail);  // the characters only, no NUL

  // A NULL record or a NULL page is ignored without sending.
  HandleRemoteMessage(&m_page, NULL);
  HandleRemoteMessage(NULL, abRecord);
  EXPECT_EQ(m_page.m_aSent.size(), 2u);
  // Text longer than kMaxRequestText, or with a negative length, cannot be built into a record.
  EXPECT_FALSE(BuildRequestRecord(abRecord, sender, kText, kMaxRequestText + 1));
  EXPECT_FALSE(BuildRequestRecord(abRecord, sender, kText, -1));
}

TEST(RemoteReplyTest, SendUdpReplyReachesTheSender) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  SOCKADDR_IN name;
  memset(&name, 0, sizeof name);
  name.sin_family = AF_INET;
  name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int cb = sizeof name;
  ASSERT_EQ(bind(s, (sockaddr*)&name, sizeof name), 0);
  ASSERT_EQ(getsockname(s, (sockaddr*)&name, &cb), 0);
  // The port is passed in network order straight from getsockname and the address in host order;
  // the datagram arrives whole.
  EXPECT_EQ(SendUdpReply(kOk, (int)strlen(kOk), INADDR_LOOPBACK, name.sin_port), S_OK);
  char ab[128];
  EXPECT_EQ(recvfrom(s, ab, sizeof ab, 0, NULL, NULL), (int)strlen(kOk));
  EXPECT_EQ(std::string(ab, strlen(kOk)), kOk);
  // Port 0 makes SendUdpReply return E_FAIL.
  EXPECT_EQ(SendUdpReply(kOk, 1, INADDR_LOOPBACK, 0), E_FAIL);  // no port to send to
  closesocket(s);
  WSACleanup();
}

}  // namespace
