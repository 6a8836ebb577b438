#pragma once
// The settings store's tree of keys and values and its file format (a registry export): what
// the store of the process (uRegistryStore) keeps in memory and reads from and writes to its
// file. Internal to the settings store; the program uses TRegistry (uRegistry.h).
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/uRegistry.h"

namespace vx::reg {

struct RegValue {
  QString name;
  TRegDataType type = TRegDataType::rdUnknown;
  std::uint32_t dword = 0;
  QString str;
  QByteArray bin;
};

// Names are matched folding ASCII letters only, as the store's convention says; the indexes of a
// key hold the folded names, so that a lookup costs the same however many names a key holds.
QString Folded(QStringView s);

bool SameName(const QString& a, const QString& b);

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

inline RegKey* FindSub(RegKey* k, const QString& name) { return k ? k->FindSub(name) : nullptr; }
inline RegValue* FindValue(RegKey* k, const QString& name) { return k ? k->FindValue(name) : nullptr; }

QString RootName(TRootKey r);

// A key name: not empty, no control characters. Backslashes separate names.
bool ValidKeyName(QStringView s);

// Splits "a\b\c" into names; false when a name is not acceptable or there are more than
// maxNames of them (a path below a root key holds at most kMaxKeyDepth).
bool SplitPath(QStringView path, QStringList& out, qsizetype maxNames = kMaxKeyDepth);

// Finds or creates the key of a full path (root name first) in the tree.
RegKey* Ensure(RegKey& top, const QStringList& names);

// Writes the sections of a root key and all keys below it, depth first in the order of creation.
// A key is written when it has values or no subkeys (an empty key must still exist after a
// read). Walks the tree with a stack of its own and keeps one path that grows and shrinks, so
// memory and stack stay flat whatever the depth.
void Serialize(const RegKey& root, QByteArray& out);

// The text of a store file: UTF-16LE after its byte-order mark, else UTF-8 (a UTF-8 byte-order
// mark is dropped).
QString DecodeStoreText(const QByteArray& bytes);

// Parses the text into top. Returns how many lines were not understood and so are left out of
// the tree: lines of an unknown form, sections whose key name is not acceptable (also keys
// deeper than kMaxKeyDepth) with the values below them, and anything but comments before the
// first section. The first line may be the title line of a registry export. Runs in time and
// memory linear in the text: lines are views into it, values and keys are found by their index.
int Parse(const QString& text, RegKey& top);

}  // namespace vx::reg
