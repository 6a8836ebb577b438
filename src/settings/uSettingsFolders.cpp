#include "settings/uSettingsFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include "data/uFileNames.h"
#include "platform/uRegistry.h"

namespace vx {

namespace {

const QLatin1StringView kPresetsFolder{"Presets"};
const QLatin1StringView kUserPresetsFolder{"VX_PRESETS"};

QString Join(const QString& dir, QLatin1StringView name) { return FileInFolder(dir, name); }

}  // namespace

TFolderSources TFolderSources::System() {
  TFolderSources s;
  s.appData = [] { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); };
  s.documents = [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); };
  s.programDir = [] {
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
  };
  s.freeBytes = [](const QString& dir) -> std::optional<std::int64_t> {
    QStorageInfo info(dir);
    if (!info.isValid() || !info.isReady()) return std::nullopt;
    return info.bytesAvailable();
  };
  return s;
}

TSettingsFolders::TSettingsFolders(TFolderSources sources) : src_(std::move(sources)) {
  const TFolderSources sys = TFolderSources::System();
  if (!src_.appData) src_.appData = sys.appData;
  if (!src_.documents) src_.documents = sys.documents;
  if (!src_.programDir) src_.programDir = sys.programDir;
  if (!src_.freeBytes) src_.freeBytes = sys.freeBytes;
}

QString TSettingsFolders::GetMyProgDir() const {
  QString d = src_.programDir();
  while (d.size() > 1 && d.endsWith(QLatin1Char('/'))) d.chop(1);
  return d;
}

QString TSettingsFolders::PresetDir() const { return Join(GetMyProgDir(), kPresetsFolder); }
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

bool TSettingsFolders::IsUsableBaseFolder(const QString& dir) const {
  if (dir.isEmpty()) return false;
  QDir().mkpath(dir);
  if (!QFileInfo(dir).isDir()) return false;
  const QString test = QDir(dir).filePath(QString::fromLatin1(kBaseFolderTestFile));
  QFile f(test);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const bool written = f.write("1", 1) == 1 && f.flush();
  f.close();
  QFile::remove(test);
  if (!written) return false;
  const std::optional<std::int64_t> free = src_.freeBytes(dir);
  // An unknown amount of free space does not refuse a folder that takes files.
  return !free || *free >= kBaseFolderMinFreeBytes;
}

void TSettingsFolders::CompleteBaseFolder() {
  BasisPfadOld = Join(basisPfad, kOldBaseFolderName);
  const QString preferred = Join(basisPfad, kBaseFolderName);
  // The application-data folder, else the program folder, else the user folder: the first that
  // takes a test file and has the free space. When none does, the preferred one stays.
  QString chosen = preferred;
  const QStringList candidates{preferred, Join(GetMyProgDir(), kBaseFolderName), userPfad};
  for (const QString& c : candidates) {
    if (IsUsableBaseFolder(c)) {
      chosen = c;
      break;
    }
  }
  basisPfad = chosen;
  QDir().mkpath(basisPfad);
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
