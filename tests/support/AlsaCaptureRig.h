#pragma once
// The audio control with the ALSA path over the test's own ALSA devices: the test plays frames
// into the capture FIFO and waits until the capture has written them into the sample rings.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "audio/uAlsaWave.h"
#include "audio/uAudioControl.h"
#include "support/AlsaTestDevices.h"
#include "support/AudioTestHost.h"

namespace vxtest {

class AlsaCaptureRig {
 public:
  // extraConf: further ALSA definitions of the test's own (AlsaTestDevices).
  explicit AlsaCaptureRig(const QByteArray& extraConf = QByteArray())
      : devices(extraConf), audio(std::make_unique<vx::TAudioShared>()), path(host, *audio), control(host, *audio) {
    control.SetPath(vx::ioWave, &path);
    control.Settings().waveID = AlsaTestDevices::InputIndex(QStringLiteral("vxcap"));
  }
  ~AlsaCaptureRig() {
    if (path.InputRunning()) Stop();
    if (path.OutputRunning()) path.CloseWaveOut();
  }

  // Starts the input on the capture device (the FIFO's writing end opened first).
  bool Start(int channelMode = 1, bool kanal = true, bool highRes = true) {
    fifo = std::make_unique<FifoWriter>(devices.CapFifo());
    EXPECT_TRUE(fifo->IsOpen());
    audio->channelMode = channelMode;
    control.Settings().Kanal = kanal;
    control.Settings().HighRes = highRes;
    highRes_ = highRes;
    if (!control.StartAudioInput(control.Settings().waveID, false)) return false;
    // The first block after the program started is dropped: give it one of silence.
    if (!vx::TAlsaWavePath::FirstBlockDone()) {
      std::vector<char> zero(BlockBytes(), 0);
      fifo->Write(zero.data(), zero.size());
      EXPECT_TRUE(WaitFor([] { return vx::TAlsaWavePath::FirstBlockDone(); }));
    }
    return true;
  }

  std::size_t FrameBytes() const { return highRes_ ? 8 : 4; }
  std::size_t BlockBytes() const { return FrameBytes() * vx::TAlsaWavePath::kBlockFrames; }

  // Plays interleaved stereo frames (a whole number of capture blocks) and waits until the
  // rings hold them.
  template <class T>
  void Play(const std::vector<T>& interleaved) {
    const std::size_t frames = interleaved.size() / 2;
    ASSERT_EQ(frames % vx::TAlsaWavePath::kBlockFrames, 0u);
    const std::int32_t target = static_cast<std::int32_t>(
        (audio->rings.GetWriteIndex() + static_cast<std::int64_t>(frames)) % vx::kSampleRingLength);
    const char* p = reinterpret_cast<const char*>(interleaved.data());
    for (std::size_t b = 0; b < frames / vx::TAlsaWavePath::kBlockFrames; ++b)
      ASSERT_TRUE(fifo->Write(p + b * BlockBytes(), BlockBytes()));
    ASSERT_TRUE(WaitFor([&] { return audio->rings.GetWriteIndex() == target; }))
        << "write index " << audio->rings.GetWriteIndex() << ", expected " << target;
  }

  // Stops the input through the control. The capture may wait in the FIFO for a block that
  // never comes: the FIFO is closed once the stop flag is set.
  void Stop() {
    std::thread stopper([this] { control.StopAudioInput(true); });
    EXPECT_TRUE(WaitFor([this] { return path.InputStopFlag(); }));
    if (fifo) fifo->Close();
    stopper.join();
  }

  AlsaTestDevices devices;
  AudioTestHost host;
  std::unique_ptr<vx::TAudioShared> audio;
  vx::TAlsaWavePath path;
  vx::TAudioControl control;
  std::unique_ptr<FifoWriter> fifo;

 private:
  bool highRes_ = true;
};

// Interleaved frames from two generators of full-scale values (-1..1) in 32-bit samples.
template <class G1, class G2>
std::vector<std::int32_t> StereoS32(std::size_t frames, G1 left, G2 right) {
  std::vector<std::int32_t> v(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    v[2 * i] = static_cast<std::int32_t>(std::nearbyint(left(i) * 2147483647.0));
    v[2 * i + 1] = static_cast<std::int32_t>(std::nearbyint(right(i) * 2147483647.0));
  }
  return v;
}

}  // namespace vxtest
