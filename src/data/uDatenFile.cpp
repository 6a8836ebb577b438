// The measurement file of TDaten: building and parsing the version-13 content in memory, the
// password protection (AES-192 in CBC with the short-tail rule, uVXCipher), and the one write or
// read of the disk file.
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

#include "common/uVXCipher.h"
#include "data/uDaten.h"
#include "data/uOldVersions.h"
#include "platform/uRound.h"

namespace vx {

namespace {

constexpr qsizetype kCipherPiece = 8192;  // enciphered and deciphered in pieces of this size
constexpr qsizetype kAesBlock = 16;
// The least a message occupies in a file: its time and the count of its text.
constexpr qsizetype kMinMessageBytes = 8 + 4;

// ---- password protection in pieces --------------------------------------------------------------
//
// The helper's CBC carries its chaining value from one call to the next when each piece but the
// last is a whole number of blocks, so the file is processed in pieces of 8192 bytes: only one
// piece exists twice in memory, never the whole file.

// The enciphered file for plain: magic number, then AES of (magic number + plain).
std::optional<QByteArray> EncipherFile(const QByteArray& plain, const QString& password) {
  if (!CipherSelfTestPassed()) return std::nullopt;
  try {
    QByteArray key = MeasurementCipherKey(password);
    const qsizetype innerSize = plain.size() + 4;
    QByteArray out;
    out.reserve(innerSize + 4);
    out.append(kMeasurementCipherMagicBytes, 4);
    QByteArray piece;
    QByteArray iv;  // empty: the helper starts from E_K(0)
    for (qsizetype at = 0; at < innerSize; at += kCipherPiece) {
      const qsizetype n = std::min(kCipherPiece, innerSize - at);
      piece.resize(n);
      if (at == 0) {
        std::memcpy(piece.data(), kMeasurementCipherMagicBytes, 4);
        std::memcpy(piece.data() + 4, plain.constData(), static_cast<std::size_t>(n - 4));
      } else {
        std::memcpy(piece.data(), plain.constData() + at - 4, static_cast<std::size_t>(n));
      }
      const QByteArray c = CbcTailEncrypt(TBlockCipherKind::Aes, key, piece, iv);
      if (c.size() != n) return std::nullopt;
      out.append(c);
      if (n == kCipherPiece) iv = c.right(kAesBlock);
    }
    piece.fill('\0');
    key.fill('\0');
    if (out.size() != plain.size() + 8) return std::nullopt;
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

// Deciphers an enciphered file with password. True when the first four deciphered bytes are the
// magic number again; plain then holds the plain file. False leaves plain unchanged; a wrong
// password is found after the first piece.
bool DecipherFile(const QByteArray& file, const QString& password, QByteArray& plain) {
  if (file.size() < 8 || !IsEncipheredMeasurement(file)) return false;
  QByteArray key = MeasurementCipherKey(password);
  const qsizetype innerSize = file.size() - 4;
  QByteArray out;
  QByteArray iv;
  for (qsizetype at = 0; at < innerSize; at += kCipherPiece) {
    const qsizetype n = std::min(kCipherPiece, innerSize - at);
    const QByteArray c = QByteArray::fromRawData(file.constData() + 4 + at, n);
    QByteArray p = CbcTailDecrypt(TBlockCipherKind::Aes, key, c, iv);
    if (at == 0) {
      if (std::memcmp(p.constData(), kMeasurementCipherMagicBytes, 4) != 0) {
        key.fill('\0');
        return false;
      }
      out.reserve(innerSize - 4);
      out.append(p.constData() + 4, p.size() - 4);
    } else {
      out.append(p);
    }
    if (n == kCipherPiece) iv = QByteArray(c.constData() + n - kAesBlock, kAesBlock);
  }
  key.fill('\0');
  plain = std::move(out);
  return true;
}

// ---- files -------------------------------------------------------------------------------------------

// The path that names the same file as fn, for comparing two names.
QString SamePathKey(const QString& fn) {
  const QFileInfo fi(fn);
  const QString c = fi.canonicalFilePath();
  return c.isEmpty() ? fi.absoluteFilePath() : c;
}

// Lifts the read-only mark of an existing file (the owner may write it again).
void MakeWritable(const QString& fn) {
  if (!QFileInfo::exists(fn)) return;
  QFile::setPermissions(fn, QFile::permissions(fn) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}

// Marks a file read-only: nobody may write it.
void MakeReadOnly(const QString& fn) {
  const QFileDevice::Permissions w = QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                     QFileDevice::WriteGroup | QFileDevice::WriteOther;
  QFile::setPermissions(fn, QFile::permissions(fn) & ~w);
}

// True when fn carries the read-only mark (its owner may not write it). The mark is honoured
// by its permission bits, also for a user whom the system would let write anyway.
bool IsReadOnlyMarked(const QString& fn) {
  return QFileInfo::exists(fn) && (QFile::permissions(fn) & QFileDevice::WriteOwner) == 0;
}

// Writes bytes as the new content of fn in one step: a crash leaves the old file or the new one.
void WriteWholeFile(const QString& fn, const QByteArray& bytes) {
  if (IsReadOnlyMarked(fn))
    throw EFileWriteError("Cannot write the read-only file " + fn.toStdString());
  QSaveFile f(fn);
  if (!f.open(QIODevice::WriteOnly)) throw EFileWriteError("Cannot create " + fn.toStdString());
  if (f.write(bytes) != bytes.size() || !f.commit())
    throw EFileWriteError("Cannot write " + fn.toStdString() + ": " + f.errorString().toStdString());
}

// Checks that count records of recordSize bytes fit into what the stream still holds.
void CheckCount(const TByteReader& r, std::int64_t count, qsizetype recordSize, const char* what) {
  if (count < 0) throw EStreamReadError(std::string("Negative ") + what + " count");
  if (count > r.Remaining() / recordSize)
    throw EStreamReadError(std::string("The file holds fewer ") + what + " than its header counts");
}

template <class Rec, Rec (*Read)(TByteReader&)>
std::vector<Rec> ReadRecords(TByteReader& r, std::int32_t count, qsizetype size, const char* what) {
  CheckCount(r, count, size, what);
  std::vector<Rec> list;
  list.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) list.push_back(Read(r));
  return list;
}

}  // namespace

// ---- record lists from streams (also used by the reader of older versions) ------------------------

void TDaten::ReadBlocksFromStream(TByteReader& stream) {
  aB7 = ReadRecords<TBlockDaten7, ReadBlockDaten7>(stream, DatenLatch.NumBlock, kBlockDaten7Size, "blocks");
}

void TDaten::ReadValuesFromStream(TByteReader& stream) {
  aW6 = ReadRecords<TSaveIT6, ReadSaveIT6>(stream, DatenLatch.NumWerte, kSaveIT6Size, "values");
}

int TDaten::WriteHeaderStrings(TByteWriter& stream) const { return vx::WriteHeaderStrings(stream, DatenLatch); }

void TDaten::ReadHeaderStrings(TByteReader& stream, TsaveItHeader13& header) {
  vx::ReadHeaderStrings(stream, header);
}

// ---- saving --------------------------------------------------------------------------------------------

bool TDaten::BuildFileContent(QByteArray& out) {
  TWriteLock l(DataSync);
  try {
    TsaveItHeader13& h = DatenLatch;
    h.Version = kCurrentFileVersion;
    if (!(h.DAUERLEQ > 0)) aB7.clear();  // blocks exist only with fixed intervals
    h.NumBlock = CheckedCast<std::int32_t>(aB7.size());
    h.NumWerte = CheckedCast<std::int32_t>(aW6.size());
    // Readers take the message count from the header: it must be the number written.
    h.NumSMS = CheckedCast<std::int32_t>(aSms.size());
    h.DataSize = kSaveData13Size + std::int64_t{kBlockDaten7Size} * h.NumBlock +
                 std::int64_t{kSaveIT6Size} * h.NumWerte + 8;

    qsizetype estimate = h.DataSize + kHeaderStringCount * 4;
    for (THeaderStringMember m : kHeaderStringsFileOrder) estimate += 2 * (h.*m).size();
    for (const TSMS& s : aSms) estimate += kMinMessageBytes + 2 * s.meldung.size();
    out.clear();
    out.reserve(estimate);
    TByteWriter w(out);
    WriteSaveData13(w, h);
    WriteHeaderStrings(w);
    for (const TBlockDaten7& b : aB7) WriteBlockDaten7(w, b);
    for (const TSaveIT6& v : aW6) WriteSaveIT6(w, v);
    for (const TSMS& s : aSms) WriteSms(w, s);
    w.I64(255);
    return true;
  } catch (...) {
    out.clear();
    return false;
  }
}

bool TDaten::SaveToFile(const QString& fn, const QString& pw) {
  QByteArray content;
  if (!BuildFileContent(content)) return false;
  if (PasswordEnciphersMeasurement(pw)) {
    std::optional<QByteArray> enciphered = EncipherFile(content, pw);
    content.fill('\0');
    if (!enciphered) return false;
    content = std::move(*enciphered);
  }
  // A read-only mark set by EndMessung is lifted only on the measurement's own file; any other
  // file keeps its mark (and a read-only target is refused).
  const QString own = GetSaveName();
  if (!own.isEmpty() && !fn.isEmpty() && SamePathKey(fn) == SamePathKey(own)) MakeWritable(fn);
  WriteWholeFile(fn, content);
  return true;
}

void TDaten::EndMessung(const QString& pw, bool lockFile) {
  const QString fn = GetSaveName();
  SaveToFile(fn, pw);
  if (lockFile) MakeReadOnly(fn);
}

// ---- loading ----------------------------------------------------------------------------------------

TLoadIssue TDaten::LastLoadIssue() const {
  TReadLock l(DataSync);
  return lastLoadIssue_;
}

int TDaten::DecryptMeasurementStream(QByteArray& buffer, const QString& fn, const QString& password,
                                     bool& wrongPassword) {
  wrongPassword = false;
  const std::shared_ptr<TDatenQuestions> keep = Questions();
  TDatenQuestions& q = *keep;
  for (int k = 1;; ++k) {
    std::optional<QString> pw = password.isEmpty() ? q.AskPassword(fn) : std::optional<QString>(password);
    if (!pw) return 2;
    QByteArray plain;
    if (DecipherFile(buffer, *pw, plain)) {
      buffer.fill('\0');
      buffer = std::move(plain);
      return 0;
    }
    wrongPassword = true;
    if (!password.isEmpty()) return 1;
    const TWrongPasswordStep step = WrongPasswordStep(k);
    if (step.showMessage) {
      if (!q.ConfirmRepeatPassword(fn, k)) return 2;
      if (step.waitSeconds > 0) q.WaitBeforeRetry(step.waitSeconds);
    }
  }
}

int TDaten::LoadFromFile(const QString& fn, int loadMode) {
  {
    TWriteLock l(DataSync);
    noData = loadMode == kLoadHeaderPlain || loadMode == kLoadHeaderDecipher;
    lastLoadIssue_ = TLoadIssue::None;
  }
  TLoadIssue issue = TLoadIssue::None;
  int result = kLoadFailed;
  bool saveAgain = false;
  try {
    if (!QFileInfo::exists(fn)) {
      {
        TWriteLock l(DataSync);
        status = kStatusDefaults;
      }
      InitValues();
      issue = TLoadIssue::MissingFile;
    } else {
      QByteArray buffer;
      {
        QFile f(fn);
        if (!f.open(QIODevice::ReadOnly)) {
          issue = TLoadIssue::Unreadable;
          throw EStreamReadError("Cannot open the file");
        }
        const qint64 size = f.size();
        buffer.resize(static_cast<qsizetype>(size));
        if (f.read(buffer.data(), size) != size) {
          issue = TLoadIssue::Unreadable;
          throw EStreamReadError("Cannot read the file");
        }
      }
      ClearWerte();
      auto firstInt = [&buffer] {
        if (buffer.size() < 4) throw EStreamReadError("File shorter than its version number");
        return qFromLittleEndian<std::int32_t>(buffer.constData());
      };
      std::int32_t version = firstInt();
      const bool enciphered = static_cast<std::uint32_t>(version) == kMeasurementCipherMagic;
      bool cancelled = false;
      if (enciphered && loadMode != kLoadHeaderPlain) {
        bool wrong = false;
        if (DecryptMeasurementStream(buffer, fn, QString(), wrong) == 2) {
          cancelled = true;
        } else {
          version = firstInt();
        }
      }
      if (cancelled) {
        result = kLoadCancelled;
        issue = TLoadIssue::Cancelled;
      } else if (version == kCurrentFileVersion) {
        TByteReader r(buffer);
        TsaveItHeader13 h = GetHeader();
        static_cast<TSaveData13&>(h) = ReadSaveData13(r);
        ReadHeaderStrings(r, h);
        if (loadMode == kLoadAll) {
          // Every count is checked against the bytes that remain before anything is allocated.
          const std::int64_t need = std::int64_t{kBlockDaten7Size} * std::max(0, h.NumBlock) +
                                    std::int64_t{kSaveIT6Size} * std::max(0, h.NumWerte) +
                                    kMinMessageBytes * std::int64_t{std::max(0, h.NumSMS)};
          if (h.NumBlock < 0 || h.NumWerte < 0 || h.NumSMS < 0 || need > r.Remaining())
            throw EStreamReadError("Record counts do not fit the file");
          auto blocks = ReadRecords<TBlockDaten7, ReadBlockDaten7>(r, h.NumBlock, kBlockDaten7Size, "blocks");
          auto values = ReadRecords<TSaveIT6, ReadSaveIT6>(r, h.NumWerte, kSaveIT6Size, "values");
          auto messages = ReadRecords<TSMS, ReadSms>(r, h.NumSMS, kMinMessageBytes, "messages");
          buffer.clear();  // the file content is no longer needed; free it before taking the lists
          TWriteLock l(DataSync);
          DatenLatch = std::move(h);
          aB7 = std::move(blocks);
          aW6 = std::move(values);
          aSms = std::move(messages);
          status = kStatusComplete;
        } else {
          TWriteLock l(DataSync);
          DatenLatch = std::move(h);
          status = kStatusHeaderOnly;
        }
        result = kLoadOk;
      } else {
        TByteReader r(buffer);
        const int old = LoadOldVersion(*this, r, loadMode, version);
        if (old == kOldVersionLoaded) {
          if (loadMode == kLoadAll && Questions()->AskSaveUpdatedFile(fn)) saveAgain = true;
          TWriteLock l(DataSync);
          if (loadMode == kLoadAll) status = kStatusComplete;
          else if (loadMode == kLoadHeaderPlain) status = kStatusHeaderOnly;
          result = kLoadOk;
        } else {
          issue = enciphered && loadMode == kLoadHeaderPlain ? TLoadIssue::Enciphered : TLoadIssue::OldVersion;
          if (loadMode == kLoadAll && !enciphered && Questions()->AskResetInvalidFile(fn)) {
            InitValues();
            TWriteLock l(DataSync);
            status = kStatusDefaults;
            result = kLoadOk;
          } else {
            result = kLoadFailed;
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    InitValues();
    result = kLoadFailed;
    issue = TLoadIssue::Damaged;
  } catch (const std::exception&) {
    InitValues();
    result = kLoadFailed;
    if (issue == TLoadIssue::None) issue = TLoadIssue::Damaged;
  }

  {
    TWriteLock l(DataSync);
    if ((DatenLatch.GRANGE & 0x700) == 0) DatenLatch.GRANGE |= 0x700;
    ValidateHeaderValues();
    lastLoadIssue_ = issue;
  }
  if (saveAgain) {
    try {
      SaveToFile(fn, QString());
    } catch (const std::exception&) {
      // the converted measurement stays loaded; the file keeps its older form
    }
  }
  return result;
}

}  // namespace vx
