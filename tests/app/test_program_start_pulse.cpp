// The real program on a PulseAudio server (the test fixtures' pipe source at 48 kHz): with the
// input stored in its settings it starts measuring without the audio dialog, and the levels it
// reports once per second follow the sine written into the source. On a first start the audio
// dialog opens and test automation confirms it, so the program never waits there.
#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>

#include <cmath>

#include "support/AudioServers.h"
#include "support/PipeSine.h"
#include "support/ProgramRun.h"

namespace {

// "VEXLO_LEVELS <leqK> <leq> <peak> <vuRms> <vuPeak>" without its key: the five numbers.
std::vector<double> ParseLevels(const QString& rest) {
  std::vector<double> v;
  for (const QString& f : rest.split(QLatin1Char(' '), Qt::SkipEmptyParts)) v.push_back(f.toDouble());
  return v;
}

QProcessEnvironment PulseEnv(const vxtest::UserHome& home, const QString& display, const QString& shots = QString()) {
  QProcessEnvironment e = home.Env(display, QStringLiteral("C"), shots);
  e.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString(vxtest::PulseServerString()));
  return e;
}

}  // namespace

TEST(ProgramStart, MeasuresAStoredPulseAudioSourceWithoutTheAudioDialog) {
  vxtest::XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  vxtest::UserHome home;
  // The settings a test stores so that the program measures at once: the PulseAudio input (2)
  // from the pipe source, one microphone, and an ALSA device index that exists (the start-up
  // checks it whatever the input is).
  home.Write([](vx::TRegistry& r) {
    r.WriteInteger(QStringLiteral("IoMode"), 2);
    r.WriteInteger(QStringLiteral("WaveID"), 0);
    r.WriteString(QStringLiteral("wasIn"), QStringLiteral("vx_pipe"));
    r.WriteInteger(QStringLiteral("InputAssign"), 1);
  });
  vxtest::PipeSine sine(vxtest::PulseDir() + "/source.fifo", 0.5);
  ASSERT_TRUE(sine.ok());
  vxtest::Program p(PulseEnv(home, x.Display()));
  // A new user's settings hold no valid calibration: the program says so first.
  ASSERT_TRUE(vxtest::AnswerCalibrationNotice(p)) << p.Lines().join('\n').toStdString();
  ASSERT_TRUE(vxtest::Ready(p));

  // A sine of 0.5 full scale: RMS -9.03 dBFS, the short-term Leq the same in the engine's factor
  // 3 / log10(2), the peak -6.02 dBFS. The level meter shows dBFS; the short-term Leq and the
  // peak carry the calibration's offset, the same for both (the peak's offset is the
  // difference of the calibrated and the meter's peak).
  const double rms = 20 * std::log10(0.5 / std::sqrt(2.0));
  const double leq = 3.0 / std::log10(2.0f) * std::log10(0.125);
  const double peak = 20 * std::log10(0.5);
  std::vector<double> l;
  bool settled = false;
  for (int i = 0; i < 25 && !settled; ++i) {
    const QString rest = p.WaitFor(QStringLiteral("VEXLO_LEVELS"), 3000);
    ASSERT_FALSE(rest.isNull()) << p.Lines().join('\n').toStdString();
    l = ParseLevels(rest);
    ASSERT_EQ(l.size(), 5u) << rest.toStdString();
    const double offset = l[2] - l[4];
    settled = std::fabs(l[0] - offset - leq) < 0.5 && std::fabs(l[3] - rms) < 0.5 && std::fabs(l[4] - peak) < 0.5;
  }
  EXPECT_TRUE(settled) << p.Lines().join('\n').toStdString();
  EXPECT_FALSE(p.Lines().join('\n').contains(QStringLiteral("VEXLO_AUDIO_DIALOG")));

  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(15000));
  EXPECT_EQ(p.ExitCode(), 0);
  // The input the program used is stored again, and no start was left unfinished.
  EXPECT_EQ(home.ReadInt(QStringLiteral("IOMode")), 2);
  EXPECT_EQ(home.ReadString(QStringLiteral("wasIn")), QStringLiteral("vx_pipe"));
  EXPECT_FALSE(home.ReadBool(QStringLiteral("IOStart"), true));
}

TEST(ProgramStart, AFirstStartOpensTheAudioDialogWhichTestAutomationConfirms) {
  vxtest::XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  vxtest::UserHome home;
  // The dialog as it opened is kept with the program's other pictures.
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  const QString prefix = QStringLiteral(VEXLO_SCREENSHOT_DIR "/first-start-audio");
  QFile::remove(prefix + QStringLiteral("-audio.png"));
  vxtest::Program p(PulseEnv(home, x.Display(), prefix));
  const QString answer = p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG"), 30000);
  EXPECT_EQ(answer, QStringLiteral("ok")) << p.Lines().join('\n').toStdString();
  ASSERT_TRUE(vxtest::AnswerCalibrationNotice(p)) << p.Lines().join('\n').toStdString();
  ASSERT_TRUE(vxtest::Ready(p));
  p.Signal(SIGTERM);
  ASSERT_TRUE(p.Ended(15000));
  EXPECT_EQ(p.ExitCode(), 0);
  EXPECT_FALSE(QImage(prefix + QStringLiteral("-audio.png")).isNull());
  // The dialog's choice is stored: an ALSA input device by its name.
  EXPECT_EQ(home.ReadInt(QStringLiteral("IOMode")), 0);
  EXPECT_FALSE(home.ReadString(QStringLiteral("WaveInName")).isEmpty());
}
