#pragma once
// The calibration log: every calibration and every verification of the measuring chain, kept from
// one run to the next in the binary file "CalLog.VXL" of the base folder. One object lives for the
// whole run; the main thread appends, edits and removes entries, the web threads read the mean
// value. Every operation that touches the entries takes the log's lock.
//
// File (little-endian): Int32 1, Int32 N, then N entries oldest first, each the 28 bytes of
// TCalInfo followed by the calibrator, remark and device texts as stream strings. Files without
// the leading 1 are of the older layout: entries back to back, each 28 bytes (time, value, kind,
// calibrator byte count, remark byte count), then the remark, then the calibrator text.
//
// Damage never costs an entry silently: a loader keeps every entry the file holds whole and
// reports what it could not read, so the caller can set the file aside before it is replaced.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/uDateTime.h"
#include "platform/uSync.h"

namespace vx {

// Entry kinds (cMode).
inline constexpr std::int32_t kCalModeCalibration = 1;
inline constexpr std::int32_t kCalModeVerifyBefore = 8;
inline constexpr std::int32_t kCalModeVerifyAfter = 16;
// Kind masks of the filters: calibrations (kinds 1, 2, 3), verifications, all.
inline constexpr std::int32_t kCalFilterCalibrations = 3;
inline constexpr std::int32_t kCalFilterVerifications = 24;
inline constexpr std::int32_t kCalFilterAll = 27;
// The input volume of an entry read from the older layout.
inline constexpr double kCalOldLayoutVolume = -1.0;
// GetDelta without an earlier entry of the family.
inline constexpr double kCalNoDelta = -1000.0;

// The stored head of an entry: 28 bytes in the file.
struct TCalInfo {
  TDateTime Zeit = 0;      // offset 0: local time of the entry
  double RefVal = 0;       // offset 8: calibration value, or the deviation of a verification (dB)
  std::int32_t cMode = 0;  // offset 16: entry kind
  double RefVol = 0;       // offset 20: input volume (tenths of a dB; 65551 unknown; -1 old layout)
  bool operator==(const TCalInfo&) const = default;
};
inline constexpr int kCalInfoSize = 28;
inline constexpr int kCalInfoOffZeit = 0, kCalInfoOffRefVal = 8, kCalInfoOffMode = 16, kCalInfoOffRefVol = 20;
static_assert(sizeof(TDateTime) + sizeof(double) + sizeof(std::int32_t) + sizeof(double) == kCalInfoSize);
// The least bytes an entry takes in the current layout: its head and three empty texts.
inline constexpr int kCalEntryMinBytes = kCalInfoSize + 3 * 4;

// One entry in memory. serial identifies the entry for the run (windows that edit an entry keep
// it, so a removal elsewhere cannot move their edit to another entry); it is not stored.
struct TCalLogData {
  TCalInfo TheInfo;
  QString calibrator;
  QString Remark;
  QString Device;
  std::uint64_t serial = 0;
};

// What a loader found.
enum class TCalLogLoad {
  Missing,    // no such file (the log is left as it was)
  Read,       // read whole
  Damaged,    // read up to a damage: the entries before it are kept
  Unreadable  // the file exists but cannot be opened or read (the log is left as it was)
};

// The file's bytes as entries. damaged is set when the bytes hold less than they announce, an
// entry is cut short, a text count is one no writer makes, or bytes follow the last entry;
// entries holds every entry read whole before that point. oldLayout: the file had no head.
struct TCalLogDecoded {
  std::vector<TCalLogData> entries;
  bool damaged = false;
  bool oldLayout = false;
};
TCalLogDecoded DecodeCalLog(const QByteArray& bytes);
// The current layout of entries (texts cut to what a reader takes back).
QByteArray EncodeCalLog(const std::vector<TCalLogData>& entries);

class TCalLog {
 public:
  TCalLog() = default;
  TCalLog(const TCalLog&) = delete;
  TCalLog& operator=(const TCalLog&) = delete;

  // ---- File ----
  // Writes the whole log in the current layout to fn, replacing it in one step (a crash leaves
  // the old or the new file). False when it cannot be written (the entries stay as they are);
  // error then says why.
  bool SaveData(const QString& fn, QString* error = nullptr);
  // True when fn exists. Replaces the entries by the file's; a missing or unreadable file leaves
  // the log as it was, a damaged one gives the entries it holds whole. LastLoad tells which.
  bool LoadData(const QString& fn);
  TCalLogLoad LastLoad() const { return lastLoad_; }
  // The bytes SaveData would write.
  QByteArray Encode();

  // ---- Adding ----
  // Appends an entry after computing the difference of rw to the newest earlier entry of its
  // family (GetDifference); returns that difference. Texts are cut to 1250 characters.
  double AddKal(double rw, const QString& cName, const QString& rString, const QString& device, std::int32_t cModeL,
                double refVolume, TDateTime daLa);
  // Appends an entry; returns its index.
  int AddOff(double rw, const QString& cName, const QString& rString, const QString& device, std::int32_t cModeL,
             double refVolume, TDateTime daLa);

  // ---- Queries by kind ----
  int GetLastCalId(std::int32_t cModeL);
  int GetLastOffId();
  double GetDifference(std::int32_t modL, double vWert);
  TDateTime GetLastCalDate(std::int32_t modL);

  // ---- Entries by index ----
  int NumEntries();
  int NumEntriesF(std::int32_t theFilter);
  bool IsIdValid(int eId);
  TDateTime GetEntryDateTime(int eId);
  double GetEntryVal(int eId);
  std::int32_t GetEntryMode(int eId);
  bool GetEntryIsPre(int eId);
  bool GetEntryIsOff(int eId);
  QString GetEntryCalStr(int eId);
  QString GetEntryRemark(int eId);
  QString GetEntryDevice(int eId);
  QString GetDevice(int id) { return GetEntryDevice(id); }
  QString GetStrings(int eId);
  QString GetEntryStr(int eId);
  QStringList GetDevicesList();
  // The whole entry (a default one for an invalid index).
  TCalLogData GetEntry(int eId);
  // The run's serial of an entry (0 for an invalid index), and the index of a serial (-1 when
  // the entry is gone).
  std::uint64_t GetEntrySerial(int eId);
  int IndexOfSerial(std::uint64_t serial);

  // ---- Changing ----
  void SetEntryRemark(int eId, const QString& remark);
  // The remark of the entry of a serial; false (nothing changes) when that entry is gone.
  bool SetRemarkOfSerial(std::uint64_t serial, const QString& remark);
  bool RemoveEntry(int eId);
  void ClearAll();

  // ---- Statistics ----
  // Mean and sample standard deviation of RefVal over the entries of one family: calibrations
  // (kinds AND 3) for any mask but the verifications' 24, verifications (kinds AND 24) for 24.
  // A calibration value and a deviation are different quantities: they are never mixed.
  double GetAverage(std::int32_t family = kCalFilterCalibrations);
  double GetSD(std::int32_t family = kCalFilterCalibrations);
  double GetDelta(int id);

  // ---- Remark options ----
  static bool IsUsePreset(std::int32_t pId) { return (pId & 0x1000) != 0; }
  static bool IsPresetVA(std::int32_t pId) { return (pId & 1) != 0; }
  static bool IsPresetLocation(std::int32_t pId) { return (pId & 2) != 0; }
  static bool IsPresetSigner(std::int32_t pId) { return (pId & 4) != 0; }
  static bool ShowEdit(double delta, std::int32_t mode);

  // Called on the main thread after every change of the entries (append, remark, removal,
  // clearing), outside the lock: the owner saves the log there.
  void SetOnChanged(std::function<void()> f) { onChanged_ = std::move(f); }

  TCriticalSection& Lock() { return csDam; }

 private:
  bool ValidLocked(int eId) const { return eId >= 0 && eId < static_cast<int>(aCalLogs.size()); }
  int AppendLocked(double rw, const QString& cName, const QString& rString, const QString& device, std::int32_t cModeL,
                   double refVolume, TDateTime daLa);
  void Changed();
  static bool InFamily(std::int32_t mode, std::int32_t family);

  std::vector<TCalLogData> aCalLogs;
  TCriticalSection csDam;
  std::uint64_t nextSerial_ = 1;
  TCalLogLoad lastLoad_ = TCalLogLoad::Missing;
  std::function<void()> onChanged_;
};

// The log of the run, shared with the threads that read it (web requests); null before the main
// window makes it. Set and cleared on the main thread only.
std::shared_ptr<TCalLog> CalLog();
void SetCalLog(std::shared_ptr<TCalLog> log);

// Moves a file that could not be read whole out of the way before the program writes its own:
// to name + ".damaged" (or ".damaged-2", "-3" ... when that exists). Rename needs no right to
// read the file. Returns the new name, empty when the file could not be moved.
QString SetDamagedFileAside(const QString& fn);

// Notices of the log and the location store, in the current language.
enum class TCalNotice {
  LogSetAside,         // %1 the file, %2 where it now is
  LogKept,             // %1 the file (could not be moved: it stays untouched until the log changes)
  LogSaveFailed,       // %1 the file, %2 the reason (while the program runs: it tries again)
  LogSaveFailedAtEnd,  // the same when the program ends (no later try)
  LocationsSetAside,   // %1, %2 as for the log
  LocationsKept,
  LocationsSaveFailed,
  LocationsSaveFailedAtEnd,
  EntryGone,  // the entry of an open remark editor was removed
  Header
};
QString CalNoticeText(TCalNotice notice, const QString& a1 = QString(), const QString& a2 = QString());

// The remark editor's caption and header for an entry: "Edit remark for verification" or
// "... calibration", and the entry's time and calibrator.
QString CalLogEditCaption(bool isVerification);
QString CalLogEditHeader(TCalLog& log, int eId);

// "dd.mm.yyyy hh:mm:ss" in the user's regional short date and time formats.
QString CalDateTimeText(TDateTime t);
QString CalDateText(TDateTime t);
QString CalTimeText(TDateTime t);
// A value in fixed notation with `decimals` decimals and at most `digits` significant digits.
QString CalFixed(double v, int decimals, int digits);

}  // namespace vx
