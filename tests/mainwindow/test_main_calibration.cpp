// The running program's calibration service: the settings measurement's calibration and
// correction values become the engine's level offsets, so that a limit is in reach of a
// calibrated input; invalid values are reset to the defaults first.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "calibration/uApplyCalibration.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainCalibration.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

using namespace vx;

TEST(MainCalibration, OffsetsFollowTheSettingsMeasurement) {
  test::TempRegistry reg;
  QTemporaryDir dir;
  TVXProMaster m;
  m.SetFolderSources(test::TempFolderSources(dir));
  m.SetPoster([](int, std::intptr_t) {});
  m.SetPowerSource([] { return TPowerStatus{}; });
  TLevelOffsets offsets;
  TMainCalibration cal(m, offsets);
  m.SetCalibration(&cal);
  m.FormCreate();
  ASSERT_NE(m.EinstellDaten(), nullptr);

  struct Case {
    double calVal, korrA, korrC;
    double leq, peak;  // expected offsets of the built-in definition's Leq (A) and peak (C)
    bool calValid;
  };
  const Case cases[] = {
      {140.0, 0.0, 0.0, 140.0, 140.0, true},
      {128.5, -2.0, 1.5, 126.5, 130.0, true},
      {250.0, 0.0, 0.0, 120.0, 120.0, false},  // outside 40..200 dB: the default 120 dB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calVal);
    TDaten& d = *m.EinstellDaten();
    d.SetCalVal(c.calVal);
    d.SetCalTime(Now());
    d.SetKorrVal(1, c.korrA);
    d.SetKorrVal(2, c.korrC);
    d.SetKorrVal(4, 0.0);
    const int flags = cal.ApplyCalibration();
    EXPECT_EQ((flags & kCalibrationValid) != 0, c.calValid);
    EXPECT_DOUBLE_EQ(offsets.GetKorr(0), c.leq);
    EXPECT_DOUBLE_EQ(offsets.GetKorr(2), c.peak);
  }
  m.SetCalibration(nullptr);
  m.FormDestroy();
}
