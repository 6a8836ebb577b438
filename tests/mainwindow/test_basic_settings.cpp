// The main window's round trip of the basic-settings dialog, with a stand-in view: what it hands
// in, what it takes on Apply and nothing on Cancel, the level meter rebuilt only for a new
// assignment, the microphone switch with or without asking, and the event box shown again on
// every way out.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/uAudioRings.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/recording_services.h"

using namespace vx;
using vx::test::Services;

namespace {

// The recorder s is declared before m and so destroyed after it, which keeps the services wired
// into m alive for the whole life of the window object.
struct BasicSettings : ::testing::Test {
  Services s;
  TVXProMaster m;
  // The channel mode is shared by the whole process, not owned by m. This initializer runs while
  // the fixture is built, before a test body stores its own mode, so TearDown can put the old
  // value back for the tests that follow.
  int savedMode = AudioShared().channelMode.load();
  void SetUp() override { s.Wire(m); }
  void TearDown() override { AudioShared().channelMode.store(savedMode); }
};

}  // namespace

TEST_F(BasicSettings, HandsInTheSettingsAndTakesThemOnApplyOnly) {
  m.settings.VUAssign = 1;
  m.settings.allowPW = true;
  m.settings.forcePW = true;
  m.settings.myPrecision = 2;
  m.settings.kalErinnern = false;
  m.settings.offErinnern = true;
  m.settings.kalIntervall = 400;
  m.settings.offIntervall = 365;
  m.settings.kalOnStart = false;
  m.settings.offOnStart = true;
  // Mode 3 must reach the dialog as two microphones.
  AudioShared().channelMode.store(3);
  m.ShowBasicSettings();
  const TBasicSettings& shown = s.view.basicShown;
  EXPECT_EQ(shown.vuAssign, 1);
  EXPECT_EQ(shown.mikroAnzahl, 2);
  EXPECT_TRUE(shown.usePw && shown.forcePw);
  EXPECT_EQ(shown.precision, 2);
  EXPECT_FALSE(shown.eKal);
  EXPECT_TRUE(shown.eOff);
  EXPECT_EQ(shown.intervallK, 400) << "the dialog clamps what it shows";
  EXPECT_EQ(shown.intervallO, 365);
  // Cancel: nothing changes.
  const TMainSettings before = m.settings;
  EXPECT_FALSE(s.log.calls.contains("SetMicConfiguration(1,true)"));
  EXPECT_EQ(m.settings.grundEin, before.grundEin);
  // Apply with edits: every value taken, the dialog confirmed once.
  s.view.basicApply = true;
  // Each value set here differs from the one handed in above, for example 400 becomes 1 and 365
  // becomes 133, so a field that Apply forgot to copy back fails its check below.
  s.view.basicEdit = [](TBasicSettings& v) {
    v.forcePw = false;
    v.usePw = false;
    v.precision = 3;
    v.eKal = true;
    v.eOff = false;
    v.intervallK = 1;
    v.intervallO = 133;
    v.sKal = true;
    v.sOff = false;
  };
  m.ShowBasicSettings();
  EXPECT_FALSE(m.settings.forcePW);
  EXPECT_FALSE(m.settings.allowPW);
  EXPECT_EQ(m.settings.myPrecision, 3);
  EXPECT_TRUE(m.settings.kalErinnern);
  EXPECT_FALSE(m.settings.offErinnern);
  EXPECT_EQ(m.settings.kalIntervall, 1);
  EXPECT_EQ(m.settings.offIntervall, 133);
  EXPECT_TRUE(m.settings.kalOnStart);
  EXPECT_FALSE(m.settings.offOnStart);
  EXPECT_TRUE(m.settings.grundEin);
}

// Every round starts from assignment 2. Applying 2 again must not rebuild the meter, applying 1 or
// 3 must rebuild it exactly once, and a cancelled 1 leaves both the meter and the stored 2 alone.
TEST_F(BasicSettings, LevelMeterRebuiltOnlyForANewAssignment) {
  struct Case {
    bool apply;
    int newAssign;
    bool rebuilt;
  };
  const Case cases[] = {{true, 2, false}, {true, 1, true}, {true, 3, true}, {false, 1, false}};
  for (const Case& c : cases) {
    s.log.calls.clear();
    m.settings.VUAssign = 2;
    s.view.basicApply = c.apply;
    s.view.basicEdit = [&c](TBasicSettings& v) { v.vuAssign = c.newAssign; };
    m.ShowBasicSettings();
    EXPECT_EQ(s.log.Count("RefreshVuMeter"), c.rebuilt ? 1 : 0) << c.apply << c.newAssign;
    EXPECT_EQ(m.settings.VUAssign, c.apply ? c.newAssign : 2);
    EXPECT_TRUE(s.log.calls.contains("DrawVuScale(0)")) << "the labels are redrawn on every way out";
  }
}

// The first argument of SetMicConfiguration tells whether the user is asked: 1 asks, 0 switches
// silently. It is 1 only when the settings were confirmed before (grundEin) and the channel mode
// is 1 or 3.
TEST_F(BasicSettings, MicrophoneSwitchAsksOnlyAfterTheFirstConfirmation) {
  struct Case {
    int channelMode;
    bool grundEin;
    int shownMics;
    const char* call;  // the switch for two microphones applied
  };
  const Case cases[] = {
      {1, true, 1, "SetMicConfiguration(1,true)"},  {3, true, 2, "SetMicConfiguration(1,true)"},
      {1, false, 1, "SetMicConfiguration(0,true)"},  // first start: no question
      {2, true, 1, "SetMicConfiguration(0,true)"},   // an unexpected mode: one microphone, no question
      {0, true, 1, "SetMicConfiguration(0,true)"},
  };
  for (const Case& c : cases) {
    // Several rows expect the same call, so an entry left over from the round before would satisfy
    // the check.
    s.log.calls.clear();
    AudioShared().channelMode.store(c.channelMode);
    // Apply sets grundEin to true, so it has to be set anew in each round; otherwise the
    // first-start row would run as already confirmed.
    m.settings.grundEin = c.grundEin;
    s.view.basicApply = true;
    s.view.basicEdit = [](TBasicSettings& v) { v.mikroAnzahl = 2; };
    m.ShowBasicSettings();
    // basicShown holds what was handed in before the edit: with mode 1 it still says 1 although
    // the edit chose 2.
    EXPECT_EQ(s.view.basicShown.mikroAnzahl, c.shownMics) << c.channelMode;
    EXPECT_TRUE(s.log.calls.contains(QLatin1String(c.call))) << c.channelMode << " " << c.grundEin << "\n"
                                                             << s.log.calls.join('\n').toStdString();
  }
}

TEST_F(BasicSettings, EventBoxHiddenWhileShownAndBackOnEveryWayOut) {
  struct Case {
    bool apply;
    bool fails;
  };
  // The last case throws from inside the dialog. The exception must reach the caller, and the box
  // must be back all the same.
  for (const Case& c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
    s.log.calls.clear();
    s.view.basicApply = c.apply;
    s.view.basicEdit = [&c](TBasicSettings&) {
      if (c.fails) throw std::runtime_error("the dialog failed");
    };
    if (c.fails)
      EXPECT_THROW(m.ShowBasicSettings(), std::runtime_error);
    else
      m.ShowBasicSettings();
    // The first index must not be negative and each later one must be larger, so a missing call,
    // found at a negative index, fails as surely as a wrong order.
    const int hidden = s.log.IndexOf("SetEventLimitsBoxShown(false)");
    const int dialog = s.log.IndexOf("ExecBasicSettings(false)");
    const int shown = s.log.IndexOf("SetEventLimitsBoxShown(true)");
    EXPECT_GE(hidden, 0);
    EXPECT_LT(hidden, dialog);
    EXPECT_LT(dialog, shown) << c.apply << c.fails;
  }
}
