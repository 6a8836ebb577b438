// The real program on ALSA's PCM "pulse" (PulseAudio's ALSA plugin, the ALSA "default" of a
// desktop), held with SIGSTOP for 1.5 and then 3 s as a debugger or a loaded machine holds it:
// the server keeps the sound meanwhile and sends it at once afterwards. The level meter follows
// the sound as soon after the holds as before them: a pause in the tone shows on the meter with
// the same delay.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <string>

#include "support/LiveLevelChecks.h"
#include "support/PipeSine.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace program_alsa_held {

using vxtest::Program;
using vxtest::livelevels::kToneRms;
using vxtest::livelevels::MeterReads;

// Seconds from the tone's pause until the level meter shows it (20 dB below the tone), after
// which the tone plays again and the meter reads it; a negative value when it never did.
double PauseShowsAfter(Program& p, vxtest::PipeSine& tone) {
  p.WaitFor(QStringLiteral("VEXLO_NO_SUCH_LINE"), 0);  // the lines printed so far
  tone.SetAmplitude(0.0);
  QElapsedTimer t;
  t.start();
  double seconds = -1.0;
  while (seconds < 0 && t.elapsed() < 12000) {
    const QStringList f = p.WaitFor(QStringLiteral("VEXLO_LEVELS"), 3000).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() == 5 && f[3].toDouble() < kToneRms - 20.0) seconds = static_cast<double>(t.elapsed()) / 1000.0;
  }
  tone.SetAmplitude(0.5);
  EXPECT_TRUE(MeterReads(p, kToneRms, 15000)) << p.Lines().join('\n').toStdString();
  return seconds;
}

TEST(ProgramAlsaHeld, AfterTheProgramWasHeldTheMeterFollowsTheSoundAsBefore) {
  vxtest::Venue venue(QStringLiteral("vx_pipe"));
  ASSERT_TRUE(venue.Up());
  venue.home.Write([](vx::TRegistry& r) {
    r.WriteInteger(QStringLiteral("IOMode"), 0);
    r.WriteString(QStringLiteral("WaveInName"), QStringLiteral("pulse"));
  });
  vxtest::PipeSine tone(venue.room.Fifo(), 0.5);
  ASSERT_TRUE(tone.ok());
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));
  ASSERT_TRUE(MeterReads(p, kToneRms, 15000)) << p.Lines().join('\n').toStdString();
  const double before = PauseShowsAfter(p, tone);
  ASSERT_GT(before, 0.0) << p.Lines().join('\n').toStdString();
  for (const int holdMs : {1500, 3000}) {
    SCOPED_TRACE(testing::Message() << "held " << holdMs << " ms; the pause showed after " << before << " s before");
    const auto pid = static_cast<pid_t>(p.Pid());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QThread::msleep(static_cast<unsigned long>(holdMs));
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    QThread::msleep(1500);
    const double after = PauseShowsAfter(p, tone);
    EXPECT_GT(after, 0.0);
    EXPECT_LT(after, before + 0.4);
  }
  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(30000));
}

}  // namespace program_alsa_held
