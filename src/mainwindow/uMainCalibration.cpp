#include "mainwindow/uMainCalibration.h"

#include "audio/uAudioPath.h"
#include "common/uMainStrings.h"
#include "engine/uAudioRings.h"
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

TMainCalibration::TMainCalibration(TVXProMaster& logic) : logic_(logic) { logic_.SetCalibration(this); }

TMainCalibration::~TMainCalibration() {
  if (&logic_.Calibration() == this) logic_.SetCalibration(nullptr);
}

void TMainCalibration::SetMicConfiguration(int ask, bool twoMics) {
  const bool twoNow = AudioShared().channelMode.load() == kChannelModeTwo;
  bool change = ask == 0;
  if (ask != 0 && twoMics != twoNow) {
    const int answer =
        logic_.View().ShowMyMessage(GetUiText(twoMics ? kTextAskTwoMics : kTextAskOneMic), GetUiText(kTextAskHeader),
                                    GetUiText(kTextAccept), QString(), GetUiText(kTextKeep));
    if (answer == kMsgLeft) {
      change = true;
      if (twoMics) {
        // A calibration of one microphone does not hold for the pair.
        if (TDaten* d = logic_.EinstellDaten()) {
          d->SetCalTime(0.0);
          d->SetVMicCalTime(0.0);
        }
      } else {
        ClearCorrection();
      }
    }
  }
  if (change) logic_.Post(kCmdInputMode, twoMics ? kChannelModeTwo : kChannelModeOne);
  logic_.Post(kCmdVuLayout, 0);
  logic_.Post(kCmdCheckCal, 0);
}

}  // namespace vx
