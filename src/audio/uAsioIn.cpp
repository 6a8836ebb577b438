#include "audio/uAsioIn.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/uTestSignal.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "platform/uRound.h"

namespace vx {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

inline std::int32_t ReadInt24(const unsigned char* p) {
  const std::uint32_t u = (static_cast<std::uint32_t>(p[0]) << 8) | (static_cast<std::uint32_t>(p[1]) << 16) |
                          (static_cast<std::uint32_t>(p[2]) << 24);
  return static_cast<std::int32_t>(u);
}
inline std::int16_t ReadInt16(const unsigned char* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
inline std::int32_t ReadInt32(const unsigned char* p) {
  std::uint32_t u;
  std::memcpy(&u, p, 4);
  return static_cast<std::int32_t>(u);
}
inline double ReadFloat32(const unsigned char* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
inline double ReadFloat64(const unsigned char* p) {
  double d;
  std::memcpy(&d, p, 8);
  return d;
}

// The value of sample k of a buffer, full scale 1.0 (at 48 kHz).
inline double SampleValue(const unsigned char* b, int type, std::uint32_t k) {
  switch (type) {
    case ASIOSTInt16LSB: return ReadInt16(b + 2 * k) / 32767.0;
    case ASIOSTInt24LSB: return ReadInt24(b + 3 * k) / 2147483647.0;
    case ASIOSTInt32LSB: return ReadInt32(b + 4 * k) / 2147483647.0;
    case ASIOSTFloat32MSB:
    case ASIOSTFloat32LSB: return ReadFloat32(b + 4 * k);
    default: return ReadFloat64(b + 8 * k);
  }
}

// The mean of samples k and k + 1, computed as the driver's interface defines it for each type.
inline double PairValue(const unsigned char* b, int type, std::uint32_t k) {
  switch (type) {
    case ASIOSTInt16LSB: return ReadInt16(b + 2 * k) * (1.0 / 65534.0) + ReadInt16(b + 2 * k + 2) * (1.0 / 65534.0);
    case ASIOSTInt24LSB:
      return ReadInt24(b + 3 * k) * (1.0 / 4294967294.0) + ReadInt24(b + 3 * k + 3) * (1.0 / 4294967294.0);
    case ASIOSTInt32LSB:
      return ReadInt32(b + 4 * k) * (1.0 / 4294967294.0) + ReadInt32(b + 4 * k + 4) * (1.0 / 4294967294.0);
    case ASIOSTFloat32MSB:
    case ASIOSTFloat32LSB: return (ReadFloat32(b + 4 * k) + ReadFloat32(b + 4 * k + 4)) * 0.5;
    default: return (ReadFloat64(b + 8 * k) + ReadFloat64(b + 8 * k + 8)) * 0.5;
  }
}

std::uint64_t MonotonicNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

bool AsioTypeSupported(int type) {
  switch (type) {
    case ASIOSTInt16LSB:
    case ASIOSTInt24LSB:
    case ASIOSTInt32LSB:
    case ASIOSTFloat32MSB:
    case ASIOSTFloat32LSB:
    case ASIOSTFloat64MSB:
    case ASIOSTFloat64LSB: return true;
    default: return false;
  }
}

namespace {

// Writes n values, value(buffer, k) for k = 0..n-1, of in1 into ring 1 and of in2 (when given)
// into ring 2 from position w on; returns the position after them. The loops run between the
// rings' wraps.
template <class Value>
std::int32_t ConvertRuns(const unsigned char* in1, const unsigned char* in2, std::uint32_t n, double* r1, double* r2,
                         std::int32_t w, Value value) {
  std::uint32_t k = 0;
  while (k < n) {
    const std::uint32_t run = std::min<std::uint32_t>(n - k, static_cast<std::uint32_t>(kSampleRingLength - w));
    for (std::uint32_t i = 0; i < run; ++i) TSampleRings::StoreSlot(r1 + w + i, value(in1, k + i));
    if (in2)
      for (std::uint32_t i = 0; i < run; ++i) TSampleRings::StoreSlot(r2 + w + i, value(in2, k + i));
    k += run;
    w += static_cast<std::int32_t>(run);
    if (w >= kSampleRingLength) w = 0;
  }
  return w;
}

// The same for one sample type, known when compiled.
template <int kType>
std::int32_t ConvertAs(const unsigned char* in1, const unsigned char* in2, std::uint32_t n, bool a96, double* r1,
                       double* r2, std::int32_t w) {
  if (a96)
    return ConvertRuns(in1, in2, n, r1, r2, w,
                       [](const unsigned char* b, std::uint32_t k) { return PairValue(b, kType, 2 * k); });
  return ConvertRuns(in1, in2, n, r1, r2, w,
                     [](const unsigned char* b, std::uint32_t k) { return SampleValue(b, kType, k); });
}

}  // namespace

bool AsioConvertInput(const void* in1, const void* in2, int type, std::uint32_t frames, bool a96, TSampleRings& rings) {
  const std::int32_t w = AsioStoreInput(in1, in2, type, frames, a96, rings);
  if (w < 0) return false;
  rings.PublishWriteIndex(w);
  return true;
}

std::int32_t AsioStoreInput(const void* in1, const void* in2, int type, std::uint32_t frames, bool a96,
                            TSampleRings& rings) {
  if (!AsioTypeSupported(type)) return -1;
  const auto* b1 = static_cast<const unsigned char*>(in1);
  const auto* b2 = static_cast<const unsigned char*>(in2);
  double* r1 = rings.Ring1();
  double* r2 = rings.Ring2();
  // A period longer than the rings keeps its last values; those before them are lost.
  const std::uint32_t all = a96 ? frames / 2 : frames;
  const std::uint32_t n = std::min<std::uint32_t>(all, kSampleRingLength);
  const std::uint32_t skip = all - n;
  if (skip > 0) rings.NoteInputBreak(skip);
  const std::size_t skipBytes = static_cast<std::size_t>(skip) * (a96 ? 2 : 1) * AsioSampleSize(type);
  b1 += skipBytes;
  if (b2) b2 += skipBytes;
  std::int32_t w = rings.BeginWrite(static_cast<std::int32_t>(n));
  switch (type) {
    case ASIOSTInt16LSB: w = ConvertAs<ASIOSTInt16LSB>(b1, b2, n, a96, r1, r2, w); break;
    case ASIOSTInt24LSB: w = ConvertAs<ASIOSTInt24LSB>(b1, b2, n, a96, r1, r2, w); break;
    case ASIOSTInt32LSB: w = ConvertAs<ASIOSTInt32LSB>(b1, b2, n, a96, r1, r2, w); break;
    case ASIOSTFloat32MSB:
    case ASIOSTFloat32LSB: w = ConvertAs<ASIOSTFloat32LSB>(b1, b2, n, a96, r1, r2, w); break;
    default: w = ConvertAs<ASIOSTFloat64LSB>(b1, b2, n, a96, r1, r2, w); break;
  }
  return w;
}

bool FillAsioOutBlock(void* block, std::uint32_t frames, int type, double gain, const double* table,
                      std::int32_t tableSize, std::int32_t& pos) {
  auto* b = static_cast<unsigned char*>(block);
  if (tableSize < 1 || pos < 0 || pos >= tableSize) pos = 0;
  for (std::uint32_t f = 0; f < frames; ++f) {
    const double v = tableSize > 0 ? table[pos] : 0.0;
    switch (type) {
      case ASIOSTInt32LSB: {
        const auto s = static_cast<std::int32_t>(std::nearbyint(gain * 2147483647.0 * v));
        std::memcpy(b + 4 * f, &s, 4);
        break;
      }
      case ASIOSTInt16LSB: {
        const auto s = static_cast<std::int16_t>(std::nearbyint(gain * 32767.0 * v));
        std::memcpy(b + 2 * f, &s, 2);
        break;
      }
      case ASIOSTInt24LSB: {
        const auto s = static_cast<std::int32_t>(std::nearbyint(gain * 8388607.0 * v));
        b[3 * f] = static_cast<unsigned char>(s & 0xFF);
        b[3 * f + 1] = static_cast<unsigned char>((s >> 8) & 0xFF);
        b[3 * f + 2] = static_cast<unsigned char>((s >> 16) & 0xFF);
        break;
      }
      case ASIOSTFloat32MSB:
      case ASIOSTFloat32LSB: {
        const float s = static_cast<float>(gain * v);
        std::memcpy(b + 4 * f, &s, 4);
        break;
      }
      case ASIOSTFloat64MSB:
      case ASIOSTFloat64LSB: {
        const double s = gain * v;
        std::memcpy(b + 8 * f, &s, 8);
        break;
      }
      default: return false;
    }
    if (tableSize > 0 && ++pos >= tableSize) pos = 0;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

TAsioPath::TAsioPath(IAudioHost& host, TAudioShared& shared) : host_(host), shared_(shared) {}

TAsioPath::~TAsioPath() {
  if (driver_) StopAsio(false);
}

void TAsioPath::Report(const QString& header, const QString& text) { host_.ShowAudioError(header, text); }

bool TAsioPath::Check(int code, const QString& step) {
  if (code == ASE_OK || code == ASE_SUCCESS) return true;
  errorText_ = AsioErrorText(code);
  Report(step, errorText_);
  return false;
}

bool TAsioPath::StartInput(const TAudioSettings& settings, const TAudioStartArgs& args) {
  TAsioSettings s;
  s.driverId = settings.ASIOGuid.isEmpty() ? settings.ASIODeviceName : settings.ASIOGuid;
  s.deviceName = settings.ASIODeviceName;
  s.inputId = settings.ASIOInputID;
  s.inputIdV = settings.ASIOInputIDV;
  s.outputId = settings.ASIOOutputID;
  s.asio96 = settings.ASIO96;
  s.maxBufferSize = settings.asioMaxBuffer;
  return StartAsioGuarded(s, args.withOutput, args.channelMode == kChannelModeTwo, host_.MessungLaeuft());
}

bool TAsioPath::StartAsioGuarded(TAsioSettings& s, bool withOutput, bool twoChannels, bool measuring) {
  try {
    return StartAsio(s, withOutput, twoChannels, measuring);
  } catch (...) {
    try {
      if (driver_) {
        driver_->Stop();
        driver_->DisposeBuffers();
      }
    } catch (...) {
    }
    ClearAudioStatus();
    inputOn_.store(false);
    useOutput_.store(false);
    useRef_.store(false);
    driver_.reset();
    running_ = false;
    errorText_ = GetUiText(56);
    Report(GetUiText(59), GetUiText(56) + kCrLf + GetUiText(57) + kCrLf + GetUiText(58));
    return false;
  }
}

bool TAsioPath::SoftRestart() {
  if (!driver_ || !running_) return false;
  driver_->Stop();
  const int started = driver_->Start();
  // A server that ended meanwhile is told by its shutdown notice (the lost device), not here.
  if (started != ASE_OK && driver_->ServerGone()) return false;
  return Check(started, QStringLiteral("Start ASIO Reset"));
}

TAudioInputInfo TAsioPath::GetInInfo() const {
  TAudioInputInfo info;
  if (!running_) return info;
  info.id = 0;
  info.ident = driver_ ? driver_->ServerName() : QString();
  info.deviceName = deviceName_;
  info.inputLabel = kanalLabel_;
  info.refLabel = refKanalLabel_;
  info.sampleRate = sampleRate_;
  info.bits = 32;
  info.bufferFrames = bufferSize_;
  return info;
}

TAudioOutputInfo TAsioPath::GetOutInfo() const {
  TAudioOutputInfo out;
  if (!useOutput_.load()) return out;
  out.deviceName = deviceName_;
  out.bits = 32;
  out.bufferFrames = bufferSize_;
  return out;
}

QList<TAudioDeviceInfo> TAsioPath::InputDevices() {
  QList<TAudioDeviceInfo> list;
  for (const TAsioDriverDesc& d : ListAsioDrivers()) {
    TAudioDeviceInfo info;
    info.id = d.id;
    info.name = d.name;
    info.description = d.path;
    list.push_back(info);
  }
  return list;
}

void TAsioPath::FailStart(const QString& reason, int code, const QString& step) {
  // Everything is undone before a message is shown: a message's event loop may start or stop the
  // input again.
  ClearAudioStatus();
  inputOn_.store(false);
  useOutput_.store(false);
  useRef_.store(false);
  driver_.reset();
  running_ = false;
  // One message tells the failure and, when an ALSA input opens to take over, the fall-back to
  // it; a failed step's error is part of it.
  QString why = reason;
  if (!step.isEmpty()) {
    errorText_ = AsioErrorText(code);
    why = step + QStringLiteral(": ") + errorText_;
  } else if (!reason.isEmpty()) {
    errorText_ = reason;
  }
  QString text = GetUiText(53);
  // The fall-back is named: the setting of the system's default alone does not say which input
  // that is.
  const int fallback = FirstUsableWaveInDevice();
  if (fallback >= 0) text += kCrLf + kCrLf + GetUiText(54) + kCrLf + FallbackInputText(GetWaveInDeviceName(fallback));
  if (!why.isEmpty()) text += kCrLf + kCrLf + why;
  if (errorText_.isEmpty()) errorText_ = GetUiText(53);
  Report(GetUiText(55), text);
}

bool TAsioPath::StartAsio(TAsioSettings& s, bool withOutput, bool twoChannels, bool measuring) {
  if (driver_) StopAsio(false);
  errorText_.clear();
  changedRate_.store(0);
  deviceName_ = s.deviceName.isEmpty() ? s.driverId : s.deviceName;
  // 1, 2: the driver of the stored identity among the servers that run now.
  // A server that is not there (or hangs) is told once, whether other servers run or not: the
  // start fails and the next start uses the default input.
  const TAsioDriverList list = ListAsioDrivers();
  int found = -1;
  for (int i = 0; i < list.size(); ++i)
    if (list[i].id == s.driverId) found = i;
  const QString notThere = GetUiText(50) + deviceName_ + (GetUiText(51).isEmpty() ? QString() : kCrLf + GetUiText(51));
  if (found < 0) {
    FailStart(notThere);
    return false;
  }
  driver_ = std::make_unique<TOpenASIO>(list[found].id);
  if (!driver_->HasDriver()) {
    FailStart(driver_->Busy() ? JackBusyText() : notThere);
    return false;
  }
  // 3: init.
  if (driver_->Init(nullptr) != 1) {
    FailStart(AsioErrorText(ASE_NoClock));
    return false;
  }
  // 4: the rate. A server runs at its own rate; one that offers neither 48 nor 96 kHz is refused.
  double r = s.asio96 ? 96000.0 : 48000.0;
  if (driver_->CanSampleRate(r) != ASE_OK) {
    r = (r == 96000.0) ? 48000.0 : 96000.0;
    const bool ok = driver_->CanSampleRate(r) == ASE_OK;
    if (!ok) {
      // A server that ended meanwhile has no rate: the start failed as for a server not there.
      double actual = 0;
      if (driver_->GetSampleRate(actual) != ASE_OK || driver_->ServerGone()) {
        FailStart(notThere);
        return false;
      }
      // Never measured at another rate: the start is refused with the device error.
      ClearAudioStatus();
      driver_.reset();
      errorText_ = SampleRateErrorText(static_cast<std::uint32_t>(Round(actual)));
      Report(GetUiText(101), errorText_);
      return false;
    }
    TOpenASIO* const mine = driver_.get();
    Report(GetUiText(1142), GetUiText(1141)
                                .replace(QStringLiteral("%s"), s.deviceName)
                                .replace(QStringLiteral("%d"), QString::number(Round(r / 1000.0))));
    // The message's event loop may have stopped or started the input meanwhile.
    if (driver_.get() != mine) return false;
    s.asio96 = (r == 96000.0);
  }
  if (driver_->SetSampleRate(r) != ASE_OK) {
    FailStart(AsioErrorText(ASE_NoClock));
    return false;
  }
  sampleRate_ = static_cast<std::uint32_t>(r);
  a96_ = s.asio96;
  // 5: buffer size.
  int minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
  if (const int e = driver_->GetBufferSize(minSize, maxSize, preferred, granularity); e != ASE_OK) {
    FailStart(QString(), e, QStringLiteral("Get Buffer Size"));
    return false;
  }
  bufferSize_ = preferred > s.maxBufferSize ? std::max(minSize, s.maxBufferSize) : preferred;
  // 6, 7: channels and buffer descriptions.
  int inputs = 0, outputs = 0;
  driver_->GetChannels(inputs, outputs);
  const bool useOutput = withOutput && s.outputId >= 0 && s.outputId <= outputs - 1;
  const bool useRef = twoChannels && !measuring && s.inputIdV >= 0 && s.inputIdV < inputs && s.inputIdV != s.inputId;
  infoCount_ = 0;
  infos_[infoCount_++] = TASIOBufferInfo{1, s.inputId, {nullptr, nullptr}};
  if (useRef) infos_[infoCount_++] = TASIOBufferInfo{1, s.inputIdV, {nullptr, nullptr}};
  if (useOutput) infos_[infoCount_++] = TASIOBufferInfo{0, s.outputId, {nullptr, nullptr}};
  // 8: channel information.
  TASIOChannelInfo ci;
  ci.channel = s.inputId;
  ci.isInput = 1;
  if (const int e = driver_->GetChannelInfo(ci); e != ASE_OK) {
    FailStart(QString(), e, QStringLiteral("GetChannelInfo 1"));
    return false;
  }
  kanalLabel_ = QString::fromLocal8Bit(ci.name);
  inputType_ = ci.type;
  refKanalLabel_.clear();
  if (useRef) {
    TASIOChannelInfo cr;
    cr.channel = s.inputIdV;
    cr.isInput = 1;
    if (const int e = driver_->GetChannelInfo(cr); e != ASE_OK) {
      FailStart(QString(), e, QStringLiteral("GetChannelInfo Ref"));
      return false;
    }
    refKanalLabel_ = QString::fromLocal8Bit(cr.name);
  }
  if (useOutput) {
    TASIOChannelInfo co;
    co.channel = s.outputId;
    co.isInput = 0;
    if (const int e = driver_->GetChannelInfo(co); e != ASE_OK) {
      FailStart(QString(), e, QStringLiteral("GetChannelInfo Output"));
      return false;
    }
    outputType_ = co.type;
  }
  // A sample type the path cannot read is refused here, once, instead of at every period.
  if (!AsioTypeSupported(inputType_) || (useOutput && !AsioTypeSupported(outputType_))) {
    const int bad = AsioTypeSupported(inputType_) ? outputType_ : inputType_;
    FailStart(GetUiText(791).replace(QStringLiteral("%s"), QString::number(bad)));
    return false;
  }
  // The test-signal table follows the rate in use (each value twice at 96 kHz).
  FitNoiseBuffer(shared_, a96_);
  // 9, 10: callbacks and buffers.
  TASIOCallbacks cb;
  cb.bufferSwitch = &TAsioPath::BufferSwitch;
  cb.sampleRateDidChange = &TAsioPath::RateChanged;
  cb.asioMessage = &TAsioPath::Message;
  cb.user = this;
  useOutput_.store(useOutput);
  useRef_.store(useRef);
  lastGain_ = 0.0;
  if (const int e = driver_->CreateBuffers(infos_, infoCount_, bufferSize_, cb); e != ASE_OK) {
    FailStart(QString(), e, QStringLiteral("Create Buffers"));
    return false;
  }
  // 11, 12: start; the process callback converts from the first period on.
  inputOn_.store(true);
  const int started = driver_->Start();
  if (started != ASE_OK) {
    // Undone before the message: its event loop may stop or start the input again.
    FailStart(QString(), started, QStringLiteral("Start ASIO"));
    return false;
  }
  // 13.
  running_ = true;
  SetInputRunning(true);
  SetSecondInputRunning(useRef);
  SetOutputRunning(useOutput);
  return true;
}

void TAsioPath::StopAsio(bool reportErrors) {
  // The driver leaves the path before anything is told: a message's own event loop may stop or
  // start the input again (a server that went away meanwhile), and must find nothing half-stopped.
  const std::unique_ptr<TOpenASIO> driver = std::move(driver_);
  running_ = false;
  if (!driver) return;
  // Deactivation returns after the last process callback has ended (or the client is given up
  // when its server does not answer): from here on nothing writes the rings or the output for
  // this driver, and a new start cannot overlap it.
  const int stopped = driver->Stop();
  inputOn_.store(false);
  SetInputRunning(false);
  const int disposed = driver->DisposeBuffers();
  if (useOutput_.exchange(false)) SetOutputRunning(false);
  useRef_.store(false);
  SetSecondInputRunning(false);
  // A server that hung or ended is told by the start that follows (or the lost-device notice),
  // not as a failed stop.
  if (!reportErrors || driver->ServerGone()) return;
  Check(stopped, QStringLiteral("Stop ASIO"));
  Check(disposed, QStringLiteral("Dispose Buffer"));
}

void TAsioPath::BufferSwitch(void* user, const TAsioProcessContext& ctx, int, int) {
  static_cast<TAsioPath*>(user)->Process(ctx);
}

void TAsioPath::Process(const TAsioProcessContext& ctx) {
  const std::uint64_t t0 = MonotonicNanos();
  // Output: the test signal, or silence while it is not audible.
  if (useOutput_.load(std::memory_order_relaxed)) {
    void* out = ctx.infos[ctx.count - 1].buffers[0];
    if (shared_.outputOn.load(std::memory_order_relaxed)) {
      // The gain lock is only tried: an audio thread never waits for it.
      if (shared_.outputGainLock.try_lock()) {
        lastGain_ = shared_.outputGain;
        shared_.outputGainLock.unlock();
      }
      std::int32_t pos = shared_.tadPlayPos.load(std::memory_order_relaxed);
      FillAsioOutBlock(out, ctx.frames, outputType_, lastGain_, shared_.tadTable.data(),
                       static_cast<std::int32_t>(shared_.tadTable.size()), pos);
      shared_.tadPlayPos.store(pos, std::memory_order_relaxed);
    } else {
      std::memset(out, 0, static_cast<size_t>(AsioSampleSize(outputType_)) * ctx.frames);
    }
  }
  // Input: convert into the rings.
  if (inputOn_.load(std::memory_order_acquire)) {
    const void* ref = useRef_.load(std::memory_order_relaxed) ? ctx.infos[1].buffers[0] : nullptr;
    // A period handed over late or again gives only the frames not taken before (whole pairs at
    // 96 kHz). They are published only once the driver confirms that the server's cycle is still
    // theirs (else they may hold parts of another cycle: not taken, lost); samples lost before
    // them are a break, noted before they are published (at 48,000 samples/s like the rings).
    const std::uint32_t skip = std::min(ctx.frames, a96_ ? (ctx.repeatedFrames + 1u) & ~1u : ctx.repeatedFrames);
    if (ctx.inputNew && skip < ctx.frames) {
      const auto bytes = static_cast<std::size_t>(skip) * static_cast<std::size_t>(AsioSampleSize(inputType_));
      const auto* in1 = static_cast<const unsigned char*>(ctx.infos[0].buffers[0]) + bytes;
      const auto* in2 = ref ? static_cast<const unsigned char*>(ref) + bytes : nullptr;
      const std::int32_t w = AsioStoreInput(in1, in2, inputType_, ctx.frames - skip, a96_, shared_.rings);
      if (w >= 0 && ctx.Confirm()) {
        if (ctx.xrun) shared_.rings.NoteInputBreak(a96_ ? ctx.xrunFrames / 2 : ctx.xrunFrames);
        shared_.rings.PublishWriteIndex(w);
      }
    }
  }
  const std::uint64_t dt = MonotonicNanos() - t0;
  periods_.fetch_add(1, std::memory_order_relaxed);
  callbackNs_.fetch_add(dt, std::memory_order_relaxed);
  if (dt > maxCallbackNs_.load(std::memory_order_relaxed)) maxCallbackNs_.store(dt, std::memory_order_relaxed);
}

void TAsioPath::RateChanged(void* user, double rate) {
  auto* self = static_cast<TAsioPath*>(user);
  if (Round(rate) == static_cast<std::int64_t>(self->sampleRate_)) {
    self->host_.PostMessage(WM_VX_ASIORESET, 0, kAsioResetRateNotice);
  } else {
    // The main thread stops the input and tells the user the rate (command 3).
    self->changedRate_.store(static_cast<std::uint32_t>(Round(rate)));
    self->host_.PostCommand(kCmdStopOnRateChange, 0);
  }
}

int TAsioPath::Message(void* user, int selector, int) {
  auto* self = static_cast<TAsioPath*>(user);
  switch (selector) {
    case kAsioResetRequest:
    case kAsioBufferSizeChange:
    case kAsioResyncRequest:
    case kAsioLatenciesChanged: self->host_.PostMessage(WM_VX_ASIORESET, 0, selector); return 0;
    case kAsioServerShutdown:
      // The server is gone: the input no longer runs; the main window restarts it when the
      // server is back, and reports the device lost when it stays away.
      self->inputOn_.store(false);
      SetInputRunning(false);
      self->host_.PostMessage(WM_VX_ASIORESET, 0, kAsioServerShutdown);
      return 0;
    default: return 0;
  }
}

}  // namespace vx
