#include "audio/uAsio.h"

#include <jack/jack.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/uBoundedCall.h"
#include "common/uMainStrings.h"
#include "platform/uThread.h"

namespace vx {

namespace {

std::mutex gMessageMutex;
// A function's static: the name may be set before this file's globals are initialised.
QString& ClientNameSetting() {
  static QString name = QStringLiteral("Vexlo");
  return name;
}
std::function<void(const QString&, const QString&, bool)> gMessageTarget;

void ShowAsioMessage(const QString& text, const QString& caption, bool isError) {
  std::function<void(const QString&, const QString&, bool)> target;
  {
    std::lock_guard<std::mutex> g(gMessageMutex);
    target = gMessageTarget;
  }
  if (target) target(text, caption, isError);
}

// The JACK library writes its connection failures to stderr; a missing server is an ordinary
// answer here, so its messages are dropped.
void SilentJack(const char*) {}
void QuietJackLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    jack_set_error_function(SilentJack);
    jack_set_info_function(SilentJack);
  });
}

// What a server's socket tells without a word of the server's protocol: nobody listens (a
// socket left by an ended server refuses), the server runs, or it listens but cannot answer: its
// process is stopped (SIGSTOP, a debugger), or it takes no more connections. The probe never
// waits: its socket does not block, and a stopped server's full queue refuses at once.
enum class TServerState { absent, runs, stopped };
TServerState ProbeServer(const QByteArray& path) {
  sockaddr_un addr{};
  if (path.size() >= static_cast<int>(sizeof(addr.sun_path))) return TServerState::absent;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return TServerState::absent;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
  TServerState state = TServerState::absent;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
    state = TServerState::runs;
    // The listening process, and whether it is stopped ("T" or "t" in its stat line).
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.pid > 0) {
      QFile stat(QStringLiteral("/proc/%1/stat").arg(cred.pid));
      if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.read(512);
        const int close = line.lastIndexOf(')');
        if (close > 0 && close + 2 < line.size() && (line[close + 2] == 'T' || line[close + 2] == 't'))
          state = TServerState::stopped;
      }
    }
  } else if (errno == EAGAIN) {
    state = TServerState::stopped;
  }
  ::close(fd);
  return state;
}

QByteArray ServerSocket(const QString& serverName) {
  return QFile::encodeName(QStringLiteral("%1/jack_%2_%3_0").arg(JackSocketFolder(), serverName).arg(::getuid()));
}

constexpr int kMaxBuffers = 8;

// Clients given up so far. A given-up client keeps its name (and JACK gives clients of one name
// one notification socket, whatever their server): later clients take a name of their own.
std::atomic<int> gGivenUp{0};
// Opens that did not come back in time (their client, if it ever comes, is closed by their own
// thread). Like a given-up client, such a call may still be inside the library when the process
// ends.
std::atomic<int> gOpensGivenUp{0};
// Calls that take the library's process-wide lock (the library opens and closes one client at a
// time) and did not come back in time, and given-up clients not yet closed: while one is still
// under way, an open would wait behind it or meet the given-up client's state, whatever its
// server. Such opens are not made at all meanwhile: the server asked for is busy, not hanging.
std::atomic<int> gLockHeld{0};

// The servers with a call of ours that did not come back in time, each with the number of such
// calls still under way. They are not listed as drivers until their calls have returned: a hung
// server may still accept connections on its socket, but would not answer a new client.
// Never destroyed: a call that returns while the process ends still finds them.
std::mutex gHungMutex;
std::condition_variable& HungCleared() {
  static auto* cv = new std::condition_variable;
  return *cv;
}
std::map<QString, int>& HungServers() {
  static auto* hung = new std::map<QString, int>;
  return *hung;
}
bool ServerHangs(const QString& server) {
  std::lock_guard<std::mutex> g(gHungMutex);
  const auto it = HungServers().find(server);
  return it != HungServers().end() && it->second > 0;
}

// Runs call (a request to the server) with the bound of CallWithin. True with the call's result
// when it answered in time. Otherwise false: the call goes on alone (it owns what it needs) and
// its thread ends when the server answers or dies; the server counts as hanging until then.
// takesLock: the call holds the library's process-wide lock (an open or a close) while it waits.
bool CallWithin(const QString& server, std::function<int()> call, int& result, bool takesLock = false) {
  return vx::CallWithin(
      std::move(call), result, "vx-jack-call",
      [server, takesLock] {
        std::lock_guard<std::mutex> g(gHungMutex);
        ++HungServers()[server];
        if (takesLock) gLockHeld.fetch_add(1);
      },
      [server, takesLock] {
        std::lock_guard<std::mutex> g(gHungMutex);
        if (takesLock) gLockHeld.fetch_sub(1);
        if (--HungServers()[server] <= 0) HungServers().erase(server);
        HungCleared().notify_all();
      });
}

}  // namespace

void SetJackClientName(const QString& name) {
  std::lock_guard<std::mutex> g(gMessageMutex);
  ClientNameSetting() = name;
}

bool JackCallsLeftBehind() { return gGivenUp.load() > 0 || gOpensGivenUp.load() > 0; }

bool JackLibraryBusy() { return gLockHeld.load() > 0; }

QString JackClientName() {
  const int givenUp = gGivenUp.load();
  std::lock_guard<std::mutex> g(gMessageMutex);
  return givenUp > 0 ? ClientNameSetting() + QStringLiteral("-%1").arg(givenUp) : ClientNameSetting();
}

QString JackSocketFolder() {
  const QByteArray dir = qgetenv("JACK_TMP_DIR");
  return dir.isEmpty() ? QStringLiteral("/dev/shm") : QString::fromLocal8Bit(dir);
}

TAsioDriverList ListAsioDrivers() {
  TAsioDriverList list;
  const QString suffix = QStringLiteral("_%1_0").arg(::getuid());
  const QDir dir(JackSocketFolder());
  QStringList names = dir.entryList({QStringLiteral("jack_*") + suffix}, QDir::System | QDir::Files, QDir::Name);
  for (const QString& entry : names) {
    const QString server = entry.mid(5, entry.size() - 5 - suffix.size());
    if (server.isEmpty()) continue;
    const QString path = dir.filePath(entry);
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    if (ProbeServer(native) != TServerState::runs || ServerHangs(server)) continue;
    list.push_back(TAsioDriverDesc{server, server.left(512), path});
  }
  return list;
}

// The driver result in the interface language.
QString AsioErrorText(int code) {
  const bool de = GetUiLanguage() == kLangGerman;
  const auto text = [de](const char* en, const char* german) { return QString::fromUtf8(de ? german : en); };
  switch (code) {
    case ASE_OK: return text("Success", "Erfolgreich");
    case ASE_SUCCESS: return text("SUCCESS (Futurecall)", "ERFOLGREICH (Futurecall)");
    case ASE_NotPresent:
      return text("Hardware input or output is not present or available.",
                  "Der Eingang oder Ausgang der Hardware ist nicht vorhanden oder nicht verfügbar.");
    case ASE_HWMalfunction: return text("Hardware is malfunctioning.", "Die Hardware arbeitet fehlerhaft.");
    case ASE_InvalidParameter: return text("Input parameter invalid.", "Ungültiger Eingabeparameter.");
    case ASE_InvalidMode:
      return text("Hardware is in a bad mode or used in a bad mode.",
                  "Die Hardware ist in einem falschen Modus oder wird in einem falschen Modus verwendet.");
    case ASE_SPNotAdvancing:
      return text("Hardware is not running when sample position is inquired.",
                  "Die Hardware läuft nicht, während die Sample-Position abgefragt wird.");
    case ASE_NoClock:
      return text("Sample clock or rate cannot be determined or is not present.",
                  "Sample-Takt oder Abtastrate kann nicht bestimmt werden oder ist nicht vorhanden.");
    case ASE_NoMemory:
      return text("Not enough memory for completing the request.",
                  "Nicht genügend Speicher, um die Anforderung auszuführen.");
    default: return text("Unknown JACK error, ID: %1", "Unbekannter JACK-Fehler, ID: %1").arg(code);
  }
}

void SetAsioMessageTarget(std::function<void(const QString&, const QString&, bool)> target) {
  std::lock_guard<std::mutex> g(gMessageMutex);
  gMessageTarget = std::move(target);
}

bool CheckAsioError(int code, bool showSuccess, const QString& caption, bool silent) {
  const QString text = AsioErrorText(code);
  if (code != ASE_OK && code != ASE_SUCCESS) {
    if (!silent) ShowAsioMessage(text, caption, true);
    return false;
  }
  if (showSuccess) ShowAsioMessage(text, caption, false);
  return true;
}

int AsioSampleSize(int type) {
  switch (type) {
    case 0:
    case 16: return 2;
    case 1:
    case 17: return 3;
    case 2:
    case 18:
    case 3:
    case 19: return 4;
    case 8:
    case 9:
    case 10:
    case 11:
    case 24:
    case 25:
    case 26:
    case 27: return 4;
    case 4:
    case 20: return 8;
    case 32:
    case 33:
    case 40: return 1;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------------

struct TOpenASIO::Impl {
  jack_client_t* client = nullptr;
  std::vector<std::string> capturePorts, playbackPorts;  // physical channels
  jack_port_t* ports[kMaxBuffers] = {};
  TASIOBufferInfo* infos = nullptr;
  int count = 0;
  std::uint32_t createdBufferSize = 0;
  std::uint32_t createdRate = 0;
  TASIOCallbacks callbacks;
  std::atomic<bool> buffersReady{false};
  std::atomic<bool> active{false};
  std::atomic<bool> serverGone{false};
  // The server did not answer in time: the client is given up. Its process callback no longer
  // reaches the buffer switch (so nothing of it writes the input's rings any more), and no further
  // request is sent to the server.
  std::atomic<bool> lost{false};
  std::atomic<int> inProcess{0};  // process callbacks under way
  bool semReady = false;

  ~Impl() {
    if (semReady) sem_destroy(&sem);
  }

  // Gives the client up and returns once no process callback of it is inside the buffer switch.
  // The callback never blocks, so the wait is short.
  void Lose() {
    if (lost.exchange(true, std::memory_order_seq_cst)) return;
    gGivenUp.fetch_add(1);
    serverGone.store(true, std::memory_order_release);
    while (inProcess.load(std::memory_order_seq_cst) > 0) std::this_thread::yield();
    Note(kNoteShutdown);
  }

  // Notices from the audio threads: bits set there, delivered by the notifier thread.
  // An xrun is no reset request: the server runs on, and a restart for every xrun of a busy
  // machine would only lose more periods.
  enum : unsigned {
    kNoteBufferSize = 2,
    kNoteShutdown = 4,
    kNoteRate = 8,
    kNoteLatency = 16,     // the latency of a connected input changed
    kNoteDisconnect = 32,  // some connection went: ours may be among them
    kNoteFreewheel = 64,   // the server left freewheeling
  };
  std::atomic<unsigned> pending{0};
  std::atomic<double> newRate{0.0};
  std::atomic<bool> stopNotifier{false};
  sem_t sem{};
  std::thread notifier;

  // The ports may be looked at outside Create/DisposeBuffers only while watch is on, and only
  // inside a looking section (looking counts them): DisposeBuffers turns watch off and waits for
  // the sections that saw it on before it unregisters the ports. No lock: the server may wait for
  // a notice of ours while it unregisters.
  std::atomic<bool> watch{false};
  std::atomic<int> looking{0};
  // The connections of Start are made (cleared by Stop before the ports are disconnected): only
  // then is a changed latency or a lost connection told.
  std::atomic<bool> connected{false};
  // Per port the capture latency (its maximum, in frames) seen last while connected; -1 unknown.
  std::atomic<std::int64_t> seenLatency[kMaxBuffers];

  struct TLook {
    Impl& d;
    bool ok;
    explicit TLook(Impl& impl) : d(impl) {
      d.looking.fetch_add(1, std::memory_order_seq_cst);
      ok = d.watch.load(std::memory_order_seq_cst);
    }
    ~TLook() { d.looking.fetch_sub(1, std::memory_order_seq_cst); }
  };
  void StopWatching() {
    watch.store(false, std::memory_order_seq_cst);
    while (looking.load(std::memory_order_seq_cst) > 0) std::this_thread::yield();
  }
  void ForgetLatencies() {
    for (auto& l : seenLatency) l.store(-1, std::memory_order_relaxed);
  }

  // Whether one of our ports lost its connection to the channel Start connected it to.
  bool ConnectionLost() {
    TLook look(*this);
    if (!look.ok || !connected.load()) return false;
    for (int i = 0; i < count; ++i) {
      const TASIOBufferInfo& info = infos[i];
      const auto& list = info.isInput ? capturePorts : playbackPorts;
      const auto ch = static_cast<size_t>(info.channelNum);
      if (ch < list.size() && !jack_port_connected_to(ports[i], list[ch].c_str())) return true;
    }
    return false;
  }

  void Note(unsigned bit) {
    pending.fetch_or(bit, std::memory_order_acq_rel);
    sem_post(&sem);  // async-signal-safe: never blocks
  }

  void NotifierLoop() {
    for (;;) {
      while (sem_wait(&sem) != 0) {
      }
      if (stopNotifier.load(std::memory_order_acquire)) return;
      const unsigned bits = pending.exchange(0, std::memory_order_acq_rel);
      if (!buffersReady.load(std::memory_order_acquire)) continue;  // no one to tell yet
      const TASIOCallbacks cb = callbacks;
      if ((bits & kNoteShutdown) && cb.asioMessage) cb.asioMessage(cb.user, kAsioServerShutdown, 0);
      if ((bits & kNoteBufferSize) && cb.asioMessage) cb.asioMessage(cb.user, kAsioBufferSizeChange, 0);
      if ((bits & kNoteRate) && cb.sampleRateDidChange) cb.sampleRateDidChange(cb.user, newRate.load());
      if (!cb.asioMessage || !connected.load()) continue;
      // A connection of ours that someone else removed: the driver asks for a reset (a restart
      // of the same buffers connects them again).
      if ((bits & kNoteDisconnect) && ConnectionLost()) cb.asioMessage(cb.user, kAsioResetRequest, 0);
      // After freewheeling the periods came faster than real time: the input is synchronised anew.
      if (bits & kNoteFreewheel) cb.asioMessage(cb.user, kAsioResyncRequest, 0);
      if (bits & kNoteLatency) cb.asioMessage(cb.user, kAsioLatenciesChanged, 0);
    }
  }

  // What the process callback knows of the server's frame time (process callback only). The
  // frame time is the one account of the samples that travels with the periods: the server's
  // xrun notice reaches a thread of its own at any time, often after the periods that follow the
  // loss, and an xrun of another client loses nothing of ours. frameTracked: a period ran since
  // the last activation (set false before each); lastStart, lastFrames: that period. takenEnd:
  // the frame time after the last frame handed on as new or counted as lost, once one was
  // (taken).
  std::atomic<bool> frameTracked{false};
  jack_nframes_t lastStart = 0, lastFrames = 0;
  jack_nframes_t takenEnd = 0;
  bool taken = false;
  // takenEnd and taken before the period under way took its frames (undone when it is not
  // confirmed).
  jack_nframes_t takenEndBefore = 0;
  bool takenBefore = false;
  // The buffer switch's confirmation of the period under way (TAsioProcessContext::Confirm):
  // the frames are taken only while the server's frame time is still the period's.
  static bool ConfirmPeriod(void* arg) {
    auto* d = static_cast<Impl*>(arg);
    if (jack_last_frame_time(d->client) == d->lastStart) return true;
    d->takenEnd = d->takenEndBefore;
    d->taken = d->takenBefore;
    return false;
  }
  // Whether frame time a lies after frame time b (modulo 2^32, as the frame time runs).
  static bool After(jack_nframes_t a, jack_nframes_t b) {
    const jack_nframes_t d = a - b;
    return d != 0 && d < 0x80000000u;
  }

  static int Process(jack_nframes_t nframes, void* arg) {
    auto* d = static_cast<Impl*>(arg);
    d->inProcess.fetch_add(1, std::memory_order_seq_cst);
    if (!d->lost.load(std::memory_order_seq_cst)) d->ProcessPeriod(nframes);
    d->inProcess.fetch_sub(1, std::memory_order_seq_cst);
    return 0;
  }
  // Tells a period's input to the buffer switch as the frame time says:
  //  - a period whose frame time ran on past the end of the period before comes late: the server
  //    ran cycles without this client, or reset its frame time at an xrun while this client was
  //    still busy. Its buffers were handed over after their cycle, and a client before us may
  //    already be writing another cycle into them (the samples then hold two cycles, or the
  //    cycle before). Its samples are not taken: they count as lost;
  //  - the server hands a late cycle's ports over once more as a period of the same frame time
  //    (it woke us for it while we were late): its frames are taken if they were not yet;
  //  - frames between the last ones taken and a period taken (those of late periods, of cycles
  //    without us, of the time the client was inactive) are lost: a break before its samples;
  //  - a period during whose buffer switch the server's cycle ran on is not confirmed: its
  //    samples may have been read after a client before us wrote the next cycle into the buffers.
  void ProcessPeriod(jack_nframes_t nframes) {
    Impl* d = this;
    if (!d->buffersReady.load(std::memory_order_acquire) || !d->callbacks.bufferSwitch) {
      frameTracked.store(false, std::memory_order_relaxed);
      return;
    }
    const jack_nframes_t start = jack_last_frame_time(client);
    const bool late = frameTracked.load(std::memory_order_relaxed) && After(start, lastStart + lastFrames);
    lastStart = start;
    lastFrames = nframes;
    frameTracked.store(true, std::memory_order_relaxed);
    TAsioProcessContext ctx;
    ctx.frames = nframes;
    ctx.inputNew = false;
    if (!late) {
      if (taken && After(start, takenEnd)) {
        ctx.xrun = true;
        ctx.xrunFrames = start - takenEnd;
      } else if (taken && start != takenEnd) {
        // Frames handed on before; a frame time further back is another count (none is lost
        // that is known).
        const jack_nframes_t behind = takenEnd - start;
        if (behind <= nframes) {
          ctx.repeatedFrames = behind;
        } else {
          ctx.xrun = true;
        }
      }
      if (ctx.repeatedFrames < nframes) {
        ctx.inputNew = true;
        takenEndBefore = takenEnd;
        takenBefore = taken;
        takenEnd = start + nframes;
        taken = true;
      }
    }
    for (int i = 0; i < d->count; ++i) {
      void* buf = jack_port_get_buffer(d->ports[i], nframes);
      d->infos[i].buffers[0] = buf;
      d->infos[i].buffers[1] = buf;
    }
    ctx.infos = d->infos;
    ctx.count = d->count;
    ctx.confirm = &Impl::ConfirmPeriod;
    ctx.owner = d;
    d->callbacks.bufferSwitch(d->callbacks.user, ctx, 0, 1);
  }
  static int BufferSize(jack_nframes_t nframes, void* arg) {
    auto* d = static_cast<Impl*>(arg);
    if (d->createdBufferSize != 0 && nframes != d->createdBufferSize) d->Note(kNoteBufferSize);
    return 0;
  }
  static int SampleRate(jack_nframes_t rate, void* arg) {
    auto* d = static_cast<Impl*>(arg);
    if (d->createdRate != 0 && rate != d->createdRate) {
      d->newRate.store(rate);
      d->Note(kNoteRate);
    }
    return 0;
  }
  // The server recomputes the latencies (after a connection, or when a client changes the latency
  // of its ports). Our ports depend on nothing of ours: the output's signal starts here and the
  // inputs feed nothing, so both get 0 in the direction they pass on. A connected input whose
  // capture latency differs from the one seen last is noted.
  static void Latency(jack_latency_callback_mode_t mode, void* arg) {
    auto* d = static_cast<Impl*>(arg);
    TLook look(*d);
    if (!look.ok) return;
    jack_latency_range_t none{0, 0};
    bool changed = false;
    for (int i = 0; i < d->count; ++i) {
      jack_port_t* port = d->ports[i];
      const bool input = d->infos[i].isInput != 0;
      if (mode == JackCaptureLatency && !input) jack_port_set_latency_range(port, mode, &none);
      if (mode == JackPlaybackLatency && input) jack_port_set_latency_range(port, mode, &none);
      if (mode != JackCaptureLatency || !input || jack_port_connected(port) == 0) continue;
      jack_latency_range_t r{};
      jack_port_get_latency_range(port, JackCaptureLatency, &r);
      // Right after a connection the server tells the latency of the connected port as 0 once
      // before it has computed it: a 0 is never taken for a latency seen.
      if (r.max == 0) continue;
      const std::int64_t was = d->seenLatency[i].exchange(r.max);
      changed = changed || (was >= 0 && was != static_cast<std::int64_t>(r.max));
    }
    if (changed && d->connected.load()) d->Note(kNoteLatency);
  }
  static void PortConnect(jack_port_id_t, jack_port_id_t, int connect, void* arg) {
    if (!connect) static_cast<Impl*>(arg)->Note(kNoteDisconnect);
  }
  static void Freewheel(int starting, void* arg) {
    if (!starting) static_cast<Impl*>(arg)->Note(kNoteFreewheel);
  }
  static void Shutdown(jack_status_t, const char*, void* arg) {
    auto* d = static_cast<Impl*>(arg);
    d->serverGone.store(true, std::memory_order_release);
    d->Note(kNoteShutdown);
  }
};

TOpenASIO::TOpenASIO(const QString& serverName, const QString& clientName)
    : server_(serverName), impl_(std::make_shared<Impl>()) {
  QuietJackLibrary();
  const QByteArray server = serverName.toLocal8Bit();
  const QByteArray client = clientName.toLocal8Bit();
  const QByteArray socket = ServerSocket(serverName);
  // A server that cannot answer now is not asked: the open would wait inside the library, holding
  // its lock, until the server goes on, and no other server could be opened meanwhile. Nor is any
  // server asked while an earlier call still holds that lock: it is busy, not hanging.
  if (ProbeServer(socket) == TServerState::stopped) {
    openStatus_ = JackFailure | JackServerFailed;
    return;
  }
  if (JackLibraryBusy()) {
    busy_ = true;
    openStatus_ = JackFailure | JackServerError;
    return;
  }
  // The opening runs with a bound: a client that the server gives too late is closed by the
  // opening thread itself.
  struct TOpening {
    std::mutex m;
    bool late = false;
    jack_client_t* client = nullptr;
    jack_status_t status{};
  };
  auto opening = std::make_shared<TOpening>();
  const auto open = [opening, server, client, socket] {
    jack_status_t status{};
    jack_client_t* c = nullptr;
    // A server busy with other clients' arrivals or departures now and then refuses a new
    // client, whatever status it gives: a server that still listens is asked again a few times
    // (about a third of a second in all) before the driver counts as absent.
    for (int attempt = 0; attempt < 6 && !server.isEmpty(); ++attempt) {
      c = jack_client_open(client.constData(), static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                           server.constData());
      if (c || ProbeServer(socket) != TServerState::runs) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20 * (attempt + 1)));
    }
    std::unique_lock<std::mutex> g(opening->m);
    if (opening->late) {
      g.unlock();
      if (c) jack_client_close(c);
      return 0;
    }
    opening->client = c;
    opening->status = status;
    return 0;
  };
  int ignored = 0;
  const bool hangs = ServerHangs(serverName);
  if (hangs || !CallWithin(serverName, open, ignored, true)) {
    if (!hangs) gOpensGivenUp.fetch_add(1);
    jack_client_t* came = nullptr;  // an answer between the time-out and now
    {
      std::lock_guard<std::mutex> g(opening->m);
      opening->late = true;
      std::swap(came, opening->client);
    }
    if (came)
      std::thread([came] {
        SetCurrentThreadName("vx-jack-call");
        jack_client_close(came);
      }).detach();
    openStatus_ = JackFailure | JackServerFailed;
    return;
  }
  {
    std::lock_guard<std::mutex> g(opening->m);
    client_ = opening->client;
    openStatus_ = static_cast<unsigned>(opening->status);
  }
  if (!client_) return;
  auto* c = static_cast<jack_client_t*>(client_);
  impl_->client = c;
  impl_->createdRate = jack_get_sample_rate(c);
  sem_init(&impl_->sem, 0, 0);
  impl_->semReady = true;
  jack_on_info_shutdown(c, &Impl::Shutdown, impl_.get());
  jack_set_buffer_size_callback(c, &Impl::BufferSize, impl_.get());
  jack_set_sample_rate_callback(c, &Impl::SampleRate, impl_.get());
  jack_set_process_callback(c, &Impl::Process, impl_.get());
  jack_set_latency_callback(c, &Impl::Latency, impl_.get());
  jack_set_port_connect_callback(c, &Impl::PortConnect, impl_.get());
  jack_set_freewheel_callback(c, &Impl::Freewheel, impl_.get());
  impl_->ForgetLatencies();
  Impl* d = impl_.get();
  impl_->notifier = std::thread([d] {
    SetCurrentThreadName("vx-jack-notice");
    d->NotifierLoop();
  });
}

TOpenASIO::~TOpenASIO() {
  if (!client_) return;
  Stop();
  DisposeBuffers();
  impl_->stopNotifier.store(true, std::memory_order_release);
  sem_post(&impl_->sem);
  impl_->notifier.join();
  // The client is closed with a bound; a close that waits longer goes on alone and keeps what the
  // client's callbacks use until it has returned. A client given up gets no further callback into
  // the buffer switch, whenever the server comes back.
  auto* c = static_cast<jack_client_t*>(client_);
  client_ = nullptr;
  std::shared_ptr<Impl> impl = impl_;
  if (impl_->lost.load()) {
    // The server hangs: nothing waits for this close. It is made only once the late request has
    // returned: the library opens and closes one client at a time, and a close that waited for
    // the server would keep every other server from being opened meanwhile. Until it is closed,
    // no other client opens: the library keeps some of its clients' state in tables of the
    // process (by the number the server gave the client), which a client of another server would
    // take over under the given-up one, and the given-up client's own threads run again when its
    // server goes on.
    gLockHeld.fetch_add(1);
    std::thread([impl, c, server = server_] {
      SetCurrentThreadName("vx-jack-call");
      {
        std::unique_lock<std::mutex> g(gHungMutex);
        HungCleared().wait(g, [&] { return HungServers().count(server) == 0; });
      }
      jack_client_close(c);
      gLockHeld.fetch_sub(1);
    }).detach();
    return;
  }
  int r = 0;
  if (!CallWithin(
          server_, [impl, c] { return jack_client_close(c); }, r, true))
    impl_->Lose();
}

bool TOpenASIO::ServerGone() const {
  return impl_->lost.load() || impl_->serverGone.load() || ProbeServer(ServerSocket(server_)) == TServerState::absent;
}

QString JackBusyText() {
  return GetUiLanguage() == kLangGerman
             ? QString::fromUtf8(
                   "JACK wartet noch auf einen anderen Server, der nicht antwortet. Bitte versuchen "
                   "Sie es erneut, sobald dieser antwortet oder beendet ist.")
             : QString::fromUtf8(
                   "JACK is still waiting for another server that does not answer. Please try again "
                   "once that server answers or has ended.");
}

int TOpenASIO::Request(const std::function<int()>& call, int failure) {
  if (impl_->lost.load()) return failure;
  int r = 0;
  std::shared_ptr<Impl> keep = impl_;
  if (CallWithin(
          server_, [keep, call] { return call(); }, r))
    return r;
  impl_->Lose();
  return failure;
}

QString TOpenASIO::ClientName() const {
  if (!client_) return QString();
  return QString::fromLocal8Bit(jack_get_client_name(static_cast<jack_client_t*>(client_)));
}

int TOpenASIO::Init(void*) {
  if (!client_ || impl_->serverGone.load()) return ASE_NoClock;
  auto* c = static_cast<jack_client_t*>(client_);
  auto take = [c](unsigned long flags, std::vector<std::string>& out) {
    out.clear();
    const char** names = jack_get_ports(c, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
    if (!names) return;
    for (const char** p = names; *p; ++p) out.emplace_back(*p);
    jack_free(names);
  };
  take(JackPortIsPhysical | JackPortIsOutput, impl_->capturePorts);
  take(JackPortIsPhysical | JackPortIsInput, impl_->playbackPorts);
  return 1;
}

int TOpenASIO::Start() {
  if (!client_) return ASE_NotPresent;
  if (impl_->serverGone.load()) return ASE_HWMalfunction;
  if (!impl_->buffersReady.load()) return ASE_InvalidMode;
  auto* c = static_cast<jack_client_t*>(client_);
  impl_->ForgetLatencies();
  if (!impl_->active.load()) {
    impl_->frameTracked.store(false, std::memory_order_relaxed);  // no period runs while inactive
    if (Request([c] { return jack_activate(c); }, -1) != 0) return ASE_HWMalfunction;
    impl_->active.store(true);
  }
  // The connections, as the ports and channels are now (copied: a late call owns its copy).
  std::vector<std::pair<std::string, std::string>> links;
  for (int i = 0; i < impl_->count; ++i) {
    const TASIOBufferInfo& info = impl_->infos[i];
    const std::string own = jack_port_name(impl_->ports[i]);
    if (info.isInput)
      links.emplace_back(impl_->capturePorts[static_cast<size_t>(info.channelNum)], own);
    else
      links.emplace_back(own, impl_->playbackPorts[static_cast<size_t>(info.channelNum)]);
  }
  const int r = Request(
      [c, links] {
        for (const auto& [from, to] : links) {
          const int e = jack_connect(c, from.c_str(), to.c_str());
          if (e != 0 && e != EEXIST) return e;
        }
        return 0;
      },
      -1);
  if (r != 0) return ASE_HWMalfunction;
  impl_->connected.store(true);
  return ASE_OK;
}

int TOpenASIO::Stop() {
  if (!client_) return ASE_NotPresent;
  impl_->connected.store(false);
  if (!impl_->active.exchange(false)) return ASE_OK;
  if (impl_->serverGone.load()) return ASE_OK;
  // Returns once the process callback has ended its last period: no conversion runs after it.
  // A server that does not answer in time loses the client, whose callback then reaches nothing
  // of ours either: the stop is done all the same.
  auto* c = static_cast<jack_client_t*>(client_);
  const int r = Request([c] { return jack_deactivate(c); }, 0);
  return r == 0 ? ASE_OK : ASE_HWMalfunction;
}

int TOpenASIO::GetChannels(int& numInputChannels, int& numOutputChannels) {
  if (!client_) return ASE_NotPresent;
  numInputChannels = static_cast<int>(impl_->capturePorts.size());
  numOutputChannels = static_cast<int>(impl_->playbackPorts.size());
  return ASE_OK;
}

int TOpenASIO::GetBufferSize(int& minSize, int& maxSize, int& preferredSize, int& granularity) {
  if (!client_ || impl_->serverGone.load()) return ASE_NotPresent;
  const int size = static_cast<int>(jack_get_buffer_size(static_cast<jack_client_t*>(client_)));
  minSize = maxSize = preferredSize = size;
  granularity = 0;
  return ASE_OK;
}

int TOpenASIO::CanSampleRate(double sampleRate) {
  double rate = 0;
  const int r = GetSampleRate(rate);
  if (r != ASE_OK) return r;
  return rate == sampleRate ? ASE_OK : ASE_NoClock;
}

int TOpenASIO::GetSampleRate(double& sampleRate) {
  if (!client_ || impl_->serverGone.load()) return ASE_NoClock;
  sampleRate = jack_get_sample_rate(static_cast<jack_client_t*>(client_));
  return ASE_OK;
}

int TOpenASIO::SetSampleRate(double sampleRate) {
  // A client cannot change the server's rate: only the rate it runs at is accepted.
  return CanSampleRate(sampleRate);
}

int TOpenASIO::GetChannelInfo(TASIOChannelInfo& info) {
  if (!client_) return ASE_NotPresent;
  const auto& list = info.isInput ? impl_->capturePorts : impl_->playbackPorts;
  if (info.channel < 0 || info.channel >= static_cast<int>(list.size())) return ASE_InvalidParameter;
  std::memset(info.name, 0, sizeof(info.name));
  std::strncpy(info.name, list[static_cast<size_t>(info.channel)].c_str(), sizeof(info.name) - 1);
  info.type = ASIOSTFloat32LSB;
  info.channelGroup = 0;
  info.isActive = 0;
  for (int i = 0; i < impl_->count; ++i)
    if (impl_->infos[i].isInput == info.isInput && impl_->infos[i].channelNum == info.channel) info.isActive = 1;
  return ASE_OK;
}

int TOpenASIO::CreateBuffers(TASIOBufferInfo* bufferInfos, int numChannels, int bufferSize,
                             const TASIOCallbacks& callbacks) {
  if (!client_) return ASE_NotPresent;
  if (impl_->serverGone.load()) return ASE_HWMalfunction;
  if (impl_->buffersReady.load() || impl_->active.load()) return ASE_InvalidMode;
  if (numChannels < 1 || numChannels > kMaxBuffers || !bufferInfos) return ASE_InvalidParameter;
  auto* c = static_cast<jack_client_t*>(client_);
  if (bufferSize != static_cast<int>(jack_get_buffer_size(c))) return ASE_InvalidMode;
  int inputs = 0, outputs = 0;
  for (int i = 0; i < numChannels; ++i) {
    const auto& list = bufferInfos[i].isInput ? impl_->capturePorts : impl_->playbackPorts;
    if (bufferInfos[i].channelNum < 0 || bufferInfos[i].channelNum >= static_cast<int>(list.size()))
      return ASE_InvalidParameter;
  }
  // The ports are registered by one request; a late one leaves them to the lost client.
  std::vector<std::pair<std::string, bool>> wanted;
  for (int i = 0; i < numChannels; ++i) {
    const bool in = bufferInfos[i].isInput != 0;
    wanted.emplace_back(
        (in ? QStringLiteral("in_%1").arg(++inputs) : QStringLiteral("out_%1").arg(++outputs)).toStdString(), in);
  }
  auto made = std::make_shared<std::vector<jack_port_t*>>();
  const int r = Request(
      [c, wanted, made] {
        for (const auto& [name, in] : wanted) {
          jack_port_t* port =
              jack_port_register(c, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, in ? JackPortIsInput : JackPortIsOutput, 0);
          if (!port) {
            for (jack_port_t* p : *made) jack_port_unregister(c, p);
            made->clear();
            return -1;
          }
          made->push_back(port);
        }
        return 0;
      },
      -2);
  if (r == -2) return ASE_HWMalfunction;
  if (r != 0) return ASE_NoMemory;
  for (int i = 0; i < numChannels; ++i) {
    impl_->ports[i] = (*made)[static_cast<size_t>(i)];
    bufferInfos[i].buffers[0] = bufferInfos[i].buffers[1] = nullptr;
  }
  impl_->infos = bufferInfos;
  impl_->count = numChannels;
  impl_->callbacks = callbacks;
  impl_->createdBufferSize = static_cast<std::uint32_t>(bufferSize);
  impl_->createdRate = jack_get_sample_rate(c);
  impl_->buffersReady.store(true, std::memory_order_release);
  impl_->watch.store(true, std::memory_order_seq_cst);
  return ASE_OK;
}

int TOpenASIO::DisposeBuffers() {
  if (!client_) return ASE_NotPresent;
  if (impl_->active.load()) Stop();
  if (!impl_->buffersReady.exchange(false)) return ASE_InvalidMode;
  impl_->StopWatching();
  if (!impl_->serverGone.load()) {
    auto* c = static_cast<jack_client_t*>(client_);
    std::vector<jack_port_t*> ports(impl_->ports, impl_->ports + impl_->count);
    Request(
        [c, ports] {
          for (jack_port_t* p : ports) jack_port_unregister(c, p);
          return 0;
        },
        0);
  }
  impl_->count = 0;
  impl_->infos = nullptr;
  return ASE_OK;
}

int TOpenASIO::ControlPanel() {
  // The server's settings belong to the sound system's own tools; there is no panel to open.
  return ASE_NotPresent;
}

std::uint64_t TOpenASIO::ProcessThread() const {
  if (!client_) return 0;
  return static_cast<std::uint64_t>(jack_client_thread_id(static_cast<jack_client_t*>(client_)));
}

QString TOpenASIO::PortName(int i) const {
  if (!client_ || i < 0 || i >= impl_->count) return QString();
  return QString::fromLocal8Bit(jack_port_name(impl_->ports[i]));
}

}  // namespace vx
