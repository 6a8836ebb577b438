/*
 * Holds the user's measurement definition in the form the editor's controls can show it, and
 * writes changes back to the preset handler. Filling copies the handler's record, replaces values
 * that no list item or spin edit can show, and keeps the result in uPreLa. A change by the user
 * then updates the control state and uPreLa together, runs the link or monitoring rule where it
 * applies, and ends in Touch, which stamps the time and passes the whole record to the handler.
 * While isStartUp is set, that path is blocked, so the filling cannot be mistaken for a change.
 */
#include "settings/uOptionenMessung.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "common/uMainStrings.h"
#include "platform/uRound.h"

namespace vx {

namespace {

// One row of a fixed list: the catalogue id of its text and the value stored in the definition
// when the row is selected.
struct TItemDef {
  int textId;
  std::int32_t value;
};

// Negative values are moving periods in seconds, positive ones are fixed periods. kLeqTimeFallback
// is a position in this table, so a row inserted before the fifth one changes the fallback.
constexpr TItemDef kLeqTime[] = {{279, -60},   {280, -300},  {281, -600}, {282, -900}, {283, -1800},
                                 {284, -3600}, {285, -7200}, {272, 60},   {273, 300},  {274, 600},
                                 {275, 900},   {276, 1800},  {277, 3600}, {278, 7200}, {716, -2}};
// Shared by the three weighting lists, for Leq, short-term Leq and peak, so a new row here appears
// in all of them.
constexpr TItemDef kFilter[] = {{391, 1}, {392, 2}, {393, 4}};
constexpr TItemDef kLeq10[] = {{375, 2},   {376, 5},   {377, 10},   {378, 20},   {379, 30},    {380, 60},
                               {381, 120}, {382, 300}, {1145, 600}, {1146, 900}, {1147, 1200}, {1148, 1800}};
constexpr TItemDef kMittelung[] = {{395, 2}, {396, 1680}, {397, 6000}, {398, 48000}};
constexpr TItemDef kNKS[] = {{357, 0}, {358, 1}, {359, 2}};

// "30 Minutes, Moving": the item SetLeqTime falls back to.
constexpr int kLeqTimeFallback = 4;
// The longest Leq period the editor keeps as it is: a day.
constexpr std::int64_t kMaxLeqPeriod = 86400;

// N is taken from the table itself, so a longer table needs no other change here. The texts are
// fetched once, in the UI language of that moment.
template <std::size_t N>
std::vector<TMvListItem> MakeItems(const TItemDef (&defs)[N]) {
  std::vector<TMvListItem> v;
  // The spare place is for the item SetLeqTime may append to the Leq list.
  v.reserve(N + 1);
  for (const TItemDef& d : defs) v.push_back({d.textId, d.value, GetUiText(d.textId)});
  return v;
}

// The text of an item made for a period the list lacks, worded as the list's items: whole
// minutes as "20 Minutes, Fixed", other periods in seconds ("45 Seconds, Moving").
QString OwnPeriodText(std::int32_t period) {
  // Widened to 64 bits first, because the magnitude of the smallest 32-bit value does not fit into
  // 32 bits.
  const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(period));
  const bool moving = period < 0;
  const QString model = GetUiText(moving ? 280 : 273);  // "5 Minutes, Moving" / "5 Minutes, Fixed"
  // Everything from the comma on, such as ", Moving", taken from the catalogue so that it follows
  // the UI language.
  const QString mode = model.mid(model.indexOf(QLatin1Char(',')));
  if (magnitude % 60 == 0) {
    QString t = model;
    // Only the first character, the digit 5 of the model text, is replaced: 2700 gives 45 and so
    // "45 Minutes, Fixed". Both model texts must therefore start with a one-digit number.
    return t.replace(0, 1, QString::number(magnitude / 60));
  }
  QString seconds = GetUiText(376);  // "5 Seconds"
  return seconds.replace(0, 1, QString::number(magnitude)) + mode;
}

// A level as its spin edit shows it: whole dB (ties to even) within the spin range.
int SpinOf(double level) {
  // NaN and both infinities become 30, since clamping would let NaN through to the rounding.
  if (!std::isfinite(level)) level = TOptionenMessungModel::kSpinMin;
  level = std::clamp(level, double(TOptionenMessungModel::kSpinMin), double(TOptionenMessungModel::kSpinMax));
  return Round32(level);
}

// Warning level and limit as the spin edits can hold them: the warning at least 1 dB below.
void OrderLevels(int& warn, int& limit) {
  // Levels in order stay as they are. Otherwise the limit decides: 90 and 85 become 84 and 85,
  // while 30 and 30 become 30 and 31.
  if (warn < limit) return;
  // the limit stays where it can; at the bottom of the range it goes 1 dB up
  if (limit == TOptionenMessungModel::kSpinMin) ++limit;
  warn = limit - 1;
}

// Index into messungen for a spin edit: 0 for the A pair, 1 for the K pair, 2 for the C pair. The
// enum numbers the C pair first, so the index cannot be computed from the enum value.
int EntryOf(TOptionenMessungModel::TSpin s) {
  switch (s) {
    case TOptionenMessungModel::seAGelb:
    case TOptionenMessungModel::seARot: return 0;
    case TOptionenMessungModel::seKGelb:
    case TOptionenMessungModel::seKRot: return 1;
    default: return 2;
  }
}

bool IsWarning(TOptionenMessungModel::TSpin s) {
  return s == TOptionenMessungModel::seCGelb || s == TOptionenMessungModel::seAGelb ||
         s == TOptionenMessungModel::seKGelb;
}

// WarningSpin and LimitSpin are the inverse of EntryOf and must be changed together with it.
TOptionenMessungModel::TSpin WarningSpin(int entry) {
  return entry == 0   ? TOptionenMessungModel::seAGelb
         : entry == 1 ? TOptionenMessungModel::seKGelb
                      : TOptionenMessungModel::seCGelb;
}
TOptionenMessungModel::TSpin LimitSpin(int entry) {
  return entry == 0   ? TOptionenMessungModel::seARot
         : entry == 1 ? TOptionenMessungModel::seKRot
                      : TOptionenMessungModel::seCrot;
}

}  // namespace

// The lists have to exist before the filling, which looks up every stored value in them. An empty
// now is replaced by the system clock.
TOptionenMessungModel::TOptionenMessungModel(TVXPresetHandler& handler, std::function<TDateTime()> now)
    : handler_(handler), now_(now ? std::move(now) : std::function<TDateTime()>([] { return Now(); })) {
  items_[cbLEQTime] = MakeItems(kLeqTime);
  items_[cbLEQFilter] = MakeItems(kFilter);
  items_[cbLeq10] = MakeItems(kLeq10);
  items_[cbLeqKFilter] = MakeItems(kFilter);
  items_[cbMittelung] = MakeItems(kMittelung);
  items_[cbPeakMode] = MakeItems(kFilter);
  items_[cbNKS] = MakeItems(kNKS);
  // Text ids in the order of TCheck. The last six boxes share two texts, one for the three
  // monitoring boxes and one for the three information boxes.
  constexpr int labels[kCheckCount] = {385, 386, 387, 949, 1149, 1215, 1052, 1052, 1052, 819, 819, 819};
  for (int i = 0; i < kCheckCount; ++i) checks_[i].SetLabel(labels[i]);
  FillFromUserPreset();
}

// ---------------------------------------------------------------------------------------------
// Filling

void TOptionenMessungModel::FillFromUserPreset() {
  // Keeps SelectItem, SetSpin, ClickCheck and Touch without effect until the controls and uPreLa
  // agree.
  isStartUp = true;
  TVXPreset p = handler_.GetPreset(kPresetUser);
  auto& m = p.messungen;
  // Linking comes before the checks below, so a copied value goes through the same correction as
  // its source and both entries end up equal.
  if (p.linkLeqK) {
    m[1].Filter = m[0].Filter;
    m[1].Gelb = m[0].Gelb;
    m[1].Rot = m[0].Rot;
  }
  for (int e = 0; e < 3; ++e) {
    int warn = SpinOf(m[e].Gelb), limit = SpinOf(m[e].Rot);
    OrderLevels(warn, limit);
    spin_[WarningSpin(e) - 1] = warn;
    spin_[LimitSpin(e) - 1] = limit;
    // The corrected whole numbers go back into the record. A stored 84.6 becomes 85 and makes the
    // record differ from the handler's, which leads to a store at the end.
    m[e].Gelb = warn;
    m[e].Rot = limit;
  }
  const auto listed = [this](TList l, std::int32_t v) { return FindValue(l, v) >= 0; };
  if (!listed(cbLeq10, m[1].Dauer)) m[1].Dauer = 10;
  // SetLeqTime translates and selects, and reading the selection back gives the value to keep. A
  // stored 3 becomes -300 this way.
  SetLeqTime(m[0].Dauer);
  m[0].Dauer = GetLeqTime();
  if (!listed(cbMittelung, m[2].Dauer)) m[2].Dauer = 1680;
  if (!listed(cbLEQFilter, m[0].Filter)) m[0].Filter = 1;
  if (!listed(cbPeakMode, m[2].Filter)) m[2].Filter = 2;
  if (!listed(cbLeqKFilter, m[1].Filter)) m[1].Filter = 1;
  if (!listed(cbNKS, p.naKoS)) p.naKoS = 0;
  // endDirect cannot stand together with offCheck; the same rule holds in ClickCheck and
  // RefreshChecks.
  p.endDirect = p.endDirect && !p.offCheck;
  for (TPresetMessung& e : m)
    if (e.Status < 0 || e.Status > 2) e.Status = 0;
  uPreLa = std::move(p);
  // Works on uPreLa, so it has to follow the assignment, and it may still change an entry's status
  // before the check boxes are set.
  ApplyMonitoringRule();
  // Selected here because ShowShortTerm leaves this list alone.
  SelectValue(cbLeq10, uPreLa.messungen[1].Dauer);
  ShowShortTerm();
  RefreshChecks();
  // Cleared before the comparison, as Touch would otherwise return without storing.
  isStartUp = false;
  // What the controls could not show is stored as they show it.
  if (!(uPreLa == handler_.GetPreset(kPresetUser))) Touch();
}

void TOptionenMessungModel::InitUserPreset(const TVXPreset& newPreset) {
  // The dialog shows the handler's user definition: the checks and the entries of newPreset go
  // into it and are shown (and stored where the controls cannot show them) as when filling.
  TVXPreset p = handler_.GetPreset(kPresetUser);
  // Kept to tell whether newPreset brings anything different. linkLeqK is not taken over, so with
  // the link set the filling still overwrites the short-term weighting and levels with those of
  // the Leq.
  const TVXPreset stored = p;
  p.kalAb = newPreset.kalAb;
  p.checkH = newPreset.checkH;
  p.offCheck = newPreset.offCheck;
  p.endDirect = newPreset.endDirect && !newPreset.offCheck;
  p.messungen = newPreset.messungen;
  if (p == stored) return FillFromUserPreset();
  // A different record: the handler holds it during the filling, which then stores it.
  handler_.SetPreset(kPresetUser, p);
  FillFromUserPreset();
  // Equality means the filling had nothing to correct and so did not stamp the time. If it did
  // correct something, Touch has already run.
  if (uPreLa == p) Touch();
}

// A value the list lacks selects the first item. The record itself is not changed here.
void TOptionenMessungModel::SelectValue(TList list, std::int32_t value) {
  const int i = FindValue(list, value);
  index_[list] = i >= 0 ? i : 0;
}

int TOptionenMessungModel::FindValue(TList list, std::int32_t value) const {
  const auto& v = items_[list];
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i].value == value) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------------------------
// The Leq period

bool TOptionenMessungModel::IsLeqPeriod(std::int32_t leqTime) {
  // -2 is accepted by name because its magnitude lies in the range of the old list indexes. The
  // limits are exclusive at 30 and inclusive at 86400.
  const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(leqTime));
  return leqTime == -2 || (magnitude > 30 && magnitude <= kMaxLeqPeriod);
}

// Small magnitudes are old indexes: 1 gives 3600, 4 gives -600, and an unlisted one such as 7
// gives -3600. Larger values pass unchanged up to a day, so 2700 stays 2700 and 100000 becomes
// -1800.
std::int32_t TOptionenMessungModel::TranslateLeqTime(std::int32_t leqTime) {
  if (std::llabs(static_cast<std::int64_t>(leqTime)) <= 30) {
    switch (leqTime) {
      case 0: return 1800;
      case 1: return 3600;
      case 2: return -60;
      case 3: return -300;
      case 4: return -600;
      case 5: return -1800;
      case -2: return -2;
      default: return -3600;
    }
  }
  return IsLeqPeriod(leqTime) ? leqTime : kLeqTime[kLeqTimeFallback].value;
}

void TOptionenMessungModel::SetLeqTime(std::int32_t leqTime) {
  const std::int32_t t = TranslateLeqTime(leqTime);
  auto& v = items_[cbLEQTime];
  // An item made for an earlier unlisted period goes.
  v.resize(std::size(kLeqTime));
  int i = FindValue(cbLEQTime, t);
  if (i < 0) {
    // Text id 0 marks a made item. For 2700 it lands at position 15, behind the fifteen fixed
    // ones.
    v.push_back({0, t, OwnPeriodText(t)});
    i = static_cast<int>(v.size()) - 1;
  }
  index_[cbLEQTime] = i;
}

std::int32_t TOptionenMessungModel::GetLeqTime() const { return items_[cbLEQTime][index_[cbLEQTime]].value; }

// ---------------------------------------------------------------------------------------------
// Changes

void TOptionenMessungModel::Touch() {
  // During the filling uPreLa may be half corrected, so nothing is stamped or stored then.
  if (isStartUp) return;
  uPreLa.lastModDate = now_();
  handler_.SetPreset(kPresetUser, uPreLa);
}

void TOptionenMessungModel::SelectItem(TList list, int index) {
  if (isStartUp || index < 0 || index >= static_cast<int>(items_[list].size())) return;
  if (list == cbLeqKFilter && uPreLa.linkLeqK) return;  // disabled while linked
  index_[list] = index;
  const std::int32_t value = items_[list][index].value;
  auto& m = uPreLa.messungen;
  switch (list) {
    case cbLEQTime: m[0].Dauer = value; break;
    case cbLEQFilter:
      m[0].Filter = value;
      // The short-term list is disabled while linked, so both its value and its selection have to
      // be moved from here.
      if (uPreLa.linkLeqK) {
        m[1].Filter = value;
        SelectValue(cbLeqKFilter, value);
      }
      break;
    case cbLeq10: m[1].Dauer = value; break;
    case cbLeqKFilter: m[1].Filter = value; break;
    case cbMittelung: m[2].Dauer = value; break;
    case cbPeakMode: m[2].Filter = value; break;
    case cbNKS: uPreLa.naKoS = value; break;
  }
  Touch();
}

// TSpin starts at 1 and the array at 0. Neither the range nor the partner level is checked;
// callers see to that.
void TOptionenMessungModel::SetSpinRaw(TSpin spin, int value) { spin_[spin - 1] = value; }

// Reads the value back from spin_, so SetSpinRaw has to run first.
void TOptionenMessungModel::StoreSpin(TSpin spin) {
  TPresetMessung& e = uPreLa.messungen[EntryOf(spin)];
  (IsWarning(spin) ? e.Gelb : e.Rot) = SpinValue(spin);
}

void TOptionenMessungModel::SetSpin(TSpin spin, int value) {
  if (isStartUp || spin < seCGelb || spin > seKRot) return;
  const int entry = EntryOf(spin);
  if (entry == 1 && uPreLa.linkLeqK) return;  // disabled while linked
  // Clamped before the comparison, so moving a level by 1 dB below cannot run far out of range.
  value = std::clamp(value, kSpinMin, kSpinMax);
  const bool warning = IsWarning(spin);
  const TSpin other = warning ? LimitSpin(entry) : WarningSpin(entry);
  int otherValue = SpinValue(other);
  if (warning && value >= otherValue) {
    // the limit goes above the warning; at the top of the range the warning stays below it
    if (value + 1 > kSpinMax) value = kSpinMax - 1;
    otherValue = std::max(otherValue, value + 1);
  } else if (!warning && value <= otherValue) {
    // The mirrored case: a limit of 80 under a warning of 85 moves the warning to 79, and a limit
    // of 30 becomes 31 with the warning at 30.
    if (value - 1 < kSpinMin) value = kSpinMin + 1;
    otherValue = std::min(otherValue, value - 1);
  }
  SetSpinRaw(spin, value);
  SetSpinRaw(other, otherValue);
  StoreSpin(spin);
  StoreSpin(other);
  // Both levels of the Leq must be in uPreLa by now, because the rule copies them from there and
  // not from the spin edits.
  if (entry == 0 && uPreLa.linkLeqK) ApplyLinkRule();
  Touch();
}

void TOptionenMessungModel::SetInfoText(const QString& text) {
  if (isStartUp) return;
  uPreLa.vor = text;
  uPreLa.InfoD = text;
  uPreLa.InfoE = text;
  Touch();
}

void TOptionenMessungModel::ClickCheck(TCheck c) {
  if (isStartUp || c < 0 || c >= kCheckCount) return;
  if (!checks_[c].GetIsEnabled()) return;
  TVXPreset& p = uPreLa;
  switch (c) {
    case CheckKalStart: p.kalAb = !p.kalAb; break;
    case CheckMaxHeadroom: p.checkH = !p.checkH; break;
    case CheckKalEnde:
      p.offCheck = !p.offCheck;
      // Switching offCheck on clears endDirect for good; switching it off again does not bring
      // endDirect back.
      if (p.offCheck) p.endDirect = false;
      break;
    case CheckAutoEnd: p.endDirect = !p.endDirect && !p.offCheck; break;
    case CheckLinkLeq:
      p.linkLeqK = !p.linkLeqK;
      ApplyLinkRule();
      break;
    case CheckUsePreV: p.leqColorMode = p.leqColorMode == 2 ? 1 : 2; break;
    case CheckUeLeq:
    case CheckUeLeqK:
    case CheckUePeak: {
      // Relies on the three boxes following each other in TCheck in the order of messungen. One
      // status serves both groups of boxes, so setting 2 here unchecks the information box of the
      // same entry.
      std::int32_t& s = p.messungen[c - CheckUeLeq].Status;
      s = s == 2 ? 0 : 2;
      ApplyMonitoringRule();
      break;
    }
    case CheckPLeq:
    case CheckPLeqK:
    case CheckPPeak: {
      std::int32_t& s = p.messungen[c - CheckPLeq].Status;
      s = s == 1 ? 0 : 1;
      ApplyMonitoringRule();
      break;
    }
    default: break;
  }
  RefreshChecks();
  Touch();
}

// ---------------------------------------------------------------------------------------------
// Rules

void TOptionenMessungModel::ApplyLinkRule() {
  auto& m = uPreLa.messungen;
  if (uPreLa.linkLeqK) {
    m[1].Filter = m[0].Filter;
    m[1].Gelb = m[0].Gelb;
    m[1].Rot = m[0].Rot;
  }
  ShowShortTerm();
  RefreshChecks();
}

// Brings all six spin edits and five of the lists in line with uPreLa. The two period lists
// cbLEQTime and cbLeq10 are not touched.
void TOptionenMessungModel::ShowShortTerm() {
  const auto& m = uPreLa.messungen;
  SetSpinRaw(seKGelb, SpinOf(m[1].Gelb));
  SetSpinRaw(seKRot, SpinOf(m[1].Rot));
  SetSpinRaw(seAGelb, SpinOf(m[0].Gelb));
  SetSpinRaw(seARot, SpinOf(m[0].Rot));
  SetSpinRaw(seCGelb, SpinOf(m[2].Gelb));
  SetSpinRaw(seCrot, SpinOf(m[2].Rot));
  SelectValue(cbLEQFilter, m[0].Filter);
  SelectValue(cbLeqKFilter, m[1].Filter);
  SelectValue(cbPeakMode, m[2].Filter);
  SelectValue(cbMittelung, m[2].Dauer);
  SelectValue(cbNKS, uPreLa.naKoS);
}

// At least one entry has to be monitored. If the user unchecks the only one and it is the first,
// its status goes from 2 to 0 and back to 2, so the box stays checked.
void TOptionenMessungModel::ApplyMonitoringRule() {
  auto& m = uPreLa.messungen;
  if (std::none_of(m.begin(), m.end(), [](const TPresetMessung& e) { return e.Status == 2; })) m[0].Status = 2;
}

void TOptionenMessungModel::RefreshChecks() {
  const TVXPreset& p = uPreLa;
  checks_[CheckKalStart].SetStatus(p.kalAb, true);
  checks_[CheckMaxHeadroom].SetStatus(p.checkH, true);
  checks_[CheckKalEnde].SetStatus(p.offCheck, true);
  // The box is disabled as well as unchecked while offCheck is set, and ClickCheck ignores
  // disabled boxes.
  checks_[CheckAutoEnd].SetStatus(p.endDirect && !p.offCheck, !p.offCheck);
  checks_[CheckLinkLeq].SetStatus(p.linkLeqK, true);
  checks_[CheckUsePreV].SetStatus(p.leqColorMode == 2, true);
  for (int e = 0; e < 3; ++e) {
    checks_[CheckUeLeq + e].SetStatus(p.messungen[e].Status == 2, true);
    checks_[CheckPLeq + e].SetStatus(p.messungen[e].Status == 1, true);
  }
}

// ---------------------------------------------------------------------------------------------
// Files

TVXPresetHandler::TLoadResult TOptionenMessungModel::Load(const QString& fileName) {
  const auto r = handler_.LoadUserPreset(fileName);
  // With any other result the controls and uPreLa stay as they were.
  if (r == TVXPresetHandler::TLoadResult::Loaded) FillFromUserPreset();
  return r;
}

// Each replaced character becomes one underscore, so the length is kept. "Hall 1/2" becomes "Hall
// 1_2", and an empty or blank text becomes "_".
QString TOptionenMessungModel::SafeFileName(const QString& text) {
  static const QString reserved = QStringLiteral("/\\:*?\"<>|");
  QString s = text;
  for (QChar& c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || reserved.contains(c)) c = QLatin1Char('_');
  // no hidden file, no "." or ".." of a folder
  if (s.startsWith(QLatin1Char('.'))) s[0] = QLatin1Char('_');
  if (s.trimmed().isEmpty()) s = QStringLiteral("_");
  return s;
}

QString TOptionenMessungModel::SuggestedFileName() const {
  return SafeFileName(uPreLa.vor.left(30)) + QStringLiteral(".vup");
}

bool TOptionenMessungModel::Save(const QString& fileName, QString* error) {
  // The name has to be in the handler's record before saving, because the handler writes its own
  // copy by id and not uPreLa.
  uPreLa.fn = QFileInfo(fileName).fileName();
  Touch();
  const bool ok = handler_.SavePresetToFile(fileName, kPresetUser, error);
  handler_.ScanForData();
  return ok;
}

}  // namespace vx
