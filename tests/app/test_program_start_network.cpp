// The running program's network outputs, inside a network namespace of the test's own: with the
// Art-Net output switched on in the stored settings it sends the no-measurement scene to the
// stored node every 150 ms from its start, polls for nodes on the loopback broadcast address
// and ends with a blackout; the packets are captured on lo and decoded by tshark. The time
// server of the settings (chronyd, its clock 2 s ahead) is asked without holding the start.
// olad, a real Art-Net node, receives the running program's scene.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QThread>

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
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_READY"), 30000).isNull()) << p.Lines().join('\n').toStdString();
  QThread::msleep(1500);
  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(15000));
  EXPECT_EQ(p.ExitCode(), 0);
}

TEST(ProgramNetwork, ArtNetOutputFromTheStoredSettings) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  vx::test::ChronyServer chrony;
  ASSERT_TRUE(chrony.Start(11123, QStringLiteral("+2s"))) << chrony.Log().toStdString();
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  UserHome home;
  QByteArray scene(512, 0);
  for (int i = 0; i < 512; ++i) scene[i] = static_cast<char>((i * 13 + 5) & 255);
  home.Write([&](vx::TRegistry& r) {
    r.WriteBool(QStringLiteral("DMX_USE"), true);
    r.WriteString(QStringLiteral("DMX_IP"), QStringLiteral("127.0.0.1"));
    r.WriteInteger(QStringLiteral("DMX_UNI"), 5);
    r.WriteInteger(QStringLiteral("DMX_SUBNODE"), 1);
    r.WriteBinaryData(QStringLiteral("DMX No Measurement"), scene);
    r.WriteString(QStringLiteral("tsHost"), chrony.HostPort());
    r.WriteBool(QStringLiteral("SyncWebTime"), true);
  });
  vx::test::PacketCapture cap;
  ASSERT_TRUE(cap.Start(QStringLiteral("udp port 6454")));
  QProcessEnvironment env = home.Env(x.Display(), QStringLiteral("C"), QString());
  env.insert(QStringLiteral("VEXLO_LOOPBACK_ONLY"), QStringLiteral("1"));
  RunForASecondAndAHalf(env);
  if (::testing::Test::HasFatalFailure()) return;
  cap.Stop();

  const QList<QStringList> dmx = cap.Fields(QStringLiteral("artnet.header.opcode == 0x5000"),
                                            {QStringLiteral("ip.dst"), QStringLiteral("artnet.output.sequence"),
                                             QStringLiteral("artnet.output.universe"), QStringLiteral("udp.payload")});
  ASSERT_GE(dmx.size(), 6) << "150 ms packets for 1.5 s";
  // The no-measurement scene; blackouts only once after the start (the start-up's one
  // blackout) and at the end (the close and the destruction each send one).
  int scenes = 0, blackouts = 0;
  for (int i = 0; i < dmx.size(); ++i) {
    const QStringList& f = dmx[i];
    ASSERT_EQ(f.size(), 4);
    EXPECT_EQ(f[0], QStringLiteral("127.0.0.1"));
    EXPECT_EQ(f[1].toInt(), i % 255 + 1);
    EXPECT_EQ(f[2].toInt(), 1 * 16 + 5);
    const QByteArray ch = QByteArray::fromHex(f[3].toLatin1()).mid(18);
    if (ch == scene)
      ++scenes;
    else if (ch == QByteArray(512, 0))
      ++blackouts;
    else
      ADD_FAILURE() << "packet " << i << " carries neither the scene nor a blackout";
  }
  EXPECT_GE(scenes, 5);
  EXPECT_LE(blackouts, 3);
  EXPECT_EQ(QByteArray::fromHex(dmx.back()[3].toLatin1()).mid(18), QByteArray(512, 0)) << "the blackout at the end";
  const QList<QStringList> polls =
      cap.Fields(QStringLiteral("artnet.header.opcode == 0x2000"), {QStringLiteral("ip.dst")});
  ASSERT_GE(polls.size(), 1);
  EXPECT_EQ(polls[0][0], QStringLiteral("127.255.255.255"));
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

}  // namespace
