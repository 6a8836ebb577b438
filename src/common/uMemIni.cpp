/*
 * Turns INI bytes into an ordered list of sections and lines, lets values be read and changed, and
 * turns the list back into bytes. SetBytes decodes and passes the text to SetText, which parses
 * it; GetBytes runs the reverse path through GetText and EncodeIniText. The encoding and the line
 * ending are remembered between the two. Typed readers fetch the raw text through Value and fall
 * back to the caller's default, and typed writers all end in WriteString.
 */
#include "common/uMemIni.h"

#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/uCp1252.h"

namespace vx {

namespace {

// The size is tested first so that memcmp does not read past the end of a short input.
bool StartsWith(const QByteArray& b, const char* prefix, int n) {
  return b.size() >= n && std::memcmp(b.constData(), prefix, n) == 0;
}

bool HasNonAscii(const QByteArray& b) {
  for (char c : b)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// Valid UTF-8 without overlong forms or surrogates.
bool IsValidUtf8(const QByteArray& b) {
  // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
  // back for a following call.
  QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Storing the result in a QString is what runs the decoder, so this must happen before hasError
  // is asked.
  const QString text = d.decode(b);
  (void)text;
  return !d.hasError();
}

bool FitsCp1252(const QString& text) {
  for (QChar c : text) {
    // Skipping ASCII keeps a genuine '?' in the text from being taken for the replacement
    // character tested below.
    if (c.unicode() < 0x80) continue;
    const QByteArray b = StringToCp1252(QString(c));
    if (b.size() != 1 || b[0] == '?') return false;
  }
  return true;
}

// from skips a sign. A text with nothing after it, such as "-", is refused, and so are digits of
// other scripts.
bool IsAsciiDigits(const QString& s, int from) {
  if (from >= s.size()) return false;
  for (int i = from; i < s.size(); ++i)
    if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9')) return false;
  return true;
}

}  // namespace

// Byte-order marks are tested first and are not part of the returned text. Pure ASCII is reported
// as Ansi, since its bytes are the same in Windows-1252 and UTF-8.
QString DecodeIniBytes(const QByteArray& bytes, TIniEncoding* found) {
  TIniEncoding e = TIniEncoding::Ansi;
  QString text;
  if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) {
    e = TIniEncoding::Utf8Bom;
    text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  } else if (StartsWith(bytes, "\xFF\xFE", 2)) {
    e = TIniEncoding::Utf16Le;
    QStringDecoder d(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    text = d.decode(bytes.mid(2));
  } else if (StartsWith(bytes, "\xFE\xFF", 2)) {
    e = TIniEncoding::Utf16Be;
    QStringDecoder d(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
    text = d.decode(bytes.mid(2));
  } else if (HasNonAscii(bytes) && IsValidUtf8(bytes)) {
    e = TIniEncoding::Utf8;
    text = QString::fromUtf8(bytes);
  } else {
    text = Cp1252ToString(bytes);
  }
  if (found) *found = e;
  return text;
}

QByteArray EncodeIniText(const QString& text, TIniEncoding encoding, TIniEncoding* used) {
  // Only Ansi needs this test, because the other encodings can represent characters beyond
  // Windows-1252.
  if (encoding == TIniEncoding::Ansi && !FitsCp1252(text)) encoding = TIniEncoding::Utf8Bom;
  if (used) *used = encoding;
  switch (encoding) {
    case TIniEncoding::Ansi: return StringToCp1252(text);
    case TIniEncoding::Utf8: return text.toUtf8();
    case TIniEncoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TIniEncoding::Utf16Le: {
      QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::Stateless);
      return QByteArray("\xFF\xFE") + QByteArray(enc.encode(text));
    }
    case TIniEncoding::Utf16Be: {
      QStringEncoder enc(QStringEncoder::Utf16BE, QStringEncoder::Flag::Stateless);
      return QByteArray("\xFE\xFF") + QByteArray(enc.encode(text));
    }
  }
  return {};
}

std::optional<std::int32_t> ParseIniInteger(const QString& value) {
  const QString v = value.trimmed();
  bool ok = false;
  qlonglong n = 0;
  // A bare "0x" is too short for this branch and fails the decimal digit test below.
  if (v.size() > 2 && (v.startsWith(QLatin1String("0x")) || v.startsWith(QLatin1String("0X")))) {
    // Hexadecimal: up to eight digits, taken as the 32-bit pattern they spell.
    const QString digits = v.mid(2);
    // Leading zeros count towards the eight digits. "0xFFFFFFFF" passes and becomes -1 through the
    // cast below.
    if (digits.size() > 8) return std::nullopt;
    const qulonglong u = digits.toULongLong(&ok, 16);
    if (!ok) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
  }
  const int from = (v.startsWith(QLatin1Char('-')) || v.startsWith(QLatin1Char('+'))) ? 1 : 0;
  // This check comes before the conversion so that only an optional sign and plain digits reach
  // it.
  if (!IsAsciiDigits(v, from)) return std::nullopt;
  n = v.toLongLong(&ok, 10);
  // The value is parsed in 64 bits so that 2147483648 is seen as out of range instead of wrapping
  // to a negative number.
  if (!ok || n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(n);
}

std::optional<double> ParseIniReal(const QString& value) {
  QString v = value.trimmed();
  if (v.isEmpty()) return std::nullopt;
  // Either separator; a value with both, or with more than one, is no number.
  if (v.count(QLatin1Char(',')) + v.count(QLatin1Char('.')) > 1) return std::nullopt;
  // "1,5" becomes "1.5" here, while "1.234,5" has already been refused above.
  v.replace(QLatin1Char(','), QLatin1Char('.'));
  // Only digits, sign, separator and an exponent: no "nan", "inf", hexadecimal floats.
  for (QChar c : v) {
    // toLatin1 gives 0 for a character outside Latin-1, which the test below refuses.
    const char a = c.toLatin1();
    if (!((a >= '0' && a <= '9') || a == '.' || a == '-' || a == '+' || a == 'e' || a == 'E')) return std::nullopt;
  }
  bool ok = false;
  // The C locale makes "." the separator whatever the system's settings are.
  const double d = QLocale::c().toDouble(v, &ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Fifteen digits keep 0.1 as "0.1", but a double that needs more digits does not read back bit for
// bit.
QString FormatIniReal(double value) { return QString::number(value, 'g', 15); }

void TMemIniFile::SetBytes(const QByteArray& bytes) {
  TIniEncoding e = TIniEncoding::Ansi;
  const QString text = DecodeIniBytes(bytes, &e);
  // SetText leaves encoding_ alone, so calling it directly keeps the encoding set earlier.
  SetText(text);
  encoding_ = e;
}

void TMemIniFile::SetText(const QString& text) {
  preamble_.clear();
  sections_.clear();
  // One CRLF anywhere, or no line feed at all, selects CRLF. A text with mixed endings is
  // therefore written back with CRLF throughout.
  lineEnd_ = text.contains(QLatin1String("\r\n")) || !text.contains(QLatin1Char('\n')) ? QStringLiteral("\r\n")
                                                                                       : QStringLiteral("\n");
  QString t = text;
  // CRLF must be replaced before the lone CR, or each CRLF would turn into two line breaks.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = t.split(QLatin1Char('\n'));
  // The line break at the end gives no line of its own.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  Section* current = nullptr;
  for (const QString& raw : lines) {
    const QString trimmed = raw.trimmed();
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')) && trimmed.size() >= 2) {
      sections_.push_back(Section{trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
      // Taken anew after each push_back, which may move the sections and invalidate the previous
      // pointer.
      current = &sections_.back();
      continue;
    }
    if (!current) {
      // Even a "key=value" line ends up here when no section has started; it is written back but
      // cannot be looked up.
      preamble_.push_back(raw);
      continue;
    }
    const int eq = raw.indexOf(QLatin1Char('='));
    const bool comment = trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
    // The first equals sign splits the line: "a=b=c" gives key "a" and value "b=c". The key is
    // trimmed but the value keeps its blanks, and a line without a name before the sign stays
    // plain text.
    if (eq > 0 && !comment && !raw.left(eq).trimmed().isEmpty()) {
      current->lines.push_back(Line{raw.left(eq).trimmed(), raw.mid(eq + 1), true});
    } else {
      current->lines.push_back(Line{QString(), raw, false});
    }
  }
}

// Every line gets the line ending, including a last one that had none when it was read.
QString TMemIniFile::GetText() const {
  QString out;
  for (const QString& l : preamble_) out += l + lineEnd_;
  for (const Section& s : sections_) {
    out += QLatin1Char('[') + s.name + QLatin1Char(']') + lineEnd_;
    for (const Line& l : s.lines) out += (l.isKey ? l.key + QLatin1Char('=') + l.text : l.text) + lineEnd_;
  }
  return out;
}

// The encoding actually used is not stored, so a fallback to UTF-8 leaves encoding_ at Ansi and is
// decided again on the next call.
QByteArray TMemIniFile::GetBytes() const { return EncodeIniText(GetText(), encoding_); }

// The first section of a name wins; a later one with the same name appears in Sections but is not
// reached by lookups. The pointer holds only until sections_ grows or is rebuilt.
TMemIniFile::Section* TMemIniFile::FindSection(const QString& name) {
  for (Section& s : sections_)
    if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

const TMemIniFile::Section* TMemIniFile::FindSection(const QString& name) const {
  // The cast is harmless to the object because the other overload only searches, and the result is
  // const again.
  return const_cast<TMemIniFile*>(this)->FindSection(name);
}

const TMemIniFile::Line* TMemIniFile::FindKey(const Section& s, const QString& key) {
  for (const Line& l : s.lines)
    if (l.isKey && l.key.compare(key, Qt::CaseInsensitive) == 0) return &l;
  return nullptr;
}

bool TMemIniFile::SectionExists(const QString& section) const { return FindSection(section) != nullptr; }

QStringList TMemIniFile::Sections() const {
  QStringList r;
  for (const Section& s : sections_) r << s.name;
  return r;
}

QStringList TMemIniFile::Keys(const QString& section) const {
  QStringList r;
  if (const Section* s = FindSection(section))
    for (const Line& l : s->lines)
      if (l.isKey) r << l.key;
  return r;
}

// Keeps an absent key apart from an empty value, so ReadString returns the empty text, not def,
// for "key=".
std::optional<QString> TMemIniFile::Value(const QString& section, const QString& key) const {
  const Section* s = FindSection(section);
  if (!s) return std::nullopt;
  const Line* l = FindKey(*s, key);
  if (!l) return std::nullopt;
  return l->text;
}

QString TMemIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  return Value(section, key).value_or(def);
}

std::int32_t TMemIniFile::ReadInteger(const QString& section, const QString& key, std::int32_t def) const {
  const auto v = Value(section, key);
  if (!v) return def;
  // A value that is present but malformed gives the default too, just like a missing key.
  return ParseIniInteger(*v).value_or(def);
}

bool TMemIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  // Words are not understood: "true" is no integer and therefore gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TMemIniFile::ReadFloat(const QString& section, const QString& key, double def) const {
  const auto v = Value(section, key);
  if (!v) return def;
  return ParseIniReal(*v).value_or(def);
}

void TMemIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back(Section{section, {}});
    // The pointer is fetched after the push_back because adding a section may move the others.
    s = &sections_.back();
  }
  for (Line& l : s->lines) {
    if (l.isKey && l.key.compare(key, Qt::CaseInsensitive) == 0) {
      l.text = value;
      // Stops at the first match, the same line FindKey reads; later duplicates keep their values.
      return;
    }
  }
  // A new key goes after the section's last key, before trailing blank lines.
  auto pos = s->lines.end();
  while (pos != s->lines.begin() && !(pos - 1)->isKey && (pos - 1)->text.trimmed().isEmpty()) --pos;
  // The backward walk stops at a key or at any line with text, so a trailing comment stays above
  // the new key. In a section that is empty or holds only blank lines, the key becomes the first
  // line.
  s->lines.insert(pos, Line{key, value, true});
}

void TMemIniFile::WriteInteger(const QString& section, const QString& key, std::int32_t value) {
  WriteString(section, key, QString::number(value));
}

void TMemIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  // Written as digits because ReadBool parses the value as an integer.
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemIniFile::WriteFloat(const QString& section, const QString& key, double value) {
  WriteString(section, key, FormatIniReal(value));
}

}  // namespace vx
