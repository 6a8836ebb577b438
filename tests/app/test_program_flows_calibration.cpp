// A calibration through the real program, as a person makes it: a calibrator tone (a 1 kHz sine
// at -40.00 dBFS RMS) plays into the PulseAudio source, the wizard opens from the menu and is
// driven through with a nominal level of 94.0 dB; afterwards the program reads the tone at its
// nominal level. The user starts calibrated at 140 dB (full scale), where the tone reads 100 dB:
// the new calibration, 134 dB, is another value, so that every check after it fails when the
// wizard's result is not taken.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <optional>

#include "support/PipeSine.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"
#include "support/TestFiles.h"

namespace {

using vxtest::Program;

struct Levels {
  double leqK, leq, peak, vuRms, vuPeak;
};
std::optional<Levels> NextLevels(Program& p) {
  const QStringList f = p.WaitFor(QStringLiteral("VEXLO_LEVELS"), 3000).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (f.size() != 5) return std::nullopt;
  return Levels{f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble()};
}

// Opens the wizard from the menu item and drives it to its result page: through the pages to the
// measuring page with the nominal level 94.0 dB, the level check, the measuring phase. The
// wizard's last state line.
QString DriveWizard(Program& p, const QString& item) {
  vxtest::Do(p, QStringLiteral("menu ") + item);
  QString w = vxtest::FrontDialog(p);
  if (!w.startsWith(QStringLiteral("TKalibrierung"))) return w;
  for (int i = 0; i < 8; ++i) {
    const QString c = vxtest::Field(w, QStringLiteral("cIndex"));
    if (vxtest::Field(w, QStringLiteral("rechts")) != QLatin1String("2") || c == QLatin1String("9") ||
        c == QLatin1String("20"))
      break;
    p.Send(QStringLiteral("set Edit_Calibrator_SPL 94.0"));
    p.WaitFor(QStringLiteral("VEXLO_"), 5000);
    vxtest::Do(p, QStringLiteral("click pbRechts"));
    QThread::msleep(300);
    w = vxtest::FrontDialog(p);
  }
  if (vxtest::Field(w, QStringLiteral("rechts")) != QLatin1String("3")) return w;
  vxtest::Do(p, QStringLiteral("click pbRechts"));  // the level check
  for (int i = 0; i < 20; ++i) {
    QThread::msleep(500);
    w = vxtest::FrontDialog(p);
    if (vxtest::Field(w, QStringLiteral("rechts")) == QLatin1String("2")) break;
  }
  if (vxtest::Field(w, QStringLiteral("rechts")) != QLatin1String("2")) return w;
  vxtest::Do(p, QStringLiteral("click pbRechts"));  // the measuring phase
  for (int i = 0; i < 40; ++i) {
    QThread::msleep(1000);
    w = vxtest::FrontDialog(p);
    if (vxtest::Field(w, QStringLiteral("rechts")) == QLatin1String("1")) break;
  }
  return w;
}

// The close request asks whether to end: answered with "Exit".
void CloseProgram(Program& p) {
  p.Send(QStringLiteral("close"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 15000).isNull());
  p.Send(QStringLiteral("click btnRight"));
  EXPECT_TRUE(p.Ended(30000));
}

}  // namespace

TEST(ProgramCalibration, ACalibratorToneReadsItsNominalLevelAfterTheWizard) {
  vxtest::Venue venue(QStringLiteral("vx_pipe"));
  ASSERT_TRUE(venue.Up());
  // The tone at -40 dBFS gives the calibration 94 + 40 = 134 dB; the user's stored one is 140.
  const double toneDbfs = -40.0;
  const double newCal = 94.0 - toneDbfs;
  const double amplitude = std::sqrt(2.0) * std::pow(10.0, toneDbfs / 20.0);
  vxtest::PipeSine tone(venue.room.Fifo(), amplitude);
  ASSERT_TRUE(tone.ok());
  const vxtest::UserHome& home = venue.home;
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));
  const auto storedCal = [&p] {
    p.Send(QStringLiteral("korrdata"));
    return vxtest::Field(p.WaitFor(QStringLiteral("VEXLO_KORRDATA"), 5000), QStringLiteral("calval")).toDouble();
  };

  // Before: the user's calibration of 140 dB reads the tone at 100 dB.
  EXPECT_NEAR(storedCal(), 140.0, 0.001);
  bool settled = false;
  std::optional<Levels> l;
  for (int i = 0; i < 30 && !settled; ++i) {
    l = NextLevels(p);
    ASSERT_TRUE(l) << p.Lines().join('\n').toStdString();
    settled = std::fabs(l->leqK - 100.0) <= 0.05;
  }
  ASSERT_TRUE(settled) << p.Lines().join('\n').toStdString();

  const QString w0 = DriveWizard(p, QStringLiteral("aPegel"));
  QString w = w0;
  ASSERT_EQ(vxtest::Field(w, QStringLiteral("rechts")), QStringLiteral("1")) << w.toStdString();
  // The result page: the value measured is offered, the one in force stays until Apply; the page
  // shows the highest level that the new value allows (full scale less the sine's 3 dB crest).
  EXPECT_NEAR(vxtest::Field(w, QStringLiteral("calRes")).toDouble(), newCal, 0.03) << w.toStdString();
  EXPECT_NEAR(vxtest::Field(w, QStringLiteral("calM")).toDouble(), 140.0, 0.001) << w.toStdString();
  const double maxDb = vxtest::Field(w, QStringLiteral("maxDb")).toDouble();
  EXPECT_TRUE(maxDb == newCal - 4.0 || maxDb == newCal - 3.0) << w.toStdString();
  EXPECT_TRUE(w.contains(QStringLiteral("The calculation of the maximum level yields %1dB.").arg(maxDb)))
      << w.toStdString();
  EXPECT_NEAR(vxtest::Field(w, QStringLiteral("crest")).toDouble(), 3.0, 0.05) << w.toStdString();
  vxtest::Do(p, QStringLiteral("click pbRechts"));  // Apply

  // A remark editor or a question may follow: it is closed as it stands.
  QThread::msleep(500);
  w = vxtest::FrontDialog(p);
  EXPECT_FALSE(w.startsWith(QStringLiteral("TKalibrierung"))) << w.toStdString();
  // The settings measurement holds the new value.
  EXPECT_NEAR(storedCal(), newCal, 0.03);

  // The tone now reads its nominal level; the level meter still shows its dBFS.
  settled = false;
  for (int i = 0; i < 30 && !settled; ++i) {
    l = NextLevels(p);
    ASSERT_TRUE(l) << p.Lines().join('\n').toStdString();
    settled = std::fabs(l->leqK - 94.0) <= 0.05 && std::fabs(l->vuRms - toneDbfs) <= 0.05;
  }
  EXPECT_TRUE(settled) << p.Lines().join('\n').toStdString();
  // The C-weighted peak of the sine: 3.01 dB above its RMS, less what the samples miss of the crest.
  EXPECT_NEAR(l->peak, 96.97, 0.05) << p.Lines().join('\n').toStdString();

  // The sine 20 dB louder reads 114.
  tone.SetAmplitude(amplitude * 10.0);
  settled = false;
  for (int i = 0; i < 30 && !settled; ++i) {
    l = NextLevels(p);
    ASSERT_TRUE(l);
    settled = std::fabs(l->leqK - 114.0) <= 0.05;
  }
  EXPECT_TRUE(settled) << p.Lines().join('\n').toStdString();

  // A verification with the tone 0.30 dB louder than at the calibration.
  tone.SetAmplitude(amplitude * std::pow(10.0, 0.30 / 20.0));
  w = DriveWizard(p, QStringLiteral("miVerify"));
  ASSERT_EQ(vxtest::Field(w, QStringLiteral("rechts")), QStringLiteral("1")) << w.toStdString();
  vxtest::Do(p, QStringLiteral("click pbRechts"));  // Apply
  QThread::msleep(500);
  w = vxtest::FrontDialog(p);
  EXPECT_FALSE(w.startsWith(QStringLiteral("TKalibrierung"))) << w.toStdString();

  CloseProgram(p);

  // Read back by independent parsers: the log's calibration and verification, the default
  // measurement's calibration value and nominal level.
  const vxtest::TPythonRun log = vxtest::RunPythonScript(
      QStringLiteral("calibration/callog_layout.py"),
      {QStringLiteral("read-log"), QDir(home.BasePath()).filePath(QStringLiteral("CalLog.VXL"))});
  ASSERT_EQ(log.exitCode, 0) << log.err.toStdString();
  bool calibration = false, verification = false;
  for (const QString& line : QString::fromUtf8(log.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList f = line.split(QLatin1Char('|'));
    if (f.size() < 3) continue;
    if (f[2] == QLatin1String("1") && std::fabs(f[1].toDouble() - newCal) <= 0.03) calibration = true;
    if (f[2] == QLatin1String("8") && std::fabs(f[1].toDouble() + 0.30) <= 0.02) verification = true;
  }
  EXPECT_TRUE(calibration) << log.out.toStdString();
  EXPECT_TRUE(verification) << log.out.toStdString();
  const vxtest::TPythonRun vxm = vxtest::RunPythonScript(
      QStringLiteral("data/records_layout.py"),
      {QStringLiteral("header"), QDir(home.BasePath()).filePath(QStringLiteral("Default.vxm"))});
  ASSERT_EQ(vxm.exitCode, 0) << vxm.err.toStdString();
  const QString header = QString::fromUtf8(vxm.out);
  const auto value = [&](const char* name) {
    for (const QString& line : header.split(QLatin1Char('\n')))
      if (line.startsWith(QLatin1String(name) + QLatin1Char('='))) return line.section(QLatin1Char('='), 1).toDouble();
    return -1.0;
  };
  EXPECT_NEAR(value("kalVal"), newCal, 0.03) << header.toStdString();
  EXPECT_DOUBLE_EQ(value("kalRefSpl"), 94.0) << header.toStdString();
  EXPECT_NEAR(value("offValVor"), -0.30, 0.02) << header.toStdString();
  // The settings keep the input the calibration belongs to.
  QFile reg(home.Reg());
  ASSERT_TRUE(reg.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(reg.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("\"KalIOMode\"=dword:00000002"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\"KalWasIn\"=\"vx_pipe\""))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\"KalWasVol\"=dword:00000000"))) << text.toStdString();
}

namespace {

QString Cal(Program& p) {
  p.Send(QStringLiteral("cal"));
  return p.WaitFor(QStringLiteral("VEXLO_CAL "), 5000);
}

// Asks for the calibration state until it has the wanted status; the last answer.
QString CalWhen(Program& p, const QString& status, int ms = 10000) {
  QString c;
  for (int waited = 0; waited < ms; waited += 200) {
    c = Cal(p);
    if (vxtest::Field(c, QStringLiteral("status")) == status) break;
    QThread::msleep(200);
  }
  return c;
}

bool SetSourceVolume(const vxtest::QuietRoom& room, const char* volume) {
  const std::string cmd = "PULSE_SERVER='" + room.Server().toStdString() + "' pactl set-source-volume vx_pipe " +
                          volume + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace

TEST(ProgramCalibration, AChangedSourceVolumeClearsTheCalibrationOnlyOutsideAMeasurement) {
  vxtest::XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  vxtest::QuietRoom room(QStringLiteral("vx_pipe"));
  ASSERT_TRUE(room.Ok()) << "PulseAudio did not start";
  vxtest::PipeSine tone(room.Fifo(), 0.1);
  ASSERT_TRUE(tone.ok());
  for (const bool measuring : {true, false}) {
    SCOPED_TRACE(measuring ? "during a measurement" : "outside a measurement");
    ASSERT_TRUE(SetSourceVolume(room, "100%"));
    vxtest::UserHome home;
    vxtest::PrepareUser(home, home.dir.filePath(QStringLiteral("out")), QStringLiteral("vx_pipe"));
    Program p(vxtest::RoomEnv(home, x, room));
    ASSERT_TRUE(vxtest::Ready(p));

    // The calibrated input at its remembered volume: ready to start by the regulation.
    QString c = CalWhen(p, QStringLiteral("1"));
    ASSERT_EQ(vxtest::Field(c, QStringLiteral("status")), QStringLiteral("1")) << c.toStdString();
    EXPECT_EQ(vxtest::Field(c, QStringLiteral("start")), QStringLiteral("1")) << c.toStdString();
    if (measuring) vxtest::StartFromMenu(p);

    ASSERT_TRUE(SetSourceVolume(room, "90%"));  // -2.7 dB
    // Outside a measurement the event shows as a message of its own, then the user is told why
    // the calibration is gone: each is answered.
    QString told;
    for (int i = 0; i < 25; ++i) {
      QThread::msleep(200);
      const QString m = vxtest::FrontDialog(p);
      if (!m.startsWith(QStringLiteral("TTMessage"))) continue;
      told += m + QLatin1Char('\n');
      vxtest::Do(p, QStringLiteral("click btnRight"));
      if (m.contains(QStringLiteral("Input Volume Changed"))) break;
    }
    QString c2 = CalWhen(p, QStringLiteral("2"));
    EXPECT_EQ(vxtest::Field(c2, QStringLiteral("status")), QStringLiteral("2")) << c2.toStdString();
    if (measuring) {
      // Only recorded: no message, the measurement keeps its calibration.
      EXPECT_TRUE(told.isEmpty()) << told.toStdString();
      EXPECT_GT(vxtest::Field(c2, QStringLiteral("caltime")).toDouble(), 0.0) << c2.toStdString();
      p.Signal(SIGTERM);
    } else {
      // The user is told (855 with 857 and 858) and the calibration is cleared.
      EXPECT_TRUE(told.contains(QStringLiteral("Input Volume Changed"))) << told.toStdString();
      EXPECT_TRUE(told.contains(QStringLiteral("differs from the setting used"))) << told.toStdString();
      EXPECT_TRUE(told.contains(QStringLiteral("Please repeat the cal"))) << told.toStdString();
      EXPECT_LE(vxtest::Field(c2, QStringLiteral("caltime")).toDouble(), 0.0) << c2.toStdString();
      EXPECT_EQ(vxtest::Field(c2, QStringLiteral("start")), QStringLiteral("0")) << c2.toStdString();
      CloseProgram(p);
    }
    EXPECT_TRUE(p.Ended(30000));
  }
}
