// A calibration run of the main window's calibration service with a stand-in for the wizard:
// what each use of the wizard leaves in the settings measurement, the calibration log and the
// posted codes, and that the level offsets and the engine's durations come back on every path.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <vector>

#include "calibration/uApplyCalibration.h"
#include "calibration/uCalLog.h"
#include "calibration/uKalibrierung.h"
#include "data/uDaten.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uEngineParams.h"
#include "mainwindow/uMainCalibration.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

// What the person does in the wizard, as the results its logic then holds.
struct WizardOutcome {
  int modal = 1;            // 1 accepted, 2 cancelled
  bool micCalGood = false;  // the measurement microphone was accepted before a cancel
  std::int32_t method = 0;  // 0 calibrator, 1 sound level meter
  bool onlyRef = false;     // the reference microphone alone
  double calM = 140.0;
  double refVal = 94.0;
  QString text = QStringLiteral("Cal-200 #17");
};

class WizardStandIn : public ICalibrationWindows {
 public:
  void ShowCalTable() override {}
  void FreeCalTable() override {}
  void ShowCalLogEdit(std::uint64_t, std::int32_t mode) override { remarkModes.push_back(mode); }
  void FreeCalLogEdit() override {}
  void ShowEditKorr(std::int32_t, const QString&, TWinPos&) override {}
  bool TakeEditKorr(QString&, std::int32_t&, TWinPos&) override { return false; }
  int RunKalibrierung(TKalWizardRun& run, const std::function<void(const TKalibrierungLogic&, int)>& take) override {
    TKalibrierungLogic k;
    run.setUp(k);
    kalPos.push_back(k.Kal_Pos);
    shownTime.push_back(k.GetCTM());
    canEdit.push_back(run.canEdit);
    durationsWhileOpen = params->PresetMeasurement(1).Dauer * 100 + params->PresetMeasurement(2).Dauer;
    offsetWhileOpen = offsets->GetKorr(0);
    k.KalM = outcome.calM;
    k.Cal_Time_M = 46000.5;
    k.MicCalGood = outcome.micCalGood;
    k.Berechnungs_art = outcome.method;
    k.refVal = outcome.refVal;
    k.calibratorText = outcome.text;
    if (outcome.onlyRef) k.DualMode = 1, k.CurrentMic = 2;
    take(k, outcome.modal);
    return outcome.modal;
  }

  WizardOutcome outcome;
  TEngineParams* params = nullptr;
  TLevelOffsets* offsets = nullptr;
  std::vector<std::int32_t> kalPos, remarkModes;
  std::vector<TDateTime> shownTime;  // the time the wizard's status line names
  std::vector<bool> canEdit;
  int durationsWhileOpen = 0;
  double offsetWhileOpen = -1;
};

struct MessageView : IMainView {
  int ShowMyMessage(const QString& text, const QString&, const QString&, const QString&, const QString&) override {
    texts << text;
    return kMsgRight;
  }
  QStringList texts;
};

struct Rig {
  Rig() {
    m.SetFolderSources(test::TempFolderSources(dir));
    m.SetPoster([this](int code, std::intptr_t arg) { posts.emplace_back(code, arg); });
    m.SetPowerSource([] { return TPowerStatus{}; });
    m.SetView(&view);
    m.SetCalibration(&cal);
    m.FormCreate();
    cal.InitCalLog();
    cal.SetWindows(&wizard);
    wizard.params = &m.EngineParams();
    wizard.offsets = &offsets;
  }
  ~Rig() {
    cal.SetWindows(nullptr);
    m.SetCalibration(nullptr);
    m.SetView(nullptr);
    m.FormDestroy();
  }
  TDaten& D() { return *m.EinstellDaten(); }
  bool Posted(int code, std::intptr_t arg) const {
    for (const auto& p : posts)
      if (p.first == code && p.second == arg) return true;
    return false;
  }

  test::TempRegistry reg;
  QTemporaryDir dir;
  TVXProMaster m;
  TLevelOffsets offsets;
  TMainCalibration cal{m, offsets};
  WizardStandIn wizard;
  MessageView view;
  std::vector<std::pair<int, std::intptr_t>> posts;
};

}  // namespace

TEST(MainCalibrationRun, EachUseOfTheWizardReachesTheSettingsAndTheLog) {
  struct Case {
    const char* name;
    bool canEdit, verification;
    WizardOutcome outcome;
    std::int32_t kalPos;  // the wizard's use
    double calVal;        // afterwards
    std::optional<double> offVor, offNach;
    std::optional<double> logValue;  // the new log entry's value, none without one
    std::int32_t logKind = 0;
  };
  WizardOutcome calibrated;
  WizardOutcome louder;
  louder.calM = 139.7;
  WizardOutcome meter;
  meter.method = 1;
  meter.calM = 141.0;
  WizardOutcome refAlone;
  refAlone.onlyRef = true;
  refAlone.calM = 138.0;
  WizardOutcome cancelAfterMic;
  cancelAfterMic.modal = 2;
  cancelAfterMic.micCalGood = true;
  cancelAfterMic.calM = 139.0;
  WizardOutcome cancelled;
  cancelled.modal = 2;
  cancelled.calM = 100.0;
  const Case cases[] = {
      {"calibration", true, false, calibrated, 1, 140.0, {}, {}, 140.0, 1},
      {"verification before", true, true, louder, 3, 140.0, -0.3, {}, -0.3, 8},
      {"verification after", false, true, louder, 4, 140.0, {}, -0.3, -0.3, 16},
      {"sound level meter", true, false, meter, 1, 141.0, {}, {}, {}, 0},
      {"reference microphone alone", true, false, refAlone, 1, 138.0, {}, {}, {}, 0},
      {"cancel after the measurement microphone", true, false, cancelAfterMic, 1, 139.0, {}, {}, 139.0, 1},
      {"cancelled", true, false, cancelled, 1, 140.0, {}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    TDaten& d = r.D();
    d.SetCalVal(140.0);
    d.SetCalTime(46000.0);
    d.SetOffTimeVor(46000.25);  // the last verification, after the calibration
    d.SetOffValVor(0.0);
    d.SetOffValNach(0.0);
    d.SetKorrVal(1, 0.0);
    d.SetKorrVal(2, 0.0);
    d.SetKorrVal(4, 0.0);
    r.cal.ApplyCalibration();
    const int entries = r.cal.CalLogShared()->NumEntries();
    const std::int32_t leqKurz = r.m.EngineParams().PresetMeasurement(1).Dauer;
    const std::int32_t peak = r.m.EngineParams().PresetMeasurement(2).Dauer;
    r.wizard.outcome = c.outcome;
    r.posts.clear();

    r.cal.DoCalibration(c.canEdit, c.verification);

    ASSERT_EQ(r.wizard.kalPos.size(), 1u);
    EXPECT_EQ(r.wizard.kalPos[0], c.kalPos);
    // A verification names the last verification; a calibration the last calibration.
    EXPECT_EQ(r.wizard.shownTime[0], c.verification ? 46000.25 : 46000.0);
    // While the wizard is open: levels in dBFS, a 10-s short-term Leq and a peak window of 2.
    EXPECT_EQ(r.wizard.offsetWhileOpen, 0.0);
    EXPECT_EQ(r.wizard.durationsWhileOpen, 10 * 100 + 2);
    // Afterwards the definition's durations and the calibrated offsets are back.
    EXPECT_EQ(r.m.EngineParams().PresetMeasurement(1).Dauer, leqKurz);
    EXPECT_EQ(r.m.EngineParams().PresetMeasurement(2).Dauer, peak);
    EXPECT_DOUBLE_EQ(r.offsets.GetKorr(0), c.calVal);
    EXPECT_DOUBLE_EQ(d.GetCalVal(), c.calVal);
    if (c.offVor) {
      EXPECT_NEAR(d.GetOffValVor(), *c.offVor, 1e-9);
    }
    if (c.offNach) {
      EXPECT_NEAR(d.GetOffValNach(), *c.offNach, 1e-9);
    }
    TCalLog& log = *r.cal.CalLogShared();
    if (c.logValue) {
      ASSERT_EQ(log.NumEntries(), entries + 1);
      const int id = c.logKind == 1 ? log.GetLastCalId(3) : log.GetLastOffId();
      ASSERT_GE(id, 0);
      EXPECT_NEAR(log.GetEntryVal(id), *c.logValue, 1e-9);
      EXPECT_EQ(log.GetEntryMode(id), c.logKind);
    } else {
      EXPECT_EQ(log.NumEntries(), entries);
    }
    // The displays start anew, are repainted and the state is checked; the run ends idle.
    EXPECT_TRUE(r.Posted(257, 2));
    EXPECT_TRUE(r.Posted(45, 3));
    EXPECT_TRUE(r.Posted(15, 0));
    EXPECT_EQ(r.m.statusMessung, kStatusIdle);
    // The file holds what the settings measurement holds.
    TDaten stored;
    ASSERT_EQ(stored.LoadFromFile(r.m.folders.defaultDatenDatei, kLoadHeaderPlain), kLoadOk);
    EXPECT_DOUBLE_EQ(stored.GetCalVal(), c.calVal);
  }
}

TEST(MainCalibrationRun, AFailedSaveIsToldAndTheOffsetsComeBack) {
  Rig r;
  TDaten& d = r.D();
  d.SetCalVal(130.0);
  d.SetCalTime(46000.0);
  r.cal.ApplyCalibration();
  // A folder where the default measurement file should be: it cannot be written.
  QFile::remove(r.m.folders.defaultDatenDatei);
  ASSERT_TRUE(QDir().mkpath(r.m.folders.defaultDatenDatei));
  r.cal.DoCalibration(true, false);
  EXPECT_DOUBLE_EQ(d.GetCalVal(), 140.0);
  EXPECT_DOUBLE_EQ(r.offsets.GetKorr(0), 140.0);
  EXPECT_DOUBLE_EQ(r.offsets.GetKorr(2), 140.0);
  EXPECT_EQ(r.m.EngineParams().PresetMeasurement(1).Dauer, DinPreset().messungen[1].Dauer);
  QCoreApplication::processEvents();
  ASSERT_FALSE(r.view.texts.isEmpty());
  EXPECT_TRUE(r.view.texts.join('\n').contains(r.m.folders.defaultDatenDatei)) << r.view.texts.join('\n').toStdString();
}
