// The default measurement file as the program writes it: a file that could not be read is moved
// aside once, to a name that holds no earlier one, and is never written over.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/uDaten.h"
#include "data/uDefaultFile.h"

using namespace vx;

namespace {

QByteArray Read(const QString& f) {
  QFile file(f);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
void Write(const QString& f, const QByteArray& b) {
  QFile file(f);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(b);
}

}  // namespace

TEST(DefaultFile, UnreadableFileIsMovedAsideOnceAndNeverOverwritten) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("Default.vxm"));
  TDaten d;
  d.SetKorrVal(1, 1.5);
  // an earlier run's unreadable file is already beside it
  Write(file + ".unread", "older damage");
  Write(file, "not a measurement file");
  bool unread = true;
  QString failure;
  ASSERT_TRUE(SaveDefaultMeasurementFile(d, file, unread, failure)) << failure.toStdString();
  EXPECT_FALSE(unread);
  EXPECT_EQ(Read(file + ".unread"), QByteArray("older damage"));
  EXPECT_EQ(Read(file + ".unread-2"), QByteArray("not a measurement file"));
  TDaten back;
  ASSERT_EQ(back.LoadFromFile(file, kLoadHeaderPlain), kLoadOk);
  EXPECT_EQ(back.GetKorr(1), 1.5);
  // the next save writes the program's own file again, moving nothing
  d.SetKorrVal(1, 2.0);
  ASSERT_TRUE(SaveDefaultMeasurementFile(d, file, unread, failure));
  EXPECT_FALSE(QFile::exists(file + ".unread-3"));
  ASSERT_EQ(back.LoadFromFile(file, kLoadHeaderPlain), kLoadOk);
  EXPECT_EQ(back.GetKorr(1), 2.0);
}

TEST(DefaultFile, AFileThatCannotBeMovedAsideIsKeptAndTheSaveFails) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("Default.vxm"));
  // every name beside it is taken
  Write(file + ".unread", "x");
  for (int n = 2; n < 1000; ++n) Write(file + QStringLiteral(".unread-%1").arg(n), "x");
  Write(file, "not a measurement file");
  TDaten d;
  bool unread = true;
  QString failure;
  EXPECT_FALSE(SaveDefaultMeasurementFile(d, file, unread, failure));
  EXPECT_FALSE(failure.isEmpty());
  EXPECT_TRUE(unread);
  EXPECT_EQ(Read(file), QByteArray("not a measurement file"));
  // a missing folder: reported, nothing thrown
  bool readable = false;
  EXPECT_FALSE(SaveDefaultMeasurementFile(d, dir.filePath(QStringLiteral("gone/Default.vxm")), readable, failure));
  EXPECT_FALSE(failure.isEmpty());
}
