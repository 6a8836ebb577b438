// The studio input path against real JACK servers on the dummy driver (48, 96 and 44.1 kHz),
// started by the test fixtures: the driver list, the driver operations, levels through the path
// with pairs averaged at 96 kHz, the refusal of other rates, the stop that waits for the process
// callback, the test signal on the output port and the loss and return of a server.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QObject>

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/uAsio.h"
#include "audio/uAsioIn.h"
#include "audio/uTestSignal.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "engine/uAudioRings.h"
#include "support/AudioServers.h"
#include "support/AudioTestHost.h"

using namespace vx;
using vxtest::TestJackName;

namespace {

// Every test of this program runs with its own JACK client name.
const bool kUniqueName = (vxtest::UseUniqueJackClientName(), true);

using vxtest::LastSamples;

// Waits until at least n samples were written after the index 'from'.
bool WaitForSamples(const TSampleRings& rings, std::int32_t from, std::int32_t n, int timeoutMs = 5000) {
  return vxtest::WaitFor([&] { return TSampleRings::NewSampleCount(rings.GetWriteIndex(), from) >= n; }, timeoutMs);
}

// An input path with its host and buffers, for the JACK server `name`; Start() starts its input and
// waits for the first samples.
struct PathOn {
  explicit PathOn(const std::string& name) { s.driverId = QString::fromStdString(name); }
  ::testing::AssertionResult Start() {
    if (!path.StartAsio(s, false, false))
      return ::testing::AssertionFailure() << host.Errors().join(QStringLiteral("\n")).toStdString();
    if (!WaitForSamples(shared->rings, 0, 2048)) return ::testing::AssertionFailure() << "no samples came";
    return ::testing::AssertionSuccess();
  }
  vxtest::AudioTestHost host;
  std::unique_ptr<TAudioShared> shared = std::make_unique<TAudioShared>();
  TAsioPath path{host, *shared};
  TAsioSettings s;
};

// A JACK client recording one input port into a buffer (for reading back the test signal).
class JackRecorder {
 public:
  explicit JackRecorder(const std::string& server, size_t capacity) : data_(capacity) {
    client_ = vxtest::OpenTestClient("vxrec", server);
    if (!client_) return;
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &JackRecorder::Process, this);
    jack_activate(client_);
  }
  ~JackRecorder() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
  }
  bool ConnectFrom(const QString& port) {
    return jack_connect(client_, port.toLocal8Bit().constData(), jack_port_name(port_)) == 0;
  }
  size_t Count() const { return count_.load(); }
  const std::vector<float>& Data() const { return data_; }

 private:
  static int Process(jack_nframes_t n, void* arg) {
    auto* self = static_cast<JackRecorder*>(arg);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self->port_, n));
    size_t c = self->count_.load();
    for (jack_nframes_t i = 0; i < n && c < self->data_.size(); ++i) self->data_[c++] = in[i];
    self->count_.store(c);
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  std::vector<float> data_;
  std::atomic<size_t> count_{0};
};

}  // namespace

TEST(JackDriver, RunningServersAreTheDrivers) {
  const TAsioDriverList list = ListAsioDrivers();
  for (int rate : {48000, 96000, 44100}) {
    const QString name = QString::fromStdString(TestJackName(rate));
    bool found = false;
    for (const auto& d : list) found = found || (d.id == name && d.name == name);
    EXPECT_TRUE(found) << rate;
  }
}

TEST(JackDriver, OperationsOnEachServer) {
  struct Case {
    int rate;
    double other;
  } cases[] = {{48000, 96000}, {96000, 48000}, {44100, 48000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    TOpenASIO drv(QString::fromStdString(TestJackName(c.rate)));
    ASSERT_TRUE(drv.HasDriver()) << std::hex << drv.OpenStatus();
    EXPECT_EQ(drv.Init(nullptr), 1);
    int in = -1, out = -1;
    EXPECT_EQ(drv.GetChannels(in, out), ASE_OK);
    EXPECT_EQ(in, 2);  // the dummy driver's two capture and two playback channels
    EXPECT_EQ(out, 2);
    int mn = 0, mx = 0, pref = 0, gran = -1;
    EXPECT_EQ(drv.GetBufferSize(mn, mx, pref, gran), ASE_OK);
    EXPECT_EQ(pref, 1024);
    EXPECT_EQ(mn, 1024);
    EXPECT_EQ(mx, 1024);
    double rate = 0;
    EXPECT_EQ(drv.GetSampleRate(rate), ASE_OK);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(drv.CanSampleRate(c.rate), ASE_OK);
    EXPECT_EQ(drv.CanSampleRate(c.other), ASE_NoClock);
    EXPECT_EQ(drv.SetSampleRate(c.other), ASE_NoClock);  // a client cannot change the server's rate
    TASIOChannelInfo ci;
    ci.channel = 1;
    ci.isInput = 1;
    EXPECT_EQ(drv.GetChannelInfo(ci), ASE_OK);
    EXPECT_STREQ(ci.name, "system:capture_2");
    EXPECT_EQ(ci.type, ASIOSTFloat32LSB);
    ci.channel = 2;
    EXPECT_EQ(drv.GetChannelInfo(ci), ASE_InvalidParameter);
  }
}

TEST(JackDriver, AMissingServerIsNeverStarted) {
  const QString name = QStringLiteral("%1_absent_%2").arg(QString::fromLatin1(VEXLO_JACK_PREFIX)).arg(::getpid());
  TOpenASIO drv(name);
  EXPECT_FALSE(drv.HasDriver());
  EXPECT_EQ(drv.Init(nullptr), ASE_NoClock);
  int in = 0, out = 0;
  EXPECT_EQ(drv.GetChannels(in, out), ASE_NotPresent);
  for (const auto& d : ListAsioDrivers()) EXPECT_NE(d.id, name);
}

TEST(JackPath, LevelsThroughThePath) {
  // A sine of amplitude 0.5 reads -9.03 dBFS; at 96 kHz the pair average weights a sine of
  // frequency f by cos(pi f / 96000).
  struct Case {
    int rate;
    bool asio96;
    double freq;
    double expectedDb;
  } cases[] = {
      {48000, false, 1000, 20 * std::log10(0.5 / std::sqrt(2.0))},
      {96000, true, 1000, 20 * std::log10(0.5 / std::sqrt(2.0)) + 20 * std::log10(std::cos(M_PI * 1000 / 96000.0))},
      {96000, true, 10000, 20 * std::log10(0.5 / std::sqrt(2.0)) + 20 * std::log10(std::cos(M_PI * 10000 / 96000.0))},
      // 96 kHz asked of a 48 kHz server: the path runs at 48 kHz and says so.
      {48000, true, 1000, 20 * std::log10(0.5 / std::sqrt(2.0))},
  };
  EXPECT_NEAR(cases[0].expectedDb, -9.0309, 1e-4);
  EXPECT_NEAR(cases[1].expectedDb - cases[0].expectedDb, -0.0047, 1e-4);
  EXPECT_NEAR(cases[2].expectedDb - cases[0].expectedDb, -0.474, 1e-3);
  auto shared = std::make_unique<TAudioShared>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate + c.freq);
    vxtest::AudioTestHost host;
    TAsioPath path(host, *shared);
    TAsioSettings s;
    s.driverId = s.deviceName = QString::fromStdString(TestJackName(c.rate));
    s.asio96 = c.asio96;
    s.inputId = 0;
    ASSERT_TRUE(path.StartAsio(s, false, false)) << host.Errors().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(path.SampleRate(), static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(s.asio96, c.rate == 96000);
    // 96 kHz asked of a 48 kHz server: the rate the server runs at is named.
    EXPECT_EQ(host.Errors().size(), c.asio96 && c.rate == 48000 ? 1 : 0);
    EXPECT_TRUE(IsInputRunning());
    // The test-signal table follows the rate in use.
    EXPECT_EQ(shared->tadTable.size(),
              static_cast<size_t>(c.rate == 96000 ? kTestSignalLengthDoubled : kTestSignalLength));
    vxtest::JackSine sine(TestJackName(c.rate), c.freq, 0.5);
    ASSERT_TRUE(sine.ok());
    ASSERT_TRUE(sine.ConnectTo(path.Driver()->PortName(0)));
    const std::int32_t from = shared->rings.GetWriteIndex();
    ASSERT_TRUE(WaitForSamples(shared->rings, from, 24000 + 4096));
    // 24,000 samples hold a whole number of periods of both frequencies.
    const double db = vxtest::RmsDb(LastSamples(shared->rings, 1, 24000));
    EXPECT_NEAR(db, c.expectedDb, 0.01);
    path.StopAsio(true);
    EXPECT_FALSE(IsInputRunning());
  }
}

TEST(JackPath, AServerAtAnotherRateIsRefused) {
  auto shared = std::make_unique<TAudioShared>();
  for (bool asio96 : {false, true}) {
    vxtest::AudioTestHost host;
    TAsioPath path(host, *shared);
    TAudioSettings settings;
    settings.IOMode = ioAsio;
    settings.ASIODeviceName = QString::fromStdString(TestJackName(44100));
    settings.ASIO96 = asio96;
    const std::int32_t before = shared->rings.GetWriteIndex();
    EXPECT_FALSE(path.StartInput(settings, TAudioStartArgs{}));
    EXPECT_FALSE(path.InputRunning());
    EXPECT_EQ(path.SampleRate(), 0u);
    EXPECT_EQ(path.Driver(), nullptr);
    EXPECT_FALSE(IsInputRunning());
    ASSERT_EQ(host.Errors().size(), 1);
    EXPECT_EQ(host.Errors()[0], GetUiText(101) + QStringLiteral(" | ") + SampleRateErrorText(44100));
    EXPECT_EQ(path.ErrorText(), SampleRateErrorText(44100));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(shared->rings.GetWriteIndex(), before);
  }
}

TEST(JackPath, StopWaitsForTheProcessCallbackAndRestartsAtOnce) {
  // After each stop no period of the old client writes any more, even with an immediate restart:
  // the write index stands still between stop and start, and one writer follows the other.
  auto shared = std::make_unique<TAudioShared>();
  vxtest::AudioTestHost host;
  TAsioPath path(host, *shared);
  TAsioSettings s;
  s.driverId = QString::fromStdString(TestJackName(48000));
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(path.StartAsio(s, false, false)) << host.Errors().join(QStringLiteral("\n")).toStdString();
    const std::int32_t from = shared->rings.GetWriteIndex();
    ASSERT_TRUE(WaitForSamples(shared->rings, from, 1024));
    path.StopAsio(true);
    const std::int32_t stopped = shared->rings.GetWriteIndex();
    std::this_thread::sleep_for(std::chrono::milliseconds(round == 0 ? 150 : 30));  // 7 periods
    EXPECT_EQ(shared->rings.GetWriteIndex(), stopped);
    EXPECT_EQ(path.Driver(), nullptr);
  }
}

TEST(JackPath, TestSignalOnTheOutputPortEqualsTheTable) {
  auto shared = std::make_unique<TAudioShared>();
  MakeNoiseBuffer(*shared, false);
  {
    TLockGuard g(shared->outputGainLock);
    shared->outputGain = std::pow(10.0, -6.0 / 20.0);
  }
  vxtest::AudioTestHost host;
  TAsioPath path(host, *shared);
  TAsioSettings s;
  s.driverId = QString::fromStdString(TestJackName(48000));
  s.outputId = 0;
  ASSERT_TRUE(path.StartAsio(s, true, false));
  EXPECT_TRUE(path.OutputRunning());
  EXPECT_TRUE(IsOutputRunning());
  JackRecorder rec(TestJackName(48000), 48000);
  ASSERT_TRUE(rec.ConnectFrom(path.Driver()->PortName(1)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  shared->outputOn.store(true);
  for (int t = 0; t < 5000 && rec.Count() < 48000; t += 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  path.StopAsio(true);
  EXPECT_FALSE(IsOutputRunning());
  ASSERT_EQ(rec.Count(), 48000u);
  // Silence while the signal was not audible, then the table from position 0 on, scaled. Each
  // period of the recording equals the table's values from some position on; on a machine too
  // busy for the dummy driver's pace a period may be skipped, so each period is placed by its
  // first value, and nearly all follow the one before.
  const auto& d = rec.Data();
  const double g = std::pow(10.0, -6.0 / 20.0);
  const auto& table = shared->tadTable;
  std::map<float, size_t> where;
  for (size_t i = 0; i < 48000; ++i) where.emplace(static_cast<float>(g * table[i]), i);
  size_t periods = 0, matching = 0, following = 0;
  std::optional<size_t> last;
  bool first = true;
  for (size_t b = 0; b + 1024 <= d.size(); b += 1024) {
    bool silent = true;
    for (size_t j = 0; j < 1024; ++j) silent = silent && d[b + j] == 0.0f;
    if (silent) continue;
    ++periods;
    auto it = where.find(d[b]);
    if (it == where.end()) continue;
    const size_t p = it->second;
    if (first) {
      EXPECT_EQ(p, 0u);
    }
    first = false;
    bool same = true;
    for (size_t j = 0; j < 1024; ++j) same = same && d[b + j] == static_cast<float>(g * table[(p + j) % table.size()]);
    if (same) ++matching;
    if (last && p == *last + 1024) ++following;
    last = p;
  }
  EXPECT_GE(periods, 20u);
  EXPECT_EQ(matching, periods);
  EXPECT_GE(following + 3, periods - 1);
}

TEST(JackPath, LossOfTheServerIsPostedAsAResetAndARestartedServerIsFoundAgain) {
  const vxtest::OwnJack jack("own");
  ASSERT_TRUE(jack.Start());
  {
    PathOn on(jack.name);
    ASSERT_TRUE(on.Start());
    auto& [host, shared, path, s] = on;
    vxtest::KillServer(jack.dir);
    // The main thread hears of it as a reset request of its own kind, once.
    vxtest::WaitFor([&] { return host.MessageCount(WM_VX_ASIORESET, kAsioServerShutdown) > 0; }, 5000);
    EXPECT_EQ(host.MessageCount(WM_VX_ASIORESET, kAsioServerShutdown), 1);
    EXPECT_EQ(host.PostCount(kCmdAudioFailure), 0);
    EXPECT_FALSE(IsInputRunning());
    for (const auto& d : ListAsioDrivers()) EXPECT_NE(d.id.toStdString(), jack.name);
    path.StopAsio(true);  // the program goes on: stopping a lost driver neither hangs nor fails
    EXPECT_FALSE(path.IsRunning());

    ASSERT_TRUE(jack.Start());
    bool found = false;
    for (const auto& d : ListAsioDrivers()) found = found || d.id.toStdString() == jack.name;
    EXPECT_TRUE(found);
    const std::int32_t from = shared->rings.GetWriteIndex();
    ASSERT_TRUE(path.StartAsio(s, false, false));
    EXPECT_TRUE(WaitForSamples(shared->rings, from, 2048));
    path.StopAsio(true);
  }
}

namespace {

// A watchdog without a thread: when the alarm rings, the stopped server goes on (so that a call
// that waits for it returns) and the ring is noted.
volatile pid_t gStoppedServer = 0;
volatile sig_atomic_t gWatchdogRang = 0;
void WatchdogRings(int) {
  gWatchdogRang = 1;
  if (gStoppedServer > 0) ::kill(gStoppedServer, SIGCONT);
}

pid_t ServerPid(const vxtest::OwnJack& jack) {
  QFile f(QString::fromStdString(jack.dir + "/pid"));
  return f.open(QIODevice::ReadOnly) ? static_cast<pid_t>(f.readAll().trimmed().toInt()) : 0;
}

// Whether the process has come to a stop (a signal takes effect when the process is next run).
bool Stopped(pid_t pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = f.readAll();
  const int close = line.lastIndexOf(')');
  return close > 0 && close + 2 < line.size() && line[close + 2] == 'T';
}

// Lets a stopped server go on when the test ends, whichever way it ends.
struct ContinueOnExit {
  pid_t pid;
  ~ContinueOnExit() { ::kill(pid, SIGCONT); }
};

bool Listed(const std::string& name) {
  for (const auto& d : ListAsioDrivers())
    if (d.id.toStdString() == name) return true;
  return false;
}

}  // namespace

// A server that stops answering (SIGSTOP) while the input runs: the stop gives the client up
// within a few seconds instead of waiting for the server, tells nothing, and the server is not
// listed while it hangs, and no other server opens before the given-up client is closed. When the
// server goes on, nothing of the given-up client reaches the rings, and the server is listed again.
TEST(JackPath, AStoppedServerLosesTheClientAndItsLateCallbacksWriteNothing) {
  const vxtest::OwnJack jack("stopped");
  ASSERT_TRUE(jack.Start());
  const pid_t server = ServerPid(jack);
  ASSERT_GT(server, 0);
  const ContinueOnExit cont{server};
  PathOn on(jack.name);
  ASSERT_TRUE(on.Start());
  auto& [host, shared, path, s] = on;

  ::kill(server, SIGSTOP);
  gStoppedServer = server;
  gWatchdogRang = 0;
  struct sigaction sa {};
  sa.sa_handler = &WatchdogRings;
  struct sigaction before {};
  ::sigaction(SIGALRM, &sa, &before);
  ::alarm(10);
  path.StopAsio(true);
  ::alarm(0);
  ::sigaction(SIGALRM, &before, nullptr);
  ASSERT_FALSE(gWatchdogRang) << "the stop waited for the stopped server";
  EXPECT_FALSE(path.IsRunning());
  EXPECT_FALSE(IsInputRunning());
  EXPECT_TRUE(host.Errors().isEmpty()) << host.Errors().join(QStringLiteral("\n")).toStdString();
  EXPECT_FALSE(Listed(jack.name));
  // Until the given-up client is closed no other client opens (the library would hand the new
  // client the given-up one's state): another server is busy meanwhile.
  const QString other = QString::fromStdString(vxtest::TestJackName(48000));
  EXPECT_TRUE(TOpenASIO(other).Busy());

  const std::int32_t old = shared->rings.GetWriteIndex();
  ::kill(server, SIGCONT);
  EXPECT_TRUE(vxtest::WaitFor([&] { return Listed(jack.name); }, 10000));
  // The given-up client is closed once its late request has returned; then others open again.
  EXPECT_TRUE(vxtest::WaitFor([] { return !JackLibraryBusy(); }, 10000));
  EXPECT_TRUE(TOpenASIO(other).HasDriver());
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(shared->rings.GetWriteIndex(), old);
}

// The client library opens one client at a time per process. A stopped server is neither listed
// nor opened (its open would wait in the library and hold every other open), so a healthy server
// beside it opens at once. An open that waits for a server that takes connections but never
// answers does hold the library: a healthy server asked meanwhile is busy (refused at once, still
// listed), never counted as hanging, and opens once the waiting open has returned.
TEST(JackDriver, AServerThatHangsHidesNoOtherServer) {
  const vxtest::OwnJack healthy("besidehang");
  ASSERT_TRUE(healthy.Start());
  const QString healthyName = QString::fromStdString(healthy.name);
  QElapsedTimer t;
  {
    const vxtest::OwnJack stopped("stoppedbeside");
    ASSERT_TRUE(stopped.Start());
    const pid_t server = ServerPid(stopped);
    ASSERT_GT(server, 0);
    const ContinueOnExit cont{server};
    ::kill(server, SIGSTOP);
    ASSERT_TRUE(vxtest::WaitFor([&] { return Stopped(server); }, 5000));
    t.start();
    TOpenASIO a(QString::fromStdString(stopped.name));
    EXPECT_FALSE(a.HasDriver());
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_FALSE(Listed(stopped.name));
    TOpenASIO b(healthyName);
    EXPECT_TRUE(b.HasDriver());
  }

  const std::string muteName = std::string(VEXLO_JACK_PREFIX) + "_mutedrv_" + std::to_string(::getpid());
  vxtest::MuteServer mute(muteName);
  ASSERT_TRUE(mute.ok());
  {
    TOpenASIO a(QString::fromStdString(muteName));  // gives up after its bound
    EXPECT_FALSE(a.HasDriver());
  }
  EXPECT_FALSE(Listed(muteName));
  t.restart();
  {
    TOpenASIO b(healthyName);
    EXPECT_FALSE(b.HasDriver());
    EXPECT_TRUE(b.Busy());
    EXPECT_LT(t.elapsed(), 1000);
  }
  EXPECT_TRUE(Listed(healthy.name));
  mute.Close();
  EXPECT_TRUE(vxtest::WaitFor([] { return !JackLibraryBusy(); }, 5000));
  TOpenASIO b(healthyName);
  EXPECT_TRUE(b.HasDriver());
  EXPECT_TRUE(JackCallsLeftBehind());
}

namespace {

bool WaitForMessage(vxtest::AudioTestHost& host, std::intptr_t selector, int timeoutMs = 5000) {
  return vxtest::WaitFor([&] { return host.MessageCount(WM_VX_ASIORESET, selector) > 0; }, timeoutMs);
}

}  // namespace

// What a JACK server tells its clients reaches the main thread as the driver's requests would:
// a changed latency of a connected input as "latencies changed", the loss of the connection to
// the chosen channel as a reset request (after which a restart of the same client connects it
// again), the end of freewheeling as a resync request. The path's own connections tell nothing.
TEST(JackPath, LatencyChangesLostConnectionsAndFreewheelingAreToldAsTheDriversRequests) {
  const vxtest::OwnJack jack("lat");
  ASSERT_TRUE(jack.Start());
  PathOn on(jack.name);
  auto& [host, shared, path, s] = on;
  ASSERT_TRUE(on.Start());
  const QString own = path.Driver()->PortName(0);
  ASSERT_FALSE(own.isEmpty());
  const std::intptr_t requests[] = {kAsioResetRequest, kAsioResyncRequest, kAsioLatenciesChanged};
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const std::intptr_t r : requests) EXPECT_EQ(host.MessageCount(WM_VX_ASIORESET, r), 0) << r;

  // A second source whose latency is far above the capture port's joins the input.
  vxtest::JackLatentSource latent(jack.name, 16384);
  ASSERT_TRUE(latent.ok());
  ASSERT_TRUE(latent.ConnectTo(own));
  EXPECT_TRUE(WaitForMessage(host, kAsioLatenciesChanged));
  EXPECT_EQ(host.MessageCount(WM_VX_ASIORESET, kAsioResetRequest), 0);  // no connection of ours went

  // The connection to the chosen channel is removed from outside: a reset request; the restart of
  // the same buffers connects it again, and that tells nothing more.
  const std::string capture = latent.FirstCapturePort();
  ASSERT_FALSE(capture.empty());
  ASSERT_TRUE(latent.Disconnect(capture, own));
  ASSERT_TRUE(WaitForMessage(host, kAsioResetRequest));
  ASSERT_TRUE(path.SoftRestart());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(host.MessageCount(WM_VX_ASIORESET, kAsioResetRequest), 1);
  EXPECT_TRUE(WaitForSamples(shared->rings, shared->rings.GetWriteIndex(), 2048));

  // Freewheeling on and off.
  const std::string fw = "JACK_DEFAULT_SERVER='" + jack.name + "' jack_freewheel ";
  ASSERT_EQ(std::system((fw + "y >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(std::system((fw + "n >/dev/null 2>&1").c_str()), 0);
  EXPECT_TRUE(WaitForMessage(host, kAsioResyncRequest));
  path.StopAsio(true);
}

namespace {
// A client whose process callback, when asked, takes far longer than a period once: the server
// cannot finish its cycle in time, an xrun.
struct SlowClient {
  static int Process(jack_nframes_t, void* u) {
    if (const int ms = static_cast<std::atomic<int>*>(u)->exchange(0); ms > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 0;
  }
};

// A source whose every sample is the server's frame time it belongs to (modulo 2^20, exact in a
// float): what reaches the rings shows which frames were taken, lost, or taken twice. Asked, it
// takes longer than a period once.
class FrameTimeSource {
 public:
  static constexpr std::uint32_t kModulo = 1u << 20;
  explicit FrameTimeSource(const std::string& server) : out_("vxframes", server) {
    if (!out_.ok()) return;
    jack_set_process_callback(out_.Client(), &FrameTimeSource::Process, this);
    jack_activate(out_.Client());
  }
  bool ok() const { return out_.ok(); }
  bool ConnectTo(const QString& port) { return out_.ConnectTo(port); }
  bool Disconnect(const char* from, const QString& to) {
    return jack_disconnect(out_.Client(), from, to.toLocal8Bit().constData()) == 0;
  }
  std::atomic<int> sleepMs{0};

 private:
  static int Process(jack_nframes_t n, void* arg) {
    auto* self = static_cast<FrameTimeSource*>(arg);
    if (const int ms = self->sleepMs.exchange(0); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    auto* out = static_cast<float*>(jack_port_get_buffer(self->out_.Port(), n));
    const jack_nframes_t t = jack_last_frame_time(self->out_.Client());
    for (jack_nframes_t i = 0; i < n; ++i) out[i] = static_cast<float>((t + i) % kModulo);
    return 0;
  }
  vxtest::JackOutputClient out_;
};

// Sleeps in whatever thread the signal reaches: the input's own process thread, made late.
void HoldThread(int) {
  timespec t{0, 60 * 1000 * 1000};
  ::nanosleep(&t, nullptr);
}

// A page of the rings made read-only: the input's process thread, storing a sample there in the
// middle of its callback, is held 60 ms (a busy machine preempting it there), then the page is
// writable again and the store goes on.
std::atomic<char*> gHeldPage{nullptr};
std::atomic<int> gPageHolds{0};
void HoldOnPage(int sig, siginfo_t* info, void*) {
  char* page = gHeldPage.load();
  auto* at = static_cast<char*>(info->si_addr);
  if (!page || at < page || at >= page + ::getpagesize()) {
    ::signal(sig, SIG_DFL);  // a fault of its own: crash as it would have
    return;
  }
  timespec t{0, 60 * 1000 * 1000};
  ::nanosleep(&t, nullptr);
  ::mprotect(page, static_cast<size_t>(::getpagesize()), PROT_READ | PROT_WRITE);
  gHeldPage.store(nullptr);
  gPageHolds.fetch_add(1);
}

// What the rings hold from write count `from` on, read against the frame times of the source:
// samples that do not follow on from the one before without a break noted there (read as sound),
// breaks noted where nothing is missing, and breaks whose count of lost samples is not what is
// missing.
struct FrameAccount {
  int unnoted = 0, needless = 0, miscounted = 0, breaks = 0;
  std::string first;  // the first fault, told
};
FrameAccount AccountFrames(const TSampleRings& rings, std::uint64_t from, std::uint32_t breaksFrom) {
  FrameAccount a;
  const std::uint64_t to = rings.GetWriteCount();
  const std::uint32_t nBreaks = rings.InputBreaks();
  std::map<std::uint64_t, std::uint64_t> lostAt;
  for (std::uint32_t i = breaksFrom; i < nBreaks; ++i) {
    TSampleRings::TInputBreak b;
    if (rings.InputBreakAt(i, b) && b.at > from && b.at < to) lostAt[b.at] += b.lost;
  }
  a.breaks = static_cast<int>(lostAt.size());
  std::vector<double> v(static_cast<size_t>(to - from));
  rings.ReadAt(1, from, v.data(), static_cast<std::int32_t>(v.size()), false);
  auto fault = [&](int& count, const char* what, std::uint64_t at, std::uint64_t missing) {
    if (count++ == 0 && a.first.empty())
      a.first = std::string(what) + " at count " + std::to_string(at) + ": " + std::to_string(missing) + " missing";
  };
  for (size_t k = 1; k < v.size(); ++k) {
    const std::uint64_t at = from + k;
    const auto step =
        (static_cast<std::uint32_t>(v[k]) - static_cast<std::uint32_t>(v[k - 1])) % FrameTimeSource::kModulo;
    const std::uint64_t missing = (step + FrameTimeSource::kModulo - 1) % FrameTimeSource::kModulo;
    const auto b = lostAt.find(at);
    if (b == lostAt.end()) {
      if (missing != 0) fault(a.unnoted, "samples missing or repeated without a break", at, missing);
    } else if (missing == 0) {
      fault(a.needless, "a break where nothing is missing", at, missing);
    } else if (b->second != missing) {
      fault(a.miscounted, ("a break of " + std::to_string(b->second) + " lost").c_str(), at, missing);
    }
  }
  return a;
}
}  // namespace

// Samples the input did not get are never read as sound, and a break is noted only where samples
// are missing, with their count, before the samples after them: whatever made the server's cycle
// late. An unrelated client that overran its cycle (an xrun of the server that cost the input
// nothing), the source of the input late, the input's own process thread held before its callback
// and in the middle of it (the source meanwhile writes the next cycle into the buffer being read,
// and the server hands the late cycle's ports over again), and the input restarted (the frames
// while its client was inactive).
TEST(JackPath, AnXrunOfTheServerIsABreakOfTheInput) {
  const vxtest::OwnJack jack("xrun");
  ASSERT_TRUE(jack.Start());
  PathOn on(jack.name);
  ASSERT_TRUE(on.Start());
  TSampleRings& rings = on.shared->rings;
  const QString own = on.path.Driver()->PortName(0);
  FrameTimeSource source(jack.name);
  ASSERT_TRUE(source.ok());
  ASSERT_TRUE(source.ConnectTo(own));
  ASSERT_TRUE(source.Disconnect("system:capture_1", own));
  std::atomic<int> slowMs{0};
  vxtest::JackOutputClient slow("vxslow", jack.name);
  ASSERT_TRUE(slow.ok());
  ASSERT_EQ(jack_set_process_callback(slow.Client(), &SlowClient::Process, &slowMs), 0);
  ASSERT_EQ(jack_activate(slow.Client()), 0);
  struct sigaction hold {};
  hold.sa_handler = &HoldThread;
  hold.sa_flags = SA_RESTART;
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGUSR2, &hold, &before), 0);

  struct sigaction onPage {};
  onPage.sa_sigaction = &HoldOnPage;
  onPage.sa_flags = SA_SIGINFO;
  struct sigaction segvBefore {};
  ASSERT_EQ(::sigaction(SIGSEGV, &onPage, &segvBefore), 0);
  // Holds the input's callback at the page of ring 1 four periods ahead of the write index.
  auto holdInsideCallback = [&] {
    const long pageSize = ::getpagesize();
    const std::int32_t at = (rings.GetWriteIndex() + 4096 + 512) % kSampleRingLength;
    auto* page = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(rings.Ring1() + at) &
                                         ~static_cast<std::uintptr_t>(pageSize - 1));
    gHeldPage.store(page);
    ASSERT_EQ(::mprotect(page, static_cast<size_t>(pageSize), PROT_READ), 0);
    ASSERT_TRUE(vxtest::WaitFor([] { return gHeldPage.load() == nullptr; }, 3000)) << "the page was never written";
  };
  enum class Late { kOtherClient, kSource, kOwnThread, kInsideCallback };
  struct Row {
    const char* what;
    Late late;
    bool lossExpected;
  };
  const Row rows[] = {
      {"an unrelated client late", Late::kOtherClient, false},
      {"the source late", Late::kSource, true},
      {"the input's own thread held", Late::kOwnThread, true},
      {"the input's own thread held inside its callback", Late::kInsideCallback, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::uint64_t from = rings.GetWriteCount();
    const std::uint32_t breaksFrom = rings.InputBreaks();
    for (int i = 0; i < 3; ++i) {
      switch (row.late) {
        case Late::kOtherClient: slowMs.store(60); break;
        case Late::kSource: source.sleepMs.store(60); break;
        case Late::kOwnThread:
          ASSERT_EQ(::pthread_kill(static_cast<pthread_t>(on.path.Driver()->ProcessThread()), SIGUSR2), 0);
          break;
        case Late::kInsideCallback: holdInsideCallback(); break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(WaitForSamples(rings, TSampleRings::RingPos(rings.GetWriteCount()), 4096));
    const FrameAccount a = AccountFrames(rings, from, breaksFrom);
    EXPECT_EQ(a.unnoted, 0) << a.first;
    EXPECT_EQ(a.needless, 0) << a.first;
    EXPECT_EQ(a.miscounted, 0) << a.first;
    if (row.lossExpected) {
      EXPECT_GE(a.breaks, 1);
    }
  }
  ::sigaction(SIGUSR2, &before, nullptr);
  ::sigaction(SIGSEGV, &segvBefore, nullptr);
  EXPECT_EQ(gPageHolds.load(), 3);

  // The client deactivated for 100 ms and activated again (as a reset request's restart does):
  // the frames meanwhile are lost, a break before the first sample after it.
  TOpenASIO& driver = *on.path.Driver();
  ASSERT_EQ(driver.Stop(), ASE_OK);
  const std::uint64_t stoppedAt = rings.GetWriteCount();
  const std::uint32_t breaksBefore = rings.InputBreaks();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(driver.Start(), ASE_OK);
  ASSERT_TRUE(WaitForSamples(rings, TSampleRings::RingPos(stoppedAt), 2048));
  TSampleRings::TInputBreak b;
  ASSERT_GT(rings.InputBreaks(), breaksBefore);
  ASSERT_TRUE(rings.InputBreakAt(breaksBefore, b));
  EXPECT_EQ(b.at, stoppedAt);
  EXPECT_GE(b.lost, 4800u - 1024u);
  EXPECT_LE(b.lost, 48000u);
  on.path.StopAsio(true);
}
