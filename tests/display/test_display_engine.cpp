// The value fields show what the level engine computed: a 1 kHz tone of known level runs through
// the calculation (A and C weighting are 0 dB at 1 kHz), the main window's cache and the value
// ring, and the display snapshot taken from them shows that level.
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/uApplyCalibration.h"
#include "data/uDaten.h"
#include "display/uDisplaySnapshotFill.h"
#include "engine/measurement_sim.h"
#include "mainwindow/uMainDisplays.h"

using namespace vx;

TEST(DisplayEngine, ToneOfKnownLevelReachesTheFields) {
  constexpr double kLeqOff = 110.0, kPeakOff = 146.0;
  const TVXPreset din = DinPreset();
  vxsim::MeasurementSim sim({{0, 96.0}}, 1781265600000LL, 0, 0, kLeqOff, kPeakOff, din);
  sim.Begin();
  sim.RunTo(600);  // ten minutes of a steady tone

  TLevelOffsets offsets;
  offsets.SetAll(kLeqOff, kLeqOff, kPeakOff);
  offsets.SetRmsOffset(kLeqOff);
  TDaten einstell;
  einstell.SetNKS(1);
  einstell.SetMaxLEQ(99);
  einstell.SetWarnLEQ(95);
  einstell.SetMaxLeqK(99);
  einstell.SetWarnLeqK(95);
  einstell.SetMaxPeak(135);
  einstell.SetWarnPeak(130);
  TDisplaySources src;
  const TDisplayLevels levels = CachedDisplayLevels(sim.Params());
  src.levels = &levels;
  src.ring = &sim.Ring();
  src.einstellDaten = &einstell;
  src.preset = &din;
  src.offsets = &offsets;
  const TDisplaySnapshot s = TakeDisplaySnapshot(src, 46185.5, 2);

  // Ten minutes into a 30-minute fixed period the period's Leq holds a third of the period's
  // energy: 96 + F log10(1/3); its projection to the period's end and the short-term Leq are the
  // tone's level; the slow RMS adds the RMS offset to the tone's linear RMS; the highest peak
  // lies the sine's crest factor (3.01 dB) above the level, at the peak path's own offset.
  const double F = 3.0 / static_cast<double>(static_cast<float>(std::log10(2.0)));
  const double periodLeq = 96.0 + F * std::log10(1.0 / 3.0);
  struct Case {
    int id;
    double level, tolerance;
    int brush;
  } cases[] = {
      {2, periodLeq, 0.1, 1}, {7, periodLeq, 0.1, 1}, {1, 96.0, 0.1, 2},
      {4, 96.0, 0.1, 2},      {14, 96.0, 0.1, 1},  // RMS fields colour by a fixed 10
  };
  for (const Case& c : cases) {
    const TMainInfo mi = CreateMainInfo(c.id, true, s);
    bool ok = false;
    const double shown = mi.mainText.toDouble(&ok);
    ASSERT_TRUE(ok) << c.id << " " << mi.mainText.toStdString();
    EXPECT_NEAR(shown, c.level, c.tolerance) << c.id;
    EXPECT_EQ(mi.brushId, c.brush) << c.id;
  }
  // The highest peak of the measurement is the steady peak (135.01): the weighting starts settled
  // on the tone, with no overshoot at its onset, so it stays below the peak limit (135, passed
  // above 135.05) and above its warning level.
  const double steadyPeak = 96.0 - kLeqOff + kPeakOff + 20 * std::log10(std::sqrt(2.0));
  const TMainInfo maxPeak = CreateMainInfo(18, true, s);
  EXPECT_NEAR(maxPeak.mainText.toDouble(), steadyPeak, 0.1);
  EXPECT_EQ(maxPeak.brushId, 2);
  // The Leq's share of its limit energy: 10^((91.25 - 99.05) / 10) = 16.6 %.
  TDisplaySnapshot withRef = s;
  withRef.percentRef = PercentReference(einstell.GetRealLeqLimit());
  EXPECT_EQ(CreateMainInfo(3, true, withRef).mainText, QStringLiteral("17%"));
}
