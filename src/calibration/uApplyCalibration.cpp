#include "calibration/uApplyCalibration.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <exception>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "common/uVXTools.h"
#include "platform/uRegistry.h"
#include "platform/uRound.h"

namespace vx {

namespace {

constexpr double kCalMin = 40.0, kCalMax = 200.0, kCalDefault = 120.0;
constexpr double kOffMaxAbs = 30.0;
constexpr int kMaxCalAgeDays = 360;
const QString kCrLf = QStringLiteral("\r\n");

bool ValidCalValue(double v) { return std::isfinite(v) && v >= kCalMin && v <= kCalMax; }
bool ValidOffValue(double v) { return std::isfinite(v) && std::fabs(v) <= kOffMaxAbs; }

// A local date and time as the user reads it.
QString DateTimeText(TDateTime t) {
  const QDateTime dt = QDateTime::fromMSecsSinceEpoch(DateTimeToUnixMs(t), Qt::UTC);
  return DateLocale().toString(dt, QLocale::ShortFormat);
}

// A factor in dB with one decimal and the locale's separators.
QString FactorText(double v) { return QLocale().toString(v, 'f', 1); }

}  // namespace

// ---------------------------------------------------------------------------------------------

double TLevelOffsets::GetKorr(int index) const {
  if (index < 0 || index > 2) return -1.0;
  return k_[static_cast<std::size_t>(index)].load(std::memory_order_acquire);
}

void TLevelOffsets::SetKorr(int index, double value) {
  CheckIndex(index, 3);
  k_[static_cast<std::size_t>(index)].store(value, std::memory_order_release);
}

void TLevelOffsets::SetAll(double leq, double leqK, double peak) {
  SetKorr(0, leq);
  SetKorr(1, leqK);
  SetKorr(2, peak);
}

double TLevelOffsets::GetCRef() const {
  const double v = GetKorr(2);
  return v > 0.0 ? v : 0.0;
}

TLevelOffsets& LevelOffsets() {
  static TLevelOffsets table;
  return table;
}

int DaysBetween(TDateTime a, TDateTime b) {
  // Whole days of the span, with half a millisecond of tolerance against rounding of the times.
  const double span = std::fabs(a - b) + 0.5 * kOneMillisecond;
  if (span >= 2147483647.0) return 2147483647;
  return static_cast<int>(Trunc(span));
}

int CorrectionIdOfFilter(int filter) { return filter == 1 || filter == 2 ? filter : 4; }

std::array<int, 3> PresetFilters(const TVXPreset& preset) {
  std::array<int, 3> f{};
  for (std::size_t i = 0; i < 3; ++i) f[i] = preset.messungen[i].Filter;
  return f;
}

std::array<TCalMeasurement, 3> PresetMeasurements(const TVXPreset& preset) {
  std::array<TCalMeasurement, 3> m{};
  for (std::size_t i = 0; i < 3; ++i) m[i] = {preset.messungen[i].Filter, preset.messungen[i].Status};
  return m;
}

double ReadCalibrationRefVal() {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(kRegistryKey)) return kDefaultRefVal;
  return reg.ReadFloat(QStringLiteral("RefVal"), kDefaultRefVal);
}

// ---------------------------------------------------------------------------------------------

int TCalibration::ApplyCalibration(const std::array<int, 3>& filters) {
  int flags = 0;

  // Calibration value.
  bool calValid = true;
  if (!ValidCalValue(data_.GetCalVal())) {
    data_.SetCalVal(kCalDefault);
    data_.SetCalTime(0);
    calValid = false;
  }
  if (calValid) flags |= kCalibrationValid;

  // Verification deviations before and after a measurement.
  if (!ValidOffValue(data_.GetOffValVor())) {
    data_.SetOffValVor(0);
    data_.SetOffTimeVor(0);
  }
  if (!ValidOffValue(data_.GetOffValNach())) {
    data_.SetOffValNach(0);
    data_.SetOffTimeNach(0);
  }

  // Correction factors of A, C and Z.
  const bool korrValid =
      IsValidCorrection(data_.GetKorr(1)) && IsValidCorrection(data_.GetKorr(2)) && IsValidCorrection(data_.GetKorr(4));
  if (korrValid) {
    flags |= kCorrectionValid;
  } else {
    ResetCorrectionData();
  }

  // Effective offsets: the correction of each measurement's weighting plus the calibration value.
  // A weighting without a correction of its own counts as unweighted, so that an odd weighting
  // in a definition cannot pull in the accessor's "no value" answer as a correction.
  const double cal = data_.GetCalVal();
  for (int i = 0; i < 3; ++i)
    offsets_.SetKorr(i, data_.GetKorr(CorrectionIdOfFilter(filters[static_cast<std::size_t>(i)])) + cal);
  offsets_.SetRmsOffset(useRefForLLF && channelMode == kChannelTwoMics ? data_.GetVMicCalVal() : cal);

  host_.PostToMain(kCmdCheckCalibration, 0);

  if (!calValid || !korrValid) {
    QString text;
    if (!calValid) text += GetUiText(105) + kCrLf + GetUiText(106) + kCrLf + kCrLf;
    if (!korrValid) text += GetUiText(107) + kCrLf + GetUiText(108);
    host_.ShowMyMessageText(GetUiText(101), text, GetUiText(1126));
  }

  ShowCorrectionStatus();
  host_.ResetCalculation();
  return flags;
}

void TCalibration::ResetCorrectionData() {
  for (int id : {1, 2, 4, 8}) data_.SetKorrTime(id, 0);
  for (int id : {1, 2, 4}) data_.SetKorrVal(id, 0);
  const QString location = GetUiText(725);
  for (int id : {1, 2, 4}) data_.SetKorrText(id, location);
  data_.SetKorrArt(-1);
  host_.ClearCorrectionLocations();
  ShowCorrectionStatus();
}

void TCalibration::ClearCorrection() {
  for (int id : {1, 2, 4}) data_.SetKorrVal(id, 0);
  for (int id : {1, 2, 4, 8}) data_.SetKorrText(id, QString());
  ResetCorrectionData();
  host_.PostToMain(kCmdCheckCalibration, 0);
}

QString TCalibration::CorrectionStatusText() {
  return GetUiText(116) + FactorText(data_.GetKorr(1)) + QStringLiteral("dB, ") + GetUiText(115) +
         FactorText(data_.GetKorr(2)) + QStringLiteral("dB");
}

void TCalibration::ShowCorrectionStatus() { host_.SetStatusInfo(1, CorrectionStatusText()); }

// ---------------------------------------------------------------------------------------------

bool TCalibration::CheckInputVolume(int ioMode, bool hasCoreAudio, std::int32_t currentVolume, bool measuring) {
  if (ioMode != kIoCoreAudio || !hasCoreAudio) return true;
  const double reference = measuring ? messInputLevel : static_cast<double>(device.KalWasVol);
  // An unknown volume (the capture stream not ready, the input stopping) says nothing about a
  // change: only a known volume that differs from a known remembered one does.
  if (currentVolume == kUnknownVolume || reference == static_cast<double>(kUnknownVolume)) return true;
  if (static_cast<double>(currentVolume) == reference) return true;
  InvalidateCalibration(measuring);
  return false;
}

void TCalibration::InputVolumeChanged(int kind, bool measuring) {
  if (kind != 3) InvalidateCalibration(measuring);
}

void TCalibration::InvalidateCalibration(bool measuring) {
  if (!(data_.GetCalTime() > 0 || data_.GetVMicCalDate() > 0)) return;
  StatusID = 2;
  host_.SpecialEvent(GetUiText(857), true, true);
  // A running measurement keeps its calibration; the event documents the change.
  if (measuring) return;
  host_.CorrectionLocationsInVolInvalid();
  host_.PostToCorrectionWizard(259, 1);
  data_.ClearCal();
  host_.ShowMyMessageText(GetUiText(855), GetUiText(857) + kCrLf + kCrLf + GetUiText(858), GetUiText(1126));
}

// ---------------------------------------------------------------------------------------------

TCalActions TCalibration::CheckCalibrationState(const TCalInputState& input,
                                                const std::array<TCalMeasurement, 3>& measurements, TDateTime now) {
  TCalActions a;
  try {
    Evaluate(input, measurements, now, a);
  } catch (const std::exception& e) {
    return CheckFailed(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    return CheckFailed(QString());
  }
  checkFailureRecorded_ = false;
  return a;
}

TCalActions TCalibration::CheckFailed(const QString& what) {
  // The stored calibration and corrections stay as they are (the next check may well succeed):
  // the state says the device is unknown, nothing starts by the regulation, and the failure is
  // recorded once for as long as it lasts.
  StatusID = 4;
  StatusHint = CheckFailedText();
  TCalActions a;
  a.freeStartEnabled = true;
  a.freeStartHint = a.messungStartenHint = a.pegelHint = StatusHint;
  if (!checkFailureRecorded_) {
    checkFailureRecorded_ = true;
    host_.SpecialEvent(what.isEmpty() ? StatusHint : StatusHint + QStringLiteral(": ") + what, true, true);
  }
  return a;
}

QString TCalibration::CheckFailedText() {
  return GetUiLanguage() == kLangGerman ? QStringLiteral("Kalibrierzustand nicht prüfbar")
                                        : QStringLiteral("Calibration state could not be checked");
}

void TCalibration::Evaluate(const TCalInputState& in, const std::array<TCalMeasurement, 3>& measurements, TDateTime now,
                            TCalActions& a) {
  auto recalibrate = [this](int reasons) {
    StatusID = 2;
    StatusHint = GetUiText(192);
    noCalReason = reasons;
  };

  // Start from "valid"; with two microphones on ASIO the reference input must be a separate one.
  StatusHint.clear();
  StatusID = 1;
  if (channelMode == kChannelTwoMics && in.ioMode == kIoAsio &&
      (in.asioInputIdV < 0 || in.asioInputIdV == in.asioInputId))
    StatusID = 5;

  // Calibrating and the loudest-position search need a running input.
  a.pegelEnabled = in.inputRunning;
  a.lsMicEnabled = a.pegelEnabled;
  a.lsRefEnabled = StatusID == 1;

  // Age of the calibration, or no input at all.
  if (in.inputRunning) {
    if (!data_.IsValidCal()) recalibrate(kNoCalTooOld);
    if (StatusID == 5)
      a.pegelHint = GetUiText(190);
    else if (StatusID == 2)
      a.pegelHint = GetUiText(191);
  } else {
    a.getKorrEnabled = false;
    StatusHint = GetUiText(6);
    StatusID = 4;
  }

  // Does the calibration belong to the input in use?
  if (StatusID == 1 || StatusID == 5) {
    if (channelMode == kChannelTwoMics && StatusID == 1 && DaysBetween(data_.GetVMicCalDate(), now) > kMaxCalAgeDays)
      StatusID = 5;
    int reasons = 0;
    if (in.ioMode != device.KalIOMode) {
      reasons = kNoCalPathChanged;
    } else if (in.ioMode == kIoWave) {
      if (in.waveDeviceId != device.KalIOID) reasons |= kNoCalDevice;
      if (in.waveChannelFlag != device.KalC1) reasons |= kNoCalChannel;
    } else if (in.ioMode == kIoAsio) {
      if (in.asioInputLabel.compare(device.KalASIOIn, Qt::CaseInsensitive) != 0) reasons |= kNoCalChannel;
      if (in.asioGuid != device.KalASIOGUID) reasons |= kNoCalDevice;
    } else if (in.ioMode == kIoCoreAudio && in.hasCoreAudio) {
      if (in.wasChannelFlag != device.KalC1) reasons |= kNoCalChannel;
      if (in.wasDeviceId.compare(device.KalWasIn, Qt::CaseInsensitive) != 0) reasons |= kNoCalDevice;
      if (in.wasVolume != device.KalWasVol) reasons |= kNoCalVolume;
    } else {
      StatusID = 4;
    }
    if (reasons > 0) recalibrate(reasons);
  }

  // Hints.
  if (StatusID == 4) {
    a.getKorrEnabled = false;
    if (in.inputRunning)
      a.getKorrHint = GetUiText(in.secondInputRunning ? 196 : 197);
    else
      a.getKorrHint.clear();
  } else {
    if (channelMode == kChannelOneMic)
      a.pegelHint = GetUiText(194) + DateTimeText(data_.GetCalTime());
    else if (channelMode == kChannelTwoMics)
      a.pegelHint = GetUiText(193) + DateTimeText(data_.GetCalTime());
    else
      a.pegelHint = QStringLiteral("Invalid Mic configuration, Id: ") + QString::number(channelMode);
    StatusHint = GetUiText(195);
  }

  // Correction data of every shown or monitored measurement's weighting.
  a.getKorrEnabled = StatusID == 1 || StatusID == 2 || StatusID == 5;
  if (a.getKorrEnabled) {
    bool missing = false;
    for (const TCalMeasurement& m : measurements)
      if ((m.Status == 1 || m.Status == 2) && data_.GetKorrTime(CorrectionIdOfFilter(m.Filter)) < 0) missing = true;
    if (missing) {
      StatusID = StatusID == 1 ? 3 : 6;
      StatusHint = GetUiText(195);
    } else {
      StatusHint.clear();
    }
  }

  // Start actions.
  a.freeStartEnabled = true;
  a.freeStartHint = StatusHint;
  a.messungStartenEnabled = StartAllowed();
  a.messungStartenHint = StatusHint;

  // Ticks and the verification item.
  a.lsMicChecked = isFindPeak && (!useRefForLLF || channelMode == kChannelOneMic);
  a.lsRefChecked = isFindPeak && useRefForLLF && channelMode == kChannelTwoMics;
  a.verifyVisible = StatusID != 2 && StatusID != 4;
}

}  // namespace vx
