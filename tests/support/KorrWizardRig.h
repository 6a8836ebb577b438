#pragma once
// The correction wizard over the running main window's logic with real sound: the audio settings a
// test writes, the test-signal output started, the two microphones' calibrations, and the steps an
// operator clicks through. Posted codes reach the dispatcher from the event loop, as the window's
// command target delivers them.
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include "calibration/uGetKorr.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainAudio.h"
#include "mainwindow/uMainCalibration.h"
#include "mainwindow/uMainKorrWizard.h"
#include "platform/uCommandBus.h"
#include "platform/uRegistry.h"
#include "support/AudioServers.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

namespace vx::test {

// The message dialog answers with its confirming button.
class KorrView : public IMainView {
 public:
  int ShowMyMessage(const QString&, const QString&, const QString&, const QString&, const QString&) override {
    return kMsgRight;
  }
};

inline bool PumpUntil(const std::function<bool()>& f, int ms) {
  for (int t = 0; t < ms; t += 20) {
    if (f()) return true;
    vxtest::PumpEvents(20);
  }
  return f();
}

// The running program with the audio settings the test writes, its test-signal output, the
// microphones' calibrations, and the wizard over the main window's host.
struct KorrRig {
  test::TempRegistry reg;
  QTemporaryDir dir;
  KorrView view;
  std::unique_ptr<TVXProMaster> m;
  std::unique_ptr<TMainAudio> audio;
  std::unique_ptr<TMainCalibration> cal;
  std::unique_ptr<TMainKorrHost> host;
  std::unique_ptr<TaKorr> k;
  double calM, calR;
  KorrRig(const std::function<void(TRegistry&)>& audioSettings, TMainAudioPaths paths, double calM_, double calR_)
      : calM(calM_), calR(calR_) {
    {
      TRegistry r;
      EXPECT_TRUE(r.OpenKey(QStringLiteral("Software\\Ravo Soft\\Vexlo2026"), true));
      audioSettings(r);
    }
    m = std::make_unique<TVXProMaster>();
    m->SetFolderSources(test::TempFolderSources(dir));
    m->SetPowerSource([] { return TPowerStatus{}; });
    m->SetView(&view);
    // Posted codes reach the dispatcher from the event loop, as the window's command target
    // delivers them.
    m->SetPoster([this](int code, std::intptr_t arg) {
      QTimer::singleShot(0, [this, code, arg] { m->WndProc(WM_VX_COMMAND, code, arg); });
    });
    audio = std::make_unique<TMainAudio>(*m, paths);
    cal = std::make_unique<TMainCalibration>(*m);
    m->FormCreate();
    m->Audio().StartPinkNoise();
    host = std::make_unique<TMainKorrHost>(*m, audio.get(), cal.get());
    // While the wizard runs the main window takes its test-signal codes.
    m->settings.korrOn = true;
  }
  ~KorrRig() {
    k.reset();
    m->FormDestroy();
    cal.reset();
    audio.reset();
  }
  void NewWizard(int mode, bool dual) {
    // The calibrations of the two microphones, once the start-up's posted codes (the microphone
    // configuration among them) have run.
    vxtest::PumpEvents(3000);
    m->EinstellDaten()->SetCalVal(calM);
    m->EinstellDaten()->SetVMicCal(calR);
    ASSERT_DOUBLE_EQ(host->GetVMicCalVal() - host->GetCalVal(), calR - calM);
    k = std::make_unique<TaKorr>(*host, QtKorrTimers());
    k->SetMode(dual, -60, false);
    k->SetCorrMode(mode);
    ASSERT_TRUE(k->Open());
  }
  void Describe(const QString& t) {
    k->MemoChanged(t);
    k->RightClick();
  }
  // Method 3 from the method page through the descriptions to the level setting before the dual
  // measurement (state 19), with the internal test signal.
  void ToDualLevelSetting() {
    k->RightClick();  // two-microphone information
    k->RightClick();  // configuration (15 s)
    k->RightClick();
    Describe(QStringLiteral("Barrier, left of the stage"));
    Describe(QStringLiteral("Mixing desk, centre"));
    ASSERT_EQ(k->cIndex, 20);
    ASSERT_TRUE(k->checkUsePink);
    k->RightClick();
    ASSERT_EQ(k->cIndex, 19);
  }
  // From a level-setting state: the level ramps to target, then Next starts the measurement.
  void SetLevelAndMeasure(int target, int measuringState) {
    k->LevelButton(target);
    ASSERT_TRUE(PumpUntil([&] { return k->seOutVol == target && !k->LevelTimer().Active(); }, 10000));
    vxtest::PumpEvents(1500);  // the slow RMS settles on the new level
    k->RightClick();
    ASSERT_EQ(k->cIndex, measuringState);
  }
  bool WaitEnd(int measuringState, int ms = 40000) {
    const bool ended = PumpUntil([&] { return k->cIndex != measuringState; }, ms);
    EXPECT_DOUBLE_EQ(host->GetVMicCalVal() - host->GetCalVal(), calR - calM);
    return ended;
  }
};

}  // namespace vx::test
