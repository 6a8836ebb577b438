#pragma once
// The studio input path on JACK: starts a client of the chosen server at 48,000 samples/s (or
// 96,000 with the 96 kHz option, sample pairs averaged), creates ports for the measurement input,
// optionally the reference input and the test-signal output, and converts every period inside
// JACK's process callback into the sample rings (a port's buffer is valid only there). The same
// callback plays the test signal from the test-signal table.
//
// A server that runs at neither 48,000 nor 96,000 samples/s is refused with the device error:
// JACK cannot change its server's rate, and nothing is ever measured at an unexpected rate.
// StopAsio returns only after the process callback has ended (the client is deactivated, or given
// up when its server does not answer within two seconds), so a restart never leaves two writers on
// the rings. Nothing is told while the driver is half stopped: a message's event loop may stop or
// start the input again. A start that fails is told in one message, whatever failed (a server
// that is gone, hangs or is busy, a failed step); a stop whose server hung or ended tells nothing
// (what follows tells it: the next start, or the lost-device notice).
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "audio/uAsio.h"
#include "audio/uAudioPath.h"
#include "engine/uAudioRings.h"
#include "platform/uCommandBus.h"

namespace vx {

// Command codes and arguments the path posts to the main window.
constexpr int kCmdStopOnRateChange = 3;   // the driver changed to another rate: stop the input
constexpr int kAsioResetRateNotice = 16;  // lParam of 0x80B2 when the rate was confirmed

// The settings the path reads (held by the audio input control).
struct TAsioSettings {
  QString driverId;     // identity of the chosen driver (the server's name)
  QString deviceName;   // the driver's name as stored
  int inputId = 0;      // channel of the measurement microphone
  int inputIdV = -1;    // channel of the reference microphone
  int outputId = -1;    // channel of the test signal; -1 none
  bool asio96 = false;  // run at 96,000 samples/s and average pairs
  int maxBufferSize = 1024;
};

// Converts one period of an input channel (and of the reference channel when in2 is given) into
// the rings from their write index on and publishes the new index. frames are the driver's
// frames; with a96 pairs are averaged, so frames / 2 values are written. Returns false (writing
// nothing) for a sample type it cannot read. Allocation-free.
bool AsioConvertInput(const void* in1, const void* in2, int type, std::uint32_t frames, bool a96, TSampleRings& rings);
// The same without the publish: returns the write index after the values stored (-1, storing
// nothing, for a sample type it cannot read); publishing it makes them the rings'.
std::int32_t AsioStoreInput(const void* in1, const void* in2, int type, std::uint32_t frames, bool a96,
                            TSampleRings& rings);
// Fills frames output samples of a sample type from the test-signal table at play position pos
// (advanced, wrapping at the table's end), scaled by gain. Types other than 16, 17, 18 and the
// float types write nothing and return false.
bool FillAsioOutBlock(void* block, std::uint32_t frames, int type, double gain, const double* table,
                      std::int32_t tableSize, std::int32_t& pos);
// The sample types the path reads and writes: 16, 17, 18 (integers), 3, 19 (32-bit float) and
// 4, 20 (64-bit float), all in little-endian order.
bool AsioTypeSupported(int type);

class TAsioPath : public IAudioPath {
 public:
  explicit TAsioPath(IAudioHost& host, TAudioShared& shared = AudioShared());
  ~TAsioPath() override;
  TAsioPath(const TAsioPath&) = delete;
  TAsioPath& operator=(const TAsioPath&) = delete;

  // ---- the input path as the audio input control sees it ----
  TIOMode Mode() const override { return ioAsio; }
  // The driver is ASIOGuid (the server's name; ASIODeviceName when empty); a reference input with
  // two microphones outside a measurement; the test-signal output with args.withOutput.
  bool StartInput(const TAudioSettings& settings, const TAudioStartArgs& args) override;
  void StopInput(bool reportErrors) override { StopAsio(reportErrors); }
  bool InputRunning() const override { return running_; }
  std::uint32_t SampleRate() const override { return running_ ? sampleRate_ : 0; }
  TAudioInputInfo GetInInfo() const override;
  // The drivers: the JACK servers that run now (id and name: the server's name).
  QList<TAudioDeviceInfo> InputDevices() override;
  QList<TAudioDeviceInfo> OutputDevices() override { return InputDevices(); }
  // The test signal plays through a start of the input with output (see StartInput).
  bool StartOutput(const TAudioSettings&) override { return false; }
  void StopOutput() override {}
  bool OutputRunning() const override { return useOutput_.load(); }
  TAudioOutputInfo GetOutInfo() const override;
  QString ErrorText() const override { return errorText_; }

  // Starts the driver; false when it failed (the failure was reported). settings.asio96 follows
  // the rate in use. measuring: a measurement runs (then the reference input is not opened).
  bool StartAsio(TAsioSettings& settings, bool withOutput, bool twoChannels, bool measuring = false);
  // The same, with anything thrown on the way turned into the device-trouble message: the start
  // then fails with everything undone.
  bool StartAsioGuarded(TAsioSettings& settings, bool withOutput, bool twoChannels, bool measuring = false);
  // Stops the driver and returns after its process callback has ended.
  void StopAsio(bool reportErrors);

  // The soft restart of a reset request: the driver stopped and started with the same buffers.
  // False when the start failed (reported with the step "Start ASIO Reset").
  bool SoftRestart();
  // The rate a rate-change notice named (0: none since the last start).
  std::uint32_t ChangedRate() const { return changedRate_.load(); }

  bool IsRunning() const { return running_; }
  bool SecondInputRunning() const { return useRef_.load(); }
  bool Asio96() const { return a96_; }
  int BufferSize() const { return bufferSize_; }
  QString KanalLabel() const { return kanalLabel_; }
  QString RefKanalLabel() const { return refKanalLabel_; }
  TOpenASIO* Driver() { return driver_.get(); }

  // Periods handled and the time the process callback spent, for measurements of its cost.
  std::uint64_t Periods() const { return periods_.load(); }
  std::uint64_t CallbackNanos() const { return callbackNs_.load(); }
  std::uint64_t MaxCallbackNanos() const { return maxCallbackNs_.load(); }

 private:
  static void BufferSwitch(void* user, const TAsioProcessContext& ctx, int index, int directProcess);
  static void RateChanged(void* user, double rate);
  static int Message(void* user, int selector, int value);
  void Process(const TAsioProcessContext& ctx);
  void Report(const QString& header, const QString& text);
  bool Check(int code, const QString& step);
  // Ends a failed start with one message: the failure, the fall-back to the default input, and
  // why (reason, or the failed step with its error).
  void FailStart(const QString& reason, int code = ASE_OK, const QString& step = QString());

  IAudioHost& host_;
  TAudioShared& shared_;
  QString errorText_, deviceName_;
  std::unique_ptr<TOpenASIO> driver_;
  TASIOBufferInfo infos_[3];
  int infoCount_ = 0;
  int inputType_ = 0, outputType_ = 0;
  int bufferSize_ = 0;
  std::uint32_t sampleRate_ = 48000;
  bool a96_ = false;
  bool running_ = false;
  std::atomic<bool> inputOn_{false};
  std::atomic<bool> useOutput_{false};
  std::atomic<bool> useRef_{false};
  std::atomic<std::uint32_t> changedRate_{0};
  double lastGain_ = 0.0;  // process callback only
  QString kanalLabel_, refKanalLabel_;
  std::atomic<std::uint64_t> periods_{0}, callbackNs_{0}, maxCallbackNs_{0};
};

}  // namespace vx
