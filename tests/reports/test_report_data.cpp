// The report data as the dialog edits it, without a window: the reset of one page, the import
// kinds with the page they show, the import preview of plain, enciphered, damaged and foreign
// files, the fields' way into a measurement file and back, and the notes editor's change state.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "data/uDaten.h"
#include "reports/uReportData.h"
#include "support/ReportFixtures.h"

using namespace vx;

namespace {

// Every field with a text of its own name, so a wrong copy shows which field went where.
TReportFields Named() {
  // Walks the field table through its member pointers, so a field added to the table is filled
  // without a change here. No field starts out empty, which lets the tests tell a cleared field
  // from an untouched one.
  TReportFields f;
  for (const TReportFieldInfo& i : ReportFieldTable()) f.*i.text = QLatin1String(i.name) + QStringLiteral(" text");
  return f;
}

struct ReportData : ::testing::Test {
  void SetUp() override { SetUiLanguage(kLangEnglish); }
  QTemporaryDir dir;
  // Writes a measurement into the test's temporary folder and returns its path. The parameter fill
  // is a plain function pointer, so only lambdas without captures fit. A failed save is reported
  // with EXPECT, since ASSERT cannot be used in a function that returns a value; the path comes
  // back either way.
  QString Save(const QString& name, const QString& pw, void (*fill)(TDaten&)) {
    TDaten d;
    fill(d);
    const QString fn = dir.filePath(name);
    d.SetSaveName(fn);
    EXPECT_TRUE(d.SaveToFile(fn, pw));
    return fn;
  }
};

}  // namespace

TEST_F(ReportData, ResetEmptiesOnlyTheShownPage) {
  const struct {
    int page;
    std::vector<const char*> emptied;
  } cases[] = {
      {kReportPageEvent,
       {"edVAName", "edVeranstalter", "mVAOrt", "edVAAnschrift", "edVAPLZ", "edVAOrt", "edVAZeit", "mHinweise"}},
      {kReportPagePA, {"edMessFA", "edUnterzeichnung", "edPATel", "edPATeam", "mPAInfo"}},
      {kReportPageImport, {}},
  };
  for (const auto& c : cases) {
    TReportFields f = Named();
    ResetReportPage(f, c.page);
    // The whole table is checked, not just the listed names, so a reset that also clears a field
    // of another page fails. For the import page the list is empty and every field must keep its
    // text.
    for (const TReportFieldInfo& i : ReportFieldTable()) {
      // The names are wrapped in QLatin1String to compare their characters; comparing the bare
      // pointers would compare addresses.
      const bool emptied = std::find_if(c.emptied.begin(), c.emptied.end(), [&](const char* n) {
                             return QLatin1String(n) == QLatin1String(i.name);
                           }) != c.emptied.end();
      EXPECT_EQ((f.*i.text).isEmpty(), emptied) << "page " << c.page << " field " << i.name;
    }
  }
}

TEST_F(ReportData, ImportCopiesTheKindAndShowsItsPage) {
  TDaten src;
  test::FillF1(src);
  // These fields are the expected values in the loop below. The fixed texts at the end of the test
  // check this reading itself, as a mistake in it would otherwise appear on both sides of the
  // comparison.
  const TReportFields from = ReportFieldsFrom(src);
  const struct {
    int kind;
    int page;
    bool event, pa;
  } cases[] = {
      {kImportPA, kReportPagePA, false, true},
      {kImportEvent, kReportPageEvent, true, false},
      {kImportAll, kReportPageEvent, true, true},
  };
  for (const auto& c : cases) {
    // Fresh fields for each kind, so that nothing copied by the previous case can hide a missing
    // copy in this one.
    TReportFields f = Named();
    EXPECT_EQ(ImportReportData(f, src, c.kind), c.page) << "kind " << c.kind;
    for (const TReportFieldInfo& i : ReportFieldTable()) {
      const bool copied = i.page == kReportPageEvent ? c.event : c.pa;
      // A field outside the chosen kind must keep its old text: with kImportPA, edVAName still
      // reads "edVAName text" while mPAInfo takes the measurement's value.
      EXPECT_EQ(f.*i.text, copied ? from.*i.text : Named().*i.text) << "kind " << c.kind << " field " << i.name;
    }
  }
  // What was imported is what the measurement holds.
  EXPECT_EQ(from.edVeranstalter, QStringLiteral("City Events Ltd"));
  EXPECT_EQ(from.mPAInfo, QStringLiteral("Line array, FoH 30 m"));
  EXPECT_EQ(from.edVAOrt, QStringLiteral("Riverside"));
}

TEST_F(ReportData, FieldsReachTheMeasurementFileAndComeBack) {
  TReportFields f = Named();
  // Line breaks, an en dash and an umlaut must all survive the way through the file.
  f.mHinweise = QStringLiteral("Doors 19:00\r\nMain act 21:30 – 23:00\r\nÄrger: none");
  f.mVAOrt = QStringLiteral("Hall 2\r\nrear stage");
  TDaten d;
  WriteReportFields(f, d);
  const QString fn = dir.filePath(QStringLiteral("Default.vxm"));
  ASSERT_TRUE(d.SaveToFile(fn, QString()));
  // Read into a new object, so the comparison sees only what came from the file.
  TDaten back;
  ASSERT_EQ(back.LoadFromFile(fn, kLoadHeaderPlain), kLoadOk);
  EXPECT_EQ(ReportFieldsFrom(back), f);
}

TEST_F(ReportData, ImportPreviewOfEachKindOfFile) {
  const QString plain = Save(QStringLiteral("SummerNight.VXM"), QString(), [](TDaten& d) { test::FillF1(d); });
  const QString noAddress = Save(QStringLiteral("NoAddress.vxm"), QString(), [](TDaten& d) {
    test::FillF1(d);
    d.SetAdresse(QString());
    d.SetPLZ(QString());
    d.SetORT(QString());
  });
  const QString secret =
      Save(QStringLiteral("Secret.vxm"), QStringLiteral("geheim"), [](TDaten& d) { test::FillF1(d); });
  const QString damaged = dir.filePath(QStringLiteral("Damaged.vxm"));
  {
    // The inner block closes the file, which flushes the text to disk before the preview reads it.
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is no measurement at all");
  }
  const QString other = dir.filePath(QStringLiteral("notes.txt"));
  // The temporary QFile creates an empty file and closes it at the end of the statement. The file
  // exists, so its refusal below is not due to a missing path.
  QFile(other).open(QIODevice::WriteOnly);

  const QString nl = QStringLiteral("\r\n");
  // The expected texts are built from parts: head and venue each end with a blank line, pa has no
  // line break after it. Importing everything therefore gives file name, head, venue and pa in
  // that order.
  const QString head = QStringLiteral("Summer Night") + nl + QStringLiteral("Start: ") +
                       FormatDateTimeProgram(test::ReportAt(12, 23, 0, 0)) + nl + nl;
  const QString venue = QStringLiteral("Open-air stage") + nl + QStringLiteral("Park Road 1") + nl +
                        QStringLiteral("12345 Riverside") + nl + nl;
  const QString pa = QStringLiteral("Line array, FoH 30 m");
  const struct {
    QString path;
    int kind;
    QString text;
    bool showImport;
  } cases[] = {
      {plain, kImportPA, QStringLiteral("SummerNight.VXM") + nl + head + pa, true},
      {plain, kImportEvent, QStringLiteral("SummerNight.VXM") + nl + head + venue, true},
      {plain, kImportAll, QStringLiteral("SummerNight.VXM") + nl + head + venue + pa, true},
      // No address line, but the postcode line is there with its blank.
      {noAddress, kImportEvent,
       QStringLiteral("NoAddress.vxm") + nl + head + QStringLiteral("Open-air stage") + nl + QStringLiteral(" ") + nl +
           nl,
       true},
      // A file that cannot be read without its password, or at all, can still be tried.
      {secret, kImportAll, QStringLiteral("Secret.vxm") + nl + QStringLiteral("This file is password protected"), true},
      {damaged, kImportPA, QStringLiteral("Damaged.vxm") + nl + QStringLiteral("This file is password protected"),
       true},
      {other, kImportAll, QStringLiteral("Please select a file"), false},
      {dir.path(), kImportAll, QStringLiteral("Please select a file"), false},
      {QString(), kImportAll, QStringLiteral("Please select a file"), false},
  };
  for (const auto& c : cases) {
    const TImportPreview p = BuildImportPreview(c.path, c.kind);
    EXPECT_EQ(p.text, c.text) << c.path.toStdString() << " kind " << c.kind;
    EXPECT_EQ(p.showImport, c.showImport) << c.path.toStdString();
  }
  // The import reads what the preview showed; a damaged file and a folder give nothing.
  TDaten d;
  EXPECT_TRUE(LoadImportSource(plain, d));
  EXPECT_EQ(d.GetVeranstalter(), QStringLiteral("City Events Ltd"));
  TDaten bad;
  EXPECT_FALSE(LoadImportSource(damaged, bad));
  EXPECT_FALSE(LoadImportSource(dir.path(), bad));
}

TEST_F(ReportData, NotesStateCountsOnlyEditsAfterTheHandOver) {
  // Both variables are captured by reference: posted collects the codes in order, and posting
  // decides whether the handler accepts a message.
  std::vector<int> posted;
  bool posting = true;
  TNotesState s;
  s.TextEdited();  // the main window puts the stored notes in
  // The first code is the one sent on Cancel, the second the one sent on OK, which is why OK
  // followed by Cancel gives 29, 28. The edit made before this call must not count as a change.
  s.SetMessageInfo(
      [&](int code, std::intptr_t) {
        if (posting) posted.push_back(code);
        return posting;
      },
      28, 29);
  EXPECT_FALSE(s.IsChanged());
  EXPECT_TRUE(s.ReportOk());
  EXPECT_TRUE(s.ReportCancel());
  EXPECT_EQ(posted, (std::vector<int>{29, 28}));
  EXPECT_FALSE(s.IsChanged());
  s.TextEdited();
  EXPECT_TRUE(s.IsChanged());
  // From here the handler refuses the message: ReportCancel passes that on as false, and the list
  // stays at two codes.
  posting = false;
  EXPECT_FALSE(s.ReportCancel());
  EXPECT_EQ(posted.size(), 2u);
}
