#include "mainwindow/uMainCalibration.h"

#include "common/uVXTools.h"
#include "data/uDaten.h"
#include "engine/uCalcer.h"
#include "mainwindow/VXProMain.h"

namespace vx {

TMainCalibration::TMainCalibration(TVXProMaster& master, TLevelOffsets& offsets) : m_(master), offsets_(offsets) {}

TMainCalibration::~TMainCalibration() = default;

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

void TMainCalibration::PostToMain(int code, std::intptr_t arg) { m_.Post(code, arg); }

void TMainCalibration::ShowMyMessageText(const QString& header, const QString& text, const QString& button) {
  m_.View().ShowMyMessage(text, header, QString(), QString(), button);
}

void TMainCalibration::SetStatusInfo(int slot, const QString& text) {
  if (slot == 0) m_.View().SetStatusText(text);
}

void TMainCalibration::ResetCalculation() {
  TWorkerThreads* w = m_.WorkerThreads();
  if (auto* calc = w ? dynamic_cast<TCalcer*>(w->CalcThread()) : nullptr) calc->ResetCalculation(GetTimeOffset());
}

void TMainCalibration::SpecialEvent(const QString& text, bool showIcon, bool showNoRun) {
  m_.Measurement().SpecialEvent(text, showIcon, showNoRun);
}

}  // namespace vx
