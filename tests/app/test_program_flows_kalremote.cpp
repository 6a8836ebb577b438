// The calibration wizard driven from the web page, through the real program in a network namespace
// of the test's own: a calibrator tone (1 kHz at -46.00 dBFS RMS) plays into the PulseAudio source,
// the web server runs on 127.0.0.1, the wizard opens from its menu item and is led to its
// measuring page, and the box "Enable IP control of calibration" is ticked by a click on the
// window. From then on chromium-headless-shell works the calibration from the page with real
// mouse clicks: Next starts the level check, Next the measuring phase, Repeat measures again,
// Next and Next once more, and Next applies the result (each button pressed while the page shows
// the state it belongs to). The value reaches the settings
// measurement and the calibration log. A second wizard is cancelled from the page and changes
// nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QThread>

#include <cmath>
#include <csignal>

#include "support/LoopbackTcp.h"
#include "support/NetNamespace.h"
#include "support/PipeSine.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"
#include "support/Screenshots.h"
#include "support/TestFiles.h"

namespace {

using vxtest::Field;
using vxtest::Program;

// Opens the wizard from its menu item and leads it to the measuring page with the nominal level
// 94.0 dB (the right button then starts the level check); the wizard's last state line.
QString ToMeasuringPage(Program& p) {
  vxtest::Do(p, QStringLiteral("menu aPegel"));
  QString w = vxtest::FrontDialog(p);
  for (int i = 0; i < 8 && w.startsWith(QStringLiteral("TKalibrierung")); ++i) {
    if (Field(w, QStringLiteral("rechts")) == QLatin1String("3")) break;
    p.Send(QStringLiteral("set Edit_Calibrator_SPL 94.0"));
    p.WaitFor(QStringLiteral("VEXLO_"), 5000);
    vxtest::Do(p, QStringLiteral("click pbRechts"));
    QThread::msleep(300);
    w = vxtest::FrontDialog(p);
  }
  return w;
}

// The browser works the page's calibration panel through the steps; its output.
QString DriveFromPage(int port, const QStringList& steps, int* exitCode) {
  QProcess drive;
  drive.setProcessChannelMode(QProcess::MergedChannels);
  // The page as drawn before each click, to the screenshot folder.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VX_SHOT_PREFIX"), vx::test::ShotPath(QStringLiteral("web_kal_remote")));
  drive.setProcessEnvironment(env);
  drive.start(vxtest::PythonExecutable(), QStringList{QStringLiteral(VEXLO_SOURCE_DIR "/tests/net/web/cdp_drive.py"),
                                                      QString::number(port), QStringLiteral("kalPanel")} +
                                              steps);
  const bool done = drive.waitForFinished(600000);
  *exitCode = done ? drive.exitCode() : -2;
  return QString::fromUtf8(drive.readAll());
}

// The calibration log's entries as "serial|value|kind|..." lines, read by the independent parser.
QStringList LogEntries(const vxtest::UserHome& home) {
  const vxtest::TPythonRun log = vxtest::RunPythonScript(
      QStringLiteral("calibration/callog_layout.py"),
      {QStringLiteral("read-log"), QDir(home.BasePath()).filePath(QStringLiteral("CalLog.VXL"))});
  if (log.exitCode != 0) return {};
  return QString::fromUtf8(log.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

TEST(ProgramKalRemote, TheBrowserWorksTheCalibrationThroughThePage) {
  ASSERT_TRUE(vx::test::EnterOwnNetNamespace());
  const int port = vx::test::FreeTcpPort();
  vxtest::Venue venue(QStringLiteral("vx_pipe"));
  ASSERT_TRUE(venue.Up());
  const double amplitude = std::sqrt(2.0) * std::pow(10.0, -46.0 / 20.0);
  vxtest::PipeSine tone(venue.room.Fifo(), amplitude);
  ASSERT_TRUE(tone.ok());
  const vxtest::UserHome& home = venue.home;
  Program p(vxtest::WebUserEnv(home, venue.Env(), port));
  ASSERT_TRUE(vxtest::Ready(p, 60000));
  QThread::msleep(1500);
  const int entriesBefore = static_cast<int>(LogEntries(home).size());

  // The wizard on its measuring page offers the remote control; a click on the box ticks it.
  QString w = ToMeasuringPage(p);
  ASSERT_EQ(Field(w, QStringLiteral("rechts")), QStringLiteral("3")) << w.toStdString();
  vxtest::Do(p, QStringLiteral("click checkUseIp"));
  p.Send(QStringLiteral("shot ") + vx::test::ShotPath(QStringLiteral("program_kal_remote_ticked.png")));
  p.WaitFor(QStringLiteral("VEXLO_SHOT "), 5000);

  int rc = -1;
  const QString out = DriveFromPage(
      port,
      {QStringLiteral("next@Measuring page ready"), QStringLiteral("next@Level plausible"),
       QStringLiteral("repeat@Measurement finished"), QStringLiteral("next@Measuring page ready"),
       QStringLiteral("next@Level plausible"), QStringLiteral("next@Measurement finished"), QStringLiteral("gone")},
      &rc);
  ASSERT_EQ(rc, 0) << out.toStdString() << p.Lines().join('\n').toStdString();
  // The page said where the wizard was before each click.
  EXPECT_TRUE(out.contains(QStringLiteral("STATE Measuring page ready (calibrator)\nCLICK next"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("STATE Level plausible \u2013 Next is offered\nCLICK next")))
      << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("STATE Measurement finished\nCLICK repeat"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("STATE Measurement finished\nCLICK next"))) << out.toStdString();
  w = vxtest::FrontDialog(p);
  EXPECT_FALSE(w.startsWith(QStringLiteral("TKalibrierung"))) << w.toStdString();

  // The result: the tone's 94.0 dB at -46.00 dBFS gives 140.0 dB, in the settings measurement and
  // as a calibration in the log.
  p.Send(QStringLiteral("korrdata"));
  const QString k = p.WaitFor(QStringLiteral("VEXLO_KORRDATA "), 5000);
  EXPECT_NEAR(Field(k, QStringLiteral("calval")).toDouble(), 140.0, 0.03) << k.toStdString();
  QStringList entries = LogEntries(home);
  ASSERT_EQ(static_cast<int>(entries.size()), entriesBefore + 1) << entries.join('\n').toStdString();
  bool calibration = false;
  for (const QString& line : entries) {
    const QStringList f = line.split(QLatin1Char('|'));
    if (f.size() >= 3 && f[2] == QLatin1String("1") && std::fabs(f[1].toDouble() - 140.0) <= 0.03) calibration = true;
  }
  EXPECT_TRUE(calibration) << entries.join('\n').toStdString();

  // A second wizard, cancelled from the page: no new entry, the value stays.
  w = ToMeasuringPage(p);
  ASSERT_EQ(Field(w, QStringLiteral("rechts")), QStringLiteral("3")) << w.toStdString();
  vxtest::Do(p, QStringLiteral("click checkUseIp"));
  const QString out2 =
      DriveFromPage(port, {QStringLiteral("cancel@Measuring page ready"), QStringLiteral("gone")}, &rc);
  ASSERT_EQ(rc, 0) << out2.toStdString();
  w = vxtest::FrontDialog(p);
  EXPECT_FALSE(w.startsWith(QStringLiteral("TKalibrierung"))) << w.toStdString();
  EXPECT_EQ(static_cast<int>(LogEntries(home).size()), entriesBefore + 1);
  p.Send(QStringLiteral("korrdata"));
  EXPECT_NEAR(Field(p.WaitFor(QStringLiteral("VEXLO_KORRDATA "), 5000), QStringLiteral("calval")).toDouble(), 140.0,
              0.03);

  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Ended(20000));
}
