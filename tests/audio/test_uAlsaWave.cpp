// The ALSA input path through real ALSA devices made by the test: the device lists against
// ALSA's own tools, the conversion and channel assignment of captured frames, and starts that
// fail without leaving anything open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "common/uMainStrings.h"
#include "support/AlsaCaptureRig.h"

using namespace vx;
using namespace vxtest;

namespace {

// The device names `arecord -L` or `aplay -L` print (lines that do not start with a blank).
QStringList ToolDeviceNames(const QString& tool) {
  QProcess p;
  p.start(tool, {QStringLiteral("-L")});
  if (!p.waitForFinished(30000)) return {};
  QStringList names;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    if (!line.isEmpty() && !line.front().isSpace()) names << line.trimmed();
  }
  return names;
}

QStringList Ids(const QList<TAudioDeviceInfo>& list) {
  QStringList ids;
  for (const auto& d : list) ids << d.id;
  return ids;
}

}  // namespace

TEST(AlsaWave, DeviceListsAreTheDevicesAlsaToolsList) {
  // The inputs are the devices `arecord -L` lists but ALSA's null plugin (the "null" PCM and one
  // of that type under a name of its own): it gives only zeros.
  AlsaCaptureRig rig;
  QStringList capture = ToolDeviceNames(QStringLiteral("arecord"));
  const QStringList playback = ToolDeviceNames(QStringLiteral("aplay"));
  ASSERT_TRUE(capture.contains(QStringLiteral("vxcap"))) << capture.join(QLatin1Char(' ')).toStdString();
  for (const QString& null : {QStringLiteral("null"), QStringLiteral("vxnulltoo")}) {
    ASSERT_TRUE(capture.contains(null)) << null.toStdString();
    capture.removeAll(null);
  }
  EXPECT_EQ(Ids(rig.path.InputDevices()), capture);
  EXPECT_EQ(Ids(rig.path.OutputDevices()), playback);
  // The program's wave device lists are the same devices, by index.
  const TWaveDeviceLists lists = GetWaveDevices();
  ASSERT_EQ(lists.inputs.size(), capture.size());
  for (int i = 0; i < capture.size(); ++i) {
    EXPECT_EQ(lists.inputs[i].id, capture[i]);
    EXPECT_EQ(lists.inputs[i].name, capture[i].left(kWaveDeviceNameLength));
  }
  const int cap = AlsaTestDevices::InputIndex(QStringLiteral("vxcap"));
  EXPECT_EQ(rig.path.InputDevices()[cap].description, QStringLiteral("Test capture"));
  EXPECT_EQ(FindWaveInDevice(QStringLiteral("VXCAP")), cap);
}

TEST(AlsaWave, FramesReachTheRingsConvertedAndAssignedToTheirChannels) {
  // Left and right carry different ramps that pass through both extremes of the format. With
  // one microphone only the chosen side reaches ring 1 and ring 2 keeps what it held; with two
  // the chosen side is the measurement channel (ring 1) and the other the reference (ring 2).
  struct Case {
    bool highRes;
    int channelMode;
    bool kanal;
  };
  const Case cases[] = {{false, 1, true}, {false, 1, false}, {false, 3, true}, {false, 3, false},
                        {true, 1, true},  {true, 1, false},  {true, 3, true},  {true, 3, false}};
  AlsaCaptureRig rig;
  const std::size_t frames = 2 * TAlsaWavePath::kBlockFrames;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "highRes " << c.highRes << " mode " << c.channelMode << " kanal " << c.kanal);
    std::fill(rig.audio->rings.Ring2(), rig.audio->rings.Ring2() + kSampleRingLength, 7.0);
    ASSERT_TRUE(rig.Start(c.channelMode, c.kanal, c.highRes));
    // The frames go in from where the last input left the write index (a start publishes none).
    const std::int32_t w0 = rig.audio->rings.GetWriteIndex();
    ASSERT_LE(w0 + static_cast<std::int64_t>(frames), kSampleRingLength);
    std::vector<double> left(frames), right(frames);
    if (c.highRes) {
      std::vector<std::int32_t> v(frames * 2);
      for (std::size_t i = 0; i < frames; ++i) {
        const std::int64_t l = std::int64_t{INT32_MIN} + static_cast<std::int64_t>(i) * 1048573;
        const std::int64_t r = std::int64_t{INT32_MAX} - static_cast<std::int64_t>(i) * 1048571;
        v[2 * i] = static_cast<std::int32_t>(l);
        v[2 * i + 1] = static_cast<std::int32_t>(r);
        left[i] = static_cast<double>(l) * 4.656612875245797e-10;
        right[i] = static_cast<double>(r) * 4.656612875245797e-10;
      }
      rig.Play(v);
    } else {
      std::vector<std::int16_t> v(frames * 2);
      for (std::size_t i = 0; i < frames; ++i) {
        const int l = -32768 + static_cast<int>(i * 16) % 65536;
        const int r = 32767 - static_cast<int>(i * 16) % 65536;
        v[2 * i] = static_cast<std::int16_t>(l);
        v[2 * i + 1] = static_cast<std::int16_t>(r);
        left[i] = l * 3.051850947599719e-05;
        right[i] = r * 3.051850947599719e-05;
      }
      rig.Play(v);
    }
    const std::vector<double>& meas = c.kanal ? left : right;
    const std::vector<double>& ref = c.kanal ? right : left;
    for (std::size_t i = 0; i < frames; ++i) {
      ASSERT_EQ(rig.audio->rings.Ring1()[w0 + i], meas[i]) << "frame " << i;
      ASSERT_EQ(rig.audio->rings.Ring2()[w0 + i], c.channelMode == 3 ? ref[i] : 7.0) << "frame " << i;
    }
    if (!c.highRes) {
      // The format's extremes: -32768 lies just below -1.0, 32767 is exactly 1.0.
      const double* extreme =
          c.kanal ? rig.audio->rings.Ring1() : (c.channelMode == 3 ? rig.audio->rings.Ring2() : nullptr);
      if (extreme) {
        EXPECT_DOUBLE_EQ(extreme[w0], -1.0000305185094759);
      }
    }
    EXPECT_TRUE(IsInputRunning());
    EXPECT_EQ(IsSecondInputRunning(), c.channelMode == 3);
    rig.Stop();
    EXPECT_FALSE(IsInputRunning());
    EXPECT_FALSE(rig.path.InputRunning());
  }
}

TEST(AlsaWave, AFailedStartLeavesNothingOpenAndIsReported) {
  // A device whose open fails, and one that opens but runs at 44.1 kHz only: either start
  // reports its error (the failed open naming the device), returns false, and leaves no device, file or capture thread
  // behind; the next start on a good device runs as the only writer of the rings.
  AlsaCaptureRig rig;
  struct Case {
    const char* device;
    QString expectedError;
  };
  const Case cases[] = {
      {"vxbroken", QString()},
      {"vxcap441",
       GetUiText(712) + QStringLiteral("44100 ") + GetUiText(713) + QStringLiteral("\r\n") + GetUiText(714)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    FifoWriter fifo(rig.devices.CapFifo());
    const int fdsBefore = OpenFdCount();
    rig.control.Settings().waveID = AlsaTestDevices::InputIndex(QString::fromLatin1(c.device));
    ASSERT_GE(rig.control.Settings().waveID, 0);
    const int errorsBefore = static_cast<int>(rig.host.Errors().size());
    EXPECT_FALSE(rig.control.StartAudioInput(rig.control.Settings().waveID, false));
    EXPECT_FALSE(rig.path.InputRunning());
    EXPECT_FALSE(IsInputRunning());
    EXPECT_EQ(OpenFdCount(), fdsBefore);
    const QStringList errors = rig.host.Errors();
    ASSERT_EQ(errors.size(), errorsBefore + 1);
    if (!c.expectedError.isEmpty()) {
      EXPECT_EQ(errors.back(), GetUiText(101) + QStringLiteral(" | ") + c.expectedError);
    } else {
      // The message names the device that was chosen.
      EXPECT_TRUE(errors.back().startsWith(QStringLiteral("Open Wave In | ") + GetUiText(199) + QStringLiteral("\r\n") +
                                           QLatin1String(c.device) + QStringLiteral("\r\n")))
          << errors.back().toStdString();
    }
    EXPECT_FALSE(rig.path.ErrorText().isEmpty());
  }
  // A good device after the failures, started twice in a row: still one device and one thread.
  rig.control.Settings().waveID = AlsaTestDevices::InputIndex(QStringLiteral("vxcap"));
  ASSERT_TRUE(rig.Start(1, true, false));
  const int fdsRunning = OpenFdCount();
  // The second start ends the running capture first; that capture waits in the FIFO for its next
  // block, which it then drops because its stop flag is set.
  bool restarted = false;
  std::thread starter([&] { restarted = rig.control.StartAudioInput(rig.control.Settings().waveID, false); });
  // The start first reads ALSA's device list, which takes seconds under a thread sanitizer on a
  // loaded machine.
  ASSERT_TRUE(WaitFor([&] { return rig.path.InputStopFlag(); }, 60000));
  std::vector<std::int16_t> dropped(2 * TAlsaWavePath::kBlockFrames, -5000);
  rig.fifo->Write(dropped.data(), dropped.size() * 2);
  starter.join();
  ASSERT_TRUE(restarted);
  EXPECT_EQ(OpenFdCount(), fdsRunning);
  std::vector<std::int16_t> v(2 * TAlsaWavePath::kBlockFrames, 1000);
  rig.Play(v);
  EXPECT_EQ(rig.audio->rings.GetWriteIndex(), TAlsaWavePath::kBlockFrames);
  rig.Stop();
}

TEST(AlsaWave, ReadersWaitingForSamplesWakeWhenTheCapturePublishes) {
  // A reader may sleep until the capture publishes new samples instead of polling; a reader
  // that sees nothing new times out.
  AlsaCaptureRig rig;
  ASSERT_TRUE(rig.Start(1, true, false));
  const TWakeCounter& wake = rig.audio->rings.WriteWake();
  EXPECT_FALSE(wake.WaitChange(wake.Value(), 50));
  std::int32_t seenIndex = -1;
  bool woke = false;
  const std::uint32_t seen = wake.Value();
  std::thread reader([&] {
    woke = wake.WaitChange(seen, 20000);
    seenIndex = rig.audio->rings.GetWriteIndex();
  });
  std::vector<std::int16_t> v(2 * TAlsaWavePath::kBlockFrames, 300);
  rig.Play(v);
  reader.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(seenIndex, TAlsaWavePath::kBlockFrames);
  rig.Stop();
}

TEST(AlsaWave, ADeviceThatDoesNotPaceIsHeldToTheSampleClock) {
  // A capture that returns every read at once, with zeros. The capture still delivers about
  // real time: two seconds give about two seconds of frames, not millions.
  AlsaCaptureRig rig;
  rig.control.Settings().waveID = AlsaTestDevices::InputIndex(QStringLiteral("vxzero"));
  ASSERT_GE(rig.control.Settings().waveID, 0);
  ASSERT_TRUE(rig.Start(1, true, false));
  // Past the burst a device may deliver at its start.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto t0 = std::chrono::steady_clock::now();
  const std::uint64_t f0 = rig.path.CapturedFrames();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::uint64_t f1 = rig.path.CapturedFrames();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double expected = seconds * TAlsaWavePath::kRate;
  const double got = static_cast<double>(f1 - f0);
  EXPECT_LT(got, 1.25 * expected + TAlsaWavePath::kBlockFrames) << "frames in " << seconds << " s";
  EXPECT_GT(got, 0.5 * expected) << "frames in " << seconds << " s";
  rig.Stop();
}

TEST(AlsaWave, AlsasNullPcmIsNoInput) {
  // ALSA's null plugin gives only zeros. By its name or under a name of its own it is not
  // listed as an input; a device that turns out to capture through it once open is listed, but
  // does not count as usable, and its start is refused with a message and leaves nothing open.
  // Real devices, the one that does not pace among them, are usable; one whose open fails is not.
  AlsaCaptureRig rig;
  FifoWriter fifo(rig.devices.CapFifo());
  struct Case {
    const char* device;
    bool listed, usable;
  };
  const Case cases[] = {{"null", false, false}, {"vxnulltoo", false, false}, {"vxasymnull", true, false},
                        {"vxcap", true, true},  {"vxzero", true, true},      {"vxbroken", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const QString device = QString::fromLatin1(c.device);
    EXPECT_EQ(AlsaTestDevices::InputIndex(device) >= 0, c.listed);
    EXPECT_EQ(AlsaCaptureUsable(device), c.usable);
    EXPECT_EQ(IsWaveInDeviceUsable(device), c.usable);
  }
  // The first usable input comes after every one before it that is not.
  const int first = FirstUsableWaveInDevice();
  ASSERT_GE(first, 0);
  for (int i = 0; i < first; ++i) EXPECT_FALSE(AlsaCaptureUsable(GetWaveInDeviceId(i))) << i;
  EXPECT_TRUE(AlsaCaptureUsable(GetWaveInDeviceId(first)));

  const int fdsBefore = OpenFdCount();
  rig.control.Settings().waveID = AlsaTestDevices::InputIndex(QStringLiteral("vxasymnull"));
  const int errorsBefore = static_cast<int>(rig.host.Errors().size());
  EXPECT_FALSE(rig.control.StartAudioInput(rig.control.Settings().waveID, false));
  EXPECT_FALSE(rig.path.InputRunning());
  EXPECT_FALSE(IsInputRunning());
  EXPECT_EQ(OpenFdCount(), fdsBefore);
  ASSERT_EQ(static_cast<int>(rig.host.Errors().size()), errorsBefore + 1);
  EXPECT_EQ(rig.host.Errors().back(), QStringLiteral("Open Wave In | ") + GetUiText(48));
}

namespace {

// Whether ALSA's JACK plugin was ever loaded into this process (it is, the first time a PCM
// that reaches it is opened).
bool JackPluginLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libasound_module_pcm_jack");
}

}  // namespace

TEST(AlsaWave, PcmsThatLeadToJackOrOnlyToNullAreFoundInTheConfigurationAndNeverOpened) {
  // ALSA's own "jack" PCM reached the ways a configuration writes it: a plug over it (the usual
  // way to send ALSA's default to JACK), a chain of several plugins, a slave defined in place, a
  // named "pcm_slave", one slave of a "multi", one side of an "asym" (which counts only for the
  // direction ALSA opens it in), and a name with arguments. Likewise ALSA's "null" plugin behind
  // plugins that only pass its zeros on; a "file" plugin's own input or output file is no
  // silence, so the test devices over "null" are real ones. None of these is tried for capture
  // where it leads to JACK, and the JACK plugin is never loaded: an asym whose playback goes to
  // JACK and whose capture side is a real device is a real input.
  const QByteArray conf =
      "pcm.vxplugjack {\n type plug\n slave.pcm \"jack\"\n}\n"
      "pcm.vxroutejack {\n type route\n slave { pcm \"vxplugjack\" channels 2 }\n ttable.0.0 1\n ttable.1.1 1\n}\n"
      "pcm.vxchainjack {\n type softvol\n slave.pcm \"vxroutejack\"\n control.name \"VX test\"\n}\n"
      "pcm.vxinlinejack {\n type plug\n slave.pcm {\n type jack\n playback_ports { 0 vx:out }\n"
      " capture_ports { 0 vx:in }\n }\n}\n"
      "pcm_slave.vxjackslave {\n pcm \"jack\"\n rate 48000\n}\n"
      "pcm.vxnamedslave {\n type rate\n slave \"vxjackslave\"\n}\n"
      "pcm.vxmultijack {\n type multi\n slaves.a.pcm \"vxcap\"\n slaves.a.channels 2\n"
      " slaves.b.pcm \"vxplugjack\"\n slaves.b.channels 2\n bindings.0.slave a\n bindings.0.channel 0\n"
      " bindings.1.slave b\n bindings.1.channel 0\n}\n"
      "pcm.vxasymjack {\n type asym\n capture.pcm \"vxcap\"\n playback.pcm \"vxplugjack\"\n}\n"
      "pcm.vxasymjackin {\n type asym\n capture.pcm \"vxplugjack\"\n playback.pcm \"vxplay\"\n}\n"
      "pcm.vxplugnull {\n type plug\n slave.pcm \"vxnulltoo\"\n}\n"
      "pcm.vxmultinull {\n type multi\n slaves.a.pcm \"null\"\n slaves.a.channels 2\n"
      " slaves.b.pcm { type null }\n slaves.b.channels 2\n bindings.0.slave a\n bindings.0.channel 0\n}\n"
      "pcm.vxloop {\n type plug\n slave.pcm \"vxloop\"\n}\n";
  AlsaTestDevices devices(conf);
  FifoWriter fifo(devices.CapFifo());
  struct Case {
    const char* pcm;
    bool jackCapture, jackPlayback, silentCapture, silentPlayback;
  };
  const Case cases[] = {
      {"jack", true, true, false, false},         {"vxplugjack", true, true, false, false},
      {"vxchainjack", true, true, false, false},  {"vxinlinejack", true, true, false, false},
      {"vxnamedslave", true, true, false, false}, {"vxmultijack", true, true, false, false},
      {"vxasymjack", false, true, false, false},  {"vxasymjackin", true, false, false, false},
      {"plug:jack", true, true, false, false},    {"null", false, false, true, true},
      {"vxnulltoo", false, false, true, true},    {"vxplugnull", false, false, true, true},
      {"vxmultinull", false, false, true, true},  {"vxasymnull", false, false, true, true},
      {"vxplay", false, false, true, false},      {"vxcap", false, false, false, false},
      {"vxcap441", false, false, false, false},   {"plug:vxcap", false, false, false, false},
      {"vxloop", false, false, false, false},     {"vxnosuchpcm", false, false, false, false},
  };
  QStringList names;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcm);
    const QString name = QString::fromLatin1(c.pcm);
    names << name;
    const TAlsaPcmRoute in = AlsaPcmRoute(name, true);
    const TAlsaPcmRoute out = AlsaPcmRoute(name, false);
    EXPECT_EQ(in.jack, c.jackCapture);
    EXPECT_EQ(out.jack, c.jackPlayback);
    EXPECT_EQ(in.silent, c.silentCapture);
    EXPECT_EQ(out.silent, c.silentPlayback);
    EXPECT_EQ(AlsaPcmRefused(name, true), c.jackCapture || c.silentCapture);
    EXPECT_EQ(AlsaPlaybackOffered(name), !c.jackPlayback && !c.silentPlayback);
  }
  EXPECT_EQ(AlsaPcmRoute(QStringLiteral("vxplugjack"), true).type, QByteArray("plug"));
  // Tried for capture all at once: only the real devices open.
  const QList<bool> usable = AlsaCaptureUsableAll(names);
  ASSERT_EQ(usable.size(), names.size());
  for (int i = 0; i < names.size(); ++i) {
    const bool real = names[i] == QLatin1String("vxcap") || names[i] == QLatin1String("vxcap441") ||
                      names[i] == QLatin1String("plug:vxcap") || names[i] == QLatin1String("vxasymjack");
    EXPECT_EQ(usable[i], real) << names[i].toStdString();
  }
  EXPECT_FALSE(JackPluginLoaded());
}

TEST(AlsaWave, SlavesThatFormACycleEndTheWalkAndEachPcmIsReadOnce) {
  // A broken configuration: PCMs whose slaves name themselves or each other in a ring, beside a
  // PCM whose slaves all name one device, and a ring with JACK beside it. Each PCM is read once,
  // in either direction: a cycle ends its branch, and what lies beside it is still found.
  QByteArray multiSelf = "pcm.vxmultiself {\n type multi\n";
  QByteArray fan = "pcm.vxfan {\n type multi\n";
  for (const char slave : QByteArray("abcde")) {
    const QByteArray at = QByteArray(" slaves.") + slave;
    multiSelf += at + ".pcm \"vxmultiself\"\n" + at + ".channels 2\n";
    fan += at + ".pcm \"vxcap\"\n" + at + ".channels 2\n";
  }
  multiSelf += " bindings.0.slave a\n bindings.0.channel 0\n}\n";
  fan += " bindings.0.slave a\n bindings.0.channel 0\n}\n";
  AlsaTestDevices devices(
      multiSelf + fan +
      "pcm.vxasymself {\n type asym\n capture.pcm \"vxasymself\"\n playback.pcm \"vxasymself\"\n}\n"
      "pcm.vxringa {\n type plug\n slave.pcm \"vxringb\"\n}\n"
      "pcm.vxringb {\n type route\n slave.pcm \"vxringc\"\n ttable.0.0 1\n}\n"
      "pcm.vxringc {\n type softvol\n slave.pcm \"vxringa\"\n control.name \"VX ring\"\n}\n"
      "pcm.vxringjack {\n type multi\n slaves.a.pcm \"vxringjack\"\n slaves.a.channels 2\n"
      " slaves.b.pcm \"jack\"\n slaves.b.channels 2\n bindings.0.slave a\n bindings.0.channel 0\n}\n");
  struct Case {
    const char* pcm;
    const char* type;
    bool jack;
    int visits;
  };
  const Case cases[] = {
      {"vxmultiself", "multi", false, 1}, {"vxasymself", "asym", false, 1},
      {"vxringa", "plug", false, 3},      {"vxfan", "multi", false, 3},  // itself, "vxcap" and the "null" below it
      {"vxringjack", "multi", true, 2},
  };
  for (const bool capture : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.pcm) + (capture ? " capture" : " playback"));
      const TAlsaPcmRoute r = AlsaPcmRoute(QString::fromLatin1(c.pcm), capture);
      EXPECT_EQ(r.type, QByteArray(c.type));
      EXPECT_EQ(r.jack, c.jack);
      EXPECT_FALSE(r.silent);
      EXPECT_EQ(r.visits, c.visits);
      EXPECT_EQ(AlsaPcmRefused(QString::fromLatin1(c.pcm), capture), c.jack);
    }
  }
}

namespace {

// The threads of this process of that name.
int ThreadsNamed(const QByteArray& name) {
  int n = 0;
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) ++n;
  }
  return n;
}

}  // namespace

TEST(AlsaWave, ADeviceWhoseEarlierOpenStillHangsIsNotOpenedAgain) {
  // Two devices whose open blocks (their input is a FIFO nobody writes to yet), as over a server
  // that hangs. Tried beside a real device, they count as not usable once the bound is over and
  // their probes go on waiting. Tried again, as each opening of the audio dialog tries them, and
  // started as the input, they are not opened again: no further thread waits for them. Once the
  // FIFO is written to, the probes end and close what they opened.
  QTemporaryDir dir;
  const QByteArray stuck = dir.filePath(QStringLiteral("stuck.fifo")).toUtf8();
  ASSERT_EQ(::mkfifo(stuck.constData(), 0600), 0);
  QByteArray conf;
  for (const char* name : {"vxstuck", "vxstuck2"})
    conf += QByteArray("pcm.") + name + " {\n type file\n slave.pcm \"null\"\n file \"/dev/null\"\n infile \"" + stuck +
            "\"\n format \"raw\"\n hint { show on description \"Test capture that hangs\" }\n}\n";
  AlsaCaptureRig rig(conf);
  FifoWriter fifo(rig.devices.CapFifo());
  const int fdsBefore = OpenFdCount();
  const QStringList hanging{QStringLiteral("vxstuck"), QStringLiteral("vxstuck2")};
  EXPECT_EQ(AlsaCaptureUsableAll(hanging + QStringList{QStringLiteral("vxcap")}), (QList<bool>{false, false, true}));
  EXPECT_EQ(ThreadsNamed("vx-alsa-probe"), 2);
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE(again);
    EXPECT_EQ(AlsaDevicesUsable(hanging, hanging).inputs, (QList<bool>{false, false}));
    EXPECT_EQ(ThreadsNamed("vx-alsa-probe"), 2);
  }
  rig.control.Settings().waveID = AlsaTestDevices::InputIndex(QStringLiteral("vxstuck"));
  ASSERT_GE(rig.control.Settings().waveID, 0);
  EXPECT_FALSE(rig.control.StartAudioInput(rig.control.Settings().waveID, false));
  EXPECT_FALSE(rig.path.InputRunning());
  EXPECT_EQ(ThreadsNamed("vx-alsa-open"), 0);

  // Written to, the FIFO lets the waiting opens go on.
  const int writer = ::open(stuck.constData(), O_WRONLY);
  ASSERT_GE(writer, 0);
  EXPECT_TRUE(WaitFor([] { return ThreadsNamed("vx-alsa-probe") == 0; }, 10000));
  ::close(writer);
  EXPECT_TRUE(WaitFor([&] { return OpenFdCount() == fdsBefore; }, 10000)) << OpenFdCount() << " open, " << fdsBefore;
}

TEST(AlsaWave, AnOutputThatPlaysIntoNothingOrFailsIsToldWithItsDeviceName) {
  // A stored output that is ALSA's "null" (or leads to JACK) is not opened: its start is refused
  // and says which device; an output whose open fails (a sound server that is not there) names
  // its device above ALSA's reason.
  AlsaCaptureRig rig(
      "pcm.vxnoserver {\n type pulse\n server \"unix:/nonexistent/vexlo/native\"\n"
      " hint { show on description \"Test output without its server\" }\n}\n");
  struct Case {
    const char* device;
    const char* step;
    bool refused;
  };
  const Case cases[] = {{"null", "Open Wave Out Ext", true},
                        {"vxnulltoo", "Open Wave Out Ext", true},
                        {"vxnoserver", "Open Wave Out Ext", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const int index = AlsaTestDevices::OutputIndex(QString::fromLatin1(c.device));
    ASSERT_GE(index, 0);
    TAudioSettings s = rig.control.Settings();
    s.waveOutID = index;
    s.isExt = true;
    const int errorsBefore = static_cast<int>(rig.host.Errors().size());
    const int fdsBefore = OpenFdCount();
    EXPECT_FALSE(rig.path.OpenWaveOut(s));
    EXPECT_FALSE(rig.path.OutputRunning());
    EXPECT_EQ(OpenFdCount(), fdsBefore);
    ASSERT_EQ(static_cast<int>(rig.host.Errors().size()), errorsBefore + 1);
    const QString told = rig.host.Errors().back();
    EXPECT_TRUE(told.startsWith(QLatin1String(c.step) + QStringLiteral(" | ") + GetUiText(199) +
                                QStringLiteral("\r\n") + QLatin1String(c.device) + QStringLiteral("\r\n")))
        << told.toStdString();
    if (c.refused) {
      EXPECT_TRUE(told.endsWith(GetUiText(48))) << told.toStdString();
    }
  }
}
