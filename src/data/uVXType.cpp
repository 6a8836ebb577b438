/*
 * Turns measurement records and texts into little-endian bytes and back, independent of the host's
 * byte order and struct layout. The record codecs walk a record's VisitFields, and WriteField and
 * ReadField choose the encoding by field type, so both directions share one field order. Bounds
 * checks sit in TByteReader, which throws before it moves its position. Longer texts travel as
 * counted UTF-16LE strings, while short texts lie inside a record as Windows-1252. The strict
 * readers check a string's count first and then hand over to the tolerant ones.
 */
#include "data/uVXType.h"

#include <QIODevice>
#include <QtEndian>

#include <bit>
#include <string>
#include <type_traits>

#include "common/uCp1252.h"
#include "common/uVXCipher.h"

namespace vx {

// ---- byte buffers ---------------------------------------------------------------------------------

void TByteWriter::U32(std::uint32_t v) {
  char b[4];
  qToLittleEndian(v, b);
  out_.append(b, 4);
}

void TByteWriter::U64(std::uint64_t v) {
  char b[8];
  qToLittleEndian(v, b);
  out_.append(b, 8);
}

// Carries the bit pattern instead of a converted number, so F64 on the reading side returns
// exactly the same double.
void TByteWriter::F64(double v) { U64(std::bit_cast<std::uint64_t>(v)); }

std::uint32_t TByteReader::U32() {
  Need(4);
  const std::uint32_t v = qFromLittleEndian<std::uint32_t>(data_ + pos_);
  pos_ += 4;
  return v;
}

std::uint64_t TByteReader::U64() {
  Need(8);
  const std::uint64_t v = qFromLittleEndian<std::uint64_t>(data_ + pos_);
  pos_ += 8;
  return v;
}

double TByteReader::F64() { return std::bit_cast<double>(U64()); }

// Need also refuses a negative n, and it runs before the copy, so p stays untouched when the read
// fails. With n = 0 the memcpy is skipped, because data_ or p may then be null.
void TByteReader::Bytes(void* p, qsizetype n) {
  Need(n);
  if (n > 0) std::memcpy(p, data_ + pos_, static_cast<std::size_t>(n));
  pos_ += n;
}

void TByteReader::Skip(qsizetype n) {
  Need(n);
  pos_ += n;
}

// The position directly behind the last byte is allowed; ReadStreamString seeks there to use up a
// truncated count.
void TByteReader::Seek(qsizetype pos) {
  if (pos < 0 || pos > size_) throw EStreamReadError("Seek beyond the data");
  pos_ = pos;
}

// ---- short texts ----------------------------------------------------------------------------------

QString ShortStringToQString(const std::uint8_t* raw, int maxLen) {
  // The length byte comes from the data and can exceed the field. With maxLen 100, a stored 200 is
  // read as 100 characters, which keeps the access inside the maxLen + 1 bytes.
  const int len = raw[0] > maxLen ? maxLen : raw[0];
  return Cp1252ToString(reinterpret_cast<const char*>(raw + 1), len);
}

void AssignShortString(std::uint8_t* raw, int maxLen, const QString& text) {
  // The cut counts UTF-16 units, so the copy below fits as long as the conversion yields no more
  // than one byte per unit.
  QByteArray b = StringToCp1252(text.left(maxLen));
  // Clears the rest of a longer earlier text. TShortString compares its whole raw array, so
  // leftovers would make equal texts unequal.
  std::memset(raw, 0, static_cast<std::size_t>(maxLen) + 1);
  raw[0] = static_cast<std::uint8_t>(b.size());
  std::memcpy(raw + 1, b.constData(), static_cast<std::size_t>(b.size()));
}

// ---- record codecs ------------------------------------------------------------------------------

namespace {

// A field of another kind, such as a 16-bit integer or a QString, stops the build in the last
// branch instead of reaching a file in an undefined layout.
template <class T>
void WriteField(TByteWriter& w, const T& v) {
  if constexpr (std::is_same_v<T, double>) {
    w.F64(v);
  } else if constexpr (std::is_integral_v<T> && sizeof(T) == 4) {
    w.U32(static_cast<std::uint32_t>(v));
  } else if constexpr (std::is_integral_v<T> && sizeof(T) == 8) {
    w.U64(static_cast<std::uint64_t>(v));
  } else {
    // byte arrays (short texts, padding)
    static_assert(std::is_same_v<typename T::value_type, std::uint8_t>);
    w.Bytes(v.data(), static_cast<qsizetype>(v.size()));
  }
}

template <class T>
void ReadField(TByteReader& r, T& v) {
  if constexpr (std::is_same_v<T, double>) {
    v = r.F64();
  } else if constexpr (std::is_integral_v<T> && sizeof(T) == 4) {
    v = static_cast<T>(r.U32());
  } else if constexpr (std::is_integral_v<T> && sizeof(T) == 8) {
    v = static_cast<T>(r.U64());
  } else {
    static_assert(std::is_same_v<typename T::value_type, std::uint8_t>);
    // The byte count is the array's fixed size, not the text's length: a remark takes 101 bytes
    // even when it is empty.
    r.Bytes(v.data(), static_cast<qsizetype>(v.size()));
  }
}

template <class Rec>
void WriteRecord(TByteWriter& w, const Rec& d) {
  Rec::VisitFields(d, [&w](const auto& f) { WriteField(w, f); });
}

// size must be the sum of the field widths, which the static_asserts in the header check. The test
// up front then covers the field reads: with 30 bytes left, a 44-byte value record throws before
// its id is consumed.
template <class Rec>
Rec ReadRecord(TByteReader& r, int size) {
  // Check the whole record first, so that a short read leaves the position unchanged.
  if (r.Remaining() < size) throw EStreamReadError("Record beyond the end of the data");
  Rec d;
  Rec::VisitFields(d, [&r](auto& f) { ReadField(r, f); });
  return d;
}

// size merely reserves memory; the length of the result follows from the fields visited.
template <class Rec>
QByteArray EncodeRecord(const Rec& d, int size) {
  QByteArray b;
  b.reserve(size);
  TByteWriter w(b);
  WriteRecord(w, d);
  return b;
}

}  // namespace

// A TsaveItHeader13 passed here is written as its fixed 368 bytes; its strings need a separate
// WriteHeaderStrings.
void WriteSaveData13(TByteWriter& w, const TSaveData13& d) { WriteRecord(w, d); }
TSaveData13 ReadSaveData13(TByteReader& r) { return ReadRecord<TSaveData13>(r, kSaveData13Size); }
void WriteSaveIT6(TByteWriter& w, const TSaveIT6& d) { WriteRecord(w, d); }
TSaveIT6 ReadSaveIT6(TByteReader& r) { return ReadRecord<TSaveIT6>(r, kSaveIT6Size); }

// Works on a copy so that the caller's block stays unchanged. ReadBlockDaten7 keeps the padding
// bytes it finds, so a block read and written again can differ from its source in the last three
// bytes.
void WriteBlockDaten7(TByteWriter& w, const TBlockDaten7& d) {
  TBlockDaten7 c = d;
  c.padding = {};
  WriteRecord(w, c);
}
TBlockDaten7 ReadBlockDaten7(TByteReader& r) { return ReadRecord<TBlockDaten7>(r, kBlockDaten7Size); }

// Messages have no fixed size: a five-character text takes 8 + 4 + 10 = 22 bytes, so a series of
// them has to be read from the start.
void WriteSms(TByteWriter& w, const TSMS& m) {
  w.F64(m.zeitpunkt);
  WriteStreamString(w, m.meldung);
}

// Fewer than 8 bytes throw, but a text cut off by the end of the data is returned shortened,
// without an error.
TSMS ReadSms(TByteReader& r) {
  TSMS m;
  m.zeitpunkt = r.F64();
  m.meldung = ReadStreamString(r);
  return m;
}

// When the count is refused, the time has already been consumed and the position stands at the
// count, 8 bytes into the message.
TSMS ReadSmsStrict(TByteReader& r) {
  TSMS m;
  m.zeitpunkt = r.F64();
  m.meldung = ReadStreamStringStrict(r);
  return m;
}

QByteArray EncodeSaveData13(const TSaveData13& d) { return EncodeRecord(d, kSaveData13Size); }
QByteArray EncodeSaveIT6(const TSaveIT6& d) { return EncodeRecord(d, kSaveIT6Size); }
// Goes through WriteBlockDaten7 instead of EncodeRecord, which would copy the padding as it
// stands.
QByteArray EncodeBlockDaten7(const TBlockDaten7& d) {
  QByteArray b;
  b.reserve(kBlockDaten7Size);
  TByteWriter w(b);
  WriteBlockDaten7(w, d);
  return b;
}

// ---- header strings -------------------------------------------------------------------------------

const std::array<THeaderStringMember, kHeaderStringCount> kHeaderStringsMemoryOrder = {
    &TsaveItHeader13::Soundkarte,   &TsaveItHeader13::Ort,
    &TsaveItHeader13::Plz,          &TsaveItHeader13::LocationText,
    &TsaveItHeader13::Adresse,      &TsaveItHeader13::Veranstaltung,
    &TsaveItHeader13::Veranstalter, &TsaveItHeader13::Verantwortlicher,
    &TsaveItHeader13::ZEITRAUM,     &TsaveItHeader13::Verordnung,
    &TsaveItHeader13::KALTEXT,      &TsaveItHeader13::KALOFF,
    &TsaveItHeader13::textKorrIA,   &TsaveItHeader13::textKorrIC,
    &TsaveItHeader13::textKorrIF,   &TsaveItHeader13::KORRE,
    &TsaveItHeader13::KORRCALC,     &TsaveItHeader13::LimitText,
    &TsaveItHeader13::PAFIRMA,      &TsaveItHeader13::UNTERSCHREIB,
    &TsaveItHeader13::PAKONTAKT,    &TsaveItHeader13::HINWEIS,
    &TsaveItHeader13::PA,           &TsaveItHeader13::KORMAXPos,
    &TsaveItHeader13::KORMESSPos,   &TsaveItHeader13::myOwnName,
    &TsaveItHeader13::COPYKALFROM,  &TsaveItHeader13::COPYKORFROM,
    &TsaveItHeader13::COPYDATAFROM,
};

// The strings carry no tag in the file, so position alone decides which member gets which text.
// The writer and both readers loop over this table; reordering it would assign the texts of
// existing files to the wrong members.
const std::array<THeaderStringMember, kHeaderStringCount> kHeaderStringsFileOrder = {
    &TsaveItHeader13::Soundkarte,   &TsaveItHeader13::Ort,
    &TsaveItHeader13::Plz,          &TsaveItHeader13::LocationText,
    &TsaveItHeader13::Adresse,      &TsaveItHeader13::Veranstaltung,
    &TsaveItHeader13::Veranstalter, &TsaveItHeader13::Verantwortlicher,
    &TsaveItHeader13::ZEITRAUM,     &TsaveItHeader13::Verordnung,
    &TsaveItHeader13::KALTEXT,      &TsaveItHeader13::textKorrIA,
    &TsaveItHeader13::textKorrIC,   &TsaveItHeader13::textKorrIF,
    &TsaveItHeader13::KORRE,        &TsaveItHeader13::KORRCALC,
    &TsaveItHeader13::LimitText,    &TsaveItHeader13::PAFIRMA,
    &TsaveItHeader13::UNTERSCHREIB, &TsaveItHeader13::PAKONTAKT,
    &TsaveItHeader13::HINWEIS,      &TsaveItHeader13::PA,
    &TsaveItHeader13::KORMAXPos,    &TsaveItHeader13::KORMESSPos,
    &TsaveItHeader13::myOwnName,    &TsaveItHeader13::COPYKALFROM,
    &TsaveItHeader13::COPYKORFROM,  &TsaveItHeader13::COPYDATAFROM,
    &TsaveItHeader13::KALOFF,
};

// Empty strings still write their count, so a header without texts gives 29 x 4 = 116 bytes.
int WriteHeaderStrings(TByteWriter& w, const TsaveItHeader13& header) {
  int n = 0;
  for (THeaderStringMember m : kHeaderStringsFileOrder) n += WriteStreamString(w, header.*m);
  return n;
}

// Data that end early do not raise an error here: ReadStreamString returns empty texts from then
// on, and these are assigned to the remaining members.
void ReadHeaderStrings(TByteReader& r, TsaveItHeader13& header) {
  try {
    for (THeaderStringMember m : kHeaderStringsFileOrder) header.*m = ReadStreamString(r);
  } catch (const std::exception&) {
    // the strings read so far stay, the others keep their values
  }
}

void ReadHeaderStringsStrict(TByteReader& r, TsaveItHeader13& header) {
  for (THeaderStringMember m : kHeaderStringsFileOrder) header.*m = ReadStreamStringStrict(r);
}

// ---- stream strings -------------------------------------------------------------------------------

QString StreamStringText(const QString& text) {
  if (text.size() <= kMaxStreamStringChars) return text;
  int n = kMaxStreamStringChars;
  // A high surrogate as the last unit would lose its partner. The text then ends at 1249 units, or
  // 2498 bytes.
  if (text[n - 1].isHighSurrogate()) --n;
  return text.left(n);
}

// Converts unit by unit, so p needs no alignment and the host's byte order does not matter. Seven
// bytes give three units.
QString Utf16LeText(const char* p, qsizetype bytes) {
  QString s;
  const qsizetype units = bytes / 2;
  s.resize(units);
  char16_t* out = reinterpret_cast<char16_t*>(s.data());
  for (qsizetype i = 0; i < units; ++i) out[i] = qFromLittleEndian<char16_t>(p + 2 * i);
  return s;
}

namespace {

// Trimming happens on reading, not on writing, so a text with outer blanks does not come back
// unchanged.
QString TextFromUtf16Le(const char* p, qsizetype bytes) { return TrimControlAndBlanks(Utf16LeText(p, bytes)); }

QByteArray Utf16LeOf(const QString& s) {
  QByteArray b;
  b.resize(s.size() * 2);
  char* p = b.data();
  for (qsizetype i = 0; i < s.size(); ++i) qToLittleEndian<char16_t>(s[i].unicode(), p + 2 * i);
  return b;
}

// True when text follows the count. 0 is valid but has no text, so StreamStringCountAccepted adds
// it. Odd counts pass: 5 consumes five bytes and gives two characters.
bool AcceptedCount(std::int32_t count) { return count >= 2 && count <= kMaxStreamStringBytes; }

}  // namespace

bool StreamStringCountAccepted(std::int32_t count) { return count == 0 || AcceptedCount(count); }

QString ReadStreamStringStrict(TByteReader& r) {
  if (r.Remaining() >= 4) {
    // Peeks at the count without moving, so a refused one leaves the position in front of it and
    // ReadStreamString can read an accepted one again. Fewer than 4 remaining bytes raise no error
    // and give an empty text.
    const std::int32_t count = qFromLittleEndian<std::int32_t>(r.Data() + r.Position());
    if (!StreamStringCountAccepted(count))
      throw EStreamReadError("String byte count " + std::to_string(count) + " outside 0 and 2..2500");
  }
  return ReadStreamString(r);
}

// The count is taken after the cut, so a string occupies at most 4 + 2500 bytes. A three-character
// text writes the count 6 and returns 10.
int WriteStreamString(TByteWriter& w, const QString& text) {
  const QString t = StreamStringText(text);
  const std::int32_t count = static_cast<std::int32_t>(t.size() * 2);
  w.I32(count);
  w.Buffer().append(Utf16LeOf(t));
  return 4 + count;
}

QString ReadStreamString(TByteReader& r) {
  if (r.AtEnd()) return {};
  if (r.Remaining() < 4) {
    // a count cut off by the end of the data: nothing usable follows
    r.Seek(r.Size());
    return {};
  }
  const std::int32_t count = r.I32();
  if (!AcceptedCount(count)) return {};
  // With a count of 20 and 7 bytes left, n is 7: Skip cannot throw, and the text has three
  // characters.
  const qsizetype n = std::min<qsizetype>(count, r.Remaining());
  const char* p = r.Data() + r.Position();
  r.Skip(n);
  return TextFromUtf16Le(p, n);
}

// Count and text go out in one write. A short write returns 0 although some bytes may have reached
// the device; success returns at least 4, even for an empty text.
int WriteStreamString(QIODevice* dev, const QString& text) {
  if (!dev) return 0;
  QByteArray b;
  TByteWriter w(b);
  const int n = WriteStreamString(w, text);
  if (dev->write(b) != b.size()) return 0;
  return n;
}

QString ReadStreamString(QIODevice* dev) {
  if (!dev) return {};
  // A sequential device has no meaningful position, so its end shows up as a short read of the
  // count below.
  if (!dev->isSequential() && dev->pos() >= dev->size()) return {};
  char c[4];
  const qint64 got = dev->read(c, 4);
  if (got < 4) return {};
  const std::int32_t count = qFromLittleEndian<std::int32_t>(c);
  if (!AcceptedCount(count)) return {};
  // The count is at most 2500 here, so damaged data cannot request a huge buffer. The device may
  // deliver less, hence the use of text.size() below.
  const QByteArray text = dev->read(count);
  return TextFromUtf16Le(text.constData(), text.size());
}

}  // namespace vx
