#pragma once
// Points the settings store at a file in a fresh temporary folder for the life of the object, so
// that a test never reads or writes the user's settings; restores the default file afterwards.
#include <QString>
#include <QTemporaryDir>

#include "platform/uRegistry.h"

namespace vx::test {

class TempRegistry {
 public:
  TempRegistry() : path_(dir_.filePath(QStringLiteral("settings.reg"))) { vx::SetRegistryFile(path_); }
  ~TempRegistry() { vx::SetRegistryFile(QString()); }
  TempRegistry(const TempRegistry&) = delete;
  TempRegistry& operator=(const TempRegistry&) = delete;

  bool IsValid() const { return dir_.isValid(); }
  const QString& Path() const { return path_; }
  QString FolderPath(const QString& name) const { return dir_.filePath(name); }
  // Drops the in-memory tree, so that the next access reads the file as a new run would.
  void Reload() const { vx::SetRegistryFile(path_); }

 private:
  QTemporaryDir dir_;
  QString path_;
};

}  // namespace vx::test
