#include "calibration/uGetKorr.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "calibration/uCalLog.h"
#include "calibration/uKorrLocation.h"
#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "platform/uRound.h"

namespace vx {

namespace {

enum : int {
  kTxtCorrectionData = 173,
  kTxtCancel = 403,
  kTxtNext = 562,
  kTxtPinkLevel = 578,
  kTxtStartPink = 579,
  kTxtHeadImmi = 582,
  kTxtHeadDual = 583,
  kTxtStartNext = 584,
  kTxtAfterPink = 585,
  kTxtPlaceBoth1 = 586,
  kTxtPlaceBoth2 = 587,
  kTxtLevelSet = 588,
  kTxtPlaceM1 = 608,
  kTxtPlaceM2 = 609,
  kTxtAfter1 = 611,
  kTxtAfter2 = 612,
  kTxtImmi = 619,
  kTxtRefMic1 = 620,
  kTxtRefMic2 = 621,
  kTxtMess = 627,
  kTxtMess2 = 628,
  kTxtMess3 = 629,
  kTxtHeadMess = 630,
  kTxtLocation = 638,
  kTxtCompleted = 879,
  kTxtNoData = 789,
  kTxtUseNextList = 787,
  kTxtUseNextListExt = 788,
  kTxtTitle = 790,
  kTxtInputChanged = 855,
  kTxtInputVolChanged = 859,
  kTxtPinkChanged = 860,
  kTxtLevelLow = 933,
  kTxtVaries = 934,
  kTxtRepeat = 938,
  kTxtApply = 939,
  kTxtVenue1 = 941,
  kTxtVenue2 = 942,
  kTxtVariesHead = 940,
  kTxtCheckSetup = 958,
  kTxtClear = 1012,
  kTxtPinkNote = 1053,
  kTxtOkay = 1054,
  kTxtAddLocation = 1062,
  kTxtReuseMany = 1065,
  kTxtSameAudio = 1066,
  kTxtReuseOne = 1095,
  kTxtPreparation = 1103,
  kTxtBack = 1104,
  kTxtReset = 1122,
  kTxtDirectA1 = 1132,
  kTxtDirectA2 = 1133,
  kTxtDirectC1 = 1134,
  kTxtDirectC2 = 1135,
  kTxtDirectZ1 = 1136,
  kTxtDirectZ2 = 1137,
  kTxtRemaining = 1144,
  kTxtBackToList = 1169,
  kTxtNoOutput = 1170,
  kTxtInVolDiffers = 1187,
  kTxtDataCleared = 1188,
  kTxtPinkVolDiffers = 1189,
};

constexpr std::array<int, kKorrRows> kRowText{635,  641, 880, 636, 1047, 1048, 637, 1050, 638,
                                              1049, 630, 640, 641, 1048, 643,  644, 642};

QString T(int id) { return GetUiText(id); }

// Catalogue texts carry one printf placeholder (%d or %s).
QString Fmt(int id, const QString& arg) {
  QString s = T(id);
  for (const char* ph : {"%d", "%s"}) {
    const int at = s.indexOf(QLatin1String(ph));
    if (at >= 0) return s.replace(at, 2, arg);
  }
  return s;
}

bool In(int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

double Db(double ratio) { return 20.0 * std::log10(ratio); }

// A timer of the wizard on the main thread's event loop.
class TQtKorrTimer : public IKorrTimer {
 public:
  explicit TQtKorrTimer(std::function<void()> onFire) {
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

TDiffColour KorrDiffColour(double d) {
  if (d > 0.95 || d < -25.0) return TDiffColour::Red;
  if (d < -0.95) return TDiffColour::Green;
  return TDiffColour::Yellow;
}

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
  messTimer_ = timers([this] { MessTick(); });
  levelTimer_ = timers([this] { LevelTick(); });
  errorTimer_ = timers([this] { ErrorTimerFired(); });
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
    host_.StopGetKorr(a, c, z);
  }
}

void TaKorr::Changed() {
  if (onChanged) onChanged();
}

void TaKorr::Busy(bool on) {
  if (on && !busy_)
    busy_.emplace(host_);
  else if (!on)
    busy_.reset();
}

void TaKorr::SetMode(bool canDualMode, int minSpl, bool music) {
  canDual = canDualMode;
  doMusic = music;
  Amp_Thres_Start = std::pow(10.0, minSpl / 20.0);
  Amp_Jump_Max = music ? std::pow(10.0, 1.25) : std::sqrt(2.0);
  Amp_Jump_Min = 1.0 / Amp_Jump_Max;
  allowKorrCalc_ = host_.AllowKorrCalc();
  pinkEnabled = host_.IsOutputRunning();
  if (TKorrLocation* loc = host_.Locations()) {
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
  if (!reuseDecided || reuse) reuse = ReuseCheck();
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
  if (!loc || !loc->GetUseTg() || !host_.IsWASAudio() || loc->GetOutVol() == kVolumeUnknown) return true;
  return loc->GetOutVol() == host_.GetOutVol();
}

bool TaKorr::InVolFits() {
  TKorrLocation* loc = host_.Locations();
  if (!loc || !host_.IsWASAudio() || loc->GetInVol() == kVolumeUnknown) return true;
  return host_.GetInVol() == loc->GetInVol();
}

bool TaKorr::VolumesFit() { return InVolFits() && OutVolFits(); }

bool TaKorr::ReuseCheck() {
  TKorrLocation* loc = host_.Locations();
  if (!loc) return false;
  int n = loc->GetLocCount();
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

QString TaKorr::RowLabel(int row) { return T(kRowText.at(static_cast<std::size_t>(row))); }

// ---------------------------------------------------------------------------------------------
// Buttons and captions

QString TaKorr::LeftCaption() const { return T(In(cIndex, {6, 7, 8, 31, 32, 33}) ? kTxtBack : kTxtCancel); }

QString TaKorr::MiddleCaption() const {
  if (In(cIndex, {11, 19})) return T(kTxtBack);
  if (In(cIndex, {12, 13, 30})) return T(kTxtAddLocation);
  if (cIndex == 38) return T(kTxtBackToList);
  return T(kTxtRepeat);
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

bool TaKorr::DurationEnabled(int seconds) const { return !(doMusic && seconds < 60); }

int TaKorr::DurationTicked() const {
  return std::find(kKorrDurations.begin(), kKorrDurations.end(), durationTicked_) != kKorrDurations.end()
             ? durationTicked_
             : 0;
}

bool TaKorr::Measuring() const { return messTimer_->Active(); }

void TaKorr::LeftClick() {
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
  middleShown = false;
  RightAction(cIndex);
  Changed();
}

bool TaKorr::EnterKey(bool autoRepeat, bool memoHasFocus) {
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
  rightShown = memo.size() > 5;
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
  rightShown = VolumesFit();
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
  directFieldOk[static_cast<std::size_t>(field)] = v.has_value();
  (field == 0 ? klA : field == 1 ? klC : klZ) = v.value_or(kNoKorrValue);
  directValid_ = klA > kNoKorrValue && klC > kNoKorrValue && klZ > kNoKorrValue;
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
      if (KorrMode == 3)
        RightAction(27);
      else
        ShowResultPage();
      break;
    case 30:
      if (!loc) break;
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
// Level setting and the ramp

void TaKorr::StartLevelSetting() {
  middleShown = true;
  host_.PostToMain(kCodeTestSignalLevel, seOutVol);
  host_.PostToMain(kCodeTestSignalOnOff, 1);
  labels4243Shown = true;
  tMessUnten1 = T(kTxtLevelSet);
  tMessUnten2.clear();
  bottomShown = true;
  Highlight(IsDual() ? 13 : 5);
  TKorrLocation* loc = host_.Locations();
  levelControlsShown = loc && loc->GetUseTg();
  levelEnabled = !loc || loc->GetLocCount() == 0;
  if (loc && loc->GetLocCount() > 0) seOutVol = levelTarget = loc->GetSeV();
}

void TaKorr::StartWithTestSignal() {
  TKorrLocation* loc = host_.Locations();
  seOutVol = -60;
  host_.SendToMain(kCodeTestSignalLevel, -60);
  host_.SendToMain(kCodeTestSignalOnOff, 1);
  levelTarget = loc ? loc->GetSeV() : -60;
  rightShown = false;
  rampArmed_ = true;
  levelTimer_->Start(25);
}

void TaKorr::SetOutVolValue(int v) {
  v = std::clamp(v, -60, 0);
  if (v == seOutVol) return;
  seOutVol = v;
  TKorrLocation* loc = host_.Locations();
  if (loc && host_.IsWASAudio()) loc->SetOutVal(host_.GetOutVol());
  if (host_.PostingEnabled()) host_.PostToMain(kCodeTestSignalLevel, seOutVol);
}

void TaKorr::LevelFieldSet(int value) {
  if (!levelEnabled) return;
  SetOutVolValue(value);
  Changed();
}

void TaKorr::LevelButton(int target) {
  if (!levelEnabled) return;
  levelTarget = std::clamp(target, -60, 0);
  levelTimer_->Start(25);
  Changed();
}

void TaKorr::LevelMenuItem(int target) {
  if (!levelEnabled || target == levelTarget) return;
  LevelButton(target);
}

void TaKorr::LevelDoubleClick() {
  if (!levelEnabled) return;
  levelTimer_->Stop();
  SetOutVolValue(-60);
  levelTarget = -60;
  Changed();
}

void TaKorr::LevelTick() {
  if (seOutVol != levelTarget) SetOutVolValue(seOutVol + (levelTarget > seOutVol ? 1 : -1));
  if (seOutVol == levelTarget) {
    levelTimer_->Stop();
    // Only a measurement that the right button asked for starts at the ramp's end; a level
    // command from elsewhere only moves the level.
    if (rampArmed_) {
      rampArmed_ = false;
      if (cIndex == 7)
        StartMessMess();
      else if (cIndex == 35)
        StartImmiMeasurement();
    }
  }
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Measurements

void TaKorr::StartImmiMeasurement() {
  lProg = T(kTxtPreparation);
  Highlight(IsDual() ? 14 : 6);
  Busy(true);
  labels4243Shown = false;
  levelControlsShown = false;
  pinkShown = false;
  bottomShown = false;
  rightShown = false;
  TKorrLocation* loc = host_.Locations();
  const int dauer = loc ? loc->GetDauer() : 15;
  checkAmpJitter = !(doMusic && dauer >= 60);
  messEnd = dauer * 10;
  lProgShown = true;
  if (loc && host_.IsWASAudio()) {
    loc->SetInVal(host_.GetInVol());
    loc->SetOutVal(host_.GetOutVol());
  }
  if (loc && loc->GetLocCount() == 0) {
    loc->SetSeTgVol(seOutVol);
    if (host_.IsWASAudio()) {
      loc->SetInVal(host_.GetInVol());
      loc->SetOutVal(host_.GetOutVol());
    }
    loc->SetKorrConfig(host_.GetCalVal(), host_.GetVMicCalVal(), IsDual() ? 2 : 1);
  }
  zrA = zrC = zrZ = 0;
  dualMonitorShown = IsDual();
  monitorShown = false;
  StartSampling();
}

void TaKorr::StartMessMess() {
  lProg = lProg2 = T(kTxtPreparation);
  Highlight(10);
  cIndex = 8;
  rightShown = false;
  Busy(true);
  TKorrLocation* loc = host_.Locations();
  const int dauer = loc ? loc->GetDauer() : 15;
  messEnd = dauer * 10;
  checkAmpJitter = !(doMusic && dauer >= 60);
  lMessMessShown = false;
  linesMessShown = false;
  lProg2Shown = true;
  zrA = zrC = zrZ = 0;
  monitorShown = true;
  StartSampling();
}

void TaKorr::StartSampling() {
  llc = 0;
  firstStartSampling = true;
  messTimer_->Start(1000);
}

void TaKorr::StopMeasurement() {
  messTimer_->Stop();
  if (summing_) {
    double a, c, z;
    host_.StopGetKorr(a, c, z);
    summing_ = false;
  }
  busy_.reset();
  monitorShown = dualMonitorShown = false;
}

bool TaKorr::VolumeChanged() {
  TKorrLocation* loc = host_.Locations();
  if (!loc) return false;
  if (!InVolFits()) {
    VolumeChangedError(false);
    return true;
  }
  if (loc->GetUseTg() && (!OutVolFits() || seOutVol != loc->GetSeV())) {
    VolumeChangedError(true);
    return true;
  }
  return false;
}

int TaKorr::MeasuringErrorState() const {
  switch (cIndex) {
    case 5: return 9;
    case 8: return 15;
    case 26: return 29;
    case 35: return 38;
    default: return cIndex;
  }
}

void TaKorr::SetLive(double a, double c, double z) {
  zrA = a;
  zrC = c;
  zrZ = z;
  const auto d = LiveDiffs();
  if (d[0]) wla.exchange(KorrWebDiff(*d[0]));
  if (d[1]) wlc.exchange(KorrWebDiff(*d[1]));
  if (d[2]) wlf.exchange(KorrWebDiff(*d[2]));
}

std::array<std::optional<double>, 3> TaKorr::LiveDiffs() {
  std::array<std::optional<double>, 3> out;
  const double kal = IsDual() ? KalDiv() : 0.0;
  const std::array<double, 3> z{zrA, zrC, zrZ};
  for (std::size_t i = 0; i < 3; ++i)
    if (z[i] > 0) out[i] = KorrLiveDiff(z[i], IsDual(), kal);
  return out;
}

void TaKorr::MessTick() {
  if (VolumeChanged()) {
    Changed();
    return;
  }
  if (firstStartSampling) {
    messTimer_->SetInterval(100);
    latchRmsStart = host_.GetRMSSlow(false);
    bool start = false;
    if (KorrMode == 3) {
      const double r = host_.GetRMSSlow(true);
      if (latchRmsStart > Amp_Thres_Start && r > Amp_Thres_Start) {
        latchRmsStart /= r;
        start = true;
      }
    } else {
      start = latchRmsStart > Amp_Thres_Start;
    }
    if (start) {
      host_.StartGetKorr();
      summing_ = true;
      firstStartSampling = false;
      messCount = 0;
      const QString rem = Fmt(kTxtRemaining, QString::number(messEnd / 10));
      (cIndex == 8 ? lProg2 : lProg) = rem;
    } else if (++llc > 30) {
      InputLevelError(false);
    }
    Changed();
    return;
  }
  ++messCount;
  if (In(cIndex, {5, 26, 33, 35})) {
    if (messCount < messEnd) {
      double a;
      if (IsDual()) {
        const double r = host_.GetRMSSlow(true);
        a = r > 0 ? host_.GetRMSSlow(false) / r : 0.0;
      } else {
        a = host_.GetRMSSlow(false);
      }
      bool stable = true;
      if (checkAmpJitter) {
        a = a / latchRmsStart;
        stable = Amp_Jump_Min <= a && a <= Amp_Jump_Max;
      }
      if (!stable) {
        LevelVariationError();
      } else {
        lProg = Fmt(kTxtRemaining, QString::number((messEnd - messCount) / 10 + 1));
        if (IsDual()) {
          double mA, mC, mZ;
          host_.GetKorrVal(mA, mC, mZ);
          host_.GetKorrVgl(aDirectV, cDirectV, zDirectV);
          auto ratio = [](double ref, double m) { return ref * m > 0 ? ref / m : kNoKorrValue; };
          SetLive(ratio(aDirectV, mA), ratio(cDirectV, mC), ratio(zDirectV, mZ));
        }
      }
    } else {
      lProg = T(kTxtCompleted);
      messTimer_->Stop();
      busy_.reset();
      monitorShown = dualMonitorShown = false;
      host_.StopGetKorr(meA, meC, meZ);
      summing_ = false;
      meT = host_.Now();
      rightShown = true;
      if (IsDual()) {
        host_.PostToMain(kCodeTestSignalOnOff, 0);
        const double kalDiv = KalDiv();
        host_.GetKorrVgl(aDirectV, cDirectV, zDirectV);
        if (!(meA * aDirectV > 0 && meC * cDirectV > 0 && meZ * zDirectV > 0)) {
          // A missing sum is no factor of 0 dB: nothing is stored, the measurement is repeated.
          InputLevelError(true);
        } else {
          klA = Db(aDirectV / meA) + kalDiv;
          klC = Db(cDirectV / meC) + kalDiv;
          klZ = Db(zDirectV / meZ) + kalDiv;
          cIndex = 27;
          PositiveFactorCheck();
        }
      } else if (!(meA > 0 && meC > 0 && meZ > 0)) {
        InputLevelError(true);
      } else {
        if (checkUsePink) {
          tMessUnten1 = T(kTxtUseNextList);
          tMessUnten2 = T(kTxtPinkNote);
        } else {
          tMessUnten1 = T(kTxtUseNextListExt);
          tMessUnten2 = T(kTxtAfter1) + QStringLiteral(" ") + T(kTxtAfter2);
        }
        bottomShown = true;
        TKorrLocation* loc = host_.Locations();
        if (loc && loc->GetUseTg() && host_.PostingEnabled()) host_.PostToMain(kCodeTestSignalLevel, kTestSignalSilent);
        cIndex = 16;
        Highlight(7);
      }
    }
  } else if (cIndex == 8) {
    const double c = host_.GetRMSSlow(false) / latchRmsStart;
    if (!(Amp_Jump_Min <= c && c <= Amp_Jump_Max)) {
      LevelVariationError();
    } else {
      double a, cc, z;
      if (host_.GetKorrVal(a, cc, z)) {
        auto ratio = [](double ref, double m) { return ref > 0 ? ref / m : 0.0; };
        SetLive(ratio(meA, a), ratio(meC, cc), ratio(meZ, z));
      }
      if (messCount < messEnd) {
        lProg2 = Fmt(kTxtRemaining, QString::number((messEnd - messCount) / 10 + 1));
      } else {
        eGetTime = host_.Now();
        lProg = lProg2 = T(kTxtCompleted);
        messTimer_->Stop();
        host_.StopGetKorr(aMess, cMess, zMess);
        summing_ = false;
        busy_.reset();
        monitorShown = false;
        if (host_.PostingEnabled()) host_.SendToMain(kCodeTestSignalOnOff, 0);
        host_.PostToMain(kCodeTestSignalOnOff, 0);
        if (!(aMess > 0 && cMess > 0 && zMess > 0 && meA > 0 && meC > 0 && meZ > 0)) {
          label9 = T(kTxtNoData);
          InputLevelError(true);
        } else {
          label9.clear();
          klA = Db(meA / aMess);
          klC = Db(meC / cMess);
          klZ = Db(meZ / zMess);
          resultHeadingShown = true;
          rightShown = true;
          PositiveFactorCheck();
        }
      }
    }
  }
  Changed();
}

void TaKorr::PositiveFactorCheck() {
  const TPositiveWarning w = PositiveFactorWarning(klA, klC, klZ);
  if (w.warn) {
    warnText = w.text;
    warnHeader = w.header;
    isWarnInfo = true;
    Highlight(16);
    middleShown = rightShown = true;
    page = TKorrPage::tsError;
    cIndex = 28;
  } else if (cIndex == 27) {
    RightAction(27);
  } else {
    ShowResultPage();
  }
}

void TaKorr::TestSignalOff() { host_.SendToMain(kCodeTestSignalOnOff, 0); }

void TaKorr::LevelVariationError() {
  StopMeasurement();
  host_.SendToMain(kCodeTestSignalOnOff, 0);
  isWarnInfo = false;
  warnHeader = T(kTxtVariesHead);
  warnText = Fmt(kTxtVaries, doMusic ? QStringLiteral("25") : QStringLiteral("3"));
  page = TKorrPage::tsError;
  rightShown = false;
  middleShown = false;
  rectRed = true;
  cIndex = 25;
  errorTimer_->Start(3000);
}

void TaKorr::InputLevelError(bool noData) {
  if (In(cIndex, {9, 15, 29})) return;
  StopMeasurement();
  warnText = T(kTxtCheckSetup);
  warnHeader = T(noData ? kTxtNoData : kTxtLevelLow);
  isWarnInfo = false;
  page = TKorrPage::tsError;
  rightShown = middleShown = false;
  cIndex = MeasuringErrorState();
  errorTimer_->Start(3000);
}

void TaKorr::VolumeChangedError(bool testSignal) {
  StopMeasurement();
  levelTimer_->Stop();
  rampArmed_ = false;
  rightShown = middleShown = false;
  isWarnInfo = false;
  warnHeader = T(kTxtInputChanged);
  warnText = T(testSignal ? kTxtPinkChanged : kTxtInputVolChanged);
  page = TKorrPage::tsError;
}

void TaKorr::ErrorTimerFired() {
  errorTimer_->Stop();
  if (page != TKorrPage::tsError) return;
  if (In(cIndex, {9, 15, 29, 38}))
    middleShown = true;
  else
    rightShown = true;
  Changed();
}

void TaKorr::AddLocation(bool dual) {
  TKorrLocation* loc = host_.Locations();
  if (!loc) return;
  if (dual)
    loc->Add(klA, klC, klZ, meT, meA, meC, meZ, imText);
  else
    loc->Add(meA, meC, meZ, meT, meA, meC, meZ, imText);
}

// ---------------------------------------------------------------------------------------------
// Remote control

bool TaKorr::IsIpEnabled() { return checkUseIp && (KorrMode == 1 || KorrMode == 3) && host_.NumActiveAddresses() > 0; }

// A level asked for from afar moves the test signal through the ramp, like the level buttons,
// and only where the level field is in use: with remote control, while the level is set before
// an immission measurement and the field takes changes.
void TaKorr::RemoteLevel(int target) {
  if (!IsIpEnabled() || !In(cIndex, {11, 19}) || !levelEnabled || !levelControlsShown) return;
  target = std::clamp(target, -60, 0);
  if (target == levelTarget && (target == seOutVol || levelTimer_->Active())) return;
  levelTarget = target;
  levelTimer_->Start(25);
}

void TaKorr::RemoteCommand(int code, std::intptr_t arg) {
  if (modalResult_ != 0) return;
  switch (code) {
    case kCodeKorrLevel:
      if (arg < -1000 || arg > 1000) return;
      RemoteLevel(static_cast<int>(arg));
      break;
    case kCodeKorrStep: {
      // Relative steps count from where the ramp is heading.
      const int base = levelTimer_->Active() ? levelTarget : seOutVol;
      if (arg == 0) {
        if (base > -60) RemoteLevel(base - 1);
      } else if (arg == 1) {
        if (base < 0) RemoteLevel(base + 1);
      } else if (arg >= 2 && arg <= 1000) {
        RemoteLevel(-static_cast<int>(arg));
      }
      break;
    }
    case kCodeKorrVolumeChanged:
    case kCodeKorrCancel: Cancel(); return;
    case kCodeKorrMiddle:
      // Only where the middle button acts: where it is shown, and at the measuring position,
      // where it leads back to the location list.
      if (!middleShown && cIndex != 8) return;
      MiddlePress();
      return;
    case kCodeKorrRight: RightClick(); return;
    case kCodeKorrPink:
      // A disabled box keeps its tick.
      if (!In(cIndex, {4, 20}) || !pinkShown || !pinkEnabled) return;
      if (checkUsePink == (arg > 0)) return;
      checkUsePink = arg > 0;
      ApplyPinkChoice();
      return;
    case kCodeKorrFileBox: break;
    default: return;
  }
  Changed();
}

// The location text of the list (state 30): the loudest locations, each part cut to 50 characters.
QString TaKorr::WebLocationText() {
  TKorrLocation* loc = host_.Locations();
  if (!loc) return QString();
  const int a = loc->GetIdKFA(), c = loc->GetIdKFC(), z = loc->GetIdKFZ();
  const QString tA = loc->GetLocText(a, false).left(50), tC = loc->GetLocText(c, false).left(50),
                tZ = loc->GetLocText(z, false).left(50);
  auto cut = [](const QString& s) { return s.left(50); };
  const QString sep = QStringLiteral(" \u00a7 ");
  switch (loc->GetNumDifLoc()) {
    case 1: return tA;
    case 2:
      if (a == c) return cut(QStringLiteral("A, C: ") + tA) + sep + cut(QStringLiteral("Z:   ") + tZ);
      if (a == z) return cut(QStringLiteral("A, Z: ") + tA) + sep + cut(QStringLiteral("C:   ") + tC);
      return cut(QStringLiteral("A:   ") + tA) + sep + cut(QStringLiteral("C, Z: ") + tZ);
    default:
      return cut(QStringLiteral("A: ") + tA) + sep + cut(QStringLiteral("C: ") + tC) + sep +
             cut(QStringLiteral("Z: ") + tZ);
  }
}

QString TaKorr::GetWebString() {
  QString s = QString::number(cIndex) + QLatin1Char(';');
  auto num = [&s](long v) { s += QString::number(v) + QLatin1Char(';'); };
  auto tenths = [](double v) { return static_cast<long>(Round(10.0 * v)); };
  if (In(cIndex, {8, 26})) {
    num(wla.load());
    num(wlc.load());
    num(wlf.load());
  } else if (In(cIndex, {11, 19})) {
    // The input level in dB full scale; silence gets its own value, not a factor that reads
    // like a level.
    const double r = host_.GetRMSSlow(false);
    long in = kKorrWebNoSignal;
    if (r >= 1e-5 && std::isfinite(r)) in = r >= 1.0 ? 0 : static_cast<long>(Round(Db(r)));
    num(in);
    num(tenths(klC));
    num(tenths(klZ));
  } else {
    num(tenths(klA));
    num(tenths(klC));
    num(tenths(klZ));
  }
  if (In(cIndex, {1, 6, 32})) {
    s += memo + QLatin1Char(';');
  } else if (In(cIndex, {4, 20})) {
    s += !pinkEnabled ? QStringLiteral("NONE;") : checkUsePink ? QStringLiteral("ON;") : QStringLiteral("OFF;");
  } else if (In(cIndex, {5, 8, 26, 35})) {
    num((messEnd - messCount - 1) / 10 + 1);
  } else if (In(cIndex, {11, 19})) {
    s += QString::number(seOutVol) + QStringLiteral("dB;");
  } else if (cIndex == 24) {
    TKorrLocation* loc = host_.Locations();
    s += T(960) + KorrDurationText(loc ? loc->GetDauer() : durationTicked_) + QLatin1Char(';');
  } else if (cIndex == 30) {
    s += WebLocationText();
  }
  return s;
}

std::shared_ptr<const TKorrWebSnapshot> TaKorr::WebSnapshot() {
  auto s = std::make_shared<TKorrWebSnapshot>();
  s->ipEnabled = IsIpEnabled();
  s->useIp = GetUseIP();
  s->webString = GetWebString();
  return s;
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
  d.SetCopyMode(d.GetCopyMode() & 5);
  d.SetKorrTime(8, eGetTime);
  d.SetKorrArt(KorrMode == 4 ? KorrModeLoad : KorrMode);
  TKorrLocation* loc = host_.Locations();
  if ((KorrMode == 1 || KorrMode == 3) && loc) {
    const std::array<std::pair<int, int>, 3> ids{{{1, loc->GetIdKFA()}, {2, loc->GetIdKFC()}, {4, loc->GetIdKFZ()}}};
    for (auto [w, id] : ids) {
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
    d.SetKorrTime(8, ldZ);
    d.SetKorrCalcText(korrCalcText);
    d.SetKorrText(8, eOrtText);
    d.SetKorrText(1, ktA);
    d.SetKorrText(2, ktC);
    d.SetKorrText(4, ktZ);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Direct entry, the measurement file

std::optional<double> ParseKorrEntry(const QString& text, const QLocale& locale) {
  QLocale l(locale);
  // "1.500" in a German notation is no 1500 dB: group separators are refused.
  l.setNumberOptions(l.numberOptions() | QLocale::RejectGroupSeparator);
  bool ok = false;
  const double v = l.toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(v) || v < kKorrEntryMin || v > kKorrEntryMax) return std::nullopt;
  return v;
}

QString KorrDecimalHint(const QLocale& locale) {
  return T(508) + T(locale.decimalPoint() == QStringLiteral(",") ? 510 : 509);
}

bool IsKorrMeasurementFile(const QString& path) {
  const QFileInfo fi(path);
  return !path.isEmpty() && fi.isFile() && fi.suffix().compare(QLatin1String("vxm"), Qt::CaseInsensitive) == 0;
}

TKorrFileBox KorrFileBox(const QString& path) {
  TKorrFileBox box;
  if (!IsKorrMeasurementFile(path)) {
    box.text = T(589);
    return box;
  }
  TDaten d;
  if (d.LoadFromFile(path, kLoadHeaderPlain) == kLoadOk) {
    const QString nl = QStringLiteral("\n");
    QString t =
        d.GetVeranstaltung() + nl + d.GetLocationText() + nl + T(590) + nl + CalDateTimeText(d.GetKorrTime(1)) + nl;
    if (d.GetKorrTime(2) > 0) t += CalDateTimeText(d.GetKorrTime(2)) + nl;
    t += nl + T(591) + nl + d.GetKorrText(1) + nl + nl + T(592) + nl + d.GetKorrText(8);
    box.text = t;
    box.offer = true;
  } else if (d.LastLoadIssue() == TLoadIssue::Enciphered) {
    // Loading asks for the password, so an enciphered file is offered.
    box.text = T(1000);
    box.offer = true;
  } else {
    box.text = T(593) + path;
  }
  return box;
}

TKorrFileFactors ReadKorrFileFactors(const QString& path) {
  TKorrFileFactors f;
  if (!IsKorrMeasurementFile(path)) return f;
  TDaten d;
  const TLoadResult r = d.LoadFromFile(path, kLoadHeaderDecipher);
  if (r != kLoadOk) {
    f.cancelled = r == kLoadCancelled;
    return f;
  }
  f.ok = true;
  f.eOrt = d.GetKorrText(8);
  f.klA = d.GetKorr(1);
  f.klC = d.GetKorr(2);
  f.klZ = d.GetKorr(4);
  f.korrArt = d.GetKorrArt();
  f.vKorrDate = d.GetVMicCalDate();
  f.ldA = d.GetKorrTime(1);
  f.ldC = d.GetKorrTime(2);
  f.ldZ = d.GetKorrTime(4);
  f.ldE = d.GetKorrTime(8);
  f.ktA = d.GetKorrText(1);
  f.ktC = d.GetKorrText(2);
  f.ktZ = d.GetKorrText(4);
  return f;
}

void TaKorr::FileSelectionChanged(const QString& path) {
  fileSelected = path;
  const TKorrFileBox box = KorrFileBox(path);
  fileInfoText = box.text;
  if (cIndex == 14) rightShown = box.offer;
  Changed();
}

QString TaKorr::FileBottomLine() const {
  return IsKorrMeasurementFile(fileSelected) ? QDir::toNativeSeparators(fileSelected) : QStringLiteral("---");
}

bool TaKorr::LoadFactorsFromFile() {
  const TKorrFileFactors f = ReadKorrFileFactors(loadFileName);
  if (!f.ok) {
    // The file box says why; the previous factors stay.
    fileInfoText = f.cancelled ? T(1000) : T(593) + loadFileName;
    return false;
  }
  eOrtText = f.eOrt;
  klA = f.klA;
  klC = f.klC;
  klZ = f.klZ;
  KorrModeLoad = f.korrArt;
  VKorrDate = f.vKorrDate;
  ldA = f.ldA;
  ldC = f.ldC;
  ldZ = f.ldZ;
  ldE = f.ldE;
  ktA = f.ktA;
  ktC = f.ktC;
  ktZ = f.ktZ;
  fileLoaded = true;
  if (TKorrLocation* loc = host_.Locations()) loc->Clear();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Location list

void TaKorr::BuildLocList() {
  aLocListInfo.clear();
  TKorrLocation* loc = host_.Locations();
  if (!loc || loc->GetLocCount() == 0) return;
  const int a = loc->GetIdKFA(), c = loc->GetIdKFC(), z = loc->GetIdKFZ();
  const int n = loc->GetNumDifLoc();
  std::vector<int> ids{a};
  if (n >= 2) ids.push_back(c != a ? c : z);
  if (n >= 3) ids.push_back(z);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    TLocInfo r;
    r.showPos = static_cast<int>(i);
    r.locPos = ids[i];
    r.pattern = (ids[i] == a ? 1 : 0) | (ids[i] == c ? 2 : 0) | (ids[i] == z ? 4 : 0);
    aLocListInfo.push_back(r);
  }
}

int TaKorr::LayoutLocList(int w, int top, int th) {
  const int margin = static_cast<int>(Round(0.02 * w));
  const int first = top + static_cast<int>(Round(1.6 * th));
  const int rowH = static_cast<int>(Round(2 * 1.2 * th));
  const int pitch = static_cast<int>(Round(3.2 * th));
  int y = first;
  for (TLocInfo& r : aLocListInfo) {
    r.showRect = TRect{margin, y, w - margin, y + rowH};
    y += pitch;
  }
  return first;
}

QStringList TaKorr::LocListLabels(int row) const {
  QStringList labels;
  if (row < 0 || row >= static_cast<int>(aLocListInfo.size()) || aLocListInfo.size() == 1) return labels;
  const int p = aLocListInfo[static_cast<std::size_t>(row)].pattern;
  if (p & 1) labels << T(1071);
  if (p & 2) labels << T(1072);
  if (p & 4) labels << T(1073);
  return labels;
}

bool TaKorr::LocListMouseMove(int x, int y) {
  int sel = -1;
  for (std::size_t i = 0; i < aLocListInfo.size(); ++i)
    if (aLocListInfo[i].showRect.Contains(x, y)) sel = static_cast<int>(i);
  if (sel == locListSel) return false;
  locListSel = sel;
  Changed();
  return true;
}

void TaKorr::LocListMouseLeave() {
  if (locListSel < 0) return;
  locListSel = -1;
  Changed();
}

void TaKorr::LocListClick(int x, int y) {
  if (page != TKorrPage::tsLocList) return;
  LocListMouseMove(x, y);
  TKorrLocation* loc = host_.Locations();
  if (!loc || locListSel < 0 || locListSel >= static_cast<int>(aLocListInfo.size())) return;
  const int id = aLocListInfo[static_cast<std::size_t>(locListSel)].locPos;
  const QString text = Fmt(1068, QStringLiteral("\r\n") + loc->GetLocText(id, false) + QStringLiteral("\r\n"));
  if (host_.ShowMyMessage(text, T(207), T(kTxtClear), T(kTxtCancel)) != kKorrMsgLeft) return;
  const int left = loc->RemoveEntry(id);
  locListSel = -1;
  if (left == 0) {
    host_.SendToMain(kCodeTestSignalOnOff, 0);
    aLocListInfo.clear();
    middleShown = false;
    ShowMethodPage();
    aRectVisible[1] = false;
  } else {
    BuildLocList();
  }
  Changed();
}

QString TaKorr::LocListBottomText(bool& twoLines) {
  twoLines = false;
  TKorrLocation* loc = host_.Locations();
  if (!loc) return QString();
  if (locListSel >= 0 && locListSel < static_cast<int>(aLocListInfo.size())) {
    twoLines = loc->IsDualKorr();
    return loc->GetValueInfoString(aLocListInfo[static_cast<std::size_t>(locListSel)].locPos);
  }
  const int n = loc->GetLocCount();
  return n >= 2 ? Fmt(1070, QString::number(n)) : QString();
}

// ---------------------------------------------------------------------------------------------
// Result page

std::array<TaKorr::TResultRow, 3> TaKorr::ResultRows() {
  std::array<TResultRow, 3> rows;
  const std::array<int, 3> labels{580, 581, 922};
  const std::array<double, 3> values{klA, klC, klZ};
  if (KorrMode == 2) {
    const TDateTime now = host_.Now();
    ldA = ldC = ldZ = now;
  }
  TKorrLocation* loc = host_.Locations();
  const bool stored = (KorrMode == 1 || KorrMode == 3) && loc;
  const std::array<int, 3> ids =
      stored ? std::array<int, 3>{loc->GetIdKFA(), loc->GetIdKFC(), loc->GetIdKFZ()} : std::array<int, 3>{-1, -1, -1};
  const std::array<QString, 3> texts{KorrMode == 2 ? eOrtText : ktA, KorrMode == 2 ? eOrtText : ktC,
                                     KorrMode == 2 ? eOrtText : ktZ};
  const std::array<TDateTime, 3> times{ldA, ldC, ldZ};
  for (std::size_t i = 0; i < 3; ++i) {
    rows[i].labelId = labels[i];
    rows[i].value = values[i];
    if (stored) {
      rows[i].text = ids[i] >= 0 ? loc->GetLocText(ids[i], false) : QString();
      rows[i].time = ids[i] >= 0 ? loc->GetDateTime(ids[i]) : 0;
    } else {
      rows[i].text = texts[i];
      rows[i].time = times[i];
    }
  }
  return rows;
}

}  // namespace vx
