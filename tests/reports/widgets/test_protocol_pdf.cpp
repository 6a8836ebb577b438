// The printed protocol: its plan with fixed text metrics (page frame, boxes, page ends, the
// closing line's page count), and the PDF of the fixtures read back with poppler's tools
// (pdftotext -layout, pdfinfo, pdffonts, pdftoppm).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/uMainStrings.h"
#include "reports/uLEQAuswertung.h"
#include "reports/uPrintTarget.h"
#include "reports/widgets/uPrinterTarget.h"
#include "support/AxisLabelInk.h"
#include "support/Contrast.h"
#include "support/ReportFixtures.h"
#include "support/ToolOutput.h"
#include "support/TzGuard.h"

using namespace vx;
using namespace vx::test;

namespace {

const QRectF kA4(0, 0, 827, 1169);

// 8 units per character, 16 units a line, lines wrapped at the box width by characters.
QRectF FixedMeasure(int, const QRectF& box, int align, const QString& text) {
  const int perLine = std::max(1, int(box.width() / 8));
  int lines = 0;
  int longest = 0;
  for (const QString& part : text.split(QStringLiteral("\r\n"))) {
    const int n = int(part.size());
    lines += std::max(1, (n + perLine - 1) / perLine);
    longest = std::max(longest, std::min(n, perLine));
  }
  const double w = 8.0 * longest, h = 16.0 * lines;
  if (align == kAlignCenter) return QRectF(box.x() + (box.width() - w) / 2, box.y() + (box.height() - h) / 2, w, h);
  if (align == kAlignRightCenter) return QRectF(box.right() - w, box.y() + (box.height() - h) / 2, w, h);
  if (align == kAlignBottomLeft) return QRectF(box.x(), box.bottom() - h, w, h);
  return QRectF(box.x(), box.y(), w, h);
}

TReportRequest Request(TDaten& d, bool protocol, bool single, bool graph) {
  TReportRequest r;
  r.data = &d;
  r.langId = kLangEnglish;
  r.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
  r.pInfo = {false, protocol, true, true, true, false, true, true};
  r.eInfo = {true, single, true, false, true, false, false, true};
  r.gInfo = {true, graph, true, true, true, false, false, true};
  return r;
}

const TPlanItem* FindText(const TProtocolPlan& plan, const QString& text) {
  for (const TPlanItem& it : plan.items)
    if (it.kind == TPlanItem::Text && it.text == text) return &it;
  return nullptr;
}

bool Near(const QRectF& a, const QRectF& b) {
  return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01 && std::abs(a.width() - b.width()) < 0.01 &&
         std::abs(a.height() - b.height()) < 0.01;
}

// The share of the graph's length over which the Leq limit's line shows at 3 : 1 or more against
// the white page. The printed graph runs up the page's left side, so its limit line is a column
// of red (a blend of the page's white and a red, the peak's trace the only other red) along most
// of the graph's length in box (pixels); 0 when there is none.
double LimitLineShare(const QImage& image, const QRect& box) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  auto reddish = [&](int x, int y) {
    const QRgb p = img.pixel(x, y);
    return qRed(p) > qGreen(p) + 60 && std::abs(qGreen(p) - qBlue(p)) < 30 && qGreen(p) < 180;
  };
  std::vector<int> columns;
  for (int x = box.left(); x <= box.right(); ++x) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) n += reddish(x, y) ? 1 : 0;
    if (n * 10 > box.height() * 6) columns.push_back(x);
  }
  if (columns.empty()) return 0;
  int strong = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    double best = 1;
    for (int x : columns) best = std::max(best, ContrastRatio(img.pixel(x, y) & 0xFFFFFFu, 0xFFFFFFu));
    if (best >= 3.0) ++strong;
  }
  return double(strong) / box.height();
}

// A measurement of n records every a seconds from 21:00 with one Leq period over all of it.
void FillRecords(TDaten& d, int a, int n) {
  SetDinDefinition(d);
  d.SetVeranstaltung(QStringLiteral("Records"));
  d.SetDrawInterval(a);
  const TDateTime start = ReportAt(12, 21, 0, 0);
  d.SetStartTime(start);
  for (int i = 0; i < n; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = start + (i + 1) * a * kOneSecond;
    w.leq = 90 + 6 * std::sin(i / 40.0);
    w.LeqK = w.leq + 3;
    w.Peak = 124 + 4 * std::sin(i / 3.0);  // never level for long: the limit's line is the one red column
    d.AddWert(w);
  }
  d.SetStopTime(start + n * a * kOneSecond);
}

struct Protocol : ::testing::Test {
  TzGuard tz{"UTC0"};
  QTemporaryDir dir;
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
  QString Pdf(const QString& name) const { return dir.filePath(name); }
};

}  // namespace

TEST_F(Protocol, PageFrameBoxesAndPageEndsOnA4) {
  TDaten d;
  FillF1(d);
  const TProtocolPlan plan = PlanProtocol(Request(d, true, false, false), kA4, FixedMeasure);
  // The first items are the title box and its text, the subtitle and the page number: the box
  // holds the title line and under it the subtitle line, 0.5 % of the page height from its top
  // and bottom border; the page number keeps 1.5 % of the page width from the right border.
  ASSERT_GE(plan.items.size(), 4u);
  const double pad = 0.005 * 1169;
  EXPECT_TRUE(Near(plan.items[0].box, QRectF(82.7, 23.38, 661.6, pad + 16 + 16 + pad)));
  EXPECT_EQ(plan.items[1].text, "Measurement Log");
  EXPECT_TRUE(Near(plan.items[1].box, QRectF(82.7, 23.38 + pad, 661.6, 16)));
  EXPECT_EQ(plan.items[2].text, "for SPL logging according to DIN");
  EXPECT_TRUE(Near(plan.items[2].box, QRectF(82.7 + 12.405, 23.38 + pad + 16, 661.6 - 2 * 12.405, 16)));
  EXPECT_EQ(plan.items[3].text, "Page: 1");
  EXPECT_TRUE(Near(plan.items[3].box, plan.items[2].box));
  EXPECT_NEAR(plan.items[2].box.bottom(), plan.items[0].box.bottom() - pad, 1e-9);
  const TPlanItem* event = FindText(plan, "Summer Night");
  ASSERT_TRUE(event);
  EXPECT_NEAR(event->box.x(), 314.26, 0.01);
  EXPECT_NEAR(event->box.width(), 430.04, 0.01);
  const TPlanItem* file = FindText(plan, "File: /tmp/SummerNight.VXM");
  ASSERT_TRUE(file);
  EXPECT_NEAR(file->box.bottom(), 0.99 * 1169, 0.01);
  // Nothing of the protocol ends below the page end, no block row below the table break.
  for (const TPlanItem& it : plan.items) {
    if (it.kind == TPlanItem::Text && it.align == kAlignNearNear && !it.text.isEmpty()) {
      EXPECT_LE(it.box.y() + 16, 1110.55 + 1e-6) << it.text.toStdString();
    }
    if (it.kind == TPlanItem::Frame && it.page > 0) {
      EXPECT_LE(it.box.top(), 876.75) << it.box.top();
    }
  }
  EXPECT_EQ(plan.headers, plan.pages);
  EXPECT_EQ(plan.protocolPages, plan.pages);
}

// The place: its name, then street and town on one line; a part not entered leaves no empty
// line and no lone comma, and with none at all the place reads "---".
TEST_F(Protocol, PlaceLinesLeaveOutWhatWasNotEntered) {
  const struct {
    const char *location, *street, *plz, *town, *shown;
  } cases[] = {
      {"Open-air stage", "Park Road 1", "12345", "Riverside", "Open-air stage\r\nPark Road 1, 12345 Riverside"},
      {"Open-air stage", "", "", "", "Open-air stage"},
      {"", "Park Road 1", "", "Riverside", "Park Road 1, Riverside"},
      {"", "", "12345", "", "12345"},
      {"", "", "", "", "---"},
      {"  ", "---", "", "", "---"},
  };
  for (const auto& c : cases) {
    TDaten d;
    FillF1(d);
    d.SetLocationText(QString::fromUtf8(c.location));
    d.SetAdresse(QString::fromUtf8(c.street));
    d.SetPLZ(QString::fromUtf8(c.plz));
    d.SetORT(QString::fromUtf8(c.town));
    const TProtocolPlan plan = PlanProtocol(Request(d, true, false, false), kA4, FixedMeasure);
    // the value beside the label "Location"
    const TPlanItem* label = FindText(plan, GetUiTextByLang(648, kLangEnglish));
    ASSERT_TRUE(label) << c.shown;
    const TPlanItem* value = label + 1;
    EXPECT_EQ(value->text, QString::fromUtf8(c.shown)) << c.shown;
  }
}

TEST_F(Protocol, ClosingLineCountsEveryProtocolPageWhereverTheSignatoryBlockStarts) {
  // Each special event moves the signatory block 18 units down; over 60 events it starts at
  // every height of a page, among them the heights where the block's last line does not fit.
  for (int events = 0; events <= 60; ++events) {
    TDaten d;
    FillF1(d);
    for (int i = 0; i < events; ++i) d.AddSmsAt({ReportAt(12, 23, 10, i % 60), QStringLiteral("Event %1").arg(i)});
    const TProtocolPlan plan = PlanProtocol(Request(d, true, true, true), kA4, FixedMeasure);
    const TPlanItem* closing = nullptr;
    for (const TPlanItem& it : plan.items)
      if (it.text.startsWith("This document contains")) closing = &it;
    ASSERT_TRUE(closing) << events;
    EXPECT_EQ(
        closing->text,
        QStringLiteral("This document contains %1 pages. Attachments: Single values, Graphic").arg(plan.protocolPages))
        << events;
    EXPECT_EQ(closing->page, plan.protocolPages - 1) << events;
    EXPECT_LE(closing->box.y() + 16, 1110.55) << events;
  }
}

TEST_F(Protocol, ALongNoteFlowsAcrossThePageEnd) {
  TDaten d;
  FillF1(d);
  QString note;
  for (int i = 0; i < 900; ++i) note += QStringLiteral("word%1 ").arg(i % 10);
  d.SetHinweisText(note.trimmed());
  const TProtocolPlan plan = PlanProtocol(Request(d, true, false, false), kA4, FixedMeasure);
  QStringList parts;
  for (const TPlanItem& it : plan.items)
    if (it.kind == TPlanItem::Text && it.font == kFontBold && it.text.startsWith("word")) {
      parts << it.text;
      EXPECT_LE(it.box.y() + FixedMeasure(kFontBold, it.box, kAlignNearNear, it.text).height(), 1110.55 + 1e-6);
    }
  ASSERT_GE(parts.size(), 2);
  EXPECT_EQ(parts.join(' '), note.trimmed());  // every word printed once, in order
}

TEST_F(Protocol, SingleValueRowsBreakAtTheTableEnd) {
  TDaten d;
  SetDinDefinition(d);
  for (int i = 0; i < 200; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = ReportAt(12, 10, 0, 0) + i * kOneSecond;
    w.leq = 90;
    d.AddWert(w);
  }
  const TProtocolPlan plan = PlanProtocol(Request(d, false, true, false), kA4, FixedMeasure);
  double lastY = 0;
  for (const TPlanItem& it : plan.items)
    if (it.page == 0 && it.align == kAlignCell && it.text.contains(':')) lastY = std::max(lastY, it.box.y());
  // The row that passes A = 1052 is the page's last; rows are 23.38 apart, rounded.
  EXPECT_GT(lastY, 1052);
  EXPECT_LE(lastY, 1052 + 24);
  EXPECT_GT(plan.pages, 1);
}

TEST_F(Protocol, F1ReadBackFromThePdf) {
  TDaten d;
  FillF1(d);
  TPdfTarget target(Pdf("f1.pdf"));
  TAuswertung a;
  TPrintInfo p{false, true, true, true, true, false, true, true};
  TPrintInfo e{true, true, true, false, true, false, false, true};
  TPrintInfo g{true, true, true, true, true, false, false, true};
  ASSERT_EQ(a.DoProt(&d, target, kLangEnglish, p, g, e), TPrintResult::Printed) << a.ErrorText().toStdString();
  const QString text = ToolOutput("pdftotext", {"-layout", Pdf("f1.pdf"), "-"});
  // The pages as pictures, to be looked at.
  ToolOutput("pdftoppm", {"-r", "60", "-png", Pdf("f1.pdf"), QStringLiteral(VEXLO_SCREENSHOT_DIR "/protocol_f1")});
  auto has = [&](const QString& pattern) -> ::testing::AssertionResult {
    if (QRegularExpression(pattern).match(text).hasMatch()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << pattern.toStdString() << " not in\n" << text.toStdString();
  };
  EXPECT_TRUE(has("98 dB +101 dB"));
  EXPECT_TRUE(has("23:30:00 +24:00:00 +136 dB +Delta: 3\\.1%\\*"));
  EXPECT_TRUE(has("96 dB +100 dB"));
  EXPECT_TRUE(has("00:00:00 +00:30:00 +---\\n"));
  EXPECT_TRUE(has("\\* The data size of the interval deviates +from the calculated size"));
  EXPECT_TRUE(has("Maximum value +100 dB, 13/06/2026\\n"));
  EXPECT_TRUE(has("Correction factor KC \\(used for peak\\) +±0\\.000 dB"));
  EXPECT_TRUE(has("Correction factor KA \\(used for Leq\\) +-1\\.500 dB"));
  EXPECT_TRUE(has("Vexlo 2026, Version: 1\\.2\\.3\\.4"));  // the file's version, not the program's
  const int protocolPages = a.LastPlan().protocolPages;
  EXPECT_TRUE(
      has(QStringLiteral("This document contains %1 pages\\. Attachments: Single values, Graphic").arg(protocolPages)));
  EXPECT_TRUE(has("\\*\\*\\* END OF LIST \\*\\*\\*"));
  const QString info = ToolOutput("pdfinfo", {Pdf("f1.pdf")});
  EXPECT_TRUE(info.contains(QRegularExpression("Title: +Vexlo report Summer Night\\n"))) << info.toStdString();
  const QRegularExpressionMatch pages = QRegularExpression("Pages: +(\\d+)").match(info);
  ASSERT_TRUE(pages.hasMatch());
  EXPECT_EQ(pages.captured(1).toInt(), a.LastPlan().headers);
  EXPECT_EQ(text.count("Measurement Log"), a.LastPlan().headers);
  // Every font embedded.
  const QStringList fonts = ToolOutput("pdffonts", {Pdf("f1.pdf")}).split('\n', Qt::SkipEmptyParts).mid(2);
  ASSERT_FALSE(fonts.isEmpty());
  for (const QString& line : fonts) {
    const QStringList cols = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    ASSERT_GE(cols.size(), 5);
    EXPECT_EQ(cols[cols.size() - 5], "yes") << line.toStdString();
  }
}

TEST_F(Protocol, F2SingleValuesFramesDateRowsAndShading) {
  TDaten d;
  FillF2(d);
  const TReportRequest req = Request(d, false, true, false);
  const TProtocolPlan plan = PlanProtocol(req, kA4, FixedMeasure);
  std::vector<QRectF> frames;
  int lines = 0;
  for (const TPlanItem& it : plan.items) {
    if (it.kind == TPlanItem::Frame) frames.push_back(it.box);
    if (it.kind == TPlanItem::Line) ++lines;
  }
  // The page title's box, the title row's frame, the frame opened at record 3 (continued by 2 x 3 lines for 4 and 5),
  // and record 7's own frame; none at record 2 (equal to the limit).
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(lines, 2 * 3 + 1);  // the continuation lines and the signature line
  auto rowOf = [&](const char* clock) {
    const TPlanItem* t = FindText(plan, QString::fromLatin1(clock));
    return t ? t->box.y() : -1.0;
  };
  EXPECT_NEAR(frames[2].y(), rowOf("23:57:00"), 0.5);
  EXPECT_NEAR(frames[3].y(), rowOf("00:01:00"), 0.5);
  // A date row stands before 00:00:00.
  const TPlanItem* date = FindText(plan, "13/06/2026");
  ASSERT_TRUE(date);
  EXPECT_LT(date->box.y(), rowOf("00:00:00"));
  EXPECT_GT(date->box.y(), rowOf("23:59:00"));

  TPdfTarget target(Pdf("f2.pdf"));
  TAuswertung a;
  ASSERT_EQ(a.DoProt(&d, target, kLangEnglish, req.pInfo, req.gInfo, req.eInfo), TPrintResult::Printed);
  const QString text = ToolOutput("pdftotext", {"-layout", Pdf("f2.pdf"), "-"});
  EXPECT_TRUE(text.contains("*** END OF LIST ***"));
  EXPECT_TRUE(
      QRegularExpression("23:57:00 +99\\.5 dB +135\\.1 dB|23:57:00 +99\\.5 dB +120\\.0 dB").match(text).hasMatch())
      << text.toStdString();
  // Pixels at 100 dpi: one unit is one pixel. The title row is shaded (240 of 255).
  ToolOutput("pdftoppm", {"-r", "100", "-png", "-f", "1", "-l", "1", Pdf("f2.pdf"), dir.filePath("f2")});
  QFile::remove(QStringLiteral(VEXLO_SCREENSHOT_DIR "/protocol_f2_single_values.png"));  // a copy replaces nothing
  QFile::copy(dir.filePath("f2-1.png"), QStringLiteral(VEXLO_SCREENSHOT_DIR "/protocol_f2_single_values.png"));
  QImage img(dir.filePath("f2-1.png"));
  ASSERT_FALSE(img.isNull());
  // Probes at the positions the run laid out with the real fonts.
  frames.clear();
  for (const TPlanItem& it : a.LastPlan().items)
    if (it.kind == TPlanItem::Frame) frames.push_back(it.box);
  ASSERT_EQ(frames.size(), 4u);
  const QRectF title = frames[1];
  const QColor shade = img.pixelColor(int(title.x() + 0.2 * title.width()), int(title.center().y()));
  EXPECT_NEAR(shade.red(), 240, 3);
  // The frame of records 3-5: black at its left edge, white just inside below its top edge.
  const QRectF f = frames[2];
  EXPECT_LT(img.pixelColor(int(std::round(f.x())), int(f.y() + f.height() * 2)).red(), 60);
  EXPECT_GT(img.pixelColor(int(f.x() + 5), int(f.y() + f.height() * 1.5)).red(), 200);
}

TEST_F(Protocol, GraphicOnAPageOfItsOwnInColourAndInBlackAndWhite) {
  TDaten d;
  FillF1(d);
  for (bool colour : {true, false}) {
    TReportRequest req = Request(d, false, false, true);
    req.gInfo.option = colour;
    const TProtocolPlan plan = PlanProtocol(req, kA4, FixedMeasure);
    const TPlanItem* graph = nullptr;
    for (const TPlanItem& it : plan.items)
      if (it.kind == TPlanItem::Graph) graph = &it;
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->page, 0);
    EXPECT_EQ(plan.lastPageNumber, 1);
    EXPECT_NEAR(graph->box.x(), 82.7, 0.01);
    EXPECT_NEAR(graph->box.width(), 661.6, 0.01);
    EXPECT_NEAR(graph->box.height(), 935.2, 0.01);

    const QString name = colour ? "gc" : "gb";
    TPdfTarget target(Pdf(name + ".pdf"));
    TAuswertung a;
    ASSERT_EQ(a.DoProt(&d, target, kLangEnglish, req.pInfo, req.gInfo, req.eInfo), TPrintResult::Printed);
    ToolOutput("pdftoppm", {"-r", "100", "-png", Pdf(name + ".pdf"), dir.filePath(name)});
    QImage img(dir.filePath(name + "-1.png"));
    ASSERT_FALSE(img.isNull());
    img.save(QStringLiteral(VEXLO_SCREENSHOT_DIR "/protocol_graph_%1.png").arg(colour ? "colour" : "bw"));
    // Count coloured and dark pixels inside the graph's area.
    int coloured = 0, dark = 0;
    for (int y = int(graph->box.top()); y < int(graph->box.bottom()); y += 2)
      for (int x = int(graph->box.left()); x < int(graph->box.right()); x += 2) {
        const QColor c = img.pixelColor(x, y);
        if (std::abs(c.red() - c.blue()) > 80 || std::abs(c.green() - c.red()) > 80) ++coloured;
        if (c.red() < 80 && c.green() < 80 && c.blue() < 80) ++dark;
      }
    if (colour) {
      EXPECT_GT(coloured, 50);
      // Each trace in its default print colour stands out against the page (3 : 1): among the
      // pixels near the colour, the strongest one reaches it.
      const QRgb page = img.pixel(2, 2);
      const TPrintColours defaults;
      for (const TColor c : {defaults.leq, defaults.leqK, defaults.peak}) {
        const QColor trace(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
        int near = 0;
        double strongest = 1;
        for (int y = int(graph->box.top()); y < int(graph->box.bottom()); ++y)
          for (int x = int(graph->box.left()); x < int(graph->box.right()); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::hypot(p.red() - trace.red(), p.green() - trace.green(), p.blue() - trace.blue()) > 60) continue;
            ++near;
            strongest = std::max(strongest, ContrastRatio(p.rgb() & 0xFFFFFFu, page & 0xFFFFFFu));
          }
        EXPECT_GT(near, 30) << trace.name().toStdString();
        EXPECT_GE(strongest, 3.0) << trace.name().toStdString();
      }
    } else {
      EXPECT_EQ(coloured, 0);
    }
    EXPECT_GT(dark, 20);
    // The legend runs up the left side: the text of the turned page reads bottom to top.
    const QString text = ToolOutput("pdftotext", {"-layout", Pdf(name + ".pdf"), "-"});
    EXPECT_TRUE(text.contains("Measurement Log"));
  }
}

// The printed graph's clock times, read from the page rendered at 96, 144 and 192 pixels per inch,
// stand apart: none runs into its neighbour where the last one is kept inside the plot (a time
// that would touch the one before it is left out, as on the screen), for a day of one-minute
// records and for records whose last grid line falls just short of the plot's end. The Leq
// limit's line shows whole at 3 : 1 or more at each density.
TEST_F(Protocol, GraphTimesStandApartAndTheLimitLineShowsAtEveryDensity) {
  const struct { int a, n; } cases[] = {{60, 1440}, {60, 2153}};
  for (const auto& c : cases) {
    TDaten d;
    FillRecords(d, c.a, c.n);
    TReportRequest req = Request(d, false, false, true);
    const TProtocolPlan plan = PlanProtocol(req, kA4, FixedMeasure);
    const TPlanItem* graph = nullptr;
    for (const TPlanItem& it : plan.items)
      if (it.kind == TPlanItem::Graph) graph = &it;
    ASSERT_TRUE(graph);
    const QString name = QStringLiteral("times_%1_%2").arg(c.a).arg(c.n);
    {
      TPdfTarget target(Pdf(name + ".pdf"));
      TAuswertung a;
      ASSERT_EQ(a.DoProt(&d, target, kLangEnglish, req.pInfo, req.gInfo, req.eInfo), TPrintResult::Printed);
    }
    for (const int dpi : {96, 144, 192}) {
      const QString what = QStringLiteral("%1 records of %2 s at %3 dpi").arg(c.n).arg(c.a).arg(dpi);
      SCOPED_TRACE(what.toStdString());
      ToolOutput("pdftoppm", {"-r", QString::number(dpi), "-png", "-f", "1", "-l", "1", "-singlefile",
                              Pdf(name + ".pdf"), dir.filePath(name)});
      const QImage page(dir.filePath(name + ".png"));
      ASSERT_FALSE(page.isNull());
      const double k = dpi / 100.0;
      const QRect box(int(std::ceil(graph->box.left() * k)), int(std::ceil(graph->box.top() * k)),
                      int(graph->box.width() * k) - 1, int(graph->box.height() * k) - 1);
      // The graph turned back to lie along the page: its top edge with the times at the top.
      const QImage turned = page.copy(box).transformed(QTransform().rotate(90));
      const TAxisLabelInk ink = ReadAxisLabelInk(turned, int(std::ceil(2.5 * k)), qRgb(255, 255, 255));
      EXPECT_EQ(AxisLabelFault(ink).toStdString(), "") << what.toStdString();
      EXPECT_GE(LimitLineShare(page, box), 0.9);
      turned.save(QStringLiteral(VEXLO_SCREENSHOT_DIR "/protocol_graph_times_%1_%2dpi.png").arg(c.a).arg(dpi));
    }
  }
}

// The words of a PDF by pdftotext -bbox, in page units (1/100 inch; the PDF is in points).
struct PdfWord {
  int page;
  QRectF box;
  QString text;
};
std::vector<PdfWord> PdfWords(const QString& pdf) {
  std::vector<PdfWord> words;
  const QString html = ToolOutput("pdftotext", {"-bbox", pdf, "-"});
  static const QRegularExpression re(
      "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
  int page = -1;
  for (auto it = re.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(0).startsWith("<page")) {
      ++page;
      continue;
    }
    const double k = 100.0 / 72;
    words.push_back({page,
                     QRectF(QPointF(m.captured(1).toDouble() * k, m.captured(2).toDouble() * k),
                            QPointF(m.captured(3).toDouble() * k, m.captured(4).toDouble() * k)),
                     m.captured(5)});
  }
  return words;
}

// Read back from the PDF with the real fonts: the subtitle and the page number stand inside the
// title box, clear of its lower and right border; the block table's texts keep clear of its
// left border.
TEST_F(Protocol, HeaderAndBlockTableTextsKeepClearOfTheirFrames) {
  TDaten d;
  FillF1(d);
  for (const int lang : {kLangEnglish, kLangGerman}) {
    const QString name = lang == kLangGerman ? "layout_de" : "layout_en";
    TPdfTarget target(Pdf(name + ".pdf"));
    TAuswertung a;
    const TReportRequest req = Request(d, true, false, false);
    ASSERT_EQ(a.DoProt(&d, target, lang, req.pInfo, req.gInfo, req.eInfo), TPrintResult::Printed);
    ToolOutput("pdftoppm", {"-r", "60", "-png", "-f", "1", "-l", "2", Pdf(name + ".pdf"),
                            QStringLiteral(VEXLO_SCREENSHOT_DIR "/protocol_") + name});
    const std::vector<PdfWord> words = PdfWords(Pdf(name + ".pdf"));
    const TProtocolPlan& plan = a.LastPlan();
    const QRectF titleBox = plan.items[0].box;
    const QStringList headerWords = lang == kLangGerman
                                        ? QStringList{"Seite:", "1", "Schallpegelmessung", "Messprotokoll"}
                                        : QStringList{"Page:", "1", "SPL", "Measurement"};
    int inside = 0;
    for (const PdfWord& w : words) {
      if (w.page != 0 || w.box.top() > titleBox.bottom() + 20) continue;
      if (headerWords.contains(w.text)) {
        ++inside;
        EXPECT_GT(w.box.top(), titleBox.top() + 2) << w.text.toStdString();
        EXPECT_LT(w.box.bottom(), titleBox.bottom() - 2) << w.text.toStdString();
        EXPECT_LT(w.box.right(), titleBox.right() - 8) << w.text.toStdString();
      }
    }
    EXPECT_EQ(inside, 4);
    // Each block row's frame, and the words in it.
    std::vector<std::pair<int, QRectF>> rows;
    for (const TPlanItem& it : plan.items)
      if (it.kind == TPlanItem::Frame && it.page > 0) rows.push_back({it.page, it.box});
    ASSERT_GE(rows.size(), 4u);  // the title row and three blocks
    int cells = 0;
    for (const PdfWord& w : words)
      for (const auto& [page, r] : rows)
        if (w.page == page && r.contains(w.box.center())) {
          ++cells;
          EXPECT_GT(w.box.left(), r.left() + 4) << w.text.toStdString();
        }
    EXPECT_GT(cells, 20);
  }
  // The graph's page: the level labels, turned to read upwards, start clear of the frame at the
  // area's foot.
  const TReportRequest req = Request(d, false, false, true);
  TPdfTarget target(Pdf("graph_labels.pdf"));
  TAuswertung a;
  ASSERT_EQ(a.DoProt(&d, target, kLangEnglish, req.pInfo, req.gInfo, req.eInfo), TPrintResult::Printed);
  QRectF area;
  for (const TPlanItem& it : a.LastPlan().items)
    if (it.kind == TPlanItem::Graph) area = it.box;
  int levels = 0;
  for (const PdfWord& w : PdfWords(Pdf("graph_labels.pdf"))) {
    if (!w.text.endsWith(QStringLiteral("dB"))) continue;
    ++levels;
    EXPECT_LT(w.box.bottom(), area.bottom() - 3)
        << w.text.toStdString() << " ends at " << w.box.bottom() << ", the area at " << area.bottom();
  }
  EXPECT_GE(levels, 3);
}

TEST_F(Protocol, AFailedRunLeavesNoFile) {
  TDaten d;
  FillF1(d);
  TAuswertung a;
  const TPrintInfo on{true, true, true, true, true, false, false, true};
  const TPrintInfo off{};
  // No group selected: no device is opened, no file appears.
  {
    TPdfTarget target(Pdf("none.pdf"));
    EXPECT_EQ(a.DoProt(&d, target, kLangEnglish, off, off, off), TPrintResult::NothingSelected);
    EXPECT_FALSE(QFile::exists(Pdf("none.pdf")));
  }
  // A folder that does not exist: the run fails and says so.
  {
    TPdfTarget target(Pdf("missing/out.pdf"));
    EXPECT_EQ(a.DoProt(&d, target, kLangEnglish, on, off, off), TPrintResult::Failed);
    EXPECT_FALSE(a.ErrorText().isEmpty());
    EXPECT_FALSE(QFile::exists(Pdf("missing/out.pdf")));
  }
  // An existing file is kept as it was when the run fails.
  {
    QFile old(Pdf("old.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    TPdfTarget target(Pdf("old.pdf"));
    ASSERT_TRUE(target.Begin("x"));
    target.Abort();
    QFile back(Pdf("old.pdf"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), "old");
  }
}

TEST_F(Protocol, ThePrinterPathGivesTheSameTextAsThePdfWriter) {
  TDaten d;
  FillF1(d);
  const TPrintInfo p{false, true, true, true, true, false, true, true};
  const TPrintInfo off{};
  TPdfTarget pdf(Pdf("writer.pdf"));
  TAuswertung a;
  ASSERT_EQ(a.DoProt(&d, pdf, kLangEnglish, p, off, off), TPrintResult::Printed);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(Pdf("printer.pdf"));
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  TPrinterTarget target(printer);
  ASSERT_EQ(a.DoProt(&d, target, kLangEnglish, p, off, off), TPrintResult::Printed);
  const QString t1 = ToolOutput("pdftotext", {"-layout", Pdf("writer.pdf"), "-"});
  const QString t2 = ToolOutput("pdftotext", {"-layout", Pdf("printer.pdf"), "-"});
  EXPECT_FALSE(t1.isEmpty());
  EXPECT_EQ(t1, t2);
}
