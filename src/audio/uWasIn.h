#pragma once
// The PulseAudio input path: captures the source chosen by "wasIn" through TWasAudio at 48,000
// samples/s and writes each packet into the sample rings on the server's main-loop thread; plays
// the test signal on the sink chosen by "wasOut". Packets the server marks as holes carry no
// samples: they are dropped and their frames counted, never measured as audio. A hole and a
// dropped backlog are noted in the rings as a break before the next samples.
#include <QString>

#include <atomic>
#include <cstdint>

#include "audio/uAudioPath.h"
#include "audio/uRingWriter.h"
#include "audio/uWasAudio.h"
#include "engine/uAudioRings.h"

namespace vx {

// Command code of the change notices of the capture device (lParam: kWasNotice...).
inline constexpr int kCmdInputVolumeChanged = 259;

// The frames a capture packet writes into the rings: bits 16 as 16-bit samples, 24 and 32 as
// 32-bit samples, channels 1 or 2. data null: a hole, counted in holeFrames and written nowhere.
// Returns the frames written.
std::int32_t WasWritePacket(TRingWriter& writer, const void* data, std::size_t bytes, std::int32_t bits,
                            std::int32_t channels, std::atomic<std::uint64_t>& holeFrames);

class TWasPath : public IAudioPath {
 public:
  // Connects to the sound server and lists its devices (Available() tells whether that worked).
  explicit TWasPath(IAudioHost& host, TAudioShared& audio = AudioShared());
  ~TWasPath() override;

  TIOMode Mode() const override { return ioWas; }
  bool StartInput(const TAudioSettings& settings, const TAudioStartArgs& args) override;
  void StopInput(bool reportErrors) override;
  bool InputRunning() const override { return running_; }
  std::uint32_t SampleRate() const override { return running_ ? was_.GetInInfo().sr : 0; }
  TAudioInputInfo GetInInfo() const override;
  std::int32_t GetInVol() const override;
  std::int32_t KnownInVol() const { return was_.KnownInVol(); }
  std::int32_t GetOutVol() const override;
  QList<TAudioDeviceInfo> InputDevices() override;
  QList<TAudioDeviceInfo> OutputDevices() override;
  bool StartOutput(const TAudioSettings& settings) override;
  void StopOutput() override;
  bool OutputRunning() const override { return outRunning_; }
  TAudioOutputInfo GetOutInfo() const override;
  QString ErrorText() const override { return errorText_; }

  // The sound server answered and has a source and a sink (core audio available).
  bool Available() const { return available_; }
  bool Rescan();
  // Connects and lists anew when the server was lost since the last scan (it died, was
  // restarted or stopped answering); then as Available().
  bool Refresh();
  // After kCmdTestSignalLost: the test signal whose stream ended with its server no longer counts
  // as playing. True when it did until now (false when it was stopped or started again since).
  bool EndLostOutput();
  // The test signal's stream ended (its server went away or its device was removed) and
  // EndLostOutput has not yet ended the output.
  bool OutputLost() const { return outRunning_ && renderLost_.load(); }
  TWasAudio& Audio() { return was_; }
  const TWasAudio& Audio() const { return was_; }
  std::uint64_t HoleFrames() const { return holeFrames_.load(); }
  std::uint64_t CapturedFrames() const { return capturedFrames_.load(); }
  // Frames dropped because they were read too late (the reader had fallen behind).
  std::uint64_t DroppedFrames() const { return was_.DroppedFrames(); }

 private:
  static void Capture(void* user, const void* data, std::size_t bytes);
  // A backlog too long to take was dropped: the next packet follows a break.
  static void CaptureLoss(void* user, std::uint64_t frames);
  static void Render(void* user, void* data, std::size_t bytes);
  // The test signal's stream ended with a lost connection that was replaced: the output no
  // longer counts as running.
  void OutputEndedWithConnection();

  IAudioHost& host_;
  TAudioShared& audio_;
  mutable TWasAudio was_;
  TRingWriter writer_;
  bool available_ = false;
  std::atomic<bool> running_{false};  // read by the change notices on the server's thread
  bool outRunning_ = false;
  std::atomic<bool> stopIn_{true};
  std::atomic<bool> lostPosted_{false};
  std::atomic<bool> renderLost_{false};  // set on the server's thread, taken by EndLostOutput
  std::int32_t bits_ = 16, channels_ = 2;
  std::atomic<std::uint64_t> holeFrames_{0}, capturedFrames_{0};
  double lastGain_ = 0.0;  // render callback only
  std::atomic<std::int32_t> outBits_{16};
  QString errorText_;
};

}  // namespace vx
