#pragma once
// The one store of the process behind every TRegistry object: the tree of the settings file in
// memory, read again when another process replaced the file, and written back in one atomic
// step when the last open group of writes ends. Internal to the settings store.
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/uAtomicFile.h"
#include "platform/uRegistryFormat.h"

namespace vx::reg {

struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtimeNs = 0;
  bool operator==(const FileId&) const = default;
};

FileId StatFile(const QString& path);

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
    partlyRead_ = false;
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
          if (keepCopy_) partlyRead_ = true;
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
 public:
  // A file with lines the store did not understand was read in this process (it stays set).
  bool partlyRead_ = false;

 private:
  bool keepCopy_ = false;  // the file has lines the store does not understand
};

// The store of the process.
Store& TheStore();

using Guard = std::lock_guard<std::recursive_mutex>;

// The names of a path below a root key, the root key's name first; empty when the path is not
// acceptable.
QStringList FullNames(TRootKey root, const QString& path);

}  // namespace vx::reg
