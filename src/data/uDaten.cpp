#include "data/uDaten.h"

#include <QThread>

#include <atomic>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "platform/uRound.h"

namespace vx {

// ---- DataSync ------------------------------------------------------------------------------------

namespace {
// Per thread: how often it holds the read side of each lock; a lock leaves the table at depth 0.
thread_local std::unordered_map<const TDataSync*, int> tReadDepth;

int ReadDepthOf(const TDataSync* s) {
  const auto it = tReadDepth.find(s);
  return it == tReadDepth.end() ? 0 : it->second;
}
}  // namespace

void TDataSync::BeginRead() {
  const auto me = std::this_thread::get_id();
  std::unique_lock<std::mutex> l(m_);
  if (writer_ == me) {
    ++writeDepth_;  // a read inside the own write is one more level of the write side
    return;
  }
  if (ReadDepthOf(this) == 0) {
    cv_.wait(l, [this] { return writeDepth_ == 0 && waitingWriters_ == 0; });
    ++readers_;
  }
  ++tReadDepth[this];
}

void TDataSync::EndRead() {
  const auto me = std::this_thread::get_id();
  std::unique_lock<std::mutex> l(m_);
  if (writer_ == me) {
    if (--writeDepth_ == 0) {
      writer_ = {};
      cv_.notify_all();
    }
    return;
  }
  const auto it = tReadDepth.find(this);
  if (it == tReadDepth.end()) return;
  if (--it->second == 0) {
    tReadDepth.erase(it);
    --readers_;
    cv_.notify_all();
  }
}

void TDataSync::BeginWrite() {
  const auto me = std::this_thread::get_id();
  std::unique_lock<std::mutex> l(m_);
  if (writer_ == me) {
    ++writeDepth_;
    return;
  }
  const int ownReader = ReadDepthOf(this) > 0 ? 1 : 0;
  ++waitingWriters_;
  cv_.wait(l, [this, ownReader] { return writeDepth_ == 0 && readers_ == ownReader; });
  --waitingWriters_;
  writer_ = me;
  writeDepth_ = 1;
}

void TDataSync::EndWrite() {
  std::unique_lock<std::mutex> l(m_);
  if (writer_ != std::this_thread::get_id() || writeDepth_ == 0) return;
  if (--writeDepth_ == 0) {
    writer_ = {};
    cv_.notify_all();
  }
}

// ---- questions -----------------------------------------------------------------------------------

std::optional<QString> TDatenQuestions::AskPassword(const QString&) { return std::nullopt; }
bool TDatenQuestions::ConfirmRepeatPassword(const QString&, int) { return false; }
void TDatenQuestions::WaitBeforeRetry(int seconds) {
  if (seconds > 0) QThread::sleep(static_cast<unsigned long>(seconds));
}
bool TDatenQuestions::AskSaveUpdatedFile(const QString&) { return false; }
bool TDatenQuestions::AskResetInvalidFile(const QString&) { return false; }

// ---- shared settings -----------------------------------------------------------------------------

namespace {

std::atomic<TDaten::TClockFunc> gClock{nullptr};
// 0.1.0.0, the version of this build, until the program entry sets its own.
std::atomic<std::int64_t> gProgramVersion{std::int64_t{1} << 32};
std::mutex gQuestionsMutex;
std::shared_ptr<TDatenQuestions> gQuestions;

}  // namespace

void TDaten::SetClock(TClockFunc clock) { gClock.store(clock); }

TDateTime TDaten::ClockNow() {
  const TClockFunc c = gClock.load();
  return c ? c() : CorrectedNow();
}

void TDaten::SetProgramVersion(std::int64_t version) { gProgramVersion.store(version); }
std::int64_t TDaten::ProgramVersion() { return gProgramVersion.load(); }

void TDaten::SetDefaultQuestions(std::shared_ptr<TDatenQuestions> q) {
  std::lock_guard<std::mutex> g(gQuestionsMutex);
  gQuestions = std::move(q);
}

void TDaten::SetQuestions(std::shared_ptr<TDatenQuestions> q) { questions_ = std::move(q); }

std::shared_ptr<TDatenQuestions> TDaten::Questions() const {
  if (questions_) return questions_;
  {
    std::lock_guard<std::mutex> g(gQuestionsMutex);
    if (gQuestions) return gQuestions;
  }
  static const auto cancelAll = std::make_shared<TDatenQuestions>();
  return cancelAll;
}

// ---- construction and copying --------------------------------------------------------------------

TDaten::TDaten() {
  InitValues();
  BUP.clear();
  status = kStatusDefaults;
}

TDaten::TDaten(const TsaveItHeader13& header) : TDaten() {
  TWriteLock l(DataSync);
  DatenLatch = header;
  aW6.clear();
  aB7.clear();
  aSms.clear();
  DatenLatch.NumWerte = 0;
  DatenLatch.NumBlock = 0;
  DatenLatch.NumSMS = 0;
  BUP.clear();
  status = kStatusHeaderOnly;
}

TDaten::~TDaten() = default;

void TDaten::SetDefaultsUnlocked() {
  TsaveItHeader13 h = DatenLatch;
  h.Version = kCurrentFileVersion;
  h.start = 0;
  h.GEWICHTUNG = 274;  // Peak C, Leq A, LeqK A
  h.LIMITLEQ = 99;
  h.LIMITPEAK = 134;
  h.STOP = 0;
  h.kalRefSpl = -1.0;
  h.offVRefSpl = -1.0;
  h.offNRefSpl = -1.0;
  h.korrTimeA = 0;
  h.korrTimeC = 0;
  h.korrTimeZ = 0;
  h.korrEMess = 0;
  h.korrA = 0;
  h.korrC = 0;
  h.KORRF = 0;
  h.KORRTYP = -1;
  h.MAXVAL = 100.0;
  h.WARNPEAK = 128;
  h.WARNLEQ = 94;
  h.INTERVAL = 60;
  h.MODUSID = 1;
  h.PRECISION = 2;
  h.LEQMaxVal = 0;
  h.PEAKMaxVal = 0;
  h.LEQKMaxVal = 0;
  h.GRANGE = 1892;  // range 100 dB, all three curves shown
  h.GTOP = 140;
  h.DAUERLEQ = 1800;
  h.DAUERLEQKURZ = 10;
  h.PEAKWERTE = 1680;
  h.NumBlock = 0;
  h.NumWerte = 0;
  h.COPYSTATE = 0;
  h.VXVERSION = ProgramVersion();
  h.LEQ120 = 0;
  h.NumSMS = 0;
  h.statusInfo &= ~2;
  h.minSPLKorr = -60;
  h.options = 0;
  // calibration and checks, as ClearCal
  h.KALTIME = -1.0;
  h.offTimeVor = -1.0;
  h.offTimeNach = -1.0;
  h.CalTimeVMic = -1.0;
  h.kalVal = 0;
  h.offValVor = 0;
  h.offValNach = 0;
  h.CalValVMic = 0;

  const QString notDone = GetUiText(739);
  const QString none = QStringLiteral("---");
  for (THeaderStringMember m : kHeaderStringsMemoryOrder) {
    if (m == &TsaveItHeader13::Verordnung || m == &TsaveItHeader13::LimitText) continue;
    h.*m = QString();
  }
  h.KALTEXT = notDone;
  h.KALOFF = notDone;
  for (THeaderStringMember m : {&TsaveItHeader13::Soundkarte, &TsaveItHeader13::Ort, &TsaveItHeader13::Veranstalter,
                                &TsaveItHeader13::Verantwortlicher, &TsaveItHeader13::ZEITRAUM,
                                &TsaveItHeader13::PAFIRMA, &TsaveItHeader13::PA})
    h.*m = none;
  AssignHeaderUnlocked(std::move(h));

  aW6.clear();
  aB7.clear();
  aSms.clear();
}

void TDaten::InitValues() {
  TWriteLock l(DataSync);
  SetDefaultsUnlocked();
}

TsaveItHeader13 TDaten::GetHeader() const {
  TReadLock l(DataSync);
  return DatenLatch;
}

void TDaten::SetDaten(TDaten& Daten) {
  if (&Daten == this) {
    TWriteLock l(DataSync);
    ValidateHeaderValues();
    return;
  }
  const TsaveItHeader13 h = Daten.GetHeader();
  TWriteLock l(DataSync);
  DatenLatch = h;
  ValidateHeaderValues();
}

void TDaten::CopyTo(TDaten& Target) {
  // A copy into itself would empty the lists before walking them; it only marks the object complete.
  if (&Target == this) {
    TWriteLock l(DataSync);
    status = kStatusComplete;
    return;
  }
  const TsaveItHeader13 h = GetHeader();
  {
    TWriteLock l(Target.DataSync);
    Target.DatenLatch = h;
  }
  Target.ClearWerte();
  Target.ClearBlock();
  // The records held are walked, not the header's counts: after a header-only load the header
  // keeps the file's counts (a damaged file may claim 2^31 - 1) while the lists are empty.
  const int nw = HeldValueCount();
  for (int i = 0; i < nw; ++i) Target.AddWert(GetWert(i));
  const int nb = HeldBlockCount();
  for (int i = 0; i < nb; ++i) {
    TBlockDaten7 b;
    if (GetBlock(i, b)) Target.AddBlock(b);
  }
  TWriteLock l(Target.DataSync);
  Target.status = kStatusComplete;
}

bool TDaten::Loaded() const {
  TReadLock l(DataSync);
  return status == kStatusComplete;
}

int TDaten::GetStatus() const {
  TReadLock l(DataSync);
  return status;
}

bool TDaten::GetNoData() const {
  TReadLock l(DataSync);
  return noData;
}

// ---- value records -------------------------------------------------------------------------------

int TDaten::AddWert(const TSaveIT6& Wert) {
  if (Wert.id < 0) return -1;
  int index;
  {
    TWriteLock l(DataSync);
    // The new index and count follow the list, not the header's count: after SetDaten the header
    // may carry another object's count, and growing the list to it would add empty records.
    index = static_cast<int>(aW6.size());
    aW6.push_back(Wert);
    DatenLatch.NumWerte = CheckedAdd(index, 1);
    if ((DatenLatch.statusInfo & 2) != 0 && index > 0) {
      // doNotContinue: a level that fell below 2 dB (no signal) carries the previous value on
      TSaveIT6& w = aW6.back();
      const TSaveIT6& prev = aW6[static_cast<std::size_t>(index - 1)];
      if (w.leq < 2.0) w.leq = prev.leq;
      if (w.LeqK < 2.0) w.LeqK = prev.LeqK;
      if (w.Peak < 2.0) w.Peak = prev.Peak;
    }
    saveDaten = true;
  }
  return index;
}

TSaveIT6 TDaten::GetWert(int id) const {
  TReadLock l(DataSync);
  if (id < 0 || static_cast<std::size_t>(id) >= aW6.size()) {
    TSaveIT6 none;
    none.id = -1;
    none.TimeStamp = -1.0;
    return none;
  }
  return aW6[static_cast<std::size_t>(id)];
}

int TDaten::GetWerteAnzahl() const { return Rd(&TsaveItHeader13::NumWerte); }

int TDaten::HeldValueCount() const {
  TReadLock l(DataSync);
  return static_cast<int>(aW6.size());
}

int TDaten::HeldBlockCount() const {
  TReadLock l(DataSync);
  return static_cast<int>(aB7.size());
}

void TDaten::ClearWerte() {
  TWriteLock l(DataSync);
  aW6.clear();
  DatenLatch.NumWerte = 0;
}

// ---- block records -------------------------------------------------------------------------------

int TDaten::AddBlock(const TBlockDaten7& Daten) {
  TWriteLock l(DataSync);
  saveDaten = true;
  if (Daten.id < 0) return -1;
  const int index = static_cast<int>(aB7.size());
  aB7.push_back(Daten);
  DatenLatch.NumBlock = CheckedAdd(index, 1);
  return index;
}

bool TDaten::GetBlock(int id, TBlockDaten7& block) const {
  TReadLock l(DataSync);
  if (id < 0 || static_cast<std::size_t>(id) >= aB7.size()) return false;
  block = aB7[static_cast<std::size_t>(id)];
  return true;
}

int TDaten::GetNumBlocks() const { return Rd(&TsaveItHeader13::NumBlock); }

void TDaten::ClearBlock() {
  TWriteLock l(DataSync);
  aB7.clear();
  DatenLatch.NumBlock = 0;
}

// ---- event messages ------------------------------------------------------------------------------

namespace {

// Equal when the texts differ at most in the case of the letters A to Z.
bool SameMessageText(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void TDaten::AddSms(const QString& newText) {
  const TDateTime now = ClockNow();
  TWriteLock l(DataSync);
  // a newest message whose time is no date (a damaged file) is never a repeat
  if (!aSms.empty() && IsCalendarTime(aSms.back().zeitpunkt)) {
    const TSMS& last = aSms.back();
    const std::int64_t ms = DateTimeToMs(now) - DateTimeToMs(last.zeitpunkt);
    const std::int64_t wholeSeconds = (ms < 0 ? -ms : ms) / 1000;
    if (wholeSeconds < 2 && SameMessageText(last.meldung, newText)) return;
  }
  // The count follows the list (after SetDaten or CopyTo the header may carry another count).
  aSms.push_back(TSMS{now, newText});
  DatenLatch.NumSMS = static_cast<std::int32_t>(aSms.size());
}

void TDaten::AddSmsAt(const TSMS& message) {
  TWriteLock l(DataSync);
  aSms.push_back(message);
  DatenLatch.NumSMS = static_cast<std::int32_t>(aSms.size());
}

TSMS TDaten::GetSms(int id) const {
  {
    TReadLock l(DataSync);
    if (id >= 0 && static_cast<std::size_t>(id) < aSms.size()) return aSms[static_cast<std::size_t>(id)];
  }
  return TSMS{ClockNow(), QStringLiteral("Invalid Id: %1").arg(id)};
}

int TDaten::GetSmsCount() const { return Rd(&TsaveItHeader13::NumSMS); }

void TDaten::ClearSms() {
  TWriteLock l(DataSync);
  aSms.clear();
  DatenLatch.NumSMS = 0;
}

// ---- look-up by time -----------------------------------------------------------------------------

TDateTime TDaten::GetRefTime() const {
  if (GetWerteAnzahl() >= 2) return GetWert(1).TimeStamp - GetDrawInterval() * kOneSecond;
  return GetStartTime();
}

bool TDaten::GetValueAtTime(TSaveIT6& Wert, TDateTime zeit) const {
  // The record whose time stamp lies nearest to zeit (ties to the even index), looked up by time
  // stamp so that a gap in the records never shifts the answer; none when zeit lies before the
  // first interval, more than half an interval from every record (inside a gap), or nearer to
  // the interval after the last record.
  Wert.TimeStamp = 0;
  const std::int32_t interval = GetDrawInterval();
  const TDateTime ref = GetRefTime();
  const int n = GetWerteAnzahl();
  if (n > 0 && zeit > 0 && interval > 0 && zeit >= ref && IsCalendarTime(zeit) && IsCalendarTime(ref)) {
    const std::int64_t at = DateTimeToMs(zeit);
    const auto msOf = [this](int i) {
      const TDateTime t = GetWert(i).TimeStamp;
      return IsCalendarTime(t) ? DateTimeToMs(t) : std::numeric_limits<std::int64_t>::min();
    };
    int lo = 0, hi = n;  // first record at or after zeit
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (msOf(mid) < at)
        lo = mid + 1;
      else
        hi = mid;
    }
    const std::int64_t half = std::int64_t(interval) * 500;
    // The distance b - a; a record without a calendar time is endlessly far.
    const auto gap = [](std::int64_t a, std::int64_t b) {
      std::int64_t d = 0;
      return __builtin_sub_overflow(b, a, &d) ? std::numeric_limits<std::int64_t>::max() : d;
    };
    // candidates: lo - 1 before zeit, lo at or after it (the interval after the last record
    // stands in beyond the end)
    const std::int64_t after = lo < n ? msOf(lo) : (n > 0 ? msOf(n - 1) + 2 * half : at);
    int index = lo;
    std::int64_t dist = gap(at, after);
    if (lo > 0) {
      const std::int64_t before = gap(msOf(lo - 1), at);
      if (before < dist || (before == dist && (lo - 1) % 2 == 0)) {
        index = lo - 1;
        dist = before;
      }
    }
    if (index < n && dist <= half) {
      Wert = GetWert(index);
      return Wert.TimeStamp > 0;
    }
  }
  Wert.Peak = 0;
  Wert.LeqK = 0;
  Wert.leq = 0;
  return false;
}

// ---- header check --------------------------------------------------------------------------------

void TDaten::ValidateHeaderValues() {
  TWriteLock l(DataSync);
  TsaveItHeader13& h = DatenLatch;
  auto outside = [](std::int64_t v, std::int64_t lo, std::int64_t hi) { return v < lo || v > hi; };
  if (outside(h.WARNPEAK, 30, 160)) SetWarnPeak(130);
  if (outside(h.WARNLEQ, 30, 150)) SetWarnLEQ(95);
  if (outside(h.LIMITLEQ, 30, 150)) SetMaxLEQ(100);
  if (!(h.LimitLeqK >= 30.0 && h.LimitLeqK <= 150.0)) SetMaxLeqK(100);
  if (outside(h.LIMITPEAK, 30, 150)) SetMaxPeak(135);
  if (outside(h.GTOP, 80, 160)) SetGraGap(120);
  if (outside(h.GRANGE & 0xFF, 60, 100) || (h.GRANGE & 0x700) == 0) {
    const std::int32_t range = outside(h.GRANGE & 0xFF, 60, 100) ? 100 : (h.GRANGE & 0xFF);
    SetGraRange(range);
  }
  if (outside(h.PEAKWERTE, 2, 48000)) SetPeakWerte(1680);
  {
    const std::int64_t d = h.DAUERLEQ;
    if (!((d < 0 ? -d : d) >= 60 || d == -2)) SetLEQDauer(1800);
  }
  if (outside(h.DAUERLEQKURZ, 2, 1800)) SetLEQKurzDauer(10);
  auto pair = [](TDateTime& t, double& v) {
    if (!(std::isfinite(t) && t >= 2.0 && std::isfinite(v))) {
      t = 0;
      v = 0;
    }
  };
  pair(h.KALTIME, h.kalVal);
  pair(h.offTimeNach, h.offValNach);
  pair(h.offTimeVor, h.offValVor);
}

}  // namespace vx
