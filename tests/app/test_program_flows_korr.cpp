// The correction factors through the real program: the wizard opens from its menu item and, with
// two microphones on the PulseAudio pipe source, measures the program's own test signal that a
// relay plays back from the null sink's monitor (M flat on the left, R through a 1-kHz low-pass on
// the right, R calibrated 1.5 dB below M). Its result reaches the settings measurement, the
// default measurement file, the level offsets and the status line. A start without a correction
// method opens the wizard, and leaving it on the location list starts nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QThread>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>

#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"
#include "support/PulseRelay.h"

namespace {

using vxtest::Field;
using vxtest::Program;
using vxtest::Shot;

QString KorrData(Program& p) {
  p.Send(QStringLiteral("korrdata"));
  return p.WaitFor(QStringLiteral("VEXLO_KORRDATA "), 5000);
}

// Asks the wizard's state until it fulfils f; the last state.
QString WizardWhen(Program& p, const std::function<bool(const QString&)>& f, int ms) {
  QString w;
  for (int waited = 0; waited <= ms; waited += 300) {
    w = vxtest::FrontDialog(p);
    if (f(w)) return w;
    QThread::msleep(300);
  }
  return w;
}

// A two-microphone user on the PulseAudio pipe source (M left, R right), the test signal on the
// null sink, both microphones calibrated (M 120.0, R 118.5) on this input, with the correction
// method given.
void PrepareTwoMicUser(const vxtest::UserHome& home, std::int32_t korrArt) {
  const QString base = home.BasePath();
  QDir().mkpath(base);
  vx::TDaten settings;
  settings.SetCalVal(120.0);
  settings.SetCalTime(vx::Now());
  settings.SetVMicCal(118.5);
  settings.SetVMicCalTime(vx::Now());
  settings.SetKorrArt(korrArt);
  settings.SetDrawInterval(1);
  ASSERT_TRUE(settings.SaveToFile(QDir(base).filePath(QStringLiteral("Default.vxm")), QString()));
  const QString out = home.dir.filePath(QStringLiteral("out"));
  QDir().mkpath(out);
  home.Write([&](vx::TRegistry& r) {
    r.WriteString(QStringLiteral("Verzeichnis"), out);
    r.WriteInteger(QStringLiteral("IOMode"), 2);
    r.WriteInteger(QStringLiteral("WaveID"), 0);
    r.WriteString(QStringLiteral("wasIn"), QStringLiteral("vx_pipe"));
    r.WriteString(QStringLiteral("wasOut"), QStringLiteral("vx_null"));
    r.WriteInteger(QStringLiteral("InputAssign"), 3);
    r.WriteBool(QStringLiteral("WasKanal"), true);
    vxtest::WriteCalibratedInput(r, QStringLiteral("vx_pipe"));
    r.WriteBool(QStringLiteral("KalC1"), true);
    r.WriteString(QStringLiteral("tsHost"), QStringLiteral("127.0.0.1:9"));
    r.WriteBool(QStringLiteral("SyncWebTime"), false);
  });
}

// Answers the messages of the start-up with their right-hand button until the window is ready.
void StartUp(Program& p) {
  ASSERT_FALSE(vxtest::AnswerStartupMessages(p).size() > 5) << p.Lines().join('\n').toStdString();
  if (!p.Lines().isEmpty() && !p.Lines().last().startsWith(QStringLiteral("VEXLO_READY"))) {
    ASSERT_TRUE(vxtest::Ready(p));
  }
}

// Waits until the calibration state allows the two-microphone method (1 or 3).
bool WaitForCalibrationState(Program& p) {
  for (int waited = 0; waited < 20000; waited += 300) {
    p.Send(QStringLiteral("cal"));
    const QString s = Field(p.WaitFor(QStringLiteral("VEXLO_CAL "), 5000), QStringLiteral("status"));
    if (s == QLatin1String("1") || s == QLatin1String("3")) return true;
    QThread::msleep(300);
  }
  return false;
}

}  // namespace

TEST(ProgramKorr, TheWizardFromItsMenuItemSetsTheFactorsOfBothMicrophones) {
  vxtest::XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  vxtest::QuietRoom room(QStringLiteral("vx_pipe"));
  ASSERT_TRUE(room.Ok()) << "PulseAudio did not start";
  // The relay records the sink's monitor with the test server's own recorder.
  setenv("PULSE_SERVER", room.Server().toUtf8().constData(), 1);
  vxtest::PulseRelay relay(room.Fifo(), {0.0, 0.0}, {0.0, 1000.0});
  ASSERT_TRUE(relay.ok());
  vxtest::UserHome home;
  PrepareTwoMicUser(home, 0);
  Program p(vxtest::RoomEnv(home, x, room));
  StartUp(p);
  ASSERT_TRUE(WaitForCalibrationState(p)) << p.Lines().join('\n').toStdString();

  vxtest::Do(p, QStringLiteral("menu aGetKorr"));
  QString w = WizardWhen(
      p, [](const QString& s) { return s.startsWith(QStringLiteral("aKorr")); }, 10000);
  ASSERT_TRUE(w.startsWith(QStringLiteral("aKorr"))) << w.toStdString();
  vxtest::Do(p, QStringLiteral("korr method 3"));
  w = vxtest::FrontDialog(p);
  ASSERT_EQ(Field(w, QStringLiteral("mode")), QStringLiteral("3")) << w.toStdString();
  Shot(p, QStringLiteral("program_korr_method.png"));
  // The two-microphone information, the configuration (15 s), the descriptions of the two places.
  for (const char* step : {"korr right", "korr right", "korr right", "korr memo Barrier, left of the stage",
                           "korr right", "korr memo Mixing desk, centre", "korr right"}) {
    vxtest::Do(p, QLatin1String(step));
    QThread::msleep(200);
  }
  w = vxtest::FrontDialog(p);
  ASSERT_EQ(Field(w, QStringLiteral("cIndex")), QStringLiteral("20")) << w.toStdString();
  vxtest::Do(p, QStringLiteral("korr right"));
  w = WizardWhen(
      p, [](const QString& s) { return Field(s, QStringLiteral("cIndex")) == QLatin1String("19"); }, 5000);
  ASSERT_EQ(Field(w, QStringLiteral("cIndex")), QStringLiteral("19")) << w.toStdString();
  // The test signal ramps to -20 dB; once the slow RMS has settled the measurement starts.
  vxtest::Do(p, QStringLiteral("korr level -20"));
  w = WizardWhen(
      p,
      [](const QString& s) {
        return Field(s, QStringLiteral("level")) == QLatin1String("-20") && Field(s, QStringLiteral("ramp")) == "0";
      },
      15000);
  ASSERT_EQ(Field(w, QStringLiteral("level")), QStringLiteral("-20")) << w.toStdString();
  QThread::msleep(1500);
  // While the wizard measures, the peak display's current field shows the wizard's C-weighted
  // 125-ms level and the short-term Leq field its A-weighted 10-s Leq: their captions name them.
  {
    p.Send(QStringLiteral("texts"));
    const QString shortLeq = p.WaitFor(QStringLiteral("VEXLO_TEXT 1 "), 5000);
    const QString peak = p.WaitFor(QStringLiteral("VEXLO_TEXT 4 "), 5000);
    EXPECT_EQ(peak.section(QLatin1Char('\t'), 2), QStringLiteral("LCfast (Current)")) << peak.toStdString();
    EXPECT_TRUE(shortLeq.section(QLatin1Char('\t'), 2).startsWith(QStringLiteral("LAeq10s"))) << shortLeq.toStdString();
    Shot(p, QStringLiteral("program_korr_measuring.png"));
  }
  vxtest::Do(p, QStringLiteral("korr right"));
  w = WizardWhen(
      p, [](const QString& s) { return Field(s, QStringLiteral("cIndex")) != QLatin1String("26"); }, 60000);
  ASSERT_EQ(Field(w, QStringLiteral("cIndex")), QStringLiteral("30")) << w.toStdString();
  // The location list, then the result page, then OK.
  vxtest::Do(p, QStringLiteral("korr right"));
  w = WizardWhen(
      p, [](const QString& s) { return Field(s, QStringLiteral("cIndex")) == QLatin1String("10"); }, 5000);
  ASSERT_EQ(Field(w, QStringLiteral("cIndex")), QStringLiteral("10")) << w.toStdString();
  Shot(p, QStringLiteral("program_korr_result.png"));
  vxtest::Do(p, QStringLiteral("korr right"));
  w = WizardWhen(
      p, [](const QString& s) { return !s.startsWith(QStringLiteral("aKorr")); }, 10000);
  ASSERT_FALSE(w.startsWith(QStringLiteral("aKorr"))) << w.toStdString();

  QThread::msleep(1500);  // the main window repaints its status line
  Shot(p, QStringLiteral("program_korr_status.png"));
  const QString k = KorrData(p);
  EXPECT_EQ(Field(k, QStringLiteral("korrtyp")), QStringLiteral("3")) << k.toStdString();
  const double a = Field(k, QStringLiteral("korrA")).toDouble(), c = Field(k, QStringLiteral("korrC")).toDouble(),
               z = Field(k, QStringLiteral("korrZ")).toDouble(), cal = Field(k, QStringLiteral("calval")).toDouble();
  EXPECT_NEAR(a, -7.32, 0.05) << k.toStdString();
  EXPECT_NEAR(c, -3.50, 0.05) << k.toStdString();
  EXPECT_NEAR(z, -3.49, 0.05) << k.toStdString();
  // The built-in definition: Leq and short-term Leq A-weighted, the peak C-weighted.
  EXPECT_NEAR(Field(k, QStringLiteral("off0")).toDouble(), cal + a, 0.002) << k.toStdString();
  EXPECT_NEAR(Field(k, QStringLiteral("off1")).toDouble(), cal + a, 0.002) << k.toStdString();
  EXPECT_NEAR(Field(k, QStringLiteral("off2")).toDouble(), cal + c, 0.002) << k.toStdString();
  EXPECT_EQ(k.section(QStringLiteral("status1="), 1),
            QStringLiteral("Correction Data LEQ: %1dB, Correction Data Peak: %2dB").arg(a, 0, 'f', 1).arg(c, 0, 'f', 1))
      << k.toStdString();
  EXPECT_TRUE(k.section(QStringLiteral("status1="), 1).startsWith(QStringLiteral("Correction Data LEQ: -7.3dB")))
      << k.toStdString();

  // The default measurement file holds them at once.
  vx::TDaten stored;
  ASSERT_EQ(stored.LoadFromFile(QDir(home.BasePath()).filePath(QStringLiteral("Default.vxm")), vx::kLoadAll),
            vx::kLoadOk);
  EXPECT_NEAR(stored.GetKorr(1), -7.32, 0.05);
  EXPECT_NEAR(stored.GetKorr(2), -3.50, 0.05);
  EXPECT_NEAR(stored.GetKorr(4), -3.49, 0.05);
  EXPECT_EQ(stored.GetKorrArt(), 3);

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
  unsetenv("PULSE_SERVER");
}

// No correction method: "Start Measurement" opens the wizard (after the quiet input's question);
// Cancel leaves the settings without a method, says nothing more, and the measurement does not
// start.
TEST(ProgramKorr, AStartWithoutAMethodOpensTheWizardAndCancelStartsNothing) {
  vxtest::Venue venue;
  ASSERT_TRUE(venue.Up());
  {
    const QString file = venue.home.BasePath() + QStringLiteral("/Default.vxm");
    vx::TDaten settings;
    ASSERT_EQ(settings.LoadFromFile(file, vx::kLoadAll), vx::kLoadOk);
    settings.SetKorrArt(-1);
    ASSERT_TRUE(settings.SaveToFile(file, QString()));
  }
  Program p(venue.Env());
  ASSERT_TRUE(vxtest::Ready(p));
  for (int waited = 0; waited < 10000; waited += 200) {
    p.Send(QStringLiteral("cal"));
    if (Field(p.WaitFor(QStringLiteral("VEXLO_CAL "), 5000), QStringLiteral("status")) == QLatin1String("1")) break;
    QThread::msleep(200);
  }
  p.Send(QStringLiteral("menu aMessungStarten"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_OK menu aMessungStarten"), 10000).isNull());
  // The quiet input asks first: the person measures anyway; then the wizard comes.
  QString w;
  for (int i = 0; i < 3; ++i) {
    w = WizardWhen(
        p, [](const QString& s) { return !s.startsWith(QStringLiteral("none")); }, 10000);
    if (w.startsWith(QStringLiteral("aKorr"))) break;
    ASSERT_TRUE(w.startsWith(QStringLiteral("TTMessage"))) << w.toStdString();
    vxtest::Do(p, QStringLiteral("click btnLeft"));
    QThread::msleep(300);
  }
  ASSERT_TRUE(w.startsWith(QStringLiteral("aKorr"))) << p.Lines().join('\n').toStdString();
  // The serial method, then Cancel on its first page: nothing chosen, nothing kept.
  vxtest::Do(p, QStringLiteral("korr method 1"));
  vxtest::Do(p, QStringLiteral("korr left"));
  w = WizardWhen(
      p, [](const QString& s) { return !s.startsWith(QStringLiteral("aKorr")); }, 10000);
  EXPECT_FALSE(w.startsWith(QStringLiteral("aKorr"))) << w.toStdString();
  // No word beyond the wizard's own, and no measurement.
  EXPECT_TRUE(w.startsWith(QStringLiteral("none"))) << w.toStdString();
  p.Send(QStringLiteral("state"));
  EXPECT_EQ(Field(p.WaitFor(QStringLiteral("VEXLO_STATE"), 5000), QStringLiteral("running")), QStringLiteral("no"));
  const QString k = KorrData(p);
  EXPECT_EQ(Field(k, QStringLiteral("korrtyp")), QStringLiteral("-1")) << k.toStdString();
  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}
