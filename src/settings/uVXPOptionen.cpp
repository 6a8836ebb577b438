/*
 * Keeps the values of a paged options dialog and computes where that dialog is placed, without
 * drawing anything. Setters turn stored numbers into check box states and list positions, the
 * click methods change those, and getters turn them back into numbers. A list choice is held as a
 * position, with -1 for none, so a value not in its list is either replaced by a fall-back,
 * refused or cleared, depending on the setter. Some boxes are enabled by a master box; SetClPreset
 * and SetTsUse refresh their dependents themselves, while after SetAutoFn or SetUseFn the caller
 * has to run checkAutoStart. The time server check and the certificate dialog go through the host,
 * which may be null.
 */
#include "settings/uVXPOptionen.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <utility>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "platform/uRound.h"
#include "settings/uVXPOptionenDmx.h"

namespace vx {

namespace {

// Bits of the number that SetClPreset reads and GetClPreset builds: 4096 belongs to the master
// box, 1, 2 and 4 to its three dependent boxes. Any other bit is outside kPresetKnown and is
// carried along unchanged.
constexpr std::int32_t kPresetFill = 4096;
constexpr std::int32_t kPresetEvent = 1;
constexpr std::int32_t kPresetLocation = 2;
constexpr std::int32_t kPresetSigner = 4;
constexpr std::int32_t kPresetKnown = kPresetFill | kPresetEvent | kPresetLocation | kPresetSigner;
// Lies just above the low four bits, which hold the flash position, so both fit into one number.
constexpr std::int32_t kBlinkRed = 16;

// Each fall-back must be a value of its own list. PosOrFallback looks it up there and would
// otherwise end with -1, no selection.
constexpr int kFallbackInterval = 60;  // "1 Minute"
constexpr int kFallbackAeMode = 1;     // "Current Size"
constexpr int kFallbackAeLimit = 5;    // "5 dB below limit"
constexpr int kFallbackClMode = 0;     // "Do not show remark - edit window"
constexpr int kFallbackMinKorr = -60;  // "-60 dB"

// The text is fetched when the item is built, so a list made by a fresh call has the UI texts of
// that moment, while a stored list keeps its old ones.
TOptionItem Item(int textId, std::int32_t value) { return {textId, value, GetUiText(textId)}; }
TOptionItem Fixed(const char* text, std::int32_t value) { return {0, value, QString::fromLatin1(text)}; }

// Keeps the given order, and that order is the position seen by the list box. Reordering the pairs
// changes positions but not the stored values.
std::vector<TOptionItem> Items(std::initializer_list<std::pair<int, std::int32_t>> idsAndValues) {
  std::vector<TOptionItem> r;
  r.reserve(idsAndValues.size());
  for (const auto& [id, v] : idsAndValues) r.push_back(Item(id, v));
  return r;
}

// Consecutive text ids for the positions 0, 1, 2, ...
std::vector<TOptionItem> Positions(int firstId, int count) {
  std::vector<TOptionItem> r;
  r.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) r.push_back(Item(firstId + i, i));
  return r;
}

// The position of the item holding value, or -1.
int PosOf(const std::vector<TOptionItem>& items, std::int32_t value) {
  // With duplicate values the first item wins.
  const auto it = std::find_if(items.begin(), items.end(), [&](const TOptionItem& i) { return i.value == value; });
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// The position of value, else the position of the fall-back value.
int PosOrFallback(const std::vector<TOptionItem>& items, std::int32_t value, std::int32_t fallback) {
  const int p = PosOf(items, value);
  return p >= 0 ? p : PosOf(items, fallback);
}

// The value at pos, or fallback when nothing is selected.
std::int32_t ValueAt(const std::vector<TOptionItem>& items, int pos, std::int32_t fallback) {
  return pos >= 0 && pos < static_cast<int>(items.size()) ? items[static_cast<size_t>(pos)].value : fallback;
}

// A position of a list of n items, or -1 (none) for anything else.
int ValidPos(int pos, size_t n) { return pos >= 0 && pos < static_cast<int>(n) ? pos : -1; }

// Sets the value of a box and keeps whether it is enabled.
void SetBox(TSelBox& box, bool on) { box.SetStatus(on, box.GetIsEnabled()); }
// Sets whether a box is enabled and keeps its value.
bool EnableBox(TSelBox& box, bool enabled) { return box.SetStatus(box.GetIsSelected(), enabled); }

// The line of the folder or file: label, ": " and the path; a long path by its end.
QString PathLine(int labelId, const QString& path) {
  // A path of exactly kPathShown characters is still shown whole. A longer one keeps its last
  // kPathShown characters, because the end names the file or the innermost folder.
  if (path.size() > TvxpOptionenLogic::kPathShown)
    return GetUiText(labelId) + QStringLiteral(": ...") + path.right(TvxpOptionenLogic::kPathShown);
  return GetUiText(labelId) + QStringLiteral(": ") + path;
}

// The index of the equal part (0 .. parts - 1) of a box of height h that y lies in, or -1.
int PartOf(double y, double h, int parts) {
  // The conditions are written negated so that NaN fails them too; a height of zero also ends
  // here, before the division.
  if (!(h > 0) || !(y >= 0) || !(y < h)) return -1;
  // Example: y = 45, h = 80 and 4 parts give 45 * 4 / 80 = 2.25, so part 2.
  const int part = static_cast<int>(std::floor(y * parts / h));
  // Rounding of the product can lift a y just below h up to parts, which would be one part too
  // many.
  return part < parts ? part : -1;
}

}  // namespace

// ---- Placement ----

TPoint OptionsDialogTopLeft(const TOptionsPlace& place, const TRect& mainWindow, int clientWidth, int clientHeight,
                            int dialogWidth, int dialogHeight) {
  // Centre ignores place.left and place.top. For the other anchors these two give the corner named
  // by the anchor, and the dialog size is subtracted where that corner is on the right or at the
  // bottom.
  switch (place.anchor) {
    case TOptionsPlace::Centre:
      // Half the spare client width, counted from the window's left edge: client width 1000,
      // dialog width 400 and Left 50 give 300 + 50 = 350. A dialog larger than the client area
      // gets a negative offset and sticks out equally on both sides.
      return {Round32((clientWidth - dialogWidth) * 0.5 + mainWindow.Left),
              Round32((clientHeight - dialogHeight) * 0.5 + mainWindow.Top)};
    case TOptionsPlace::TopLeft: return {place.left, place.top};
    // place.left is the dialog's right edge here: 800 with a dialog width of 300 gives a left edge
    // of 500.
    case TOptionsPlace::TopRight: return {CheckedSub(place.left, dialogWidth), place.top};
    case TOptionsPlace::BottomLeft: return {place.left, CheckedSub(place.top, dialogHeight)};
    case TOptionsPlace::BottomRight: return {CheckedSub(place.left, dialogWidth), CheckedSub(place.top, dialogHeight)};
  }
  // Reached for an anchor value without a case above; it is handled like TopLeft.
  return {place.left, place.top};
}

// ---- Lists ----

std::vector<TOptionItem> TvxpOptionenLogic::DisplayItems(const QString& letter1, const QString& letter3) {
  // Puts the letter into the placeholder of the text. That lets texts 422 and 423 serve twice,
  // with values 13 and 14 for letter1 and 19 and 20 for letter3.
  auto rms = [](int id, std::int32_t value, const QString& letter) {
    TOptionItem i = Item(id, value);
    i.text = FormatPlaceholders(i.text, {letter});
    return i;
  };
  // The values do not follow the list order: value 12 is at position 4 and value 4 at position 6.
  // Code must therefore go through PosOf and ValueAt and not use one as the other.
  std::vector<TOptionItem> r = Items({{409, 0},
                                      {410, 1},
                                      {411, 2},
                                      {412, 3},
                                      {421, 12},
                                      {710, 15},
                                      {413, 4},
                                      {414, 5},
                                      {415, 6},
                                      {416, 7},
                                      {417, 8},
                                      {418, 9},
                                      {419, 10},
                                      {420, 11}});
  r.push_back(rms(422, 13, letter1));
  r.push_back(rms(423, 14, letter1));
  r.push_back(rms(422, 19, letter3));
  r.push_back(rms(423, 20, letter3));
  for (const TOptionItem& i : Items({{1110, 16}, {304, 17}, {301, 18}, {1180, 201}, {1182, 202}})) r.push_back(i);
  return r;
}

// The values are seconds, ascending; 60 is at position 6.
std::vector<TOptionItem> TvxpOptionenLogic::IntervalItems() {
  return Items({{374, 1}, {375, 2}, {376, 5}, {377, 10}, {378, 20}, {379, 30}, {380, 60}, {381, 120}, {382, 300}});
}

// Texts 459 to 464 for the values 0 to 5. Value and position are the same here, which SetBlinkMode
// and GetBlinkMode rely on.
std::vector<TOptionItem> TvxpOptionenLogic::FlashItems() { return Positions(459, 6); }

std::vector<TOptionItem> TvxpOptionenLogic::AeModeItems() { return Positions(465, 5); }

// Listed from the largest limit down, so the value 0 is at position 5, the last.
std::vector<TOptionItem> TvxpOptionenLogic::AeLimitItems() {
  return Items({{470, 10}, {471, 5}, {472, 3}, {473, 2}, {474, 1}, {475, 0}});
}

// Eight entries, texts 447 to 454. This choice is exchanged as a position, through
// SelectReturnTimePos and GetReturnTimePos, so inserting an entry would shift the meaning of
// stored numbers.
std::vector<TOptionItem> TvxpOptionenLogic::ReturnTimeItems() { return Positions(447, 8); }

// Value 0 comes last, at position 3, so position and value differ for all four entries.
std::vector<TOptionItem> TvxpOptionenLogic::RemarkModeItems() {
  return Items({{1027, 1}, {1028, 2}, {1029, 3}, {1030, 0}});
}

// The texts are the same in every language and have no text id, hence the textId 0.
std::vector<TOptionItem> TvxpOptionenLogic::MinKorrSplItems() {
  return {Fixed("-40 dB", -40), Fixed("-60 dB", -60), Fixed("-80 dB", -80), Fixed("-100 dB", -100)};
}

// Suggestions only: SetPort takes other numbers too and clamps them to 1 to 65535.
std::vector<TOptionItem> TvxpOptionenLogic::PortMenuItems() {
  return {Fixed("12", 12), Fixed("14", 14), Fixed("80 (HTML)", 80), Fixed("81", 81), Fixed("8080", 8080)};
}

std::vector<QString> TvxpOptionenLogic::TimeServerHosts() {
  return {QStringLiteral("pool.ntp.org"),    QStringLiteral("europe.pool.ntp.org"),
          QStringLiteral("de.pool.ntp.org"), QStringLiteral("ptbtime1.ptb.de"),
          QStringLiteral("ptbtime2.ptb.de"), QStringLiteral("time.cloudflare.com"),
          QStringLiteral("time.google.com")};
}

// ---- Creation ----

TvxpOptionenLogic::TvxpOptionenLogic(IOptionenHost* host, const QString& weightingLetter1,
                                     const QString& weightingLetter3, std::vector<TOptionLocalIp> localIps,
                                     IOptionenDmxHost* dmxHost)
    : host_(host), displayItems_(DisplayItems(weightingLetter1, weightingLetter3)), localIps_(std::move(localIps)) {
  // The numbers are ids of UI texts.
  sAInfo.SetLabel(444);
  sAutoFn.SetLabel(368);
  sUseFn.SetLabel(370);
  sAutoStart.SetLabel(372);
  sReadOnly.SetLabel(943);
  sslCheck.SetLabel(1194);
  sLogoOnStop.SetLabel(1171);
  sFlashRed.SetLabel(1172);
  sLeqBar.SetLabel(446);
  sRecPeak.SetLabel(882);
  sclFill.SetLabel(1024);
  sclFillVa.SetLabel(646);
  sclFillLoc.SetLabel(648);
  sclFillUnter.SetLabel(655);
  sCheckKStart.SetLabel(433);
  sCheckKSetup.SetLabel(434);
  sOWPrompt.SetLabel(436);
  sUseMyDocs.SetLabel(923);
  sBlockWin.SetLabel(926);
  sKJitter.SetLabel(1064);
  sKCalc.SetLabel(1131);
  sTSUse.SetLabel(1205);
  sTSStartup.SetLabel(1206);
  sTSStart.SetLabel(1207);
  sTSEnd.SetLabel(1208);

  // The dependent boxes start as their masters (all off) say.
  checkAutoStart();
  // Only the enabled state is taken away; the values of these boxes stay as they are.
  for (TSelBox* b : {&sclFillVa, &sclFillLoc, &sclFillUnter, &sTSStartup, &sTSStart, &sTSEnd}) EnableBox(*b, false);

  // localIps_, aIpCheck and aLocalIpState share one index. ClickIpRow counts its rows by aIpCheck,
  // so the three must keep equal length.
  aIpCheck.resize(localIps_.size());
  aLocalIpState.resize(localIps_.size());
  for (size_t i = 0; i < localIps_.size(); ++i) {
    aIpCheck[i].SetLabel(localIps_[i].ip);
    aIpCheck[i].SetStatus(localIps_[i].active, true);
    aLocalIpState[i] = localIps_[i].active;
  }

  // The DMX page works on the live DMX data; without it there is no page model (the page is disabled).
  if (dmxHost && dmxHost->DmxData()) dmx_ = std::make_unique<TvxpOptionenDmx>(*dmxHost);
}

// Defined here, where the DMX header is included, because destroying dmx_ needs the complete type
// TvxpOptionenDmx.
TvxpOptionenLogic::~TvxpOptionenLogic() = default;

// ---- Pages ----

void TvxpOptionenLogic::Select_Window(int page) { page_ = page >= 0 && page < kOptPageCount ? page : 0; }

// ---- Page 0 ----

bool TvxpOptionenLogic::SelectDisplayValue(int slot, std::int32_t id) {
  // The slot is checked before displayPos_ is indexed. An unknown id leaves the slot's selection
  // as it was and returns false, whereas SelectDisplayPos clears the selection for a position
  // outside the list.
  CheckIndex(slot, displayPos_.size());
  const int p = PosOf(displayItems_, id);
  if (p < 0) return false;
  displayPos_[static_cast<size_t>(slot)] = p;
  return true;
}

void TvxpOptionenLogic::SelectDisplayPos(int slot, int pos) {
  CheckIndex(slot, displayPos_.size());
  displayPos_[static_cast<size_t>(slot)] = ValidPos(pos, displayItems_.size());
}

int TvxpOptionenLogic::GetDisplayPos(int slot) const {
  CheckIndex(slot, displayPos_.size());
  return displayPos_[static_cast<size_t>(slot)];
}

std::int32_t TvxpOptionenLogic::GetDisplayValue(int slot) const {
  // An empty slot gives 0, which is also the value of the first item. GetDisplayPos tells the two
  // apart, with -1 for the empty slot.
  return ValueAt(displayItems_, GetDisplayPos(slot), 0);
}

void TvxpOptionenLogic::SetShowInfoOnClick(bool on) { SetBox(sAInfo, on); }
bool TvxpOptionenLogic::GetShowInfoOnClick() const { return sAInfo.GetIsSelected(); }

// ---- Page 1 ----

void TvxpOptionenLogic::SetAutoFn(bool on) { SetBox(sAutoFn, on); }
bool TvxpOptionenLogic::GetAutoFn() const { return sAutoFn.GetIsSelected(); }
void TvxpOptionenLogic::SetUseFn(bool on) { SetBox(sUseFn, on); }
bool TvxpOptionenLogic::GetUseFn() const { return sUseFn.GetIsSelected(); }
void TvxpOptionenLogic::SetAutoStart(bool on) { SetBox(sAutoStart, on); }
// A box that is selected but disabled counts as off. The other plain getters of this page look at
// the selection alone.
bool TvxpOptionenLogic::GetAutostart() const { return sAutoStart.GetIsSelected() && sAutoStart.GetIsEnabled(); }
void TvxpOptionenLogic::SetReadOnly(bool on) { SetBox(sReadOnly, on); }
bool TvxpOptionenLogic::GetReadOnly() const { return sReadOnly.GetIsSelected(); }

// Automatic start needs one of the two file name boxes. When both are off it is disabled and also
// cleared, so turning one on again does not bring the earlier choice back. When loading, set all
// three boxes first and then call this.
void TvxpOptionenLogic::checkAutoStart() {
  if (sAutoFn.GetIsSelected() || sUseFn.GetIsSelected())
    EnableBox(sAutoStart, true);
  else
    sAutoStart.SetStatus(false, false);
}

QString TvxpOptionenLogic::showDNL() const { return PathLine(383, dnl); }
QString TvxpOptionenLogic::showFNL() const { return PathLine(384, fnl); }

void TvxpOptionenLogic::SetSaveInterval(std::int32_t seconds) {
  // A number of seconds not in the list becomes one minute: 45 selects the entry for 60, and
  // GetSaveInterval then returns 60.
  intervalPos_ = PosOrFallback(IntervalItems(), seconds, kFallbackInterval);
}
std::int32_t TvxpOptionenLogic::GetSaveInterval() const {
  return ValueAt(IntervalItems(), intervalPos_, kFallbackInterval);
}
int TvxpOptionenLogic::GetSaveIntervalPos() const { return intervalPos_; }
void TvxpOptionenLogic::SelectSaveIntervalPos(int pos) { intervalPos_ = ValidPos(pos, IntervalItems().size()); }

// ---- Page 2 ----

void TvxpOptionenLogic::SetPort(std::int32_t port) { port_ = std::clamp<std::int32_t>(port, 1, 65535); }
void TvxpOptionenLogic::SetLogoOnStop(bool on) { SetBox(sLogoOnStop, on); }
bool TvxpOptionenLogic::GetLogoOnStop() const { return sLogoOnStop.GetIsSelected(); }
void TvxpOptionenLogic::SetUseSSL(bool on) { SetBox(sslCheck, on); }
bool TvxpOptionenLogic::GetShowSSL() const { return sslCheck.GetIsSelected(); }
void TvxpOptionenLogic::SetCertFile(const QString& file) { certFileLoc = file; }
bool TvxpOptionenLogic::PortVisible() const { return !sslCheck.GetIsSelected(); }

bool TvxpOptionenLogic::IsIpActive(int index) const {
  // An index outside the list counts as not active.
  return index >= 0 && index < static_cast<int>(aLocalIpState.size()) && aLocalIpState[static_cast<size_t>(index)];
}

// ---- Page 3 ----

void TvxpOptionenLogic::SetBlinkMode(std::int32_t bits) {
  // The low four bits are the position and bit 16 is the red flag: 19 gives position 3 with red
  // on. Positions 6 to 15 have no entry and become 0 while the flag is kept, so 22 gives position
  // 0 with red on.
  const std::int32_t pos = bits & 15;
  flashPos_ = pos < static_cast<std::int32_t>(FlashItems().size()) ? pos : 0;
  SetBox(sFlashRed, (bits & kBlinkRed) != 0);
}
std::int32_t TvxpOptionenLogic::GetBlinkMode() const {
  // No selection counts as position 0, since -1 would spoil the sum with the red flag.
  return (flashPos_ >= 0 ? flashPos_ : 0) + (sFlashRed.GetIsSelected() ? kBlinkRed : 0);
}
void TvxpOptionenLogic::SetAEMode(std::int32_t mode) {
  aeModePos_ = PosOrFallback(AeModeItems(), mode, kFallbackAeMode);
}
std::int32_t TvxpOptionenLogic::GetAEMode() const { return ValueAt(AeModeItems(), aeModePos_, kFallbackAeMode); }
void TvxpOptionenLogic::SetAELimit(std::int32_t db) {
  aeLimitPos_ = PosOrFallback(AeLimitItems(), db, kFallbackAeLimit);
}
std::int32_t TvxpOptionenLogic::GetAELimit() const { return ValueAt(AeLimitItems(), aeLimitPos_, kFallbackAeLimit); }
// Unlike the mode and limit setters there is no fall-back: a position outside the list leaves
// nothing selected.
void TvxpOptionenLogic::SelectReturnTimePos(int pos) { returnPos_ = ValidPos(pos, ReturnTimeItems().size()); }
int TvxpOptionenLogic::GetReturnTimePos() const { return returnPos_; }
void TvxpOptionenLogic::SetShowLeqBar(bool on) { SetBox(sLeqBar, on); }
bool TvxpOptionenLogic::GetShowLeqBar() const { return sLeqBar.GetIsSelected(); }

// ---- Page 4 ----

void TvxpOptionenLogic::SetRecPeak(bool on) { SetBox(sRecPeak, on); }
bool TvxpOptionenLogic::GetRecPeak() const { return sRecPeak.GetIsSelected(); }

void TvxpOptionenLogic::SetRecSliders(int before, int after, int maximum) {
  // Values out of range move to the nearest end: 0, 15 and 200 become 1, 10 and 120.
  recVor_ = std::clamp(before, 1, 10);
  recNach_ = std::clamp(after, 1, 10);
  recMax_ = std::clamp(maximum, 10, 120);
}

bool TvxpOptionenLogic::RecSlidersEnabled() const { return sRecPeak.GetIsSelected(); }

QString TvxpOptionenLogic::RecSliderLabel(int which) const {
  // Takes 0 for the time before, 1 for the time after and 2 for the maximum. The text ids follow
  // in the same order, so which = 1 with 5 seconds gives "5s " and text 884.
  CheckIndex(which, 3);
  const int v = which == 0 ? recVor_ : which == 1 ? recNach_ : recMax_;
  return QString::number(v) + QStringLiteral("s ") + GetUiText(883 + which);
}

QString TvxpOptionenLogic::RecSliderHint(int which) {
  CheckIndex(which, 3);
  return GetUiText(887 + which);
}

// ---- Page 6 ----

void TvxpOptionenLogic::SetClModes(std::int32_t pre, std::int32_t post) {
  // Both modes use the same list but fall back separately: an unknown pre mode selects the entry
  // for 0, at position 3, and leaves the post mode untouched.
  const auto items = RemarkModeItems();
  clPrePos_ = PosOrFallback(items, pre, kFallbackClMode);
  clPostPos_ = PosOrFallback(items, post, kFallbackClMode);
}
std::int32_t TvxpOptionenLogic::GetClModePre() const { return ValueAt(RemarkModeItems(), clPrePos_, kFallbackClMode); }
std::int32_t TvxpOptionenLogic::GetClModePost() const {
  return ValueAt(RemarkModeItems(), clPostPos_, kFallbackClMode);
}

void TvxpOptionenLogic::SetClPreset(std::int32_t bits) {
  // The dependent boxes take their own bits even when the master bit is off; they are then
  // selected but disabled. The number 3 thus selects the event and location boxes, and GetClPreset
  // returns 3 again.
  const bool fill = (bits & kPresetFill) != 0;
  sclFill.SetStatus(fill, true);
  sclFillVa.SetStatus((bits & kPresetEvent) != 0, fill);
  sclFillLoc.SetStatus((bits & kPresetLocation) != 0, fill);
  sclFillUnter.SetStatus((bits & kPresetSigner) != 0, fill);
  // Keeps the bits that have no box, so that reading and writing the number loses nothing: 4161 is
  // 4096 + 1 + 64, and the 64 waits here until GetClPreset adds it back.
  presetOther_ = bits & ~kPresetKnown;
}

std::int32_t TvxpOptionenLogic::GetClPreset() const {
  // Reports the dependent boxes whether or not they are enabled, so whoever uses the number must
  // test the master bit as well.
  return presetOther_ | (sclFill.GetIsSelected() ? kPresetFill : 0) | (sclFillVa.GetIsSelected() ? kPresetEvent : 0) |
         (sclFillLoc.GetIsSelected() ? kPresetLocation : 0) | (sclFillUnter.GetIsSelected() ? kPresetSigner : 0);
}

// ---- Page 7 ----

void TvxpOptionenLogic::SetCheckKStart(bool on) { SetBox(sCheckKStart, on); }
bool TvxpOptionenLogic::GetCheckKStart() const { return sCheckKStart.GetIsSelected(); }
void TvxpOptionenLogic::SetCheckKSetup(bool on) { SetBox(sCheckKSetup, on); }
bool TvxpOptionenLogic::GetCheckKSetup() const { return sCheckKSetup.GetIsSelected(); }
void TvxpOptionenLogic::SetOWPrompt(bool on) { SetBox(sOWPrompt, on); }
bool TvxpOptionenLogic::GetOWPrompt() const { return sOWPrompt.GetIsSelected(); }
void TvxpOptionenLogic::SetUseMyDocs(bool on) { SetBox(sUseMyDocs, on); }
bool TvxpOptionenLogic::GetUseMyDocs() const { return sUseMyDocs.GetIsSelected(); }
void TvxpOptionenLogic::SetBlockWin(bool on) { SetBox(sBlockWin, on); }
bool TvxpOptionenLogic::GetBlockWin() const { return sBlockWin.GetIsSelected(); }
void TvxpOptionenLogic::SetMinKorrSpl(std::int32_t db) {
  // A value that is not listed, such as -70, selects the entry for -60.
  minKorrPos_ = PosOrFallback(MinKorrSplItems(), db, kFallbackMinKorr);
}
std::int32_t TvxpOptionenLogic::GetMinKorrSpl() const {
  return ValueAt(MinKorrSplItems(), minKorrPos_, kFallbackMinKorr);
}
void TvxpOptionenLogic::SetMusikKorr(bool on) { SetBox(sKJitter, on); }
bool TvxpOptionenLogic::GetMusikKorr() const { return sKJitter.GetIsSelected(); }
void TvxpOptionenLogic::SetAllowCalc(bool on) { SetBox(sKCalc, on); }
bool TvxpOptionenLogic::GetAllowCalc() const { return sKCalc.GetIsSelected(); }

void TvxpOptionenLogic::SetPrintColor(int which, TColor c) {
  CheckIndex(which, printColors_.size());
  printColors_[static_cast<size_t>(which)] = c;
}
TColor TvxpOptionenLogic::GetPrintColor(int which) const {
  CheckIndex(which, printColors_.size());
  return printColors_[static_cast<size_t>(which)];
}

// ---- Page 8 ----

void TvxpOptionenLogic::SetTsUse(bool on) {
  // Changes only whether the dependent boxes are enabled. Their selections survive switching the
  // master off and on.
  SetBox(sTSUse, on);
  for (TSelBox* b : {&sTSStartup, &sTSStart, &sTSEnd}) EnableBox(*b, on);
}
bool TvxpOptionenLogic::GetTsUse() const { return sTSUse.GetIsSelected(); }
void TvxpOptionenLogic::SetTsStartup(bool on) { SetBox(sTSStartup, on); }
// The master box is part of the answer: a selected dependent box reads false while sTSUse is off,
// although the box itself still holds its value. The same goes for the start and end getters.
bool TvxpOptionenLogic::GetTsStartup() const { return sTSUse.GetIsSelected() && sTSStartup.GetIsSelected(); }
void TvxpOptionenLogic::SetTsStart(bool on) { SetBox(sTSStart, on); }
bool TvxpOptionenLogic::GetTsStart() const { return sTSUse.GetIsSelected() && sTSStart.GetIsSelected(); }
void TvxpOptionenLogic::SetTsEnd(bool on) { SetBox(sTSEnd, on); }
bool TvxpOptionenLogic::GetTsEnd() const { return sTSUse.GetIsSelected() && sTSEnd.GetIsSelected(); }
void TvxpOptionenLogic::SetTsHost(const QString& host) { tsHost_ = host; }

bool TvxpOptionenLogic::CheckTime(QString& message) {
  // False means that no check was made and message is unchanged. Once past this line the result is
  // true even if the server gave no answer; message then says so.
  if (!CheckButtonHot()) return false;
  TDateTime server = 0;
  if (host_) {
    try {
      server = host_->CheckTsHost(tsHost_);
    } catch (const std::exception&) {
      server = 0;  // an error counts as no answer
    }
  }
  // A server time above 0 can only have come from host_, so host_ is not null inside this branch.
  // Without a host the time stays 0 and the failure text is used.
  if (server > 0 && IsCalendarTime(server)) {
    // Read after the server has answered, so that the two times shown lie close together.
    const TDateTime now = host_->Now();
    message = FormatPlaceholders(GetUiText(1202), {tsHost_}) + QStringLiteral(": ") + FormatDateTimeProgram(server) +
              QStringLiteral("\r\n") + GetUiText(1203) + QStringLiteral(": ") + FormatDateTimeProgram(now);
  } else {
    message = FormatPlaceholders(GetUiText(1201), {tsHost_});
  }
  return true;
}

// ---- Clicks ----

bool TvxpOptionenLogic::ClickAInfo() { return sAInfo.DoClick(); }

bool TvxpOptionenLogic::ClickAutoFn() {
  // The two file name boxes exclude each other, but only on clicks; SetAutoFn and SetUseFn leave
  // the other box alone. Clicking a selected box off leaves both off, and checkAutoStart then
  // clears the automatic start.
  if (!sAutoFn.DoClick()) return false;
  SetBox(sUseFn, false);
  checkAutoStart();
  return true;
}

bool TvxpOptionenLogic::ClickUseFn() {
  if (!sUseFn.DoClick()) return false;
  SetBox(sAutoFn, false);
  checkAutoStart();
  return true;
}

bool TvxpOptionenLogic::ClickAutoStart() { return sAutoStart.DoClick(); }
bool TvxpOptionenLogic::ClickReadOnly() { return sReadOnly.DoClick(); }
bool TvxpOptionenLogic::ClickLogoOnStop() { return sLogoOnStop.DoClick(); }

bool TvxpOptionenLogic::ClickSsl(int x, TPoint at) {
  // The box is toggled only by a click left of sslCheckRight and with an existing certificate
  // file. Any other click opens the certificate dialog, so SSL cannot be ticked by a click before
  // a file has been chosen.
  if (x < sslCheckRight && !certFileLoc.isEmpty() && QFileInfo(certFileLoc).isFile()) return sslCheck.DoClick();
  if (!host_) return false;
  // The dialog works on copies, so cancelling it leaves the members unchanged. The password starts
  // empty and is not filled from mySSLPW.
  QString file = certFileLoc;
  QString password;
  bool confirmed = false;
  try {
    confirmed = host_->RunCertificateDialog(at, file, password);
  } catch (const std::exception&) {
    confirmed = false;  // a failed dialog changes nothing, like its Cancel
  }
  if (!confirmed) return false;
  // Confirming stores file and password but does not tick the SSL box; that takes another click.
  certFileLoc = file;
  mySSLPW = password;
  sslConfirmed_ = true;
  return true;
}

bool TvxpOptionenLogic::ClickIpRow(double y, double scale) {
  // Rejects a zero or negative scale before the division, and NaN in either argument.
  if (!(scale > 0) || !(y >= 0)) return false;
  const double row = std::floor(y / (kIpRowHeight * scale));
  // Compared as a double before the conversion, because a huge y could give a row that does not
  // fit an integer type.
  if (!(row < static_cast<double>(aIpCheck.size()))) return false;
  const auto i = static_cast<size_t>(row);
  if (!aIpCheck[i].DoClick()) return false;
  // The box and its copy in aLocalIpState must change together, since IsIpActive reads only the
  // copy.
  aLocalIpState[i] = aIpCheck[i].GetIsSelected();
  return true;
}

bool TvxpOptionenLogic::ClickFlashRed() { return sFlashRed.DoClick(); }
bool TvxpOptionenLogic::ClickLeqBar() { return sLeqBar.DoClick(); }
bool TvxpOptionenLogic::ClickRecPeak() { return sRecPeak.DoClick(); }

bool TvxpOptionenLogic::ClickClFill(double y, double h) {
  // Four boxes share one click area of equal strips: with h = 80 each is 20 high, and y = 45 hits
  // the location box.
  switch (PartOf(y, h, 4)) {
    case 0: {
      if (!sclFill.DoClick()) return false;
      // Read after the click, so the dependent boxes follow the new state of the master.
      const bool fill = sclFill.GetIsSelected();
      for (TSelBox* b : {&sclFillVa, &sclFillLoc, &sclFillUnter}) EnableBox(*b, fill);
      return true;
    }
    case 1: return sclFillVa.DoClick();
    case 2: return sclFillLoc.DoClick();
    case 3: return sclFillUnter.DoClick();
    default: return false;
  }
}

bool TvxpOptionenLogic::ClickCheckK(double y, double h) {
  // The upper half belongs to the start box and the lower half to the setup box; with h = 40, y =
  // 20 already counts as the lower half.
  switch (PartOf(y, h, 2)) {
    case 0: return sCheckKStart.DoClick();
    case 1: return sCheckKSetup.DoClick();
    default: return false;
  }
}

bool TvxpOptionenLogic::ClickKOptions(double y, double h) {
  switch (PartOf(y, h, 2)) {
    case 0: return sKJitter.DoClick();
    case 1: return sKCalc.DoClick();
    default: return false;
  }
}

bool TvxpOptionenLogic::ClickOWPrompt() { return sOWPrompt.DoClick(); }
bool TvxpOptionenLogic::ClickUseMyDocs() { return sUseMyDocs.DoClick(); }
bool TvxpOptionenLogic::ClickBlockWin() { return sBlockWin.DoClick(); }

bool TvxpOptionenLogic::ClickTsUse() {
  if (!sTSUse.DoClick()) return false;
  // Does for a click what SetTsUse does for a stored value; both lists of dependent boxes must
  // stay the same.
  const bool on = sTSUse.GetIsSelected();
  for (TSelBox* b : {&sTSStartup, &sTSStart, &sTSEnd}) EnableBox(*b, on);
  return true;
}

bool TvxpOptionenLogic::ClickTsStartup() { return sTSStartup.DoClick(); }
bool TvxpOptionenLogic::ClickTsStart() { return sTSStart.DoClick(); }
bool TvxpOptionenLogic::ClickTsEnd() { return sTSEnd.DoClick(); }

}  // namespace vx
