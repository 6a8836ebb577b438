// The running program's network outputs, inside a network namespace of the test's own: with the
// Art-Net output switched on in the stored settings it sends the no-measurement scene to the
// stored node every 150 ms from its start, polls for nodes on the loopback broadcast address
// and ends with a blackout; the packets are captured on lo and decoded by tshark. The time
// server of the settings (chronyd, its clock 2 s ahead) is asked without holding the start.
// olad, a real Art-Net node, receives the running program's scene. The start-up's clock
// comparison runs beside the main window: a time server that never answers does not hold it.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include "platform/uRegistry.h"
#include "support/ChronyServer.h"
#include "support/NetNamespace.h"
#include "support/OlaNode.h"
#include "support/PacketCapture.h"
#include "support/ProgramRun.h"

namespace {

using vxtest::AnswerCalibrationNotice;
using vxtest::Program;
using vxtest::UserHome;
using vxtest::XServer;

// Starts the program, lets it run 1.5 s after it is ready and ends it with SIGTERM.
void RunForASecondAndAHalf(const QProcessEnvironment& env) {
  Program p(env);
  ASSERT_TRUE(AnswerCalibrationNotice(p)) << p.Lines().join('\n').toStdString();
  ASSERT_TRUE(vxtest::Ready(p));
  QThread::msleep(1500);
  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(15000));
  EXPECT_EQ(p.ExitCode(), 0);
}

// A socket that takes the ArtDmx packets sent to its address, read without waiting.
class DmxReceiver {
 public:
  explicit DmxReceiver(std::uint32_t address) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(6454);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~DmxReceiver() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Bound() const { return bound_; }
  // The channel values of every ArtDmx packet that has arrived so far.
  QList<QByteArray> Take() {
    QList<QByteArray> out;
    char buf[1024];
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n < 0) break;
      if (n == 530 && buf[9] == 0x50) out << QByteArray(buf + 18, 512);
    }
    return out;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

// The stored addressing (net 3, sub-net 1, universe 5) on every ArtDmx packet and in the answer
// to a controller's poll, whose one input port reports data while the scene goes out and whose
// node report follows the program's language. The scene goes out from the start without a
// blackout between its packets. Closing through the window: the blackout is out by the time the
// close request has been granted (before the shut-down's work), it is the last packet, and it
// goes out once.
TEST(ProgramNetwork, ArtNetOutputFromTheStoredSettings) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  ASSERT_EQ(vx::test::RunTool(QStringLiteral("ip"), {"addr", "add", "127.0.0.3/8", "dev", "lo"}), 0);
  vx::test::ChronyServer chrony;
  ASSERT_TRUE(chrony.Start(11123, QStringLiteral("+2s"))) << chrony.Log().toStdString();
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  UserHome home;
  QByteArray scene(512, 0);
  for (int i = 0; i < 512; ++i) scene[i] = static_cast<char>((i * 13 + 5) & 255);
  const QByteArray black(512, 0);
  home.Write([&](vx::TRegistry& r) {
    r.WriteBool(QStringLiteral("DMX_USE"), true);
    r.WriteString(QStringLiteral("DMX_IP"), QStringLiteral("127.0.0.3"));
    r.WriteInteger(QStringLiteral("DMX_NODE"), 3);
    r.WriteInteger(QStringLiteral("DMX_SUBNODE"), 1);
    r.WriteInteger(QStringLiteral("DMX_UNI"), 5);
    r.WriteBinaryData(QStringLiteral("DMX No Measurement"), scene);
    r.WriteString(QStringLiteral("tsHost"), chrony.HostPort());
    r.WriteBool(QStringLiteral("SyncWebTime"), true);
  });
  DmxReceiver node(0x7F000003);
  ASSERT_TRUE(node.Bound());
  vx::test::PacketCapture cap;
  ASSERT_TRUE(cap.Start(QStringLiteral("udp port 6454")));
  QProcessEnvironment env = home.Env(x.Display(), QStringLiteral("C"), QString());
  env.insert(QStringLiteral("VEXLO_LOOPBACK_ONLY"), QStringLiteral("1"));
  QList<QByteArray> untilGranted, afterwards;
  {
    Program p(env);
    ASSERT_TRUE(AnswerCalibrationNotice(p)) << p.Lines().join('\n').toStdString();
    ASSERT_TRUE(vxtest::Ready(p));
    // A controller at 127.0.0.5 polls; the program answers within its random delay.
    const int ctl = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(ctl, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000005);
    ASSERT_EQ(::bind(ctl, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(6454);
    const QByteArray poll = QByteArray("Art-Net\0\x00\x20\x00\x0e\x0c\x40", 14);
    ASSERT_EQ(::sendto(ctl, poll.constData(), static_cast<size_t>(poll.size()), 0, reinterpret_cast<sockaddr*>(&to),
                       sizeof to),
              poll.size());
    QThread::msleep(1500);
    ::close(ctl);
    // Closed as a person closes it: the close request and "Exit" in its question.
    p.Send(QStringLiteral("close"));
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 10000).isNull());
    p.Send(QStringLiteral("click btnRight"));
    ASSERT_EQ(p.WaitFor(QStringLiteral("VEXLO_CLOSED"), 10000), QStringLiteral("1"));
    untilGranted = node.Take();
    ASSERT_TRUE(p.Ended(15000));
    EXPECT_EQ(p.ExitCode(), 0);
    afterwards = node.Take();
  }
  cap.Stop();
  ASSERT_GE(untilGranted.size(), 6) << "150 ms packets for 1.5 s";
  EXPECT_EQ(untilGranted.back(), black) << "the blackout goes out when the close is granted";
  for (qsizetype i = 0; i + 1 < untilGranted.size(); ++i) EXPECT_EQ(untilGranted[i], scene) << i;
  EXPECT_TRUE(afterwards.isEmpty()) << afterwards.size() << " packets after the blackout";

  const QList<QStringList> dmx = cap.Fields(QStringLiteral("artnet.header.opcode == 0x5000"),
                                            {QStringLiteral("ip.dst"), QStringLiteral("artnet.output.sequence"),
                                             QStringLiteral("artnet.output.universe"), QStringLiteral("udp.payload")});
  ASSERT_EQ(dmx.size(), untilGranted.size() + afterwards.size());
  for (int i = 0; i < dmx.size(); ++i) {
    const QStringList& f = dmx[i];
    ASSERT_EQ(f.size(), 4);
    EXPECT_EQ(f[0], QStringLiteral("127.0.0.3"));
    EXPECT_EQ(f[1].toInt(), i % 255 + 1);
    EXPECT_EQ(f[2].toInt(), 3 * 256 + 1 * 16 + 5) << "net 3, sub-net 1, universe 5";
  }
  const QList<QStringList> polls =
      cap.Fields(QStringLiteral("artnet.header.opcode == 0x2000"), {QStringLiteral("ip.dst")});
  ASSERT_GE(polls.size(), 1);
  EXPECT_EQ(polls[0][0], QStringLiteral("127.255.255.255"));

  // tshark's reading of the answer: the port address of the scenes, the input port's data bit
  // and not its disabled bit (four values: the ports that do not exist are disabled), English.
  const QList<QStringList> replies = cap.Fields(
      QStringLiteral("artnet.header.opcode == 0x2100 && ip.dst == 127.0.0.5"),
      {QStringLiteral("artnet.poll_reply.netswitch"), QStringLiteral("artnet.poll_reply.subswitch"),
       QStringLiteral("artnet.poll_reply.swin_1"), QStringLiteral("artnet.poll_reply.swin_1_universe"),
       QStringLiteral("artnet.poll_reply.good_input_1"), QStringLiteral("artnet.poll_reply.good_input_disabled"),
       QStringLiteral("artnet.poll_reply.good_input_data"), QStringLiteral("artnet.poll_reply.node_report")});
  ASSERT_EQ(replies.size(), 1);
  const QStringList& r = replies[0];
  ASSERT_EQ(r.size(), 8);
  EXPECT_EQ(r[0].toInt(nullptr, 0), 3);
  EXPECT_EQ(r[1].toInt(nullptr, 0), 1);
  EXPECT_EQ(r[2].toInt(nullptr, 0), 5);
  EXPECT_EQ(r[3].toInt(nullptr, 0), 3 * 256 + 1 * 16 + 5);
  EXPECT_EQ(r[4].toInt(nullptr, 0), 0x80);
  EXPECT_EQ(r[5], QStringLiteral("0x00,0x01,0x01,0x01"));
  EXPECT_EQ(r[6], QStringLiteral("0x01,0x00,0x00,0x00"));
  EXPECT_EQ(r[7], QStringLiteral("#0001 [0000] All clear at Vexlo"));
}

// olad as the stored node (at 127.0.0.3, which its wildcard socket receives while the program
// holds 127.0.0.1): OLA's universe shows the no-measurement scene from the start and the
// blackout at the end.
TEST(ProgramNetwork, OlaNodeReceivesTheScene) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  QString why;
  ASSERT_TRUE(vx::test::OlaNode::MakeInterfaces(&why, QStringLiteral("127.0.0.1"))) << why.toStdString();
  vx::test::OlaNode ola;
  ASSERT_TRUE(ola.Start()) << ola.Log().toStdString();
  ASSERT_TRUE(ola.PatchInput(2));
  vx::test::OlaRecorder rec;
  ASSERT_TRUE(rec.Start(2));
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  UserHome home;
  QByteArray scene(512, 0);
  for (int i = 0; i < 512; ++i) scene[i] = static_cast<char>((i * 11 + 3) & 255);
  home.Write([&](vx::TRegistry& r) {
    r.WriteBool(QStringLiteral("DMX_USE"), true);
    r.WriteString(QStringLiteral("DMX_IP"), QStringLiteral("127.0.0.3"));
    r.WriteInteger(QStringLiteral("DMX_UNI"), 2);
    r.WriteInteger(QStringLiteral("DMX_SUBNODE"), 0);
    r.WriteBinaryData(QStringLiteral("DMX No Measurement"), scene);
  });
  QProcessEnvironment env = home.Env(x.Display(), QStringLiteral("C"), QString());
  env.insert(QStringLiteral("VEXLO_LOOPBACK_ONLY"), QStringLiteral("1"));
  RunForASecondAndAHalf(env);
  if (::testing::Test::HasFatalFailure()) return;
  QThread::msleep(300);
  const QList<QByteArray> frames = rec.Stop();
  ASSERT_GE(frames.size(), 6) << "150 ms packets for 1.5 s";
  int scenes = 0;
  for (int i = 0; i < frames.size(); ++i) {
    if (frames[i] == scene)
      ++scenes;
    else if (frames[i] != QByteArray(512, 0))
      ADD_FAILURE() << "frame " << i << " is neither the scene nor a blackout";
  }
  EXPECT_GE(scenes, 5);
  EXPECT_EQ(frames.back(), QByteArray(512, 0)) << "the blackout at the end";
}

// The comparison of the clock with the time server at start-up, told after the main window is
// up: a server that never answers (a socket that takes the request and stays silent) holds
// neither the window nor the calibration notice of the start, and is reported as not available
// once the query's time-out has passed; chronyd 7 s ahead is reported rounded and with the clock
// that is ahead.
TEST(ProgramNetwork, TheStartUpClockComparisonRunsBesideTheWindow) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  socklen_t len = sizeof sa;
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&sa), &len), 0);
  const QString silentHost = QStringLiteral("127.0.0.1:%1").arg(ntohs(sa.sin_port));
  vx::test::ChronyServer chrony;
  ASSERT_TRUE(chrony.Start(11123, QStringLiteral("+7s"))) << chrony.Log().toStdString();
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  struct Case {
    QString host, lang, expected;
  };
  const Case cases[] = {
      {silentHost, QStringLiteral("C"), QStringLiteral("Time server %1 not available").arg(silentHost)},
      {chrony.HostPort(), QStringLiteral("C"),
       QStringLiteral("Web time (%1) is 7 seconds ahead of the PC time").arg(chrony.HostPort())},
      {chrony.HostPort(), QStringLiteral("de_DE.UTF-8"),
       QStringLiteral("Die Webzeit (%1) geht 7 Sekunden gegenüber der PC-Zeit vor").arg(chrony.HostPort())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    UserHome home;
    home.Write([&](vx::TRegistry& r) {
      r.WriteString(QStringLiteral("tsHost"), c.host);
      r.WriteBool(QStringLiteral("tsUse"), true);
      r.WriteBool(QStringLiteral("tsStartUp"), true);
      r.WriteBool(QStringLiteral("SyncWebTime"), false);
    });
    QProcessEnvironment env = home.Env(x.Display(), c.lang, QString());
    env.insert(QStringLiteral("VEXLO_LOOPBACK_ONLY"), QStringLiteral("1"));
    Program p(env);
    // The start's own notice comes first (the old start asked the server before it), then the
    // window, then the comparison's message.
    ASSERT_TRUE(AnswerCalibrationNotice(p)) << p.Lines().join('\n').toStdString();
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_FIRST_FRAME"), 30000).isNull()) << p.Lines().join('\n').toStdString();
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 30000).isNull())
        << p.Lines().join('\n').toStdString();
    const QStringList& lines = p.Lines();
    EXPECT_LT(lines.indexOf(QRegularExpression(QStringLiteral("VEXLO_FIRST_FRAME.*"))),
              lines.lastIndexOf(QRegularExpression(QStringLiteral("VEXLO_MODAL_OPEN TTMessage.*"))));
    const QString text = vxtest::FrontDialog(p);
    EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
    p.Send(QStringLiteral("click btnRight"));
    p.Signal(SIGTERM);
    ASSERT_TRUE(p.Ended(15000));
    EXPECT_EQ(p.ExitCode(), 0);
  }
  ::close(silent);
}

}  // namespace
