// CSV and text export of a measurement's value records. The tables are parsed by Python's csv
// module (tests/data/export_csv_check.py), which also checks the line ends and the encoding.
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cmath>

#include "backup_test_util.h"
#include "common/uCp1252.h"
#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "platform/uDateTime.h"

using namespace vx;

namespace {

const TDateTime kStart = EncodeDateTime(2026, 6, 12, 21, 0, 0, 0);

struct TLevels {
  double peak, leqK, leq;
  int clips;
};
// levels that show the rounding: 123.45 -> 123.5, 99.94 -> 99.9, 85.25 -> 85.3 (the decimal
// digits read, ties away from zero), 0.04 -> 0.0
const TLevels kLevels[] = {
    {123.45, 99.94, 85.25, 0}, {118.0, 90.05, 88.75, 12}, {101.96, 0.04, 94.349, 48000},
    {135.2, 110.0, 99.95, 3},  {87.123, 76.5, 70.0, 0},
};
const char* const kRounded[][3] = {
    {"123.5", "99.9", "85.3"},   {"118.0", "90.1", "88.8"}, {"102.0", "0.0", "94.3"},
    {"135.2", "110.0", "100.0"}, {"87.1", "76.5", "70.0"},
};
constexpr int kCount = 5;

void Fill(TDaten& d, int count = kCount) {
  d.SetStartTime(kStart);
  d.SetDrawInterval(60);
  for (int i = 0; i < count; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = kStart + (i + 1) * kOneMinute + 5 * kOneSecond;
    w.Peak = kLevels[i % kCount].peak;
    w.LeqK = kLevels[i % kCount].leqK;
    w.leq = kLevels[i % kCount].leq;
    w.clipCount = kLevels[i % kCount].clips;
    d.AddWert(w);
  }
}

// The answer the message window gives in these tests, and what it was asked.
int gAnswer = 1;
int gAsked = 0;
QString gAskedText;
int gAskedIds[4];

int AnswerMessage(const QString& text, int headerId, int leftId, int centreId, int rightId) {
  ++gAsked;
  gAskedText = text;
  gAskedIds[0] = headerId;
  gAskedIds[1] = leftId;
  gAskedIds[2] = centreId;
  gAskedIds[3] = rightId;
  return gAnswer;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SetUiLanguage(kLangGerman);
    TDaten::SetMessageTextHook(&AnswerMessage);
    gAnswer = 1;
    gAsked = 0;
    file_ = tmp_.filePath(QStringLiteral("export.csv"));
  }
  void TearDown() override {
    TDaten::SetMessageTextHook(nullptr);
    QLocale::setDefault(QLocale::system());
    SetUiLanguage(kLangEnglish);
  }

  QByteArray Bytes() const {
    QFile f(file_);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir tmp_;
  QString file_;
};

}  // namespace

TEST_F(ExportTest, TablesParseWithTheChosenSeparatorAndDecimalCharacter) {
  struct Case {
    char sep, dec;
    bool header, peak, leqK, leq;
  };
  const Case cases[] = {
      {';', ',', true, true, true, true},      {',', '.', true, true, true, true},
      {'\t', '.', false, false, false, false}, {',', ',', true, true, false, true},
      {' ', '.', true, false, false, true},    {':', '.', false, true, true, true},
  };
  TDaten d;
  Fill(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "separator '" << c.sep << "' decimal '" << c.dec << "'");
    QFile::remove(file_);
    d.SaveAsCSV(file_, QChar(c.sep), QChar(c.dec), c.header, c.leq, c.leqK, c.peak);
    const QJsonObject o =
        vxtest::RunPythonJson(QStringLiteral("export_csv_check.py"),
                              {file_, QString(QChar(c.sep)), QString(QChar(c.dec)), QStringLiteral("2")});
    const QJsonArray rows = o["rows"].toArray();
    ASSERT_EQ(rows.size(), kCount + (c.header ? 1 : 0));

    int r = 0;
    if (c.header) {
      QStringList expected{GetUiText(774), GetUiText(681)};
      if (c.peak) expected << d.GetPeakLabel();
      if (c.leqK) expected << d.GetLEQKLabel(kLangGerman);
      if (c.leq) expected << d.GetLEQLabel(kLangGerman);
      expected << GetUiText(764);
      const QJsonArray h = rows[r++].toArray();
      ASSERT_EQ(h.size(), expected.size());
      for (int k = 0; k < h.size(); ++k) EXPECT_EQ(h[k].toString(), expected[k]);
    }
    for (int i = 0; i < kCount; ++i, ++r) {
      const QJsonArray row = rows[r].toArray();
      const TSaveIT6 w = d.GetWert(i);
      ASSERT_EQ(row.size(), 3 + int(c.peak) + int(c.leqK) + int(c.leq));
      EXPECT_EQ(row[0].toString(), QStringLiteral("12.06.26"));
      EXPECT_EQ(row[1].toString(), QStringLiteral("21:%1:05").arg(i + 1, 2, 10, QLatin1Char('0')));
      int col = 2;
      auto expectLevel = [&](double value, int which) {
        const double parsed = row[col++].toDouble();
        EXPECT_NEAR(parsed, value, 0.05 + 1e-9);
        EXPECT_EQ(parsed, QString::fromLatin1(kRounded[i][which]).toDouble());
      };
      if (c.peak) expectLevel(w.Peak, 0);
      if (c.leqK) expectLevel(w.LeqK, 1);
      if (c.leq) expectLevel(w.leq, 2);
      EXPECT_EQ(row[col].toDouble(), w.clipCount);
    }
  }
}

// A loaded file may hold times that are no date (damaged or foreign files): their rows keep the
// table's shape with an empty date and time, and the export neither fails nor stops.
TEST_F(ExportTest, TimesThatAreNoDateGiveEmptyDateAndTime) {
  TDaten d;
  Fill(d);
  const double times[] = {std::nan(""), 1e300, -1e300, HUGE_VAL, 2958466.0, -693594.0};
  for (double t : times) d.AddWert(TSaveIT6{9, 0, t, 1, 100.0, 90.0, 80.0});
  ASSERT_NO_THROW(d.SaveAsCSV(file_, QChar(';'), QChar(','), false, true, true, true));
  const QJsonObject o = vxtest::RunPythonJson(QStringLiteral("export_csv_check.py"),
                                              {file_, QStringLiteral(";"), QStringLiteral(","), QStringLiteral("2")});
  const QJsonArray rows = o["rows"].toArray();
  ASSERT_EQ(rows.size(), kCount + 6);
  EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("12.06.26"));
  for (int r = kCount; r < rows.size(); ++r) {
    const QJsonArray row = rows[r].toArray();
    EXPECT_EQ(row[0].toString(), QString()) << r;
    EXPECT_EQ(row[1].toString(), QString()) << r;
    EXPECT_EQ(row[2].toDouble(), 100.0) << r;
    EXPECT_EQ(row[5].toDouble(), 1.0) << r;
  }
}

// After a header-only load the header counts the file's records while none are held: the exports
// walk the records held, not the count the file claims (a damaged file may claim 2^31 - 1).
TEST_F(ExportTest, HeaderOnlyLoadExportsNothing) {
  TDaten d;
  Fill(d, 3);
  const QString vxm = tmp_.filePath(QStringLiteral("m.vxm"));
  ASSERT_TRUE(d.SaveToFile(vxm, QString()));
  QFile f(vxm);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.seek(276));  // NumWerte
  ASSERT_EQ(f.write(QByteArray("\x05\x00\x00\x00", 4)), 4);
  f.close();
  TDaten header;
  ASSERT_EQ(header.LoadFromFile(vxm, kLoadHeaderPlain), kLoadOk);
  ASSERT_EQ(header.GetWerteAnzahl(), 5);
  header.SaveAsCSV(file_, QChar(';'), QChar(','), true, true, true, true);
  EXPECT_FALSE(QFile::exists(file_));
  const QString txt = tmp_.filePath(QStringLiteral("log.txt"));
  header.WriteToText(txt);
  EXPECT_FALSE(QFile::exists(txt));
}

TEST_F(ExportTest, GermanHeaderLineInWindows1252) {
  TDaten d;
  Fill(d, 1);
  d.SaveAsCSV(file_, QLatin1Char(';'), QLatin1Char(','), true, true, true, true);
  const QByteArray b = Bytes();
  const QByteArray expectedHeader = "Datum;Zeit;" + StringToCp1252(d.GetPeakLabel()) + ";" +
                                    StringToCp1252(d.GetLEQKLabel(kLangGerman)) + ";" +
                                    StringToCp1252(d.GetLEQLabel(kLangGerman)) +
                                    ";\xDC"
                                    "bersteuerungen\r\n";
  EXPECT_TRUE(b.startsWith(expectedHeader)) << b.toStdString();
  EXPECT_TRUE(b.endsWith(";123,5;99,9;85,3;0\r\n")) << b.toStdString();
}

TEST_F(ExportTest, ExistingFileIsReplacedOnlyWhenConfirmed) {
  TDaten d;
  Fill(d);
  const QByteArray old("old content\r\n");
  auto writeOld = [&] {
    QFile f(file_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(old);
  };

  writeOld();
  gAnswer = 4;  // the right-hand button: Cancel
  d.SaveAsCSV(file_, QLatin1Char(';'), QLatin1Char(','), true, true, true, true);
  EXPECT_EQ(gAsked, 1);
  EXPECT_EQ(gAskedText, GetUiText(782).replace(QLatin1String("%s"), file_));
  EXPECT_EQ(gAskedIds[0], 288);
  EXPECT_EQ(gAskedIds[1], 1123);
  EXPECT_EQ(gAskedIds[2], 0);
  EXPECT_EQ(gAskedIds[3], 403);
  EXPECT_EQ(Bytes(), old);

  gAnswer = 1;  // closed otherwise
  d.SaveAsCSV(file_, QLatin1Char(';'), QLatin1Char(','), true, true, true, true);
  EXPECT_EQ(Bytes(), old);

  TDaten::SetMessageTextHook(nullptr);  // no message window: nothing is overwritten
  d.SaveAsCSV(file_, QLatin1Char(';'), QLatin1Char(','), true, true, true, true);
  EXPECT_EQ(Bytes(), old);
  TDaten::SetMessageTextHook(&AnswerMessage);

  gAnswer = 2;  // the left-hand button: Replace
  d.SaveAsCSV(file_, QLatin1Char(';'), QLatin1Char(','), true, true, true, true);
  EXPECT_TRUE(Bytes().startsWith("Datum;Zeit;"));

  // without value records nothing is written, also after the question was confirmed
  TDaten empty;
  writeOld();
  empty.SaveAsCSV(file_, QLatin1Char(';'), QLatin1Char(','), true, true, true, true);
  EXPECT_EQ(Bytes(), old);
  QFile::remove(file_);
  empty.SaveAsCSV(file_, QLatin1Char(';'), QLatin1Char(','), true, true, true, true);
  EXPECT_FALSE(QFile::exists(file_));
}

TEST_F(ExportTest, FileThatCannotBeCreatedRaises) {
  TDaten d;
  Fill(d);
  const QString inMissingFolder = tmp_.filePath(QStringLiteral("missing/export.csv"));
  EXPECT_THROW(d.SaveAsCSV(inMissingFolder, QLatin1Char(';'), QLatin1Char(','), true, true, true, true),
               EFileWriteError);
  EXPECT_THROW(d.WriteToText(inMissingFolder), EFileWriteError);
}

TEST_F(ExportTest, TextLineOfTheNewestRecord) {
  const QString fn = tmp_.filePath(QStringLiteral("log.txt"));
  TDaten d;
  d.SetStartTime(kStart);
  for (int i = 0; i < 7; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = EncodeDateTime(2026, 6, 12, 9, 5, 3, 0) - (6 - i) * kOneSecond;
    w.Peak = i == 6 ? 101.5 : 50;
    w.LeqK = i == 6 ? 84.5 : 50;
    w.leq = i == 6 ? 85.5 : 50;
    d.AddWert(w);
  }
  d.WriteToText(fn);
  d.WriteToText(fn);
  QFile f(fn);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("000007 09:05:03 102 084 086\r\n000007 09:05:03 102 084 086\r\n"));

  // 0 and 101 records: nothing
  const QString none = tmp_.filePath(QStringLiteral("none.txt"));
  TDaten empty;
  empty.WriteToText(none);
  EXPECT_FALSE(QFile::exists(none));
  TDaten many;
  for (int i = 0; i < 101; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = kStart + i * kOneMinute;
    many.AddWert(w);
  }
  many.WriteToText(none);
  EXPECT_FALSE(QFile::exists(none));
  // a low level keeps its sign in front of three digits
  TDaten low;
  TSaveIT6 w;
  w.TimeStamp = kStart;
  w.Peak = 7.4;
  w.LeqK = -3.5;
  w.leq = 0.5;
  low.AddWert(w);
  low.WriteToText(none);
  QFile g(none);
  ASSERT_TRUE(g.open(QIODevice::ReadOnly));
  EXPECT_EQ(g.readAll(), QByteArray("000001 21:00:00 007 -004 000\r\n"));
  // a record whose time is no date keeps the line's width instead of failing the export
  TDaten odd;
  w.TimeStamp = std::nan("");
  odd.AddWert(w);
  const QString oddFile = tmp_.filePath(QStringLiteral("odd.txt"));
  EXPECT_NO_THROW(odd.WriteToText(oddFile));
  QFile o(oddFile);
  ASSERT_TRUE(o.open(QIODevice::ReadOnly));
  EXPECT_EQ(o.readAll(), QByteArray("000001 --:--:-- 007 -004 000\r\n"));
}
