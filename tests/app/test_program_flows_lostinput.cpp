// The real program telling of an input that stopped on every path: PulseAudio stored while its
// server is not there at the start, an ALSA device whose sound server is killed while it
// captures, a JACK server killed while it is measured. The message names the input that was
// chosen, and "Audio Device Setup" there, cancelled, leaves the input off with the window saying
// so: no level, the sound label "AUDIO I/O NOT RUNNING!", and no message again. An ALSA device or
// a JACK server not there at the start is named by the start's own message.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "support/AudioServers.h"
#include "support/LiveLevelChecks.h"
#include "support/PipeSine.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Program;

QString Dump(const Program& p) { return p.Lines().join(QLatin1Char('\n')); }

// The catalogue's English text of id (the tests run the program in English).
QString English(int id) { return vxtest::ReadCatalogue().at(id).second; }

// Waits up to ms for the message that tells of the stopped input (text 200, "does not respond"),
// answering any other message with its right-hand button; its text, or empty when none came.
QString LostInputMessage(Program& p, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 500).isNull()) continue;
    const QString front = vxtest::FrontDialog(p);
    if (front.contains(English(200))) return front;
    p.Send(QStringLiteral("click btnRight"));
  }
  return QString();
}

// The sound label the window holds ("label=" ends the audio answer) and whether the input runs.
std::pair<QString, bool> SoundLabel(Program& p) {
  p.Send(QStringLiteral("audio"));
  const QString line = p.WaitFor(QStringLiteral("VEXLO_AUDIO "), 5000);
  return {line.section(QStringLiteral("label="), 1),
          vxtest::Field(line, QStringLiteral("input")) == QLatin1String("1")};
}

// How a row loses its input.
enum class Loss { kServerAbsentAtStart, kServerKilled };

struct Row {
  const char* path;
  Loss loss;
};

}  // namespace

// For each path: the message that tells of the stopped input names the chosen input; its "Audio
// Device Setup", cancelled, leaves the input off, says so, and tells nothing again (not at once,
// nor when the dialog is cancelled once more from the menu).
TEST(ProgramLostInput, TheMessageNamesTheChosenInputAndCancelInItsAudioDialogLeavesTheInputOff) {
  const Row rows[] = {
      {"pulse", Loss::kServerAbsentAtStart},
      {"alsa", Loss::kServerKilled},
      {"jack", Loss::kServerKilled},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const std::string path = row.path;
    vxtest::XServer x;
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
    vxtest::QuietRoom room(QStringLiteral("vx_pipe"));
    ASSERT_TRUE(room.Ok()) << "PulseAudio did not start";
    const vxtest::OwnJack jack("lost_" + path);
    vxtest::UserHome home;
    vxtest::PrepareUser(home, home.dir.filePath(QStringLiteral("out")), QStringLiteral("vx_pipe"));
    QProcessEnvironment env = vxtest::RoomEnv(home, x, room);
    env.insert(QStringLiteral("VEXLO_AUTOTEST_AUDIO_CANCEL"), QStringLiteral("1"));
    QTemporaryDir jackSeen;  // the JACK servers the program sees: only the test's own
    env.insert(QStringLiteral("JACK_TMP_DIR"), jackSeen.path());
    std::unique_ptr<vxtest::PipeSine> tone;
    std::unique_ptr<vxtest::JackSine> jackTone;
    QString chosen;  // what the message has to name
    if (path == "pulse") {
      // The stored source, its server not there: the start fails at once.
      env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + home.dir.filePath(QStringLiteral("gone")));
      chosen = QStringLiteral("vx_pipe");
    } else if (path == "alsa") {
      // ALSA's PCM "pulse" reads the room's source; the room is killed below.
      home.Write([](vx::TRegistry& r) {
        r.WriteInteger(QStringLiteral("IOMode"), 0);
        r.WriteString(QStringLiteral("WaveInName"), QStringLiteral("pulse"));
      });
      tone = std::make_unique<vxtest::PipeSine>(room.Fifo(), 0.5);
      ASSERT_TRUE(tone->ok());
      chosen = QStringLiteral("pulse");
    } else {
      ASSERT_TRUE(jack.Start());
      const QString link =
          QDir(jackSeen.path())
              .filePath(QStringLiteral("jack_%1_%2_0").arg(QString::fromStdString(jack.name)).arg(::getuid()));
      ASSERT_EQ(::symlink(vxtest::JackSocket(jack.name).c_str(), link.toLocal8Bit().constData()), 0);
      const QString server = QString::fromStdString(jack.name);
      home.Write([&](vx::TRegistry& r) {
        r.WriteInteger(QStringLiteral("IOMode"), 1);
        r.WriteString(QStringLiteral("ASIODeviceName"), server);
        r.WriteString(QStringLiteral("ASIOGuid"), server);
        r.WriteInteger(QStringLiteral("AsioInputID"), 0);
      });
      chosen = server;
    }

    Program p(env);
    if (row.loss == Loss::kServerKilled) {
      ASSERT_TRUE(vxtest::Ready(p));
      if (path == "jack") {
        // A tone into the program's input port, so that a level shows before the kill.
        jackTone = std::make_unique<vxtest::JackSine>(jack.name, 1000.0, 0.5);
        ASSERT_TRUE(jackTone->ok());
        bool connected = false;
        for (int i = 0; i < 100 && !connected; ++i) {
          const QString port = vxtest::ProgramInputPort(jack.name);
          connected = !port.isEmpty() && jackTone->ConnectTo(port);
          if (!connected) QThread::msleep(100);
        }
        ASSERT_TRUE(connected) << Dump(p).toStdString();
      }
      // The input measures before its server goes.
      const std::array<double, 5> before =
          vxtest::PollUntil([&] { return vxtest::NextLevelLine(p); }, [](const auto& v) { return v[3] > -100.0; });
      ASSERT_GT(before[3], -100.0) << Dump(p).toStdString();
      if (path == "jack") {
        jackTone.reset();
        vxtest::KillServer(jack.dir);
      } else {
        tone.reset();
        vxtest::KillServer(room.Dir());
      }
    }

    // The message names the chosen input on the line between "The audio device selected" and
    // "does not respond".
    const QString told = LostInputMessage(p, 30000);
    ASSERT_FALSE(told.isEmpty()) << Dump(p).toStdString();
    const QString named = told.section(English(199), 1).section(English(200), 0, 0).trimmed();
    EXPECT_TRUE(named.contains(chosen)) << "named: \"" << named.toStdString() << "\" in " << told.toStdString();

    // "Audio Device Setup", cancelled.
    p.Send(QStringLiteral("click btnRight"));
    ASSERT_EQ(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 15000), QStringLiteral("cancel"))
        << Dump(p).toStdString();
    // No message comes again, and the input stays off with the window saying so; the same once
    // more through the menu's audio dialog.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "cancelled from the message" : "cancelled from the menu");
      if (round == 1) {
        p.Send(QStringLiteral("menu aSelectSC"));
        ASSERT_EQ(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 15000), QStringLiteral("cancel"))
            << Dump(p).toStdString();
      }
      const QString again = p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN"), 4000);
      EXPECT_TRUE(again.isNull()) << again.toStdString() << ": " << vxtest::FrontDialog(p).toStdString();
      if (!again.isNull()) p.Send(QStringLiteral("closeall"));
      const auto [label, running] =
          vxtest::PollUntil([&] { return SoundLabel(p); }, [&](const auto& l) { return l.first == English(6); }, 3000);
      EXPECT_EQ(label, English(6)) << label.toStdString();
      EXPECT_FALSE(running);
      // The window says it where it is seen: on its status line.
      const QString status = vxtest::livelevels::Sound(p).status;
      EXPECT_EQ(status, English(6)) << status.toStdString();
      EXPECT_TRUE(vxtest::NoLevelReads(p));
      const QStringList shown = vxtest::LiveFieldsShowingANumber(p);
      EXPECT_TRUE(shown.isEmpty()) << shown.join(QStringLiteral(", ")).toStdString();
    }
    vxtest::Shot(p, QStringLiteral("lost-input-cancelled-%1.png").arg(QLatin1String(row.path)));

    p.Signal(SIGTERM);
    EXPECT_TRUE(p.Ended(20000)) << Dump(p).toStdString();
    EXPECT_EQ(p.ExitCode(), 0);
    // The stored input is kept as it was chosen.
    EXPECT_EQ(home.ReadInt(QStringLiteral("IOMode")), path == "pulse" ? 2 : path == "alsa" ? 0 : 1);
    if (path == "jack") {
      // A server of the same name takes over the killed one's entry in JACK's registry; the
      // killed server's semaphores of the program's client go.
      EXPECT_TRUE(jack.Start());
      const std::string sems = "rm -f /dev/shm/jack_sem.*_" + jack.name + "_Vexlo*";
      (void)std::system(sems.c_str());
    }
  }
}

// An ALSA device or a JACK server chosen and not there at the start: the start's message names it.
TEST(ProgramLostInput, AnInputNotThereAtTheStartIsNamedByItsMessage) {
  for (const char* path : {"alsa", "jack"}) {
    SCOPED_TRACE(path);
    vxtest::XServer x;
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
    vxtest::UserHome home;
    vxtest::PrepareUser(home, home.dir.filePath(QStringLiteral("out")), QStringLiteral("vx_pipe"));
    QProcessEnvironment env = home.Env(x.Display(), QStringLiteral("C"), QString());
    // No sound server runs: PulseAudio's socket and JACK's servers are looked for where none is.
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + home.dir.filePath(QStringLiteral("gone")));
    QTemporaryDir jackSeen;
    env.insert(QStringLiteral("JACK_TMP_DIR"), jackSeen.path());
    QString chosen;
    if (QLatin1String(path) == QLatin1String("alsa")) {
      // ALSA's PCM "pulse", whose server is not there.
      chosen = QStringLiteral("pulse");
      home.Write([](vx::TRegistry& r) {
        r.WriteInteger(QStringLiteral("IOMode"), 0);
        r.WriteString(QStringLiteral("WaveInName"), QStringLiteral("pulse"));
      });
    } else {
      chosen = QStringLiteral(VEXLO_JACK_PREFIX "_absent_%1").arg(::getpid());
      home.Write([&](vx::TRegistry& r) {
        r.WriteInteger(QStringLiteral("IOMode"), 1);
        r.WriteString(QStringLiteral("ASIODeviceName"), chosen);
        r.WriteString(QStringLiteral("ASIOGuid"), chosen);
      });
    }
    Program p(env);
    // The messages of the start until the one that names the input (others answered as a person
    // would, with their right-hand button).
    QStringList told;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && (told.isEmpty() || !told.last().contains(chosen))) {
      if (p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 500).isNull()) continue;
      told << vxtest::FrontDialog(p);
      if (!told.last().contains(chosen)) p.Send(QStringLiteral("click btnRight"));
    }
    EXPECT_TRUE(!told.isEmpty() && told.last().contains(chosen)) << told.join('\n').toStdString();
    p.Signal(SIGTERM);
    EXPECT_TRUE(p.Ended(20000)) << Dump(p).toStdString();
  }
}

// JACK chosen, its server not there, and an ALSA input that opens: the start says that the
// setting is reset to the system's default input. The audio dialog, cancelled, keeps that
// setting: the ALSA input it names runs and measures the tone played into it.
TEST(ProgramLostInput, CancelAfterAFailedJackStartRunsTheFallBackItsMessageNamed) {
  vxtest::XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  vxtest::QuietRoom room(QStringLiteral("vx_pipe"));
  ASSERT_TRUE(room.Ok()) << "PulseAudio did not start";
  vxtest::UserHome home;
  vxtest::PrepareUser(home, home.dir.filePath(QStringLiteral("out")), QStringLiteral("vx_pipe"));
  const QString absent = QStringLiteral(VEXLO_JACK_PREFIX "_fallback_%1").arg(::getpid());
  home.Write([&](vx::TRegistry& r) {
    r.WriteInteger(QStringLiteral("IOMode"), 1);
    r.WriteString(QStringLiteral("ASIODeviceName"), absent);
    r.WriteString(QStringLiteral("ASIOGuid"), absent);
    r.WriteInteger(QStringLiteral("AsioInputID"), 0);
  });
  QProcessEnvironment env = vxtest::RoomEnv(home, x, room);
  env.insert(QStringLiteral("VEXLO_AUTOTEST_AUDIO_CANCEL"), QStringLiteral("1"));
  QTemporaryDir jackSeen;  // no JACK server the program sees
  env.insert(QStringLiteral("JACK_TMP_DIR"), jackSeen.path());
  vxtest::PipeSine tone(room.Fifo(), 0.5);
  ASSERT_TRUE(tone.ok());
  Program p(env);

  // The messages of the start (answered with their right-hand button) until the one that says
  // that the setting is reset to the default.
  QStringList told;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 30000 && (told.isEmpty() || !told.last().contains(English(54)))) {
    if (p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 500).isNull()) continue;
    told << vxtest::FrontDialog(p);
    p.Send(QStringLiteral("click btnRight"));
  }
  ASSERT_TRUE(!told.isEmpty() && told.last().contains(English(55))) << told.join('\n').toStdString();
  // The message names the input it fell back to.
  const QString now = QStringLiteral("Input now: ");
  const int at = told.last().indexOf(now);
  ASSERT_GE(at, 0) << told.last().toStdString();
  // (The dialog's line shows its line breaks as \r\n.)
  const QString fallback = told.last().mid(at + now.size()).section(QStringLiteral("\\r\\n"), 0, 0).trimmed();
  ASSERT_FALSE(fallback.isEmpty()) << told.last().toStdString();
  ASSERT_TRUE(vxtest::Ready(p)) << Dump(p).toStdString();

  // Settings > audio I/O, cancelled: the fall-back runs, as the message said.
  p.Send(QStringLiteral("menu aSelectSC"));
  ASSERT_EQ(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 15000), QStringLiteral("cancel")) << Dump(p).toStdString();
  const auto [label, running] =
      vxtest::PollUntil([&] { return SoundLabel(p); }, [](const auto& l) { return l.second; }, 8000);
  EXPECT_TRUE(running) << label.toStdString();
  EXPECT_NE(label, English(6));
  EXPECT_TRUE(label.contains(fallback)) << label.toStdString() << " / " << fallback.toStdString();
  p.Send(QStringLiteral("audio"));
  EXPECT_EQ(vxtest::Field(p.WaitFor(QStringLiteral("VEXLO_AUDIO "), 5000), QStringLiteral("mode")),
            QStringLiteral("0"));
  const QString again = p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN"), 2000);
  EXPECT_TRUE(again.isNull()) << vxtest::FrontDialog(p).toStdString();

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000)) << Dump(p).toStdString();
}
