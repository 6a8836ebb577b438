/*
 * Turns a tree of keys and typed values into registry-export text and back. Serialize walks the
 * tree and emits one section per key that needs its own, and the value writers escape whatever
 * would break the line structure. In the other direction DecodeStoreText makes one string of the
 * file's bytes, and Parse goes through it line by line, growing the tree with Ensure and filling
 * the current section's key. A line that cannot be taken is logged, counted and skipped rather
 * than ending the read. Writer and parser form a pair: a change to escapes, digit counts or
 * separators on one side has to be matched on the other.
 */
#include "platform/uRegistryFormat.h"

#include <QtGlobal>

namespace vx::reg {
namespace {

// How much of a line the store does not understand is logged, and how many such lines.
constexpr qsizetype kLoggedLineLength = 160;
constexpr int kLoggedLines = 20;

// The file format. Written as UTF-8; read as UTF-8 or, with its byte-order mark, as UTF-16LE
// (the form a registry export takes).

void AppendUtf8(QByteArray& out, QStringView s) { out += s.toUtf8(); }

// Escaping line breaks is what keeps a value on one line: Parse cuts the text at every line feed
// before it looks at quotes, so a raw one would split the value in two.
void AppendQuoted(QByteArray& out, const QString& s) {
  QString q;
  q.reserve(s.size() + 2);
  q += QLatin1Char('"');
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    const char16_t u = c.unicode();
    // A surrogate pair passes as it is; a lone surrogate (which UTF-8 cannot carry) is escaped.
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
      q += c;
      q += s[++i];
      continue;
    }
    if (QChar::isSurrogate(u)) {
      q += QStringLiteral("\\u%1").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
      continue;
    }
    switch (u) {
      case u'\\': q += QLatin1String("\\\\"); break;
      case u'"': q += QLatin1String("\\\""); break;
      case u'\r': q += QLatin1String("\\r"); break;
      case u'\n': q += QLatin1String("\\n"); break;
      case u'\t': q += QLatin1String("\\t"); break;
      default:
        if (u < 0x20 || u == 0x7F)
          q += QStringLiteral("\\u%1").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
        else
          q += c;
    }
  }
  q += QLatin1Char('"');
  AppendUtf8(out, q);
}

// Reads a quoted string starting at pos (at the opening quote); pos ends after the closing quote.
bool ParseQuoted(QStringView line, qsizetype& pos, QString& out) {
  out.clear();
  if (pos >= line.size() || line[pos] != QLatin1Char('"')) return false;
  ++pos;
  while (pos < line.size()) {
    const QChar c = line[pos++];
    if (c == QLatin1Char('"')) return true;
    if (c != QLatin1Char('\\')) {
      out += c;
      continue;
    }
    if (pos >= line.size()) return false;
    const QChar e = line[pos++];
    switch (e.unicode()) {
      case u'\\': out += QLatin1Char('\\'); break;
      case u'"': out += QLatin1Char('"'); break;
      case u'r': out += QLatin1Char('\r'); break;
      case u'n': out += QLatin1Char('\n'); break;
      case u't': out += QLatin1Char('\t'); break;
      case u'u': {
        if (pos + 4 > line.size()) return false;
        bool ok = false;
        const uint code = line.mid(pos, 4).toUInt(&ok, 16);
        if (!ok) return false;
        out += QChar(static_cast<char16_t>(code));
        pos += 4;
        break;
      }
      default: return false;
    }
  }
  return false;
}

// The empty name is written as a bare @, which ParseValueLine maps back to an empty name.
void AppendValue(QByteArray& out, const RegValue& v) {
  static const char kHex[] = "0123456789abcdef";
  if (v.name.isEmpty())
    out += '@';
  else
    AppendQuoted(out, v.name);
  out += '=';
  switch (v.type) {
    case TRegDataType::rdInteger:
      out += "dword:";
      // Takes the digits from the highest four bits down and keeps leading zeros, since the parser
      // insists on exactly eight: 80 gives 00000050.
      for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(v.dword >> shift) & 0xF];
      break;
    case TRegDataType::rdString: AppendQuoted(out, v.str); break;
    default: {
      out += "hex:";
      out.reserve(out.size() + v.bin.size() * 3);
      for (qsizetype i = 0; i < v.bin.size(); ++i) {
        if (i > 0) out += ',';
        const auto b = static_cast<unsigned char>(v.bin[i]);
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
      }
    }
  }
  out += '\n';
}

// Decodes hex bytes "00,ff,..." into out, in place and in linear memory.
bool ParseHex(QStringView digits, QByteArray& out) {
  out.clear();
  if (digits.isEmpty()) return true;
  // n bytes take 3n - 1 characters, two digits each and a comma between them, so the length plus
  // one must divide by three. "00,ff" has 5 characters and gives 2 bytes; "00," has 3 and is
  // refused, which also catches a wrapped value whose last line is missing.
  if ((digits.size() + 1) % 3 != 0) return false;
  out.reserve((digits.size() + 1) / 3);
  auto nibble = [](QChar c) -> int {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
  };
  for (qsizetype i = 0; i < digits.size(); i += 3) {
    const int hi = nibble(digits[i]), lo = nibble(digits[i + 1]);
    if (hi < 0 || lo < 0) return false;
    if (i + 2 < digits.size() && digits[i + 2] != QLatin1Char(',')) return false;
    out.append(static_cast<char>(hi << 4 | lo));
  }
  return true;
}

// Fills v from one complete line, the form being chosen by what follows the equals sign. On false
// v may be partly filled and must not be stored.
bool ParseValueLine(QStringView line, RegValue& v) {
  qsizetype pos = 0;
  if (line.startsWith(QLatin1Char('@'))) {
    v.name.clear();
    pos = 1;
  } else if (!ParseQuoted(line, pos, v.name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != QLatin1Char('=')) return false;
  ++pos;
  const QStringView rest = line.mid(pos);
  if (rest.startsWith(QLatin1Char('"'))) {
    qsizetype p = pos;
    // The closing quote has to be the last character; anything after it makes the whole line
    // unacceptable.
    if (!ParseQuoted(line, p, v.str) || p != line.size()) return false;
    v.type = TRegDataType::rdString;
    return true;
  }
  if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
    const QStringView digits = rest.mid(6);
    bool ok = false;
    const uint d = digits.toUInt(&ok, 16);
    if (!ok || digits.size() != 8) return false;
    v.type = TRegDataType::rdInteger;
    v.dword = d;
    return true;
  }
  if (rest.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
    if (!ParseHex(rest.mid(4), v.bin)) return false;
    v.type = TRegDataType::rdBinary;
    return true;
  }
  return false;
}

// Reports a line the store does not take, showing no more of it than kLoggedLineLength
// characters, and after kLoggedLines reports only how many more there were.
class LineReporter {
 public:
  void Report(const char* what, QStringView line) {
    ++count_;
    // Lines past the limit are still counted, because Count feeds Parse's result; the destructor
    // then logs the remainder. With 23 bad lines, 20 are shown and the last message says 3 more.
    if (count_ > kLoggedLines) return;
    QString shown = line.left(kLoggedLineLength).toString();
    for (QChar& c : shown)
      if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char('?');
    if (line.size() <= kLoggedLineLength)
      qWarning("Settings store: %s: %s", what, qPrintable(shown));
    else
      qWarning("Settings store: %s: %s... (%lld characters)", what, qPrintable(shown),
               static_cast<long long>(line.size()));
  }
  int Count() const { return count_; }
  ~LineReporter() {
    if (count_ > kLoggedLines) qWarning("Settings store: %d more lines not understood", count_ - kLoggedLines);
  }

 private:
  int count_ = 0;
};

}  // namespace

// Changes only A to Z, so the result does not depend on locale and the length stays the same.
// SameName applies the same rule without building strings; the two must agree on which names are
// equal.
QString Folded(QStringView s) {
  QString f = s.toString();
  for (QChar& c : f) {
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z') c = QChar(static_cast<char16_t>(u + 32));
  }
  return f;
}

bool SameName(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

QString RootName(TRootKey r) {
  return r == TRootKey::HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

// Key names go into section headers without escaping, so control characters, line breaks above
// all, have to be kept out here.
bool ValidKeyName(QStringView s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return true;
}

// An empty path gives an empty list and succeeds, but an empty name within a path fails, so
// leading, trailing and doubled backslashes are refused. After a failure out still holds the names
// accepted so far.
bool SplitPath(QStringView path, QStringList& out, qsizetype maxNames) {
  out.clear();
  if (path.isEmpty()) return true;
  for (const QStringView p : path.split(QLatin1Char('\\'))) {
    if (!ValidKeyName(p) || out.size() >= maxNames) return false;
    out << p.toString();
  }
  return true;
}

// Walks down from top, adding each missing key as it goes. A section that appears twice in a file
// therefore ends up in the same key, and parents without a section of their own come into being
// here.
RegKey* Ensure(RegKey& top, const QStringList& names) {
  RegKey* k = &top;
  for (const QString& n : names) {
    RegKey* s = k->FindSub(n);
    if (!s) {
      auto sub = std::make_unique<RegKey>();
      sub->name = n;
      s = k->AddSub(std::move(sub));
    }
    k = s;
  }
  return k;
}

// Appends to out, parents before their subkeys, with root.name as the first part of every path.
// The explicit stack keeps deep trees off the call stack.
void Serialize(const RegKey& root, QByteArray& out) {
  struct Level {
    const RegKey* key;
    std::size_t next;   // index of the next subkey to visit
    qsizetype pathLen;  // length of path up to and including this key's name
  };
  QByteArray path = root.name.toUtf8();
  std::vector<Level> stack;
  auto enter = [&](const RegKey& k) {
    // A key with subkeys but no values gets no section, as its subkeys' paths bring it back on
    // reading. A key with neither must get an empty one, or it would be lost.
    if (!k.values.empty() || k.subs.empty()) {
      out += '[';
      out += path;
      out += "]\n";
      for (const RegValue& v : k.values) AppendValue(out, v);
      out += '\n';
    }
    stack.push_back({&k, 0, path.size()});
  };
  enter(root);
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next >= top.key->subs.size()) {
      stack.pop_back();
      continue;
    }
    const RegKey& sub = *top.key->subs[top.next++];
    // All levels share one path buffer, so the previous subkey's name is cut off first. After
    // HKEY_CURRENT_USER\A\B, key A's pathLen of 19 leaves HKEY_CURRENT_USER\A for the next name.
    // This has to happen before enter, whose push may move the stack and leave top dangling.
    path.truncate(top.pathLen);
    path += '\\';
    path += sub.name.toUtf8();
    enter(sub);
  }
}

// The byte-order mark is skipped in both marked forms. In UTF-16 an odd last byte is dropped by
// the division: 7 bytes yield 2 characters.
QString DecodeStoreText(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xFE"))
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  return QString::fromUtf8(bytes);
}

// Adds to top, whose direct subkeys are the root keys, and returns how many lines were not taken.
// In a refused section the header counts, and so does each value line under it.
int Parse(const QString& text, RegKey& top) {
  LineReporter report;
  RegKey* cur = nullptr;
  bool inSection = false;  // a section header was seen (cur is null when it was refused)
  bool first = true;
  QString joined;  // a value continued over several lines ends each but the last with a backslash
  qsizetype pos = 0;
  while (pos <= text.size()) {
    qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
    if (end < 0) end = text.size();
    QStringView line = QStringView(text).mid(pos, end - pos);
    pos = end + 1;
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const bool wasFirst = first;
    // Blank lines may precede the title line, but a comment line uses up the first place, and a
    // title after it is reported like any unknown line.
    if (!line.isEmpty()) first = false;
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    if (wasFirst &&
        (line == QLatin1String("Windows Registry Editor Version 5.00") || line == QLatin1String("REGEDIT4")))
      continue;
    if (line.startsWith(QLatin1Char('['))) {
      inSection = true;
      cur = nullptr;
      const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
      QStringList names;
      // The closing bracket must end the line; searching from the right lets key names contain
      // brackets. The limit is one above kMaxKeyDepth because the root key's name is counted too:
      // 513 names pass, 514 do not.
      if (close > 1 && close == line.size() - 1 && SplitPath(line.mid(1, close - 1), names, kMaxKeyDepth + 1))
        cur = Ensure(top, names);  // the root key's name and the path below it
      if (!cur) {
        const bool tooDeep = close > 1 && line.mid(1, close - 1).count(QLatin1Char('\\')) > kMaxKeyDepth;
        report.Report(tooDeep ? "key deeper than the store allows, section ignored" : "section ignored", line);
      }
      continue;
    }
    if (line.endsWith(QLatin1Char('\\')) && line.contains(QLatin1String("=hex"), Qt::CaseInsensitive)) {
      // A long binary value wrapped by an export tool: join it with the lines that follow.
      joined = line.chopped(1).toString();
      while (pos <= text.size()) {
        qsizetype e = text.indexOf(QLatin1Char('\n'), pos);
        if (e < 0) e = text.size();
        QStringView next = QStringView(text).mid(pos, e - pos);
        pos = e + 1;
        if (next.endsWith(QLatin1Char('\r'))) next.chop(1);
        // Continuation lines are indented in exports, and the blanks must go for the digits to
        // line up: "hex:00,\" followed by "  01" becomes "hex:00,01".
        next = next.trimmed();
        if (!next.endsWith(QLatin1Char('\\'))) {
          joined += next;
          break;
        }
        joined += next.chopped(1);
      }
      // line now views joined, which is declared outside the loop so that the text stays alive
      // while the value is parsed.
      line = joined;
    }
    RegValue v;
    if (!inSection) {
      report.Report("line before the first section ignored", line);
      continue;
    }
    if (!cur) {
      report.Report("line of an ignored section ignored", line);
      continue;
    }
    if (!ParseValueLine(line, v)) {
      report.Report("line ignored", line);
      continue;
    }
    // When a name occurs twice in a key, the later line wins and takes the earlier value's place
    // in the order.
    if (RegValue* old = cur->FindValue(v.name))
      *old = std::move(v);
    else
      cur->AddValue(std::move(v));
  }
  return report.Count();
}

}  // namespace vx::reg
