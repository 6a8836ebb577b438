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

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace vx {
namespace {

// ---------------------------------------------------------------------------------------------
// The tree

struct RegValue {
  QString name;
  TRegDataType type = TRegDataType::rdUnknown;
  std::uint32_t dword = 0;
  QString str;
  QByteArray bin;
};

struct RegKey {
  QString name;
  std::vector<RegValue> values;
  std::vector<std::unique_ptr<RegKey>> subs;

  std::unique_ptr<RegKey> Clone(const QString& newName) const {
    auto k = std::make_unique<RegKey>();
    k->name = newName;
    k->values = values;
    for (const auto& s : subs) k->subs.push_back(s->Clone(s->name));
    return k;
  }
};

// Names are matched folding ASCII letters only, as the store's convention says.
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

RegKey* FindSub(RegKey* k, const QString& name) {
  for (auto& s : k->subs)
    if (SameName(s->name, name)) return s.get();
  return nullptr;
}

RegValue* FindValue(RegKey* k, const QString& name) {
  if (!k) return nullptr;
  for (auto& v : k->values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

QString RootName(TRootKey r) {
  return r == TRootKey::HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                           : QStringLiteral("HKEY_CURRENT_USER");
}

// A key name: not empty, no control characters. Backslashes separate names.
bool ValidKeyName(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return true;
}

// Splits "a\b\c" into names; false when a name is not acceptable.
bool SplitPath(const QString& path, QStringList& out) {
  out.clear();
  if (path.isEmpty()) return true;
  const QStringList parts = path.split(QLatin1Char('\\'));
  for (const QString& p : parts) {
    if (!ValidKeyName(p)) return false;
    out << p;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The file format

void AppendQuoted(QString& out, const QString& s) {
  out += QLatin1Char('"');
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    const char16_t u = c.unicode();
    // A surrogate pair passes as it is; a lone surrogate (which UTF-8 cannot carry) is escaped.
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
      out += c;
      out += s[++i];
      continue;
    }
    if (QChar::isSurrogate(u)) {
      out += QStringLiteral("\\u%1").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
      continue;
    }
    switch (u) {
      case u'\\': out += QLatin1String("\\\\"); break;
      case u'"': out += QLatin1String("\\\""); break;
      case u'\r': out += QLatin1String("\\r"); break;
      case u'\n': out += QLatin1String("\\n"); break;
      case u'\t': out += QLatin1String("\\t"); break;
      default:
        if (u < 0x20 || u == 0x7F)
          out += QStringLiteral("\\u%1").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
        else
          out += c;
    }
  }
  out += QLatin1Char('"');
}

// Reads a quoted string starting at pos (at the opening quote); pos ends after the closing quote.
bool ParseQuoted(const QString& line, qsizetype& pos, QString& out) {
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

void Serialize(const RegKey& k, const QString& path, QString& out) {
  if (!k.values.empty() || k.subs.empty()) {
    out += QLatin1Char('[') + path + QLatin1String("]\n");
    for (const RegValue& v : k.values) {
      if (v.name.isEmpty())
        out += QLatin1Char('@');
      else
        AppendQuoted(out, v.name);
      out += QLatin1Char('=');
      switch (v.type) {
        case TRegDataType::rdInteger:
          out += QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
          break;
        case TRegDataType::rdString:
          AppendQuoted(out, v.str);
          break;
        default: {
          out += QLatin1String("hex:");
          out += QString::fromLatin1(v.bin.toHex(','));
        }
      }
      out += QLatin1Char('\n');
    }
    out += QLatin1Char('\n');
  }
  for (const auto& s : k.subs) Serialize(*s, path + QLatin1Char('\\') + s->name, out);
}

// Finds or creates the key of a full path (root name first) in the tree.
RegKey* Ensure(RegKey& top, const QStringList& names) {
  RegKey* k = &top;
  for (const QString& n : names) {
    RegKey* s = FindSub(k, n);
    if (!s) {
      k->subs.push_back(std::make_unique<RegKey>());
      s = k->subs.back().get();
      s->name = n;
    }
    k = s;
  }
  return k;
}

bool ParseValueLine(const QString& line, RegValue& v) {
  qsizetype pos = 0;
  if (line.startsWith(QLatin1Char('@'))) {
    v.name.clear();
    pos = 1;
  } else if (!ParseQuoted(line, pos, v.name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != QLatin1Char('=')) return false;
  ++pos;
  const QString rest = line.mid(pos);
  if (rest.startsWith(QLatin1Char('"'))) {
    qsizetype p = pos;
    if (!ParseQuoted(line, p, v.str) || p != line.size()) return false;
    v.type = TRegDataType::rdString;
    return true;
  }
  if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
    const QString digits = rest.mid(6);
    bool ok = false;
    const uint d = digits.toUInt(&ok, 16);
    if (!ok || digits.size() != 8) return false;
    v.type = TRegDataType::rdInteger;
    v.dword = d;
    return true;
  }
  if (rest.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
    const QString bytes = rest.mid(4);
    v.bin.clear();
    if (!bytes.isEmpty()) {
      for (const QString& b : bytes.split(QLatin1Char(','))) {
        bool ok = false;
        const uint x = b.toUInt(&ok, 16);
        if (!ok || b.size() != 2) return false;
        v.bin.append(static_cast<char>(x));
      }
    }
    v.type = TRegDataType::rdBinary;
    return true;
  }
  return false;
}

// Returns how many lines were not understood and so are left out of the tree.
int Parse(const QByteArray& bytes, RegKey& top) {
  int ignored = 0;
  const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
  RegKey* cur = nullptr;
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      cur = nullptr;
      const qsizetype end = line.lastIndexOf(QLatin1Char(']'));
      QStringList names;
      if (end > 1 && SplitPath(line.mid(1, end - 1), names)) cur = Ensure(top, names);
      if (!cur) {
        qWarning("Settings store: section ignored: %s", qPrintable(line));
        ++ignored;
      }
      continue;
    }
    if (!cur) continue;
    RegValue v;
    if (!ParseValueLine(line, v)) {
      qWarning("Settings store: line ignored: %s", qPrintable(line));
      ++ignored;
      continue;
    }
    if (RegValue* old = FindValue(cur, v.name))
      *old = v;
    else
      cur->values.push_back(v);
  }
  return ignored;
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
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError) unreadable_ = true;
        else keepCopy_ = Parse(bytes, top) > 0;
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
    QString text = QStringLiteral("; Vexlo 2026 settings\n\n");
    for (const auto& r : top.subs) {
      if (r->values.empty() && r->subs.empty()) continue;
      Serialize(*r, r->name, text);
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
    if (!AtomicWriteFile(p, text.toUtf8())) {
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
  if (!parent) return false;
  for (auto it = parent->subs.begin(); it != parent->subs.end(); ++it) {
    if (SameName((*it)->name, last)) {
      BeginGroup();
      parent->subs.erase(it);
      s.dirty = true;
      return EndIfNoKey();
    }
  }
  return false;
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
  BeginGroup();
  std::unique_ptr<RegKey> copy = source->Clone(dst.last());
  const QString leaf = dst.takeLast();
  RegKey* parent = Ensure(s.top, dst);
  copy->name = leaf;
  parent->subs.push_back(std::move(copy));
  s.dirty = true;
  if (deleteOld) {
    QStringList sp = src;
    const QString last = sp.takeLast();
    RegKey* sparent = s.Find(sp);
    for (auto it = sparent->subs.begin(); it != sparent->subs.end(); ++it)
      if (SameName((*it)->name, last)) {
        sparent->subs.erase(it);
        break;
      }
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
  if (!k) return false;
  for (auto it = k->values.begin(); it != k->values.end(); ++it) {
    if (SameName(it->name, name)) {
      BeginGroup();
      k->values.erase(it);
      s.dirty = true;
      return true;
    }
  }
  return false;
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
  v->name = newName;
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
    k->values.push_back(RegValue{});
    v = &k->values.back();
    v->name = name;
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
