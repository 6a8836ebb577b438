// The run state between two program runs: which backups count as pending, the dated folders they
// are moved into, and "Messung" cleared only when every file really moved.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "data/uFileNames.h"
#include "mainwindow/uRunState.h"
#include "platform/uRegistry.h"
#include "support/TempRegistry.h"
#include "support/TestFiles.h"

using namespace vx;

namespace {

const TDateTime kMay1 = EncodeDateTime(2026, 5, 1, 9, 3, 7, 0);

void Put(const QString& folder, QLatin1StringView name, const QByteArray& bytes = "data") {
  vxtest::WriteAll(FileInFolder(folder, name), bytes);
}

void PutAllBackups(const QString& folder) {
  for (const QString& n : AllBackupFileNames()) vxtest::WriteAll(QDir(folder).filePath(n), n.toLatin1());
}

void SetMessung(int v) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + kRegistryKey, true));
  reg.WriteInteger(kRegMessung, v);
}

}  // namespace

TEST(RunState, PendingOnlyWithHeaderAndValueBackupsOfAnUnfinishedMeasurement) {
  struct Case {
    const char* what;
    bool header, values;
    int messung;  // -1: the value is missing; -2: the key is missing
    bool want;
  } cases[] = {
      {"nothing", false, false, 1, false},
      {"only header backups", true, false, 1, false},
      {"only value backups", false, true, 1, false},
      {"running", true, true, 1, true},
      {"stopped, not finished", true, true, 2, true},
      {"finished", true, true, 0, false},
      {"value missing", true, true, -1, true},
      {"key missing", true, true, -2, true},
  };
  for (const Case& c : cases) {
    test::TempRegistry reg;
    QTemporaryDir base;
    if (c.header) Put(base.path(), kDatenBackup2);
    if (c.values) Put(base.path(), QLatin1StringView("WERTEBACKUP1.VXB"));  // another spelling
    if (c.messung >= 0) SetMessung(c.messung);
    if (c.messung == -1) {
      TRegistry r;
      r.OpenKey(QStringLiteral("\\") + kRegistryKey, true);
      r.WriteInteger(QStringLiteral("Other"), 1);
    }
    EXPECT_EQ(IsMeasurementPending(base.path()), c.want) << c.what;
  }
}

TEST(RunState, RegistryValuesAlongOneMeasurement) {
  test::TempRegistry tmp;
  WriteMeasurementBegun();
  EXPECT_EQ(ReadMeasurementState(-1), 1);
  WriteRunStart(kMay1);
  tmp.Reload();  // what a new process finds on disk
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\") + kRegistryKey));
    EXPECT_TRUE(reg.ReadBool(kRegLaeuft, false));
    EXPECT_EQ(reg.ReadDateTime(kRegStart, 0), kMay1);
    EXPECT_EQ(reg.ReadInteger(kRegMessung, -1), 1);
  }
  WriteRunEnd();
  tmp.Reload();
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\") + kRegistryKey));
    EXPECT_FALSE(reg.ReadBool(kRegLaeuft, true));
    EXPECT_EQ(reg.ReadInteger(kRegMessung, -1), 2);
  }
  ClearMeasurementState();
  tmp.Reload();
  EXPECT_EQ(ReadMeasurementState(-1), 0);
}

// Two crashes on one day give the folders _0001 and _0002; every backup file moves; "Messung" is
// cleared.
TEST(RunState, TwoCrashesOfOneDayGiveTwoNumberedFolders) {
  test::TempRegistry tmp;
  QTemporaryDir base, user;
  for (int crash = 1; crash <= 2; ++crash) {
    PutAllBackups(base.path());
    SetMessung(1);
    const TMoveBackupsResult r = MoveBackupsAside(base.path(), user.path(), kMay1);
    const QString want = QDir(user.path()).filePath(QStringLiteral("Backup_2026_05_01_000%1").arg(crash));
    EXPECT_EQ(r.folder, want);
    EXPECT_TRUE(r.allMoved);
    EXPECT_EQ(r.moved.size(), AllBackupFileNames().size());
    for (const QString& n : AllBackupFileNames()) {
      EXPECT_FALSE(QFile::exists(QDir(base.path()).filePath(n))) << n.toStdString();
      EXPECT_EQ(vxtest::ReadAll(QDir(want).filePath(n)), n.toLatin1());
    }
    EXPECT_EQ(ReadMeasurementState(-1), 0);
  }
}

// A file that cannot be moved stays, and so does "Messung": the next start finds the backups again
// and the next measurement's start never deletes them. A folder that cannot be created moves
// nothing.
TEST(RunState, BackupsLeftBehindKeepTheMeasurementPending) {
  test::TempRegistry tmp;
  QTemporaryDir base, user;
  PutAllBackups(base.path());
  SetMessung(1);
  auto failValues2 = [](const QString& s, const QString& t) {
    if (QFileInfo(s).fileName() == QString(kWerteBackup2)) return false;
    return MoveFileSynced(s, t);
  };
  TMoveBackupsResult r = MoveBackupsAside(base.path(), user.path(), kMay1, failValues2);
  EXPECT_FALSE(r.allMoved);
  EXPECT_EQ(r.stayed, QStringList{kWerteBackup2});
  EXPECT_EQ(ReadMeasurementState(-1), 1);

  // the user folder is a file: no dated folder, nothing moved, "Messung" kept
  PutAllBackups(base.path());
  const QString blocked = QDir(user.path()).filePath(QStringLiteral("file"));
  vxtest::WriteAll(blocked, "x");
  r = MoveBackupsAside(base.path(), blocked, kMay1);
  EXPECT_TRUE(r.folder.isEmpty());
  EXPECT_TRUE(r.moved.isEmpty());
  EXPECT_EQ(ReadMeasurementState(-1), 1);
  EXPECT_TRUE(IsMeasurementPending(base.path()));
}

// Base and user folder on different file systems (the memory file system against the temporary
// folder): the files are copied, flushed and only then removed.
TEST(RunState, MovesAcrossFileSystems) {
  test::TempRegistry tmp;
  QTemporaryDir user;
  struct stat a {
  }, b{};
  if (::stat("/dev/shm", &a) != 0 || ::stat(QFile::encodeName(user.path()).constData(), &b) != 0 ||
      a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system to move across";
  QTemporaryDir base(QStringLiteral("/dev/shm/vx-runstate-XXXXXX"));
  ASSERT_TRUE(base.isValid());
  PutAllBackups(base.path());
  SetMessung(2);
  const TMoveBackupsResult r = MoveBackupsAside(base.path(), user.path(), kMay1);
  EXPECT_TRUE(r.allMoved);
  for (const QString& n : AllBackupFileNames()) {
    EXPECT_FALSE(QFile::exists(QDir(base.path()).filePath(n)));
    EXPECT_EQ(vxtest::ReadAll(QDir(r.folder).filePath(n)), n.toLatin1());
  }
  EXPECT_EQ(ReadMeasurementState(-1), 0);
}
