// The measurement file: layout of what is saved, a file written by an independent Python script,
// the three load modes, password protection (checked against the openssl tool and the shared
// cipher helper), the password loop, read-only marks, and damaged files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <deque>
#include <limits>
#include <string>

#include "common/uMainStrings.h"
#include "common/uVXCipher.h"
#include "data/uDaten.h"
#include "support/TestFiles.h"

using namespace vx;
using vxtest::H;
using vxtest::ReadAll;
using vxtest::WriteAll;

namespace {

std::int32_t I32At(const QByteArray& b, int off) { return qFromLittleEndian<std::int32_t>(b.constData() + off); }
// The read-only mark: no write permission for the owner.
bool ReadOnly(const QString& fn) { return (QFile::permissions(fn) & QFileDevice::WriteOwner) == 0; }

std::int64_t I64At(const QByteArray& b, int off) { return qFromLittleEndian<std::int64_t>(b.constData() + off); }
void PutI32(QByteArray& b, int off, std::int32_t v) { qToLittleEndian(v, b.data() + off); }

// Answers the questions of a load from a script and records what was asked.
class ScriptedQuestions : public TDatenQuestions {
 public:
  std::deque<std::optional<QString>> passwords;
  std::deque<bool> repeats;
  bool saveUpdated = false;
  bool resetInvalid = false;
  int asked = 0, repeatAsked = 0, updateAsked = 0, resetAsked = 0;
  std::vector<int> repeatK, waits;

  std::optional<QString> AskPassword(const QString&) override {
    ++asked;
    if (passwords.empty()) return std::nullopt;
    const bool given = passwords.front().has_value();
    const QString p = given ? *passwords.front() : QString();
    passwords.pop_front();
    return given ? std::optional<QString>(p) : std::nullopt;
  }
  bool ConfirmRepeatPassword(const QString&, int k) override {
    ++repeatAsked;
    repeatK.push_back(k);
    if (repeats.empty()) return true;
    const bool r = repeats.front();
    repeats.pop_front();
    return r;
  }
  void WaitBeforeRetry(int seconds) override { waits.push_back(seconds); }
  bool AskSaveUpdatedFile(const QString&) override {
    ++updateAsked;
    return saveUpdated;
  }
  bool AskResetInvalidFile(const QString&) override {
    ++resetAsked;
    return resetInvalid;
  }
};

// A measurement with every list filled.
void Fill(TDaten& d, int values, int blocks, int messages) {
  d.SetVeranstaltung(QString::fromUtf8("Sommerfest Ä€"));
  d.SetLocationText("FOH");
  d.SetOffDeviceText("Kalibrator B");
  for (int i = 0; i < values; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.valDif = i % 3;
    w.TimeStamp = 46174.75 + i / 86400.0;
    w.clipCount = i % 5;
    w.Peak = 120 + (i % 100) * 0.01;
    w.LeqK = 95 + (i % 50) * 0.02;
    w.leq = 90 + (i % 70) * 0.03;
    d.AddWert(w);
  }
  for (int i = 0; i < blocks; ++i) {
    TBlockDaten7 b;
    b.id = i;
    b.leq = 95.5 + i;
    b.start = 46174.75 + i / 48.0;
    b.ende = b.start + 1 / 48.0;
    b.remark.Assign(QString::fromUtf8("Delta: %1 dB ß").arg(i));
    d.AddBlock(b);
  }
  for (int i = 0; i < messages; ++i) d.AddSms(QStringLiteral("Ereignis %1").arg(i));
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    TDaten::SetClock(&Clock);
    now = 46174.75;
  }
  void TearDown() override {
    TDaten::SetClock(nullptr);
    // read-only files must not stop the temporary folder from being removed
    for (const QFileInfo& fi : QDir(dir.path()).entryInfoList(QDir::Files))
      QFile::setPermissions(fi.filePath(), QFile::permissions(fi.filePath()) | QFileDevice::WriteOwner);
  }
  QString Path(const QString& name) const { return dir.filePath(name); }
  static TDateTime Clock() { return now += 3.0 / 86400.0; }  // each message 3 s after the last

  QTemporaryDir dir;
  static inline double now = 0;
};

}  // namespace

TEST_F(FileTest, NewMeasurementFileLayout) {
  TDaten d;
  const QString fn = Path("new.vxm");
  ASSERT_TRUE(d.SaveToFile(fn, ""));
  const QByteArray b = ReadAll(fn);
  // 29 strings: KALTEXT and KALOFF hold text 739, seven hold "---", the rest are empty.
  const int strings = 29 * 4 + 2 * 2 * static_cast<int>(GetUiText(739).size()) + 7 * 2 * 3;
  ASSERT_EQ(b.size(), 368 + strings + 8);
  EXPECT_EQ(I32At(b, 0), 13);
  EXPECT_EQ(I64At(b, 4), 376);
  EXPECT_EQ(b.right(8), H("ff00000000000000"));
  // KALOFF is the last string
  const QByteArray kaloff = GetUiText(739).toUtf8();
  EXPECT_EQ(b.mid(b.size() - 8 - 2 * kaloff.size(), 2).at(0), kaloff.at(0));
}

TEST_F(FileTest, PythonWrittenFileLoadsWithEveryField) {
  const vxtest::TPythonRun run =
      vxtest::RunPythonScript(QStringLiteral("data/records_layout.py"), {QStringLiteral("vxm"), dir.path()});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QJsonObject exp = QJsonDocument::fromJson(ReadAll(Path("measurement.json"))).object();

  TDaten d;
  ASSERT_EQ(d.LoadFromFile(Path("measurement.vxm"), kLoadAll), kLoadOk);
  EXPECT_EQ(d.GetStatus(), kStatusComplete);
  const TsaveItHeader13 h = d.GetHeader();
  int i = 0;
  const QJsonArray order = exp["header_order"].toArray();
  const QJsonObject hv = exp["header"].toObject();
  TSaveData13::VisitFields(h, [&](const auto& f) {
    const QString name = order[i++].toString();
    EXPECT_EQ(static_cast<double>(f), hv[name].toDouble()) << name.toStdString();
  });
  EXPECT_EQ(h.VXVERSION, (std::int64_t{26} << 48) | (std::int64_t{1} << 32) | (2 << 16) | 345);
  const QJsonObject sv = exp["strings"].toObject();
  EXPECT_EQ(h.Soundkarte, sv["Soundkarte"].toString());
  EXPECT_EQ(h.KALOFF, sv["KALOFF"].toString());
  EXPECT_EQ(h.KALTEXT, sv["KALTEXT"].toString());
  EXPECT_EQ(h.HINWEIS, "Zeile 1\r\nZeile 2");
  EXPECT_EQ(h.COPYDATAFROM, sv["COPYDATAFROM"].toString());
  EXPECT_EQ(d.GetSaveName(), "/home/user/Vexlo_2026/Messung.vxm");

  ASSERT_EQ(d.GetNumBlocks(), 2);
  ASSERT_EQ(d.GetWerteAnzahl(), 3);
  ASSERT_EQ(d.GetSmsCount(), 2);
  const QJsonArray blocks = exp["blocks"].toArray();
  for (int k = 0; k < 2; ++k) {
    TBlockDaten7 b;
    ASSERT_TRUE(d.GetBlock(k, b));
    const QJsonObject bv = blocks[k].toObject();
    EXPECT_EQ(b.id, k);
    EXPECT_EQ(b.leqK, bv["leqK"].toDouble());
    EXPECT_EQ(b.LeqKHighTime, bv["LeqKHighTime"].toDouble());
    EXPECT_EQ(b.clipCount, bv["clipCount"].toInt());
    EXPECT_EQ(b.remark.ToString(), exp["remarks"][k].toString());
  }
  const QJsonArray values = exp["values"].toArray();
  for (int k = 0; k < 3; ++k) {
    const TSaveIT6 w = d.GetWert(k);
    const QJsonObject vv = values[k].toObject();
    EXPECT_EQ(w.TimeStamp, vv["TimeStamp"].toDouble());
    EXPECT_EQ(w.clipCount, vv["clipCount"].toInt());
    EXPECT_EQ(w.Peak, vv["Peak"].toDouble());
    EXPECT_EQ(w.leq, vv["leq"].toDouble());
  }
  EXPECT_EQ(d.GetSms(1).meldung, QString::fromUtf8("Kalibrierung €"));
  EXPECT_EQ(d.GetSms(1).zeitpunkt, exp["messages"][1]["time"].toDouble());

  // Saved again, the file is byte for byte the script's, apart from DataSize.
  ASSERT_TRUE(d.SaveToFile(Path("again.vxm"), ""));
  QByteArray mine = ReadAll(Path("again.vxm"));
  QByteArray theirs = ReadAll(Path("measurement.vxm"));
  EXPECT_EQ(I64At(mine, 4), 368 + 2 * 192 + 3 * 44 + 8);
  mine.replace(4, 8, QByteArray(8, '\0'));
  EXPECT_EQ(mine, theirs);
}

TEST_F(FileTest, RoundTripOfAWholeMeasurementWithALongNote) {
  TDaten d;
  Fill(d, 500, 7, 20);
  d.SetHinweisText(QString(5000, QChar(u'n')));
  d.SetZeitraum("after the note");
  ASSERT_TRUE(d.SaveToFile(Path("long.vxm"), ""));
  TDaten back;
  ASSERT_EQ(back.LoadFromFile(Path("long.vxm"), kLoadAll), kLoadOk);
  TsaveItHeader13 want = d.GetHeader();
  want.HINWEIS = QString(1250, QChar(u'n'));
  // the header check after loading clears calibration and check times that were never set
  want.KALTIME = want.offTimeVor = want.offTimeNach = 0;
  want.LimitLeqK = 100;  // a new measurement has none; the check puts 100 in its place
  EXPECT_EQ(back.GetHeader(), want);
  ASSERT_EQ(back.GetWerteAnzahl(), 500);
  ASSERT_EQ(back.GetNumBlocks(), 7);
  ASSERT_EQ(back.GetSmsCount(), 20);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(back.GetWert(i), d.GetWert(i)) << i;
  for (int i = 0; i < 7; ++i) {
    TBlockDaten7 a, b;
    d.GetBlock(i, a);
    back.GetBlock(i, b);
    ASSERT_EQ(a, b) << i;
  }
  for (int i = 0; i < 20; ++i) ASSERT_EQ(back.GetSms(i), d.GetSms(i)) << i;
}

TEST_F(FileTest, CopyOfAHeaderOnlyLoadWalksTheRecordsHeld) {
  // A damaged file claiming 2^31 - 1 values and blocks, loaded as a header only: the copy takes
  // what the lists hold (nothing) instead of walking the claimed counts for minutes.
  TDaten src;
  Fill(src, 3, 1, 0);
  ASSERT_TRUE(src.SaveToFile(Path("m.vxm"), ""));
  QByteArray b = ReadAll(Path("m.vxm"));
  PutI32(b, 272, 0x7FFFFFFF);  // NumBlock
  PutI32(b, 276, 0x7FFFFFFF);  // NumWerte
  WriteAll(Path("m.vxm"), b);
  TDaten header;
  ASSERT_EQ(header.LoadFromFile(Path("m.vxm"), kLoadHeaderPlain), kLoadOk);
  TDaten target;
  Fill(target, 2, 1, 0);
  header.CopyTo(target);
  EXPECT_EQ(target.GetStatus(), kStatusComplete);
  TBlockDaten7 blk;
  EXPECT_EQ(target.GetWert(0).id, -1);
  EXPECT_FALSE(target.GetBlock(0, blk));
}

TEST_F(FileTest, MovingWindowSavesNoBlocks) {
  TDaten d;
  Fill(d, 3, 4, 0);
  d.SetLEQDauer(-600);
  ASSERT_TRUE(d.SaveToFile(Path("m.vxm"), ""));
  EXPECT_EQ(d.GetNumBlocks(), 0);
  EXPECT_EQ(I32At(ReadAll(Path("m.vxm")), 272), 0);
}

TEST_F(FileTest, MessageCountFollowsTheList) {
  // SetDaten takes the counts of another measurement; the file must still hold as many messages
  // as its header says.
  TDaten src;
  Fill(src, 2, 0, 5);
  TDaten d;
  Fill(d, 2, 0, 0);
  d.SetDaten(src);
  EXPECT_EQ(d.GetSmsCount(), 5);
  ASSERT_TRUE(d.SaveToFile(Path("sms.vxm"), ""));
  EXPECT_EQ(d.GetSmsCount(), 0);
  TDaten back;
  ASSERT_EQ(back.LoadFromFile(Path("sms.vxm"), kLoadAll), kLoadOk);
  EXPECT_EQ(back.GetSmsCount(), 0);
  EXPECT_EQ(back.GetWerteAnzahl(), 2);
}

// A loaded message whose time is no date (a damaged file) does not stop the next message.
TEST_F(FileTest, MessageAfterALoadedTimeThatIsNoDate) {
  TDaten src;
  Fill(src, 2, 0, 1);  // one message: "Ereignis 0"
  ASSERT_TRUE(src.SaveToFile(Path("t.vxm"), ""));
  const QByteArray good = ReadAll(Path("t.vxm"));
  const int timeAt = good.size() - 8 - (4 + 2 * 10) - 8;
  for (double t : {std::nan(""), 1e300, -1e300}) {
    QByteArray b = good;
    qToLittleEndian(t, b.data() + timeAt);
    WriteAll(Path("t.vxm"), b);
    TDaten d;
    ASSERT_EQ(d.LoadFromFile(Path("t.vxm"), kLoadAll), kLoadOk);
    ASSERT_EQ(d.GetSms(0).meldung, "Ereignis 0");
    ASSERT_NO_THROW(d.AddSms("Ereignis 0"));
    EXPECT_EQ(d.GetSmsCount(), 2) << t;
  }
}

TEST_F(FileTest, HeaderOnlyLoadKeepsBlocksAndMessages) {
  TDaten src;
  Fill(src, 10, 2, 4);
  ASSERT_TRUE(src.SaveToFile(Path("h.vxm"), ""));
  TDaten d;
  Fill(d, 3, 1, 1);
  ASSERT_EQ(d.LoadFromFile(Path("h.vxm"), kLoadHeaderPlain), kLoadOk);
  EXPECT_EQ(d.GetStatus(), kStatusHeaderOnly);
  EXPECT_TRUE(d.GetNoData());
  EXPECT_EQ(d.GetWert(0).id, -1);                // values emptied
  EXPECT_EQ(d.GetSmsCount(), 4);                 // the file's count
  EXPECT_EQ(d.GetSms(0).meldung, "Ereignis 0");  // but the old list
  TBlockDaten7 b;
  EXPECT_TRUE(d.GetBlock(0, b));
  EXPECT_EQ(d.GetVeranstaltung(), src.GetVeranstaltung());
}

TEST_F(FileTest, MissingFileGivesDefaults) {
  TDaten d;
  Fill(d, 3, 0, 0);
  d.SetMaxLEQ(120);
  EXPECT_EQ(d.LoadFromFile(Path("none.vxm"), kLoadAll), kLoadFailed);
  EXPECT_EQ(d.LastLoadIssue(), TLoadIssue::MissingFile);
  EXPECT_EQ(d.GetStatus(), kStatusDefaults);
  EXPECT_EQ(d.GetMaxLEQ(), 99);
  EXPECT_EQ(d.GetWerteAnzahl(), 0);
}

TEST_F(FileTest, ChecksAfterLoading) {
  TDaten d;
  d.SetShowLeq(false);
  d.SetShowLeqK(false);
  d.SetShowPeak(false);
  ASSERT_TRUE(d.SaveToFile(Path("c.vxm"), ""));
  QByteArray b = ReadAll(Path("c.vxm"));
  PutI32(b, 24, 20);  // LIMITLEQ
  WriteAll(Path("c.vxm"), b);
  TDaten back;
  ASSERT_EQ(back.LoadFromFile(Path("c.vxm"), kLoadAll), kLoadOk);
  EXPECT_EQ(back.GetHeader().GRANGE & 0x700, 0x700);
  EXPECT_EQ(back.GetMaxLEQ(), 100);
}

TEST_F(FileTest, UnknownVersionAsksToReset) {
  WriteAll(Path("v14.vxm"), H("14000000") + QByteArray(400, '\x11'));
  for (bool reset : {false, true}) {
    auto q = std::make_shared<ScriptedQuestions>();
    q->resetInvalid = reset;
    TDaten d;
    d.SetQuestions(q);
    Fill(d, 3, 0, 1);
    d.SetMaxLEQ(120);
    EXPECT_EQ(d.LoadFromFile(Path("v14.vxm"), kLoadAll), reset ? kLoadOk : kLoadFailed);
    EXPECT_EQ(q->resetAsked, 1);
    EXPECT_EQ(d.GetMaxLEQ(), 99);
    EXPECT_EQ(d.GetWerteAnzahl(), 0);
    EXPECT_EQ(d.LastLoadIssue(), TLoadIssue::OldVersion);
  }
  // In the header-only modes nobody is asked.
  auto q = std::make_shared<ScriptedQuestions>();
  TDaten d;
  d.SetQuestions(q);
  EXPECT_EQ(d.LoadFromFile(Path("v14.vxm"), kLoadHeaderPlain), kLoadFailed);
  EXPECT_EQ(q->resetAsked, 0);
}

TEST_F(FileTest, DamagedFilesFailCleanly) {
  TDaten src;
  Fill(src, 50, 3, 4);
  ASSERT_TRUE(src.SaveToFile(Path("ok.vxm"), ""));
  const QByteArray good = ReadAll(Path("ok.vxm"));
  struct Case {
    const char* name;
    int offset;  // -1: cut the file to `value` bytes
    std::int32_t value;
  };
  const Case cases[] = {
      {"huge value count", 276, 0x7FFFFFFF}, {"value count one too many", 276, 51 + 200},
      {"negative value count", 276, -1},     {"huge block count", 272, 0x40000000},
      {"negative block count", 272, -5},     {"huge message count", 344, 0x7FFFFFF0},
      {"negative message count", 344, -1},   {"cut in the values", -1, 368 + 600 + 3 * 192 + 20 * 44},
      {"cut in the header", -1, 200},        {"only the version", -1, 4},
      {"cut in the version", -1, 2},
  };
  for (const Case& c : cases) {
    QByteArray b = good;
    if (c.offset >= 0)
      PutI32(b, c.offset, c.value);
    else
      b.truncate(c.value);
    WriteAll(Path("bad.vxm"), b);
    TDaten d;
    Fill(d, 5, 1, 1);
    d.SetMaxLEQ(120);
    EXPECT_EQ(d.LoadFromFile(Path("bad.vxm"), kLoadAll), kLoadFailed) << c.name;
    EXPECT_EQ(d.LastLoadIssue(), TLoadIssue::Damaged) << c.name;
    EXPECT_EQ(d.GetWerteAnzahl(), 0) << c.name;
    EXPECT_EQ(d.GetNumBlocks(), 0) << c.name;
    EXPECT_EQ(d.GetSmsCount(), 0) << c.name;
    EXPECT_EQ(d.GetMaxLEQ(), 99) << c.name;
  }
  // A count of 0 in a complete load leaves no stale records behind.
  QByteArray b = good;
  PutI32(b, 272, 0);
  PutI32(b, 276, 0);
  PutI32(b, 344, 0);
  WriteAll(Path("zero.vxm"), b);
  TDaten d;
  Fill(d, 5, 2, 2);
  ASSERT_EQ(d.LoadFromFile(Path("zero.vxm"), kLoadAll), kLoadOk);
  EXPECT_EQ(d.GetNumBlocks(), 0);
  TBlockDaten7 blk;
  EXPECT_FALSE(d.GetBlock(0, blk));
  EXPECT_EQ(d.GetSmsCount(), 0);
  EXPECT_EQ(d.GetSms(0).meldung, "Invalid Id: 0");
}

TEST_F(FileTest, AStringCountTheFormatRefusesMakesTheFileDamaged) {
  // Such a count once loaded "successfully" with every field behind it read out of step.
  TDaten src;
  Fill(src, 50, 3, 4);
  src.SetVeranstaltung(QString(1250, QChar(u'v')));  // count 2500, the longest a reader takes
  src.SetPLZ(QString());                             // count 0
  ASSERT_TRUE(src.SaveToFile(Path("ok.vxm"), ""));
  const QByteArray good = ReadAll(Path("ok.vxm"));
  auto stringAt = [&good](int k) {  // offset of the k-th header string in file order
    int off = 368;
    for (int i = 0; i < k; ++i) off += 4 + I32At(good, off);
    return off;
  };
  const int firstMessage = stringAt(kHeaderStringCount) + I32At(good, 272) * 192 + I32At(good, 276) * 44;
  struct Where {
    const char* name;
    int offset;
  };
  const Where places[] = {{"first header string", stringAt(0)},
                          {"last header string", stringAt(kHeaderStringCount - 1)},
                          {"first message text", firstMessage + 8}};
  for (const Where& w : places) {
    for (const std::int32_t count : {-1, 1, 2501, 2502, 0x7FFFFFFF, std::numeric_limits<std::int32_t>::min()}) {
      SCOPED_TRACE(std::string(w.name) + ", count " + std::to_string(count));
      QByteArray b = good;
      PutI32(b, w.offset, count);
      WriteAll(Path("bad.vxm"), b);
      for (const int mode : {kLoadAll, kLoadHeaderPlain}) {
        if (mode != kLoadAll && w.offset > stringAt(kHeaderStringCount)) continue;  // not read
        TDaten d;
        Fill(d, 5, 1, 1);
        d.SetMaxLEQ(120);
        EXPECT_EQ(d.LoadFromFile(Path("bad.vxm"), mode), kLoadFailed);
        EXPECT_EQ(d.LastLoadIssue(), TLoadIssue::Damaged);
        EXPECT_EQ(d.GetWerteAnzahl(), 0);
        EXPECT_EQ(d.GetSmsCount(), 0);
        EXPECT_EQ(d.GetMaxLEQ(), 99);
        EXPECT_NE(d.GetVeranstaltung(), src.GetVeranstaltung());
      }
    }
  }
  // The counts the format allows load as before.
  TDaten d;
  ASSERT_EQ(d.LoadFromFile(Path("ok.vxm"), kLoadAll), kLoadOk);
  EXPECT_EQ(d.GetVeranstaltung(), src.GetVeranstaltung());
  EXPECT_EQ(d.GetPLZ(), QString());
  EXPECT_EQ(d.GetLocationText(), QStringLiteral("FOH"));
  EXPECT_EQ(d.GetSmsCount(), 4);
  EXPECT_EQ(d.GetSms(3).meldung, src.GetSms(3).meldung);
}

// ---- password protection ------------------------------------------------------------------------

TEST_F(FileTest, EncipheredFileLayoutAndDeterminism) {
  TDaten d;
  Fill(d, 10, 1, 2);
  ASSERT_TRUE(d.SaveToFile(Path("plain.vxm"), ""));
  ASSERT_TRUE(d.SaveToFile(Path("one.vxm"), "x"));  // one character: plain
  ASSERT_TRUE(d.SaveToFile(Path("enc.vxm"), "geheim"));
  ASSERT_TRUE(d.SaveToFile(Path("enc2.vxm"), "geheim"));
  const QByteArray plain = ReadAll(Path("plain.vxm"));
  const QByteArray enc = ReadAll(Path("enc.vxm"));
  EXPECT_EQ(ReadAll(Path("one.vxm")), plain);
  EXPECT_EQ(enc.size(), plain.size() + 8);
  EXPECT_EQ(enc.left(4), H("9F978509"));
  EXPECT_EQ(ReadAll(Path("enc2.vxm")), enc);
  EXPECT_NE(enc.mid(4, 64), plain.left(64));
}

TEST_F(FileTest, PiecewiseEncipheringMatchesTheCipherHelper) {
  // Sizes below one block of the cipher, around the 8192-byte pieces and far beyond them.
  for (int values : {0, 180, 186, 187, 400, 3000}) {
    TDaten d;
    Fill(d, values, 0, 0);
    ASSERT_TRUE(d.SaveToFile(Path("p.vxm"), ""));
    ASSERT_TRUE(d.SaveToFile(Path("e.vxm"), "Passwort"));
    const QByteArray plain = ReadAll(Path("p.vxm"));
    const std::optional<QByteArray> ref = EncryptMeasurementBytes(plain, "Passwort");
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(ReadAll(Path("e.vxm")), *ref) << values;
    QByteArray back;
    ASSERT_EQ(TryDecryptMeasurementBytes(*ref, "Passwort", back), TMeasurementDecrypt::Deciphered);
    EXPECT_EQ(back, plain);
  }
}

// The loader reads a file in pieces of 64 KiB and deciphers each on the way. Files whose records,
// messages and final short cipher part fall around those pieces load every record, plain and
// enciphered; the enciphered files come from the one-pass cipher helper, not from the saver.
TEST_F(FileTest, LargeFilesLoadAcrossTheReadPieces) {
  constexpr qsizetype kPiece = 65536;
  // (whole pieces, bytes behind them) of the enciphered part: the magic number plus the plain file
  const std::pair<int, int> targets[] = {{1, 0}, {1, 7}, {1, 16}, {1, 21}, {2, 5}, {2, 300}, {2, 2000}};
  TDaten probe;
  Fill(probe, 0, 3, 40);
  ASSERT_TRUE(probe.SaveToFile(Path("p.vxm"), ""));
  const qsizetype withoutValues = ReadAll(Path("p.vxm")).size();
  for (const auto& [pieces, tail] : targets) {
    const qsizetype want = pieces * kPiece + tail - 4;  // size of the plain file
    // values bring the file close below the size wanted, the note's length makes it exact
    TDaten d;
    Fill(d, static_cast<int>((want - withoutValues - 1200) / 44), 3, 40);
    const qsizetype missing = want - withoutValues - 44 * d.GetWerteAnzahl();
    ASSERT_LE(missing, 2 * kMaxStreamStringChars);
    d.SetHinweisText(QString(static_cast<int>(missing / 2), QChar(u'n')));
    ASSERT_TRUE(d.SaveToFile(Path("p.vxm"), ""));
    const QByteArray plain = ReadAll(Path("p.vxm"));
    SCOPED_TRACE(plain.size() + 4);
    ASSERT_LE(want - plain.size(), 1);  // an odd byte count is one short
    const std::optional<QByteArray> enc = EncryptMeasurementBytes(plain, "Passwort");
    ASSERT_TRUE(enc.has_value());
    WriteAll(Path("e.vxm"), *enc);

    for (const QString name : {"p.vxm", "e.vxm"}) {
      SCOPED_TRACE(name.toStdString());
      auto q = std::make_shared<ScriptedQuestions>();
      q->passwords = {QString("Passwort")};
      TDaten back;
      back.SetQuestions(q);
      ASSERT_EQ(back.LoadFromFile(Path(name), kLoadAll), kLoadOk);
      EXPECT_EQ(back.GetHinweisText(), d.GetHinweisText());
      ASSERT_EQ(back.GetWerteAnzahl(), d.GetWerteAnzahl());
      ASSERT_EQ(back.GetNumBlocks(), 3);
      ASSERT_EQ(back.GetSmsCount(), 40);
      for (int i = 0; i < d.GetWerteAnzahl(); ++i) ASSERT_EQ(back.GetWert(i), d.GetWert(i)) << i;
      for (int i = 0; i < 3; ++i) {
        TBlockDaten7 a, b;
        d.GetBlock(i, a);
        back.GetBlock(i, b);
        ASSERT_EQ(a, b) << i;
      }
      for (int i = 0; i < 40; ++i) ASSERT_EQ(back.GetSms(i), d.GetSms(i)) << i;
    }
    // cut inside the last piece, the enciphered file is damaged: nothing of it is kept
    WriteAll(Path("cut.vxm"), enc->left(enc->size() - 1000));
    auto q = std::make_shared<ScriptedQuestions>();
    q->passwords = {QString("Passwort")};
    TDaten cut;
    cut.SetQuestions(q);
    EXPECT_EQ(cut.LoadFromFile(Path("cut.vxm"), kLoadAll), kLoadFailed);
    EXPECT_EQ(cut.LastLoadIssue(), TLoadIssue::Damaged);
    EXPECT_EQ(cut.GetWerteAnzahl(), 0);
    EXPECT_EQ(cut.GetSmsCount(), 0);
  }
}

TEST_F(FileTest, EncipheredFileAgainstOpenssl) {
  const QString exe = QStandardPaths::findExecutable("openssl");
  ASSERT_FALSE(exe.isEmpty()) << "openssl tool not installed (scripts/deps.sh)";
  auto openssl = [&exe](const QStringList& args, const QByteArray& in) {
    QProcess p;
    p.start(exe, args);
    EXPECT_TRUE(p.waitForStarted(30000));
    p.write(in);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
  };
  TDaten d;
  Fill(d, 300, 2, 3);
  const QString pw = "Konzert2026";
  ASSERT_TRUE(d.SaveToFile(Path("p.vxm"), ""));
  ASSERT_TRUE(d.SaveToFile(Path("e.vxm"), pw));
  const QByteArray plain = ReadAll(Path("p.vxm"));
  const QByteArray enc = ReadAll(Path("e.vxm"));
  const QByteArray inner = H("9F978509") + plain;
  const QString key = QString::fromLatin1(MeasurementCipherKey(pw).toHex());
  // the initial chaining value E_K(0), by openssl's AES
  const QByteArray iv = openssl({"enc", "-e", "-aes-192-ecb", "-nopad", "-K", key}, QByteArray(16, '\0'));
  ASSERT_EQ(iv.size(), 16);
  // the whole blocks
  const qsizetype whole = (enc.size() - 4) / 16 * 16;
  const QByteArray out = openssl(
      {"enc", "-d", "-aes-192-cbc", "-nopad", "-K", key, "-iv", QString::fromLatin1(iv.toHex())}, enc.mid(4, whole));
  EXPECT_EQ(out, inner.left(whole));
  // the short tail: the plain bytes XOR openssl's AES of the last cipher block
  const qsizetype tail = enc.size() - 4 - whole;
  ASSERT_GT(tail, 0);
  const QByteArray pad = openssl({"enc", "-e", "-aes-192-ecb", "-nopad", "-K", key}, enc.mid(4 + whole - 16, 16));
  ASSERT_EQ(pad.size(), 16);
  for (qsizetype i = 0; i < tail; ++i) EXPECT_EQ(static_cast<char>(enc[4 + whole + i] ^ pad[i]), inner[whole + i]) << i;
}

TEST_F(FileTest, PasswordLoopAndModes) {
  TDaten src;
  Fill(src, 20, 1, 2);
  ASSERT_TRUE(src.SaveToFile(Path("e.vxm"), "abc"));

  {  // trailing blanks do not matter
    auto q = std::make_shared<ScriptedQuestions>();
    q->passwords = {QString("abc  ")};
    TDaten d;
    d.SetQuestions(q);
    ASSERT_EQ(d.LoadFromFile(Path("e.vxm"), kLoadAll), kLoadOk);
    EXPECT_EQ(d.GetWerteAnzahl(), 20);
    EXPECT_EQ(d.GetSmsCount(), 2);
  }
  {  // wrong passwords: messages for 1..5 with waits 2..5, none from the 6th on
    auto q = std::make_shared<ScriptedQuestions>();
    for (int i = 0; i < 7; ++i) q->passwords.push_back(QString("wrong%1").arg(i));
    q->passwords.push_back(QString("abc"));
    TDaten d;
    d.SetQuestions(q);
    ASSERT_EQ(d.LoadFromFile(Path("e.vxm"), kLoadHeaderDecipher), kLoadOk);
    EXPECT_EQ(d.GetStatus(), kStatusHeaderOnly);
    EXPECT_EQ(d.GetVeranstaltung(), src.GetVeranstaltung());
    EXPECT_EQ(q->asked, 8);
    EXPECT_EQ(q->repeatK, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(q->waits, (std::vector<int>{2, 3, 4, 5}));
  }
  {  // Cancel in message 999 cancels the load
    auto q = std::make_shared<ScriptedQuestions>();
    q->passwords = {QString("nope")};
    q->repeats = {false};
    TDaten d;
    d.SetQuestions(q);
    Fill(d, 4, 0, 0);
    EXPECT_EQ(d.LoadFromFile(Path("e.vxm"), kLoadAll), kLoadCancelled);
    EXPECT_EQ(d.LastLoadIssue(), TLoadIssue::Cancelled);
  }
  {  // Cancel in the prompt
    auto q = std::make_shared<ScriptedQuestions>();
    TDaten d;
    d.SetQuestions(q);
    EXPECT_EQ(d.LoadFromFile(Path("e.vxm"), kLoadAll), kLoadCancelled);
    EXPECT_EQ(q->asked, 1);
  }
  {  // an enciphered file cut short before its check number is damaged, not a wrong password
    WriteAll(Path("cut.vxm"), ReadAll(Path("e.vxm")).left(7));
    auto q = std::make_shared<ScriptedQuestions>();
    q->passwords = {QString("abc")};
    TDaten d;
    d.SetQuestions(q);
    EXPECT_EQ(d.LoadFromFile(Path("cut.vxm"), kLoadAll), kLoadFailed);
    EXPECT_EQ(d.LastLoadIssue(), TLoadIssue::Damaged);
    EXPECT_EQ(q->asked, 0);
  }
  {  // mode 2 does not decipher and asks nothing
    auto q = std::make_shared<ScriptedQuestions>();
    TDaten d;
    d.SetQuestions(q);
    d.SetMaxLEQ(120);
    EXPECT_EQ(d.LoadFromFile(Path("e.vxm"), kLoadHeaderPlain), kLoadFailed);
    EXPECT_EQ(d.LastLoadIssue(), TLoadIssue::Enciphered);
    EXPECT_EQ(q->asked, 0);
    EXPECT_EQ(q->resetAsked, 0);
    EXPECT_EQ(d.GetMaxLEQ(), 99);
  }
}

// ---- read-only marks ------------------------------------------------------------------------------

TEST_F(FileTest, EndMessungLocksAndALaterSaveReplaces) {
  TDaten d;
  Fill(d, 5, 0, 1);
  const QString own = Path("own.vxm");
  d.SetSaveName(own);
  d.EndMessung("", true);
  EXPECT_TRUE(ReadOnly(own));
  d.AddWert(TSaveIT6{5, 0, 46175.0, 0, 1, 2, 3});
  ASSERT_TRUE(d.SaveToFile(own, ""));
  TDaten back;
  ASSERT_EQ(back.LoadFromFile(own, kLoadAll), kLoadOk);
  EXPECT_EQ(back.GetWerteAnzahl(), 6);
}

TEST_F(FileTest, SavingUnderAnotherNameLeavesTheOwnFileLocked) {
  TDaten d;
  Fill(d, 5, 0, 0);
  const QString own = Path("own.vxm");
  d.SetSaveName(own);
  d.EndMessung("pw", true);
  ASSERT_TRUE(ReadOnly(own));
  ASSERT_TRUE(d.SaveToFile(Path("copy.vxm"), ""));
  EXPECT_TRUE(ReadOnly(own));
  // A read-only file that is not the measurement's own is not overwritten.
  TDaten other;
  other.SetSaveName(Path("other.vxm"));
  const QByteArray before = ReadAll(own);
  EXPECT_THROW(other.SaveToFile(own, ""), EFileWriteError);
  EXPECT_EQ(ReadAll(own), before);
}

TEST_F(FileTest, DefaultQuestionsServeObjectsWithoutTheirOwn) {
  TDaten src;
  Fill(src, 3, 0, 0);
  ASSERT_TRUE(src.SaveToFile(Path("e.vxm"), "zz"));
  auto q = std::make_shared<ScriptedQuestions>();
  q->passwords = {QString("zz")};
  TDaten::SetDefaultQuestions(q);
  TDaten d;
  EXPECT_EQ(d.LoadFromFile(Path("e.vxm"), kLoadAll), kLoadOk);
  EXPECT_EQ(q->asked, 1);
  TDaten::SetDefaultQuestions(nullptr);
  TDaten e;  // without any: the prompt counts as cancelled
  EXPECT_EQ(e.LoadFromFile(Path("e.vxm"), kLoadAll), kLoadCancelled);
}
