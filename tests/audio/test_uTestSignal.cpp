// The pink-noise test signal: its table, its level, and what the ALSA output plays, recorded
// byte-exact from a playback device the test makes and checked by an independent script
// (the table computed on its own, the spectrum by scipy's Welch estimate).
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/uTestSignal.h"
#include "engine/uBiQuad.h"
#include "support/AlsaCaptureRig.h"
#include "support/TestFiles.h"

using namespace vx;
using namespace vxtest;

TEST(TestSignal, PinkNoiseTableIsFixedAndNormalised) {
  std::vector<double> a(kTestSignalLength), b(kTestSignalLength);
  MakePinkNoise(a, false);
  MakePinkNoise(b, false);
  EXPECT_EQ(a, b);
  double m = 0;
  for (double v : a) m = std::max(m, std::fabs(v));
  EXPECT_EQ(m, 1.0);
  // The first values from the generator as described: the seed, the congruence, the sections.
  TNoiseRandom r(kPinkNoiseSeed);
  EXPECT_DOUBLE_EQ(r.Next(), ((38745ull * 134775813ull + 1) % 4294967296ull) / 4294967296.0);

  // For 96 kHz every value is stored twice and the table filtered as a loop by the low-pass
  // (normalised frequency 0.25, Q 1): the same as filtering the doubled 48-kHz table.
  TAudioShared audio;
  MakeNoiseBuffer(audio, true);
  ASSERT_EQ(audio.tadTable.size(), static_cast<std::size_t>(kTestSignalLengthDoubled));
  std::vector<double> dup(kTestSignalLengthDoubled);
  for (std::size_t k = 0; k < a.size(); ++k) dup[2 * k] = dup[2 * k + 1] = a[k];
  TParam lp;
  ASSERT_TRUE(DesignBiQuad(bqLowPass, 0.25, 1.0, 0.0, lp));
  LoopBiQuad(dup.data(), kTestSignalLengthDoubled - 1, lp);
  for (std::size_t k = 0; k < dup.size(); ++k) ASSERT_NEAR(audio.tadTable[k], dup[k], 1e-12) << k;
  audio.tadPlayPos = 77;
  MakeNoiseBuffer(audio, false);
  EXPECT_EQ(audio.tadTable, a);
  EXPECT_EQ(audio.tadPlayPos.load(), 0);
}

TEST(TestSignal, LevelSetsTheGain) {
  struct Case {
    double db;
    std::int32_t level;
    double gain;
  };
  const Case cases[] = {{-80, -80, 1e-4},
                        {0, 0, 1.0},
                        {-20, -20, 0.1},
                        {-20.5, -20, std::pow(10.0, -20.5 / 20)},
                        {-59.5, -60, std::pow(10.0, -59.5 / 20)}};
  AudioTestHost host;
  TAudioShared audio;
  TAudioControl control(host, audio);
  EXPECT_EQ(control.OutLevelDB(), -60);
  for (const Case& c : cases) {
    control.SetLevel(c.db);
    EXPECT_EQ(control.OutLevelDB(), c.level) << c.db;
    EXPECT_NEAR(audio.outputGain, c.gain, c.gain * 1e-15) << c.db;
  }
  EXPECT_EQ(host.PostCount(16), 5);
}

TEST(TestSignal, AlsaOutputPlaysTheTableAtTheSetLevel) {
  const QString py = vxtest::ScipyPython();
  ASSERT_FALSE(py.isEmpty()) << "python3 with numpy and scipy (python3-scipy) is needed";
  for (bool highRes : {false, true}) {
    SCOPED_TRACE(highRes ? "32 bit" : "16 bit");
    AlsaCaptureRig rig;
    MakeNoiseBuffer(*rig.audio, false);
    rig.control.Settings().waveOutID = AlsaTestDevices::OutputIndex(QStringLiteral("vxplay"));
    rig.control.Settings().HighRes = highRes;
    ASSERT_GE(rig.control.Settings().waveOutID, 0);
    rig.control.SetLevel(-20);
    FifoReader reader(rig.devices.PlayFifo());
    ASSERT_EQ(rig.control.StartPinkNoise(), 0);
    EXPECT_TRUE(IsOutputRunning());
    EXPECT_FALSE(rig.audio->outputOn.load());  // starts muted
    rig.control.SetOutputOn(true);
    const qsizetype frameBytes = highRes ? 8 : 4;
    const qsizetype wanted = (kTestSignalLength + 8 * TAlsaWavePath::kOutBlockFrames) * frameBytes;
    ASSERT_TRUE(WaitFor([&] { return reader.Size() >= wanted; }, 30000));
    rig.control.StopAudioOut();
    reader.Join();
    EXPECT_FALSE(IsOutputRunning());
    EXPECT_FALSE(rig.path.OutputRunning());

    const QString file = QStringLiteral(VEXLO_BUILD_DIR "/test_signal_%1.raw").arg(highRes ? 32 : 16);
    WriteAll(file, reader.Data());
    QProcess p;
    p.start(py, {QStringLiteral(VEXLO_TEST_DIR "/audio/pink_noise_check.py"), file, QString::number(highRes ? 32 : 16),
                 QStringLiteral("-20"), QString::number(TAlsaWavePath::kOutBlockFrames)});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    std::printf("%s", out.toUtf8().constData());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
  }
}
