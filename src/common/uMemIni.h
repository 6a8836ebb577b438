#pragma once
// An INI text held in memory: sections and keys found without regard to case, every line the
// program does not touch (unknown keys, comments, their order) kept as it was, and the encoding
// found on reading kept on writing.
//
// Encodings: a UTF-8 or UTF-16 (little- or big-endian) byte-order mark selects that encoding.
// Without one, bytes that are valid UTF-8 and hold a non-ASCII character are UTF-8 (what every
// Linux editor writes); anything else is Windows-1252. Writing keeps the encoding; an 8-bit text
// that holds a character Windows-1252 lacks is written as UTF-8 with a byte-order mark instead,
// so that nothing turns into '?'.
//
// The value readers follow the preset files' syntax: integers in decimal (a leading zero does not
// make octal) or, with more than two characters starting "0x", hexadecimal; Booleans as integers
// (non-zero is true); reals with "." or "," as the decimal separator, finite only, written with
// "." and up to 15 significant digits; texts as the rest of the line after the equals sign.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace vx {

enum class TIniEncoding {
  Ansi,     // Windows-1252, no byte-order mark
  Utf8,     // UTF-8 without a byte-order mark
  Utf8Bom,  // UTF-8 with a byte-order mark
  Utf16Le,  // UTF-16 little-endian with a byte-order mark
  Utf16Be,  // UTF-16 big-endian with a byte-order mark
};

// The text of bytes and the encoding found (rules above).
QString DecodeIniBytes(const QByteArray& bytes, TIniEncoding* found = nullptr);
// The bytes of text in an encoding (with its byte-order mark). Ansi text that does not fit
// Windows-1252 is written as UTF-8 with a byte-order mark; used tells which was written.
QByteArray EncodeIniText(const QString& text, TIniEncoding encoding, TIniEncoding* used = nullptr);

// The value syntax; std::nullopt for a value that is not a number of that kind.
std::optional<std::int32_t> ParseIniInteger(const QString& value);
std::optional<double> ParseIniReal(const QString& value);
QString FormatIniReal(double value);

class TMemIniFile {
 public:
  TMemIniFile() = default;
  // Parses the text of bytes (the encoding is kept for SaveBytes).
  explicit TMemIniFile(const QByteArray& bytes) { SetBytes(bytes); }
  void SetBytes(const QByteArray& bytes);
  void SetText(const QString& text);
  // The whole text in the encoding it was read in (Ansi for a new one, see above).
  QByteArray GetBytes() const;
  QString GetText() const;
  TIniEncoding Encoding() const { return encoding_; }
  void SetEncoding(TIniEncoding e) { encoding_ = e; }

  bool SectionExists(const QString& section) const;
  QStringList Sections() const;
  QStringList Keys(const QString& section) const;

  // The raw value, or std::nullopt when the key is absent.
  std::optional<QString> Value(const QString& section, const QString& key) const;
  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t def) const;
  bool ReadBool(const QString& section, const QString& key, bool def) const;
  double ReadFloat(const QString& section, const QString& key, double def) const;

  // Sets the value of the first key of that name; appends the key (and the section) when absent.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, std::int32_t value);
  void WriteBool(const QString& section, const QString& key, bool value);
  void WriteFloat(const QString& section, const QString& key, double value);

 private:
  struct Line {
    QString key;   // empty for a line that is no key (comment, blank, anything else)
    QString text;  // the value of a key, or the whole line
    bool isKey = false;
  };
  struct Section {
    QString name;
    std::vector<Line> lines;
  };
  Section* FindSection(const QString& name);
  const Section* FindSection(const QString& name) const;
  static const Line* FindKey(const Section& s, const QString& key);

  std::vector<QString> preamble_;  // lines before the first section
  std::vector<Section> sections_;
  TIniEncoding encoding_ = TIniEncoding::Ansi;
  QString lineEnd_ = QStringLiteral("\r\n");
};

}  // namespace vx
