// The correction wizard with real sound: the main window's logic captures the test PulseAudio
// server's stereo pipe source (two microphones) and plays its test signal into the null sink; a
// relay records the sink's monitor and writes it back into the pipe source, M (left) flat and R
// (right) through a known gain or a first-order low-pass at 1 kHz. The wizard, through the main
// window's host, measures the correction factors as an operator would click through it.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>

#include "audio/uAudioControl.h"
#include "calibration/uGetKorr.h"
#include "calibration/uKorrLocation.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainAudio.h"
#include "mainwindow/uMainCalibration.h"
#include "mainwindow/uMainKorrWizard.h"
#include "platform/uCommandBus.h"
#include "platform/uRegistry.h"
#include "support/AudioServers.h"
#include "support/KorrWizardRig.h"
#include "support/PulseRelay.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

using namespace vx;
using vx::test::PumpUntil;

namespace {

const bool kServerSet = (vxtest::UseTestPulseServer(), true);

// A two-microphone PulseAudio input (M on the left channel), the test signal on the null sink,
// calibrations M 120.0 and R 118.5.
struct Rig : test::KorrRig {
  Rig()
      : KorrRig(
            [](TRegistry& r) {
              r.WriteInteger(QStringLiteral("IoMode"), ioWas);
              r.WriteInteger(QStringLiteral("WaveID"), 0);
              r.WriteString(QStringLiteral("wasIn"), QStringLiteral("vx_pipe"));
              r.WriteString(QStringLiteral("wasOut"), QStringLiteral("vx_null"));
              r.WriteInteger(QStringLiteral("InputAssign"), 3);
              r.WriteBool(QStringLiteral("WasKanal"), true);
            },
            TMainAudioPaths{true, false, true}, 120.0, 118.5) {}
};

}  // namespace

TEST(KorrWizardPulse, DualMeasurementThroughALowPass) {
  vxtest::PulseRelay relay(vxtest::PulseDir() + "/source.fifo", {0.0, 0.0}, {0.0, 1000.0});
  ASSERT_TRUE(relay.ok());
  Rig r;
  ASSERT_TRUE(PumpUntil([] { return IsInputRunning() && IsOutputRunning(); }, 20000));
  r.NewWizard(3, true);
  r.ToDualLevelSetting();
  r.SetLevelAndMeasure(-20, 26);
  ASSERT_TRUE(r.WaitEnd(26)) << r.k->lProg.toStdString();
  ASSERT_EQ(r.k->cIndex, 30) << r.k->warnHeader.toStdString() << " " << r.k->klA << " " << r.k->klC << " " << r.k->klZ
                             << " me " << r.k->meA << " ref " << r.k->aDirectV;
  EXPECT_NEAR(r.k->klA, -7.32, 0.05);
  EXPECT_NEAR(r.k->klC, -3.50, 0.05);
  EXPECT_NEAR(r.k->klZ, -3.49, 0.05);
  ASSERT_NE(r.cal->KorrLocationsObject(), nullptr);
  EXPECT_EQ(r.cal->KorrLocationsObject()->GetLocCount(), 1);
}

TEST(KorrWizardPulse, SerialMeasurementWithTheImmissionThroughALowPass) {
  // M hears the immission location through the low-pass, then the measuring position flat.
  vxtest::PulseRelay relay(vxtest::PulseDir() + "/source.fifo", {0.0, 1000.0}, {0.0, 0.0});
  ASSERT_TRUE(relay.ok());
  Rig r;
  ASSERT_TRUE(PumpUntil([] { return IsInputRunning() && IsOutputRunning(); }, 20000));
  r.NewWizard(1, true);
  r.k->RightClick();  // configuration
  ASSERT_EQ(r.k->cIndex, 24);
  // 60 s hold whole loops of the 4-s test signal: the two measurements average the same noise
  // whatever moment each starts at.
  r.k->DurationClick(60);
  r.k->RightClick();
  r.Describe(QStringLiteral("Front row, 2 m left of the stage edge"));
  ASSERT_EQ(r.k->cIndex, 4);
  ASSERT_TRUE(r.k->checkUsePink);
  r.k->RightClick();
  ASSERT_EQ(r.k->cIndex, 11);
  r.SetLevelAndMeasure(-20, 5);
  ASSERT_TRUE(r.WaitEnd(5, 90000));
  ASSERT_EQ(r.k->cIndex, 16) << r.k->warnHeader.toStdString();
  r.k->RightClick();
  ASSERT_EQ(r.k->cIndex, 30);
  relay.SetChannel(0, {0.0, 0.0});
  r.k->RightClick();
  r.Describe(QStringLiteral("Mixing desk, centre"));
  ASSERT_EQ(r.k->cIndex, 7);
  r.k->RightClick();  // the level ramps up to the stored -20 dB, then the measurement starts
  ASSERT_TRUE(PumpUntil([&] { return r.k->cIndex == 8; }, 10000));
  ASSERT_TRUE(r.WaitEnd(8, 90000));
  ASSERT_EQ(r.k->cIndex, 10) << r.k->warnHeader.toStdString() << " " << r.k->klA;
  EXPECT_NEAR(r.k->klA, -5.82, 0.05);
  EXPECT_NEAR(r.k->klC, -2.00, 0.05);
  EXPECT_NEAR(r.k->klZ, -1.99, 0.05);
}

TEST(KorrWizardPulse, AbortedDualMeasurementRepeatsWithOnlyItsOwnSamples) {
  vxtest::PulseRelay relay(vxtest::PulseDir() + "/source.fifo", {0.0, 0.0}, {0.0, 0.0});
  ASSERT_TRUE(relay.ok());
  Rig r;
  ASSERT_TRUE(PumpUntil([] { return IsInputRunning() && IsOutputRunning(); }, 20000));
  r.NewWizard(3, true);
  r.ToDualLevelSetting();
  r.SetLevelAndMeasure(-20, 26);
  // R drops by 4 dB while the measurement runs: the level-variation error.
  ASSERT_TRUE(PumpUntil([&] { return r.k->lProg.contains(QStringLiteral("Remaining")); }, 10000));
  vxtest::PumpEvents(3000);
  relay.SetChannel(1, {-4.0, 0.0});
  ASSERT_TRUE(r.WaitEnd(26));
  ASSERT_EQ(r.k->cIndex, 25);
  // The repeat with R at -10 dB holds only its own samples.
  relay.SetChannel(1, {-10.0, 0.0});
  ASSERT_TRUE(PumpUntil([&] { return r.k->rightShown; }, 5000));
  r.k->RightClick();  // back to the method page (nothing stored)
  ASSERT_EQ(r.k->cIndex, 2);
  r.ToDualLevelSetting();
  r.SetLevelAndMeasure(-20, 26);
  ASSERT_TRUE(r.WaitEnd(26));
  ASSERT_EQ(r.k->cIndex, 30) << r.k->warnHeader.toStdString() << " " << r.k->klA << " " << r.k->klC << " " << r.k->klZ
                             << " me " << r.k->meA << " ref " << r.k->aDirectV;
  // R/M = -10 dB plus the calibrations' difference (118.5 - 120).
  EXPECT_NEAR(r.k->klA, -11.50, 0.05);
  EXPECT_NEAR(r.k->klC, -11.50, 0.05);
  EXPECT_NEAR(r.k->klZ, -11.50, 0.05);
}

TEST(KorrWizardPulse, TheStartThresholdDecidesWhetherALevelStarts) {
  vxtest::PulseRelay relay(vxtest::PulseDir() + "/source.fifo", {0.0, 0.0}, {0.0, 0.0});
  ASSERT_TRUE(relay.ok());
  Rig r;
  ASSERT_TRUE(PumpUntil([] { return IsInputRunning() && IsOutputRunning(); }, 20000));
  // (level, whether the measurement starts): the noise at -50 dB lies below -60 dBFS of slow RMS
  // (the start threshold), at -40 dB above it.
  for (auto [level, starts] : {std::pair{-50, false}, std::pair{-40, true}}) {
    SCOPED_TRACE(level);
    r.NewWizard(1, false);
    r.k->RightClick();
    r.k->RightClick();
    r.Describe(QStringLiteral("Front row, 2 m left of the stage edge"));
    ASSERT_TRUE(r.k->checkUsePink);
    r.k->RightClick();
    ASSERT_EQ(r.k->cIndex, 11);
    r.SetLevelAndMeasure(level, 5);
    if (starts) {
      EXPECT_TRUE(PumpUntil([&] { return r.k->Summing(); }, 3000))
          << r.host->GetRMSSlow(false) << " " << r.k->warnHeader.toStdString() << " " << r.k->cIndex;
    } else {
      EXPECT_TRUE(r.WaitEnd(5));
      EXPECT_EQ(r.k->cIndex, 9);
      EXPECT_EQ(r.k->warnHeader, GetUiText(933));
    }
    r.k->LeftClick();
  }
}
