// Crash-recovery backups of a running measurement.
//
// The header image, the value records and the block records are each kept in two files written in
// turn, so that a crash while one file is written leaves the other intact and at most one backup
// period older. Every value and block file holds a gap-free series of whole records from record 0:
// an append starts behind the last whole record the file is known to hold, so a write that was
// cut short (a full disk, a crash) is overwritten by the next attempt instead of being followed by
// duplicated or shifted records.
#include <QFile>

#include <algorithm>
#include <functional>
#include <utility>

#include "data/uDaten.h"
#include "data/uFileNames.h"

namespace vx {

namespace {

// Size of a header image: the fixed header followed by reserved zero bytes.
constexpr int kHeaderImageSize = 600;

QByteArray HeaderImage(const TSaveData13& data) {
  QByteArray image = EncodeSaveData13(data);
  image.append(kHeaderImageSize - image.size(), '\0');
  return image;
}

bool WriteNewFile(const QString& fileName, const QByteArray& bytes) {
  QFile f(fileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return false;
  const bool ok = f.write(bytes) == bytes.size();
  f.close();
  return ok && f.error() == QFileDevice::NoError;
}

// Writes records from..count-1 to a file of fixed-size records, opened or created. from is
// limited to the number of whole records the file holds (and to count), and anything behind the
// records kept (a partial record, records of a failed attempt) is cut off first, so the file
// stays a gap-free series of whole records that matches the list. The records go to the disk in one write. Sets written
// to the number of records written; false when the file cannot be opened or written.
bool WriteRecordsFrom(const QString& fileName, int recordSize, qint64 from, qint64 count,
                      const std::function<QByteArray(qint64)>& encode, qint64& written) {
  written = 0;
  QFile f(fileName);
  if (!f.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) return false;
  const qint64 whole = f.size() / recordSize;
  from = std::clamp<qint64>(from, 0, std::min(whole, count));
  const qint64 keep = from * recordSize;
  if (f.size() != keep && !f.resize(keep)) return false;
  if (from < count) {
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>((count - from) * recordSize));
    for (qint64 i = from; i < count; ++i) bytes.append(encode(i));
    if (!f.seek(keep) || f.write(bytes) != bytes.size()) return false;
    written = count - from;
  }
  f.close();
  return f.error() == QFileDevice::NoError;
}

}  // namespace

void TDaten::StartMessung(const QString& BackUpPfad) {
  ClearWerte();
  ClearBlock();
  // The messages of an earlier measurement go with its count: the next message is the first of
  // this measurement, and a save (which writes every message held) cannot carry the old ones
  // into this measurement's file.
  ClearSms();

  saveDaten = false;
  BUP = BackUpPfad;
  blockSaveID = 1;
  werteSaveID = 1;
  datenSaveId = 1;
  lastSavedBlock = -1;
  firstWertToSave[0] = 0;
  firstWertToSave[1] = 0;
  smsSaveID = 1;
  smsSaved[0] = smsSaved[1] = 0;
  smsBytes[0] = smsBytes[1] = 0;
  lastBackupFailed_ = false;

  // without a folder there is no place for backups (the names alone would land in whatever
  // folder happens to be the current one)
  if (BUP.isEmpty()) return;

  // Value and block backups of an earlier measurement go; a file that cannot be removed is
  // emptied, so that it cannot pass for part of this measurement.
  for (QLatin1StringView name :
       {kWerteBackup1, kWerteBackup2, kBlockBackup1, kBlockBackup2, kSmsBackup1, kSmsBackup2}) {
    const QString path = FileInFolder(BUP, name);
    if (QFile::exists(path) && !QFile::remove(path)) QFile::resize(path, 0);
  }

  // A folder that takes none of them now (full, missing) gets them with the next backups.
  startFilesPending_ = !WriteStartFiles();
}

bool TDaten::WriteStartFiles() {
  QByteArray image;
  QByteArray strings;
  {
    TReadLock lock(DataSync);
    image = HeaderImage(DatenLatch);
    TByteWriter w(strings);
    vx::WriteHeaderStrings(w, DatenLatch);
  }
  for (const auto& [name, bytes] :
       {std::pair{kDatenBackup1, &image}, std::pair{kDatenBackup2, &image}, std::pair{kStringBackup, &strings}}) {
    const QString path = FileInFolder(BUP, name);
    if (!WriteNewFile(path, *bytes)) {
      lastBackupFailedFile_ = path;
      return false;
    }
  }
  return true;
}

bool TDaten::SecSave(bool saveBlock) {
  lastBackupFailed_ = false;
  if (BUP.isEmpty()) return false;  // no measurement started its backups
  lastBackupFailed_ = true;         // until the steps below went through
  lastBackupFailedFile_.clear();
  bool result = false;
  if (startFilesPending_) {
    if (!WriteStartFiles()) return false;
    startFilesPending_ = false;
    saveDaten = false;  // the images just written hold the header as it is now
    result = true;
  }
  if (saveBlock) {
    const qint64 n = GetWerteAnzahl();
    if (n > 0) {
      int& first = firstWertToSave[werteSaveID == 1 ? 0 : 1];
      qint64 written = 0;
      const QString path = FileInFolder(BUP, WerteBackupName(werteSaveID));
      const bool ok = WriteRecordsFrom(
          path, kSaveIT6Size, first, n, [this](qint64 i) { return EncodeSaveIT6(GetWert(static_cast<int>(i))); },
          written);
      if (!ok) {
        lastBackupFailedFile_ = path;
        return false;
      }
      if (written > 0) result = true;
      first = static_cast<int>(n);
      werteSaveID = werteSaveID == 1 ? 2 : 1;
    }

    const qint64 b = GetNumBlocks();
    if (b > 0 && lastSavedBlock < b - 1) {
      const QString path = FileInFolder(BUP, BlockBackupName(blockSaveID));
      const bool created = !QFile::exists(path);
      qint64 written = 0;
      // an existing file continues behind its last whole block, a new one starts at block 0
      const bool ok = WriteRecordsFrom(
          path, kBlockDaten7Size, created ? 0 : b, b,
          [this](qint64 i) {
            TBlockDaten7 block;
            GetBlock(static_cast<int>(i), block);
            return EncodeBlockDaten7(block);
          },
          written);
      if (!ok) {
        lastBackupFailedFile_ = path;
        return false;
      }
      if (created) lastSavedBlock = static_cast<int>(b - 1);
      blockSaveID = blockSaveID == 1 ? 2 : 1;
    }

    if (!SaveSmsBackup()) {
      lastBackupFailedFile_ = FileInFolder(BUP, SmsBackupName(smsSaveID));
      return false;
    }
  }

  if (saveDaten) {
    // the header image files exist since the start; a missing one fails this step
    QFile f(FileInFolder(BUP, DatenBackupName(datenSaveId)));
    lastBackupFailedFile_ = f.fileName();
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) return false;
    const QByteArray image = HeaderImage(GetHeader());
    if (!f.seek(0) || f.write(image) != image.size()) return false;
    f.close();
    if (f.error() != QFileDevice::NoError) return false;
    lastBackupFailedFile_.clear();
    datenSaveId = datenSaveId == 1 ? 2 : 1;
    saveDaten = false;
    result = true;
  }
  lastBackupFailed_ = false;
  return result;
}

bool TDaten::SaveSmsBackup() {
  // The event messages: like the values, each of the two files holds the messages from the
  // first one on and is written in turn; a file continues behind the messages it is known to
  // hold, and one whose size is not what this recording wrote last (cut short, replaced) is
  // written anew from the first message.
  qint64 n = 0;
  const int k = smsSaveID == 1 ? 0 : 1;
  {
    TReadLock lock(DataSync);
    n = static_cast<qint64>(aSms.size());
    if (n == 0) return true;
  }
  QFile f(FileInFolder(BUP, SmsBackupName(smsSaveID)));
  if (!f.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) return false;
  qint64 from = smsSaved[k];
  qint64 at = smsBytes[k];
  if (f.size() != at || from > n) {
    from = 0;
    at = 0;
  }
  if (from < n) {
    QByteArray bytes;
    {
      TReadLock lock(DataSync);
      TByteWriter w(bytes);
      for (qint64 i = from; i < n && i < static_cast<qint64>(aSms.size()); ++i)
        WriteSms(w, aSms[static_cast<std::size_t>(i)]);
    }
    if (f.size() != at && !f.resize(at)) return false;
    if (!f.seek(at) || f.write(bytes) != bytes.size()) return false;
    at += bytes.size();
  }
  f.close();
  if (f.error() != QFileDevice::NoError) return false;
  smsSaved[k] = static_cast<std::int32_t>(n);
  smsBytes[k] = at;
  smsSaveID = smsSaveID == 1 ? 2 : 1;
  return true;
}

}  // namespace vx
