/*
 * Runs the calibration dialog as a state machine without any widgets: cIndex holds the step, two
 * button modes hold what the right and middle button do, and v_ holds what the window shows.
 * Buttons, keys and remote codes lead to DoAction, which moves the step on through Next, Repeat,
 * Apply or the level check. Timer ticks feed the level check and then the measuring phase, whose
 * samples Evaluate turns into a calibration value. Results stay in the calRes fields until they
 * are taken over into KalM or KalR. Public entry points end in Changed, which publishes a snapshot
 * for the web side and notifies the window.
 */
#include "calibration/uKalibrierung.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

#include "calibration/uCalLog.h"
#include "common/uMainStrings.h"
#include "engine/uCalcResults.h"
#include "settings/uVXPreset.h"

namespace vx {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
// Cuts towards zero, so -3.7 gives -3. Values that are not finite give 0, and the clamp keeps the
// cast within the int range.
int Trunc(double v) { return std::isfinite(v) ? static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9)) : 0; }
QString T(int id) { return GetUiText(id); }
}  // namespace

// Takes the largest Rot of the entries whatever their Status, so an entry that is switched off
// counts as well.
double KalHighestLimit(const TVXPreset& preset) {
  double h = preset.messungen[0].Rot;
  for (const TPresetMessung& m : preset.messungen) h = std::max(h, m.Rot);
  return h;
}

QString KalNoValuesHeader() {
  return GetUiLanguage() == kLangGerman ? QStringLiteral("Keine Messwerte") : QStringLiteral("No measured values");
}

QString KalNoValuesText() {
  return GetUiLanguage() == kLangGerman
             ? QStringLiteral(
                   "Während der Messung kamen keine Pegelwerte vom Eingang: es gibt kein Ergebnis.\r\n"
                   "Bitte prüfen Sie den Eingang und wiederholen Sie die Messung.")
             : QStringLiteral(
                   "No level values came from the input during the measurement: there is no result.\r\n"
                   "Please check the input and repeat the measurement.");
}

// ip_ must never be null, as EvaluateRemote uses it unchecked; until another source is set it
// points to the member noIp_.
TKalibrierungLogic::TKalibrierungLogic() { ip_ = &noIp_; }

void TKalibrierungLogic::SetWebState(std::shared_ptr<TKalWebState> web) {
  web_ = std::move(web);
  // Publishes at once, so the new web state need not wait for the next event to get a snapshot.
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Set-up

void TKalibrierungLogic::SetMode(std::int32_t newCalMode, double lastRefVal, TDateTime lastCalTimeM,
                                 std::int32_t berechnungsArt, double lastKalVal, std::int32_t kalPos, bool showVgl,
                                 TDateTime lastCalTimeR, double lastCalValR, double previousVal) {
  // While the counter is above 0 Changed does nothing, so observers do not see a half-filled
  // set-up. It must be lowered again before the final Changed call.
  ++inChange_;
  newCalMode_ = newCalMode;
  Kal_Pos = kalPos;
  Berechnungs_art = berechnungsArt < 0 ? 0 : berechnungsArt;
  enableVgl = showVgl || berechnungsArt == 1;
  // The value in force so far. Last_Result keeps it as the yardstick for a verification, while
  // calResM is overwritten by a measurement.
  KalM = calResM = Last_Result = lastKalVal;
  KalR = calResR = lastCalValR;
  refVal = lastRefVal;
  Cal_Time_M = lastCalTimeM;
  Cal_Time_R = lastCalTimeR;
  previousVal_ = previousVal;
  v_.showMethod = enableVgl;
  v_.showMics = newCalMode == 1;
  if (newCalMode == 1) {
    DualMode = 2;
    CurrentMic = 1;
  }
  // Reads Kal_Pos, newCalMode_ and enableVgl to choose the first page, so these have to be set
  // before.
  RestartFlow(false);
  UpdateStatusLine();
  oldKalRef = refVal;
  // Both fields need their text here, because the calibrator page later parses its field back into
  // refVal.
  v_.editCalibrator = v_.editRef = CalFixed(refVal, 1, 4);
  v_.editCalibratorValid = v_.editRefValid = ValidRef(refVal);
  --inChange_;
  Changed();
}

void TKalibrierungLogic::SetCalibratorText(const QString& text) {
  calibratorText = text;
  Changed();
}

void TKalibrierungLogic::EnableCalibratorEdit(bool canEdit) {
  v_.memoReadOnly = !canEdit;
  Changed();
}

void TKalibrierungLogic::EnableModeSelect(bool isEnabled) {
  v_.methodEnabled = isEnabled;
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Flow

void TKalibrierungLogic::SetMitte(int mode) {
  // Mode and visibility are kept apart: ShowWarning hides the buttons without touching the modes,
  // and ShowNextFired uses the modes to bring them back.
  modeBMitte = mode;
  v_.mitteVisible = mode != kKalBtnHidden;
}

void TKalibrierungLogic::SetRechts(int mode) {
  modeBRechts = mode;
  v_.rechtsVisible = mode != kKalBtnHidden;
}

void TKalibrierungLogic::SetLampsWhite() { v_.lamps.fill(kKalLampWhite); }

// Position 1, or force, runs the full flow from the choice or description page. Other positions
// skip to the comparison page with one microphone.
void TKalibrierungLogic::RestartFlow(bool force) {
  // The level-check display goes.
  v_.lampsVisible.fill(false);
  v_.crestVisible = v_.lowInputVisible = false;
  Timer(TKalTimer::Level, false);
  v_.stepRed = false;
  rectIndex = 0;
  CurrentMic = 1;
  SetRechts(kKalBtnNext);
  SetMitte(kKalBtnHidden);
  iCCounter = iACounter = 0;
  const QString sep = QLocale().decimalPoint();
  v_.decimalHint = T(508) + (sep == QLatin1String(".") ? T(509) : T(510));
  if (force || Kal_Pos == 1) {
    if (newCalMode_ == 0) {
      DualMode = 1;
      CurrentMic = 1;
    }
    // The choice page appears only when there is a method or a microphone to choose; otherwise
    // method 0 is fixed and the flow starts at its description, step 2.
    if (enableVgl || newCalMode_ == 1) {
      ShowPage(TKalPage::Art);
    } else {
      Berechnungs_art = 0;
      cIndex = 2;
      ShowPage(TKalPage::Beschreibung);
    }
  } else {
    // Set before ShowPage, because the comparison page calls EvaluateRemote, which offers remote
    // control only in steps 9 and 20.
    cIndex = 20;
    DualMode = 1;
    CurrentMic = 1;
    v_.progressVisible = false;
    ShowPage(TKalPage::VGL);
  }
}

// Only the Art and Kalibrierung pages set cIndex themselves; for the others the caller must have
// set the step first. Ende and Warnung change nothing but the page, so their buttons and texts
// come from the caller as well.
void TKalibrierungLogic::ShowPage(TKalPage p) {
  v_.page = p;
  switch (p) {
    case TKalPage::Art:
      cIndex = 1;
      SetRechts(kKalBtnNext);
      SetMitte(kKalBtnHidden);
      rectIndex = 0;
      if (newCalMode_ == 1) {
        DualMode = 2;
        CurrentMic = 1;
      }
      break;
    case TKalPage::Beschreibung:
      v_.descriptionHeader = Berechnungs_art == 1 ? T(515) : T(514);
      UpdateCaption();
      rectIndex = 1;
      break;
    case TKalPage::Kalibrierung:
      cIndex = 3;
      rectIndex = 2;
      v_.lampsVisible.fill(false);
      v_.crestVisible = v_.lowInputVisible = false;
      Timer(TKalTimer::Level, false);
      // Runs with cIndex already 3, so the check of the field also shows or hides the Next button.
      SetRefFromField(v_.editCalibrator, false);
      break;
    case TKalPage::Ref:
      v_.editRef = CalFixed(refVal, 1, 3);
      rectIndex = 4;
      // Here too the step must be 3 on entry for the button to follow the field; Next sets it
      // before opening this page.
      SetRefFromField(v_.editRef, true);
      break;
    case TKalPage::VGL: {
      const bool mic1 = CurrentMic == 1;
      if (Berechnungs_art == 1) {
        v_.lines[0] = mic1 ? T(518) : T(519);
        // The two microphones have their own entries in the step list, so rectIndex depends on
        // both method and microphone.
        rectIndex = mic1 ? 5 : 9;
        v_.lines[1] = T(520);
        v_.lines[2] = T(521);
      } else {
        v_.lines[0] = mic1 ? T(525) : T(524);
        rectIndex = mic1 ? 3 : 10;
        v_.lines[1] = T(522);
        v_.lines[2] = T(523);
      }
      v_.lines[3] = Verifying() ? T(1101) : T(526);
      v_.linesVisible.fill(true);
      v_.lampsVisible.fill(false);
      v_.crestVisible = v_.lowInputVisible = false;
      v_.dataVisible = true;
      SetMitte(kKalBtnHidden);
      SetRechts(kKalBtnStart);
      v_.kalOnVisible = false;
      EvaluateRemote();
      break;
    }
    case TKalPage::Ende:
    case TKalPage::Warnung: break;
  }
}

void TKalibrierungLogic::SetRefFromField(const QString& text, bool refField) {
  refVal = ParseRef(text);
  const bool ok = ValidRef(refVal);
  (refField ? v_.editRefValid : v_.editCalibratorValid) = ok;
  // Outside step 3 the right button has another task and must not be changed by the field.
  if (cIndex == 3) SetRechts(ok ? kKalBtnNext : kKalBtnHidden);
}

double TKalibrierungLogic::ParseRef(const QString& text) {
  bool ok = false;
  // Reads by the default locale, so "94,5" is 94.5 where the comma is the decimal sign. Anything
  // that is no finite number becomes -100, which then goes through ValidRef like typed input.
  const double v = QLocale().toDouble(text.trimmed(), &ok);
  return ok && std::isfinite(v) ? v : -100.0;
}

void TKalibrierungLogic::EditCalibrator(const QString& text) {
  if (closed_) return;
  v_.editCalibrator = text;
  SetRefFromField(text, false);
  Changed();
}

void TKalibrierungLogic::EditRef(const QString& text) {
  if (closed_) return;
  v_.editRef = text;
  SetRefFromField(text, true);
  Changed();
}

QStringList TKalibrierungLogic::PopupItems() const {
  QStringList items{QStringLiteral("94 dB"), QStringLiteral("114 dB")};
  if (LastUsedShown()) items << T(930) + QStringLiteral(": ") + CalFixed(oldKalRef, 1, 4) + QStringLiteral(" dB");
  return items;
}

// oldKalRef is the value from SetMode, so the third popup entry appears only after the reference
// has been changed.
bool TKalibrierungLogic::LastUsedShown() const { return refVal != oldKalRef; }

QString TKalibrierungLogic::PopupText(int item) const {
  // Built with the locale's decimal sign, because ParseRef reads the text back with the same
  // locale.
  if (item == 0 || item == 1)
    return QString::number(item == 0 ? 94 : 114) + QLocale().decimalPoint() + QLatin1Char('0');
  return CalFixed(oldKalRef, 1, 4);
}

void TKalibrierungLogic::ChoosePopup(int item) {
  if (item == 2 && !LastUsedShown()) return;
  EditCalibrator(PopupText(item));
}

void TKalibrierungLogic::ChooseMethod(std::int32_t berechnungsArt) {
  // The method can change only on the choice page; later steps have already been laid out for it.
  if (closed_ || v_.page != TKalPage::Art || !enableVgl || !v_.methodEnabled) return;
  Berechnungs_art = berechnungsArt == 1 ? 1 : 0;
  // Choosing a method resets an earlier microphone choice: both in mode 1, otherwise one, starting
  // with the first.
  DualMode = newCalMode_ == 1 ? 2 : 1;
  CurrentMic = 1;
  Changed();
}

void TKalibrierungLogic::ChooseMic(std::int32_t dualMode, std::int32_t currentMic) {
  if (closed_ || v_.page != TKalPage::Art || newCalMode_ != 1) return;
  DualMode = dualMode == 2 ? 2 : 1;
  // A run over both microphones starts with the first; only a single run may begin with the
  // second.
  CurrentMic = DualMode == 2 ? 1 : (currentMic == 2 ? 2 : 1);
  Changed();
}

void TKalibrierungLogic::DoAction(int mode) {
  switch (mode) {
    case kKalBtnApply: Apply(); break;
    case kKalBtnNext: Next(); break;
    case kKalBtnStart: StartLevelCheck(); break;
    case kKalBtnRepeat: Repeat(); break;
    default: break;
  }
}

void TKalibrierungLogic::PressRight() {
  // Presses are ignored while the button is hidden, for instance during the pause after a warning,
  // although its mode is still set.
  if (closed_ || !v_.rechtsVisible) return;
  DoAction(modeBRechts);
  Changed();
}

void TKalibrierungLogic::PressMiddle() {
  if (closed_ || !v_.mitteVisible) return;
  DoAction(modeBMitte);
  Changed();
}

void TKalibrierungLogic::KeyEnter() {
  if (v_.page == TKalPage::Beschreibung) return;
  PressRight();
}

void TKalibrierungLogic::Cancel() {
  if (closed_) return;
  Close(2);
}

// Method 0 runs through steps 1, 2, 3, 9, method 1 through 1, 4, 3, 9. From 9 the start button
// runs the level check, which sets 21, and Next then starts the measurement, which ends in 15.
void TKalibrierungLogic::Next() {
  switch (cIndex) {
    case 1:
      cIndex = Berechnungs_art == 1 ? 4 : 2;
      ShowPage(TKalPage::Beschreibung);
      break;
    case 2: ShowPage(TKalPage::Kalibrierung); break;
    case 4:
      cIndex = 3;
      ShowPage(TKalPage::Ref);
      break;
    case 3:
      // An invalid reference keeps the flow in this step, whichever way Next was called.
      if (!ValidRef(refVal)) break;
      cIndex = 9;
      sampleCounter = 0;
      v_.progressVisible = false;
      ShowPage(TKalPage::VGL);
      break;
    case 15:
      // Next leaves the result step only between two microphones; in the other cases the button
      // there is Apply.
      if (CurrentMic == 1 && DualMode == 2) SecondMic();
      break;
    case 19:
      // Entered from Repeat for the second microphone of a double run; ShowPage then offers the
      // start button again.
      cIndex = 21;
      ShowPage(TKalPage::VGL);
      UpdateStatusLine();
      break;
    case 20:
      // Entered from Repeat in position 4, after RestartFlow has set step 20. Method 1 asks for
      // the reference value again, method 0 goes straight to the comparison.
      if (Berechnungs_art == 1) {
        cIndex = 3;
        ShowPage(TKalPage::Ref);
      } else {
        cIndex = 9;
        ShowPage(TKalPage::VGL);
      }
      break;
    case 21:
      // A second call while the samples are being collected must not restart the measurement.
      if (!timers_[static_cast<int>(TKalTimer::Mess)]) StartMessphase();
      break;
    default: break;
  }
}

void TKalibrierungLogic::SecondMic() {
  // Switched before ShowPage, which picks texts and step entry by microphone. The first result is
  // taken over here already, before the dialog closes, so a later Cancel does not undo KalM and
  // Cal_Time_M.
  CurrentMic = 2;
  KalM = calResM;
  Cal_Time_M = LocalNow();
  MicCalGood = true;
  cIndex = 9;
  sampleCounter = 0;
  v_.progressVisible = false;
  SetMitte(kKalBtnHidden);
  SetRechts(kKalBtnHidden);
  ShowPage(TKalPage::VGL);
  UpdateStatusLine();
}

void TKalibrierungLogic::Apply() {
  // Values are taken over only while Apply is really on offer, not during the pause after a
  // warning.
  if (!v_.rechtsVisible || modeBRechts != kKalBtnApply) return;
  if (CurrentMic == 1) {
    KalM = calResM;
    Cal_Time_M = LocalNow();
    if (DualMode == 2)
      SecondMic();
    else
      Close(1);
  } else {
    KalR = calResR;
    Cal_Time_R = LocalNow();
    Close(1);
  }
}

void TKalibrierungLogic::Repeat() {
  // A pending pause would otherwise end later and change the visibility of buttons that by then
  // belong to another step.
  Timer(TKalTimer::ShowNext, false);
  if (Kal_Pos == 4) {
    RestartFlow(false);
  } else {
    // Sets the step before the wanted one, and the Next call at the end does the move: 19 leads to
    // 21 for the second microphone of a double run, 3 leads to 9 otherwise.
    cIndex = CurrentMic == 2 && DualMode == 2 ? 19 : 3;
  }
  v_.stepRed = false;
  sampleCounter = 0;
  v_.progressVisible = false;
  SetRechts(kKalBtnStart);
  SetMitte(kKalBtnHidden);
  PostStatus(Berechnungs_art == 1 ? 6 : 0);
  if (Kal_Pos == 4) rectIndex = 0;
  Next();
}

// ---------------------------------------------------------------------------------------------
// Level check

void TKalibrierungLogic::StartLevelCheck() {
  if (modeBRechts != kKalBtnStart) return;
  const bool verify = Verifying();
  SetMitte(kKalBtnHidden);
  SetRechts(kKalBtnHidden);
  crestVal = 0;
  v_.lowInput2 = Berechnungs_art == 1 ? T(511) : T(512);
  SetLampsWhite();
  // A verification uses two lamps, for level and crest; a calibration uses all six.
  for (int i = 0; i < 6; ++i) v_.lampsVisible[i] = i < 2 || !verify;
  v_.crestVisible = v_.dataVisible = true;
  cLatch = lLatch = 0;
  iCCounter = clpos = 0;
  v_.kalOn = QStringLiteral("---");
  v_.kalOnVisible = true;
  for (int i = 0; i < 3; ++i) v_.linesVisible[i] = false;
  v_.lines[3] = verify ? T(1114) : T(513);
  v_.linesVisible[3] = !verify;
  rectIndex = CurrentMic == 2 ? 11 : 6;
  maxDb = -1;
  // Has to precede EvaluateRemote, which withdraws the remote offer outside steps 9 and 20. It
  // also makes the next Next start the measurement.
  cIndex = 21;
  EvaluateRemote();
  aClatch = {0, 0};
  Timer(TKalTimer::Mess, false);
  Timer(TKalTimer::Level, true);
  v_.lowInputVisible = false;
  // Counts good ticks from -1, so the first good tick brings it to 0 and the seventh in a row to
  // 6, where the Next button appears.
  iCounterShowWeiter = -1;
  iLowLevelBlink = 0;
  if (verify) v_.kalOn = T(1113);
  PostStatus(1);
}

void TKalibrierungLogic::LevelTick() {
  // The flag is tested too, so a tick that arrives after the timer was switched off has no effect.
  if (closed_ || !timers_[static_cast<int>(TKalTimer::Level)] || !src_) return;
  const bool mic2 = CurrentMic == 2;
  const double p = mic2 ? src_->GetCPeakV() : src_->GetCPeak();
  const double p2 = std::isfinite(p) ? p * p : 0.0;
  const double rs = src_->GetRMSSlow(mic2);
  // -200 marks a missing or unusable RMS level, since a logarithm of 0 is not finite.
  const double r = rs > 0 && std::isfinite(rs) ? 20.0 * std::log10(rs) : -200.0;
  cLatch += p2 - aClatch[clpos];
  aClatch[clpos] = p2;
  clpos = (clpos + 1) % 2;
  ++iCCounter;
  double m = 0;
  // The ring holds the last two squared peaks, so the mean exists from the second tick on. Until
  // then m is 0 and crestVal keeps the 0 set at the start.
  if (iCCounter >= 2) {
    // The ring's sum, recomputed: a running sum of a subtraction would leave rounding residue.
    cLatch = aClatch[0] + aClatch[1];
    if (cLatch > 0) {
      // Two peaks of 0.1 sum to 0.02, the mean 0.01 gives -20 dB, and with a reference of 94 m is
      // 114. With an RMS level of -23 dB the crest value is 3.
      const double pl = 10.0 * std::log10(cLatch / 2.0);
      m = refVal - pl;
      crestVal = r > -200 ? pl - r : 200;
    } else {
      cLatch = 0;
      crestVal = 200;
      m = 0;
    }
  }
  const double q = p2 > 0 ? 10.0 * std::log10(p2) : -100.0;
  if (!Verifying()) {
    // Too little signal: a current peak below -60 dB, or a crest value beyond 50, which the 200
    // set for a missing level also triggers.
    if (q < -60 || std::fabs(crestVal) > 50) {
      v_.lowInput1 = T(604);
      v_.lowInputVisible = true;
      v_.crestVisible = false;
      v_.linesVisible[3] = false;
      PostStatus(9);
      ++iLowLevelBlink;
      SetLampsWhite();
      // One red lamp walks along the row. After lamp 5 one tick shows none and the counter returns
      // to -1, so the next tick lights lamp 0.
      if (iLowLevelBlink >= 0 && iLowLevelBlink <= 5)
        v_.lamps[iLowLevelBlink] = kKalLampRed;
      else
        iLowLevelBlink = -1;
      // One weak tick takes the Next button away and restarts the count.
      SetRechts(kKalBtnHidden);
      iCounterShowWeiter = -1;
      maxDb = -100;
      v_.kalOn = T(1034);
    } else {
      v_.lowInputVisible = false;
      v_.crestVisible = true;
      v_.linesVisible[3] = true;
      // Reported on the first good tick after a start or a weak one.
      if (iCounterShowWeiter < 0) PostStatus(1);
      ++iCounterShowWeiter;
      iLowLevelBlink = -1;
      SetLampsWhite();
      const double h = highestLimit_;
      // The lamp shows where the level at full scale lies against the highest limit. With h = 120,
      // 99 lights lamp 0, 110 lamp 1, 118 lamp 2, 122 lamp 3, 130 lamp 4 and 140 lamp 5. The
      // colour does not hold up the count for the Next button.
      if (m < h - 20)
        v_.lamps[0] = kKalLampRed;
      else if (m < h - 5)
        v_.lamps[1] = kKalLampRed;
      else if (m < h)
        v_.lamps[2] = kKalLampRed;
      else if (m < h + 5)
        v_.lamps[3] = kKalLampYellow;
      else if (m < h + 15)
        v_.lamps[4] = kKalLampGreen;
      else
        v_.lamps[5] = kKalLampGreen;
      maxDb = m;
      v_.kalOn = QString::number(Trunc(m)) + QStringLiteral("dB");
    }
  } else {
    // The level against the calibration in force: nominal level minus the slow RMS level is what
    // the calibration value would be now.
    const double d = r > -200 ? std::fabs((refVal - r) - Last_Result) : 1000.0;
    // With a reference of 94 and an RMS level of -26 dB the value now would be 120; against 118.5
    // in force that is 1.5 dB and passes. A missing level is entered as 1000 and fails.
    const bool levelOk = d < 10;
    // A pure sine has a crest factor of about 3 dB, which is the middle of this range.
    const bool crestOk = crestVal >= 2 && crestVal <= 4;
    SetLampsWhite();
    v_.lamps[0] = levelOk ? kKalLampGreen : kKalLampWhite;
    v_.lamps[1] = crestOk ? kKalLampGreen : kKalLampWhite;
    if (levelOk && crestOk) {
      ++iCounterShowWeiter;
      iLowLevelBlink = -1;
    } else {
      // Restarts at 0 rather than -1, so after a bad tick six good ones are enough.
      iCounterShowWeiter = 0;
      iLowLevelBlink = iLowLevelBlink == 0 ? 1 : 0;
      v_.lamps[iLowLevelBlink] = kKalLampRed;
    }
    levelStatus = levelOk ? 100 : 0;
    maxDb = m;
    if (!levelOk) {
      v_.lowInput1 = T(1115);
      v_.lowInputVisible = true;
      v_.crestVisible = false;
      v_.linesVisible[3] = false;
    } else {
      v_.lowInputVisible = false;
      v_.crestVisible = true;
      v_.linesVisible[3] = true;
    }
  }
  // Tested for equality, so status and button are set once while the count runs on.
  if (iCounterShowWeiter == 6) {
    PostStatus(8);
    SetRechts(kKalBtnNext);
  }
  Changed();
}

QString TKalibrierungLogic::CrestText() const {
  // Also covers the 200 that LevelTick sets when the level is missing.
  const QString v = crestVal > 99 ? QStringLiteral("---") : CalFixed(crestVal, 1, 2);
  return v + QLatin1Char(' ') + T(915);
}

int TKalibrierungLogic::CrestColour() const {
  // The closest band around 3 dB returns 0; for example 2.5 gives yellow and 4.5 red.
  if (crestVal >= 2.8 && crestVal <= 3.2) return 0;
  if (crestVal >= 2 && crestVal <= 4) return kKalLampYellow;
  return kKalLampRed;
}

// ---------------------------------------------------------------------------------------------
// Measuring phase

std::int32_t TKalibrierungLogic::RemainingSeconds() const {
  // A sample counts as a quarter of a second: 100 samples give 25 s, and 75 give 18.75, rounded up
  // to 19.
  return static_cast<std::int32_t>(std::ceil((maxSamples - sampleCounter) * 0.25));
}

QString TKalibrierungLogic::ProgressText() const {
  return T(1144).replace(QLatin1String("%d"), QString::number(webTimeValue));
}

void TKalibrierungLogic::StartMessphase() {
  Timer(TKalTimer::Level, false);
  v_.lowInputVisible = false;
  v_.lampsVisible.fill(false);
  v_.crestVisible = false;
  v_.dataVisible = true;
  cLatch = lLatch = 0;
  iCCounter = iACounter = 0;
  // Remembered so that MessTick can notice a change of the input volume, which would shift the
  // levels in the middle of the measurement.
  if (src_ && src_->HasInVol()) volRef_ = src_->GetInVol();
  maxSamples = Verifying() ? 75 : 100;
  v_.progressVisible = true;
  // Cleared after maxSamples is set and before RemainingSeconds, which uses both.
  sampleCounter = 0;
  webTimeValue = RemainingSeconds();
  Timer(TKalTimer::Mess, true);
  PostStatus(2);
  if (CurrentMic == 1) {
    v_.kalOn = Verifying() ? T(1099) : T(501);
    rectIndex = 7;
  } else {
    v_.kalOn = T(502);
    rectIndex = 12;
  }
  v_.kalOnVisible = true;
  v_.linesVisible.fill(false);
  SetMitte(kKalBtnHidden);
  SetRechts(kKalBtnHidden);
}

void TKalibrierungLogic::MessTick() {
  if (closed_ || !timers_[static_cast<int>(TKalTimer::Mess)] || !src_) return;
  if (src_->HasInVol() && src_->GetInVol() != volRef_) {
    Timer(TKalTimer::Mess, false);
    SetMitte(kKalBtnHidden);
    // The mode is set before ShowWarning, which hides the button but keeps the mode, so that
    // Repeat shows up when the pause ends.
    SetRechts(kKalBtnRepeat);
    ShowWarning(T(855), T(856), false);
    Changed();
    return;
  }
  const bool mic2 = CurrentMic == 2;
  const double a = src_->GetRMSSlow(mic2);
  const double b = mic2 ? src_->GetCPeakV() : src_->GetCPeak();
  const double c = src_->GetLEQCal(mic2);
  ++sampleCounter;
  webTimeValue = RemainingSeconds();
  if (postSelf_) postSelf_(268, sampleCounter);
  // The first eight samples are passed over to let the level settle. The ninth sets the band the
  // RMS level must keep to, and the sums start empty from there.
  if (sampleCounter == 9) {
    cLatch = lLatch = 0;
    iCCounter = iACounter = 0;
    lowLimit = a / kKalLimitFactor;
    highLimit = a * kKalLimitFactor;
    Changed();
    return;
  }
  if (sampleCounter >= 10) {
    // Written as a negated range so that a NaN level, which fails both comparisons, counts as
    // unstable as well.
    if (!(a >= lowLimit && a <= highLimit)) {
      Unstable();
      Changed();
      return;
    }
    if (std::isfinite(b)) {
      cLatch += b * b;
      ++iCCounter;
    }
    // Peaks are averaged from sample 10, LEQ values only from 61: samples 61 to 100 in a
    // calibration, 61 to 75 in a verification.
    if (sampleCounter >= 61 && std::isfinite(c)) {
      lLatch += c * c;
      ++iACounter;
    }
  }
  if (sampleCounter >= maxSamples) Evaluate();
  Changed();
}

void TKalibrierungLogic::Unstable() {
  Timer(TKalTimer::Mess, false);
  // Stays set until Repeat or RestartFlow clears it.
  v_.stepRed = true;
  v_.kalOn = T(940);
  // A repetition continues at the measuring step of the same microphone (in position 4 at the
  // start of the flow): offer it, as after a changed input volume.
  SetMitte(kKalBtnHidden);
  SetRechts(kKalBtnRepeat);
  ShowWarning(T(940), T(935), false);
}

void TKalibrierungLogic::Evaluate() {
  Timer(TKalTimer::Mess, false);
  if (!(cLatch > 0 && iCCounter > 0 && lLatch > 0 && iACounter > 0)) {
    // Nothing to average: a level of 0 dBFS would offer the nominal level as the calibration
    // value. No result exists; the operator repeats the measurement.
    SetMitte(kKalBtnHidden);
    SetRechts(kKalBtnRepeat);
    ShowWarning(KalNoValuesHeader(), KalNoValuesText(), false);
    return;
  }
  PostStatus(3);
  static const double kF = ComputeLeqFactor();
  // Mean of the squared peaks in dB. With a reference of 94, p = -20 and r = -23, the calibration
  // value is 117, the level at full scale 114 and the crest 3.
  const double p = 10.0 * std::log10(cLatch / iCCounter);
  const double r = kF * std::log10(std::sqrt(lLatch / iACounter));
  const double cal = refVal - r;
  const double maxL = refVal - p;
  const double crest = p - r;
  const bool mic1 = CurrentMic == 1;
  // The fields of the microphone measured.
  (mic1 ? cMessM : cMessR) = p;
  (mic1 ? messValM : messValR) = r;
  (mic1 ? calResM : calResR) = cal;
  (mic1 ? maxDBCM : maxDBCR) = maxL;
  v_.mikroInfo = T(mic1 ? 539 : 540);
  rectIndex = mic1 ? 8 : 13;
  maxDb = Trunc(maxL);
  crestVal = crest;
  bool warning = false;
  // Compared in whole dB cut downwards: a limit of 120 against 119.7 becomes 120 > 119 and warns.
  // Checked for the first microphone in position 1.
  if (Kal_Pos == 1 && mic1 && highestLimit_ > Trunc(maxL)) {
    const QString text = QString(T(560)).replace(QLatin1String("%s"), QString::number(Trunc(maxL))) + kCrLf +
                         QString(T(558)).replace(QLatin1String("%s"), QString::number(Trunc(highestLimit_))) + kCrLf +
                         kCrLf + T(528) + CalFixed(crest, 1, 3);
    ShowWarning(T(559), text, true);
    warning = true;
  }
  if (Verifying()) {
    // Cal_Time_M serves as the date when the settings hold none.
    const TDateTime calTime = settingsCalTime_ > 0 ? settingsCalTime_ : Cal_Time_M;
    // Text 557 ends in a blank before the number.
    const QString text = T(557) + CalFixed(std::fabs(calResM - Last_Result), 1, 3) + QStringLiteral(" dB ") + kCrLf +
                         QString(T(555)).replace(QLatin1String("%s"), CalDateText(calTime)) + kCrLf + T(528) +
                         CalFixed(crest, 1, 3);
    ShowWarning(T(556), text, true);
    warning = true;
  }
  ShowResultPage(warning);
}

void TKalibrierungLogic::ShowResultPage(bool hasWarning) {
  useOffsetWarning = false;
  const bool mic1 = CurrentMic == 1;
  if (Berechnungs_art == 0 && mic1) {
    // Without a log the difference is 0 and no note is made.
    calLogDif = calLog_ ? calLog_->GetDifference(kCalFilterCalibrations, calResM) : 0.0;
    if (std::fabs(calLogDif) > 0.25) {
      const TDateTime last = calLog_ ? calLog_->GetLastCalDate(kCalFilterCalibrations) : 0.0;
      // The two markers in order: the difference, then the date of that entry.
      QString t = T(1002);
      const int first = t.indexOf(QLatin1String("%s"));
      // Replaced by position, because replacing by text would put the number into both markers.
      // Once the first is gone, the same search finds the second.
      if (first >= 0) t.replace(first, 2, CalFixed(calLogDif, 3, 5));
      const int second = t.indexOf(QLatin1String("%s"));
      if (second >= 0) t.replace(second, 2, CalDateText(last));
      calLogInfo = t;
      useOffsetWarning = true;
    }
  }
  QStringList lines{T(527) + QString::number(Trunc(maxDb)) + QStringLiteral("dB."),
                    T(528) + CalFixed(crestVal, 1, 3) + QStringLiteral(" dB."), T(529)};
  // After the first of two microphones the button is Next, and step 15 makes it lead to SecondMic;
  // otherwise the result is final and Apply is offered.
  if (mic1 && DualMode == 2) {
    lines << T(530) << T(531);
    SetRechts(kKalBtnNext);
    rectIndex = 8;
  } else {
    lines << T(532) << T(533);
    rectIndex = mic1 ? 8 : 13;
    SetRechts(kKalBtnApply);
  }
  v_.resultLines = lines;
  SetMitte(kKalBtnRepeat);
  cIndex = 15;
  // With a warning its page stays up, while buttons, result lines and step are prepared all the
  // same.
  if (!hasWarning) ShowPage(TKalPage::Ende);
}

void TKalibrierungLogic::ShowWarning(const QString& header, const QString& text, bool ok) {
  Timer(TKalTimer::Mess, false);
  Timer(TKalTimer::Level, false);
  warnungHeader = header;
  warnungText = text;
  warnungOk = ok;
  ShowPage(TKalPage::Warnung);
  // Hides the buttons but leaves their modes alone; the ShowNext timer started below brings back
  // those whose mode is not hidden.
  v_.mitteVisible = v_.rechtsVisible = false;
  Timer(TKalTimer::ShowNext, true);
  PostStatus(ok ? 5 : 4);
}

void TKalibrierungLogic::ShowNextFired() {
  // An event still under way after Repeat or Close stopped the timer is dropped here.
  if (closed_ || !timers_[static_cast<int>(TKalTimer::ShowNext)]) return;
  Timer(TKalTimer::ShowNext, false);
  if (modeBMitte != kKalBtnHidden) v_.mitteVisible = true;
  if (modeBRechts != kKalBtnHidden) v_.rechtsVisible = true;
  Changed();
}

QString TKalibrierungLogic::WarningDisplayText() const {
  QString t = warnungText;
  // Joined when displayed, because ShowResultPage fills calLogInfo only after Evaluate has raised
  // the warning.
  if (!Verifying() && useOffsetWarning) t += kCrLf + kCrLf + calLogInfo;
  return t;
}

// ---------------------------------------------------------------------------------------------
// Status line, caption, data box, steps

void TKalibrierungLogic::UpdateStatusLine() {
  if (Verifying()) {
    // Times up to 1, such as 0 or -1, count as no calibration.
    statusL = Cal_Time_M > 1 ? T(1094) + QStringLiteral(": ") + CalDateTimeText(Cal_Time_M) : T(1091);
    statusR.clear();
  } else {
    statusL = Cal_Time_M > 1 ? T(503) + CalDateTimeText(Cal_Time_M) : T(504);
    statusR =
        Cal_Time_R > 1 ? T(505) + CalDateTimeText(Cal_Time_R) : (newCalMode_ == 1 ? T(506) : QStringLiteral("---"));
  }
  UpdateCaption();
}

void TKalibrierungLogic::UpdateCaption() {
  // The second microphone's caption takes precedence over those of the positions.
  if (CurrentMic == 2)
    v_.caption = T(517);
  else if (Kal_Pos == 3)
    v_.caption = T(1080);
  else if (Kal_Pos == 4)
    v_.caption = T(66);
  else
    v_.caption = T(516);
}

void TKalibrierungLogic::ClickDataLine(int line) {
  if (closed_ || v_.progressVisible || v_.page != TKalPage::VGL) return;
  if (line == 1)
    RestartFlow(true);
  else if (line == 2)
    ShowPage(TKalPage::Kalibrierung);
  Changed();
}

// Steps keep their fixed index even when others are left out, so rectIndex still matches. Position
// 1 with method 0, one microphone and nothing to choose, for example, lists 1, 2, 3, 6, 7 and 8.
std::vector<TKalStep> TKalibrierungLogic::Steps() const {
  const bool cal = Kal_Pos == 1;
  const bool mic1 = CurrentMic == 1;
  const bool ref = CurrentMic == 2 || DualMode == 2;
  const bool slm = Berechnungs_art == 1;
  const bool verify = Verifying();
  const struct {
    int index, text;
    bool shown;
  } all[] = {
      {0, 492, cal && (enableVgl || newCalMode_ == 1)},
      {1, 493, cal},
      {2, 494, cal && !slm},
      {3, 1046, mic1 && !slm},
      {4, 495, slm},
      {5, 1047, slm},
      {6, 1045, mic1},
      {7, verify ? 1087 : 496, mic1},
      {8, verify ? 1109 : 497, mic1},
      {9, 1047, ref && slm},
      {10, 1046, ref && !slm},
      {11, 1045, ref},
      {12, 498, ref},
      {13, 497, ref},
  };
  std::vector<TKalStep> out;
  for (const auto& s : all)
    if (s.shown) out.push_back({s.index, T(s.text)});
  return out;
}

// ---------------------------------------------------------------------------------------------
// Remote control

void TKalibrierungLogic::EvaluateRemote() {
  const bool cond = ip_->GetNumActive() > 0 && (cIndex == 9 || cIndex == 20) && !timers_[0] && !timers_[1];
  // Not offered again for the second microphone of a double run; the choice made for the first one
  // stays in ipChecked.
  v_.remoteVisible = cond && !(CurrentMic == 2 && DualMode == 2) && ip_->GetNumIps() > 0;
  // Sent even if remote control is not switched on, unlike other status values.
  if (cond) PostStatus(Berechnungs_art == 1 ? 6 : 0, true);
}

void TKalibrierungLogic::ClickUseIp() {
  if (closed_ || !v_.remoteVisible) return;
  ipChecked = !ipChecked;
  if (postMain_) postMain_(265, ipChecked ? 1 : 0);
  Changed();
}

void TKalibrierungLogic::PostStatus(std::int32_t value, bool always) {
  // A value held back here is not stored in lastStatus, so it can still go out later.
  if (!always && !ipChecked) return;
  // The main window keeps only the newest value: a repetition tells it nothing.
  if (value == lastStatus) return;
  lastStatus = value;
  if (web_) web_->kalStatus.store(value);
  if (postMain_) postMain_(264, value);
}

void TKalibrierungLogic::TalkToMe(int code, std::intptr_t arg) {
  if (closed_) return;
  switch (code) {
    case 261:
      if (modeBRechts == kKalBtnStart) StartLevelCheck();
      break;
    case 262: Cancel(); return;
    case 263: DoAction(modeBMitte); break;
    case 266:
      // A remote apply counts only when the operator could press the button too.
      if (v_.rechtsVisible && modeBRechts == kKalBtnApply) Apply();
      break;
    case 267: DoAction(modeBRechts); break;
    case 268:
      (void)arg;
      if (v_.progressVisible) webTimeValue = RemainingSeconds();
      break;
    default: return;
  }
  Changed();
}

double TKalibrierungLogic::GetMaxDb() const {
  if (Verifying()) {
    // In a verification the number has another meaning: 100 or 0 for the level test during the
    // check, the deviation in dB at the result.
    if (cIndex == 21) return levelStatus;
    if (cIndex == 15) return std::fabs(calResM - Last_Result);
  }
  return maxDb;
}

std::int32_t TKalibrierungLogic::GetMicId() const {
  const std::int32_t mic = CurrentMic == 1 || CurrentMic == 2 ? CurrentMic : 0;
  // A verification adds 256, so the second microphone is reported as 258 instead of 2.
  return mic + (Verifying() ? 256 : 0);
}

// ---------------------------------------------------------------------------------------------
// Timers, closing, publishing

void TKalibrierungLogic::Timer(TKalTimer t, bool on) {
  bool& s = timers_[static_cast<int>(t)];
  // The hook hears only real changes; switching on a running timer does not restart it.
  if (s == on) return;
  s = on;
  if (timerHook_) timerHook_(t, on);
}

bool TKalibrierungLogic::TimerOn(TKalTimer t) const { return timers_[static_cast<int>(t)]; }

void TKalibrierungLogic::StopAll() {
  Timer(TKalTimer::Level, false);
  Timer(TKalTimer::Mess, false);
  Timer(TKalTimer::ShowNext, false);
}

void TKalibrierungLogic::Close(int result) {
  StopAll();
  // Set before the callbacks, so calls coming back from them return early. Callers such as
  // PressRight still run Changed after this, so the object must outlive onClose_.
  closed_ = true;
  modalResult_ = result;
  if (web_) web_->Clear();
  if (onClose_) onClose_(result);
}

void TKalibrierungLogic::Changed() {
  if (inChange_ > 0) return;
  // After closing nothing more is published, or the state just cleared would be filled again;
  // onChanged_ is still called.
  if (web_ && !closed_) {
    // A new object each time, filled completely before it is handed over.
    auto s = std::make_shared<TKalWebSnapshot>();
    s->crest = GetCrest();
    s->maxDb = GetMaxDb();
    s->proz = GetProz();
    s->micId = GetMicId();
    s->infoText = GetInfoText();
    s->ipEnabled = IpEnabled();
    web_->Publish(std::move(s));
  }
  if (onChanged_) onChanged_();
}

}  // namespace vx
