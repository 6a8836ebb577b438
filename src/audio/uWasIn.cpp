/*
 * Connects the sound server's streams with the rest of the program: captured packets go into the
 * sample rings, and the test signal is generated straight into the server's playback buffers.
 * Capture, CaptureLoss and Render run on the server's main-loop thread and reach the object
 * through the user pointer, while starting and stopping happen on the caller's thread. What both
 * sides touch is either atomic or written before the stream starts. Change notices arrive on the
 * server's thread too and are only posted to the host. A lost test signal is ended later by
 * EndLostOutput, or by the next Refresh or Rescan that finds its stream gone.
 */
#include "audio/uWasIn.h"

#include <pulse/pulseaudio.h>

#include "audio/uTestSignal.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"

namespace vx {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
constexpr int kCmdAudioDeviceLost = 17;  // argument 2: the audio device was lost
}  // namespace

// One frame is one sample per channel, and 24-bit devices take four bytes a sample as well. With
// 16 bits and 2 channels a frame has 4 bytes, so a packet of 1920 bytes gives 480 frames; the
// division drops an incomplete frame at the end.
std::int32_t WasWritePacket(TRingWriter& writer, const void* data, std::size_t bytes, std::int32_t bits,
                            std::int32_t channels, std::atomic<std::uint64_t>& holeFrames) {
  const std::size_t frameBytes = static_cast<std::size_t>(channels) * (bits == 16 ? 2 : 4);
  // Zero channels would otherwise divide by zero below.
  if (frameBytes == 0) return 0;
  const auto frames = static_cast<std::int32_t>(bytes / frameBytes);
  // The writer is told of the hole so that the samples after it are not joined to those before;
  // returning 0 keeps the hole out of the captured count.
  if (!data) {
    holeFrames.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
    writer.Lost(static_cast<std::uint64_t>(frames));
    return 0;
  }
  if (bits == 16) return writer.WriteS16(static_cast<const std::int16_t*>(data), frames, channels);
  return writer.WriteS32(static_cast<const std::int32_t*>(data), frames, channels);
}

// Init is called in the body, when all members exist, because the notice function uses them from
// the server's thread.
TWasPath::TWasPath(IAudioHost& host, TAudioShared& audio) : host_(host), audio_(audio), writer_(audio.rings) {
  available_ = was_.Init([this](int lParam) {
    if (lParam == kWasNoticeRenderLost) {
      // The test signal's stream ended, with its server or alone (its device removed): told once,
      // with whether the capture was lost with it (its loss is told on its own). A capture that
      // runs on is no reason to leave the lost signal playing on paper.
      if (!renderLost_.exchange(true)) host_.PostCommand(kCmdTestSignalLost, running_ && was_.CaptureLost() ? 1 : 0);
      return;
    }
    host_.PostCommand(kCmdInputVolumeChanged, lParam);
    // The stream and the connection may both report the loss: the failure is posted once.
    if (lParam == kWasNoticeState && running_ && was_.CaptureLost() && !lostPosted_.exchange(true))
      host_.PostCommand(kCmdAudioDeviceLost, 2);
  });
}

// Both streams hold this object as their user pointer, so they must end before the members go.
TWasPath::~TWasPath() {
  StopOutput();
  StopInput(false);
}

bool TWasPath::Rescan() {
  available_ = was_.Rescan();
  OutputEndedWithConnection();
  return available_;
}

bool TWasPath::Refresh() {
  available_ = was_.EnsureConnected();
  OutputEndedWithConnection();
  return available_;
}

// Replacing a lost connection ends the streams on it, so only the flags are left to correct here;
// there is no stream to stop.
void TWasPath::OutputEndedWithConnection() {
  if (!outRunning_ || was_.RenderOpen()) return;
  outRunning_ = false;
  SetOutputRunning(false);
}

bool TWasPath::EndLostOutput() {
  // The exchange takes the notice even when nothing plays. StartOutput clears it as well, so a
  // posted loss that is handled after a restart does not stop the new signal.
  if (!renderLost_.exchange(false) || !outRunning_) return false;
  was_.Stop_Render();
  outRunning_ = false;
  SetOutputRunning(false);
  return true;
}

void TWasPath::Capture(void* user, const void* data, std::size_t bytes) {
  auto* self = static_cast<TWasPath*>(user);
  // This acquire pairs with the release in StartInput: once the flag reads false, the depth, the
  // channels and the writer's settings are visible here.
  if (self->stopIn_.load(std::memory_order_acquire)) return;
  const std::int32_t n = WasWritePacket(self->writer_, data, bytes, self->bits_, self->channels_, self->holeFrames_);
  self->capturedFrames_.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
}

void TWasPath::CaptureLoss(void* user, std::uint64_t frames) {
  auto* self = static_cast<TWasPath*>(user);
  if (self->stopIn_.load(std::memory_order_acquire)) return;
  self->writer_.Lost(frames);
}

// Ends a running capture first, then connects, checks the channels, opens the stream corked,
// passes its format to the callback and only then lets it run. Each failure returns false with
// stopIn_ set and errorText_ filled.
bool TWasPath::StartInput(const TAudioSettings& settings, const TAudioStartArgs& args) {
  StopInput(false);
  ClearAudioStatus();
  errorText_.clear();
  if (!Refresh()) {
    stopIn_.store(true);
    errorText_ = QString::fromUtf8(pa_strerror(PA_ERR_CONNECTIONREFUSED));
    return false;
  }
  const TDeviceInfo entry = was_.Get_Info_In(was_.GetInId(settings.wasIn));
  // Two-channel mode needs a second channel, so a mono device is refused before a stream is
  // opened.
  if (entry.IsMono && args.channelMode == kChannelModeTwo) {
    stopIn_.store(true);
    errorText_ = GetUiText(1177);
    // "Close" on the right, "Audio Device Setup" on the left (as the audio report has them).
    host_.ShowInfoWindow(
        GetUiText(20), GetUiText(1177),
        {{GetUiText(19), IAudioHost::kInfoButtonClose}, {GetUiText(20), IAudioHost::kInfoButtonAudioSetup}}, 15000,
        false);
    return false;
  }
  // Cleared before the stream opens, so that a loss of the new capture is posted again.
  lostPosted_.store(false);
  const int r = was_.Init_Capture(settings.wasIn, &TWasPath::Capture, this, &TWasPath::CaptureLoss);
  if (r != 0) {
    stopIn_.store(true);
    // Init_Capture answers -1 without a server, which is no PulseAudio code, so it is shown as a
    // refused connection.
    errorText_ = QString::fromUtf8(pa_strerror(r < 0 ? PA_ERR_CONNECTIONREFUSED : r));
    return false;
  }
  const TDevInfo info = was_.GetInInfo();
  // Set while the stream is still corked, since the capture callback reads them without a lock.
  bits_ = info.bits;
  channels_ = info.isMono ? 1 : 2;
  // The measurement microphone is on the left unless the setting says right; a mono device has
  // only the one channel.
  writer_.Configure(args.channelMode, settings.WasKanal || info.isMono);
  stopIn_.store(false, std::memory_order_release);
  if (was_.Start_Capture() != 0) {
    stopIn_.store(true);
    was_.StopIn();
    errorText_ = QString::fromUtf8(pa_strerror(PA_ERR_BADSTATE));
    return false;
  }
  running_ = true;
  SetSecondInputRunning(args.channelMode == kChannelModeTwo);
  SetInputRunning(true);
  return true;
}

void TWasPath::StopInput(bool) {
  // The stream ends under the main loop's lock: once StopIn returns, no packet is written.
  stopIn_.store(true, std::memory_order_release);
  was_.StopIn();
  if (running_) {
    running_ = false;
    ClearAudioStatus();
    // The test signal may outlast the capture, so its running mark is set again after the
    // clearing.
    if (outRunning_) SetOutputRunning(true);
  }
}

TAudioInputInfo TWasPath::GetInInfo() const {
  TAudioInputInfo out;
  const TDevInfo info = was_.GetInInfo();
  if (!running_ || info.id < 0) return out;
  out.id = info.id;
  out.ident = info.Guid;
  out.deviceName = info.Name;
  out.sampleRate = info.sr;
  out.bits = info.bits;
  out.bufferFrames = static_cast<std::int32_t>(info.buffer);
  out.isMono = info.isMono;
  out.exclusive = info.isEx;
  return out;
}

std::int32_t TWasPath::GetInVol() const { return was_.GetInVol(); }
std::int32_t TWasPath::GetOutVol() const { return was_.GetOutVol(); }

namespace {
// The list keeps the order of the device indexes. The description takes the larger depth: 0
// exclusive and 24 shared gives "24" before the unit text.
QList<TAudioDeviceInfo> ToList(const TWasAudio& was, bool in) {
  QList<TAudioDeviceInfo> list;
  const int n = in ? was.Num_in() : was.Num_out();
  for (int i = 0; i < n; ++i) {
    const TDeviceInfo d = in ? was.Get_Info_In(i) : was.Get_Info_Out(i);
    TAudioDeviceInfo info;
    info.id = d.DeviceId;
    info.name = d.DeviceName;
    info.description = QStringLiteral("%1 %2").arg(std::max(d.max48E, d.max48S)).arg(GetUiText(895));
    info.channels = d.channels;
    info.isMono = d.IsMono;
    list.push_back(info);
  }
  return list;
}
}  // namespace

QList<TAudioDeviceInfo> TWasPath::InputDevices() { return ToList(was_, true); }
QList<TAudioDeviceInfo> TWasPath::OutputDevices() { return ToList(was_, false); }

void TWasPath::Render(void* user, void* data, std::size_t bytes) {
  auto* self = static_cast<TWasPath*>(user);
  self->lastGain_ = TakeOutputGain(self->audio_, self->lastGain_);
  // Switched off, the signal is still generated, with gain 0, so the server gets a full buffer;
  // lastGain_ goes on being updated meanwhile.
  const double gain = self->audio_.outputOn.load(std::memory_order_acquire) ? self->lastGain_ : 0.0;
  const int sampleBytes = self->outBits_.load(std::memory_order_relaxed) == 16 ? 2 : 4;
  // A frame has two samples: 3840 bytes at 32 bits are 480 frames.
  const auto frames = static_cast<std::int32_t>(bytes / (2u * static_cast<unsigned>(sampleBytes)));
  if (sampleBytes == 2)
    FillTestSignalS16(self->audio_, gain, static_cast<std::int16_t*>(data), frames);
  else
    FillTestSignalS32(self->audio_, gain, static_cast<std::int32_t*>(data), frames);
}

bool TWasPath::StartOutput(const TAudioSettings& settings) {
  StopOutput();
  if (!Refresh() || settings.wasOut.size() <= 2) {
    SetOutputRunning(false);
    return false;
  }
  // lastGain_ belongs to the render callback, so it is reset only here, while no stream runs.
  lastGain_ = 0.0;
  renderLost_.store(false);
  // The stream's depth, as Init_Render chooses it: 16 bits for 16-bit devices, else 32.
  outBits_.store(was_.Get_Info_Out(was_.GetOutId(settings.wasOut)).max48S == 16 ? 16 : 32);
  const int r = was_.Init_Render(settings.wasOut, &TWasPath::Render, this);
  // Start_Render runs only when opening succeeded, so r == 0 inside this branch means that
  // starting failed; it has no code of its own and is shown as a bad state.
  if (r != 0 || was_.Start_Render() != 0) {
    was_.Stop_Render();
    errorText_ = QString::fromUtf8(pa_strerror(r < 0 ? PA_ERR_CONNECTIONREFUSED : (r == 0 ? PA_ERR_BADSTATE : r)));
    SetOutputRunning(false);
    return false;
  }
  outRunning_ = true;
  SetOutputRunning(true);
  return true;
}

void TWasPath::StopOutput() {
  // Makes a second stop harmless, as when StartOutput or the destructor calls it with nothing
  // playing.
  if (!outRunning_) return;
  was_.Stop_Render();
  outRunning_ = false;
  SetOutputRunning(false);
}

TAudioOutputInfo TWasPath::GetOutInfo() const {
  TAudioOutputInfo out;
  const TDevInfo info = was_.GetOutInfo();
  if (!outRunning_) return out;
  out.deviceName = info.Name;
  out.bits = info.bits;
  out.bufferFrames = static_cast<std::int32_t>(info.buffer);
  return out;
}

}  // namespace vx
