// Shared file names and the look-up of a file without regard to letter case.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "data/uFileNames.h"

using namespace vx;

namespace {

void Touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(FileNames, BackupNamesByNumber) {
  EXPECT_EQ(DatenBackupName(1), kDatenBackup1);
  EXPECT_EQ(DatenBackupName(2), kDatenBackup2);
  EXPECT_EQ(WerteBackupName(1), kWerteBackup1);
  EXPECT_EQ(WerteBackupName(2), kWerteBackup2);
  EXPECT_EQ(BlockBackupName(1), kBlockBackup1);
  EXPECT_EQ(BlockBackupName(2), kBlockBackup2);
  EXPECT_EQ(SmsBackupName(1), kSmsBackup1);
  EXPECT_EQ(SmsBackupName(2), kSmsBackup2);
  // the seven files of the header, values, blocks and strings, then the two message files
  const QStringList all = AllBackupFileNames();
  EXPECT_EQ(all, (QStringList{kDatenBackup1, kDatenBackup2, kWerteBackup1, kWerteBackup2, kBlockBackup1, kBlockBackup2,
                              kStringBackup, kSmsBackup1, kSmsBackup2}));
  for (const QString& name : all) EXPECT_TRUE(name.endsWith(kBackupExt)) << name.toStdString();
}

TEST(FileNames, FindFileNoCase) {
  QTemporaryDir tmp;
  const QString dir = tmp.path();
  EXPECT_TRUE(FindFileNoCase(dir, kDatenBackup1).isEmpty());
  EXPECT_TRUE(FindFileNoCase(QString(), kDatenBackup1).isEmpty());
  EXPECT_TRUE(FindFileNoCase(tmp.filePath(QStringLiteral("missing")), kDatenBackup1).isEmpty());

  // another spelling is found; a folder of that name is not a file
  Touch(tmp.filePath(QStringLiteral("Datenbackup1.vxb")));
  QDir(dir).mkdir(QStringLiteral("WERTEBACKUP1.VXB"));
  EXPECT_EQ(FindFileNoCase(dir, kDatenBackup1), tmp.filePath(QStringLiteral("Datenbackup1.vxb")));
  EXPECT_TRUE(FindFileNoCase(dir, kWerteBackup1).isEmpty());

  // the exact spelling wins over another one
  Touch(FileInFolder(dir, kDatenBackup1));
  EXPECT_EQ(FindFileNoCase(dir, kDatenBackup1), FileInFolder(dir, kDatenBackup1));
  EXPECT_EQ(FileInFolder(dir, kDefaultMeasurementFile), dir + QStringLiteral("/Default.vxm"));
}
