// Rebuild of a measurement from a folder of crash-recovery backups. The folders are written by
// tests/data/backup_folder.py with Python's struct module, not by the program's own writers.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cmath>

#include "backup_test_util.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "data/uDaten.h"
#include "data/uFileNames.h"
#include "data/uRestoreBackup.h"
#include "platform/uDateTime.h"

using namespace vx;

namespace {

const TDateTime kStart = EncodeDateTime(2026, 5, 1, 20, 0, 0, 0);

// Value record i of the test measurement: one per minute from the start, levels that differ
// from record to record so that every maximum lies at one record only.
QJsonObject ValueJson(int i) {
  return QJsonObject{{"id", i},
                     {"valDif", 1},
                     {"TimeStamp", kStart + (i + 1) * kOneMinute},
                     {"clipCount", i % 4},
                     {"Peak", 100.0 + (i * 37 % 101) * 0.1},
                     {"LeqK", 80.0 + (i * 53 % 97) * 0.1},
                     {"leq", 85.0 + (i * 29 % 89) * 0.1}};
}

QJsonArray Values(int count, int from = 0) {
  QJsonArray a;
  for (int i = from; i < count; ++i) a.append(ValueJson(i));
  return a;
}

// Block k: twenty minutes from the start of the measurement.
QJsonObject BlockJson(int k) {
  return QJsonObject{{"id", k},
                     {"dBCMax", 120.0 + k},
                     {"leq", 95.0 + k},
                     {"leqK", 90.0 + k},
                     {"start", kStart + k * 20 * kOneMinute},
                     {"ende", kStart + (k + 1) * 20 * kOneMinute},
                     {"next", kStart + (k + 1) * 20 * kOneMinute},
                     {"clipCount", k},
                     {"remark", "---"}};
}

QJsonArray Blocks(int count) {
  QJsonArray a;
  for (int k = 0; k < count; ++k) a.append(BlockJson(k));
  return a;
}

// Seconds since the epoch of a fixed day, so that the order of the file times is certain.
double FileTime(int secondsLater) { return 1777665600.0 + secondsLater; }

QJsonObject Header(int version = 13, int dauerLeq = 1200, int interval = 60) {
  return QJsonObject{{"Version", version}, {"start", kStart},      {"GEWICHTUNG", 274},    {"LIMITLEQ", 99},
                     {"LIMITPEAK", 134},   {"INTERVAL", interval}, {"DAUERLEQ", dauerLeq}, {"DAUERLEQKURZ", 10},
                     {"PEAKWERTE", 1680},  {"GRANGE", 1892},       {"GTOP", 140},          {"WARNPEAK", 128},
                     {"WARNLEQ", 94},      {"NumWerte", 80}};
}

QJsonObject File(const char* kind, int mtime, QJsonArray records = {}, int tail = 0) {
  QJsonObject o{{"kind", kind}, {"mtime", FileTime(mtime)}};
  if (!records.isEmpty()) o["records"] = records;
  if (tail) o["tail"] = tail;
  return o;
}

void MakeFolder(const QString& folder, const QJsonObject& description) {
  const QString json = folder + QStringLiteral(".json");
  vxtest::WriteJson(json, description);
  vxtest::RunPython(QStringLiteral("backup_folder.py"), {folder, json});
}

// A fixed-interval measurement of 80 minutes in blocks of 20 minutes, interrupted after the
// third block: the newer values file and the newer blocks file both end in a torn record.
QJsonObject FixedIntervalFolder() {
  QJsonObject files{
      {"DatenBackup1.vxb", File("header", 10)},
      {"DatenBackup2.vxb", File("header", 20)},
      {"SBU1.vxb", File("strings", 1)},
      {"werteBackup1.vxb", File("values", 30, Values(80), 20)},
      {"werteBackup2.vxb", File("values", 25, Values(79))},
      {"BlockBackup1.vxb", File("blocks", 12, Blocks(2))},
      {"BlockBackup2.vxb", File("blocks", 22, Blocks(3), 50)},
  };
  return QJsonObject{{"header", Header()},
                     {"strings", QJsonObject{{"Veranstaltung", "Open Air"}, {"LocationText", "FOH links"}}},
                     {"files", files}};
}

std::unique_ptr<TDaten> LoadRestored(const QString& fileName) {
  auto d = std::make_unique<TDaten>();
  EXPECT_EQ(d->LoadFromFile(fileName, kLoadAll), kLoadOk);
  return d;
}

struct TMax {
  double val = 0;
  TDateTime time = 0;
};

}  // namespace

TEST(RestoreBackup, FixedIntervalsGetAClosingBlockAfterTheLastBackedUpBlock) {
  SetUiLanguage(kLangEnglish);
  QTemporaryDir tmp;
  const QString folder = tmp.filePath(QStringLiteral("Backup_2026_05_01_0001"));
  MakeFolder(folder, FixedIntervalFolder());

  const TBackupFolderInfo info = ReadBackupFolder(folder);
  EXPECT_EQ(info.messageId, 0);
  EXPECT_TRUE(info.okVisible);
  EXPECT_EQ(info.restoreDir, folder);
  EXPECT_TRUE(info.headerFile.endsWith(QLatin1String("DatenBackup2.vxb")));
  EXPECT_TRUE(info.infoText.startsWith(QStringLiteral("Open Air\r\n\r\nFOH links\r\nMeasurement started: ")))
      << info.infoText.toStdString();
  EXPECT_TRUE(info.infoText.contains(QStringLiteral("Last valid data: "))) << info.infoText.toStdString();
  EXPECT_GT(info.timeb2, info.timeb1);

  const QString target = tmp.filePath(QStringLiteral("restored.vxm"));
  ASSERT_TRUE(RebuildFromBackup(info, target));
  auto d = LoadRestored(target);

  // every whole value record of the longer file, the torn one behind them left out
  ASSERT_EQ(d->GetWerteAnzahl(), 80);
  TMax peak, leq, leqK, partPeak, partLeq, partLeqK;
  std::int64_t partClips = 0;
  for (int i = 0; i < 80; ++i) {
    const TSaveIT6 w = d->GetWert(i);
    const QJsonObject e = ValueJson(i);
    EXPECT_EQ(w.id, i);
    EXPECT_EQ(w.TimeStamp, e["TimeStamp"].toDouble());
    EXPECT_EQ(w.Peak, e["Peak"].toDouble());
    EXPECT_EQ(w.LeqK, e["LeqK"].toDouble());
    EXPECT_EQ(w.leq, e["leq"].toDouble());
    EXPECT_EQ(w.clipCount, i % 4);
    auto take = [&w](TMax& m, double v) {
      if (v > m.val) {
        m.val = v;
        m.time = w.TimeStamp;
      }
    };
    take(peak, w.Peak);
    take(leq, w.leq);
    take(leqK, w.LeqK);
    if (w.TimeStamp >= kStart + 60 * kOneMinute) {  // after the end of the third block
      take(partPeak, w.Peak);
      take(partLeq, w.leq);
      take(partLeqK, w.LeqK);
      partClips += w.clipCount;
    }
  }
  const TMaxInfo max = d->GetMaxData();
  EXPECT_EQ(max.maxPeakVal, peak.val);
  EXPECT_EQ(max.maxPeakTime, peak.time);
  EXPECT_EQ(max.maxLeqVal, leq.val);
  EXPECT_EQ(max.maxLeqTime, leq.time);
  EXPECT_EQ(max.maxLeqKVal, leqK.val);
  EXPECT_EQ(max.maxLeqKTime, leqK.time);
  EXPECT_EQ(d->GetStopTime(), kStart + 80 * kOneMinute);

  // three backed-up blocks (the torn fourth left out) and the closing block
  ASSERT_EQ(d->GetNumBlocks(), 4);
  for (int k = 0; k < 3; ++k) {
    TBlockDaten7 b;
    ASSERT_TRUE(d->GetBlock(k, b));
    EXPECT_EQ(b.id, k);
    EXPECT_EQ(b.ende, BlockJson(k)["ende"].toDouble());
    EXPECT_EQ(b.remark.ToString(), QStringLiteral("---"));
  }
  TBlockDaten7 closing;
  ASSERT_TRUE(d->GetBlock(3, closing));
  EXPECT_EQ(closing.id, 3);
  EXPECT_EQ(closing.valDif, 0);
  EXPECT_EQ(closing.start, kStart + 60 * kOneMinute);
  EXPECT_EQ(closing.ende, kStart + 80 * kOneMinute);
  EXPECT_EQ(closing.next, 0);
  EXPECT_EQ(closing.dBCMax, partPeak.val);
  EXPECT_EQ(closing.PeakHighTime, partPeak.time);
  EXPECT_EQ(closing.leq, partLeq.val);
  EXPECT_EQ(closing.LeqHighTime, partLeq.time);
  EXPECT_EQ(closing.leqK, partLeqK.val);
  EXPECT_EQ(closing.LeqKHighTime, partLeqK.time);
  EXPECT_EQ(closing.clipCount, partClips);
  EXPECT_EQ(closing.remark.Length(), 0);

  // the message names the blocks file; header texts come from the string backup
  ASSERT_EQ(d->GetSmsCount(), 1);
  EXPECT_EQ(d->GetSms(0).meldung, QStringLiteral("Restored ") + FileInFolder(folder, kBlockBackup2));
  EXPECT_EQ(d->GetVeranstaltung(), QStringLiteral("Open Air"));
  EXPECT_EQ(d->GetLocationText(), QStringLiteral("FOH links"));
  EXPECT_EQ(d->GetSaveName(), target);
  EXPECT_EQ(d->GetStartTime(), kStart);

  // the backup files stay as they were
  EXPECT_EQ(QFileInfo(FileInFolder(folder, kWerteBackup1)).size(), 80 * 44 + 20);
  EXPECT_EQ(QFileInfo(FileInFolder(folder, kBlockBackup2)).size(), 3 * 192 + 50);
}

// Which values file the rebuild takes: the one written last, unless the other one holds more and
// the last one is only its beginning (a write cut short, or both written within one clock tick).
TEST(RestoreBackup, ValuesFileChoice) {
  struct Case {
    const char* name;
    int count1, mtime1, tail1;
    int count2, mtime2, tail2;
    bool file2Differs;  // file 2 holds other records than file 1 (not the same series)
    int expected;
  };
  const Case cases[] = {
      {"newer file complete", 80, 30, 0, 79, 25, 0, false, 80},
      {"newer file cut short", 80, 25, 0, 50, 30, 10, false, 80},
      {"same file time", 60, 30, 0, 61, 30, 0, false, 61},
      {"same file time, file 1 longer", 61, 30, 0, 60, 30, 0, false, 61},
      {"older longer file of another series", 80, 25, 0, 50, 30, 0, true, 50},
      {"only file 1", 12, 30, 0, -1, 0, 0, false, 12},
      {"only file 2", -1, 0, 0, 7, 30, 3, false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("b"));
    QJsonObject files{{"DatenBackup1.vxb", File("header", 10)}};
    if (c.count1 >= 0) files["werteBackup1.vxb"] = File("values", c.mtime1, Values(c.count1), c.tail1);
    if (c.count2 >= 0) {
      QJsonArray v = Values(c.count2);
      if (c.file2Differs) {
        QJsonObject first = v[0].toObject();
        first["leq"] = 50.0;
        v[0] = first;
      }
      files["werteBackup2.vxb"] = File("values", c.mtime2, v, c.tail2);
    }
    MakeFolder(folder, QJsonObject{{"header", Header(13, -600)}, {"files", files}});
    const TBackupFolderInfo info = ReadBackupFolder(folder);
    ASSERT_TRUE(info.okVisible);
    const QString target = tmp.filePath(QStringLiteral("r.vxm"));
    ASSERT_TRUE(RebuildFromBackup(info, target));
    EXPECT_EQ(LoadRestored(target)->GetWerteAnzahl(), c.expected);
  }
}

TEST(RestoreBackup, MovingWindowClosingBlockSpansTheMeasurement) {
  SetUiLanguage(kLangEnglish);
  QTemporaryDir tmp;
  const QString folder = tmp.filePath(QStringLiteral("b"));
  QJsonObject description = FixedIntervalFolder();
  description["header"] = Header(13, -600);
  MakeFolder(folder, description);

  const TBackupFolderInfo info = ReadBackupFolder(folder);
  const QString target = tmp.filePath(QStringLiteral("r.vxm"));
  ASSERT_TRUE(RebuildFromBackup(info, target));
  auto d = LoadRestored(target);
  ASSERT_EQ(d->GetWerteAnzahl(), 80);
  // saving a measurement without fixed intervals keeps no blocks; check the block before saving
  const TRebuiltMeasurement m =
      BuildRestoredMeasurement(info.header, ReadValueBackup(FileInFolder(folder, kWerteBackup1)),
                               ReadBlockBackup(FileInFolder(folder, kBlockBackup2)));
  ASSERT_EQ(m.blocks.size(), 1u);
  EXPECT_EQ(m.blocks[0].id, 0);
  EXPECT_EQ(m.blocks[0].start, kStart);
  EXPECT_EQ(m.blocks[0].ende, kStart + 80 * kOneMinute);
  EXPECT_EQ(m.blocks[0].dBCMax, m.maxima.maxPeakVal);
  ASSERT_EQ(d->GetSmsCount(), 1);
  EXPECT_EQ(d->GetSms(0).meldung, QStringLiteral("Restored ") + FileInFolder(folder, kWerteBackup1));
}

TEST(RestoreBackup, ClosingBlockTakesTheNextFreeIdAndDefinedTimes) {
  TsaveItHeader13 h;
  h.Version = 13;
  h.start = kStart;
  h.INTERVAL = 60;
  h.DAUERLEQ = 1200;
  std::vector<TBlockDaten7> blocks(3);
  for (int k = 0; k < 3; ++k) {
    blocks[k].id = k == 2 ? 7 : k;
    blocks[k].start = kStart + k * 20 * kOneMinute;
    blocks[k].ende = kStart + (k + 1) * 20 * kOneMinute;
  }
  // no values at all: the closing block starts and ends at the end of the last block
  TRebuiltMeasurement m = BuildRestoredMeasurement(h, {}, blocks);
  ASSERT_EQ(m.blocks.size(), 4u);
  EXPECT_EQ(m.blocks[3].id, 8);
  EXPECT_EQ(m.blocks[3].start, kStart + 60 * kOneMinute);
  EXPECT_EQ(m.blocks[3].ende, kStart + 60 * kOneMinute);
  EXPECT_EQ(m.stopTime, kStart);

  // moving window without values: the header's start for both ends
  h.DAUERLEQ = -600;
  m = BuildRestoredMeasurement(h, {}, blocks);
  ASSERT_EQ(m.blocks.size(), 1u);
  EXPECT_EQ(m.blocks[0].id, 0);
  EXPECT_EQ(m.blocks[0].start, kStart);
  EXPECT_EQ(m.blocks[0].ende, kStart);

  // a header with its own stop time after the start keeps it when there are no values
  h.STOP = kStart + 5 * kOneMinute;
  m = BuildRestoredMeasurement(h, {}, {});
  EXPECT_EQ(m.stopTime, h.STOP);
  EXPECT_EQ(m.blocks[0].ende, h.STOP);

  // no value interval: no closing block
  h.INTERVAL = 0;
  EXPECT_TRUE(BuildRestoredMeasurement(h, {}, {}).blocks.empty());
}

// What a folder offers for restoring.
TEST(RestoreBackup, FolderStates) {
  SetUiLanguage(kLangEnglish);
  struct Case {
    const char* name;
    QJsonObject files;
    int version;
    int messageId;
    bool ok;
    const char* headerFile;  // expected header image, "" for none
  };
  const Case cases[] = {
      {"no header image", QJsonObject{{"werteBackup1.vxb", File("values", 30, Values(3))}}, 13, 817, false, ""},
      {"other version",
       QJsonObject{{"DatenBackup1.vxb", File("header", 10)}, {"werteBackup1.vxb", File("values", 30, Values(3))}}, 12,
       867, false, "DatenBackup1.vxb"},
      {"no values backup", QJsonObject{{"DatenBackup1.vxb", File("header", 10)}}, 13, 816, false, "DatenBackup1.vxb"},
      {"empty values backup",
       QJsonObject{{"DatenBackup1.vxb", File("header", 10)}, {"werteBackup2.vxb", File("raw", 30)}}, 13, 0, true,
       "DatenBackup1.vxb"},
      {"only the second header image",
       QJsonObject{{"DatenBackup2.vxb", File("header", 10)}, {"werteBackup1.vxb", File("values", 30, Values(3))}}, 13,
       0, true, "DatenBackup2.vxb"},
      {"newer header image cut short",
       QJsonObject{{"DatenBackup1.vxb", File("header", 10)},
                   {"DatenBackup2.vxb", QJsonObject{{"kind", "header"}, {"bytes", 100}, {"mtime", FileTime(20)}}},
                   {"werteBackup1.vxb", File("values", 30, Values(3))}},
       13, 0, true, "DatenBackup1.vxb"},
      {"names in other letter case",
       QJsonObject{{"datenbackup1.VXB", File("header", 10)}, {"WerteBackup1.vxb", File("values", 30, Values(3))}}, 13,
       0, true, "datenbackup1.VXB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("b"));
    MakeFolder(folder, QJsonObject{{"header", Header(c.version)}, {"files", c.files}});
    const TBackupFolderInfo info = ReadBackupFolder(folder);
    EXPECT_EQ(info.messageId, c.messageId);
    EXPECT_EQ(info.okVisible, c.ok);
    EXPECT_EQ(info.restoreDir.isEmpty(), !c.ok);
    EXPECT_EQ(QFileInfo(info.headerFile).fileName(), QString::fromLatin1(c.headerFile));
    if (c.messageId) {
      EXPECT_EQ(info.infoText, GetUiText(c.messageId));
    }
    const QString target = tmp.filePath(QStringLiteral("r.vxm"));
    EXPECT_EQ(RebuildFromBackup(info, target), c.ok);
    EXPECT_EQ(QFile::exists(target), c.ok);
    if (c.ok) {
      auto d = LoadRestored(target);
      EXPECT_EQ(d->GetWerteAnzahl(), QString::fromLatin1(c.name) == QLatin1String("empty values backup") ? 0 : 3);
    }
  }
}

// The header read for one folder never carries texts of a folder looked at before.
TEST(RestoreBackup, FolderWithoutStringsShowsNoTextsOfAnotherFolder) {
  QTemporaryDir tmp;
  const QString withStrings = tmp.filePath(QStringLiteral("a"));
  const QString withoutStrings = tmp.filePath(QStringLiteral("b"));
  MakeFolder(withStrings, FixedIntervalFolder());
  QJsonObject description = FixedIntervalFolder();
  QJsonObject files = description["files"].toObject();
  files.remove(QStringLiteral("SBU1.vxb"));
  description["files"] = files;
  MakeFolder(withoutStrings, description);

  EXPECT_EQ(ReadBackupFolder(withStrings).header.Veranstaltung, QStringLiteral("Open Air"));
  const TBackupFolderInfo info = ReadBackupFolder(withoutStrings);
  EXPECT_TRUE(info.stringFile.isEmpty());
  EXPECT_TRUE(info.header.Veranstaltung.isEmpty());
  EXPECT_TRUE(info.header.LocationText.isEmpty());
  EXPECT_TRUE(info.infoText.startsWith(GetUiText(723)));
}

// "Last valid data" is the time of the last record the restore takes, whatever times the files
// carry (backups copied to another file system carry the time of the copy); only a values backup
// without records shows its file's time.
TEST(RestoreBackup, LastValidDataIsTheTimeOfTheLastRecordRestored) {
  SetUiLanguage(kLangEnglish);
  const QLocale locale;
  const auto shown = [&](TDateTime t) {
    int y, mo, d, h, mi, sec, ms;
    DecodeDateTime(t, y, mo, d, h, mi, sec, ms);
    return GetUiText(815) + locale.toString(QDate(y, mo, d), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(QTime(h, mi, sec), LongTimeFormat(locale));
  };
  // The file time 40 minutes after the start of the values, 3 seconds past the full minute, so
  // that it matches no record.
  const int fileSecondsAfter = 40 * 60 + 3;
  struct Case {
    const char* name;
    int count1, mtime1, count2, mtime2;
    int lastRecord;  // index of the record whose time is shown, -1 for the file time
  };
  const Case cases[] = {
      {"newer file longer", 80, fileSecondsAfter, 79, fileSecondsAfter - 60, 79},
      {"both copied at the same second", 61, fileSecondsAfter, 60, fileSecondsAfter, 60},
      {"the copy of the older file is the later one", 60, fileSecondsAfter, 59, fileSecondsAfter + 1, 59},
      {"no records", 0, fileSecondsAfter, -1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("b"));
    QJsonObject files{{"DatenBackup1.vxb", File("header", 10)}};
    files["werteBackup1.vxb"] = c.count1 > 0 ? File("values", c.mtime1, Values(c.count1)) : File("raw", c.mtime1);
    if (c.count2 >= 0) files["werteBackup2.vxb"] = File("values", c.mtime2, Values(c.count2));
    MakeFolder(folder, QJsonObject{{"header", Header(13, -600)}, {"files", files}});
    const TBackupFolderInfo info = ReadBackupFolder(folder);
    ASSERT_TRUE(info.okVisible);
    const TDateTime expected = c.lastRecord >= 0
                                   ? ValueJson(c.lastRecord)["TimeStamp"].toDouble()
                                   : GetFileLocalTime(FindFileNoCase(folder, QLatin1StringView("werteBackup1.vxb")));
    EXPECT_TRUE(info.infoText.endsWith(shown(expected))) << info.infoText.toStdString();
    // The rebuilt measurement ends at the time shown.
    const QString target = tmp.filePath(QStringLiteral("r.vxm"));
    ASSERT_TRUE(RebuildFromBackup(info, target));
    if (c.lastRecord >= 0) {
      auto d = LoadRestored(target);
      ASSERT_EQ(d->GetWerteAnzahl(), c.lastRecord + 1);
      EXPECT_DOUBLE_EQ(d->GetWert(c.lastRecord).TimeStamp, expected);
    }
  }
}

TEST(RestoreBackup, FileTimesAreLocalTimes) {
  QTemporaryDir tmp;
  const QString f = tmp.filePath(QStringLiteral("x.vxb"));
  QFile file(f);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QDateTime when = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(FileTime(0)));
  ASSERT_TRUE(file.open(QIODevice::Append));
  ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
  file.close();
  const QDateTime local = when.toLocalTime();
  const TDateTime expected = EncodeDateTime(local.date().year(), local.date().month(), local.date().day(),
                                            local.time().hour(), local.time().minute(), local.time().second(), 0);
  EXPECT_DOUBLE_EQ(GetFileLocalTime(f), expected);
  EXPECT_EQ(GetFileLocalTime(tmp.filePath(QStringLiteral("missing.vxb"))), 0);
}
