// One display snapshot taken from the engine's objects feeds the display values.
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/uApplyCalibration.h"
#include "data/uDaten.h"
#include "display/uDisplaySnapshotFill.h"
#include "engine/uWertCreate.h"
#include "mainwindow/uEngineParams.h"
#include "mainwindow/uMainDisplays.h"

using namespace vx;

TEST(DisplaySnapshot, EngineResultsReachTheFields) {
  // Locals are destroyed in reverse order, so the locks declared here outlive the parameters and
  // the ring built with them.
  TCriticalSection levelLock, resLock;
  TLevelOffsets offsets;
  offsets.SetKorr(2, 120.0);
  offsets.SetRmsOffset(110.0);
  TEngineParams params(
      levelLock, [](int, std::intptr_t) {}, offsets);
  params.cachedLeq = 96.34;
  params.cachedLeqK = 97.0;
  params.cachedPeak1 = 0.5;
  TCalcResults res;
  res.resRmsSlow = 0.1;
  res.resRmsFast = 0.2;
  res.resMaxPeak = 0.25;  // peak sum of squares over one sample: 0.5 linear
  res.resPeakLength = 1;
  res.resOffsets[2] = 120.0;
  TWertCreate ring(res, resLock);
  TDaten einstell;
  einstell.SetNKS(1);
  // With one decimal the effective limit lies half a display step higher, at 99.05.
  einstell.SetMaxLEQ(99);
  const TVXPreset din = DinPreset();

  TDisplaySources src;
  // The sources hold only pointers, so the levels need a named local that lives until the last
  // snapshot is taken. It is filled after the cached values above are set, because it is a
  // separate object that later changes to them would not reach.
  const TDisplayLevels levels = CachedDisplayLevels(params);
  src.levels = &levels;
  src.ring = &ring;
  src.einstellDaten = &einstell;
  src.preset = &din;
  src.offsets = &offsets;
  const TDisplaySnapshot s = TakeDisplaySnapshot(src, 46000.5, 2);
  EXPECT_TRUE(s.hasResults);
  EXPECT_EQ(s.nks, 1);
  EXPECT_DOUBLE_EQ(s.realLeqLimit, einstell.GetRealLeqLimit());
  EXPECT_EQ(CreateMainInfo(2, true, s).mainText, QStringLiteral("96.3"));
  EXPECT_EQ(CreateMainInfo(14, true, s).mainText, QStringLiteral("90.0"));  // 110 + 20 log10(0.1)
  EXPECT_EQ(CreateMainInfo(13, true, s).mainText, QStringLiteral("96.0"));  // 110 + 20 log10(0.2)
  // Both peak fields work from 0.5 linear at an offset of 120: 120 + 20 log10(0.5) = 113.98, shown
  // as 114.0.
  EXPECT_EQ(CreateMainInfo(16, true, s).mainText, QStringLiteral("114.0"));
  EXPECT_EQ(CreateMainInfo(18, true, s).mainText, QStringLiteral("114.0"));
  // Without a value ring nothing shows data.
  src.ring = nullptr;
  // The cached Leq of 96.34 is still among the sources, yet the field shows dashes. A new snapshot
  // is needed because the earlier one was taken with the ring present.
  EXPECT_EQ(CreateMainInfo(2, true, TakeDisplaySnapshot(src, 46000.5, 2)).mainText, QStringLiteral("---"));
}
