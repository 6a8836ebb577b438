// Records of a measurement: byte layouts checked against an independent Python writer and reader
// (tests/data/records_layout.py, struct.pack with '<' layouts), strings in binary streams, and
// the Windows-1252 table.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <type_traits>

#include "common/uCp1252.h"
#include "data/uVXType.h"
#include "support/TestFiles.h"

using namespace vx;
using vxtest::H;
using vxtest::ReadAll;
using vxtest::WriteAll;

namespace {

// Runs tests/data/records_layout.py with mode and folder; returns its exit code.
int RunLayoutScript(const QString& mode, const QString& dir, QString* err = nullptr) {
  const vxtest::TPythonRun r = vxtest::RunPythonScript(QStringLiteral("data/records_layout.py"), {mode, dir});
  if (err) *err = r.err;
  return r.exitCode;
}

// Fills or compares the fields of a record, in file order, with the JSON values of the script.
template <class Rec>
void Fill(Rec& rec, const QJsonObject& values, const QJsonArray& order) {
  int i = 0;
  Rec::VisitFields(rec, [&](auto& f) {
    using T = std::remove_reference_t<decltype(f)>;
    if (i >= order.size()) return;  // remark and padding follow the named fields
    const QJsonValue v = values.value(order[i++].toString());
    if constexpr (std::is_same_v<T, double>)
      f = v.toDouble();
    else if constexpr (std::is_integral_v<T>)
      f = static_cast<T>(v.toDouble());
  });
}

template <class Rec>
void ExpectFields(const Rec& rec, const QJsonObject& values, const QJsonArray& order) {
  int i = 0;
  Rec::VisitFields(rec, [&](const auto& f) {
    using T = std::remove_cvref_t<decltype(f)>;
    if (i >= order.size()) return;
    const QString name = order[i++].toString();
    const QJsonValue v = values.value(name);
    if constexpr (std::is_same_v<T, double>) {
      EXPECT_EQ(f, v.toDouble()) << name.toStdString();
    } else if constexpr (std::is_integral_v<T>) {
      EXPECT_EQ(static_cast<double>(f), v.toDouble()) << name.toStdString();
    }
  });
}

}  // namespace

TEST(RecordLayouts, PythonWrittenRecordsReadFieldForField) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString err;
  ASSERT_EQ(RunLayoutScript("write", dir.path(), &err), 0) << err.toStdString();
  const QJsonObject exp = QJsonDocument::fromJson(ReadAll(dir.filePath("values.json"))).object();

  const QByteArray hb = ReadAll(dir.filePath("header.bin"));
  ASSERT_EQ(hb.size(), kSaveData13Size);
  TByteReader hr(hb);
  const TSaveData13 h = ReadSaveData13(hr);
  EXPECT_EQ(hr.Position(), kSaveData13Size);
  ExpectFields(h, exp["header"].toObject(), exp["header_order"].toArray());
  // A few fields by name, so that an order shared by mistake with the script is caught too.
  const QJsonObject hv = exp["header"].toObject();
  EXPECT_EQ(h.LIMITLEQ, hv["LIMITLEQ"].toInt());
  EXPECT_EQ(h.KORRTYP, hv["KORRTYP"].toInt());
  EXPECT_EQ(h.VXVERSION, static_cast<std::int64_t>(hv["VXVERSION"].toDouble()));
  EXPECT_EQ(h.NumSMS, hv["NumSMS"].toInt());
  EXPECT_EQ(h.leqKWarn, static_cast<std::uint32_t>(hv["leqKWarn"].toDouble()));
  EXPECT_EQ(h.LimitLeqK, hv["LimitLeqK"].toDouble());

  const QByteArray vb = ReadAll(dir.filePath("value.bin"));
  TByteReader vr(vb);
  const TSaveIT6 v = ReadSaveIT6(vr);
  EXPECT_EQ(vr.Position(), kSaveIT6Size);
  ExpectFields(v, exp["value"].toObject(), exp["value_order"].toArray());
  EXPECT_EQ(v.leq, exp["value"].toObject()["leq"].toDouble());

  const QByteArray bb = ReadAll(dir.filePath("block.bin"));
  TByteReader br(bb);
  const TBlockDaten7 b = ReadBlockDaten7(br);
  EXPECT_EQ(br.Position(), kBlockDaten7Size);
  ExpectFields(b, exp["block"].toObject(), exp["block_order"].toArray());
  EXPECT_EQ(b.clipCount, exp["block"].toObject()["clipCount"].toInt());
  EXPECT_EQ(b.remark.ToString(), exp["remark"].toString());
  // The bytes behind the remark's text are kept, so a block is written back unchanged.
  EXPECT_EQ(EncodeBlockDaten7(b), bb);

  const QByteArray sb = ReadAll(dir.filePath("sms.bin"));
  TByteReader sr(sb);
  const TSMS m = ReadSms(sr);
  EXPECT_TRUE(sr.AtEnd());
  EXPECT_EQ(m.zeitpunkt, exp["sms_time"].toDouble());
  EXPECT_EQ(m.meldung, exp["sms_text"].toString());

  // Re-encoding what was read gives the script's bytes.
  EXPECT_EQ(EncodeSaveData13(h), hb);
  EXPECT_EQ(EncodeSaveIT6(v), vb);
}

TEST(RecordLayouts, CppWrittenRecordsPassThePythonReader) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_EQ(RunLayoutScript("write", dir.path()), 0);
  const QJsonObject exp = QJsonDocument::fromJson(ReadAll(dir.filePath("values.json"))).object();
  for (const char* f : {"header.bin", "value.bin", "block.bin", "sms.bin"}) QFile::remove(dir.filePath(f));

  TSaveData13 h;
  Fill(h, exp["header"].toObject(), exp["header_order"].toArray());
  TSaveIT6 v;
  Fill(v, exp["value"].toObject(), exp["value_order"].toArray());
  TBlockDaten7 b;
  Fill(b, exp["block"].toObject(), exp["block_order"].toArray());
  b.remark.Assign(exp["remark"].toString());
  b.padding = {1, 2, 3};  // never written
  TSMS m{exp["sms_time"].toDouble(), exp["sms_text"].toString()};
  QByteArray sms;
  TByteWriter sw(sms);
  WriteSms(sw, m);

  WriteAll(dir.filePath("header.bin"), EncodeSaveData13(h));
  WriteAll(dir.filePath("value.bin"), EncodeSaveIT6(v));
  WriteAll(dir.filePath("block.bin"), EncodeBlockDaten7(b));
  WriteAll(dir.filePath("sms.bin"), sms);
  QString err;
  EXPECT_EQ(RunLayoutScript("check", dir.path(), &err), 0) << err.toStdString();
}

TEST(RecordLayouts, ShortReadsRaiseAndKeepThePosition) {
  const QByteArray b(kSaveIT6Size - 1, '\0');
  TByteReader r(b);
  EXPECT_THROW(ReadSaveIT6(r), EStreamReadError);
  EXPECT_EQ(r.Position(), 0);
  TByteReader r2(b);
  EXPECT_THROW(ReadSaveData13(r2), EStreamReadError);
  EXPECT_THROW(ReadBlockDaten7(r2), EStreamReadError);
}

TEST(RecordLayouts, RemarkIsCutTo100Characters) {
  TRemark r;
  r.Assign(QString(150, QChar(u'ä')));
  EXPECT_EQ(r.Length(), 100);
  EXPECT_EQ(r.raw[1], 0xE4);
  EXPECT_EQ(r.ToString(), QString(100, QChar(u'ä')));
  r.Assign("---");
  EXPECT_EQ(r.ToString(), "---");
  EXPECT_EQ(r.raw[4], 0);  // the old text behind it is gone
}

// ---- strings in binary streams ----------------------------------------------------------------

namespace {
QByteArray Written(const QString& s) {
  QByteArray b;
  TByteWriter w(b);
  const int n = WriteStreamString(w, s);
  EXPECT_EQ(n, b.size());
  return b;
}
}  // namespace

TEST(StreamStrings, ByteForms) {
  EXPECT_EQ(Written(""), H("00000000"));
  EXPECT_EQ(Written("A"), H("020000004100"));
  EXPECT_EQ(Written(QString::fromUtf8("€")), H("02000000ac20"));
  // An empty string is read with nothing else consumed.
  const QByteArray b = H("00000000") + Written("x");
  TByteReader r(b);
  EXPECT_EQ(ReadStreamString(r), "");
  EXPECT_EQ(r.Position(), 4);
  EXPECT_EQ(ReadStreamString(r), "x");
}

TEST(StreamStrings, ReaderTrimsAndRefusesBadCounts) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString text;
    qsizetype posAfter;
  };
  const QByteArray blanks = Written("  x  ");
  const QByteArray ctrl = H("0a000000") + H("09000d00780020000a00");
  QByteArray long1251 = H("c6090000") + QByteArray(2502, 'a');  // count 2502: refused
  QByteArray negative = H("feffffff") + H("41004200");
  QByteArray odd = H("03000000") + H("410042");          // 3 bytes: one whole character
  QByteArray truncated = H("08000000") + H("41004200");  // 4 of 8 bytes present
  const Case cases[] = {
      {"blanks", blanks, "x", blanks.size()}, {"control characters", ctrl, "x", ctrl.size()},
      {"count 2502", long1251, "", 4},        {"negative count", negative, "", 4},
      {"odd count", odd, "A", odd.size()},    {"text cut off by the end", truncated, "AB", truncated.size()},
      {"nothing left", QByteArray(), "", 0},  {"count cut off", H("0200"), "", 2},
  };
  for (const Case& c : cases) {
    TByteReader r(c.bytes);
    EXPECT_EQ(ReadStreamString(r), c.text) << c.name;
    EXPECT_EQ(r.Position(), c.posAfter) << c.name;
  }
  // After a refused count the next read starts at the first text bytes.
  const QByteArray refused = H("c6090000") + Written("next");
  TByteReader r(refused);
  EXPECT_EQ(ReadStreamString(r), "");
  EXPECT_EQ(ReadStreamString(r), "next");
}

TEST(StreamStrings, WritersCutTo1250Characters) {
  const QString s1250(1250, QChar(u'b'));
  EXPECT_EQ(Written(s1250).size(), 4 + 2500);
  const QByteArray w = Written(QString(1251, QChar(u'b')));
  EXPECT_EQ(w.left(4), H("c4090000"));  // 2500
  EXPECT_EQ(w.size(), 4 + 2500);
  // A cut never splits a surrogate pair.
  QString pairs = QString(1249, QChar(u'c')) + QString::fromUtf8("😀😀");
  EXPECT_EQ(StreamStringText(pairs), QString(1249, QChar(u'c')));
  // The same rule on a device.
  QBuffer buf;
  buf.open(QIODevice::ReadWrite);
  EXPECT_EQ(WriteStreamString(&buf, QString(5000, QChar(u'd'))), 2504);
  EXPECT_EQ(WriteStreamString(&buf, "after"), 14);
  buf.seek(0);
  EXPECT_EQ(ReadStreamString(&buf), QString(1250, QChar(u'd')));
  EXPECT_EQ(ReadStreamString(&buf), "after");
  EXPECT_EQ(ReadStreamString(&buf), "");
  EXPECT_EQ(ReadStreamString(static_cast<QIODevice*>(nullptr)), "");
}

TEST(StreamStrings, LongNoteKeepsTheWholeRecordSetReadable) {
  TsaveItHeader13 h;
  int i = 0;
  for (THeaderStringMember m : kHeaderStringsMemoryOrder) h.*m = QStringLiteral("text %1").arg(i++);
  h.HINWEIS = QString(5000, QChar(u'n'));
  QByteArray b;
  TByteWriter w(b);
  const int n = WriteHeaderStrings(w, h);
  EXPECT_EQ(n, b.size());
  WriteSms(w, TSMS{45000.25, "after the note"});
  WriteSaveIT6(w, TSaveIT6{7, 1, 45000.5, 2, 101.5, 90.25, 88.0});

  TsaveItHeader13 back;
  TByteReader r(b);
  ReadHeaderStrings(r, back);
  const TSMS m = ReadSms(r);
  const TSaveIT6 v = ReadSaveIT6(r);
  EXPECT_TRUE(r.AtEnd());
  TsaveItHeader13 want = h;
  want.HINWEIS = QString(1250, QChar(u'n'));
  EXPECT_EQ(back, want);
  EXPECT_EQ(m.meldung, "after the note");
  EXPECT_EQ(v.leq, 88.0);
}

// A reader keeps a pointer into the bytes it reads: a temporary array would be gone before the
// first read, so the compiler must refuse one.
static_assert(std::is_constructible_v<TByteReader, const QByteArray&>);
static_assert(!std::is_constructible_v<TByteReader, QByteArray&&>);
static_assert(!std::is_constructible_v<TByteReader, QByteArray>);

TEST(StreamStrings, HeaderStringsInFileOrderWithKaloffLast) {
  TsaveItHeader13 h;
  h.KALOFF = "K";
  h.Soundkarte = "S";
  QByteArray b;
  TByteWriter w(b);
  WriteHeaderStrings(w, h);
  EXPECT_EQ(b.size(), 27 * 4 + 2 * 6);
  EXPECT_EQ(b.left(6), H("020000005300"));
  EXPECT_EQ(b.right(6), H("020000004b00"));
  // A stream that ends early: the strings read so far are taken, the rest keep their values.
  TsaveItHeader13 part;
  part.KALOFF = "old";
  part.Ort = "old";
  const QByteArray head = b.left(6);
  TByteReader r(head);
  ReadHeaderStrings(r, part);
  EXPECT_EQ(part.Soundkarte, "S");
  EXPECT_EQ(part.Ort, "");
  EXPECT_EQ(part.KALOFF, "");
}

// ---- Windows-1252 -----------------------------------------------------------------------------

TEST(Cp1252, TableAgainstKnownCharacters) {
  struct Case {
    unsigned char byte;
    char16_t ch;
  };
  const Case cases[] = {{0x41, u'A'},   {0x80, 0x20AC}, {0x8A, 0x0160}, {0x9F, 0x0178}, {0xC4, 0x00C4},
                        {0xDF, 0x00DF}, {0x81, 0x0081}, {0xFF, 0x00FF}, {0x96, 0x2013}, {0x00, 0x0000}};
  for (const Case& c : cases) {
    EXPECT_EQ(Cp1252ToChar(c.byte).unicode(), c.ch) << int(c.byte);
    EXPECT_EQ(StringToCp1252(QString(QChar(c.ch))), QByteArray(1, char(c.byte))) << int(c.byte);
  }
  EXPECT_EQ(StringToCp1252(QString::fromUtf8("a\u4e2dz")), QByteArray("a?z"));
  // Every byte round-trips.
  QByteArray all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = char(i);
  EXPECT_EQ(StringToCp1252(Cp1252ToString(all)), all);
}

TEST(Cp1252, EveryByteAsPythonsCodecDefinesIt) {
  const vxtest::TPythonRun r = vxtest::RunPythonScript(QStringLiteral("data/records_layout.py"), {"cp1252", "-"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QJsonObject table = QJsonDocument::fromJson(r.out).object();
  ASSERT_EQ(table.size(), 251);  // 0x81, 0x8D, 0x8F, 0x90 and 0x9D are undefined
  for (auto it = table.begin(); it != table.end(); ++it) {
    const int byte = it.key().toInt();
    const char16_t ch = static_cast<char16_t>(it.value().toInt());
    EXPECT_EQ(Cp1252ToChar(static_cast<unsigned char>(byte)).unicode(), ch) << byte;
    EXPECT_EQ(StringToCp1252(QString(QChar(ch))), QByteArray(1, char(byte))) << byte;
  }
}
