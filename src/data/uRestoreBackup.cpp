/*
 * Finds the backup files of an interrupted measurement in a folder, describes them for display and
 * turns them into a regular measurement file. ReadBackupFolder must run first: its result carries
 * the header, the folder and the file times that RebuildFromBackup relies on, and an empty
 * restoreDir in it blocks the rebuild. RebuildFromBackup then chooses and reads the record files,
 * lets BuildRestoredMeasurement compute maxima, stop time and closing block on plain lists, and
 * fills and saves a new TDaten. Both steps choose the values file through ChooseRecordBackup, so
 * the end time shown belongs to the data restored.
 */
#include "data/uRestoreBackup.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "common/uVXTools.h"
#include "data/uDaten.h"
#include "data/uFileNames.h"

namespace vx {

namespace {

// The date and time of t in the system's short date and long time formats, as the info text
// shows them (the time left out at midnight); empty for a value that is no date.
QString DateTimeText(TDateTime t) {
  int y, mo, d, h, mi, s, ms;
  try {
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
  } catch (const std::exception&) {
    return QString();
  }
  const QLocale locale;
  const QString date = DateLocale(locale).toString(QDate(y, mo, d), QLocale::ShortFormat);
  if (h == 0 && mi == 0 && s == 0 && ms == 0) return date;
  return date + QLatin1Char(' ') + locale.toString(QTime(h, mi, s, ms), LongTimeFormat(locale));
}

// ok may be null. After a read error it becomes false while the bytes obtained so far are still
// returned, so a caller that needs the complete file has to test it.
QByteArray ReadWholeFile(const QString& fileName, bool* ok) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) {
    if (ok) *ok = false;
    return {};
  }
  QByteArray bytes = f.readAll();
  if (ok) *ok = f.error() == QFileDevice::NoError;
  return bytes;
}

// The first 368 bytes of a header image; a shorter file is filled up with zeros.
TSaveData13 ReadHeaderImage(const QString& fileName) {
  QFile f(fileName);
  QByteArray bytes;
  if (f.open(QIODevice::ReadOnly)) bytes = f.read(kSaveData13Size);
  // The padding gives ReadSaveData13 its full size even when the file could not be opened; the
  // header is then all zeros and fails the version check.
  if (bytes.size() < kSaveData13Size) bytes.append(kSaveData13Size - bytes.size(), '\0');
  TByteReader r(bytes);
  return ReadSaveData13(r);
}

// A header image that can be restored: complete and of the current version.
bool IsUsableHeaderImage(const QString& fileName) {
  // The size is tested on the file itself, because ReadHeaderImage pads a short file and its
  // Version alone would not reveal the cut.
  if (fileName.isEmpty() || QFileInfo(fileName).size() < kSaveData13Size) return false;
  return ReadHeaderImage(fileName).Version == kCurrentFileVersion;
}

// Reads the whole records of a file and drops an incomplete one at its end, as a write broken off
// midway leaves it. With a Size of 40, a file of 100 bytes gives 100 / 40 = 2 records and the
// reader sees only the first 80 bytes.
template <class Record, Record (*Read)(TByteReader&), int Size>
std::vector<Record> ReadRecords(const QString& fileName, bool* ok) {
  const QByteArray bytes = ReadWholeFile(fileName, ok);
  std::vector<Record> records;
  const qsizetype whole = bytes.size() / Size;
  records.reserve(static_cast<std::size_t>(whole));
  TByteReader r(bytes.constData(), whole * Size);
  for (qsizetype i = 0; i < whole; ++i) records.push_back(Read(r));
  return records;
}

// True when the whole records of shorter are, byte for byte, the beginning of longer. A partial
// record at the end of shorter is ignored, and a shorter file without one whole record matches any
// readable file. A failed read counts as no match.
bool StartsWith(const QString& longer, const QString& shorter, int recordSize) {
  bool okLong = false, okShort = false;
  const QByteArray a = ReadWholeFile(longer, &okLong);
  const QByteArray b = ReadWholeFile(shorter, &okShort);
  if (!okLong || !okShort) return false;
  const qsizetype common = b.size() / recordSize * recordSize;
  return a.size() >= common && a.left(common) == b.left(common);
}

// Running maxima with their times, plus the clip sum, over the values passed to Take. The
// comparisons are strict and start at 0, so of equal maxima the earliest taken keeps its time, and
// without a level above 0 both maximum and time stay 0.
struct TLevelMaxima {
  double peak = 0, leqK = 0, leq = 0;
  TDateTime peakTime = 0, leqKTime = 0, leqTime = 0;
  std::int32_t clips = 0;

  void Take(const TSaveIT6& w) {
    if (w.Peak > peak) {
      peak = w.Peak;
      peakTime = w.TimeStamp;
    }
    if (w.LeqK > leqK) {
      leqK = w.LeqK;
      leqKTime = w.TimeStamp;
    }
    if (w.leq > leq) {
      leq = w.leq;
      leqTime = w.TimeStamp;
    }
    // a sum beyond the Int32 range stays at its largest value rather than failing the restore
    const std::int64_t sum = static_cast<std::int64_t>(clips) + w.clipCount;
    // The sum is formed in 64 bits and then clamped: 2147483647 clips plus 5 more stay at
    // 2147483647 instead of overflowing.
    clips = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
  }
};

// The time stamp of the last whole value record of a values backup that the restore keeps (one
// with an id of 0 or above); 0 when there is none.
TDateTime LastRecordTime(const QString& valuesFile) {
  if (valuesFile.isEmpty()) return 0;
  const std::vector<TSaveIT6> werte = ReadRecords<TSaveIT6, &ReadSaveIT6, kSaveIT6Size>(valuesFile, nullptr);
  for (auto w = werte.rbegin(); w != werte.rend(); ++w)
    if (w->id >= 0) return w->TimeStamp;
  return 0;
}

}  // namespace

// Last modification time of a file in local time; 0 stands for an empty name or a missing file,
// which is why callers test the result with > 0.
TDateTime GetFileLocalTime(const QString& fileName) {
  const QFileInfo fi(fileName);
  if (fileName.isEmpty() || !fi.exists()) return 0;
  const QDateTime local = fi.lastModified().toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

TBackupFolderInfo ReadBackupFolder(const QString& folder) {
  TBackupFolderInfo info;
  info.folder = folder;

  // the header image written last; the other one when that one is cut short or unreadable
  const QString d1 = FindFileNoCase(folder, kDatenBackup1);
  const QString d2 = FindFileNoCase(folder, kDatenBackup2);
  const TDateTime t1 = d1.isEmpty() ? -1 : GetFileLocalTime(d1);
  const TDateTime t2 = d2.isEmpty() ? -1 : GetFileLocalTime(d2);
  // The later image wins and a tie goes to the second: t1 = 45000.5 against t2 = 45000.4 takes d1,
  // equal times take d2. A missing file has -1, so with only one present that one is taken, and
  // with none chosen is empty.
  QString chosen = (t2 < 0 || (t1 > 0 && t1 > t2)) ? d1 : d2;
  const QString other = chosen == d1 ? d2 : d1;
  // Content overrules time only when the other image is usable; if neither is, the choice by time
  // stands and the version check below decides.
  if (!IsUsableHeaderImage(chosen) && IsUsableHeaderImage(other)) chosen = other;

  if (chosen.isEmpty()) {
    info.messageId = 817;
    info.infoText = GetUiText(817);
    return info;
  }
  info.restoreDir = folder;
  info.headerFile = chosen;
  // Only the fixed part of the header is assigned here; its strings come from the separate string
  // backup, if there is one.
  static_cast<TSaveData13&>(info.header) = ReadHeaderImage(chosen);
  info.stringFile = FindFileNoCase(folder, kStringBackup);
  if (!info.stringFile.isEmpty()) {
    bool ok = false;
    const QByteArray bytes = ReadWholeFile(info.stringFile, &ok);
    TByteReader r(bytes);
    ReadHeaderStrings(r, info.header);
  }

  if (info.header.Version != kCurrentFileVersion) {
    info.messageId = 867;
    info.infoText = GetUiText(867);
    // Clearing restoreDir is what makes RebuildFromBackup refuse this folder; the header and file
    // names already stored remain for display only.
    info.restoreDir.clear();
    return info;
  }

  QString text;
  if (!info.header.Veranstaltung.isEmpty()) text += info.header.Veranstaltung + QStringLiteral("\r\n\r\n");
  if (!info.header.LocationText.isEmpty()) text += info.header.LocationText + QStringLiteral("\r\n");
  text += GetUiText(723) + QStringLiteral(": ") + DateTimeText(info.header.start) + QStringLiteral("\r\n");

  const QString w1 = FindFileNoCase(folder, kWerteBackup1);
  const QString w2 = FindFileNoCase(folder, kWerteBackup2);
  info.timeW1 = GetFileLocalTime(w1);
  info.timeW2 = GetFileLocalTime(w2);
  // Without a values backup there is nothing to rebuild from, so message 816 replaces the text
  // collected so far.
  if (!(info.timeW1 > 0) && !(info.timeW2 > 0)) {
    info.messageId = 816;
    text = GetUiText(816);
    info.restoreDir.clear();
  } else {
    // The time of the last record the restore takes: a file's time tells when it was written
    // last only until something copies it (the backups moved aside to another file system carry
    // the time of the copy). A backup without records has its file's time.
    TDateTime last = LastRecordTime(ChooseRecordBackup(w1, info.timeW1, w2, info.timeW2, kSaveIT6Size));
    if (!(last > 0)) last = (info.timeW1 > 0 && info.timeW1 > info.timeW2) ? info.timeW1 : info.timeW2;
    text += GetUiText(815) + DateTimeText(last);
  }
  info.infoText = text;

  info.okVisible = info.timeW1 > 0 || info.timeW2 > 0;
  // Block times are looked up only for a measurement with INTERVAL above 0. RebuildFromBackup
  // reads block backups only if one of these times is not 0, and also asks for DAUERLEQ above 0.
  if (info.okVisible && info.header.INTERVAL > 0) {
    info.timeb1 = GetFileLocalTime(FindFileNoCase(folder, kBlockBackup1));
    info.timeb2 = GetFileLocalTime(FindFileNoCase(folder, kBlockBackup2));
  }
  return info;
}

std::vector<TSaveIT6> ReadValueBackup(const QString& fileName, bool* ok) {
  return ReadRecords<TSaveIT6, &ReadSaveIT6, kSaveIT6Size>(fileName, ok);
}

std::vector<TBlockDaten7> ReadBlockBackup(const QString& fileName, bool* ok) {
  return ReadRecords<TBlockDaten7, &ReadBlockDaten7, kBlockDaten7Size>(fileName, ok);
}

// Reads messages up to the first record that is implausible or cut short and keeps those before
// it. The loop needs 12 bytes for the 8 of the time and the 4 of the count.
std::vector<TSMS> ReadSmsBackup(const QString& fileName) {
  bool ok = false;
  const QByteArray bytes = ReadWholeFile(fileName, &ok);
  std::vector<TSMS> messages;
  if (!ok) return messages;
  TByteReader r(bytes);
  while (r.Remaining() >= 12) {
    // a message is its time, a byte count of 0 or 2..2500 and that many bytes
    const qsizetype at = r.Position();
    r.Skip(8);
    const std::uint32_t count = r.U32();
    // The count is checked before ReadSms relies on it: a count of 20 with 15 bytes left ends the
    // reading.
    if (count == 1 || count > 2500 || count % 2 != 0 || static_cast<qsizetype>(count) > r.Remaining()) break;
    // Back to the start of the record, since ReadSms reads time and count itself.
    r.Seek(at);
    try {
      messages.push_back(ReadSms(r));
    } catch (const std::exception&) {
      break;
    }
  }
  return messages;
}

std::vector<TSMS> ReadSmsBackups(const QString& folder) {
  std::vector<TSMS> a = ReadSmsBackup(FindFileNoCase(folder, kSmsBackup1));
  std::vector<TSMS> b = ReadSmsBackup(FindFileNoCase(folder, kSmsBackup2));
  // The list with more messages wins, the first one on a tie; file times play no part.
  return a.size() >= b.size() ? a : b;
}

// Picks the later of two record backups, the second on equal times, and returns an empty string if
// neither qualifies. The other file replaces the pick only if it has more whole records and begins
// with all of the pick's: with 100 records in the later file and 102 in the other, the first 100
// identical, the other loses nothing and adds two. If they differ anywhere in those 100, the later
// file stays.
QString ChooseRecordBackup(const QString& file1, TDateTime time1, const QString& file2, TDateTime time2,
                           int recordSize) {
  QString chosen, other;
  if (!file1.isEmpty() && time1 > time2) {
    chosen = file1;
    other = file2;
  } else if (!file2.isEmpty() && time2 > 0) {
    chosen = file2;
    other = file1;
  } else {
    return QString();
  }
  if (!other.isEmpty() && QFileInfo::exists(other)) {
    const qint64 chosenRecords = QFileInfo(chosen).size() / recordSize;
    const qint64 otherRecords = QFileInfo(other).size() / recordSize;
    if (otherRecords > chosenRecords && StartsWith(other, chosen, recordSize)) return other;
  }
  return chosen;
}

// Works on the lists alone, without files or a TDaten. Existing blocks are kept only when DAUERLEQ
// is above 0, and a closing block for the time after them is added only when INTERVAL is above 0.
TRebuiltMeasurement BuildRestoredMeasurement(const TsaveItHeader13& header, std::vector<TSaveIT6> werte,
                                             std::vector<TBlockDaten7> blocks) {
  TRebuiltMeasurement m;
  // records with a negative id are never stored, as on appending
  std::erase_if(werte, [](const TSaveIT6& w) { return w.id < 0; });
  std::erase_if(blocks, [](const TBlockDaten7& b) { return b.id < 0; });

  TLevelMaxima all;
  for (const TSaveIT6& w : werte) all.Take(w);
  m.maxima.maxPeakVal = all.peak;
  m.maxima.maxPeakTime = all.peakTime;
  m.maxima.maxLeqVal = all.leq;
  m.maxima.maxLeqTime = all.leqTime;
  m.maxima.maxLeqKVal = all.leqK;
  m.maxima.maxLeqKTime = all.leqKTime;

  // The stop time is that of the last record; without records the header's own stop time when
  // it lies after the start, else the start (a measurement of no length).
  if (!werte.empty()) {
    m.stopTime = werte.back().TimeStamp;
  } else {
    m.stopTime = header.STOP > header.start ? header.STOP : header.start;
  }

  const bool fixedIntervals = header.DAUERLEQ > 0;
  if (!fixedIntervals) blocks.clear();
  // The closing block begins where the last kept block ended, or at the start of the measurement.
  // If that gives no positive time, the first value's time is used, or the stop time when there
  // are no values.
  TDateTime partStart = header.start;
  if (fixedIntervals && !blocks.empty() && blocks.back().ende > 0) partStart = blocks.back().ende;
  if (!(partStart > 0)) partStart = werte.empty() ? m.stopTime : werte.front().TimeStamp;
  // Keeps the block from ending before it starts when the last value is older than the end of the
  // last block.
  const TDateTime partEnd = std::max(m.stopTime, partStart);

  std::size_t first = 0;
  if (fixedIntervals && !blocks.empty()) {
    // Starting from the list's size means that no value belongs to the closing block unless one at
    // or after partStart is found. With a last block ending at 10:00:00 and values at 09:59:59,
    // 10:00:00 and 10:00:01, first becomes 1.
    first = werte.size();
    for (std::size_t i = 0; i < werte.size(); ++i) {
      if (!(werte[i].TimeStamp < partStart)) {
        first = i;
        break;
      }
    }
  }
  TLevelMaxima part;
  for (std::size_t i = first; i < werte.size(); ++i) part.Take(werte[i]);

  // the next free block id: after the number of blocks and after the highest id held
  std::int32_t nextId = static_cast<std::int32_t>(blocks.size());
  for (const TBlockDaten7& b : blocks) {
    // Ids 0, 1 and 7 start nextId at 3 and raise it to 8. A block with the largest Int32 id is
    // passed over, as adding 1 would overflow.
    if (b.id >= nextId && b.id < std::numeric_limits<std::int32_t>::max()) nextId = b.id + 1;
  }

  TBlockDaten7 closing;
  closing.id = nextId;
  closing.valDif = 0;
  closing.dBCMax = part.peak;
  closing.currentCount = 0;
  closing.PeakHighTime = part.peakTime;
  closing.leq = part.leq;
  closing.leqK = part.leqK;
  closing.start = partStart;
  closing.ende = partEnd;
  closing.next = 0;
  closing.LeqHighTime = part.leqTime;
  closing.LeqKHighTime = part.leqKTime;
  closing.clipCount = part.clips;
  closing.remark.Assign(QString());

  m.werte = std::move(werte);
  m.blocks = std::move(blocks);
  if (header.INTERVAL > 0) m.blocks.push_back(closing);
  return m;
}

// Returns false, before anything is saved, when the folder is not restorable, the header has
// another version or a chosen record file cannot be read. A values file without records is
// accepted; the stop time then comes from the header.
bool RebuildFromBackup(const TBackupFolderInfo& info, const QString& fileName) {
  if (info.restoreDir.isEmpty() || fileName.isEmpty()) return false;
  auto daten = std::make_unique<TDaten>(info.header);
  if (!daten->IsCurrentVersion()) return false;

  const QString w1 = FindFileNoCase(info.restoreDir, kWerteBackup1);
  const QString w2 = FindFileNoCase(info.restoreDir, kWerteBackup2);
  const QString valuesFile = ChooseRecordBackup(w1, info.timeW1, w2, info.timeW2, kSaveIT6Size);
  if (valuesFile.isEmpty()) return false;
  bool ok = false;
  std::vector<TSaveIT6> werte = ReadValueBackup(valuesFile, &ok);
  if (!ok) return false;

  std::vector<TBlockDaten7> blocks;
  // Names the file for the closing message: the values file, or the blocks file once one has been
  // read.
  QString lastFile = valuesFile;
  if (info.header.DAUERLEQ > 0 && (info.timeb1 != 0 || info.timeb2 != 0)) {
    const QString b1 = FindFileNoCase(info.restoreDir, kBlockBackup1);
    const QString b2 = FindFileNoCase(info.restoreDir, kBlockBackup2);
    const QString blocksFile = ChooseRecordBackup(b1, info.timeb1, b2, info.timeb2, kBlockDaten7Size);
    if (!blocksFile.isEmpty()) {
      blocks = ReadBlockBackup(blocksFile, &ok);
      if (!ok) return false;
      lastFile = blocksFile;
    }
  }

  const TRebuiltMeasurement m = BuildRestoredMeasurement(info.header, std::move(werte), std::move(blocks));
  for (const TSaveIT6& w : m.werte) daten->AddWert(w);
  daten->SetStopTime(m.stopTime);
  daten->SetPeakMax(m.maxima.maxPeakVal, m.maxima.maxPeakTime);
  daten->SetLEQmax(m.maxima.maxLeqVal, m.maxima.maxLeqTime);
  daten->SetLEQKmax(m.maxima.maxLeqKVal, m.maxima.maxLeqKTime);
  daten->ClearBlock();
  for (const TBlockDaten7& b : m.blocks) daten->AddBlock(b);
  for (const TSMS& sms : ReadSmsBackups(info.restoreDir)) daten->AddSmsAt(sms);
  daten->AddSms(GetUiText(866) + QLatin1Char(' ') + lastFile);

  daten->SetSaveName(fileName);
  try {
    // An exception while saving becomes false, so the caller sees it like any other failed
    // restore.
    return daten->SaveToFile(fileName, QString());
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vx
