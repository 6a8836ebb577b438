/*
 * Keeps the DMX page's fields, check boxes and node list in step with the live DMX data, which it
 * fetches from the host for each operation and checks for null. Creation copies the live values
 * into the fields and keeps them as the old values for the menus. Each accepted edit is stored,
 * written to the live data and then used to select the matching node again. Switching use on posts
 * the start command and raises TimerWanted; the node list stays as it was until the window calls
 * TimerFired. Copying a node runs through the same edit functions as typing.
 */
#include "settings/uVXPOptionenDmx.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "common/uArtNetDefaults.h"
#include "common/uMainStrings.h"
#include "platform/uRound.h"
#include "platform/uUdpSocket.h"

namespace vx {

namespace {
constexpr int kCmdSwitchArtNet = 512;
constexpr int kCmdSetupMode = 513;
constexpr int kArtNetStart = 2;
constexpr int kArtNetStop = 0;
// Takes the place of a scene number in the argument of kCmdSetupMode; ClickScene sends 16, 17, 18
// or 20 first and this value at the end.
constexpr int kSetupBlackout = 255;
constexpr int kSceneBackupSlot = 1;

QString DefaultIp() { return QString::fromLatin1(kDefaultArtNetIp); }
}  // namespace

TvxpOptionenDmx::TvxpOptionenDmx(IOptionenDmxHost& host) : host_(host) {
  sDmxUse.SetLabel(144);
  sDmxLeq.SetLabel(909);
  sDmxLeqK.SetLabel(910);
  sDmxPeak.SetLabel(908);
  // Without DMX data both addresses stay at the default, so the IP menu offers no previous
  // address.
  ipText_ = DefaultIp();
  dmxOldIP = ipText_;
  IOptionenDmxData* d = host_.DmxData();
  pageEnabled_ = d != nullptr;
  bool on = false;
  if (d) {
    on = d->GetUseIt();
    dmxOldIP = d->GetIp();
    dmxOldSubNode = d->GetSubNode();
    dmxOldNode = d->GetNode();
    dmxOldUniverse = d->GetUniverse();
    ipText_ = dmxOldIP;
    // An unusable stored address is still shown as it is, only marked red.
    ipRed_ = !IsValidIp(ipText_);
    node_ = dmxOldNode;
    subNode_ = dmxOldSubNode;
    // Taken over unclamped on purpose of UniverseRed: a stored 20 stays 20 and shows red until the
    // first edit brings it into 0..15.
    universe_ = dmxOldUniverse;
    bool peak = false, leq = false, leqK = false;
    d->GetDMXShow(peak, leq, leqK);
    sDmxPeak.SetSelected(peak);
    sDmxLeq.SetSelected(leq);
    sDmxLeqK.SetSelected(leqK);
  }
  // Must come before ApplyVisibility, which reads this box to decide on the other three.
  sDmxUse.SetStatus(on, pageEnabled_);
  // With the output in use the node list is wanted as after a click that switched it on; with it
  // off nothing is posted: the output is off already.
  ApplyVisibility(on);
}

// The host is called here, so it must outlive the page.
TvxpOptionenDmx::~TvxpOptionenDmx() { SetBusy(false); }

void TvxpOptionenDmx::SetBusy(bool busy) {
  // Repeated calls with the same state are dropped, so the host sees strictly alternating on and
  // off, and the destructor does nothing once TimerFired has released the cursor.
  if (busy == busy_) return;
  busy_ = busy;
  host_.SetBusyCursor(busy);
}

bool TvxpOptionenDmx::AddressVisible() const { return sDmxUse.GetIsSelected(); }
// Switching use off does not empty the list, so entries from an earlier search show again as soon
// as use is back on.
bool TvxpOptionenDmx::NodeListVisible() const { return AddressVisible() && !nodeTexts_.empty(); }
bool TvxpOptionenDmx::NodeListEnabled() const { return nodeTexts_.size() > 1; }
bool TvxpOptionenDmx::CopyVisible() const { return NodeListVisible(); }

// The enabled state is refreshed on each call; commands, timer and hourglass are touched only when
// switched is true.
void TvxpOptionenDmx::ApplyVisibility(bool switched) {
  const bool on = sDmxUse.GetIsSelected();
  for (TSelBox* b : {&sDmxLeq, &sDmxLeqK, &sDmxPeak}) b->SetEnable(on && pageEnabled_);
  if (!switched) return;
  if (on) {
    SetBusy(true);
    host_.PostCommand(kCmdSwitchArtNet, kArtNetStart);
    timerWanted_ = true;
  } else {
    // With the timer withdrawn, TimerFired can no longer be relied on to release the hourglass, so
    // it is released here.
    timerWanted_ = false;
    SetBusy(false);
    host_.PostCommand(kCmdSwitchArtNet, kArtNetStop);
  }
}

bool TvxpOptionenDmx::ClickRow(double y, double h) {
  // The negated comparisons also reject NaN. For h = 120, y = 65 gives 4 * 65 / 120 = 2.17, hence
  // row 2, the short-term Leq box.
  if (!pageEnabled_ || !(h > 0) || !(y >= 0) || y >= h) return false;
  const int row = static_cast<int>(std::floor(4 * y / h));
  TSelBox* const boxes[4] = {&sDmxUse, &sDmxLeq, &sDmxLeqK, &sDmxPeak};
  if (row < 0 || row > 3 || !boxes[row]->DoClick()) return false;
  if (row == 0) ApplyVisibility(true);
  PushFlags();
  return true;
}

void TvxpOptionenDmx::PushFlags() {
  IOptionenDmxData* d = host_.DmxData();
  if (!d) return;
  d->SetUseIt(sDmxUse.GetIsSelected());
  // The argument order is peak, Leq, short-term Leq, unlike the order of the rows.
  d->SetDMXShow(sDmxPeak.GetIsSelected(), sDmxLeq.GetIsSelected(), sDmxLeqK.GetIsSelected());
}

void TvxpOptionenDmx::TimerFired() {
  timerWanted_ = false;
  nodeTexts_.clear();
  nodeIds_.clear();
  selected_ = -1;
  // Without an Art-Net control the list stays empty and nothing is selected, but the hourglass is
  // still released below.
  if (IOptionenArtNetNodes* n = host_.ArtNetNodes()) {
    const int count = n->GetNumDevices();
    for (int i = 0; i < count; ++i) {
      nodeTexts_.push_back(n->GetInfoById(i));
      nodeIds_.push_back(i);
    }
    // SelectMatching leaves lists of fewer than two entries alone, so a single node gets its
    // selection here.
    if (!nodeTexts_.empty()) selected_ = 0;
    SelectMatching();
  }
  SetBusy(false);
}

int TvxpOptionenDmx::EntryOfId(int id) const {
  const auto it = std::find(nodeIds_.begin(), nodeIds_.end(), id);
  return it == nodeIds_.end() ? -1 : static_cast<int>(it - nodeIds_.begin());
}

// Looks up the node whose Port-Address equals the fields: Net from bit 8, SubNet in bits 4..7,
// Universe in bits 0..3. Net 1, SubNet 2, Universe 3 give 256 + 32 + 3 = 291. A universe of 16 or
// more would spill into the SubNet bits.
void TvxpOptionenDmx::SelectMatching() {
  if (nodeTexts_.size() < 2) return;
  IOptionenArtNetNodes* n = host_.ArtNetNodes();
  int entry = -1;
  // A universe the packets cannot carry matches no node.
  if (n && !UniverseRed()) entry = EntryOfId(n->GetIdByAdr((node_ << 8) | (subNode_ << 4) | universe_));
  // No match falls back to the first entry, so a list of two or more is never left without a
  // selection.
  selected_ = entry >= 0 ? entry : 0;
}

// Moves only the selection; the fields change with ClickCopy. A later accepted edit selects anew
// when the list has two or more entries.
void TvxpOptionenDmx::SelectNode(int entry) {
  if (entry < 0 || entry >= static_cast<int>(nodeTexts_.size())) return;
  selected_ = entry;
}

bool TvxpOptionenDmx::IsValidIp(const QString& text) {
  // The dotted form the sender takes, without blanks around it and without leading zeros
  // ("010" could be read as octal).
  std::uint32_t addr = 0;
  if (text != text.trimmed() || !TextToIp4(text, addr)) return false;
  for (const QString& p : text.split(QLatin1Char('.')))
    if (p.size() > 1 && p[0] == QLatin1Char('0')) return false;
  return true;
}

QString TvxpOptionenDmx::RedFieldNote() const {
  IOptionenDmxData* d = host_.DmxData();
  if (!d) return QString();
  const bool german = GetUiLanguage() == kLangGerman;
  QStringList notes;
  // Both values go into one arg call, which fills the places in a single pass, so a "%2" typed
  // into the address is not replaced itself.
  if (ipRed_)
    notes << (german ? QStringLiteral("Die ArtNet-IP-Adresse \"%1\" ist ung\u00fcltig: %2 bleibt in Kraft.")
                     : QStringLiteral("The ArtNet IP address \"%1\" is not valid: %2 stays in force."))
                 .arg(ipText_, d->GetIp());
  if (UniverseRed())
    notes << (german ? QStringLiteral("ArtNet Universe %1 ist gr\u00f6\u00dfer als 15: bis zur Korrektur wird nichts "
                                      "gesendet.")
                     : QStringLiteral("ArtNet Universe %1 is above 15: nothing is sent until it is corrected."))
                 .arg(universe_);
  return notes.join(QStringLiteral("\r\n"));
}

void TvxpOptionenDmx::EditIp(const QString& text) {
  // The text is kept even when invalid, so the field and RedFieldNote show what was typed.
  ipText_ = text;
  ipRed_ = !IsValidIp(text);
  if (ipRed_) return;  // the DMX data keeps its address
  if (IOptionenDmxData* d = host_.DmxData()) d->SetIp(text);
  SelectMatching();
}

void TvxpOptionenDmx::EditNode(int v) {
  // Out-of-range input is pulled to the nearest limit, not refused: 200 becomes 127, -5 becomes 0.
  node_ = std::clamp(v, 0, kNodeMax);
  if (IOptionenDmxData* d = host_.DmxData()) d->SetNode(node_);
  SelectMatching();
}

void TvxpOptionenDmx::EditSubNode(int v) {
  subNode_ = std::clamp(v, 0, kSubNodeMax);
  if (IOptionenDmxData* d = host_.DmxData()) d->SetSubNode(subNode_);
  SelectMatching();
}

void TvxpOptionenDmx::EditUniverse(int v) {
  // Clamping here also ends the red state of a stored universe above 15.
  universe_ = std::clamp(v, 0, kUniverseMax);
  if (IOptionenDmxData* d = host_.DmxData()) d->SetUniverse(universe_);
  SelectMatching();
}

bool TvxpOptionenDmx::ClickCopy() {
  IOptionenArtNetNodes* n = host_.ArtNetNodes();
  if (!n || selected_ < 0 || selected_ >= static_cast<int>(nodeIds_.size())) return false;
  // Id, IP and address are all read before the first edit, because each edit may run
  // SelectMatching and move selected_.
  const int id = nodeIds_[static_cast<std::size_t>(selected_)];
  const QString ip = n->GetIpById(id);
  const int a = n->GetAddress(id);
  EditIp(ip);
  // Undoes the packing used in SelectMatching: 291 gives Net 1, SubNet 2, Universe 3. The mask 127
  // drops bit 15, which is not part of Net.
  EditNode((a >> 8) & 127);
  EditSubNode((a >> 4) & 15);
  EditUniverse(a & 15);
  return true;
}

std::vector<TvxpOptionenDmx::TMenuEntry> TvxpOptionenDmx::IpMenu() const {
  std::vector<TMenuEntry> m;
  m.push_back({GetUiText(902), QString(), true});
  m.push_back({GetUiText(929) + QLatin1Char(' ') + DefaultIp(), DefaultIp()});
  // The address from the dialog's creation is offered only when it differs from both the default
  // entry above and the current text.
  if (dmxOldIP.compare(DefaultIp(), Qt::CaseInsensitive) != 0 && dmxOldIP.compare(ipText_, Qt::CaseInsensitive) != 0)
    m.push_back({GetUiText(930) + QLatin1Char(' ') + dmxOldIP, dmxOldIP});
  return m;
}

namespace {
// A number field's menu: header, default 0, and the value at the dialog's creation when it is
// above 0, within the field's range and not what the field holds.
std::vector<TvxpOptionenDmx::TMenuEntry> NumberMenu(int headerId, int old, int current, int max) {
  std::vector<TvxpOptionenDmx::TMenuEntry> m;
  m.push_back({GetUiText(headerId), QString(), true});
  m.push_back({GetUiText(929) + QStringLiteral(": 0"), QStringLiteral("0")});
  // Zero is already the default entry, and a stored universe of 20 is left out because the field
  // could not take it.
  if (old > 0 && old <= max && old != current)
    m.push_back({GetUiText(930) + QStringLiteral(": ") + QString::number(old), QString::number(old)});
  return m;
}
}  // namespace

std::vector<TvxpOptionenDmx::TMenuEntry> TvxpOptionenDmx::NodeMenu() const {
  return NumberMenu(906, dmxOldNode, node_, kNodeMax);
}
std::vector<TvxpOptionenDmx::TMenuEntry> TvxpOptionenDmx::SubNodeMenu() const {
  return NumberMenu(903, dmxOldSubNode, subNode_, kSubNodeMax);
}
std::vector<TvxpOptionenDmx::TMenuEntry> TvxpOptionenDmx::UniverseMenu() const {
  return NumberMenu(907, dmxOldUniverse, universe_, kUniverseMax);
}

std::vector<TvxpOptionenDmx::TMenuEntry> TvxpOptionenDmx::MenuOf(TField field) const {
  switch (field) {
    case kFieldIp: return IpMenu();
    case kFieldNode: return NodeMenu();
    case kFieldSubNode: return SubNodeMenu();
    case kFieldUniverse: return UniverseMenu();
  }
  return {};
}

void TvxpOptionenDmx::ChooseMenu(TField field, const QString& value) {
  bool ok = true;
  // The IP stays text; for the number fields a value that does not parse leaves the field and the
  // live data unchanged.
  const int v = field == kFieldIp ? 0 : value.toInt(&ok);
  if (!ok) return;
  switch (field) {
    case kFieldIp: EditIp(value); break;
    case kFieldNode: EditNode(v); break;
    case kFieldSubNode: EditSubNode(v); break;
    case kFieldUniverse: EditUniverse(v); break;
  }
}

void TvxpOptionenDmx::ClickScene(int button, TPoint at) {
  IOptionenDmxData* d = host_.DmxData();
  if (!d || button < 0 || button > 3) return;
  const int scene = kScenes[button];
  host_.PostCommand(kCmdSetupMode, scene);
  // The blackout of the open dialog returns on every path, and a failed editor leaves the scene
  // as it was before.
  bool confirmed = false;
  // Its destructor runs on a normal return and on an exception alike. It holds confirmed by
  // reference, so it sees the editor's result assigned after its construction.
  struct TBack {
    IOptionenDmxHost& host;
    IOptionenDmxData& data;
    const bool& confirmed;
    ~TBack() {
      if (!confirmed) data.RestoreBackUp(kSceneBackupSlot);
      host.PostCommand(kCmdSetupMode, kSetupBlackout);
    }
  };
  // The slot is filled before the guard exists, so the guard cannot restore a state this call has
  // not saved.
  d->BackItUp(kSceneBackupSlot);
  TBack back{host_, *d, confirmed};
  confirmed = host_.RunSceneEditor(scene, at);
}

TDmxPageLayout DmxPageLayout(double sf, int pageWidth, int pageHeight, int buttonWidth, int buttonHeight,
                             int labelWidth) {
  TDmxPageLayout l;
  const int space = Round32(16 * sf);
  const int gap = Round32(8 * sf);
  const int row = Round32(30 * sf);
  for (int i = 0; i < 4; ++i) l.scene[i] = Bounds(space, space + i * (buttonHeight + gap), buttonWidth, buttonHeight);
  const int checksLeft = space + buttonWidth + space;
  l.checks = Bounds(checksLeft, space, std::max(0, pageWidth - checksLeft - space), 4 * row);
  // The fields start below the taller of the two upper blocks. At scale 1 with buttons 40 high,
  // the scenes end at 16 + 3 * 48 + 40 = 200 and the checks at 136, so top is 216.
  const int top = std::max(l.scene[3].Bottom, l.checks.Bottom) + space;
  const int fieldLeft = space + labelWidth + gap;
  const int fieldHeight = Round32(24 * sf);
  const int fieldWidths[4] = {Round32(140 * sf), Round32(70 * sf), Round32(70 * sf), Round32(70 * sf)};
  for (int i = 0; i < 4; ++i) {
    const int y = top + i * (row + gap);
    l.label[i] = Bounds(space, y, labelWidth, fieldHeight);
    l.field[i] = Bounds(fieldLeft, y, fieldWidths[i], fieldHeight);
  }
  // Measured from the IP field, the widest of the four, so the list clears them all.
  const int listLeft = l.field[0].Right + space;
  const int listWidth = std::max(0, pageWidth - listLeft - space);
  const int listBottom = l.field[3].Bottom;
  l.copy = Bounds(pageWidth - space - buttonWidth, listBottom + gap, buttonWidth, buttonHeight);
  l.nodeList = Rect(listLeft, top, listLeft + listWidth, listBottom);
  l.trademarkFontHeight = Round32(-9.625 * sf);
  const int lineHeight = Round32(16 * sf);
  // The line sits at the page's bottom, but on a short page it moves down below Copy instead of
  // overlapping it. Continuing the example, Copy ends at 402: a page 500 high puts the line at
  // 468, one 400 high at 410 rather than 368.
  l.trademark = Bounds(space, std::max(l.copy.Bottom + gap, pageHeight - space - lineHeight),
                       std::max(0, pageWidth - 2 * space), lineHeight);
  return l;
}

}  // namespace vx
