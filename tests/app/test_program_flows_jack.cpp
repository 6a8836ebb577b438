// The real program measuring through a JACK server of the test's own: a change of the server's
// buffer size, a source with a latency of its own joining the input, the input's connection
// removed from outside, and a server that is killed and started again during the measurement
// leave their events in the measurement, and the input runs again after each; the measurement
// goes on.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <cstdlib>
#include <string>

#include "support/AudioServers.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Program;

// The audio state and the measurement's events: "input=<0|1> mode=<m> events=<n>", then the events.
struct Audio {
  int input = -1, mode = -1;
  QStringList events;
};

Audio ReadAudio(Program& p) {
  p.Send(QStringLiteral("audio"));
  const QString l = p.WaitFor(QStringLiteral("VEXLO_AUDIO "), 5000);
  Audio a;
  a.input = vxtest::Field(l, QStringLiteral("input")).toInt();
  a.mode = vxtest::Field(l, QStringLiteral("mode")).toInt();
  const int n = vxtest::Field(l, QStringLiteral("events")).toInt();
  for (int i = 0; i < n; ++i) a.events << p.WaitFor(QStringLiteral("VEXLO_EVENT "), 5000);
  return a;
}

// Asks until the input runs and an event contains text; the last answer.
Audio RunningWithEvent(Program& p, const QString& text, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  Audio a;
  do {
    a = ReadAudio(p);
    if (a.input == 1 && a.events.filter(text).size() > 0) return a;
    QThread::msleep(200);
  } while (t.elapsed() < ms);
  return a;
}

TEST(ProgramJack, BufferSizeChangeAndKilledServerLeaveEventsAndTheInputRunsAgain) {
  const vxtest::OwnJack jack("prog");
  ASSERT_TRUE(jack.Start());
  vxtest::XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  vxtest::QuietRoom room;
  vxtest::UserHome home;
  vxtest::PrepareUser(home, home.dir.filePath(QStringLiteral("out")));
  const QString server = QString::fromStdString(jack.name);
  home.Write([&](vx::TRegistry& r) {
    r.WriteInteger(QStringLiteral("IOMode"), 1);
    r.WriteString(QStringLiteral("ASIODeviceName"), server);
    r.WriteString(QStringLiteral("ASIOGuid"), server);
    r.WriteInteger(QStringLiteral("AsioInputID"), 0);
    r.WriteInteger(QStringLiteral("ASIOOutputID"), 0);
    // The calibration belongs to this server's first input.
    r.WriteInteger(QStringLiteral("KalIOMode"), 1);
    r.WriteString(QStringLiteral("KalAsioIn"), server + QStringLiteral(":0"));
    r.WriteString(QStringLiteral("KalAsioGuid"), server);
    r.WriteBool(QStringLiteral("arar"), true);  // "report all" of the driver's reset requests
  });
  Program p(vxtest::RoomEnv(home, x, room));
  ASSERT_TRUE(vxtest::Ready(p));
  Audio a = ReadAudio(p);
  ASSERT_EQ(a.input, 1) << p.Lines().join('\n').toStdString();
  ASSERT_EQ(a.mode, 1);
  vxtest::StartFromMenu(p);

  // The server's buffer size changes: the program restarts its input with the new size.
  const std::string bufsize = "JACK_DEFAULT_SERVER='" + jack.name + "' jack_bufsize 512 >/dev/null 2>&1";
  ASSERT_EQ(std::system(bufsize.c_str()), 0);
  a = RunningWithEvent(p, QStringLiteral("JACK Reset by Server 4"));
  EXPECT_EQ(a.input, 1) << a.events.join(QStringLiteral(" / ")).toStdString();
  EXPECT_EQ(a.events.filter(QStringLiteral("JACK Reset by Server 4")).size(), 1)
      << a.events.join(QStringLiteral(" / ")).toStdString();

  // A source whose latency is far above the capture port's joins the program's input: the input
  // starts anew (its new client has only its own connections).
  {
    vxtest::JackLatentSource latent(jack.name, 16384);
    ASSERT_TRUE(latent.ok());
    const std::string in = latent.FirstPort(":in_1$", JackPortIsInput);
    ASSERT_FALSE(in.empty());
    ASSERT_TRUE(latent.ConnectTo(QString::fromStdString(in)));
    a = RunningWithEvent(p, QStringLiteral("JACK Reset by Server 6"));
    EXPECT_EQ(a.input, 1) << a.events.join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(a.events.filter(QStringLiteral("JACK Reset by Server 6")).size(), 1)
        << a.events.join(QStringLiteral(" / ")).toStdString();

    // The connection of the chosen channel is removed by another client: a reset request, after
    // which the same client connects again; "report all" logs it.
    QThread::msleep(500);
    const std::string again = latent.FirstPort(":in_1$", JackPortIsInput);
    ASSERT_FALSE(again.empty());
    ASSERT_TRUE(latent.Disconnect(latent.FirstCapturePort(), QString::fromStdString(again)));
    a = RunningWithEvent(p, QStringLiteral("JACK Reset Request 3"));
    EXPECT_EQ(a.input, 1) << a.events.join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(a.events.filter(QStringLiteral("JACK Reset Request 3")).size(), 1)
        << a.events.join(QStringLiteral(" / ")).toStdString();
    const std::string check = "JACK_DEFAULT_SERVER='" + jack.name + "' jack_lsp -c '" + again + "' | grep -q capture";
    EXPECT_EQ(std::system(check.c_str()), 0) << "the input is connected again";
  }

  // The server is killed and started again: the input comes back by itself.
  vxtest::KillServer(jack.dir);
  QThread::msleep(1500);
  ASSERT_TRUE(jack.Start());
  a = RunningWithEvent(p, QStringLiteral("JACK Reset by Server 1000"));
  EXPECT_EQ(a.input, 1) << a.events.join(QStringLiteral(" / ")).toStdString();
  EXPECT_EQ(a.mode, 1);
  EXPECT_EQ(vxtest::Field(vxtest::StateWhen(p, true), QStringLiteral("running")), QStringLiteral("yes"));

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}

}  // namespace
