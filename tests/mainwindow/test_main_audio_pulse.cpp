// The main window's logic with its audio input on a real PulseAudio server (started by the test
// fixtures: a pipe source at 48 kHz): with a stored device the start-up starts the input without
// the audio dialog, the level meter and the calculation thread measure the sine written into the
// source at the levels its amplitude gives, and the audio settings are written back at the end.
// Without a stored device the start-up opens the audio dialog instead.
// The threads that meet here: the level meter and the calculation thread (TCalcer) of the logic,
// the server's capture thread and the sine writer's std::thread.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <vector>

#include "audio/uAudioControl.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "engine/uAudioRings.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainAudio.h"
#include "mainwindow/uMainCalibration.h"
#include "platform/uRegistry.h"
#include "support/AudioServers.h"
#include "support/PipeSine.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

const bool kServerSet = (vxtest::UseTestPulseServer(), true);
const QString kKey = QStringLiteral("Software\\Ravo Soft\\Vexlo2026");

// The window as the start-up sees it: only whether it opened the audio dialog.
class View : public IMainView {
 public:
  void ShowAudioDialog() override { ++audioDialogs; }
  int audioDialogs = 0;
};

std::unique_ptr<TVXProMaster> Master(const QTemporaryDir& dir, View& view) {
  auto m = std::make_unique<TVXProMaster>();
  m->SetFolderSources(test::TempFolderSources(dir));
  m->SetPowerSource([] { return TPowerStatus{}; });
  m->SetView(&view);
  return m;
}

// Pumps the event loop (the posted commands) until f holds or ms have passed.
bool PumpUntil(const std::function<bool()>& f, int ms) {
  for (int t = 0; t < ms; t += 50) {
    if (f()) return true;
    vxtest::PumpEvents(50);
  }
  return f();
}

// The levels a sine of amplitude a gives: RMS a/sqrt(2); the Leq-type levels use the engine's
// factor 3 / log10(2) on the mean square; the peak is the amplitude.
double RmsDb(double a) { return 20.0 * std::log10(a / std::sqrt(2.0)); }
double LeqDb(double a) { return 3.0 / std::log10(2.0f) * std::log10(a * a / 2.0); }
double PeakDb(double a) { return 20.0 * std::log10(a); }

}  // namespace

TEST(MainAudioPulse, AStoredDeviceStartsMeasuringAndTheLevelsFollowTheSignal) {
  test::TempRegistry reg;
  QTemporaryDir dir;
  {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(kKey, true));
    r.WriteInteger(QStringLiteral("IoMode"), ioWas);
    r.WriteInteger(QStringLiteral("WaveID"), 0);
    r.WriteString(QStringLiteral("wasIn"), QStringLiteral("vx_pipe"));
    r.WriteInteger(QStringLiteral("InputAssign"), 1);
  }
  vxtest::PipeSine writer(vxtest::PulseDir() + "/source.fifo", 0.5);
  ASSERT_TRUE(writer.ok());
  View view;
  auto m = Master(dir, view);
  auto audio = std::make_unique<TMainAudio>(*m, TMainAudioPaths{true, false, true});
  auto calibration = std::make_unique<TMainCalibration>(*m);
  ASSERT_GT(GetWaveInDeviceCount(), 0) << "the ALSA device list is empty";
  m->FormCreate();

  EXPECT_EQ(view.audioDialogs, 0);
  EXPECT_TRUE(IsInputRunning());
  EXPECT_EQ(audio->Control().Settings().IOMode, ioWas);
  EXPECT_EQ(m->settings.IOMode, ioWas);
  EXPECT_EQ(m->settings.InputAssign, 1);
  ASSERT_NE(m->WorkerThreads()->VuThread(), nullptr) << "the level meter is the program's";
  EXPECT_EQ(m->WorkerThreads()->VuThread()->Core().RuecklaufZeit(), m->settings.RLZ);

  // 0.5 full scale: every level within 0.5 dB of what the amplitude gives. The short-term Leq
  // counts only the seconds it covers, so it settles once the start-up's silence has left it.
  auto near = [](double v, double want) { return std::fabs(v - want) < 0.5; };
#ifdef __SANITIZE_THREAD__
  // Under ThreadSanitizer the calculation runs many times slower than real time and, on a busy
  // machine, loses audio; its short-term Leq then reads low. The threads meet all the same; the
  // level is checked to the half dB in the other builds.
  const double leqKTolerance = 6.0;
#else
  const double leqKTolerance = 0.5;
#endif
  // The calibration of the settings measurement is applied at the start: the short-term Leq and
  // the peak carry its offsets (the level meter shows the input's own dBFS).
  const double leqKOffset = LevelOffsets().GetKorr(1), peakOffset = LevelOffsets().GetKorr(2);
  auto LeqKDb = [&](double a) { return LeqDb(a) + leqKOffset; };
  auto PeakCalDb = [&](double a) { return PeakDb(a) + peakOffset; };
  TMainLevels l;
  const bool settled = PumpUntil(
      [&] {
        l = audio->Levels();
        return near(l.vuRms, RmsDb(0.5)) && near(l.vuPeak, PeakDb(0.5)) && near(l.peak, PeakCalDb(0.5)) &&
               std::fabs(l.leqK - LeqKDb(0.5)) < leqKTolerance;
      },
      90000);
  EXPECT_TRUE(settled) << audio->LevelReportLine().toStdString();
  EXPECT_NEAR(l.vuRms, RmsDb(0.5), 0.5);
  EXPECT_NEAR(l.vuPeak, PeakDb(0.5), 0.5);
  EXPECT_NEAR(l.peak, PeakCalDb(0.5), 0.5);
  EXPECT_NEAR(l.leqK, LeqKDb(0.5), leqKTolerance);
  // The sound label and the settings measurement name the device.
  EXPECT_TRUE(audio->SoundLabel().startsWith(GetUiText(851))) << audio->SoundLabel().toStdString();
  EXPECT_EQ(m->EinstellDaten()->GetSoundCard(), audio->SoundLabel());

#ifndef __SANITIZE_THREAD__
  // (Left out under ThreadSanitizer: on a busy machine its capture falls tens of seconds behind the
  // signal, which says nothing about the levels; the threads have met above already.)
  // 12 dB lower: the level meter's RMS follows at once; the held peaks fall to the new level
  // over their release (the meter's 1 s, the peak's e^-1 per 1.5 s), within a few seconds. (The
  // limits are generous for sanitizer builds on a busy machine; a normal build passes each in
  // seconds.)
  writer.SetAmplitude(0.125);
  EXPECT_TRUE(PumpUntil([&] { return near(audio->Levels().vuRms, RmsDb(0.125)); }, 30000))
      << audio->LevelReportLine().toStdString();
  const bool followed = PumpUntil(
      [&] {
        l = audio->Levels();
        return near(l.vuRms, RmsDb(0.125)) && near(l.vuPeak, PeakDb(0.125)) && near(l.peak, PeakCalDb(0.125));
      },
      30000);
  EXPECT_TRUE(followed) << audio->LevelReportLine().toStdString();
#endif

  m->FormDestroy();
  EXPECT_FALSE(IsInputRunning());
  calibration.reset();
  audio.reset();
  m.reset();
  // The audio settings in use are stored, and no start is left unfinished.
  reg.Reload();
  TRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly(kKey));
  EXPECT_EQ(r.ReadInteger(QStringLiteral("IOMode"), -1), ioWas);
  EXPECT_EQ(r.ReadString(QStringLiteral("wasIn"), QString()), QStringLiteral("vx_pipe"));
  EXPECT_FALSE(r.ReadBool(QStringLiteral("IOStart"), true));
  EXPECT_EQ(r.ReadInteger(QStringLiteral("InputAssign"), -1), 1);
}

TEST(MainAudioPulse, WithoutAStoredDeviceTheStartUpOpensTheAudioDialog) {
  struct Case {
    const char* name;
    bool unfinishedStart;  // "IOStart" left true by a start that never came back
  } cases[] = {{"first start", false}, {"unfinished start", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempRegistry reg;
    QTemporaryDir dir;
    if (c.unfinishedStart) {
      TRegistry r;
      ASSERT_TRUE(r.OpenKey(kKey, true));
      r.WriteInteger(QStringLiteral("IoMode"), ioWas);
      r.WriteInteger(QStringLiteral("WaveID"), 0);
      r.WriteString(QStringLiteral("wasIn"), QStringLiteral("vx_pipe"));
      r.WriteBool(QStringLiteral("IOStart"), true);
    }
    View view;
    auto m = Master(dir, view);
    auto audio = std::make_unique<TMainAudio>(*m, TMainAudioPaths{true, false, true});
    auto calibration = std::make_unique<TMainCalibration>(*m);
    m->FormCreate();
    EXPECT_EQ(view.audioDialogs, 1);
    // The fall-back after an unfinished start: the ALSA input without a device, which starts nothing.
    EXPECT_EQ(audio->Control().Settings().IOMode, ioWave);
    EXPECT_EQ(m->settings.waveID, -1);
    EXPECT_FALSE(IsInputRunning());
    m->FormDestroy();
    calibration.reset();
    audio.reset();
  }
}

TEST(MainAudioPulse, TheMicrophoneConfirmationPostsTheAssignmentAndTheRefreshes) {
  // (ask, two microphones, channel mode now) -> posted codes with their arguments.
  struct Case {
    int ask;
    bool two;
    int modeNow;
    std::vector<std::pair<int, int>> posts;
  } cases[] = {
      {0, false, 1, {{8, 1}, {25, 0}, {15, 0}}},
      {0, true, 1, {{8, 3}, {25, 0}, {15, 0}}},
      {1, true, 3, {{25, 0}, {15, 0}}},  // asked, nothing to change
      {1, true, 1, {{25, 0}, {15, 0}}},  // asked, the stand-in dialog keeps the configuration
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ask) + " " + std::to_string(c.two) + " " + std::to_string(c.modeNow));
    TVXProMaster m;
    std::vector<std::pair<int, int>> posts;
    m.SetPoster([&](int code, std::intptr_t arg) { posts.emplace_back(code, static_cast<int>(arg)); });
    TMainCalibration cal(m);
    AudioShared().channelMode.store(c.modeNow);
    m.Calibration().SetMicConfiguration(c.ask, c.two);
    EXPECT_EQ(posts, c.posts);
  }
  AudioShared().channelMode.store(0);
}
