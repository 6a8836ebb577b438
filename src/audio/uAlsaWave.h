#pragma once
// The "wave" input path on ALSA: capture at 48 kHz, two channels, 16 or 32 bits per sample, in
// blocks of 2048 frames, converted into the sample rings on a capture thread; and the test
// signal's output to the chosen ALSA playback device. A capture device that delivers faster
// than real time (ALSA's "null") is held to the sample clock. The device lists are ALSA's device
// names and hints (the PCMs `arecord -L` and `aplay -L` list).
#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "audio/uAudioPath.h"
#include "audio/uRingWriter.h"
#include "common/uVXTools.h"
#include "engine/uAudioRings.h"
#include "platform/uSync.h"

typedef struct _snd_pcm snd_pcm_t;

namespace vx {

// The PCMs ALSA names with hints: inputs are those usable for capture, outputs those usable for
// playback. name is the ALSA name cut to the wave device name's length, id the full ALSA name.
TWaveDeviceLists AlsaWaveDeviceLists();
// The same with the hint's description (its lines joined by a blank).
QList<TAudioDeviceInfo> AlsaDeviceHints(bool capture);

class TAlsaWavePath : public IAudioPath {
 public:
  static constexpr std::int32_t kBlockFrames = 2048;     // one capture block, about 42.7 ms
  static constexpr std::int32_t kOutBlockFrames = 4096;  // one output block
  static constexpr std::uint32_t kRate = 48000;

  // installDeviceSource: the wave device lists of the program (uVXTools) become ALSA's lists.
  TAlsaWavePath(IAudioHost& host, TAudioShared& audio = AudioShared(), bool installDeviceSource = true);
  ~TAlsaWavePath() override;

  TIOMode Mode() const override { return ioWave; }

  bool StartInput(const TAudioSettings& settings, const TAudioStartArgs& args) override {
    return OpenWaveIn(settings, args);
  }
  void StopInput(bool /*reportErrors*/) override { CloseWaveIn(); }
  bool InputRunning() const override { return pcmIn_ != nullptr; }
  std::uint32_t SampleRate() const override { return pcmIn_ ? rateIn_ : 0; }
  TAudioInputInfo GetInInfo() const override;

  QList<TAudioDeviceInfo> InputDevices() override { return AlsaDeviceHints(true); }
  QList<TAudioDeviceInfo> OutputDevices() override { return AlsaDeviceHints(false); }

  bool StartOutput(const TAudioSettings& settings) override { return OpenWaveOut(settings); }
  void StopOutput() override { CloseWaveOut(); }
  bool OutputRunning() const override { return pcmOut_ != nullptr; }
  TAudioOutputInfo GetOutInfo() const override;

  QString ErrorText() const override { return errorText_; }

  // The path's own operations.
  bool OpenWaveIn(const TAudioSettings& settings, const TAudioStartArgs& args);
  void CloseWaveIn();
  bool OpenWaveOut(const TAudioSettings& settings);
  void CloseWaveOut();
  // True when code (an ALSA result) is not an error; otherwise reports ALSA's text with the step
  // name as header and returns false.
  bool CheckWaveResult(int code, const QString& step);
  QString WaveDeviceName() const { return waveDeviceName_; }

  // The input stop flag: set while no input runs or the input is being stopped; the capture
  // thread writes nothing while it is set.
  bool InputStopFlag() const { return stopIn_.load(std::memory_order_acquire); }
  // The very first block captured after the program started is dropped; true once it was.
  static bool FirstBlockDone();
  // The frames the capture read from the device since the path was made (a dropped first
  // block included).
  std::uint64_t CapturedFrames() const { return capturedFrames_.load(); }

 private:
  void CaptureLoop();
  void OutputLoop();
  void UndoIn();
  // Sets the input stop flag, ends a paced wait of the capture thread and waits for its end.
  void StopCaptureThread();
  void UndoOut();

  IAudioHost& host_;
  TAudioShared& audio_;
  TRingWriter writer_;

  snd_pcm_t* pcmIn_ = nullptr;
  std::thread captureThread_;
  std::atomic<bool> stopIn_{true};
  TWakeCounter stopWake_;  // woken when stopIn_ is set
  std::atomic<std::uint64_t> capturedFrames_{0};
  std::vector<std::uint8_t> inBlock_;
  bool inHighRes_ = true;
  std::uint32_t rateIn_ = 0;
  QString waveDeviceName_;

  snd_pcm_t* pcmOut_ = nullptr;
  std::thread outputThread_;
  std::atomic<bool> closingOut_{false};
  std::vector<std::uint8_t> outBlock_;
  bool outHighRes_ = true;
  QString outDeviceName_;

  QString errorText_;
};

}  // namespace vx
