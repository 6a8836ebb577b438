// The main window's round trip of the basic-settings dialog.
#include "audio/uAudioPath.h"
#include "engine/uAudioRings.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainTestSignal.h"

namespace vx {

namespace {
// Shows the event and limit box again however the round trip ends.
class TEventBoxHidden {
 public:
  explicit TEventBoxHidden(IDisplays& d) : d_(d) { d_.SetEventLimitsBoxShown(false); }
  ~TEventBoxHidden() { d_.SetEventLimitsBoxShown(true); }
  TEventBoxHidden(const TEventBoxHidden&) = delete;
  TEventBoxHidden& operator=(const TEventBoxHidden&) = delete;

 private:
  IDisplays& d_;
};
}  // namespace

void TVXProMaster::ShowBasicSettings(bool atStartup) {
  if (TMainTestSignal* t = audio_->TestSignal()) t->EndFindPeak();
  TBasicSettings v;
  v.vuAssign = settings.VUAssign;
  // The microphones in use; an unexpected channel mode counts as one microphone, and the switch
  // is then made without asking.
  bool ask = settings.grundEin;
  const std::int32_t mode = AudioShared().channelMode.load();
  v.mikroAnzahl = mode == kChannelModeTwo ? 2 : 1;
  if (mode != kChannelModeOne && mode != kChannelModeTwo) ask = false;
  {
    const TEventBoxHidden hidden(*displays_);
    v.usePw = settings.allowPW;
    v.forcePw = settings.forcePW;
    v.precision = settings.myPrecision;
    v.eKal = settings.kalErinnern;
    v.eOff = settings.offErinnern;
    v.intervallO = settings.offIntervall;
    v.intervallK = settings.kalIntervall;
    v.sKal = settings.kalOnStart;
    v.sOff = settings.offOnStart;
    if (view_->ExecBasicSettings(v, atStartup)) {
      if (v.vuAssign != settings.VUAssign) {
        settings.VUAssign = v.vuAssign;
        audio_->RefreshVuMeter();
      }
      calibration_->SetMicConfiguration(ask ? 1 : 0, v.mikroAnzahl == 2);
      settings.forcePW = v.forcePw;
      settings.allowPW = v.usePw;
      settings.kalErinnern = v.eKal;
      settings.offErinnern = v.eOff;
      settings.offIntervall = v.intervallO;
      settings.kalIntervall = v.intervallK;
      settings.kalOnStart = v.sKal;
      settings.offOnStart = v.sOff;
      settings.myPrecision = v.precision;
      settings.grundEin = true;
      // Stored at once, as the shut-down stores them: a power cut keeps what was applied
      // (a forced password above all).
      if (settingsLoaded_) SaveSettings(view_->GetWindowPlacement());
    }
  }
  displays_->DrawVuScale(0);
}

}  // namespace vx
