// The correction wizard's states and pages: its timers, the small rules of its texts and
// layout, the set-up and the opening checks, the step list, the buttons and their captions, the
// pages of the measuring flow and what the right and middle buttons do in each state, and the
// results it writes into the settings measurement. The measuring core is in uGetKorrMeasure.cpp,
// the remote control in uGetKorrRemote.cpp, the other pages in uGetKorrPages.cpp.
#include "calibration/uGetKorr.h"

#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "calibration/uGetKorrTexts.h"
#include "calibration/uKorrLocation.h"
#include "common/uDrawHelpers.h"
#include "data/uDaten.h"
#include "platform/uRound.h"

namespace vx {

using namespace getkorr;

namespace {

// The index is the step row used by Highlight and aRectVisible, so the order here must match the
// list in RecalcSteps. Ids 641 and 1048 occur twice on purpose of the layout: rows 1 and 12, and
// rows 5 and 13, are separate steps with the same label.
constexpr std::array<int, kKorrRows> kRowText{635,  641, 880, 636, 1047, 1048, 637, 1050, 638,
                                              1049, 630, 640, 641, 1048, 643,  644, 642};

// A timer of the wizard on the main thread's event loop.
class TQtKorrTimer : public IKorrTimer {
 public:
  explicit TQtKorrTimer(std::function<void()> onFire) {
    // The callback is moved into the connection, which ends when t_ is destroyed. Nothing can
    // therefore fire once the timer object is gone.
    QObject::connect(&t_, &QTimer::timeout, [f = std::move(onFire)] { f(); });
  }
  void Start(int ms) override { t_.start(ms); }
  void SetInterval(int ms) override { t_.setInterval(ms); }
  void Stop() override { t_.stop(); }
  bool Active() const override { return t_.isActive(); }

 private:
  QTimer t_;
};

}  // namespace

TKorrTimerFactory QtKorrTimers() {
  return [](std::function<void()> f) -> std::unique_ptr<IKorrTimer> {
    return std::make_unique<TQtKorrTimer>(std::move(f));
  };
}

// ---------------------------------------------------------------------------------------------
// Small rules

double KorrLiveDiff(double ratio, bool dual, double kalDiv) { return Db(ratio) + (dual ? kalDiv : 0.0); }

// The outer limits are tested first, because a value below -25 would also pass the green test. So
// -30 is red, -3 is green and 0.5 is yellow; the limits themselves fall inward, with -25.0 green
// and 0.95 yellow.
TDiffColour KorrDiffColour(double d) {
  if (d > 0.95 || d < -25.0) return TDiffColour::Red;
  if (d < -0.95) return TDiffColour::Green;
  return TDiffColour::Yellow;
}

// Carries the difference as whole tenths of a decibel: 1.26 becomes 13.
int KorrWebDiff(double d) { return static_cast<int>(Round(10.0 * d)); }

QString KorrDurationText(int seconds) {
  switch (seconds) {
    case 15: return QStringLiteral("15s");
    case 30: return QStringLiteral("30s");
    case 45: return QStringLiteral("45s");
    case 60: return QStringLiteral("1 min");
    default: return QStringLiteral("2 min");
  }
}

// One factor above 1 dB triggers the warning, but the text then lists each factor above 0. With
// 1.5, 0.4 and -0.2 it has two lines and takes header 959; a single line takes 786. The list
// cannot be empty here, since a factor above 1 is also above 0.
TPositiveWarning PositiveFactorWarning(double klA, double klC, double klZ) {
  TPositiveWarning w;
  if (!(klA > 1.0 || klC > 1.0 || klZ > 1.0)) return w;
  QStringList lines;
  const std::array<std::pair<int, double>, 3> f{{{580, klA}, {581, klC}, {922, klZ}}};
  for (auto [id, v] : f)
    if (v > 0.0) lines << T(id) + QStringLiteral(": ") + QString::number(v, 'f', 1) + QStringLiteral(" dB");
  w.warn = true;
  // The advice stands in a paragraph of its own below the factors.
  w.text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n") + T(785);
  w.header = T(lines.size() > 1 ? 959 : 786);
  return w;
}

// Each measure is scaled and rounded on its own, and the test-signal box is summed from rounded
// parts so that its left edge meets mySpace exactly. For sf = 2 the box runs from 32 to 892 across
// and from 388 to 438 down.
TKorrLayout KorrLayout(double sf) {
  auto r = [sf](double v) { return static_cast<int>(Round(v * sf)); };
  TKorrLayout l;
  l.sf = sf;
  l.mySpace = r(16);
  l.mySSpace = r(7);
  l.myFH = r(-1.375);
  l.font = r(-12.375);
  l.pageW = r(550);
  l.pageH = r(295);
  l.boxH = r(15);
  l.boxStep = r(16);
  l.levelButtonW = r(55);
  l.monitorH = r(30);
  l.progressFont = r(-26);
  const int top = r(194);
  l.testSignalBox = TRect{l.mySpace, top, l.mySpace + r(430), top + r(25)};
  return l;
}

// ---------------------------------------------------------------------------------------------
// Creation and set-up

TaKorr::TaKorr(IKorrHost& host, TKorrTimerFactory timers) : host_(host) {
  // The callbacks capture this, so the wizard must stay at its address while the timers live.
  // Later code uses the three pointers without a null test and relies on the factory returning a
  // timer each time.
  messTimer_ = timers([this] { MessTick(); });
  levelTimer_ = timers([this] { LevelTick(); });
  errorTimer_ = timers([this] { ErrorTimerFired(); });
  // The limits are reciprocal amplitude ratios: the square root of 2 is about +3 dB and its
  // inverse about -3 dB.
  Amp_Jump_Max = std::sqrt(2.0);
  Amp_Jump_Min = 1.0 / Amp_Jump_Max;
  label42 = T(kTxtPlaceM1);
  label43 = T(kTxtPlaceM2);
  RecalcSteps();
}

TaKorr::~TaKorr() {
  // A wizard that goes away while it measures leaves no sums running in the engine.
  if (summing_) {
    double a, c, z;
    // The call is made for its effect alone; the three returned values are dropped.
    host_.StopGetKorr(a, c, z);
  }
}

void TaKorr::Changed() {
  if (onChanged) onChanged();
}

void TaKorr::Busy(bool on) {
  // Not a counter: a second "on" keeps the scope already held, and a single "off" releases it
  // however often it was switched on.
  if (on && !busy_)
    busy_.emplace(host_);
  else if (!on)
    busy_.reset();
}

void TaKorr::SetMode(bool canDualMode, int minSpl, bool music) {
  canDual = canDualMode;
  doMusic = music;
  // Turns a level in decibels into an amplitude: minSpl = 60 gives 10^3 = 1000.
  Amp_Thres_Start = std::pow(10.0, minSpl / 20.0);
  // Music swings far more than a steady signal, so its jump limit is 10^1.25, about 17.8 or 25 dB,
  // instead of about 3 dB.
  Amp_Jump_Max = music ? std::pow(10.0, 1.25) : std::sqrt(2.0);
  Amp_Jump_Min = 1.0 / Amp_Jump_Max;
  allowKorrCalc_ = host_.AllowKorrCalc();
  pinkEnabled = host_.IsOutputRunning();
  if (TKorrLocation* loc = host_.Locations()) {
    // The store is corrected before checkUsePink is read from it, so the box cannot come up ticked
    // without a running output. RecalcSteps follows later because the visible steps depend on that
    // box.
    if (!host_.IsOutputRunning()) loc->SetUseTg(false);
    checkUsePink = loc->GetUseTg();
    durationTicked_ = loc->GetDauer();
  }
  RecalcSteps();
  Changed();
}

void TaKorr::SetCorrMode(int kMode) {
  KorrMode = kMode;
  RecalcSteps();
}

void TaKorr::SetDirectInfo(const QString& a, const QString& c, const QString& z) {
  textReA = a;
  textReC = c;
  textReZ = z;
}

void TaKorr::SetCorrFileName(const QString& f) {
  // A path that does not exist is dropped here, so the load page starts with no file instead of a
  // dead name.
  loadFileName = (!f.isEmpty() && QFileInfo::exists(f)) ? f : QString();
}

void TaKorr::UseIp(bool useIpForKor) { checkUseIp = useIpForKor && host_.NumActiveAddresses() > 0; }

bool TaKorr::Open() {
  TBusyScope busy(host_);
  cIndex = 1;
  label9.clear();
  // The test signal can play only while its output runs.
  canOut = host_.IsOutputRunning();
  TKorrLocation* loc = host_.Locations();
  bool reuseDecided = false, reuse = false;
  if (!canOut) {
    // Stored references that used the test signal are a special case when the output is not
    // running: if the user wants to reuse them, a second question offers to reset them or to end
    // the wizard. This has to happen before SetUseTg(false), because ReuseCheck compares the
    // output volume only while the store still says the signal is used.
    if (loc && loc->GetUseTg()) {
      reuseDecided = true;
      reuse = ReuseCheck();
      if (reuse) {
        const int r = host_.ShowMyMessage(T(kTxtNoOutput), T(kTxtCorrectionData), T(kTxtReset), T(kTxtCancel));
        if (r == kKorrMsgLeft) {
          loc->Clear();
          reuse = false;
        } else {
          // "Cancel", and closing the question without a button, end the wizard unchanged.
          modalResult_ = 2;
          return false;
        }
      }
    }
    if (loc) loc->SetUseTg(false);
  }
  cIndex = 2;
  page = TKorrPage::tsART;
  imText.clear();
  eOrtText.clear();
  memo = host_.GetKorrTextA();
  Highlight(0);
  if (loc) checkUsePink = loc->GetUseTg();
  // When the question was already decided, reuse is false by now: it was declined, or the store
  // was reset. Skipping the call then keeps the user from being asked twice.
  if (!reuseDecided || reuse) reuse = ReuseCheck();
  // ReuseCheck may have cleared the store, so the box is read again before a page is chosen.
  SyncPinkWithStore();
  if (reuse) {
    ReuseAccepted();
    Highlight(7);
    ShowLocList();
  } else {
    ShowMethodPage();
  }
  Changed();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Checks

// A stored volume that is not known (a cleared store, a device without volume) fits any.
bool TaKorr::OutVolFits() {
  TKorrLocation* loc = host_.Locations();
  // The output volume matters only when the stored references used the test signal. InVolFits has
  // no such exemption, as the input takes part in every measurement.
  if (!loc || !loc->GetUseTg() || !host_.IsWASAudio() || loc->GetOutVol() == kVolumeUnknown) return true;
  return loc->GetOutVol() == host_.GetOutVol();
}

bool TaKorr::InVolFits() {
  TKorrLocation* loc = host_.Locations();
  if (!loc || !host_.IsWASAudio() || loc->GetInVol() == kVolumeUnknown) return true;
  return host_.GetInVol() == loc->GetInVol();
}

bool TaKorr::VolumesFit() { return InVolFits() && OutVolFits(); }

// More than a query: whenever the answer is false, the store is cleared, even if no question was
// asked. Callers must read anything they still need from the store beforehand. Each mismatch sets
// the count to 0, which suppresses the question.
bool TaKorr::ReuseCheck() {
  TKorrLocation* loc = host_.Locations();
  if (!loc) return false;
  int n = loc->GetLocCount();
  // KorrMode is -1 while no method is set; the one- or two-microphone kind cannot be compared yet
  // and is left out.
  if (KorrMode != -1 && loc->IsDualKorr() != IsDual()) n = 0;
  if (host_.IsWASAudio()) {
    const std::int32_t cur = host_.GetInVol();
    if (loc->GetInVol() != cur && loc->GetInVol() != kVolumeUnknown) {
      n = 0;
      loc->SetInVal(cur);
    }
  }
  if (!(OutVolFits() && loc->DoesCalFit(host_.GetCalVal(), host_.GetVMicCalVal()))) n = 0;
  bool reuse = false;
  if (n > 0) {
    QString text = T(n == 1 ? kTxtReuseOne : kTxtReuseMany);
    if (!loc->GetUseTg()) text += QStringLiteral("\r\n\r\n") + T(kTxtSameAudio);
    // Only the right button keeps the data. Any other result, closing the question included, ends
    // in Clear below.
    reuse = host_.ShowMyMessage(text, T(kTxtTitle), T(kTxtClear), T(kTxtApply)) == kKorrMsgRight;
  }
  if (!reuse) loc->Clear();
  return reuse;
}

// A cleared store takes the running output as its choice: the box shows what the store holds.
void TaKorr::SyncPinkWithStore() {
  if (TKorrLocation* loc = host_.Locations()) checkUsePink = loc->GetUseTg();
  RecalcSteps();
}

void TaKorr::ReuseAccepted() {
  if (TKorrLocation* loc = host_.Locations()) {
    // Reused references belong to their stored level and test-signal choice, so both are taken
    // over and their controls are locked.
    seOutVol = levelTarget = loc->GetSeV();
    checkUsePink = loc->GetUseTg();
  }
  pinkEnabled = false;
  levelEnabled = false;
}

// ---------------------------------------------------------------------------------------------
// Step list

void TaKorr::RecalcSteps() {
  const int m = KorrMode;
  const bool dual = IsDual();
  const bool m1 = m == 1;
  // The entries follow the row order of kRowText. Call this after each change of KorrMode or
  // checkUsePink, or the list shows steps of the former choice. Method 2 without a second
  // microphone, for example, leaves rows 0, 3 and 16.
  aRectVisible = {true,
                  dual,
                  m1 || m == 3,
                  m1 || m == 2 || m == 3 || m == 5,
                  m1,
                  m1 && checkUsePink,
                  m1,
                  m1,
                  m1 || m == 3 || m == 5,
                  m1,
                  m1,
                  m == 5,
                  dual,
                  dual && checkUsePink,
                  dual,
                  m == 4,
                  true};
}

void TaKorr::Highlight(int row) {
  rectIndex = row;
  rectRed = false;
}

// at() throws for a row outside the table; a negative row becomes a huge index in the cast and is
// caught the same way.
QString TaKorr::RowLabel(int row) { return T(kRowText.at(static_cast<std::size_t>(row))); }

// ---------------------------------------------------------------------------------------------
// Buttons and captions

QString TaKorr::LeftCaption() const { return T(In(cIndex, {6, 7, 8, 31, 32, 33}) ? kTxtBack : kTxtCancel); }

// These state sets mirror the cases of MiddleAction; a state added there needs its caption here,
// or the button reads as "repeat".
QString TaKorr::MiddleCaption() const {
  if (In(cIndex, {11, 19})) return T(kTxtBack);
  if (In(cIndex, {12, 13, 30})) return T(kTxtAddLocation);
  if (cIndex == 38) return T(kTxtBackToList);
  return T(kTxtRepeat);
}

QString TaKorr::PageHeading() const {
  switch (page) {
    case TKorrPage::tsART: return T(613);
    case TKorrPage::tsVglConfig: return T(872);
    case TKorrPage::tsDualMicCal: return T(597);
    case TKorrPage::tsEdit: return editLabel1;
    case TKorrPage::tsImmi: return hImmi1;
    case TKorrPage::tsMessMess: return headerMess.isEmpty() ? T(kTxtHeadMess) : headerMess;
    case TKorrPage::tsRECH: return T(623);
    case TKorrPage::tsLoad: return QString();
    case TKorrPage::tsLocList: return T(1060);
    case TKorrPage::tsError: return warnHeader;
    case TKorrPage::tsEnde: return T(594);
  }
  return QString();
}

QString TaKorr::RightCaption() const {
  if (cIndex == 10) return QStringLiteral("OK");
  if (In(cIndex, {12, 13, 37})) return T(kTxtLocation);
  return T(kTxtNext);
}

bool TaKorr::MethodShown(int method) const {
  if (method == 3) return canDual;
  if (method == 5) return allowKorrCalc_;
  return true;
}

// Music needs at least a minute. ShowConfigPage and DurationClick clamp to the same 60 seconds, so
// the three must change together.
bool TaKorr::DurationEnabled(int seconds) const { return !(doMusic && seconds < 60); }

// A stored duration that is not among the offered ones gives 0, so no choice is ticked.
int TaKorr::DurationTicked() const {
  return std::find(kKorrDurations.begin(), kKorrDurations.end(), durationTicked_) != kKorrDurations.end()
             ? durationTicked_
             : 0;
}

bool TaKorr::Measuring() const { return messTimer_->Active(); }

void TaKorr::LeftClick() {
  // Must stay the same set as in LeftCaption: in these states the button reads "back" and returns
  // to the list of locations, in the others it ends the wizard.
  if (In(cIndex, {6, 7, 8, 31, 32, 33})) {
    StopMeasurement();
    levelTimer_->Stop();
    rampArmed_ = false;
    ShowLocList();
    Changed();
  } else {
    Cancel();
  }
}

void TaKorr::CloseRequest() {
  // A result already set, 1 for finished or 2 for cancelled, is not overwritten by the window
  // closing afterwards.
  if (modalResult_ == 0) Cancel();
}

void TaKorr::Cancel() {
  StopMeasurement();
  levelTimer_->Stop();
  host_.SendToMain(kCodeTestSignalLevel, kTestSignalSilent);
  modalResult_ = 2;
  Changed();
}

void TaKorr::MiddleClick() {
  if (!middleShown) return;
  MiddlePress();
}

void TaKorr::MiddlePress() {
  // The measurement, the level timer and the signal are stopped before the action, since the
  // action may open a page that starts from rest. middleShown is cleared before it too, because
  // pages such as the location list switch the button on again.
  StopMeasurement();
  levelTimer_->Stop();
  rampArmed_ = false;
  host_.SendToMain(kCodeTestSignalLevel, kTestSignalSilent);
  middleShown = false;
  MiddleAction(cIndex);
  Changed();
}

void TaKorr::RightClick() {
  if (!rightShown) return;
  // Cleared before the action, not after, so that a page opened by it can show the middle button.
  // The state is passed by value, as the action changes cIndex.
  middleShown = false;
  RightAction(cIndex);
  Changed();
}

bool TaKorr::EnterKey(bool autoRepeat, bool memoHasFocus) {
  // Auto-repeat is ignored because a held key would run through several pages. With the memo
  // focused, Enter belongs to the text. False tells the caller that the key was not used.
  if (autoRepeat || memoHasFocus || !rightShown || modalResult_ != 0) return false;
  RightClick();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Pages

void TaKorr::ShowMethodPage() {
  cIndex = 2;
  page = TKorrPage::tsART;
  rightShown = true;
  host_.PostToMain(kCodeKorrRemote, checkUseIp && host_.NumActiveAddresses() > 0 ? 1 : 0);
  // Picks a default only when the current method cannot be shown as ticked. With two microphones
  // possible, method 3 is preset if the store is empty or already holds such data; if it holds
  // single-microphone data, the choice stays open. Without them method 1 is taken, also in place
  // of a former 3.
  const bool anyTicked = KorrMode == 1 || KorrMode == 5 || KorrMode == 4 || KorrMode == 2;
  if (!anyTicked && !(KorrMode == 3 && canDual)) {
    if (canDual) {
      TKorrLocation* loc = host_.Locations();
      if (loc && (loc->IsDualKorr() || loc->GetLocCount() == 0)) KorrMode = 3;
    } else {
      KorrMode = 1;
    }
  }
  RecalcSteps();
  Highlight(0);
}

void TaKorr::ShowConfigPage() {
  cIndex = 24;
  page = TKorrPage::tsVglConfig;
  if (TKorrLocation* loc = host_.Locations()) {
    // A stored duration can lie below the limit for music: 30 becomes 60. The result goes back to
    // the store so that box and store agree.
    const int d = std::clamp(loc->GetDauer(), doMusic ? 60 : 15, 120);
    loc->SetDauer(d);
    durationTicked_ = d;
  }
  Highlight(2);
  ipBoxShown = host_.NumActiveAddresses() > 0;
  musicLineShown = doMusic;
  rightShown = true;
}

void TaKorr::DurationClick(int seconds) {
  if (page != TKorrPage::tsVglConfig || !DurationEnabled(seconds)) return;
  const int d = std::clamp(seconds, doMusic ? 60 : 15, 120);
  if (TKorrLocation* loc = host_.Locations()) loc->SetDauer(d);
  durationTicked_ = d;
  Changed();
}

void TaKorr::IpClick() {
  if (!ipBoxShown) return;
  checkUseIp = !checkUseIp;
  host_.PostToMain(kCodeKorrRemote, checkUseIp && host_.NumActiveAddresses() > 0 ? 1 : 0);
  Changed();
}

void TaKorr::MethodClick(int method) {
  // A hidden method is refused even if a click for it arrives, so the mode cannot become one that
  // is not offered.
  if (page != TKorrPage::tsART || method < 1 || method > 5 || !MethodShown(method)) return;
  KorrMode = method;
  RecalcSteps();
  Changed();
}

void TaKorr::PinkClick() {
  if (page != TKorrPage::tsImmi || !pinkEnabled || !pinkShown) return;
  checkUsePink = !checkUsePink;
  ApplyPinkChoice();
}

// The test-signal choice of the box goes to the store, the bottom line and the step list.
void TaKorr::ApplyPinkChoice() {
  if (TKorrLocation* loc = host_.Locations()) loc->SetUseTg(checkUsePink && host_.IsOutputRunning());
  tMessUnten1 = T(checkUsePink ? kTxtPinkLevel : kTxtStartPink);
  tMessUnten2.clear();
  RecalcSteps();
  Changed();
}

// newState is the state whose Next action in RightAction takes the typed text, so each caller
// chooses where the flow goes on. memo and cIndex must be set before UpdateEditButtons, which
// reads both.
void TaKorr::OpenEdit(int header, int l1, int l2, const QString& init, int newState, int row) {
  editLabel1 = T(header);
  editLabel2 = T(l1);
  editLabel3 = T(l2);
  memo = init;
  page = TKorrPage::tsEdit;
  middleShown = false;
  cIndex = newState;
  Highlight(row);
  UpdateEditButtons();
}

void TaKorr::UpdateEditButtons() {
  // Next stays hidden until the text passes the length test. In states 12 and 13 the middle
  // button, which also stores the text, follows the same rule; state 37 has none.
  rightShown = IsTextLongerThanFive(&memo);
  if (In(cIndex, {12, 13})) middleShown = rightShown;
  editHintShown = !rightShown;
}

void TaKorr::MemoChanged(const QString& text) {
  memo = text;
  if (page == TKorrPage::tsEdit) UpdateEditButtons();
  Changed();
}

void TaKorr::DescribeImmission(int newState) {
  if (KorrMode == 3)
    OpenEdit(kTxtImmi, kTxtRefMic1, kTxtRefMic2, QString(), newState, 3);
  else
    OpenEdit(kTxtImmi, kTxtVenue1, kTxtVenue2, QString(), newState, 3);
}

void TaKorr::DescribeMeasuringPosition(int row) { OpenEdit(kTxtMess, kTxtMess2, kTxtMess3, eOrtText, 6, row); }

void TaKorr::ShowImmiPage() {
  // The page serves states 4, 20 and 33, so it leaves cIndex alone and the caller sets it.
  page = TKorrPage::tsImmi;
  levelControlsShown = false;
  labels4243Shown = true;
  bottomShown = false;
  monitorShown = dualMonitorShown = false;
  rightShown = true;
  lProgShown = false;
  pinkShown = canOut;
  if (KorrMode == 3) {
    Highlight(12);
    hImmi1 = T(kTxtHeadDual);
  } else {
    Highlight(4);
    hImmi1 = T(kTxtHeadImmi);
  }
  hImmi2 = imText;
}

void TaKorr::ShowMessMessPage() {
  page = TKorrPage::tsMessMess;
  cIndex = 7;
  lProg = lProg2 = T(kTxtPreparation);
  resultHeadingShown = false;
  rightShown = true;
  lMessMessShown = true;
  linesMessShown = true;
  monitorShown = dualMonitorShown = false;
  Highlight(IsDual() ? 12 : 9);
  lMessMess = T(checkUsePink ? kTxtStartNext : kTxtAfterPink);
}

void TaKorr::ShowLocList() {
  cIndex = 30;
  page = TKorrPage::tsLocList;
  // Sent, not posted: a later "on" must never be overtaken by this "off".
  host_.SendToMain(kCodeTestSignalOnOff, 0);
  middleShown = true;
  // Going on from the list compares against stored references, which only holds while the volumes
  // are the ones they were taken with. The middle button stays available to measure new ones.
  rightShown = VolumesFit();
  // Releases the busy scope taken in state 33, so the ways that end in the list all free it here.
  busy_.reset();
  locListSel = -1;
  BuildLocList();
  host_.PostToMain(kCodeKorrRemote, checkUseIp && host_.NumActiveAddresses() > 0 ? 1 : 0);
}

void TaKorr::ShowResultPage() {
  cIndex = 10;
  page = TKorrPage::tsEnde;
  Highlight(16);
  rightShown = true;
}

void TaKorr::ShowDirectEntry() {
  cIndex = 3;
  page = TKorrPage::tsRECH;
  Highlight(11);
  rightShown = directValid_;
}

void TaKorr::DirectEntryChanged(int field, const QString& text, const QLocale& locale) {
  if (field < 0 || field > 2) return;
  const std::optional<double> v = ParseKorrEntry(text, locale);
  // Unreadable text sets the factor to kNoKorrValue, and since that value fails the test below,
  // one bad field is enough to block Next.
  directFieldOk[static_cast<std::size_t>(field)] = v.has_value();
  (field == 0 ? klA : field == 1 ? klC : klZ) = v.value_or(kNoKorrValue);
  directValid_ = klA > kNoKorrValue && klC > kNoKorrValue && klZ > kNoKorrValue;
  // Only the direct-entry page may change the button here; in other states the validity is just
  // kept until ShowDirectEntry uses it.
  if (cIndex == 3) rightShown = directValid_;
  Changed();
}

void TaKorr::SetDirectValues(double a, double c, double z) {
  klA = a;
  klC = c;
  klZ = z;
  directValid_ = a > kNoKorrValue && c > kNoKorrValue && z > kNoKorrValue;
  if (cIndex == 3) rightShown = directValid_;
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Right and middle button actions

void TaKorr::RightAction(int state) {
  TKorrLocation* loc = host_.Locations();
  // For method 1 the states run 2, 24, 1, 4, then 11 for the level setting or straight to 5 for
  // the measurement. State 16 adds the location and opens the list (30), from which 6 and 7 lead
  // to the measuring position, 8 to the result and 10 closes with modalResult_ 1. Method 3 goes
  // through 22, 24, 1, 6 and 20 instead, describing both positions before it measures.
  switch (state) {
    case 1:
      if (KorrMode == 2) {
        eOrtText = memo;
        klA = klC = klZ = 0;
        ShowResultPage();
      } else if (KorrMode == 3) {
        imText = memo;
        DescribeMeasuringPosition(3);
      } else {
        imText = memo;
        cIndex = 4;
        ShowImmiPage();
      }
      break;
    case 2:
      rightShown = true;
      RecalcSteps();
      if (KorrMode == 1 || KorrMode == 3) {
        const bool reuse = ReuseCheck();
        SyncPinkWithStore();
        if (reuse) {
          ReuseAccepted();
          ShowLocList();
        } else if (KorrMode == 1) {
          ShowConfigPage();
        } else {
          cIndex = 22;
          page = TKorrPage::tsDualMicCal;
          Highlight(1);
        }
      } else if (KorrMode == 2) {
        OpenEdit(kTxtMess, kTxtMess2, kTxtMess3, eOrtText, 1, 3);
      } else if (KorrMode == 4) {
        cIndex = 14;
        page = TKorrPage::tsLoad;
        Highlight(15);
        rightShown = false;
        FileSelectionChanged(QFileInfo(loadFileName).isFile() ? loadFileName : QString());
      } else if (KorrMode == 5) {
        OpenEdit(kTxtImmi, kTxtDirectA1, kTxtDirectA2, textReA, 12, 3);
      }
      break;
    case 3:
      ktA = textReA;
      ktC = textReC;
      ktZ = textReZ;
      ShowResultPage();
      break;
    case 4:
    case 20: {
      const bool dual = state == 20;
      host_.SendToMain(kCodeTestSignalOnOff, 0);
      // The level is set first only when the test signal is in use and posting is enabled;
      // otherwise states 11 and 19 are skipped and the measurement starts at once in 5 or 26.
      if (loc && loc->GetUseTg() && host_.PostingEnabled()) {
        cIndex = dual ? 19 : 11;
        StartLevelSetting();
      } else {
        cIndex = dual ? 26 : 5;
        StartImmiMeasurement();
      }
      break;
    }
    case 6:
      // A volume changed since the references were taken would distort the factor, so the page
      // stays at state 6 and the text is kept.
      if (!VolumesFit()) {
        const bool inChanged = !InVolFits();
        host_.ShowMyMessage(T(inChanged ? kTxtInVolDiffers : kTxtPinkVolDiffers), T(kTxtCorrectionData), T(kTxtCancel),
                            QString());
        break;
      }
      headerMess = T(kTxtHeadMess);
      eOrtText = memo;
      if (KorrMode == 3) {
        lProg2Shown = true;
        lProgShown = false;
        label42 = T(kTxtPlaceBoth1);
        label43 = T(kTxtPlaceBoth2);
        cIndex = 20;
        ShowImmiPage();
      } else {
        lProg2Shown = false;
        lProgShown = true;
        ShowMessMessPage();
      }
      break;
    case 7:
      if (loc && loc->GetUseTg()) {
        cIndex = 7;
        StartWithTestSignal();
      } else {
        StartMessMess();
      }
      break;
    case 8: ShowResultPage(); break;
    case 10:
      host_.SendToMain(kCodeTestSignalOnOff, 0);
      modalResult_ = 1;
      break;
    case 11:
      levelTimer_->Stop();
      cIndex = 5;
      StartImmiMeasurement();
      break;
    case 19:
      levelTimer_->Stop();
      cIndex = 26;
      StartImmiMeasurement();
      break;
    case 12:
      textReA = memo;
      // Next at this point means one location for all three weightings. Taking the middle button
      // instead asks for C and then Z; it presets Z with the text of A, so Next in state 13 needs
      // to store only C.
      textReC = textReZ = memo;
      ldA = ldC = ldZ = host_.Now();
      OpenEdit(kTxtMess, kTxtMess2, kTxtMess3, eOrtText, 36, 8);
      break;
    case 13:
      textReC = memo;
      ldC = host_.Now();
      OpenEdit(kTxtMess, kTxtMess2, kTxtMess3, eOrtText, 36, 8);
      break;
    case 37:
      textReZ = memo;
      ldZ = host_.Now();
      OpenEdit(kTxtMess, kTxtMess2, kTxtMess3, eOrtText, 36, 8);
      break;
    case 14:
      // A file that could not be read keeps the page, with the reason in the file box.
      loadFileName = fileSelected;
      if (LoadFactorsFromFile()) ShowResultPage();
      break;
    case 16:
      host_.SendToMain(kCodeTestSignalLevel, kTestSignalSilent);
      AddLocation(false);
      ShowLocList();
      break;
    case 22: ShowConfigPage(); break;
    case 23: DescribeMeasuringPosition(8); break;
    case 24: DescribeImmission(1); break;
    case 25:
      TestSignalOff();
      if (loc && loc->GetLocCount() > 0) {
        ShowLocList();
      } else {
        ShowMethodPage();
        // ShowMethodPage recalculates the rows, so hiding row 1 has to come after it.
        aRectVisible[1] = false;
      }
      break;
    case 27:
      TestSignalOff();
      if (loc) {
        AddLocation(true);
        ShowLocList();
      } else {
        ShowResultPage();
      }
      break;
    case 28:
      host_.SendToMain(kCodeTestSignalOnOff, 0);
      // With two microphones, state 28 ends just like 27 and adds the result to the store.
      if (KorrMode == 3)
        RightAction(27);
      else
        ShowResultPage();
      break;
    case 30:
      if (!loc) break;
      // With two microphones the stored references already are the factors, so the result follows
      // directly. Otherwise they are kept in meA, meC and meZ and the measuring position comes
      // next.
      if (KorrMode == 3) {
        klA = loc->GetARef();
        klC = loc->GetCRef();
        klZ = loc->GetZRef();
        eGetTime = loc->GetDateTime(loc->GetIdKFA());
        ShowResultPage();
      } else {
        meA = loc->GetARef();
        meC = loc->GetCRef();
        meZ = loc->GetZRef();
        DescribeMeasuringPosition(8);
      }
      break;
    case 31:
      // New locations cannot join references taken at another volume. Only the right button clears
      // the old ones and goes on; any other answer leaves the list open.
      if (!VolumesFit() && loc) {
        const bool inChanged = !InVolFits();
        const QString text =
            T(inChanged ? kTxtInVolDiffers : kTxtPinkVolDiffers) + QStringLiteral("\r\n") + T(kTxtDataCleared);
        if (host_.ShowMyMessage(text, T(kTxtCorrectionData), T(kTxtCancel), T(kTxtOkay)) != kKorrMsgRight) {
          cIndex = 31;
          page = TKorrPage::tsLocList;
          break;
        }
        loc->Clear();
      }
      DescribeImmission(32);
      break;
    case 32:
      imText = memo;
      cIndex = 33;
      ShowImmiPage();
      // The box is tied to the store's choice, so a further location cannot use a different signal
      // from those already stored.
      pinkEnabled = false;
      if (loc) checkUsePink = loc->GetUseTg();
      lProgShown = false;
      break;
    case 33:
      cIndex = 35;
      Busy(true);
      lProg = T(kTxtPreparation);
      if (loc && loc->GetUseTg())
        StartWithTestSignal();
      else
        StartImmiMeasurement();
      break;
    case 36:
      eOrtText = memo;
      ShowDirectEntry();
      break;
    default: break;
  }
}

void TaKorr::MiddleAction(int state) {
  switch (state) {
    case 9:
    case 11:
      cIndex = 4;
      ShowImmiPage();
      break;
    case 19:
      // Back from the level setting of two microphones: its page before, whose Next sets the
      // level anew.
      cIndex = 20;
      ShowImmiPage();
      break;
    case 12:
      textReA = memo;
      ldA = ldZ = host_.Now();
      textReZ = textReA;
      OpenEdit(kTxtImmi, kTxtDirectC1, kTxtDirectC2, textReC, 13, 3);
      break;
    case 13:
      textReC = memo;
      ldC = host_.Now();
      OpenEdit(kTxtImmi, kTxtDirectZ1, kTxtDirectZ2, textReZ, 37, 3);
      break;
    case 30:
      cIndex = 31;
      RightAction(31);
      break;
    case 8:
    case 38: ShowLocList(); break;
    default:
      // As in the passing state: describe the measuring position again.
      DescribeMeasuringPosition(8);
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Results

bool TaKorr::SetKorrResults(TDaten& d) {
  // A measurement file that was never read gives nothing: no copy note for factors not taken.
  if (KorrMode == 4 && !fileLoaded) return true;
  d.SetKorrVal(1, klA);
  d.SetKorrVal(2, klC);
  d.SetKorrVal(4, klZ);
  d.SetCopyKorFrom(QString());
  // Keeps bits 1 and 4 and drops bit 2, which marks factors loaded from a file: 7 becomes 5. The
  // branch for method 4 sets the bit again.
  d.SetCopyMode(d.GetCopyMode() & 5);
  d.SetKorrTime(8, eGetTime);
  d.SetKorrArt(KorrMode == 4 ? KorrModeLoad : KorrMode);
  TKorrLocation* loc = host_.Locations();
  if ((KorrMode == 1 || KorrMode == 3) && loc) {
    const std::array<std::pair<int, int>, 3> ids{{{1, loc->GetIdKFA()}, {2, loc->GetIdKFC()}, {4, loc->GetIdKFZ()}}};
    for (auto [w, id] : ids) {
      // A negative id means no location is chosen for that weighting; its text and time in the
      // measurement stay as they were.
      if (id < 0) continue;
      d.SetKorrText(w, loc->GetLocText(id, false));
      d.SetKorrTime(w, loc->GetDateTime(id));
    }
    d.SetKorrText(8, eOrtText);
  } else if (KorrMode == 2) {
    d.SetKorrText(1, eOrtText);
    d.SetKorrVal(1, 0);
    d.SetKorrVal(2, 0);
    d.SetKorrVal(4, 0);
    // One moment for all three: times read one after the other could fall on two sides of a
    // second and show as two locations.
    const TDateTime tA = host_.Now();
    d.SetKorrTime(1, tA);
    d.SetKorrTime(2, tA);
    d.SetKorrTime(4, tA);
    d.SetKorrTime(8, tA);
  } else if (KorrMode == 4) {
    d.SetCopyMode(d.GetCopyMode() | 2);
    d.SetCopyKorFrom(loadFileName);
    d.SetVMicCalTime(VKorrDate);
    d.SetKorrTime(1, ldA);
    d.SetKorrTime(2, ldC);
    d.SetKorrTime(4, ldZ);
    d.SetKorrTime(8, ldE);
    d.SetKorrArt(KorrModeLoad);
    d.SetKorrText(1, ktA);
    d.SetKorrText(2, ktC);
    d.SetKorrText(4, ktZ);
  } else if (KorrMode == 5) {
    d.SetKorrTime(1, ldA);
    d.SetKorrTime(2, ldC);
    d.SetKorrTime(4, ldZ);
    // Slot 8 takes the time of Z here, as the direct entry sets no time of its own for the
    // measuring position.
    d.SetKorrTime(8, ldZ);
    d.SetKorrCalcText(korrCalcText);
    d.SetKorrText(8, eOrtText);
    d.SetKorrText(1, ktA);
    d.SetKorrText(2, ktC);
    d.SetKorrText(4, ktZ);
  }
  return true;
}

}  // namespace vx
