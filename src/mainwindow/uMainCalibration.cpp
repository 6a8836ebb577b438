#include "mainwindow/uMainCalibration.h"

#include "audio/uAudioPath.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "data/uDaten.h"
#include "engine/uAudioRings.h"
#include "engine/uCalcer.h"
#include "mainwindow/VXProMain.h"

namespace vx {

namespace {
enum : int {
  kTextAskTwoMics = 186,
  kTextAskHeader = 187,
  kTextAskOneMic = 188,
  kTextAccept = 939,
  kTextKeep = 403,
};
constexpr int kCmdInputMode = 8;
constexpr int kCmdCheckCal = 15;
constexpr int kCmdVuLayout = 25;
}  // namespace

TMainCalibration::TMainCalibration(TVXProMaster& master, TLevelOffsets& offsets) : m_(master), offsets_(offsets) {
  m_.SetCalibration(this);
}

TMainCalibration::~TMainCalibration() {
  if (&m_.Calibration() == this) m_.SetCalibration(nullptr);
}

TCalibration* TMainCalibration::Calibration() {
  TDaten* d = m_.EinstellDaten();
  if (!d) return nullptr;
  if (d != daten_ || !cal_) {
    daten_ = d;
    data_ = std::make_unique<TCalibrationDataOf<TDaten>>(*d);
    cal_ = std::make_unique<TCalibration>(*data_, static_cast<ICalibrationHost&>(*this), offsets_);
  }
  return cal_.get();
}

int TMainCalibration::ApplyCalibration() {
  TCalibration* c = Calibration();
  if (!c) return 0;
  TVXPreset current;
  if (TVXPresetHandler* h = m_.PresetHandler()) current = h->GetPreset(kPresetCurrent);
  return c->ApplyCalibration(current);
}

void TMainCalibration::ShowCorrectionStatus() {
  if (TCalibration* c = Calibration()) c->ShowCorrectionStatus();
}

void TMainCalibration::ClearCorrection() {
  if (TCalibration* c = Calibration()) c->ResetCorrectionData();
}

void TMainCalibration::SetMicConfiguration(int ask, bool twoMics) {
  const bool twoNow = AudioShared().channelMode.load() == kChannelModeTwo;
  bool change = ask == 0;
  if (ask != 0 && twoMics != twoNow) {
    const int answer =
        m_.View().ShowMyMessage(GetUiText(twoMics ? kTextAskTwoMics : kTextAskOneMic), GetUiText(kTextAskHeader),
                                GetUiText(kTextAccept), QString(), GetUiText(kTextKeep));
    if (answer == kMsgLeft) {
      change = true;
      if (twoMics) {
        // A calibration of one microphone does not hold for the pair.
        if (TDaten* d = m_.EinstellDaten()) {
          d->SetCalTime(0.0);
          d->SetVMicCalTime(0.0);
        }
      } else {
        ClearCorrection();
      }
    }
  }
  if (change) m_.Post(kCmdInputMode, twoMics ? kChannelModeTwo : kChannelModeOne);
  m_.Post(kCmdVuLayout, 0);
  m_.Post(kCmdCheckCal, 0);
}

void TMainCalibration::PostToMain(int code, std::intptr_t arg) { m_.Post(code, arg); }

void TMainCalibration::ShowMyMessageText(const QString& header, const QString& text, const QString& button) {
  m_.View().ShowMyMessage(text, header, QString(), QString(), button);
}

void TMainCalibration::SetStatusInfo(int slot, const QString& text) {
  if (slot == 0)
    m_.View().SetStatusText(text);
  else
    m_.Displays().SetStatusInfo(text, slot);
}

void TMainCalibration::ResetCalculation() {
  if (TCalcer* calc = m_.Calcer()) calc->ResetCalculation(GetTimeOffset());
}

void TMainCalibration::SpecialEvent(const QString& text, bool showIcon, bool showNoRun) {
  m_.Measurement().SpecialEvent(text, showIcon, showNoRun);
}

void TMainCalibration::NoteMeasurementInputLevel() {
  if (TCalibration* c = Calibration()) c->messInputLevel = c->device.KalWasVol;
}

}  // namespace vx
