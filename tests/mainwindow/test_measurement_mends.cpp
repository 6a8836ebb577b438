// The faults of the measurement's road that the control mends, each shown by the case that went
// wrong: a start without a name, saves that fail with and without the end dialog, the end dialog
// at a session end, a stop handled inside the stop question, a cancelled start, failing backups,
// the record made at the stop, a clip that ends early, and the passwords of the end dialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <functional>
#include <vector>

#include "common/uMainStrings.h"
#include "control_sim.h"
#include "data/uFileNames.h"
#include "mainwindow/uEndOfMeasurement.h"
#include "mainwindow/uRunState.h"
#include "support/TempRegistry.h"
#include "support/TestFiles.h"
#include "support/TzGuard.h"

using namespace vx;
using namespace vxsim;

namespace {

constexpr std::int64_t kMay1At20 = 1777665600000LL;

struct Fixture {
  TzGuard tz{"UTC"};
  test::TempRegistry reg;
  QTemporaryDir root;
  ControlSim sim{root.path(), kMay1At20 + 3000};
  QString UserFile(const QString& name) const { return QDir(sim.user).filePath(name); }
  // A fixed file name; the end dialog unless endDirect.
  void UseFile(const QString& name, bool endDirect = true) {
    sim.control.Options().DoFileName = true;
    sim.control.Options().sRecFileName = UserFile(name);
    TVXPreset p = UserPreset();
    p.endDirect = endDirect;
    sim.control.SetCurrentPreset(p);
  }
  // A measurement into "Show.vxm" that runs 25 s at 90 dB and is stopped by the user, which
  // opens its end dialog.
  void StopIntoTheEndDialog() {
    sim.SetSchedule({{0, 90.0}});
    UseFile(QStringLiteral("Show.vxm"), false);
    sim.control.StartMeasurement();
    sim.RunFor(25);
    sim.control.StopMessung(kStopUser);
  }
  int Count(const QString& prefix) const {
    int n = 0;
    for (int i = 0; i < sim.mess.GetSmsCount(); ++i)
      if (sim.mess.GetSms(i).meldung.startsWith(prefix)) ++n;
    return n;
  }
};

// A place where no file can be written: a folder of that name.
void Block(const QString& path) {
  QFile::remove(path);
  ASSERT_TRUE(QDir().mkpath(path));
}

}  // namespace

// Auto-start without a file name (none configured and the save dialog cancelled, or an empty
// fixed name): the measurement gets an automatic name in the user folder, starts with backups and
// empty lists, and the previous measurement's file stays as it was.
TEST(MeasurementMends, AutoStartWithoutANameNeverWritesOverAnotherMeasurement) {
  for (const bool fixedButEmpty : {false, true}) {
    Fixture f;
    f.sim.SetSchedule({{0, 90.0}});
    // the previous measurement, loaded as the recording
    const QString previous = f.UserFile(QStringLiteral("Previous.vxm"));
    {
      TDaten d;
      for (int i = 0; i < 3; ++i) {
        TSaveIT6 w;
        w.id = i + 1;
        w.leq = 70 + i;
        d.AddWert(w);
      }
      d.SetSaveName(previous);
      ASSERT_TRUE(d.SaveToFile(previous, QString()));
    }
    ASSERT_EQ(f.sim.mess.LoadFromFile(previous, kLoadAll), kLoadOk);
    const QByteArray before = vxtest::ReadAll(previous);
    f.sim.control.Options().autoStart = true;
    f.sim.control.Options().DoFileName = fixedButEmpty;

    f.sim.control.StartMeasurement();
    ASSERT_TRUE(f.sim.control.GetMessungLaeuft()) << fixedButEmpty;
    EXPECT_EQ(f.sim.saveDialogs, fixedButEmpty ? 0 : 1);
    const QString name = f.sim.mess.GetSaveName();
    EXPECT_EQ(QFileInfo(name).absolutePath(), QFileInfo(f.sim.user).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QStringLiteral("VXReport_2026-05-01_20-00-03")));
    EXPECT_EQ(f.sim.mess.GetWerteAnzahl(), 0);
    f.sim.RunFor(45);
    EXPECT_GT(QFileInfo(FileInFolder(f.sim.base, kWerteBackup1)).size(), 0);
    f.sim.control.StopMessung(kStopUser);
    EXPECT_FALSE(f.sim.control.IsMeasurementOpen());
    EXPECT_EQ(vxtest::ReadAll(previous), before);
    TDaten loaded;
    ASSERT_EQ(loaded.LoadFromFile(name, kLoadAll), kLoadOk);
    EXPECT_EQ(loaded.GetWerteAnzahl(), 5);
  }
}

// The save dialog opens in the given folder and proposes only the file part of an existing file:
// no name for a missing file, for none, and for a folder (the measurement folder itself once gave
// its own name as the file name).
TEST(MeasurementMends, TheSaveDialogProposesOnlyAnExistingFilesName) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("Vexlo_2026"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = QDir(folder).filePath(QStringLiteral("Show.vxm"));
  vxtest::WriteAll(file, QByteArray("x"));
  const struct {
    QString saveName;
    QString proposed;
  } cases[] = {
      {file, QStringLiteral("Show.vxm")},
      {QDir(folder).filePath(QStringLiteral("Missing.vxm")), QString()},
      {QString(), QString()},
      {folder, QString()},
      {folder + QLatin1Char('/'), QString()},
  };
  for (const auto& c : cases) {
    const TSaveDialogStart start = SaveDialogStart(folder, c.saveName);
    EXPECT_EQ(start.folder, folder) << c.saveName.toStdString();
    EXPECT_EQ(start.fileName, c.proposed) << c.saveName.toStdString();
  }
}

// A save that fails while the end dialog is open: the emergency copy closes the dialog as a
// forced stop, which must not finish again from inside the finish; the dialog is released once.
// No save reached the measurement's file, so "Messung" stays 2 and the backups stay pending.
TEST(MeasurementMends, FailedSaveWithTheEndDialogOpenFinishesOnce) {
  Fixture f;
  f.StopIntoTheEndDialog();
  ASSERT_TRUE(f.sim.control.EndDialogOpen());
  const auto dialog = f.sim.endDialog;
  Block(f.UserFile(QStringLiteral("Show.vxm")));

  f.sim.PostCommand(295, 0);
  f.sim.DispatchAll();
  EXPECT_EQ(f.sim.control.FinishCount(), 1);
  EXPECT_EQ(dialog->released, 1);
  EXPECT_EQ(dialog->pwReads, 1);
  EXPECT_FALSE(f.sim.control.IsMeasurementOpen());
  EXPECT_TRUE(QFileInfo::exists(f.UserFile(QStringLiteral("Notstop0.vxm"))));
  EXPECT_EQ(ReadMeasurementState(-1), 2);
  EXPECT_TRUE(IsMeasurementPending(f.sim.base));
}

// After a failed save every name the user offers is tried, the tenth too; "Messung" is cleared
// only when one of them took the measurement.
TEST(MeasurementMends, EveryOfferedNameIsTriedAndTheStateKeptUntilOneWorks) {
  struct Case {
    const char* what;
    int failing;     // names offered that cannot be written
    bool lastWorks;  // the tenth name can be written
    int wantDialogs;
    int wantState;
  } cases[] = {
      {"the tenth name works", 9, true, 10, 0},
      {"nothing works", 10, false, 20, 2},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.sim.SetSchedule({{0, 90.0}});
    f.UseFile(QStringLiteral("Show.vxm"));
    f.sim.control.StartMeasurement();
    f.sim.RunFor(25);
    Block(f.UserFile(QStringLiteral("Show.vxm")));
    for (int i = 0; i < c.failing; ++i) f.sim.saveAnswers.push_back(f.UserFile(QStringLiteral("none/x%1.vxm").arg(i)));
    if (c.lastWorks) f.sim.saveAnswers.push_back(f.UserFile(QStringLiteral("Tenth.vxm")));
    f.sim.control.StopMessung(kStopUser);
    EXPECT_FALSE(f.sim.control.IsMeasurementOpen()) << c.what;
    EXPECT_EQ(f.sim.saveDialogs, c.wantDialogs) << c.what;
    EXPECT_EQ(ReadMeasurementState(-1), c.wantState) << c.what;
    EXPECT_EQ(QFileInfo::exists(f.UserFile(QStringLiteral("Tenth.vxm"))), c.lastWorks) << c.what;
    if (c.lastWorks) {
      TDaten loaded;
      ASSERT_EQ(loaded.LoadFromFile(f.UserFile(QStringLiteral("Tenth.vxm")), kLoadAll), kLoadOk);
      EXPECT_EQ(loaded.GetWerteAnzahl(), 3);
    }
  }
}

// The session ends (or the window closes) while the end dialog is open: the measurement is
// finished as a forced stop, with its file and an emergency copy, and the dialog released.
TEST(MeasurementMends, SessionEndWithTheEndDialogOpenFinishes) {
  Fixture f;
  f.StopIntoTheEndDialog();
  ASSERT_TRUE(f.sim.control.EndDialogOpen());
  EXPECT_FALSE(f.sim.control.GetMessungLaeuft());
  EXPECT_TRUE(f.sim.control.IsMeasurementOpen()) << "the close request must be refused";

  f.sim.control.EndForSessionEnd();
  EXPECT_FALSE(f.sim.control.IsMeasurementOpen());
  EXPECT_EQ(f.sim.control.FinishCount(), 1);
  EXPECT_EQ(f.sim.endDialog->released, 1);
  EXPECT_EQ(ReadMeasurementState(-1), 0);
  EXPECT_TRUE(QFileInfo::exists(f.UserFile(QStringLiteral("Notstop0.vxm"))));
}

// A planned end or a session end handled while the "Sure to stop?" question is open stops the
// measurement; the confirmed question must not stop it a second time.
TEST(MeasurementMends, AStopInsideTheStopQuestionRunsOnce) {
  for (const bool sessionEnd : {false, true}) {
    Fixture f;
    f.sim.SetSchedule({{0, 90.0}});
    f.UseFile(QStringLiteral("Show.vxm"), false);
    f.sim.control.StartMeasurement();
    f.sim.RunFor(25);
    f.sim.onMessage = [&](const QString&, int header, int, int, int) {
      if (header == 63) {
        if (sessionEnd)
          f.sim.control.EndForSessionEnd();
        else
          f.sim.control.Dispatch(52, kStopPlanned);
      }
      return 4;
    };
    f.sim.control.StopMessung(kStopUser);
    EXPECT_EQ(f.sim.stops, 1) << sessionEnd;
    EXPECT_EQ(f.sim.anzeige.GetNumBlocks(), 1) << sessionEnd;
    EXPECT_EQ(f.sim.endDialogs, sessionEnd ? 0 : 1) << sessionEnd;
  }
}

// A start that ends after the target file was tested leaves no empty file behind; a file that
// existed keeps its content.
TEST(MeasurementMends, ACancelledStartRemovesTheFileItsCheckCreated) {
  for (const bool existed : {false, true}) {
    Fixture f;
    f.UseFile(QStringLiteral("Planned.vxm"));
    const QString file = f.UserFile(QStringLiteral("Planned.vxm"));
    if (existed) vxtest::WriteAll(file, "an earlier measurement");
    f.sim.calibrationCheckAnswer = 1;  // the pre-start check is cancelled
    f.sim.control.StartMeasurement();
    EXPECT_FALSE(f.sim.control.GetMessungLaeuft());
    EXPECT_EQ(f.sim.lastTargetResult, 0);
    EXPECT_EQ(QFileInfo::exists(file), existed);
    if (existed) {
      EXPECT_EQ(vxtest::ReadAll(file), QByteArray("an earlier measurement"));
    }
  }
}

// Every start that ends before the recording begins tells the user why with the catalogue's text;
// a start the user cancels needs no word.
TEST(MeasurementMends, EveryRefusedStartSaysWhy) {
  struct Case {
    const char* what;
    std::function<void(Fixture&)> arrange;
    int text, header;  // the expected message; text 0: none
  };
  const std::vector<Case> cases{
      {"no correction chosen", [](Fixture& f) { f.sim.einstell.SetKorrArt(-1); }, 84, 83},
      {"no value ring", [](Fixture& f) { f.sim.Params().SetValueRing(nullptr); }, 6, 225},
      {"already measuring",
       [](Fixture& f) {
         f.sim.control.StartMeasurement();
         ASSERT_TRUE(f.sim.control.GetMessungLaeuft());
         f.sim.messages.clear();
       },
       76, 225},
      {"the pre-start check cancelled", [](Fixture& f) { f.sim.calibrationCheckAnswer = 1; }, 0, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.sim.SetSchedule({{0, 90.0}});
    f.UseFile(QStringLiteral("Refused.vxm"));
    c.arrange(f);
    const bool wasRunning = f.sim.control.GetMessungLaeuft();
    f.sim.control.StartMeasurement();
    EXPECT_EQ(f.sim.control.GetMessungLaeuft(), wasRunning) << c.what;
    if (c.text == 0) {
      EXPECT_TRUE(f.sim.messages.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(f.sim.messages.size(), 1u) << c.what;
    EXPECT_TRUE(f.sim.messages[0].text.startsWith(GetUiText(c.text).left(20)))
        << c.what << ": " << f.sim.messages[0].text.toStdString();
    EXPECT_EQ(f.sim.messages[0].header, c.header) << c.what;
    if (wasRunning) f.sim.control.StopMessung(kStopUser);
  }
}

// The max-level window's answers: "Perform Calibration" ends the start with the decision that runs
// the calibration (as the pre-start check's does), cancel ends it with nothing to do, and
// "Start Measurement" measures; the window comes only when the input cannot reach the peak limit.
TEST(MeasurementMends, MaxLevelWindowCalibratesCancelsOrMeasures) {
  struct Case {
    const char* what;
    double peakOffset;  // the level of a full-scale sample of the peak measurement
    int answer;
    bool shown, running;
    std::vector<int> declined;
  };
  const std::vector<Case> cases{
      {"perform calibration", 130.0, 2, true, false, {3}},
      {"cancel", 130.0, 1, true, false, {1}},
      {"start measurement", 130.0, 3, true, true, {}},
      {"the input reaches the limit", 140.0, 1, false, true, {}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.sim.SetSchedule({{0, 90.0}});
    f.UseFile(QStringLiteral("Headroom.vxm"));
    TVXPreset p = f.sim.control.CurrentPreset();
    p.checkH = true;
    f.sim.control.SetCurrentPreset(p);
    f.sim.Params().SetLevelOffset(2, c.peakOffset);
    f.sim.maxLevelAnswer = c.answer;
    f.sim.control.StartMeasurement();
    EXPECT_EQ(f.sim.maxLevelShown.size(), c.shown ? 1u : 0u) << c.what;
    if (c.shown) {
      EXPECT_DOUBLE_EQ(f.sim.maxLevelShown[0], c.peakOffset) << c.what;
    }
    EXPECT_EQ(f.sim.control.GetMessungLaeuft(), c.running) << c.what;
    EXPECT_EQ(f.sim.declined, c.declined) << c.what;
    if (c.running) f.sim.control.StopMessung(kStopUser);
  }
}

// Backups that cannot be written: one event in the measurement and one status text, however
// often the backup fails; the measurement goes on.
TEST(MeasurementMends, AFailingBackupIsReportedOnce) {
  Fixture f;
  f.sim.SetSchedule({{0, 90.0}});
  f.UseFile(QStringLiteral("Show.vxm"));
  f.sim.control.StartMeasurement();
  Block(FileInFolder(f.sim.base, kWerteBackup1));
  f.sim.RunFor(95);
  const QString text = GetUiText(919).left(10);
  EXPECT_EQ(f.Count(text), 1);
  int shown = 0;
  for (const QString& s : f.sim.status) shown += s.startsWith(text) ? 1 : 0;
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(f.sim.control.GetMessungLaeuft());
  EXPECT_EQ(f.sim.mess.GetWerteAnzahl(), 9);
}

// The stop takes the record the calculation thread makes when it stops (stamped with its next due
// time) and any record whose code still waits in the queue.
TEST(MeasurementMends, TheStopKeepsTheRecordsItsQueueStillHolds) {
  Fixture f;
  f.sim.SetSchedule({{0, 90.0}});
  f.UseFile(QStringLiteral("Show.vxm"));
  f.sim.control.StartMeasurement();
  f.sim.RunFor(36.9);  // records at 20:00:10, :20, :30, :40 -- not yet the fourth
  ASSERT_EQ(f.sim.mess.GetWerteAnzahl(), 3);
  // the thread makes the fourth record while the main thread is busy: its code waits in the queue
  // when the user's stop comes, and the stop's own record follows
  for (int i = 0; i < 5; ++i) f.sim.StepWithoutDispatch();
  f.sim.control.StopMessung(kStopUser);
  f.sim.DispatchAll();
  TDaten loaded;
  ASSERT_EQ(loaded.LoadFromFile(f.UserFile(QStringLiteral("Show.vxm")), kLoadAll), kLoadOk);
  ASSERT_EQ(loaded.GetWerteAnzahl(), 5);
  // The stop's own record is stamped at the stop (the header's stop time).
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(DateTimeToUnixMs(loaded.GetWert(i).TimeStamp),
              i < 4 ? kMay1At20 + (i + 1) * 10000LL : DateTimeToUnixMs(loaded.GetStopTime()))
        << i;
}

// A clip that ends before it began (no recording ring) still tells the control, which forgets
// it: the next exceedance starts a new clip instead of extending one that is gone.
TEST(MeasurementMends, AClipThatEndsEarlyIsForgotten) {
  Fixture f;
  TVXPreset p = UserPreset();
  p.messungen[2].Rot = 100;
  p.messungen[2].Gelb = 98;
  f.sim.control.SetCurrentPreset(p);
  f.sim.control.Options().DoFileName = true;
  f.sim.control.Options().sRecFileName = f.UserFile(QStringLiteral("Show.vxm"));
  f.sim.control.Options().recRecordP = true;
  f.sim.Audio().FreeRecordingRing();
  f.sim.SetSchedule({{0, 85.0}, {10, 105.0}, {11, 85.0}, {30, 105.0}, {31, 85.0}});
  f.sim.control.StartMeasurement();
  f.sim.RunFor(20);
  EXPECT_FALSE(f.sim.control.Recorder());
  EXPECT_EQ(f.sim.control.RecId(), 1);
  f.sim.RunFor(15);
  EXPECT_EQ(f.sim.control.RecId(), 2);
  EXPECT_FALSE(QFileInfo::exists(f.UserFile(QStringLiteral("Show_REC_1.WAV"))));
}

// The end dialog's rules for the Done button and the password handed to the finish.
TEST(EndOfMeasurementLogic, DoneFollowsTheCheckAndExactPasswords) {
  struct Case {
    const char* what;
    bool allowPW, forcePW, needToKal;
    QString pw, pw2;
    bool want;
    int hint;
    QString handed;
  } cases[] = {
      {"no password", true, false, false, "", "", true, 0, ""},
      {"equal", true, false, false, "Secret", "Secret", true, 0, "Secret"},
      {"differs in case only", true, false, false, "Secret", "secret", false, 0, "Secret"},
      {"differs", true, false, false, "Secret", "Secrex", false, 0, "Secret"},
      {"one character", true, false, false, "x", "x", false, 995, "x"},
      {"two characters", true, false, false, "xy", "xy", true, 0, "xy"},
      {"forced, four characters", true, true, false, "abcd", "abcd", false, 1005, "abcd"},
      {"forced, five characters", true, true, false, "abcde", "abcde", true, 0, "abcde"},
      {"forced, case differs", true, true, false, "abcde", "ABCDE", false, 0, "abcde"},
      {"no password offered", false, false, false, "x", "y", true, 0, ""},
      {"check required, not done", true, false, true, "", "", false, 0, ""},
  };
  for (const Case& c : cases) {
    TEndOfMeasurementLogic l(c.allowPW, c.forcePW);
    l.SetForceKal(c.needToKal);
    l.SetPasswords(c.pw, c.pw2);
    EXPECT_EQ(l.DoneVisible(), c.want) << c.what;
    EXPECT_EQ(l.PasswordHintId(), c.hint) << c.what;
    EXPECT_EQ(l.GetPW(), c.handed) << c.what;
  }

  // a required check: a deviation of 55 dB is not taken; skipping asks first; a real check closes
  TEndOfMeasurementLogic l(false, false);
  l.SetForceKal(true);
  EXPECT_EQ(l.FormClose(), TEndOfMeasurementLogic::TCloseAction::Nothing);
  EXPECT_FALSE(l.SetKalDone(46000.5, 55.0));
  EXPECT_FALSE(l.DoneVisible());
  l.SetCalIgnore(true);
  EXPECT_EQ(l.FormClose(), TEndOfMeasurementLogic::TCloseAction::AskSkipCheck);
  l.SetCalIgnore(false);
  EXPECT_TRUE(l.SetKalDone(46000.5, -0.4));
  EXPECT_EQ(l.FormClose(), TEndOfMeasurementLogic::TCloseAction::Close);
}

// Backups of an unfinished measurement that could not be moved aside at start-up are still in the
// base folder when auto-start begins a new measurement: they are moved first, and when that is
// impossible the start is refused rather than deleting them.
TEST(MeasurementMends, AStartNeverDeletesBackupsThatWaitForRecovery) {
  for (const bool userFolderWritable : {true, false}) {
    Fixture f;
    const QString file = f.root.filePath(QStringLiteral("Show.vxm"));
    f.sim.control.Options().autoStart = true;
    f.sim.control.Options().DoFileName = true;
    f.sim.control.Options().sRecFileName = file;
    for (const QString& n : AllBackupFileNames()) vxtest::WriteAll(QDir(f.sim.base).filePath(n), n.toLatin1());
    WriteMeasurementBegun();
    if (!userFolderWritable) {
      // the user folder is a file: no dated folder can be made there
      QDir(f.sim.user).removeRecursively();
      vxtest::WriteAll(f.sim.user, "not a folder");
    }
    f.sim.control.StartMeasurement();
    EXPECT_EQ(f.sim.control.GetMessungLaeuft(), userFolderWritable);
    if (userFolderWritable) {
      const QString moved = QDir(f.sim.user).filePath(QStringLiteral("Backup_2026_05_01_0001"));
      EXPECT_EQ(vxtest::ReadAll(FileInFolder(moved, kWerteBackup1)), QByteArray(kWerteBackup1.data()));
    } else {
      EXPECT_EQ(vxtest::ReadAll(FileInFolder(f.sim.base, kWerteBackup1)), QByteArray(kWerteBackup1.data()));
      EXPECT_EQ(ReadMeasurementState(-1), 1);
      EXPECT_FALSE(QFileInfo::exists(file)) << "no empty file stays behind";
    }
  }
}

// A start without a correction method runs the correction wizard first: a method chosen there
// starts the measurement; a wizard left without one ends the start with no word of its own.
TEST(MeasurementMends, AStartWithoutCorrectionRunsTheWizard) {
  struct Case {
    const char* what;
    std::int32_t chosen;  // the method the wizard leaves; -1 none
    bool starts;
  };
  const Case cases[] = {{"a method chosen", 3, true}, {"the wizard cancelled", -1, false}};
  for (const Case& c : cases) {
    Fixture f;
    f.sim.SetSchedule({{0, 90.0}});
    f.UseFile(QStringLiteral("Corrected.vxm"));
    f.sim.einstell.SetKorrArt(-1);
    f.sim.correctionWizard = [&c](TDaten& d) { d.SetKorrArt(c.chosen); };
    f.sim.control.StartMeasurement();
    EXPECT_EQ(f.sim.correctionWizards, 1) << c.what;
    EXPECT_EQ(f.sim.control.GetMessungLaeuft(), c.starts) << c.what;
    EXPECT_EQ(f.sim.einstell.GetKorrArt(), c.chosen) << c.what;
    if (!c.starts) {
      EXPECT_TRUE(f.sim.messages.empty()) << c.what;
    }
    if (c.starts) f.sim.control.StopMessung(kStopUser);
  }
}

// The calculation thread makes records before a start as well. A code it posted before the
// start's set-up that still waits in the queue when the measurement starts names a record of
// that time (and an id of that count): no such record enters the measurement, and none of the
// measurement's own is passed over.
TEST(MeasurementMends, RecordsMadeBeforeTheStartStayOutOfTheMeasurement) {
  Fixture f;
  f.sim.SetSchedule({{0, 110.0}, {45, 90.0}});
  f.UseFile(QStringLiteral("Show.vxm"));
  // the settings are in force from the program's start on: the thread measures before any start
  f.sim.ApplySettings();
  f.sim.ResetCalculation(0);
  f.sim.RunFor(39.0);  // no measurement: records at 20:00:10, :20 and :30 made all the same
  // the thread makes the record of :40 while the main thread is busy: its code still waits in the
  // queue when the user starts
  auto recordWaits = [&f] {
    return std::any_of(f.sim.queue.begin(), f.sim.queue.end(), [](const auto& c) { return c.first == 47; });
  };
  for (int i = 0; i < 400 && !recordWaits(); ++i) f.sim.StepWithoutDispatch();
  ASSERT_TRUE(recordWaits());
  f.sim.SetSchedule({{0, 90.0}});
  f.sim.control.StartMeasurement();
  const std::int64_t startMs = f.sim.NowMs();
  f.sim.DispatchAll();
  f.sim.RunFor(45.0);
  f.sim.control.StopMessung(kStopUser);
  f.sim.DispatchAll();
  TDaten loaded;
  ASSERT_EQ(loaded.LoadFromFile(f.UserFile(QStringLiteral("Show.vxm")), kLoadAll), kLoadOk);
  // records every 10 s after the start, and the one the stop makes
  ASSERT_EQ(loaded.GetWerteAnzahl(), 5);
  for (int i = 0; i < loaded.GetWerteAnzahl(); ++i) {
    const TSaveIT6 w = loaded.GetWert(i);
    EXPECT_GT(DateTimeToUnixMs(w.TimeStamp), startMs) << i;
    EXPECT_NEAR(w.leq, 90.0, 0.1) << i;
  }
}
