// The DMX data (addressing on the wire, stored scenes, backups, live edits) and the Art-Net
// packets built and parsed without a socket.
#include <gtest/gtest.h>

#include <QFile>

#include "net/uArtNetControl.h"
#include "net/uDMXData.h"
#include "platform/uRegistry.h"
#include "support/TempRegistry.h"

namespace vx {
namespace {

TEST(DMXData, AddressingIsOnTheWireAsSet) {
  TDMXData d;
  struct Case {
    const char* what;
    void (*set)(TDMXData&);
    int universeByte, netByte, portAddress;
  } cases[] = {
      {"sub-net 2", [](TDMXData& x) { x.SetSubNode(2); }, 0x20, 0, 0x020},
      {"sub-net 16 masked", [](TDMXData& x) { x.SetSubNode(16); }, 0x00, 0, 0x000},
      {"universe 19 masked", [](TDMXData& x) { x.SetUniverse(19); }, 0x03, 0, 0x003},
      {"net 200 masked", [](TDMXData& x) { x.SetNode(200); }, 0x00, 72, 72 * 256},
      {"address 0x123", [](TDMXData& x) { x.SetAddress(0x123); }, 0x23, 1, 0x123},
      {"address 0xFFFF", [](TDMXData& x) { x.SetAddress(0xFFFF); }, 0xFF, 127, 0x7FFF},
  };
  for (const Case& c : cases) {
    TDMXData x;
    x.GetSendData(4);
    c.set(x);
    const std::uint8_t* p = x.GetSendData(4);
    EXPECT_EQ(p[14], c.universeByte) << c.what;
    EXPECT_EQ(p[15], c.netByte) << c.what;
    EXPECT_EQ(p[12], 1) << c.what;  // a rebuilt header starts the sequence again
    EXPECT_EQ(x.GetPortAddress(), c.portAddress) << c.what;
  }
  (void)d;
}

TEST(DMXData, ScenesStoredEditedAndRestored) {
  test::TempRegistry reg;
  TDMXData d;
  TDmxScene& warn = *d.GetData(1);
  EXPECT_EQ(d.GetData(17), &warn);  // the editor's mode reaches the live scene
  EXPECT_EQ(d.GetData(3), nullptr);
  EXPECT_EQ(d.GetData(254), nullptr);
  d.UpdateVal(17, 0, 11);
  d.UpdateVal(81, 511, 12);  // modulo 64
  d.UpdateVal(1, 5, 99);     // not an edit mode
  d.UpdateVal(17, 512, 99);  // no such channel
  EXPECT_EQ(warn[0], 11);
  EXPECT_EQ(warn[511], 12);
  EXPECT_EQ(warn[5], 0);
  d.BackItUp(1);
  d.UpdateVal(17, 0, 200);
  d.RestoreBackUp(1);
  EXPECT_EQ(warn[0], 11);  // the same storage, its values back
  d.BackItUp(3);           // ignored

  {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(QStringLiteral("Software\\Ravo Soft\\Vexlo2026"), true));
    // A value longer than 512 bytes fills 512 channels; a shorter one its first channels.
    QByteArray big(700, char(7));
    r.WriteBinaryData(QStringLiteral("DMX Normal"), big);
    r.WriteBinaryData(QStringLiteral("DMX Over"), QByteArray(3, char(9)));
    r.WriteInteger(QStringLiteral("DMX_SUBNODE"), 18);
    r.WriteInteger(QStringLiteral("DMX_UNI"), 0x1F5);
    r.WriteInteger(QStringLiteral("DMX_NODE"), 0x1FF);
    r.WriteString(QStringLiteral("DMX_IP"), QStringLiteral("not an address"));
    d.LoadFromReg(r);
  }
  EXPECT_EQ((*d.GetData(0))[511], 7);
  EXPECT_EQ((*d.GetData(2))[2], 9);
  EXPECT_EQ((*d.GetData(2))[3], 0);
  EXPECT_EQ(d.GetSubNode(), 2);
  EXPECT_EQ(d.GetSubUni(), 5);
  EXPECT_EQ(d.GetNode(), 127);
  EXPECT_EQ(d.GetIp(), QString::fromLatin1(kDefaultArtNetIp));
  EXPECT_EQ(d.GetSendData(0)[14], 0x25);
}

TEST(DMXData, SequenceAndRefill) {
  TDMXData d;
  (*d.GetData(0))[0] = 5;
  for (int i = 1; i <= 256; ++i) {
    const std::uint8_t* p = d.GetSendData(0);
    ASSERT_EQ(p[12], i == 256 ? 1 : i) << i;
  }
  // Same mode: the data stays until Reset; an edit mode refills every time.
  (*d.GetData(0))[0] = 6;
  EXPECT_EQ(d.GetSendData(0)[18], 5);
  d.Reset();
  EXPECT_EQ(d.GetSendData(0)[18], 6);
  (*d.GetData(0))[0] = 8;
  EXPECT_EQ(d.GetSendData(16)[18], 8);
  (*d.GetData(0))[0] = 9;
  EXPECT_EQ(d.GetSendData(16)[18], 9);
  EXPECT_EQ(d.GetSendData(255)[18], 0);
}

// An ArtPollReply as a node sends it: net/sub-net switches, four ports of the given types with
// switch-out 0..3.
QByteArray Reply(const char* name, std::array<std::uint8_t, 4> types, int net = 1, int sub = 2) {
  QByteArray p(239, 0);
  TArtNetControl::InitHeader(p, kOpPollReply);
  p[10] = 127, p[11] = 0, p[12] = 0, p[13] = 7;
  p[18] = static_cast<char>(net), p[19] = static_cast<char>(sub);
  std::memcpy(p.data() + 26, "short", 5);
  std::memcpy(p.data() + 44, name, std::strlen(name));
  for (int i = 0; i < 4; ++i)
    p[174 + i] = static_cast<char>(types[static_cast<std::size_t>(i)]), p[190 + i] = static_cast<char>(i);
  return p;
}

TEST(ArtNetControl, DiscoveryOfOutputPorts) {
  struct Case {
    const char* what;
    std::array<std::uint8_t, 4> types;
    std::vector<int> adrs;
  } cases[] = {
      {"four output ports", {0x80, 0x80, 0x80, 0x80}, {288, 289, 290, 291}},
      {"bidirectional ports", {0xC0, 0xC0, 0x40, 0x00}, {288, 289}},
      {"output of another protocol", {0x81, 0x85, 0x80, 0x40}, {290}},
  };
  for (const Case& c : cases) {
    TArtNetControl a;
    EXPECT_TRUE(a.CheckOpPollReply(Reply("Node A", c.types))) << c.what;
    ASSERT_EQ(a.GetNumDevices(), static_cast<int>(c.adrs.size())) << c.what;
    for (std::size_t i = 0; i < c.adrs.size(); ++i) EXPECT_EQ(a.GetAddress(static_cast<int>(i)), c.adrs[i]) << c.what;
  }
  TArtNetControl a;
  a.CheckOpPollReply(Reply("Node A", {0x80, 0, 0, 0}));
  a.CheckOpPollReply(Reply("Node\x01\x1b[2J B", {0x80, 0, 0, 0}));  // new name, same port
  ASSERT_EQ(a.GetNumDevices(), 1);
  EXPECT_EQ(a.GetInfoById(0), QStringLiteral("Node  [2J B \u2022 127.0.0.7 \u2022 288"));
  EXPECT_EQ(a.GetInfoById(1), QStringLiteral("Invalid ArtnetInfo ID: 1"));
  EXPECT_EQ(a.GetIpById(0), QStringLiteral("127.0.0.7"));
  // A name filling its whole field ends at the field.
  QByteArray full = Reply("", {0x80, 0, 0, 0}, 0, 0);
  std::memset(full.data() + 44, 'N', 64);
  a.CheckOpPollReply(full);
  EXPECT_EQ(a.ArtDevices.back().Name.size(), 64);
  // Cut short, without the identifier, another OpCode: nothing added.
  const int before = a.GetNumDevices();
  EXPECT_FALSE(a.CheckOpPollReply(Reply("x", {0x80, 0x80, 0, 0}, 3).left(180)));
  QByteArray noId = Reply("x", {0x80, 0, 0, 0}, 4);
  noId[0] = 'B';
  EXPECT_FALSE(a.CheckOpPollReply(noId));
  EXPECT_EQ(TArtNetControl::GetCommand(noId), -1);
  EXPECT_EQ(TArtNetControl::GetCommand(QByteArray("Art-Net\0\0", 9)), -1);
  EXPECT_EQ(a.GetNumDevices(), before);
}

// An ArtPollReply of OLA's Art-Net node as it answered a poll (olad 0.10 in a namespace, its
// interface at 192.0.2.1): four ports of type 0xC0 (input and output, DMX512), all switched to
// port address 0. The Part's "exactly 0x80" rule would list none of them.
TEST(ArtNetControl, OlaReplyLists) {
  QFile f(QStringLiteral(VEXLO_TEST_DIR "/net/data/ola_artpollreply.bin"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray reply = f.readAll();
  ASSERT_EQ(reply.size(), 239);
  EXPECT_EQ(TArtNetControl::GetCommand(reply), kOpPollReply);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<unsigned char>(reply[174 + i]), 0xC0);
  TArtNetControl a;
  EXPECT_TRUE(a.CheckOpPollReply(reply));
  ASSERT_EQ(a.GetNumDevices(), 1);  // four ports, one port address
  EXPECT_EQ(a.GetIpById(0), QStringLiteral("192.0.2.1"));
  EXPECT_EQ(a.ArtDevices[0].Name, QStringLiteral("OLA - ArtNet node"));
  EXPECT_EQ(a.ArtDevices[0].ShortName, QStringLiteral("OLA - ArtNet node"));
  EXPECT_EQ(a.GetAddress(0), 0);
  // The same node with its ports patched to universes 1..4 of net 0, sub-net 0 lists four.
  QByteArray patched = reply;
  for (int i = 0; i < 4; ++i) patched[190 + i] = static_cast<char>(i + 1);
  TArtNetControl b;
  b.CheckOpPollReply(patched);
  EXPECT_EQ(b.GetNumDevices(), 4);
}

TEST(ArtNetControl, PollAndReplyCounter) {
  const QByteArray poll = TArtNetControl::GetPoll();
  EXPECT_EQ(poll.toHex(), QByteArray("4172742d4e65740000200"
                                     "00e0c40"));
  TArtNetControl a;
  QByteArray r;
  for (int i = 1; i <= 10002; ++i) {
    r = a.AnswerToPoll(0x7F000001, 0, 0, 0, true, 1, QStringLiteral("Alles klar beim Vexlo"));
    if (i == 10001) {
      EXPECT_EQ(r.mid(108, 34), QByteArray("#0001 [10000] Alles klar beim Vexl"));
    }
  }
  EXPECT_EQ(r.mid(108, 35), QByteArray("#0001 [0000] Alles klar beim Vexlo\0", 35));
  EXPECT_EQ(r.size(), 239);
  // A long status text is cut at 63 bytes; byte 171 stays 0.
  r = a.AnswerToPoll(0x7F000001, 0, 0, 0, false, 0xBEEF, QString(100, QLatin1Char('x')));
  EXPECT_EQ(r.mid(108, 6), QByteArray("#BEEF "));
  EXPECT_EQ(r[170], 'x');
  EXPECT_EQ(r[171], 0);
  TPollAnswers q;
  EXPECT_TRUE(q.Add({1, 2, 3}));
  EXPECT_FALSE(q.Add({1, 2, 3}));
  for (std::uint32_t i = 0; i < 20; ++i) q.Add({100 + i, 2, 3});
  EXPECT_EQ(q.Take().size(), TPollAnswers::kMax);
  EXPECT_TRUE(q.Empty());
}

}  // namespace
}  // namespace vx
