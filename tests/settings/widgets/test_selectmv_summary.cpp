// The regulation chooser's summary as a plan of texts, places and colours (its fonts are
// measured, so it runs with the window system's fonts): the age line, the headers and the limits.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "settings/uSelectMV.h"
#include "settings/uVXPreset.h"

using namespace vx;

namespace {

class SelectMV : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    SetUiLanguage(kLangEnglish);
    SetColorScheme(0);
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
  QString Builtin() const { return dir_.filePath(QStringLiteral("Presets")); }
  QString User() const { return dir_.filePath(QStringLiteral("VX_PRESETS")); }
  QTemporaryDir dir_;
};

}  // namespace

TEST_F(SelectMV, SummaryAgeLineHeadersAndLimits) {
  TVXPresetHandler h(Builtin(), User());
  const TDateTime now = 46000.5;
  struct Case {
    double ageDays;
    int status[3];
    int naKoS;
    int ageLine;         // 0 shown, -1 none
    int limitsLine;      // -1 none
    const char* limits;  // "Limit:" or "Limits:"
    int infoLine;        // -1 none
  } cases[] = {
      {1096, {2, 1, 2}, 0, 0, 3, "Limits:", 9},   // three years: the age line moves all down by one
      {1095, {2, 1, 2}, 0, -1, 2, "Limits:", 8},  // two years and eleven months: none
      {1095, {2, 2, 2}, 0, -1, 2, "Limits:", -1}, {1095, {2, 1, 1}, 0, -1, 2, "Limit:", 5},
      {1095, {1, 1, 0}, 0, -1, -1, "", 2},  // nothing monitored: one header only
      {1095, {0, 0, 0}, 0, -1, -1, "", 2},
  };
  for (const Case& c : cases) {
    TVXPreset p = DinPreset();
    p.lastModDate = now - c.ageDays;
    p.naKoS = c.naKoS;
    for (int i = 0; i < 3; ++i) p.messungen[i].Status = c.status[i];
    const TSummaryPlan plan = SelectMVSummaryPlan(h, p, now, 1.0, 388, 290);
    const std::string where = std::to_string(c.ageDays) + " " + std::to_string(c.status[0]) +
                              std::to_string(c.status[1]) + std::to_string(c.status[2]);
    ASSERT_GT(plan.lineHeight, 0);
    const TSummaryText* age = plan.Find(QStringLiteral("This measurement definition is older than"));
    if (c.ageLine < 0) {
      EXPECT_EQ(age, nullptr) << where;
    } else {
      ASSERT_NE(age, nullptr) << where;
      EXPECT_EQ(age->text, QStringLiteral("This measurement definition is older than 3 years"));
      EXPECT_TRUE(age->bold);
      EXPECT_EQ(age->color, 0x0000FF);
      EXPECT_EQ(age->y, 0);
    }
    const TSummaryText* limits = plan.Find(QStringLiteral("Limit"));
    if (c.limitsLine < 0) {
      EXPECT_EQ(limits, nullptr) << where;
    } else {
      ASSERT_NE(limits, nullptr) << where;
      EXPECT_EQ(limits->text, QString::fromLatin1(c.limits)) << where;
      EXPECT_EQ(limits->line, c.limitsLine) << where;
      EXPECT_EQ(limits->y, c.limitsLine * plan.lineHeight) << where;
      EXPECT_EQ(limits->x, 0);
    }
    int headers = 0;
    for (const TSummaryText& t : plan.texts) headers += t.text.endsWith(QLatin1Char(':')) ? 1 : 0;
    EXPECT_EQ(headers, (c.limitsLine >= 0) + (c.infoLine >= 0)) << where;
    const TSummaryText* info = plan.Find(QStringLiteral("For Information only"));
    if (c.infoLine < 0) {
      EXPECT_EQ(info, nullptr) << where;
    } else {
      ASSERT_NE(info, nullptr) << where;
      EXPECT_EQ(info->text, QStringLiteral("For Information only:"));
      EXPECT_EQ(info->line, c.infoLine) << where;
    }
    // The name stands beside the widest header, bold, on the first line after the age line.
    const TSummaryText* name = plan.Find(QStringLiteral("DIN 15905-5"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->bold);
    EXPECT_EQ(name->line, c.ageLine < 0 ? 0 : 1);
    EXPECT_GT(name->x, 20);
    // The closing advice fills the rest of the box, in red.
    const TSummaryText& advice = plan.texts.back();
    EXPECT_TRUE(advice.wrapped);
    EXPECT_EQ(advice.color, 0x0000FF);
    EXPECT_EQ(advice.box.Bottom, 290);
  }
}

TEST_F(SelectMV, SummaryLimitTextsFollowTheDecimals) {
  TVXPresetHandler h(Builtin(), User());
  struct Case {
    int naKoS;
    const char* leq;
    const char* peak;
  } cases[] = {{0, "99 dB(A)", "135 dB(C)"}, {1, "99.0 dB(A)", "135.0 dB(C)"}, {2, "99.00 dB(A)", "135.00 dB(C)"}};
  QLocale::setDefault(QLocale::c());
  for (const Case& c : cases) {
    TVXPreset p = DinPreset();
    p.naKoS = c.naKoS;
    const TSummaryPlan plan = SelectMVSummaryPlan(h, p, 44800.0, 1.5, 582, 435);
    const TSummaryText* leqName = plan.Find(QStringLiteral("LAeq30min (Fixed)"));
    const TSummaryText* leq = plan.Find(QString::fromLatin1(c.leq));
    const TSummaryText* peakName = plan.Find(QStringLiteral("LCpeak"));
    const TSummaryText* peak = plan.Find(QString::fromLatin1(c.peak));
    ASSERT_TRUE(leqName && leq && peakName && peak) << c.naKoS;
    EXPECT_EQ(leq->text, QString::fromLatin1(c.leq));
    // Monitored entries in bold, each name above its limit, three lines apart.
    EXPECT_EQ(leqName->line, 2);
    EXPECT_EQ(leq->line, 3);
    EXPECT_EQ(peakName->line, 5);
    EXPECT_EQ(peak->line, 6);
    EXPECT_TRUE(leq->bold && peak->bold);
    // The entry for information after them, in normal weight.
    const TSummaryText* shortLeq = plan.Find(QStringLiteral("LAeq10s"));
    ASSERT_NE(shortLeq, nullptr);
    EXPECT_EQ(shortLeq->line, 8);
    EXPECT_FALSE(shortLeq->bold);
  }
}
