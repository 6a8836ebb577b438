// The regulation chooser's round trip through the main window with a test's view: the chosen
// definition is put in force, the settings are applied and the definitions are in the settings
// store at once; Cancel, an id the handler no longer has and a running measurement change nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/recording_services.h"
#include "platform/uRegistry.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

struct ChooserView : test::RecView {
  using RecView::RecView;
  std::optional<std::int32_t> answer;
  int shown = 0;
  QString preselect;
  std::int32_t lastPresetId = 0;
  std::optional<std::int32_t> SelectRegulation(const QString& name, std::int32_t last) override {
    ++shown;
    preselect = name;
    lastPresetId = last;
    return answer;
  }
};

struct Regulation : ::testing::Test {
  test::TempRegistry reg;
  QTemporaryDir dir;
  test::Services s;
  ChooserView view{s.log};
  TVXProMaster m;
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    SetUiLanguage(kLangEnglish);
    s.Start(m, view, dir);
    ASSERT_NE(m.PresetHandler(), nullptr);
    const QString folder = m.PresetHandler()->GetPresetDir();
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/stage.vup"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Info]\r\nInfoD=Buehne\r\nInfoE=Stage\r\n[Messung 1]\r\nGelb=90\r\nRot=96\r\n");
    f.close();
    m.PresetHandler()->ScanForData();
  }
  void TearDown() override {
    m.FormDestroy();
    m.SetView(nullptr);
  }
  // The limit of the first entry of the definition in force, as the settings store holds it.
  double StoredLimit() {
    reg.Reload();
    TRegistry r;
    if (!r.OpenKeyReadOnly(kRegistryKey)) return -1;
    return r.ReadFloat(QStringLiteral("Current1Ro"), -1);
  }
  int StageId() const {
    for (int i = 0; i < m.PresetHandler()->GetPresetCount(); ++i)
      if (m.PresetHandler()->GetPresetText(i, kLangEnglish) == QLatin1String("Stage")) return i;
    return -100;
  }
};

}  // namespace

TEST_F(Regulation, TheChoicePutsTheDefinitionInForceAndStoresItAtOnce) {
  m.settings.LastPresetId = 3;
  const int applied = m.applySettingsCount;
  view.answer = StageId();
  EXPECT_TRUE(m.aSelMVExecute());
  EXPECT_EQ(view.shown, 1);
  EXPECT_EQ(view.preselect, QStringLiteral("Germany (DIN15905-5)"));
  EXPECT_EQ(view.lastPresetId, 3);
  EXPECT_EQ(m.CurrentPreset().InfoE, QStringLiteral("Stage"));
  EXPECT_EQ(m.applySettingsCount, applied + 1);
  EXPECT_EQ(m.EinstellDaten()->GetMaxLEQ(), 96);
  EXPECT_EQ(StoredLimit(), 96.0);
  // The language of the preselection: the German description in German.
  SetUiLanguage(kLangGerman);
  view.answer = std::nullopt;
  EXPECT_FALSE(m.aSelMVExecute());
  EXPECT_EQ(view.preselect, QStringLiteral("Buehne"));
  // The user's own definition.
  view.answer = kPresetUser;
  EXPECT_TRUE(m.aSelMVExecute());
  EXPECT_EQ(m.CurrentPreset().InfoE, m.PresetHandler()->GetPreset(kPresetUser).InfoE);
  EXPECT_EQ(StoredLimit(), m.PresetHandler()->GetPreset(kPresetUser).messungen[0].Rot);
}

TEST_F(Regulation, NothingChangesWithoutAValidChoiceOrDuringAMeasurement) {
  const int stage = StageId();
  struct Case {
    const char* what;
    std::optional<std::int32_t> answer;
    bool running;
    int shown;
  } cases[] = {
      {"cancelled", std::nullopt, false, 1},
      {"an id beyond the list", 7, false, 1},
      {"the built-in id", kPresetDin, false, 1},
      {"a measurement runs", stage, true, 0},
  };
  for (const Case& c : cases) {
    view.shown = 0;
    view.answer = c.answer;
    s.measurement.running = c.running;
    const int applied = m.applySettingsCount;
    EXPECT_FALSE(m.aSelMVExecute()) << c.what;
    EXPECT_EQ(view.shown, c.shown) << c.what;
    EXPECT_EQ(m.CurrentPreset().InfoE, QStringLiteral("Germany (DIN15905-5)")) << c.what;
    EXPECT_EQ(m.applySettingsCount, applied) << c.what;
  }
  s.measurement.running = false;
}
