#pragma once
// The main window's side of the correction-factor wizard: what the wizard's logic asks of the
// audio side (the test-signal output, the PulseAudio path's source and sink volumes), of the level
// engine (the correction sums, the slow RMS), of the main window (its command codes, the message
// dialog, the busy cursor) and of the settings measurement and the correction locations.
#include "calibration/uGetKorr.h"

namespace vx {

class TVXProMaster;
class TMainAudio;
class TMainCalibration;

class TMainKorrHost : public IKorrHost {
 public:
  // audio and calibration may be null (then no volumes and no stored locations).
  TMainKorrHost(TVXProMaster& m, TMainAudio* audio, TMainCalibration* calibration)
      : m_(m), audio_(audio), cal_(calibration) {}

  bool IsOutputRunning() override;
  bool IsWASAudio() override;
  std::int32_t GetInVol() override;
  std::int32_t GetOutVol() override;
  void StartGetKorr() override;
  void StopGetKorr(double& a, double& c, double& z) override;
  bool GetKorrVal(double& a, double& c, double& z) override;
  void GetKorrVgl(double& a, double& c, double& z) override;
  double GetRMSSlow(bool second) override;
  void PostToMain(int code, std::intptr_t arg) override;
  void SendToMain(int code, std::intptr_t arg) override;
  bool PostingEnabled() override;
  int ShowMyMessage(const QString& text, const QString& header, const QString& left, const QString& right) override;
  void SetBusyCursor(bool on) override;
  double GetCalVal() override;
  double GetVMicCalVal() override;
  QString GetKorrTextA() override;
  bool AllowKorrCalc() override;
  TKorrLocation* Locations() override;
  TDateTime Now() override;
  int NumActiveAddresses() override;
  std::shared_ptr<TKorrWebState> KorrWeb() override;

 private:
  TVXProMaster& m_;
  TMainAudio* audio_;
  TMainCalibration* cal_;
};

}  // namespace vx
