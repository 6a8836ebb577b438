#pragma once
// TMainAudio: the audio input of the main window's logic. It implements the logic's IAudio over
// one TAudioControl with the program's three input paths (ALSA as input mode 0, JACK as 1,
// PulseAudio as 2), is the control's and the paths' IAudioHost (posts, messages, the settings
// measurement's sound card text, the resets of the engine threads), and the level meter's IVuHost.
// It reads and writes the audio settings where the logic reads and writes its settings, and puts
// the program's level meter into the logic's worker threads.
//
// Create it after the logic and before the logic's FormCreate; it must outlive the logic's
// FormDestroy (the level meter and the paths call back into it until then).
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "audio/uAudioControl.h"
#include "audio/uAudioPath.h"
#include "engine/uVUThread.h"
#include "mainwindow/uMainServices.h"
#include "mainwindow/uMainTestSignal.h"
#include "mainwindow/uSoundWatch.h"

namespace vx {

class TVXProMaster;
class TWasPath;
class TAsioPath;
class TAlsaWavePath;

// Which input paths TMainAudio creates (tests leave out those they do not talk to).
struct TMainAudioPaths {
  bool alsa = true;
  bool jack = true;
  bool pulse = true;
};

// The current levels as the logic's cache and the level meter hold them, in dB (full scale
// 0 dB plus the level offsets); a missing value reads kNoLevel.
struct TMainLevels {
  static constexpr double kNoLevel = -999.0;
  double leqK = kNoLevel;    // short-term Leq of the measurement definition in force
  double leq = kNoLevel;     // Leq of the current period (the unelapsed part counted as silence)
  double peak = kNoLevel;    // highest peak-window RMS since the previous cache refresh
  double vuRms = kNoLevel;   // level meter: 125-ms RMS of channel 1
  double vuPeak = kNoLevel;  // level meter: held peak of channel 1
};

class TMainAudio : public IAudio, public IAudioHost, public IVuHost {
 public:
  // Registers itself with the logic: SetAudio, the level meter of the worker threads and the
  // reference-input query of the calculation thread.
  explicit TMainAudio(TVXProMaster& logic, TMainAudioPaths paths = {});
  ~TMainAudio() override;
  TMainAudio(const TMainAudio&) = delete;
  TMainAudio& operator=(const TMainAudio&) = delete;

  TAudioControl& Control() { return control_; }
  TWasPath* WasPath() const { return was_.get(); }
  TAsioPath* AsioPath() const { return asio_.get(); }
  TAlsaWavePath* WavePath() const { return wave_.get(); }
  // The text of the main window's sound-device label.
  QString SoundLabel() const { return soundLabel_; }
  // The loudest-position search (the calibration's) and whether it measures the reference input.
  void SetFindPeak(bool on, bool useRef) override {
    findPeak_.store(on);
    useRefForLLF_.store(useRef);
  }
  TMainTestSignal* TestSignal() override { return &testSignal_; }
  std::int32_t StartPinkNoise() override { return control_.StartPinkNoise(); }
  std::int32_t OutLevelDB() const override { return control_.OutLevelDB(); }
  // The levels now: the logic's cached levels and the level meter's (none while no sound arrives).
  TMainLevels Levels();
  // One line of the levels for test automation: "VEXLO_LEVELS <leqK> <leq> <peak> <vuRms> <vuPeak>",
  // each in dB with two decimals.
  QString LevelReportLine();

  // The audio I/O dialog: ends the loudest-position search, runs the control's exchange with the
  // dialog and stores its JACK details with the options.
  void SelectSC(IIOSelect& dialog);

  // ---- IAudio ----
  bool CreateWasAudio() override;
  void FreeWasAudio() override;
  void FreeAsioDriver() override;
  void MakeNoiseBuffer() override;
  void StopAudioOut() override { control_.StopAudioOut(); }
  bool KnownInputVolume(std::int32_t& vol) override;
  void GetCalInputState(TCalInputState& in) override;
  void StopAudioInput(bool reportErrors) override { control_.StopAudioInput(reportErrors); }
  void StopFailedInput(bool reportErrors) override { control_.StopFailedInput(reportErrors); }
  bool IsWaveInputOpen() override;
  void SwitchInputMode(std::int32_t mode) override;
  void StopAudioOnRateChange() override;
  void ResetASIODriver(std::intptr_t selector) override;
  void SetLevel(double db) override { control_.SetLevel(db); }
  void UpdateSoundLabel() override { control_.UpdateSoundLabel(); }
  bool SoundMissing() const override { return soundWatch_.SoundMissing(); }
  QString NoSoundText() const override;
  // One look of the watch over the input's samples (its timer's, a few times a second): when the
  // sound goes missing the live values are cleared once and the sound label says so; when samples
  // come again it shows the input again.
  void WatchSound();
  void SetOutputOn(bool on) override { control_.SetOutputOn(on); }
  bool EndLostTestSignal() override;
  bool WasCaptureLost() override;
  int GetWaveInDeviceCount() override;
  QString CurrentDeviceName() override { return control_.CurrentDeviceName(); }
  QString ChosenInputName() override { return control_.ChosenInputName(); }
  bool IsRefRechts() override { return control_.IsRefRechts(); }
  std::vector<std::pair<QString, QString>> GetAsioDriverList() override;
  void LoadAudioSettings(TMainSettings& settings) override;
  void SaveAudioSettings() override { control_.SaveAudioSettings(); }

  // ---- IAudioHost ----
  bool MessungLaeuft() const override;
  std::int32_t GetStatusMessung() const override;
  void SetStatusMessung(std::int32_t status) override;
  bool IsFindPeak() const override { return findPeak_.load(); }
  bool UseRefForLLF() const override { return useRefForLLF_.load(); }
  void EndFindPeak() override { testSignal_.EndFindPeak(); }
  void PostCommand(int code, std::intptr_t arg) override;
  void PostMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override;
  void ShowAudioError(const QString& step, const QString& text) override;
  void SpecialEvent(const QString& text) override;
  void SetSoundCard(const QString& text) override;
  QString GetSoundCard() const override;
  void ResetLevelCalc() override;
  void ClearLiveValues() override;
  std::uint32_t TimesTold() const override { return timesTold_; }
  void ResetCalculation(std::int64_t offsetMs) override;
  // The input stops: a WAV clip of the running measurement ends with it.
  void StopRecording() override;
  void RefreshVuMeter() override;
  void HideEventLimitsBox() override;
  void ShowEventLimitsBox() override;
  void SetSoundLabel(const QString& text) override;
  void SetBusyCursor(bool busy) override;
  void ShowInfoWindow(const QString& header, const QString& text, const QList<InfoButton>& buttons,
                      std::int32_t closeAfterMs, bool atMouse) override;
  void CloseInfoWindow() override;
  void ShowMessage(const QString& text, const QString& header, const QString& button) override;

  // ---- IVuHost (the level meter's thread) ----
  bool UseSecondIn() const override;
  double GetRLZ() const override { return rlz_.load(); }
  bool PostingAllowed() const override;

 private:
  TVXProMaster& logic_;
  TAudioControl control_;
  std::unique_ptr<TAlsaWavePath> wave_;
  std::unique_ptr<TAsioPath> asio_;
  std::unique_ptr<TWasPath> was_;
  // Read by the level meter's and the calculation thread: kept apart from the main thread's
  // settings, which change while those threads run.
  std::atomic<double> rlz_{1.0};
  std::uint32_t timesTold_ = 0;  // messages and info windows shown for the audio side
  std::atomic<bool> findPeak_{false}, useRefForLLF_{false};
  QString soundLabel_;
  TMainTestSignal testSignal_{logic_};
  // After the JACK server went away: the restarts tried until it is back.
  std::unique_ptr<QTimer> serverWait_;
  int serverWaitTries_ = 0;
  void WaitForServer();
  TSoundWatch soundWatch_;
  QTimer soundTimer_;
};

}  // namespace vx
