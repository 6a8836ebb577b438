// The correction wizard's logic with a fake host (engine, audio side, main window) and timers that
// the tests fire by hand.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <deque>
#include <tuple>

#include "calibration/uGetKorr.h"
#include "calibration/uKorrLocation.h"
#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "support/KorrFakeHost.h"

using namespace vx;
using vx::test::FakeHost;
using vx::test::FakeTimer;

namespace {

class Wizard : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  FakeHost host;
  std::unique_ptr<TKorrLocation> loc;
  std::vector<FakeTimer*> timers;
  std::unique_ptr<TaKorr> w;

  void SetUp() override {
    loc = std::make_unique<TKorrLocation>(dir.path());
    loc->SetOutputRunningSource([this] { return host.output; });
    host.loc = loc.get();
  }
  void Make(int mode, bool dual = false, int minSpl = -60, bool music = false) {
    timers.clear();
    w = std::make_unique<TaKorr>(host, [this](std::function<void()> f) {
      auto t = std::make_unique<FakeTimer>();
      t->fire = std::move(f);
      timers.push_back(t.get());
      return t;
    });
    w->SetMode(dual, minSpl, music);
    w->SetCorrMode(mode);
  }
  FakeTimer& Mess() { return *timers[0]; }
  FakeTimer& Level() { return *timers[1]; }
  FakeTimer& Error() { return *timers[2]; }
  void Ticks(int n) {
    for (int i = 0; i < n && Mess().active; ++i) Mess().fire();
  }
  void Describe(const QString& text) {
    w->MemoChanged(text);
    w->RightClick();
  }
  // Method 1 from opening to the running immission measurement (state 5), with the internal
  // noise (through the level setting) or an external source.
  void ToImmissionMeasurement(bool pink = false, bool music = false, int dauer = 15) {
    Make(1, false, -60, music);
    ASSERT_TRUE(w->Open());
    w->RightClick();  // method page -> configuration
    ASSERT_EQ(w->cIndex, 24);
    w->DurationClick(dauer);
    w->RightClick();  // -> description of the immission location
    Describe(QStringLiteral("front of house"));
    ASSERT_EQ(w->cIndex, 4);
    if (w->checkUsePink != pink) w->PinkClick();
    ASSERT_EQ(loc->GetUseTg(), pink);
    w->RightClick();
    if (pink) {
      ASSERT_EQ(w->cIndex, 11);
      w->RightClick();
    }
    ASSERT_EQ(w->cIndex, 5);
    ASSERT_TRUE(Mess().active);
  }
  // Method 3 from opening to the running dual measurement (state 26).
  void ToDualMeasurement() {
    Make(3, true);
    ASSERT_TRUE(w->Open());
    w->RightClick();  // -> two-microphone information
    ASSERT_EQ(w->cIndex, 22);
    w->RightClick();  // -> configuration
    w->RightClick();  // -> immission description
    Describe(QStringLiteral("barrier left"));
    ASSERT_EQ(w->cIndex, 6);
    Describe(QStringLiteral("mixing desk"));
    ASSERT_EQ(w->cIndex, 20);
    if (w->checkUsePink) w->PinkClick();  // an external source
    w->RightClick();
    ASSERT_EQ(w->cIndex, 26);
  }
  std::vector<int> Rows() const {
    std::vector<int> r;
    for (int i = 0; i < kKorrRows; ++i)
      if (w->aRectVisible[i]) r.push_back(i);
    return r;
  }
};

}  // namespace

TEST_F(Wizard, StepRowsFollowTheMethod) {
  struct Case {
    int mode;
    bool dual, pink;
    std::vector<int> rows;
  };
  const std::vector<Case> cases{
      {1, false, false, {0, 2, 3, 4, 6, 7, 8, 9, 10, 16}},
      {1, false, true, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16}},
      {2, false, false, {0, 3, 16}},
      {3, true, false, {0, 1, 2, 3, 8, 12, 14, 16}},
      {3, true, true, {0, 1, 2, 3, 8, 12, 13, 14, 16}},
      {3, false, true, {0, 2, 3, 8, 16}},  // method 3 without two microphones
      {4, false, false, {0, 15, 16}},
      {5, false, false, {0, 3, 8, 11, 16}},
  };
  for (const auto& c : cases) {
    loc->SetUseTg(c.pink);
    Make(c.mode, c.dual);
    EXPECT_EQ(Rows(), c.rows) << "method " << c.mode << " dual " << c.dual << " pink " << c.pink;
  }
}

TEST_F(Wizard, CaptionsPerState) {
  Make(1);
  const QString back = GetUiText(1104), cancel = GetUiText(403), next = GetUiText(562), repeat = GetUiText(938);
  struct Case {
    int state;
    QString left, middle, right;
  };
  const std::vector<Case> cases{
      {1, cancel, repeat, next},
      {6, back, repeat, next},
      {8, back, repeat, next},
      {10, cancel, repeat, QStringLiteral("OK")},
      {11, cancel, back, next},
      {12, cancel, GetUiText(1062), GetUiText(638)},
      {19, cancel, back, next},
      {30, cancel, GetUiText(1062), next},
      {33, back, repeat, next},
      {37, cancel, repeat, GetUiText(638)},
      {38, cancel, GetUiText(1169), next},
  };
  for (const auto& c : cases) {
    w->cIndex = c.state;
    EXPECT_EQ(w->LeftCaption(), c.left) << c.state;
    EXPECT_EQ(w->MiddleCaption(), c.middle) << c.state;
    EXPECT_EQ(w->RightCaption(), c.right) << c.state;
  }
}

TEST_F(Wizard, DescriptionStepShowsNextForMoreThanFiveCharacters) {
  Make(5);
  ASSERT_TRUE(w->Open());
  w->RightClick();
  ASSERT_EQ(w->cIndex, 12);
  for (auto [text, shown] : std::vector<std::pair<QString, bool>>{{QString(), false},
                                                                  {QStringLiteral("12345"), false},
                                                                  {QStringLiteral("12\r\n45"), true},
                                                                  {QStringLiteral("123456"), true}}) {
    w->MemoChanged(text);
    EXPECT_EQ(w->rightShown, shown) << text.toStdString();
    EXPECT_EQ(w->middleShown, shown);  // state 12 shows the middle button with the right one
    EXPECT_EQ(w->editHintShown, !shown);
  }
}

TEST_F(Wizard, ReuseCheckCases) {
  struct Case {
    const char* what;
    bool was, storeTg;
    std::int32_t storeIn, storeOut;
    double calM;
    bool dualStore;
    int answer;
    bool asked, reused;
  };
  const std::vector<Case> cases{
      {"plain, Apply", false, false, 50, 70, 120.0, false, kKorrMsgRight, true, true},
      {"plain, Clear", false, false, 50, 70, 120.0, false, kKorrMsgLeft, true, false},
      {"closed question", false, false, 50, 70, 120.0, false, kKorrMsgClosed, true, false},
      {"other calibration", false, false, 50, 70, 121.0, false, kKorrMsgRight, false, false},
      {"dual list, one microphone", false, false, 50, 70, 120.0, true, kKorrMsgRight, false, false},
      {"capture volume changed", true, false, 40, 70, 120.0, false, kKorrMsgRight, false, false},
      {"capture volume unknown", true, false, kVolumeUnknown, 70, 120.0, false, kKorrMsgRight, true, true},
      {"sink volume changed, internal noise", true, true, 50, 60, 120.0, false, kKorrMsgRight, false, false},
      {"sink volume changed, external source", true, false, 50, 60, 120.0, false, kKorrMsgRight, true, true},
  };
  for (const auto& c : cases) {
    loc->Clear();
    loc->SetKorrConfig(c.calM, 118.5, c.dualStore ? 2 : 1);
    loc->Add(0.1, 0.1, 0.1, 46000, 0.1, 0.1, 0.1, QStringLiteral("somewhere"));
    loc->SetUseTg(c.storeTg);
    loc->SetInVal(c.storeIn);
    loc->SetOutVal(c.storeOut);
    host.was = c.was;
    host.questions.clear();
    host.answers = {c.answer};
    Make(1);
    ASSERT_TRUE(w->Open()) << c.what;
    EXPECT_EQ(!host.questions.isEmpty(), c.asked) << c.what;
    EXPECT_EQ(w->cIndex, c.reused ? 30 : 2) << c.what;
    EXPECT_EQ(loc->GetLocCount(), c.reused ? 1 : 0) << c.what;
    if (c.asked) {
      EXPECT_EQ(host.questions[0].contains(GetUiText(1066)), !c.storeTg) << c.what;
    }
  }
}

TEST_F(Wizard, WithoutOutputAStoreOfTheInternalNoiseAsksFirst) {
  struct Case {
    int answer;
    bool opens;
    int locsAfter;
  };
  // Reset clears the store; Cancel and a question closed without a button end the wizard.
  for (const auto& c :
       std::vector<Case>{{kKorrMsgLeft, true, 0}, {kKorrMsgRight, false, 1}, {kKorrMsgClosed, false, 1}}) {
    loc->Clear();
    loc->SetKorrConfig(120.0, 118.5, 1);
    loc->Add(0.1, 0.1, 0.1, 46000, 0.1, 0.1, 0.1, QStringLiteral("somewhere"));
    host.output = true;
    Make(1);
    loc->SetUseTg(true);
    host.output = false;  // the output stopped after the list was measured
    host.answers = {kKorrMsgRight, c.answer};
    host.questions.clear();
    host.busy = 0;
    EXPECT_EQ(w->Open(), c.opens);
    EXPECT_EQ(w->ModalResult(), c.opens ? 0 : 2);
    ASSERT_GE(host.questions.size(), 2);
    EXPECT_EQ(host.questions[1], GetUiText(1170));
    EXPECT_EQ(loc->GetLocCount(), c.locsAfter);
    EXPECT_FALSE(w->canOut);
    EXPECT_EQ(host.busy, 0);
  }
}

TEST_F(Wizard, StartThresholdAndInputLevelError) {
  struct Case {
    double rms;
    bool starts;
  };
  for (const auto& c : std::vector<Case>{{0.001, false}, {0.0010001, true}, {0.0005, false}}) {
    host.rmsM = c.rms;
    host.starts = 0;
    ToImmissionMeasurement();
    EXPECT_DOUBLE_EQ(w->Amp_Thres_Start, 0.001);
    for (int i = 1; i <= 30; ++i) {
      Mess().fire();
      if (c.starts) break;
      EXPECT_EQ(w->cIndex, 5) << "tick " << i;
    }
    if (c.starts) {
      EXPECT_TRUE(host.summing);
      continue;
    }
    EXPECT_EQ(host.starts, 0);
    Mess().fire();  // the 31st failed tick
    EXPECT_EQ(w->cIndex, 9);
    EXPECT_EQ(w->warnHeader, GetUiText(933));
    EXPECT_FALSE(Mess().active);
    EXPECT_FALSE(w->middleShown);
    Error().fire();
    EXPECT_TRUE(w->middleShown);  // Repeat after the 3 s
    EXPECT_EQ(host.busy, 0);
    w->MiddleClick();
    EXPECT_EQ(w->cIndex, 4);
  }
}

TEST_F(Wizard, StabilityBandIsInclusiveAndAppliesAsItShould) {
  struct Case {
    bool music;
    int dauer;
    double ratio;
    bool stopsImmission;
  };
  const double s2 = std::sqrt(2.0), m = std::pow(10.0, 1.25);
  const std::vector<Case> cases{
      {false, 15, s2, false},       {false, 15, 1 / s2, false}, {false, 15, s2 * 1.001, true},
      {false, 15, 0.99 / s2, true}, {true, 60, m * 10, false},  // music, 60 s: never stopped
      {true, 60, 1e-6, false},
  };
  for (const auto& c : cases) {
    host.rmsM = 0.1;
    ToImmissionMeasurement(false, c.music, c.dauer);
    host.stopCalls = 0;
    Mess().fire();
    ASSERT_TRUE(host.summing);
    host.rmsM = 0.1 * c.ratio;
    Mess().fire();
    EXPECT_EQ(w->cIndex == 25, c.stopsImmission) << c.ratio;
    if (c.stopsImmission) {
      EXPECT_EQ(host.stopCalls, 1);
      EXPECT_TRUE(w->rectRed);
      EXPECT_TRUE(w->warnText.contains(c.music ? "25" : "3"));
    }
    host.stopCalls = 0;
  }
  // The measuring position checks the 25-dB band even with music correction and 60 s.
  {
    host.rmsM = 0.1;
    ToImmissionMeasurement(false, true, 60);
    host.stops = {{0.2, 0.2, 0.2}};
    Ticks(601);
    ASSERT_EQ(w->cIndex, 16);
    w->RightClick();
    w->RightClick();  // list -> measuring position description
    Describe(QStringLiteral("mixing desk"));
    w->RightClick();
    ASSERT_EQ(w->cIndex, 8);
    Mess().fire();
    host.rmsM = 0.1 * m;  // exactly at the edge: still stable
    Mess().fire();
    EXPECT_EQ(w->cIndex, 8);
    host.rmsM = 0.1 * m * 1.01;
    Mess().fire();
    EXPECT_EQ(w->cIndex, 25);
  }
}

TEST_F(Wizard, SerialMeasurementCountsDownAndGivesFactors) {
  ToImmissionMeasurement(false, false, 30);
  EXPECT_EQ(Mess().interval, 1000);
  Mess().fire();  // level found
  EXPECT_EQ(Mess().interval, 100);
  EXPECT_EQ(w->lProg, QStringLiteral("30s Remaining"));
  Ticks(1);
  EXPECT_EQ(w->lProg, QStringLiteral("30s Remaining"));
  Ticks(298);
  EXPECT_EQ(w->lProg, QStringLiteral("1s Remaining"));
  EXPECT_TRUE(Mess().active);
  host.stops = {{0.2, 0.4, 0.8}};
  Ticks(1);  // the 300th tick ends it
  EXPECT_FALSE(Mess().active);
  EXPECT_EQ(w->cIndex, 16);
  EXPECT_EQ(w->lProg, GetUiText(879));
  w->RightClick();
  ASSERT_EQ(loc->GetLocCount(), 1);
  EXPECT_EQ(w->cIndex, 30);
  w->RightClick();
  EXPECT_DOUBLE_EQ(w->meA, 0.2);
  Describe(QStringLiteral("mixing desk"));
  EXPECT_EQ(w->cIndex, 7);
  w->RightClick();
  ASSERT_EQ(w->cIndex, 8);
  host.valM = {0.4, 0.8, 1.6};
  Mess().fire();
  Ticks(2);
  const auto d = w->LiveDiffs();
  ASSERT_TRUE(d[0].has_value());
  EXPECT_NEAR(*d[0], -6.0206, 1e-3);
  EXPECT_EQ(w->wla.load(), -60);
  host.stops = {{0.4, 0.8, 1.6}};
  Ticks(400);
  EXPECT_EQ(w->cIndex, 10);
  EXPECT_NEAR(w->klA, -6.0206, 1e-3);
  EXPECT_NEAR(w->klZ, -6.0206, 1e-3);
  EXPECT_EQ(w->eGetTime, host.now);
  EXPECT_EQ(host.busy, 0);
  w->RightClick();
  EXPECT_EQ(w->ModalResult(), 1);
  TDaten d2;
  EXPECT_TRUE(w->SetKorrResults(d2));
  EXPECT_NEAR(d2.GetKorr(1), -6.0206, 1e-3);
  EXPECT_EQ(d2.GetKorrText(1), QStringLiteral("front of house"));
  EXPECT_EQ(d2.GetKorrText(8), QStringLiteral("mixing desk"));
}

TEST_F(Wizard, DualMeasurementGivesFactorsWithTheCalibrationDifference) {
  ToDualMeasurement();
  host.rmsM = 0.05;
  host.rmsR = 0.1;
  Mess().fire();
  EXPECT_DOUBLE_EQ(w->latchRmsStart, 0.5);
  host.valM = {0.05, 0.05, 0.05};
  host.valR = {0.1, 0.1, 0.1};
  Ticks(10);
  ASSERT_TRUE(w->LiveDiffs()[1].has_value());
  EXPECT_NEAR(*w->LiveDiffs()[1], 6.0206 - 1.5, 1e-3);
  host.stops = {{0.1, 0.1, 0.1}};
  host.valR = {0.05, 0.05, 0.05};
  Ticks(200);
  // R/M = 0.5 (-6.02 dB) plus 118.5 - 120 = -1.5 dB.
  EXPECT_NEAR(w->klA, -7.5206, 1e-3);
  EXPECT_EQ(w->cIndex, 30);  // no positive factor: stored, on to the list
  ASSERT_EQ(loc->GetLocCount(), 1);
  EXPECT_TRUE(loc->IsDualKorr());
  EXPECT_NEAR(loc->GetARef(), -7.5206, 1e-3);
  w->RightClick();
  EXPECT_EQ(w->cIndex, 10);
  EXPECT_NEAR(w->klC, -7.5206, 1e-3);
}

TEST_F(Wizard, PositiveFactorWarning) {
  struct Case {
    double a, c, z;
    bool warn;
    QString text;
    int header;
  };
  const QString A = GetUiText(580), C = GetUiText(581), Z = GetUiText(922), tail = "\r\n\r\n" + GetUiText(785);
  const std::vector<Case> cases{
      {1.0, -3, -3, false, {}, 0},
      {1.04, -3, -3, true, A + ": 1.0 dB" + tail, 786},
      {0.5, 2.25, -3, true, A + ": 0.5 dB\r\n" + C + ": 2.3 dB" + tail, 959},
      {-1, 0.0, 12.34, true, Z + ": 12.3 dB" + tail, 786},
  };
  for (const auto& c : cases) {
    const auto w = PositiveFactorWarning(c.a, c.c, c.z);
    EXPECT_EQ(w.warn, c.warn);
    EXPECT_EQ(w.text, c.text);
    if (c.warn) {
      EXPECT_EQ(w.header, GetUiText(c.header));
    }
  }
}

TEST_F(Wizard, LiveColoursAndWebCopies) {
  struct Case {
    double d;
    TDiffColour colour;
  };
  for (const auto& c : std::vector<Case>{{0.96, TDiffColour::Red},
                                         {0.95, TDiffColour::Yellow},
                                         {-0.95, TDiffColour::Yellow},
                                         {-0.96, TDiffColour::Green},
                                         {-25.0, TDiffColour::Green},
                                         {-25.01, TDiffColour::Red}})
    EXPECT_EQ(KorrDiffColour(c.d), c.colour) << c.d;
  EXPECT_EQ(KorrWebDiff(0.25), 2);
  EXPECT_EQ(KorrWebDiff(0.75), 8);
  EXPECT_EQ(KorrWebDiff(-0.25), -2);
  EXPECT_EQ(KorrWebDiff(-6.0206), -60);
  EXPECT_NEAR(KorrLiveDiff(0.5, true, -1.5), -7.5206, 1e-3);
  EXPECT_NEAR(KorrLiveDiff(0.5, false, -1.5), -6.0206, 1e-3);
}

// Every way out of a running measurement stops the engine's sums.
TEST_F(Wizard, EveryExitStopsTheSums) {
  enum Exit { kCancel, kClose, kLevelError, kBack, kMiddleOnList };
  for (Exit e : {kCancel, kClose, kLevelError, kBack}) {
    host.stopCalls = 0;
    host.busy = 0;
    if (e == kBack) {
      // Back from the measuring position.
      ToImmissionMeasurement();
      host.stops = {{0.2, 0.2, 0.2}};
      Ticks(200);
      w->RightClick();
      w->RightClick();
      Describe(QStringLiteral("mixing desk"));
      w->RightClick();
      Mess().fire();
      host.stopCalls = 0;
      ASSERT_TRUE(host.summing);
      w->LeftClick();
      EXPECT_EQ(w->cIndex, 30);
    } else {
      ToImmissionMeasurement();
      Mess().fire();
      ASSERT_TRUE(host.summing);
      if (e == kCancel) w->LeftClick();
      if (e == kClose) w->CloseRequest();
      if (e == kLevelError) {
        host.rmsM = 1.0;
        Mess().fire();
        host.rmsM = 0.1;
      }
    }
    EXPECT_FALSE(host.summing) << e;
    EXPECT_EQ(host.stopCalls, 1) << e;
    EXPECT_EQ(host.busy, 0) << e;  // the busy cursor ended with the measurement
    EXPECT_FALSE(Mess().active);
    if (e == kCancel || e == kClose) {
      EXPECT_EQ(w->ModalResult(), 2);
    }
  }
}

TEST_F(Wizard, MissingSumsGiveTheErrorPageAndStoreNothing) {
  ToImmissionMeasurement();
  host.stops = {{0.2, 0.0, 0.2}};
  Ticks(200);
  EXPECT_EQ(w->cIndex, 9);
  EXPECT_EQ(w->warnHeader, GetUiText(789));
  EXPECT_EQ(loc->GetLocCount(), 0);
  Error().fire();
  EXPECT_TRUE(w->middleShown);
  // Dual: a missing reference.
  loc->Clear();
  ToDualMeasurement();
  host.stops = {{0.1, 0.1, 0.1}};
  host.valR = {0.1, 0.0, 0.1};
  Ticks(200);
  EXPECT_EQ(w->cIndex, 29);
  EXPECT_EQ(loc->GetLocCount(), 0);
}

TEST_F(Wizard, ChangedVolumesEndEveryMeasurement) {
  struct Case {
    bool pink;
    std::int32_t inVol, outVol;
    int levelField;
    int text;
  };
  const std::vector<Case> cases{
      {true, 50, 71, -30, 860},   // sink volume
      {true, 50, 70, -31, 860},   // level field
      {false, 49, 70, -60, 859},  // capture volume
  };
  for (const auto& c : cases) {
    host.was = true;
    host.inVol = 50;
    host.outVol = 70;
    loc->Clear();
    Make(1);
    ASSERT_TRUE(w->Open());
    w->RightClick();
    w->RightClick();
    Describe(QStringLiteral("front of house"));
    if (w->checkUsePink != c.pink) w->PinkClick();
    w->RightClick();
    if (c.pink) {
      ASSERT_EQ(w->cIndex, 11);  // level setting
      w->LevelFieldSet(-30);
      w->RightClick();
    }
    ASSERT_EQ(w->cIndex, 5);
    Mess().fire();
    Ticks(3);
    ASSERT_TRUE(host.summing);
    host.inVol = c.inVol;
    host.outVol = c.outVol;
    w->seOutVol = c.levelField;
    Mess().fire();
    EXPECT_EQ(w->warnText, GetUiText(c.text));
    EXPECT_EQ(w->warnHeader, GetUiText(855));
    EXPECT_FALSE(host.summing);
    EXPECT_FALSE(w->rightShown);
    EXPECT_FALSE(w->middleShown);
    EXPECT_EQ(w->cIndex, 5);
    host.was = false;
  }
}

TEST_F(Wizard, NothingIsMeasuredWhileTheTestSignalIsOff) {
  // The internal noise stops (its sound server died, its device was removed): told by the main
  // window on the level setting and while measuring, found off by the measurement's own tick, or
  // found ended in its stream before the notice, while the dying server already answers no
  // volume. The step ends on a page that says so, the noise is switched silent, no sum runs, and
  // the middle button offers a way on that keeps what was done, named in the page's text: Back on
  // the level setting (to the page whose Next sets the level anew), Repeat after a measurement
  // (from the immission's page, at the level set). Without the noise in use the notice changes
  // nothing.
  struct Case {
    const char* name;
    bool pink;
    bool measuring;  // else on the level setting
    int how;         // 0 the main window's notice, 1 the output found off, 2 the stream found ended
    bool ends;
    int errorState;
    int caption;  // of the middle button
  };
  const Case cases[] = {
      {"level setting, notice", true, false, 0, true, 11, 1104},
      {"measuring, notice", true, true, 0, true, 9, 938},
      {"measuring, output found off", true, true, 1, true, 9, 938},
      {"measuring, stream found ended, no volumes", true, true, 2, true, 9, 938},
      {"external source, notice", false, true, 0, false, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.output = true;
    host.lost = false;
    host.was = true;
    host.inVol = 50;
    host.outVol = 70;
    loc->Clear();
    Make(1);
    ASSERT_TRUE(w->Open());
    w->RightClick();
    w->RightClick();
    Describe(QStringLiteral("front of house"));
    if (w->checkUsePink != c.pink) w->PinkClick();
    w->RightClick();
    if (c.pink) w->LevelFieldSet(-25);
    if (c.pink && c.measuring) w->RightClick();
    const int state = w->cIndex;
    ASSERT_EQ(state, c.measuring ? 5 : 11);
    if (c.measuring) {
      Mess().fire();
      Ticks(3);
      ASSERT_TRUE(host.summing);
    }
    host.sends.clear();
    if (c.how == 0) {
      host.output = false;
      w->RemoteCommand(kCodeKorrTestSignalLost, 0);
    } else if (c.how == 1) {
      host.output = false;
      Mess().fire();
    } else {
      host.lost = true;
      host.inVol = host.outVol = kVolumeUnknown;
      Mess().fire();
    }
    if (!c.ends) {
      EXPECT_TRUE(host.summing);
      EXPECT_NE(w->page, TKorrPage::tsError);
      continue;
    }
    EXPECT_EQ(w->page, TKorrPage::tsError);
    EXPECT_EQ(w->PageHeading(), QStringLiteral("Test Signal Stopped"));
    EXPECT_EQ(w->cIndex, c.errorState);
    EXPECT_FALSE(host.summing);
    EXPECT_FALSE(Mess().active);
    EXPECT_FALSE(Level().active);
    EXPECT_FALSE(Error().active);
    EXPECT_FALSE(w->rightShown);
    ASSERT_TRUE(w->middleShown);
    EXPECT_EQ(w->MiddleCaption(), GetUiText(c.caption));
    EXPECT_TRUE(w->warnText.contains(QStringLiteral("\"") + w->MiddleCaption() + QStringLiteral("\"")))
        << w->warnText.toStdString();
    EXPECT_NE(std::find(host.sends.begin(), host.sends.end(), std::pair<int, long>{kCodeTestSignalOnOff, 0}),
              host.sends.end());
    // A notice that follows changes nothing.
    w->RemoteCommand(kCodeKorrTestSignalLost, 0);
    EXPECT_EQ(w->cIndex, c.errorState);
    // With the noise there again the middle button and Next set the level again, at the level
    // set before, with the noise on.
    host.output = true;
    host.lost = false;
    host.posts.clear();
    w->MiddleClick();
    ASSERT_EQ(w->cIndex, 4);
    w->RightClick();
    EXPECT_EQ(w->cIndex, 11);
    EXPECT_NE(w->page, TKorrPage::tsError);
    EXPECT_EQ(w->seOutVol, -25);
    EXPECT_NE(std::find(host.posts.begin(), host.posts.end(), std::pair<int, long>{kCodeTestSignalOnOff, 1}),
              host.posts.end());
  }
  host.was = false;
}

TEST_F(Wizard, TheLossOfTheTestSignalWinsOverTheErrorPageItsStepShowedFirst) {
  // A dying sound server takes the volumes and the level of the input with it: its step may show
  // the volume page or the level's page before the loss is told. The notice of the loss then
  // shows the loss and its way on instead; an error page of a step without the noise stays.
  struct Case {
    const char* name;
    bool volume;  // the volume page; else the level varied
  };
  for (const Case& c : {Case{"volume page", true}, Case{"level varied", false}}) {
    SCOPED_TRACE(c.name);
    host.output = true;
    host.was = true;
    host.inVol = 50;
    host.outVol = 70;
    loc->Clear();
    ToImmissionMeasurement(true);
    Mess().fire();
    Ticks(3);
    if (c.volume)
      host.inVol = 20;
    else
      host.rmsM = 0.01;
    Mess().fire();
    ASSERT_EQ(w->page, TKorrPage::tsError);
    ASSERT_NE(w->PageHeading(), QStringLiteral("Test Signal Stopped"));
    if (c.volume) {
      EXPECT_EQ(w->PageHeading(), GetUiText(855));
      // The volume page ends the step: its noise falls silent too.
      EXPECT_NE(std::find(host.sends.begin(), host.sends.end(), std::pair<int, long>{kCodeTestSignalOnOff, 0}),
                host.sends.end());
    }
    host.output = false;
    w->RemoteCommand(kCodeKorrTestSignalLost, 0);
    EXPECT_EQ(w->PageHeading(), QStringLiteral("Test Signal Stopped"));
    EXPECT_EQ(w->cIndex, 9);
    EXPECT_TRUE(w->middleShown);
    EXPECT_FALSE(w->rightShown);
    Error().fire();  // a timer of the page before shows nothing more
    EXPECT_FALSE(w->rightShown);
    host.rmsM = 0.1;
  }
  host.was = false;
}

TEST_F(Wizard, EveryStepThatNeedsTheTestSignalShowsItOffAndOffersNoNextWithoutIt) {
  // Found off as a step begins (its server died before): the level setting and the measuring
  // position's ramp show the loss at once and offer no Next. Lost at the measuring position, or
  // in the measurement of an added location, the way on keeps the immission measured: Repeat
  // leads to the measuring position's description, Back to list to the list.
  host.output = true;
  loc->Clear();
  Make(1);
  ASSERT_TRUE(w->Open());
  w->RightClick();
  w->RightClick();
  Describe(QStringLiteral("front of house"));
  if (!w->checkUsePink) w->PinkClick();
  host.output = false;
  host.posts.clear();
  w->RightClick();  // Next into the level setting without the noise
  EXPECT_EQ(w->page, TKorrPage::tsError);
  EXPECT_EQ(w->PageHeading(), QStringLiteral("Test Signal Stopped"));
  EXPECT_EQ(w->cIndex, 11);
  EXPECT_FALSE(w->rightShown);
  EXPECT_TRUE(w->middleShown);
  EXPECT_FALSE(std::find(host.posts.begin(), host.posts.end(), std::pair<int, long>{kCodeTestSignalOnOff, 1}) !=
               host.posts.end());

  // The immission measured with the noise, then the measuring position.
  host.output = true;
  w->MiddleClick();
  w->RightClick();
  ASSERT_EQ(w->cIndex, 11);
  w->RightClick();
  ASSERT_EQ(w->cIndex, 5);
  host.stops = {{0.2, 0.2, 0.2}};
  Ticks(200);
  ASSERT_EQ(w->cIndex, 16);
  w->RightClick();
  ASSERT_EQ(w->cIndex, 30);
  ASSERT_EQ(loc->GetLocCount(), 1);
  struct Case {
    const char* name;
    bool offBefore;  // the output off before Next; else lost once the ramp has ended
    bool added;      // an added location (from the list); else the measuring position
    int errorState;
    int caption;
    int afterMiddle;
  };
  const Case cases[] = {
      {"measuring position, off before", true, false, 15, 938, 6},
      {"measuring position, lost as it measures", false, false, 15, 938, 6},
      {"added location, lost as it measures", false, true, 38, 1169, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.output = true;
    if (c.added) {
      w->MiddleClick();  // add a location
      Describe(QStringLiteral("barrier right"));
      ASSERT_EQ(w->cIndex, 33);
    } else {
      w->RightClick();
      Describe(QStringLiteral("mixing desk"));
      ASSERT_EQ(w->cIndex, 7);
    }
    if (c.offBefore) host.output = false;
    w->RightClick();
    if (!c.offBefore) {
      ASSERT_TRUE(Level().active);
      Level().fire();
      host.output = false;
      w->RemoteCommand(kCodeKorrTestSignalLost, 0);
    }
    EXPECT_EQ(w->PageHeading(), QStringLiteral("Test Signal Stopped"));
    EXPECT_EQ(w->cIndex, c.errorState);
    EXPECT_FALSE(Level().active);
    EXPECT_FALSE(Mess().active);
    EXPECT_FALSE(w->rightShown);
    ASSERT_TRUE(w->middleShown);
    EXPECT_EQ(w->MiddleCaption(), GetUiText(c.caption));
    w->MiddleClick();
    EXPECT_EQ(w->cIndex, c.afterMiddle);
    EXPECT_EQ(loc->GetLocCount(), 1);
    if (w->cIndex != 30) {
      w->LeftClick();  // back to the list
      ASSERT_EQ(w->cIndex, 30);
    }
  }
}

TEST_F(Wizard, OnlyAnArmedRampStartsTheMeasuringPosition) {
  ToImmissionMeasurement(true);  // via the level setting, at -60
  EXPECT_EQ(loc->GetSeV(), -60);
  loc->SetSeTgVol(-40);
  w->seOutVol = -40;
  host.stops = {{0.2, 0.2, 0.2}};
  Ticks(200);
  w->RightClick();
  w->RightClick();
  Describe(QStringLiteral("mixing desk"));
  ASSERT_EQ(w->cIndex, 7);
  // A level command from elsewhere: the ramp runs and ends, nothing starts.
  w->levelEnabled = true;
  w->LevelButton(-55);
  while (Level().active) Level().fire();
  EXPECT_EQ(w->cIndex, 7);
  EXPECT_FALSE(Mess().active);
  // Next arms it: -60 up to the stored -40, then the measurement starts.
  w->RightClick();
  EXPECT_EQ(w->seOutVol, -60);
  int ticks = 0;
  while (Level().active) {
    Level().fire();
    ++ticks;
  }
  EXPECT_EQ(ticks, 20);
  EXPECT_EQ(w->cIndex, 8);
  EXPECT_TRUE(Mess().active);
}

TEST_F(Wizard, HeldEnterDoesNotRunThroughPages) {
  Make(2);
  ASSERT_TRUE(w->Open());
  EXPECT_TRUE(w->EnterKey(false, false));
  EXPECT_EQ(w->cIndex, 1);
  w->MemoChanged(QStringLiteral("mixing desk"));
  EXPECT_FALSE(w->EnterKey(true, false));  // auto-repeat
  EXPECT_FALSE(w->EnterKey(false, true));  // the memo has the focus
  EXPECT_EQ(w->cIndex, 1);
  EXPECT_TRUE(w->EnterKey(false, false));
  EXPECT_EQ(w->cIndex, 10);
  EXPECT_DOUBLE_EQ(w->klA, 0.0);
  w->cIndex = 5;
  w->rightShown = false;
  EXPECT_FALSE(w->EnterKey(false, false));
}

TEST_F(Wizard, ConfigurationClampsTheDuration) {
  struct Case {
    bool music;
    int ticked, click, after;
  };
  // A cleared store holds 15 s; music correction raises it to 60 s and keeps the shorter boxes off.
  for (const auto& c :
       std::vector<Case>{{false, 15, 45, 45}, {true, 60, 30, 60}, {true, 60, 120, 120}, {false, 15, 120, 120}}) {
    Make(1, false, -60, c.music);
    ASSERT_TRUE(w->Open());
    w->RightClick();
    ASSERT_EQ(w->cIndex, 24);
    EXPECT_EQ(w->DurationTicked(), c.ticked);
    EXPECT_EQ(w->DurationEnabled(30), !c.music);
    EXPECT_EQ(w->musicLineShown, c.music);
    w->DurationClick(c.click);
    EXPECT_EQ(loc->GetDauer(), c.after);
  }
}
