#pragma once
// The correction locations: the places where the correction wizard measured, with the settings of
// those measurements, kept for the whole run in one object and in the file "locInfo.vld" of the
// base folder. For each weighting the list answers which location is decisive (the loudest) and
// its reference value. Web threads read it while the main thread changes it: every accessor takes
// the lock.
//
// File (little-endian): Int32 N-1, Double save time, Int32 test signal used, duration, output
// volume, test-signal level, input volume, mode, Double calibration values of the measurement and
// reference microphones; then N locations of seven Doubles and the location text. An empty list
// is never written: its file is removed.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/uDateTime.h"
#include "platform/uSync.h"

namespace vx {

inline constexpr std::int32_t kVolumeUnknown = 65551;
inline constexpr double kNoKorrValue = -1000.0;
inline constexpr int kKorrHeadSize = 52;
// The least bytes a location takes: seven Doubles and an empty text.
inline constexpr int kKorrLocationMinBytes = 56 + 4;

struct TLocInfo {
  QString locText;
  double kFA = 0, kFC = 0, kFZ = 0;
  TDateTime kTime = 0;
  double splA = 0, splC = 0, splZ = 0;
  bool operator==(const TLocInfo&) const = default;
};

// The stored head and list, as a file holds them.
struct TKorrFile {
  TDateTime lastSave = 0;
  bool mUseTg = false;
  std::int32_t mDauer = 15, mOutVol = kVolumeUnknown, mSeVol = -60, mInVol = kVolumeUnknown;
  std::int32_t myMode = 0;
  double myCalM = 0, myCalR = 0;
  std::vector<TLocInfo> locs;
};
struct TKorrDecoded {
  TKorrFile file;
  bool headRead = false;  // the 52 bytes of the head were there
  bool damaged = false;   // less than announced, a location cut short, or a bad text count
};
TKorrDecoded DecodeKorrLocations(const QByteArray& bytes);
QByteArray EncodeKorrLocations(const TKorrFile& f);

enum class TKorrLoad { Missing, Read, Damaged, Unreadable };

class TKorrLocation {
 public:
  // Clears, sets the file to userDirName/locInfo.vld and loads it.
  explicit TKorrLocation(const QString& userDirName);
  // Saves what changed (an empty list removes the file, but only one the run read or changed).
  ~TKorrLocation();
  TKorrLocation(const TKorrLocation&) = delete;
  TKorrLocation& operator=(const TKorrLocation&) = delete;

  // ---- Persistence ----
  void LoadValues();
  // Writes the file (or removes it for an empty list); needSave is cleared only after success.
  // False when the file could not be written or removed; error then says why.
  bool SaveValues(QString* error = nullptr);
  // SaveValues when something changed; true when nothing needed saving or the save succeeded.
  bool CheckAndSave(QString* error = nullptr);
  bool NeedSave() const;
  TKorrLoad LastLoad() const { return lastLoad_; }
  // The file is kept untouched until the list changes (it could not be read, or read only in
  // part, and could not be set aside).
  void KeepFileUntilChanged() {
    std::lock_guard lock(myCs);
    keepFile_ = true;
  }
  QString SavePath() const { return savePath; }
  // Marks the list for saving without changing it (locations kept from a file set aside).
  void MarkForSave();
  void Clear();

  // ---- The list ----
  int GetLocCount();
  int Add(double refA, double refC, double refF, TDateTime wann, double spA, double spC, double spZ,
          const QString& info);
  int RemoveEntry(int entryId);
  QString GetLocText(int id, bool addDate);
  TDateTime GetDateTime(int id);
  QString GetValueInfoString(int entryId);

  // ---- The decisive locations ----
  int GetIdKFA();
  int GetIdKFC();
  int GetIdKFZ();
  int GetNumDifLoc();
  double GetARef();
  double GetCRef();
  double GetZRef();
  double GetASpl();
  double GetCSpl();
  double GetZSpl();
  static QString PatternToLabel(int pattern, bool showFull);

  // ---- The measurement configuration ----
  void SetKorrConfig(double mCal, double rCal, std::int32_t mode);
  bool IsDualKorr();
  bool DoesCalFit(double calM, double calR);
  std::int32_t GetDauer();
  void SetDauer(std::int32_t newDauerS);
  bool GetUseTg();
  void SetUseTg(bool useInternalPN);
  std::int32_t GetSeV();
  void SetSeTgVol(std::int32_t newTgVol);
  std::int32_t GetOutVol();
  void SetOutVal(std::int32_t newOutVal);
  std::int32_t GetInVol();
  void SetInVal(std::int32_t newInVal);
  void InVolInvalid();
  std::int32_t GetMode();
  double GetCalM();
  double GetCalR();
  TDateTime GetLastSave();

  // Called after every change (outside the lock): the owner arms its save.
  void SetOnChanged(std::function<void()> f) { onChanged_ = std::move(f); }
  // Where Clear takes whether the test signal runs (default: the audio status word).
  void SetOutputRunningSource(std::function<bool()> f) { outputRunning_ = std::move(f); }

 private:
  enum class W { A, C, Z };
  int DecisiveLocked(W w) const;
  double ValueLocked(int id, W w, bool ref) const;
  void ClearLocked();
  void Changed();
  template <class F>
  void Change(F f);

  std::vector<TLocInfo> aLocs;
  QString savePath;
  TDateTime lastSave = 0;
  bool mUseTg = false;
  std::int32_t mDauer = 15;
  std::int32_t mSeVol = -60;
  std::int32_t mInVol = kVolumeUnknown, mOutVol = kVolumeUnknown;
  double myCalM = 0, myCalR = 0;
  bool needSave = false;
  std::int32_t myMode = 0;
  mutable TCriticalSection myCs;
  bool keepFile_ = false;
  TKorrLoad lastLoad_ = TKorrLoad::Missing;
  std::function<void()> onChanged_;
  std::function<bool()> outputRunning_;
};

// The location-text editor's texts for a weighting pattern (1 A, 2 C, 4 Z, 8 the measuring
// position): the window caption and its three lines of explanation.
struct TEditKorrTexts {
  QString caption, label1, label2, label3;
};
TEditKorrTexts EditKorrTexts(int pattern);

// The immission items of the main window's menu: the weightings grouped by equal correction
// times (A, C, Z), each with its pattern and the caption's suffix ("", " (A + C)", " (Z)" ...).
struct TImmissionItem {
  int tag;
  QString suffix;
};
std::vector<TImmissionItem> ImmissionMenuItems(TDateTime tA, TDateTime tC, TDateTime tZ);

// The locations of the run, shared with the threads that read them; null before the main window
// makes them. Set and cleared on the main thread only.
std::shared_ptr<TKorrLocation> KorrLocations();
void SetKorrLocations(std::shared_ptr<TKorrLocation> locations);

}  // namespace vx
