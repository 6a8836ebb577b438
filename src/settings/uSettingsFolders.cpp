#include "settings/uSettingsFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "data/uFileNames.h"
#include "platform/uRegistry.h"

namespace vx {

namespace {

QString Join(const QString& dir, QLatin1StringView name) { return FileInFolder(dir, name); }

// A folder of files installed with the program: beside the program (the build tree, or a copy
// installed beside it); when there is none, the installed one found relative to the program
// folder (<prefix>/bin -> <prefix>/share/vexlo/...); else the one beside the program.
QString BesideElseInstalled(const QString& progDir, QLatin1StringView besideName, QLatin1StringView installedName) {
  const QString beside = Join(progDir, besideName);
  if (QFileInfo(beside).isDir()) return beside;
  const QString installed = QDir::cleanPath(Join(progDir, installedName));
  return QFileInfo(installed).isDir() ? installed : beside;
}

}  // namespace

TFolderSources TFolderSources::System() {
  TFolderSources s;
  s.appData = [] { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); };
  s.documents = [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); };
  s.programDir = [] {
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
  };
  return s;
}

TSettingsFolders::TSettingsFolders(TFolderSources sources) : src_(std::move(sources)) {
  const TFolderSources sys = TFolderSources::System();
  if (!src_.appData) src_.appData = sys.appData;
  if (!src_.documents) src_.documents = sys.documents;
  if (!src_.programDir) src_.programDir = sys.programDir;
}

QString TSettingsFolders::GetMyProgDir() const {
  QString d = src_.programDir();
  while (d.size() > 1 && d.endsWith(QLatin1Char('/'))) d.chop(1);
  return d;
}

QString TSettingsFolders::PresetDir() const {
  return BesideElseInstalled(GetMyProgDir(), kPresetsFolder, kInstalledPresetsFolder);
}
QString TSettingsFolders::FindHtmlDocs() const {
  return BesideElseInstalled(GetMyProgDir(), kHtmlDocsFolder, kInstalledHtmlDocsFolder);
}
QString TSettingsFolders::UserPresetDir() const { return Join(userPfad, kUserPresetsFolder); }

QString TSettingsFolders::GetTreeBasePath(bool useMyDocuments) const {
  if (!useMyDocuments) return QString();
  return src_.documents();
}

void TSettingsFolders::InitUserFolders() {
  // The application-data folder, created when missing; the program folder when there is none.
  QString app = src_.appData();
  if (app.isEmpty() || !QDir().mkpath(app)) app = GetMyProgDir();
  basisPfad = app;
  QString docs = src_.documents();
  if (docs.isEmpty() || !QDir().mkpath(docs)) docs = GetMyProgDir();
  userRoot = docs;
  userPfad = Join(userRoot, kBaseFolderName);
  QDir().mkpath(UserPresetDir());
}

void TSettingsFolders::CompleteBaseFolder() {
  BasisPfadOld = Join(basisPfad, kOldBaseFolderName);
  basisPfad = Join(basisPfad, kBaseFolderName);
  QDir().mkpath(basisPfad);  // a folder that cannot be made is found out by the files written there
  defaultDatenDatei = FileInFolder(basisPfad, kDefaultMeasurementFile);
}

bool TSettingsFolders::CopyOldDefaultFile(bool migrated) {
  if (!migrated) return false;
  const QString old = FindFileNoCase(BasisPfadOld, kDefaultMeasurementFile);
  if (old.isEmpty() || QFileInfo::exists(defaultDatenDatei)) return false;
  return QFile::copy(old, defaultDatenDatei);
}

bool MigrateOldSettingsKey(const std::function<bool()>& ask) {
  {
    TRegistry r;
    if (!r.KeyExists(QStringLiteral("\\") + kOldRegistryKey) || r.KeyExists(QStringLiteral("\\") + kRegistryKey))
      return false;
  }
  if (!ask || !ask()) return false;
  TRegistry r;
  return r.CopyKey(QStringLiteral("\\") + kOldRegistryKey, QStringLiteral("\\") + kRegistryKey);
}

}  // namespace vx
