// The main window's round trip of the measurement-definition editor, with the editor's logic
// driven by a stand-in window: OK puts the edited definition in force and stores it (settings
// measurement, default measurement file, settings store), Cancel restores the definition as it
// was, and nothing opens while a measurement runs.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/recording_services.h"
#include "platform/uRegistry.h"
#include "settings/uOptionenMessung.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

using namespace vx;
using M = TOptionenMessungModel;

namespace {

// The window: the editor's logic over the handler, edited by `edit`, answered with `ok`.
struct EditorView : test::RecView {
  using RecView::RecView;
  std::function<void(M&)> edit;
  bool ok = true;
  int shown = 0;
  TVXPreset backupSeen;
  TMvEditResult ShowDefinitionEditor(TVXPresetHandler& handler, const TVXPreset& backup) override {
    ++shown;
    backupSeen = backup;
    M m(handler);
    m.InitUserPreset(backup);
    if (edit) edit(m);
    return {ok, m.ItemIndex(M::cbNKS), m.IsKalStart(), m.IsMaxHeadroom(), m.IsKalEnde()};
  }
};

struct EditDefinition : ::testing::Test {
  test::TempRegistry reg;
  QTemporaryDir dir;
  test::Services s;
  EditorView view{s.log};
  TVXProMaster m;
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    SetUiLanguage(kLangEnglish);
    s.Start(m, view, dir);
    ASSERT_NE(m.PresetHandler(), nullptr);
  }
  void TearDown() override { m.FormDestroy(); }
  double StoredUserLimit() {
    TRegistry r;
    return r.OpenKeyReadOnly(kRegistryKey) ? r.ReadFloat(QStringLiteral("User1Ro"), -1) : -1;
  }
};

}  // namespace

TEST_F(EditDefinition, OkPutsTheEditInForceAndStoresIt) {
  view.edit = [](M& e) {
    e.SetSpin(M::seARot, 104);
    e.SetSpin(M::seAGelb, 104);  // the limit moves to 105
    e.SelectItem(M::cbNKS, 1);
    e.ClickCheck(M::CheckKalStart);
    e.ClickCheck(M::CheckMaxHeadroom);
  };
  m.settings.LastPresetId = kPresetUser;
  m.EditMeasurementDefinition();
  ASSERT_EQ(view.shown, 1);
  const TVXPreset user = m.PresetHandler()->GetPreset(kPresetUser);
  EXPECT_EQ(user.messungen[0].Gelb, 104);
  EXPECT_EQ(user.messungen[0].Rot, 105);
  EXPECT_EQ(user.messungen[1].Rot, 105);  // linked
  EXPECT_EQ(m.CurrentPreset(), user);
  EXPECT_EQ(m.EinstellDaten()->GetMaxLEQ(), 105);
  EXPECT_EQ(m.EinstellDaten()->GetNKS(), 1);
  EXPECT_FALSE(m.settings.bCheckCal);
  EXPECT_FALSE(m.settings.bCheckMax);
  EXPECT_TRUE(m.settings.bCalStop);
  // on disk at once: the default measurement file and the settings store
  TDaten onDisk;
  ASSERT_EQ(onDisk.LoadFromFile(m.folders.defaultDatenDatei, kLoadHeaderPlain), kLoadOk);
  EXPECT_EQ(onDisk.GetMaxLEQ(), 105);
  EXPECT_EQ(onDisk.GetNKS(), 1);
  EXPECT_EQ(StoredUserLimit(), 105.0);
  EXPECT_EQ(s.log.Count(QStringLiteral("Repaint(%1)").arg(int(TMainBox::pbInfoMessung))), 1);
}

TEST_F(EditDefinition, CancelRestoresTheDefinitionExactly) {
  TVXPreset before = m.PresetHandler()->GetPreset(kPresetUser);
  before.messungen[0].Dauer = 3;  // an old list index: the editor stores -300 while it shows
  before.linkLeqK = false;
  m.PresetHandler()->SetPreset(kPresetUser, before);
  view.ok = false;
  view.edit = [](M& e) {
    e.SetSpin(M::seCrot, 140);
    e.ClickCheck(M::CheckLinkLeq);
    e.SetInfoText(QStringLiteral("changed"));
    e.SelectItem(M::cbMittelung, 3);
  };
  m.EditMeasurementDefinition();
  ASSERT_EQ(view.shown, 1);
  EXPECT_EQ(view.backupSeen, before);
  EXPECT_EQ(m.PresetHandler()->GetPreset(kPresetUser), before);
  EXPECT_EQ(StoredUserLimit(), before.messungen[0].Rot);
  EXPECT_FALSE(QFile::exists(m.folders.defaultDatenDatei));
}

TEST_F(EditDefinition, NotDuringAMeasurement) {
  s.measurement.running = true;
  const TVXPreset before = m.PresetHandler()->GetPreset(kPresetUser);
  view.edit = [](M& e) { e.SetSpin(M::seARot, 120); };
  m.EditMeasurementDefinition();
  EXPECT_EQ(view.shown, 0);
  EXPECT_EQ(m.PresetHandler()->GetPreset(kPresetUser), before);
  s.measurement.running = false;
}
