#pragma once
// The names of the files and folders that more than one part of the program reads or writes.
// Linux file names are case-sensitive, so every reader and every writer takes the name from here
// and never spells it again. Names of files that may come from elsewhere (backup folders copied
// by hand, older installations) are looked up without regard to case by FindFileNoCase.
#include <QDir>
#include <QFileInfo>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>

namespace vx {

// Extensions.
inline constexpr QLatin1StringView kMeasurementExt{".vxm"};  // measurement files
inline constexpr QLatin1StringView kBackupExt{".vxb"};       // crash-recovery backup files
// Preset files: the built-in (enciphered) definitions beside the program, and the user's own
// (plain INI text) in the user preset folder. Matched without regard to case.
inline constexpr QLatin1StringView kBuiltInPresetExt{".vxl"};
inline constexpr QLatin1StringView kUserPresetExt{".vup"};
// The built-in preset folder beside the program (and, installed, below <prefix>/share/vexlo),
// and the user preset folder below the user folder.
inline constexpr QLatin1StringView kPresetsFolder{"Presets"};
inline constexpr QLatin1StringView kUserPresetsFolder{"VX_PRESETS"};
inline constexpr QLatin1StringView kInstalledPresetsFolder{"../share/vexlo/Presets"};
// The web documents beside the program (and, installed, below <prefix>/share/vexlo).
inline constexpr QLatin1StringView kHtmlDocsFolder{"htmlDocs"};
inline constexpr QLatin1StringView kInstalledHtmlDocsFolder{"../share/vexlo/htmlDocs"};

// The default measurement in the base folder: the header of the settings measurement.
inline constexpr QLatin1StringView kDefaultMeasurementFile{"Default.vxm"};

// Crash-recovery backups in the backup folder of a recording: the header image (two files
// written alternately), the header's strings, the value records and the block records (two
// files of each, written alternately).
inline constexpr QLatin1StringView kDatenBackup1{"DatenBackup1.vxb"};
inline constexpr QLatin1StringView kDatenBackup2{"DatenBackup2.vxb"};
inline constexpr QLatin1StringView kStringBackup{"SBU1.vxb"};
inline constexpr QLatin1StringView kWerteBackup1{"werteBackup1.vxb"};
inline constexpr QLatin1StringView kWerteBackup2{"werteBackup2.vxb"};
inline constexpr QLatin1StringView kBlockBackup1{"BlockBackup1.vxb"};
inline constexpr QLatin1StringView kBlockBackup2{"BlockBackup2.vxb"};
// The event messages of the recording (two files written alternately, in the rhythm of the values).
inline constexpr QLatin1StringView kSmsBackup1{"SmsBackup1.vxb"};
inline constexpr QLatin1StringView kSmsBackup2{"SmsBackup2.vxb"};

// The backup file of a kind by its number 1 or 2 (any other number gives file 2).
inline QLatin1StringView DatenBackupName(int id) { return id == 1 ? kDatenBackup1 : kDatenBackup2; }
inline QLatin1StringView WerteBackupName(int id) { return id == 1 ? kWerteBackup1 : kWerteBackup2; }
inline QLatin1StringView BlockBackupName(int id) { return id == 1 ? kBlockBackup1 : kBlockBackup2; }
inline QLatin1StringView SmsBackupName(int id) { return id == 1 ? kSmsBackup1 : kSmsBackup2; }

// Every backup file, in the order in which they are moved into a dated folder after a crash.
inline QStringList AllBackupFileNames() {
  return {kDatenBackup1, kDatenBackup2, kWerteBackup1, kWerteBackup2, kBlockBackup1,
          kBlockBackup2, kStringBackup, kSmsBackup1,   kSmsBackup2};
}

// Dated folders that hold the backups of an interrupted measurement: the prefix, then
// year_month_day_number (for example "Backup_2026_05_01_0001").
inline constexpr QLatin1StringView kBackupFolderPrefix{"Backup_"};

// Emergency copies of a measurement whose save failed: the prefix, a number, kMeasurementExt.
inline constexpr QLatin1StringView kEmergencyCopyPrefix{"Notstop"};

// The calibration log and the stored correction locations.
inline constexpr QLatin1StringView kCalLogFile{"CalLog.VXL"};
inline constexpr QLatin1StringView kKorrLocationsFile{"locInfo.vld"};

// The base folder of this version and of the previous one, below the documents folder.
inline constexpr QLatin1StringView kBaseFolderName{"Vexlo_2026"};
inline constexpr QLatin1StringView kOldBaseFolderName{"Vexlo_2025"};

// folder + separator + name.
inline QString FileInFolder(const QString& folder, QLatin1StringView name) {
  return QDir(folder).filePath(QString(name));
}

// The path of the existing file called name in folder, matched without regard to letter case
// (an exact match is preferred); empty when the folder holds no such file.
inline QString FindFileNoCase(const QString& folder, QLatin1StringView name) {
  const QString exact = FileInFolder(folder, name);
  if (QFileInfo(exact).isFile()) return exact;
  const QDir dir(folder);
  if (folder.isEmpty() || !dir.exists()) return QString();
  const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& entry : entries) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  }
  return QString();
}

}  // namespace vx
