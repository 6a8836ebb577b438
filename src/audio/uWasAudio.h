#pragma once
// The program's layer over the PulseAudio client API (which PipeWire serves as well), on a
// threaded main loop: the lists of sources (capture) and sinks (render) with their names as the
// user sees them and the server's default devices, a probe of each device's format, the capture
// stream read with peek/drop, the playback stream of the test signal, the volumes in tenths of a
// dB, and notices of volume and device changes.
//
// PulseAudio has no exclusive mode: a device's exclusive bit depth (max48E) reads 0, and its
// shared depth (max48S) is the depth of the device's own sample format (16, 24 or 32), which the
// streams use so that the server converts nothing it need not.
//
// Threads: every public method runs on the caller's (main) thread and takes the main loop's lock
// for its calls. The stream callbacks run on the main loop's thread: the capture callback hands
// each packet to the capture sink (no lock of ours, no allocation), the playback callback asks the
// render source for the samples. Change notices reach the notify function on that thread; it only
// posts.
#include <QString>
#include <QVector>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace vx {

// The volume answers: no volume to tell, and a muted device (kept apart from every real volume;
// -10.0 dB reads -100).
inline constexpr std::int32_t kWasVolumeNotAvailable = 65551;  // = kVolumeNotAvailable
inline constexpr std::int32_t kWasVolumeMuted = 65552;         // = kVolumeMuted

// lParam of the change notices (command 259).
inline constexpr int kWasNoticeVolume = 1;         // the capture volume or mute changed
inline constexpr int kWasNoticeChannelVolume = 2;  // a channel's volume changed, the mean did not
inline constexpr int kWasNoticeState = 3;          // devices came or went, or the stream ended
inline constexpr int kWasNoticeRenderLost = 4;     // the test signal's stream or its connection failed

// One device as listed.
struct TDeviceInfo {
  QString DeviceName;  // the description the user sees
  QString DeviceId;    // the server's name of the device, stored as "wasIn"/"wasOut"
  bool isExtensible = false;
  std::int32_t max48E = 0;  // exclusive mode: none with PulseAudio
  std::int32_t max48S = 0;  // bits of the device's own format: 16, 24 or 32
  bool IsMono = false;      // the device has one channel
  std::int32_t channels = 0;
  std::int32_t BufferNorm = -1, BufferMin = -1;
};

// The device that is open.
struct TDevInfo {
  std::int32_t minPerMs = 0, defPerMs = 0;
  std::uint32_t buffer = 0;  // frames of one fragment
  std::uint32_t latenz = 0;  // ms
  bool isEx = false;
  std::int32_t id = -1;  // index in its list; -1: none open
  std::int32_t bits = 0;
  QString Guid, Name;
  bool isMono = false;
  std::uint32_t sr = 48000;
};

// The capture sink: a packet of bytes; data null: a hole of that many bytes (no data).
using TWasCaptureSink = void (*)(void* user, const void* data, std::size_t bytes);
// The capture's loss: packets were dropped (a backlog too long to take) before the packet the sink
// gets next; frames: how many of them were dropped here (the server may have dropped more).
using TWasCaptureLoss = void (*)(void* user, std::uint64_t frames);
// The render source: fills bytes of samples.
using TWasRenderSource = void (*)(void* user, void* data, std::size_t bytes);

class TWasAudio {
 public:
  TWasAudio();
  ~TWasAudio();
  TWasAudio(const TWasAudio&) = delete;
  TWasAudio& operator=(const TWasAudio&) = delete;

  // Connects to the server (never starting one), lists the devices and subscribes to changes,
  // which reach notify with their lParam. True when at least one source and one sink exist.
  bool Init(std::function<void(int lParam)> notify);
  bool Rescan();
  // Rescan when the connection is lost (the server died, was restarted or stopped answering);
  // otherwise whether the devices are listed. A lost connection is replaced even while streams
  // were open on it: they end with it.
  bool EnsureConnected();
  bool Initialised() const { return initialised_; }

  int Num_in() const;
  int Num_out() const;
  QString Name_out(int id) const;
  QString Guid_in(int id) const;
  QString Guid_out(int id) const;
  TDeviceInfo Get_Info_In(int id) const;
  TDeviceInfo Get_Info_Out(int id) const;
  int GetInId(const QString& id) const;
  int GetOutId(const QString& id) const;
  QString GetInDefault() const;
  QString GetOutDefault() const;
  int DefaultInId() const { return defaultInId_; }
  TDevInfo GetInInfo() const { return devInfoIn_; }
  TDevInfo GetOutInfo() const { return devInfoOut_; }

  // Capture: opens a corked record stream of the device at 48,000 samples/s in the device's
  // depth (16-bit samples as 16 bits, 24 and 32 as 32 bits) with its channels (1 or 2). 0 on
  // success; otherwise a PulseAudio error code (or -1 without a server), and nothing stays open.
  // A backlog (audio that arrives late and then at once) of up to about two seconds is taken
  // whole; a longer one is flushed and dropped (DroppedFrames), so that the sink gets the present,
  // and loss (when given) is told before the next packet. The sink and the loss run on the
  // client library's main-loop thread.
  int Init_Capture(const QString& devGuid, TWasCaptureSink sink, void* user, TWasCaptureLoss loss = nullptr);
  int Start_Capture();
  // Ends the stream; when it returns no capture callback runs any more.
  int StopIn();
  bool CaptureOpen() const;
  // Playback of the test signal: 2 channels at 48,000 samples/s, 16 or 32 bits (devInfoOut.bits).
  int Init_Render(const QString& devGuid, TWasRenderSource source, void* user);
  int Start_Render();
  int Stop_Render();
  // Whether the test signal's stream is open (a lost connection ends it when it is replaced).
  bool RenderOpen() const;

  // Volumes in tenths of a dB (the device's volume and the stream's added), kWasVolumeMuted when
  // either is muted, kWasVolumeNotAvailable without a stream.
  std::int32_t GetInVol();
  // The capture volume on the same scale as the device's and the stream's change notices last
  // reported it (seeded when the capture opens): no question to the server, no waiting on it.
  std::int32_t KnownInVol();
  std::int32_t GetOutVol();

  // Set when the capture stream or the connection failed while capturing (device gone).
  bool CaptureLost() const { return captureLost_.load(); }
  // Frames of the capture dropped because they were too old when read (the reader had fallen
  // behind); counted since this object was made.
  std::uint64_t DroppedFrames() const { return droppedFrames_.load(); }

  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
  bool initialised_ = false;
  std::int32_t defaultInId_ = -1, defaultOutId_ = -1;
  TDevInfo devInfoIn_, devInfoOut_;
  std::atomic<bool> captureLost_{false};
  std::atomic<std::uint64_t> droppedFrames_{0};
};

}  // namespace vx
