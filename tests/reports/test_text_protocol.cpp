// The plain-text protocol and the value list, line by line, on the fixtures F1 and F2 read back
// from a measurement file.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include <vector>

#include "common/uMainStrings.h"
#include "reports/uLEQAuswertung.h"
#include "support/ReportFixtures.h"
#include "support/TzGuard.h"

using namespace vx;
using namespace vx::test;

namespace {

const QLocale kGB(QLocale::English, QLocale::UnitedKingdom);

struct TextProtocol : ::testing::Test {
  TzGuard tz{"UTC0"};
  QTemporaryDir dir;
  void SetUp() override { SetUiLanguage(kLangEnglish); }
  void TearDown() override { SetUiLanguage(kLangEnglish); }
  // The measurement as the program reads it from its file.
  std::unique_ptr<TDaten> Stored(TDaten& d) {
    const QString fn = dir.filePath(QStringLiteral("m%1.vxm").arg(++files_));
    EXPECT_TRUE(d.SaveToFile(fn, QString()));
    auto back = std::make_unique<TDaten>();
    EXPECT_EQ(back->LoadFromFile(fn, kLoadAll), kLoadOk);
    return back;
  }
  int files_ = 0;
};

int IndexOf(const QStringList& lines, const QString& line) { return int(lines.indexOf(line)); }

}  // namespace

TEST_F(TextProtocol, F1LineByLine) {
  TDaten f1;
  FillF1(f1);
  auto d = Stored(f1);
  const QStringList lines = TAuswertung::MemoProtokoll(d.get(), kGB);
  ASSERT_GT(lines.size(), 40);
  EXPECT_EQ(lines[0], "Data of the event");
  const char* expected[] = {
      "Location\t\tOpen-air stage",
      " \t\tPark Road 1, 12345 Riverside",
      "Name of the event\t\tSummer Night",
      "  Measurement started\t12/06/2026 23:00:00",  // 21 characters: one tab
      "  Measurement ended\t\t13/06/2026 00:30:00",
      "PA system & position\t\tLine array, FoH 30 m",   // 20 characters: two tabs
      "Timestamp\t\t---",                               // no time stored
      "Software used\t\tVexlo 2026, Version: 1.2.3.4",  // the file's version
      "Benchmark (LAeq30min (Fixed) Max Rating level)\t99.0 dB",  // the label and "Max" apart
      "Correction factor KA (used for Leq)\t-1.50 dB",
      "Correction factor KC (used for peak)\t0.00 dB",
      // the three blocks: date, duration, Leq, short-term Leq / start, end, peak, remark
      "12/06/2026\t00:30:00\t97.6  dB\t100.6  dB",
      "23:00:00\t23:30:00\t128.3  dB\t---",
      "23:30:00\t24:00:00\t136.0  dB\tDelta: 3.1%",
      "13/06/2026\t00:30:00\t96.4  dB\t99.8  dB",
      "00:00:00\t00:30:00\t---\t---",  // a block without peak
      "Signatory of the report: Alex Meyer",
  };
  int last = -1;
  for (const char* e : expected) {
    const int at = IndexOf(lines, QString::fromUtf8(e));
    EXPECT_GT(at, last) << e << "\n" << lines.join('\n').toStdString();
    if (at >= 0) last = at;
  }
  EXPECT_TRUE(lines.contains(GetUiText(766)));
  // The measurement keeps every value and block.
  EXPECT_EQ(d->GetWerteAnzahl(), 90);
  EXPECT_EQ(d->GetNumBlocks(), 3);
}

// A field left empty reads "---" as on the printed protocol, the place among them: its parts not
// entered are left out, and with none the place is one "---" in the value column.
TEST_F(TextProtocol, EmptyFieldsReadAsDashes) {
  const struct {
    const char *location, *street, *town;
    std::vector<const char*> lines;
  } cases[] = {
      {"", "", "", {"Location\t\t---"}},
      {"  ", "---", "---", {"Location\t\t---"}},
      {"", "Park Road 1", "Riverside", {"Location\t\tPark Road 1, Riverside"}},
  };
  for (const auto& c : cases) {
    TDaten f1;
    FillF1(f1);
    f1.SetLocationText(QString::fromUtf8(c.location));
    f1.SetAdresse(QString::fromUtf8(c.street));
    f1.SetPLZ(QString());
    f1.SetORT(QString::fromUtf8(c.town));
    f1.SetUnterzeichner(QString());
    f1.SetHinweisText(QStringLiteral("  "));
    auto d = Stored(f1);
    const QStringList lines = TAuswertung::MemoProtokoll(d.get(), kGB);
    ASSERT_GT(lines.size(), 5);
    const QString all = lines.join('\n');
    // the place's lines, then one blank line before the event's name
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[2 + int(i)], c.lines[i]) << all.toStdString();
    EXPECT_EQ(lines[2 + int(c.lines.size())], "") << all.toStdString();
    EXPECT_EQ(lines[3 + int(c.lines.size())], "Name of the event\t\tSummer Night");
    EXPECT_TRUE(lines.contains("  Signatory of the report\t---")) << all.toStdString();
    EXPECT_TRUE(lines.contains("Information  \t\t---")) << all.toStdString();
  }
}

TEST_F(TextProtocol, CorrectionFactorsLongWordsAndManyEvents) {
  TDaten f1;
  FillF1(f1);
  f1.SetKorrVal(1, 12.37);
  f1.SetKorrVal(2, -333);
  const QString word(95, QLatin1Char('x'));
  f1.SetHinweisText(QStringLiteral("short ") + word + QStringLiteral(" end"));
  for (int i = 0; i < 10001; ++i) f1.AddSmsAt({ReportAt(12, 23, 10, 0) + i * kOneSecond, QStringLiteral("e%1").arg(i)});
  auto d = Stored(f1);
  const QStringList lines = TAuswertung::MemoProtokoll(d.get(), kGB);
  EXPECT_TRUE(lines.contains("Correction factor KA (used for Leq)\t12.37 dB"));
  EXPECT_TRUE(lines.contains("Correction factor KC (used for peak)\t---"));
  // A word of 90 characters or more stands alone on its line, and the listing goes on.
  const int at = IndexOf(lines, "Information  \t\t short");
  ASSERT_GE(at, 0) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[at + 1], " \t\t " + word);
  EXPECT_EQ(lines[at + 2], " \t\t end");
  // Every special event is listed.
  EXPECT_TRUE(lines.contains("Special Events"));
  EXPECT_TRUE(lines.contains(" 12/06/2026 23:10:00: e0"));
  EXPECT_TRUE(lines.contains(" 13/06/2026 01:56:40: e10000"));
}

TEST_F(TextProtocol, AbsentOrNotLoadedMeasurementGivesNoLines) {
  TDaten notLoaded;
  FillF1(notLoaded);
  EXPECT_TRUE(TAuswertung::MemoProtokoll(nullptr, kGB).isEmpty());
  EXPECT_TRUE(TAuswertung::MemoProtokoll(&notLoaded, kGB).isEmpty());
}

TEST_F(TextProtocol, ValueListOfF2) {
  TDaten f2;
  FillF2(f2);
  QStringList sl;
  TAuswertung::DatenStringList(&f2, sl, true, true, true, true, kGB);
  ASSERT_EQ(sl.size(), 2 + 12 + 1);
  EXPECT_EQ(sl[1], "");
  EXPECT_EQ(sl[2 + 3], "00003 23:57:00\t* 100.5 dB\t* 99.5 dB\t* 120.0 dB\t* 0.00 s <---");
  EXPECT_EQ(sl[2 + 2], "00002 23:56:00\t* 100.1 dB\t* 99.1 dB\t* 120.0 dB\t* 0.00 s");  // 99.05: at the limit
  EXPECT_EQ(sl[2 + 7], "00007 00:01:00\t* 97.0 dB\t* 96.0 dB\t* 135.1 dB\t* 0.01 s <---");
  EXPECT_EQ(sl[2 + 10], "");  // an empty line after ten records
  QStringList plain;
  TAuswertung::DatenStringList(&f2, plain, false, true, false, false, kGB);
  EXPECT_EQ(plain[2 + 3], "00003 23:57:00\t* ---    \t* 99.5 dB\t* ---    \t* 0.00 s");
  SetUiLanguage(kLangGerman);
  QStringList de;
  TAuswertung::DatenStringList(&f2, de, false, true, true, true, kGB);
  EXPECT_TRUE(de[0].startsWith("ID      Zeit(Ende)\t")) << de[0].toStdString();
  EXPECT_TRUE(de[0].contains("\tLAeq30min (Rast..\t")) << de[0].toStdString();
}
