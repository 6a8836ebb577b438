// The measurement file of TDaten: building the version-13 content in memory and writing it in one
// step, reading and parsing a file piece by piece, and the password protection (AES-192 in CBC
// with the short-tail rule, uVXCipher), applied in place when saving and on the way when loading.
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "common/uVXCipher.h"
#include "data/uDaten.h"
#include "data/uOldVersions.h"
#include "platform/uAtomicFile.h"
#include "platform/uRound.h"

namespace vx {

namespace {

constexpr qsizetype kCipherPiece = 8192;  // enciphered and deciphered in pieces of this size
constexpr qsizetype kAesBlock = 16;
// The least a message occupies in a file: its time and the count of its text.
constexpr qsizetype kMinMessageBytes = 8 + 4;

// ---- password protection in pieces, in place ------------------------------------------------------
//
// The helper's CBC carries its chaining value from one call to the next when each piece but the
// last is a whole number of blocks, so the file is processed in pieces of 8192 bytes, each written
// back over itself: only one piece exists twice in memory, never the whole file.

// Enciphers file in place. file holds 8 bytes of room followed by the plain file; afterwards it
// is the enciphered file: the magic number, then AES of (magic number + plain file). False when
// the cipher failed (file is then unusable).
bool EncipherInPlace(QByteArray& file, const QString& password) {
  if (file.size() < 8 || !CipherSelfTestPassed()) return false;
  try {
    QByteArray key = MeasurementCipherKey(password);
    char* const data = file.data();
    std::memcpy(data, kMeasurementCipherMagicBytes, 4);
    std::memcpy(data + 4, kMeasurementCipherMagicBytes, 4);
    const qsizetype innerSize = file.size() - 4;
    QByteArray iv;  // empty: the helper starts from E_K(0)
    bool ok = true;
    for (qsizetype at = 0; at < innerSize && ok; at += kCipherPiece) {
      const qsizetype n = std::min(kCipherPiece, innerSize - at);
      char* const piece = data + 4 + at;
      const QByteArray c = CbcTailEncrypt(TBlockCipherKind::Aes, key, QByteArray::fromRawData(piece, n), iv);
      ok = c.size() == n;
      if (!ok) break;
      std::memcpy(piece, c.constData(), static_cast<std::size_t>(n));
      if (n == kCipherPiece) iv = c.right(kAesBlock);
    }
    key.fill('\0');
    return ok;
  } catch (...) {
    return false;
  }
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
  const QFileDevice::Permissions w =
      QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther;
  QFile::setPermissions(fn, QFile::permissions(fn) & ~w);
}

// True when fn carries the read-only mark (its owner may not write it). The mark is honoured
// by its permission bits, also for a user whom the system would let write anyway.
bool IsReadOnlyMarked(const QString& fn) {
  return QFileInfo::exists(fn) && (QFile::permissions(fn) & QFileDevice::WriteOwner) == 0;
}

// Writes bytes as the new content of fn in one step: a crash leaves the old file or the new one.
void WriteWholeFile(const QString& fn, const QByteArray& bytes) {
  if (IsReadOnlyMarked(fn)) throw EFileWriteError("Cannot write the read-only file " + fn.toStdString());
  if (!AtomicWriteFile(fn, bytes, /*createFolders=*/false))
    throw EFileWriteError("Cannot write " + fn.toStdString() + ": " + std::strerror(errno));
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

// The most bytes that the 29 header strings and one message can occupy in a file.
constexpr qsizetype kMaxHeaderStringBytes = kHeaderStringCount * (4 + qsizetype{kMaxStreamStringBytes});
constexpr qsizetype kMaxMessageBytes = kMinMessageBytes + kMaxStreamStringBytes;

// A read of the file itself failed (as opposed to content that does not fit).
class EFileReadFailed : public EStreamReadError {
 public:
  EFileReadFailed() : EStreamReadError("Cannot read the file") {}
};

}  // namespace

// ---- the content of a measurement file, read piece by piece ------------------------------------------
//
// The plain content of an open measurement file: read in pieces of kReadPiece bytes and, for an
// enciphered file, deciphered on the way (the chaining value carries over, so the pieces give what
// one pass over the whole file gives). Only a window of about one piece is held, never the whole
// file; the window always holds the bytes a record or a string may need, so a reader over the
// window sees what a reader over the whole content would see.
class TContentReader {
 public:
  static constexpr qsizetype kReadPiece = 8 * kCipherPiece;  // a whole number of cipher blocks

  // key empty: a plain file, its content starts at offset 0. Otherwise an enciphered file: the
  // content follows the magic number inside the ciphertext behind the outer magic number.
  TContentReader(QFile& file, QByteArray key) : file_(file), key_(std::move(key)) {}
  ~TContentReader() {
    key_.fill('\0');
    window_.fill('\0');
  }
  TContentReader(const TContentReader&) = delete;
  TContentReader& operator=(const TContentReader&) = delete;

  // Goes to the start of the content. For an enciphered file false when the first deciphered
  // bytes are not the magic number again (a wrong password).
  bool Start() {
    const bool enciphered = !key_.isEmpty();
    const qint64 start = enciphered ? 4 : 0;
    if (!file_.seek(start)) throw EFileReadFailed();
    fileLeft_ = std::max<qint64>(0, file_.size() - start);
    window_.clear();
    pos_ = 0;
    iv_.clear();
    if (!enciphered) return true;
    if (Fill(4) < 4 || std::memcmp(Data(), kMeasurementCipherMagicBytes, 4) != 0) return false;
    Consume(4);
    return true;
  }

  // Makes at least n bytes available at Data(), fewer only at the end of the content; returns
  // the bytes available.
  qsizetype Fill(qsizetype n) {
    while (Available() < n && fileLeft_ > 0) ReadPiece();
    return Available();
  }
  const char* Data() const { return window_.constData() + pos_; }
  qsizetype Available() const { return window_.size() - pos_; }
  void Consume(qsizetype n) { pos_ += n; }
  // The bytes of the content not yet consumed.
  qint64 Remaining() const { return Available() + fileLeft_; }

  // The rest of the content in one buffer (for the reader of older versions).
  QByteArray TakeRest() {
    window_.reserve(static_cast<qsizetype>(Remaining() + pos_));
    Fill(std::numeric_limits<qsizetype>::max());
    QByteArray rest = std::move(window_);
    rest.remove(0, pos_);
    window_ = QByteArray();
    pos_ = 0;
    return rest;
  }

 private:
  void ReadPiece() {
    const qsizetype n = static_cast<qsizetype>(std::min<qint64>(kReadPiece, fileLeft_));
    if (pos_ > 0) {  // drop what was consumed
      window_.remove(0, pos_);
      pos_ = 0;
    }
    const qsizetype at = window_.size();
    window_.resize(at + n);
    char* const dest = window_.data() + at;
    if (file_.read(dest, n) != n) throw EFileReadFailed();
    fileLeft_ -= n;
    if (!key_.isEmpty()) {
      // every piece but the last is a whole number of blocks; the last one takes the tail rule
      const QByteArray c = QByteArray::fromRawData(dest, n);
      const QByteArray p = CbcTailDecrypt(TBlockCipherKind::Aes, key_, c, iv_);
      if (p.size() != n) throw EStreamReadError("Deciphering failed");
      if (n >= kAesBlock && n % kAesBlock == 0) iv_ = QByteArray(dest + n - kAesBlock, kAesBlock);
      std::memcpy(dest, p.constData(), static_cast<std::size_t>(n));
    }
  }

  QFile& file_;
  QByteArray key_;
  QByteArray iv_;  // empty: the helper starts from E_K(0)
  qint64 fileLeft_ = 0;
  QByteArray window_;
  qsizetype pos_ = 0;
};

namespace {

// count records of size bytes from the content, checked against what remains before the list is
// sized.
template <class Rec, Rec (*Read)(TByteReader&)>
std::vector<Rec> ReadRecords(TContentReader& c, std::int32_t count, qsizetype size, const char* what) {
  if (count < 0) throw EStreamReadError(std::string("Negative ") + what + " count");
  if (count > c.Remaining() / size)
    throw EStreamReadError(std::string("The file holds fewer ") + what + " than its header counts");
  std::vector<Rec> list;
  list.reserve(static_cast<std::size_t>(count));
  while (static_cast<std::int32_t>(list.size()) < count) {
    const qsizetype whole = c.Fill(size) / size;
    if (whole == 0) throw EStreamReadError(std::string("The file holds fewer ") + what + " than its header counts");
    const qsizetype k = std::min<qsizetype>(whole, count - static_cast<qsizetype>(list.size()));
    TByteReader r(c.Data(), k * size);
    for (qsizetype i = 0; i < k; ++i) list.push_back(Read(r));
    c.Consume(k * size);
  }
  return list;
}

// One item of variable size (at most maxBytes) read from the content by read.
template <class F>
auto ReadItem(TContentReader& c, qsizetype maxBytes, F read) {
  const qsizetype available = c.Fill(maxBytes);  // may move the window: Data() only afterwards
  TByteReader r(c.Data(), available);
  auto item = read(r);
  c.Consume(r.Position());
  return item;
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

void TDaten::ReadHeaderStrings(TByteReader& stream, TsaveItHeader13& header) { vx::ReadHeaderStrings(stream, header); }

// What OpenContent found: the reader of the plain content, whether the file is enciphered, and
// the version number at the start of the content.
struct TDaten::TOpenedContent {
  std::unique_ptr<TContentReader> content;
  bool enciphered = false;
  std::int32_t version = 0;
};

// ---- saving --------------------------------------------------------------------------------------------

bool TDaten::BuildFileContent(QByteArray& out, qsizetype room) {
  TWriteLock l(DataSync);
  try {
    TsaveItHeader13& h = DatenLatch;
    h.Version = kCurrentFileVersion;
    if (!(h.DAUERLEQ > 0)) aB7.clear();  // blocks exist only with fixed intervals
    h.NumBlock = CheckedCast<std::int32_t>(aB7.size());
    h.NumWerte = CheckedCast<std::int32_t>(aW6.size());
    // Readers take the message count from the header: it must be the number written.
    h.NumSMS = CheckedCast<std::int32_t>(aSms.size());
    h.DataSize =
        kSaveData13Size + std::int64_t{kBlockDaten7Size} * h.NumBlock + std::int64_t{kSaveIT6Size} * h.NumWerte + 8;

    qsizetype estimate = room + h.DataSize + kHeaderStringCount * 4;
    for (THeaderStringMember m : kHeaderStringsFileOrder) estimate += 2 * (h.*m).size();
    for (const TSMS& s : aSms) estimate += kMinMessageBytes + 2 * s.meldung.size();
    out.clear();
    out.reserve(estimate);
    out.append(room, '\0');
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

namespace {
bool HeaderStringsFitTheFile(const TsaveItHeader13& h) {
  return std::all_of(kHeaderStringsFileOrder.begin(), kHeaderStringsFileOrder.end(),
                     [&h](THeaderStringMember m) { return (h.*m).size() <= kMaxStreamStringChars; });
}
}  // namespace

bool TDaten::SaveToFile(const QString& fn, const QString& pw) {
  // An enciphered file is the plain file with 8 bytes in front (two magic numbers), enciphered
  // over itself: the content is built once, with that room, and never copied.
  const bool encipher = PasswordEnciphersMeasurement(pw);
  QByteArray content;
  if (!BuildFileContent(content, encipher ? 8 : 0)) return false;
  if (encipher && !EncipherInPlace(content, pw)) {
    content.fill('\0');
    return false;
  }
  // A read-only mark set by EndMessung is lifted only on the measurement's own file; any other
  // file keeps its mark (and a read-only target is refused).
  const QString own = GetSaveName();
  if (!own.isEmpty() && !fn.isEmpty() && SamePathKey(fn) == SamePathKey(own)) MakeWritable(fn);
  WriteWholeFile(fn, content);
  return true;
}

bool TDaten::EndMessung(const QString& pw, bool lockFile) {
  const QString fn = GetSaveName();
  if (!SaveToFile(fn, pw)) return false;
  if (lockFile) MakeReadOnly(fn);
  return true;
}

// ---- loading ----------------------------------------------------------------------------------------

TLoadIssue TDaten::LastLoadIssue() const {
  TReadLock l(DataSync);
  return lastLoadIssue_;
}

TDaten::TDecipherResult TDaten::DecryptMeasurementStream(QFile& file, const QString& fn, const QString& password,
                                                         std::unique_ptr<TContentReader>& content) {
  // Without the 4 enciphered check bytes behind the plain magic number no password can open the
  // file: it is damaged, and asking for passwords again and again would not help.
  if (file.size() < 8) throw EStreamReadError("Enciphered file shorter than its check number");
  const std::shared_ptr<TDatenQuestions> keep = Questions();
  TDatenQuestions& q = *keep;
  for (int k = 1;; ++k) {
    std::optional<QString> pw = password.isEmpty() ? q.AskPassword(fn) : std::optional<QString>(password);
    if (!pw) return TDecipherResult::Cancelled;
    auto reader = std::make_unique<TContentReader>(file, MeasurementCipherKey(*pw));
    if (reader->Start()) {
      content = std::move(reader);
      return TDecipherResult::Deciphered;
    }
    if (!password.isEmpty()) return TDecipherResult::WrongPassword;
    const TWrongPasswordStep step = WrongPasswordStep(k);
    if (step.showMessage) {
      if (!q.ConfirmRepeatPassword(fn, k)) return TDecipherResult::Cancelled;
      if (step.waitSeconds > 0) q.WaitBeforeRetry(step.waitSeconds);
    }
  }
}

bool TDaten::OpenContent(QFile& file, const QString& fn, int loadMode, TOpenedContent& opened) {
  char first[4];
  if (file.read(first, 4) != 4) throw EStreamReadError("File shorter than its version number");
  opened.enciphered = static_cast<std::uint32_t>(qFromLittleEndian<std::int32_t>(first)) == kMeasurementCipherMagic;
  if (opened.enciphered && loadMode != kLoadHeaderPlain) {
    if (DecryptMeasurementStream(file, fn, QString(), opened.content) == TDecipherResult::Cancelled) return false;
  } else {
    // Mode 2 reads an enciphered file as it lies: its magic number is no version this reader knows.
    opened.content = std::make_unique<TContentReader>(file, QByteArray());
    opened.content->Start();
  }
  if (opened.content->Fill(4) < 4) throw EStreamReadError("Content shorter than its version number");
  opened.version = qFromLittleEndian<std::int32_t>(opened.content->Data());
  return true;
}

void TDaten::LoadCurrentVersion(TContentReader& c, int loadMode) {
  TsaveItHeader13 h = GetHeader();
  static_cast<TSaveData13&>(h) = ReadItem(c, kSaveData13Size, [](TByteReader& r) { return ReadSaveData13(r); });
  // A string count the format does not allow makes the file damaged: everything behind it would
  // be read out of step.
  ReadItem(c, kMaxHeaderStringBytes, [&h](TByteReader& r) {
    ReadHeaderStringsStrict(r, h);
    return 0;
  });
  if (loadMode != kLoadAll) {
    TWriteLock l(DataSync);
    AssignHeaderUnlocked(std::move(h));
    status = kStatusHeaderOnly;
    return;
  }
  // Every count is checked against the bytes that remain before anything is allocated.
  const std::int64_t need = std::int64_t{kBlockDaten7Size} * std::max(0, h.NumBlock) +
                            std::int64_t{kSaveIT6Size} * std::max(0, h.NumWerte) +
                            kMinMessageBytes * std::int64_t{std::max(0, h.NumSMS)};
  if (h.NumBlock < 0 || h.NumWerte < 0 || h.NumSMS < 0 || need > c.Remaining())
    throw EStreamReadError("Record counts do not fit the file");
  auto blocks = ReadRecords<TBlockDaten7, ReadBlockDaten7>(c, h.NumBlock, kBlockDaten7Size, "blocks");
  auto values = ReadRecords<TSaveIT6, ReadSaveIT6>(c, h.NumWerte, kSaveIT6Size, "values");
  std::vector<TSMS> messages;
  messages.reserve(static_cast<std::size_t>(h.NumSMS));
  for (std::int32_t i = 0; i < h.NumSMS; ++i)
    messages.push_back(ReadItem(c, kMaxMessageBytes, [](TByteReader& r) { return ReadSmsStrict(r); }));
  TWriteLock l(DataSync);
  AssignHeaderUnlocked(std::move(h));
  aB7 = std::move(blocks);
  aW6 = std::move(values);
  aSms = std::move(messages);
  status = kStatusComplete;
}

TLoadResult TDaten::LoadOlderVersion(const QByteArray& content, const QString& fn, int loadMode,
                                     const TOpenedContent& opened, TLoadIssue& issue, bool& saveAgain) {
  TByteReader r(content);
  if (LoadOldVersion(*this, r, loadMode, opened.version) == kOldVersionLoaded) {
    // A text of the older file longer than the current version can hold (a note of 25 full
    // lines) would be cut on saving: such a file keeps its older form and is not offered for
    // saving again over itself.
    if (loadMode == kLoadAll && HeaderStringsFitTheFile(GetHeader()) && Questions()->AskSaveUpdatedFile(fn))
      saveAgain = true;
    TWriteLock l(DataSync);
    if (loadMode == kLoadAll)
      status = kStatusComplete;
    else if (loadMode == kLoadHeaderPlain)
      status = kStatusHeaderOnly;
    return kLoadOk;
  }
  issue = opened.enciphered && loadMode == kLoadHeaderPlain ? TLoadIssue::Enciphered : TLoadIssue::OldVersion;
  if (loadMode == kLoadAll && !opened.enciphered && Questions()->AskResetInvalidFile(fn)) {
    InitValues();
    TWriteLock l(DataSync);
    status = kStatusDefaults;
    return kLoadOk;
  }
  return kLoadFailed;
}

TLoadResult TDaten::LoadFromFile(const QString& fn, int loadMode) {
  {
    TWriteLock l(DataSync);
    noData = loadMode == kLoadHeaderPlain || loadMode == kLoadHeaderDecipher;
    lastLoadIssue_ = TLoadIssue::None;
  }
  TLoadIssue issue = TLoadIssue::None;
  TLoadResult result = kLoadFailed;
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
      // The file is read piece by piece (and deciphered on the way) while it is parsed; it is
      // never held in memory as a whole beside the lists it fills.
      QFile f(fn);
      if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) throw EFileReadFailed();
      ClearWerte();
      TOpenedContent opened;
      if (!OpenContent(f, fn, loadMode, opened)) {
        result = kLoadCancelled;
        issue = TLoadIssue::Cancelled;
      } else if (opened.version == kCurrentFileVersion) {
        LoadCurrentVersion(*opened.content, loadMode);
        result = kLoadOk;
      } else {
        // older versions are converted from the whole content in memory
        const QByteArray rest = opened.content->TakeRest();
        opened.content.reset();
        result = LoadOlderVersion(rest, fn, loadMode, opened, issue, saveAgain);
      }
    }
  } catch (const EFileReadFailed&) {
    InitValues();
    result = kLoadFailed;
    issue = TLoadIssue::Unreadable;
  } catch (const std::bad_alloc&) {  // a count that cannot be allocated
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
