#pragma once
// Folder sources inside a temporary folder: the application data, documents and program folders
// lie below it, so a test never touches the user's folders.
#include <QTemporaryDir>

#include "settings/uSettingsFolders.h"

namespace vx::test {

inline TFolderSources TempFolderSources(const QTemporaryDir& dir) {
  TFolderSources f;
  f.appData = [&dir] { return dir.filePath(QStringLiteral("data")); };
  f.documents = [&dir] { return dir.filePath(QStringLiteral("Documents")); };
  f.programDir = [&dir] { return dir.filePath(QStringLiteral("prog")); };
  return f;
}

}  // namespace vx::test
