#include "audio/uWasAudio.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "audio/uCapturePacer.h"
#include "platform/uRound.h"

namespace vx {

namespace {

// The server keeps more for the stream than the largest backlog taken (credit, slack and drift):
// audio the server had to drop because the reader fell that far behind then always arrives as a
// backlog the reader flushes, and so it is noted as a break, never joined on silently.
constexpr std::uint32_t kCaptureMaxFrames = 192000;    // 4 s
constexpr std::uint32_t kCaptureFragmentFrames = 480;  // 10 ms
// How long the window's thread waits for the server's answer before it counts the server as lost.
constexpr pa_usec_t kAnswerLimitUsec = 2 * PA_USEC_PER_SEC;

std::int32_t BitsOfFormat(pa_sample_format_t f) {
  switch (f) {
    case PA_SAMPLE_S24LE:
    case PA_SAMPLE_S24BE:
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S24_32BE: return 24;
    case PA_SAMPLE_S32LE:
    case PA_SAMPLE_S32BE:
    case PA_SAMPLE_FLOAT32LE:
    case PA_SAMPLE_FLOAT32BE: return 32;
    default: return 16;
  }
}

// One volume with its mute: the mean of the channels in dB, and whether the channels differ.
struct TVol {
  bool valid = false;
  bool muted = false;
  double dB = 0;
  pa_cvolume cv{};
};

TVol VolOf(const pa_cvolume& cv, int mute) {
  TVol v;
  v.valid = pa_cvolume_valid(&cv) != 0;
  v.muted = mute != 0;
  v.cv = cv;
  if (v.valid) v.dB = pa_sw_volume_to_dB(pa_cvolume_avg(&cv));
  return v;
}

}  // namespace

struct TWasAudio::Impl {
  TWasAudio* owner = nullptr;
  pa_threaded_mainloop* ml = nullptr;
  pa_context* ctx = nullptr;
  bool connected = false;
  std::function<void(int)> notify;

  std::vector<TDeviceInfo> inList, outList;
  std::vector<std::uint32_t> inIndex, outIndex;  // the server's indices of the listed devices
  QString defaultSource, defaultSink;

  pa_stream* capture = nullptr;
  TWasCaptureSink sink = nullptr;
  // Set and cleared under the main loop's lock, read on the main loop at a flush: atomic, so that
  // a read the thread sanitizer can no longer place (a flush long ago) is not taken for a race.
  std::atomic<TWasCaptureLoss> lossSink{nullptr};
  void* sinkUser = nullptr;
  std::atomic<std::uint64_t> backlogDropped{0};  // frames dropped since the last loss was told
  std::uint32_t captureSourceIndex = PA_INVALID_INDEX;
  TCapturePacer pace{48000};  // the arrival of the capture's packets (main loop only)
  bool paceStarted = false, flushing = false;
  TVol lastSourceVol, lastOutputVol;

  pa_stream* render = nullptr;
  TWasRenderSource source = nullptr;
  void* sourceUser = nullptr;

  // The server did not answer in time: the connection counts as lost (no further wait for it),
  // and the next use connects anew.
  bool hung = false;

  void Signal() { pa_threaded_mainloop_signal(ml, 0); }
  static void WakeUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* u) {
    static_cast<Impl*>(u)->Signal();
  }
  // Waits under the loop's lock until done() holds, at most the answer limit; false (and the
  // server hung, a running capture lost) when the time ran out.
  template <class Done>
  bool WaitUntil(Done done) {
    if (done()) return true;
    if (hung || !ctx) return false;
    const pa_usec_t deadline = pa_rtclock_now() + kAnswerLimitUsec;
    pa_time_event* wake = pa_context_rttime_new(ctx, deadline, &Impl::WakeUp, this);
    while (!done() && pa_rtclock_now() < deadline) pa_threaded_mainloop_wait(ml);
    if (wake) pa_threaded_mainloop_get_api(ml)->time_free(wake);
    if (done()) return true;
    hung = true;
    if (capture && sink) {
      owner->captureLost_.store(true);
      Notify(kWasNoticeState);
    }
    return false;
  }
  void Wait(pa_operation* op) {
    if (!op) return;
    if (!WaitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; })) pa_operation_cancel(op);
    pa_operation_unref(op);
  }
  void Notify(int lParam) {
    if (notify) notify(lParam);
  }

  static void ContextState(pa_context* c, void* u) {
    auto* d = static_cast<Impl*>(u);
    const pa_context_state_t st = pa_context_get_state(c);
    if (st == PA_CONTEXT_FAILED && d->capture) {
      d->owner->captureLost_.store(true);
      d->Notify(kWasNoticeState);
    }
    if (st == PA_CONTEXT_FAILED && d->render && d->source) d->Notify(kWasNoticeRenderLost);
    d->Signal();
  }

  static void StreamState(pa_stream* s, void* u) {
    auto* d = static_cast<Impl*>(u);
    const pa_stream_state_t st = pa_stream_get_state(s);
    if (s == d->capture && (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) && d->sink) {
      // The device went away under the stream (streams here never move to another device).
      d->owner->captureLost_.store(true);
      d->Notify(kWasNoticeState);
    }
    if (s == d->render && (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) && d->source)
      d->Notify(kWasNoticeRenderLost);
    d->Signal();
  }

  static void Read(pa_stream* s, size_t, void* u) {
    auto* d = static_cast<Impl*>(u);
    for (;;) {
      const void* data = nullptr;
      size_t n = 0;
      if (pa_stream_peek(s, &data, &n) < 0 || n == 0) return;  // empty (or the stream ended)
      if (d->Backlog(s, n)) {
        const std::uint64_t frames = n / pa_frame_size(pa_stream_get_sample_spec(s));
        d->owner->droppedFrames_.fetch_add(frames, std::memory_order_relaxed);
        d->backlogDropped += frames;
        if (!d->flushing) d->TellLoss();  // no flush under way (the server refused it)
      } else if (d->sink) {
        d->sink(d->sinkUser, data, n);  // data null: a hole
      }
      pa_stream_drop(s);
    }
  }

  // A reader that fell behind (the main loop stalled, or the sink was slower than real time), or a
  // server or source that stalled and then sent what it owed, delivers a backlog. The pacer lets
  // the packets make up to kBacklogCreditSeconds of lateness at once: such a backlog is taken
  // whole. Packets that arrive faster than real time beyond that and the pacer's slack mark a
  // longer backlog: the server's queue is flushed, and every packet up to the flush's answer,
  // which travels behind the data sent before it, is dropped and counted; the answer tells the
  // loss. Called on the main loop with the packet's bytes; true when the packet is dropped.
  bool Backlog(pa_stream* s, size_t bytes) {
    const double now = MonotonicSeconds();
    if (flushing) return true;
    const size_t frameBytes = pa_frame_size(pa_stream_get_sample_spec(s));
    if (!paceStarted) {
      // The first packet sets the start: it holds audio recorded before it arrived. The slack
      // covers two fragments, however large the server made them.
      const pa_buffer_attr* a = pa_stream_get_buffer_attr(s);
      const double fragment = a ? static_cast<double>(a->fragsize / frameBytes) / 48000.0 : 0.0;
      pace = TCapturePacer(48000, 2 * fragment, kBacklogCreditSeconds, kBacklogMaxDriftSeconds);
      pace.Start(now);
      paceStarted = true;
      return false;
    }
    if (pace.Read(static_cast<std::int64_t>(bytes / frameBytes), now) <= 0) return false;
    if (pa_operation* op = pa_stream_flush(s, &Impl::Flushed, this)) {
      pa_operation_unref(op);
      flushing = true;
    }
    return true;
  }
  static void Flushed(pa_stream*, int, void* u) {
    auto* d = static_cast<Impl*>(u);
    d->flushing = false;
    d->paceStarted = false;
    d->TellLoss();
  }
  // The packets dropped since the last loss was told go to the loss sink, before the sink gets
  // the next packet. What the flush dropped in the server is not known and not counted.
  void TellLoss() {
    const TWasCaptureLoss loss = lossSink.load(std::memory_order_relaxed);
    const std::uint64_t dropped = backlogDropped.exchange(0, std::memory_order_relaxed);
    if (loss && sink) loss(sinkUser, dropped);
  }

  static void Write(pa_stream* s, size_t nbytes, void* u) {
    auto* d = static_cast<Impl*>(u);
    void* buf = nullptr;
    size_t n = nbytes;
    if (pa_stream_begin_write(s, &buf, &n) < 0 || !buf) return;
    if (d->source) d->source(d->sourceUser, buf, n);
    pa_stream_write(s, buf, n, nullptr, 0, PA_SEEK_RELATIVE);
  }

  static void Success(pa_stream*, int, void* u) { static_cast<Impl*>(u)->Signal(); }

  // Change notices: volume and mute of the capture device and of our stream are compared with
  // the last ones seen, so that a change of state alone posts nothing.
  static void SourceInfoChanged(pa_context*, const pa_source_info* i, int eol, void* u) {
    auto* d = static_cast<Impl*>(u);
    if (eol || !i) return;
    d->Compare(d->lastSourceVol, VolOf(i->volume, i->mute));
  }
  static void OutputInfoChanged(pa_context*, const pa_source_output_info* i, int eol, void* u) {
    auto* d = static_cast<Impl*>(u);
    if (eol || !i) return;
    d->Compare(d->lastOutputVol, VolOf(i->volume, i->mute));
  }
  void Compare(TVol& last, const TVol& now) {
    if (!last.valid) {
      last = now;
      return;
    }
    const bool meanChanged = last.muted != now.muted || std::fabs(last.dB - now.dB) > 1e-9;
    const bool channelsChanged = !pa_cvolume_equal(&last.cv, &now.cv);
    last = now;
    if (meanChanged)
      Notify(kWasNoticeVolume);
    else if (channelsChanged)
      Notify(kWasNoticeChannelVolume);
  }

  static void Event(pa_context* c, pa_subscription_event_type_t t, uint32_t idx, void* u) {
    auto* d = static_cast<Impl*>(u);
    const unsigned facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned type = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE || facility == PA_SUBSCRIPTION_EVENT_SINK) {
      if (type == PA_SUBSCRIPTION_EVENT_NEW || type == PA_SUBSCRIPTION_EVENT_REMOVE) {
        d->Notify(kWasNoticeState);
        return;
      }
    }
    if (!d->capture || type != PA_SUBSCRIPTION_EVENT_CHANGE) return;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && idx == d->captureSourceIndex) {
      if (pa_operation* op = pa_context_get_source_info_by_index(c, idx, &Impl::SourceInfoChanged, d))
        pa_operation_unref(op);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT && idx == pa_stream_get_index(d->capture)) {
      if (pa_operation* op = pa_context_get_source_output_info(c, idx, &Impl::OutputInfoChanged, d))
        pa_operation_unref(op);
    }
  }

  // ---- listing ----
  struct ListCtx {
    Impl* d;
    std::vector<TDeviceInfo>* list;
    std::vector<std::uint32_t>* index;
  };
  static void Fill(TDeviceInfo& info, const char* name, const char* desc, const pa_sample_spec& ss) {
    info.DeviceId = QString::fromUtf8(name);
    info.DeviceName = QString::fromUtf8(desc && *desc ? desc : name);
    info.max48E = 0;
    info.max48S = BitsOfFormat(ss.format);
    info.channels = ss.channels;
    info.IsMono = ss.channels == 1;
    info.isExtensible = false;
  }
  // One entry of the source or the sink list (pa_source_info / pa_sink_info).
  template <class Info>
  static void DeviceList(pa_context*, const Info* i, int eol, void* u) {
    auto* lc = static_cast<ListCtx*>(u);
    if (eol) {
      lc->d->Signal();
      return;
    }
    TDeviceInfo info;
    Fill(info, i->name, i->description, i->sample_spec);
    lc->list->push_back(info);
    lc->index->push_back(i->index);
  }
  static void ServerInfo(pa_context*, const pa_server_info* i, void* u) {
    auto* d = static_cast<Impl*>(u);
    if (i) {
      d->defaultSource = QString::fromUtf8(i->default_source_name ? i->default_source_name : "");
      d->defaultSink = QString::fromUtf8(i->default_sink_name ? i->default_sink_name : "");
    }
    d->Signal();
  }

  // Volume queries (synchronous, under the lock).
  struct VolCtx {
    Impl* d;
    TVol vol;
  };
  // The volume of a source, sink, source output or sink input (each info has volume and mute).
  template <class Info>
  static void VolumeOf(pa_context*, const Info* i, int eol, void* u) {
    auto* vc = static_cast<VolCtx*>(u);
    if (!eol && i) vc->vol = VolOf(i->volume, i->mute);
    if (eol) vc->d->Signal();
  }

  void DropContext() {
    if (!ctx) return;
    pa_context_set_state_callback(ctx, nullptr, nullptr);
    pa_context_set_subscribe_callback(ctx, nullptr, nullptr);
    pa_context_disconnect(ctx);
    pa_context_unref(ctx);
    ctx = nullptr;
  }

  bool Connect() {
    if (connected) {
      // A connection whose server stopped answering, died or went away (a restarted server is
      // another one) is replaced. Its streams carry nothing any more and end with it: a capture's
      // loss was told when it happened, and a test signal that played there has stopped.
      pa_threaded_mainloop_lock(ml);
      const bool lost = hung || !ctx || pa_context_get_state(ctx) != PA_CONTEXT_READY;
      if (lost) {
        sink = nullptr;
        EndStream(capture);
        captureSourceIndex = PA_INVALID_INDEX;
        source = nullptr;
        EndStream(render);
        DropContext();
        connected = false;
      }
      pa_threaded_mainloop_unlock(ml);
    }
    if (connected) return true;
    hung = false;
    if (!ml) {
      ml = pa_threaded_mainloop_new();
      if (!ml || pa_threaded_mainloop_start(ml) < 0) return false;
    }
    pa_threaded_mainloop_lock(ml);
    ctx = pa_context_new(pa_threaded_mainloop_get_api(ml), "Vexlo");
    pa_context_set_state_callback(ctx, &Impl::ContextState, this);
    bool ok = pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    if (ok) {
      WaitUntil([this] {
        return !PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx)) || pa_context_get_state(ctx) == PA_CONTEXT_READY;
      });
      ok = pa_context_get_state(ctx) == PA_CONTEXT_READY;
      hung = false;
    }
    if (ok) {
      pa_context_set_subscribe_callback(ctx, &Impl::Event, this);
      const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK |
                                                            PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT);
      if (pa_operation* op = pa_context_subscribe(ctx, mask, nullptr, nullptr)) pa_operation_unref(op);
    } else {
      DropContext();
    }
    pa_threaded_mainloop_unlock(ml);
    connected = ok;
    return ok;
  }

  bool Usable() const { return connected && !hung && ctx && pa_context_get_state(ctx) == PA_CONTEXT_READY; }

  void EndStream(pa_stream*& s) {
    if (!s) return;
    pa_stream_set_read_callback(s, nullptr, nullptr);
    pa_stream_set_write_callback(s, nullptr, nullptr);
    pa_stream_set_state_callback(s, nullptr, nullptr);
    if (pa_stream_get_state(s) == PA_STREAM_READY) pa_stream_disconnect(s);
    pa_stream_unref(s);
    s = nullptr;
  }

  // Creates a stream and waits until it is ready; 0 or the error code.
  int OpenStream(pa_stream*& s, bool record, const QString& dev, int bits, int channels) {
    pa_sample_spec ss{};
    ss.format = bits == 16 ? PA_SAMPLE_S16LE : PA_SAMPLE_S32LE;
    ss.rate = 48000;
    ss.channels = static_cast<uint8_t>(channels);
    pa_channel_map map;
    pa_channel_map_init_auto(&map, ss.channels, PA_CHANNEL_MAP_DEFAULT);
    s = pa_stream_new(ctx, record ? "Vexlo capture" : "Vexlo test signal", &ss, &map);
    if (!s) return pa_context_errno(ctx);
    pa_stream_set_state_callback(s, &Impl::StreamState, this);
    // The data callbacks come before the connection: the server's first request for samples
    // arrives as the stream gets ready and would otherwise be missed.
    if (record)
      pa_stream_set_read_callback(s, &Impl::Read, this);
    else
      pa_stream_set_write_callback(s, &Impl::Write, this);
    const size_t frameBytes = pa_frame_size(&ss);
    pa_buffer_attr attr;
    // A recording keeps at most half a second in the server: a reader that falls behind loses
    // the audio beyond that instead of measuring ever older audio.
    attr.maxlength = record ? static_cast<uint32_t>(kCaptureMaxFrames * frameBytes) : static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    // A recording arrives in fragments of 10 ms.
    attr.fragsize = static_cast<uint32_t>(kCaptureFragmentFrames * frameBytes);
    attr.tlength = static_cast<uint32_t>(4800 * frameBytes);  // 100 ms: a busy machine does not starve it
    const QByteArray name = dev.toUtf8();
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE);
    int r = record ? pa_stream_connect_record(s, name.constData(), &attr, flags)
                   : pa_stream_connect_playback(s, name.constData(), &attr, flags, nullptr, nullptr);
    if (r >= 0) {
      WaitUntil(
          [s] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(s)) || pa_stream_get_state(s) == PA_STREAM_READY; });
      if (pa_stream_get_state(s) != PA_STREAM_READY) r = -1;
    }
    if (r < 0) {
      const int err = hung ? PA_ERR_TIMEOUT : pa_context_errno(ctx);
      pa_stream_set_state_callback(s, nullptr, nullptr);
      pa_stream_set_read_callback(s, nullptr, nullptr);
      pa_stream_set_write_callback(s, nullptr, nullptr);
      if (PA_STREAM_IS_GOOD(pa_stream_get_state(s))) pa_stream_disconnect(s);
      pa_stream_unref(s);
      s = nullptr;
      return err ? err : PA_ERR_UNKNOWN;
    }
    return 0;
  }

  int Cork(pa_stream* s, bool cork) {
    if (!s) return 1;
    Wait(pa_stream_cork(s, cork ? 1 : 0, &Impl::Success, this));
    return 0;
  }
  // Lets an opened stream run (under the loop's lock); 1 when there is no loop or no stream.
  int Uncork(pa_stream* const& s) {
    if (!ml) return 1;
    pa_threaded_mainloop_lock(ml);
    const int r = Cork(s, false);
    pa_threaded_mainloop_unlock(ml);
    return r;
  }
  // The frames of the stream's buffer: the fragment size of a recording, the target length of
  // a playback. Called under the lock.
  static std::uint32_t BufferFrames(pa_stream* s, bool record) {
    const pa_buffer_attr* a = pa_stream_get_buffer_attr(s);
    const size_t frame = pa_frame_size(pa_stream_get_sample_spec(s));
    return a ? static_cast<std::uint32_t>((record ? a->fragsize : a->tlength) / frame) : 0;
  }
  // The device's row in a list: by its id, compared without case (the last one that matches).
  static int FindDevice(const std::vector<TDeviceInfo>& list, int count, const QString& id) {
    int found = -1;
    for (int i = 0; i < count; ++i)
      if (list[static_cast<size_t>(i)].DeviceId.compare(id, Qt::CaseInsensitive) == 0) found = i;
    return found;
  }
  static TDeviceInfo InfoAt(const std::vector<TDeviceInfo>& list, int count, int id, const char* side) {
    if (id >= 0 && id < count) return list[static_cast<size_t>(id)];
    TDeviceInfo info;
    info.DeviceName = QStringLiteral("Invalid Id (WASAudio %1) %2").arg(QLatin1String(side)).arg(id);
    return info;
  }
  // What an opened stream tells about its device, before the stream is opened.
  static TDevInfo DevInfoFor(int id, const QString& guid, const TDeviceInfo& e) {
    TDevInfo info;
    info.id = id;
    info.Guid = guid;
    info.Name = e.DeviceName;
    info.sr = 48000;
    info.minPerMs = info.defPerMs = 10;
    return info;
  }
};

TWasAudio::TWasAudio() : d_(std::make_unique<Impl>()) { d_->owner = this; }

TWasAudio::~TWasAudio() {
  if (!d_->ml) return;
  pa_threaded_mainloop_lock(d_->ml);
  d_->EndStream(d_->capture);
  d_->EndStream(d_->render);
  if (d_->ctx) {
    pa_context_set_state_callback(d_->ctx, nullptr, nullptr);
    pa_context_set_subscribe_callback(d_->ctx, nullptr, nullptr);
    pa_context_disconnect(d_->ctx);
    pa_context_unref(d_->ctx);
    d_->ctx = nullptr;
  }
  pa_threaded_mainloop_unlock(d_->ml);
  pa_threaded_mainloop_stop(d_->ml);
  pa_threaded_mainloop_free(d_->ml);
}

bool TWasAudio::Init(std::function<void(int)> notify) {
  d_->notify = std::move(notify);
  return Rescan();
}

bool TWasAudio::Rescan() {
  initialised_ = false;
  defaultInId_ = defaultOutId_ = -1;
  if (!d_->Connect()) return false;
  pa_threaded_mainloop_lock(d_->ml);
  if (!d_->Usable()) {
    pa_threaded_mainloop_unlock(d_->ml);
    return false;
  }
  std::vector<TDeviceInfo> ins, outs;
  std::vector<std::uint32_t> inIdx, outIdx;
  d_->Wait(pa_context_get_server_info(d_->ctx, &Impl::ServerInfo, d_.get()));
  Impl::ListCtx li{d_.get(), &ins, &inIdx};
  d_->Wait(pa_context_get_source_info_list(d_->ctx, &Impl::DeviceList<pa_source_info>, &li));
  Impl::ListCtx lo{d_.get(), &outs, &outIdx};
  d_->Wait(pa_context_get_sink_info_list(d_->ctx, &Impl::DeviceList<pa_sink_info>, &lo));
  d_->inList = std::move(ins);
  d_->outList = std::move(outs);
  d_->inIndex = std::move(inIdx);
  d_->outIndex = std::move(outIdx);
  const QString defIn = d_->defaultSource, defOut = d_->defaultSink;
  pa_threaded_mainloop_unlock(d_->ml);
  for (int i = 0; i < static_cast<int>(d_->inList.size()); ++i)
    if (d_->inList[static_cast<size_t>(i)].DeviceId.compare(defIn, Qt::CaseInsensitive) == 0) defaultInId_ = i;
  for (int i = 0; i < static_cast<int>(d_->outList.size()); ++i)
    if (d_->outList[static_cast<size_t>(i)].DeviceId.compare(defOut, Qt::CaseInsensitive) == 0) defaultOutId_ = i;
  initialised_ = !d_->inList.empty() && !d_->outList.empty();
  return initialised_;
}

bool TWasAudio::EnsureConnected() {
  if (d_->ml) {
    pa_threaded_mainloop_lock(d_->ml);
    const bool usable = d_->Usable();
    pa_threaded_mainloop_unlock(d_->ml);
    if (usable) return initialised_;
  }
  return Rescan();
}

int TWasAudio::Num_in() const { return d_->connected ? static_cast<int>(d_->inList.size()) : 0; }
int TWasAudio::Num_out() const { return d_->connected ? static_cast<int>(d_->outList.size()) : 0; }

QString TWasAudio::Name_out(int id) const {
  if (!d_->connected || id < 0 || id >= Num_out()) return QStringLiteral("Invalid WSA - Out - Device, id: %1").arg(id);
  return d_->outList[static_cast<size_t>(id)].DeviceName;
}

QString TWasAudio::Guid_in(int id) const {
  return id >= 0 && id < Num_in() ? d_->inList[static_cast<size_t>(id)].DeviceId : QString();
}
QString TWasAudio::Guid_out(int id) const {
  return id >= 0 && id < Num_out() ? d_->outList[static_cast<size_t>(id)].DeviceId : QString();
}

TDeviceInfo TWasAudio::Get_Info_In(int id) const { return Impl::InfoAt(d_->inList, Num_in(), id, "In"); }
TDeviceInfo TWasAudio::Get_Info_Out(int id) const { return Impl::InfoAt(d_->outList, Num_out(), id, "Out"); }

int TWasAudio::GetInId(const QString& id) const { return Impl::FindDevice(d_->inList, Num_in(), id); }
int TWasAudio::GetOutId(const QString& id) const { return Impl::FindDevice(d_->outList, Num_out(), id); }

QString TWasAudio::GetInDefault() const { return defaultInId_ >= 0 ? Guid_in(defaultInId_) : QString(); }
QString TWasAudio::GetOutDefault() const { return defaultOutId_ >= 0 ? Guid_out(defaultOutId_) : QString(); }

int TWasAudio::Init_Capture(const QString& devGuid, TWasCaptureSink sink, void* user, TWasCaptureLoss loss) {
  if (!EnsureConnected() || !d_->ml) return -1;
  StopIn();
  const int id = GetInId(devGuid);
  if (id < 0) return PA_ERR_NOENTITY;
  const TDeviceInfo& e = d_->inList[static_cast<size_t>(id)];
  TDevInfo info = Impl::DevInfoFor(id, devGuid, e);
  info.isMono = e.IsMono;
  info.isEx = false;
  info.bits = e.max48S;
  pa_threaded_mainloop_lock(d_->ml);
  if (!d_->Usable()) {
    pa_threaded_mainloop_unlock(d_->ml);
    return -1;
  }
  captureLost_.store(false);
  d_->sink = sink;
  d_->lossSink = loss;
  d_->sinkUser = user;
  d_->backlogDropped = 0;
  d_->captureSourceIndex = d_->inIndex[static_cast<size_t>(id)];
  d_->paceStarted = d_->flushing = false;
  d_->lastSourceVol = TVol{};
  d_->lastOutputVol = TVol{};
  const int r = d_->OpenStream(d_->capture, true, devGuid, info.bits, info.isMono ? 1 : 2);
  if (r == 0) {
    info.buffer = Impl::BufferFrames(d_->capture, true);
    info.latenz = info.buffer / 48;
  } else {
    d_->sink = nullptr;
    d_->lossSink = nullptr;
    d_->captureSourceIndex = PA_INVALID_INDEX;
  }
  pa_threaded_mainloop_unlock(d_->ml);
  if (r == 0) {
    devInfoIn_ = info;
    // The volumes as they are now, so that only later changes are noticed.
    GetInVol();
  }
  return r;
}

int TWasAudio::Start_Capture() { return d_->Uncork(d_->capture); }

int TWasAudio::StopIn() {
  if (!d_->ml) return 1;
  pa_threaded_mainloop_lock(d_->ml);
  const bool had = d_->capture != nullptr;
  d_->sink = nullptr;
  d_->lossSink = nullptr;
  d_->EndStream(d_->capture);
  d_->captureSourceIndex = PA_INVALID_INDEX;
  pa_threaded_mainloop_unlock(d_->ml);
  devInfoIn_ = TDevInfo{};
  return had ? 0 : 1;
}

bool TWasAudio::CaptureOpen() const { return d_->capture != nullptr; }
bool TWasAudio::RenderOpen() const { return d_->render != nullptr; }

int TWasAudio::Init_Render(const QString& devGuid, TWasRenderSource source, void* user) {
  if (!EnsureConnected() || !d_->ml) return -1;
  Stop_Render();
  const int id = GetOutId(devGuid);
  if (id < 0) return PA_ERR_NOENTITY;
  const TDeviceInfo& e = d_->outList[static_cast<size_t>(id)];
  TDevInfo info = Impl::DevInfoFor(id, devGuid, e);
  info.bits = e.max48S == 16 ? 16 : 32;
  pa_threaded_mainloop_lock(d_->ml);
  if (!d_->Usable()) {
    pa_threaded_mainloop_unlock(d_->ml);
    return -1;
  }
  d_->source = source;
  d_->sourceUser = user;
  const int r = d_->OpenStream(d_->render, false, devGuid, info.bits, 2);
  if (r == 0) {
    info.buffer = Impl::BufferFrames(d_->render, false);
    info.latenz = info.buffer / 48;
  } else {
    d_->source = nullptr;
  }
  pa_threaded_mainloop_unlock(d_->ml);
  if (r == 0)
    devInfoOut_ = info;
  else
    devInfoOut_ = TDevInfo{};
  return r;
}

int TWasAudio::Start_Render() { return d_->Uncork(d_->render); }

int TWasAudio::Stop_Render() {
  if (!d_->ml) return 1;
  pa_threaded_mainloop_lock(d_->ml);
  const bool had = d_->render != nullptr;
  d_->source = nullptr;
  d_->EndStream(d_->render);
  pa_threaded_mainloop_unlock(d_->ml);
  devInfoOut_ = TDevInfo{};
  return had ? 0 : 1;
}

namespace {
std::int32_t Tenths(const TVol& a, const TVol& b) {
  if (!a.valid || !b.valid) return kWasVolumeNotAvailable;
  if (a.muted || b.muted) return kWasVolumeMuted;
  const double dB = a.dB + b.dB;
  if (!std::isfinite(dB)) return kWasVolumeNotAvailable;  // a volume of 0: no level to tell
  return static_cast<std::int32_t>(Round(dB * 10.0));
}
}  // namespace

std::int32_t TWasAudio::GetInVol() {
  if (!d_->ml) return kWasVolumeNotAvailable;
  pa_threaded_mainloop_lock(d_->ml);
  if (!d_->capture || !d_->Usable() || pa_stream_get_state(d_->capture) != PA_STREAM_READY) {
    pa_threaded_mainloop_unlock(d_->ml);
    return kWasVolumeNotAvailable;
  }
  Impl::VolCtx src{d_.get(), {}}, out{d_.get(), {}};
  d_->Wait(pa_context_get_source_info_by_index(d_->ctx, d_->captureSourceIndex, &Impl::VolumeOf<pa_source_info>, &src));
  d_->Wait(pa_context_get_source_output_info(d_->ctx, pa_stream_get_index(d_->capture),
                                             &Impl::VolumeOf<pa_source_output_info>, &out));
  d_->lastSourceVol = src.vol;
  d_->lastOutputVol = out.vol;
  pa_threaded_mainloop_unlock(d_->ml);
  return Tenths(src.vol, out.vol);
}

std::int32_t TWasAudio::KnownInVol() {
  if (!d_->ml) return kWasVolumeNotAvailable;
  pa_threaded_mainloop_lock(d_->ml);
  const std::int32_t v = d_->capture ? Tenths(d_->lastSourceVol, d_->lastOutputVol) : kWasVolumeNotAvailable;
  pa_threaded_mainloop_unlock(d_->ml);
  return v;
}

std::int32_t TWasAudio::GetOutVol() {
  if (!d_->ml) return kWasVolumeNotAvailable;
  pa_threaded_mainloop_lock(d_->ml);
  if (!d_->render || !d_->Usable() || pa_stream_get_state(d_->render) != PA_STREAM_READY) {
    pa_threaded_mainloop_unlock(d_->ml);
    return kWasVolumeNotAvailable;
  }
  Impl::VolCtx dev{d_.get(), {}}, in{d_.get(), {}};
  d_->Wait(pa_context_get_sink_info_by_index(d_->ctx, pa_stream_get_device_index(d_->render),
                                             &Impl::VolumeOf<pa_sink_info>, &dev));
  d_->Wait(pa_context_get_sink_input_info(d_->ctx, pa_stream_get_index(d_->render), &Impl::VolumeOf<pa_sink_input_info>,
                                          &in));
  pa_threaded_mainloop_unlock(d_->ml);
  return Tenths(dev.vol, in.vol);
}

}  // namespace vx
