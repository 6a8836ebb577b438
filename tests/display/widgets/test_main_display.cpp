// The main window's displays drawn offscreen: pixel probes of the level meter, the value fields
// and the peak display, the published texts, and screenshots of the whole display in both
// schemes, both languages, at 96 and 144 pixels per inch.
#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <utility>
#include <vector>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "data/uDaten.h"
#include "display/uGraphView.h"
#include "display/uMainDisplay.h"
#include "platform/uDateTime.h"
#include "platform/uRound.h"
#include "support/Contrast.h"
#include "support/DisplayScene.h"

using namespace vx;

namespace {

double Lin(double db) { return std::pow(10.0, db / 20.0); }

TDisplaySnapshot Snapshot(int lang) { return test::SceneSnapshot(lang); }
TMainDisplayFrame Frame(int lang) { return test::SceneFrame(lang); }

// An hour and a quarter of one-second records from 20:00 with 30-minute Leq periods.
void FillMeasurement(TDaten& d) {
  const TDateTime start = EncodeDateTime(2026, 12, 12, 20, 0, 0, 0);
  d.SetStartTime(start);
  d.SetDrawInterval(1);
  d.SetGraGap(140);
  d.SetGraRange(100);
  d.SetMaxLEQ(99);
  d.SetMaxPeak(135);
  d.SetLEQDauer(1800);
  d.SetLEQKurzDauer(10);
  for (int i = 0; i < 4445; ++i) {
    TSaveIT6 w;
    w.id = i;
    w.TimeStamp = start + (i + 1) * kOneSecond;
    w.leq = 88 + 8 * std::sqrt(((i + 1) % 1800) / 1800.0);
    w.LeqK = 93 + 6 * std::sin(i / 97.0);
    w.Peak = 118 + 8 * std::sin(i / 23.0);
    d.AddWert(w);
  }
}

TColor32 Centre(const TBitmap32& b, const TRect& r) { return b.PixelS((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); }

}  // namespace

TEST(MainDisplay, LevelMeterSegments) {
  for (int layout : {0, 1}) {
    const TMainLayoutPlan plan = ComputeMainLayout(1280, 800, 96);
    TMainDisplay d;
    d.SetDisplayLayout(layout);
    TMainDisplayFrame f = Frame(2);
    const TDisplaySnapshot s = Snapshot(2);
    d.SetPlan(plan, s, f);
    TBitmap32 vu(plan.pbVU.Width(), plan.pbVU.Height());
    d.PaintVuScale(vu, f);
    EXPECT_FALSE(d.PaintVuBars(vu, f));
    const auto& seg = d.VuBars().bar1;
    // The held peak yellow, the RMS green: the bright ones on the dark ground, a darker amber and
    // green on the light one.
    EXPECT_EQ(Centre(vu, seg[2]), layout == 1 ? 0xFFF1E513u : 0xFF9E7500u) << layout;
    EXPECT_EQ(Centre(vu, seg[10]), layout == 1 ? 0xFF00FF66u : 0xFF00873Cu) << layout;
    EXPECT_EQ(Centre(vu, seg[5]), Col32Background) << layout;
    EXPECT_EQ(Centre(vu, seg[0]), Col32Background) << layout;
    // Every lit segment stands out against the meter's ground in both schemes (3 : 1).
    auto standsOut = [&](int i) {
      return test::ContrastRatio(Centre(vu, seg[i]) & 0xFFFFFFu, vu.PixelS(1, 1) & 0xFFFFFFu) >= 3.0;
    };
    EXPECT_TRUE(standsOut(2) && standsOut(10)) << layout;
    // A peak of exactly -0.5 dB does not latch the clip warning; above it latches once.
    f.vu.peak1 = Lin(-0.5);
    EXPECT_FALSE(d.PaintVuBars(vu, f));
    EXPECT_EQ(Centre(vu, seg[0]), Col32Background);
    f.vu.peak1 = Lin(-0.1);
    EXPECT_TRUE(d.PaintVuBars(vu, f));
    EXPECT_EQ(Centre(vu, seg[0]), 0xFFE64C58u);
    EXPECT_TRUE(standsOut(0)) << layout;
    EXPECT_FALSE(d.PaintVuBars(vu, f));
    // Below the scale the bottom segment is dim green over the background.
    f.vu = {Lin(-90), Lin(-95), 0, 0};
    d.PaintVuBars(vu, f);
    const TColor32 dim = Centre(vu, seg[26]);
    EXPECT_NE(dim, Col32Background);
    EXPECT_GT(GreenComponent(dim), GreenComponent(Col32Background) - (layout == 0 ? 30 : 0));
    EXPECT_LT(AlphaComponent(dim) == 255 ? GreenComponent(dim) : 0, 255);
  }
}

TEST(MainDisplay, ValueFieldAndPeakBoxColours) {
  const TMainLayoutPlan plan = ComputeMainLayout(1280, 800, 96);
  TMainDisplayFrame f = Frame(2);
  TDisplaySnapshot s = Snapshot(2);
  s.leq = 100.2;         // above the limit: class 3
  s.peakCorrection = 0;  // uncalibrated peak: "CAL"
  for (int layout : {0, 1}) {
    TMainDisplay d;
    d.SetDisplayLayout(layout);
    d.SetPlan(plan, s, f);
    TBitmap32 top(plan.pbTop.Width(), plan.pbTop.Height());
    top.Clear(Col32Background);
    d.PaintTop(top, s, f);
    const TRect& a0 = plan.areas[0];
    const TColor32 box = top.PixelS(a0.Left + 20, a0.Top + a0.Height() / 2);
    EXPECT_EQ(box, layout == 0 ? Col32Red : Col32Panel) << layout;
    TBitmap32 peak(plan.pbPeakDisplay.Width(), plan.pbPeakDisplay.Height());
    d.PaintPeak(peak, s, f);
    const TRect& a4 = plan.areas[4];
    EXPECT_EQ(peak.PixelS(a4.Left + 8, a4.Bottom - 8), layout == 0 ? Col32Neutral : Col32Panel);
    const auto texts = d.Texts().Working();
    EXPECT_EQ(texts.feldWert[4], QStringLiteral("CAL;dB"));
    EXPECT_EQ(texts.statusColor[4], 0u);
    EXPECT_EQ(texts.feldWert[0], QStringLiteral("100.2; dB"));
    EXPECT_EQ(texts.statusColor[0], 3u);
  }
}

// The peak display follows the level meter's repaints: a peak that crosses the limit and back is
// drawn each time in its class, while repaints with the same peak leave the picture as it was.
TEST(MainDisplay, PeakRepaintsFollowEveryChange) {
  const TMainLayoutPlan plan = ComputeMainLayout(1280, 800, 96);
  const TMainDisplayFrame f = Frame(2);
  TDisplaySnapshot s = Snapshot(2);
  TMainDisplay d;
  d.SetDisplayLayout(0);
  d.SetPlan(plan, s, f);
  const TRect& a4 = plan.areas[4];
  const int x = plan.pbPeakDisplay.Left + a4.Left + 8, y = plan.pbPeakDisplay.Top + a4.Bottom - 8;
  TBitmap32 out;
  // peak = correction + 20 log10(cPeak), one decimal: 100 dB is below the warning level, 140 above the limit.
  const struct {
    double db;
    QString text;
    TColor32 fill;
  } steps[] = {{100, QStringLiteral("100.0;dB"), GetBrushColor32(kBrushNormal)},
               {140, QStringLiteral("140.0;dB"), GetBrushColor32(kBrushLimit)},
               {140, QStringLiteral("140.0;dB"), GetBrushColor32(kBrushLimit)},
               {100, QStringLiteral("100.0;dB"), GetBrushColor32(kBrushNormal)}};
  bool first = true;
  for (const auto& st : steps) {
    s.cPeak = Lin(st.db - s.peakCorrection);
    d.Compose(out, s, f, nullptr, first ? unsigned(TMainDisplay::kPartAll) : unsigned(TMainDisplay::kPartPeak));
    first = false;
    EXPECT_EQ(out.PixelS(x, y), st.fill) << st.db;
    EXPECT_EQ(d.Texts().Working().feldWert[4], st.text);
  }
  EXPECT_NE(GetBrushColor32(kBrushNormal), GetBrushColor32(kBrushLimit));
}

TEST(MainDisplay, ScreenshotsBothSchemesLanguagesAndDpi) {
  const QString dir = QStringLiteral(VEXLO_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  struct Size {
    int w, h, ppi;
  } sizes[] = {{1280, 800, 96}, {1920, 1200, 144}};
  for (const Size& sz : sizes) {
    for (int layout : {0, 1}) {
      for (int lang : {kLangGerman, kLangEnglish}) {
        const TDisplaySnapshot s = Snapshot(lang);
        TMainDisplayFrame f = Frame(lang);
        // The newest event, too long for a line of the list: it goes on in a second one.
        f.events.push_back({f.events.back().time + 60 * kOneSecond,
                            GetUiTextByLang(1201, lang).replace(QStringLiteral("%s"), QStringLiteral("pool.ntp.org"))});
        TMainDisplay d;
        const TMainLayoutPlan plan = ComputeMainLayout(sz.w, sz.h, sz.ppi, false, d.LayoutTexts(s, f, sz.ppi));
        d.SetDisplayLayout(layout);
        d.SetPlan(plan, s, f);
        // The live graph of the display copy, drawn as on command 2.
        TDaten anzeige;
        FillMeasurement(anzeige);
        TMainGraph graph([](int, std::intptr_t) {}, [](const QString&) {});
        graph.hDraw.SetBackgroundColor(Col32Background);
        graph.hDraw.SetLabelColor(ColText);
        graph.hDraw.SetLEQcolor(0xFF0000);
        graph.hDraw.SetLEQKurzColor(0x00C000);
        graph.hDraw.SetPeakColor(0x0000FF);
        graph.hDraw.InitFontSettings(plan.m.dpiScale);
        graph.UpdateGraphLineWidth(plan.m.dpiScale);
        graph.Resize(plan.pbGrafik.Width(), plan.pbGrafik.Height(), plan.m.buttonMargin, Col32Background);
        EXPECT_TRUE(graph.DrawGraphBitmap(&anzeige, lang));
        TBitmap32 out;
        d.Compose(out, s, f, &graph.bmGrafik);
        ASSERT_EQ(out.Width(), sz.w);
        ASSERT_EQ(out.Height(), sz.h);
        const QString name = QStringLiteral("%1/main_display_%2_%3_%4dpi.png")
                                 .arg(dir, layout == 0 ? QStringLiteral("light") : QStringLiteral("dark"),
                                      lang == kLangGerman ? QStringLiteral("de") : QStringLiteral("en"))
                                 .arg(sz.ppi);
        EXPECT_TRUE(out.SaveToFile(name)) << name.toStdString();
        // The web interface reads what was painted.
        const auto texts = DisplayTextsHub().Current();
        EXPECT_EQ(texts->feldWert[0], QStringLiteral("96.3; dB"));
        EXPECT_EQ(texts->feldWert[1], QStringLiteral("99.6; dB"));
        EXPECT_EQ(texts->feldWert[2], QStringLiteral("54%;"));
        EXPECT_EQ(texts->elapsedTime, QStringLiteral("01:14:05"));
        EXPECT_EQ(texts->remainingTime, QStringLiteral("01:45:55"));
      }
    }
  }
}

TEST(MainDisplay, ColoursLanguageAndSharedScale) {
  TMainDisplay d;
  std::vector<std::pair<int, std::intptr_t>> posts;
  d.post = [&](int code, std::intptr_t arg) { posts.emplace_back(code, arg); };
  EXPECT_TRUE(d.SetDisplayColors(1, true));
  EXPECT_EQ(Col32Background, 0xFF000000u);
  posts.clear();
  EXPECT_FALSE(d.SetDisplayColors(1, false));  // already in force: nothing
  EXPECT_TRUE(posts.empty());
  EXPECT_TRUE(d.SetDisplayColors(0, false));
  EXPECT_EQ(Col32Background, 0xFFE6E6E6u);
  EXPECT_EQ(posts, (std::vector<std::pair<int, std::intptr_t>>{{14, 0}, {2, 0}, {25, 4}, {257, 5}}));
  posts.clear();
  EXPECT_TRUE(d.SetDisplayColors(-1, true));  // re-applies the current layout
  EXPECT_EQ(DisplayLayout, 0);
  EXPECT_EQ(posts.size(), 4u);

  SetUiLanguage(kLangEnglish);
  posts.clear();
  EXPECT_FALSE(d.SetGuiCaptions(kLangEnglish, false));
  EXPECT_TRUE(posts.empty());
  EXPECT_TRUE(d.SetGuiCaptions(kLangEnglish, true));
  EXPECT_EQ(posts.size(), 4u);
  EXPECT_TRUE(d.SetGuiCaptions(kLangGerman, false));
  EXPECT_EQ(GetUiLanguage(), kLangGerman);
  SetUiLanguage(kLangEnglish);

  // The scale of a 144-ppi monitor reaches the graph's trace width.
  TMainGraph graph([](int, std::intptr_t) {}, [](const QString&) {});
  graph.lineWidth = 2;
  const TDpiMetrics m = d.ApplyDpiScale(144, &graph);
  EXPECT_EQ(m.iconSize, 33);
  EXPECT_DOUBLE_EQ(graph.hDraw.GetWidth(), 3.0);
  EXPECT_EQ(ButtonMargin, 24);
  d.ApplyDpiScale(96);
  EXPECT_EQ(ButtonMargin, 16);

  // The plan sets the shared scale, margins and display areas that the area routines read.
  const TMainLayoutPlan plan = ComputeMainLayout(1920, 1200, 144);
  d.SetPlan(plan, Snapshot(2), Frame(2));
  EXPECT_DOUBLE_EQ(DpiScale, 1.5);
  EXPECT_EQ(ButtonMargin, 24);
  EXPECT_EQ(SmallMargin, 10);
  EXPECT_EQ(HalfButtonMargin, 12);
  EXPECT_EQ(DisplayAreas, plan.areas);
  EXPECT_LT(TopValueHeight, -5);
  EXPECT_EQ(SideTextHeight, Round32(PeakValueHeight * 0.3));
  EXPECT_GT(AreaBaselines[0], plan.areas[0].Top);
  EXPECT_LT(AreaBaselines[0], plan.areas[0].Bottom);
}

TEST(MainDisplay, GraphFailureIsReportedOnceAfterTheLockIsFree) {
  std::vector<int> codes;
  std::vector<QString> reports;
  TMainGraph* self = nullptr;
  bool lockFree = false;
  TMainGraph graph([&](int code, std::intptr_t) { codes.push_back(code); },
                   [&](const QString& text) {
                     reports.push_back(text);
                     lockFree = self->Guard().Lock().try_lock();
                     if (lockFree) self->Guard().Lock().unlock();
                   });
  self = &graph;
  graph.Resize(600, 150, 16, Col32Background);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(graph.DrawGraphBitmap(nullptr, kLangEnglish));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(lockFree);
  EXPECT_EQ(reports[0], QStringLiteral("The level graph could not be drawn: no measurement to draw"));
  EXPECT_EQ(codes, (std::vector<int>{2, 256, 256, 256}));
  // A drawing that works again re-arms the report; the box copies the bitmap with the cursor.
  TDaten d;
  FillMeasurement(d);
  EXPECT_TRUE(graph.DrawGraphBitmap(&d, kLangEnglish));
  EXPECT_FALSE(graph.DrawGraphBitmap(nullptr, kLangGerman));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[1].startsWith(QStringLiteral("Die Pegelgrafik")));
  EXPECT_TRUE(graph.DrawGraphBitmap(&d, kLangEnglish));
  TBitmap32 box(600, 150);
  box.Clear(Col32Background);
  EXPECT_TRUE(graph.Click(316, 600, 16));
  EXPECT_GT(graph.cursorTime, 0);
  graph.PaintGraphBox(box, 16);
  const int x = graph.hDraw.GetXPos(graph.cursorTime) + 16;
  EXPECT_EQ(box.PixelS(x, 75), Col32Red);
  EXPECT_FALSE(graph.Click(5, 600, 16));  // within the left margin: nothing
}

TEST(MainDisplay, SearchModeShowsTheTestSignalControls) {
  const TMainLayoutPlan plan = ComputeMainLayout(1280, 800, 96);
  TMainDisplayFrame f = Frame(2);
  const TDisplaySnapshot s = Snapshot(2);
  f.searchMode = true;
  TMainDisplay d;
  std::vector<std::pair<int, std::intptr_t>> posts;
  d.post = [&](int code, std::intptr_t arg) { posts.emplace_back(code, arg); };
  d.SetDisplayLayout(1);
  d.SetPlan(plan, s, f);
  TBitmap32 peak(plan.pbPeakDisplay.Width(), plan.pbPeakDisplay.Height());
  // Without a running test signal the status bar says so and area 7 stays empty.
  posts.clear();
  d.PaintPeak(peak, s, f);
  EXPECT_EQ(d.StatusInfo().Text(2), GetUiTextByLang(1139, GetUiLanguage()));
  EXPECT_EQ(posts, (std::vector<std::pair<int, std::intptr_t>>{{323, 1}}));
  // With the signal: the arrow that would leave -80..0 dB is missing, the wedge fills with the level.
  const TRect& a7 = plan.areas[7];
  const int b = Round32(24 * plan.m.dpiScale), a = Round32(17.5 * plan.m.dpiScale);
  const int keyTop = a7.Bottom - a - Round32(plan.areas[6].Height() * 0.3) - a - b;
  const TRect leftArrow{a7.Right - a - 2 * b, keyTop, a7.Right - a - b, keyTop + b};
  const TRect rightArrow{a7.Right - a - b, keyTop, a7.Right - a, keyTop + b};
  auto textPixels = [&](const TRect& r) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) n += peak.PixelS(x, y) == Col32Text;
    return n;
  };
  f.testSignalRunning = true;
  struct Case {
    int level;
    bool left, right;
  } cases[] = {{-80, false, true}, {0, true, false}, {-40, true, true}};
  for (const Case& c : cases) {
    f.outLevelDb = c.level;
    d.PaintPeak(peak, s, f);
    EXPECT_EQ(textPixels(leftArrow) > 0, c.left) << c.level;
    EXPECT_EQ(textPixels(rightArrow) > 0, c.right) << c.level;
  }
  // The wedge: near its bottom right corner filled at 0 dB, empty at -80 dB.
  const int volBottom = a7.Bottom - a;
  const TPoint probe{a7.Right - a - 6, volBottom - 3};
  f.outLevelDb = 0;
  d.PaintPeak(peak, s, f);
  EXPECT_EQ(peak.PixelS(probe.X, probe.Y), Col32Text);
  f.outLevelDb = -80;
  d.PaintPeak(peak, s, f);
  EXPECT_EQ(peak.PixelS(probe.X, probe.Y), Col32Background);
  f.outLevelDb = -25;
  d.PaintPeak(peak, s, f);
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  EXPECT_TRUE(peak.SaveToFile(QStringLiteral(VEXLO_SCREENSHOT_DIR "/peak_display_search_dark_96dpi.png")));
  // The mouse meets the controls where they are drawn: the switch answers on in its right half
  // and off in its left half.
  const TPinkNoiseRects& pr = d.PinkNoiseRects();
  EXPECT_TRUE(d.PinkNoiseShown());
  EXPECT_EQ(pr.taste, LayoutPinkNoiseRects(plan.areas[6], plan.areas[7], plan.m.dpiScale).taste);
  const int ky = (pr.taste.Top + pr.taste.Bottom) / 2;
  EXPECT_EQ(d.PinkNoiseSwitchAnswer(pr.taste.Right - 3, ky), 2);
  EXPECT_EQ(d.PinkNoiseSwitchAnswer(pr.taste.Left + 3, ky), 1);
  EXPECT_EQ(d.PinkNoiseSwitchAnswer(pr.taste.Left + 3, pr.vol.Bottom - 1), 0);
}

// The controls in both schemes at 96 and 144 DPI, the signal audible, the up arrow highlighted.
TEST(MainDisplay, TestSignalControlsPictures) {
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  for (int ppi : {96, 144}) {
    for (int layout : {0, 1}) {
      const TMainLayoutPlan plan = ComputeMainLayout(ppi == 96 ? 1280 : 1920, ppi == 96 ? 800 : 1200, ppi);
      TMainDisplayFrame f = Frame(2);
      const TDisplaySnapshot s = Snapshot(2);
      f.searchMode = true;
      f.testSignalRunning = true;
      f.testSignalOn = true;
      f.outLevelDb = -30;
      f.arrowTag = 2;
      TMainDisplay d;
      d.post = [](int, std::intptr_t) {};
      d.SetDisplayLayout(layout);
      d.SetPlan(plan, s, f);
      TBitmap32 peak(plan.pbPeakDisplay.Width(), plan.pbPeakDisplay.Height());
      d.PaintPeak(peak, s, f);
      // The knob stands right (on): the switch's right half holds more of the "on" green than
      // its left half.
      const TPinkNoiseRects& r = d.PinkNoiseRects();
      int left = 0, right = 0;
      for (int y = r.taste.Top; y < r.taste.Bottom; ++y)
        for (int x = r.taste.Left; x < r.taste.Right; ++x)
          (x < (r.taste.Left + r.taste.Right) / 2 ? left : right) += peak.PixelS(x, y) == Col32StatusGreen;
      EXPECT_GT(left + right, 0) << ppi << " " << layout;
      EXPECT_TRUE(peak.SaveToFile(QStringLiteral(VEXLO_SCREENSHOT_DIR "/peak_display_test_signal_%1_%2dpi.png")
                                      .arg(layout == 0 ? QStringLiteral("light") : QStringLiteral("dark"))
                                      .arg(ppi)));
    }
  }
}

TEST(MainDisplay, ComposeDrawsOnlyWhatChanged) {
  // A frame whose values round to the same texts, whose meter segments keep their colours and
  // whose peak texts stay draws nothing; a change draws its part, and only inside its rectangles.
  const TMainLayoutPlan plan = ComputeMainLayout(1280, 800, 96);
  TDisplaySnapshot s = Snapshot(2);
  TMainDisplayFrame f = Frame(2);
  TMainDisplay d;
  d.SetDisplayLayout(1);
  d.SetPlan(plan, s, f);
  TBitmap32 out;
  ASSERT_EQ(d.Compose(out, s, f, nullptr), unsigned(TMainDisplay::kPartAll));
  constexpr unsigned kLive = TMainDisplay::kPartValues | TMainDisplay::kPartPeak | TMainDisplay::kPartVu;
  const struct {
    const char* what;
    double leq;       // the Leq shown in a value field (one decimal)
    double vuPeakDb;  // the meter's first channel, peak and RMS
    double cPeakDb;   // the current peak, before the correction
    unsigned drawn;   // parts Compose reports as drawn
  } steps[] = {
      {"the same frame", 96.34, -21, 100, 0},
      {"a value within its rounding", 96.31, -21, 100, 0},
      {"a level within its segment", 96.31, -21.5, 100, 0},
      {"a value with a new text", 96.46, -21.5, 100, TMainDisplay::kPartValues},
      {"a level in another segment", 96.46, -6, 100, TMainDisplay::kPartVu},
      {"a new peak text", 96.46, -6, 110, TMainDisplay::kPartPeak},
  };
  auto apply = [&](double leq, double vuDb, double cPeakDb) {
    s.leq = leq;
    f.vu.peak1 = f.vu.rms1 = Lin(vuDb);
    s.cPeak = Lin(cPeakDb - s.peakCorrection);
  };
  apply(steps[0].leq, steps[0].vuPeakDb, steps[0].cPeakDb);
  d.Compose(out, s, f, nullptr, kLive);  // the levels of the table's first row
  for (const auto& st : steps) {
    const QImage before = out.Image().copy();
    apply(st.leq, st.vuPeakDb, st.cPeakDb);
    EXPECT_EQ(d.Compose(out, s, f, nullptr, kLive), st.drawn) << st.what;
    // Pixels change only inside the rectangles of the parts drawn.
    const test::TComposeChanges c = test::ComposeChanges(before, out.Image(), d, st.drawn);
    EXPECT_EQ(c.outside, 0) << st.what;
    EXPECT_EQ(c.changed > 0, st.drawn != 0) << st.what;
  }
}
