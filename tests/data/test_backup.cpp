// The rolling crash-recovery backups of a recording. The value and block files are read back by
// tests/data/backup_records.py with Python's struct module.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/resource.h>
#include <csignal>

#include "backup_test_util.h"
#include "data/uDaten.h"
#include "data/uFileNames.h"
#include "platform/uDateTime.h"

using namespace vx;

namespace {

const TDateTime kStart = EncodeDateTime(2026, 6, 12, 21, 0, 0, 0);

TSaveIT6 Value(int i) {
  TSaveIT6 w;
  w.id = i;
  w.valDif = 2;
  w.TimeStamp = kStart + (i + 1) * kOneMinute;
  w.clipCount = i % 5;
  w.Peak = 110.0 + (i % 17) * 0.5;
  w.LeqK = 90.0 + (i % 13) * 0.25;
  w.leq = 95.0 + (i % 11) * 0.125;
  return w;
}

TBlockDaten7 Block(int k) {
  TBlockDaten7 b;
  b.id = k;
  b.leq = 96.0 + k;
  b.start = kStart + k * 30 * kOneMinute;
  b.ende = kStart + (k + 1) * 30 * kOneMinute;
  b.next = b.ende;
  b.clipCount = 3 * k;
  b.remark.Assign(QStringLiteral("Delta: %1").arg(k));
  return b;
}

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    folder_ = tmp_.path();
    daten_.SetStartTime(kStart);
    daten_.SetDrawInterval(60);
    daten_.SetLEQDauer(1800);
    daten_.SetVeranstaltung(QStringLiteral("Stadtfest"));
  }

  QString Path(QLatin1StringView name) const { return FileInFolder(folder_, name); }

  QStringList Files() const { return QDir(folder_).entryList(QDir::Files, QDir::Name); }

  // The records of a value or block file as Python reads them; checks that the file holds
  // exactly count whole records with the ids 0..count-1 and the levels that were appended.
  void ExpectValues(QLatin1StringView name, int count) const {
    SCOPED_TRACE(std::string(name.data()));
    const QJsonObject o =
        vxtest::RunPythonJson(QStringLiteral("backup_records.py"), {Path(name), QStringLiteral("values")});
    EXPECT_EQ(o["tail"].toInt(), 0);
    const QJsonArray records = o["records"].toArray();
    ASSERT_EQ(records.size(), count);
    for (int i = 0; i < count; ++i) {
      const QJsonObject r = records[i].toObject();
      const TSaveIT6 e = Value(i);
      EXPECT_EQ(r["id"].toInt(), i);
      EXPECT_EQ(r["valDif"].toInt(), e.valDif);
      EXPECT_EQ(r["TimeStamp"].toDouble(), e.TimeStamp);
      EXPECT_EQ(r["clipCount"].toInt(), e.clipCount);
      EXPECT_EQ(r["Peak"].toDouble(), e.Peak);
      EXPECT_EQ(r["LeqK"].toDouble(), e.LeqK);
      EXPECT_EQ(r["leq"].toDouble(), e.leq);
    }
  }

  void ExpectBlocks(QLatin1StringView name, int count) const {
    SCOPED_TRACE(std::string(name.data()));
    const QJsonObject o =
        vxtest::RunPythonJson(QStringLiteral("backup_records.py"), {Path(name), QStringLiteral("blocks")});
    EXPECT_EQ(o["tail"].toInt(), 0);
    const QJsonArray records = o["records"].toArray();
    ASSERT_EQ(records.size(), count);
    for (int k = 0; k < count; ++k) {
      const QJsonObject r = records[k].toObject();
      EXPECT_EQ(r["id"].toInt(), k);
      EXPECT_EQ(r["leq"].toDouble(), Block(k).leq);
      EXPECT_EQ(r["ende"].toDouble(), Block(k).ende);
      EXPECT_EQ(r["remark"].toString(), QStringLiteral("Delta: %1").arg(k));
    }
  }

  // NumWerte of a header image (offset 276).
  std::int32_t ImageNumWerte(QLatin1StringView name) const {
    QFile f(Path(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    EXPECT_EQ(b.size(), 600);
    if (b.size() < 280) return -1;
    return qFromLittleEndian<std::int32_t>(b.constData() + 276);
  }

  void AddValues(int from, int to) {
    for (int i = from; i < to; ++i) ASSERT_EQ(daten_.AddWert(Value(i)), i);
  }

  QTemporaryDir tmp_;
  QString folder_;
  TDaten daten_;
};

// Limits the size of every file this process writes, as a full disk would; restores it at the end.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit l = old_;
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace

TEST_F(BackupTest, StartLeavesTheHeaderImagesAndTheStrings) {
  // files of an earlier measurement
  for (QLatin1StringView name : {kWerteBackup1, kWerteBackup2, kBlockBackup1, kBlockBackup2}) {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(44 * 3, 'x'));
  }
  AddValues(0, 2);
  daten_.AddBlock(Block(0));
  daten_.AddSms(QStringLiteral("old message"));
  daten_.StartMessung(folder_);

  EXPECT_EQ(Files(), (QStringList{QStringLiteral("DatenBackup1.vxb"), QStringLiteral("DatenBackup2.vxb"),
                                  QStringLiteral("SBU1.vxb")}));
  EXPECT_EQ(daten_.GetWerteAnzahl(), 0);
  EXPECT_EQ(daten_.GetNumBlocks(), 0);
  EXPECT_EQ(daten_.GetSmsCount(), 0);
  for (QLatin1StringView name : {kDatenBackup1, kDatenBackup2}) {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    ASSERT_EQ(b.size(), 600);
    EXPECT_EQ(b.left(4), QByteArray("\x0d\x00\x00\x00", 4));
    EXPECT_EQ(qFromLittleEndian<double>(b.constData() + 12), kStart);
    EXPECT_EQ(b.mid(368), QByteArray(232, '\0'));
  }
  QFile s(Path(kStringBackup));
  ASSERT_TRUE(s.open(QIODevice::ReadOnly));
  const QByteArray strings = s.readAll();
  TByteReader r(strings);
  TsaveItHeader13 h;
  ReadHeaderStrings(r, h);
  EXPECT_EQ(h.Veranstaltung, QStringLiteral("Stadtfest"));
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(daten_.SecSave(true));  // nothing new

  // The messages of the earlier measurement are gone: a file saved now holds none, and the
  // next message is the first.
  const QString saved = tmp_.filePath(QStringLiteral("m.vxm"));
  ASSERT_TRUE(daten_.SaveToFile(saved, QString()));
  TDaten back;
  ASSERT_EQ(back.LoadFromFile(saved, kLoadAll), kLoadOk);
  EXPECT_EQ(back.GetSmsCount(), 0);
  daten_.AddSms(QStringLiteral("new message"));
  EXPECT_EQ(daten_.GetSmsCount(), 1);
  EXPECT_EQ(daten_.GetSms(0).meldung, QStringLiteral("new message"));
}

TEST_F(BackupTest, ValuesGoToTheTwoFilesInTurn) {
  daten_.StartMessung(folder_);
  EXPECT_FALSE(daten_.SecSave(true));  // no values, no header change: nothing written
  EXPECT_FALSE(QFile::exists(Path(kWerteBackup1)));

  AddValues(0, 3);
  EXPECT_TRUE(daten_.SecSave(true));
  EXPECT_TRUE(daten_.SecSave(true));
  ExpectValues(kWerteBackup1, 3);
  ExpectValues(kWerteBackup2, 3);
  AddValues(3, 4);
  EXPECT_TRUE(daten_.SecSave(true));
  ExpectValues(kWerteBackup1, 4);
  ExpectValues(kWerteBackup2, 3);
  EXPECT_TRUE(daten_.SecSave(true));  // file 2 catches up
  ExpectValues(kWerteBackup2, 4);
  EXPECT_FALSE(daten_.SecSave(true));                // nothing new for either file
  EXPECT_FALSE(QFile::exists(Path(kBlockBackup1)));  // no block closed yet

  // header images: rewritten in turn after new records, each with the count of its time
  EXPECT_EQ(ImageNumWerte(kDatenBackup1), 3);
  EXPECT_EQ(ImageNumWerte(kDatenBackup2), 4);
}

TEST_F(BackupTest, HeaderOnlyWhenChanged) {
  daten_.StartMessung(folder_);
  daten_.SetStopTime(kStart + 1.0 / 24);
  EXPECT_TRUE(daten_.SecSave(false));
  EXPECT_FALSE(daten_.SecSave(false));
  AddValues(0, 2);
  EXPECT_TRUE(daten_.SecSave(false));  // the header image only
  EXPECT_FALSE(QFile::exists(Path(kWerteBackup1)));
  EXPECT_EQ(ImageNumWerte(kDatenBackup2), 2);

  // a header image removed by hand: the step fails and is tried again at the next call
  ASSERT_TRUE(QFile::remove(Path(kDatenBackup1)));
  AddValues(2, 3);
  EXPECT_FALSE(daten_.SecSave(false));
  EXPECT_FALSE(daten_.SecSave(false));
}

TEST_F(BackupTest, BlocksAreCreatedWholeThenAppended) {
  daten_.StartMessung(folder_);
  AddValues(0, 1);
  daten_.AddBlock(Block(0));
  EXPECT_TRUE(daten_.SecSave(true));
  ExpectBlocks(kBlockBackup1, 1);
  EXPECT_FALSE(QFile::exists(Path(kBlockBackup2)));
  daten_.AddBlock(Block(1));
  daten_.SecSave(true);
  ExpectBlocks(kBlockBackup2, 2);
  daten_.AddBlock(Block(2));
  daten_.SecSave(true);
  ExpectBlocks(kBlockBackup1, 3);
  daten_.SecSave(true);
  ExpectBlocks(kBlockBackup2, 3);
  daten_.SecSave(true);
  ExpectBlocks(kBlockBackup1, 3);
}

// A write that stops half-way (here: the file size limit of a full disk) leaves a partial record;
// the retry must continue behind the last whole record, without duplicating or shifting.
TEST_F(BackupTest, RetryAfterAWriteThatFailedHalfWay) {
  daten_.StartMessung(folder_);
  AddValues(0, 10);
  daten_.AddBlock(Block(0));
  ASSERT_TRUE(daten_.SecSave(true));  // values 0-9 and block 0 in the first files
  ASSERT_TRUE(daten_.SecSave(true));  // values 0-9 in the second value file
  AddValues(10, 30);
  daten_.AddBlock(Block(1));
  daten_.AddBlock(Block(2));
  daten_.AddBlock(Block(3));
  {
    const rlim_t limit = 44 * 15 + 20;
    FileSizeLimit full(limit);
    EXPECT_FALSE(daten_.SecSave(true));
    EXPECT_EQ(QFileInfo(Path(kWerteBackup1)).size(), static_cast<qint64>(limit));  // cut inside record 15
  }
  EXPECT_TRUE(daten_.SecSave(true));
  ExpectValues(kWerteBackup1, 30);
  ExpectBlocks(kBlockBackup2, 4);  // created whole
  EXPECT_TRUE(daten_.SecSave(true));
  ExpectValues(kWerteBackup2, 30);
  ExpectBlocks(kBlockBackup1, 1);

  // the block step failing half-way, after its value file was written
  AddValues(30, 31);
  for (int k = 4; k < 8; ++k) daten_.AddBlock(Block(k));
  {
    const rlim_t limit = 192 * 7 + 100;  // above the 31 value records, inside block 7
    FileSizeLimit full(limit);
    EXPECT_FALSE(daten_.SecSave(true));
    EXPECT_EQ(QFileInfo(Path(kBlockBackup1)).size(), static_cast<qint64>(limit));
  }
  ExpectValues(kWerteBackup1, 31);
  EXPECT_TRUE(daten_.SecSave(true));
  ExpectValues(kWerteBackup2, 31);
  ExpectBlocks(kBlockBackup1, 8);
}

// A file left with a torn record by a crash, or removed by hand, is continued or rebuilt from
// record 0, so it stays a gap-free series.
TEST_F(BackupTest, TornOrMissingFilesStayGapFree) {
  daten_.StartMessung(folder_);
  AddValues(0, 5);
  daten_.SecSave(true);
  daten_.SecSave(true);
  {
    QFile f(Path(kWerteBackup1));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray(17, '\x7f'));
  }
  ASSERT_TRUE(QFile::remove(Path(kWerteBackup2)));
  AddValues(5, 8);
  EXPECT_TRUE(daten_.SecSave(true));
  ExpectValues(kWerteBackup1, 8);
  EXPECT_TRUE(daten_.SecSave(true));
  ExpectValues(kWerteBackup2, 8);
}

// Before a measurement has started its backups there is no folder: nothing is written anywhere
// (not into the current folder either).
TEST_F(BackupTest, NoFilesWithoutABackupFolder) {
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(folder_));
  AddValues(0, 3);
  daten_.AddBlock(Block(0));
  EXPECT_FALSE(daten_.SecSave(true));
  daten_.StartMessung(QString());
  AddValues(0, 3);
  EXPECT_FALSE(daten_.SecSave(true));
  QDir::setCurrent(previous);
  EXPECT_TRUE(Files().isEmpty()) << Files().join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(daten_.GetWerteAnzahl(), 3);  // the start emptied the lists all the same
}

TEST_F(BackupTest, StartFilesThatFailedAreWrittenByALaterBackupAndTheFailureNamesTheFile) {
  {
    // The folder is full when the measurement starts, and at its first backup.
    FileSizeLimit full(0);
    daten_.StartMessung(folder_);
    AddValues(0, 2);
    EXPECT_FALSE(daten_.SecSave(true));
    EXPECT_TRUE(daten_.LastBackupFailed());
    EXPECT_EQ(daten_.LastBackupFailedFile(), Path(kDatenBackup1));
  }
  EXPECT_LE(QFileInfo(Path(kStringBackup)).size(), 0);
  // With room again the next backup writes the start's files and the values.
  EXPECT_TRUE(daten_.SecSave(true));
  EXPECT_FALSE(daten_.LastBackupFailed());
  EXPECT_TRUE(daten_.LastBackupFailedFile().isEmpty());
  EXPECT_EQ(ImageNumWerte(kDatenBackup1), ImageNumWerte(kDatenBackup2));
  QFile s(Path(kStringBackup));
  ASSERT_TRUE(s.open(QIODevice::ReadOnly));
  const QByteArray strings = s.readAll();
  TByteReader r(strings);
  TsaveItHeader13 h;
  ReadHeaderStrings(r, h);
  EXPECT_EQ(h.Veranstaltung, QStringLiteral("Stadtfest"));
  ExpectValues(kWerteBackup1, 2);
  // A value file that fails later is the one named.
  {
    FileSizeLimit full(44 * 2);
    AddValues(2, 4);
    EXPECT_FALSE(daten_.SecSave(true));
    EXPECT_EQ(daten_.LastBackupFailedFile(), Path(kWerteBackup2));
  }
}
