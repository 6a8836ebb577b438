// Schemes, display areas, painted buttons, symbols, the switch and the check box: their numbers
// and state machines, and pixel probes of what they draw in both schemes and at two scales.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QSet>

#include <vector>

#include "app/uVXVar.h"
#include "common/uDrawHelpers.h"
#include "common/uGr32Neu.h"
#include "common/uTasteVX.h"
#include "common/uVXCheck.h"
#include "common/uVXDraw.h"
#include "common/uVxDrawCommon.h"
#include "platform/uCommandBus.h"
#include "platform/uGlyphText.h"
#include "platform/uRound.h"

using namespace vx;

namespace {

struct SchemeGuard {
  ~SchemeGuard() {
    SetColorScheme(0);
    DisplayLayout = 0;
    ApplyDpiScaleValues(96);
  }
};

// Source-over of a colour with alpha a over an opaque background, per channel.
int Blend(int fg, int bg, int a) { return (fg * a + bg * (255 - a) + 127) / 255; }

void ExpectNearColor(TColor32 got, TColor32 want, int tol, const char* what) {
  EXPECT_NEAR(RedComponent(got), RedComponent(want), tol) << what << std::hex << " got " << got << " want " << want;
  EXPECT_NEAR(GreenComponent(got), GreenComponent(want), tol) << what << std::hex << " got " << got;
  EXPECT_NEAR(BlueComponent(got), BlueComponent(want), tol) << what << std::hex << " got " << got;
}

bool HasInk(const TBitmap32& b, const TRect& r, TColor32 background) {
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (b.PixelS(x, y) != background) return true;
  return false;
}

}  // namespace

TEST(Schemes, LightDarkAndUnknownSchemes) {
  SchemeGuard g;
  SetColorScheme(1);
  EXPECT_EQ(ColBackground, 0x000000);
  EXPECT_EQ(Col32Background, 0xFF000000u);
  EXPECT_EQ(Col32Text, 0xFFE6E6E6u);
  EXPECT_EQ(Col32Panel, 0xFF1F1F1Fu);
  EXPECT_EQ(Col32CheckBack, 0xFFBFBFBFu);
  ColRed = 0x0000FF;  // a base colour changed by hand survives an unknown scheme ...
  SetColorScheme(2);
  EXPECT_EQ(ColBackground, 0x000000);
  EXPECT_EQ(Col32Red, 0xFFFF0000u);  // ... and the derived colour follows it
  SetColorScheme(0);
  EXPECT_EQ(Col32Red, 0xFFE64C58u);
  EXPECT_EQ(Col32Background, 0xFFE6E6E6u);
  EXPECT_EQ(Col32CheckBack, 0xFFE6E6E6u);
  EXPECT_EQ(ColPanel, 0xD3D3D3);
  EXPECT_EQ(ColHeader, 0xEBB100);
  struct {
    int id;
    TColor32 c32;
    TColor c;
  } brushes[] = {
      {0, 0xFFD3D3D3u, 0xD3D3D3}, {1, 0xFF00FF66u, 0x66FF00}, {2, 0xFFF1E513u, 0x13E5F1},
      {3, 0xFFE64C58u, 0x584CE6}, {5, 0xFFD3D3D3u, 0xD3D3D3}, {-1, 0xFFD3D3D3u, 0xD3D3D3},
  };
  for (auto b : brushes) {
    EXPECT_EQ(GetBrushColor32(b.id), b.c32) << b.id;
    EXPECT_EQ(GetBrushColor(b.id), b.c) << b.id;
  }
}

TEST(Schemes, DpiScaleMarginsAndFontHeights) {
  SchemeGuard g;
  struct {
    double ppi;
    int button, small, half, ui, combo;
    TSize def;
  } cases[] = {
      {96, 16, 7, 8, -12, -14, {110, 33}},
      {144, 24, 10, 12, -19, -21, {165, 50}},  // 7 x 1.5 = 10.5 and -18.5625, -20.625
      {192, 32, 14, 16, -25, -28, {220, 66}},  // -24.75 and -27.5 (ties to even)
  };
  for (auto c : cases) {
    ApplyDpiScaleValues(c.ppi);
    EXPECT_EQ(ButtonMargin, c.button) << c.ppi;
    EXPECT_EQ(SmallMargin, c.small) << c.ppi;
    EXPECT_EQ(HalfButtonMargin, c.half) << c.ppi;
    EXPECT_EQ(UiFontHeight(DpiScale), c.ui) << c.ppi;
    EXPECT_EQ(ComboFontHeight(DpiScale), c.combo) << c.ppi;
    EXPECT_EQ(DefaultButtonSize(DpiScale), c.def) << c.ppi;
  }
  EXPECT_EQ(UnitFontHeight(9), -12);  // -12.375
}

TEST(Schemes, StatusTextPostsItsCodeOnlyWhenChanged) {
  QObject window;
  std::vector<std::pair<std::intptr_t, std::intptr_t>> got;
  const WindowHandle h = RegisterWindow(&window, [&](unsigned msg, std::intptr_t w, std::intptr_t l) {
    if (msg == WM_VX_COMMAND) got.emplace_back(w, l);
  });
  MainWindowHandle = h;
  StatusText.clear();
  EXPECT_TRUE(SetStatusText(QStringLiteral("Measuring")));
  EXPECT_FALSE(SetStatusText(QStringLiteral("Measuring")));
  EXPECT_TRUE(SetStatusText(QStringLiteral("measuring")));  // case counts
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_pair(std::intptr_t(50), std::intptr_t(0)));
  EXPECT_EQ(StatusText, QStringLiteral("measuring"));
  MainWindowHandle = 0;
  UnregisterWindow(h);
}

TEST(DisplayAreas, BoxRadiusFrameAndFill) {
  SchemeGuard g;
  EXPECT_DOUBLE_EQ(AreaBoxRadius(Bounds(0, 0, 30, 50), 0.4), 10.0);
  EXPECT_DOUBLE_EQ(AreaBoxRadius(Bounds(0, 0, 60, 50), 40), 30.0);
  EXPECT_DOUBLE_EQ(AreaBoxRadius(Bounds(0, 0, 60, 50), 6), 6.0);
  for (int scheme : {0, 1}) {
    SetColorScheme(scheme);
    TBitmap32 b(100, 80);
    b.Clear(Col32Background);
    DisplayAreas[0] = Bounds(10, 10, 30, 50);
    DrawAreaBox(b, 0, Col32Green, true, true, 0.4);
    EXPECT_EQ(b.PixelS(25, 35), Col32Green);
    EXPECT_EQ(b.PixelS(11, 11), Col32Background) << "the corner of radius 10 stays empty";
    ExpectNearColor(b.PixelS(10, 35), Col32Frame, 80, "frame on the left edge");
    DisplayAreas[1] = Bounds(50, 10, 10, 50);  // not wider than 10 pixels: skipped
    DrawAreaBox(b, 1, Col32Red, true, true, 0);
    EXPECT_FALSE(HasInk(b, DisplayAreas[1], Col32Background));
    EXPECT_THROW(DrawAreaBox(b, 8, Col32Red, true, true, 0), ERangeError);
  }
}

TEST(DisplayAreas, LevelBarFillsFromTheBottom) {
  SchemeGuard g;
  for (double radius : {6.0, 0.0}) {
    DisplayAreas[2] = Bounds(0, 0, 200, 100);  // bar from x = 190 to 200
    for (double fraction : {0.0, 0.5, 1.0}) {
      TBitmap32 b(200, 100);
      b.Clear(Col32Background);
      DrawAreaLevelBar(2, fraction, b, radius);
      const TColor32 fill = radius > 0 ? Col32LevelBar : Col32Frame;
      const bool lowFilled = b.PixelS(195, 80) == fill;
      const bool highFilled = b.PixelS(195, 20) == fill;
      EXPECT_EQ(lowFilled, fraction >= 0.5) << radius << " " << fraction;
      EXPECT_EQ(highFilled, fraction >= 1.0) << radius << " " << fraction;
      EXPECT_NE(b.PixelS(192, 25), Col32Background) << "tick at a quarter, " << radius;
      EXPECT_FALSE(HasInk(b, {0, 0, 189, 100}, Col32Background));
    }
  }
}

TEST(DisplayAreas, ValueFontHeightShrinksToTheArea) {
  struct {
    int height, textWidth, areaWidth, want;
  } cases[] = {
      {-40, 196, 100, -20},  // twice as wide as 98 %: half the height
      {-41, 196, 100, -20},  // -20.5 ties to even
      {-40, 98, 100, -40},   // exactly 98 %: unchanged
      {-40, 99, 100, -40},   // 99/98: -39.6
      {-40, 50, 100, -40},
  };
  for (auto c : cases) EXPECT_EQ(AreaValueFontHeight(c.height, c.textWidth, c.areaWidth), c.want) << c.textWidth;
}

TEST(DisplayAreas, ValueTextSitsOnTheBaselineAndShrinksToFit) {
  SchemeGuard g;
  for (int layout : {0, 1}) {
    SetColorScheme(layout);
    DisplayLayout = layout;
    TBitmap32 b(300, 100);
    b.Clear(Col32Background);
    DisplayAreas[0] = Bounds(100, 0, 100, 100);
    AreaBaselines[0] = 80;
    // About one and a half times too wide at the asked height: drawn smaller, inside the area.
    DrawAreaValue(b, 0, QStringLiteral("123.4 dB(A)"), 0x0000FF, -24);
    EXPECT_TRUE(HasInk(b, DisplayAreas[0], Col32Background));
    EXPECT_FALSE(HasInk(b, {0, 0, 100, 100}, Col32Background));
    EXPECT_FALSE(HasInk(b, {200, 0, 300, 100}, Col32Background));
    EXPECT_FALSE(HasInk(b, {100, 80, 200, 100}, Col32Background)) << "below the baseline";
    EXPECT_FALSE(HasInk(b, {100, 0, 200, 50}, Col32Background)) << "a smaller font than asked";
    // The given colour shows in the dark layout only.
    int red = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 100; x < 200; ++x) red += RedComponent(b.PixelS(x, y)) > 200 && GreenComponent(b.PixelS(x, y)) < 60;
    EXPECT_EQ(red > 0, layout == 1) << red;
    // Beside the level bar at the right edge, a long value stays clear of the bar's columns.
    b.Clear(Col32Background);
    DrawAreaValue(b, 0, QStringLiteral("> 1000 %"), 0x0000FF, -40, true);
    EXPECT_TRUE(HasInk(b, DisplayAreas[0], Col32Background));
    EXPECT_FALSE(HasInk(b, {AreaLevelBarLeft(0) - 2, 0, 200, 100}, Col32Background));
    EXPECT_EQ(AreaLevelBarLeft(0), 195);
    DisplayAreas[1] = Bounds(200, 0, 19, 100);
    AreaBaselines[1] = 80;
    DrawAreaValue(b, 1, QStringLiteral("88"), 0x0000FF, -20);
    EXPECT_FALSE(HasInk(b, DisplayAreas[1], Col32Background)) << "19 pixels wide";
    EXPECT_THROW(DrawAreaValue(b, 7, QStringLiteral("1"), 0, -20), ERangeError);
    DrawAreaLabel(b, 1, QStringLiteral("LAeq"), 0x0000FF, -12);  // right edge at 47 %: x < 209
    EXPECT_FALSE(HasInk(b, {210, 0, 219, 100}, Col32Background));
  }
}

// The large numerals are copied from character pictures: the first value draws each character
// once, the same value again draws none, and what lands on the bitmap is what the text drawing
// gives (edges within antialiasing), in both schemes, at the sizes of 96 and 144 DPI and at a size
// the painting library fills as outlines.
TEST(DisplayAreas, ValueNumeralsComeFromCharacterPicturesAndMatchTheText) {
  SchemeGuard g;
  const QString values[] = {QStringLiteral("98.4"), QStringLiteral("-12,7"), QStringLiteral("101.0 dB")};
  for (int layout : {0, 1})
    for (int height : {-40, -60, -120}) {
      SCOPED_TRACE(testing::Message() << "scheme " << layout << " height " << height);
      SetColorScheme(layout);
      DisplayLayout = layout;
      for (const QString& text : values) {
        TBitmap32 cached(500, 160), direct(500, 160);
        cached.Clear(Col32Panel);
        direct.Clear(Col32Panel);
        for (TBitmap32* b : {&cached, &direct}) {
          b->Font.Name = UiFontName;
          b->Font.Height = height;
          b->Font.Color = layout == 1 ? ColGreen : ColValueText;
        }
        // The pictures are kept per thread: an earlier case may have drawn some of these.
        const TGlyphCounts before = GlyphCounts();
        TextoutGlyphs(cached, 13, 9, text);
        direct.Textout(13, 9, text);
        const long long drawn = GlyphCounts().drawn - before.drawn;
        EXPECT_EQ(GlyphCounts().copied - before.copied, text.size());
        EXPECT_LE(drawn, text.size());
        // Ink (distance from the panel colour) and the difference, summed over all channels.
        long long ink = 0, diff = 0;
        int worst = 0;
        for (int y = 0; y < 160; ++y)
          for (int x = 0; x < 500; ++x) {
            const TColor32 c = cached.PixelS(x, y), d = direct.PixelS(x, y);
            for (int shift : {0, 8, 16}) {
              const int cv = int(c >> shift & 0xFF), dv = int(d >> shift & 0xFF), bg = int(Col32Panel >> shift & 0xFF);
              ink += std::abs(dv - bg);
              diff += std::abs(cv - dv);
              worst = std::max(worst, std::abs(cv - dv));
            }
          }
        ASSERT_GT(ink, 0) << text.toStdString();
        EXPECT_LT(double(diff) / double(ink), 0.08) << text.toStdString();
        EXPECT_LT(worst, 160) << text.toStdString();
        // The same text again: copies only.
        TextoutGlyphs(cached, 13, 9, text);
        EXPECT_EQ(GlyphCounts().drawn - before.drawn, drawn) << text.toStdString();
        EXPECT_EQ(GlyphCounts().copied - before.copied, 2 * text.size());
      }
    }
  // The value fields draw their numbers through the pictures.
  TBitmap32 b(300, 100);
  b.Clear(Col32Background);
  DisplayAreas[0] = Bounds(0, 0, 300, 100);
  AreaBaselines[0] = 80;
  SetColorScheme(1);
  DisplayLayout = 1;
  const TGlyphCounts before = GlyphCounts();
  DrawAreaValue(b, 0, QStringLiteral("77.7"), 0x123456, -44);  // a colour and size no case above used
  const long long drawn = GlyphCounts().drawn - before.drawn;
  EXPECT_GE(drawn, 2);  // "7" (at up to three pen phases) and "."
  EXPECT_LE(drawn, 4);
  DrawAreaValue(b, 0, QStringLiteral("77.7"), 0x123456, -44);
  EXPECT_EQ(GlyphCounts().copied - before.copied, 8);
  EXPECT_EQ(GlyphCounts().drawn - before.drawn, drawn);
}

TEST(Buttons, StateMachinesOfBothFamilies) {
  int tag = 0;
  tag = ButtonDownTag(tag);
  EXPECT_EQ(tag, 256);
  tag = ButtonUpTag(ButtonEnterTag(tag));
  EXPECT_EQ(tag, 1);
  tag = ButtonDownTag(ButtonDownTag(tag));
  EXPECT_EQ(tag, 257);
  EXPECT_EQ(ButtonUpTag(257), 1);
  EXPECT_EQ(ButtonLeaveTag(257), 0);
  EXPECT_EQ(ButtonHoverTag(0), 2);
  EXPECT_EQ(ButtonPressTag(2), 1);
  EXPECT_EQ(ButtonNormalTag(1), 0);
  const TRect client{0, 0, 110, 33};
  struct {
    int x, y, tag;
  } releases[] = {{0, 0, 2}, {109, 32, 2}, {110, 10, 0}, {10, 33, 0}, {-1, 5, 0}};
  for (auto r : releases) EXPECT_EQ(ButtonReleaseTag(client, r.x, r.y), r.tag) << r.x << "," << r.y;
  struct {
    int tag;
    int alpha;
    double width;
  } looks[] = {{0, 0x28, 1.5}, {1, 0xC8, 1.0}, {2, 255, 1.5}, {257, 255, 3.0}, {256, 255, 1.5}, {258, 255, 1.5}};
  for (auto l : looks) {
    EXPECT_EQ(AlphaComponent(ButtonFillColor(l.tag)), l.alpha) << l.tag;
    EXPECT_EQ(ButtonStrokeWidth(l.tag), l.width) << l.tag;
  }
}

TEST(Buttons, WidthsForCaptions) {
  SchemeGuard g;
  TBitmap32 b(10, 10);
  EXPECT_EQ(ButtonWidthForText(b, QString(), 1), 110);
  EXPECT_EQ(ButtonWidthForText(b, QString(), 4), 128);
  EXPECT_EQ(ButtonWidthForTextWidth(100, 2), 164);
  ApplyDpiScaleValues(144);
  EXPECT_EQ(ButtonWidthForTextWidth(100, -1), 148);  // the DPI scale 1.5
  // The margins of a button rectangle follow its own scale once.
  struct {
    double scale;
    int maxWidth, text, width, height;
  } rects[] = {
      {1, 200, 300, 168, 33}, {1, 0, 300, 332, 33},
      {1, 200, 20, 110, 33},  {1.5, 400, 500, 352, 50},  // 400 - 4 x 24 = 304, + 48
      {1.5, 0, 10, 165, 50},
  };
  for (auto r : rects) {
    const TRect got = ButtonRectForTextWidth(r.scale, r.maxWidth, r.text);
    EXPECT_EQ(got, (TRect{0, 0, r.width, r.height})) << r.scale << " " << r.maxWidth << " " << r.text;
  }
}

TEST(Buttons, CentrePixelPerStateAndEllipsis) {
  SchemeGuard g;
  for (double ppi : {96.0, 144.0}) {
    ApplyDpiScaleValues(ppi);
    for (int scheme : {0, 1}) {
      SetColorScheme(scheme);
      const TSize size = DefaultButtonSize(DpiScale);
      TBitmap32 b(size.cx, size.cy);
      for (int tag : {0, 1, 2, 257}) {
        PaintButtonInRect(b, tag, b.BoundsRect(), QString(), true, true, true, false);
        const int a = AlphaComponent(ButtonFillColor(tag));
        const TColor32 bg = Col32Background, hi = Col32Highlight;
        const TColor32 want =
            Color32(Blend(RedComponent(hi), RedComponent(bg), a), Blend(GreenComponent(hi), GreenComponent(bg), a),
                    Blend(BlueComponent(hi), BlueComponent(bg), a));
        ExpectNearColor(b.PixelS(size.cx / 2, size.cy / 2), want, 2, "centre");
        EXPECT_EQ(b.PixelS(0, 0), bg) << "corner outside the rounded shape";
      }
    }
  }
  SetColorScheme(0);
  ApplyDpiScaleValues(96);
  // Light scheme at 96 DPI: the three states of the probe.
  TBitmap32 b(110, 33);
  const TColor32 light[3] = {0xFFC2DEE7u, 0xFF32BCEAu, 0xFF00B1EBu};
  for (int tag : {0, 1, 2}) {
    PaintButtonInRect(b, tag, b.BoundsRect(), QString(), true, true, true, false);
    ExpectNearColor(b.PixelS(55, 16), light[tag], 2, "light centre");
  }
  // A caption wider than the button stays on one line inside it.
  TBitmap32 wide(300, 33);
  wide.Font.Height = -12;
  PaintButtonInRect(wide, 0, {0, 0, 110, 33}, QStringLiteral("A caption far wider than any button could be"), true,
                    true, true, false);
  EXPECT_FALSE(HasInk(wide, {110, 0, 300, 33}, Col32Background));
}

TEST(Helpers, CentredSquareAndBadges) {
  SchemeGuard g;
  EXPECT_EQ(CenterSquareRect({10, 10, 110, 60}, 2), (TRect{38, 13, 82, 57}));
  EXPECT_EQ(CenterSquareRect({0, 0, 22, 22}, 1), (TRect{0, 0, 22, 22}));
  TBitmap32 b(200, 100);
  b.Clear(Col32Background);
  const TRect sq = DrawHintBadge(b, 3, 1);
  EXPECT_EQ(sq, (TRect{178, 2, 198, 22}));  // g = 20, f = 2
  EXPECT_FALSE(HasInk(b, b.BoundsRect(), Col32Background));
  DrawHintBadge(b, 1, 1);
  EXPECT_EQ(b.PixelS(183, 8), Col32Yellow) << "inside the filled circle, beside the i";
  EXPECT_FALSE(HasInk(b, {0, 0, 176, 100}, Col32Background));
  DrawHintBadge(b, 2, 1);
  const QString s = QStringLiteral("abcde"), t = QStringLiteral("abcdef");
  EXPECT_FALSE(IsTextLongerThanFive(static_cast<const QString*>(nullptr)));
  EXPECT_FALSE(IsTextLongerThanFive(&s));
  EXPECT_TRUE(IsTextLongerThanFive(&t));
  TBitmap32 menu(100, 60);
  menu.Clear(0xFFFFFFFFu);
  {
    TCanvas32 c(menu);
    c.Font.Height = -12;
    DrawCenteredBoldText(QStringLiteral("Header"), c, {0, 20, 100, 40});
    EXPECT_FALSE(c.Font.Bold);
  }
  EXPECT_FALSE(HasInk(menu, {0, 0, 100, 20}, 0xFFFFFFFFu));
  EXPECT_FALSE(HasInk(menu, {0, 40, 100, 60}, 0xFFFFFFFFu));
  EXPECT_EQ(menu.PixelS(2, 30), Color32(clHighlight));
}

TEST(Switch, GeometryHitTestsAndLazyRecompute) {
  SchemeGuard g;
  TSchalterH s;
  s.SetWidth(66);
  EXPECT_EQ(s.GetHeight(), 34);
  s.SetPos({100, 50});
  EXPECT_EQ(s.OffRect(), (TRect{67, 33, 100, 67}));
  EXPECT_EQ(s.OnRect(), (TRect{100, 33, 133, 67}));
  EXPECT_EQ(s.BoundsRect(), (TRect{67, 33, 133, 67}));
  EXPECT_TRUE(s.IsOn(100, 50));
  EXPECT_TRUE(s.IsOff(100, 50));
  EXPECT_TRUE(s.IsOff(67, 67));
  EXPECT_FALSE(s.IsOn(99, 50));
  EXPECT_FALSE(s.IsOn(134, 50));
  EXPECT_FALSE(s.SetEnabled(true));
  EXPECT_TRUE(s.SetEnabled(false));
  EXPECT_FALSE(s.IsOn(110, 50));
  EXPECT_FALSE(s.IsOff(80, 50));
  s.SetEnabled(true);
  TSchalterH t;
  t.SetSizeAndPos(66, 34, {100, 50});
  t.SetSize(40, 20);
  t.SetPos({100, 50});  // unchanged centre: the pending recompute stays
  EXPECT_EQ(t.OnRect(), (TRect{100, 40, 120, 60}));
}

TEST(Switch, DrawsTrackAndKnobByState) {
  SchemeGuard g;
  for (double ppi : {96.0, 144.0}) {
    ApplyDpiScaleValues(ppi);
    for (int scheme : {0, 1}) {
      SetColorScheme(scheme);
      TSchalterH s;
      s.SetWidth(Round32(66 * DpiScale));
      s.SetPos({100, 50});
      const int dx = Round32(s.GetWidth() * 0.5 - s.GetHeight() * 0.5);
      for (bool isLeft : {true, false}) {
        TBitmap32 b(200, 100);
        b.Clear(Col32Background);
        s.DrawSwitch(b, isLeft);
        const int knobX = isLeft ? 100 - dx : 100 + dx, freeX = isLeft ? 100 + dx : 100 - dx;
        EXPECT_EQ(b.PixelS(knobX, 50), Col32ControlFrame) << "knob " << isLeft;
        EXPECT_EQ(b.PixelS(freeX, 50), isLeft ? 0xFFFF0000u : 0xFF007F00u) << "track " << isLeft;
        EXPECT_EQ(b.PixelS(10, 10), Col32Background);
      }
      s.SetEnabled(false);
      TBitmap32 b(200, 100);
      b.Clear(Col32Background);
      s.DrawSwitch(b, true);
      EXPECT_EQ(b.PixelS(100 - dx, 50), Col32SwitchBack) << "a disabled knob is an outline";
    }
  }
}

TEST(SelBox, StatesAndTheirChanges) {
  TSelBox box;
  EXPECT_EQ(box.GetState(), 2);
  EXPECT_TRUE(box.DoClick());
  EXPECT_EQ(box.GetState(), 1);
  EXPECT_TRUE(box.DoClick());
  EXPECT_TRUE(box.SetStatus(true, false));
  EXPECT_EQ(box.GetState(), 3);
  EXPECT_FALSE(box.DoClick());
  EXPECT_FALSE(box.SetSelected(true));
  EXPECT_TRUE(box.SetStatus(true, true));
  EXPECT_EQ(box.GetState(), 1);
  EXPECT_TRUE(box.SetEnable(false));
  EXPECT_EQ(box.GetState(), 3);
  EXPECT_TRUE(box.SetEnable(true));
  box.SetVisible(false);
  EXPECT_FALSE(box.SetEnable(false));
  box.SetVisible(true);
  EXPECT_TRUE(box.GetIsEnabled());
  EXPECT_TRUE(box.SetLabel(QStringLiteral("Show")));
  EXPECT_FALSE(box.SetLabel(QStringLiteral("SHOW")));
  EXPECT_EQ(box.GetLabel(), QStringLiteral("SHOW"));
}

TEST(SelBox, PaintsCircleAndLabelAtScale) {
  SchemeGuard g;
  struct {
    double scale;
    int labelLeft;
    double diameter;
  } cases[] = {{1.0, 23, 14}, {1.5, 34, 21}};
  for (int scheme : {0, 1}) {
    SetColorScheme(scheme);
    for (auto c : cases) {
      for (int state : {1, 2}) {
        TSelBox box;
        box.SetStatus(state == 1, true);
        TBitmap32 b(200, Round32(30 * c.scale));
        box.Paint(b, QStringLiteral("Show password"), c.scale);
        EXPECT_EQ(box.LabelLeft(b.BoundsRect()), c.labelLeft);
        EXPECT_DOUBLE_EQ(box.CircleDiameter(), c.diameter);
        const TFloatPoint m = box.CircleCenter(b.BoundsRect());
        EXPECT_EQ(b.PixelS(int(m.X), int(m.Y)), state == 1 ? Col32CheckOn : Col32CheckBack) << c.scale;
        EXPECT_FALSE(HasInk(b, {Round32(c.scale + c.diameter + 1), 0, c.labelLeft, b.Height()}, Col32Background))
            << "gap before the label";
        EXPECT_TRUE(HasInk(b, {c.labelLeft, 0, c.labelLeft + 30, b.Height()}, Col32Background)) << "label";
      }
    }
  }
  TSelBox hidden;
  hidden.SetVisible(false);
  TBitmap32 b(100, 20);
  b.Clear(0xFF123456u);
  hidden.Paint(b, 1.0);
  EXPECT_FALSE(HasInk(b, b.BoundsRect(), Col32Background));
}
