#pragma once
// The records of one measurement and their byte layouts in files.
//
// Every record that reaches a file is little-endian and written byte for byte by the codecs
// below; nothing is ever copied from memory as a block. The in-memory structs list their fields
// in file order, and a compile-time walk over the fields checks that they add up to the record
// size (TSaveData13 368 bytes, TSaveIT6 44, TBlockDaten7 192).
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/uDateTime.h"

class QIODevice;

namespace vx {

// ---- errors -----------------------------------------------------------------------------------

// A read went past the end of the bytes supplied, or a count in the data cannot be right.
class EStreamReadError : public std::runtime_error {
 public:
  explicit EStreamReadError(const std::string& what = "Stream read error") : std::runtime_error(what) {}
};

// ---- little-endian byte buffers ---------------------------------------------------------------

// Appends little-endian values to a byte array.
class TByteWriter {
 public:
  explicit TByteWriter(QByteArray& out) : out_(out) {}
  void Reserve(qsizetype n) { out_.reserve(out_.size() + n); }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void U32(std::uint32_t v);
  void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
  void U64(std::uint64_t v);
  void F64(double v);
  void Bytes(const void* p, qsizetype n) { out_.append(static_cast<const char*>(p), n); }
  void Zeros(qsizetype n) { out_.append(n, '\0'); }
  qsizetype Size() const { return out_.size(); }
  QByteArray& Buffer() { return out_; }

 private:
  QByteArray& out_;
};

// Reads little-endian values from bytes it does not own. A read past the end raises
// EStreamReadError and leaves the position where it was.
class TByteReader {
 public:
  TByteReader(const char* data, qsizetype size) : data_(data), size_(size) {}
  // The reader keeps a pointer into bytes: they must outlive it. A temporary would not, so the
  // compiler refuses one.
  explicit TByteReader(const QByteArray& bytes) : data_(bytes.constData()), size_(bytes.size()) {}
  explicit TByteReader(QByteArray&&) = delete;
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::uint32_t U32();
  std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
  std::uint64_t U64();
  double F64();
  void Bytes(void* p, qsizetype n);
  void Skip(qsizetype n);
  qsizetype Position() const { return pos_; }
  void Seek(qsizetype pos);
  qsizetype Size() const { return size_; }
  qsizetype Remaining() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ >= size_; }
  const char* Data() const { return data_; }

 private:
  void Need(qsizetype n) const {
    if (n < 0 || n > size_ - pos_) throw EStreamReadError("Read beyond the end of the data");
  }
  const char* data_;
  qsizetype size_;
  qsizetype pos_ = 0;
};

// ---- short texts (8-bit, Windows-1252) --------------------------------------------------------

// A short text of up to N 8-bit characters: one length byte followed by N character bytes, as it
// lies in a record. The bytes behind the text are kept as they were read; they carry no meaning.
template <int N>
struct TShortString {
  static_assert(N > 0 && N < 256);
  std::array<std::uint8_t, N + 1> raw{};  // raw[0] = length, raw[1..N] the characters

  int Length() const { return raw[0] > N ? N : raw[0]; }
  // The text, read as Windows-1252.
  QString ToString() const;
  // Stores text in Windows-1252, cut to N characters; the bytes behind it become zero.
  void Assign(const QString& text);
  bool operator==(const TShortString&) const = default;
};

// ---- TSaveData13: the fixed part of the measurement header, 368 bytes ---------------------------

struct TSaveData13 {
  std::int32_t Version = 0;
  std::int64_t DataSize = 0;
  TDateTime start = 0;
  std::int32_t GEWICHTUNG = 0;
  std::int32_t LIMITLEQ = 0;
  std::int32_t LIMITPEAK = 0;
  TDateTime STOP = 0;
  TDateTime KALTIME = 0;
  double kalVal = 0;
  double kalRefSpl = 0;
  double offValNach = 0;
  double offVRefSpl = 0;
  double offValVor = 0;
  double offNRefSpl = 0;
  std::int32_t KALART = 0;
  TDateTime korrTimeA = 0;
  TDateTime korrTimeC = 0;
  TDateTime korrTimeZ = 0;
  TDateTime offTimeVor = 0;
  TDateTime offTimeNach = 0;
  TDateTime korrEMess = 0;
  double korrA = 0;
  double korrC = 0;
  double KORRF = 0;
  std::int32_t KORRTYP = 0;
  double MAXVAL = 0;
  std::int32_t WARNPEAK = 0;
  std::int32_t WARNLEQ = 0;
  std::int32_t INTERVAL = 0;
  std::int32_t MODUSID = 0;
  std::int32_t PRECISION = 0;
  double LEQMaxVal = 0;
  TDateTime LEQMaxTime = 0;
  double PEAKMaxVal = 0;
  TDateTime PEAKMaxTime = 0;
  double LEQKMaxVal = 0;
  TDateTime LEQKMaxTime = 0;
  std::int32_t GRANGE = 0;
  std::int32_t GTOP = 0;
  std::int32_t DAUERLEQ = 0;
  std::int32_t DAUERLEQKURZ = 0;
  std::int32_t PEAKWERTE = 0;
  std::int32_t NumBlock = 0;
  std::int32_t NumWerte = 0;
  std::int32_t COPYSTATE = 0;
  std::int64_t VXVERSION = 0;
  TDateTime CalTimeVMic = 0;
  double CalValVMic = 0;
  double LEQ120 = 0;
  std::int32_t NachKomma = 0;
  std::int32_t MessDauerFree = 0;
  double LEQFull = 0;
  double LimitLeqK = 0;
  std::int32_t ProtokollStatus = 0;
  std::int32_t NumSMS = 0;
  std::int32_t KalGain = 0;
  std::int32_t statusInfo = 0;
  std::int32_t minSPLKorr = 0;
  std::uint32_t options = 0;
  std::uint32_t leqKWarn = 0;

  // Calls f on every field in file order.
  template <class Self, class F>
  static constexpr void VisitFields(Self& d, F&& f) {
    f(d.Version);
    f(d.DataSize);
    f(d.start);
    f(d.GEWICHTUNG);
    f(d.LIMITLEQ);
    f(d.LIMITPEAK);
    f(d.STOP);
    f(d.KALTIME);
    f(d.kalVal);
    f(d.kalRefSpl);
    f(d.offValNach);
    f(d.offVRefSpl);
    f(d.offValVor);
    f(d.offNRefSpl);
    f(d.KALART);
    f(d.korrTimeA);
    f(d.korrTimeC);
    f(d.korrTimeZ);
    f(d.offTimeVor);
    f(d.offTimeNach);
    f(d.korrEMess);
    f(d.korrA);
    f(d.korrC);
    f(d.KORRF);
    f(d.KORRTYP);
    f(d.MAXVAL);
    f(d.WARNPEAK);
    f(d.WARNLEQ);
    f(d.INTERVAL);
    f(d.MODUSID);
    f(d.PRECISION);
    f(d.LEQMaxVal);
    f(d.LEQMaxTime);
    f(d.PEAKMaxVal);
    f(d.PEAKMaxTime);
    f(d.LEQKMaxVal);
    f(d.LEQKMaxTime);
    f(d.GRANGE);
    f(d.GTOP);
    f(d.DAUERLEQ);
    f(d.DAUERLEQKURZ);
    f(d.PEAKWERTE);
    f(d.NumBlock);
    f(d.NumWerte);
    f(d.COPYSTATE);
    f(d.VXVERSION);
    f(d.CalTimeVMic);
    f(d.CalValVMic);
    f(d.LEQ120);
    f(d.NachKomma);
    f(d.MessDauerFree);
    f(d.LEQFull);
    f(d.LimitLeqK);
    f(d.ProtokollStatus);
    f(d.NumSMS);
    f(d.KalGain);
    f(d.statusInfo);
    f(d.minSPLKorr);
    f(d.options);
    f(d.leqKWarn);
  }
  bool operator==(const TSaveData13&) const = default;
};

inline constexpr int kSaveData13Size = 368;
inline constexpr int kSaveData13FieldCount = 60;
inline constexpr std::int32_t kCurrentFileVersion = 13;

// ---- TsaveItHeader13: the whole header --------------------------------------------------------

struct TsaveItHeader13 : TSaveData13 {
  QString Soundkarte;        // name of the audio input device
  QString Ort;               // town
  QString Plz;               // postcode
  QString LocationText;      // measuring position
  QString Adresse;           // address
  QString Veranstaltung;     // event
  QString Veranstalter;      // organiser
  QString Verantwortlicher;  // measuring company
  QString ZEITRAUM;          // period
  QString Verordnung;        // regulation or measurement definition
  QString KALTEXT;           // calibrator used
  QString KALOFF;            // device used for the verification checks
  QString textKorrIA;        // text of the A correction
  QString textKorrIC;        // text of the C correction
  QString textKorrIF;        // text of the Z correction
  QString KORRE;             // text of correction entry 8
  QString KORRCALC;          // how the correction was calculated
  QString LimitText;         // description of the limits
  QString PAFIRMA;           // PA company
  QString UNTERSCHREIB;      // signatory
  QString PAKONTAKT;         // PA contact
  QString HINWEIS;           // note
  QString PA;                // PA system
  QString KORMAXPos;         // position of the maximum (correction procedure)
  QString KORMESSPos;        // measuring position (correction procedure)
  QString myOwnName;         // full path of the measurement's own file
  QString COPYKALFROM;       // file the calibration was taken from
  QString COPYKORFROM;       // file the corrections were taken from
  QString COPYDATAFROM;      // file the header data were taken from

  bool operator==(const TsaveItHeader13&) const = default;
};

inline constexpr int kHeaderStringCount = 29;
using THeaderStringMember = QString TsaveItHeader13::*;
// The 29 strings in the order of the record.
extern const std::array<THeaderStringMember, kHeaderStringCount> kHeaderStringsMemoryOrder;
// The 29 strings in the order of a measurement file: the record order with KALOFF moved to the end.
extern const std::array<THeaderStringMember, kHeaderStringCount> kHeaderStringsFileOrder;

// ---- TSaveIT6: one value record, 44 bytes -----------------------------------------------------

struct TSaveIT6 {
  std::int32_t id = 0;
  std::int32_t valDif = 0;
  TDateTime TimeStamp = 0;
  std::int32_t clipCount = 0;
  double Peak = 0;
  double LeqK = 0;
  double leq = 0;

  template <class Self, class F>
  static constexpr void VisitFields(Self& d, F&& f) {
    f(d.id);
    f(d.valDif);
    f(d.TimeStamp);
    f(d.clipCount);
    f(d.Peak);
    f(d.LeqK);
    f(d.leq);
  }
  bool operator==(const TSaveIT6&) const = default;
};
inline constexpr int kSaveIT6Size = 44;

// ---- TBlockDaten7: one evaluation block, 192 bytes --------------------------------------------

inline constexpr int kRemarkLength = 100;
using TRemark = TShortString<kRemarkLength>;

struct TBlockDaten7 {
  std::int32_t id = 0;
  std::int32_t valDif = 0;
  double dBCMax = 0;
  std::int32_t currentCount = 0;
  TDateTime PeakHighTime = 0;
  double leq = 0;
  double leqK = 0;
  TDateTime start = 0;
  TDateTime ende = 0;
  TDateTime next = 0;
  TDateTime LeqHighTime = 0;
  TDateTime LeqKHighTime = 0;
  std::int32_t clipCount = 0;
  TRemark remark;                         // 101 bytes
  std::array<std::uint8_t, 3> padding{};  // written as zeros

  template <class Self, class F>
  static constexpr void VisitFields(Self& d, F&& f) {
    f(d.id);
    f(d.valDif);
    f(d.dBCMax);
    f(d.currentCount);
    f(d.PeakHighTime);
    f(d.leq);
    f(d.leqK);
    f(d.start);
    f(d.ende);
    f(d.next);
    f(d.LeqHighTime);
    f(d.LeqKHighTime);
    f(d.clipCount);
    f(d.remark.raw);
    f(d.padding);
  }
  bool operator==(const TBlockDaten7&) const = default;
};
inline constexpr int kBlockDaten7Size = 192;

// ---- messages, maxima, filter status ------------------------------------------------------------

// One event message of a measurement. In files: 8 bytes of time, then the text as stream string.
struct TSMS {
  TDateTime zeitpunkt = 0;
  QString meldung;
  bool operator==(const TSMS&) const = default;
};

// The maxima of a measurement as handed to reports.
struct TMaxInfo {
  double maxLeqVal = 0;
  double maxLeqKVal = 0;
  double maxPeakVal = 0;
  TDateTime maxLeqTime = 0;
  TDateTime maxLeqKTime = 0;
  TDateTime maxPeakTime = 0;
};

// Which weightings a measurement uses.
struct TFilterStatus {
  bool useA = false, useC = false, useF = false;
  bool forceA = false, forceC = false, forceF = false;
  bool af = false, ac = false, cf = false;
  std::int32_t timeCount = 0;
};

// A value with its time (used by the calculation thread).
struct TTMPData {
  double val = 0;
  TDateTime time = 0;
};

// The type of the shared sample rings.
using TAD = std::vector<double>;

// ---- compile-time size checks -------------------------------------------------------------------

namespace detail {
template <class T>
constexpr int RecordBytes() {
  T d{};
  int n = 0;
  T::VisitFields(d, [&n](auto& field) { n += static_cast<int>(sizeof(field)); });
  return n;
}
template <class T>
constexpr int RecordFieldCount() {
  T d{};
  int n = 0;
  T::VisitFields(d, [&n](auto&) { ++n; });
  return n;
}
}  // namespace detail

static_assert(detail::RecordBytes<TSaveData13>() == kSaveData13Size);
static_assert(detail::RecordFieldCount<TSaveData13>() == kSaveData13FieldCount);
static_assert(detail::RecordBytes<TSaveIT6>() == kSaveIT6Size);
static_assert(detail::RecordBytes<TBlockDaten7>() == kBlockDaten7Size);

// ---- codecs -----------------------------------------------------------------------------------

void WriteSaveData13(TByteWriter& w, const TSaveData13& d);
TSaveData13 ReadSaveData13(TByteReader& r);  // raises EStreamReadError when fewer than 368 bytes remain
void WriteSaveIT6(TByteWriter& w, const TSaveIT6& d);
TSaveIT6 ReadSaveIT6(TByteReader& r);
void WriteBlockDaten7(TByteWriter& w, const TBlockDaten7& d);
TBlockDaten7 ReadBlockDaten7(TByteReader& r);
// A message: 8 bytes of time, then the text as stream string.
void WriteSms(TByteWriter& w, const TSMS& m);
TSMS ReadSms(TByteReader& r);
// The same with ReadStreamStringStrict: a refused count raises EStreamReadError.
TSMS ReadSmsStrict(TByteReader& r);

// Whole records as bytes, for files that hold records one after the other.
QByteArray EncodeSaveData13(const TSaveData13& d);
QByteArray EncodeSaveIT6(const TSaveIT6& d);
QByteArray EncodeBlockDaten7(const TBlockDaten7& d);

// ---- strings in binary streams ------------------------------------------------------------------
//
// A string is a 32-bit little-endian byte count (2 x the UTF-16 code units; 0 for an empty string)
// followed by that many bytes of UTF-16LE text. Readers accept counts of 2 to 2500 bytes (1 to
// 1250 characters), so every writer cuts a longer text to 1250 characters (one less when the cut
// would split a surrogate pair): what is written can always be read back.
// A reader trims leading and trailing characters at or below the space character. A count of 0
// gives an empty string. Another count gives an empty string and leaves the stream right behind
// the count (the text is not skipped). At the end of the stream nothing is read and the result is
// empty. A text shorter than its count (the data end early) is read as far as it goes.

inline constexpr int kMaxStreamStringChars = 1250;
inline constexpr int kMaxStreamStringBytes = 2 * kMaxStreamStringChars;

// UTF-16LE bytes as text, untrimmed (an odd last byte is left out).
QString Utf16LeText(const char* p, qsizetype bytes);

// The text as it is written: cut to kMaxStreamStringChars characters.
QString StreamStringText(const QString& text);

// Returns the number of bytes written (4 + byte count).
int WriteStreamString(TByteWriter& w, const QString& text);
QString ReadStreamString(TByteReader& r);
// The same on a device (file, buffer); a null device writes nothing (0) and reads an empty string.
int WriteStreamString(QIODevice* dev, const QString& text);
QString ReadStreamString(QIODevice* dev);
// The counts a reader accepts: 0 and 2 .. 2500.
bool StreamStringCountAccepted(std::int32_t count);
// Reads as ReadStreamString does, but raises EStreamReadError for a count outside 0 and 2 .. 2500
// instead of reading on behind it. In a measurement file every field after such a count would be
// read out of step (texts empty, ids shifted), so the file counts as damaged rather than loaded.
QString ReadStreamStringStrict(TByteReader& r);

// The 29 header strings in file order; returns the bytes written.
int WriteHeaderStrings(TByteWriter& w, const TsaveItHeader13& header);
// Reads the 29 header strings in file order into header. An error ends the reading quietly: the
// strings read so far are taken, the others keep their values.
void ReadHeaderStrings(TByteReader& r, TsaveItHeader13& header);
// The same with ReadStreamStringStrict: a refused count raises EStreamReadError (header keeps
// the strings read before it).
void ReadHeaderStringsStrict(TByteReader& r, TsaveItHeader13& header);

// ---- template bodies ----------------------------------------------------------------------------

QString ShortStringToQString(const std::uint8_t* raw, int maxLen);
void AssignShortString(std::uint8_t* raw, int maxLen, const QString& text);

template <int N>
QString TShortString<N>::ToString() const {
  return ShortStringToQString(raw.data(), N);
}
template <int N>
void TShortString<N>::Assign(const QString& text) {
  AssignShortString(raw.data(), N, text);
}

}  // namespace vx
