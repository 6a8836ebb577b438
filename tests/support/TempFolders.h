#pragma once
// Folder sources inside a temporary folder: the application data, documents and program folders
// lie below it and the file system reports plenty of free space, so a test never touches the
// user's folders and never runs into a disk-space warning.
#include <QTemporaryDir>

#include <optional>

#include "settings/uSettingsFolders.h"

namespace vx::test {

inline TFolderSources TempFolderSources(const QTemporaryDir& dir) {
  TFolderSources f;
  f.appData = [&dir] { return dir.filePath(QStringLiteral("data")); };
  f.documents = [&dir] { return dir.filePath(QStringLiteral("Documents")); };
  f.programDir = [&dir] { return dir.filePath(QStringLiteral("prog")); };
  f.freeBytes = [](const QString&) -> std::optional<std::int64_t> { return 1LL << 40; };
  return f;
}

}  // namespace vx::test
