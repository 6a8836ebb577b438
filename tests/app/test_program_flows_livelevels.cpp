// A level is on show only while the samples of the input arrive, tried on the real program with a
// 1 kHz tone from a PulseAudio server of the test's own: when the server is killed or hangs
// (SIGSTOP), within three seconds no value field and no field of the web page shows a level, the
// level meter on the X server's screen shows what it shows for silence (not what it shows for the
// tone), and the window says that no sound arrives; a server that goes on again brings the tone's
// level back by itself, and a killed one is still told as a lost input.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <csignal>
#include <memory>

#include "support/AudioServers.h"
#include "support/LiveLevelChecks.h"
#include "support/PipeSine.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace program_livelevels_pulse {

using vxtest::Program;
using namespace vxtest::livelevels;  // NOLINT(google-build-using-namespace)

// A user measuring from the pipe source of a PulseAudio server of the test's own, with a writer on
// that source that first gives silence.
class ProgramLiveLevelsPulse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue.Up());
    tone = std::make_unique<vxtest::PipeSine>(venue.room.Fifo(), 0.5);
    ASSERT_TRUE(tone->ok());
    tone->LiveDevice();
    tone->SetAmplitude(0.0);
  }
  // Starts the program; the meter's pictures for silence and for the tone, and the tone's
  // short-term Leq.
  void StartAndTakeReferences(const QString& tag) {
    p = std::make_unique<Program>(venue.Env());
    ASSERT_TRUE(vxtest::Ready(*p));
    ASSERT_TRUE(MeterReads(*p, -999.0, 10000)) << p->Lines().join('\n').toStdString();
    silence = MeterOnScreen(*p, tag + QStringLiteral("-silence.png"));
    tone->SetAmplitude(0.5);
    ASSERT_TRUE(MeterReads(*p, kToneRms, 10000)) << p->Lines().join('\n').toStdString();
    leqK = vxtest::SettledLeqKAndPeak(*p).first;
    ASSERT_GT(leqK, 100.0) << p->Lines().join('\n').toStdString();
    toneShot = MeterOnScreen(*p, tag + QStringLiteral("-tone.png"));
    ASSERT_GT(Differing(toneShot, silence), 0.05) << "the tone lights no bar";
    EXPECT_FALSE(Sound(*p).missing);
  }
  vxtest::Venue venue{QStringLiteral("vx_pipe")};
  std::unique_ptr<vxtest::PipeSine> tone;
  std::unique_ptr<Program> p;
  QImage silence, toneShot;
  double leqK = 0;
};

TEST_F(ProgramLiveLevelsPulse, KilledServerLeavesNoLevelAndNoBarAndIsStillTold) {
  StartAndTakeReferences(QStringLiteral("livelevels-pulse-killed"));
  QElapsedTimer killed;
  killed.start();
  vxtest::KillServer(venue.room.Dir());
  SleepUntil(killed, kClearedWithinMs);
  ExpectNoLevelAndSaysSo(*p);
  // The lost input is told as before. Behind the message, and once it is closed, the meter shows
  // no bar.
  EXPECT_TRUE(MessageOpened(*p, 12000 - int(killed.elapsed()))) << p->Lines().join('\n').toStdString();
  EXPECT_TRUE(vxtest::FrontDialog(*p).contains(English(6)));
  p->Send(QStringLiteral("closeall"));
  EXPECT_FALSE(p->WaitFor(QStringLiteral("VEXLO_CLOSEDALL"), 5000).isNull());
  SleepUntil(killed, 4000);
  ExpectNoLevelAndSaysSo(*p, silence, toneShot, QStringLiteral("livelevels-pulse-killed-4s.png"));
  SleepUntil(killed, 8000);
  EXPECT_TRUE(
      MeterAsForSilence(MeterOnScreen(*p, QStringLiteral("livelevels-pulse-killed-8s.png")), silence, toneShot));
  p->Signal(SIGTERM);
  EXPECT_TRUE(p->Ended(20000));
}

TEST_F(ProgramLiveLevelsPulse, HungServerLeavesNoLevelSaysSoAndTheToneComesBackByItself) {
  const GoesOnAtTheEnd goesOn{venue.room.Dir()};
  StartAndTakeReferences(QStringLiteral("livelevels-pulse-hung"));
  QElapsedTimer stopped;
  stopped.start();
  SignalServerOf(venue.room.Dir(), "STOP");
  SleepUntil(stopped, kClearedWithinMs);
  ExpectNoLevelAndSaysSo(*p, silence, toneShot, QStringLiteral("livelevels-pulse-hung-3s.png"));
  // It stays so while the server hangs.
  SleepUntil(stopped, 8000);
  ExpectNoLevelAndSaysSo(*p, silence, toneShot, QStringLiteral("livelevels-pulse-hung-8s.png"));
  SignalServerOf(venue.room.Dir(), "CONT");
  ExpectToneBack(*p, leqK);
  p->Signal(SIGTERM);
  EXPECT_TRUE(p->Ended(20000));
}

// The writer of the source pauses: no sample arrives, and the window says so. The input started
// again (the audio dialog confirmed) still gives none: at every look the window goes on saying
// that no sound arrives and shows no level (neither the ring's old tone nor the start read as
// sound); the tone played again comes back by itself.
TEST_F(ProgramLiveLevelsPulse, AnInputStartedAgainWithoutSamplesStaysWithoutSound) {
  StartAndTakeReferences(QStringLiteral("livelevels-pulse-restart"));
  tone->Pause(true);
  ASSERT_TRUE(vxtest::PollUntil([&] { return Sound(*p).missing; }, [](bool m) { return m; }, kClearedWithinMs));
  ExpectNoLevelAndSaysSo(*p);
  p->Send(QStringLiteral("menu aSelectSC"));
  ASSERT_EQ(p->WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 15000), QStringLiteral("ok"))
      << p->Lines().join('\n').toStdString();
  // Looks for three seconds, the levels at every fourth.
  QElapsedTimer since;
  since.start();
  for (int look = 0; since.elapsed() < 3000; ++look) {
    const SoundSaid said = Sound(*p);
    EXPECT_TRUE(said.missing) << "after " << since.elapsed() << " ms";
    EXPECT_EQ(said.status, English(6)) << "after " << since.elapsed() << " ms";
    if (look % 4 == 0) {
      EXPECT_TRUE(vxtest::NoLevelReads(*p)) << "after " << since.elapsed() << " ms";
    }
  }
  tone->Pause(false);
  ExpectToneBack(*p, leqK);
  p->Signal(SIGTERM);
  EXPECT_TRUE(p->Ended(20000));
}

}  // namespace program_livelevels_pulse
