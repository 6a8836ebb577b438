// The event messages of a running measurement in its crash-recovery backups: two files written in
// turn in the rhythm of the value backups, read back by the rebuild, so that a measurement rebuilt
// after a crash keeps its limit events.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "data/uFileNames.h"
#include "data/uRestoreBackup.h"
#include "support/TestFiles.h"

using namespace vx;

namespace {

TDateTime gNow = 0;
TDateTime TestClock() { return gNow; }

struct ClockGuard {
  ClockGuard() {
    gNow = EncodeDateTime(2026, 5, 1, 20, 0, 0, 0);
    TDaten::SetClock(&TestClock);
  }
  ~ClockGuard() { TDaten::SetClock(nullptr); }
};

TSaveIT6 Value(int i) {
  TSaveIT6 w;
  w.id = i + 1;
  w.TimeStamp = EncodeDateTime(2026, 5, 1, 20, 0, 10 * (i + 1) % 60, 0) + (i / 6) * kOneMinute;
  w.leq = 90 + i;
  w.LeqK = 91 + i;
  w.Peak = 110 + i;
  return w;
}

std::vector<QString> Texts(const std::vector<TSMS>& m) {
  std::vector<QString> t;
  for (const TSMS& s : m) t.push_back(s.meldung);
  return t;
}

}  // namespace

// Messages reach the two files in turn with the values, only with a full backup; each file holds
// the series from the first message; a new start removes the files of the measurement before.
TEST(MessageBackup, WrittenInTurnWithTheValues) {
  ClockGuard clock;
  QTemporaryDir dir;
  const QString m1 = FileInFolder(dir.path(), kSmsBackup1);
  const QString m2 = FileInFolder(dir.path(), kSmsBackup2);
  vxtest::WriteAll(m1, "left over from the measurement before");
  vxtest::WriteAll(m2, "left over");

  TDaten d;
  d.StartMessung(dir.path());
  EXPECT_FALSE(QFile::exists(m1));
  EXPECT_FALSE(QFile::exists(m2));

  d.AddWert(Value(0));
  d.AddSms(QStringLiteral("Exceed LAeq"));
  gNow += 5 * kOneSecond;
  d.AddSms(QStringLiteral("Fall below LAeq"));
  EXPECT_TRUE(d.SecSave(false));  // header only
  EXPECT_FALSE(QFile::exists(m1));

  EXPECT_TRUE(d.SecSave(true));
  EXPECT_EQ(Texts(ReadSmsBackup(m1)), (std::vector<QString>{"Exceed LAeq", "Fall below LAeq"}));
  EXPECT_FALSE(QFile::exists(m2));

  d.AddWert(Value(1));
  gNow += 5 * kOneSecond;
  d.AddSms(QStringLiteral("Exceed LCpeak"));
  EXPECT_TRUE(d.SecSave(true));
  EXPECT_EQ(ReadSmsBackup(m2).size(), 3u);
  EXPECT_EQ(ReadSmsBackup(m1).size(), 2u);

  d.AddWert(Value(2));
  EXPECT_TRUE(d.SecSave(true));
  const std::vector<TSMS> one = ReadSmsBackup(m1);
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(one[2].meldung, "Exceed LCpeak");
  EXPECT_EQ(one[2].zeitpunkt, gNow);
  EXPECT_EQ(one[0].zeitpunkt, gNow - 10 * kOneSecond);
  EXPECT_EQ(ReadSmsBackups(dir.path()).size(), 3u);
  EXPECT_FALSE(d.LastBackupFailed());

  // a file cut in the middle of its last message gives the whole ones before it
  QFile::resize(m1, QFileInfo(m1).size() - 3);
  EXPECT_EQ(ReadSmsBackup(m1).size(), 2u);
  EXPECT_EQ(ReadSmsBackups(dir.path()).size(), 3u);
  // the next write of that file starts it anew instead of appending behind the cut
  d.AddWert(Value(3));
  EXPECT_TRUE(d.SecSave(true));  // file 2
  d.AddWert(Value(4));
  EXPECT_TRUE(d.SecSave(true));  // file 1
  EXPECT_EQ(Texts(ReadSmsBackup(m1)), (std::vector<QString>{"Exceed LAeq", "Fall below LAeq", "Exceed LCpeak"}));
}

// A backup that cannot be written is reported as a failure, not as "nothing was due".
TEST(MessageBackup, AFailedWriteIsToldApartFromNothingToDo) {
  ClockGuard clock;
  QTemporaryDir dir;
  TDaten d;
  d.StartMessung(dir.path());
  EXPECT_FALSE(d.SecSave(true));
  EXPECT_FALSE(d.LastBackupFailed());
  d.AddWert(Value(0));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QString(kWerteBackup1)));  // a folder where the file belongs
  EXPECT_FALSE(d.SecSave(true));
  EXPECT_TRUE(d.LastBackupFailed());
}

// The rebuild after a crash keeps the events of the run, with their own times, before its own
// message that names the backup restored.
TEST(MessageBackup, RebuildKeepsTheEventsOfTheRun) {
  ClockGuard clock;
  QTemporaryDir dir;
  TDaten d;
  d.SetStartTime(gNow);
  d.StartMessung(dir.path());
  const TDateTime t0 = gNow;
  for (int i = 0; i < 4; ++i) d.AddWert(Value(i));
  d.AddSms(QStringLiteral("Exceed LAeq"));
  gNow += 30 * kOneSecond;
  d.AddSms(QStringLiteral("Fall below LAeq"));
  ASSERT_TRUE(d.SecSave(true));
  ASSERT_TRUE(d.SecSave(true));

  const TBackupFolderInfo info = ReadBackupFolder(dir.path());
  ASSERT_TRUE(info.okVisible);
  const QString out = dir.filePath(QStringLiteral("rebuilt.vxm"));
  ASSERT_TRUE(RebuildFromBackup(info, out));
  TDaten r;
  ASSERT_EQ(r.LoadFromFile(out, kLoadAll), kLoadOk);
  EXPECT_EQ(r.GetWerteAnzahl(), 4);
  ASSERT_EQ(r.GetSmsCount(), 3);
  EXPECT_EQ(r.GetSms(0).meldung, "Exceed LAeq");
  EXPECT_EQ(r.GetSms(0).zeitpunkt, t0);
  EXPECT_EQ(r.GetSms(1).meldung, "Fall below LAeq");
  EXPECT_TRUE(r.GetSms(2).meldung.startsWith(GetUiText(866)));
}
