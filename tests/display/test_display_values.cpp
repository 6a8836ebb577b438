// Display values: texts, units, colour classes and captions over one snapshot of the results.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/uMainStrings.h"
#include "display/uDisplayValues.h"
#include "display/uValueFields.h"
#include "platform/uDateTime.h"

using namespace vx;

namespace {

// A snapshot with live levels everywhere: Leq 96.3, short-term 97.2, projections, RMS, peaks.
TDisplaySnapshot LiveSnapshot() {
  TDisplaySnapshot s;
  s.hasResults = true;
  s.nks = 1;
  s.leq = 96.34;
  s.leqShare = 0.5;
  s.leqK = 97.23;
  s.leqKSeconds = 10;
  s.maxLeq = 97.0;
  s.maxLeqK = 98.4;
  s.leq120 = 95.1;
  s.leqFull = 94.8;
  s.erwartungLeq = 96.9;
  s.erwartungLeqK = 97.4;
  s.rmsFast = 0.1;
  s.rmsSlow = 0.05;
  s.rmsPFast = 0.2;
  s.rmsPSlow = 0.1;
  s.rmsPeak = 0.1;
  s.rmsPeakP = 0.2;
  s.currentBlockPeak = 121.0;
  s.maxPeak = 128.5;
  s.cPeak = 0.5;
  s.peakCorrection = 120.0;
  s.rmsOffset = 110.0;
  s.now = EncodeDateTime(2026, 12, 12, 21, 5, 9, 0);
  s.lang = kLangEnglish;
  return s;
}

}  // namespace

TEST(DisplayValues, BeforeAnyMeasurementOnlyLiveIdsShowValues) {
  const TDisplaySnapshot s = LiveSnapshot();
  for (int id : {2, 3, 4, 5, 7, 8, 10, 11, 12, 15, 17, 18}) {
    const TMainInfo mi = CreateMainInfo(id, false, s);
    EXPECT_EQ(mi.mainText, QStringLiteral("---")) << id;
    EXPECT_EQ(mi.brushId, 0) << id;
  }
  for (int id : {1, 6, 9, 13, 14, 16, 19, 20}) {
    const TMainInfo mi = CreateMainInfo(id, false, s);
    EXPECT_NE(mi.mainText, QStringLiteral("---")) << id;
    EXPECT_FALSE(mi.mainText.isEmpty()) << id;
  }
  // Without the value ring nothing has data.
  TDisplaySnapshot none = s;
  none.hasResults = false;
  for (int id : {1, 2, 13, 16, 201}) {
    EXPECT_EQ(CreateMainInfo(id, true, none).mainText, QStringLiteral("---")) << id;
    EXPECT_EQ(CreateMainInfo(id, true, none).brushId, 0) << id;
  }
}

TEST(DisplayValues, TextsUnitsAndColourSources) {
  const TDisplaySnapshot s = LiveSnapshot();
  struct Case {
    int id;
    const char* text;
    const char* unit;
    double rough;
  } cases[] = {
      {1, "97.2", " dB", 97.2},     {2, "96.3", " dB", 96.3},   {4, "96.9", " dB", 96.9},
      {5, "97.4", "dB", 97.4},      {6, "98.4", "dB", 98.4},    {7, "97.0", "dB", 97.0},
      {8, "2.7", "dB", 96.3},                                    // 99.05 - 96.34
      {9, "1.8", "dB", 97.2},                                    // 99.05 - 97.23
      {12, "95.1", "dB", 95.1},     {13, "90.0", "dB", 10},      // 110 + 20 log10(0.1)
      {14, "84.0", "dB", 10},                                    // 110 + 20 log10(0.05)
      {15, "94.8", " dB(A)", 94.8}, {16, "114.0", "dB", 114.0},  // 120 + 20 log10(0.5) = 113.98
      {17, "121.0", "dB", 121.0},   {18, "128.5", "dB", 128.5}, {101, "90.0", "dB", 10},
      {102, "-6.0", "dB", 1},  // 20 log10(0.05 / 0.1)
      {201, "21:05:09", "", -1},    {202, "21:05", "", -1},
  };
  for (const Case& c : cases) {
    const TMainInfo mi = CreateMainInfo(c.id, true, s);
    EXPECT_EQ(mi.mainText, QString::fromUtf8(c.text)) << c.id;
    EXPECT_EQ(mi.unitText, QString::fromUtf8(c.unit)) << c.id;
    EXPECT_NEAR(mi.roughVal, c.rough, 1e-9) << c.id;
  }
  // Id 0 is empty and neutral.
  EXPECT_TRUE(CreateMainInfo(0, true, s).mainText.isEmpty());
  EXPECT_EQ(CreateMainInfo(0, true, s).brushId, 0);
}

TEST(DisplayValues, PercentageOfTheLimitEnergy) {
  TDisplaySnapshot s = LiveSnapshot();
  s.nks = 0;
  s.realLeqLimit = 99.5;  // limit 99 at no decimals
  s.percentRef = PercentReference(99.5);
  struct Case {
    double leq;
    const char* text;
  } cases[] = {
      {96.0, "45%"},                                 // 10^(-0.35) = 44.7 %
      {99.5, "100%"},                                // at the effective limit
      {99.5 + 10 * std::log10(9.996), "1000%"},      // 999.6 %: below 1000 before rounding
      {99.5 + 10 * std::log10(10.001), "> 1000 %"},  // 1000.1 %
  };
  for (const Case& c : cases) {
    s.leq = c.leq;
    const TMainInfo mi = CreateMainInfo(3, true, s);
    EXPECT_EQ(mi.mainText, QString::fromUtf8(c.text)) << c.leq;
    EXPECT_TRUE(mi.unitText.isEmpty());
  }
  // No reference: no percentage.
  s.leq = 96;
  s.percentRef = 0;
  EXPECT_EQ(CreateMainInfo(3, true, s).mainText, QStringLiteral("---"));
}

TEST(DisplayValues, CalcBrushIdWithBlinkModes) {
  struct Case {
    double warn, limit, v;
    int blink, expected;
  } cases[] = {
      {95, 99, 96.5, 0x13, 4},  // within the 3-dB band below the limit
      {95, 99, 95.5, 0x13, 2}, {95, 99, 100, 0x13, 5},
      {95, 99, 100, 0x00, 3},  {95, 99, 99, 0x00, 4},  // band 0: only exactly at the limit
      {95, 99, 98.9, 0x00, 2}, {95, 99, 95, 0x00, 1},  // comparisons are strict
      {95, 99, 1e-6, 0x00, 0}, {95, 99, -1, 0x10, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CalcBrushId(c.warn, c.limit, c.v, c.blink), c.expected) << c.v;
  // Blink phases 0..2 show the colour, 3..5 neutral.
  for (int phase = 0; phase < 6; ++phase) {
    EXPECT_EQ(ResolveBlink(4, phase), phase < 3 ? 2 : 0);
    EXPECT_EQ(ResolveBlink(5, phase), phase < 3 ? 3 : 0);
    EXPECT_EQ(ResolveBlink(3, phase), 3);
  }
}

TEST(DisplayValues, ClassUsesTheRoundedValueAndTheRightLimits) {
  TDisplaySnapshot s = LiveSnapshot();
  s.realLeqLimit = 99.05;
  s.realLeqWarn = 95.05;
  s.leq = 99.06;  // shows 99.1: above the effective limit
  EXPECT_EQ(CreateMainInfo(2, true, s).brushId, 3);
  s.leq = 99.04;  // shows 99.0: warning only
  EXPECT_EQ(CreateMainInfo(2, true, s).brushId, 2);
  // Short-term ids use the short-term levels, peak ids the peak levels.
  s.realLeqKLimit = 90;
  s.realLeqKWarn = 85;
  s.leqK = 91;
  EXPECT_EQ(CreateMainInfo(1, true, s).brushId, 3);
  s.realPeakWarn = 130.05;
  s.realPeakLimit = 135.05;
  s.maxPeak = 131;
  EXPECT_EQ(CreateMainInfo(18, true, s).brushId, 2);
  // Loudest position: 0 dB below the held maximum is class 3, more than 0.5 dB below class 1.
  s.rmsSlow = s.rmsPeak = 0.1;
  TMainInfo at = CreateMainInfo(102, true, s);
  EXPECT_EQ(at.mainText, QStringLiteral("0.0"));
  EXPECT_EQ(at.brushId, 3);
}

TEST(DisplayValues, PeakWithoutCalibrationAndOutsideFixedPeriods) {
  TDisplaySnapshot s = LiveSnapshot();
  s.peakCorrection = 0;
  const TMainInfo cal = CreateMainInfo(16, true, s);
  EXPECT_EQ(cal.mainText, QStringLiteral("CAL"));
  EXPECT_EQ(cal.roughVal, -1);
  EXPECT_EQ(cal.brushId, 0);
  s.isInterval = false;
  EXPECT_EQ(CreateMainInfo(17, true, s).mainText, QStringLiteral("---"));
  EXPECT_TRUE(DisplayValueLabel(17, true, s).isEmpty());
}

TEST(DisplayValues, LeqColourSourceFollowsTheColourMode) {
  TDisplaySnapshot s = LiveSnapshot();
  s.leq = 90;
  s.erwartungLeq = 100;
  s.erwartungLeqK = 96;
  s.preset.leqColorMode = 2;
  EXPECT_EQ(CreateMainInfo(2, true, s).brushId, 3);
  s.preset.leqColorMode = 3;
  EXPECT_EQ(CreateMainInfo(2, true, s).brushId, 2);
  // A moving Leq still filling and below the warning level stays neutral.
  s.preset.leqColorMode = 1;
  s.leqDauer = -600;
  s.leqShare = 0.5;
  s.warnLeq = 95;
  EXPECT_EQ(CreateMainInfo(2, true, s).brushId, 0);
  s.leqShare = 1.0;
  EXPECT_EQ(CreateMainInfo(2, true, s).brushId, 1);
}

TEST(DisplayValues, CaptionsInBothLanguages) {
  TDisplaySnapshot s = LiveSnapshot();
  s.leqShare = 0.507;
  s.leqKSeconds = 4;
  const QString leqFixed = LeqDurationText(1, 1800, true, kLangEnglish);
  EXPECT_EQ(DisplayValueLabel(2, true, s), leqFixed + QStringLiteral(", Current: 50%"));
  EXPECT_EQ(DisplayValueLabel(2, false, s), leqFixed);
  EXPECT_EQ(DisplayValueLabel(1, true, s),
            LeqDurationText(1, 10, false, kLangEnglish) + QStringLiteral(" (4 Seconds)"));
  EXPECT_EQ(DisplayValueLabel(1, false, s), LeqDurationText(1, 10, false, kLangEnglish));
  EXPECT_EQ(DisplayValueLabel(13, true, s), QStringLiteral("RMS A Fast"));
  EXPECT_EQ(DisplayValueLabel(19, true, s), QStringLiteral("RMS C Fast"));
  EXPECT_EQ(DisplayValueLabel(16, true, s), QStringLiteral("LCpeak (Current)"));
  EXPECT_EQ(DisplayValueLabel(0, true, s), QStringLiteral("No Display Selected"));
  s.lang = kLangGerman;
  EXPECT_EQ(DisplayValueLabel(0, true, s), QStringLiteral("Keine Anzeige gewählt"));
  EXPECT_EQ(DisplayValueLabel(16, true, s), QStringLiteral("LCpeak (Aktuell)"));
}

// The percentage field shows the share of the limit's dose the period has taken so far, and its
// caption says so: a level 17.7 dB over a 99-dB limit for 9 % of a fixed period has taken 533 %
// of the dose, which the caption calls the dose beside the 9 % of time elapsed (it read
// "Current: 9%" before, as if that were the field's value).
TEST(DisplayValues, PercentageFieldAndItsCaptionAgree) {
  TDisplaySnapshot s = LiveSnapshot();
  s.percentRef = PercentReference(99.0);
  s.leqShare = 0.09;
  // The period's Leq counts the time not yet elapsed as silence: 17.7 dB over the limit for 9 %
  // of the period is 10 log10(5.33) dB over it.
  s.leq = 99.0 + 10 * std::log10(59.22 * 0.09);
  EXPECT_EQ(CreateMainInfo(3, true, s).mainText, QStringLiteral("533%"));
  const QString leqEn = LeqDurationText(1, 1800, false, kLangEnglish);
  EXPECT_EQ(DisplayValueLabel(3, true, s), QStringLiteral("Dose ") + leqEn + QStringLiteral(", elapsed: 9%"));
  EXPECT_EQ(DisplayValueLabel(3, false, s), QStringLiteral("Dose ") + leqEn);
  // The Leq field keeps its caption.
  EXPECT_EQ(DisplayValueLabel(2, true, s),
            LeqDurationText(1, 1800, true, kLangEnglish) + QStringLiteral(", Current: 9%"));
  s.lang = kLangGerman;
  EXPECT_EQ(DisplayValueLabel(3, true, s), QStringLiteral("Dosis ") + LeqDurationText(1, 1800, false, kLangGerman) +
                                               QStringLiteral(", verstrichen: 9%"));
  // At the limit for the whole period: the whole dose.
  s.leq = 99.0;
  s.leqShare = 1.0;
  EXPECT_EQ(CreateMainInfo(3, true, s).mainText, QStringLiteral("100%"));
}

// While the correction wizard measures, the peak path runs C-weighted over 125 ms: the caption of
// the current peak names that level in both languages.
TEST(DisplayValues, CaptionOfTheWizardsLevel) {
  TDisplaySnapshot s = LiveSnapshot();
  s.preset.messungen[2].Filter = 2;
  s.preset.messungen[2].Dauer = 6000;
  EXPECT_EQ(DisplayValueLabel(16, true, s), QStringLiteral("LCfast (Current)"));
  s.lang = kLangGerman;
  EXPECT_EQ(DisplayValueLabel(16, true, s), QStringLiteral("LCfast (Aktuell)"));
}

TEST(DisplayValues, TimeTexts) {
  struct Case {
    long long seconds;
    const char* text;
  } cases[] = {{0, "00:00:00"}, {3725, "01:02:05"}, {360000, "100:00:00"}, {-5, "00:00:00"}};
  for (const Case& c : cases) EXPECT_EQ(SecondsToTimeText(c.seconds), QString::fromUtf8(c.text));

  const TDateTime start = EncodeDateTime(2026, 6, 1, 20, 0, 0, 0);
  const TDateTime later = start + 3725 * kOneSecond;
  EXPECT_EQ(GetElapsedTimeText(true, start, later), QStringLiteral("01:02:05"));
  EXPECT_EQ(GetElapsedTimeText(false, start, later), QStringLiteral("00:00:00"));
  // A clock stepped back before the start shows 0, not a negative time.
  EXPECT_EQ(GetElapsedTimeText(true, start, start - 90 * kOneSecond), QStringLiteral("00:00:00"));
  EXPECT_EQ(GetRemainingTimeText(true, 60, start, later), QStringLiteral("00:00:00"));
  EXPECT_EQ(GetRemainingTimeText(true, 120, start, later), QStringLiteral("00:57:55"));
  EXPECT_EQ(GetRemainingTimeText(false, 120, start, later), QStringLiteral("02:00:00"));
  EXPECT_EQ(GetRemainingTimeText(true, 0, start, later), QStringLiteral("---"));
}

TEST(ValueFields, BlinkingAboveTheLimitAndChangeDetection) {
  TDisplaySnapshot s = LiveSnapshot();
  s.blinkMode = 0x10;
  s.leq = 100;
  const TMainInfo mi = CreateMainInfo(2, true, s);
  ASSERT_EQ(mi.brushId, 5);
  TBlinkPhase phase;  // each paint of the upper box advances it first
  TFieldCache cache;
  std::vector<int> classes;
  int changes = 0;
  for (int paint = 0; paint < 12; ++paint) {
    const int cls = ResolveBlink(mi.brushId, phase.Advance());
    classes.push_back(cls);
    changes += cache.Update(mi.mainText, QStringLiteral("L"), cls);
  }
  EXPECT_EQ(classes, (std::vector<int>{3, 3, 0, 0, 0, 3, 3, 3, 0, 0, 0, 3}));
  EXPECT_EQ(changes, 4 + 1);  // the first paint and every switch of the colour
  cache.Invalidate();
  EXPECT_TRUE(cache.Update(mi.mainText, QStringLiteral("L"), 3));
  // Hiding the values and showing them again draws the field each time, its texts unchanged.
  EXPECT_TRUE(cache.Update(mi.mainText, QStringLiteral("L"), 3, true));
  EXPECT_FALSE(cache.Update(mi.mainText, QStringLiteral("L"), 3, true));
  EXPECT_TRUE(cache.Update(mi.mainText, QStringLiteral("L"), 3, false));
}

TEST(ValueFields, ShownIdsProgressBarAndColourHint) {
  TDisplaySlots fieldSlots;
  EXPECT_EQ(ShownFieldIds(fieldSlots, false), (std::array<int, 4>{2, 1, 3, 4}));
  EXPECT_EQ(ShownFieldIds(fieldSlots, true), (std::array<int, 4>{14, 20, 102, 103}));
  EXPECT_TRUE(HasLeqBar(3, false, true, true));
  EXPECT_FALSE(HasLeqBar(3, true, true, true));
  EXPECT_FALSE(HasLeqBar(3, false, false, true));
  EXPECT_FALSE(HasLeqBar(3, false, true, false));
  EXPECT_FALSE(HasLeqBar(1, false, true, true));
  EXPECT_EQ(LeqColourHintId(2, 2, true, 1.0), 4);
  EXPECT_EQ(LeqColourHintId(8, 3, false, 0.5), 5);
  EXPECT_EQ(LeqColourHintId(3, 0, false, 0.5), 3);
  EXPECT_EQ(LeqColourHintId(3, 0, false, 1.0), -1);
  EXPECT_EQ(LeqColourHintId(2, 1, true, 0.5), -1);
  EXPECT_EQ(LeqColourHintId(4, 2, true, 0.5), -1);
}
