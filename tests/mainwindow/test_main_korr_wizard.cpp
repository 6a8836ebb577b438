// The main window's side of the correction wizard: the run puts the correction preset, the test
// signal and the run status in place and restores them whatever happens, takes an accepted
// wizard's factors into the settings measurement, the offsets of the definition in force, the
// status line and the default measurement file, and keeps a method chosen on the location list
// for the next wizard without touching the settings. Also the clearing of the correction data,
// the immission menu and the activity states of the two wizards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <stdexcept>

#include "calibration/uApplyCalibration.h"
#include "calibration/uGetKorr.h"
#include "calibration/uKorrLocation.h"
#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainCalibration.h"
#include "mainwindow/uMainKorrWizard.h"
#include "platform/uCommandBus.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

void Pump(int rounds = 5) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

class RecordingView : public IMainView {
 public:
  int ShowMyMessage(const QString& text, const QString& header, const QString&, const QString&,
                    const QString&) override {
    messages << header + QStringLiteral(" | ") + text;
    return kMsgRight;
  }
  QStringList messages;
};

class RecordingDisplays : public IDisplays {
 public:
  void SetStatusInfo(int slot, const QString& text) override {
    if (slot >= 0 && slot < 3) status[slot] = text;
  }
  void SetEventLimitsBoxShown(bool shown) override { boxShown = shown; }
  QString status[3];
  bool boxShown = true;
};

// The wizard's window: a script works the wizard's logic while it "shows", as the real window
// hands clicks to it; the window's command target lives as long as it does.
class ScriptedWindows : public ICalibrationWindows {
 public:
  void ShowCalTable() override {}
  void FreeCalTable() override {}
  void ShowCalLogEdit(std::uint64_t, std::int32_t) override {}
  void FreeCalLogEdit() override {}
  void ShowEditKorr(std::int32_t, const QString&, TWinPos&) override {}
  bool TakeEditKorr(QString&, std::int32_t&, TWinPos&) override { return false; }
  int RunKorrWizard(TKorrWizardRun& run) override {
    ++runs;
    edits = {run.edit1, run.edit2, run.edRFlat};
    QObject target;
    const WindowHandle h = RegisterWindow(&target, [this](unsigned, std::intptr_t code, std::intptr_t arg) {
      received.push_back({static_cast<int>(code), arg});
    });
    run.opened(h);
    run.web->Publish(std::make_shared<TKorrWebSnapshot>(TKorrWebSnapshot{true, true, QStringLiteral("26;-62;")}));
    struct TEnd {
      TKorrWizardRun& run;
      WindowHandle h;
      ~TEnd() {
        run.closing();
        UnregisterWindow(h);
      }
    } end{run, h};
    return script ? script(*run.logic) : 2;
  }
  std::function<int(TaKorr&)> script;
  int runs = 0;
  QStringList edits;
  std::vector<std::pair<int, std::intptr_t>> received;
};

// The running main window's logic with its calibration service, the settings measurement's
// calibration at 120 dB, and posted codes recorded.
struct Rig {
  test::TempRegistry reg;
  QTemporaryDir dir;
  RecordingView view;
  RecordingDisplays displays;
  ScriptedWindows windows;
  TLevelOffsets offsets;
  TVXProMaster m;
  std::unique_ptr<TMainCalibration> cal;
  std::vector<std::pair<int, std::intptr_t>> posts;
  Rig() {
    m.SetFolderSources(test::TempFolderSources(dir));
    m.SetPoster([this](int code, std::intptr_t arg) { posts.push_back({code, arg}); });
    m.SetPowerSource([] { return TPowerStatus{}; });
    m.SetView(&view);
    m.SetDisplays(&displays);
    cal = std::make_unique<TMainCalibration>(m, offsets);
    cal->SetWindows(&windows);
    m.FormCreate();
    Pump();
    TDaten& d = *m.EinstellDaten();
    d.SetCalVal(120.0);
    d.SetCalTime(Now());
    d.SetKorrArt(-1);
    view.messages.clear();
    posts.clear();
  }
  ~Rig() {
    cal->SetWindows(nullptr);
    m.FormDestroy();
    m.SetCalibration(nullptr);
    m.SetView(nullptr);
    m.SetDisplays(nullptr);
  }
  TDaten& D() { return *m.EinstellDaten(); }
  bool Posted(int code) const {
    for (const auto& p : posts)
      if (p.first == code) return true;
    return false;
  }
  // What the engine runs with: weighting and period of the short-term Leq and the peak.
  std::array<int, 4> Engine() {
    const TPresetMeasurement k = m.EngineParams().PresetMeasurement(1), p = m.EngineParams().PresetMeasurement(2);
    return {k.Filter, k.Dauer, p.Filter, p.Dauer};
  }
};

// The state every run leaves behind, whatever happened inside it.
void ExpectRestored(Rig& r, const std::array<int, 4>& engine, const char* what) {
  EXPECT_EQ(r.Engine(), engine) << what;
  EXPECT_FALSE(r.m.settings.korrOn) << what;
  EXPECT_TRUE(r.m.canSetForeGround) << what;
  EXPECT_TRUE(r.displays.boxShown) << what;
  EXPECT_TRUE(r.m.statusMessung == kStatusIdle || r.m.statusMessung == kStatusLogo) << what;
  EXPECT_EQ(r.m.korrWeb->Read(), nullptr) << what;
  EXPECT_FALSE(r.cal->KorrWizard().IsOpen()) << what;
  EXPECT_TRUE(r.Posted(15)) << what;
}

}  // namespace

TEST(MainKorrWizard, AnAcceptedWizardReachesTheSettingsTheOffsetsOfTheDefinitionInForceAndTheFile) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  SetUiLanguage(kLangEnglish);
  Rig r;
  // The user's definition: the short-term Leq C-weighted, the peak unweighted.
  TVXPreset p = r.m.PresetHandler()->GetPreset(kPresetCurrent);
  p.messungen[1].Filter = 2;
  p.messungen[2].Filter = 4;
  r.m.PresetHandler()->SetPreset(kPresetCurrent, p);
  r.m.EngineParams().SetCurrentPreset(p);
  const std::array<int, 4> before = r.Engine();
  r.D().SetKorrVal(1, -1.25);
  std::array<int, 4> during{};
  bool korrOnDuring = false;
  r.windows.script = [&](TaKorr& k) {
    during = r.Engine();
    korrOnDuring = r.m.settings.korrOn;
    EXPECT_FALSE(r.displays.boxShown);
    EXPECT_FALSE(r.m.canSetForeGround);
    // What the wizard found with both microphones.
    k.KorrMode = 3;
    k.klA = -7.32;
    k.klC = -3.50;
    k.klZ = -3.49;
    return 1;
  };
  EXPECT_EQ(r.cal->aGetKorrExecute(), 1);
  // The factor fields start with the settings' factors, two decimals.
  EXPECT_EQ(r.windows.edits, (QStringList{"-1.25", "0.00", "0.00"}));
  EXPECT_EQ(during, (std::array<int, 4>{1, 10, 2, 6000}));
  EXPECT_TRUE(korrOnDuring);
  ExpectRestored(r, before, "accepted");

  EXPECT_EQ(r.D().GetKorrArt(), 3);
  EXPECT_DOUBLE_EQ(r.D().GetKorr(1), -7.32);
  // Each offset: the calibration plus the factor of its measurement's weighting in the user's
  // definition (not of the wizard's preset).
  EXPECT_NEAR(r.offsets.GetKorr(0), 120.0 - 7.32, 1e-9);
  EXPECT_NEAR(r.offsets.GetKorr(1), 120.0 - 3.50, 1e-9);
  EXPECT_NEAR(r.offsets.GetKorr(2), 120.0 - 3.49, 1e-9);
  EXPECT_EQ(r.displays.status[1], QStringLiteral("Correction Data LEQ: -7.3dB, Correction Data Peak: -3.5dB"));
  TDaten stored;
  ASSERT_EQ(stored.LoadFromFile(r.m.folders.defaultDatenDatei, kLoadAll), kLoadOk);
  EXPECT_DOUBLE_EQ(stored.GetKorr(1), -7.32);
  EXPECT_DOUBLE_EQ(stored.GetKorr(2), -3.50);
  EXPECT_DOUBLE_EQ(stored.GetKorr(4), -3.49);
  EXPECT_EQ(stored.GetKorrArt(), 3);
}

// A method chosen on the location list waits for the next wizard; the settings keep no method, so
// a start still has none. Cancel anywhere else forgets nothing and changes nothing.
TEST(MainKorrWizard, CancelOnTheLocationListKeepsTheMethodForTheNextWizardOnly) {
  Rig r;
  r.D().SetKorrVal(1, -2.0);
  r.windows.script = [](TaKorr& k) {
    k.KorrMode = 1;
    k.cIndex = 30;  // the location list
    return 2;
  };
  EXPECT_EQ(r.cal->aGetKorrExecute(), 2);
  EXPECT_EQ(r.D().GetKorrArt(), -1);
  EXPECT_DOUBLE_EQ(r.D().GetKorr(1), -2.0);

  int offered = -2;
  r.windows.script = [&](TaKorr& k) {
    offered = k.KorrMode;
    k.cIndex = 2;  // the method page
    return 2;
  };
  EXPECT_EQ(r.cal->aGetKorrExecute(), 2);
  EXPECT_EQ(offered, 1);
  r.windows.script = [&](TaKorr& k) {
    offered = k.KorrMode;
    k.KorrMode = 2;
    k.klA = k.klC = k.klZ = 0;
    return 1;
  };
  EXPECT_EQ(r.cal->aGetKorrExecute(), 1);
  EXPECT_EQ(offered, 1);
  EXPECT_EQ(r.D().GetKorrArt(), 2);
  // Accepted: the next wizard offers the settings' method again.
  r.windows.script = [&](TaKorr& k) {
    offered = k.KorrMode;
    return 2;
  };
  r.cal->aGetKorrExecute();
  EXPECT_EQ(offered, 2);
}

// Whatever ends the run early leaves the preset, the test signal's gate, the run status and the
// web state as they were, and says what went wrong: no windows at all, a failure inside the
// wizard, a default measurement file that cannot be written.
TEST(MainKorrWizard, FailuresLeaveNothingBehindAndAreTold) {
  SetUiLanguage(kLangEnglish);
  struct Case {
    const char* what;
    std::function<void(Rig&)> arrange;
    int result;
    const char* told;  // a part of the message
  };
  const Case cases[] = {
      {"no window", [](Rig& r) { r.cal->SetWindows(nullptr); }, 0, nullptr},
      {"a failure inside the wizard",
       [](Rig& r) { r.windows.script = [](TaKorr&) -> int { throw std::runtime_error("wizard broke"); }; }, 0,
       "wizard broke"},
      {"the default file cannot be written",
       [](Rig& r) {
         // A folder where the file should be.
         QDir().mkpath(r.m.folders.defaultDatenDatei);
         r.windows.script = [](TaKorr& k) {
           k.KorrMode = 2;
           return 1;
         };
       },
       1, "Default.vxm"},
  };
  for (const Case& c : cases) {
    Rig r;
    const std::array<int, 4> before = r.Engine();
    c.arrange(r);
    EXPECT_EQ(r.cal->aGetKorrExecute(), c.result) << c.what;
    Pump(20);
    ExpectRestored(r, before, c.what);
    if (c.told) {
      ASSERT_FALSE(r.view.messages.isEmpty()) << c.what;
      EXPECT_TRUE(r.view.messages.join('\n').contains(QLatin1String(c.told)))
          << c.what << ": " << r.view.messages.join('\n').toStdString();
    }
  }
}

// The wizard could not be made (its window missing): the user is told, nothing stays changed.
TEST(MainKorrWizard, AWizardWithoutAWindowIsToldAndChangesNothing) {
  SetUiLanguage(kLangEnglish);
  Rig r;
  struct NoWindow : ScriptedWindows {
    int RunKorrWizard(TKorrWizardRun&) override { return -1; }
  } none;
  r.cal->SetWindows(&none);
  const std::array<int, 4> before = r.Engine();
  EXPECT_EQ(r.cal->aGetKorrExecute(), 0);
  ExpectRestored(r, before, "no window");
  ASSERT_EQ(r.view.messages.size(), 1);
  EXPECT_TRUE(r.view.messages[0].contains(QStringLiteral("could not be opened")));
  EXPECT_EQ(r.D().GetKorrArt(), -1);
  r.cal->SetWindows(&r.windows);
}

// While the wizard is open: its remote-control switch sets the run status, and a calibration that
// became invalid reaches the wizard's window (code 259); the calibration wizard's switch does
// nothing while only the correction wizard is open.
TEST(MainKorrWizard, TheOpenWizardGetsItsCodesAndItsRunStatus) {
  Rig r;
  std::vector<std::int32_t> status;
  r.windows.script = [&](TaKorr& k) {
    r.cal->SetCorrectionRunning(true);
    status.push_back(r.m.statusMessung);
    r.cal->SetCalibrationRunning(true);
    status.push_back(r.m.statusMessung);
    r.cal->SetCorrectionRunning(true);
    r.cal->SetCorrectionRunning(false);
    status.push_back(r.m.statusMessung);
    // The calibration is invalidated by a channel-volume change.
    r.cal->InputVolumeChanged(2);
    Pump();
    (void)k;
    return 2;
  };
  r.cal->aGetKorrExecute();
  EXPECT_EQ(status, (std::vector<std::int32_t>{kStatusCorrection, kStatusLogo, kStatusLogo}));
  ASSERT_EQ(r.windows.received.size(), 1u);
  EXPECT_EQ(r.windows.received[0], std::make_pair(259, std::intptr_t{1}));
  // Closed: the switch changes nothing, and nothing more reaches the closed window.
  const std::int32_t idle = r.m.statusMessung;
  r.cal->SetCorrectionRunning(true);
  EXPECT_EQ(r.m.statusMessung, idle);
  r.D().SetCalTime(Now());
  r.cal->InputVolumeChanged(2);
  Pump();
  EXPECT_EQ(r.windows.received.size(), 1u);
}

TEST(MainKorrWizard, ClearCorrectionLeavesTheResetStateWithAnEmptyMeasuringPosition) {
  Rig r;
  TDaten& d = r.D();
  const TDateTime t = Now();
  for (int id : {1, 2, 4}) {
    d.SetKorrVal(id, -3.0);
    d.SetKorrText(id, QStringLiteral("Barrier"));
  }
  for (int id : {1, 2, 4, 8}) d.SetKorrTime(id, t);
  d.SetKorrText(8, QStringLiteral("Mixing desk"));
  d.SetKorrArt(3);
  ASSERT_NE(r.cal->KorrLocationsObject(), nullptr);
  r.cal->KorrLocationsObject()->Add(1, 1, 1, t, 1, 1, 1, "x");
  ASSERT_EQ(r.cal->KorrLocationCount(), 1);
  for (int lang : {kLangEnglish, kLangGerman}) {
    SetUiLanguage(lang);
    r.posts.clear();
    r.cal->ClearCorrection();
    for (int id : {1, 2, 4}) {
      EXPECT_EQ(d.GetKorr(id), 0.0) << id;
      EXPECT_EQ(d.GetKorrText(id), GetUiText(725)) << id;
      EXPECT_EQ(d.GetKorrTime(id), 0.0) << id;
    }
    EXPECT_EQ(d.GetKorrTime(8), 0.0);
    EXPECT_TRUE(d.GetKorrText(8).isEmpty());
    EXPECT_EQ(d.GetKorrArt(), -1);
    EXPECT_EQ(r.cal->KorrLocationCount(), 0);
    EXPECT_TRUE(r.Posted(15));
  }
  SetUiLanguage(kLangEnglish);
}

TEST(MainKorrWizard, TheStatusLineInBothLanguages) {
  Rig r;
  r.D().SetKorrVal(1, -5.8);
  r.D().SetKorrVal(2, -2.0);
  struct Case {
    int lang;
    QLocale locale;
    const char* text;
  };
  const Case cases[] = {
      {kLangEnglish, QLocale(QLocale::English, QLocale::UnitedStates),
       "Correction Data LEQ: -5.8dB, Correction Data Peak: -2.0dB"},
      {kLangGerman, QLocale(QLocale::German, QLocale::Germany),
       "Korrekturfaktor MIA -5,8dB, Korrekturfaktor MIC -2,0dB"},
  };
  for (const Case& c : cases) {
    SetUiLanguage(c.lang);
    QLocale::setDefault(c.locale);
    r.cal->ShowCorrectionStatus();
    EXPECT_EQ(r.displays.status[1], QString::fromUtf8(c.text));
  }
  SetUiLanguage(kLangEnglish);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST(MainKorrWizard, TheImmissionMenuGroupsTheWeightingsByTheirCorrectionTimes) {
  SetUiLanguage(kLangEnglish);
  const QString head = GetUiText(1069);
  const double t1 = 46000.5, t2 = t1 + 0.25, t3 = t1 + 1;
  struct Item {
    bool visible;
    QString suffix;
    int tag;
  };
  struct Case {
    double a, c, z;
    std::int32_t korrArt;
    std::array<Item, 4> items;
  };
  const Item off{false, QString(), 0};
  const Case cases[] = {
      {t1, t1, t1, 1, {{{true, "", 7}, off, off, {true, QString(), 8}}}},
      {t1, t1, t2, 1, {{{true, " (A + C)", 3}, {true, " (Z)", 4}, off, {true, QString(), 8}}}},
      {t1, t2, t1, 3, {{{true, " (A + Z)", 5}, {true, " (C)", 2}, off, {true, QString(), 8}}}},
      {t2, t1, t1, 0, {{{true, " (A)", 1}, {true, " (C + Z)", 6}, off, {true, QString(), 8}}}},
      {t1, t2, t3, 1, {{{true, " (A)", 1}, {true, " (C)", 2}, {true, " (Z)", 4}, {true, QString(), 8}}}},
      // No correction: the measuring position's item goes.
      {t1, t1, t1, 2, {{{true, "", 7}, off, off, {false, QString(), 8}}}},
  };
  for (const Case& c : cases) {
    const auto got = ImmissionMenu(true, c.a, c.c, c.z, c.korrArt);
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << " item " << i);
      EXPECT_EQ(got[i].visible, c.items[i].visible);
      if (!c.items[i].visible) continue;
      EXPECT_EQ(got[i].tag, c.items[i].tag);
      EXPECT_EQ(got[i].caption, i == 3 ? QString() : head + c.items[i].suffix);
    }
  }
  for (const TImmissionMenuItem& i : ImmissionMenu(false, t1, t2, t3, 1)) EXPECT_FALSE(i.visible);
}
