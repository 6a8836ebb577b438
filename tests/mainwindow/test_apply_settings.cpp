// Applying the settings: the definition in force reaches the settings measurement (limits rounded
// to whole dB, ties to even), the labels follow the language, the calculation (the program's
// TCalcer) takes the clock's offset in 64 bits, and the web server, the time server, Art-Net and
// the calibration log are switched in their order, whatever one of them does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "data/uDaten.h"
#include "data/uFileNames.h"
#include "engine/uCalcer.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/recording_services.h"
#include "mainwindow/uMainCalibration.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

struct Apply : ::testing::Test {
  test::TempRegistry reg;
  QTemporaryDir dir;
  test::Services s;
  TVXProMaster m;
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    SetUiLanguage(kLangEnglish);
    s.Wire(m);
    m.SetFolderSources(test::TempFolderSources(dir));
    m.SetPoster([](int, std::intptr_t) {});
    m.SetPowerSource([] { return TPowerStatus{}; });
  }
  void TearDown() override {
    SetTimeOffset(0);
    SetUiLanguage(kLangEnglish);
    m.FormDestroy();
    m.SetCalibration(nullptr);
  }
  // The calls of the log that belong to the steps, in their order.
  QStringList Steps() const {
    static const QStringList names{"RepaintValues",   "ResetVuPeakLatch", "StartWebServer",    "StopWebServer",
                                   "RefreshCaptions", "SetValueHints",    "SetTimeServerHost", "LayoutValueDisplays",
                                   "SwitchTimeSync",  "StartArtNet",      "StopArtNet",        "EndCalLog",
                                   "InitCalLog",      "Repaint"};
    QStringList out;
    for (const QString& c : s.log.calls)
      for (const QString& n : names)
        if (c == n || c.startsWith(n + QLatin1Char('('))) out << c;
    return out;
  }
};

}  // namespace

TEST_F(Apply, TheStepsInTheirOrderAndWhatTheyChange) {
  m.FormCreate();
  ASSERT_NE(m.EinstellDaten(), nullptr);
  ASSERT_NE(m.Calcer(), nullptr);
  TVXPresetHandler& h = *m.PresetHandler();
  TVXPreset p = DinPreset();
  p.messungen[0].Gelb = 94.5;
  p.messungen[0].Rot = 99.5;
  p.messungen[1] = {1, 2, 30, 90.5, 97.5, 1};
  p.messungen[2] = {2, 1, 6000, 125.5, 128.5, 2};
  p.messungen[0].Dauer = -600;
  p.naKoS = 1;
  p.leqColorMode = 2;
  h.SetPreset(kPresetUser, p);
  h.SetCurrent(kPresetUser);
  m.settings.tsHost = QStringLiteral("127.0.0.1:1123");
  m.settings.syncWebTime = false;
  m.settings.bShowWindowInfo = false;
  // A clock 40 days behind the time server: beyond 32 bits of milliseconds.
  const std::int64_t fortyDays = 40LL * 86400 * 1000;
  SetTimeOffset(fortyDays);

  s.log.calls.clear();
  m.ApplySettings();
  const TDaten& d = *m.EinstellDaten();
  EXPECT_EQ(d.GetWarnLEQ(), 94);
  EXPECT_EQ(d.GetMaxLEQ(), 100);
  EXPECT_EQ(d.GetWarnLeqK(), 90);
  EXPECT_EQ(d.GetMaxLeqK(), 98);
  EXPECT_EQ(d.GetWarnPeak(), 126);
  EXPECT_EQ(d.GetMaxPeak(), 128);
  EXPECT_EQ(d.GetLEQDauer(), -600);
  EXPECT_EQ(d.GetPeakWerte(), 6000);
  EXPECT_EQ(d.GetNKS(), 1);
  EXPECT_EQ(m.leqColorMode, 2);
  EXPECT_EQ(m.appliedPreset, h.GetPreset(kPresetCurrent));
  EXPECT_EQ(m.messDauerAktuell, d.GetMessDauer());
  EXPECT_EQ(m.Calcer()->Core().TimeOffsetMs(), fortyDays);
  EXPECT_EQ(m.leqLabelText, QStringLiteral("LAeq10min (Moving)"));
  EXPECT_EQ(m.peakLabelText, QStringLiteral("LAfast"));
  // No address list: the web server stops; DMX off: Art-Net stops.
  EXPECT_EQ(Steps(), (QStringList{"RepaintValues(0)", "ResetVuPeakLatch", "StopWebServer", "RefreshCaptions(2)",
                                  "SetValueHints(false)", "SetTimeServerHost(127.0.0.1:1123)", "LayoutValueDisplays",
                                  "SwitchTimeSync", "StopArtNet", "EndCalLog", "InitCalLog", "Repaint(5)"}));

  struct Case {
    bool ipList, useIp, dmx;
    const char* web;
    const char* artNet;
  };
  const Case cases[] = {
      {true, false, false, "StopWebServer", "StopArtNet"},
      {true, true, true, "StartWebServer", "StartArtNet"},
      {false, true, true, "StopWebServer", "StartArtNet"},
  };
  for (const Case& c : cases) {
    s.network.ipList = c.ipList;
    s.network.useIp = c.useIp;
    s.network.dmxUse = c.dmx;
    s.log.calls.clear();
    m.ApplySettings();
    const QStringList steps = Steps();
    EXPECT_TRUE(steps.contains(QString::fromLatin1(c.web))) << c.web << " " << c.useIp;
    EXPECT_TRUE(steps.contains(QString::fromLatin1(c.artNet))) << c.artNet;
    EXPECT_EQ(steps.size(), 12);
  }

  // The labels follow the language of the moment.
  SetUiLanguage(kLangGerman);
  m.ApplySettings();
  EXPECT_EQ(m.leqLabelText, QStringLiteral("LAeq10min (Gleitend)"));
  SetUiLanguage(kLangEnglish);
  m.ApplySettings();
  EXPECT_EQ(m.leqLabelText, QStringLiteral("LAeq10min (Moving)"));
}

TEST_F(Apply, ACalibrationLogThatCannotBeSavedStopsNoLaterStep) {
  TMainCalibration cal(m);
  m.SetCalibration(&cal);
  m.FormCreate();
  ASSERT_TRUE(cal.CalLogExists());
  // The log's file is a folder: every save fails.
  const QString logFile = FileInFolder(m.folders.basisPfad, kCalLogFile);
  QFile::remove(logFile);
  ASSERT_TRUE(QDir().mkpath(QDir(logFile).filePath(QStringLiteral("blocked"))));
  s.log.calls.clear();
  s.view.messages.clear();
  for (int i = 0; i < 2; ++i) m.ApplySettings();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  // The later steps ran both times, the log stays in memory, and the failure was said once (a
  // timer of the window may add a repaint of its own on a slow machine).
  EXPECT_GE(s.log.Count(QStringLiteral("Repaint(5)")), 2);
  EXPECT_EQ(s.log.Count(QStringLiteral("StopArtNet")), 2);
  EXPECT_TRUE(cal.CalLogExists());
  EXPECT_EQ(s.view.messages.size(), 1);
  QDir(logFile).removeRecursively();
}
