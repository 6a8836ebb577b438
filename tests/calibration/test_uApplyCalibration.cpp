// Applying the stored calibration (repairs, level offsets, RMS display offset, message) and the
// calibration state that gates the start of a measurement.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

#include "calibration/uApplyCalibration.h"
#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "platform/uRegistry.h"
#include "platform/uRound.h"
#include "settings/uVXPreset.h"

using namespace vx;

namespace {

// Runs TCalibration against a header held in memory and a host that records what it is told.
// ApplyCalibration repairs the header first, then writes the level offsets from the repaired
// values and returns one validity bit each for calibration and correction data.
// CheckCalibrationState compares the current input with the remembered device, the age of the
// calibration and the correction times, and gives a StatusID with the actions it allows.
// CheckInputVolume may clear the calibration, which a later state check then sees. Two closing
// groups repeat parts with the built-in definition and with the program's own TDaten.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Header fields of a settings measurement with the accessor rules of the measurement data object.
struct FakeDaten {
  // The defaults are already valid: 100 lies within 40 to 200 and the deviations and factors are
  // zero. A test therefore changes just the value it is about.
  double kalVal = 100, offValVor = 0, offValNach = 0, CalValVMic = 0;
  TDateTime KALTIME = 0, offTimeVor = 0, offTimeNach = 0, CalTimeVMic = 0;
  std::map<int, double> korr{{1, 0}, {2, 0}, {4, 0}};
  // The keys 1, 2 and 4 are the weightings A, C and Z. Key 8 has a time but no factor, so
  // SetKorrVal ignores it while SetKorrTime accepts it. A time of 0 counts as present correction
  // data in the state check; the tests mark missing data with -1.
  std::map<int, TDateTime> korrTime{{1, 0}, {2, 0}, {4, 0}, {8, 0}};
  std::map<int, QString> korrText;
  std::int32_t KORRTYP = 0;
  // A fixed clock: ages are set relative to it and the same value is passed to the state check, so
  // results do not depend on the day the tests run.
  TDateTime now = EncodeDateTime(2026, 12, 12, 12, 0, 0, 0);
  bool throwOnKorrTime = false;

  double GetCalVal() { return kalVal; }
  void SetCalVal(double v) { kalVal = v; }
  TDateTime GetCalTime() { return KALTIME; }
  void SetCalTime(TDateTime t) { KALTIME = t; }
  // Counts whole days in either direction, so 359.9 days is still valid and 360 is not.
  bool IsValidCal() { return DaysBetween(KALTIME, now) < 360; }
  double GetOffValVor() { return offValVor; }
  void SetOffValVor(double v) { offValVor = v; }
  void SetOffTimeVor(TDateTime t) { offTimeVor = t; }
  double GetOffValNach() { return offValNach; }
  void SetOffValNach(double v) { offValNach = v; }
  void SetOffTimeNach(TDateTime t) { offTimeNach = t; }
  // An unknown id and a factor that is not finite both read as -333. That lies outside the
  // permitted -100 to 100, so a NaN is caught by the ordinary range check.
  double GetKorr(int id) {
    auto it = korr.find(id);
    return it == korr.end() || !std::isfinite(it->second) ? -333.0 : it->second;
  }
  // The count check matters because operator[] of a map would otherwise create an entry for an
  // unknown id.
  void SetKorrVal(int id, double v) {
    if (korr.count(id)) korr[id] = v;
  }
  TDateTime GetKorrTime(int id) {
    if (throwOnKorrTime) throw std::runtime_error("broken header");
    auto it = korrTime.find(id);
    return it == korrTime.end() ? 0 : it->second;
  }
  void SetKorrTime(int id, TDateTime t) {
    if (korrTime.count(id)) korrTime[id] = t;
  }
  void SetKorrText(int id, const QString& s) { korrText[id] = s; }
  void SetKorrArt(std::int32_t a) { KORRTYP = a; }
  // Without a calibration time above zero the stored value is not used and 130 is returned. Tests
  // that want CalValVMic to count must set CalTimeVMic as well.
  double GetVMicCalVal() { return CalTimeVMic > 0 ? CalValVMic : 130.0; }
  TDateTime GetVMicCalDate() { return CalTimeVMic; }
  // Clearing sets the times to -1, whereas the repair in ApplyCalibration sets them to 0. The
  // tests tell the two apart by this.
  void ClearCal() {
    KALTIME = offTimeVor = offTimeNach = CalTimeVMic = -1.0;
    kalVal = offValVor = offValNach = CalValVMic = 0.0;
  }
};

// Keeps each call in a list, map or counter instead of acting on it, so a test can check both that
// something was reported and that nothing was. The lists grow over the whole test; loops that
// count per row clear them first.
struct FakeHost : ICalibrationHost {
  std::vector<std::pair<int, std::intptr_t>> posts;
  struct Msg {
    QString header, text, button;
  };
  std::vector<Msg> messages;
  std::map<int, QString> status;
  int resets = 0, locationClears = 0, locationVolumeForgotten = 0;
  std::vector<std::pair<int, std::intptr_t>> wizardPosts;
  std::vector<QString> events;
  void PostToMain(int code, std::intptr_t arg) override { posts.emplace_back(code, arg); }
  void ShowMyMessageText(const QString& h, const QString& t, const QString& b) override {
    messages.push_back({h, t, b});
  }
  void SetStatusInfo(int slot, const QString& text) override { status[slot] = text; }
  void ResetCalculation() override { ++resets; }
  void ClearCorrectionLocations() override { ++locationClears; }
  void CorrectionLocationsInVolInvalid() override { ++locationVolumeForgotten; }
  void PostToCorrectionWizard(int code, std::intptr_t arg) override { wizardPosts.emplace_back(code, arg); }
  // Both flags are checked here, so each test that causes an event also checks how it is to be
  // displayed.
  void SpecialEvent(const QString& text, bool showIcon, bool showNoRun) override {
    EXPECT_TRUE(showIcon);
    EXPECT_TRUE(showNoRun);
    events.push_back(text);
  }
};

// The order of the members is their order of construction: data holds on to daten, and cal is
// built from data, host and offsets, so it must stay last of these. The language is set to English
// because messages and hints are compared word for word.
class Calibration : public ::testing::Test {
 protected:
  void SetUp() override { SetUiLanguage(kLangEnglish); }
  FakeDaten daten;
  TCalibrationDataOf<FakeDaten> data{daten};
  FakeHost host;
  TLevelOffsets offsets;  // a table of the test's own, not the program's
  TCalibration cal{data, host, offsets};
  // Weightings of the three measurements: A, A and C.
  const std::array<int, 3> AAC{1, 1, 2};
};

}  // namespace

// Reading and writing treat a bad index differently: GetKorr answers -1, SetKorr throws. GetCRef
// returns the third slot but never a negative number, so -4 reads as 0.
TEST(LevelOffsets, OutOfRangeIndexGivesMinusOneAndPeakBelowZeroIsUncalibrated) {
  TLevelOffsets t;
  t.SetAll(101.5, 102.5, 103.5);
  EXPECT_EQ(t.GetKorr(0), 101.5);
  EXPECT_EQ(t.GetKorr(2), 103.5);
  EXPECT_EQ(t.GetKorr(-1), -1.0);
  EXPECT_EQ(t.GetKorr(3), -1.0);
  EXPECT_EQ(t.GetCRef(), 103.5);
  t.SetKorr(2, 0.0);  // as while the calibration wizard runs
  EXPECT_EQ(t.GetCRef(), 0.0);
  t.SetKorr(2, -4.0);
  EXPECT_EQ(t.GetCRef(), 0.0);
  EXPECT_THROW(t.SetKorr(3, 1.0), ERangeError);
}

// Both limits belong to the valid range: 40.0 and 200.0 stay, 39.99 and 200.01 are replaced. NaN
// and the infinities must fail too, although a NaN compares false with both limits.
TEST_F(Calibration, CalibrationValueOutside40To200BecomesOneHundredTwentyWithTimeZero) {
  const TDateTime calTime = EncodeDateTime(2026, 11, 1, 10, 0, 0, 0);
  struct {
    double val;
    bool valid;
  } cases[] = {
      {40.0, true},  {200.0, true}, {94.3, true},   {39.99, false}, {200.01, false},
      {kNaN, false}, {kInf, false}, {-kInf, false}, {0.0, false},
  };
  for (auto c : cases) {
    // Value and time are set again for each row, because the previous row may have been repaired
    // to 120 and time 0.
    daten.kalVal = c.val;
    daten.KALTIME = calTime;
    host.messages.clear();
    const int r = cal.ApplyCalibration(AAC);
    SCOPED_TRACE(c.val);
    EXPECT_EQ((r & kCalibrationValid) != 0, c.valid);
    // The correction bit stays set in each row: a bad calibration value does not spoil the
    // correction data.
    EXPECT_EQ(r & kCorrectionValid, kCorrectionValid);
    if (c.valid) {
      EXPECT_EQ(daten.kalVal, c.val);
      EXPECT_EQ(daten.KALTIME, calTime);
      EXPECT_TRUE(host.messages.empty());
    } else {
      EXPECT_EQ(daten.kalVal, 120.0);
      EXPECT_EQ(daten.KALTIME, 0.0);
      ASSERT_EQ(host.messages.size(), 1u);
      EXPECT_EQ(host.messages[0].header, QStringLiteral("Vexlo 2026"));
      EXPECT_EQ(host.messages[0].button, QStringLiteral("Got It"));
      EXPECT_EQ(host.messages[0].text, QStringLiteral("The current SPL Calibration is not valid.\r\n"
                                                      "Please calibrate your mic(s) now.\r\n\r\n"));
      EXPECT_EQ(offsets.GetKorr(0), 120.0) << "the offsets use the repaired value";
    }
  }
}

// Each offset is the factor of the measurement's weighting plus the calibration value: with 100
// and a C factor of -1.25 the result is 98.75. The weightings 0 and 3 have no factor of their own
// and take that of Z, 0.75, which gives 100.75.
TEST_F(Calibration, OffsetsAreTheCorrectionOfEachMeasurementsWeightingPlusTheCalibrationValue) {
  daten.kalVal = 100.0;
  daten.korr = {{1, 2.5}, {2, -1.25}, {4, 0.75}};
  struct {
    std::array<int, 3> filters;
    std::array<double, 3> expected;
  } cases[] = {
      {{1, 1, 1}, {102.5, 102.5, 102.5}},     // A
      {{2, 2, 2}, {98.75, 98.75, 98.75}},     // C
      {{4, 4, 4}, {100.75, 100.75, 100.75}},  // Z
      {{1, 1, 2}, {102.5, 102.5, 98.75}},     // the built-in definition: LAeq, LAeq short, LCpeak
      {{4, 2, 1}, {100.75, 98.75, 102.5}},
      {{0, 3, 4}, {100.75, 100.75, 100.75}},  // any other weighting is unweighted
  };
  for (auto c : cases) {
    const int r = cal.ApplyCalibration(c.filters);
    EXPECT_EQ(r, kCalibrationValid | kCorrectionValid);
    for (int i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(offsets.GetKorr(i), c.expected[static_cast<std::size_t>(i)])
          << "measurement " << i << " weighting " << c.filters[static_cast<std::size_t>(i)];
  }
  EXPECT_DOUBLE_EQ(offsets.GetCRef(), 100.75);  // the last case: peak unweighted
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(Calibration, EachApplicationRequestsAStateCheckRefreshesTheStatusAndResetsTheCalculation) {
  // The status text contains formatted numbers, so the locale is fixed to get a decimal point on
  // each machine.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  daten.korr = {{1, 1.24}, {2, -3.0}, {4, 0}};
  cal.ApplyCalibration(AAC);
  ASSERT_EQ(host.posts.size(), 1u);
  // Code 15 asks the main thread for the state check; ApplyCalibration posts it and does not wait
  // for the result.
  EXPECT_EQ(host.posts[0], std::make_pair(15, std::intptr_t{0}));
  EXPECT_EQ(host.resets, 1);
  // The LEQ text takes the factor of the first measurement (A, 1.24, shown as 1.2) and the peak
  // text that of the third (C, -3.0).
  EXPECT_EQ(host.status[1], QStringLiteral("Correction Data LEQ: 1.2dB, Correction Data Peak: -3.0dB"));
}

// Deviations of exactly 30 dB either way are kept, 30.01 is not. The deviations from before and
// after get the same value, so each row checks both repairs, and each must also reset its own
// time.
TEST_F(Calibration, VerificationDeviationsBeyondThirtyDecibelsAreReset) {
  const TDateTime t = EncodeDateTime(2026, 12, 1, 9, 0, 0, 0);
  struct {
    double val;
    bool kept;
  } cases[] = {
      {30.0, true}, {-30.0, true}, {2.5, true}, {30.01, false}, {-30.01, false}, {kNaN, false}, {kInf, false},
  };
  for (auto c : cases) {
    daten.offValVor = daten.offValNach = c.val;
    daten.offTimeVor = daten.offTimeNach = t;
    const int r = cal.ApplyCalibration(AAC);
    SCOPED_TRACE(c.val);
    EXPECT_EQ(r, kCalibrationValid | kCorrectionValid) << "the deviations do not decide validity";
    if (c.kept) {
      EXPECT_EQ(daten.offValVor, c.val);
      EXPECT_EQ(daten.offTimeVor, t);
      EXPECT_EQ(daten.offValNach, c.val);
      EXPECT_EQ(daten.offTimeNach, t);
    } else {
      EXPECT_EQ(daten.offValVor, 0.0);
      EXPECT_EQ(daten.offTimeVor, 0.0);
      EXPECT_EQ(daten.offValNach, 0.0);
      EXPECT_EQ(daten.offTimeNach, 0.0);
    }
  }
  EXPECT_TRUE(host.messages.empty());
}

// One bad factor discards all of them. The factors start at 1, 2 and 3, so a reset of the two good
// ones can be seen as well. The limits are inclusive: -100.0 for C is kept and gives an offset of
// 0.0.
TEST_F(Calibration, ACorrectionFactorBeyondOneHundredResetsAllCorrectionData) {
  const TDateTime t = EncodeDateTime(2026, 12, 1, 9, 0, 0, 0);
  struct {
    int id;
    double val;
    bool valid;
  } cases[] = {
      {1, 100.0, true},    {2, -100.0, true}, {4, 100.0, true}, {1, 100.01, false},
      {2, -100.01, false}, {4, kNaN, false},  {1, kInf, false},
  };
  for (auto c : cases) {
    daten.korr = {{1, 1.0}, {2, 2.0}, {4, 3.0}};
    daten.korr[c.id] = c.val;
    daten.korrTime = {{1, t}, {2, t}, {4, t}, {8, t}};
    daten.KORRTYP = 1;
    host.messages.clear();
    host.locationClears = 0;
    // All three measurements use the weighting under test, so slot 0 shows its offset whichever id
    // the row changes.
    const int r = cal.ApplyCalibration(std::array<int, 3>{c.id, c.id, c.id});
    SCOPED_TRACE(::testing::Message() << "id " << c.id << " value " << c.val);
    EXPECT_EQ((r & kCorrectionValid) != 0, c.valid);
    EXPECT_EQ(r & kCalibrationValid, kCalibrationValid);
    if (c.valid) {
      EXPECT_EQ(offsets.GetKorr(0), c.val + 100.0);
      EXPECT_TRUE(host.messages.empty());
      EXPECT_EQ(daten.KORRTYP, 1);
    } else {
      for (int id : {1, 2, 4}) {
        EXPECT_EQ(daten.korr[id], 0.0);
        EXPECT_EQ(daten.korrText[id], QStringLiteral("Relevant location of immission"));
      }
      // Time 8 is reset along with the three weightings although it has no factor.
      for (int id : {1, 2, 4, 8}) EXPECT_EQ(daten.korrTime[id], 0.0);
      EXPECT_EQ(daten.KORRTYP, -1);
      EXPECT_EQ(host.locationClears, 1);
      EXPECT_EQ(offsets.GetKorr(0), 100.0) << "offsets use the reset factors";
      ASSERT_EQ(host.messages.size(), 1u);
      EXPECT_EQ(host.messages[0].text,
                QStringLiteral("Invalid SPL Calibration Data.\r\nPlease set the Correction Data now"));
    }
  }
}

TEST_F(Calibration, BothInvalidGiveOneMessageWithBothTexts) {
  daten.kalVal = kNaN;
  daten.korr[2] = 500;
  // Zero means that neither validity bit is set. The texts are joined in a fixed order,
  // calibration first, and the blank line between them is the end of the first text.
  EXPECT_EQ(cal.ApplyCalibration(AAC), 0);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text,
            QStringLiteral("The current SPL Calibration is not valid.\r\n"
                           "Please calibrate your mic(s) now.\r\n\r\n"
                           "Invalid SPL Calibration Data.\r\nPlease set the Correction Data now"));
}

// The reference microphone's value is used when the search asks for it and two microphones are
// configured; the other three combinations keep the 101 of the measurement microphone.
TEST_F(Calibration, RmsDisplayOffsetFollowsTheMicrophoneOfTheLoudestPositionSearch) {
  daten.kalVal = 101.0;
  daten.CalValVMic = 97.0;
  // Without this time the accessor would return 130 instead of 97, and the last row would fail.
  daten.CalTimeVMic = EncodeDate(2026, 12, 1);
  struct {
    bool useRef;
    int mode;
    double expected;
  } cases[] = {
      {false, kChannelOneMic, 101.0},
      {false, kChannelTwoMics, 101.0},
      {true, kChannelOneMic, 101.0},
      {true, kChannelTwoMics, 97.0},
  };
  for (auto c : cases) {
    cal.useRefForLLF = c.useRef;
    cal.channelMode = c.mode;
    cal.ApplyCalibration(AAC);
    EXPECT_EQ(offsets.GetRmsOffset(), c.expected) << c.useRef << " " << c.mode;
  }
  // The difference is reference minus measurement microphone: 97 - 101 = -4.
  EXPECT_DOUBLE_EQ(cal.GetKalDiv(), -4.0);
}

// ---------------------------------------------------------------------------------------------

namespace {

// A wave input that matches the remembered calibration device.
struct StateCase : Calibration {
  // Extends the base set-up and must call it, or the texts would not be in English. The
  // calibration is ten days old and input and memory agree, so the state is 1 until a test changes
  // something.
  void SetUp() override {
    Calibration::SetUp();
    daten.KALTIME = daten.now - 10;
    cal.device.KalIOMode = kIoWave;
    cal.device.KalIOID = 2;
    cal.device.KalC1 = false;
    in.inputRunning = true;
    in.ioMode = kIoWave;
    in.waveDeviceId = 2;
    in.waveChannelFlag = false;
  }
  TCalActions Check() { return cal.CheckCalibrationState(in, defs, daten.now); }
  TCalInputState in;
  // Each pair is a weighting and its Status: A with 2, A with 1, C with 2. Z is used by none of
  // them, so its correction data may be missing.
  std::array<TCalMeasurement, 3> defs{{{1, 2}, {1, 1}, {2, 2}}};
};

}  // namespace

TEST_F(StateCase, MatchingInputWithCorrectionDataIsReadyToStart) {
  const TCalActions a = Check();
  EXPECT_EQ(cal.StatusID, 1);
  EXPECT_TRUE(cal.StatusHint.isEmpty());
  EXPECT_TRUE(a.messungStartenEnabled);
  EXPECT_TRUE(a.freeStartEnabled);
  EXPECT_TRUE(a.getKorrEnabled);
  EXPECT_TRUE(a.pegelEnabled);
  EXPECT_TRUE(a.lsRefEnabled);
  EXPECT_TRUE(a.verifyVisible);
  EXPECT_TRUE(a.pegelHint.startsWith(QStringLiteral("Valid calibration data for the measurement mic: ")));
  // With a matching input the check answers through its return value and posts nothing to the main
  // thread.
  EXPECT_TRUE(host.posts.empty());
}

// A stopped input gives state 4 and blocks the regulation's start, the calibration and the
// correction wizard. The free start stays enabled and carries the warning as its hint.
TEST_F(StateCase, StoppedInputDisablesEverythingButTheOwnDefinition) {
  in.inputRunning = false;
  const TCalActions a = Check();
  EXPECT_EQ(cal.StatusID, 4);
  EXPECT_EQ(cal.StatusHint, QStringLiteral("AUDIO I/O NOT RUNNING!"));
  EXPECT_FALSE(a.pegelEnabled);
  EXPECT_FALSE(a.getKorrEnabled);
  EXPECT_TRUE(a.getKorrHint.isEmpty());
  EXPECT_FALSE(a.messungStartenEnabled);
  EXPECT_TRUE(a.freeStartEnabled);
  EXPECT_EQ(a.freeStartHint, QStringLiteral("AUDIO I/O NOT RUNNING!"));
  EXPECT_FALSE(a.verifyVisible);
}

// Age is counted in whole days, so 359.9 becomes 359 and passes, while exactly 360 gives state 2.
TEST_F(StateCase, CalibrationOf360WholeDaysMustBeRepeated) {
  struct {
    double ageDays;
    int status;
    int reason;
  } cases[] = {{359.9, 1, 0}, {360.0, 2, 8}, {400, 2, 8}};
  for (auto c : cases) {
    daten.KALTIME = daten.now - c.ageDays;
    // Cleared by hand so that a reason left by the previous row can't be mistaken for this one's.
    cal.noCalReason = 0;
    const TCalActions a = Check();
    EXPECT_EQ(cal.StatusID, c.status) << c.ageDays;
    EXPECT_EQ(cal.noCalReason, c.reason) << c.ageDays;
    EXPECT_EQ(a.messungStartenEnabled, c.status == 1);
    EXPECT_EQ(a.verifyVisible, c.status == 1);
    EXPECT_TRUE(a.getKorrEnabled) << "the correction wizard stays reachable";
  }
}

// Each row starts from the matching wave input, changes the input and the remembered device, and
// names the expected state and reasons. The reasons are bits and add up: another device and
// another channel give both.
TEST_F(StateCase, DeviceChecksCollectTheReasonsForANewCalibration) {
  const QUuid guid = QUuid::fromString(QStringLiteral("{0c7a3b4e-1d2f-4a5b-8c9d-0e1f2a3b4c5d}"));
  struct Case {
    const char* name;
    std::function<void(TCalInputState&, TCalDeviceMemory&)> change;
    int status, reasons;
  };
  const Case cases[] = {
      {"same wave device", [](auto&, auto&) {}, 1, 0},
      {"other wave device", [](auto& i, auto&) { i.waveDeviceId = 3; }, 2, kNoCalDevice},
      {"other wave channel", [](auto& i, auto&) { i.waveChannelFlag = true; }, 2, kNoCalChannel},
      {"both",
       [](auto& i, auto&) {
         i.waveDeviceId = 0;
         i.waveChannelFlag = true;
       },
       2, kNoCalDevice | kNoCalChannel},
      {"other path", [](auto& i, auto&) { i.ioMode = kIoAsio; }, 2, kNoCalPathChanged},
      {"asio same, label case differs",
       [&](auto& i, auto& d) {
         // Both sides are set to the same path in one assignment. Otherwise the row would test the
         // changed path instead of label and driver.
         i.ioMode = d.KalIOMode = kIoAsio;
         i.asioInputLabel = "IN 1";
         d.KalASIOIn = "In 1";
         i.asioGuid = d.KalASIOGUID = guid;
       },
       1, 0},
      {"asio other input",
       [&](auto& i, auto& d) {
         i.ioMode = d.KalIOMode = kIoAsio;
         i.asioInputLabel = "In 2";
         d.KalASIOIn = "In 1";
         i.asioGuid = d.KalASIOGUID = guid;
       },
       2, kNoCalChannel},
      {"asio other driver",
       [&](auto& i, auto& d) {
         i.ioMode = d.KalIOMode = kIoAsio;
         i.asioInputLabel = d.KalASIOIn = "In 1";
         // The remembered driver id is left at its default here, which is what makes the driver
         // differ although the input label agrees.
         i.asioGuid = guid;
       },
       2, kNoCalDevice},
      {"core audio same, id case differs",
       [](auto& i, auto& d) {
         i.ioMode = d.KalIOMode = kIoCoreAudio;
         i.hasCoreAudio = true;
         i.wasDeviceId = "{ABC}";
         d.KalWasIn = "{abc}";
         i.wasVolume = d.KalWasVol = 40000;
       },
       1, 0},
      {"core audio volume changed",
       [](auto& i, auto& d) {
         i.ioMode = d.KalIOMode = kIoCoreAudio;
         i.hasCoreAudio = true;
         i.wasDeviceId = d.KalWasIn = "x";
         d.KalWasVol = 40000;
         // There is no tolerance: a single step from 40000 to 40001 already asks for a new
         // calibration.
         i.wasVolume = 40001;
       },
       2, kNoCalVolume},
      {"core audio all changed",
       [](auto& i, auto& d) {
         i.ioMode = d.KalIOMode = kIoCoreAudio;
         i.hasCoreAudio = true;
         i.wasDeviceId = "x";
         d.KalWasIn = "y";
         i.wasChannelFlag = true;
         d.KalWasVol = 1;
         i.wasVolume = 2;
       },
       2, kNoCalDevice | kNoCalChannel | kNoCalVolume},
      {"core audio without its object",
       [](auto& i, auto& d) {
         i.ioMode = d.KalIOMode = kIoCoreAudio;
         // A Core Audio path without its object counts as no usable input, hence state 4 and no
         // reasons, not state 2.
         i.hasCoreAudio = false;
       },
       4, 0},
      {"unknown path", [](auto& i, auto& d) { i.ioMode = d.KalIOMode = 7; }, 4, 0},
  };
  const TCalInputState baseIn = in;
  // Input and device memory are both restored for each row, since a change may touch either one.
  const TCalDeviceMemory baseDevice = cal.device;
  for (const Case& c : cases) {
    in = baseIn;
    cal.device = baseDevice;
    cal.noCalReason = 0;
    c.change(in, cal.device);
    const TCalActions a = Check();
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cal.StatusID, c.status);
    EXPECT_EQ(cal.noCalReason, c.reasons);
    if (c.status == 2) {
      // State 2 alone leaves no hint, because the correction data is present. The reasons are
      // carried by noCalReason.
      EXPECT_EQ(cal.StatusHint, QString());
    }  // correction data present: hint cleared
    if (c.status == 4) {
      EXPECT_FALSE(a.getKorrEnabled);
      EXPECT_EQ(a.getKorrHint, QStringLiteral("Please calibrate the measurement mic first"));
    }
    EXPECT_EQ(a.messungStartenEnabled, c.status == 1);
  }
}

TEST_F(StateCase, TwoMicrophonesNeedAUsableAndRecentReferenceMicrophone) {
  cal.channelMode = kChannelTwoMics;
  // A recent reference calibration, so that the first part of the test depends on the choice of
  // inputs alone.
  daten.CalTimeVMic = daten.now - 10;
  // ASIO without a separate reference input.
  cal.device.KalIOMode = in.ioMode = kIoAsio;
  in.asioInputId = 1;
  // -1 stands for no reference input and 1 is the measurement microphone's own input; neither can
  // serve as a second microphone.
  for (int ref : {-1, 1}) {
    in.asioInputIdV = ref;
    const TCalActions a = Check();
    EXPECT_EQ(cal.StatusID, 5) << ref;
    // State 5 still permits the regulation's start, unlike states 2, 3, 4 and 6 in the other
    // tests; what it blocks is the search with the reference microphone.
    EXPECT_TRUE(a.messungStartenEnabled) << "the regulation's start stays enabled";
    EXPECT_FALSE(a.lsRefEnabled);
  }
  in.asioInputIdV = 2;
  Check();
  EXPECT_EQ(cal.StatusID, 1);
  // Reference microphone calibrated more than 360 days ago.
  daten.CalTimeVMic = daten.now - 361;
  Check();
  EXPECT_EQ(cal.StatusID, 5);
  // The limit differs from that of the measurement microphone: exactly 360 days is still accepted
  // here, where the other would already be too old.
  daten.CalTimeVMic = daten.now - 360;
  Check();
  EXPECT_EQ(cal.StatusID, 1);
}

// Missing data matters when a measurement that is shown or monitored uses that weighting. It gives
// state 3, or 6 when the calibration is also too old, as in the row with 400 days.
TEST_F(StateCase, MissingCorrectionDataOfAShownOrMonitoredWeightingBlockTheRegulationStart) {
  struct {
    int filterMissing;
    int status2Filter;
    int calAge;
    int expected;
  } cases[] = {
      {2, 2, 10, 3},   // LCpeak monitored, C correction missing
      {1, 2, 10, 3},   // LAeq missing
      {4, 2, 10, 1},   // Z is not used by any measurement
      {2, 2, 400, 6},  // and the calibration is too old as well
  };
  for (auto c : cases) {
    daten.korrTime = {{1, 0}, {2, 0}, {4, 0}, {8, 0}};
    // A time of -1 marks the correction as missing; 0, as in the line above, counts as present.
    daten.korrTime[c.filterMissing] = -1;
    daten.KALTIME = daten.now - c.calAge;
    const TCalActions a = Check();
    SCOPED_TRACE(c.filterMissing);
    EXPECT_EQ(cal.StatusID, c.expected);
    EXPECT_EQ(a.messungStartenEnabled, c.expected == 1);
    EXPECT_EQ(cal.StatusHint, c.expected == 1 ? QString() : QStringLiteral("No valid correction data found"));
    EXPECT_EQ(a.freeStartHint, cal.StatusHint);
  }
  // A measurement that is neither shown nor monitored does not need its correction.
  defs[2].Status = 0;
  // C is used by the third measurement alone, so its missing time no longer matters once that
  // measurement's Status is 0.
  daten.korrTime = {{1, 0}, {2, -1}, {4, 0}, {8, 0}};
  daten.KALTIME = daten.now - 10;
  Check();
  EXPECT_EQ(cal.StatusID, 1);
}

// At most one of the two search actions is ticked. A request for the reference microphone falls
// back to the measurement microphone when there is just one, as the last row shows.
TEST_F(StateCase, SearchTicksFollowTheMicrophoneInUse) {
  struct {
    bool on, useRef;
    int mode;
    bool mic, ref;
  } cases[] = {
      {false, false, kChannelTwoMics, false, false},
      {true, false, kChannelTwoMics, true, false},
      {true, true, kChannelTwoMics, false, true},
      {true, true, kChannelOneMic, true, false},
  };
  for (auto c : cases) {
    cal.isFindPeak = c.on;
    cal.useRefForLLF = c.useRef;
    cal.channelMode = c.mode;
    const TCalActions a = Check();
    EXPECT_EQ(a.lsMicChecked, c.mic);
    EXPECT_EQ(a.lsRefChecked, c.ref);
  }
}

TEST_F(StateCase, AFailureInsideTheCheckPostsTheRestoreCommand) {
  // A lasting failure keeps the stored data, shows state 4 with a hint and is recorded once; it
  // never asks for the defaults to be restored (that would wipe the header and loop).
  daten.throwOnKorrTime = true;
  const double kalVal = daten.kalVal, kalTime = daten.KALTIME;
  // Repeats the failing check, because the check runs again and again in practice of these tests:
  // three failures must leave one event, not three.
  for (int i = 0; i < 3; ++i) {
    const TCalActions a = Check();
    EXPECT_EQ(cal.StatusID, 4);
    EXPECT_EQ(cal.StatusHint, TCalibration::CheckFailedText());
    EXPECT_FALSE(a.messungStartenEnabled);
    EXPECT_FALSE(a.pegelEnabled);
    EXPECT_TRUE(a.freeStartEnabled);
    EXPECT_EQ(a.messungStartenHint, TCalibration::CheckFailedText());
  }
  EXPECT_TRUE(host.posts.empty());
  ASSERT_EQ(host.events.size(), 1u);
  // The recorded event includes the text of the exception thrown by GetKorrTime, which tells a
  // maintainer what failed.
  EXPECT_TRUE(host.events[0].contains(QStringLiteral("broken header"))) << host.events[0].toStdString();
  EXPECT_EQ(daten.kalVal, kalVal);
  EXPECT_EQ(daten.KALTIME, kalTime);
  // Once a check succeeds, a new failure is recorded again.
  daten.throwOnKorrTime = false;
  Check();
  EXPECT_EQ(cal.StatusID, 1);
  daten.throwOnKorrTime = true;
  Check();
  EXPECT_EQ(host.events.size(), 2u);
}

// A volume that is unknown on either side is no proof of a change, so it counts as the same. Just
// the last row compares two known values, 30000 and 29973, and loses its calibration.
TEST_F(StateCase, AnUnknownVolumeNeverClearsTheCalibration) {
  in.ioMode = cal.device.KalIOMode = kIoCoreAudio;
  in.hasCoreAudio = true;
  struct {
    std::int32_t remembered, current;
    bool measuring, same;
  } cases[] = {
      {30000, kUnknownVolume, false, true},  // the capture stream not ready
      {kUnknownVolume, 30000, false, true},  // calibrated without a known volume
      {kUnknownVolume, kUnknownVolume, false, true},
      {30000, kUnknownVolume, true, true},
      {30000, 29973, false, false},  // a known change
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.remembered << " " << c.current << " " << c.measuring);
    // The calibration is set anew for each row because a detected change clears it.
    daten.KALTIME = daten.now - 1;
    daten.kalVal = 101.0;
    host.events.clear();
    cal.device.KalWasVol = c.remembered;
    // The remembered volume goes into both places: outside a measurement KalWasVol is compared,
    // during one messInputLevel.
    cal.messInputLevel = c.remembered;
    EXPECT_EQ(cal.CheckInputVolume(kIoCoreAudio, true, c.current, c.measuring), c.same);
    EXPECT_EQ(host.events.empty(), c.same);
    EXPECT_EQ(daten.kalVal == 101.0, c.same || c.measuring);
  }
  // The state still shows an unknown volume as one that does not fit the calibration.
  cal.device.KalWasVol = 30000;
  in.wasVolume = kUnknownVolume;
  daten.KALTIME = daten.now - 1;
  daten.kalVal = 101.0;
  // The state check is stricter than CheckInputVolume: an unknown volume against 30000 gives state
  // 2 with the volume reason, yet the stored calibration is not cleared by it.
  Check();
  EXPECT_EQ(cal.StatusID, 2);
  EXPECT_EQ(cal.noCalReason & kNoCalVolume, kNoCalVolume);
}

// The result is cut to whole days, so 359.99 gives 359. A gap that is short of 360 days by less
// than half a millisecond still counts as 360, which absorbs the rounding of times stored as
// floating-point days.
TEST(CalibrationDays, WholeDaysBetweenTwoTimesInEitherDirection) {
  const TDateTime t = EncodeDateTime(2026, 1, 1, 12, 0, 0, 0);
  EXPECT_EQ(DaysBetween(t, t + 360), 360);
  EXPECT_EQ(DaysBetween(t + 360, t), 360);
  EXPECT_EQ(DaysBetween(t, t + 359.99), 359);
  EXPECT_EQ(DaysBetween(t, t + 360 - 0.4 * kOneMillisecond), 360);
  // Noon on that day is 46023.5 counted from time zero. A header whose calibration time is 0 is
  // therefore far beyond the 360 days.
  EXPECT_EQ(DaysBetween(0, t), 46023);
}

TEST_F(Calibration, TheDefinitionInForceGivesTheWeightings) {
  daten.kalVal = 100.0;
  daten.korr = {{1, 2.0}, {2, -1.0}, {4, 5.0}};
  // The preset supplies the weightings A, A and C in place of the array: 100 + 2, 100 + 2 and 100
  // - 1. The Z factor of 5 must not appear in a slot.
  EXPECT_EQ(cal.ApplyCalibration(DinPreset()), kCalibrationValid | kCorrectionValid);  // LAeq, LAeq short, LCpeak
  EXPECT_EQ(offsets.GetKorr(0), 102.0);
  EXPECT_EQ(offsets.GetKorr(1), 102.0);
  EXPECT_EQ(offsets.GetKorr(2), 99.0);
}

// Passes the preset where the other state tests pass their own definitions. Missing C data blocks
// the start because the preset uses C, while missing Z data does not.
TEST_F(StateCase, TheDefinitionInForceSaysWhichCorrectionsAreNeeded) {
  TCalInputState input = in;
  daten.korrTime[2] = -1;  // C missing: the built-in definition monitors LCpeak
  cal.CheckCalibrationState(input, DinPreset(), daten.now);
  EXPECT_EQ(cal.StatusID, 3);
  daten.korrTime[2] = 0;
  daten.korrTime[4] = -1;  // Z is not used by it
  cal.CheckCalibrationState(input, DinPreset(), daten.now);
  EXPECT_EQ(cal.StatusID, 1);
}

TEST(CalibrationRefVal, FirstCalibrationOffersTheStoredLevelOr94) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Points the registry at a file in a temporary folder, so the first read finds neither key nor
  // value and must fall back to 94.
  SetRegistryFile(dir.filePath(QStringLiteral("settings.reg")));
  EXPECT_EQ(ReadCalibrationRefVal(), 94.0);
  {
    TRegistry reg;
    // The second argument creates the key, which separates the case of a missing value from that
    // of a missing key.
    ASSERT_TRUE(reg.OpenKey(kRegistryKey, true));
    EXPECT_EQ(ReadCalibrationRefVal(), 94.0) << "key without the value";
    ASSERT_TRUE(reg.WriteFloat(QStringLiteral("refval"), 114.0));  // names match without regard to case
  }
  EXPECT_EQ(ReadCalibrationRefVal(), 114.0);
  SetRegistryFile(QString());
}

TEST(CalibrationOnTheMeasurementData, RepairsAndOffsetsGoThroughTheHeaderAccessors) {
  SetUiLanguage(kLangEnglish);
  TDaten einstell;
  TCalibrationDataOf<TDaten> data(einstell);
  FakeHost host;
  TLevelOffsets offsets;
  TCalibration cal(data, host, offsets);

  einstell.SetCalVal(250.0);
  einstell.SetCalTime(EncodeDate(2026, 11, 1));
  einstell.SetOffValNach(-31.0);
  einstell.SetOffTimeNach(EncodeDate(2026, 11, 2));
  einstell.SetKorrVal(1, 1.5);
  einstell.SetKorrVal(2, -2.5);
  einstell.SetKorrVal(4, 0.5);
  EXPECT_EQ(cal.ApplyCalibration(std::array<int, 3>{1, 4, 2}), kCorrectionValid);
  EXPECT_EQ(einstell.GetCalVal(), 120.0);
  EXPECT_EQ(einstell.GetCalTime(), 0.0);
  EXPECT_EQ(einstell.GetOffValNach(), 0.0);
  EXPECT_EQ(einstell.GetOffTimeNach(), 0.0);
  // The offsets build on the repaired 120 and follow the order A, Z, C: 120 + 1.5, 120 + 0.5 and
  // 120 - 2.5.
  EXPECT_EQ(offsets.GetKorr(0), 121.5);
  EXPECT_EQ(offsets.GetKorr(1), 120.5);
  EXPECT_EQ(offsets.GetKorr(2), 117.5);

  // A factor that is not a number reads as the accessor's "no value" and resets all corrections.
  einstell.SetCalVal(100.0);
  einstell.SetKorrVal(2, kNaN);
  EXPECT_EQ(cal.ApplyCalibration(std::array<int, 3>{1, 1, 2}), kCalibrationValid);
  for (int id : {1, 2, 4}) {
    EXPECT_EQ(einstell.GetKorr(id), 0.0);
    EXPECT_EQ(einstell.GetKorrTime(id), 0.0);
  }
  EXPECT_EQ(einstell.GetKorrArt(), -1);
  // The C factor has been reset to 0, so the offset is the bare calibration value.
  EXPECT_EQ(offsets.GetKorr(2), 100.0);
}

// Follows one calibration through a matching volume, a change during a measurement, a change
// outside one, and a further change once nothing is left to clear. The steps build on each other,
// so their order and the running event count matter.
TEST_F(StateCase, AChangedCoreAudioVolumeInvalidatesTheCalibration) {
  cal.device.KalIOMode = in.ioMode = kIoCoreAudio;
  in.hasCoreAudio = true;
  cal.device.KalWasVol = in.wasVolume = 30000;
  daten.kalVal = 101.0;
  Check();
  ASSERT_EQ(cal.StatusID, 1);

  // Other paths and a missing core-audio object are never judged by volume.
  EXPECT_TRUE(cal.CheckInputVolume(kIoWave, true, 1, false));
  // The second argument says whether the Core Audio object exists; without it the volume of 1 is
  // ignored.
  EXPECT_TRUE(cal.CheckInputVolume(kIoCoreAudio, false, 1, false));
  EXPECT_TRUE(cal.CheckInputVolume(kIoCoreAudio, true, 30000, false));
  EXPECT_TRUE(host.events.empty());

  // During a measurement the volume at its start counts, and only an event is recorded.
  cal.messInputLevel = 25000;
  EXPECT_TRUE(cal.CheckInputVolume(kIoCoreAudio, true, 25000, true));
  // 30000 equals the volume remembered at calibration and still counts as a change, because during
  // a measurement the comparison is with the 25000 at its start.
  EXPECT_FALSE(cal.CheckInputVolume(kIoCoreAudio, true, 30000, true));
  EXPECT_EQ(cal.StatusID, 2);
  EXPECT_EQ(host.events.size(), 1u);
  EXPECT_EQ(daten.kalVal, 101.0);
  EXPECT_TRUE(host.messages.empty());

  // Outside a measurement the calibration is cleared and the user told.
  EXPECT_FALSE(cal.CheckInputVolume(kIoCoreAudio, true, 30001, false));
  EXPECT_EQ(host.events.size(), 2u);
  // Here -1 shows that ClearCal ran; the repair in ApplyCalibration would have left 0 and the
  // value 120.
  EXPECT_EQ(daten.KALTIME, -1.0);
  EXPECT_EQ(daten.kalVal, 0.0);
  EXPECT_EQ(host.locationVolumeForgotten, 1);
  ASSERT_EQ(host.wizardPosts.size(), 1u);
  // The correction wizard is told separately, with code 259 and argument 1, since it may hold
  // values that depend on the old volume.
  EXPECT_EQ(host.wizardPosts[0], std::make_pair(259, std::intptr_t{1}));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].header, QStringLiteral("Input Volume Changed"));

  // With no calibration left nothing more happens; the next check asks for a new one.
  EXPECT_FALSE(cal.CheckInputVolume(kIoCoreAudio, true, 30002, false));
  // The call still reports a difference but adds no second event, so repeated volume changes do
  // not flood the user with messages.
  EXPECT_EQ(host.events.size(), 2u);
  in.wasVolume = 30001;
  Check();
  EXPECT_EQ(cal.StatusID, 2);
  EXPECT_EQ(cal.noCalReason, kNoCalTooOld) << "a cleared calibration counts as too old";
}

// Kinds 1 and 2 clear the calibration, kind 3 leaves it alone.
TEST_F(StateCase, OnlyVolumeChangesOfTheSessionInvalidate) {
  struct {
    int kind;
    bool invalidates;
  } cases[] = {{1, true}, {2, true}, {3, false}};
  for (auto c : cases) {
    // Restores a valid time for each row: with a calibration already cleared, no event would be
    // recorded and the row would prove nothing.
    daten.KALTIME = daten.now - 1;
    host.events.clear();
    cal.InputVolumeChanged(c.kind, false);
    EXPECT_EQ(!host.events.empty(), c.invalidates) << c.kind;
    EXPECT_EQ(daten.KALTIME == -1.0, c.invalidates) << c.kind;
  }
}
