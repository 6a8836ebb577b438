// A level is on show only while the samples of the input arrive, tried on the real program with a
// 1 kHz tone played into its port on a JACK server of the test's own: when the server is killed or
// hangs (SIGSTOP), within three seconds no value field and no field of the web page shows a level,
// the level meter on the X server's screen shows what it shows for silence (not what it shows for
// the tone), and the window says that no sound arrives; a server that goes on again brings the
// tone's level back by itself, and a killed one is still told as a lost input.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/AudioServers.h"
#include "support/LiveLevelChecks.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace program_livelevels_jack {

using vxtest::Program;
using namespace vxtest::livelevels;  // NOLINT(google-build-using-namespace)

// A user measuring from a JACK server of the test's own (the only one the program sees), on an X
// server with a quiet PulseAudio room.
class ProgramLiveLevelsJack : public ::testing::Test {
 protected:
  explicit ProgramLiveLevelsJack(const char* what) : jack(what) {}
  void SetUp() override {
    ASSERT_TRUE(jack.Start());
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(room.Ok()) << "PulseAudio did not start";
    vxtest::PrepareUser(home, home.dir.filePath(QStringLiteral("out")));
    const QString server = QString::fromStdString(jack.name);
    home.Write([&](vx::TRegistry& r) {
      r.WriteInteger(QStringLiteral("IOMode"), 1);
      r.WriteString(QStringLiteral("ASIODeviceName"), server);
      r.WriteString(QStringLiteral("ASIOGuid"), server);
      r.WriteInteger(QStringLiteral("AsioInputID"), 0);
      r.WriteInteger(QStringLiteral("KalIOMode"), 1);
      r.WriteString(QStringLiteral("KalAsioIn"), server + QStringLiteral(":0"));
      r.WriteString(QStringLiteral("KalAsioGuid"), server);
    });
    const QString link = seen.filePath(QStringLiteral("jack_%1_%2_0").arg(server).arg(::getuid()));
    ASSERT_EQ(::symlink(vxtest::JackSocket(jack.name).c_str(), link.toLocal8Bit().constData()), 0);
  }
  void StartAndTakeReferences(const QString& tag) {
    QProcessEnvironment env = vxtest::RoomEnv(home, x, room);
    env.insert(QStringLiteral("JACK_TMP_DIR"), seen.path());
    p = std::make_unique<Program>(env);
    ASSERT_TRUE(vxtest::Ready(*p));
    // The program's port, with nothing connected to it, gives silence.
    QString port;
    for (int i = 0; i < 50 && port.isEmpty(); ++i) {
      port = vxtest::ProgramInputPort(jack.name);
      if (port.isEmpty()) QThread::msleep(200);
    }
    ASSERT_FALSE(port.isEmpty()) << p->Lines().join('\n').toStdString();
    ASSERT_TRUE(MeterReads(*p, -999.0, 10000)) << p->Lines().join('\n').toStdString();
    silence = MeterOnScreen(*p, tag + QStringLiteral("-silence.png"));
    sine = std::make_unique<vxtest::JackSine>(jack.name, 1000.0, 0.5);
    ASSERT_TRUE(sine->ok());
    ASSERT_TRUE(sine->ConnectTo(port));
    ASSERT_TRUE(MeterReads(*p, kToneRms, 15000)) << p->Lines().join('\n').toStdString();
    leqK = vxtest::SettledLeqKAndPeak(*p).first;
    ASSERT_GT(leqK, 100.0) << p->Lines().join('\n').toStdString();
    toneShot = MeterOnScreen(*p, tag + QStringLiteral("-tone.png"));
    ASSERT_GT(Differing(toneShot, silence), 0.05) << "the tone lights no bar";
    EXPECT_FALSE(Sound(*p).missing);
  }
  vxtest::OwnJack jack;
  QTemporaryDir seen;
  vxtest::XServer x;
  vxtest::QuietRoom room;
  vxtest::UserHome home;
  std::unique_ptr<Program> p;
  std::unique_ptr<vxtest::JackSine> sine;
  QImage silence, toneShot;
  double leqK = 0;
};

class ProgramLiveLevelsJackKilled : public ProgramLiveLevelsJack {
 protected:
  ProgramLiveLevelsJackKilled() : ProgramLiveLevelsJack("llkilled") {}
};

class ProgramLiveLevelsJackHung : public ProgramLiveLevelsJack {
 protected:
  ProgramLiveLevelsJackHung() : ProgramLiveLevelsJack("llhung") {}
};

TEST_F(ProgramLiveLevelsJackKilled, KilledServerLeavesNoLevelAndNoBarAndIsStillTold) {
  StartAndTakeReferences(QStringLiteral("livelevels-jack-killed"));
  QElapsedTimer killed;
  killed.start();
  vxtest::KillServer(jack.dir);
  sine.reset();
  SleepUntil(killed, kClearedWithinMs);
  ExpectNoLevelAndSaysSo(*p, silence, toneShot, QStringLiteral("livelevels-jack-killed-3s.png"));
  // The lost input is told within twelve seconds, as before.
  EXPECT_TRUE(MessageOpened(*p, 12000 - int(killed.elapsed()))) << p->Lines().join('\n').toStdString();
  EXPECT_TRUE(vxtest::FrontDialog(*p).contains(English(6)));
  p->Send(QStringLiteral("closeall"));
  EXPECT_FALSE(p->WaitFor(QStringLiteral("VEXLO_CLOSEDALL"), 5000).isNull());
  p->Signal(SIGTERM);
  EXPECT_TRUE(p->Ended(20000));
  // A server of the same name takes over the killed one's entry in JACK's registry, and the
  // killed server's semaphores of the program's client and of the tone's go.
  EXPECT_TRUE(jack.Start());
  (void)std::system(
      ("rm -f /dev/shm/jack_sem.*_" + jack.name + "_Vexlo* /dev/shm/jack_sem.*_" + jack.name + "_vxsine*").c_str());
}

TEST_F(ProgramLiveLevelsJackHung, HungServerLeavesNoLevelSaysSoAndTheToneComesBackByItself) {
  const GoesOnAtTheEnd goesOn{jack.dir};
  StartAndTakeReferences(QStringLiteral("livelevels-jack-hung"));
  QElapsedTimer stopped;
  stopped.start();
  SignalServerOf(jack.dir, "STOP");
  SleepUntil(stopped, kClearedWithinMs);
  ExpectNoLevelAndSaysSo(*p, silence, toneShot, QStringLiteral("livelevels-jack-hung-3s.png"));
  SleepUntil(stopped, 8000);
  ExpectNoLevelAndSaysSo(*p, silence, toneShot, QStringLiteral("livelevels-jack-hung-8s.png"));
  SignalServerOf(jack.dir, "CONT");
  ExpectToneBack(*p, leqK);
  p->Signal(SIGTERM);
  EXPECT_TRUE(p->Ended(20000));
}

}  // namespace program_livelevels_jack
