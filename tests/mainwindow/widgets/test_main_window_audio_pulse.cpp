// The main window's menu "Audio Input" over a running PulseAudio input (the test fixtures' pipe
// source): the info window reports the source the server names, with the audio set-up and the
// close button, centred on the mouse and kept on the screen; a picture of it is kept.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainAudio.h"
#include "mainwindow/widgets/VXProMainWindow.h"
#include "mainwindow/widgets/uInfoWindow.h"
#include "support/AudioServers.h"
#include "support/PipeSine.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {
const bool kServerSet = (vxtest::UseTestPulseServer(), true);

// The description the server's own tool gives a source.
QString PactlDescription(const QString& source) {
  QProcess p;
  p.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sources")});
  p.waitForFinished(10000);
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  for (const QString& block : text.split(QStringLiteral("Source #"))) {
    if (!block.contains(QStringLiteral("Name: ") + source + QLatin1Char('\n'))) continue;
    const auto m = QRegularExpression(QStringLiteral("Description: (.*)\\n")).match(block);
    if (m.hasMatch()) return m.captured(1).trimmed();
  }
  return QString();
}
}  // namespace

TEST(MainWindowAudio, AudioInputMenuReportsTheRunningPulseAudioSource) {
  test::TempRegistry reg;
  SetUiLanguage(kLangEnglish);
  vxtest::PipeSine sine(vxtest::PulseDir() + "/source.fifo", 0.5);
  ASSERT_TRUE(sine.ok());
  TVXProMaster logic;
  TVXProMasterWindow w(logic);
  logic.SetView(&w);
  TMainAudio audio(logic, TMainAudioPaths{false, false, true});
  audio.Control().Settings().IOMode = ioWas;
  audio.Control().Settings().wasIn = QStringLiteral("vx_pipe");
  audio.SwitchInputMode(1);
  ASSERT_TRUE(IsInputRunning());

  ASSERT_NE(w.Action(QStringLiteral("Soundkarten1")), nullptr);
  // The report opens centred on the mouse; near the screen's corner it is kept on the screen.
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  for (const QPoint mouse :
       {avail.topLeft() + QPoint(avail.width() * 2 / 5, avail.height() / 2), avail.bottomRight() - QPoint(3, 3)}) {
    QCursor::setPos(mouse);
    w.Action(QStringLiteral("Soundkarten1"))->trigger();
    ASSERT_TRUE(w.InfoWindowExists());
    const QRect at = w.InfoWindow()->frameGeometry();
    EXPECT_TRUE(avail.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    EXPECT_TRUE(at.contains(mouse)) << mouse.x() << "," << mouse.y();
    if (at.width() < avail.width() / 2 && mouse.x() < avail.center().x()) {
      EXPECT_LE(std::abs(at.center().x() - mouse.x()), 1);
      EXPECT_LE(std::abs(at.center().y() - mouse.y()), 1);
    }
  }
  TinfoWindow* info = w.InfoWindow();
  const QString desc = PactlDescription(QStringLiteral("vx_pipe"));
  ASSERT_FALSE(desc.isEmpty());
  const QString report = audio.Control().AudioReportText();
  EXPECT_TRUE(report.startsWith(GetUiText(851) + QStringLiteral("\r\n") + desc + QStringLiteral("\r\n")))
      << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("\r\n16Bits"))) << report.toStdString();
  EXPECT_TRUE(info->TimerRunning()) << "the report closes by itself";
  info->show();
  QApplication::processEvents();
  EXPECT_TRUE(info->grab().save(QStringLiteral(VEXLO_SCREENSHOT_DIR "/audio-input-report.png")));
  audio.StopAudioInput(true);
  w.CloseInfoWindow();
  logic.SetView(nullptr);
}
