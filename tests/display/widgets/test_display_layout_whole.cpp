// The main window's layout stays whole: with the texts of a running measurement measured in the
// program's font, a plan names what is wrong with it (fonts below the size read at a glance, the
// peak display over the logo), the smallest display size is whole and fits the screens, and the
// logo and the lower boxes give way in a low window.
#include <gtest/gtest.h>

#include <QStringList>

#include "common/uMainStrings.h"
#include "display/uDisplayLayout.h"
#include "display/uMainDisplay.h"
#include "platform/uRound.h"

using namespace vx;

namespace {

// The texts a running measurement's display sizes its fonts by, measured in the program's font:
// one decimal, the lower fields' captions with their period's progress, the boxes' lines at the
// density.
TLayoutTexts RunningTexts(int ppi) {
  TDisplaySnapshot s;
  s.nks = 1;
  s.leqShare = 0.09;
  TMainDisplayFrame f;
  f.running = true;
  return TMainDisplay().LayoutTexts(s, f, ppi);
}

bool Whole(int w, int h, int ppi, const TLayoutTexts& t, std::vector<QString>* faults = nullptr) {
  const TMainLayoutPlan p = ComputeMainLayout(w, h, ppi, true, t);
  const std::vector<QString> f = LayoutFaults(p, ComputeLayoutFonts(p, t));
  if (faults) *faults = f;
  return f.empty();
}

}  // namespace

// The window as it came back at 144 pixels per inch with the pixels it had at 96 (990 x 720 less
// its menu bar) had slivers for the upper fields, the meter and the peak display, with tiny texts,
// and the peak display ran over the logo. The graph and the lower boxes now give way to the upper
// one; a little narrower the lower captions are too small, and lower the peak display and the
// meter's scale are too small as well. The layout names what is wrong.
TEST(DisplayLayout, APlanTooSmallForItsDensityNamesItsFaults) {
  const TLayoutTexts t = RunningTexts(144);
  std::vector<QString> faults;
  EXPECT_FALSE(Whole(900, 690, 144, t, &faults));
  QString all = QStringList(faults.begin(), faults.end()).join(QLatin1Char('|'));
  EXPECT_TRUE(all.contains(QStringLiteral("middle caption"))) << all.toStdString();
  EXPECT_FALSE(Whole(990, 560, 144, t, &faults));
  all = QStringList(faults.begin(), faults.end()).join(QLatin1Char('|'));
  EXPECT_TRUE(all.contains(QStringLiteral("peak value"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("meter scale"))) << all.toStdString();
  // The same window enlarged, and a new user's window at 144, are whole.
  EXPECT_TRUE(Whole(1590, 930, 144, t, &faults)) << QStringList(faults.begin(), faults.end()).join('|').toStdString();
  EXPECT_TRUE(Whole(1485, 1050, 144, t, &faults)) << QStringList(faults.begin(), faults.end()).join('|').toStdString();
  // 96 pixels per inch at the default size, as it always was.
  EXPECT_TRUE(Whole(990, 695, 96, RunningTexts(96), &faults))
      << QStringList(faults.begin(), faults.end()).join('|').toStdString();
}

// The smallest size is whole, one pixel less in either direction is not, every larger size is,
// and it leaves room on the screens the program must serve (a menu bar and a window frame of
// about 100 pixels at 192 pixels per inch).
TEST(DisplayLayout, TheSmallestSizeIsWholeAndFitsTheScreens) {
  const struct {
    int ppi, screenW, screenH;
  } cases[] = {{96, 1280, 720}, {96, 1600, 1000}, {120, 1600, 1000}, {144, 1600, 1000}, {192, 1600, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ppi);
    const TLayoutTexts t = RunningTexts(c.ppi);
    const TClientSize m = MinimumClientSize(c.ppi, true, t);
    std::vector<QString> faults;
    EXPECT_TRUE(Whole(m.width, m.height, c.ppi, t, &faults))
        << QStringList(faults.begin(), faults.end()).join('|').toStdString();
    EXPECT_FALSE(Whole(m.width - 1, m.height, c.ppi, t));
    EXPECT_FALSE(Whole(m.width, m.height - 1, c.ppi, t));
    for (const auto& [dw, dh] : {std::pair{1, 1}, std::pair{0, 37}, std::pair{211, 0}, std::pair{640, 480}})
      EXPECT_TRUE(Whole(m.width + dw, m.height + dh, c.ppi, t)) << dw << "," << dh;
    EXPECT_LE(m.width, c.screenW - 20);
    EXPECT_LE(m.height, c.screenH - (c.ppi >= 192 ? 100 : 60));
  }
}

// In a window of at least 480 design pixels, the logo gives way to the peak display, and a low window takes the
// upper box's missing height from the graph and the lower box first.
TEST(DisplayLayout, TheLogoAndTheLowerBoxesGiveWay) {
  for (int ppi : {96, 144, 192})
    for (int h = vx::Round32(480 * ppi / 96.0); h <= 1400 * ppi / 96; h += 23) {
      const TMainLayoutPlan p = ComputeMainLayout(1600, h, ppi, true);
      EXPECT_LE(p.pbPeakDisplay.Bottom, p.pbLogo.Top) << ppi << " " << h;
      EXPECT_GE(p.pbLogo.Height(), 0);
      const double s = ppi / 96.0;
      EXPECT_GE(p.pbGrafik.Height() + p.pbSliderG.Height(), vx::Round32(130 * s) - 1);
      EXPECT_GE(p.pbMitte.Height(), vx::Round32(104 * s) - 1);
      if (p.pbTop.Height() < vx::Round32(200 * s) - 1) {
        EXPECT_EQ(p.pbMitte.Height(), vx::Round32(104 * s));
      }
    }
}

// The limits box beside the lower value box was as high as the graph, and at the smallest window
// (and at 192 pixels per inch) its last lines were cut. It now gets the height of its lines, from
// the block table below and then from the logo above; the event list keeps two lines and the block
// table a header and two rows, and the boxes follow each other without overlapping. A window too
// low for them names the box that is cut.
TEST(DisplayLayout, TheRightPanelsBoxesHoldTheirLines) {
  for (int ppi : {96, 120, 144, 192}) {
    SCOPED_TRACE(ppi);
    const TLayoutTexts t = RunningTexts(ppi);
    ASSERT_GT(t.boxText, 0);
    const TLimitsBoxRows rows = LimitsBoxRows(t.boxText);
    const TClientSize least = MinimumClientSize(ppi, true, t);
    for (const auto& [w, h] : {std::pair{least.width, least.height}, std::pair{least.width + 300, least.height + 41},
                               std::pair{least.width * 2, least.height * 2}}) {
      const TMainLayoutPlan p = ComputeMainLayout(w, h, ppi, true, t);
      EXPECT_GE(p.pbRunten.Height(), rows.bottom) << w << "x" << h;
      EXPECT_GE(p.pbRunten.Height(), p.pbGrafik.Height()) << w << "x" << h;
      EXPECT_GE(p.pbMInfo.Height(), p.m.smallMargin + 3 * t.boxText) << w << "x" << h;
      EXPECT_GE(p.pbInfoMessung.Height(), p.m.smallMargin + 2 * vx::Round32(t.boxText * 1.05)) << w << "x" << h;
      EXPECT_EQ(p.pbInfoMessung.Top, p.pbPeakDisplay.Bottom);
      EXPECT_EQ(p.pbInfoMessung.Bottom, p.pbLogo.Top);
      EXPECT_EQ(p.pbLogo.Bottom, p.pbRunten.Top);
      EXPECT_EQ(p.pbRunten.Bottom, p.pbMInfo.Top);
      EXPECT_EQ(p.pbMInfo.Bottom, p.pbIpInfo.Top);
    }
    // The plan of the graph's height alone, as the window had it, cut the limits box there.
    const TMainLayoutPlan before = ComputeMainLayout(least.width, least.height, ppi, true);
    EXPECT_LT(before.pbRunten.Height(), rows.bottom);
    std::vector<QString> faults;
    EXPECT_FALSE(Whole(least.width, least.height - 1, ppi, t, &faults));
  }
  // Far too low a window for the right panel names the boxes it cuts.
  const TLayoutTexts t = RunningTexts(96);
  const TMainLayoutPlan p = ComputeMainLayout(2400, 300, 96, true, t);
  const std::vector<QString> faults = LayoutFaults(p, ComputeLayoutFonts(p, t));
  const QString all = QStringList(faults.begin(), faults.end()).join(QLatin1Char('|'));
  EXPECT_TRUE(all.contains(QStringLiteral(" cut "))) << all.toStdString();
}

// The event list cut a long event in its middle ("Time serv….ntp.org"): what it said was lost. A
// long event now goes on in a second line, broken at a space, and every word of it is shown, in
// English and German, at 96 and 144 pixels per inch in the list of the smallest window.
TEST(DisplayLayout, ALongEventIsShownWholeOnTwoLines) {
  for (int ppi : {96, 144}) {
    const TLayoutTexts t = RunningTexts(ppi);
    const TClientSize least = MinimumClientSize(ppi, true, t);
    const TMainLayoutPlan p = ComputeMainLayout(least.width, least.height, ppi, true, t);
    TBitmap32 bmp(8, 8);
    bmp.Font.Name = QStringLiteral("VERDANA");
    bmp.Font.Height = p.m.boxFontHeight;
    for (int lang : {1, 2}) {
      const QString text = QStringLiteral("23:59:58: ") +
                           GetUiTextByLang(1201, lang).replace(QStringLiteral("%s"), QStringLiteral("pool.ntp.org"));
      SCOPED_TRACE(text.toStdString() + " at " + std::to_string(ppi));
      // The narrower width, beside the list's arrows.
      const int width = p.pbInfoMessung.Width() - p.m.iconSize;
      ASSERT_GT(bmp.TextWidth(text), width) << "the event fits one line";
      const QStringList lines = WrapText(bmp, text, width, 2);
      ASSERT_EQ(lines.size(), 2);
      for (const QString& line : lines) EXPECT_LE(bmp.TextWidth(line), width) << line.toStdString();
      EXPECT_EQ(lines.join(QLatin1Char(' ')), text);
      EXPECT_FALSE(lines[0].endsWith(QLatin1Char(' ')));
    }
  }
  // A word wider than the line is broken where the line ends; a short text stays one line.
  TBitmap32 bmp(8, 8);
  bmp.Font.Name = QStringLiteral("VERDANA");
  bmp.Font.Height = -12;
  const QString word = QStringLiteral("Zeitstempelabweichungsgrenzwertüberschreitung");
  const QStringList broken = WrapText(bmp, word, bmp.TextWidth(word) / 2, 2);
  ASSERT_EQ(broken.size(), 2);
  EXPECT_EQ(broken.join(QString()), word);
  EXPECT_EQ(WrapText(bmp, QStringLiteral("Start"), 200, 2), QStringList{QStringLiteral("Start")});
}
