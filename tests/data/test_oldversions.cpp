// Measurement files of versions 2 to 12: files written byte by byte by an independent Python script
// (tests/data/oldversions_writer.py, struct.pack with '<' layouts) are converted and compared field
// for field with the result the script expects; damaged counts and short headers are rejected.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <thread>

#include "common/uMainStrings.h"
#include "common/uVXCipher.h"
#include "data/uDaten.h"
#include "data/uOldVersionFormats.h"
#include "data/uOldVersions.h"
#include "data/uVXType.h"
#include "platform/uRound.h"
#include "support/TestFiles.h"

using namespace vx;
using vxtest::ReadAll;
using vxtest::WriteAll;

namespace {

constexpr std::int64_t kProgramVersion = 0x0001000200030004;

// The files written once for all tests of this program.
class OldFiles {
 public:
  static OldFiles& Get() {
    static OldFiles files;
    return files;
  }
  bool ok() const { return ok_; }
  QString error() const { return error_; }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QStringList Cases() const { return cases_; }

 private:
  OldFiles() {
    if (!dir_.isValid()) {
      error_ = QStringLiteral("no temporary folder");
      return;
    }
    const vxtest::TPythonRun r = vxtest::RunPythonScript(QStringLiteral("data/oldversions_writer.py"), {dir_.path()});
    if (r.exitCode != 0) {
      error_ = r.err;
      return;
    }
    cases_ = QString::fromUtf8(r.out).simplified().split(QLatin1Char(' '));
    ok_ = true;
  }
  QTemporaryDir dir_;
  QStringList cases_;
  QString error_;
  bool ok_ = false;
};

// Header fields by name, as JSON values.
using Getter = std::function<QJsonValue(const TsaveItHeader13&)>;
#define VX_INT(f)                                                                             \
  {                                                                                           \
    QStringLiteral(#f), [](const TsaveItHeader13& h) { return QJsonValue(qint64(h.f)); }, 'i' \
  }
#define VX_DBL(f)                                                                             \
  {                                                                                           \
    QStringLiteral(#f), [](const TsaveItHeader13& h) { return QJsonValue(double(h.f)); }, 'd' \
  }
#define VX_STR(f)                                                                     \
  {                                                                                   \
    QStringLiteral(#f), [](const TsaveItHeader13& h) { return QJsonValue(h.f); }, 's' \
  }
struct FieldDef {
  QString name;
  Getter get;
  char kind;
};
const std::vector<FieldDef>& Fields() {
  static const std::vector<FieldDef> fields = {
      VX_INT(Version),
      VX_INT(DataSize),
      VX_DBL(start),
      VX_INT(GEWICHTUNG),
      VX_INT(LIMITLEQ),
      VX_INT(LIMITPEAK),
      VX_DBL(STOP),
      VX_DBL(KALTIME),
      VX_DBL(kalVal),
      VX_DBL(kalRefSpl),
      VX_DBL(offValNach),
      VX_DBL(offVRefSpl),
      VX_DBL(offValVor),
      VX_DBL(offNRefSpl),
      VX_INT(KALART),
      VX_DBL(korrTimeA),
      VX_DBL(korrTimeC),
      VX_DBL(korrTimeZ),
      VX_DBL(offTimeVor),
      VX_DBL(offTimeNach),
      VX_DBL(korrEMess),
      VX_DBL(korrA),
      VX_DBL(korrC),
      VX_DBL(KORRF),
      VX_INT(KORRTYP),
      VX_DBL(MAXVAL),
      VX_INT(WARNPEAK),
      VX_INT(WARNLEQ),
      VX_INT(INTERVAL),
      VX_INT(MODUSID),
      VX_INT(PRECISION),
      VX_DBL(LEQMaxVal),
      VX_DBL(LEQMaxTime),
      VX_DBL(PEAKMaxVal),
      VX_DBL(PEAKMaxTime),
      VX_DBL(LEQKMaxVal),
      VX_DBL(LEQKMaxTime),
      VX_INT(GRANGE),
      VX_INT(GTOP),
      VX_INT(DAUERLEQ),
      VX_INT(DAUERLEQKURZ),
      VX_INT(PEAKWERTE),
      VX_INT(NumBlock),
      VX_INT(NumWerte),
      VX_INT(COPYSTATE),
      VX_INT(VXVERSION),
      VX_DBL(CalTimeVMic),
      VX_DBL(CalValVMic),
      VX_DBL(LEQ120),
      VX_INT(NachKomma),
      VX_INT(MessDauerFree),
      VX_DBL(LEQFull),
      VX_DBL(LimitLeqK),
      VX_INT(ProtokollStatus),
      VX_INT(NumSMS),
      VX_INT(KalGain),
      VX_INT(statusInfo),
      VX_INT(minSPLKorr),
      VX_INT(options),
      VX_INT(leqKWarn),
      VX_STR(Soundkarte),
      VX_STR(Ort),
      VX_STR(Plz),
      VX_STR(LocationText),
      VX_STR(Adresse),
      VX_STR(Veranstaltung),
      VX_STR(Veranstalter),
      VX_STR(Verantwortlicher),
      VX_STR(ZEITRAUM),
      VX_STR(Verordnung),
      VX_STR(KALTEXT),
      VX_STR(KALOFF),
      VX_STR(textKorrIA),
      VX_STR(textKorrIC),
      VX_STR(textKorrIF),
      VX_STR(KORRE),
      VX_STR(KORRCALC),
      VX_STR(LimitText),
      VX_STR(PAFIRMA),
      VX_STR(UNTERSCHREIB),
      VX_STR(PAKONTAKT),
      VX_STR(HINWEIS),
      VX_STR(PA),
      VX_STR(KORMAXPos),
      VX_STR(KORMESSPos),
      VX_STR(myOwnName),
      VX_STR(COPYKALFROM),
      VX_STR(COPYKORFROM),
      VX_STR(COPYDATAFROM),
  };
  return fields;
}

void ExpectSame(const QString& what, char kind, const QJsonValue& expected, const QJsonValue& actual) {
  SCOPED_TRACE(what.toStdString());
  switch (kind) {
    case 'i': EXPECT_EQ(expected.toInteger(), actual.toInteger()); break;
    case 'd': EXPECT_DOUBLE_EQ(expected.toDouble(), actual.toDouble()); break;
    default: EXPECT_EQ(expected.toString(), actual.toString()); break;
  }
}

// The header of the sentinel file: every field differs from the defaults and from the old files.
TsaveItHeader13 SentinelHeader() {
  const QByteArray bytes = ReadAll(OldFiles::Get().Path(QStringLiteral("sentinel.vxm")));
  TByteReader r(bytes);
  TsaveItHeader13 h;
  static_cast<TSaveData13&>(h) = ReadSaveData13(r);
  ReadHeaderStrings(r, h);
  return h;
}

QJsonObject Expected(const QString& name) {
  return QJsonDocument::fromJson(ReadAll(OldFiles::Get().Path(name + QStringLiteral(".json")))).object();
}

void CompareHeader(const QJsonObject& expected, const TsaveItHeader13& before, const TsaveItHeader13& after) {
  int checked = 0;
  for (const FieldDef& f : Fields()) {
    const QJsonValue e = expected.value(f.name);
    ASSERT_FALSE(e.isUndefined()) << "no expectation for " << f.name.toStdString();
    ++checked;
    if (e.toString() == QLatin1String("unchanged"))
      ExpectSame(f.name + QStringLiteral(" (unchanged)"), f.kind, f.get(before), f.get(after));
    else if (e.toString() == QLatin1String("program"))
      ExpectSame(f.name, f.kind, QJsonValue(qint64(kProgramVersion)), f.get(after));
    else if (e.toString() == QLatin1String("text826"))
      ExpectSame(f.name, f.kind, QJsonValue(GetUiText(826)), f.get(after));
    else
      ExpectSame(f.name, f.kind, e, f.get(after));
  }
  EXPECT_EQ(checked, 89);
}

void CompareBlocks(const QJsonArray& expected, const std::vector<TBlockDaten7>& blocks) {
  ASSERT_EQ(expected.size(), qsizetype(blocks.size()));
  for (qsizetype i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    const QJsonObject e = expected[i].toObject();
    const TBlockDaten7& b = blocks[size_t(i)];
    EXPECT_EQ(e["id"].toInteger(), b.id);
    EXPECT_EQ(e["valDif"].toInteger(), b.valDif);
    EXPECT_DOUBLE_EQ(e["dBCMax"].toDouble(), b.dBCMax);
    EXPECT_EQ(e["currentCount"].toInteger(), b.currentCount);
    EXPECT_DOUBLE_EQ(e["PeakHighTime"].toDouble(), b.PeakHighTime);
    EXPECT_DOUBLE_EQ(e["leq"].toDouble(), b.leq);
    EXPECT_DOUBLE_EQ(e["leqK"].toDouble(), b.leqK);
    EXPECT_DOUBLE_EQ(e["start"].toDouble(), b.start);
    EXPECT_DOUBLE_EQ(e["ende"].toDouble(), b.ende);
    EXPECT_DOUBLE_EQ(e["next"].toDouble(), b.next);
    EXPECT_DOUBLE_EQ(e["LeqHighTime"].toDouble(), b.LeqHighTime);
    EXPECT_DOUBLE_EQ(e["LeqKHighTime"].toDouble(), b.LeqKHighTime);
    EXPECT_EQ(e["clipCount"].toInteger(), b.clipCount);
    const QByteArray remark = QByteArray::fromHex(e["remark"].toString().toLatin1());
    ASSERT_EQ(remark.size(), b.remark.Length());
    EXPECT_EQ(remark, QByteArray(reinterpret_cast<const char*>(b.remark.raw.data()) + 1, remark.size()));
  }
}

void CompareValues(const QJsonArray& expected, const std::vector<TSaveIT6>& values) {
  ASSERT_EQ(expected.size(), qsizetype(values.size()));
  for (qsizetype i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("value " + std::to_string(i));
    const QJsonObject e = expected[i].toObject();
    const TSaveIT6& w = values[size_t(i)];
    EXPECT_EQ(e["id"].toInteger(), w.id);
    EXPECT_EQ(e["valDif"].toInteger(), w.valDif);
    EXPECT_DOUBLE_EQ(e["TimeStamp"].toDouble(), w.TimeStamp);
    EXPECT_EQ(e["clipCount"].toInteger(), w.clipCount);
    EXPECT_DOUBLE_EQ(e["Peak"].toDouble(), w.Peak);
    EXPECT_DOUBLE_EQ(e["LeqK"].toDouble(), w.LeqK);
    EXPECT_DOUBLE_EQ(e["leq"].toDouble(), w.leq);
  }
}

void CompareSms(const QJsonArray& expected, const std::vector<TSMS>& sms) {
  ASSERT_EQ(expected.size(), qsizetype(sms.size()));
  for (qsizetype i = 0; i < expected.size(); ++i) {
    const QJsonObject e = expected[i].toObject();
    EXPECT_DOUBLE_EQ(e["zeitpunkt"].toDouble(), sms[size_t(i)].zeitpunkt) << i;
    EXPECT_EQ(e["meldung"].toString(), sms[size_t(i)].meldung) << i;
  }
}

// Every file of the script converts as the script expects: the header field for field (fields the
// version lacks keep the sentinel's values), and in load mode 1 the blocks, values and messages.
TEST(OldVersionConversion, ScriptFilesConvertFieldForField) {
  OldFiles& files = OldFiles::Get();
  ASSERT_TRUE(files.ok()) << files.error().toStdString();
  ASSERT_GE(files.Cases().size(), 30);
  const TsaveItHeader13 sentinel = SentinelHeader();
  ASSERT_EQ(sentinel.Version, 13);
  ASSERT_EQ(sentinel.Ort, QStringLiteral("sentinel Ort"));
  for (const QString& name : files.Cases()) {
    SCOPED_TRACE(name.toStdString());
    const QJsonObject exp = Expected(name);
    const QByteArray bytes = ReadAll(files.Path(name + QStringLiteral(".vxm")));
    TByteReader r(bytes);
    TOldVersionData d;
    d.header = sentinel;
    d.blocks.resize(7);  // lists from before the load
    d.values.resize(9);
    d.sms.resize(2);
    const TOldVersionOutcome outcome =
        ConvertOldVersion(r, exp["mode"].toInt(), exp["version"].toInt(), kProgramVersion, d);
    if (exp["result"].toInt() != 0) {
      EXPECT_NE(outcome, TOldVersionOutcome::Converted);
      continue;
    }
    ASSERT_EQ(outcome, TOldVersionOutcome::Converted);
    CompareHeader(exp["header"].toObject(), sentinel, d.header);
    if (exp["mode"].toInt() == 1) {
      CompareBlocks(exp["blocks"].toArray(), d.blocks);
      CompareValues(exp["values"].toArray(), d.values);
    } else {
      // Without records: values emptied; blocks too, except version 2 keeps the list as it was.
      EXPECT_TRUE(d.values.empty());
      EXPECT_EQ(d.blocksKept, exp["version"].toInt() == 2);
      if (!d.blocksKept) {
        EXPECT_TRUE(d.blocks.empty());
      }
    }
    CompareSms(exp["sms"].toArray(), d.sms);
  }
}

// The damaged files of the script are told apart: a header cut short leaves the measurement as it
// was; a count beyond the bytes present is damage, found before any list is sized.
TEST(OldVersionConversion, DamagedFilesAreRejected) {
  OldFiles& files = OldFiles::Get();
  ASSERT_TRUE(files.ok()) << files.error().toStdString();
  const struct {
    const char* name;
    TOldVersionOutcome outcome;
  } cases[] = {
      {"v2_short_header", TOldVersionOutcome::ShortHeader},  {"v8_short_header", TOldVersionOutcome::ShortHeader},
      {"v11_short_header", TOldVersionOutcome::ShortHeader}, {"v3_huge_numblock", TOldVersionOutcome::Rejected},
      {"v5_huge_numwerte", TOldVersionOutcome::Damaged},     {"v9_huge_numsms", TOldVersionOutcome::Damaged},
      {"v12_huge_numsms", TOldVersionOutcome::Damaged},      {"v12_huge_numblock", TOldVersionOutcome::Damaged},
      {"v7_negative_numwerte", TOldVersionOutcome::Damaged}, {"v7_cut_values", TOldVersionOutcome::Damaged},
      {"v9_cut_sms", TOldVersionOutcome::Damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject exp = Expected(QString::fromLatin1(c.name));
    ASSERT_EQ(exp["result"].toInt(), 1);
    const QByteArray bytes = ReadAll(files.Path(QString::fromLatin1(c.name) + QStringLiteral(".vxm")));
    TByteReader r(bytes);
    TOldVersionData d;
    d.header.Ort = QStringLiteral("before");
    EXPECT_EQ(ConvertOldVersion(r, 1, exp["version"].toInt(), kProgramVersion, d), c.outcome);
    if (c.outcome == TOldVersionOutcome::ShortHeader) {
      EXPECT_EQ(d.header.Ort, QStringLiteral("before"));
    }
    // Header-only loads read no records, so a damaged count does not matter there.
    TByteReader r2(bytes);
    TOldVersionData d2;
    const TOldVersionOutcome headerOnly = ConvertOldVersion(r2, 2, exp["version"].toInt(), kProgramVersion, d2);
    EXPECT_EQ(headerOnly, c.outcome == TOldVersionOutcome::ShortHeader ? TOldVersionOutcome::ShortHeader
                                                                       : TOldVersionOutcome::Converted);
  }
}

TEST(OldVersionConversion, UnknownVersionsAreNotConverted) {
  const QByteArray bytes(9000, '\0');
  for (const std::int32_t v : {-1, 0, 1, 6, 13, 14, 0x0985979F}) {
    TByteReader r(bytes);
    TOldVersionData d;
    d.header.Ort = QStringLiteral("before");
    EXPECT_EQ(ConvertOldVersion(r, 1, v, kProgramVersion, d), TOldVersionOutcome::UnknownVersion) << v;
    EXPECT_EQ(d.header.Ort, QStringLiteral("before"));
  }
}

// A negative Leq warning level cannot become the unsigned LeqK warning level: a range error.
TEST(OldVersionConversion, NegativeWarningLevelRaisesRangeError) {
  OldFiles& files = OldFiles::Get();
  ASSERT_TRUE(files.ok()) << files.error().toStdString();
  for (const auto& [name, offset] : {std::pair{"v5", 6680}, std::pair{"v12", 164}}) {
    QByteArray bytes = ReadAll(files.Path(QString::fromLatin1(name) + QStringLiteral(".vxm")));
    ASSERT_GT(bytes.size(), offset + 4);
    bytes[offset] = char(0xFF);  // -1 when all four bytes are 0xFF
    bytes[offset + 1] = char(0xFF);
    bytes[offset + 2] = char(0xFF);
    bytes[offset + 3] = char(0xFF);
    TByteReader r(bytes);
    TOldVersionData d;
    EXPECT_THROW(ConvertOldVersion(r, 1, name == std::string("v5") ? 5 : 12, kProgramVersion, d), ERangeError) << name;
  }
}

// Joining the lines of a multi-line text.
TEST(OldVersionFormats, ShortTextLinesAreJoined) {
  auto field = [](std::initializer_list<const char*> lines, int n) {
    QByteArray b;
    for (const char* l : lines) {
      const QByteArray t(l);
      b.append(char(t.size())).append(t).append(QByteArray(n - t.size(), '#'));
    }
    return b;
  };
  const struct {
    std::initializer_list<const char*> lines;
    const char* joined;
  } cases[] = {
      {{"", "abc"}, ""},
      {{"a", "b"}, "a\r\nb"},
      {{"a", "", "b"}, "a\r\nb"},
      {{"one", "", ""}, "one"},
  };
  for (const auto& c : cases) {
    const QByteArray b = field(c.lines, 10);
    EXPECT_EQ(JoinShortTextLines(b.constData(), 10, int(c.lines.size()), int(c.lines.size())),
              QString::fromLatin1(c.joined));
  }
  // A length byte above the field's size is cut to it: nothing behind the field is read.
  QByteArray over = field({"abcdefghij"}, 10);
  over[0] = char(200);
  over.append("XYZ");
  EXPECT_EQ(ShortText(over.constData(), 10), QStringLiteral("abcdefghij"));
  // Windows-1252 characters.
  const QByteArray ansi = field({"\x80 \xe4\xdf"}, 10);
  EXPECT_EQ(ShortText(ansi.constData(), 10), QString::fromUtf8("\u20ac \u00e4\u00df"));
}

// ---- into the measurement object ------------------------------------------------------------------

// Gives the tests the object's lock.
class TProbeDaten : public TDaten {
 public:
  using TDaten::aB7;
  using TDaten::aSms;
  using TDaten::aW6;
  using TDaten::DataSync;
  using TDaten::DatenLatch;
};

QByteArray CaseBytes(const QString& name) { return ReadAll(OldFiles::Get().Path(name + QStringLiteral(".vxm"))); }

// A converted file replaces header, values, blocks and messages of the object.
TEST(OldVersionLoad, ConvertedFileReplacesHeaderAndLists) {
  ASSERT_TRUE(OldFiles::Get().ok()) << OldFiles::Get().error().toStdString();
  const QString program = QStringLiteral("v9");
  const QJsonObject exp = Expected(program);
  TDaten daten;
  daten.AddWert(TSaveIT6{1, 0, 45000.0, 0, 1, 2, 3});
  daten.AddBlock(TBlockDaten7{});
  daten.AddSms(QStringLiteral("from before"));
  const QByteArray bytes = CaseBytes(program);
  TByteReader r(bytes);
  ASSERT_EQ(LoadOldVersion(daten, r, 1, 9), kOldVersionLoaded);
  const TsaveItHeader13 h = daten.GetHeader();
  EXPECT_EQ(h.Version, 13);
  EXPECT_EQ(h.Ort, exp["header"].toObject()["Ort"].toString());
  EXPECT_EQ(daten.GetWerteAnzahl(), exp["values"].toArray().size());
  EXPECT_EQ(daten.GetNumBlocks(), exp["blocks"].toArray().size());
  EXPECT_EQ(daten.GetSmsCount(), exp["sms"].toArray().size());
  EXPECT_EQ(daten.GetWert(4).leq, exp["values"].toArray()[4].toObject()["leq"].toDouble());
  TBlockDaten7 b;
  ASSERT_TRUE(daten.GetBlock(2, b));
  EXPECT_EQ(b.id, 3);  // version 9 numbers its blocks anew
  EXPECT_EQ(daten.GetSms(2).meldung, exp["sms"].toArray()[2].toObject()["meldung"].toString());
}

// Read without records: values and blocks emptied; version 2 keeps its block list.
TEST(OldVersionLoad, HeaderOnlyEmptiesValuesAndBlocks) {
  ASSERT_TRUE(OldFiles::Get().ok());
  for (const auto& [name, version, blocksLeft] : {std::tuple{"v4", 4, 0}, std::tuple{"v2", 2, 1}}) {
    TDaten daten;
    daten.AddWert(TSaveIT6{1, 0, 45000.0, 0, 1, 2, 3});
    TBlockDaten7 block;
    block.id = 1;
    daten.AddBlock(block);
    daten.AddSms(QStringLiteral("from before"));
    const QByteArray bytes = CaseBytes(QString::fromLatin1(name));
    TByteReader r(bytes);
    ASSERT_EQ(LoadOldVersion(daten, r, 2, version), kOldVersionLoaded) << name;
    const TsaveItHeader13 h = daten.GetHeader();
    EXPECT_EQ(h.NumBlock, 0) << name;
    EXPECT_EQ(h.NumWerte, 0) << name;
    EXPECT_EQ(daten.GetSmsCount(), 0) << name;
    TBlockDaten7 b;
    EXPECT_EQ(daten.GetBlock(0, b), blocksLeft == 1) << name;
  }
}

// A count beyond the bytes present resets the object and raises the damaged-file error; a file
// cut within its fixed header leaves the object as it was; an unknown version resets it.
TEST(OldVersionLoad, DamagedShortAndUnknownFiles) {
  ASSERT_TRUE(OldFiles::Get().ok());
  const TsaveItHeader13 defaults = TDaten().GetHeader();
  {
    TDaten daten;
    daten.SetORT(QStringLiteral("Hamburg"));
    daten.AddWert(TSaveIT6{1, 0, 45000.0, 0, 1, 2, 3});
    const QByteArray bytes = CaseBytes(QStringLiteral("v5_huge_numwerte"));
    TByteReader r(bytes);
    EXPECT_THROW(LoadOldVersion(daten, r, 1, 5), EStreamReadError);
    EXPECT_EQ(daten.GetHeader(), defaults);
    EXPECT_EQ(daten.GetWerteAnzahl(), 0);
  }
  {
    TDaten daten;
    daten.SetORT(QStringLiteral("Hamburg"));
    const QByteArray bytes = CaseBytes(QStringLiteral("v8_short_header"));
    TByteReader r(bytes);
    EXPECT_EQ(LoadOldVersion(daten, r, 1, 8), kOldVersionNotLoaded);
    EXPECT_EQ(daten.GetORT(), QStringLiteral("Hamburg"));
  }
  for (const std::int32_t version : {6, 1, 14}) {
    TDaten daten;
    daten.SetORT(QStringLiteral("Hamburg"));
    const QByteArray bytes = CaseBytes(QStringLiteral("v5"));
    TByteReader r(bytes);
    EXPECT_EQ(LoadOldVersion(daten, r, 1, version), kOldVersionNotLoaded);
    EXPECT_EQ(daten.GetHeader(), defaults) << version;
  }
  {
    // Version 3 checks its block count itself and answers with result 1 after a reset.
    TDaten daten;
    daten.SetORT(QStringLiteral("Hamburg"));
    const QByteArray bytes = CaseBytes(QStringLiteral("v3_huge_numblock"));
    TByteReader r(bytes);
    EXPECT_EQ(LoadOldVersion(daten, r, 1, 3), kOldVersionNotLoaded);
    EXPECT_EQ(daten.GetHeader(), defaults);
  }
}

// The conversion holds the write side of the object's lock: a reader that takes the read side
// always finds header and lists that belong together, whichever of two files was loaded last.
// (A correct lock never lets this fail; a conversion outside the lock is caught as soon as a
// reader lands between the header and the lists.)
TEST(OldVersionLoad, ReadersNeverSeeAHalfConvertedObject) {
  ASSERT_TRUE(OldFiles::Get().ok());
  TProbeDaten daten;
  const QByteArray v12 = CaseBytes(QStringLiteral("v12"));
  const QByteArray v9 = CaseBytes(QStringLiteral("v9"));
  std::atomic<bool> stop{false};
  std::atomic<int> mismatches{0}, reads{0};
  std::thread reader([&] {
    while (!stop.load()) {
      TReadLock l(daten.DataSync);
      const TsaveItHeader13& h = daten.DatenLatch;
      if (h.NumWerte != qsizetype(daten.aW6.size()) || h.NumBlock != qsizetype(daten.aB7.size()) ||
          h.NumSMS != qsizetype(daten.aSms.size()) ||
          (h.NumWerte == 6) != (h.Ort == QStringLiteral("M\u00fcnchen \u20ac")))
        ++mismatches;
      ++reads;
    }
  });
  for (int i = 0; i < 3000; ++i) {
    const QByteArray& bytes = i % 2 ? v9 : v12;
    TByteReader r(bytes);
    ASSERT_EQ(LoadOldVersion(daten, r, 1, i % 2 ? 9 : 12), kOldVersionLoaded);
  }
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);
}

// ---- through the loader of measurement files ------------------------------------------------------

// Answers the loader's questions as a test wants and counts them.
class TAnswers : public TDatenQuestions {
 public:
  bool save = false, reset = false;
  int saveAsked = 0, resetAsked = 0;
  bool AskSaveUpdatedFile(const QString&) override {
    ++saveAsked;
    return save;
  }
  bool AskResetInvalidFile(const QString&) override {
    ++resetAsked;
    return reset;
  }
};

std::vector<TSaveIT6> ValuesOf(const TDaten& d) {
  std::vector<TSaveIT6> v;
  for (int i = 0; i < d.GetWerteAnzahl(); ++i) v.push_back(d.GetWert(i));
  return v;
}
std::vector<TBlockDaten7> BlocksOf(const TDaten& d) {
  std::vector<TBlockDaten7> v;
  TBlockDaten7 b;
  for (int i = 0; d.GetBlock(i, b); ++i) v.push_back(b);
  return v;
}
std::vector<TSMS> SmsOf(const TDaten& d) {
  std::vector<TSMS> v;
  for (int i = 0; i < d.GetSmsCount(); ++i) v.push_back(d.GetSms(i));
  return v;
}

// Every file of the script loads through LoadFromFile as the script expects (its values are all
// inside the valid ranges, so the header check after the load keeps them). Fields the version
// lacks keep the values of the measurement loaded before.
TEST(OldVersionLoad, ScriptFilesLoadThroughTheLoader) {
  OldFiles& files = OldFiles::Get();
  ASSERT_TRUE(files.ok()) << files.error().toStdString();
  TDaten::SetProgramVersion(kProgramVersion);
  for (const QString& name : files.Cases()) {
    SCOPED_TRACE(name.toStdString());
    const QJsonObject exp = Expected(name);
    if (exp["result"].toInt() != 0) continue;
    TDaten daten;
    auto answers = std::make_shared<TAnswers>();
    daten.SetQuestions(answers);
    ASSERT_EQ(daten.LoadFromFile(files.Path(QStringLiteral("sentinel.vxm")), 1), kLoadOk);
    const TsaveItHeader13 before = daten.GetHeader();
    const int mode = exp["mode"].toInt();
    ASSERT_EQ(daten.LoadFromFile(files.Path(name + QStringLiteral(".vxm")), mode), kLoadOk);
    EXPECT_EQ(answers->saveAsked, mode == 1 ? 1 : 0);
    EXPECT_EQ(daten.GetStatus(), mode == 1 ? kStatusComplete : mode == 2 ? kStatusHeaderOnly : kStatusComplete);
    CompareHeader(exp["header"].toObject(), before, daten.GetHeader());
    if (mode == 1) {
      CompareBlocks(exp["blocks"].toArray(), BlocksOf(daten));
      CompareValues(exp["values"].toArray(), ValuesOf(daten));
      CompareSms(exp["sms"].toArray(), SmsOf(daten));
    }
  }
}

// A converted file saved again at the user's choice is written in the current version and loads
// back with the same header and lists.
TEST(OldVersionLoad, SavedAgainInTheCurrentVersion) {
  OldFiles& files = OldFiles::Get();
  ASSERT_TRUE(files.ok());
  QTemporaryDir dir;
  for (const char* name : {"v2", "v5", "v9", "v12"}) {
    SCOPED_TRACE(name);
    const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".vxm"));
    ASSERT_TRUE(QFile::copy(files.Path(QString::fromLatin1(name) + QStringLiteral(".vxm")), path));
    TDaten first;
    auto answers = std::make_shared<TAnswers>();
    answers->save = true;
    first.SetQuestions(answers);
    ASSERT_EQ(first.LoadFromFile(path, 1), kLoadOk);
    EXPECT_EQ(answers->saveAsked, 1);
    const QByteArray saved = ReadAll(path);
    ASSERT_GE(saved.size(), 4);
    EXPECT_EQ(TByteReader(saved).I32(), 13);
    TDaten second;
    second.SetQuestions(std::make_shared<TAnswers>());
    ASSERT_EQ(second.LoadFromFile(path, 1), kLoadOk);
    // Stream strings are read back trimmed; a short text of the old file may end in a blank.
    for (const FieldDef& f : Fields()) {
      QJsonValue a = f.get(first.GetHeader());
      if (f.kind == 's') a = a.toString().trimmed();
      ExpectSame(f.name, f.kind, a, f.get(second.GetHeader()));
    }
    EXPECT_EQ(ValuesOf(second), ValuesOf(first));
    EXPECT_EQ(BlocksOf(second), BlocksOf(first));
    EXPECT_EQ(SmsOf(second), SmsOf(first));
  }
}

// A note of 25 full lines is longer than the current version can store: the file is not offered
// for saving again over itself, so the end of the note is not lost, while the whole note loads.
TEST(OldVersionLoad, TextsTooLongForTheCurrentVersionKeepTheOlderFile) {
  OldFiles& files = OldFiles::Get();
  ASSERT_TRUE(files.ok());
  QByteArray b = ReadAll(files.Path(QStringLiteral("v9.vxm")));
  const qsizetype first = b.indexOf("note line 0");
  ASSERT_GT(first, 0);
  for (int i = 0; i < 25; ++i) {  // short strings of up to 100 characters, one length byte each
    const qsizetype at = first - 1 + i * 101;
    b[at] = 99;
    for (int k = 1; k <= 99; ++k) b[at + k] = static_cast<char>('a' + i % 26);
  }
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("long.vxm"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(b);
  f.close();
  TDaten d;
  auto answers = std::make_shared<TAnswers>();
  answers->save = true;
  d.SetQuestions(answers);
  ASSERT_EQ(d.LoadFromFile(path, 1), kLoadOk);
  EXPECT_EQ(answers->saveAsked, 0);
  EXPECT_EQ(ReadAll(path), b);
  EXPECT_EQ(d.GetHeader().HINWEIS.size(), 25 * 99 + 24 * 2);
}

// Older files protected by a password: deciphered while read, converted like their plain form,
// and saved again without password when the user chooses to (the file is then plain). An
// enciphered file that no reader takes is not offered for a reset.
TEST(OldVersionLoad, EncipheredOlderFiles) {
  OldFiles& files = OldFiles::Get();
  ASSERT_TRUE(files.ok());
  QTemporaryDir dir;
  struct TPasswordAnswers : TAnswers {
    std::optional<QString> AskPassword(const QString&) override { return QStringLiteral("alt"); }
  };
  for (const char* name : {"v2", "v5", "v9", "v12"}) {
    SCOPED_TRACE(name);
    TDaten plain;
    plain.SetQuestions(std::make_shared<TAnswers>());
    ASSERT_EQ(plain.LoadFromFile(files.Path(QString::fromLatin1(name) + QStringLiteral(".vxm")), 1), kLoadOk);
    // saved as the enciphered one is saved again below (the save fixes counts and drops the
    // blocks of a measurement without fixed intervals)
    ASSERT_TRUE(plain.SaveToFile(dir.filePath(QStringLiteral("plain.vxm")), QString()));

    const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".vxm"));
    const std::optional<QByteArray> enc =
        EncryptMeasurementBytes(ReadAll(files.Path(QString::fromLatin1(name) + QStringLiteral(".vxm"))), "alt");
    ASSERT_TRUE(enc.has_value());
    WriteAll(path, *enc);
    TDaten d;
    auto answers = std::make_shared<TPasswordAnswers>();
    answers->save = true;
    d.SetQuestions(answers);
    ASSERT_EQ(d.LoadFromFile(path, 1), kLoadOk);
    EXPECT_EQ(answers->saveAsked, 1);
    EXPECT_EQ(d.GetHeader(), plain.GetHeader());
    EXPECT_EQ(ValuesOf(d), ValuesOf(plain));
    EXPECT_EQ(BlocksOf(d), BlocksOf(plain));
    EXPECT_EQ(SmsOf(d), SmsOf(plain));
    const QByteArray saved = ReadAll(path);
    ASSERT_GE(saved.size(), 4);
    EXPECT_EQ(TByteReader(saved).I32(), 13);
  }
  const QString unknown = dir.filePath(QStringLiteral("v14.vxm"));
  WriteAll(unknown, *EncryptMeasurementBytes(QByteArray("\x0e\x00\x00\x00", 4) + QByteArray(600, '\x01'), "alt"));
  TDaten d;
  auto answers = std::make_shared<TPasswordAnswers>();
  answers->reset = true;
  d.SetQuestions(answers);
  EXPECT_EQ(d.LoadFromFile(unknown, 1), kLoadFailed);
  EXPECT_EQ(answers->resetAsked, 0);
}

// Damaged files through the loader: a count beyond the bytes present is a damaged file (defaults,
// result 1, no question); a header cut short and version 3's failed check are files the reader
// does not take (the user is asked whether to reset).
TEST(OldVersionLoad, DamagedFilesThroughTheLoader) {
  OldFiles& files = OldFiles::Get();
  ASSERT_TRUE(files.ok());
  TDaten missing;  // the defaults as a failed load leaves them (after the header check)
  QTemporaryDir dir;
  ASSERT_EQ(missing.LoadFromFile(dir.filePath(QStringLiteral("none.vxm")), 1), kLoadFailed);
  const TsaveItHeader13 defaults = missing.GetHeader();
  const struct {
    const char* name;
    TLoadIssue issue;
    int resetAsked;
  } cases[] = {
      {"v5_huge_numwerte", TLoadIssue::Damaged, 0},     {"v9_huge_numsms", TLoadIssue::Damaged, 0},
      {"v12_huge_numsms", TLoadIssue::Damaged, 0},      {"v12_huge_numblock", TLoadIssue::Damaged, 0},
      {"v7_negative_numwerte", TLoadIssue::Damaged, 0}, {"v7_cut_values", TLoadIssue::Damaged, 0},
      {"v9_cut_sms", TLoadIssue::Damaged, 0},           {"v2_short_header", TLoadIssue::OldVersion, 1},
      {"v11_short_header", TLoadIssue::OldVersion, 1},  {"v3_huge_numblock", TLoadIssue::OldVersion, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDaten daten;
    auto answers = std::make_shared<TAnswers>();
    daten.SetQuestions(answers);
    daten.AddWert(TSaveIT6{1, 0, 45000.0, 0, 1, 2, 3});
    EXPECT_EQ(daten.LoadFromFile(files.Path(QString::fromLatin1(c.name) + QStringLiteral(".vxm")), 1), kLoadFailed);
    EXPECT_EQ(daten.LastLoadIssue(), c.issue);
    EXPECT_EQ(answers->resetAsked, c.resetAsked);
    EXPECT_EQ(answers->saveAsked, 0);
    EXPECT_EQ(daten.GetWerteAnzahl(), 0);
    if (c.issue == TLoadIssue::Damaged) {
      EXPECT_EQ(daten.GetHeader(), defaults);
    }
  }
}

}  // namespace
