// The correction wizard's measuring core: the level setting with its ramp of the test signal,
// the immission and measuring-position measurements on the measuring timer (start threshold,
// level stability, the sums of the level engine), the factors they give, and the errors that
// stop a measurement.
#include "calibration/uGetKorr.h"

#include <QString>

#include <algorithm>
#include <cmath>

#include "calibration/uGetKorrTexts.h"
#include "calibration/uKorrLocation.h"

namespace vx {

using namespace getkorr;

// ---------------------------------------------------------------------------------------------
// Level setting and the ramp

void TaKorr::StartLevelSetting() {
  // A level is set only with the signal playing: without it the step shows that it is off.
  if (TestSignalMissing()) {
    TestSignalStoppedError();
    return;
  }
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
  // Stored locations lock the level: the field, button, menu and double-click handlers return at
  // once while levelEnabled is false, and so does RemoteLevel.
  levelEnabled = !loc || loc->GetLocCount() == 0;
  if (loc && loc->GetLocCount() > 0) seOutVol = levelTarget = loc->GetSeV();
}

void TaKorr::StartWithTestSignal() {
  if (TestSignalMissing()) {
    TestSignalStoppedError();
    return;
  }
  TKorrLocation* loc = host_.Locations();
  // The ramp begins at the bottom of the range and climbs to the stored level, one step per 25 ms
  // tick; from -60 to a stored -20 that is 40 ticks, about a second. Without a location object the
  // target is -60 as well, and the first tick ends the ramp.
  seOutVol = -60;
  host_.SendToMain(kCodeTestSignalLevel, -60);
  host_.SendToMain(kCodeTestSignalOnOff, 1);
  levelTarget = loc ? loc->GetSeV() : -60;
  rightShown = false;
  // Tells LevelTick to begin the measurement once the target is reached; which one depends on
  // cIndex, 7 or 35, at that moment.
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
  // Moves one step at a time. From -60 to a target of -58 the first tick gives -59, the second
  // -58, and the check below ends the ramp within that same tick.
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
  // Nothing is measured without the signal the step is set up for.
  if (TestSignalMissing()) {
    TestSignalStoppedError();
    return;
  }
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
  // Music that runs for 60 s or longer is measured without the level check; a 30 s piece, or a
  // signal that is not music, is still compared with its starting level.
  checkAmpJitter = !(doMusic && dauer >= 60);
  // Counted in timer ticks of 100 ms: 15 s become 150.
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
  if (TestSignalMissing()) {
    TestSignalStoppedError();
    return;
  }
  lProg = lProg2 = T(kTxtPreparation);
  Highlight(10);
  // Must be set before sampling begins: MessTick picks its branch by cIndex, and
  // MeasuringErrorState turns 8 into the error state 15.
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
  // The first tick comes after one second; MessTick then shortens the interval to 100 ms.
  // messCount is not reset here but when the start threshold is passed, so waiting for the signal
  // takes nothing from the measuring time.
  messTimer_->Start(1000);
}

void TaKorr::StopMeasurement() {
  messTimer_->Stop();
  // The level engine is stopped only if MessTick has started its sums, since an error can also
  // come before the start threshold. The sums go into locals and are dropped, so meA, meC and meZ
  // keep their last values.
  if (summing_) {
    double a, c, z;
    host_.StopGetKorr(a, c, z);
    summing_ = false;
  }
  busy_.reset();
  monitorShown = dualMonitorShown = false;
}

// Returns true when it has ended the step with an error page; the caller must then leave the
// measurement alone. Without a location object nothing is compared and the result is false.
bool TaKorr::VolumeChanged() {
  TKorrLocation* loc = host_.Locations();
  if (!loc) return false;
  // A measurement with the internal test signal never runs without it. Its loss is looked at
  // before the volumes: a dying sound server takes the volumes with it.
  if (TestSignalMissing()) {
    TestSignalStoppedError();
    return true;
  }
  if (!InVolFits()) {
    VolumeChangedError(false);
    return true;
  }
  // The output side counts only with the internal test signal. Its level must also equal the
  // stored one, so a moved level ends the measurement even where the output volume itself still
  // fits.
  if (loc->GetUseTg() && (!OutVolFits() || seOutVol != loc->GetSeV())) {
    VolumeChangedError(true);
    return true;
  }
  return false;
}

// Maps a measuring step to the state its error page waits in. ErrorTimerFired offers the middle
// button in 9, 15, 29 and 38; a step without a mapping, such as 33, keeps its number and gets the
// right button.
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
        // The reference is the quotient of the two readings, so a change common to both cancels
        // out: 0.2 and 0.1 give 2, and so do 0.4 and 0.2. Both readings have to exceed the
        // threshold first.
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
      // Reached at the 31st reading that is too low: the first comes after 1 s, the other thirty
      // at 100 ms each, so the wait lasts about 4 s.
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
        // Whole seconds, rounded so that the last one shows as 1: of 150 ticks, tick 1 gives 149 /
        // 10 + 1 = 15, tick 140 gives 2 and tick 149 gives 1.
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
        // Written as a negation so that a NaN also ends in the error branch and does not reach the
        // logarithms.
        if (!(meA * aDirectV > 0 && meC * cDirectV > 0 && meZ * zDirectV > 0)) {
          // A missing sum is no factor of 0 dB: nothing is stored, the measurement is repeated.
          InputLevelError(true);
        } else {
          klA = Db(aDirectV / meA) + kalDiv;
          klC = Db(cDirectV / meC) + kalDiv;
          klZ = Db(zDirectV / meZ) + kalDiv;
          // Set before the check, which reads it: without a warning, 27 leads on to RightAction,
          // another state to the result page.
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
        // All six sums are needed, including the three kept from the immission measurement: a
        // single zero would make a quotient or its logarithm unusable.
        if (!(aMess > 0 && cMess > 0 && zMess > 0 && meA > 0 && meC > 0 && meZ > 0)) {
          label9 = T(kTxtNoData);
          InputLevelError(true);
        } else {
          label9.clear();
          // A measuring position louder than the immission side gives a negative factor: meA =
          // 0.01 and aMess = 0.1 give a ratio of 0.1 and thus -20 dB.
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
  // A warning holds the result back in state 28 with both buttons at hand; isWarnInfo tells it
  // from a measuring error.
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
  // Kept before cIndex becomes 25, because SignalStep answers with errorStep_ while the error page
  // is shown.
  errorStep_ = cIndex;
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
  errorStep_ = cIndex;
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
  errorStep_ = cIndex;
  StopMeasurement();
  levelTimer_->Stop();
  rampArmed_ = false;
  // The step ended: its signal falls silent.
  host_.SendToMain(kCodeTestSignalOnOff, 0);
  rightShown = middleShown = false;
  isWarnInfo = false;
  warnHeader = T(kTxtInputChanged);
  warnText = T(testSignal ? kTxtPinkChanged : kTxtInputVolChanged);
  page = TKorrPage::tsError;
}

// After a level variation in step 5, cIndex is 25 while this still gives 5, so a loss of the
// signal is judged by the step that was running.
int TaKorr::SignalStep() const { return page == TKorrPage::tsError ? errorStep_ : cIndex; }

bool TaKorr::TestSignalPlays() const {
  TKorrLocation* loc = host_.Locations();
  return loc && loc->GetUseTg() && In(SignalStep(), {5, 7, 8, 11, 19, 26, 35});
}

bool TaKorr::TestSignalMissing() {
  TKorrLocation* loc = host_.Locations();
  return loc && loc->GetUseTg() && (!host_.IsOutputRunning() || host_.TestSignalLost());
}

void TaKorr::TestSignalStoppedError() {
  // Read first: the lines below change cIndex, errorStep_ and page, on which SignalStep depends.
  const int step = SignalStep();
  StopMeasurement();
  levelTimer_->Stop();
  // An error page shown before may still have its 3 s timer running, and its tick could bring up
  // the right button on the page set here.
  errorTimer_->Stop();
  rampArmed_ = false;
  // Silent until the user goes on and a step turns it on again, should its output come back
  // meanwhile.
  host_.SendToMain(kCodeTestSignalOnOff, 0);
  errorStep_ = step;
  // The way on keeps what was done: on the level setting "Back" leads to the page before it,
  // whose "Next" sets the level anew; a measurement is repeated as after its other errors (the
  // immission measurement from its page, the measuring position from its description), and the
  // measurement of an added location goes back to the list.
  TSignalWayOn way = TSignalWayOn::Repeat;
  switch (step) {
    case 11:
    case 19: way = TSignalWayOn::BackToLevel; break;
    case 5: cIndex = 9; break;
    case 7:
    case 8: cIndex = 15; break;
    case 26: cIndex = 29; break;
    case 35:
      cIndex = 38;
      way = TSignalWayOn::BackToList;
      break;
    default: cIndex = step; break;
  }
  isWarnInfo = false;
  warnHeader = TestSignalStoppedHeader();
  warnText = TestSignalStoppedText(way, MiddleCaption());
  page = TKorrPage::tsError;
  rightShown = false;
  middleShown = true;
  rectRed = true;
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
  // The dual method has its factors ready here. The other one passes the immission sums in their
  // place, since klA, klC and klZ are computed only after the measuring position, in MessTick.
  if (dual)
    loc->Add(klA, klC, klZ, meT, meA, meC, meZ, imText);
  else
    loc->Add(meA, meC, meZ, meT, meA, meC, meZ, imText);
}

}  // namespace vx
