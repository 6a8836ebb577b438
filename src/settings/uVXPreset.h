#pragma once
// Measurement definitions ("presets"): what the program measures and against which limits, and
// the handler that holds the built-in DIN 15905-5 definition, the user's own definition, the
// definition in force and the definitions read from preset files.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "platform/uDateTime.h"

namespace vx {

class TMemIniFile;

// One measurement entry of a definition.
struct TPresetMessung {
  std::int32_t ART = 0;     // 1 Leq, 2 level
  std::int32_t Filter = 0;  // weighting: 1 A, 2 C, anything else unweighted (Z; 4)
  // Leq: period in seconds, > 0 fixed blocks, < 0 moving window, -2 the whole measurement.
  // Level: integration length in samples at 48 kHz: 2 peak, 1680 impulse, 6000 fast, 48000 slow.
  std::int32_t Dauer = 0;
  double Gelb = 0.0;        // warning level, dB
  double Rot = 0.0;         // limit, dB
  std::int32_t Status = 0;  // 0 not shown, 1 shown for information, 2 limits monitored
  bool operator==(const TPresetMessung&) const = default;
};

// One measurement definition, copied by value.
struct TVXPreset {
  // Entry 1 the Leq, entry 2 the short-term Leq, entry 3 the level (peak) measurement.
  std::array<TPresetMessung, 3> messungen{};
  QString vor;             // regulation name, e.g. "DIN 15905-5"
  QString InfoD;           // German description; the text by which the definition is listed
  QString InfoE;           // English description
  QString fn;              // file the definition was read from; empty for the built-in one
  bool offCheck = false;   // verification after the measurement required
  bool kalAb = false;      // check before a measurement that the calibration has not expired
  std::int32_t naKoS = 0;  // decimal places of displayed levels
  bool checkH = false;     // check the headroom before a measurement
  bool isUser = false;     // saved by a user
  bool endDirect = false;  // end without the end-of-measurement window; never with offCheck
  bool linkLeqK = false;   // the short-term Leq uses the Leq's weighting, warning and limit
  TDateTime lastModDate = 0.0;
  std::int32_t leqColorMode = 0;  // 1 normal, 2 by the preview Leq, 3 by the preview with the short-term Leq
  bool operator==(const TVXPreset&) const = default;
};

// Preset ids.
inline constexpr std::int32_t kPresetDin = -3;
inline constexpr std::int32_t kPresetUser = -2;
inline constexpr std::int32_t kPresetCurrent = -1;

// The built-in definition after DIN 15905-5: LAeq 30 min fixed (warning 95, limit 99 dB(A),
// monitored), LAeq 10 s (shown), LCpeak (warning 130, limit 135 dB(C), monitored).
TVXPreset DinPreset();

class TVXPresetHandler {
 public:
  // seachDir: the built-in preset folder (program folder + "/Presets"); userFileDir: the user
  // preset folder (user folder + "/VX_PRESETS"). The current and user definitions start empty;
  // the creator fills them (SetCurrent(-3), GetPresetIntern).
  TVXPresetHandler(const QString& seachDir, const QString& userFileDir);

  // Reads "Current..." and "User..." from the registry key repa (below HKEY_CURRENT_USER). When
  // the key is missing, both become the built-in definition, the user one described by text 846.
  void GetPresetIntern(const QString& repa);
  // Writes the current and then the user definition under repa (created when missing).
  void SavePresetIntern(const QString& repa);

  std::int32_t GetPresetCount() const;
  // InfoD (laId 1) or InfoE (laId 2); "Invalid Preset Id: n" / "Invalid Language Id: n".
  QString GetPresetText(std::int32_t presetId, std::int32_t laId) const;
  // A valid id puts a copy of that definition in force; an invalid id changes nothing.
  void SetCurrent(std::int32_t presetId);
  // A copy of the definition; an invalid id raises ERangeError.
  TVXPreset GetPreset(std::int32_t presetId) const;
  // Replaces definition -2, -1 or 0 .. count-1; the built-in one (-3) and invalid ids stay.
  void SetPreset(std::int32_t presetId, const TVXPreset& newData);
  void SetDinPreset(std::int32_t presetId);
  // Short text of measurement entry entryId (0, 1, 2) in the UI language.
  QString GetInfo(const TVXPreset& preset, std::int32_t entryId) const;
  QString GetInfoById(std::int32_t presetId, std::int32_t entryId) const;  // "---" for an invalid id
  QString GetVorschrift(std::int32_t presetId) const;
  QString GetPresetDir() const { return dirLaU; }
  QString GetBuiltInPresetDir() const { return dirLa; }
  bool IsUserPreset(std::int32_t presetId) const;
  // leqColorMode of a file definition; 1 for every other id.
  std::int32_t GetLeqColorMode(std::int32_t presetId) const;
  // Sets leqColorMode of a file definition (true); other ids change nothing (false).
  bool SetLeqColorMode(std::int32_t presetId, std::int32_t newColorMode);

  // ---- Preset files ----
  // Rebuilds the list of file definitions: the built-in files (".vxl") of the built-in folder,
  // then the user files (".vup") of the user folder, each folder sorted by file name, the
  // extensions matched without regard to case; true when at least one file is listed. A file
  // that cannot be a definition (a built-in file in which no known section is found, one above
  // kMaxPresetFileSize) is left out and reported once through the notice.
  bool ScanForData();
  // The definition of one preset file, fn set to the file's name; the built-in definition (fn
  // empty) for a missing file, another extension or a file above the size cap.
  TVXPreset LoadPreset(const QString& fn) const;
  enum class TLoadResult { Loaded, Missing, NotPresetFile, Unreadable };
  // The user definition becomes the file's definition; anything but Loaded changes nothing.
  TLoadResult LoadUserPreset(const QString& fn);
  // Writes the definition presetId as a user preset file: an existing file's other sections
  // and keys are kept, the new content replaces the old in one step (temporary file, synced,
  // renamed). False, with the reason in error, when the id is invalid or nothing was written.
  bool SavePresetToFile(const QString& fn, std::int32_t presetId, QString* error = nullptr);
  // Receives the texts of files the scans leave out (each file once per handler).
  // Notices of scans that ran before one was set are passed on when it is set.
  void SetNotice(std::function<void(const QString&)> notice);
  // Files above this size are no preset files.
  static constexpr qint64 kMaxPresetFileSize = 1 << 20;

  // The folder scan appends each definition it reads; ids 0 .. count-1 follow the order of
  // appending. ClearFilePresets empties the list before a new scan.
  void AppendFilePreset(const TVXPreset& preset) { aPreset.push_back(preset); }
  void ClearFilePresets() { aPreset.clear(); }

 private:
  // Reads fn into list entry id; false when the file cannot be a definition (see ScanForData).
  bool LoadPresetInto(const QString& fn, std::int32_t id);
  bool LoadListEntry(std::int32_t id);
  void Notice(const QString& fn, const QString& why);
  bool IsValidPresetId(std::int32_t presetId) const;
  bool IsListId(std::int32_t presetId) const;
  const TVXPreset* Find(std::int32_t presetId) const;
  TVXPreset* FindWritable(std::int32_t presetId);

  std::vector<TVXPreset> aPreset;
  QString dirLa;
  QString dirLaU;
  TVXPreset currentPreset;
  TVXPreset userPreset;
  TVXPreset dinPreset;
  std::function<void(const QString&)> notice_;
  std::set<QString> noticed_;
  QStringList pendingNotices_;
};

// The definition in an INI text of a preset file (the file's keys, their defaults and checks);
// fn and a missing lastModDate are the caller's. knownSection tells whether any section of
// the preset files was found.
TVXPreset PresetFromIni(const TMemIniFile& ini, bool* knownSection = nullptr);
// Writes the definition's keys into ini in the preset files' order.
void PresetToIni(const TVXPreset& p, TMemIniFile& ini);

}  // namespace vx
