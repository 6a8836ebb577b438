// The ALSA input over a sound server that hangs (PulseAudio held with SIGSTOP, reached through
// ALSA's pulse plugin): stopping and starting the input return within a bound instead of waiting
// for the server, and the input is reported lost as a failing device is.
#include <alsa/asoundlib.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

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
