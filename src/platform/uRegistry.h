#pragma once
// The settings store: a registry-like tree of keys and typed values, kept in one text file laid
// out like a registry export:
//
//   [HKEY_CURRENT_USER\Software\Ravo Soft\Vexlo2026]
//   "IpPort"=dword:00000050
//   "tsHost"="pool.ntp.org"
//   "RLZ"=hex:00,00,00,00,00,00,f0,3f
//
// Keys are paths of names separated by backslashes; every key is one section, subkeys are further
// sections. Key and value names are matched without regard to (ASCII) case, while the spelling
// and order in which a writer first created them are kept. A key may exist without values.
// The file is written in UTF-8; a file in UTF-16LE with its byte-order mark (a registry export)
// is read as well, and so are its title line and its binary values wrapped over several lines.
// Reading and writing take time and memory in step with the size of the file.
//
// Values are 32-bit numbers (DWORD: integers and Booleans), strings, or binary data (doubles and
// date-times are 8 bytes, little-endian IEEE 754). A value of another type than the reader asks
// for reads as absent, so the reader's default stays.
//
// Writes are grouped: a TRegistry object collects its changes from the first change until
// CloseKey (or its destruction), and the file is then replaced in one atomic step (temporary file,
// fsync, rename, fsync of the folder). While several groups of one process are open at once, the
// file is written when the last of them closes, so a file on disk never holds half a group.
//
// The file is "<XDG config folder>/Ravo Soft/Vexlo2026.reg"; the environment variable
// VEXLO_REGISTRY_FILE names another file (tests). All objects of one process share one in-memory
// tree guarded by a lock, so TRegistry objects may be used on several threads at once (each object
// by one thread at a time). The file is read again when another process has replaced it and this
// process has no unsaved changes.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>

#include "platform/uDateTime.h"

namespace vx {

// The program's key and the previous major version's key, below HKEY_CURRENT_USER.
inline const QString kRegistryKey = QStringLiteral("Software\\Ravo Soft\\Vexlo2026");
inline const QString kOldRegistryKey = QStringLiteral("Software\\Ravo Soft\\Vexlo2023");
// A store file with lines the store does not understand is kept under its name plus this ending
// before the first write replaces it.
inline constexpr char kRegistryUnreadSuffix[] = ".unread";
// Keys lie at most this many levels below their root key, as in the registry. Deeper keys are
// refused: OpenKey and CreateKey fail, and a file's section of a deeper key is a line the store
// does not understand.
inline constexpr int kMaxKeyDepth = 512;

enum class TRootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

enum class TRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

// Raised by the strict readers (ReadInteger(name) ...) when a value is absent or has another
// type, as the framework's registry class does.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file that holds the store: VEXLO_REGISTRY_FILE when set, else the file in the XDG config
// folder.
QString RegistryFilePath();
// Points the store at another file (or back to the default with an empty name) and drops the
// in-memory tree; the next access reads the new file. Unsaved changes are lost. For tests and
// tools.
void SetRegistryFile(const QString& path);
// The copy (the store's file name plus kRegistryUnreadSuffix) of a store file with lines the
// store did not understand, when such a file was read in this process; else an empty string.
QString RegistryPartlyReadCopy();

class TRegistry {
 public:
  TRegistry();
  ~TRegistry();  // closes the key and so completes its group of writes
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  TRootKey RootKey() const { return root_; }
  void SetRootKey(TRootKey root);

  // Opens a key: a path starting with a backslash (or any path while no key is open) is taken
  // from the root, any other path relative to the open key. canCreate creates missing keys.
  // False when the key does not exist (and is not created) or the name is not acceptable.
  bool OpenKey(const QString& key, bool canCreate);
  bool OpenKeyReadOnly(const QString& key);
  // Closes the open key; ends the object's group of writes, which then reaches the disk.
  void CloseKey();
  // The path of the open key below the root, without a leading backslash; empty when none.
  QString CurrentPath() const { return current_; }
  bool HasOpenKey() const { return open_; }

  bool KeyExists(const QString& key);
  bool CreateKey(const QString& key);
  // Deletes a key with all its subkeys and values.
  bool DeleteKey(const QString& key);
  // Copies a key with its values and all subkeys to newKey, creating the keys above newKey as
  // needed; with deleteOld the source is removed afterwards. An existing newKey is never
  // replaced: false when the source is missing, newKey exists already, or newKey lies inside the
  // source.
  bool MoveKey(const QString& oldKey, const QString& newKey, bool deleteOld);
  bool CopyKey(const QString& oldKey, const QString& newKey) { return MoveKey(oldKey, newKey, false); }
  bool HasSubKeys();
  QStringList GetKeyNames();    // subkeys of the open key, in their order
  QStringList GetValueNames();  // values of the open key, in their order

  bool ValueExists(const QString& name);          // of any type
  TRegDataType GetDataType(const QString& name);  // rdUnknown when absent
  int GetDataSize(const QString& name);           // bytes as the registry counts them; -1 absent
  bool DeleteValue(const QString& name);
  // Renames a value (keeping its place); false when it is absent or the new name is taken.
  bool RenameValue(const QString& oldName, const QString& newName);

  // Writers. Without an open key nothing is written and they return false.
  bool WriteBool(const QString& name, bool value);  // DWORD 0 or 1
  bool WriteInteger(const QString& name, std::int32_t value);
  bool WriteString(const QString& name, const QString& value);
  bool WriteFloat(const QString& name, double value);  // 8 bytes binary
  bool WriteDateTime(const QString& name, TDateTime value);
  bool WriteBinaryData(const QString& name, const QByteArray& data);
  bool WriteBinaryData(const QString& name, const void* buffer, int size);

  // Readers with a default: the default when the value is absent or has another type (a binary
  // double of another length than 8 counts as another type).
  bool ReadBool(const QString& name, bool def);  // any non-zero DWORD is true
  std::int32_t ReadInteger(const QString& name, std::int32_t def);
  QString ReadString(const QString& name, const QString& def);
  double ReadFloat(const QString& name, double def);
  TDateTime ReadDateTime(const QString& name, TDateTime def);

  // Strict readers as in the framework: raise ERegistryException when the value is absent or
  // has another type. ReadString gives an empty string for an absent value, as the framework does.
  bool ReadBool(const QString& name);
  std::int32_t ReadInteger(const QString& name);
  QString ReadString(const QString& name);
  double ReadFloat(const QString& name);
  TDateTime ReadDateTime(const QString& name);

  // Binary data of any binary value; an empty array when absent or of another type.
  QByteArray ReadBinaryData(const QString& name);
  // Copies at most size bytes into buffer; returns the number of bytes of the value (which may
  // exceed size: nothing is copied then), or -1 when it is absent or not binary.
  int ReadBinaryData(const QString& name, void* buffer, int size);

  // Writes the store now if no group of any object is still open; true when the disk holds the
  // current state (or there was nothing to write).
  bool Flush();
  // True when the last write of the file by this object's group failed.
  bool LastWriteFailed() const { return lastWriteFailed_; }

 private:
  QString Resolve(const QString& key) const;
  // The path below the root and the full key names that key stands for; false when it names no
  // acceptable key.
  bool KeyNames(const QString& key, QString& path, QStringList& names) const;
  bool Open(const QString& key, bool canCreate, bool readOnly);
  void BeginGroup();
  void EndGroup();
  bool EndIfNoKey();

  TRootKey root_ = TRootKey::HKEY_CURRENT_USER;
  QString current_;
  bool open_ = false;
  bool readOnly_ = false;
  bool groupOpen_ = false;
  bool lastWriteFailed_ = false;
};

}  // namespace vx
