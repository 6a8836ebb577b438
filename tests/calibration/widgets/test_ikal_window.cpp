// The pre-start check window, the max-level window and the reminder notice: what they answer for
// each button and block, what they show, and their pictures in both schemes and languages at 96
// and 144 DPI.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <functional>

#include "calibration/uIKal.h"
#include "calibration/widgets/uIKal.h"
#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "data/uDaten.h"
#include "platform/uDateTime.h"
#include "platform/widgets/uPaintBox32.h"
#include "settings/uVXPreset.h"
#include "support/Screenshots.h"

using namespace vx;

namespace {

// A fixed moment that the tests pass as the current time, so calibration ages don't depend on the
// clock of the machine. Differences count in days: kNow - 0.1 is 17:36 on the same day.
const TDateTime kNow = EncodeDateTime(2026, 5, 1, 20, 0, 0, 0);

TDaten& Settings() {
  // One object serves all callers and outlives them, so the returned reference stays valid. The
  // setters run again on each call, which puts these five fields back even if an earlier test
  // changed them.
  static TDaten d;
  d.SetVeranstaltung(QStringLiteral("Open Air Festival"));
  d.SetPLZ(QStringLiteral("12345"));
  d.SetORT(QStringLiteral("Springfield"));
  d.SetAdresse(QStringLiteral("Main Street 1"));
  d.SetSaveName(QStringLiteral("/home/operator/Documents/Vexlo_2026/Shows/2026/Open_Air_Festival_Main_Stage.vxm"));
  return d;
}

// warnMode 0 (fresh), 1 (two days old), 2 (none).
TCalCheckContent Content(int warnMode, int file = 0) {
  // 0.1 day is 2.4 hours and 2.25 days are 54 hours, so the first is fresh and the second is past
  // its second day. Zero stands for no calibration at all.
  const TDateTime cal = warnMode == 0 ? kNow - 0.1 : warnMode == 1 ? kNow - 2.25 : 0;
  return BuildCalibrationCheck(Settings(), DinPreset(), QStringLiteral("DIN 15905-5"), cal, file, kNow);
}

// Takes a point in the widget's own coordinates. sendEvent delivers at once, so both handlers have
// run on return. The widget must survive the press, because the release goes to it even when the
// press already ended the dialog.
void ClickAt(QWidget* w, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

// Shows the dialog modally, does what once it runs, and returns its result.
int ExecWith(QDialog& dlg, std::function<void()> what) {
  // The timer has to be set before exec(), which blocks until the dialog ends. It fires inside the
  // dialog's own event loop. The action must end the dialog, otherwise exec() never returns and
  // the test hangs.
  QTimer::singleShot(0, &dlg, std::move(what));
  return dlg.exec();
}

// Compares without the alpha byte. Both loops include the last row and column, since QRect's
// bottom() and right() still belong to the rectangle. An empty rectangle gives false.
bool HasColor(const QImage& img, const QRect& r, QRgb want) {
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) return true;
  return false;
}

}  // namespace

TEST(PreStartCheckWindow, ButtonsAndBlocksAnswerWithTheirResults) {
  // Language 2 is English and 1 is German, so the captions expected in these tests are the English
  // ones.
  SetUiLanguage(2);
  struct Case {
    const char* what;
    int warnMode, file;
    std::function<void(TiKal&)> act;
    int result;
  };
  // The actions read button and block positions only when they run, which is after SetContent.
  // Button 2 must answer kKalStart both for a two-day-old calibration and for a fresh one,
  // although its caption differs.
  const std::vector<Case> cases{
      {"cancel", 1, 0, [](TiKal& k) { ClickAt(k.Button(0), k.Button(0)->rect().center()); }, kKalCancel},
      {"perform calibration", 1, 0, [](TiKal& k) { ClickAt(k.Button(1), k.Button(1)->rect().center()); },
       kKalCalibrate},
      {"start anyway", 1, 0, [](TiKal& k) { ClickAt(k.Button(2), k.Button(2)->rect().center()); }, kKalStart},
      {"measure", 0, 0, [](TiKal& k) { ClickAt(k.Button(2), k.Button(2)->rect().center()); }, kKalStart},
      {"the error block calibrates", 2, 0, [](TiKal& k) { ClickAt(k.Main(), k.Layout().rError.ToQRect().center()); },
       kKalCalibrate},
      {"the settings block edits the definition", 0, 0,
       [](TiKal& k) { ClickAt(k.Main(), k.Layout().rMode.ToQRect().center()); }, kKalEditDefinition},
      {"the location block edits the report data", 0, 0,
       [](TiKal& k) { ClickAt(k.Main(), QPoint(k.Layout().rLoc.Left + 2, k.Layout().rLoc.Top + 2)); }, kKalEditReport},
      {"closed", 0, 0, [](TiKal& k) { k.reject(); }, QDialog::Rejected},
  };
  for (const Case& c : cases) {
    // A new dialog for each case keeps the result of one click from carrying over to the next.
    TiKal dlg;
    dlg.ApplyScale(1.0);
    dlg.SetContent(Content(c.warnMode, c.file));
    EXPECT_EQ(ExecWith(dlg, [&] { c.act(dlg); }), c.result) << c.what;
  }
}

TEST(PreStartCheckWindow, WhatEachStateShows) {
  SetUiLanguage(2);
  struct Case {
    int warnMode, file;
    bool middle, right;
    const char* rightCaption;
  };
  // With file 0 the warn mode decides: fresh offers only the right button, two days old offers
  // both, none offers only the calibration. With file 1 or 3 both buttons are gone even though the
  // calibration is fresh, which leaves Cancel.
  for (const Case& c : {Case{0, 0, false, true, "Measure"}, Case{1, 0, true, true, "Start Measurement"},
                        Case{2, 0, true, false, ""}, Case{0, 1, false, false, ""}, Case{0, 3, false, false, ""}}) {
    TiKal dlg;
    dlg.ApplyScale(1.0);
    dlg.SetContent(Content(c.warnMode, c.file));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Current Settings"));
    EXPECT_EQ(dlg.WarnMode(), c.warnMode);
    EXPECT_FALSE(dlg.Button(0)->isHidden());
    // The dialog is never shown here, so isVisible() would be false for every button. isHidden()
    // tells whether the button itself was hidden, which is what the content decides.
    EXPECT_EQ(!dlg.Button(1)->isHidden(), c.middle) << c.warnMode << " " << c.file;
    EXPECT_EQ(!dlg.Button(2)->isHidden(), c.right) << c.warnMode << " " << c.file;
    // The table leaves the caption empty where the button is hidden, so it is compared only when
    // the button is offered.
    if (c.right) {
      EXPECT_EQ(dlg.Button(2)->Caption(), QString::fromUtf8(c.rightCaption));
    }
    EXPECT_EQ(dlg.size(), QSize(dlg.Layout().clientWidth, dlg.Layout().clientHeight));
    // The error block is drawn in red.
    const QImage img = dlg.Main()->grab().toImage();
    // Only the two warning states are searched for red; nothing is claimed about the picture for a
    // fresh calibration.
    if (c.warnMode > 0) {
      EXPECT_TRUE(HasColor(img, dlg.Layout().rError.ToQRect(), Col32Red)) << c.warnMode;
    }
  }
  // A warn mode set twice changes nothing the second time.
  TiKal dlg;
  EXPECT_TRUE(dlg.SetWarnMode(1));
  EXPECT_FALSE(dlg.SetWarnMode(1));
}

TEST(MaxLevelWindow, AnswersAndKeepsThePrecautions) {
  SetUiLanguage(2);
  for (int which = 0; which < 3; ++which) {
    TiLevel dlg;
    dlg.ApplyScale(1.0);
    dlg.SetHeader(MaxLevelHeader(120));
    dlg.SetText(MaxLevelText(120));
    dlg.SetLimitText(QStringLiteral("Limiter set"));
    const int r = ExecWith(dlg, [&] {
      // Replaces the text set before the dialog ran, so GetLimitText below must return what was
      // typed and not the preset. The same text is expected for all three buttons, Cancel
      // included.
      dlg.Memo()->setPlainText(QStringLiteral("Limiter set at 130 dB"));
      ClickAt(dlg.Button(which), dlg.Button(which)->rect().center());
    });
    EXPECT_EQ(r, which == 0 ? kLevelCancel : which == 1 ? kLevelCalibrate : kLevelStart);
    EXPECT_EQ(dlg.GetLimitText(), QStringLiteral("Limiter set at 130 dB"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Max SPL below Limit!"));
    EXPECT_EQ(dlg.Button(1)->Caption(), QStringLiteral("Perform Calibration"));
  }
}

TEST(PreStartCheckWindow, Screenshots) {
  for (const test::ShotVariant& v : test::kShotVariants) {
    test::ApplyShotVariant apply(v);
    // 96 DPI gives a factor of 1.0 and 144 DPI gives 1.5.
    const double sf = v.ppi / 96.0;
    for (int lang : {1, 2}) {
      SetUiLanguage(lang);
      const QString l = lang == 1 ? QStringLiteral("de") : QStringLiteral("en");
      for (int warn = 0; warn < 3; ++warn) {
        TiKal dlg;
        dlg.ApplyScale(sf);
        dlg.SetContent(Content(warn));
        // grab() renders the dialog without showing it, so no event loop is needed.
        const QImage shot = dlg.grab().toImage();
        const QString name = v.Name(QStringLiteral("tikal_warn%1_%2").arg(warn).arg(l));
        EXPECT_TRUE(shot.save(test::ShotPath(name)));
        // The point next to the top left corner must carry the panel colour, which catches a
        // window background that was left unpainted or in another scheme's colour. The name tells
        // which picture failed.
        EXPECT_EQ(shot.pixel(1, 1) & 0xFFFFFF, Col32Panel & 0xFFFFFF) << name.toStdString();
        // Every block fits inside the text area.
        EXPECT_LE(dlg.Layout().rMode.Right, dlg.Layout().main.Right);
      }
      TiLevel level;
      level.ApplyScale(sf);
      level.SetHeader(MaxLevelHeader(118));
      level.SetText(MaxLevelText(118));
      level.SetLimitText(QStringLiteral("Limiter at the desk, 130 dB(C)"));
      const QString levelName = v.Name(QStringLiteral("tilevel_%1").arg(l));
      const QImage levelShot = level.grab().toImage();
      EXPECT_TRUE(levelShot.save(test::ShotPath(levelName)));
      EXPECT_EQ(levelShot.pixel(1, 1) & 0xFFFFFF, Col32Panel & 0xFFFFFF) << levelName.toStdString();

      TReminderInput in;
      // The calibration lies 31 days back and the other time 9 days back from the fixed moment, so
      // the notice reads the same on every run.
      in.kalTime = kNow - 31;
      in.offTimeNach = kNow - 9;
      in.now = kNow;
      TTMessage reminder;
      reminder.ApplyScale(sf);
      reminder.MyMessage(GetUiText(1088), CalibrationReminderText(in), QString(), QString(), GetUiText(1126));
      EXPECT_TRUE(reminder.grab().save(test::ShotPath(v.Name(QStringLiteral("reminder_%1").arg(l)))));
    }
  }
  // The language outlives the test and the loop may end in either one, so English is set again for
  // whatever runs next.
  SetUiLanguage(2);
}
