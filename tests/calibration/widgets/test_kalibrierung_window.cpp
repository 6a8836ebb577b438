// The calibration wizard as a window: its buttons and pages follow the logic, the command-bus
// codes reach it, Escape cancels, the timers run the ticks, and screenshots of every page in
// both colour schemes and languages at 96 and 144 DPI on a screen that holds the wizard whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "calibration/widgets/uKalibrierung.h"
#include "common/uMainStrings.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uCommandBus.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"
#include "support/Contrast.h"
#include "support/Screenshots.h"

using namespace vx;

namespace {

struct Sine : IKalLevelSource {
  double rms = std::sqrt(0.001);
  double GetCPeak() override { return std::sqrt(0.002); }
  double GetCPeakV() override { return std::sqrt(0.002); }
  double GetRMSSlow(bool) override { return rms; }
  double GetLEQCal(bool) override { return 0.001; }
  bool HasInVol() override { return false; }
  std::int32_t GetInVol() override { return 0; }
};

struct OneAddress : IKalIpInfo {
  int GetNumActive() override { return 1; }
  int GetNumIps() override { return 1; }
};

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TEST(KalibrierungWindow, ButtonsPagesCodesAndEscape) {
  SetUiLanguage(kLangEnglish);
  Sine src;
  TKalibrierung w(nullptr);
  TKalibrierungLogic& k = w.Logic();
  k.SetLevelSource(&src);
  k.SetHighestLimit(120);
  k.SetMode(0, 94.0, 0, 0, 123.0, 1, false, 0, 0, 0);
  w.SetCalibratorText(QStringLiteral("CAL-21 No. 4711"));
  w.show();
  Settle();
  EXPECT_EQ(w.pcSelect->currentWidget(), w.tsBeschreibung);
  EXPECT_FALSE(w.pbMitte->isVisible());
  EXPECT_EQ(w.pbRechts->Caption(), GetUiText(562));
  // Enter on the description page does nothing; the right button goes on.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&w, &enter);
  EXPECT_EQ(k.cIndex, 2);
  w.pbRechts->OnAction();
  EXPECT_EQ(w.pcSelect->currentWidget(), w.tsKalibrierung);
  w.Edit_Calibrator_SPL->setText(QStringLiteral("171"));
  EXPECT_FALSE(w.pbRechts->isVisible());
  w.Edit_Calibrator_SPL->setText(QStringLiteral("94.0"));
  EXPECT_TRUE(w.pbRechts->isVisible());
  QApplication::sendEvent(&w, &enter);
  EXPECT_EQ(w.pcSelect->currentWidget(), w.tsVGL);
  EXPECT_EQ(w.pbRechts->Caption(), GetUiText(561));
  // Code 261 through the command bus starts the level check; the timer runs the ticks.
  ASSERT_TRUE(PostCommand(w.Handle(), 261, 0));
  Settle();
  EXPECT_EQ(k.cIndex, 21);
  EXPECT_TRUE(w.tLevel->isActive());
  for (int i = 0; i < 7; ++i) k.LevelTick();
  Settle();
  EXPECT_TRUE(w.pbRechts->isVisible());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(w.sl[i]->isVisible(), true);
  ASSERT_TRUE(PostCommand(w.Handle(), 267, 0));
  Settle();
  EXPECT_TRUE(w.tMess->isActive());
  EXPECT_FALSE(w.tLevel->isActive());
  EXPECT_TRUE(w.pbFortschritt->isVisible());
  EXPECT_TRUE(w.TestState().startsWith(QStringLiteral("cIndex=21 mitte=0h rechts=0h")));
  // Escape cancels at any moment and ends the timers.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&w, &esc);
  EXPECT_EQ(w.result(), 2);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.tMess->isActive());
}

// Brings a wizard to one of its pages; returns its name.
QString ToPage(TKalibrierung& w, Sine& src, int step) {
  TKalibrierungLogic& k = w.Logic();
  const auto levelCheck = [&] {
    k.PressRight();
    for (int i = 0; i < 7; ++i) k.LevelTick();
  };
  const auto measure = [&] {
    k.PressRight();
    while (k.TimerOn(TKalTimer::Mess)) k.MessTick();
  };
  switch (step) {
    case 0: return QStringLiteral("kal_mode");
    case 1: k.PressRight(); return QStringLiteral("kal_description");
    case 2:
      k.PressRight();
      k.PressRight();
      return QStringLiteral("kal_nominal");
    case 3:
      k.PressRight();
      k.PressRight();
      k.PressRight();
      return QStringLiteral("kal_measuring");
    case 4:
      k.PressRight();
      k.PressRight();
      k.PressRight();
      levelCheck();
      return QStringLiteral("kal_levelcheck");
    case 5:
      k.PressRight();
      k.PressRight();
      k.PressRight();
      levelCheck();
      k.PressRight();
      for (int i = 0; i < 40; ++i) k.MessTick();
      return QStringLiteral("kal_progress");
    case 6:
      k.PressRight();
      k.PressRight();
      k.PressRight();
      levelCheck();
      measure();
      return QStringLiteral("kal_result");
    case 7:
      k.PressRight();
      k.PressRight();
      k.PressRight();
      levelCheck();
      k.PressRight();
      for (int i = 0; i < 12; ++i) k.MessTick();
      src.rms *= 1.3;
      k.MessTick();
      k.ShowNextFired();
      return QStringLiteral("kal_warning");
    case 8:
      k.PressRight();
      k.PressRight();
      k.PressRight();
      levelCheck();
      measure();
      return QStringLiteral("kal_maxlevel");
    default: return QString();
  }
}

TEST(KalibrierungWindow, Screenshots) {
  for (int lang : {kLangEnglish, kLangGerman}) {
    SetUiLanguage(lang);
    const QString suffix = lang == kLangGerman ? QStringLiteral("_de") : QString();
    for (const test::ShotVariant& v : test::kShotVariants) {
      test::ApplyShotVariant apply(v);
      for (int step = 0; step <= 8; ++step) {
        Sine src;
        OneAddress ip;
        TKalibrierung w(nullptr);
        TKalibrierungLogic& k = w.Logic();
        k.SetLevelSource(&src);
        k.SetIpInfo(&ip);
        // The maximum level is 120.99 dB: below 135 the result comes with the warning 559.
        k.SetHighestLimit(step == 8 ? 135 : 120);
        k.SetMode(1, 94.0, 46000.5, 0, 123.4, 1, true, 0, 122.0, 0);
        w.SetCalibratorText(QStringLiteral("Calibrator CAL-21, serial 034512, class 1"));
        w.ApplyScale(DpiScale);
        const QString name = ToPage(w, src, step);
        SCOPED_TRACE(name.toStdString());
        w.show();
        Settle();
        // The screen (1600 x 1000 under the test run) holds the wizard at its full size.
        EXPECT_GE(w.pcSelect->width(), Round32(600 * DpiScale));
        const QImage shot = w.grab().toImage();
        EXPECT_TRUE(shot.save(test::ShotPath(v.Name(name + suffix))));
        if (step == 8) {
          // The result's note: the "i" stands out against its yellow disc (3 : 1).
          ASSERT_TRUE(w.pbWarnung->isVisible());
          const QPoint o = w.pbWarnung->mapTo(&w, QPoint(0, 0));
          const int icon = Round32(40 * DpiScale);
          double strongest = 1;
          for (int y = icon / 4; y < icon * 3 / 4; ++y)
            for (int x = icon / 4; x < icon * 3 / 4; ++x)
              strongest = std::max(strongest, test::ContrastRatio(shot.pixel(o.x() + x, o.y() + y) & 0xFFFFFFu,
                                                                  Col32Yellow & 0xFFFFFFu));
          EXPECT_GE(strongest, 3.0);
        }
        // Each button's caption fits with a margin of an "M" on either side; the buttons stand
        // inside the window, side by side.
        for (TVXButton* b : {w.pbCancel, w.pbMitte, w.pbRechts}) {
          if (!b->isVisible()) continue;
          const int need = b->Buffer().TextWidth(b->Caption()) + 2 * b->Buffer().TextWidth(QStringLiteral("M"));
          EXPECT_LE(need, b->width()) << b->Caption().toStdString();
          EXPECT_TRUE(w.rect().contains(b->geometry())) << b->Caption().toStdString();
        }
        if (w.pbMitte->isVisible()) {
          EXPECT_GT(w.pbMitte->x(), w.pbCancel->geometry().right());
          EXPECT_GT(w.pbRechts->x(), w.pbMitte->geometry().right());
        }
        w.Logic().Cancel();
      }
    }
  }
  SetUiLanguage(kLangEnglish);
}

}  // namespace
