/*
 * Offers registry-style keys and values over one store shared by all TRegistry objects. A method
 * locks the store, turns the key text into a list of names and walks the tree with it; methods
 * that change something mark the store dirty and join a group. The file is written when the last
 * open group ends, through CloseKey or at once if no key is open, or earlier by Flush. Locks nest,
 * as when CreateKey reaches EndGroup, so the mutex must be recursive.
 */
#include "platform/uRegistry.h"

#include <QtEndian>

#include <cstring>
#include <memory>

#include "platform/uRegistryStore.h"

namespace vx {

using namespace reg;

QString RegistryFilePath() {
  Store& s = TheStore();
  Guard g(s.mutex);
  return s.Path();
}

QString RegistryPartlyReadCopy() {
  Store& s = TheStore();
  Guard g(s.mutex);
  s.Sync();
  return s.partlyRead_ ? s.Path() + QLatin1String(kRegistryUnreadSuffix) : QString();
}

void SetRegistryFile(const QString& path) {
  Store& s = TheStore();
  Guard g(s.mutex);
  s.SetPath(path);
}

// ---------------------------------------------------------------------------------------------
// TRegistry

TRegistry::TRegistry() = default;

// Closing ends the group, so destroying the object can write pending changes to the file.
TRegistry::~TRegistry() { CloseKey(); }

// The open path is relative to the old root, so the key is closed before the root changes; pending
// changes may be saved here.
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
  // With Soft\A open, "B" gives Soft\A\B, an empty key gives Soft\A itself, and "\B" starts again
  // from the root and gives B.
  if (!absolute && open_ && !current_.isEmpty()) return k.isEmpty() ? current_ : current_ + QLatin1Char('\\') + k;
  return k.isEmpty() ? QStringLiteral("") : k;
}

// Counts an object once, however many changes it makes. It takes no lock itself: callers must hold
// the store's mutex, as the count is shared.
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
  // If two objects have changes pending, the first to close lowers the count from 2 to 1 and
  // writes nothing; the second reaches 0 and saves the changes of both. The outcome is recorded in
  // the object that closed last.
  if (s.openGroups == 0 && s.dirty) lastWriteFailed_ = !s.Save();
}

// While a key is open the change stays pending, so a series of changes costs one write. The result
// then tells how this object's latest save went, not whether this change has reached the file.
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

// Without a leading backslash, the key is looked up below the one already open. Switching keys
// this way does not end the group, so earlier changes remain pending.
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
  // Set only after every check has passed: a failed open leaves the previous key open with its
  // access mode.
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
  // An existing key counts as success and causes no write.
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
  // The list begins with the root's name, so fewer than two names would leave no parent to erase
  // from; a root itself cannot be deleted.
  if (!KeyNames(key, path, names) || path.isEmpty() || names.size() < 2) return false;
  const QString last = names.takeLast();
  RegKey* parent = s.Find(names);
  if (!parent || !parent->FindSub(last)) return false;
  BeginGroup();
  parent->EraseSub(last);
  s.dirty = true;
  return EndIfNoKey();
}

// Copies the whole subtree under the new name and then, if asked, removes the old one. The source
// must exist and the destination must not, so nothing is merged or overwritten.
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
    // The destination lies inside when its first names equal all of the source's. Moving A\B to
    // A\B\C is refused, while A\BC passes because the second name differs.
    bool inside = true;
    for (qsizetype i = 0; i < src.size(); ++i) inside = inside && SameName(src[i], dst[i]);
    if (inside) return false;
  }
  // The copy must not reach deeper than any key may lie (the root name is not counted).
  if (dst.size() - 1 + source->Height() > kMaxKeyDepth) return false;
  BeginGroup();
  // The last name of the destination becomes the copy's own; the names before it are the parent
  // that Ensure has to provide.
  std::unique_ptr<RegKey> copy = source->Clone(dst.last());
  dst.removeLast();
  Ensure(s.top, dst)->AddSub(std::move(copy));
  s.dirty = true;
  // The original goes only after the copy is in the tree. Its parent is looked up afresh by name.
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
  // The open key is kept as a path and not as a pointer, so each call finds it anew. If another
  // object has deleted it meanwhile, the lookup yields nullptr and the answer is false.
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

// Returns -1 for a missing value, which keeps it distinct from an empty binary value of size 0.
int TRegistry::GetDataSize(const QString& name) {
  Guard g(TheStore().mutex);
  const RegValue* v = ValueOf(root_, open_, current_, name);
  if (!v) return -1;
  switch (v->type) {
    case TRegDataType::rdInteger: return 4;
    // Bytes of UTF-16 text with its terminator: "abc" gives (3 + 1) * 2 = 8.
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
  // A new name that SameName treats as equal to the old one would find this very value, so the
  // clash test is left out for it.
  if (!SameName(oldName, newName) && FindValue(k, newName)) return false;
  BeginGroup();
  k->RenameValue(*v, newName);
  s.dirty = true;
  return true;
}

namespace {
// Finds or adds the value and lets fill set its type and data. The caller must hold the lock and
// have checked that a key is open for writing.
template <class Fill>
bool PutValue(TRootKey root, const QString& current, const QString& name, Fill fill) {
  Store& s = TheStore();
  // Control characters other than tab are refused in a name, before anything in the tree is
  // touched.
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
  // All three data fields are emptied first, so a value that changes its type keeps nothing of its
  // former content.
  v->str.clear();
  v->bin.clear();
  v->dword = 0;
  fill(*v);
  s.dirty = true;
  return true;
}
}  // namespace

// Forms the whole body of a write method, return included. A comma outside parentheses in the
// lambda would split the macro's argument. True means that the value is in the tree; the file
// follows when the group ends or on Flush.
#define VX_PUT(FILL)                     \
  Store& s = TheStore();                 \
  Guard g(s.mutex);                      \
  if (!open_ || readOnly_) return false; \
  BeginGroup();                          \
  return PutValue(root_, current_, name, FILL)

bool TRegistry::WriteInteger(const QString& name, std::int32_t value) {
  VX_PUT([value](RegValue& v) {
    v.type = TRegDataType::rdInteger;
    // Negative numbers keep their bits: -1 is held as 0xFFFFFFFF and ReadInteger casts it back.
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
  // A null buffer is accepted with size 0 and writes an empty value.
  if (size < 0 || (size > 0 && !buffer)) return false;
  return WriteBinaryData(name, QByteArray(static_cast<const char*>(buffer), size));
}

// Stored as eight binary bytes, lowest first on any machine, so GetDataType reports rdBinary and
// dates share this form.
bool TRegistry::WriteFloat(const QString& name, double value) {
  char bytes[8];
  qToLittleEndian(value, bytes);
  return WriteBinaryData(name, QByteArray(bytes, 8));
}

bool TRegistry::WriteDateTime(const QString& name, TDateTime value) { return WriteFloat(name, value); }

#undef VX_PUT

namespace {
// Leaves out untouched on failure; callers may use their variable only after a true result.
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
  // Exactly eight bytes are required, which keeps the decoding below within the data.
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

// The readers with a default return it both for a missing value and for one of another type; they
// do not throw as the number readers without a default do.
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

// A missing value gives a null string, and only one of another type throws. ReadInteger and
// ReadFloat throw in both cases.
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

// Does not throw: a missing value, another type and a stored empty value all give an empty array.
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
  // Copies all or nothing. A 16-byte value read into 8 bytes returns 16 and leaves the buffer
  // alone, so the caller must compare the result with size.
  if (n <= size && n > 0 && buffer) std::memcpy(buffer, v->bin.constData(), static_cast<std::size_t>(n));
  return n;
}

bool TRegistry::Flush() {
  Store& s = TheStore();
  Guard g(s.mutex);
  if (!s.dirty) return true;
  // Another object's group may be halfway through its changes, so nothing is written then. This
  // object's own group does not stand in the way: alone, 1 > 1 is false and the save goes ahead;
  // with a second group, 2 > 1 returns false.
  if (s.openGroups > (groupOpen_ ? 1 : 0)) return false;
  lastWriteFailed_ = !s.Save();
  return !lastWriteFailed_;
}

}  // namespace vx
