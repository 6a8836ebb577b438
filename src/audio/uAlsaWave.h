#pragma once
// The "wave" input path on ALSA: capture at 48 kHz, two channels, 16 or 32 bits per sample, in
// blocks of 2048 frames, converted into the sample rings on a capture thread; and the test
// signal's output to the chosen ALSA playback device. A capture device that delivers faster
// than real time is held to the sample clock. The device lists are ALSA's device names and hints
// (the PCMs `arecord -L` and `aplay -L` list), without ALSA's "null" PCM among the inputs: it
// gives only zeros, so it is no input, and an input that turns out to be it when opened is
// refused. A PCM that ALSA's configuration leads to JACK, or only to "null", is never opened,
// neither as an input nor as the test signal's output.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audio/uAudioPath.h"
#include "audio/uRingWriter.h"
#include "common/uVXTools.h"
#include "engine/uAudioRings.h"
#include "platform/uSync.h"

typedef struct _snd_pcm snd_pcm_t;  // as <alsa/asoundlib.h> declares it

typedef struct _snd_pcm snd_pcm_t;

namespace vx {

struct TAlsaStream;

// The PCMs ALSA names with hints: inputs are those usable for capture (but the "null" PCM and
// its aliases), outputs those usable for playback. name is the ALSA name cut to the wave device
// name's length, id the full ALSA name.
TWaveDeviceLists AlsaWaveDeviceLists();
// The same with the hint's description (its lines joined by a blank).
QList<TAudioDeviceInfo> AlsaDeviceHints(bool capture);
// What ALSA's configuration says a PCM leads to in one direction (capture or playback), read
// without opening it: its own plugin type (aliases followed; empty when ALSA has no definition),
// whether ALSA's JACK plugin lies behind it through any chain of slaves (a slave given by name,
// as a definition in place, or through a "pcm_slave"; every slave of a "multi", the side of an
// "asym" that the direction opens), and whether it gives only ALSA's "null" plugin's zeros: null
// itself, or plugins whose every slave does (a "file" plugin's own input or output file is no
// silence). Each PCM is read once: slaves that name a PCM again, in a cycle or not, are not
// followed again, so a broken configuration costs no more than a sound one of its size.
struct TAlsaPcmRoute {
  QByteArray type;
  bool jack = false;
  bool silent = false;
  int visits = 0;  // the PCMs the walk read
};
TAlsaPcmRoute AlsaPcmRoute(const QString& name, bool capture);
// A PCM never opened in that direction: it leads to JACK (JACK is the JACK path's), or gives only
// zeros.
bool AlsaPcmRefused(const QString& device, bool capture);
// Whether each ALSA device opens for capture now and is not the "null" PCM under another name;
// a refused one (AlsaPcmRefused) is not tried and counts as not usable. The devices are tried
// side by side on threads of their own and waited for once, with the bound of a server's answer:
// one that has not answered by then counts as not usable, and closes what it opened when it
// returns. whileWaiting, when given, runs on the caller's thread every few milliseconds of the
// wait (the window's thread serves its events there).
//
// A busy answer counts as usable: a card's hardware device is opened by one open at a time, and
// its names (hw:, plughw:, front:, sysdefault: ...) reach the same one, so the names of one card
// tried side by side answer busy but for one. A device whose earlier open (a probe's or a
// start's) has not returned yet is not opened again and counts as not usable.
QList<bool> AlsaCaptureUsableAll(const QStringList& devices, const std::function<void()>& whileWaiting = {});
// The same for inputs (capture) and outputs (playback) together, with one wait for all: outputs
// are offered only when they open (or are busy) now.
TWaveDevicesUsable AlsaDevicesUsable(const QStringList& inputs, const QStringList& outputs,
                                     const std::function<void()>& whileWaiting = {});
bool AlsaCaptureUsable(const QString& device);
// Whether an ALSA device is offered for the test signal's output (it is not refused).
bool AlsaPlaybackOffered(const QString& device);

// The samples (at 48,000 samples/s) a capture in an overrun has lost so far: those its buffer held
// when it ran over and those captured since; 0 when it is in no overrun (a suspend, or no status).
// Real-time safe: the status lives on the stack.
std::uint64_t AlsaOverrunLoss(snd_pcm_t* pcm, std::uint32_t rate);

class TAlsaWavePath : public IAudioPath {
 public:
  static constexpr std::int32_t kBlockFrames = 2048;     // one capture block, about 42.7 ms
  static constexpr std::int32_t kOutBlockFrames = 4096;  // one output block
  static constexpr std::uint32_t kRate = 48000;

  // installDeviceSource: the wave device lists of the program (uVXTools) become ALSA's lists,
  // and their checks of usable inputs and outputs ALSA's (AlsaCaptureUsable, AlsaDevicesUsable).
  TAlsaWavePath(IAudioHost& host, TAudioShared& audio = AudioShared(), bool installDeviceSource = true);
  ~TAlsaWavePath() override;

  TIOMode Mode() const override { return ioWave; }

  bool StartInput(const TAudioSettings& settings, const TAudioStartArgs& args) override {
    return OpenWaveIn(settings, args);
  }
  void StopInput(bool /*reportErrors*/) override { CloseWaveIn(); }
  bool InputRunning() const override { return in_ != nullptr; }
  std::uint32_t SampleRate() const override { return in_ ? rateIn_ : 0; }
  TAudioInputInfo GetInInfo() const override;

  QList<TAudioDeviceInfo> InputDevices() override { return AlsaDeviceHints(true); }
  QList<TAudioDeviceInfo> OutputDevices() override { return AlsaDeviceHints(false); }

  bool StartOutput(const TAudioSettings& settings) override { return OpenWaveOut(settings); }
  void StopOutput() override { CloseWaveOut(); }
  bool OutputRunning() const override { return out_ != nullptr; }
  TAudioOutputInfo GetOutInfo() const override;

  QString ErrorText() const override { return errorText_; }

  // The path's own operations.
  bool OpenWaveIn(const TAudioSettings& settings, const TAudioStartArgs& args);
  void CloseWaveIn();
  bool OpenWaveOut(const TAudioSettings& settings);
  void CloseWaveOut();
  // True when code (an ALSA result) is not an error; otherwise reports ALSA's text with the step
  // name as header and returns false. A step of a start names the device it starts (text 199
  // and the device's name above ALSA's text).
  bool CheckWaveResult(int code, const QString& step, const QString& device = QString());
  // Tells the main window of the failed step with errorText_, naming the device when one is given.
  void ReportDeviceError(const QString& step, const QString& device);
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
  // The loops run on threads of their own and use only the stream (shared with them) while it is
  // being stopped: a thread whose end is not awaited may outlive the path.
  void CaptureLoop(TAlsaStream& in);
  void OutputLoop(TAlsaStream& out);
  void UndoIn();
  // Sets the stop flags, ends a paced wait of the capture thread, and ends the thread, drops and
  // closes the device with the bound of a server's answer. A step that does not end in time
  // leaves the steps after it to itself and reports the input as lost.
  void EndInput(bool reportErrors);
  void UndoOut();
  void EndOutput(bool reportErrors);
  // Opens an ALSA device with the bound of a server's answer: ALSA's result, or -ETIMEDOUT with
  // no device when the open did not return in time (a late one closes what it opened).
  int OpenBounded(snd_pcm_t*& pcm, const QString& device, bool capture, int mode);
  // Reports the input lost, as a capture that fails does.
  void ReportLost();

  IAudioHost& host_;
  TAudioShared& audio_;
  TRingWriter writer_;

  std::shared_ptr<TAlsaStream> in_;
  std::atomic<bool> stopIn_{true};
  std::atomic<std::uint64_t> capturedFrames_{0};
  bool inHighRes_ = true;
  std::uint32_t rateIn_ = 0;
  QString waveDeviceName_;

  std::shared_ptr<TAlsaStream> out_;
  bool outHighRes_ = true;
  QString outDeviceName_;

  QString errorText_;
};

}  // namespace vx
