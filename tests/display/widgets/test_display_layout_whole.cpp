// The main window's layout stays whole: with the texts of a running measurement measured in the
// program's font, a plan names what is wrong with it (fonts below the size read at a glance, the
// peak display over the logo), the smallest display size is whole and fits the screens, and the
// logo and the lower boxes give way in a low window.
#include <gtest/gtest.h>

#include <QStringList>

#include "display/uDisplayLayout.h"
#include "display/uMainDisplay.h"
#include "platform/uRound.h"

using namespace vx;

namespace {

// The texts a running measurement's display sizes its fonts by, measured in the program's font:
// one decimal, the lower fields' captions with their period's progress.
TLayoutTexts RunningTexts() {
  TDisplaySnapshot s;
  s.nks = 1;
  s.leqShare = 0.09;
  TMainDisplayFrame f;
  f.running = true;
  return TMainDisplay().LayoutTexts(s, f);
}

bool Whole(int w, int h, int ppi, const TLayoutTexts& t, std::vector<QString>* faults = nullptr) {
  const TMainLayoutPlan p = ComputeMainLayout(w, h, ppi, true);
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
  const TLayoutTexts t = RunningTexts();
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
  EXPECT_TRUE(Whole(990, 695, 96, t, &faults)) << QStringList(faults.begin(), faults.end()).join('|').toStdString();
}

// The smallest size is whole, one pixel less in either direction is not, every larger size is,
// and it leaves room on the screens the program must serve (a menu bar and a window frame of
// about 100 pixels at 192 pixels per inch).
TEST(DisplayLayout, TheSmallestSizeIsWholeAndFitsTheScreens) {
  const TLayoutTexts t = RunningTexts();
  const struct {
    int ppi, screenW, screenH;
  } cases[] = {{96, 1280, 720}, {96, 1600, 1000}, {120, 1600, 1000}, {144, 1600, 1000}, {192, 1600, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ppi);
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
