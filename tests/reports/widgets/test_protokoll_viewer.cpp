// The protocol viewer window offscreen: a failed load keeps the measurement shown; the wheel and
// the keys move the graph or the table, clamped; the time search finds a time after a gap; an
// export to an unwritable place is told and the viewer stays; closing is a request. Pictures of
// the three views (the fixture and a 2-hour measurement), the export and the time dialog in both
// schemes at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimeEdit>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "platform/widgets/uPaintBox32.h"
#include "reports/uLEQAuswertung.h"
#include "reports/widgets/uDatenMemo.h"
#include "reports/widgets/uProtokoll.h"
#include "reports/widgets/uTimeSelect.h"
#include "reports/widgets/ucsvExportSettings.h"
#include "support/AxisLabelInk.h"
#include "support/Contrast.h"
#include "support/ReportFixtures.h"
#include "support/Screenshots.h"
#include "support/TzGuard.h"

using namespace vx;
using namespace vx::test;

namespace {

// A 2-hour measurement, one record every 10 s, with a 10-minute gap after the first hour and a
// few loud minutes.
QString WriteTwoHours(const QString& file) {
  TDaten d;
  SetDinDefinition(d);
  d.SetVeranstaltung(QStringLiteral("Two Hours"));
  d.SetSaveName(file);
  d.SetDrawInterval(10);
  const TDateTime start = ReportAt(12, 21, 0, 0);
  d.SetStartTime(start);
  int id = 0;
  for (int s = 0; s < 7200; s += 10) {
    if (s >= 3700 && s < 4300) continue;  // the gap
    TSaveIT6 w;
    w.id = id++;
    w.TimeStamp = start + s * kOneSecond;
    w.leq = 92 + 6 * std::sin(s / 700.0) + (s > 5000 && s < 5400 ? 5 : 0);
    w.LeqK = w.leq + 2;
    w.Peak = 118 + (s % 900 == 0 ? 18 : 0);
    w.clipCount = s == 6000 ? 2400 : 0;
    d.AddWert(w);
  }
  d.SetStopTime(start + 7190 * kOneSecond);
  EXPECT_TRUE(d.SaveToFile(file, QString()));
  return file;
}

// A day of one-minute records from midnight.
QString WriteDay(const QString& file) {
  TDaten d;
  SetDinDefinition(d);
  d.SetVeranstaltung(QStringLiteral("A Day"));
  d.SetSaveName(file);
  d.SetDrawInterval(60);
  const TDateTime start = ReportAt(12, 0, 0, 0);
  d.SetStartTime(start);
  for (int i = 0; i < 1440; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = start + (i + 1) * kOneMinute;
    w.leq = 90 + 8 * std::sin(i / 90.0);
    w.LeqK = w.leq + 3;
    w.Peak = 121 + (i % 120 == 0 ? 12 : 0);
    d.AddWert(w);
  }
  d.SetStopTime(start + 1440 * kOneMinute);
  EXPECT_TRUE(d.SaveToFile(file, QString()));
  return file;
}

QString WriteF2(const QString& file) {
  EXPECT_TRUE(WriteF2File(file));
  return file;
}

// How a line of colour c shows on white in an area: column by column, the strongest share of c
// among the pixels that are a blend of white and c (a pixel the line covers half is a blend half
// way). The columns it passes (a share of 0.3 or more), those where it lies on whole pixels in its
// own colour (0.85 or more), and the strongest contrast to white found.
struct LineShare {
  int passed = 0, whole = 0;
  double strongest = 1;
};
LineShare ShareOnWhite(const QImage& image, const QRect& area, QRgb c) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  LineShare out;
  for (int x = area.left(); x <= area.right(); ++x) {
    double best = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      const QRgb p = img.pixel(x, y) & 0xFFFFFFu;
      double t = 0, n = 0;
      for (int sh : {0, 8, 16}) {
        const double g = 255, k = (c >> sh) & 0xFF, v = (p >> sh) & 0xFF;
        t += (v - g) * (k - g);
        n += (k - g) * (k - g);
      }
      t = n > 0 ? std::clamp(t / n, 0.0, 1.0) : 0;
      double d = 0;
      for (int sh : {0, 8, 16}) {
        const double k = (c >> sh) & 0xFF, v = (p >> sh) & 0xFF;
        d += std::pow(v - (255 + t * (k - 255)), 2);
      }
      if (std::sqrt(d) > 24) continue;  // another colour, or a blend with one
      best = std::max(best, t);
      out.strongest = std::max(out.strongest, ContrastRatio(p, 0xFFFFFFu));
    }
    if (best >= 0.3) ++out.passed;
    if (best >= 0.85) ++out.whole;
  }
  return out;
}

struct Viewer : ::testing::Test {
  TzGuard tz{"UTC0"};
  QTemporaryDir dir;
  std::vector<int> closes;
  QStringList messages;
  bool running = false;

  void SetUp() override {
    SetUiLanguage(kLangEnglish);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  TProtokollHost Host() {
    TProtokollHost h;
    h.measurementRunning = [this] { return running; };
    h.notifyClose = [this](int l) { closes.push_back(l); };
    h.message = [this](const QString&, const QString& text) { messages << text; };
    return h;
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
};

}  // namespace

TEST_F(Viewer, FailedLoadKeepsTheMeasurementShown) {
  const QString good = WriteF2(dir.filePath(QStringLiteral("late.vxm")));
  const QString bad = dir.filePath(QStringLiteral("bad.vxm"));
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a measurement at all, just some bytes");
  }
  TProtokoll v(nullptr, Host());
  ASSERT_TRUE(v.LoadProt(good));
  const QString title = v.windowTitle();
  for (const QString& f : {bad, dir.filePath(QStringLiteral("missing.vxm"))}) {
    EXPECT_FALSE(v.LoadProt(f));
    EXPECT_EQ(v.RecordCount(), 12);
    EXPECT_EQ(v.windowTitle(), title);
    EXPECT_EQ(v.BottomText(), good);
    EXPECT_TRUE(v.Action(QStringLiteral("aCSVEinzelwerte"))->isEnabled());
    EXPECT_TRUE(v.Action(QStringLiteral("Protokoll1"))->isEnabled());
  }
  // the missing file was named
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("missing.vxm")));
}

// A measurement without value records still has its header and events: the information view
// shows its text protocol.
TEST_F(Viewer, AMeasurementWithoutValuesShowsItsTextProtocol) {
  const QString file = dir.filePath(QStringLiteral("empty.vxm"));
  {
    TDaten d;
    FillF2(d);
    d.ClearWerte();
    d.AddSmsAt(TSMS{ReportAt(12, 23, 58, 0), QStringLiteral("Doors open")});
    d.SetSaveName(file);
    d.SetStopTime(ReportAt(13, 0, 6, 0));
    ASSERT_TRUE(d.SaveToFile(file, QString()));
  }
  TProtokoll v(nullptr, Host());
  v.show();
  ASSERT_TRUE(v.LoadProt(file));
  EXPECT_EQ(v.RecordCount(), 0);
  v.SetMode(3);
  Settle();
  auto* memo = v.findChild<QPlainTextEdit*>(QStringLiteral("MemoProt"));
  ASSERT_NE(memo, nullptr);
  ASSERT_TRUE(memo->isVisible());
  const QString text = memo->toPlainText();
  EXPECT_TRUE(text.startsWith(GetUiText(719))) << text.toStdString();
  EXPECT_TRUE(text.contains(GetUiText(861))) << text.toStdString();  // the events
  EXPECT_TRUE(text.contains(QStringLiteral("Doors open"))) << text.toStdString();
  EXPECT_TRUE(v.Action(QStringLiteral("Informationen1"))->isEnabled());
  EXPECT_TRUE(v.Action(QStringLiteral("Informationen1"))->isChecked());
  EXPECT_NE(v.windowTitle(), GetUiText(228));
}

// The text protocol's values stand in one column whatever the length of their label (the text
// puts two tabs after a short label, one after a long one), and the block table's cells in
// columns of their own.
TEST_F(Viewer, TextProtocolValuesStartInOneColumn) {
  TDaten d;
  FillF1(d);
  const QString file = dir.filePath(QStringLiteral("f1.vxm"));
  d.SetSaveName(file);
  ASSERT_TRUE(d.SaveToFile(file, QString()));
  for (const double ppi : {96.0, 144.0}) {
    TProtokoll v(nullptr, Host());
    v.ApplyDpiScale(ppi);
    v.resize(static_cast<int>(1600 * ppi / 96), 700);
    v.show();
    ASSERT_TRUE(v.LoadProt(file));
    v.SetMode(3);
    Settle();
    auto* memo = v.findChild<QPlainTextEdit*>(QStringLiteral("MemoProt"));
    ASSERT_NE(memo, nullptr);
    std::set<int> valueX;
    std::map<int, std::set<int>> blockX;  // cell index -> left edges
    int shortLabels = 0, longLabels = 0;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) {
      const QString t = b.text();
      const QStringList cells = t.split(QLatin1Char('\t'));
      auto xAt = [&](int pos) {
        QTextCursor c(b);
        c.setPosition(b.position() + pos);
        return memo->cursorRect(c).left();
      };
      if (cells.size() == 2) {
        (cells[0].size() <= 20 ? shortLabels : longLabels)++;
        valueX.insert(xAt(int(cells[0].size()) + 1));
      } else if (cells.size() == 4) {
        int pos = 0;
        for (int k = 0; k < 4; ++k) {
          if (k > 0) blockX[k].insert(xAt(pos));
          pos += int(cells[k].size()) + 1;
        }
      }
    }
    EXPECT_GT(shortLabels, 5);
    EXPECT_GT(longLabels, 2);
    EXPECT_EQ(valueX.size(), 1u) << ppi;
    ASSERT_EQ(blockX.size(), 3u);
    for (const auto& [k, xs] : blockX) EXPECT_EQ(xs.size(), 1u) << "cell " << k << " at " << ppi;
    // the columns lie left to right, the value column right of every label
    EXPECT_LT(*blockX[1].begin(), *blockX[2].begin());
    EXPECT_LT(*blockX[2].begin(), *blockX[3].begin());
    if (ppi == 96.0) {
      EXPECT_TRUE(v.grab().toImage().save(ShotPath(QStringLiteral("viewer_text_columns.png"))));
    }
  }
}

// The value list in a memo: the lines of DatenStringList, the caret at the start and the view at
// the top, also when the memo showed the end of a longer text before.
TEST_F(Viewer, ValueListInAMemo) {
  TDaten f2;
  FillF2(f2);
  QStringList expected;
  TAuswertung::DatenStringList(&f2, expected, true, true, false, true, QLocale());
  QPlainTextEdit memo;
  memo.resize(300, 120);
  memo.show();
  QStringList filler;
  for (int i = 0; i < 200; ++i) filler << QStringLiteral("line %1").arg(i);
  memo.setPlainText(filler.join(QLatin1Char('\n')));
  memo.moveCursor(QTextCursor::End);
  Settle();
  ASSERT_GT(memo.verticalScrollBar()->value(), 0);
  DatenMemoDirekt(&f2, &memo, true, true, false, true);
  Settle();
  EXPECT_EQ(memo.toPlainText(), expected.join(QLatin1Char('\n')));
  EXPECT_TRUE(memo.toPlainText().contains(QStringLiteral(" <---")));
  EXPECT_EQ(memo.textCursor().position(), 0);
  EXPECT_EQ(memo.verticalScrollBar()->value(), 0);
  EXPECT_TRUE(memo.updatesEnabled());
  // no measurement: an empty memo
  DatenMemoDirekt(nullptr, &memo, false, true, true, true);
  EXPECT_TRUE(memo.toPlainText().isEmpty());
}

TEST_F(Viewer, WheelKeysAndStepsClamp) {
  TProtokoll v(nullptr, Host());
  v.resize(900, 600);
  v.show();
  ASSERT_TRUE(v.LoadProt(WriteTwoHours(dir.filePath(QStringLiteral("two.vxm")))));
  const int n = v.RecordCount();
  ASSERT_EQ(n, 660);
  // the graph: a notch moves the cursor by 10 records
  v.SetMode(1);
  Settle();
  v.Graph().SetAntPos(100);
  v.Wheel(120);
  EXPECT_EQ(v.Graph().GetAntPos(), 110);
  v.Wheel(-120);
  EXPECT_EQ(v.Graph().GetAntPos(), 100);
  // the table: a notch moves the first row back by one; Page Down at the end clamps
  v.SetMode(2);
  Settle();
  ASSERT_GT(v.ListSize(), 2);
  v.ListPositionMessage(1, 50);
  v.Wheel(120);
  Settle();
  EXPECT_EQ(v.ListStart(), 49);
  v.ListPositionMessage(1, n - 2);
  QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  QApplication::sendEvent(&v, &pageDown);
  Settle();
  EXPECT_EQ(v.ListStart(), n - 1);
  v.ListPositionMessage(2, 5);  // any other wParam is ignored
  EXPECT_EQ(v.ListStart(), n - 1);
  v.ListPositionMessage(1, -40);
  EXPECT_EQ(v.ListStart(), 0);
  // the auto-repeat steps on each tick with its intervals (ticks driven here, not timed: only the
  // posted steps are delivered, so the repeat's own timer, down to 65 ms, adds no tick however
  // slowly the machine runs)
  v.RepeatDown(2);
  EXPECT_EQ(v.RepeatInterval(), 500);
  for (int i = 0; i < 16; ++i) {
    v.RepeatTick();
    QCoreApplication::sendPostedEvents();
  }
  EXPECT_EQ(v.RepeatInterval(), 65);
  EXPECT_EQ(v.ListStart(), 16);
  v.RepeatUp();
  EXPECT_FALSE(v.Repeating());
  // the time search after the gap shows that time
  v.SearchTime(ReportAt(12, 22, 15, 0));
  Settle();
  EXPECT_NEAR(v.Data()->GetWert(v.ListStart()).TimeStamp, ReportAt(12, 22, 15, 0), 1e-7);
  // "Start of this hour" on a full hour goes back one hour
  v.SearchTime(ReportAt(12, 22, 0, 0));
  Settle();
  v.Step(TListStep::ThisHour);
  Settle();
  EXPECT_NEAR(v.Data()->GetWert(v.ListStart()).TimeStamp, ReportAt(12, 21, 0, 0), 1e-7);
}

TEST_F(Viewer, ExportFailureIsToldAndCloseIsARequest) {
  TProtokoll v(nullptr, Host());
  ASSERT_TRUE(v.LoadProt(WriteF2(dir.filePath(QStringLiteral("late.vxm")))));
  TCsvChoice c{
      dir.filePath(QStringLiteral("no/such/folder/x.csv")), QLatin1Char(';'), QLatin1Char(','), true, true, true, true};
  v.ExportWith(c);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("could not be written"))) << messages[0].toStdString();
  c.file = dir.filePath(QStringLiteral("x.csv"));
  v.ExportWith(c);
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages[1].contains(QStringLiteral("12 rows"))) << messages[1].toStdString();
  // closing the window is a request to the owner; the window stays until the owner frees it
  QCloseEvent e;
  QApplication::sendEvent(&v, &e);
  EXPECT_FALSE(e.isAccepted());
  EXPECT_EQ(closes, std::vector<int>{2});
}

TEST_F(Viewer, RunningRecordingAndNarrowWindow) {
  TDaten live;
  FillF2(live);
  running = true;
  TProtokoll v(nullptr, Host());
  EXPECT_TRUE(v.LoadProt(live));
  EXPECT_FALSE(v.Action(QStringLiteral("Informationen1"))->isEnabled());
  EXPECT_FALSE(v.Action(QStringLiteral("aCSVEinzelwerte"))->isEnabled());
  EXPECT_FALSE(v.Action(QStringLiteral("aPrintProt"))->isEnabled());
  TDaten empty;
  EXPECT_FALSE(v.LoadProt(empty));
  EXPECT_EQ(v.RecordCount(), 12);
  // a window too narrow for the graph paints only its background
  v.SetMode(1);
  v.resize(20, 300);
  v.show();
  Settle();
  v.pbMain->resize(10, 200);
  EXPECT_NO_THROW(v.pbMain->Repaint());
}

TEST_F(Viewer, TimeDialogAndExportDialog) {
  TTimeSelect t(nullptr);
  TTimeRange r{ReportAt(12, 23, 54, 0), ReportAt(13, 0, 5, 0), true};
  t.SetTimeLatch(r.start);
  t.setZeiten(r);
  EXPECT_EQ(t.cbDate->count(), 2);
  t.timeSel->setTime(QTime(23, 0));  // before the start on its day
  EXPECT_NEAR(t.GetTimeLatch(), r.start, 1e-7);
  t.cbDate->setCurrentIndex(1);
  t.timeSel->setTime(QTime(2, 0));  // after the end on its day
  EXPECT_NEAR(t.GetTimeLatch(), r.end, 1e-7);
  TTimeRange bad{std::nan(""), 1e300, false};
  t.setZeiten(bad);
  EXPECT_EQ(t.Label2->text().left(3), QStringLiteral("---"));

  TcsvExportSettings e(nullptr);
  e.PresetEntries(true, false, true);
  EXPECT_TRUE(e.pbOk->isHidden());
  e.SetFile(dir.filePath(QStringLiteral("out.csv")));
  EXPECT_FALSE(e.pbOk->isHidden());
  e.cbTrenn->setCurrentIndex(1);  // semicolon: the decimal mark is free
  e.cbDezi->setCurrentIndex(1);
  EXPECT_TRUE(e.cbDezi->isEnabled());
  e.cbTrenn->setCurrentIndex(0);  // comma: dot forced
  EXPECT_FALSE(e.cbDezi->isEnabled());
  EXPECT_EQ(e.Choice().decimal, QLatin1Char('.'));
  e.sELeq->setChecked(false);
  e.sEPeak->setChecked(false);
  EXPECT_TRUE(e.pbOk->isHidden());
}

// The graph's clock times grow with the window's density as its other texts do: the ink of the
// first clock-time row above the plot is half again as tall at 144 DPI as at 96.
TEST_F(Viewer, GraphLabelsGrowWithTheDensity) {
  const QString two = WriteTwoHours(dir.filePath(QStringLiteral("two.vxm")));
  std::map<int, int> inkRows;
  for (const int ppi : {96, 144}) {
    ApplyShotVariant apply({0, ppi});
    TProtokoll v(nullptr, Host());
    v.ApplyDpiScale(ppi);
    v.resize(979 * ppi / 96, 690 * ppi / 96);
    v.show();
    ASSERT_TRUE(v.LoadProt(two));
    v.SetMode(1);
    Settle();
    const QImage img = v.pbMain->grab().toImage();
    // rows with grey label ink; the frame's black and the page's white are no ink
    auto grey = [&](int y) {
      for (int x = img.width() / 10; x < img.width() * 9 / 10; ++x) {
        const QColor c = img.pixelColor(x, y);
        if (std::abs(c.red() - c.green()) < 8 && std::abs(c.green() - c.blue()) < 8 && c.red() > 90 && c.red() < 235)
          return true;
      }
      return false;
    };
    int run = 0;
    for (int y = 0; y < img.height() / 5; ++y) {
      if (grey(y)) {
        ++run;
      } else if (run >= 3) {
        break;
      } else {
        run = 0;  // a frame's edge
      }
    }
    inkRows[ppi] = run;
  }
  EXPECT_GE(inkRows[96], 5);
  EXPECT_GE(inkRows[144] * 4, inkRows[96] * 5) << inkRows[96] << " rows at 96 DPI, " << inkRows[144] << " at 144";
}

// The clock times above the viewer's graph, read from its pixels, stand apart at every density:
// none runs into its neighbour ("13:0013:01"), neither where the first and the last one are kept
// inside the plot nor where the grid's lines come closer than the times are wide (a day of
// one-minute records shown whole). Two hours of 10-s records from their start and whole, and the
// day whole, in the window's design size and as large as a screen of 1600 x 1000 holds.
TEST_F(Viewer, GraphTimesStandApartAtEveryDensity) {
  const QString two = WriteTwoHours(dir.filePath(QStringLiteral("two.vxm")));
  const QString day = WriteDay(dir.filePath(QStringLiteral("day.vxm")));
  for (const int ppi : {96, 144, 192}) {
    ApplyShotVariant apply({0, ppi});
    for (const auto& [file, whole] : {std::pair{two, false}, std::pair{two, true}, std::pair{day, true}}) {
      for (const QSize size : {QSize(979 * ppi / 96, 690 * ppi / 96), QSize(1560, 920)}) {
        const QString what =
            QStringLiteral("%1 dpi, %2, %3, %4x%5")
                .arg(ppi)
                .arg(QFileInfo(file).fileName(), whole ? QStringLiteral("whole") : QStringLiteral("from its start"))
                .arg(size.width())
                .arg(size.height());
        SCOPED_TRACE(what.toStdString());
        TProtokoll v(nullptr, Host());
        v.ApplyDpiScale(ppi);
        v.resize(size);
        v.show();
        ASSERT_TRUE(v.LoadProt(file));
        v.SetMode(1);
        if (whole) {
          auto* all = dynamic_cast<TPaintBox32*>(v.findChild<QWidget*>(QStringLiteral("pbAll")));
          ASSERT_TRUE(all);
          all->OnClick(*all);
        }
        Settle();
        const QImage img = v.pbMain->grab().toImage();
        // below the frame's top line (two units of the density wide)
        const TAxisLabelInk ink =
            ReadAxisLabelInk(img, static_cast<int>(std::ceil(2.5 * ppi / 96)), qRgb(255, 255, 255));
        EXPECT_EQ(AxisLabelFault(ink).toStdString(), "") << what.toStdString();
        if (size.width() == 1560)
          img.save(
              ShotPath(QStringLiteral("viewer_times_%1_%2_%3dpi.png")
                           .arg(QFileInfo(file).baseName(), whole ? QStringLiteral("whole") : QStringLiteral("start"))
                           .arg(ppi)));
      }
    }
  }
}

// The viewer's graph draws its traces, the Leq limit's line and its grid on whole pixels in their
// own colours at every density and in both schemes, each at 3 : 1 or more against the white plot:
// a line along whole units of the page no longer spreads over two half-strength rows (the limit's
// red read as pink, the short-term Leq's green as a pale one), and the limit's red is no longer
// translucent.
TEST_F(Viewer, GraphLinesKeepTheirOwnColourAtEveryDensity) {
  const QString two = WriteTwoHours(dir.filePath(QStringLiteral("two.vxm")));
  const struct {
    const char* what;
    QRgb colour;
  } lines[] = {
      {"Leq", 0x000080}, {"short-term Leq", 0x008000}, {"peak", 0xFF0000}, {"Leq limit", 0xC00000}, {"grid", 0x808080}};
  for (const int scheme : {0, 1}) {
    for (const int ppi : {96, 144, 192}) {
      ApplyShotVariant apply({scheme, ppi});
      const ShotVariant sv{scheme, ppi};
      SCOPED_TRACE(sv.Name("viewer_lines").toStdString());
      TProtokoll v(nullptr, Host());
      v.ApplyDpiScale(ppi);
      v.resize(979 * ppi / 96, 690 * ppi / 96);
      v.show();
      ASSERT_TRUE(v.LoadProt(two));
      v.SetMode(1);
      Settle();
      const QImage img = v.pbMain->grab().toImage();
      // inside the plot, clear of the level labels on its left, the times above and the legend
      const QRect area(img.width() * 15 / 100, img.height() * 12 / 100, img.width() * 75 / 100,
                       img.height() * 63 / 100);
      for (const auto& l : lines) {
        const LineShare s = ShareOnWhite(img, area, l.colour);
        EXPECT_GT(s.passed, 20) << l.what;
        EXPECT_GE(s.whole, s.passed * 9 / 10) << l.what << ": whole in " << s.whole << " of " << s.passed << " columns";
        EXPECT_GE(s.strongest, 3.0) << l.what;
      }
      img.save(ShotPath(sv.Name("viewer_lines")));
    }
  }
}

// The viewer's smallest size at each density holds every view whole: the right panel's stack
// above the bottom bar, the captions in their buttons, the table's columns; the panel's stack no
// longer assumes a window of 600 design pixels. At the window's design size as well, and a window
// dragged smaller keeps to its smallest size.
TEST_F(Viewer, EveryViewIsWholeAtItsSmallestSizeAtEveryDensity) {
  const QString two = WriteTwoHours(dir.filePath(QStringLiteral("two.vxm")));
  for (const int ppi : {96, 120, 144, 192}) {
    SCOPED_TRACE(ppi);
    TProtokoll v(nullptr, Host());
    v.ApplyDpiScale(ppi);
    ASSERT_TRUE(v.LoadProt(two));
    // No larger than what a screen of 1600 x 1000 holds with a window's frame.
    EXPECT_LE(v.minimumWidth(), 1560);
    EXPECT_LE(v.minimumHeight(), 920);
    for (const QSize size : {v.minimumSize(), QSize(979 * ppi / 96, 690 * ppi / 96)}) {
      v.resize(size);
      v.show();
      for (const int mode : {3, 2, 1}) {
        v.SetMode(mode);
        Settle();
        EXPECT_TRUE(v.LayoutFaults().isEmpty()) << size.width() << "x" << size.height() << " view " << mode << ": "
                                                << v.LayoutFaults().join('|').toStdString();
      }
    }
    // Dragged far smaller, it keeps to that size and stays whole.
    const QSize least = v.minimumSize();
    v.resize(v.width() / 3, v.height() / 3);
    v.SetMode(2);
    Settle();
    EXPECT_GE(v.width(), least.width());
    EXPECT_GE(v.height(), least.height());
    EXPECT_TRUE(v.LayoutFaults().isEmpty()) << v.LayoutFaults().join('|').toStdString();
  }
}

// The overview strip's labels (the Leq's on its orange fill, the peak's beside its line) each lie
// on a ground of the window's background, in their colour only, at 3 : 1 or more against it in
// both schemes.
TEST_F(Viewer, OverviewLabelsStandOnTheirOwnGround) {
  const QString two = WriteTwoHours(dir.filePath(QStringLiteral("two.vxm")));
  for (const ShotVariant& sv : kShotVariants) {
    ApplyShotVariant apply(sv);
    SCOPED_TRACE(sv.Name("viewer_overview").toStdString());
    TProtokoll v(nullptr, Host());
    v.ApplyDpiScale(sv.ppi);
    v.resize(static_cast<int>(979 * sv.ppi / 96), static_cast<int>(690 * sv.ppi / 96));
    v.show();
    ASSERT_TRUE(v.LoadProt(two));
    v.SetMode(2);
    Settle();
    const QImage strip = v.pbInfo->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(v.OverviewLabels().size(), 2u);  // the Leq and the peak are forced
    for (const TProtokoll::TStripLabel& l : v.OverviewLabels()) {
      const QRect box = l.ground.intersected(strip.rect());
      const QRgb ground = Col32Background & 0xFFFFFFu, ink = l.colour.rgb() & 0xFFFFFFu;
      double strongest = 1;
      int stray = 0;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
          const QRgb px = strip.pixel(x, y) & 0xFFFFFFu;
          strongest = std::max(strongest, ContrastRatio(px, ground));
          // Anything but a blend of the ground and the label's colour is a stray line or fill.
          double t = 0, n = 0;
          for (int sh : {0, 8, 16}) {
            const double g = (ground >> sh) & 0xFF, c = (ink >> sh) & 0xFF, p = (px >> sh) & 0xFF;
            t += (p - g) * (c - g);
            n += (c - g) * (c - g);
          }
          t = n > 0 ? std::clamp(t / n, 0.0, 1.0) : 0;
          double d = 0;
          for (int sh : {0, 8, 16}) {
            const double g = (ground >> sh) & 0xFF, c = (ink >> sh) & 0xFF, p = (px >> sh) & 0xFF;
            d += std::pow(p - (g + t * (c - g)), 2);
          }
          if (std::sqrt(d) > 40) ++stray;
        }
      EXPECT_EQ(stray, 0) << l.colour.name().toStdString();
      EXPECT_GE(strongest, 3.0) << l.colour.name().toStdString();
      EXPECT_GE(ContrastRatio(ink, ground), 3.0) << l.colour.name().toStdString();
    }
    EXPECT_TRUE(strip.save(ShotPath(sv.Name("viewer_overview"))));
  }
}

TEST_F(Viewer, Screenshots) {
  const QString f2 = WriteF2(dir.filePath(QStringLiteral("late.vxm")));
  const QString two = WriteTwoHours(dir.filePath(QStringLiteral("two.vxm")));
  for (const ShotVariant& sv : kShotVariants) {
    ApplyShotVariant apply(sv);
    for (const auto& [file, tag] : {std::pair{f2, QStringLiteral("f2")}, std::pair{two, QStringLiteral("2h")}}) {
      TProtokoll v(nullptr, Host());
      v.ApplyDpiScale(sv.ppi);
      v.resize(static_cast<int>(979 * sv.ppi / 96), static_cast<int>(690 * sv.ppi / 96));
      v.show();
      ASSERT_TRUE(v.LoadProt(file));
      const std::pair<int, const char*> modes[] = {{3, "info"}, {1, "graph"}, {2, "table"}};
      for (const auto& [mode, name] : modes) {
        v.SetMode(mode);
        Settle();
        if (mode == 2) {
          v.NextMarkedEntry();
          Settle();
        }
        EXPECT_TRUE(v.grab().toImage().save(ShotPath(sv.Name(QStringLiteral("viewer_%1_%2").arg(tag, name)))));
      }
    }
    TcsvExportSettings e(nullptr);
    e.LabelEntries(QStringLiteral("LAeq30min (Raster)"), QStringLiteral("LAeq5min"), QStringLiteral("LCpeak"));
    e.PresetEntries(true, false, true);
    e.SetFile(dir.filePath(QStringLiteral("late.csv")));
    e.show();
    Settle();
    EXPECT_TRUE(e.grab().toImage().save(ShotPath(sv.Name("viewer_export"))));
    TTimeSelect t(nullptr);
    t.SetTimeLatch(ReportAt(12, 23, 54, 0));
    t.setZeiten({ReportAt(12, 23, 54, 0), ReportAt(13, 0, 5, 0), true});
    t.show();
    Settle();
    EXPECT_TRUE(t.grab().toImage().save(ShotPath(sv.Name("viewer_time"))));
  }
}
