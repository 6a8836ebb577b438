// The Art-Net output of the main window's logic on the wire, inside a network namespace of the
// test's own: the ArtDmx, ArtPoll and ArtPollReply packets captured on lo by dumpcap and decoded
// by tshark; the scene chosen by the limit states; poll answers per sender; a taken port shown
// and retried; the addressing always on the wire as set.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "common/uMainStrings.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainNetwork.h"
#include "net/uArtNetControl.h"
#include "platform/uRegistry.h"
#include "platform/uUdpSocket.h"
#include "support/NetNamespace.h"
#include "support/OlaNode.h"
#include "support/PacketCapture.h"
#include "support/TempRegistry.h"

namespace vx {
namespace {

constexpr std::uint32_t kLo = 0x7F000001;

struct Measurement : IMeasurementControl {
  bool running = false;
  int leq = 0, leqK = 0, peak = 0;
  bool GetMessungLaeuft() override { return running; }
  void GetLimitStates(int& a, int& b, int& c) override { a = leq, b = leqK, c = peak; }
};
struct Displays : IDisplays {
  QString slot2;
  void SetStatusInfo(int slot, const QString& text) override {
    if (slot == 2) slot2 = text;
  }
};

void Spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Rig {
  TVXProMaster m;
  Measurement meas;
  Displays disp;
  std::vector<std::pair<int, std::intptr_t>> posts;
  TMainNetwork net{m};
  Rig() {
    m.SetMeasurementControl(&meas);
    m.SetDisplays(&disp);
    m.SetPoster([this](int c, std::intptr_t a) { posts.emplace_back(c, a); });
    net.CreateDMXData();
  }
  ~Rig() {
    net.StopArtNet();
    EXPECT_TRUE(net.ArtNetError().isEmpty()) << net.ArtNetError().toStdString();
    m.SetMeasurementControl(nullptr);
    m.SetDisplays(nullptr);
  }
  TDMXData& dmx() { return *net.DMXData(); }
};

// A controller at the loopback address `from` polls the program's node; reply is the first
// datagram it receives within 3 s (false when none comes).
bool PollFrom(std::uint32_t from, TDatagram& reply) {
  TUdpSocket ctl;
  if (!ctl.Bind(from, 0).isEmpty() || !ctl.SendTo(kLo, kArtNetPort, TArtNetControl::GetPoll()).isEmpty()) return false;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 3000) {
    Spin(20);
    if (ctl.Receive(reply)) return true;
  }
  return false;
}

void FillScenes(TDMXData& d) {
  for (int mode : {0, 1, 2, 4})
    for (int c = 0; c < 512; ++c)
      (*d.GetData(mode))[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((c * 7 + mode * 50 + 1) & 255);
}

QByteArray Hex(QString s) { return QByteArray::fromHex(s.remove(QLatin1Char(':')).toLatin1()); }

TEST(MainNetworkArtNet, PacketsOnTheWire) {
  ASSERT_TRUE(test::EnterOwnNetNamespace());
  test::PacketCapture cap;
  ASSERT_TRUE(cap.Start(QStringLiteral("udp port 6454")));
  // A node listening on the wildcard address sees the program's broadcast poll.
  TUdpSocket node;
  {
    Rig r;
    FillScenes(r.dmx());
    ASSERT_TRUE(r.dmx().SetIp(QStringLiteral("127.0.0.1")));
    r.dmx().SetAddress(1 * 256 + 2 * 16 + 3);
    r.dmx().SetUseIt(true);
    r.net.StartArtNet();
    ASSERT_TRUE(r.net.ArtNetActive()) << r.net.ArtNetError().toStdString();
    EXPECT_EQ(r.disp.slot2, QStringLiteral("ArtNet: 127.0.0.1"));
    // 300 packets of the no-measurement scene: the sequence runs 1..255, then from 1 again.
    for (int i = 0; i < 300; ++i) r.net.SendDmx(false);
    // The limit states: the peak in warning with show bits "peak only" gives the warning scene.
    r.meas.running = true;
    r.meas.peak = 1, r.meas.leq = 2;
    r.dmx().SetDMXShowBits(1);
    r.net.SendDmx(false);
    r.dmx().SetDMXShowBits(0);
    r.net.SendDmx(false);  // all channels 0
    r.meas.running = false;
    r.net.SetArtNetSetupMode(254);  // one blackout, then the no-measurement scene again
    r.net.SendDmx(false);
    Spin(100);  // the program reads its own packets (it is the target here)
    // A poll from a controller at 127.0.0.5 is answered to its address and port.
    TDatagram reply;
    ASSERT_TRUE(PollFrom(0x7F000005, reply));
    EXPECT_EQ(TArtNetControl::GetCommand(reply.data), kOpPollReply);
    // Under a German user interface the node report is German.
    const int lang = GetUiLanguage();
    SetUiLanguage(kLangGerman);
    const bool got = PollFrom(0x7F000006, reply);
    SetUiLanguage(lang);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::count_if(r.posts.begin(), r.posts.end(), [](auto p) { return p.first == 512 && p.second == 1; }), 1);
  }  // StopArtNet: one last blackout
  Spin(100);
  cap.Stop();

  const QList<QStringList> dmx =
      cap.Fields(QStringLiteral("artnet.header.opcode == 0x5000"),
                 {QStringLiteral("artnet.header.id"), QStringLiteral("artnet.header.protver"),
                  QStringLiteral("artnet.output.sequence"), QStringLiteral("artnet.output.physical"),
                  QStringLiteral("artnet.output.universe"), QStringLiteral("artnet.output.length"),
                  QStringLiteral("udp.payload")});
  // Ours, then those of the 150 ms timer while the test waited for the poll answer (the no-
  // measurement scene), then the blackout at the stop.
  if (dmx.size() < 305) {
    QStringList seq;
    for (const QStringList& f : dmx) seq << f.value(2);
    ADD_FAILURE() << seq.mid(250).join(' ').toStdString();
  }
  ASSERT_GE(dmx.size(), 300 + 2 + 2 + 1);
  TDMXData scenes;
  FillScenes(scenes);
  for (int i = 0; i < dmx.size(); ++i) {
    const QStringList& f = dmx[i];
    ASSERT_EQ(f.size(), 7);
    EXPECT_EQ(f[0], QStringLiteral("Art-Net"));
    EXPECT_EQ(f[1], QStringLiteral("14"));
    EXPECT_EQ(f[2].toInt(), i % 255 + 1) << i;
    EXPECT_EQ(f[3], QStringLiteral("1"));
    EXPECT_EQ(f[4].toInt(), 291);
    EXPECT_EQ(f[5], QStringLiteral("512"));
    const QByteArray p = Hex(f[6]);
    ASSERT_EQ(p.size(), 530);
    EXPECT_EQ(p.mid(8, 4), QByteArray("\x00\x50\x00\x0e", 4));
    const QByteArray ch = p.mid(18);
    auto scene = [&scenes](int mode) {
      return QByteArray(reinterpret_cast<const char*>(scenes.GetData(mode)->data()), 512);
    };
    const QByteArray zero(512, 0);
    if (i < 300) {
      EXPECT_EQ(ch, scene(4)) << i;
    }
    if (i == 300) {
      EXPECT_EQ(ch, scene(1));
    }
    if (i == 301 || i == 302 || i == dmx.size() - 1) {
      EXPECT_EQ(ch, zero) << i;
    }
    if (i >= 303 && i < dmx.size() - 1) {
      EXPECT_EQ(ch, scene(4));
    }
  }

  const QList<QStringList> polls = cap.Fields(
      QStringLiteral("artnet.header.opcode == 0x2000"),
      {QStringLiteral("ip.dst"), QStringLiteral("artnet.poll.talktome"), QStringLiteral("artnet.poll.diag_priority"),
       QStringLiteral("artnet.header.protver"), QStringLiteral("udp.dstport")});
  ASSERT_GE(polls.size(), 2);  // the program's broadcast and the controller's
  EXPECT_EQ(polls[0], (QStringList{"127.255.255.255", "0x0c", "64", "14", "6454"}));

  const QStringList fields{"ip.dst",
                           "udp.dstport",
                           "artnet.poll_reply.ip_address",
                           "artnet.poll_reply.port_nr",
                           "artnet.poll_reply.versinfo",
                           "artnet.poll_reply.netswitch",
                           "artnet.poll_reply.subswitch",
                           "artnet.poll_reply.ubea_version",
                           "artnet.poll_reply.status",
                           "artnet.poll_reply.short_name",
                           "artnet.poll_reply.long_name",
                           "artnet.poll_reply.node_report",
                           "artnet.poll_reply.num_ports",
                           "artnet.poll_reply.port_types_1",
                           "artnet.poll_reply.good_input_1",
                           "artnet.poll_reply.good_output_1",
                           "artnet.poll_reply.swin_1",
                           "artnet.poll_reply.style",
                           "artnet.poll_reply.bind_ip_address",
                           "artnet.poll_reply.bind_index",
                           "artnet.poll_reply.status2",
                           "udp.payload"};
  const QList<QStringList> replies =
      cap.Fields(QStringLiteral("artnet.header.opcode == 0x2100 && ip.dst == 127.0.0.5"), fields);
  ASSERT_EQ(replies.size(), 1);
  const QList<QStringList> german = cap.Fields(QStringLiteral("artnet.header.opcode == 0x2100 && ip.dst == 127.0.0.6"),
                                               {QStringLiteral("artnet.poll_reply.node_report")});
  ASSERT_EQ(german.size(), 1);
  EXPECT_EQ(german[0].value(0), QStringLiteral("#0001 [0001] Alles klar beim Vexlo"));
  const QStringList& f = replies[0];
  ASSERT_EQ(f.size(), fields.size());
  EXPECT_EQ(f[0], QStringLiteral("127.0.0.5"));
  EXPECT_EQ(f[2], QStringLiteral("127.0.0.1"));
  EXPECT_EQ(f[3].toInt(0, 0), 0x1936);
  EXPECT_EQ(f[4].toInt(0, 0), 0x1950);
  // The port address the ArtDmx packets carry: net 1, sub-net 2, universe 3.
  EXPECT_EQ(f[5].toInt(0, 0), 1);
  EXPECT_EQ(f[6].toInt(0, 0), 2);
  EXPECT_EQ(f[7].toInt(0, 0), 0);
  EXPECT_EQ(f[8].toInt(0, 0), 0xC8);
  EXPECT_EQ(f[9], QStringLiteral("Vexlo 25 96"));
  EXPECT_EQ(f[10], QStringLiteral("Vexlo 25 96     "));
  EXPECT_EQ(f[11], QStringLiteral("#0001 [0000] All clear at Vexlo"));
  EXPECT_EQ(f[12].toInt(0, 0), 1);
  EXPECT_EQ(f[13].toInt(0, 0), 0x40);
  EXPECT_EQ(f[14].toInt(0, 0), 0x80);  // data received; the input is not disabled while it sends
  EXPECT_EQ(f[15].toInt(0, 0), 0);
  EXPECT_EQ(f[16].toInt(0, 0), 3);
  EXPECT_EQ(f[17].toInt(0, 0), 1);
  EXPECT_EQ(f[18], QStringLiteral("127.0.0.1"));
  EXPECT_EQ(f[19].toInt(0, 0), 0);
  EXPECT_EQ(f[20].toInt(0, 0), 0x08);
  const QByteArray p = Hex(f[21]);
  ASSERT_EQ(p.size(), 239);
  // The tail tshark 4.0 shows as filler, by offset.
  QByteArray tail(26, 0);
  tail[0] = char(0xC0);
  tail[224 - 213] = 0x08, tail[225 - 213] = 0x15, tail[227 - 213] = 32;
  EXPECT_EQ(p.mid(213, 26).toHex(), tail.toHex());
  EXPECT_EQ(p.mid(178, 4).toHex(), QByteArray("80080808"));
}

// Polls from one sender within the answer delay get one answer; two senders get one each.
TEST(MainNetworkArtNet, PollAnswersPerSender) {
  ASSERT_TRUE(test::EnterOwnNetNamespace());
  Rig r;
  ASSERT_TRUE(r.dmx().SetIp(QStringLiteral("127.0.0.9")));
  r.dmx().SetUseIt(true);
  r.net.StartArtNet();
  ASSERT_TRUE(r.net.ArtNetActive());
  TUdpSocket a, b;
  ASSERT_TRUE(a.Bind(0x7F000005, 0).isEmpty());
  ASSERT_TRUE(b.Bind(0x7F000006, 0).isEmpty());
  auto count = [](TUdpSocket& s) {
    int n = 0;
    TDatagram d;
    while (s.Receive(d)) n += TArtNetControl::GetCommand(d.data) == kOpPollReply ? 1 : 0;
    return n;
  };
  // Not Art-Net: no answer.
  QByteArray fake = TArtNetControl::GetPoll();
  fake[3] = 'x';
  a.SendTo(kLo, kArtNetPort, fake);
  // Two polls within the answer delay: the delay is drawn from 50..850 ms, so only polls that
  // arrive together are sure to fall within it.
  a.SendTo(kLo, kArtNetPort, TArtNetControl::GetPoll());
  a.SendTo(kLo, kArtNetPort, TArtNetControl::GetPoll());
  Spin(1200);
  EXPECT_EQ(count(a), 1);
  a.SendTo(kLo, kArtNetPort, TArtNetControl::GetPoll());
  b.SendTo(kLo, kArtNetPort, TArtNetControl::GetPoll());
  Spin(1200);
  EXPECT_EQ(count(a), 1);
  EXPECT_EQ(count(b), 1);
}

// Port 6454 taken by another program's exclusive socket: the reason shows in status slot 2, the
// output stays switched on and binds at a later tick once the port is free.
TEST(MainNetworkArtNet, TakenPortShownAndRetried) {
  ASSERT_TRUE(test::EnterOwnNetNamespace());
  const int blocker = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(kLo);
  sa.sin_port = htons(kArtNetPort);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);  // no address reuse
  Rig r;
  ASSERT_TRUE(r.dmx().SetIp(QStringLiteral("127.0.0.9")));
  EXPECT_FALSE(r.dmx().SetIp(QStringLiteral("127.0.0.300")));
  EXPECT_FALSE(r.dmx().SetIp(QStringLiteral("node.local")));
  EXPECT_EQ(r.dmx().GetIp(), QStringLiteral("127.0.0.9"));
  r.dmx().SetUseIt(true);
  r.net.StartArtNet();
  EXPECT_FALSE(r.net.ArtNetActive());
  EXPECT_TRUE(r.disp.slot2.startsWith(QStringLiteral("ArtNet: bind 127.0.0.1:6454"))) << r.disp.slot2.toStdString();
  Spin(400);
  EXPECT_TRUE(r.dmx().GetUseIt());
  ::close(blocker);
  Spin(400);
  EXPECT_TRUE(r.net.ArtNetActive());
  EXPECT_EQ(r.disp.slot2, QStringLiteral("ArtNet: 127.0.0.9"));
  r.net.StopArtNet();
  EXPECT_EQ(r.disp.slot2, QStringLiteral("---"));
}

// olad receives the scenes the program sends (read back through OLA's recorder) and answers the
// program's poll with its ArtPollReply, which the discovery lists.
TEST(MainNetworkArtNet, OlaNodeReceivesScenesAndIsDiscovered) {
  ASSERT_TRUE(test::EnterOwnNetNamespace());
  QString why;
  ASSERT_TRUE(test::OlaNode::MakeInterfaces(&why)) << why.toStdString();
  test::OlaNode ola;
  ASSERT_TRUE(ola.Start()) << ola.Log().toStdString();
  ASSERT_TRUE(ola.PatchInput(1));
  test::OlaRecorder rec;
  ASSERT_TRUE(rec.Start(1));

  TDMXData scenes;
  FillScenes(scenes);
  auto scene = [&scenes](int mode) {
    return QByteArray(reinterpret_cast<const char*>(scenes.GetData(mode)->data()), 512);
  };
  const QByteArray zero(512, 0);
  {
    Rig r;
    FillScenes(r.dmx());
    r.net.SetLoopbackBindAddress(test::OlaNode::kProgramBind);
    ASSERT_TRUE(r.dmx().SetIp(QStringLiteral("127.0.0.1")));
    r.dmx().SetAddress(1);  // net 0, sub-net 0, universe 1
    r.dmx().SetUseIt(true);
    r.net.StartArtNet();  // also polls
    ASSERT_TRUE(r.net.ArtNetActive()) << r.net.ArtNetError().toStdString();

    // The node's answer to the start's poll: its four ports, bidirectional in OLA.
    auto found = [&r](int adr) {
      const TArtNetControl* c = r.net.ArtNetControl();
      return c && c->GetIdByAdr(adr) >= 0;
    };
    QElapsedTimer t;
    t.start();
    while (!found(1) && t.elapsed() < 5000) {
      Spin(100);
      if (t.elapsed() > 1000 && t.elapsed() % 1000 < 100) r.net.SendArtPoll();
    }
    ASSERT_TRUE(found(1));
    const TArtNetControl& c = *r.net.ArtNetControl();
    const TArtDevice& node = c.ArtDevices[static_cast<std::size_t>(c.GetIdByAdr(1))];
    EXPECT_EQ(node.Ip, QString::fromLatin1(test::OlaNode::kNodeIp));
    EXPECT_EQ(node.Name, QStringLiteral("OLA - ArtNet node"));
    EXPECT_EQ(node.ShortName, QStringLiteral("OLA - ArtNet node"));

    Spin(700);  // no measurement: the idle scene at every tick
    r.meas.running = true;
    r.meas.peak = 1;
    r.dmx().SetDMXShowBits(1);  // the peak's warning: the warning scene
    Spin(700);
    r.dmx().SetDMXShowBits(0);  // nothing shown: all channels 0
    Spin(700);
    r.meas.running = false;
    Spin(700);
    r.net.SetArtNetSetupMode(254);  // one blackout, then the idle scene again
    Spin(700);
  }  // the stop: one blackout
  Spin(300);
  const QList<QByteArray> frames = rec.Stop();

  // Runs of equal frames, as OLA received them.
  QList<QByteArray> runs;
  QList<int> lengths;
  for (const QByteArray& f : frames) {
    if (!runs.isEmpty() && runs.last() == f) {
      ++lengths.last();
    } else {
      runs << f;
      lengths << 1;
    }
  }
  auto name = [&](const QByteArray& f) {
    for (int m : {0, 1, 2, 4})
      if (f == scene(m)) return std::to_string(m);
    return std::string(f == zero ? "zero" : "other");
  };
  std::string seen;
  for (int i = 0; i < runs.size(); ++i) seen += name(runs[i]) + "x" + std::to_string(lengths[i]) + " ";
  ASSERT_EQ(runs.size(), 7) << seen;
  EXPECT_EQ(runs[0], scene(4)) << seen;
  EXPECT_GE(lengths[0], 4) << seen;  // 150 ms apart
  EXPECT_EQ(runs[1], scene(1)) << seen;
  EXPECT_EQ(runs[2], zero) << seen;
  EXPECT_EQ(runs[3], scene(4)) << seen;
  EXPECT_EQ(runs[4], zero) << seen;
  EXPECT_EQ(lengths[4], 1) << seen;
  EXPECT_EQ(runs[5], scene(4)) << seen;
  EXPECT_EQ(runs[6], zero) << seen;
  EXPECT_EQ(lengths[6], 1) << seen;
}

// olad with its Art-Net port on net 3, sub-net 1, patched to universe 5, receives the scene the
// program sends to port address 3:1:5, from the first packet on without a blackout between,
// and the blackout at the stop last.
TEST(MainNetworkArtNet, OlaNodeOnNetThreeReceivesTheAddressedScene) {
  ASSERT_TRUE(test::EnterOwnNetNamespace());
  QString why;
  ASSERT_TRUE(test::OlaNode::MakeInterfaces(&why)) << why.toStdString();
  test::OlaNode ola(3, 1);
  ASSERT_TRUE(ola.Start()) << ola.Log().toStdString();
  ASSERT_TRUE(ola.PatchInput(5));
  test::OlaRecorder rec;
  ASSERT_TRUE(rec.Start(5));
  TDMXData scenes;
  FillScenes(scenes);
  const QByteArray idle(reinterpret_cast<const char*>(scenes.GetData(4)->data()), 512);
  {
    Rig r;
    FillScenes(r.dmx());
    r.net.SetLoopbackBindAddress(test::OlaNode::kProgramBind);
    ASSERT_TRUE(r.dmx().SetIp(QStringLiteral("127.0.0.1")));
    r.dmx().SetAddress(3 * 256 + 1 * 16 + 5);
    r.dmx().SetUseIt(true);
    r.net.StartArtNet();
    ASSERT_TRUE(r.net.ArtNetActive()) << r.net.ArtNetError().toStdString();
    Spin(1200);
  }  // the stop: one blackout
  Spin(300);
  const QList<QByteArray> frames = rec.Stop();
  QString order;
  for (const QByteArray& f : frames)
    order += f == idle ? QLatin1Char('S') : f == QByteArray(512, 0) ? QLatin1Char('0') : QLatin1Char('?');
  static const QRegularExpression sceneThenBlack(QStringLiteral("^S{4,}0$"));
  EXPECT_TRUE(sceneThenBlack.match(order).hasMatch()) << order.toStdString();
}

// A universe above 15 in the store (the packets hold 4 bits) is not folded into another
// universe: nothing goes out and the status line says why, until the universe is corrected.
TEST(MainNetworkArtNet, StoredUniverseAboveFifteenSendsNothingUntilCorrected) {
  ASSERT_TRUE(test::EnterOwnNetNamespace());
  test::TempRegistry reg;
  test::PacketCapture cap;
  ASSERT_TRUE(cap.Start(QStringLiteral("udp port 6454")));
  {
    Rig r;
    {
      TRegistry store;
      ASSERT_TRUE(store.OpenKey(QStringLiteral("Software\\Ravo Soft\\Vexlo2026"), true));
      store.WriteInteger(QStringLiteral("DMX_UNI"), 20);
      store.WriteString(QStringLiteral("DMX_IP"), QStringLiteral("127.0.0.1"));
      store.WriteBool(QStringLiteral("DMX_USE"), true);
      r.net.LoadDmxFromReg(store);
    }
    r.net.StartArtNet();
    ASSERT_TRUE(r.net.ArtNetActive());
    for (int i = 0; i < 5; ++i) r.net.SendDmx(false);
    Spin(400);  // the output's own ticks too
    EXPECT_EQ(r.disp.slot2, QStringLiteral("ArtNet: Universe 20 > 15"));
    // Nothing goes out: a controller's poll hears of a disabled input.
    TDatagram reply;
    ASSERT_TRUE(PollFrom(0x7F000005, reply));
    ASSERT_EQ(TArtNetControl::GetCommand(reply.data), kOpPollReply);
    ASSERT_EQ(reply.data.size(), kArtPollReplySize);
    EXPECT_EQ(static_cast<unsigned char>(reply.data[178]), 0x08);
    r.dmx().SetUniverse(4);
    r.net.SendDmx(false);
    EXPECT_EQ(r.disp.slot2, QStringLiteral("ArtNet: 127.0.0.1"));
    r.net.StopArtNet();
  }
  Spin(100);
  cap.Stop();
  const QList<QStringList> dmx =
      cap.Fields(QStringLiteral("artnet.header.opcode == 0x5000"), {QStringLiteral("artnet.output.universe")});
  ASSERT_GE(dmx.size(), 2);  // the corrected one and the blackout at the stop
  for (const QStringList& f : dmx) EXPECT_EQ(f.value(0), QStringLiteral("4"));
}

}  // namespace
}  // namespace vx
