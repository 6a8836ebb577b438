#include "audio/uAlsaWave.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "audio/uBoundedCall.h"
#include "audio/uCapturePacer.h"
#include "audio/uTestSignal.h"
#include "common/uMainStrings.h"
#include "platform/uThread.h"

namespace vx {

namespace {

// The very first capture block after the program started is dropped (it may hold what the
// device had buffered before the program listened).
std::atomic<bool> gFirstBlockDone{false};

constexpr int kWaitMs = 100;
// A running capture whose device gives no sample for this long has lost its input.
constexpr double kNoSampleSeconds = 5.0;

// A chain of slaves deeper than this is not followed further (ALSA itself gives up at 64 hops).
constexpr int kMaxSlaveDepth = 16;
// At most this many PCM definitions are read for one PCM: names with arguments can make new
// names without end.
constexpr int kMaxPcmVisits = 256;

// One walk of ALSA's configuration from one PCM in one direction. Each PCM is read once: a PCM
// met again gives what its first reading gave, and one met again while it is still being read
// (a cycle of slaves) ends that branch with nothing found.
class TPcmRouteWalk {
 public:
  TPcmRouteWalk(snd_config_t* top, bool capture) : top_(top), capture_(capture) {}

  // The PCM of that name (ALSA's "name:args" forms included) as its definition says.
  TAlsaPcmRoute Name(const char* name, int depth) {
    if (!name || depth > kMaxSlaveDepth) return {};
    const QByteArray key(name);
    if (const auto it = seen_.find(key); it != seen_.end()) return it->second.value_or(TAlsaPcmRoute{});
    if (static_cast<int>(seen_.size()) >= kMaxPcmVisits) return {};
    seen_.emplace(key, std::nullopt);
    TAlsaPcmRoute r;
    snd_config_t* def = nullptr;
    if (snd_config_search_definition(top_, "pcm", name, &def) >= 0 && def) {
      r = Definition(def, depth);
      snd_config_delete(def);
    }
    seen_[key] = r;
    return r;
  }

  int Visits() const { return static_cast<int>(seen_.size()); }

 private:
  // A "pcm" field: a PCM's name, or a definition given in place.
  TAlsaPcmRoute Field(snd_config_t* pcm, int depth) {
    if (!pcm) return {};
    const char* name = nullptr;
    if (snd_config_get_type(pcm) == SND_CONFIG_TYPE_STRING) {
      if (snd_config_get_string(pcm, &name) < 0) return {};
      return Name(name, depth + 1);
    }
    if (snd_config_get_type(pcm) == SND_CONFIG_TYPE_COMPOUND && depth < kMaxSlaveDepth)
      return Definition(pcm, depth + 1);
    return {};
  }

  // A "slave" field: a compound with its "pcm", or the name of a "pcm_slave" definition.
  TAlsaPcmRoute Slave(snd_config_t* slave, int depth) {
    if (!slave || depth > kMaxSlaveDepth) return {};
    snd_config_t* pcm = nullptr;
    if (snd_config_get_type(slave) == SND_CONFIG_TYPE_STRING) {
      const char* name = nullptr;
      snd_config_t* def = nullptr;
      if (snd_config_get_string(slave, &name) < 0 || snd_config_search_definition(top_, "pcm_slave", name, &def) < 0 ||
          !def)
        return {};
      TAlsaPcmRoute r;
      if (snd_config_search(def, "pcm", &pcm) >= 0) r = Field(pcm, depth);
      snd_config_delete(def);
      return r;
    }
    if (snd_config_search(slave, "pcm", &pcm) < 0) return {};
    return Field(pcm, depth);
  }

  TAlsaPcmRoute Definition(snd_config_t* def, int depth) {
    TAlsaPcmRoute r;
    snd_config_t* node = nullptr;
    const char* type = nullptr;
    if (snd_config_search(def, "type", &node) >= 0 && snd_config_get_string(node, &type) >= 0 && type) r.type = type;
    if (r.type == "jack") {
      r.jack = true;
      return r;
    }
    if (r.type == "null") {
      r.silent = true;
      return r;
    }
    if (r.type == "asym") {
      // ALSA opens only the side of the stream's direction: that side alone counts.
      snd_config_t* side = nullptr;
      if (snd_config_search(def, capture_ ? "capture.pcm" : "playback.pcm", &side) < 0) return r;
      const TAlsaPcmRoute one = Field(side, depth);
      r.jack = one.jack;
      r.silent = one.silent;
      return r;
    }
    if (snd_config_search(def, "slaves", &node) >= 0 && snd_config_get_type(node) == SND_CONFIG_TYPE_COMPOUND) {
      // Several slaves (multi): JACK behind any; silent only when every one is.
      bool any = false, allSilent = true;
      snd_config_iterator_t i, next;
      snd_config_for_each(i, next, node) {
        snd_config_t* s = snd_config_iterator_entry(i);
        const TAlsaPcmRoute one = Slave(s, depth + 1);
        any = true;
        r.jack = r.jack || one.jack;
        allSilent = allSilent && one.silent;
      }
      r.silent = any && allSilent;
      return r;
    }
    if (snd_config_search(def, "slave", &node) >= 0) {
      const TAlsaPcmRoute one = Slave(node, depth + 1);
      r.jack = one.jack;
      r.silent = one.silent;
      // The file plugin reads its own input file and writes its own file: those are no silence.
      if (r.type == "file") {
        snd_config_t* file = nullptr;
        if (snd_config_search(def, capture_ ? "infile" : "file", &file) >= 0) r.silent = false;
      }
    }
    return r;
  }

  snd_config_t* top_;
  bool capture_;
  std::map<QByteArray, std::optional<TAlsaPcmRoute>> seen_;  // nullopt: being read
};

// ALSA's "null" plugin gives only zeros.
bool IsNullPcm(const QString& name) { return AlsaPcmRoute(name, true).type == "null"; }

// The devices whose open (a probe's or a start's) has not returned yet, with the number of such
// opens: a device whose server hangs. Such a device is not opened again until its open returns,
// so that each try of it does not leave one more thread waiting for the server.
std::mutex gOpeningMutex;
std::map<QByteArray, int> gOpening;

// Notes the opens of these devices as under way, but not of those whose earlier open has not
// returned: those are not to be opened now. One entry per name, nonzero where it may be opened
// (a name given twice, for capture and for playback, is opened twice).
std::vector<char> BeginOpening(const std::vector<QByteArray>& names) {
  std::lock_guard<std::mutex> g(gOpeningMutex);
  std::vector<char> may(names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i) may[i] = gOpening.count(names[i]) == 0 ? 1 : 0;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (may[i]) ++gOpening[names[i]];
  return may;
}

// An open noted by BeginOpening has returned.
void EndOpening(const QByteArray& name) {
  std::lock_guard<std::mutex> g(gOpeningMutex);
  const auto it = gOpening.find(name);
  if (it != gOpening.end() && --it->second <= 0) gOpening.erase(it);
}

// Opens an ALSA device with the bound of a server's answer: ALSA's result, or -ETIMEDOUT with no
// device when the open did not return in time (a late one closes what it opened), or at once
// when an earlier open of that device has not returned yet.
int OpenWithin(snd_pcm_t*& pcm, const QString& device, snd_pcm_stream_t stream, int mode) {
  pcm = nullptr;
  auto opened = std::make_shared<snd_pcm_t*>(nullptr);
  const QByteArray name = device.toUtf8();
  if (!BeginOpening({name}).front()) return -ETIMEDOUT;
  int rc = 0;
  const bool answered = CallWithin(
      [opened, name, stream, mode] {
        const int r = snd_pcm_open(opened.get(), name.constData(), stream, mode);
        EndOpening(name);
        return r;
      },
      rc, "vx-alsa-open", {},
      [opened] {
        // An open that came back too late is closed at once.
        if (*opened) snd_pcm_close(*opened);
      });
  if (!answered) return -ETIMEDOUT;
  if (rc >= 0) pcm = *opened;
  return rc;
}

QString HintText(void* hint, const char* id) {
  char* s = snd_device_name_get_hint(hint, id);
  if (!s) return QString();
  QString t = QString::fromUtf8(s);
  std::free(s);
  return t;
}

// Sets the hardware parameters of a stream: interleaved, 2 channels, 16 or 32 bits, the rate as
// near 48 kHz as the device allows without resampling, blocks of about `period` frames.
// Returns 0 or the first ALSA error; rate receives the rate in use.
int SetupStream(snd_pcm_t* pcm, bool highRes, snd_pcm_uframes_t period, unsigned periods, unsigned& rate) {
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  int rc = snd_pcm_hw_params_any(pcm, hw);
  // No resampling inside ALSA: a device that cannot run at 48 kHz is refused, not converted.
  if (rc >= 0) rc = snd_pcm_hw_params_set_rate_resample(pcm, hw, 0);
  if (rc >= 0) rc = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (rc >= 0) rc = snd_pcm_hw_params_set_format(pcm, hw, highRes ? SND_PCM_FORMAT_S32_LE : SND_PCM_FORMAT_S16_LE);
  if (rc >= 0) rc = snd_pcm_hw_params_set_channels(pcm, hw, 2);
  rate = TAlsaWavePath::kRate;
  int dir = 0;
  if (rc >= 0) rc = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, &dir);
  if (rc >= 0) {
    dir = 0;
    rc = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
  }
  if (rc >= 0) {
    dir = 0;
    rc = snd_pcm_hw_params_set_periods_near(pcm, hw, &periods, &dir);
  }
  if (rc >= 0) rc = snd_pcm_hw_params(pcm, hw);
  return rc < 0 ? rc : 0;
}

}  // namespace

// One open device and the thread that serves it. Shared with that thread, and kept by a step of
// the stop that is still waiting, so that it lives as long as either uses it.
struct TAlsaStream {
  snd_pcm_t* pcm = nullptr;
  std::vector<std::uint8_t> block;
  bool highRes = true;
  std::uint32_t rate = 0;
  std::atomic<bool> stop{false};
  TWakeCounter wake;  // woken when stop is set
  std::thread thread;
};

namespace {

// Ends the stream's thread, then drops and closes its device, each step with the bound of a
// server's answer; dropRc and closeRc receive ALSA's codes. False when a step did not end in
// time: that step makes the ones after it itself once it returns, on its own thread, and the
// device is never touched from here again.
bool EndStream(const std::shared_ptr<TAlsaStream>& s, int& dropRc, int& closeRc) {
  snd_pcm_t* pcm = s->pcm;
  if (s->thread.joinable()) {
    int ignored = 0;
    const bool ended = CallWithin(
        [s] {
          s->thread.join();
          return 0;
        },
        ignored, "vx-alsa-end", {},
        [pcm] {
          if (!pcm) return;
          snd_pcm_drop(pcm);
          snd_pcm_close(pcm);
        });
    if (!ended) return false;
  }
  if (!pcm) return true;
  if (!CallWithin([pcm] { return snd_pcm_drop(pcm); }, dropRc, "vx-alsa-end", {}, [pcm] { snd_pcm_close(pcm); }))
    return false;
  return CallWithin([pcm] { return snd_pcm_close(pcm); }, closeRc, "vx-alsa-end");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Device lists

QList<TAudioDeviceInfo> AlsaDeviceHints(bool capture) {
  QList<TAudioDeviceInfo> list;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return list;
  for (void** h = hints; *h; ++h) {
    const QString name = HintText(*h, "NAME");
    if (name.isEmpty()) continue;
    const QString ioid = HintText(*h, "IOID");
    if (!ioid.isEmpty() && ioid != QLatin1String(capture ? "Input" : "Output")) continue;
    // ALSA's "null" PCM captures nothing but zeros: no input.
    if (capture && IsNullPcm(name)) continue;
    TAudioDeviceInfo d;
    d.id = name;
    d.name = name.left(kWaveDeviceNameLength);
    d.description = HintText(*h, "DESC").split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    list << d;
  }
  snd_device_name_free_hint(hints);
  return list;
}

TAlsaPcmRoute AlsaPcmRoute(const QString& name, bool capture) {
  snd_config_t* top = nullptr;
  if (snd_config_update_ref(&top) < 0 || !top) return {};
  TPcmRouteWalk walk(top, capture);
  TAlsaPcmRoute r = walk.Name(name.toUtf8().constData(), 0);
  r.visits = walk.Visits();
  snd_config_unref(top);
  return r;
}

bool AlsaPcmRefused(const QString& device, bool capture) {
  // ALSA's JACK plugin would open a client of the JACK library inside this process beside the
  // JACK path's own (one that hangs with its server must never meet another): JACK is chosen
  // through the JACK path, never reached through ALSA, whatever plugins lie in between.
  const TAlsaPcmRoute r = AlsaPcmRoute(device, capture);
  return r.jack || r.silent;
}

namespace {

// The answers of the devices tried side by side; shared with their threads, which may outlive
// the wait for them.
struct TProbeState {
  std::mutex m;
  std::condition_variable cv;
  std::vector<char> usable;
  int pending = 0;
};

// One device to try: its ALSA name and the direction.
struct TProbe {
  QByteArray name;
  snd_pcm_stream_t stream;
};

// Whether an open's answer shows a device that is there: it opened (and is not ALSA's "null"
// under another name), or it is busy. A card's hardware device is opened by one open at a time
// (hw:, plughw:, front:, sysdefault: ... of one card reach the same one), so a busy answer comes
// while another name of the card is being tried, or while another program or the program's own
// test signal holds it: the device is there all the same.
bool Answered(int rc, snd_pcm_t* pcm) {
  if (rc == -EBUSY) return true;
  return rc >= 0 && pcm && snd_pcm_type(pcm) != SND_PCM_TYPE_NULL;
}

// Tries the devices side by side on threads of their own and waits for them once, with the bound
// of a server's answer (see AlsaCaptureUsableAll).
std::vector<char> ProbeAll(const std::vector<TProbe>& probes, const std::function<void()>& whileWaiting) {
  auto st = std::make_shared<TProbeState>();
  st->usable.assign(probes.size(), 0);
  std::vector<std::size_t> toOpen;
  for (std::size_t i = 0; i < probes.size(); ++i)
    if (!AlsaPcmRefused(QString::fromUtf8(probes[i].name), probes[i].stream == SND_PCM_STREAM_CAPTURE))
      toOpen.push_back(i);
  // A device whose earlier open still hangs is not opened again.
  std::vector<QByteArray> names;
  for (const std::size_t i : toOpen) names.push_back(probes[i].name);
  const std::vector<char> may = BeginOpening(names);
  std::size_t k = 0;
  toOpen.erase(std::remove_if(toOpen.begin(), toOpen.end(), [&](std::size_t) { return !may[k++]; }), toOpen.end());
  st->pending = static_cast<int>(toOpen.size());
  for (const std::size_t i : toOpen) {
    const TProbe probe = probes[i];
    try {
      std::thread([st, i, probe] {
        SetCurrentThreadName("vx-alsa-probe");
        snd_pcm_t* pcm = nullptr;
        // What this thread opened it closes itself, in time or late.
        const int rc = snd_pcm_open(&pcm, probe.name.constData(), probe.stream, SND_PCM_NONBLOCK);
        const bool usable = Answered(rc, pcm);
        if (rc >= 0 && pcm) snd_pcm_close(pcm);
        EndOpening(probe.name);
        {
          std::lock_guard<std::mutex> g(st->m);
          st->usable[i] = usable ? 1 : 0;
          --st->pending;
        }
        st->cv.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      EndOpening(probe.name);
      std::lock_guard<std::mutex> g(st->m);
      --st->pending;
    }
  }
  // One bound for all of them; the caller's events are served meanwhile when it asks for that.
  constexpr auto kSlice = std::chrono::milliseconds(20);
  const auto deadline = std::chrono::steady_clock::now() + kServerAnswerLimit;
  std::unique_lock<std::mutex> lk(st->m);
  while (st->pending > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (st->cv.wait_for(lk, whileWaiting ? std::min(left, kSlice) : left, [&] { return st->pending == 0; })) break;
    if (whileWaiting) {
      lk.unlock();
      whileWaiting();
      lk.lock();
    }
  }
  return st->usable;
}

}  // namespace

TWaveDevicesUsable AlsaDevicesUsable(const QStringList& inputs, const QStringList& outputs,
                                     const std::function<void()>& whileWaiting) {
  std::vector<TProbe> probes;
  for (const QString& d : inputs) probes.push_back({d.toUtf8(), SND_PCM_STREAM_CAPTURE});
  for (const QString& d : outputs) probes.push_back({d.toUtf8(), SND_PCM_STREAM_PLAYBACK});
  const std::vector<char> usable = ProbeAll(probes, whileWaiting);
  TWaveDevicesUsable result;
  for (std::size_t i = 0; i < usable.size(); ++i)
    (i < static_cast<std::size_t>(inputs.size()) ? result.inputs : result.outputs) << (usable[i] != 0);
  return result;
}

QList<bool> AlsaCaptureUsableAll(const QStringList& devices, const std::function<void()>& whileWaiting) {
  return AlsaDevicesUsable(devices, {}, whileWaiting).inputs;
}

bool AlsaCaptureUsable(const QString& device) { return AlsaCaptureUsableAll({device}).value(0, false); }

bool AlsaPlaybackOffered(const QString& device) { return !AlsaPcmRefused(device, false); }

TWaveDeviceLists AlsaWaveDeviceLists() {
  TWaveDeviceLists lists;
  for (const TAudioDeviceInfo& d : AlsaDeviceHints(true)) lists.inputs << TWaveDevice{d.name, d.id};
  for (const TAudioDeviceInfo& d : AlsaDeviceHints(false)) lists.outputs << TWaveDevice{d.name, d.id};
  return lists;
}

// ---------------------------------------------------------------------------------------------

TAlsaWavePath::TAlsaWavePath(IAudioHost& host, TAudioShared& audio, bool installDeviceSource)
    : host_(host), audio_(audio), writer_(audio.rings) {
  if (installDeviceSource) {
    SetWaveDeviceSource(AlsaWaveDeviceLists);
    SetWaveInUsableCheck(AlsaCaptureUsable);
    SetWaveUsableListCheck(AlsaDevicesUsable);
    SetWaveOutUsableCheck(AlsaPlaybackOffered);
  }
}

TAlsaWavePath::~TAlsaWavePath() {
  CloseWaveOut();
  CloseWaveIn();
}

bool TAlsaWavePath::FirstBlockDone() { return gFirstBlockDone.load(); }

bool TAlsaWavePath::CheckWaveResult(int code, const QString& step, const QString& device) {
  if (code >= 0) return true;
  errorText_ = QString::fromUtf8(snd_strerror(code));
  ReportDeviceError(step, device);
  return false;
}

void TAlsaWavePath::ReportDeviceError(const QString& step, const QString& device) {
  const QString crLf = QStringLiteral("\r\n");
  host_.ShowAudioError(step, device.isEmpty() ? errorText_ : GetUiText(199) + crLf + device + crLf + crLf + errorText_);
}

TAudioInputInfo TAlsaWavePath::GetInInfo() const {
  TAudioInputInfo info;
  info.id = in_ ? 0 : -1;
  info.deviceName = waveDeviceName_;
  info.sampleRate = SampleRate();
  info.bits = inHighRes_ ? 32 : 16;
  info.bufferFrames = kBlockFrames;
  return info;
}

TAudioOutputInfo TAlsaWavePath::GetOutInfo() const {
  TAudioOutputInfo info;
  info.deviceName = outDeviceName_;
  info.bits = outHighRes_ ? 32 : 16;
  info.bufferFrames = kOutBlockFrames;
  return info;
}

// ---------------------------------------------------------------------------------------------
// Input

int TAlsaWavePath::OpenBounded(snd_pcm_t*& pcm, const QString& device, bool capture, int mode) {
  const int rc = OpenWithin(pcm, device, capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, mode);
  if (rc == -ETIMEDOUT && !pcm) errorText_ = QString::fromUtf8(snd_strerror(-ETIMEDOUT));
  return rc;
}

void TAlsaWavePath::ReportLost() {
  // The same report as a capture that fails: the main window stops the input and says so.
  host_.PostCommand(kCmdAudioFailure, 0);
}

bool TAlsaWavePath::OpenWaveIn(const TAudioSettings& settings, const TAudioStartArgs& args) {
  errorText_.clear();
  // A second start never adds a second writer: the running input ends first.
  if (in_) CloseWaveIn();
  const std::int64_t id = settings.waveID;
  if (id < 0 || id >= GetWaveInDeviceCount()) {
    waveDeviceName_ = GetUiText(3);
    errorText_ = waveDeviceName_;
    return false;
  }
  const QString device = GetWaveInDeviceId(static_cast<int>(id));
  const QString name = GetWaveInDeviceName(static_cast<int>(id));
  inHighRes_ = settings.HighRes;
  stopIn_.store(false);

  const QString openStep = settings.isExt ? QStringLiteral("Open Wave In") : QStringLiteral(" Open Wave In Normal");
  // A PCM that leads to JACK or gives only zeros is no input; it is not even opened.
  if (AlsaPcmRefused(device, true)) {
    errorText_ = GetUiText(48);
    host_.ShowAudioError(openStep, errorText_);
    UndoIn();
    return false;
  }
  snd_pcm_t* pcm = nullptr;
  const int rc = OpenBounded(pcm, device, true, SND_PCM_NONBLOCK);
  if (rc == -ETIMEDOUT && !pcm) {
    ReportLost();
    UndoIn();
    return false;
  }
  if (!CheckWaveResult(rc, openStep, name)) {
    UndoIn();
    return false;
  }
  auto in = std::make_shared<TAlsaStream>();
  in->pcm = pcm;
  in->highRes = inHighRes_;
  in_ = in;
  // ALSA's "null" PCM under another name gives only zeros: it is no input.
  if (snd_pcm_type(pcm) == SND_PCM_TYPE_NULL) {
    errorText_ = GetUiText(48);
    host_.ShowAudioError(openStep, errorText_);
    UndoIn();
    return false;
  }
  unsigned rate = 0;
  if (!CheckWaveResult(SetupStream(pcm, inHighRes_, kBlockFrames, 4, rate), QStringLiteral("Prep Header 1"), name)) {
    UndoIn();
    return false;
  }
  rateIn_ = rate;
  in->rate = rate;
  if (rate != kRate) {
    errorText_ = SampleRateErrorText(rate);
    host_.ShowAudioError(GetUiText(101), errorText_);
    UndoIn();
    return false;
  }
  if (!CheckWaveResult(snd_pcm_prepare(pcm), QStringLiteral("Prep Header 2"), name)) {
    UndoIn();
    return false;
  }
  in->block.assign(static_cast<std::size_t>(kBlockFrames) * 2 * (inHighRes_ ? 4 : 2), 0);
  writer_.Configure(args.channelMode, settings.Kanal);
  SetInputRunning(false);
  if (!CheckWaveResult(snd_pcm_start(pcm), QStringLiteral("Start Waveinput"), name)) {
    UndoIn();
    return false;
  }
  try {
    in->thread = std::thread([this, in] {
      SetCurrentThreadName("vx-alsa-in");
      CaptureLoop(*in);
    });
  } catch (const std::system_error& e) {
    errorText_ = QString::fromLocal8Bit(e.what());
    host_.ShowAudioError(QStringLiteral("Start Waveinput"), errorText_);
    UndoIn();
    return false;
  }
  waveDeviceName_ = name.left(32);
  SetSecondInputRunning(args.channelMode == kChannelModeTwo);
  SetInputRunning(true);
  return true;
}

void TAlsaWavePath::EndInput(bool reportErrors) {
  // The stop flags first: the capture thread converts nothing from here on.
  stopIn_.store(true);
  const std::shared_ptr<TAlsaStream> in = std::move(in_);
  in_.reset();
  if (in) {
    in->stop.store(true, std::memory_order_release);
    in->wake.Wake();  // a capture waiting for the sample clock ends its wait now
    int dropRc = 0, closeRc = 0;
    if (!EndStream(in, dropRc, closeRc)) {
      errorText_ = QString::fromUtf8(snd_strerror(-ETIMEDOUT));
      ReportLost();
    } else if (reportErrors) {
      CheckWaveResult(dropRc, QStringLiteral("RESET"));
      CheckWaveResult(closeRc, QStringLiteral("CLOSE"));
    }
  }
  rateIn_ = 0;
  SetSecondInputRunning(false);
  SetInputRunning(false);
}

void TAlsaWavePath::UndoIn() {
  EndInput(false);
  waveDeviceName_ = GetUiText(3);
}

void TAlsaWavePath::CloseWaveIn() {
  if (!in_) {
    // Nothing open: only the audio status word is cleared.
    stopIn_.store(true);
    ClearAudioStatus();
    return;
  }
  EndInput(true);
}

std::uint64_t AlsaOverrunLoss(snd_pcm_t* pcm, std::uint32_t rate) {
  snd_pcm_status_t* status = nullptr;
  snd_pcm_status_alloca(&status);  // on the stack: no allocation on the capture thread
  if (rate == 0 || snd_pcm_status(pcm, status) < 0 || snd_pcm_status_get_state(status) != SND_PCM_STATE_XRUN) return 0;
  // The frames the buffer held when it ran over, and those the device went on to capture since
  // (the time from the overrun to now); the restart adds a few more that nobody counts.
  snd_htimestamp_t at{}, now{};
  snd_pcm_status_get_trigger_htstamp(status, &at);
  snd_pcm_status_get_htstamp(status, &now);
  const double since =
      static_cast<double>(now.tv_sec - at.tv_sec) + static_cast<double>(now.tv_nsec - at.tv_nsec) * 1e-9;
  std::uint64_t lost = snd_pcm_status_get_avail(status);
  if (at.tv_sec != 0 && since > 0 && since < 3600) lost += static_cast<std::uint64_t>(since * rate);
  return lost * 48000u / rate;
}

void TAlsaWavePath::CaptureLoop(TAlsaStream& in) {
  snd_pcm_t* pcm = in.pcm;
  std::uint8_t* block = in.block.data();
  const bool highRes = in.highRes;
  // A device that buffers what it captured while the program was held (a sound server behind a
  // plugin) delivers a backlog: taken whole up to the credit, the rest dropped as lost, so that
  // the capture is back in step with real time.
  // The clock starts with the first samples (a server may take a while to send them).
  TCapturePacer pacer(in.rate, TCapturePacer::kSlackSeconds, kBacklogCreditSeconds, kBacklogMaxDriftSeconds);
  bool paced = false;
  // The seconds the capture has gone without samples since the last ones came: each round of the
  // loop counts with at most twice the wait's bound, so that a program held meanwhile does not
  // count as a device without samples.
  double withoutSamples = 0;
  double lastRound = MonotonicSeconds();
  // After a call into the device, the stop flag comes before anything of the path: a stop that
  // gave up waiting for this thread may have left the path behind.
  while (!in.stop.load(std::memory_order_acquire)) {
    const double round = MonotonicSeconds();
    withoutSamples += std::min(round - lastRound, 2.0 * kWaitMs / 1000.0);
    lastRound = round;
    // A device that gives no sample for seconds although it runs (a plugin whose server is gone
    // or stopped answering without an error, one that recovers again and again) has lost the
    // input: told as a failed read is.
    if (withoutSamples >= kNoSampleSeconds) {
      host_.PostCommand(kCmdAudioFailure, 0);
      break;
    }
    snd_pcm_sframes_t n = snd_pcm_readi(pcm, block, kBlockFrames);
    if (in.stop.load(std::memory_order_acquire)) break;
    if (n == -EAGAIN) {
      // A device that failed while the capture waited (a sound server gone) says so here; a
      // recovery that went through before it noticed would otherwise wait for samples forever.
      const int waited = snd_pcm_wait(pcm, kWaitMs);
      if (waited >= 0 || in.stop.load(std::memory_order_acquire)) continue;
      n = waited;
    }
    if (n < 0) {
      // An overrun (or a suspend) loses the samples of the gap: the samples after it are noted
      // as a break with those lost. Anything the device cannot recover from ends the capture and
      // tells the main window.
      const std::uint64_t lost = AlsaOverrunLoss(pcm, in.rate);
      if (snd_pcm_recover(pcm, static_cast<int>(n), 1) >= 0) {
        writer_.Lost(lost);
        snd_pcm_start(pcm);
        // The time of the loss is accounted for by the break: the clock starts anew with the
        // samples after it, owing nothing.
        paced = false;
        continue;
      }
      if (!in.stop.load(std::memory_order_acquire)) host_.PostCommand(kCmdAudioFailure, 0);
      break;
    }
    if (n == 0) continue;
    withoutSamples = 0;
    // A device that delivers faster than real time is held to the sample clock: one wait that
    // a stop ends at once. The frames of a backlog beyond the credit are dropped, their loss
    // noted before the samples after them.
    std::int64_t overdue = 0;
    if (!paced) {
      pacer.Start(MonotonicSeconds() - static_cast<double>(n) / in.rate);
      paced = true;
    }
    if (const double wait = pacer.Take(n, MonotonicSeconds(), overdue); wait > 0) {
      const std::uint32_t seen = in.wake.Value();
      if (!in.stop.load(std::memory_order_acquire))
        in.wake.WaitChange(seen, static_cast<std::uint32_t>(std::ceil(wait * 1000.0)));
    }
    if (in.stop.load(std::memory_order_acquire)) break;
    capturedFrames_.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
    if (!gFirstBlockDone.load(std::memory_order_relaxed)) {
      gFirstBlockDone.store(true, std::memory_order_relaxed);
      continue;
    }
    const auto frames = static_cast<std::int32_t>(n - overdue);
    if (overdue > 0) writer_.Lost(static_cast<std::uint64_t>(overdue) * 48000u / in.rate);
    if (frames <= 0) continue;
    if (highRes) {
      writer_.WriteS32(reinterpret_cast<const std::int32_t*>(block) + 2 * overdue, frames);
    } else {
      writer_.WriteS16(reinterpret_cast<const std::int16_t*>(block) + 2 * overdue, frames);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Test-signal output

bool TAlsaWavePath::OpenWaveOut(const TAudioSettings& settings) {
  errorText_.clear();
  if (out_) CloseWaveOut();
  const std::int32_t id = settings.waveOutID;
  if (id < 0 || id >= GetWaveOutDeviceCount()) {
    errorText_ = GetUiText(3);
    return false;
  }
  const QString device = GetWaveOutDeviceId(id);
  outDeviceName_ = GetWaveOutDeviceName(id);
  outHighRes_ = settings.HighRes;

  const QString openStep = settings.isExt ? QStringLiteral("Open Wave Out Ext") : QStringLiteral("Open Wave Out");
  // A PCM that leads to JACK or plays into ALSA's "null" plugin is no output: never opened.
  if (AlsaPcmRefused(device, false)) {
    errorText_ = GetUiText(48);
    ReportDeviceError(openStep, outDeviceName_);
    UndoOut();
    return false;
  }
  snd_pcm_t* pcm = nullptr;
  const int rc = OpenBounded(pcm, device, false, 0);
  if (rc == -ETIMEDOUT && !pcm) {
    // The server does not answer: the test signal stays off without a dialog of its own.
    UndoOut();
    return false;
  }
  if (!CheckWaveResult(rc, openStep, outDeviceName_)) {
    UndoOut();
    return false;
  }
  auto out = std::make_shared<TAlsaStream>();
  out->pcm = pcm;
  out->highRes = outHighRes_;
  out_ = out;
  unsigned rate = 0;
  if (!CheckWaveResult(SetupStream(pcm, outHighRes_, kOutBlockFrames, 2, rate), QStringLiteral("Prepare Header Out 1"),
                       outDeviceName_)) {
    UndoOut();
    return false;
  }
  if (rate != kRate) {
    errorText_ = SampleRateErrorText(rate);
    host_.ShowAudioError(GetUiText(101), errorText_);
    UndoOut();
    return false;
  }
  out->block.assign(static_cast<std::size_t>(kOutBlockFrames) * 2 * (outHighRes_ ? 4 : 2), 0);
  audio_.tadPlayPos.store(0);
  if (!CheckWaveResult(snd_pcm_prepare(pcm), QStringLiteral("Prepare Header Out 2"), outDeviceName_)) {
    UndoOut();
    return false;
  }
  try {
    out->thread = std::thread([this, out] {
      SetCurrentThreadName("vx-alsa-out");
      OutputLoop(*out);
    });
  } catch (const std::system_error& e) {
    errorText_ = QString::fromLocal8Bit(e.what());
    host_.ShowAudioError(QStringLiteral("Write Out 1"), errorText_);
    UndoOut();
    return false;
  }
  SetOutputRunning(true);
  return true;
}

void TAlsaWavePath::EndOutput(bool reportErrors) {
  SetOutputRunning(false);
  const std::shared_ptr<TAlsaStream> out = std::move(out_);
  out_.reset();
  if (!out) return;
  out->stop.store(true, std::memory_order_release);
  int dropRc = 0, closeRc = 0;
  if (!EndStream(out, dropRc, closeRc)) {
    errorText_ = QString::fromUtf8(snd_strerror(-ETIMEDOUT));
  } else if (reportErrors) {
    CheckWaveResult(dropRc, QStringLiteral("Reset"));
    CheckWaveResult(closeRc, QStringLiteral("Close"));
  }
}

void TAlsaWavePath::UndoOut() { EndOutput(false); }

void TAlsaWavePath::CloseWaveOut() {
  if (!out_) return;
  EndOutput(true);
}

void TAlsaWavePath::OutputLoop(TAlsaStream& out) {
  snd_pcm_t* pcm = out.pcm;
  std::uint8_t* block = out.block.data();
  const std::size_t blockBytes = out.block.size();
  const bool highRes = out.highRes;
  const std::size_t frameBytes = highRes ? 8 : 4;
  // Two blocks of silence start the output, then every block is filled from the table.
  int silentBlocks = 2;
  double gain = 0.0;
  while (!out.stop.load(std::memory_order_acquire)) {
    if (silentBlocks > 0) {
      --silentBlocks;
      std::memset(block, 0, blockBytes);
    } else {
      gain = TakeOutputGain(audio_, gain);
      if (highRes) {
        FillTestSignalS32(audio_, gain, reinterpret_cast<std::int32_t*>(block), kOutBlockFrames);
      } else {
        FillTestSignalS16(audio_, gain, reinterpret_cast<std::int16_t*>(block), kOutBlockFrames);
      }
    }
    std::int32_t done = 0;
    while (done < kOutBlockFrames && !out.stop.load(std::memory_order_acquire)) {
      snd_pcm_sframes_t n = snd_pcm_writei(pcm, block + done * frameBytes, kOutBlockFrames - done);
      if (n < 0) {
        if (snd_pcm_recover(pcm, static_cast<int>(n), 1) >= 0) continue;
        // The output ends; the device stays open until StopAudioOut closes it. The input and a
        // running measurement are not touched: the test signal is no part of the measurement.
        return;
      }
      done += static_cast<std::int32_t>(n);
    }
  }
}

}  // namespace vx
