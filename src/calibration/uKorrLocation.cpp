/*
 * Keeps a list of correction locations in memory, reads it from a file at construction and writes
 * it back when something changed. Each entry carries three correction values, three levels, a time
 * and a text. Setters and list edits run through Change, which edits under myCs, sets needSave and
 * then notifies the listener; CheckAndSave writes only while needSave is set. The getters search
 * the list at each call for the entry with the highest value per weighting, so no cached index can
 * go stale. Methods ending in Locked take no lock themselves. One shared instance is handed out
 * through KorrLocations.
 */
#include "calibration/uKorrLocation.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include "calibration/uCalLog.h"
#include "common/uMainStrings.h"
#include "common/uVXCipher.h"
#include "common/uVXTools.h"
#include "data/uFileNames.h"
#include "data/uVXType.h"
#include "platform/uAtomicFile.h"

namespace vx {

namespace {

// Start value of the maximum search: an entry whose value is not above it cannot become decisive.
constexpr double kBestStart = -5000.0;

}  // namespace

// Reads the fields in exactly the order EncodeKorrLocations writes them. Damage ends the decoding
// but not the result: entries read completely before it stay in d.file, and headRead tells whether
// the head fields may be used.
TKorrDecoded DecodeKorrLocations(const QByteArray& bytes) {
  TKorrDecoded d;
  TByteReader r(bytes);
  if (bytes.size() < kKorrHeadSize) {
    d.damaged = true;
    return d;
  }
  TKorrFile& f = d.file;
  const std::int32_t last = r.I32();
  f.lastSave = r.F64();
  f.mUseTg = r.I32() != 0;
  f.mDauer = r.I32();
  f.mOutVol = r.I32();
  f.mSeVol = r.I32();
  f.mInVol = r.I32();
  f.myMode = r.I32();
  f.myCalM = r.F64();
  f.myCalR = r.F64();
  d.headRead = true;
  if (last < 0) {  // a list is never written empty
    d.damaged = true;
    return d;
  }
  // The file holds the last index, not the count: 2 means three entries. Widening before the
  // addition keeps the largest 32-bit value from overflowing.
  const qsizetype n = static_cast<qsizetype>(last) + 1;
  // The count comes from the file, so the reservation is capped by what the remaining bytes could
  // hold; a huge count in a short file then ends as damaged in the loop instead of asking for huge
  // memory.
  f.locs.reserve(static_cast<std::size_t>(std::min<qsizetype>(n, r.Remaining() / kKorrLocationMinBytes)));
  for (qsizetype i = 0; i < n; ++i) {
    if (r.Remaining() < kKorrLocationMinBytes) {
      d.damaged = true;
      return d;
    }
    TLocInfo l;
    l.kFA = r.F64();
    l.kFC = r.F64();
    l.kFZ = r.F64();
    l.kTime = r.F64();
    l.splA = r.F64();
    l.splC = r.F64();
    l.splZ = r.F64();
    // The text length counts bytes, not characters. Zero means no text bytes follow, and locText
    // stays empty.
    const std::int32_t count = r.I32();
    if (count != 0) {
      if (!StreamStringCountAccepted(count) || r.Remaining() < count) {
        d.damaged = true;
        return d;
      }
      l.locText = TrimControlAndBlanks(Utf16LeText(r.Data() + r.Position(), count));
      r.Skip(count);
    }
    f.locs.push_back(std::move(l));
  }
  // Bytes left after the last entry also mark the file damaged, although all entries were read.
  if (!r.AtEnd()) d.damaged = true;
  return d;
}

QByteArray EncodeKorrLocations(const TKorrFile& f) {
  QByteArray out;
  TByteWriter w(out);
  // Three locations are written as 2. An empty list would give -1, which the decoder reports as
  // damaged; SaveValues therefore removes the file instead of encoding an empty list.
  w.I32(static_cast<std::int32_t>(f.locs.size()) - 1);
  w.F64(f.lastSave);
  w.I32(f.mUseTg ? 1 : 0);
  w.I32(f.mDauer);
  w.I32(f.mOutVol);
  w.I32(f.mSeVol);
  w.I32(f.mInVol);
  w.I32(f.myMode);
  w.F64(f.myCalM);
  w.F64(f.myCalR);
  for (const TLocInfo& l : f.locs) {
    for (double v : {l.kFA, l.kFC, l.kFZ, l.kTime, l.splA, l.splC, l.splZ}) w.F64(v);
    WriteStreamString(w, l.locText);
  }
  return out;
}

// The defaults must be set before LoadValues: they are what remains when the file is missing,
// unreadable or too short for its head.
TKorrLocation::TKorrLocation(const QString& userDirName) {
  ClearLocked();
  needSave = false;
  lastSave = 0;
  savePath = FileInFolder(userDirName, kKorrLocationsFile);
  LoadValues();
}

// The listener is dropped first so that nothing can call out of an object being destroyed. An
// error of this last save reaches nobody; a caller who needs it must call CheckAndSave beforehand.
TKorrLocation::~TKorrLocation() {
  onChanged_ = nullptr;
  CheckAndSave();
}

// Resets the list and the measuring settings, but leaves myMode, both calibration values and
// lastSave as they are. Apart from the constructor, the caller must hold myCs.
void TKorrLocation::ClearLocked() {
  aLocs.clear();
  mUseTg = outputRunning_ ? outputRunning_() : IsOutputRunning();
  mDauer = 15;
  mOutVol = kVolumeUnknown;
  mSeVol = -60;
  mInVol = kVolumeUnknown;
}

void TKorrLocation::LoadValues() {
  std::lock_guard lock(myCs);
  aLocs.clear();
  needSave = false;
  keepFile_ = false;
  if (!QFileInfo::exists(savePath)) {
    lastLoad_ = TKorrLoad::Missing;
    return;
  }
  QFile file(savePath);
  if (!file.open(QIODevice::ReadOnly)) {
    lastLoad_ = TKorrLoad::Unreadable;
    return;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    lastLoad_ = TKorrLoad::Unreadable;
    return;
  }
  TKorrDecoded d = DecodeKorrLocations(bytes);
  // The head is taken over even when the list behind it is damaged, so the settings and the
  // entries before the damage survive.
  if (d.headRead) {
    lastSave = d.file.lastSave;
    mUseTg = d.file.mUseTg;
    mDauer = d.file.mDauer;
    mOutVol = d.file.mOutVol;
    mSeVol = d.file.mSeVol;
    mInVol = d.file.mInVol;
    myMode = d.file.myMode;
    myCalM = d.file.myCalM;
    myCalR = d.file.myCalR;
  }
  aLocs = std::move(d.file.locs);
  lastLoad_ = d.damaged ? TKorrLoad::Damaged : TKorrLoad::Read;
}

bool TKorrLocation::SaveValues(QString* error) {
  std::lock_guard lock(myCs);
  if (keepFile_) return true;  // nothing the run knows may replace a file it could not read
  // No locations means no file. If the removal fails, needSave stays set and the next CheckAndSave
  // tries again; a failed write below does the same.
  if (aLocs.empty()) {
    if (QFile::exists(savePath) && !QFile::remove(savePath)) {
      if (error) *error = QFile(savePath).errorString();
      return false;
    }
    needSave = false;
    return true;
  }
  TKorrFile f;
  f.lastSave = CorrectedNow();
  f.mUseTg = mUseTg;
  f.mDauer = mDauer;
  f.mOutVol = mOutVol;
  f.mSeVol = mSeVol;
  f.mInVol = mInVol;
  f.myMode = myMode;
  f.myCalM = myCalM;
  f.myCalR = myCalR;
  f.locs = aLocs;
  if (!AtomicWriteFile(savePath, EncodeKorrLocations(f), true)) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  needSave = false;
  return true;
}

bool TKorrLocation::CheckAndSave(QString* error) {
  if (!NeedSave()) return true;
  return SaveValues(error);
}

bool TKorrLocation::NeedSave() const {
  std::lock_guard lock(myCs);
  return needSave;
}

// The one path for changes. The lock ends before the callback, so a listener may wait for another
// thread that needs the list without a deadlock. Setting a field to the value it already has still
// counts as a change.
template <class F>
void TKorrLocation::Change(F f) {
  {
    std::lock_guard lock(myCs);
    f();
    needSave = true;
    keepFile_ = false;
  }
  Changed();
}

void TKorrLocation::Changed() {
  if (onChanged_) onChanged_();
}

void TKorrLocation::MarkForSave() {
  Change([] {});
}

void TKorrLocation::Clear() {
  Change([this] { ClearLocked(); });
}

int TKorrLocation::GetLocCount() {
  std::lock_guard lock(myCs);
  return static_cast<int>(aLocs.size());
}

int TKorrLocation::Add(double refA, double refC, double refF, TDateTime wann, double spA, double spC, double spZ,
                       const QString& info) {
  int id = 0;
  Change([&] {
    // The initializer is positional and must follow the member order of TLocInfo: the text first,
    // then the three correction values, the time and the three levels.
    aLocs.push_back(TLocInfo{StreamStringText(info), refA, refC, refF, wann, spA, spC, spZ});
    id = static_cast<int>(aLocs.size()) - 1;
  });
  return id;
}

// Ids are positions in the list: after entry 1 of three is removed, the former entry 2 answers to
// 1. An id out of range changes nothing, marks nothing for saving and notifies nobody; the count
// comes back either way.
int TKorrLocation::RemoveEntry(int entryId) {
  {
    std::lock_guard lock(myCs);
    if (entryId < 0 || entryId >= static_cast<int>(aLocs.size())) return static_cast<int>(aLocs.size());
  }
  int left = 0;
  Change([&] {
    // Checked again because the lock was released after the first test, and another thread may
    // have shortened the list since.
    if (entryId < static_cast<int>(aLocs.size())) aLocs.erase(aLocs.begin() + entryId);
    left = static_cast<int>(aLocs.size());
  });
  return left;
}

QString TKorrLocation::GetLocText(int id, bool addDate) {
  std::lock_guard lock(myCs);
  if (id < 0 || id >= static_cast<int>(aLocs.size())) return NoValueText();
  const TLocInfo& l = aLocs[id];
  return addDate ? CalDateTimeText(l.kTime) + QLatin1Char(' ') + l.locText : l.locText;
}

TDateTime TKorrLocation::GetDateTime(int id) {
  std::lock_guard lock(myCs);
  if (id < 0 || id >= static_cast<int>(aLocs.size())) return -1.0;
  return aLocs[id].kTime;
}

QString TKorrLocation::GetValueInfoString(int entryId) {
  std::lock_guard lock(myCs);
  if (entryId < 0 || entryId >= static_cast<int>(aLocs.size())) return NoValueText();
  const TLocInfo& l = aLocs[entryId];
  // The stored levels are linear and become dB with the calibration value as offset: 0.1 with
  // myCalM 120 gives 120 - 20 = 100 dB.
  auto db = [this](double v) { return CalFixed(myCalM + 20.0 * std::log10(v), 1, 4); };
  const QString levels = QStringLiteral("Spl A: ") + db(l.splA) + QStringLiteral(" dB, Spl C: ") + db(l.splC) +
                         QStringLiteral(" dB, Spl Z: ") + db(l.splZ) + QStringLiteral(" dB");
  if (!IsDualKorr()) return levels;
  return QStringLiteral("KF A: ") + CalFixed(l.kFA, 3, 4) + QStringLiteral(" dB, KF C: ") + CalFixed(l.kFC, 3, 4) +
         QStringLiteral(" dB, KF Z: ") + CalFixed(l.kFZ, 3, 4) + QStringLiteral(" dB\r\n") + levels;
}

// ---- decisive locations ----

double TKorrLocation::ValueLocked(int id, W w, bool ref) const {
  // The correction value is given only if ref is set and the mode is 2; otherwise the level stands
  // in for it. The id is not checked, so callers must pass a valid one.
  const TLocInfo& l = aLocs[id];
  const bool dual = ref && myMode == 2;
  switch (w) {
    case W::A: return dual ? l.kFA : l.splA;
    case W::C: return dual ? l.kFC : l.splC;
    default: return dual ? l.kFZ : l.splZ;
  }
}

// Finds the entry with the highest value, by correction value in mode 2 and by level otherwise. On
// a tie the earlier entry wins, and an empty list gives -1.
int TKorrLocation::DecisiveLocked(W w) const {
  double best = kBestStart;
  int id = -1;
  for (int i = 0; i < static_cast<int>(aLocs.size()); ++i) {
    const double v = ValueLocked(i, w, true);
    if (v > best) {
      best = v;
      id = i;
    }
  }
  return id;
}

int TKorrLocation::GetIdKFA() {
  std::lock_guard lock(myCs);
  return DecisiveLocked(W::A);
}
int TKorrLocation::GetIdKFC() {
  std::lock_guard lock(myCs);
  return DecisiveLocked(W::C);
}
int TKorrLocation::GetIdKFZ() {
  std::lock_guard lock(myCs);
  return DecisiveLocked(W::Z);
}

// Counts how many different entries are decisive for A, C and Z: ids 0, 0 and 2 give 2. With an
// empty list all three are -1, which counts as 1.
int TKorrLocation::GetNumDifLoc() {
  std::lock_guard lock(myCs);
  const int a = DecisiveLocked(W::A), c = DecisiveLocked(W::C), z = DecisiveLocked(W::Z);
  if (a == c && c == z) return 1;
  if (a == c || a == z || c == z) return 2;
  return 3;
}

// The entry is chosen the same way for both kinds of getter; Ref only selects which of its values
// is returned. In mode 2 GetASpl thus gives the level at the location with the highest A
// correction, which need not be the highest level in the list.
#define VX_KORR_GETTER(Name, Which, Ref)                           \
  double TKorrLocation::Name() {                                   \
    std::lock_guard lock(myCs);                                    \
    const int id = DecisiveLocked(W::Which);                       \
    return id < 0 ? kNoKorrValue : ValueLocked(id, W::Which, Ref); \
  }
VX_KORR_GETTER(GetARef, A, true)
VX_KORR_GETTER(GetCRef, C, true)
VX_KORR_GETTER(GetZRef, Z, true)
VX_KORR_GETTER(GetASpl, A, false)
VX_KORR_GETTER(GetCSpl, C, false)
VX_KORR_GETTER(GetZSpl, Z, false)
#undef VX_KORR_GETTER

QString TKorrLocation::PatternToLabel(int pattern, bool showFull) {
  // The pattern is a bit set: 1 is A, 2 is C, 4 is Z, so 5 gives "A + Z". All three together give
  // an empty label unless showFull is set.
  QStringList parts;
  if (pattern & 1) parts << QStringLiteral("A");
  if (pattern & 2) parts << QStringLiteral("C");
  if (pattern & 4) parts << QStringLiteral("Z");
  if (parts.size() == 3 && !showFull) return QString();
  return parts.join(QStringLiteral(" + "));
}

// ---- configuration ----

void TKorrLocation::SetKorrConfig(double mCal, double rCal, std::int32_t mode) {
  // The second calibration value counts only in mode 2; in other modes it is stored as 0 whatever
  // the caller passes.
  Change([&] {
    myMode = mode;
    myCalM = mCal;
    myCalR = mode == 2 ? rCal : 0.0;
  });
}

bool TKorrLocation::IsDualKorr() {
  std::lock_guard lock(myCs);
  return !aLocs.empty() && myMode == 2;
}

// The comparison is exact, without tolerance: 114.0 and 114.01 do not fit. An empty list or a
// negative calM fits nothing.
bool TKorrLocation::DoesCalFit(double calM, double calR) {
  std::lock_guard lock(myCs);
  if (aLocs.empty() || calM < 0) return false;
  // IsDualKorr locks myCs again while it is held here, as it does from GetValueInfoString, so the
  // mutex has to be recursive.
  if (IsDualKorr()) return calM == myCalM && calR == myCalR;
  return calM == myCalM;
}

// Builds a locked getter and a setter that goes through Change, so each setter also marks for
// saving and notifies.
#define VX_KORR_FIELD(Get, Set, Field, Type) \
  Type TKorrLocation::Get() {                \
    std::lock_guard lock(myCs);              \
    return Field;                            \
  }                                          \
  void TKorrLocation::Set(Type v) {          \
    Change([&] { Field = v; });              \
  }
VX_KORR_FIELD(GetDauer, SetDauer, mDauer, std::int32_t)
VX_KORR_FIELD(GetUseTg, SetUseTg, mUseTg, bool)
VX_KORR_FIELD(GetSeV, SetSeTgVol, mSeVol, std::int32_t)
VX_KORR_FIELD(GetOutVol, SetOutVal, mOutVol, std::int32_t)
VX_KORR_FIELD(GetInVol, SetInVal, mInVol, std::int32_t)
#undef VX_KORR_FIELD

void TKorrLocation::InVolInvalid() {
  Change([this] { mInVol = kVolumeUnknown; });
}

std::int32_t TKorrLocation::GetMode() {
  std::lock_guard lock(myCs);
  return myMode;
}
double TKorrLocation::GetCalM() {
  std::lock_guard lock(myCs);
  return myCalM;
}
double TKorrLocation::GetCalR() {
  std::lock_guard lock(myCs);
  return myCalR;
}
TDateTime TKorrLocation::GetLastSave() {
  std::lock_guard lock(myCs);
  return lastSave;
}

std::vector<TImmissionItem> ImmissionMenuItems(TDateTime tA, TDateTime tC, TDateTime tZ) {
  // Times within a millisecond are the same measurement.
  auto same = [](TDateTime a, TDateTime b) { return std::fabs(a - b) < 1.0 / 86400000.0; };
  // Times are in days, hence the division by the milliseconds of a day. The item numbers are the
  // same bit patterns PatternToLabel reads: if A and Z share a time but C does not, the items are
  // 5 and 2.
  const bool ac = same(tA, tC), az = same(tA, tZ), cz = same(tC, tZ);
  if (ac && az) return {{7, QString()}};
  if (ac) return {{3, QStringLiteral(" (A + C)")}, {4, QStringLiteral(" (Z)")}};
  if (az) return {{5, QStringLiteral(" (A + Z)")}, {2, QStringLiteral(" (C)")}};
  if (cz) return {{1, QStringLiteral(" (A)")}, {6, QStringLiteral(" (C + Z)")}};
  return {{1, QStringLiteral(" (A)")}, {2, QStringLiteral(" (C)")}, {4, QStringLiteral(" (Z)")}};
}

TEditKorrTexts EditKorrTexts(int pattern) {
  TEditKorrTexts t;
  // 8 lies outside the A, C and Z bits and selects a separate set of texts without a suffix.
  if (pattern == 8) {
    t.caption = GetUiText(638);
    t.label1 = GetUiText(627);
    t.label2 = GetUiText(628);
    t.label3 = GetUiText(629);
    return t;
  }
  t.label1 = GetUiText(619);
  t.label2 = GetUiText(941);
  t.label3 = GetUiText(942);
  QString suffix = QStringLiteral(" (");
  if (pattern & 1) suffix += QStringLiteral("A");
  // A suffix shorter than three characters is still the bare " (", so no separator is due yet:
  // pattern 6 gives " (C + Flat)".
  if (pattern & 2) suffix += suffix.size() < 3 ? QStringLiteral("C") : QStringLiteral(" + C");
  if (pattern & 4) suffix += suffix.size() < 3 ? QStringLiteral("Flat") : QStringLiteral(" + Flat");
  t.caption = GetUiText(636) + suffix + QStringLiteral(")");
  return t;
}

namespace {
std::mutex& KorrGlobalMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<TKorrLocation>& KorrGlobal() {
  static std::shared_ptr<TKorrLocation> p;
  return p;
}
}  // namespace

// The caller gets its own reference, so the object stays alive even if SetKorrLocations replaces
// it meanwhile.
std::shared_ptr<TKorrLocation> KorrLocations() {
  std::lock_guard lock(KorrGlobalMutex());
  return KorrGlobal();
}

void SetKorrLocations(std::shared_ptr<TKorrLocation> locations) {
  std::lock_guard lock(KorrGlobalMutex());
  // If this drops the last reference to the previous object, its destructor, including a pending
  // save, runs while the global mutex is held. Code reached from there must not call
  // KorrLocations, since this mutex is not recursive.
  KorrGlobal() = std::move(locations);
}

}  // namespace vx
