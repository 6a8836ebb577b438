#include "platform/uRegistry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace vx {
namespace {

// How much of a line the store does not understand is logged, and how many such lines.
constexpr qsizetype kLoggedLineLength = 160;
constexpr int kLoggedLines = 20;

// ---------------------------------------------------------------------------------------------
// The tree

struct RegValue {
  QString name;
  TRegDataType type = TRegDataType::rdUnknown;
  std::uint32_t dword = 0;
  QString str;
  QByteArray bin;
};

// Names are matched folding ASCII letters only, as the store's convention says; the indexes of a
// key hold the folded names, so that a lookup costs the same however many names a key holds.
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

// One key: its values and subkeys in the order of their creation, each list indexed by folded
// name. A key never lies deeper than kMaxKeyDepth below its root, so the recursive destruction
// and copy of a subtree stay shallow.
struct RegKey {
  QString name;
  std::vector<RegValue> values;
  std::vector<std::unique_ptr<RegKey>> subs;

  RegValue* FindValue(const QString& n) {
    const auto it = valueAt_.constFind(Folded(n));
    return it == valueAt_.cend() ? nullptr : &values[*it];
  }
  RegKey* FindSub(const QString& n) {
    const auto it = subAt_.constFind(Folded(n));
    return it == subAt_.cend() ? nullptr : subs[*it].get();
  }
  // Adds a value of a name the key does not hold yet.
  RegValue& AddValue(RegValue v) {
    valueAt_.insert(Folded(v.name), values.size());
    values.push_back(std::move(v));
    return values.back();
  }
  // Adds a subkey of a name the key does not hold yet.
  RegKey* AddSub(std::unique_ptr<RegKey> k) {
    subAt_.insert(Folded(k->name), subs.size());
    subs.push_back(std::move(k));
    return subs.back().get();
  }
  bool EraseValue(const QString& n) {
    const auto it = valueAt_.constFind(Folded(n));
    if (it == valueAt_.cend()) return false;
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(*it));
    Reindex();
    return true;
  }
  bool EraseSub(const QString& n) {
    const auto it = subAt_.constFind(Folded(n));
    if (it == subAt_.cend()) return false;
    subs.erase(subs.begin() + static_cast<std::ptrdiff_t>(*it));
    Reindex();
    return true;
  }
  void RenameValue(RegValue& v, const QString& newName) {
    const std::size_t at = valueAt_.take(Folded(v.name));
    v.name = newName;
    valueAt_.insert(Folded(newName), at);
  }
  std::unique_ptr<RegKey> Clone(const QString& newName) const {
    auto k = std::make_unique<RegKey>();
    k->name = newName;
    k->values = values;
    k->valueAt_ = valueAt_;
    for (const auto& s : subs) k->AddSub(s->Clone(s->name));
    return k;
  }
  // Levels of subkeys below this key (0 without subkeys), counted without recursion.
  int Height() const {
    int height = 0;
    std::vector<std::pair<const RegKey*, int>> todo{{this, 0}};
    while (!todo.empty()) {
      const auto [k, level] = todo.back();
      todo.pop_back();
      height = std::max(height, level);
      for (const auto& s : k->subs) todo.emplace_back(s.get(), level + 1);
    }
    return height;
  }

 private:
  void Reindex() {
    valueAt_.clear();
    subAt_.clear();
    for (std::size_t i = 0; i < values.size(); ++i) valueAt_.insert(Folded(values[i].name), i);
    for (std::size_t i = 0; i < subs.size(); ++i) subAt_.insert(Folded(subs[i]->name), i);
  }
  QHash<QString, std::size_t> valueAt_;
  QHash<QString, std::size_t> subAt_;
};

RegKey* FindSub(RegKey* k, const QString& name) { return k ? k->FindSub(name) : nullptr; }
RegValue* FindValue(RegKey* k, const QString& name) { return k ? k->FindValue(name) : nullptr; }

QString RootName(TRootKey r) {
  return r == TRootKey::HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                           : QStringLiteral("HKEY_CURRENT_USER");
}

// A key name: not empty, no control characters. Backslashes separate names.
bool ValidKeyName(QStringView s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return true;
}

// Splits "a\b\c" into names; false when a name is not acceptable or there are more than
// maxNames of them (a path below a root key holds at most kMaxKeyDepth).
bool SplitPath(QStringView path, QStringList& out, qsizetype maxNames = kMaxKeyDepth) {
  out.clear();
  if (path.isEmpty()) return true;
  for (const QStringView p : path.split(QLatin1Char('\\'))) {
    if (!ValidKeyName(p) || out.size() >= maxNames) return false;
    out << p.toString();
  }
  return true;
}

// Finds or creates the key of a full path (root name first) in the tree.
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

// ---------------------------------------------------------------------------------------------
// The file format. Written as UTF-8; read as UTF-8 or, with its byte-order mark, as UTF-16LE
// (the form a registry export takes).

void AppendUtf8(QByteArray& out, QStringView s) { out += s.toUtf8(); }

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
      for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(v.dword >> shift) & 0xF];
      break;
    case TRegDataType::rdString:
      AppendQuoted(out, v.str);
      break;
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

// Writes the sections of a root key and all keys below it, depth first in the order of creation.
// A key is written when it has values or no subkeys (an empty key must still exist after a
// read). Walks the tree with a stack of its own and keeps one path that grows and shrinks, so
// memory and stack stay flat whatever the depth.
void Serialize(const RegKey& root, QByteArray& out) {
  struct Level {
    const RegKey* key;
    std::size_t next;   // index of the next subkey to visit
    qsizetype pathLen;  // length of path up to and including this key's name
  };
  QByteArray path = root.name.toUtf8();
  std::vector<Level> stack;
  auto enter = [&](const RegKey& k) {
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
    path.truncate(top.pathLen);
    path += '\\';
    path += sub.name.toUtf8();
    enter(sub);
  }
}

// Decodes hex bytes "00,ff,..." into out, in place and in linear memory.
bool ParseHex(QStringView digits, QByteArray& out) {
  out.clear();
  if (digits.isEmpty()) return true;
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

// The text of a store file: UTF-16LE after its byte-order mark, else UTF-8 (a UTF-8 byte-order
// mark is dropped).
QString DecodeStoreText(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xFE"))
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  return QString::fromUtf8(bytes);
}

// Parses the text into top. Returns how many lines were not understood and so are left out of
// the tree: lines of an unknown form, sections whose key name is not acceptable (also keys
// deeper than kMaxKeyDepth) with the values below them, and anything but comments before the
// first section. The first line may be the title line of a registry export. Runs in time and
// memory linear in the text: lines are views into it, values and keys are found by their index.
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
    if (!line.isEmpty()) first = false;
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    if (wasFirst && (line == QLatin1String("Windows Registry Editor Version 5.00") || line == QLatin1String("REGEDIT4")))
      continue;
    if (line.startsWith(QLatin1Char('['))) {
      inSection = true;
      cur = nullptr;
      const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
      QStringList names;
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
        next = next.trimmed();
        if (!next.endsWith(QLatin1Char('\\'))) {
          joined += next;
          break;
        }
        joined += next.chopped(1);
      }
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
    if (RegValue* old = cur->FindValue(v.name))
      *old = std::move(v);
    else
      cur->AddValue(std::move(v));
  }
  return report.Count();
}

struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtimeNs = 0;
  bool operator==(const FileId&) const = default;
};

FileId StatFile(const QString& path) {
  FileId id;
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  }
  return id;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Replaces the file in one step: a reader (or a crash) sees the old or the new content, never a
// mixture. The temporary file is synced before the rename and the folder after it, so the new
// content is on the disk when this returns true.
bool AtomicWriteFile(const QString& path, const QByteArray& data) {
  const QFileInfo fi(path);
  const QString dir = fi.absolutePath();
  if (!QDir().mkpath(dir)) return false;
  QByteArray tmpl = QFile::encodeName(dir + QLatin1String("/.") + fi.fileName() + QLatin1String(".XXXXXX"));
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data.constData(), static_cast<std::size_t>(data.size())) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmpl.constData(), QFile::encodeName(fi.absoluteFilePath()).constData()) == 0;
  if (!ok) {
    ::unlink(tmpl.constData());
    return false;
  }
  const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

// Temporary files of writers that were killed before their rename. Only old ones are removed,
// so that a write of another process that is under way is never disturbed.
void RemoveStaleTemporaries(const QString& path) {
  const QFileInfo fi(path);
  QDir dir(fi.absolutePath());
  const QStringList names = dir.entryList({QLatin1Char('.') + fi.fileName() + QLatin1String(".??????")},
                                          QDir::Files | QDir::Hidden);
  const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-60);
  for (const QString& n : names)
    if (QFileInfo(dir.filePath(n)).lastModified().toUTC() < limit) dir.remove(n);
}

// ---------------------------------------------------------------------------------------------
// The one store of the process

class Store {
 public:
  std::recursive_mutex mutex;
  RegKey top;  // its subkeys are the root keys
  bool loaded = false;
  bool dirty = false;
  int openGroups = 0;

  QString Path() {
    if (path_.isEmpty()) {
      const QByteArray env = qgetenv("VEXLO_REGISTRY_FILE");
      if (!env.isEmpty())
        path_ = QFile::decodeName(env);
      else
        path_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QLatin1String("/Ravo Soft/Vexlo2026.reg");
    }
    return path_;
  }

  void SetPath(const QString& p) {
    path_ = p;
    top = RegKey();
    loaded = false;
    dirty = false;
    unreadable_ = false;
    keepCopy_ = false;
  }

  // Reads the file when it has not been read yet, or when another process replaced it and this
  // process has nothing unsaved.
  void Sync() {
    const QString p = Path();
    if (loaded && (dirty || openGroups > 0)) return;
    const FileId id = StatFile(p);
    if (loaded && id == fileId_) return;
    if (!loaded) RemoveStaleTemporaries(p);
    top = RegKey();
    unreadable_ = false;
    keepCopy_ = false;
    if (id.exists) {
      // A file that cannot be read, or whose lines are not all understood, must not be replaced
      // by what little was understood: the first is never written over, the second is kept
      // beside the new file before it is replaced.
      QFile f(p);
      if (!f.open(QIODevice::ReadOnly)) {
        unreadable_ = true;
      } else {
        QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError) {
          unreadable_ = true;
        } else {
          const QString text = DecodeStoreText(bytes);
          bytes = QByteArray();
          keepCopy_ = Parse(text, top) > 0;
        }
      }
      if (unreadable_) {
        qWarning("Settings store: cannot read %s: %s", qPrintable(p), qPrintable(f.errorString()));
        top = RegKey();
      }
    }
    // The root keys always exist, as in the registry.
    for (const TRootKey r : {TRootKey::HKEY_CURRENT_USER, TRootKey::HKEY_LOCAL_MACHINE}) Ensure(top, {RootName(r)});
    fileId_ = id;
    loaded = true;
  }

  bool Save() {
    QByteArray text = "; Vexlo 2026 settings\n\n";
    for (const auto& r : top.subs) {
      if (r->values.empty() && r->subs.empty()) continue;
      Serialize(*r, text);
    }
    const QString p = Path();
    if (unreadable_) {
      qWarning("Settings store: %s could not be read and is not written over", qPrintable(p));
      return false;
    }
    if (keepCopy_) {
      const QString copy = p + QLatin1String(kRegistryUnreadSuffix);
      QFile::remove(copy);
      if (!QFile::copy(p, copy)) {
        qWarning("Settings store: cannot keep %s before writing over it", qPrintable(copy));
        return false;
      }
      keepCopy_ = false;
    }
    if (!AtomicWriteFile(p, text)) {
      qWarning("Settings store: cannot write %s: %s", qPrintable(p), std::strerror(errno));
      return false;
    }
    fileId_ = StatFile(p);
    dirty = false;
    return true;
  }

  RegKey* Find(const QStringList& names) {
    RegKey* k = &top;
    for (const QString& n : names) {
      k = FindSub(k, n);
      if (!k) return nullptr;
    }
    return k;
  }

 private:
  QString path_;
  FileId fileId_;
  bool unreadable_ = false;  // the file exists but could not be read
  bool keepCopy_ = false;    // the file has lines the store does not understand
};

Store& TheStore() {
  static Store s;
  return s;
}

using Guard = std::lock_guard<std::recursive_mutex>;

QStringList FullNames(TRootKey root, const QString& path) {
  QStringList names;
  if (!SplitPath(path, names)) return {};
  names.prepend(RootName(root));
  return names;
}

}  // namespace

QString RegistryFilePath() {
  Store& s = TheStore();
  Guard g(s.mutex);
  return s.Path();
}

void SetRegistryFile(const QString& path) {
  Store& s = TheStore();
  Guard g(s.mutex);
  s.SetPath(path);
}

// ---------------------------------------------------------------------------------------------
// TRegistry

TRegistry::TRegistry() = default;

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(TRootKey root) {
  CloseKey();
  root_ = root;
}

// The path below the root that key names, or a null string when it is not acceptable.
QString TRegistry::Resolve(const QString& key) const {
  QString k = key;
  bool absolute = false;
  if (k.startsWith(QLatin1Char('\\'))) {
    absolute = true;
    k.remove(0, 1);
  }
  while (k.endsWith(QLatin1Char('\\'))) k.chop(1);
  QStringList names;
  if (!SplitPath(k, names)) return QString();
  if (!absolute && open_ && !current_.isEmpty())
    return k.isEmpty() ? current_ : current_ + QLatin1Char('\\') + k;
  return k.isEmpty() ? QStringLiteral("") : k;
}

void TRegistry::BeginGroup() {
  if (groupOpen_) return;
  groupOpen_ = true;
  ++TheStore().openGroups;
}

void TRegistry::EndGroup() {
  if (!groupOpen_) return;
  Store& s = TheStore();
  Guard g(s.mutex);
  groupOpen_ = false;
  --s.openGroups;
  if (s.openGroups == 0 && s.dirty) lastWriteFailed_ = !s.Save();
}

bool TRegistry::EndIfNoKey() {
  if (!open_) EndGroup();
  return !lastWriteFailed_;
}

bool TRegistry::KeyNames(const QString& key, QString& path, QStringList& names) const {
  path = Resolve(key);
  if (path.isNull()) return false;
  names = FullNames(root_, path);
  return !names.isEmpty();
}

bool TRegistry::Open(const QString& key, bool canCreate, bool readOnly) {
  Store& s = TheStore();
  Guard g(s.mutex);
  s.Sync();
  QString path;
  QStringList names;
  if (!KeyNames(key, path, names)) return false;
  if (!s.Find(names)) {
    if (!canCreate) return false;
    BeginGroup();
    Ensure(s.top, names);
    s.dirty = true;
  }
  current_ = path;
  open_ = true;
  readOnly_ = readOnly;
  return true;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) { return Open(key, canCreate, false); }

bool TRegistry::OpenKeyReadOnly(const QString& key) { return Open(key, false, true); }

void TRegistry::CloseKey() {
  EndGroup();
  open_ = false;
  readOnly_ = false;
  current_.clear();
}

bool TRegistry::KeyExists(const QString& key) {
  Store& s = TheStore();
  Guard g(s.mutex);
  s.Sync();
  QString path;
  QStringList names;
  return KeyNames(key, path, names) && s.Find(names) != nullptr;
}

bool TRegistry::CreateKey(const QString& key) {
  Store& s = TheStore();
  Guard g(s.mutex);
  s.Sync();
  QString path;
  QStringList names;
  if (!KeyNames(key, path, names) || path.isEmpty()) return false;
  if (s.Find(names)) return true;
  BeginGroup();
  Ensure(s.top, names);
  s.dirty = true;
  return EndIfNoKey();
}

bool TRegistry::DeleteKey(const QString& key) {
  Store& s = TheStore();
  Guard g(s.mutex);
  s.Sync();
  QString path;
  QStringList names;
  if (!KeyNames(key, path, names) || path.isEmpty() || names.size() < 2) return false;
  const QString last = names.takeLast();
  RegKey* parent = s.Find(names);
  if (!parent || !parent->FindSub(last)) return false;
  BeginGroup();
  parent->EraseSub(last);
  s.dirty = true;
  return EndIfNoKey();
}

bool TRegistry::MoveKey(const QString& oldKey, const QString& newKey, bool deleteOld) {
  Store& s = TheStore();
  Guard g(s.mutex);
  s.Sync();
  const QString from = Resolve(oldKey), to = Resolve(newKey);
  if (from.isNull() || to.isNull() || from.isEmpty() || to.isEmpty()) return false;
  const QStringList src = FullNames(root_, from);
  QStringList dst = FullNames(root_, to);
  if (src.isEmpty() || dst.isEmpty()) return false;
  RegKey* source = s.Find(src);
  if (!source || s.Find(dst)) return false;
  // The destination must not lie inside the source.
  if (dst.size() >= src.size()) {
    bool inside = true;
    for (qsizetype i = 0; i < src.size(); ++i) inside = inside && SameName(src[i], dst[i]);
    if (inside) return false;
  }
  // The copy must not reach deeper than any key may lie (the root name is not counted).
  if (dst.size() - 1 + source->Height() > kMaxKeyDepth) return false;
  BeginGroup();
  std::unique_ptr<RegKey> copy = source->Clone(dst.last());
  dst.removeLast();
  Ensure(s.top, dst)->AddSub(std::move(copy));
  s.dirty = true;
  if (deleteOld) {
    QStringList sp = src;
    const QString last = sp.takeLast();
    s.Find(sp)->EraseSub(last);
  }
  return EndIfNoKey();
}

bool TRegistry::HasSubKeys() {
  Store& s = TheStore();
  Guard g(s.mutex);
  if (!open_) return false;
  RegKey* k = s.Find(FullNames(root_, current_));
  return k && !k->subs.empty();
}

QStringList TRegistry::GetKeyNames() {
  Store& s = TheStore();
  Guard g(s.mutex);
  QStringList out;
  if (!open_) return out;
  if (RegKey* k = s.Find(FullNames(root_, current_)))
    for (const auto& sub : k->subs) out << sub->name;
  return out;
}

QStringList TRegistry::GetValueNames() {
  Store& s = TheStore();
  Guard g(s.mutex);
  QStringList out;
  if (!open_) return out;
  if (RegKey* k = s.Find(FullNames(root_, current_)))
    for (const auto& v : k->values) out << v.name;
  return out;
}

namespace {
// The value of the open key of reg, or nullptr. The caller holds the store's lock.
RegValue* ValueOf(TRootKey root, bool open, const QString& current, const QString& name) {
  if (!open) return nullptr;
  return FindValue(TheStore().Find(FullNames(root, current)), name);
}
}  // namespace

bool TRegistry::ValueExists(const QString& name) {
  Guard g(TheStore().mutex);
  return ValueOf(root_, open_, current_, name) != nullptr;
}

TRegDataType TRegistry::GetDataType(const QString& name) {
  Guard g(TheStore().mutex);
  const RegValue* v = ValueOf(root_, open_, current_, name);
  return v ? v->type : TRegDataType::rdUnknown;
}

int TRegistry::GetDataSize(const QString& name) {
  Guard g(TheStore().mutex);
  const RegValue* v = ValueOf(root_, open_, current_, name);
  if (!v) return -1;
  switch (v->type) {
    case TRegDataType::rdInteger: return 4;
    case TRegDataType::rdString: return static_cast<int>((v->str.size() + 1) * 2);
    default: return static_cast<int>(v->bin.size());
  }
}

bool TRegistry::DeleteValue(const QString& name) {
  Store& s = TheStore();
  Guard g(s.mutex);
  if (!open_ || readOnly_) return false;
  RegKey* k = s.Find(FullNames(root_, current_));
  if (!k || !k->FindValue(name)) return false;
  BeginGroup();
  k->EraseValue(name);
  s.dirty = true;
  return true;
}

bool TRegistry::RenameValue(const QString& oldName, const QString& newName) {
  Store& s = TheStore();
  Guard g(s.mutex);
  if (!open_ || readOnly_) return false;
  RegKey* k = s.Find(FullNames(root_, current_));
  RegValue* v = FindValue(k, oldName);
  if (!v) return false;
  if (!SameName(oldName, newName) && FindValue(k, newName)) return false;
  BeginGroup();
  k->RenameValue(*v, newName);
  s.dirty = true;
  return true;
}

namespace {
template <class Fill>
bool PutValue(TRootKey root, const QString& current, const QString& name, Fill fill) {
  Store& s = TheStore();
  for (QChar c : name)
    if (c.unicode() < 0x20 && c != QLatin1Char('\t')) return false;
  RegKey* k = s.Find(FullNames(root, current));
  if (!k) return false;
  RegValue* v = FindValue(k, name);
  if (!v) {
    RegValue fresh;
    fresh.name = name;
    v = &k->AddValue(std::move(fresh));
  }
  v->str.clear();
  v->bin.clear();
  v->dword = 0;
  fill(*v);
  s.dirty = true;
  return true;
}
}  // namespace

#define VX_PUT(FILL)                                                                          \
  Store& s = TheStore();                                                                      \
  Guard g(s.mutex);                                                                           \
  if (!open_ || readOnly_) return false;                                                      \
  BeginGroup();                                                                               \
  return PutValue(root_, current_, name, FILL)

bool TRegistry::WriteInteger(const QString& name, std::int32_t value) {
  VX_PUT([value](RegValue& v) {
    v.type = TRegDataType::rdInteger;
    v.dword = static_cast<std::uint32_t>(value);
  });
}

bool TRegistry::WriteBool(const QString& name, bool value) { return WriteInteger(name, value ? 1 : 0); }

bool TRegistry::WriteString(const QString& name, const QString& value) {
  VX_PUT([&value](RegValue& v) {
    v.type = TRegDataType::rdString;
    v.str = value;
  });
}

bool TRegistry::WriteBinaryData(const QString& name, const QByteArray& data) {
  VX_PUT([&data](RegValue& v) {
    v.type = TRegDataType::rdBinary;
    v.bin = data;
  });
}

bool TRegistry::WriteBinaryData(const QString& name, const void* buffer, int size) {
  if (size < 0 || (size > 0 && !buffer)) return false;
  return WriteBinaryData(name, QByteArray(static_cast<const char*>(buffer), size));
}

bool TRegistry::WriteFloat(const QString& name, double value) {
  char bytes[8];
  qToLittleEndian(value, bytes);
  return WriteBinaryData(name, QByteArray(bytes, 8));
}

bool TRegistry::WriteDateTime(const QString& name, TDateTime value) { return WriteFloat(name, value); }

#undef VX_PUT

namespace {
bool GetDword(TRootKey root, bool open, const QString& current, const QString& name, std::uint32_t& out) {
  Guard g(TheStore().mutex);
  const RegValue* v = ValueOf(root, open, current, name);
  if (!v || v->type != TRegDataType::rdInteger) return false;
  out = v->dword;
  return true;
}
bool GetDouble(TRootKey root, bool open, const QString& current, const QString& name, double& out) {
  Guard g(TheStore().mutex);
  const RegValue* v = ValueOf(root, open, current, name);
  if (!v || v->type != TRegDataType::rdBinary || v->bin.size() != 8) return false;
  out = qFromLittleEndian<double>(v->bin.constData());
  return true;
}
bool GetString(TRootKey root, bool open, const QString& current, const QString& name, QString& out) {
  Guard g(TheStore().mutex);
  const RegValue* v = ValueOf(root, open, current, name);
  if (!v || v->type != TRegDataType::rdString) return false;
  out = v->str;
  return true;
}
[[noreturn]] void Fail(const QString& name) {
  throw ERegistryException("Invalid data type for '" + name.toStdString() + "'");
}
}  // namespace

bool TRegistry::ReadBool(const QString& name, bool def) {
  std::uint32_t d;
  return GetDword(root_, open_, current_, name, d) ? d != 0 : def;
}

std::int32_t TRegistry::ReadInteger(const QString& name, std::int32_t def) {
  std::uint32_t d;
  return GetDword(root_, open_, current_, name, d) ? static_cast<std::int32_t>(d) : def;
}

QString TRegistry::ReadString(const QString& name, const QString& def) {
  QString out;
  return GetString(root_, open_, current_, name, out) ? out : def;
}

double TRegistry::ReadFloat(const QString& name, double def) {
  double d;
  return GetDouble(root_, open_, current_, name, d) ? d : def;
}

TDateTime TRegistry::ReadDateTime(const QString& name, TDateTime def) { return ReadFloat(name, def); }

bool TRegistry::ReadBool(const QString& name) { return ReadInteger(name) != 0; }

std::int32_t TRegistry::ReadInteger(const QString& name) {
  std::uint32_t d;
  if (!GetDword(root_, open_, current_, name, d)) Fail(name);
  return static_cast<std::int32_t>(d);
}

QString TRegistry::ReadString(const QString& name) {
  QString out;
  if (GetString(root_, open_, current_, name, out)) return out;
  if (ValueExists(name)) Fail(name);
  return QString();
}

double TRegistry::ReadFloat(const QString& name) {
  double d;
  if (!GetDouble(root_, open_, current_, name, d)) Fail(name);
  return d;
}

TDateTime TRegistry::ReadDateTime(const QString& name) { return ReadFloat(name); }

QByteArray TRegistry::ReadBinaryData(const QString& name) {
  Guard g(TheStore().mutex);
  const RegValue* v = ValueOf(root_, open_, current_, name);
  if (!v || v->type != TRegDataType::rdBinary) return QByteArray();
  return v->bin;
}

int TRegistry::ReadBinaryData(const QString& name, void* buffer, int size) {
  Guard g(TheStore().mutex);
  const RegValue* v = ValueOf(root_, open_, current_, name);
  if (!v || v->type != TRegDataType::rdBinary) return -1;
  const int n = static_cast<int>(v->bin.size());
  if (n <= size && n > 0 && buffer) std::memcpy(buffer, v->bin.constData(), static_cast<std::size_t>(n));
  return n;
}

bool TRegistry::Flush() {
  Store& s = TheStore();
  Guard g(s.mutex);
  if (!s.dirty) return true;
  if (s.openGroups > (groupOpen_ ? 1 : 0)) return false;
  lastWriteFailed_ = !s.Save();
  return !lastWriteFailed_;
}

}  // namespace vx
