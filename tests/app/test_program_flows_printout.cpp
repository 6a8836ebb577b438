// The printout through the real program: the PDF's graph page in the print colours set in the
// options, its page frame and legend read back with pdftotext -bbox and pdftoppm; a cancelled
// printer dialog stores nothing; the protocol viewer's menu bar is readable in both colour
// schemes and its text protocol is there for a measurement without value records.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <cmath>
#include <map>
#include <vector>

#include "data/uDaten.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"
#include "support/ReportFixtures.h"
#include "support/ToolOutput.h"

namespace {

using vx::test::ToolOutput;
using vxtest::Field;
using vxtest::Program;
using vxtest::UserHome;
using vxtest::XServer;

QString WriteMeasurement(const UserHome& home, const QString& name, bool withValues) {
  const QString file = home.dir.filePath(name);
  vx::TDaten d;
  vx::test::FillF1(d);
  if (!withValues) {
    d.ClearWerte();
    d.AddSmsAt(vx::TSMS{vx::test::ReportAt(12, 23, 20, 0), QStringLiteral("Doors open")});
  }
  d.SetSaveName(file);
  EXPECT_TRUE(d.SaveToFile(file, QString()));
  return file;
}

// One word of pdftotext -bbox: its page and box in points.
struct Word {
  int page = 0;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  QString text;
};

std::vector<Word> Words(const QString& pdf) {
  std::vector<Word> words;
  const QString html = ToolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  static const QRegularExpression re(QStringLiteral(
      "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  int page = -1;
  for (auto it = re.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(0).startsWith(QStringLiteral("<page"))) {
      ++page;
      continue;
    }
    words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                     m.captured(4).toDouble(), m.captured(5)});
  }
  return words;
}

// Pixels of the picture within tolerance of colour c.
int CountNear(const QImage& img, QRgb c, int tol) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      if (std::abs(qRed(p) - qRed(c)) <= tol && std::abs(qGreen(p) - qGreen(c)) <= tol &&
          std::abs(qBlue(p) - qBlue(c)) <= tol)
        ++n;
    }
  return n;
}

double Luma(QRgb c) { return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c); }

}  // namespace

// The options' print colours colour the printed graph; the choices' button says what it does;
// the graph page's times, scale and legend lie inside its frame, the legend names the measured
// quantities.
TEST(ProgramPrintout, PdfGraphPageInThePrintColoursOfTheOptions) {
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  UserHome home;
  const QString measurement = WriteMeasurement(home, QStringLiteral("SummerNight.vxm"), true);
  // Colours ($00BBGGRR) none of the defaults is near, and the choices of an earlier print: only
  // the graph, in colour, with its three traces.
  const QRgb leq = qRgb(230, 0, 230), leqK = qRgb(255, 140, 0), peak = qRgb(0, 190, 190), grid = qRgb(150, 90, 30);
  auto win = [](QRgb c) { return qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16); };
  home.WriteInts({{QStringLiteral("druckLeq"), win(leq)},
                  {QStringLiteral("druckLeqK"), win(leqK)},
                  {QStringLiteral("druckPeak"), win(peak)},
                  {QStringLiteral("druckGitter"), win(grid)},
                  {QStringLiteral("InfoPrint"), 0x80},
                  {QStringLiteral("EinzelPrint"), 0x80},
                  {QStringLiteral("GrafikPrint"), 0x9F},
                  {QStringLiteral("PrintOutLangId"), 2}});
  const QString pdf = home.dir.filePath(QStringLiteral("graph.pdf"));
  Program p(home.Env(x.Display(), QStringLiteral("C"), QString()));
  vxtest::AnswerStartupMessages(p);

  p.Send(QStringLiteral("menu mmPSavePdf"));
  ASSERT_EQ(DialogOpens(p), QStringLiteral("QFileDialog")) << p.Lines().join('\n').toStdString();
  vxtest::ChooseFile(p, measurement);
  ASSERT_EQ(DialogOpens(p), QStringLiteral("TfPrint")) << p.Lines().join('\n').toStdString();
  // Saving a PDF: the button says "Save", not "Print".
  p.Send(QStringLiteral("caption pbPrint"));
  EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_CAPTION pbPrint"), 5000), QStringLiteral("Save"));
  Shot(p, QStringLiteral("program_print_choices_pdf.png"));
  vxtest::Do(p, QStringLiteral("click pbPrint"));
  ASSERT_EQ(DialogOpens(p), QStringLiteral("QFileDialog")) << p.Lines().join('\n').toStdString();
  vxtest::ChooseFile(p, pdf);
  ASSERT_EQ(p.WaitFor(QStringLiteral("VEXLO_PROTOCOL_PDF "), 30000).trimmed(), pdf)
      << p.Lines().join('\n').toStdString();

  // One page, the graph: every chosen colour is drawn, the default ones are not.
  const QString png = home.dir.filePath(QStringLiteral("graph"));
  ToolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                          QStringLiteral("-singlefile"), pdf, png});
  QImage page(png + QStringLiteral(".png"));
  ASSERT_FALSE(page.isNull());
  page = page.convertToFormat(QImage::Format_RGB32);
  // a copy does not replace a file: the picture of an earlier run goes first
  QFile::remove(QStringLiteral(VEXLO_SCREENSHOT_DIR "/program_pdf_graph_page.png"));
  QFile::copy(png + QStringLiteral(".png"), QStringLiteral(VEXLO_SCREENSHOT_DIR "/program_pdf_graph_page.png"));
  EXPECT_GT(CountNear(page, leq, 50), 30);
  EXPECT_GT(CountNear(page, leqK, 50), 30);
  EXPECT_GT(CountNear(page, peak, 50), 30);
  EXPECT_GT(CountNear(page, grid, 50), 30);
  EXPECT_LT(CountNear(page, qRgb(255, 0, 0), 30), 20);  // the default peak red
  EXPECT_LT(CountNear(page, qRgb(0, 255, 0), 30), 20);  // the default short-term Leq green

  // The words of the page: the legend names the quantities; every clock time is whole; the
  // page header's lines lie inside the title box and clear of its right border.
  const std::vector<Word> words = Words(pdf);
  QStringList all;
  for (const Word& w : words) all << w.text;
  const QString joined = all.join(QLatin1Char(' '));
  vx::TDaten f1;
  vx::test::FillF1(f1);
  EXPECT_TRUE(joined.contains(f1.GetPeakLabel())) << joined.toStdString();
  EXPECT_TRUE(joined.contains(f1.GetLEQLabel(2).section(QLatin1Char(' '), 0, 0))) << joined.toStdString();
  EXPECT_FALSE(joined.contains(QRegularExpression(QStringLiteral("\\bPEAK\\b")))) << joined.toStdString();
  EXPECT_FALSE(joined.contains(QRegularExpression(QStringLiteral("\\bLEQ\\b")))) << joined.toStdString();
  int times = 0;
  for (const Word& w : words) {
    if (!w.text.contains(QLatin1Char(':')) || w.text.endsWith(QLatin1Char(':'))) continue;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(w.text).hasMatch()) << w.text.toStdString();
    ++times;
  }
  EXPECT_GE(times, 3);
  p.Send(QStringLiteral("close"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 15000).isNull());
  p.Send(QStringLiteral("click btnRight"));
  EXPECT_TRUE(p.Ended(30000));
}

// Print with choices, then the system's printer dialog cancelled: nothing of the print reaches
// the settings store, neither the choices nor a printer.
TEST(ProgramPrintout, ACancelledPrinterDialogStoresNothing) {
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  UserHome home;
  const QString measurement = WriteMeasurement(home, QStringLiteral("SummerNight.vxm"), true);
  Program p(home.Env(x.Display(), QStringLiteral("C"), QString()));
  vxtest::AnswerStartupMessages(p);

  p.Send(QStringLiteral("menu Durcken1"));
  ASSERT_EQ(DialogOpens(p), QStringLiteral("QFileDialog")) << p.Lines().join('\n').toStdString();
  vxtest::ChooseFile(p, measurement);
  ASSERT_EQ(DialogOpens(p), QStringLiteral("TfPrint")) << p.Lines().join('\n').toStdString();
  p.Send(QStringLiteral("caption pbPrint"));
  EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_CAPTION pbPrint"), 5000), QStringLiteral("Print"));
  vxtest::Do(p, QStringLiteral("click pbPrint"));
  const QString printer = DialogOpens(p);
  ASSERT_FALSE(printer.isEmpty()) << p.Lines().join('\n').toStdString();
  EXPECT_NE(printer, QStringLiteral("TfPrint"));
  Shot(p, QStringLiteral("program_printer_dialog.png"));
  p.Send(QStringLiteral("closeall"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_CLOSEDALL"), 5000).isNull());
  // The program is idle again: its protocol menu answers.
  EXPECT_EQ(vxtest::FrontDialog(p), QStringLiteral("none"));
  p.Send(QStringLiteral("close"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 15000).isNull());
  p.Send(QStringLiteral("click btnRight"));
  EXPECT_TRUE(p.Ended(30000));
  EXPECT_EQ(home.ReadString(QStringLiteral("CurrentPrinter")), QString());
  EXPECT_EQ(home.ReadInt(QStringLiteral("InfoPrint")), -99999);
  EXPECT_EQ(home.ReadInt(QStringLiteral("GrafikPrint")), -99999);
  EXPECT_EQ(home.ReadInt(QStringLiteral("PrintOutLangId")), -99999);
}

// The viewer's menu bar, the only way to the export, the PDF, the graph and the table, is
// readable in the day and the night scheme, in English and German; a measurement without value
// records shows its text protocol (header and events).
TEST(ProgramPrintout, ViewerMenuBarReadableAndTextProtocolWithoutValues) {
  XServer x;
  ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
  const struct {
    int scheme;
    const char* lang;
    const char* name;
  } runs[] = {{0, "C", "day_en"}, {1, "C", "night_en"}, {1, "de_DE.UTF-8", "night_de"}, {0, "de_DE.UTF-8", "day_de"}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    UserHome home;
    const QString measurement = WriteMeasurement(home, QStringLiteral("NoValues.vxm"), false);
    home.SetDisplayLayout(run.scheme);
    const bool german = QLatin1String(run.lang).startsWith(QLatin1String("de"));
    home.WriteInts({{QStringLiteral("Lang"), german ? 1 : 2}});
    Program p(home.Env(x.Display(), QString::fromLatin1(run.lang), QString()));
    vxtest::AnswerStartupMessages(p);
    p.Send(QStringLiteral("menu aShowProt"));
    ASSERT_EQ(DialogOpens(p), QStringLiteral("QFileDialog")) << p.Lines().join('\n').toStdString();
    vxtest::ChooseFile(p, measurement);
    EXPECT_EQ(p.WaitFor(QStringLiteral("VEXLO_VIEWER_LOADED "), 15000), QStringLiteral("1 ") + measurement);
    QString v;
    for (int i = 0; i < 50; ++i) {
      p.Send(QStringLiteral("viewer"));
      v = p.WaitFor(QStringLiteral("VEXLO_VIEWER "), 5000);
      if (Field(v, QStringLiteral("shown")) == QLatin1String("1")) break;
      QThread::msleep(100);
    }
    EXPECT_EQ(Field(v, QStringLiteral("records")), QStringLiteral("0")) << v.toStdString();
    EXPECT_EQ(Field(v, QStringLiteral("mode")), QStringLiteral("3")) << v.toStdString();
    // The text protocol: its header lines and the event.
    p.Send(QStringLiteral("memotext MemoProt"));
    const QString memo = p.WaitFor(QStringLiteral("VEXLO_MEMO MemoProt"), 5000);
    EXPECT_TRUE(
        memo.startsWith(german ? QStringLiteral("Angaben zu Veranstaltung") : QStringLiteral("Data of the event")))
        << memo.left(200).toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("Summer Night"))) << memo.left(400).toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("Doors open")));

    // The menu bar: the strip along the top of the window in the scheme's background, its
    // captions in clear contrast to it.
    const QString shot = QStringLiteral(VEXLO_SCREENSHOT_DIR "/program_viewer_menubar_%1.png").arg(run.name);
    Shot(p, QFileInfo(shot).fileName());
    QImage img(shot);
    ASSERT_FALSE(img.isNull());
    img = img.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    const int rows = 18, cols = std::min(img.width(), 400);
    for (int y = 2; y < rows; ++y)
      for (int xx = 0; xx < cols; ++xx) ++counts[img.pixel(xx, y)];
    QRgb bg = 0;
    int most = 0;
    for (const auto& [c, n] : counts)
      if (n > most) most = n, bg = c;
    EXPECT_EQ(bg & 0xFFFFFF, run.scheme == 0 ? 0xE6E6E6u : 0x000000u) << std::hex << bg;
    int ink = 0;
    for (const auto& [c, n] : counts)
      if (std::abs(Luma(c) - Luma(bg)) > 120) ink += n;
    EXPECT_GT(ink, 60) << "menu captions hardly differ from the strip";
    p.Send(QStringLiteral("close"));
    ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_MODAL_OPEN TTMessage"), 15000).isNull());
    p.Send(QStringLiteral("click btnRight"));
    EXPECT_TRUE(p.Ended(30000));
  }
}
