// The calibration table, the remark editor and the location-text editor as windows, opened
// through the main window's calibration service as the running program opens them: captions,
// Apply from six characters, the texts written back, a remark whose entry was removed, and
// screenshots in both colour schemes, both languages and at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "calibration/uCalLog.h"
#include "calibration/uKorrLocation.h"
#include "calibration/widgets/uCalLogEdit.h"
#include "calibration/widgets/uEditKorr.h"
#include "calibration/widgets/uShowCalTable.h"
#include "common/uMainStrings.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainCalibration.h"
#include "mainwindow/widgets/uCalibrationWindows.h"
#include "platform/widgets/uPaintBox32.h"
#include "support/Screenshots.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

constexpr double kZeit = 46143.5;

// The service of a created main window logic, its windows over a plain parent, and the codes
// the windows post (run at once, as the dispatcher would run them).
struct Rig {
  test::TempRegistry reg;
  QTemporaryDir dir;
  TVXProMaster m;
  QWidget parent;
  std::unique_ptr<TMainCalibration> cal;
  std::unique_ptr<TCalibrationWindows> windows;
  QList<QPair<int, std::intptr_t>> posts;
  Rig() {
    m.SetFolderSources(test::TempFolderSources(dir));
    m.SetPoster([this](int code, std::intptr_t arg) {
      posts.append({code, arg});
      m.WndProc(0x80B3, code, arg);
    });
    m.SetPowerSource([] { return TPowerStatus{}; });
    cal = std::make_unique<TMainCalibration>(m);
    m.FormCreate();
    parent.resize(800, 600);
    windows = std::make_unique<TCalibrationWindows>(&parent, *cal, m);
  }
  ~Rig() {
    m.FormDestroy();
    windows.reset();
    m.SetCalibration(nullptr);
  }
};

void FillLog(TCalLog& log) {
  const char* devices[] = {"PulseAudio: Built-in Audio", "JACK: system", "ALSA: USB Mic"};
  for (int i = 0; i < 15; ++i) {
    if (i % 4 == 3)
      log.AddOff(0.1 * (i % 3) - 0.1, QStringLiteral("Class 1 calibrator, 94 dB"),
                 i == 7 ? QStringLiteral("after the show, stage left") : QString(), devices[i % 3], i % 8 == 3 ? 8 : 16,
                 65551, kZeit + i);
    else
      log.AddKal(127.5 + 0.05 * i, QStringLiteral("Class 1 calibrator, 94 dB"),
                 i % 5 == 0 ? QStringLiteral("Open Air • Park") : QString(), devices[i % 3], 1, 65551, kZeit + i);
  }
}

}  // namespace

TEST(CalibrationWindows, LocationEditorCaptionsApplyAndWrittenTexts) {
  SetUiLanguage(kLangEnglish);
  Rig r;
  TDaten& d = *r.m.EinstellDaten();
  for (int id : {1, 2, 4, 8}) d.SetKorrText(id, QStringLiteral("text %1").arg(id));
  struct Case {
    int pattern;
    const char* caption;
    const char* shown;
  };
  const Case cases[] = {{4, "Place of relevant immission (Flat)", "text 4"},
                        {5, "Place of relevant immission (A + Flat)", "text 4"},
                        {6, "Place of relevant immission (C + Flat)", "text 4"},
                        {7, "Place of relevant immission (A + C + Flat)", "text 4"},
                        {3, "Place of relevant immission (A + C)", "text 2"},
                        {8, "Location of measurement", "text 8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    r.cal->ShowEditKorr(c.pattern);
    TEditKorr* e = r.windows->LocationEditor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_EQ(e->GetIt(), QString::fromUtf8(c.shown));
    EXPECT_EQ(e->Label1->text(), GetUiText(c.pattern == 8 ? 627 : 619));
  }
  // Apply from six characters, line breaks counted; the hint until then.
  TEditKorr* e = r.windows->LocationEditor();
  e->SetMode(5);
  EXPECT_FALSE(e->SetIt(QStringLiteral("12345")));
  EXPECT_TRUE(e->pbLowChar->isVisibleTo(e));
  EXPECT_TRUE(e->SetIt(QStringLiteral("abc\nde")));
  EXPECT_FALSE(e->pbLowChar->isVisibleTo(e));
  // Pattern 5 writes ids 1 and 4 only; the position is remembered.
  e->SetIt(QStringLiteral("Front of house"));
  e->move(120, 90);
  e->pbOk->OnAction();
  EXPECT_EQ(r.windows->LocationEditor(), nullptr);
  EXPECT_EQ(d.GetKorrText(1), QStringLiteral("Front of house"));
  EXPECT_EQ(d.GetKorrText(2), QStringLiteral("text 2"));
  EXPECT_EQ(d.GetKorrText(4), QStringLiteral("Front of house"));
  EXPECT_EQ(d.GetKorrText(8), QStringLiteral("text 8"));
  EXPECT_EQ(r.m.settings.posEditKorr.x, 120);
  // Cancel leaves the texts.
  r.cal->ShowEditKorr(8);
  r.windows->LocationEditor()->SetIt(QStringLiteral("Mixing desk, row 12"));
  r.windows->LocationEditor()->pbCancel->OnAction();
  EXPECT_EQ(d.GetKorrText(8), QStringLiteral("text 8"));
  // Pattern 8 with an empty text shows it empty, with the hint.
  d.SetKorrText(8, QString());
  r.cal->ShowEditKorr(8);
  EXPECT_EQ(r.windows->LocationEditor()->GetIt(), QString());
  EXPECT_TRUE(r.windows->LocationEditor()->pbLowChar->isVisibleTo(r.windows->LocationEditor()));
  // A memo never holds more than the stream writer stores.
  r.windows->LocationEditor()->mDaten->setPlainText(QString(1400, QLatin1Char('x')));
  EXPECT_EQ(r.windows->LocationEditor()->GetIt().size(), 1250);
}

TEST(CalibrationWindows, RemarkEditorKeepsToItsEntry) {
  SetUiLanguage(kLangEnglish);
  Rig r;
  std::shared_ptr<TCalLog> log = CalLog();
  ASSERT_TRUE(log);
  log->AddKal(94.0, "Cal A", "", "dev", 1, 0, kZeit);
  log->AddOff(0.2, "Cal A", "old", "dev", 8, 0, kZeit + 1);
  log->AddKal(94.1, "Cal B", "", "dev", 1, 0, kZeit + 2);
  // After a verification before a measurement: the newest verification, mode 2.
  r.cal->ShowCalLogEdit(true, true);
  TCalLogEdit* e = r.windows->RemarkEditor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->windowTitle(), GetUiText(1031));
  EXPECT_EQ(e->mEdit->toPlainText(), QStringLiteral("old"));
  e->mEdit->setPlainText(QStringLiteral("  checked at the desk  "));
  e->pbOk->OnAction();
  EXPECT_EQ(r.windows->RemarkEditor(), nullptr);
  EXPECT_TRUE(r.posts.contains(qMakePair(297, std::intptr_t{2})));
  EXPECT_EQ(log->GetEntryRemark(1), QStringLiteral("checked at the desk"));

  // The table's own editor: its entry removed meanwhile, the remark goes nowhere else.
  r.cal->ShowCalTable();
  TShowCalTable* t = r.windows->Table();
  ASSERT_NE(t, nullptr);
  t->TableClick(static_cast<int>(2.5 * t->RowHeight()));  // the newest entry
  ASSERT_EQ(t->Model().SelectedLogIndex(), 2);
  t->EditClick();
  TCalLogEdit* te = t->RemarkEditor();
  ASSERT_NE(te, nullptr);
  EXPECT_EQ(te->windowTitle(), GetUiText(1107));
  te->mEdit->setPlainText(QStringLiteral("for Cal B"));
  log->RemoveEntry(2);
  bool told = false;
  QTimer::singleShot(0, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      told = true;
      w->close();
    }
  });
  te->pbOk->OnAction();
  EXPECT_TRUE(told);
  for (int i = 0; i < log->NumEntries(); ++i) EXPECT_NE(log->GetEntryRemark(i), QStringLiteral("for Cal B"));
  // Closing the table reports 298 and the service releases it.
  t->CloseClick();
  EXPECT_TRUE(r.posts.contains(qMakePair(298, std::intptr_t{0})));
  EXPECT_EQ(r.windows->Table(), nullptr);
}

TEST(CalibrationWindows, Screenshots) {
  for (int lang : {kLangEnglish, kLangGerman}) {
    SetUiLanguage(lang);
    const QString suffix = lang == kLangGerman ? QStringLiteral("_de") : QString();
    for (const test::ShotVariant& v : test::kShotVariants) {
      SCOPED_TRACE(v.Name("caltable").toStdString());
      test::ApplyShotVariant apply(v);
      Rig r;
      std::shared_ptr<TCalLog> log = CalLog();
      FillLog(*log);
      r.cal->ShowCalTable();
      TShowCalTable* t = r.windows->Table();
      ASSERT_NE(t, nullptr);
      t->ApplyScale(DpiScale);
      t->TableClick(static_cast<int>(3.5 * t->RowHeight()));
      QApplication::processEvents();
      EXPECT_TRUE(t->grab().toImage().save(test::ShotPath(v.Name("caltable" + suffix))));
      // Without a selection (the newest deleted): the statistics of the calibrations.
      t->FilterClick(kCalFilterCalibrations);
      t->TableClick(static_cast<int>(2.5 * t->RowHeight()));
      t->Model().DeleteSelected();
      t->RepaintAll();
      QApplication::processEvents();
      EXPECT_TRUE(t->grab().toImage().save(test::ShotPath(v.Name("caltable_stats" + suffix))));

      r.cal->ShowCalLogEdit(true, false);
      TCalLogEdit* e = r.windows->RemarkEditor();
      ASSERT_NE(e, nullptr);
      e->ApplyScale(DpiScale);
      e->mEdit->setPlainText(QStringLiteral("Open Air • Park"));
      QApplication::processEvents();
      EXPECT_TRUE(e->grab().toImage().save(test::ShotPath(v.Name("remark" + suffix))));

      r.cal->ShowEditKorr(5);
      TEditKorr* k = r.windows->LocationEditor();
      k->ApplyScale(DpiScale);
      k->SetIt(QStringLiteral("Front row, 2 m left of the stage edge"));
      QApplication::processEvents();
      EXPECT_TRUE(k->grab().toImage().save(test::ShotPath(v.Name("locationtext" + suffix))));
      k->SetIt(QStringLiteral("Desk"));
      QApplication::processEvents();
      EXPECT_TRUE(k->grab().toImage().save(test::ShotPath(v.Name("locationtext_hint" + suffix))));
    }
  }
  SetUiLanguage(kLangEnglish);
}
