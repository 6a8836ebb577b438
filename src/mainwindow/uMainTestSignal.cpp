#include "mainwindow/uMainTestSignal.h"

#include "audio/uAudioPath.h"
#include "common/uVXTools.h"
#include "engine/uAudioRings.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uEngineParams.h"

namespace vx {

namespace {
constexpr int kCmdCheckCal = 15;
constexpr int kCmdTestSignal = 18;
constexpr int kCmdLevel = 19;
constexpr int kCmdValuesChanged = 45;
}  // namespace

void TMainTestSignal::SetFindPeakMode(bool on) {
  findPeak_ = on;
  m_.Audio().SetFindPeak(on, useRef_);
  m_.Calibration().SetFindPeakMode(on);
  m_.View().Repaint(TMainBox::pbPeakDisplay);
}

void TMainTestSignal::FindPeakClick(bool useRef) {
  // The search toggles, unless it runs with the other microphone: then it switches microphone.
  if (!findPeak_ || useRef_ == useRef) findPeak_ = !findPeak_;
  useRef_ = useRef;
  if (findPeak_) {
    m_.EngineParams().ResetFindPeakMax(true);
    AudioShared().outputOn.store(false);
    m_.Audio().SetFindPeak(true, useRef_);
    m_.Calibration().ApplyCalibration();
    m_.EngineParams().ResetFindPeakMax(true);
    m_.statusMessung = kStatusFindPeakSilent;
    SetFindPeakMode(true);
    m_.Audio().StartPinkNoise();
  } else {
    if (stopRepeat) stopRepeat();
    m_.Audio().StopAudioOut();
    // Muted at once: the posted code 18 arrives after the run status has left the search, when
    // its gate no longer lets it through.
    m_.Audio().SetOutputOn(false);
    m_.Post(kCmdTestSignal, 0);
    if (m_.GetMessungLaeuft())
      m_.statusMessung = kStatusMeasuring;
    else
      m_.SetIdleStatus();
    SetFindPeakMode(false);
  }
  m_.Post(kCmdCheckCal, 0);
  m_.Post(kCmdValuesChanged, 8);
}

void TMainTestSignal::EndFindPeak() {
  if (!findPeak_) return;
  if (stopRepeat) stopRepeat();
  m_.Post(kCmdValuesChanged, 0);
  m_.Post(kCmdTestSignal, 0);
  // The output and the run status end with the search: the peak display shows its values again.
  m_.Audio().StopAudioOut();
  m_.Audio().SetOutputOn(false);
  if (m_.statusMessung == kStatusFindPeakSilent || m_.statusMessung == kStatusFindPeakAudible) {
    if (m_.GetMessungLaeuft())
      m_.statusMessung = kStatusMeasuring;
    else
      m_.SetIdleStatus();
  }
  SetFindPeakMode(false);
  // The right status slot names the recording, or "---" without one.
  const TDaten* mess = m_.MessDaten();
  const QString name = mess ? mess->GetSaveName() : QString();
  m_.Displays().SetStatusInfo(2, name.isEmpty() ? QStringLiteral("---") : name);
}

void TMainTestSignal::PinkNoiseMouse(const TPinkNoiseRects& r, int switchAnswer, int x, int y, bool isDown) {
  const TPinkNoiseMouseResult a = PinkNoiseMouseAction(r, switchAnswer, x, y, isDown, AudioShared().outputOn.load(),
                                                       IsOutputRunning(), m_.Audio().OutLevelDB());
  if (a.switchTo >= 0) {
    m_.Post(kCmdTestSignal, a.switchTo);
    m_.Post(kCmdValuesChanged, 7);
  }
  if (a.timerTag != 0) {
    tag_ = a.timerTag;
    if (startRepeat) startRepeat(kFirstRepeatMs);
  }
  if (a.level != TPinkNoiseMouseResult().level) m_.Post(kCmdLevel, a.level);
}

void TMainTestSignal::MouseUp() {
  if (stopRepeat) stopRepeat();
}

bool TMainTestSignal::SetHover(int tag) {
  if (tag == tag_) return false;
  tag_ = tag;
  return true;
}

void TMainTestSignal::TPNLevelTimer() {
  if (startRepeat) startRepeat(kRepeatMs);
  const int current = m_.Audio().OutLevelDB();
  const int level = PinkNoiseLevelStep(tag_, current);
  if (level == current || (tag_ != 1 && tag_ != 2)) {
    if (stopRepeat) stopRepeat();
    return;
  }
  m_.Post(kCmdLevel, level);
}

void TMainTestSignal::N60dB2Click(int tag) {
  if (tag >= -80 && tag <= 0 && tag != m_.Audio().OutLevelDB()) m_.Post(kCmdLevel, tag);
}

}  // namespace vx
