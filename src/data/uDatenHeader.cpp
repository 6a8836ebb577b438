// Header accessors of TDaten. Getters take the read side and setters the write side of DataSync,
// except those used only by the main thread (no lock) and the few fields that other threads read
// while the main thread stores them without the lock (atomic stores and loads).
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "platform/uRound.h"

namespace vx {

using H = TsaveItHeader13;

namespace {

// std::atomic_ref needs a non-const object, hence the const_cast; only a load goes through it, so
// the field is not changed. The acquire pairs with the release in AtomicStore: a thread that sees
// the new number also sees what the writer stored before it.
template <class T>
T AtomicLoad(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_acquire);
}
// Takes no lock. A caller whose value must also be consistent for readers under DataSync holds the
// write side itself, as SetLEQDauer does.
template <class T>
void AtomicStore(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_release);
}
// Stores value with an atomic exchange; true when the field changed.
template <class T>
bool AtomicExchange(T& field, T value) {
  // exchange returns the previous value, so storing and comparing are one step: when two threads
  // write the same new value, only one of them gets true.
  return std::atomic_ref<T>(field).exchange(value, std::memory_order_acq_rel) != value;
}

// Milliseconds since 1899-12-30 of t; 0 (not set) for a time that is no date.
std::int64_t CalendarMs(TDateTime t) { return IsCalendarTime(t) ? DateTimeToMs(t) : 0; }

// Milliseconds of the time of day of t (the date is not compared).
std::int64_t MsOfDay(TDateTime t) {
  // The remainder keeps the sign of the dividend, so a time before the base date gives a negative
  // number here.
  const std::int64_t ms = CalendarMs(t) % 86400000;
  // One hour before the base date is -3600000 and becomes 82800000, which is 23:00.
  return ms < 0 ? ms + 86400000 : ms;
}

}  // namespace

// Moves h into DatenLatch without taking DataSync, so the locking is up to the caller. The first
// walk records the address of each visited field of h, the second walks DatenLatch and fetches the
// matching source by position. The strings follow at the end.
void TDaten::AssignHeaderUnlocked(TsaveItHeader13&& h) {
  // Field by field: a plain copy of the whole record would store the numbers the calculation
  // thread loads without the lock (the interval, the weighting, the precision ...) non-atomically.
  std::array<const void*, kSaveData13FieldCount> from{};
  // The index is the only link between the two walks: VisitFields has to visit the same fields in
  // the same order for both records, and must not visit more than kSaveData13FieldCount, or the
  // array is overrun.
  std::size_t i = 0;
  TSaveData13::VisitFields(std::as_const(h), [&from, &i](const auto& f) { from[i++] = &f; });
  i = 0;
  TSaveData13::VisitFields(DatenLatch, [&from, &i](auto& f) {
    using T = std::remove_cvref_t<decltype(f)>;
    // The void pointer has lost its type; the cast holds because the same position has the same
    // type in both walks.
    const T& v = *static_cast<const T*>(from[i++]);
    // Fields that are not plain numbers are assigned normally, so they must not be read without
    // the lock while this runs.
    if constexpr (std::is_arithmetic_v<T>)
      AtomicStore(f, v);
    else
      f = v;
  });
  // The strings are moved, not copied, so the caller must not rely on their content in h
  // afterwards.
  for (THeaderStringMember m : kHeaderStringsMemoryOrder) DatenLatch.*m = std::move(h.*m);
}

// ---- limits and warning levels ------------------------------------------------------------------

void TDaten::SetMaxLEQ(std::int32_t newMax) { Wr(&H::LIMITLEQ, newMax); }
std::int32_t TDaten::GetMaxLEQ() const { return Rd(&H::LIMITLEQ); }
void TDaten::SetMaxPeak(std::int32_t newMax) { Wr(&H::LIMITPEAK, newMax); }
std::int32_t TDaten::GetMaxPeak() const { return Rd(&H::LIMITPEAK); }
void TDaten::SetMaxLeqK(std::int32_t newMax) { Wr(&H::LimitLeqK, static_cast<double>(newMax)); }
// Unlike LIMITLEQ and LIMITPEAK this field is a double. SetMaxLeqK stores whole numbers only, but
// a header taken over by AssignHeaderUnlocked may hold a fraction, which is lost here.
std::int32_t TDaten::GetMaxLeqK() const { return Round32(Rd(&H::LimitLeqK)); }
void TDaten::SetWarnLEQ(std::int32_t newWarn) { Wr(&H::WARNLEQ, newWarn); }
std::int32_t TDaten::GetWarnLEQ() const { return Rd(&H::WARNLEQ); }
void TDaten::SetWarnPeak(std::int32_t newWarn) { Wr(&H::WARNPEAK, newWarn); }
std::int32_t TDaten::GetWarnPeak() const { return Rd(&H::WARNPEAK); }

void TDaten::SetWarnLeqK(std::int32_t newWarn) {
  // The field is unsigned, so a negative level would turn into a huge one. The throw comes before
  // the store and leaves the old level in place.
  if (newWarn < 0) throw ERangeError("LeqK warning level below 0");
  DatenLatch.leqKWarn = static_cast<std::uint32_t>(newWarn);
}

// The unsigned field can hold more than an int32_t can; values stored by SetWarnLeqK always fit.
std::int32_t TDaten::GetWarnLeqK() const { return CheckedCast<std::int32_t>(DatenLatch.leqKWarn); }

// Half a unit of the last decimal place for 0, 1 or 2 decimals. With one decimal a limit of 85
// becomes 85.05: 85.04 is shown as 85.0 and lies below it, 85.06 is shown as 85.1 and lies above.
// The GetReal... methods add this margin to the whole-number levels, so their results change with
// SetNKS.
double TDaten::GetLimitMargin() const {
  switch (GetNKS()) {
    case 1: return 0.05;
    case 2: return 0.005;
    default: return 0.5;
  }
}

double TDaten::GetRealLeqLimit() const { return GetMaxLEQ() + GetLimitMargin(); }
double TDaten::GetRealPeakLimit() const { return GetMaxPeak() + GetLimitMargin(); }
double TDaten::GetRealLeqKLimit() const { return GetMaxLeqK() + GetLimitMargin(); }
double TDaten::GetRealLeqWarn() const { return GetWarnLEQ() + GetLimitMargin(); }
double TDaten::GetRealPeakWarn() const { return GetWarnPeak() + GetLimitMargin(); }
double TDaten::GetRealLeqKWarn() const { return GetWarnLeqK() + GetLimitMargin(); }

// ---- measurement definition and protocol ----------------------------------------------------------

namespace {
// Bit position of the weighting of measurement messId in GEWICHTUNG; -1 for an unknown id.
int FilterShift(int messId) {
  // Each weighting takes four bits, and the ids do not follow the bit order: Peak has bits 0 to 3,
  // Leq 4 to 7, LeqK 8 to 11.
  switch (messId) {
    case 0: return 4;  // Leq
    case 1: return 8;  // LeqK
    case 2: return 0;  // Peak
    default: return -1;
  }
}
}  // namespace

// Replaces the four bits of one measurement and keeps those of the others. An unknown id changes
// nothing.
void TDaten::SetFilter(int messId, std::int32_t newFilter) {
  const int shift = FilterShift(messId);
  if (shift < 0) return;
  // All three weightings share one number, so a plain load and store could undo a change made to
  // another one in between. When the exchange fails, old receives the current value and neu is
  // built again from it.
  std::atomic_ref<std::int32_t> g(DatenLatch.GEWICHTUNG);
  std::int32_t old = g.load();
  std::int32_t neu;
  do {
    // With old = 0x111, SetFilter(0, 4) clears bits 4 to 7 to get 0x101 and then sets 0x40, giving
    // 0x141. Bits of newFilter above the lowest four are dropped.
    neu = (old & ~(0xF << shift)) | ((newFilter & 0xF) << shift);
  } while (!g.compare_exchange_weak(old, neu));
}

std::int32_t TDaten::GetFilter(int messId) const {
  const int shift = FilterShift(messId);
  // An unknown id reads as 4, the code that GetFilterStatus counts as useF.
  if (shift < 0) return 4;
  return (AtomicLoad(DatenLatch.GEWICHTUNG) >> shift) & 0xF;
}

// Needs both the lock and the atomic store: the lock serves GetLEQDauer and IsLeqFull, the atomic
// store serves GetIsInterval and GetMessDauer, which read the field without the lock.
void TDaten::SetLEQDauer(std::int32_t NeueDauer) {
  TWriteLock l(DataSync);
  AtomicStore(DatenLatch.DAUERLEQ, NeueDauer);  // read by the calculation thread without the lock
}
std::int32_t TDaten::GetLEQDauer(bool) const { return Rd(&H::DAUERLEQ); }
void TDaten::SetLEQKurzDauer(std::int32_t NeueDauer) { Wr(&H::DAUERLEQKURZ, NeueDauer); }
std::int32_t TDaten::GetLEQKurzDauer(bool) const { return Rd(&H::DAUERLEQKURZ); }
// Only a positive duration is an interval; zero and negative values, among them the -2 tested by
// IsLeqFull, are not.
bool TDaten::GetIsInterval() const { return AtomicLoad(DatenLatch.DAUERLEQ) > 0; }
bool TDaten::IsLeqFull() const { return Rd(&H::DAUERLEQ) == -2; }

void TDaten::SetPeakWerte(std::int32_t newAnzahl) {
  TWriteLock l(DataSync);
  DatenLatch.PEAKWERTE = newAnzahl;
  // Set under the same lock as the value, so a thread holding the read side sees both changes or
  // neither. The other setters that raise this flag follow the same pattern.
  saveDaten = true;
}
std::int32_t TDaten::GetPeakWerte() const { return Rd(&H::PEAKWERTE); }
void TDaten::SetDrawInterval(std::int32_t newInterval) { Wr(&H::INTERVAL, newInterval); }
std::int32_t TDaten::GetDrawInterval() const { return Rd(&H::INTERVAL); }
void TDaten::SetMessDauer(std::int32_t newDauer) { AtomicStore(DatenLatch.MessDauerFree, newDauer); }

// Returns 0 as long as DAUERLEQ is a positive interval. Otherwise MessDauerFree is the result,
// except for 99, which means that the duration is taken from the negative DAUERLEQ.
std::int32_t TDaten::GetMessDauer() const {
  const std::int32_t dauer = AtomicLoad(DatenLatch.DAUERLEQ);
  if (dauer > 0) return 0;
  const std::int32_t free = AtomicLoad(DatenLatch.MessDauerFree);
  // A DAUERLEQ of -5400 gives 90. It is widened before llabs because the magnitude of the smallest
  // int32_t does not fit in 32 bits.
  if (free == 99) return static_cast<std::int32_t>(std::llabs(static_cast<long long>(dauer)) / 60);
  return free;
}

void TDaten::SetVorschrift(const QString& v) { Wr(&H::Verordnung, v); }
QString TDaten::GetVorschrift() const { return Rd(&H::Verordnung); }

// Returns true when the value differs from the old one. Load and store are two separate steps, so
// the result is exact only while a single thread sets it. The number is stored as given; GetNKS
// does the limiting.
bool TDaten::SetNKS(std::int32_t NKS) {
  const bool changed = AtomicLoad(DatenLatch.NachKomma) != NKS;
  AtomicStore(DatenLatch.NachKomma, NKS);
  return changed;
}

std::int32_t TDaten::GetNKS() const {
  const std::int32_t n = AtomicLoad(DatenLatch.NachKomma);
  // Limits what is returned, not what is stored: -1 reads as 0 and 7 reads as 3.
  return n < 0 ? 0 : (n > 3 ? 3 : n);
}

void TDaten::SetPrecision(std::int32_t p) { Wr(&H::PRECISION, p); }
std::int32_t TDaten::GetPrecision() const { return Rd(&H::PRECISION); }

// Packs three states into one number: 2 sets bit 0, 1 or 2, which ForceProt reads, 1 sets bit 4, 5
// or 6, which ProtInfo reads, and other states set nothing. States 2, 1, 0 give 1 | 32 = 33. The
// number is complete before Wr stores it, so no reader meets a half-built one.
void TDaten::SetProtStatus(std::int32_t sLeq, std::int32_t sLeqK, std::int32_t sPeak) {
  std::int32_t v = 0;
  // The order has to match the ids of FilterShift (0 Leq, 1 LeqK, 2 Peak), since GetFilterStatus
  // uses one id for both GetFilter and ForceProt.
  const std::int32_t st[3] = {sLeq, sLeqK, sPeak};
  for (int i = 0; i < 3; ++i) {
    if (st[i] == 2)
      v |= 1 << i;
    else if (st[i] == 1)
      v |= 16 << i;
  }
  Wr(&H::ProtokollStatus, v);
}

bool TDaten::ForceProt(int id) const {
  // The check must come before the shift: a negative shift count is undefined, and a larger id
  // would test bits of the other group.
  if (id < 0 || id > 2) return false;
  return (Rd(&H::ProtokollStatus) & (1 << id)) != 0;
}

bool TDaten::ProtInfo(int id) const {
  if (id < 0 || id > 2) return false;
  return (Rd(&H::ProtokollStatus) & (16 << id)) != 0;
}

bool TDaten::InsProtokoll(int id) const { return ForceProt(id) || ProtInfo(id); }

QString TDaten::GetLEQLabel(int langId) const { return LeqDurationText(GetFilter(0), GetLEQDauer(), true, langId); }

QString TDaten::GetLEQKLabel(int langId) const {
  return LeqDurationText(GetFilter(1), GetLEQKurzDauer(), false, langId);
}

QString TDaten::GetPeakLabel() const { return LevelTypeText(GetFilter(2), GetPeakWerte()); }

// ---- level graph ----------------------------------------------------------------------------------

void TDaten::SetGraGap(std::int32_t newGap) { Wr(&H::GTOP, newGap); }
std::int32_t TDaten::GetGraGap() const { return Rd(&H::GTOP); }

// GRANGE holds the range in its low byte and the three show flags in bits 8 to 10. Only the low
// byte is replaced, and a range above 255 is cut: 300 is stored as 44.
void TDaten::SetGraRange(std::int32_t newRange) {
  TWriteLock l(DataSync);
  std::int32_t g = (DatenLatch.GRANGE & ~0xFF) | (newRange & 0xFF);
  // No flag set means that all three curves are shown, as in GetFlags; this writes that state out.
  // From GRANGE 0, a range of 60 (0x3C) gives 0x73C.
  if ((g & 0x700) == 0) g |= 0x700;
  DatenLatch.GRANGE = g;
}

std::int32_t TDaten::GetGraRange() const { return Rd(&H::GRANGE) & 0xFF; }

namespace {
void SetBit(std::int32_t& v, int bit, bool on) {
  if (on)
    v |= 1 << bit;
  else
    v &= ~(1 << bit);
}
}  // namespace

// Bits 8, 9 and 10 lie just above the range byte, so switching a curve leaves the range alone.
void TDaten::SetShowLeq(bool showIt) { SetBit(DatenLatch.GRANGE, 8, showIt); }
void TDaten::SetShowLeqK(bool showIt) { SetBit(DatenLatch.GRANGE, 9, showIt); }
void TDaten::SetShowPeak(bool showIt) { SetBit(DatenLatch.GRANGE, 10, showIt); }

void TDaten::GetFlags(bool& leq, bool& LeqK, bool& Peak) const {
  const std::int32_t g = DatenLatch.GRANGE;
  // With all flags cleared, all three curves are reported as shown, so switching off the last one
  // brings all of them back.
  if ((g & 0x700) == 0) {
    leq = LeqK = Peak = true;
    return;
  }
  leq = (g & 0x100) != 0;
  LeqK = (g & 0x200) != 0;
  Peak = (g & 0x400) != 0;
}

std::uint8_t TDaten::FlagsToByte(bool leq, bool LeqK, bool Peak) {
  // The same order as bits 8 to 10 of GRANGE, moved down to bit 0: leq and Peak without LeqK give
  // 5.
  return static_cast<std::uint8_t>((leq ? 1 : 0) | (LeqK ? 2 : 0) | (Peak ? 4 : 0));
}

// ---- times and results ----------------------------------------------------------------------------

void TDaten::SetStartTime(TDateTime StartTime) {
  TWriteLock l(DataSync);
  DatenLatch.start = StartTime;
  saveDaten = true;
}

TDateTime TDaten::GetStartTime() const {
  const TDateTime s = Rd(&H::start);
  // Without a start time the current time is returned, so repeated calls give different results
  // until SetStartTime has stored one.
  return s > 0 ? s : ClockNow();
}

void TDaten::SetStopTime(TDateTime StopTime) {
  TWriteLock l(DataSync);
  DatenLatch.STOP = StopTime;
  saveDaten = true;
}

TDateTime TDaten::GetStopTime() const {
  const TDateTime stop = Rd(&H::STOP);
  // A stop time below 0.1 counts as not set. The time stamp of the last value then stands in for
  // it, and without values the stored number is returned as it is.
  if (stop < 0.1) {
    const int n = GetWerteAnzahl();
    if (n > 0) return GetWert(n - 1).TimeStamp;
  }
  return stop;
}

// Works on the stored fields, not on GetStartTime and GetStopTime, so their substitutes never
// enter the duration.
std::int32_t TDaten::GetDauerInMinuten() const {
  const TDateTime s = DatenLatch.start, e = DatenLatch.STOP;
  // Written as !(e > s) so that a NaN in either time also ends in -1.
  if (!(e > s) || !IsCalendarTime(s) || !IsCalendarTime(e)) return -1;
  // The division drops a started minute: 119999 ms gives 1.
  return static_cast<std::int32_t>((DateTimeToMs(e) - DateTimeToMs(s)) / 60000);
}

void TDaten::SetLEQmax(double Value, TDateTime time) {
  // Value and time change under one lock, so GetMaxData cannot pair a new maximum with the time of
  // the old one.
  TWriteLock l(DataSync);
  DatenLatch.LEQMaxVal = Value;
  DatenLatch.LEQMaxTime = time;
  saveDaten = true;
}

void TDaten::SetLEQKmax(double Value, TDateTime time) {
  TWriteLock l(DataSync);
  DatenLatch.LEQKMaxVal = Value;
  DatenLatch.LEQKMaxTime = time;
  saveDaten = true;
}

void TDaten::SetPeakMax(double Value, TDateTime time) {
  TWriteLock l(DataSync);
  DatenLatch.PEAKMaxVal = Value;
  DatenLatch.PEAKMaxTime = time;
  saveDaten = true;
}

TMaxInfo TDaten::GetMaxData() const {
  // One lock covers all six fields. Reading them through separate getters could mix two states.
  TReadLock l(DataSync);
  const H& h = DatenLatch;
  return TMaxInfo{h.LEQMaxVal, h.LEQKMaxVal, h.PEAKMaxVal, h.LEQMaxTime, h.LEQKMaxTime, h.PEAKMaxTime};
}

void TDaten::SetLEQ120(double Value) {
  TWriteLock l(DataSync);
  DatenLatch.LEQ120 = Value;
  saveDaten = true;
}
double TDaten::GetLEQ120() const { return Rd(&H::LEQ120); }

void TDaten::SetLeqFull(double Value) {
  TWriteLock l(DataSync);
  DatenLatch.LEQFull = Value;
  saveDaten = true;
}
double TDaten::GetLeqFull() const { return Rd(&H::LEQFull); }

// ---- calibration and verification checks -------------------------------------------------------

void TDaten::SetCalTime(TDateTime t) { Wr(&H::KALTIME, t); }
TDateTime TDaten::GetCalTime() const { return Rd(&H::KALTIME); }
void TDaten::SetCalVal(double v) { Wr(&H::kalVal, v); }
double TDaten::GetCalVal() const { return Rd(&H::kalVal); }
void TDaten::SetCalArt(std::int32_t a) { Wr(&H::KALART, a); }
std::int32_t TDaten::GetCalArt() const { return Rd(&H::KALART); }
void TDaten::SetCalText(const QString& s) { Wr(&H::KALTEXT, s); }
QString TDaten::GetCalText() const { return Rd(&H::KALTEXT); }
void TDaten::SetRechMax(double m) { Wr(&H::MAXVAL, m); }
double TDaten::GetRechMax() const { return Rd(&H::MAXVAL); }

bool TDaten::IsValidCal() const {
  // The distance counts in both directions, so a date in the future is judged like one in the
  // past.
  const double days = std::fabs(Now() - GetCalTime());
  // 359.9 days are still valid, 360 are not. The -1 left by ClearCal lies far more than 360 days
  // back and is therefore invalid.
  return std::isfinite(days) && std::floor(days) < 360.0;
}

// Marks all four times as not set with -1, which fails the tests for > 0 in GetOffDif and
// GetVMicCalVal. The reference levels read by GetSplRef are kept. Afterwards all times are equal,
// so NewestReference yields 3 and GetPreviousValue returns 0.
void TDaten::ClearCal() {
  TWriteLock l(DataSync);
  H& h = DatenLatch;
  h.KALTIME = h.offTimeVor = h.offTimeNach = h.CalTimeVMic = -1.0;
  h.kalVal = h.offValVor = h.offValNach = h.CalValVMic = 0;
}

void TDaten::SetOffTimeVor(TDateTime t) { Wr(&H::offTimeVor, t); }
TDateTime TDaten::GetOffTimeVor() const { return Rd(&H::offTimeVor); }
void TDaten::SetOffTimeNach(TDateTime t) { Wr(&H::offTimeNach, t); }
TDateTime TDaten::GetOffTimeNach() const { return Rd(&H::offTimeNach); }
void TDaten::SetOffValVor(double v) { Wr(&H::offValVor, v); }
double TDaten::GetOffValVor() const { return Rd(&H::offValVor); }
void TDaten::SetOffValNach(double v) { Wr(&H::offValNach, v); }
double TDaten::GetOffValNach() const { return Rd(&H::offValNach); }
void TDaten::SetOffDeviceText(const QString& s) { Wr(&H::KALOFF, s); }
QString TDaten::GetOffDeviceText() const { return Rd(&H::KALOFF); }

double TDaten::GetOffDif() const {
  const TDateTime tv = GetOffTimeVor(), tn = GetOffTimeNach();
  const double vv = GetOffValVor(), vn = GetOffValNach();
  // Value before minus value after, so a drop is positive: 94.5 and 94.0 give 0.5. All four
  // numbers must be above 0; otherwise -200 tells the caller that there is no difference to show.
  if (tv > 0 && tn > 0 && vv > 0 && vn > 0) return vv - vn;
  return -200;
}

TDateTime TDaten::GetLastOffTime() const {
  const H& h = DatenLatch;
  // GetLastOffValue makes the same comparison and must keep doing so, or time and value would come
  // from different checks. With equal times the check before is used.
  return h.offTimeNach > h.offTimeVor ? h.offTimeNach : h.offTimeVor;
}

double TDaten::GetLastOffValue() const {
  const H& h = DatenLatch;
  return h.offTimeNach > h.offTimeVor ? h.offValNach : h.offValVor;
}

namespace {
// The source of the newest reference: 1 calibration, 3 check before, 4 check after.
int NewestReference(const H& h, TDateTime lastOff) {
  // The comparison is strict, so a check made at the same time as the calibration takes precedence
  // over it.
  if (lastOff < h.KALTIME) return 1;
  return h.offTimeVor < h.offTimeNach ? 4 : 3;
}
}  // namespace

// The ids are those returned by NewestReference, which is what lets GetSplRef pass its result
// straight into the switch. Other ids are ignored.
void TDaten::SetSplRef(int id, double v) {
  switch (id) {
    case 1: DatenLatch.kalRefSpl = v; break;
    case 3: DatenLatch.offVRefSpl = v; break;
    case 4: DatenLatch.offNRefSpl = v; break;
    default: break;
  }
}

double TDaten::GetSplRef(int id) const {
  // Id 5 asks for the newest reference and is replaced by 1, 3 or 4. It exists only for reading.
  if (id == 5) id = NewestReference(DatenLatch, GetLastOffTime());
  switch (id) {
    case 1: return DatenLatch.kalRefSpl;
    case 3: return DatenLatch.offVRefSpl;
    case 4: return DatenLatch.offNRefSpl;
    default: return -1;
  }
}

double TDaten::GetPreviousValue() const {
  switch (NewestReference(DatenLatch, GetLastOffTime())) {
    case 1: return DatenLatch.kalVal;
    case 4: return DatenLatch.offValNach;
    default: return DatenLatch.offValVor;
  }
}

// Also stamps the current time, because GetVMicCalVal uses the stored value only when that time is
// above 0.
void TDaten::SetVMicCal(double newCalVal) {
  DatenLatch.CalValVMic = newCalVal;
  DatenLatch.CalTimeVMic = ClockNow();
}

// Until a time is set, and again after ClearCal, the value is 130.
double TDaten::GetVMicCalVal() const { return DatenLatch.CalTimeVMic > 0 ? DatenLatch.CalValVMic : 130.0; }

void TDaten::SetVMicCalTime(TDateTime t) { DatenLatch.CalTimeVMic = t; }
TDateTime TDaten::GetVMicCalDate() const { return DatenLatch.CalTimeVMic; }
bool TDaten::SetTioGain(std::int32_t newGain) { return AtomicExchange(DatenLatch.KalGain, newGain); }
std::int32_t TDaten::GetTioGain() const { return Rd(&H::KalGain); }

// ---- corrections ---------------------------------------------------------------------------------

void TDaten::SetKorrVal(int id, double v) {
  switch (id) {
    case 1: Wr(&H::korrA, v); break;
    case 2: Wr(&H::korrC, v); break;
    case 4: Wr(&H::KORRF, v); break;
    default: break;
  }
}

double TDaten::GetKorr(int id) const {
  double v;
  switch (id) {
    case 1: v = Rd(&H::korrA); break;
    case 2: v = Rd(&H::korrC); break;
    case 4: v = Rd(&H::KORRF); break;
    default: return -333;
  }
  // -333 stands for no usable correction, be it an unknown id or a stored number that is not
  // finite. Callers must test for it before calculating.
  return std::isfinite(v) ? v : -333;
}

void TDaten::SetKorrTime(int id, TDateTime t) {
  switch (id) {
    case 1: Wr(&H::korrTimeA, t); break;
    case 2: Wr(&H::korrTimeC, t); break;
    case 4: Wr(&H::korrTimeZ, t); break;
    case 8: Wr(&H::korrEMess, t); break;
    default: break;
  }
}

TDateTime TDaten::GetKorrTime(int id) const {
  switch (id) {
    case 1: return Rd(&H::korrTimeA);
    case 2: return Rd(&H::korrTimeC);
    case 4: return Rd(&H::korrTimeZ);
    case 8: return Rd(&H::korrEMess);
    default: return 0;
  }
}

void TDaten::SetKorrText(int id, const QString& s) {
  switch (id) {
    case 1: Wr(&H::textKorrIA, s); break;
    case 2: Wr(&H::textKorrIC, s); break;
    case 4: Wr(&H::textKorrIF, s); break;
    case 8: Wr(&H::KORRE, s); break;
    default: break;
  }
}

QString TDaten::GetKorrText(int id) const {
  switch (id) {
    case 1: return Rd(&H::textKorrIA);
    case 2: return Rd(&H::textKorrIC);
    case 4: return Rd(&H::textKorrIF);
    case 8: return Rd(&H::KORRE);
    default: return {};
  }
}

void TDaten::SetKorrCalcText(const QString& s) { Wr(&H::KORRCALC, s); }
QString TDaten::GetKorrCalcText() const { return Rd(&H::KORRCALC); }
void TDaten::SetKorrArt(std::int32_t a) { Wr(&H::KORRTYP, a); }
std::int32_t TDaten::GetKorrArt() const { return Rd(&H::KORRTYP); }

// 4 wins only when it is later than both others, and 2 only when it is later than 1. Ties
// therefore go to the lower id: three equal times give 1, and equal times for 2 and 4 that are
// later than 1 give 2.
std::int32_t TDaten::GetLastKorrId() const {
  const TDateTime a = GetKorrTime(1), c = GetKorrTime(2), z = GetKorrTime(4);
  if (z > a && z > c) return 4;
  if (c > a) return 2;
  return 1;
}

QString TDaten::GetLastKorrText() const { return GetKorrText(GetLastKorrId()); }

// Counts the different correction times, date included. Times that are no date all become 0 and so
// count as equal to each other.
std::int32_t TDaten::GetNumDifLoc() const {
  const std::int64_t a = CalendarMs(GetKorrTime(1)), c = CalendarMs(GetKorrTime(2)), z = CalendarMs(GetKorrTime(4));
  if (a == c && c == z) return 1;
  if (a == c || c == z || a == z) return 2;
  return 3;
}

// Results are sums of the ids 1, 2 and 4. With id 1 at 10:00 and ids 2 and 4 both at 11:00 of the
// same day, pID 1 gives 1, pID 2 gives 6 and pID 3 gives 0. The times are compared here by time of
// day only, whereas GetNumDifLoc includes the date.
std::int32_t TDaten::GetKorrPattern(int pID) const {
  const std::int64_t a = MsOfDay(GetKorrTime(1)), c = MsOfDay(GetKorrTime(2)), z = MsOfDay(GetKorrTime(4));
  switch (pID) {
    // Id 1 is always part of this group; the others join when they share its time of day. Three
    // equal times give 1 + 2 + 4 = 7.
    case 1: return 1 + (c == a ? 2 : 0) + (z == a ? 4 : 0);
    case 2:
      if (GetNumDifLoc() == 1) return 0;
      if (z == a) return 2;
      if (c == a) return 4;
      return 6;
    case 3: return GetNumDifLoc() == 3 ? 4 : 0;
    default: return 0;
  }
}

bool TDaten::SetMinKorrSpl(std::int32_t newSpl) { return AtomicExchange(DatenLatch.minSPLKorr, newSpl); }

std::int32_t TDaten::GetMinKorrSpl() const {
  const std::int32_t v = AtomicLoad(DatenLatch.minSPLKorr);
  // Values outside -100 to -40 read as -60 while the stored number stays as it is: -30 gives -60,
  // -40 is returned unchanged.
  return (v < -100 || v > -40) ? -60 : v;
}

void TDaten::SetMusicKorr(bool useMusik) {
  if (useMusik)
    DatenLatch.options |= 1u;
  else
    DatenLatch.options &= ~1u;
}

bool TDaten::GetMusicKorr() const { return (DatenLatch.options & 1u) != 0; }

// Combines the weightings of the three measurements, their protocol state and the correction
// times. The use flags are read before they are written, so TFilterStatus has to start with them
// false.
TFilterStatus TDaten::GetFilterStatus() const {
  TFilterStatus f;
  const std::int32_t w[3] = {GetFilter(0), GetFilter(1), GetFilter(2)};
  for (std::int32_t x : w) {
    f.useA = f.useA || x == 1;
    f.useC = f.useC || x == 2;
    f.useF = f.useF || x == 4;
  }
  for (int id = 0; id < 3; ++id) {
    // Only measurements with state 2 in SetProtStatus force their weighting; state 1 leaves the
    // force flags alone.
    if (!ForceProt(id)) continue;
    if (w[id] == 1)
      f.forceA = true;
    else if (w[id] == 2)
      f.forceC = true;
    else if (w[id] == 4)
      f.forceF = true;
  }
  const std::int64_t a = MsOfDay(GetKorrTime(1)), c = MsOfDay(GetKorrTime(2)), z = MsOfDay(GetKorrTime(4));
  f.af = a == z;
  f.ac = a == c;
  f.cf = c == z;
  // Counts the different times of day by starting at 3 and taking one off for each equal pair.
  f.timeCount = 3;
  if (f.af) --f.timeCount;
  if (f.ac) --f.timeCount;
  // When all three are equal, the first two pairs have already brought the count to 1. The third
  // pair follows from them and must not be counted, or the result would be 0.
  if (f.cf && f.timeCount > 1) --f.timeCount;
  return f;
}

// ---- descriptive texts, files and version ----------------------------------------------------------

void TDaten::SetSoundCard(const QString& s) { DatenLatch.Soundkarte = s; }
QString TDaten::GetSoundCard() const { return Rd(&H::Soundkarte); }
void TDaten::SetLocationText(const QString& s) { Wr(&H::LocationText, s); }
QString TDaten::GetLocationText() const { return Rd(&H::LocationText); }
void TDaten::SetAdresse(const QString& s) { Wr(&H::Adresse, s); }
QString TDaten::GetAdresse() const { return Rd(&H::Adresse); }
void TDaten::SetPLZ(const QString& s) { Wr(&H::Plz, s); }
QString TDaten::GetPLZ() const { return Rd(&H::Plz); }
void TDaten::SetORT(const QString& s) { Wr(&H::Ort, s); }
QString TDaten::GetORT() const { return Rd(&H::Ort); }
void TDaten::SetVeranstaltung(const QString& s) { Wr(&H::Veranstaltung, s); }
QString TDaten::GetVeranstaltung() const { return Rd(&H::Veranstaltung); }
void TDaten::SetVeranstalter(const QString& s) { Wr(&H::Veranstalter, s); }
QString TDaten::GetVeranstalter() const { return Rd(&H::Veranstalter); }
void TDaten::SetMessFirma(const QString& s) { Wr(&H::Verantwortlicher, s); }
QString TDaten::GetMessFirma() const { return Rd(&H::Verantwortlicher); }
void TDaten::SetPATeam(const QString& s) { Wr(&H::PAFIRMA, s); }
QString TDaten::GetPATeam() const { return Rd(&H::PAFIRMA); }
void TDaten::SetPAKontakt(const QString& s) { Wr(&H::PAKONTAKT, s); }
QString TDaten::GetPAKontakt() const { return Rd(&H::PAKONTAKT); }
void TDaten::SetPAText(const QString& s) { Wr(&H::PA, s); }
QString TDaten::GetPAText() const { return Rd(&H::PA); }
void TDaten::SetUnterzeichner(const QString& s) { Wr(&H::UNTERSCHREIB, s); }
QString TDaten::GetUnterzeichner() const { return Rd(&H::UNTERSCHREIB); }
void TDaten::SetZeitraum(const QString& s) { Wr(&H::ZEITRAUM, s); }
QString TDaten::GetZeitraum() const { return Rd(&H::ZEITRAUM); }
void TDaten::SetHinweisText(const QString& s) { Wr(&H::HINWEIS, s); }
QString TDaten::GetHinweisText() const { return Rd(&H::HINWEIS); }
void TDaten::SetLimitText(const QString& s) { Wr(&H::LimitText, s); }
QString TDaten::GetLimitText() const { return Rd(&H::LimitText); }
void TDaten::SetSaveName(const QString& s) { Wr(&H::myOwnName, s); }
QString TDaten::GetSaveName() const { return Rd(&H::myOwnName); }
// A QString must not be read while another thread assigns it. These accessors take no lock, so
// every caller has to stay on the main thread.
void TDaten::SetCopyKalFrom(const QString& s) { DatenLatch.COPYKALFROM = s; }
QString TDaten::GetCopyKalFrom() const { return DatenLatch.COPYKALFROM; }
void TDaten::SetCopyKorFrom(const QString& s) { DatenLatch.COPYKORFROM = s; }
QString TDaten::GetCopyKorFrom() const { return DatenLatch.COPYKORFROM; }
void TDaten::SetCopyDataFrom(const QString& s) { DatenLatch.COPYDATAFROM = s; }
QString TDaten::GetCopyDataFrom() const { return DatenLatch.COPYDATAFROM; }
void TDaten::SetCopyMode(std::int32_t m) { DatenLatch.COPYSTATE = m; }
std::int32_t TDaten::GetCopyMode() const { return DatenLatch.COPYSTATE; }
void TDaten::SetVXVersion(std::int64_t v) { DatenLatch.VXVERSION = v; }
std::int64_t TDaten::GetVXVersion() const { return DatenLatch.VXVERSION; }
// Needs an exact match, so a header from a newer format is no more current than one from an older
// format.
bool TDaten::IsCurrentVersion() const { return DatenLatch.Version == kCurrentFileVersion; }

// Bit 1 is set when the values are not to be continued, and GetIsValCont returns that bit as it
// is: true there means do not continue. The other bits of statusInfo are kept.
void TDaten::SetIsValCont(bool doNotContinue) {
  if (doNotContinue)
    DatenLatch.statusInfo |= 2;
  else
    DatenLatch.statusInfo &= ~2;
}

bool TDaten::GetIsValCont() const { return (DatenLatch.statusInfo & 2) != 0; }

}  // namespace vx
