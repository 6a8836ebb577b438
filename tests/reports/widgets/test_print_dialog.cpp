// The print choices: first use, stored groups, hidden boxes, the group rules, Cancel, the
// language fallback; and the dialog that shows them, in both schemes at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <cmath>
#include <map>

#include "common/uMainStrings.h"
#include "common/uPrintVars.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "reports/uPrintConfig.h"
#include "reports/widgets/uPrint.h"
#include "support/ReportFixtures.h"
#include "support/Screenshots.h"
#include "support/TzGuard.h"

using namespace vx;
using namespace vx::test;
using B = TPrintChoices;

namespace {

struct PrintChoices : ::testing::Test {
  TzGuard tz{"UTC0"};
  TDaten d;
  void SetUp() override {
    FillF1(d);
    d.SetShowLeq(true);
    d.SetShowLeqK(false);
    d.SetShowPeak(true);
    InfoPrint = EinzelPrint = GrafikPrint = TPrintInfo{};
    SetUiLanguage(kLangEnglish);
  }
  void TearDown() override { InfoPrint = EinzelPrint = GrafikPrint = TPrintInfo{}; }
};

}  // namespace

TEST_F(PrintChoices, FirstUseFollowsTheMeasurement) {
  TPrintConfig cfg;
  TPrintChoices c;
  cfg.Prepare(c, d, kLangEnglish);
  // Report ticked with what the measurement must report; LAeq5min is informative: enabled, unticked.
  EXPECT_TRUE(c.Ticked(B::spProt));
  EXPECT_TRUE(c.Ticked(B::spLeq));
  EXPECT_FALSE(c.Ticked(B::spLeqK));
  EXPECT_TRUE(c[B::spLeqK].GetIsEnabled());
  EXPECT_TRUE(c.Ticked(B::spPeak));
  // Attachments off; their quantities follow the graph's flags; the graph in colour.
  EXPECT_FALSE(c.Ticked(B::sEinzel));
  EXPECT_FALSE(c.Ticked(B::sGrafik));
  EXPECT_TRUE(c.Ticked(B::sELeq));
  EXPECT_FALSE(c.Ticked(B::sELeqK));
  EXPECT_TRUE(c.Ticked(B::sGPeak));
  EXPECT_TRUE(c.Ticked(B::sGColor));
  EXPECT_FALSE(c[B::sELeq].GetIsEnabled());
  EXPECT_TRUE(c.PrintShown());
  // No LEQ120 and no whole-measurement Leq: both boxes hidden.
  EXPECT_FALSE(c[B::spL120].GetVisible());
  EXPECT_FALSE(c[B::spLFull].GetVisible());
  const TPrintInfo p = cfg.GetPrintSettings(1);
  // Until confirmed the group is the first-use state: every quantity the measurement records.
  EXPECT_TRUE(p.selected && p.leq && p.peak && p.leqK && !p.valSet);
  EXPECT_EQ(cfg.GetLangId(), kLangEnglish);
  EXPECT_EQ(cfg.GetPrintSettings(7), TPrintInfo{});
}

TEST_F(PrintChoices, StoredGroupsHiddenBoxesRulesAndCancel) {
  // Stored groups with Leq 120 and the whole Leq ticked, the single values chosen.
  InfoPrint = {false, true, false, true, false, true, true, true};
  EinzelPrint = {true, true, false, true, false, false, false, true};
  TPrintConfig cfg;
  TPrintChoices c;
  cfg.Prepare(c, d, 3);  // a language the list does not offer: German
  EXPECT_EQ(cfg.GetLangId(), kLangGerman);
  // The protocol's quantities follow the measurement, not the stored group.
  EXPECT_TRUE(c.Ticked(B::spLeq));
  EXPECT_FALSE(c.Ticked(B::spLeqK));
  EXPECT_TRUE(c.Ticked(B::sEinzel));
  EXPECT_TRUE(c.Ticked(B::sEOver));
  // Cancel: the stored states stand.
  EXPECT_EQ(cfg.GetPrintSettings(1), InfoPrint);
  // The hidden Leq 120 and whole-measurement boxes keep their tick but report nothing.
  EXPECT_TRUE(c[B::spL120].GetIsSelected());
  const TPrintInfo got = c.GetValues(1);
  EXPECT_FALSE(got.l120);
  EXPECT_FALSE(got.lFull);
  // Unticking every single-value quantity ticks Leq again.
  c.Click(B::sELeqK);
  EXPECT_FALSE(c.Ticked(B::sELeqK));
  c.Click(B::sELeq);
  EXPECT_TRUE(c.Ticked(B::sELeq));
  // The report ticked but none of its quantities: not selected.
  c.Click(B::spLeq);
  c.Click(B::spPeak);
  EXPECT_FALSE(c.GetValues(1).selected);
  // Unticking the three main boxes hides Print.
  c.Click(B::spProt);
  c.Click(B::sEinzel);
  EXPECT_FALSE(c.PrintShown());
  EXPECT_FALSE(c[B::spLeq].GetIsEnabled());
  cfg.Confirm(c, kLangEnglish);
  EXPECT_TRUE(cfg.GetPrintSettings(2).valSet);
  EXPECT_FALSE(cfg.GetPrintSettings(2).selected);
  EXPECT_EQ(cfg.GetLangId(), kLangEnglish);
}

TEST_F(PrintChoices, TheDialogInBothSchemesAndTwoScales) {
  std::map<int, int> captionPx;  // the buttons' caption height by DPI
  for (const ShotVariant& v : kShotVariants) {
    SCOPED_TRACE(v.Name("print_dialog").toStdString());
    ApplyShotVariant apply(v);
    TPrintConfig cfg;
    TPrintChoices c;
    cfg.Prepare(c, d, kLangEnglish);
    TfPrint dlg(nullptr, c);
    dlg.SetHeader(QStringLiteral("Summer Night"));
    EXPECT_TRUE(dlg.SetLanguage(kLangEnglish));
    EXPECT_FALSE(dlg.SetLanguage(5));
    dlg.ApplyScale(v.ppi / 96.0);
    EXPECT_EQ(dlg.width(), int(std::nearbyint(395 * v.ppi / 96.0)));
    // A click on the single-values group's first row ticks "Print single values" and enables its
    // quantities.
    dlg.ClickGroup(1, 5, 2);
    EXPECT_TRUE(c.Ticked(B::sEinzel));
    EXPECT_TRUE(c[B::sELeq].GetIsEnabled());
    QApplication::processEvents();
    EXPECT_TRUE(dlg.grab().toImage().save(ShotPath(v.Name("print_dialog"))));
    EXPECT_EQ(dlg.GetLanguageId(), kLangEnglish);
    captionPx[v.ppi] = std::abs(dlg.pbPrint->Buffer().Font.Height);
    EXPECT_EQ(std::abs(dlg.pbCancel->Buffer().Font.Height), captionPx[v.ppi]);
  }
  // the buttons' captions grow with the dialog
  EXPECT_NEAR(captionPx[144], 1.5 * captionPx[96], 1.0) << captionPx[96] << " px at 96 DPI";
}

// Saving a PDF, the confirming button says so, in either language and after a language switch.
TEST_F(PrintChoices, TheConfirmingButtonSaysWhatItDoes) {
  for (const int lang : {kLangEnglish, kLangGerman}) {
    SetUiLanguage(lang);
    TPrintConfig cfg;
    TPrintChoices c;
    cfg.Prepare(c, d, lang);
    TfPrint print(nullptr, c);
    EXPECT_EQ(print.pbPrint->Caption(), lang == kLangGerman ? QStringLiteral("Drucken") : QStringLiteral("Print"));
    TfPrint save(nullptr, c);
    save.SetSavesPdf(true);
    EXPECT_EQ(save.pbPrint->Caption(), lang == kLangGerman ? QStringLiteral("Speichern") : QStringLiteral("Save"));
    SetUiLanguage(lang == kLangGerman ? kLangEnglish : kLangGerman);
    save.SetCaptions();
    EXPECT_EQ(save.pbPrint->Caption(), lang == kLangGerman ? QStringLiteral("Save") : QStringLiteral("Speichern"));
  }
  SetUiLanguage(kLangEnglish);
}
