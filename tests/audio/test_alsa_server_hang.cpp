// The ALSA input over a sound server that hangs (PulseAudio held with SIGSTOP, reached through
// ALSA's pulse plugin): stopping and starting the input return within a bound instead of waiting
// for the server, and the input is reported lost as a failing device is.
#include <alsa/asoundlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "audio/uAlsaWave.h"
#include "common/uVXTools.h"
#include "support/AlsaTestDevices.h"
#include "support/AudioTestHost.h"
#include "support/Wait.h"

using namespace vx;

namespace {

// The server a watchdog lets go on before it ends the test process.
volatile pid_t gHeldServer = 0;

void Watchdog(int) {
  if (gHeldServer > 0) ::kill(gHeldServer, SIGCONT);
  const char msg[] = "the ALSA input waited for the stopped server: watchdog fired\n";
  (void)!::write(2, msg, sizeof msg - 1);
  ::_exit(1);
}

// A PulseAudio server of the test's own and an ALSA device "vxhang" that captures from it through
// the pulse plugin. Holds the server with SIGSTOP on request; lets it go on again when it goes.
class HeldPulse {
 public:
  static constexpr int kFurther = 5;
  HeldPulse() : path_(dir_.filePath(QStringLiteral("pulse")).toStdString()) {
    ok_ = std::system(("VX_SERVER_OWNER=" + std::to_string(::getpid()) + " bash '" + VEXLO_AUDIO_SERVER_SCRIPT +
                       "' start pulse '" + path_ + "' >/dev/null 2>&1")
                          .c_str()) == 0;
    QFile pidFile(QString::fromStdString(path_ + "/pid"));
    if (pidFile.open(QIODevice::ReadOnly)) pid_ = static_cast<pid_t>(pidFile.readAll().trimmed().toInt());
    const QString conf = dir_.filePath(QStringLiteral("hang.conf"));
    QFile f(conf);
    // "vxhang" and kFurther more devices of the same server.
    if (f.open(QIODevice::WriteOnly))
      for (int i = 0; i <= kFurther; ++i)
        f.write(QByteArray("pcm.vxhang") + (i > 0 ? QByteArray::number(i) : QByteArray()) +
                " {\n type pulse\n server \"unix:" + QByteArray::fromStdString(path_) +
                "/rt/pulse/native\"\n device \"vx_null.monitor\"\n hint { show on description \"Held server\" }\n}\n");
    f.close();
    setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + conf.toStdString()).c_str(), 1);
    snd_config_update_free_global();
    SetWaveDeviceSource({});
  }
  ~HeldPulse() {
    Release();
    ::alarm(0);
    unsetenv("ALSA_CONFIG_PATH");
    snd_config_update_free_global();
    (void)std::system(
        (std::string("bash '") + VEXLO_AUDIO_SERVER_SCRIPT + "' stop '" + path_ + "' >/dev/null 2>&1").c_str());
  }
  bool Ok() const { return ok_ && pid_ > 0; }
  void Hold() {
    gHeldServer = pid_;
    ::kill(pid_, SIGSTOP);
  }
  void Release() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
    gHeldServer = 0;
  }

 private:
  QTemporaryDir dir_;
  std::string path_;
  bool ok_ = false;
  pid_t pid_ = 0;
};

int InputIndex(const QString& id) {
  const auto inputs = GetWaveDevices().inputs;
  for (int i = 0; i < inputs.size(); ++i)
    if (inputs[i].id == id) return i;
  return -1;
}

double SecondsOf(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

TEST(AlsaServerHang, StopAndStartReturnAndReportTheInputLost) {
  HeldPulse server;
  ASSERT_TRUE(server.Ok());
  vxtest::AudioTestHost host;
  auto audio = std::make_unique<TAudioShared>();
  TAlsaWavePath path(host, *audio);
  TAudioSettings settings;
  settings.waveID = InputIndex(QStringLiteral("vxhang"));
  ASSERT_GE(settings.waveID, 0);
  TAudioStartArgs args;
  ASSERT_TRUE(path.StartInput(settings, args)) << path.ErrorText().toStdString();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(host.PostCount(kCmdAudioFailure), 0);

  std::signal(SIGALRM, Watchdog);
  ::alarm(30);
  server.Hold();
  // The stop waits for the server about two seconds, then gives up and reports the input lost.
  const double stopSeconds = SecondsOf([&] { path.StopInput(true); });
  EXPECT_LT(stopSeconds, 8.0);
  EXPECT_FALSE(path.InputRunning());
  EXPECT_EQ(host.PostCount(kCmdAudioFailure), 1);
  // A start on the held server does not wait for it either.
  bool started = true;
  const double startSeconds = SecondsOf([&] { started = path.StartInput(settings, args); });
  EXPECT_LT(startSeconds, 8.0);
  EXPECT_FALSE(started);
  EXPECT_FALSE(path.InputRunning());
  EXPECT_EQ(host.PostCount(kCmdAudioFailure), 2);
  ::alarm(0);
  server.Release();
  // The calls given up end once the server answers again.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

TEST(AlsaServerHang, InputsOfAHeldServerAreTriedTogetherAndWaitedForOnce) {
  // Six inputs of a held server: each would wait the bound of a server's answer; tried together
  // they are waited for once, the caller's events being served meanwhile, and none counts as
  // usable. Once the server goes on, each probe given up closes what it opened.
  HeldPulse server;
  ASSERT_TRUE(server.Ok());
  QStringList devices{QStringLiteral("vxhang")};
  for (int i = 1; i <= HeldPulse::kFurther; ++i) devices << QStringLiteral("vxhang%1").arg(i);
  ASSERT_EQ(AlsaCaptureUsableAll(devices), QList<bool>(devices.size(), true));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int fdsBefore = vxtest::OpenFdCount();

  std::signal(SIGALRM, Watchdog);
  ::alarm(60);
  server.Hold();
  int served = 0;
  QList<bool> usable;
  const double seconds = SecondsOf([&] { usable = AlsaCaptureUsableAll(devices, [&] { ++served; }); });
  EXPECT_EQ(usable, QList<bool>(devices.size(), false));
  // One after the other they would wait twelve seconds.
  EXPECT_LT(seconds, 6.0);
  EXPECT_GT(served, 10);
  ::alarm(0);
  server.Release();
  EXPECT_TRUE(vxtest::WaitFor([&] { return vxtest::OpenFdCount() == fdsBefore; }, 10000))
      << vxtest::OpenFdCount() << " descriptors open, " << fdsBefore << " before";
  // The server answers this process again.
  EXPECT_EQ(AlsaCaptureUsableAll(devices), QList<bool>(devices.size(), true));
}

// A running capture whose plugin only stops giving samples (its server held: no error, only
// waits that time out) has lost its input: told once, within seconds, without a stop.
TEST(AlsaServerHang, ACaptureThatGetsNoSampleForSecondsIsALostInput) {
  HeldPulse server;
  ASSERT_TRUE(server.Ok());
  vxtest::AudioTestHost host;
  auto audio = std::make_unique<TAudioShared>();
  TAlsaWavePath path(host, *audio);
  TAudioSettings settings;
  settings.waveID = InputIndex(QStringLiteral("vxhang"));
  ASSERT_GE(settings.waveID, 0);
  ASSERT_TRUE(path.StartInput(settings, TAudioStartArgs{})) << path.ErrorText().toStdString();
  ASSERT_TRUE(vxtest::WaitFor([&] { return path.CapturedFrames() > 4096; }, 5000));
  ASSERT_EQ(host.PostCount(kCmdAudioFailure), 0);
  std::signal(SIGALRM, Watchdog);
  ::alarm(30);
  server.Hold();
  EXPECT_TRUE(vxtest::WaitFor([&] { return host.PostCount(kCmdAudioFailure) > 0; }, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(host.PostCount(kCmdAudioFailure), 1);
  ::alarm(0);
  server.Release();
  path.StopInput(false);
}

namespace {

// Holds this whole process (SIGSTOP from a child) for ms, as a debugger or a loaded machine holds
// a program; returns when it runs again.
void HoldThisProcess(int ms) {
  const pid_t self = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    ::kill(self, SIGSTOP);
    ::nanosleep(&t, nullptr);
    ::kill(self, SIGCONT);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

}  // namespace

// The program held 1.5 and 3 s while it captures from a sound server through ALSA's plugin: the
// server keeps the sound meanwhile and sends it at once. The capture takes a backlog of up to
// about two seconds whole (no break) and drops what lies beyond (one break with the frames
// dropped, under a second: no gap), and is back in step with real time within a second: the
// samples written and those noted lost keep pace with the clock as before the hold.
TEST(AlsaServerHang, AProgramHeldCatchesUpWithTheSoundTheServerKept) {
  HeldPulse server;
  ASSERT_TRUE(server.Ok());
  vxtest::AudioTestHost host;
  auto audio = std::make_unique<TAudioShared>();
  TAlsaWavePath path(host, *audio);
  TAudioSettings settings;
  settings.waveID = InputIndex(QStringLiteral("vxhang"));
  ASSERT_GE(settings.waveID, 0);
  ASSERT_TRUE(path.StartInput(settings, TAudioStartArgs{})) << path.ErrorText().toStdString();
  const TSampleRings& rings = audio->rings;
  ASSERT_TRUE(vxtest::WaitFor([&] { return rings.GetWriteCount() > 9600; }, 5000));
  // Seconds of the clock less the seconds of samples written or noted lost since the start.
  const double t0 = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  const std::uint64_t c0 = rings.GetWriteCount();
  const std::uint32_t b0 = rings.InputBreaks();
  auto lostSince = [&](std::uint32_t from) {
    std::uint64_t lost = 0;
    for (std::uint32_t i = from; i < rings.InputBreaks(); ++i) {
      TSampleRings::TInputBreak b;
      if (rings.InputBreakAt(i, b)) lost += b.lost;
    }
    return lost;
  };
  // The lag at its smallest over half a second (the capture writes in blocks of 43 ms).
  auto lag = [&] {
    double least = 1e9;
    for (int i = 0; i < 50; ++i) {
      const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      const double held = static_cast<double>(rings.GetWriteCount() - c0 + lostSince(b0)) / 48000.0;
      least = std::min(least, (now - t0) - held);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return least;
  };
  const double before = lag();
  struct Row {
    int holdMs;
    bool dropped;
  };
  for (const Row row : {Row{1500, false}, Row{3000, true}}) {
    SCOPED_TRACE(testing::Message() << "held " << row.holdMs << " ms");
    const std::uint32_t breaks = rings.InputBreaks();
    HoldThisProcess(row.holdMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_NEAR(lag(), before, 0.1);
    QString noted;
    for (std::uint32_t i = breaks; i < rings.InputBreaks(); ++i) {
      TSampleRings::TInputBreak b;
      if (rings.InputBreakAt(i, b)) noted += QStringLiteral("%1 lost at %2; ").arg(b.lost).arg(b.at - c0);
    }
    SCOPED_TRACE(noted.toStdString());
    if (row.dropped) {
      ASSERT_EQ(rings.InputBreaks(), breaks + 1);
      const double lost = static_cast<double>(lostSince(breaks)) / 48000.0;
      EXPECT_GT(lost, 0.3);
      EXPECT_LT(lost, 1.0);
    } else {
      EXPECT_EQ(rings.InputBreaks(), breaks);
    }
  }
  EXPECT_EQ(host.PostCount(kCmdAudioFailure), 0);
  path.StopInput(false);
}
