// JACK's reset requests as the main window's audio handles them, on a server of the test's own: a
// reset request with an unchanged buffer size restarts the same client (soft restart), a buffer
// size change restarts the input with a new client (full restart); the input runs after each and
// samples keep coming. After JACK at 96 kHz, PulseAudio plays the test signal made for 48 kHz.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include "audio/uAsio.h"
#include "audio/uAsioIn.h"
#include "audio/uAudioControl.h"
#include "audio/uTestSignal.h"
#include "common/uVXTools.h"
#include "engine/uAudioRings.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainAudio.h"
#include "support/AudioServers.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"
#include "support/TestFiles.h"

using namespace vx;

namespace {
bool SamplesAfter(std::int32_t from) {
  return vxtest::WaitFor([from] { return AudioShared().rings.GetWriteIndex() != from; }, 3000);
}

// Chooses the JACK server `name` and its first input.
void ChooseJack(TAudioSettings& s, const std::string& name) {
  s.IOMode = ioAsio;
  s.ASIODeviceName = s.ASIOGuid = QString::fromStdString(name);
  s.ASIOInputID = 0;
}
}  // namespace

// The main window's master with a settings store and folders of the test's own, its JACK clients
// under a name of this process.
class MainAudioJack : public ::testing::Test {
 protected:
  MainAudioJack() {
    vxtest::UseUniqueJackClientName();
    m.SetFolderSources(test::TempFolderSources(folders));
  }
  test::TempRegistry reg;
  QTemporaryDir folders;
  TVXProMaster m;
};

TEST_F(MainAudioJack, ResetRequestsRestartSoftlyOrFully) {
  const vxtest::OwnJack jack("reset");
  ASSERT_TRUE(jack.Start());
  {
    TMainAudio audio(m, TMainAudioPaths{false, true, false});
    TAudioSettings& s = audio.Control().Settings();
    ChooseJack(s, jack.name);
    s.asioReportAll = true;
    ASSERT_TRUE(audio.Control().StartAudioInput(0, false));
    TOpenASIO* first = audio.AsioPath()->Driver();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(SamplesAfter(AudioShared().rings.GetWriteIndex()));

    // Unchanged buffer size: the same client stops and starts.
    audio.ResetASIODriver(kAsioResetRequest);
    EXPECT_EQ(audio.AsioPath()->Driver(), first);
    EXPECT_TRUE(IsInputRunning());
    EXPECT_TRUE(SamplesAfter(AudioShared().rings.GetWriteIndex()));

    // The server's notice of a new buffer size: the input starts anew, with the server's size.
    const std::string bufsize = "JACK_DEFAULT_SERVER='" + jack.name + "' jack_bufsize 256 >/dev/null 2>&1";
    ASSERT_EQ(std::system(bufsize.c_str()), 0);
    audio.ResetASIODriver(kAsioBufferSizeChange);
    EXPECT_TRUE(IsInputRunning());
    EXPECT_EQ(audio.AsioPath()->BufferSize(), 256);
    EXPECT_EQ(audio.Control().Settings().IOMode, ioAsio);
    EXPECT_TRUE(SamplesAfter(AudioShared().rings.GetWriteIndex()));
    audio.Control().StopAudioInput(false);
  }
}

// The test signal of JACK at 96 kHz holds each value twice; PulseAudio, chosen afterwards, plays
// the table made for 48 kHz: read back from the null sink's monitor, its spectrum falls by 3 dB
// per octave up to 16 kHz (the doubled table would sound an octave lower, cut off above 6 kHz).
TEST_F(MainAudioJack, PulseAudioAfterJackAt96kHzPlaysTheTestSignalAt48kHz) {
  const QString py = vxtest::ScipyPython();
  ASSERT_FALSE(py.isEmpty()) << "python3 with numpy and scipy (python3-scipy) is needed";
  vxtest::UseTestPulseServer();
  TMainAudio audio(m, TMainAudioPaths{false, true, true});
  TAudioSettings& s = audio.Control().Settings();
  ChooseJack(s, vxtest::TestJackName(96000));
  s.ASIOOutputID = 0;
  s.ASIO96 = true;
  ASSERT_TRUE(audio.Control().StartAudioInput(0, true));
  EXPECT_EQ(AudioShared().tadTable.size(), static_cast<size_t>(kTestSignalLengthDoubled));
  audio.Control().StopAudioInput(true);

  s.IOMode = ioWas;
  s.wasIn = QStringLiteral("vx_null.monitor");
  s.wasOut = QStringLiteral("vx_null");
  ASSERT_TRUE(audio.Control().StartAudioInput(0, false));
  const QString file = QStringLiteral(VEXLO_AUDIO_SERVER_DIR "/after_jack_%1.raw").arg(::getpid());
  QProcess rec;
  rec.setStandardOutputFile(file);
  rec.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("vx_null.monitor"), QStringLiteral("--raw"),
                                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                                      QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
  ASSERT_TRUE(rec.waitForStarted(5000));
  {
    TLockGuard g(AudioShared().outputGainLock);
    AudioShared().outputGain = 0.25;
  }
  ASSERT_EQ(audio.Control().StartPinkNoise(), 0);
  AudioShared().outputOn.store(true);
  EXPECT_EQ(AudioShared().tadTable.size(), static_cast<size_t>(kTestSignalLength));
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  audio.Control().StopAudioOut();
  audio.Control().StopAudioInput(true);
  rec.terminate();
  rec.waitForFinished(5000);
  const vxtest::TPythonRun r = [&] {
    vxtest::TPythonRun run;
    QProcess p;
    p.start(py, {QStringLiteral(VEXLO_TEST_DIR "/audio/pink_spectrum.py"), file});
    run.exitCode = p.waitForFinished(120000) ? p.exitCode() : -2;
    run.out = p.readAllStandardOutput();
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
  }();
  QFile::remove(file);
  ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  const QString out = QString::fromUtf8(r.out).trimmed();
  const double slope = out.section(QStringLiteral("slope="), 1).section(QLatin1Char(' '), 0, 0).toDouble();
  const double octave = out.section(QStringLiteral("octave="), 1).toDouble();
  EXPECT_NEAR(slope, -3.0, 0.3) << out.toStdString();
  EXPECT_NEAR(octave, 0.0, 1.5) << out.toStdString();
}
