// The PulseAudio path against a real server started by the test fixtures (a null sink and two
// pipe sources at 48 kHz): device lists and names as the server's own tool shows them, levels of
// a sine written into the pipe source, channel assignment, the test signal read back from the
// null sink's monitor by the server's own recorder, volumes and mute, and change notices.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "audio/uAudioControl.h"
#include "audio/uTestSignal.h"
#include "audio/uWasAudio.h"
#include "audio/uWasIn.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "support/AudioServers.h"
#include "support/AudioTestHost.h"
#include "support/PipeSine.h"

using namespace vx;

namespace {

const bool kServerSet = (vxtest::UseTestPulseServer(), true);

// A host that also keeps the arguments of the posted commands.
class Host : public vxtest::AudioTestHost {
 public:
  void PostCommand(int code, std::intptr_t arg) override {
    AudioTestHost::PostCommand(code, arg);
    std::lock_guard<std::mutex> g(m);
    args.emplace_back(code, static_cast<int>(arg));
  }
  int Count(int code, int arg) {
    std::lock_guard<std::mutex> g(m);
    int n = 0;
    for (auto& p : args) n += p.first == code && p.second == arg;
    return n;
  }
  std::mutex m;
  std::vector<std::pair<int, int>> args;
};

QString Pactl(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("pactl"), args);
  p.waitForFinished(10000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

bool WaitUntil(const std::function<bool()>& f, int ms = 5000) {
  for (int t = 0; t < ms; t += 10) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}

using vxtest::LastSamples;

const double kDbHalf = 20 * std::log10(0.5 / std::sqrt(2.0));      // -9.03
const double kDbQuarter = 20 * std::log10(0.25 / std::sqrt(2.0));  // -15.05

}  // namespace

TEST(PulseDevices, ListsNamesDefaultsAndFormatsAsTheServerTellsThem) {
  TWasAudio was;
  ASSERT_TRUE(was.Init(nullptr));
  // The server's own tool lists the same devices with the same names and descriptions.
  const QString text = Pactl({QStringLiteral("list"), QStringLiteral("sources")});
  const auto names = QRegularExpression(QStringLiteral("\\n\\s*Name: (.*)")).globalMatch(text);
  QStringList ids, descs;
  for (auto it = names; it.hasNext();) ids << it.next().captured(1).trimmed();
  for (auto it = QRegularExpression(QStringLiteral("\\n\\s*Description: (.*)")).globalMatch(text); it.hasNext();)
    descs << it.next().captured(1).trimmed();
  ASSERT_EQ(was.Num_in(), ids.size());
  ASSERT_EQ(ids.size(), 3);
  for (int i = 0; i < was.Num_in(); ++i) {
    EXPECT_EQ(was.Guid_in(i), ids[i]);
    EXPECT_EQ(was.Get_Info_In(i).DeviceName, descs[i]);
  }
  EXPECT_EQ(was.GetInDefault(), QStringLiteral("vx_pipe"));
  EXPECT_EQ(was.Guid_in(was.DefaultInId()), QStringLiteral("vx_pipe"));
  EXPECT_EQ(was.GetOutDefault(), QStringLiteral("vx_null"));
  ASSERT_EQ(was.Num_out(), 1);
  EXPECT_EQ(was.Guid_out(0), QStringLiteral("vx_null"));
  struct Case {
    const char* id;
    bool mono;
  } cases[] = {{"vx_pipe", false}, {"vx_mono", true}, {"vx_null.monitor", false}};
  for (const auto& c : cases) {
    const TDeviceInfo info = was.Get_Info_In(was.GetInId(QString::fromLatin1(c.id).toUpper()));
    EXPECT_EQ(info.DeviceId, QString::fromLatin1(c.id));
    EXPECT_EQ(info.max48E, 0) << c.id;   // no exclusive mode
    EXPECT_EQ(info.max48S, 16) << c.id;  // the devices' own s16le
    EXPECT_EQ(info.IsMono, c.mono) << c.id;
  }
  EXPECT_EQ(was.Get_Info_In(-1).DeviceName, QStringLiteral("Invalid Id (WASAudio In) -1"));
  EXPECT_EQ(was.Get_Info_Out(5).DeviceName, QStringLiteral("Invalid Id (WASAudio Out) 5"));
  EXPECT_EQ(was.Name_out(1), QStringLiteral("Invalid WSA - Out - Device, id: 1"));
  EXPECT_EQ(was.GetInId(QStringLiteral("nothing")), -1);
  EXPECT_EQ(was.GetInVol(), kWasVolumeNotAvailable);  // nothing captured
}

TEST(PulsePath, LevelsAndChannelAssignment) {
  // Left 0.5, right 0.25: the channel that reaches each ring tells the assignment.
  struct Case {
    const char* source;
    std::vector<double> amps;
    int channelMode;
    bool wasKanal;
    double ring1Db, ring2Db;  // ring2Db 0: ring 2 not checked
  } cases[] = {
      {"vx_pipe", {0.5, 0.25}, 1, true, kDbHalf, 0},
      {"vx_pipe", {0.5, 0.25}, 1, false, kDbQuarter, 0},
      {"vx_pipe", {0.5, 0.25}, 3, true, kDbHalf, kDbQuarter},
      {"vx_pipe", {0.5, 0.25}, 3, false, kDbQuarter, kDbHalf},
      {"vx_mono", {0.5}, 1, false, kDbHalf, 0},  // the only channel, whatever the side
  };
  EXPECT_NEAR(kDbHalf, -9.03, 0.001);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.channelMode) + " " + std::to_string(c.wasKanal));
    auto shared = std::make_unique<TAudioShared>();
    Host host;
    TWasPath path(host, *shared);
    ASSERT_TRUE(path.Available());
    vxtest::PipeSine writer(vxtest::PulseDir() + (c.amps.size() == 1 ? "/mono.fifo" : "/source.fifo"), c.amps, 1000);
    ASSERT_TRUE(writer.ok());
    TAudioSettings s;
    s.IOMode = ioWas;
    s.wasIn = QString::fromLatin1(c.source);
    s.WasKanal = c.wasKanal;
    TAudioStartArgs args;
    args.channelMode = c.channelMode;
    ASSERT_TRUE(path.StartInput(s, args)) << path.ErrorText().toStdString();
    EXPECT_TRUE(IsInputRunning());
    EXPECT_EQ(IsSecondInputRunning(), c.channelMode == 3);
    EXPECT_EQ(path.SampleRate(), 48000u);
    EXPECT_EQ(path.GetInInfo().bits, 16);
    EXPECT_EQ(path.GetInInfo().isMono, c.amps.size() == 1);
    // Let the start settle, then take 0.5 s (500 whole periods).
    ASSERT_TRUE(WaitUntil([&] { return path.CapturedFrames() > 48000; }, 10000));
    EXPECT_NEAR(vxtest::RmsDb(LastSamples(shared->rings, 1, 24000)), c.ring1Db, 0.01);
    if (c.ring2Db != 0) {
      EXPECT_NEAR(vxtest::RmsDb(LastSamples(shared->rings, 2, 24000)), c.ring2Db, 0.01);
    }
    EXPECT_EQ(path.HoleFrames(), 0u);
    path.StopInput(true);
    EXPECT_FALSE(IsInputRunning());
    // No packet reaches the rings after the stop.
    const std::int32_t stopped = shared->rings.GetWriteIndex();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(shared->rings.GetWriteIndex(), stopped);
  }
}

TEST(PulsePath, AMonoDeviceWithTwoMicrophonesStartsNothing) {
  auto shared = std::make_unique<TAudioShared>();
  Host host;
  TWasPath path(host, *shared);
  TAudioSettings s;
  s.wasIn = QStringLiteral("vx_mono");
  TAudioStartArgs args;
  args.channelMode = 3;
  EXPECT_FALSE(path.StartInput(s, args));
  EXPECT_FALSE(path.InputRunning());
  EXPECT_FALSE(path.Audio().CaptureOpen());
  EXPECT_EQ(host.infoText, GetUiText(1177));
  EXPECT_EQ(host.infoHeader, GetUiText(20));
  EXPECT_EQ(host.infoCloseMs, 15000);
  // "Close" on the right only closes; "Audio Device Setup" on the left opens the audio dialog.
  ASSERT_EQ(host.infoButtons.size(), 2);
  EXPECT_EQ(host.infoButtons[0].text, GetUiText(19));
  EXPECT_EQ(host.infoButtons[0].code, IAudioHost::kInfoButtonClose);
  EXPECT_EQ(host.infoButtons[1].text, GetUiText(20));
  EXPECT_EQ(host.infoButtons[1].code, IAudioHost::kInfoButtonAudioSetup);
  s.wasIn = QStringLiteral("no_such_source");
  args.channelMode = 1;
  EXPECT_FALSE(path.StartInput(s, args));
  EXPECT_FALSE(path.ErrorText().isEmpty());
  EXPECT_FALSE(IsInputRunning());
}

namespace {
// Frames of a 16-bit stereo recording in which a channel is not silent.
size_t SoundFramesIn(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::int16_t frame[2];
  size_t n = 0;
  while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) n += frame[0] != 0 || frame[1] != 0;
  return n;
}
}  // namespace

TEST(PulsePath, TestSignalReadBackFromTheMonitorEqualsTheTable) {
  auto shared = std::make_unique<TAudioShared>();
  MakeNoiseBuffer(*shared, false);
  {
    TLockGuard g(shared->outputGainLock);
    shared->outputGain = 1.0;
  }
  Host host;
  TWasPath path(host, *shared);
  const std::string file = std::string(VEXLO_AUDIO_SERVER_DIR) + "/monitor_" + std::to_string(::getpid()) + ".raw";
  // The server's own recorder reads the null sink's monitor (16-bit stereo at 48 kHz).
  QProcess rec;
  rec.setStandardOutputFile(QString::fromStdString(file));
  rec.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("vx_null.monitor"), QStringLiteral("--raw"),
                                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                                      QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
  ASSERT_TRUE(rec.waitForStarted(5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  TAudioSettings s;
  s.wasOut = QStringLiteral("vx_null");
  shared->outputOn.store(true);
  ASSERT_TRUE(path.StartOutput(s)) << path.ErrorText().toStdString();
  EXPECT_TRUE(IsOutputRunning());
  EXPECT_EQ(path.GetOutInfo().bits, 16);
  EXPECT_EQ(path.GetOutVol(), 0);  // both volumes at 100 %
  // Two seconds of sound; on a machine so busy that the server put silence in between, longer (at
  // most 8 s), until the recording holds enough sound frames to compare.
  const auto begin = std::chrono::steady_clock::now();
  for (auto played = std::chrono::steady_clock::duration{}; played < std::chrono::seconds(8);
       played = std::chrono::steady_clock::now() - begin) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (played >= std::chrono::seconds(2) && SoundFramesIn(file) >= 30000) break;
  }
  path.StopOutput();
  EXPECT_FALSE(IsOutputRunning());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  rec.terminate();
  rec.waitForFinished(5000);
  std::ifstream in2(file, std::ios::binary | std::ios::ate);
  const auto bytes = static_cast<size_t>(in2.tellg());
  in2.seekg(0);
  std::vector<std::int16_t> frames(bytes / 2);
  in2.read(reinterpret_cast<char*>(frames.data()), static_cast<std::streamsize>(frames.size() * 2));
  std::remove(file.c_str());
  auto expect = [&](size_t i) { return static_cast<std::int16_t>(std::nearbyint(32767.0 * shared->tadTable[i])); };
  // Every sound frame recorded is the table's next value; where the server inserted silence or
  // dropped samples (a machine too busy for the server's pace), the recording picks the table up
  // again at a later position, found by three values in a row.
  size_t k = 0;
  while (k < frames.size() && frames[k] == 0) ++k;
  k &= ~static_cast<size_t>(1);
  ASSERT_GT(frames.size(), k + 2 * 20000) << "recorded " << frames.size() / 2 << " frames from " << k / 2;
  const size_t len = shared->tadTable.size();
  std::map<std::tuple<std::int16_t, std::int16_t, std::int16_t>, size_t> where;
  for (size_t i = 0; i + 2 < len; ++i) where.emplace(std::make_tuple(expect(i), expect(i + 1), expect(i + 2)), i);
  size_t p = len, matched = 0, resyncs = 0, mismatches = 0;
  for (size_t f = k / 2; f + 2 < frames.size() / 2; ++f) {
    const std::int16_t l = frames[2 * f], r = frames[2 * f + 1];
    if (p < len && l == expect(p) && r == l) {
      ++matched;
      p = (p + 1) % len;
      continue;
    }
    if (l == 0 && r == 0) continue;  // inserted silence
    auto it = where.find(std::make_tuple(l, frames[2 * f + 2], frames[2 * f + 4]));
    if (it == where.end() || r != l) {
      ++mismatches;
      continue;
    }
    ++resyncs;
    p = (it->second + 1) % len;
    ++matched;
  }
  EXPECT_GE(matched, 20000u);
  EXPECT_LE(resyncs, 8u);
  EXPECT_EQ(mismatches, 0u);
}

TEST(PulsePath, VolumesInTenthsOfADbMuteKeptApartAndChangesPosted) {
  auto shared = std::make_unique<TAudioShared>();
  Host host;
  TWasPath path(host, *shared);
  TAudioSettings s;
  s.wasIn = QStringLiteral("vx_pipe");
  ASSERT_TRUE(path.StartInput(s, TAudioStartArgs{}));
  struct Case {
    const char* volume;
    bool mute;
    std::int32_t expected;
  } cases[] = {
      {"65536", false, 0},
      {"32768", false, static_cast<std::int32_t>(std::lround(600 * std::log10(0.5)))},  // cubic: -18.1 dB
      {"0.316227766", false, -100},                                                     // a linear factor of -10.0 dB
      {"0.316227766", true, kWasVolumeMuted},
      {"65536", false, 0},
  };
  EXPECT_EQ(cases[1].expected, -181);
  EXPECT_NE(kWasVolumeMuted, -100);
  int notices = 0;
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    Pactl({QStringLiteral("set-source-volume"), QStringLiteral("vx_pipe"), QString::fromLatin1(c.volume)});
    Pactl({QStringLiteral("set-source-mute"), QStringLiteral("vx_pipe"),
           c.mute ? QStringLiteral("1") : QStringLiteral("0")});
    EXPECT_EQ(path.GetInVol(), c.expected);
    if (!first) {
      // Each change of volume or mute is posted as a volume notice (command 259, argument 1).
      ++notices;
      vxtest::PumpEvents(0);
      EXPECT_TRUE(WaitUntil([&] { return host.Count(kCmdInputVolumeChanged, kWasNoticeVolume) >= notices; }, 3000));
      notices = host.Count(kCmdInputVolumeChanged, kWasNoticeVolume);
    }
    first = false;
  }
  // The known volume follows the change notices alone, without a question to the server.
  for (const auto& [volume, expected] : {std::pair{"0.316227766", -100}, std::pair{"65536", 0}}) {
    Pactl({QStringLiteral("set-source-volume"), QStringLiteral("vx_pipe"), QString::fromLatin1(volume)});
    EXPECT_TRUE(WaitUntil([&] { return path.KnownInVol() == expected; }, 3000)) << volume;
  }
  // A device that comes and goes is posted as a state notice (argument 3).
  const QString module = Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                QStringLiteral("sink_name=vx_extra_%1").arg(::getpid())})
                             .trimmed();
  EXPECT_TRUE(WaitUntil([&] { return host.Count(kCmdInputVolumeChanged, kWasNoticeState) >= 1; }, 3000));
  Pactl({QStringLiteral("unload-module"), module});
  path.StopInput(true);
  EXPECT_EQ(path.GetInVol(), kWasVolumeNotAvailable);
  EXPECT_EQ(path.KnownInVol(), kWasVolumeNotAvailable);
}

TEST(PulsePath, StopAudioOutStopsTheOutputThatPlaysAfterTheModeChanged) {
  // The test signal started on the PulseAudio sink; the input mode then changes to another path.
  // The stop still ends the PulseAudio output, which would otherwise play on with no way to stop
  // it.
  auto shared = std::make_unique<TAudioShared>();
  MakeNoiseBuffer(*shared, false);
  Host host;
  TWasPath was(host, *shared);
  TAudioControl control(host, *shared);
  control.SetPath(ioWas, &was);
  struct Case {
    std::int32_t modeAtStop;
  } cases[] = {{ioWave}, {ioAsio}, {ioWas}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modeAtStop);
    control.Settings().IOMode = ioWas;
    control.Settings().wasOut = QStringLiteral("vx_null");
    ASSERT_EQ(control.StartPinkNoise(), 0);
    EXPECT_EQ(control.OutputMode(), ioWas);
    EXPECT_TRUE(was.OutputRunning());
    EXPECT_TRUE(IsOutputRunning());
    control.Settings().IOMode = c.modeAtStop;
    control.StopAudioOut();
    EXPECT_FALSE(was.OutputRunning());
    EXPECT_FALSE(IsOutputRunning());
    EXPECT_EQ(was.GetOutVol(), kWasVolumeNotAvailable);  // the stream is gone
    EXPECT_EQ(control.OutputMode(), -1);
  }
}

TEST(PulsePath, LossOfTheServerDuringCaptureIsPostedAndARestartedServerIsCapturedAgain) {
  // A server of the test's own, ended at once (SIGKILL) while the path captures from it, then
  // started again.
  const std::string dir = std::string(VEXLO_AUDIO_SERVER_DIR) + "/ownpulse_" + std::to_string(::getpid());
  vxtest::OwnServerGuard guard{dir};
  const std::string start = "VX_SERVER_OWNER=" + std::to_string(::getpid()) + " bash '" + VEXLO_AUDIO_SERVER_SCRIPT +
                            "' start pulse '" + dir + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(start.c_str()), 0);
  const QByteArray previous = qgetenv("PULSE_SERVER");
  setenv("PULSE_SERVER", ("unix:" + dir + "/rt/pulse/native").c_str(), 1);
  auto shared = std::make_unique<TAudioShared>();
  Host host;
  {
    TWasPath path(host, *shared);
    setenv("PULSE_SERVER", previous.constData(), 1);
    ASSERT_TRUE(path.Available());
    TAudioSettings s;
    s.wasIn = QStringLiteral("vx_null.monitor");
    ASSERT_TRUE(path.StartInput(s, TAudioStartArgs{})) << path.ErrorText().toStdString();
    vxtest::KillServer(dir);
    EXPECT_TRUE(WaitUntil([&] { return host.Count(17, 2) == 1; }, 5000));
    EXPECT_GE(host.Count(kCmdInputVolumeChanged, kWasNoticeState), 1);
    EXPECT_TRUE(path.Audio().CaptureLost());
    path.StopInput(true);  // the program goes on: stopping the lost input neither hangs nor fails
    EXPECT_FALSE(path.InputRunning());
    setenv("PULSE_SERVER", ("unix:" + dir + "/rt/pulse/native").c_str(), 1);
    EXPECT_FALSE(path.StartInput(s, TAudioStartArgs{}));  // no server there
    // The server started again (as a desktop restarts it): the next start connects to the new
    // server and captures from it.
    ASSERT_EQ(std::system(start.c_str()), 0);
    setenv("PULSE_SERVER", ("unix:" + dir + "/rt/pulse/native").c_str(), 1);
    const bool again = path.StartInput(s, TAudioStartArgs{});
    setenv("PULSE_SERVER", previous.constData(), 1);
    EXPECT_TRUE(again) << path.ErrorText().toStdString();
    const std::uint64_t before = shared->rings.GetWriteCount();
    EXPECT_TRUE(WaitUntil([&] { return shared->rings.GetWriteCount() > before + 4800; }, 5000));
    path.StopInput(true);
  }
}

TEST(PulsePath, ARestartedServerIsTakenUpAgainAfterTheTestSignalPlayedThroughTheOneThatDied) {
  // A server of the test's own plays the test signal, with or without a capture of its sink's
  // monitor, when it is ended at once (SIGKILL); it is started again. The next look at the server
  // (the audio dialog's) lists the new server's devices and no longer counts the signal as
  // playing; the signal and the capture start on the new server, which carries the signal to the
  // capture.
  const std::string dir = std::string(VEXLO_AUDIO_SERVER_DIR) + "/ownpulse_signal_" + std::to_string(::getpid());
  vxtest::OwnServerGuard guard{dir};
  const std::string start = "VX_SERVER_OWNER=" + std::to_string(::getpid()) + " bash '" + VEXLO_AUDIO_SERVER_SCRIPT +
                            "' start pulse '" + dir + "' >/dev/null 2>&1";
  const std::string server = "unix:" + dir + "/rt/pulse/native";
  const QByteArray previous = qgetenv("PULSE_SERVER");
  struct Restore {
    const QByteArray& value;
    ~Restore() { setenv("PULSE_SERVER", value.constData(), 1); }
  } restore{previous};
  auto shared = std::make_unique<TAudioShared>();
  MakeNoiseBuffer(*shared, false);
  {
    TLockGuard g(shared->outputGainLock);
    shared->outputGain = 0.5;
  }
  shared->outputOn.store(true);
  TAudioSettings s;
  s.wasIn = QStringLiteral("vx_null.monitor");
  s.wasOut = QStringLiteral("vx_null");
  for (const bool capturing : {true, false}) {
    SCOPED_TRACE(capturing);
    ASSERT_EQ(std::system(start.c_str()), 0);
    setenv("PULSE_SERVER", server.c_str(), 1);
    Host host;
    TWasPath path(host, *shared);
    ASSERT_TRUE(path.Available());
    ASSERT_TRUE(path.StartOutput(s)) << path.ErrorText().toStdString();
    if (capturing) {
      ASSERT_TRUE(path.StartInput(s, TAudioStartArgs{})) << path.ErrorText().toStdString();
    }
    vxtest::KillServer(dir);
    if (capturing) {
      EXPECT_TRUE(WaitUntil([&] { return host.Count(17, 2) == 1; }, 5000));
      path.StopInput(true);  // as the program stops a lost input
    }
    ASSERT_EQ(std::system(start.c_str()), 0);
    EXPECT_TRUE(path.Refresh());
    EXPECT_EQ(path.InputDevices().size(), 3);
    EXPECT_FALSE(path.OutputRunning());
    EXPECT_FALSE(IsOutputRunning());
    ASSERT_TRUE(path.StartOutput(s)) << path.ErrorText().toStdString();
    ASSERT_TRUE(path.StartInput(s, TAudioStartArgs{})) << path.ErrorText().toStdString();
    const std::uint64_t before = shared->rings.GetWriteCount();
    EXPECT_TRUE(WaitUntil([&] { return shared->rings.GetWriteCount() > before + 24000; }, 5000));
    const std::vector<double> heard = LastSamples(shared->rings, 1, 4800);
    double peak = 0;
    for (double v : heard) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1) << "the capture of the new server's monitor does not hear the signal";
    path.StopInput(true);
    path.StopOutput();
    vxtest::KillServer(dir);
  }
}
