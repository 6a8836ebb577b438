#pragma once
// The program's folders: the base folder for its own data (default measurement, calibration log,
// correction locations), the user folder for the files the user handles (measurement files, user
// presets) and the program folder (built-in presets, web documents); the take-over of the
// previous major version's settings; each folder falls back to the program folder.
//
// On Linux the application-data folder is the XDG data folder ($XDG_DATA_HOME, else
// ~/.local/share) and the documents folder the XDG documents folder.
#include <QString>

#include <functional>

namespace vx {

// Where the system folders come from; tests replace any of them. An empty answer means the
// system cannot give that folder.
struct TFolderSources {
  std::function<QString()> appData;     // the application-data folder
  std::function<QString()> documents;   // the documents folder
  std::function<QString()> programDir;  // the folder of the program file
  // The system's sources.
  static TFolderSources System();
};

class TSettingsFolders {
 public:
  explicit TSettingsFolders(TFolderSources sources = TFolderSources::System());

  // basisPfad (still without the product folder), userRoot, userPfad; creates the user's preset
  // folder.
  void InitUserFolders();
  // Completes the base folder: BasisPfadOld, basisPfad with the product folder (created when
  // missing), defaultDatenDatei. The folder is the application-data folder's (or the program
  // folder's when the system gives none) whatever space it has: a start never moves the
  // program's own data to another folder.
  void CompleteBaseFolder();
  // Copies the previous version's default measurement when the settings were taken over, it
  // exists and the current one does not. True when copied.
  bool CopyOldDefaultFile(bool migrated);

  QString GetUserPath() const { return userPfad; }
  QString GetBasicDir() const { return userPfad; }
  QString GetMyProgDir() const;
  // The documents folder when useMyDocuments is on, else empty.
  QString GetTreeBasePath(bool useMyDocuments) const;
  // The built-in preset folder: "Presets" beside the program (the build tree, or a copy
  // installed beside it); when there is none, <prefix>/share/vexlo/Presets of an installed
  // program (found from the program folder <prefix>/bin).
  QString PresetDir() const;
  // The web documents' folder: "htmlDocs" beside the program; when there is none,
  // <prefix>/share/vexlo/htmlDocs of an installed program; else the one beside the program.
  QString FindHtmlDocs() const;
  QString UserPresetDir() const;  // userPfad + "/VX_PRESETS"

  QString basisPfad;
  QString BasisPfadOld;
  QString userRoot;
  QString userPfad;
  QString defaultDatenDatei;

 private:
  TFolderSources src_;
};

// Takes over the previous version's key once: when the old key exists and the current one does
// not, ask() is called (text 793); on true the old key is copied to the current one (the old one
// stays). Returns whether it was copied.
bool MigrateOldSettingsKey(const std::function<bool()>& ask);

}  // namespace vx
