// The measurement control inside the main window's logic: the start-up completion recovers
// pending backups through it, a start from the main window runs with the real calculation thread,
// and the command message stops it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

#include "data/uFileNames.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainMeasurement.h"
#include "mainwindow/uRunState.h"
#include "platform/uCommandBus.h"
#include "platform/uRegistry.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"
#include "support/TestFiles.h"

using namespace vx;

namespace {

// The main window's logic created with its folders in dir, plenty of free space, on mains power
// and without a message queue.
std::unique_ptr<TVXProMaster> CreatedMaster(const QTemporaryDir& dir) {
  auto m = std::make_unique<TVXProMaster>();
  m->SetFolderSources(test::TempFolderSources(dir));
  m->SetPoster([](int, std::intptr_t) {});
  m->SetPowerSource([] { return TPowerStatus{}; });
  m->FormCreate();
  return m;
}

// The end dialog as the user left it: its password and read-only choice; counts its releases.
struct EndDialog : IEndOfMeasurementView {
  QString password;
  std::optional<bool> readOnly;
  int released = 0;
  QString GetPW() override { return password; }
  std::optional<bool> GetReadOnly() override { return readOnly; }
  void SetKalDone(TDateTime, double) override {}
  void Release() override { ++released; }
};

// A main window with its measurement control whose end dialog is the stand-in above.
struct EndDialogSession {
  test::TempRegistry reg;
  QTemporaryDir dir;
  std::unique_ptr<TVXProMaster> m = CreatedMaster(dir);
  std::unique_ptr<TMainMeasurement> mm = std::make_unique<TMainMeasurement>(*m);
  std::shared_ptr<EndDialog> view = std::make_shared<EndDialog>();
  EndDialogSession() {
    mm->Host().endDialog = [this](bool, const TMeasurementOptions&) { return view; };
  }
};

// Starts a measurement of a calibrated input under an automatic name in the user folder. The
// built-in definition asks for the check afterwards: a planned stop opens the end dialog.
void StartCalibratedMeasurement(TVXProMaster& m) {
  m.settings.autoStart = true;
  m.settings.DoAutoFileName = true;
  m.settings.sRecDir = m.folders.userPfad;
  m.EinstellDaten()->SetKorrArt(0);
  for (int i = 0; i < 3; ++i) m.EngineParams().SetLevelOffset(i, 130.0);
  m.Measurement().StartMeasurement();
}

}  // namespace

TEST(MainMeasurement, TheMainWindowRecoversStartsAndStopsThroughTheControl) {
  test::TempRegistry reg;
  QTemporaryDir dir;
  auto m = CreatedMaster(dir);
  ASSERT_NE(m->MessDaten(), nullptr);
  auto mm = std::make_unique<TMainMeasurement>(*m);
  EXPECT_EQ(&m->Measurement(), &mm->Control());

  // backups of a measurement that did not end
  const QString base = m->folders.basisPfad;
  for (const QString& n : AllBackupFileNames()) vxtest::WriteAll(QDir(base).filePath(n), "x");
  ClearMeasurementState();
  WriteMeasurementBegun();
  m->CompleteStartup(false);
  EXPECT_FALSE(IsMeasurementPending(base));
  EXPECT_TRUE(QFileInfo(m->RestorePfad).fileName().startsWith(QStringLiteral("Backup_")))
      << m->RestorePfad.toStdString();
  EXPECT_TRUE(QFileInfo::exists(QDir(m->RestorePfad).filePath(QString(kWerteBackup1))));

  // a start from the main window with its settings: the automatic name in the user folder
  m->settings.autoStart = true;
  m->settings.DoAutoFileName = true;
  m->settings.sRecDir = m->folders.userPfad;
  m->EinstellDaten()->SetKorrArt(0);
  for (int i = 0; i < 3; ++i) m->EngineParams().SetLevelOffset(i, 130.0);  // calibrated: the limits are in reach
  // the graph timer only asks for the idle graph: it sleeps while the measurement runs
  struct GraphTimerView : IMainView {
    std::vector<bool> graphTimer;
    void EnableGraphTimer(bool on) override { graphTimer.push_back(on); }
  } view;
  m->SetView(&view);
  m->Measurement().StartMeasurement();
  ASSERT_TRUE(m->GetMessungLaeuft());
  EXPECT_EQ(view.graphTimer, std::vector<bool>{false});
  EXPECT_EQ(m->statusMessung, kStatusMeasuring);
  EXPECT_EQ(ReadMeasurementState(-1), 1);
  const QString file = m->MessDaten()->GetSaveName();
  EXPECT_TRUE(file.startsWith(m->folders.userPfad));
  EXPECT_EQ(m->settings.LastProt, file);

  // a forced stop through the command message: the real thread acknowledges, the file is saved
  m->WndProc(WM_VX_COMMAND, 52, kStopForced);
  EXPECT_FALSE(m->GetMessungLaeuft());
  EXPECT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(ReadMeasurementState(-1), 0);
  ASSERT_FALSE(view.graphTimer.empty());
  EXPECT_TRUE(view.graphTimer.back()) << "the idle graph's timer runs again after the measurement";

  m->FormDestroy();
  EXPECT_FALSE(view.graphTimer.back());
  m->SetView(nullptr);
  mm.reset();
  m.reset();
}

// The session ends while the end dialog of a stopped measurement is open: the main window's
// session end finishes it (its run flag is already off), and the dialog is released.
TEST(MainMeasurement, SessionEndFinishesAMeasurementWhoseEndDialogIsOpen) {
  EndDialogSession session;
  auto& [reg, dir, m, mm, view] = session;
  StartCalibratedMeasurement(*m);
  ASSERT_TRUE(m->GetMessungLaeuft());
  m->WndProc(WM_VX_COMMAND, 52, kStopPlanned);
  ASSERT_TRUE(m->Measurement().IsEndOfMeasurementOpen());
  EXPECT_EQ(ReadMeasurementState(-1), 2);
  EXPECT_FALSE(m->FormCloseQuery()) << "closing asks first; the stand-in window answers no";

  m->EndSession();
  EXPECT_FALSE(m->Measurement().IsEndOfMeasurementOpen());
  EXPECT_EQ(view->released, 1);
  EXPECT_EQ(ReadMeasurementState(-1), 0);
  m->FormDestroy();
  mm.reset();
  m.reset();
}

// The session ends while the end dialog holds a password and the read-only choice: besides the
// emergency copy, the measurement's own file is saved enciphered with that password and locked.
TEST(MainMeasurement, SessionEndSavesTheOwnFileWithTheEndDialogsPasswordAndLock) {
  EndDialogSession session;
  auto& [reg, dir, m, mm, view] = session;
  view->password = QStringLiteral("night-shift");
  view->readOnly = true;
  StartCalibratedMeasurement(*m);
  ASSERT_TRUE(m->GetMessungLaeuft());
  const QString own = m->MessDaten()->GetSaveName();
  m->WndProc(WM_VX_COMMAND, 52, kStopPlanned);
  ASSERT_TRUE(m->Measurement().IsEndOfMeasurementOpen());

  m->EndSession();
  EXPECT_FALSE(QFileInfo(own).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
  TDaten back;
  EXPECT_EQ(back.LoadFromFile(own, kLoadHeaderPlain), kLoadFailed);
  EXPECT_EQ(back.LastLoadIssue(), TLoadIssue::Enciphered);
  const QStringList copies =
      QDir(m->folders.userPfad).entryList({QString(kEmergencyCopyPrefix) + QStringLiteral("*") + kMeasurementExt});
  ASSERT_EQ(copies.size(), 1);
  TDaten copy;
  EXPECT_EQ(copy.LoadFromFile(QDir(m->folders.userPfad).filePath(copies[0]), kLoadAll), kLoadOk)
      << "the emergency copy is plain";
  m->FormDestroy();
  mm.reset();
  m.reset();
}
