// The real program with a JACK server of the test's own as its input, while that server stops
// answering (held with SIGSTOP): the audio dialog still opens within a few seconds, the program
// survives the server's death afterwards and still ends cleanly; closing the program while the
// server hangs ends the process within a few seconds with its settings stored, and a start made
// meanwhile waits for that end and comes up; a switch to PulseAudio while the server hangs
// measures from the new input, whether the server then goes on or dies.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <cmath>

#include <csignal>
#include <cstdlib>
#include <string>

#include "support/AudioServers.h"
#include "support/CalibratedUser.h"
#include "support/PipeSine.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Program;

// Sends a signal to the test's server.
void SignalServer(const vxtest::OwnJack& jack, const char* sig) {
  const std::string cmd = std::string("kill -") + sig + " $(cat '" + jack.dir + "/pid') 2>/dev/null";
  (void)std::system(cmd.c_str());
}

// Keeps the server going again when the test ends, whichever way it ends (a stopped server would
// not end on the fixture's SIGTERM).
struct ContinueServer {
  const vxtest::OwnJack& jack;
  ~ContinueServer() { SignalServer(jack, "CONT"); }
};

// Answers each message that opens within ms with its right-hand button; the messages' texts.
QStringList AnswerMessages(Program& p, int ms) {
  QStringList texts;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 500).isNull()) continue;
    texts << vxtest::FrontDialog(p);
    p.Send(QStringLiteral("click btnRight"));
  }
  return texts;
}

// A user whose input is the JACK server `server`.
void JackUser(vxtest::UserHome& home, const QString& server) {
  vxtest::PrepareUser(home, home.dir.filePath(QStringLiteral("out")));
  home.Write([&](vx::TRegistry& r) {
    r.WriteInteger(QStringLiteral("IOMode"), 1);
    r.WriteString(QStringLiteral("ASIODeviceName"), server);
    r.WriteString(QStringLiteral("ASIOGuid"), server);
    r.WriteInteger(QStringLiteral("AsioInputID"), 0);
    r.WriteInteger(QStringLiteral("KalIOMode"), 1);
    r.WriteString(QStringLiteral("KalAsioIn"), server + QStringLiteral(":0"));
    r.WriteString(QStringLiteral("KalAsioGuid"), server);
  });
}

// A server of the same name takes over a killed server's entry in JACK's registry (the fixture
// ends it normally), and the killed server's semaphore of our client is removed.
void CleanUpKilledServer(const vxtest::OwnJack& jack) {
  EXPECT_TRUE(jack.Start());
  const std::string sems = "rm -f /dev/shm/jack_sem.*_" + jack.name + "_Vexlo*";
  (void)std::system(sems.c_str());
}

// The program ends on SIGTERM with exit code 0 and leaves its run marker cleared.
void EndsCleanly(Program& p, vxtest::UserHome& home) {
  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(20000)) << p.Lines().join('\n').toStdString();
  EXPECT_EQ(p.ExitCode(), 0) << p.Lines().join('\n').toStdString();
  EXPECT_FALSE(home.ReadIamRunning());
}

bool JackInputRuns(Program& p) {
  p.Send(QStringLiteral("audio"));
  const QString l = p.WaitFor(QStringLiteral("VEXLO_AUDIO "), 5000);
  return vxtest::Field(l, QStringLiteral("input")) == QLatin1String("1") &&
         vxtest::Field(l, QStringLiteral("mode")) == QLatin1String("1");
}

TEST(ProgramJackHang, ServerStoppedAtTheAudioDialogThenKilled) {
  const vxtest::OwnJack jack("hangdlg");
  ASSERT_TRUE(jack.Start());
  const ContinueServer cont{jack};
  vxtest::XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  vxtest::QuietRoom room;
  vxtest::UserHome home;
  JackUser(home, QString::fromStdString(jack.name));
  Program p(vxtest::RoomEnv(home, x, room));
  ASSERT_TRUE(vxtest::Ready(p));
  ASSERT_TRUE(JackInputRuns(p)) << p.Lines().join('\n').toStdString();

  // The server stops answering; Settings > audio I/O stops the input first: after a short wait
  // the input counts as lost and the dialog opens.
  SignalServer(jack, "STOP");
  p.Send(QStringLiteral("menu aSelectSC"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 8000).isNull())
      << "the window waited for the stopped server\n"
      << p.Lines().join('\n').toStdString();
  // The dialog's input is the server that hangs: its start is refused with a message.
  AnswerMessages(p, 6000);

  // The server dies now: nothing of the given-up client may take the program down.
  SignalServer(jack, "KILL");
  AnswerMessages(p, 3000);
  p.Send(QStringLiteral("audio"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_AUDIO "), 10000).isNull()) << p.Lines().join('\n').toStdString();

  EndsCleanly(p, home);
  CleanUpKilledServer(jack);
}

TEST(ProgramJackHang, ClosingWhileTheServerIsStoppedEndsTheProgram) {
  const vxtest::OwnJack jack("hangclose");
  ASSERT_TRUE(jack.Start());
  const ContinueServer cont{jack};
  vxtest::XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  vxtest::QuietRoom room;
  vxtest::UserHome home;
  JackUser(home, QString::fromStdString(jack.name));
  Program p(vxtest::RoomEnv(home, x, room));
  ASSERT_TRUE(vxtest::Ready(p));
  ASSERT_TRUE(JackInputRuns(p)) << p.Lines().join('\n').toStdString();

  SignalServer(jack, "STOP");
  // A person closes the program and confirms, and starts it again at once.
  p.Send(QStringLiteral("close"));
  if (vxtest::DialogOpens(p, 5000) == QLatin1String("TTMessage")) p.Send(QStringLiteral("click btnRight"));
  Program second(vxtest::RoomEnv(home, x, room));
  const bool ended = p.Ended(10000);
  EXPECT_TRUE(ended) << "the program waited for the stopped server\n" << p.Lines().join('\n').toStdString();
  // The server goes on: the program (if it still waited) ends now.
  SignalServer(jack, "CONT");
  ASSERT_TRUE(p.Ended(20000));
  EXPECT_EQ(p.ExitCode(), 0) << p.Lines().join('\n').toStdString();
  EXPECT_FALSE(home.ReadIamRunning());

  // The second start waited for the first to end, and comes up (its messages answered).
  bool ready = false;
  QElapsedTimer t;
  t.start();
  while (!ready && t.elapsed() < 60000) {
    const QString line = second.WaitFor(QStringLiteral("VEXLO_"), 1000);
    if (line.isNull()) {
      if (second.Ended(0)) break;
      continue;
    }
    const QString last = second.Lines().last();
    if (last.startsWith(QStringLiteral("VEXLO_READY"))) ready = true;
    if (last.startsWith(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"))) second.Send(QStringLiteral("click btnRight"));
  }
  EXPECT_TRUE(ready) << "the second start ended without a window\n" << second.Lines().join('\n').toStdString();
  second.Signal(SIGTERM);
  EXPECT_TRUE(second.Ended(20000));
}

// The level meter's RMS (dBFS, the fourth number of "VEXLO_LEVELS") reaches want within ms.
bool MeterReaches(Program& p, double want, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    const QStringList f = p.WaitFor(QStringLiteral("VEXLO_LEVELS"), 3000).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() == 5 && std::fabs(f[3].toDouble() - want) < 1.0) return true;
  }
  return false;
}

TEST(ProgramJackHang, SwitchingToPulseAudioWhileTheServerIsStoppedThenContinuedOrKilled) {
  // A sine of 0.5 full scale on the PulseAudio pipe source: -9.03 dBFS RMS on the level meter.
  const double sineRms = 20 * std::log10(0.5 / std::sqrt(2.0));
  for (const char* after : {"CONT", "KILL"}) {
    SCOPED_TRACE(std::string("the stopped server then gets SIG") + after);
    const vxtest::OwnJack jack(std::string(after) == "KILL" ? "hangswkill" : "hangswcont");
    ASSERT_TRUE(jack.Start());
    const ContinueServer cont{jack};
    vxtest::XServer x;
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
    vxtest::QuietRoom room(QStringLiteral("vx_pipe"));
    ASSERT_TRUE(room.Ok()) << "PulseAudio did not start";
    vxtest::PipeSine sine(room.Fifo(), 0.5);
    ASSERT_TRUE(sine.ok());
    vxtest::UserHome home;
    JackUser(home, QString::fromStdString(jack.name));
    // The PulseAudio input the dialog offers is the pipe source, calibrated like the JACK one.
    home.Write([](vx::TRegistry& r) {
      r.WriteString(QStringLiteral("wasIn"), QStringLiteral("vx_pipe"));
      vxtest::WriteCalibratedInput(r, QStringLiteral("vx_pipe"));
    });
    QProcessEnvironment env = vxtest::RoomEnv(home, x, room);
    // The automatic confirmation of the audio dialog first chooses PulseAudio (2).
    env.insert(QStringLiteral("VEXLO_AUTOTEST_AUDIO_MODE"), QStringLiteral("2"));
    Program p(env);
    ASSERT_TRUE(vxtest::Ready(p));
    ASSERT_TRUE(JackInputRuns(p)) << p.Lines().join('\n').toStdString();

    // The server stops answering; the user switches to PulseAudio in the audio dialog.
    SignalServer(jack, "STOP");
    p.Send(QStringLiteral("menu aSelectSC"));
    EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 8000), QStringLiteral("ok"))
        << "the window waited for the stopped server\n"
        << p.Lines().join('\n').toStdString();
    AnswerMessages(p, 4000);
    // The window answers, and the new input runs and measures the sine.
    p.Send(QStringLiteral("audio"));
    const QString state = p.WaitFor(QStringLiteral("VEXLO_AUDIO "), 5000);
    EXPECT_EQ(vxtest::Field(state, QStringLiteral("input")), QStringLiteral("1")) << p.Lines().join('\n').toStdString();
    EXPECT_EQ(vxtest::Field(state, QStringLiteral("mode")), QStringLiteral("2")) << p.Lines().join('\n').toStdString();
    EXPECT_TRUE(MeterReaches(p, sineRms, 15000)) << p.Lines().join('\n').toStdString();

    // The server goes on or dies: the given-up client touches nothing of the new input.
    SignalServer(jack, after);
    AnswerMessages(p, 3000);
    p.Send(QStringLiteral("audio"));
    const QString later = p.WaitFor(QStringLiteral("VEXLO_AUDIO "), 5000);
    EXPECT_EQ(vxtest::Field(later, QStringLiteral("input")), QStringLiteral("1")) << p.Lines().join('\n').toStdString();
    EXPECT_EQ(vxtest::Field(later, QStringLiteral("mode")), QStringLiteral("2")) << p.Lines().join('\n').toStdString();
    EXPECT_TRUE(MeterReaches(p, sineRms, 10000)) << p.Lines().join('\n').toStdString();

    EndsCleanly(p, home);
    if (std::string(after) == "KILL") CleanUpKilledServer(jack);
  }
}

}  // namespace
