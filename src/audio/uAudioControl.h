#pragma once
// TAudioControl: the main window's audio operations. It owns the audio settings, starts and stops
// the input path chosen by IOMode (ALSA, JACK or PulseAudio, each an IAudioPath), switches between
// one and two microphones, answers the small queries of the engine threads and the calibration,
// writes the device descriptions into the settings measurement, keeps the registry values of the
// audio settings, and starts and stops the pink-noise test signal with its level.
//
// Everything here runs on the main thread; the paths' capture loops and callbacks only read the
// settings handed to them at their start.
#include <QString>

#include <array>
#include <cstdint>

#include "audio/uAudioPath.h"
#include "engine/uAudioRings.h"

namespace vx {

class TRegistry;

class TAudioControl {
 public:
  explicit TAudioControl(IAudioHost& host, TAudioShared& audio = AudioShared());
  TAudioControl(const TAudioControl&) = delete;
  TAudioControl& operator=(const TAudioControl&) = delete;

  // The path of an input mode (0 wave, 1 ASIO, 2 core audio); null removes it. Not owned.
  void SetPath(TIOMode mode, IAudioPath* path);
  IAudioPath* Path(std::int32_t mode) const;
  IAudioPath* CurrentPath() const { return Path(settings_.IOMode); }

  TAudioSettings& Settings() { return settings_; }
  const TAudioSettings& Settings() const { return settings_; }
  std::int32_t ChannelMode() const { return audio_.channelMode.load(); }

  // ---- input ----
  // Starts the path of IOMode. True when its input runs at a rate the engine measures at; false
  // when it failed (every step of the start undone, the error reported).
  bool StartAudioInput(std::int64_t deviceIndex, bool withOutput);
  void StopAudioInput(bool reportErrors);
  // The input failed or was lost (command 17): it stops, and stays off until a start succeeds;
  // a cancelled audio dialog does not try it again.
  void StopFailedInput(bool reportErrors);
  // The input's last start failed, or it was lost since.
  bool InputFailed() const { return inputFailed_; }
  // Command 8: one (1) or two (3) microphones; any other value counts as 1.
  void SwitchInputMode(std::int32_t mode);
  bool RestartAudioWithOutput();

  // ---- queries ----
  bool HasReferenceInput() const;
  bool IsRefRechts() const;
  bool UseSecondIn() const;
  double GetRLZ() const { return settings_.RLZ; }
  std::uint32_t GetSampleRate() const { return sampleRate_; }
  bool IsWASAudio() const;
  // The sample rates the engine measures at: 48 kHz, and 96 kHz where the path halves it
  // (ASIO with its 96 kHz option).
  static bool IsSupportedRate(std::int32_t ioMode, bool asio96, std::uint32_t rate);
  // The stored "InputAssign" and command 8's argument: 1 or 3; anything else gives 1.
  static std::int32_t ValidChannelMode(std::int32_t mode);

  // ---- descriptions ----
  // Command 31: sound_label from the running path; then command 15.
  void UpdateSoundLabel();
  // The description of the running path; also stores the sound card text with SetSoundCard.
  QString DeviceDescription();
  // The menu "Audio Input": the report text shown in the info window.
  QString AudioReportText();
  void Soundkarten1Click();
  // The audio I/O dialog (aSelectSC): stops the input, exchanges the settings with the dialog,
  // saves them and starts the input again.
  void aSelectSCExecute(IIOSelect& dialog);
  // The input of the last start as the user knows it: the running path's description, or, before
  // the path has given one (a device or server that is not there), ChosenInputName of that start.
  QString CurrentDeviceName() const { return currentDeviceName_; }
  // The input the settings choose, named from the settings and the device lists: the ALSA device's
  // name, the JACK server's name (else its identifier), "PulseAudio: " with the source's
  // description while the server lists it, else with the stored source identifier.
  QString ChosenInputName() const;
  QString SoundLabel() const { return soundLabel_; }

  // ---- registry ----
  void SaveAudioSettings();
  // Reads the audio values with their defaults; returns the stored "InputAssign" (checked).
  std::int32_t LoadAudioSettings();

  // ---- test signal ----
  // Starts the output of the current input mode with the output muted. 0: started; 2: no output
  // device or no table, or the start failed.
  std::int32_t StartPinkNoise();
  void StopAudioOut();
  // The output level in whole dB (-80..0) and its linear gain.
  void SetLevel(double db);
  std::int32_t OutLevelDB() const { return outLevelDB_; }
  // The input mode whose path plays the test signal; -1 while none plays.
  std::int32_t OutputMode() const { return outputMode_; }
  // Command 18: the test signal audible (true) or silent.
  void SetOutputOn(bool on);
  // After an input start: a PulseAudio test signal that ended with its sound server (and was not
  // stopped since) plays again through the server the input now runs on.
  void ResumeTestSignal();

 private:
  IAudioHost& host_;
  TAudioShared& audio_;
  std::array<IAudioPath*, 3> paths_{nullptr, nullptr, nullptr};
  TAudioSettings settings_;
  std::uint32_t sampleRate_ = 48000;
  std::int32_t outLevelDB_ = -60;
  // StopAudioOut stops the output that plays, whatever the input mode is by then.
  std::int32_t outputMode_ = -1;
  QString currentDeviceName_, currentInputName_, soundLabel_;
  bool inputFailed_ = false;
  // The last start failed on JACK and the settings fell back to an ALSA input that no start has
  // tried yet.
  bool fallbackUntried_ = false;
};

}  // namespace vx
