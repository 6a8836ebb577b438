// The main window's menu "Audio Input" over a running PulseAudio input (the test fixtures' pipe
// source): the info window reports the source the server names, with the audio set-up and the
// close button; a picture of it is kept.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QRegularExpression>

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
  w.Action(QStringLiteral("Soundkarten1"))->trigger();
  ASSERT_TRUE(w.InfoWindowExists());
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
