#include "mainwindow/uMainKorrWizard.h"

#include "audio/uAudioControl.h"
#include "common/uVXTools.h"
#include "data/uDaten.h"
#include "engine/uCalcLimits.h"
#include "engine/uCalcer.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainAudio.h"
#include "mainwindow/uMainCalibration.h"
#include "platform/uCommandBus.h"

namespace vx {

// The test signal can play only while its output runs, whatever output device the input uses.
bool TMainKorrHost::IsOutputRunning() { return vx::IsOutputRunning(); }

bool TMainKorrHost::IsWASAudio() { return audio_ && audio_->Control().IsWASAudio(); }

std::int32_t TMainKorrHost::GetInVol() {
  IAudioPath* p = IsWASAudio() ? audio_->Control().CurrentPath() : nullptr;
  return p ? p->GetInVol() : kVolumeNotAvailable;
}

std::int32_t TMainKorrHost::GetOutVol() {
  IAudioPath* p = IsWASAudio() ? audio_->Control().CurrentPath() : nullptr;
  return p ? p->GetOutVol() : kVolumeNotAvailable;
}

void TMainKorrHost::StartGetKorr() {
  if (TCalcer* c = m_.Calcer()) c->Core().Limits().StartGetKorr();
}

void TMainKorrHost::StopGetKorr(double& a, double& c, double& z) {
  a = c = z = 0.0;
  if (TCalcer* calc = m_.Calcer()) calc->Core().Limits().StopGetKorr(a, c, z);
}

bool TMainKorrHost::GetKorrVal(double& a, double& c, double& z) {
  a = c = z = 0.0;
  TCalcer* calc = m_.Calcer();
  return calc && calc->Core().Limits().GetKorrVal(a, c, z);
}

void TMainKorrHost::GetKorrVgl(double& a, double& c, double& z) {
  a = c = z = 0.0;
  if (TCalcer* calc = m_.Calcer()) calc->Core().Limits().GetKorrVgl(a, c, z);
}

double TMainKorrHost::GetRMSSlow(bool second) { return m_.EngineParams().GetRMSSlow(second); }

void TMainKorrHost::PostToMain(int code, std::intptr_t arg) { m_.Post(code, arg); }

// On the main thread a sent command is the dispatcher's direct call.
void TMainKorrHost::SendToMain(int code, std::intptr_t arg) { m_.WndProc(WM_VX_COMMAND, code, arg); }

bool TMainKorrHost::PostingEnabled() { return m_.PostingFlag().load(); }

int TMainKorrHost::ShowMyMessage(const QString& text, const QString& header, const QString& left,
                                 const QString& right) {
  return m_.View().ShowMyMessage(text, header, left, QString(), right);
}

void TMainKorrHost::SetBusyCursor(bool on) { m_.View().SetHourglass(on); }

double TMainKorrHost::GetCalVal() {
  TDaten* d = m_.EinstellDaten();
  return d ? d->GetCalVal() : 0.0;
}

double TMainKorrHost::GetVMicCalVal() {
  TDaten* d = m_.EinstellDaten();
  return d ? d->GetVMicCalVal() : 0.0;
}

QString TMainKorrHost::GetKorrTextA() {
  TDaten* d = m_.EinstellDaten();
  return d ? d->GetKorrText(1) : QString();
}

bool TMainKorrHost::AllowKorrCalc() { return m_.settings.AllowKorrCalc; }

TKorrLocation* TMainKorrHost::Locations() { return cal_ ? cal_->KorrLocationsObject() : nullptr; }

TDateTime TMainKorrHost::Now() { return vx::Now(); }

// The main window's address list: the addresses enabled for the web server.
int TMainKorrHost::NumActiveAddresses() { return m_.Network().GetNumActive(); }

std::shared_ptr<TKorrWebState> TMainKorrHost::KorrWeb() { return m_.korrWeb; }

}  // namespace vx
