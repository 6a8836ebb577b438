// The calibration wizard's logic driven in-process with a fake level source: the evaluation's
// numbers, the counts of the measuring phase, the stability band, the level check's thresholds,
// the entries, the flow, the remote-control codes and the status values.
#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>

#include "calibration/uCalLog.h"
#include "calibration/uKalibrierung.h"
#include "common/uMainStrings.h"
#include "settings/uVXPreset.h"

using namespace vx;

namespace {

// Later than the 46000.5 that Setup passes as the old calibration time, so a test can tell a fresh
// result from a kept one.
constexpr TDateTime kNow = 46300.25;

// A steady sine by default: the squared peak is 0.002 and the mean square 0.001, which makes a
// crest of 3.01 dB and an RMS level of -30 dBFS. Tests change the fields between ticks to disturb
// the input.
struct FakeSource : IKalLevelSource {
  double peak = std::sqrt(0.002), peakV = std::sqrt(0.002);
  double rms = std::sqrt(0.001), rmsV = std::sqrt(0.001);
  // Energies, not amplitudes: 0.001 here belongs to the same -30 dB as the square root of 0.001 in
  // rms.
  double leq = 0.001, leqV = 0.001;
  bool hasVol = false;
  std::int32_t vol = -30;
  double GetCPeak() override { return peak; }
  double GetCPeakV() override { return peakV; }
  // The second channel reads the fields ending in V. They start with the same values, so both
  // microphones give the same result unless a test changes one.
  double GetRMSSlow(bool second) override { return second ? rmsV : rms; }
  double GetLEQCal(bool second) override { return second ? leqV : leq; }
  bool HasInVol() override { return hasVol; }
  std::int32_t GetInVol() override { return vol; }
};

// Both counts return the same number. Tests that need the remote control set it above zero before
// Setup.
struct FakeIp : IKalIpInfo {
  int active = 0;
  int GetNumActive() override { return active; }
  int GetNumIps() override { return active; }
};

// Drives the wizard without a window or real timers: tests press its buttons and call its ticks by
// hand. The logic keeps the addresses of src and ip, and its callbacks capture this, so a Rig must
// not be copied or moved.
struct Rig {
  FakeSource src;
  FakeIp ip;
  TKalibrierungLogic k;
  std::vector<int> statuses;
  std::vector<std::intptr_t> remote;
  // Stays 0 while the wizard is open; Apply closes with 1 and cancelling with 2.
  int closedWith = 0;
  explicit Rig(double highest = 120.0) {
    k.SetLevelSource(&src);
    k.SetIpInfo(&ip);
    k.SetHighestLimit(highest);
    k.SetClock([] { return kNow; });
    // Codes 264 and 265 are recorded in the order they arrive, and other codes are dropped.
    k.SetPostToMain([this](int code, std::intptr_t arg) {
      if (code == 264) statuses.push_back(static_cast<int>(arg));
      if (code == 265) remote.push_back(arg);
    });
    k.SetOnClose([this](int r) { closedWith = r; });
  }
  // One microphone, calibrator, no method choice.
  void Setup(int pos = 1, int newCalMode = 0, double ref = 94.0, double last = 123.0) {
    // 123.0 at 46000.5 is the measurement microphone's old result and 110.0 the reference
    // microphone's. Tests look for these numbers again to see that a run left a value alone.
    k.SetMode(newCalMode, ref, 46000.5, 0, last, pos, false, 0, 110.0, 0);
  }
  // From the description page to the measuring page.
  void ToMeasuringPage() {
    while (k.cIndex != 9 && k.cIndex != 20 && k.V().rechtsVisible && k.modeBRechts == kKalBtnNext) k.PressRight();
  }
  // Seven ticks are just enough for steady plausible input to bring up Next; one implausible tick
  // at the start makes it eight.
  void LevelCheck(int ticks = 7) {
    k.PressRight();  // Start
    for (int i = 0; i < ticks; ++i) k.LevelTick();
  }
  void Measure() {
    // In a helper an ASSERT returns from the helper only. The calling test goes on, but the
    // failure is recorded.
    ASSERT_TRUE(k.V().rechtsVisible);
    ASSERT_EQ(k.modeBRechts, kKalBtnNext);
    k.PressRight();
    while (k.TimerOn(TKalTimer::Mess)) k.MessTick();
  }
  void FullRun() {
    ToMeasuringPage();
    LevelCheck();
    Measure();
  }
};

// Remembers the language in use and puts it back, so a test that switches to German does not
// change the texts of later tests. The number format goes back to the C locale, not to an earlier
// one.
struct LangGuard {
  int lang = GetUiLanguage();
  ~LangGuard() {
    SetUiLanguage(lang);
    QLocale::setDefault(QLocale::c());
  }
};

TEST(Kalibrierung, ThePartsCaseGivesTheCalibrationValueMaximumLevelAndCrest) {
  LangGuard g;
  SetUiLanguage(kLangEnglish);
  Rig r;
  r.Setup();
  r.ToMeasuringPage();
  r.LevelCheck();
  // During the level check the RMS level is the slow RMS's: the crest reads 3.0.
  EXPECT_TRUE(r.k.CrestText().startsWith(QStringLiteral("3.0 "))) << r.k.CrestText().toStdString();
  r.Measure();
  // The result is the nominal level minus the measured one: 94 + 29.897 = 123.897. The maximum
  // level comes from the peak in the same way: 94 + 26.990 = 120.990.
  EXPECT_NEAR(r.k.messValM, -29.897, 0.0005);
  EXPECT_NEAR(r.k.calResM, 123.897, 0.0005);
  EXPECT_NEAR(r.k.maxDBCM, 120.990, 0.0005);
  // The whole number is cut off, not rounded: 120.990 gives 120.
  EXPECT_EQ(r.k.maxDb, 120);
  // Smaller than the 3.0 of the level check, because the measuring phase takes the level from the
  // summed energies instead of the slow RMS.
  EXPECT_NEAR(r.k.crestVal, 2.908, 0.0005);
  EXPECT_EQ(r.k.V().page, TKalPage::Ende);
  EXPECT_EQ(r.k.cIndex, 15);
  EXPECT_TRUE(r.k.V().resultLines.join('|').contains(QStringLiteral("yields: 2.9 dB.")))
      << r.k.V().resultLines.join('|').toStdString();
  // Apply takes the result and closes with 1.
  EXPECT_EQ(r.k.modeBRechts, kKalBtnApply);
  r.k.PressRight();
  EXPECT_EQ(r.closedWith, 1);
  EXPECT_NEAR(r.k.GetCalM(), 123.897, 0.0005);
  EXPECT_EQ(r.k.GetCTM(), kNow);
}

// Calibration runs longer than verification: 91 peaks and 40 energies against 66 and 15, which is
// 25 fewer of each. The phase must end by itself with the remaining time at zero.
TEST(Kalibrierung, MeasuringPhaseCountsAndRemainingTime) {
  const struct {
    int pos;
    int peaks, energies, startSeconds;
  } cases[] = {{1, 91, 40, 25}, {3, 66, 15, 19}, {4, 66, 15, 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pos);
    Rig r;
    // 124.0 is what the chain reads now, 94 + 30, so the verification rows pass their level check.
    r.Setup(c.pos, 0, 94.0, 124.0);
    r.ToMeasuringPage();
    r.LevelCheck();
    r.k.PressRight();
    EXPECT_EQ(r.k.GetProz(), c.startSeconds);
    r.k.MessTick();
    EXPECT_EQ(r.k.GetProz(), c.startSeconds);  // always up to the next whole second
    while (r.k.TimerOn(TKalTimer::Mess)) r.k.MessTick();
    EXPECT_EQ(r.k.iCCounter, c.peaks);
    EXPECT_EQ(r.k.iACounter, c.energies);
    EXPECT_EQ(r.k.GetProz(), 0);
    EXPECT_EQ(r.k.cIndex, 15);
  }
}

TEST(Kalibrierung, StabilityBandAndVolumeGuard) {
  LangGuard g;
  SetUiLanguage(kLangEnglish);
  const double a = std::sqrt(0.001);
  // The band is 1.5 dB either way. 1.5 dB is a factor of 10^(1.5/20) = 1.18850223, so 1.1885022
  // lies just inside and 1.1886, about 1.5007 dB, just outside.
  const struct {
    double factor;
    bool stable;
  } cases[] = {{1.1885022, true}, {1 / 1.1885022, true}, {1.1886, false}, {1 / 1.1886, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    Rig r;
    r.ip.active = 1;
    r.Setup();
    r.ToMeasuringPage();
    // Without the tick box the later status codes would not be posted, and the check of the last
    // status below would fail.
    r.k.ClickUseIp();
    r.LevelCheck();
    r.k.PressRight();
    // The level changes only after nine steady ticks, so it is compared with a level from earlier
    // in the same phase.
    for (int i = 0; i < 9; ++i) r.k.MessTick();
    r.src.rms = a * c.factor;
    while (r.k.TimerOn(TKalTimer::Mess)) r.k.MessTick();
    if (c.stable) {
      EXPECT_EQ(r.k.cIndex, 15);
      continue;
    }
    EXPECT_EQ(r.k.V().page, TKalPage::Warnung);
    EXPECT_EQ(r.k.WarningHeader(), GetUiText(940));
    EXPECT_EQ(r.statuses.back(), 4);
    EXPECT_TRUE(r.k.V().stepRed);
    // Repeat is offered once the warning's delay ends, and leads back to the measuring step.
    EXPECT_FALSE(r.k.V().rechtsVisible);
    // Stands for the delay timer running out, as no real timer exists here.
    r.k.ShowNextFired();
    EXPECT_TRUE(r.k.V().rechtsVisible);
    EXPECT_EQ(r.k.modeBRechts, kKalBtnRepeat);
    r.k.PressRight();
    EXPECT_EQ(r.k.cIndex, 9);
    // Repeat goes back to Start, not straight into the measuring phase, so the level check has to
    // be passed again.
    EXPECT_EQ(r.k.modeBRechts, kKalBtnStart);
    EXPECT_FALSE(r.k.V().stepRed);
  }
  // A changed input volume ends the phase at any tick, Repeat after the delay.
  Rig r;
  // Tells the logic that the input has a volume. The guard then compares it with the -30 the phase
  // began with.
  r.src.hasVol = true;
  r.Setup();
  r.ToMeasuringPage();
  r.LevelCheck();
  r.k.PressRight();
  r.k.MessTick();
  r.k.MessTick();
  r.src.vol = -25;
  r.k.MessTick();
  EXPECT_EQ(r.k.WarningHeader(), GetUiText(855));
  EXPECT_FALSE(r.k.TimerOn(TKalTimer::Mess));
  EXPECT_FALSE(r.k.V().rechtsVisible);
  EXPECT_TRUE(r.k.TimerOn(TKalTimer::ShowNext));
  r.k.ShowNextFired();
  EXPECT_TRUE(r.k.V().rechtsVisible);
  EXPECT_FALSE(r.k.V().mitteVisible);
  EXPECT_EQ(r.k.modeBRechts, kKalBtnRepeat);
}

// Peak and slow RMS for a signal whose maximum level is m at 94 dB nominal, crest 3 dB.
void SetMaxLevel(FakeSource& s, double m) {
  // Solves m = 94 - 10 log10(p2) for the squared peak. For m = 114 this gives 0.01, so the peak is
  // 0.1; half of it as mean square keeps the crest at 3 dB.
  const double p2 = std::pow(10.0, (94.0 - m) / 10.0);
  s.peak = std::sqrt(p2);
  s.rms = std::sqrt(p2 / 2.0);
}

TEST(Kalibrierung, LevelCheckThresholds) {
  const double sine = std::sqrt(0.002);
  const struct {
    const char* name;
    int pos;
    // Each bad row breaks one condition. 0.0009 is -60.9 dBFS with a normal crest; 1e-6 against
    // the sine's peak makes a crest of about 93 dB; a mean square of 0.0002 makes 10 dB, too far
    // off for a verification.
    double peak, rms;  // steady input
    bool firstBad;     // the first tick's peak is 0
    // An implausible first tick costs one tick, 8 instead of 7.
    int ticksToNext;   // -1: never within 20 ticks
    int lastStatus;
  } cases[] = {
      {"plausible calibration", 1, sine, std::sqrt(0.001), false, 7, 8},
      {"peak below -60 dBFS", 1, 0.0009, 0.0009 / std::sqrt(2.0), false, -1, 9},
      {"crest above 50 dB", 1, sine, 1e-6, false, -1, 9},
      {"calibration after an implausible tick", 1, sine, std::sqrt(0.001), true, 8, 8},
      {"verification", 3, sine, std::sqrt(0.001), false, 7, 8},
      {"verification after implausible ticks", 3, sine, std::sqrt(0.001), true, 8, 8},
      {"verification crest off", 3, sine, std::sqrt(0.0002), false, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.ip.active = 1;
    r.Setup(c.pos, 0, 94.0, 124.0);
    r.ToMeasuringPage();
    r.k.ClickUseIp();
    r.src.peak = c.firstBad ? 0.0 : c.peak;
    r.src.rms = c.rms;
    r.k.PressRight();
    int next = -1;
    // Stops at the first tick that offers Next, and gives up after 20 so that the rows that never
    // get there end too.
    for (int t = 1; t <= 20 && next < 0; ++t) {
      r.k.LevelTick();
      // Restores the real peak after the first tick, so only that tick is bad in the rows with
      // firstBad.
      r.src.peak = c.peak;
      if (r.k.V().rechtsVisible && r.k.modeBRechts == kKalBtnNext) next = t;
    }
    EXPECT_EQ(next, c.ticksToNext);
    EXPECT_EQ(r.statuses.back(), c.lastStatus);
  }
  // The lamp by the maximum level against the highest limit (135 in the built-in definition).
  EXPECT_EQ(KalHighestLimit(DinPreset()), 135.0);
  // With the limit at 135, 133.0 is still red, 136.99 is yellow although it is above the limit,
  // and 145.0, ten above it, is green.
  const struct {
    double m;
    int lamp, colour;
  } lamps[] = {{114.5, 0, kKalLampRed},     {120.99, 1, kKalLampRed},  {133.0, 2, kKalLampRed},
               {136.99, 3, kKalLampYellow}, {145.0, 4, kKalLampGreen}, {150.5, 5, kKalLampGreen}};
  for (const auto& l : lamps) {
    SCOPED_TRACE(l.m);
    Rig r(135.0);
    r.Setup();
    r.ToMeasuringPage();
    SetMaxLevel(r.src, l.m);
    r.LevelCheck(3);
    // Exactly one lamp is lit; the others must be white.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.k.V().lamps[i], i == l.lamp ? l.colour : kKalLampWhite) << i;
    EXPECT_EQ(r.k.V().kalOn, QString::number(static_cast<int>(l.m)) + QStringLiteral("dB"));
  }
}

TEST(Kalibrierung, MaximumLevelAgainstTheHighestLimitIsTruncated) {
  LangGuard g;
  SetUiLanguage(kLangEnglish);
  // 73.91 dB nominal with the sine gives a maximum level of 100.90 dB.
  const struct {
    double highest;
    bool warns;
  } cases[] = {{100.0, false}, {101.0, true}};
  // 73.91 + 26.99 = 100.90 is cut to 100. That meets a limit of 100 but falls short of 101, which
  // rounding up to 101 would have let pass.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.highest);
    Rig r(c.highest);
    r.Setup(1, 0, 73.91);
    r.FullRun();
    EXPECT_NEAR(r.k.maxDBCM, 100.90, 0.02);
    EXPECT_EQ(r.k.V().page, c.warns ? TKalPage::Warnung : TKalPage::Ende);
    if (c.warns) {
      EXPECT_EQ(r.k.WarningHeader(), GetUiText(559));
      // The warning does not spoil the result, which is why Apply is offered, unlike after a
      // failed measurement.
      EXPECT_TRUE(r.k.WarningOk());
      EXPECT_TRUE(r.k.GetInfoText().contains(QStringLiteral("level of 100 dB")));
      EXPECT_TRUE(r.k.GetInfoText().contains(QStringLiteral("limit of 101 dB.")));
      // The result's buttons are there at once: the result can still be applied.
      EXPECT_TRUE(r.k.V().rechtsVisible);
      EXPECT_EQ(r.k.modeBRechts, kKalBtnApply);
      EXPECT_EQ(r.k.modeBMitte, kKalBtnRepeat);
    }
  }
}

TEST(Kalibrierung, NominalLevelEntries) {
  LangGuard g;
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"30.0", true}, {"170.0", true}, {"29.9", false}, {"170.1", false},
               {"94", true},   {"abc", false},  {"", false}};
  Rig r;
  r.Setup();
  r.k.PressRight();  // description -> nominal level
  ASSERT_EQ(r.k.cIndex, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    r.k.EditCalibrator(QString::fromLatin1(c.text));
    EXPECT_EQ(r.k.V().editCalibratorValid, c.valid);
    EXPECT_EQ(r.k.V().rechtsVisible, c.valid);
    if (!c.valid && QString::fromLatin1(c.text).toDouble() == 0) {
      EXPECT_EQ(r.k.refVal, -100.0);
    }
  }
  r.k.EditCalibrator(QStringLiteral("170.1"));
  r.k.KeyEnter();  // Next is hidden: nothing happens
  EXPECT_EQ(r.k.cIndex, 3);
  r.k.EditCalibrator(QStringLiteral("170.0"));
  r.k.KeyEnter();
  EXPECT_EQ(r.k.cIndex, 9);

  // With a comma as the decimal separator the popup item writes 94,0 and is read back.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Locale and language must be set before the next Rig is set up, because Setup already writes
  // the nominal level as text.
  SetUiLanguage(kLangGerman);
  Rig d;
  d.Setup(1, 0, 100.0);
  EXPECT_EQ(d.k.V().editCalibrator, QStringLiteral("100,0"));
  EXPECT_TRUE(d.k.V().decimalHint.endsWith(QStringLiteral("ein Komma.")));
  d.k.PressRight();
  // The last used value is not offered while the field still holds it. After 94,0 is chosen, the
  // old 100,0 becomes an entry of its own.
  EXPECT_FALSE(d.k.LastUsedShown());
  d.k.ChoosePopup(0);
  EXPECT_EQ(d.k.V().editCalibrator, QStringLiteral("94,0"));
  EXPECT_EQ(d.k.refVal, 94.0);
  EXPECT_TRUE(d.k.LastUsedShown());
  EXPECT_EQ(d.k.PopupItems().value(2), GetUiText(930) + QStringLiteral(": 100,0 dB"));
  d.k.ChoosePopup(2);
  EXPECT_EQ(d.k.refVal, 100.0);
}

TEST(Kalibrierung, FlowOpeningPagesCaptionsAndSteps) {
  LangGuard g;
  SetUiLanguage(kLangEnglish);
  const struct {
    int pos, newCalMode;
    TKalPage page;
    int cIndex, caption;
    // The steps shown at the side. A run with the choice of microphones adds step 0 and the second
    // microphone's steps from 10 on; verifications leave out 0, 1 and 2.
    std::vector<int> steps;
  } cases[] = {
      {1, 0, TKalPage::Beschreibung, 2, 516, {1, 2, 3, 6, 7, 8}},
      {1, 1, TKalPage::Art, 1, 516, {0, 1, 2, 3, 6, 7, 8, 10, 11, 12, 13}},
      {3, 0, TKalPage::VGL, 20, 1080, {3, 6, 7, 8}},
      {4, 0, TKalPage::VGL, 20, 66, {3, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pos * 10 + c.newCalMode);
    Rig r;
    r.Setup(c.pos, c.newCalMode);
    EXPECT_EQ(r.k.V().page, c.page);
    EXPECT_EQ(r.k.cIndex, c.cIndex);
    EXPECT_EQ(r.k.V().caption, GetUiText(c.caption));
    std::vector<int> steps;
    for (const TKalStep& s : r.k.Steps()) steps.push_back(s.index);
    EXPECT_EQ(steps, c.steps);
    if (c.newCalMode == 1) {
      EXPECT_EQ(r.k.DualMode, 2);
      EXPECT_EQ(r.k.CurrentMic, 1);
    }
  }
  // Only the reference microphone: OnlyRef, and the measurement microphone's values stay.
  Rig only;
  only.Setup(1, 1);
  only.k.ChooseMic(1, 2);
  EXPECT_TRUE(only.k.OnlyRef());
  only.k.PressRight();  // -> description
  only.ToMeasuringPage();
  EXPECT_EQ(only.k.V().caption, GetUiText(517));
  only.LevelCheck();
  only.Measure();
  only.k.PressRight();  // Apply
  EXPECT_EQ(only.closedWith, 1);
  // The measurement microphone keeps value and time from Setup, while the reference microphone
  // gets the new result and the clock's time.
  EXPECT_EQ(only.k.GetCalM(), 123.0);
  EXPECT_EQ(only.k.GetCTM(), 46000.5);
  EXPECT_NEAR(only.k.GetCalR(), 123.897, 0.0005);
  EXPECT_EQ(only.k.GetCTR(), kNow);
}

// Pressing Next after the first microphone stores its result at once. Cancelling during the second
// one closes with 2, but GetMCG still reports the change and the reference keeps its 110.0.
TEST(Kalibrierung, TwoMicrophonesCancelAfterTheFirstKeepsItsResult) {
  Rig r;
  r.Setup(1, 1);
  r.k.PressRight();  // mode page -> description
  r.FullRun();
  EXPECT_EQ(r.k.modeBRechts, kKalBtnNext);  // the measurement microphone of a two-microphone run
  r.k.PressRight();
  EXPECT_EQ(r.k.CurrentMic, 2);
  EXPECT_EQ(r.k.cIndex, 9);
  EXPECT_TRUE(r.k.GetMCG());
  EXPECT_EQ(r.k.rectIndex, 10);
  r.k.TalkToMe(262, 0);
  EXPECT_EQ(r.closedWith, 2);
  EXPECT_TRUE(r.k.GetMCG());
  EXPECT_NEAR(r.k.GetCalM(), 123.897, 0.0005);
  EXPECT_EQ(r.k.GetCTM(), kNow);
  EXPECT_EQ(r.k.GetCalR(), 110.0);
}

TEST(Kalibrierung, RemoteCodesActOnTheButtonModes) {
  LangGuard g;
  SetUiLanguage(kLangEnglish);
  // A verification ends with Apply, never Next; 267 and 263 act during the warning's delay.
  Rig r;
  // The value in force equals what this input yields, so the verification ends with a difference
  // of 0.0 dB.
  r.Setup(3, 0, 94.0, 123.897);
  r.k.TalkToMe(263, 0);  // middle hidden: nothing
  EXPECT_EQ(r.k.cIndex, 20);
  r.k.TalkToMe(261, 0);  // Start
  EXPECT_EQ(r.k.cIndex, 21);
  for (int i = 0; i < 7; ++i) r.k.LevelTick();
  EXPECT_EQ(r.k.GetMaxDb(), 100);  // the level status while the check runs
  r.k.TalkToMe(267, 0);            // Next: the measuring phase
  EXPECT_TRUE(r.k.TimerOn(TKalTimer::Mess));
  while (r.k.TimerOn(TKalTimer::Mess)) r.k.MessTick();
  EXPECT_EQ(r.k.WarningHeader(), GetUiText(556));
  // The difference follows its text after one blank.
  EXPECT_TRUE(r.k.WarningDisplayText().startsWith(QStringLiteral("The verification yields a difference of 0.0 dB")))
      << r.k.WarningDisplayText().toStdString();
  EXPECT_EQ(r.k.modeBRechts, kKalBtnApply);
  EXPECT_EQ(r.k.GetMicId(), 257);
  // The same getter now gives the verification's difference; during the level check it gave the
  // status 100.
  EXPECT_NEAR(r.k.GetMaxDb(), 0.0, 0.001);
  r.k.TalkToMe(263, 0);  // Repeat during the delay
  // Repeat leads to the measuring step, not back to page 20 where the verification opened.
  EXPECT_EQ(r.k.cIndex, 9);
  EXPECT_EQ(r.k.modeBRechts, kKalBtnStart);

  // 266 applies only while Apply is shown.
  Rig a;
  a.src.hasVol = true;
  a.Setup();
  a.ToMeasuringPage();
  a.LevelCheck();
  a.k.PressRight();
  a.src.vol = 0;
  a.k.MessTick();  // volume changed: Repeat, hidden for 3 s
  // The right button is in Repeat mode, so the code for Apply must not close the wizard with a
  // broken measurement.
  a.k.TalkToMe(266, 0);
  EXPECT_EQ(a.closedWith, 0);
  a.k.TalkToMe(263, 0);  // middle in mode 0
  EXPECT_EQ(a.k.V().page, TKalPage::Warnung);
  // Works although the button is still hidden: the remote code goes by the button's mode, not by
  // its visibility.
  a.k.TalkToMe(267, 0);  // Repeat
  EXPECT_EQ(a.k.cIndex, 9);
}

TEST(Kalibrierung, StatusSequenceOfACleanCalibrationUnderRemoteControl) {
  Rig r;
  r.ip.active = 2;
  r.Setup();
  r.ToMeasuringPage();
  EXPECT_TRUE(r.k.V().remoteVisible);
  r.k.ClickUseIp();
  EXPECT_EQ(r.remote, std::vector<std::intptr_t>{1});
  EXPECT_TRUE(r.k.IpEnabled());
  r.FullRun();
  // In the order of the run: idle, level check running, Next available, measuring, result.
  // Repeated ticks in one state add no further entry.
  EXPECT_EQ(r.statuses, (std::vector<int>{0, 1, 8, 2, 3}));
  // Without the tick box only the idle value is told.
  Rig q;
  q.ip.active = 1;
  q.Setup();
  q.FullRun();
  EXPECT_EQ(q.statuses, std::vector<int>{0});
}

TEST(Kalibrierung, NoSummedValuesIsAFailedMeasurementNotAResult) {
  const struct {
    const char* name;
    double peak, leq;
  } cases[] = {{"no energies", std::sqrt(0.002), 0.0}, {"no peaks", 0.0, 0.001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.ip.active = 1;
    r.Setup(1, 0, 94.0, 111.0);
    r.ToMeasuringPage();
    r.k.ClickUseIp();
    r.LevelCheck();
    // The input fails only after the level check has passed; otherwise Next would not appear and
    // the measuring phase could not start.
    r.src.peak = c.peak;
    r.src.leq = c.leq;
    r.Measure();
    EXPECT_EQ(r.k.V().page, TKalPage::Warnung);
    EXPECT_EQ(r.k.WarningHeader(), KalNoValuesHeader());
    EXPECT_FALSE(r.k.WarningOk());
    EXPECT_EQ(r.statuses.back(), 4);
    // The old value stays in place, so a failed run cannot replace a calibration with a number
    // made from nothing.
    EXPECT_EQ(r.k.calResM, 111.0);
    EXPECT_NE(r.k.cIndex, 15);
    r.k.TalkToMe(266, 0);
    EXPECT_EQ(r.closedWith, 0);
    r.k.ShowNextFired();
    EXPECT_EQ(r.k.modeBRechts, kKalBtnRepeat);
    EXPECT_FALSE(r.k.V().mitteVisible);
  }
}

TEST(Kalibrierung, VerificationLevelCheckComparesWithTheCalibrationInForce) {
  // Nominal 94 dB, slow RMS -30 dBFS: the chain reads 124 dB now.
  const struct {
    double lastResult;
    int levelStatus;
    bool next;
  } cases[] = {{123.897, 100, true}, {114.1, 100, true}, {114.0, 0, false}, {134.5, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastResult);
    Rig r;
    // A log whose newest calibration is far off changes nothing: the value in force counts.
    auto log = std::make_shared<TCalLog>();
    log->AddKal(60.0, QString(), QString(), QString(), kCalModeCalibration, 0, 46000.0);
    r.k.SetCalLog(log);
    r.Setup(4, 0, 94.0, c.lastResult);
    // A verification opens on the page that already has Start, so no pages need to be passed
    // first.
    r.LevelCheck(7);
    EXPECT_EQ(r.k.levelStatus, c.levelStatus);
    EXPECT_EQ(r.k.V().rechtsVisible && r.k.modeBRechts == kKalBtnNext, c.next);
    EXPECT_EQ(r.k.V().lamps[0] == kKalLampGreen, c.levelStatus == 100);
  }
}

TEST(Kalibrierung, DifferenceToTheNewestLogCalibrationIsNamed) {
  LangGuard g;
  SetUiLanguage(kLangEnglish);
  // The size of the difference counts, not its sign: 0.297 and -0.303 dB are named, 0.197 dB is
  // not.
  const struct {
    double logged;
    bool named;
  } cases[] = {{123.6, true}, {123.7, false}, {124.2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    Rig r;
    auto log = std::make_shared<TCalLog>();
    log->AddKal(c.logged, QString(), QString(), QString(), kCalModeCalibration, 0, 46000.0);
    r.k.SetCalLog(log);
    r.Setup();
    r.FullRun();
    EXPECT_NEAR(r.k.GetCalLogDif(), 123.897 - c.logged, 0.0005);
    EXPECT_EQ(r.k.useOffsetWarning, c.named);
    if (c.named) {
      EXPECT_TRUE(r.k.CalLogInfo().contains(CalFixed(123.897 - c.logged, 3, 5)));
      EXPECT_TRUE(r.k.CalLogInfo().contains(CalDateText(46000.0)));
    }
  }
}

}  // namespace
