// The real program with a JACK server of the test's own as its input, while that server stops
// answering (held with SIGSTOP): the audio dialog still opens within a few seconds, the program
// survives the server's death afterwards and still ends cleanly; closing the program while the
// server hangs ends the process within a few seconds with its settings stored, and a start made
// meanwhile waits for that end and comes up; a switch to PulseAudio while the server hangs
// measures from the new input, whether the server then goes on or dies. Whenever the input
// stops outside a measurement (the only server stopped at the audio dialog, a server killed at any
// moment of the start) the user is told once, with the start-failed or the lost-device notice, and
// the server picked again once it goes on measures again; a stopped server hides no other one;
// closing while an open waits for a server that never answers ends the program.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include <csignal>
#include <cstdlib>
#include <string>

#include "support/AudioServers.h"
#include "support/CalibratedUser.h"
#include "support/LiveLevelChecks.h"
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

// A user whose input is the JACK server `stored`, on an X server of the test's own with a quiet
// PulseAudio room, and the JACK servers the program sees: a folder (the program's JACK_TMP_DIR)
// with links to the sockets of the servers added only, so that servers of other tests on this
// machine never take part in the program's choices.
struct JackVenue {
  explicit JackVenue(const std::string& stored) { JackUser(home, QString::fromStdString(stored)); }
  void See(const std::string& server) {
    const QString link =
        seen.filePath(QStringLiteral("jack_%1_%2_0").arg(QString::fromStdString(server)).arg(::getuid()));
    EXPECT_EQ(::symlink(vxtest::JackSocket(server).c_str(), link.toLocal8Bit().constData()), 0);
  }
  // The program's environment; audioMode: the input the audio dialog's automatic confirmation
  // chooses first (empty: none).
  QProcessEnvironment Env(const QString& audioMode = QString()) const {
    QProcessEnvironment env = vxtest::RoomEnv(home, x, room);
    env.insert(QStringLiteral("JACK_TMP_DIR"), seen.path());
    if (!audioMode.isEmpty()) env.insert(QStringLiteral("VEXLO_AUTOTEST_AUDIO_MODE"), audioMode);
    return env;
  }
  QTemporaryDir seen;
  vxtest::XServer x;
  vxtest::QuietRoom room;
  vxtest::UserHome home;
};

// The catalogue's English text of id (the tests run the program in English).
QString English(int id) { return vxtest::ReadCatalogue().at(id).second; }

// The two notices of an input that stops outside a measurement: the start failed (and the input
// falls back to the default one), or the device was lost.
bool ProperNotice(const QString& front) {
  return (front.contains(English(55)) && front.contains(English(54))) || front.contains(English(6));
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
    EXPECT_TRUE(vxtest::livelevels::MeterReads(p, sineRms, 15000)) << p.Lines().join('\n').toStdString();

    // The server goes on or dies: the given-up client touches nothing of the new input.
    SignalServer(jack, after);
    AnswerMessages(p, 3000);
    p.Send(QStringLiteral("audio"));
    const QString later = p.WaitFor(QStringLiteral("VEXLO_AUDIO "), 5000);
    EXPECT_EQ(vxtest::Field(later, QStringLiteral("input")), QStringLiteral("1")) << p.Lines().join('\n').toStdString();
    EXPECT_EQ(vxtest::Field(later, QStringLiteral("mode")), QStringLiteral("2")) << p.Lines().join('\n').toStdString();
    EXPECT_TRUE(vxtest::livelevels::MeterReads(p, sineRms, 10000)) << p.Lines().join('\n').toStdString();

    EndsCleanly(p, home);
    if (std::string(after) == "KILL") CleanUpKilledServer(jack);
  }
}

// Collects the messages that open within ms: each start-failed one is answered at once (its only
// button), a lost-device one is left open (its buttons would start more) and answered at the end.
QStringList NoticesWithin(Program& p, int ms) {
  QStringList texts;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 300).isNull()) continue;
    const QString front = vxtest::FrontDialog(p);
    texts << front;
    if (!front.contains(English(6))) p.Send(QStringLiteral("click btnRight"));
  }
  return texts;
}

// Whether the window became ready: said already (while messages were answered), or within 20 s.
bool ReadySeen(Program& p) {
  for (const QString& l : p.Lines())
    if (l.startsWith(QStringLiteral("VEXLO_READY"))) return true;
  return !p.WaitFor(QStringLiteral("VEXLO_READY"), 20000).isNull();
}

// A tone of 0.5 full scale played into the program's input on the server reaches the level
// meter: -9.03 dBFS RMS.
::testing::AssertionResult MeasuresTone(Program& p, const std::string& server) {
  vxtest::JackSine sine(server, 1000.0, 0.5);
  if (!sine.ok()) return ::testing::AssertionFailure() << "the tone's client did not open";
  const QString port = vxtest::ProgramInputPort(server);
  if (port.isEmpty() || !sine.ConnectTo(port)) return ::testing::AssertionFailure() << "no input port of the program";
  if (!vxtest::livelevels::MeterReads(p, 20 * std::log10(0.5 / std::sqrt(2.0)), 15000))
    return ::testing::AssertionFailure() << p.Lines().join('\n').toStdString();
  return ::testing::AssertionSuccess();
}

// The only JACK server the program sees stops answering; Settings > audio I/O: the input cannot
// start again, and the user is told once that it fell back to the default input. When the server
// goes on, the JACK input picked again in the dialog measures the tone played into it.
TEST(ProgramJackHang, TheOnlyServerStoppedAtTheAudioDialogIsToldAndMeasuresWhenPickedAgain) {
  const vxtest::OwnJack jack("hangonly");
  ASSERT_TRUE(jack.Start());
  const ContinueServer cont{jack};
  JackVenue v(jack.name);
  v.See(jack.name);
  ASSERT_FALSE(v.x.Display().isEmpty()) << "Xvfb did not start";
  // The automatic confirmation of the audio dialog first chooses JACK (1).
  Program p(v.Env(QStringLiteral("1")));
  ASSERT_TRUE(vxtest::Ready(p));
  ASSERT_TRUE(JackInputRuns(p)) << p.Lines().join('\n').toStdString();

  SignalServer(jack, "STOP");
  p.Send(QStringLiteral("menu aSelectSC"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 15000).isNull()) << p.Lines().join('\n').toStdString();
  const QStringList told = AnswerMessages(p, 6000);
  ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString() << '\n' << p.Lines().join('\n').toStdString();
  EXPECT_TRUE(told[0].contains(English(55)) && told[0].contains(English(54))) << told[0].toStdString();
  // The input is the default one now, as the message says.
  p.Send(QStringLiteral("audio"));
  EXPECT_EQ(vxtest::Field(p.WaitFor(QStringLiteral("VEXLO_AUDIO "), 5000), QStringLiteral("mode")),
            QStringLiteral("0"));

  // The server goes on; the user picks it again and it measures.
  SignalServer(jack, "CONT");
  QThread::msleep(1500);
  p.Send(QStringLiteral("menu aSelectSC"));
  EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 8000), QStringLiteral("ok"))
      << p.Lines().join('\n').toStdString();
  const QStringList again = AnswerMessages(p, 3000);
  EXPECT_TRUE(again.isEmpty()) << again.join('\n').toStdString();
  ASSERT_TRUE(JackInputRuns(p)) << p.Lines().join('\n').toStdString();
  EXPECT_TRUE(MeasuresTone(p, jack.name));

  EndsCleanly(p, v.home);
}

// The server is killed at several moments of the program's start (counted from its launch): at
// each the user is told exactly once, with the start-failed notice (the input falls back to the
// default one) or, once the input ran, the lost-device notice after the wait for the server.
TEST(ProgramJackHang, AServerKilledDuringTheStartIsToldOnceAtEveryMoment) {
  for (const int ms : {200, 500, 800, 1200, 2500}) {
    SCOPED_TRACE("killed " + std::to_string(ms) + " ms after the launch");
    const vxtest::OwnJack jack("killstart" + std::to_string(ms));
    ASSERT_TRUE(jack.Start());
    JackVenue v(jack.name);
    v.See(jack.name);
    ASSERT_FALSE(v.x.Display().isEmpty()) << "Xvfb did not start";
    Program p(v.Env());
    QThread::msleep(static_cast<unsigned long>(ms));
    vxtest::KillServer(jack.dir);
    // The wait for a server that went away ends after ten seconds.
    const QStringList told = NoticesWithin(p, 16000);
    EXPECT_EQ(told.size(), 1) << told.join('\n').toStdString() << '\n' << p.Lines().join('\n').toStdString();
    for (const QString& t : told) EXPECT_TRUE(ProperNotice(t)) << t.toStdString();
    // A lost-device notice still open is answered with its "Exit".
    if (vxtest::FrontDialog(p).contains(English(6))) p.Send(QStringLiteral("click btnLeft"));
    AnswerMessages(p, 2000);
    if (!p.Ended(0)) EndsCleanly(p, v.home);
    EXPECT_TRUE(p.Ended(20000));
    EXPECT_FALSE(v.home.ReadIamRunning());
    CleanUpKilledServer(jack);
  }
}

// A stopped server beside a healthy one: the user's stored server is stopped when the program
// starts (told once), and the audio dialog offers the healthy server, which then measures.
TEST(ProgramJackHang, AStoppedServerHidesNoOtherServer) {
  const vxtest::OwnJack stopped("hidestop");
  const vxtest::OwnJack healthy("hidehealthy");
  ASSERT_TRUE(stopped.Start());
  ASSERT_TRUE(healthy.Start());
  const ContinueServer cont{stopped};
  JackVenue v(stopped.name);
  v.See(stopped.name);
  v.See(healthy.name);
  ASSERT_FALSE(v.x.Display().isEmpty()) << "Xvfb did not start";
  SignalServer(stopped, "STOP");
  Program p(v.Env(QStringLiteral("1")));
  const QStringList told = NoticesWithin(p, 8000);
  ASSERT_TRUE(ReadySeen(p)) << p.Lines().join('\n').toStdString();
  EXPECT_EQ(told.size(), 1) << told.join('\n').toStdString();
  for (const QString& t : told) EXPECT_TRUE(ProperNotice(t)) << t.toStdString();

  // The dialog offers the healthy server (the stored one is not listed) and confirms it.
  // A window that waited for the stopped server would miss the dialog's answer (or find the
  // healthy server busy behind it below).
  p.Send(QStringLiteral("menu aSelectSC"));
  EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 8000), QStringLiteral("ok"))
      << p.Lines().join('\n').toStdString();
  const QStringList more = AnswerMessages(p, 3000);
  EXPECT_TRUE(more.isEmpty()) << more.join('\n').toStdString();
  ASSERT_TRUE(JackInputRuns(p)) << p.Lines().join('\n').toStdString();
  EXPECT_TRUE(MeasuresTone(p, healthy.name));

  EndsCleanly(p, v.home);
}

// The stored server takes connections but never answers (its process runs): the open gives up
// after its bound and the start is told as failed; closing the program meanwhile, with the open
// still waiting in the client library, ends it within seconds with its settings stored.
TEST(ProgramJackHang, ClosingWhileAnOpenStillWaitsEndsTheProgram) {
  const std::string name = std::string(VEXLO_JACK_PREFIX) + "_mute_" + std::to_string(::getpid());
  const vxtest::MuteServer mute(name);
  ASSERT_TRUE(mute.ok());
  JackVenue v(name);
  v.See(name);
  ASSERT_FALSE(v.x.Display().isEmpty()) << "Xvfb did not start";
  Program p(v.Env());
  const QStringList told = NoticesWithin(p, 8000);
  ASSERT_TRUE(ReadySeen(p)) << p.Lines().join('\n').toStdString();
  EXPECT_EQ(told.size(), 1) << told.join('\n').toStdString();
  for (const QString& t : told) EXPECT_TRUE(ProperNotice(t)) << t.toStdString();

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(8000)) << "the program waited for the open\n" << p.Lines().join('\n').toStdString();
  ASSERT_TRUE(p.Ended(20000));
  EXPECT_EQ(p.ExitCode(), 0) << p.ErrorOutput().toStdString();
  EXPECT_FALSE(v.home.ReadIamRunning());
}

}  // namespace
