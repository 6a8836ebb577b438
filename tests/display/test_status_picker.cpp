// Event list scrolling, block table offset, status texts, the display-value picker, the published
// display texts, the peak display's colours and the graph bitmap's failure report.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <thread>
#include <vector>

#include "common/uMainStrings.h"
#include "display/uDisplayTexts.h"
#include "display/uGraphView.h"
#include "display/uMainWindowTexts.h"
#include "display/uPeakDisplay.h"
#include "display/uSelectDisplay.h"
#include "display/uStatusAreas.h"
#include "platform/uDateTime.h"

using namespace vx;

// Layout takes the number of events, the height and the line height, and returns event indices
// with the newest first. The list object keeps the scroll position between calls, so the steps
// below build on each other.
TEST(EventList, TwentyFiveEventsInTenLines) {
  TEventListLogic list;
  TEventListView v = list.Layout(25, 100, 10);
  ASSERT_EQ(v.shown.size(), 10u);
  EXPECT_EQ(v.shown.front(), 24);  // event 25 (newest) on top
  EXPECT_EQ(v.shown.back(), 15);   // event 16
  EXPECT_EQ(v.more, 2);            // only the bottom arrow
  // Arrow 1 scrolls towards newer events and is refused while the newest is on top; arrow 2
  // scrolls one event towards older ones.
  EXPECT_FALSE(list.ClickArrow(1));
  EXPECT_TRUE(list.ClickArrow(2));
  v = list.Layout(25, 100, 10);
  EXPECT_EQ(v.shown.front(), 23);  // 24 .. 15
  EXPECT_EQ(v.shown.back(), 14);
  // more is a bit set: 1 for the top arrow, 2 for the bottom one.
  EXPECT_EQ(v.more, 3);  // both arrows
  EXPECT_TRUE(list.ClickArrow(1));
  EXPECT_EQ(list.Layout(25, 100, 10).shown.front(), 24);
  // Few events: no arrows, a line that would stick out is not written.
  TEventListLogic few;
  v = few.Layout(3, 95, 10);
  EXPECT_EQ(v.more, 0);
  EXPECT_EQ(v.shown, (std::vector<int>{2, 1, 0}));
  // A height of 95 holds nine whole lines of 10, so nine of the twelve events are shown.
  EXPECT_EQ(few.Layout(12, 95, 10).shown.size(), 9u);
}

// The offset is changed in place and the result tells whether it moved. With five blocks it may
// run from 0 to 4, and a refused move leaves it alone.
TEST(BlockTable, OffsetStaysWithinTheBlocks) {
  int offset = 0;
  EXPECT_FALSE(MoveBlockOffset(offset, -1, 5));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(MoveBlockOffset(offset, 1, 5));
  EXPECT_EQ(offset, 4);  // the oldest block only
  EXPECT_FALSE(MoveBlockOffset(offset, 1, 5));
  // A height of 50 with lines of 20 cannot hold five blocks; at offset 4 just one is left, so
  // nothing remains below.
  EXPECT_TRUE(BlockTableHasMoreBelow(50, 20, 5, 0));
  EXPECT_FALSE(BlockTableHasMoreBelow(50, 20, 5, 4));
}

TEST(StatusInfo, PostsOnlyChanges) {
  int posts = 0;
  // The callback counts the posts: of the four calls below only the first changes a text. The
  // repeat and the indices 3 and -1 return false without posting.
  TStatusInfo info([&] { ++posts; });
  EXPECT_TRUE(info.Set(QStringLiteral("Measuring"), 0));
  EXPECT_FALSE(info.Set(QStringLiteral("Measuring"), 0));
  EXPECT_FALSE(info.Set(QStringLiteral("x"), 3));
  EXPECT_FALSE(info.Set(QStringLiteral("x"), -1));
  EXPECT_EQ(posts, 1);
  // Buttons are numbered from left to right, 3 being the rightmost, and 0 means that no button was
  // hit.
  EXPECT_EQ(TopBarButtonAt(1260, 1280, 30, 16), 3);
  EXPECT_EQ(TopBarButtonAt(1220, 1280, 30, 16), 2);
  EXPECT_EQ(TopBarButtonAt(1190, 1280, 30, 16), 1);
  EXPECT_EQ(TopBarButtonAt(1100, 1280, 30, 16), 0);
  // At 144 DPI (bar 45, margin 24): squares of 45 - 2 x 3 = 39, 2 pixels apart, from x 1256.
  EXPECT_EQ(TopBarButtonRect(3, 1280, 45, 24, 1.5), (TRect{1217, 3, 1256, 42}));
  // Three squares and two gaps to the left of the margin: 1256 - 3 x 39 - 2 x 2 = 1135.
  EXPECT_EQ(TopBarButtonRect(1, 1280, 45, 24, 1.5), (TRect{1135, 3, 1174, 42}));
  EXPECT_EQ(TopBarButtonAt(1175, 1280, 45, 24, 1.5), 0);  // between two squares
  EXPECT_EQ(TopBarButtonAt(1260, 1280, 45, 24, 1.5), 0);  // in the right margin
  // Close only while idle, menu always, start/stop while running or startable.
  struct Case {
    // shown is indexed by button number minus one: button 1 is start/stop, 2 the menu and 3 close.
    bool running, canStart;
    bool shown[3];
  } cases[] = {
      {false, false, {false, true, true}}, {false, true, {true, true, true}}, {true, false, {true, true, false}}};
  for (const Case& c : cases)
    for (int b = 1; b <= 3; ++b) EXPECT_EQ(TopBarButtonShown(b, c.running, c.canStart), c.shown[b - 1]) << b;
}

// The steps run on one picker, so each expectation depends on the selection left by the step
// before it.
TEST(Picker, KeysAndClicks) {
  TSelectDisplayLogic p;
  // A stored id that is not in the list: nothing highlighted.
  EXPECT_EQ(p.SetCurrentId(101, 4), 91);
  // The unknown id is kept although no row matches it. Up then changes nothing, while Down enters
  // the list at row 1.
  EXPECT_EQ(p.CurrentRow(), -1);
  p.Key(TPickerKey::Up);
  EXPECT_EQ(p.GetCurrentId(), 101);
  p.Key(TPickerKey::Down);
  EXPECT_EQ(p.GetCurrentId(), 2);  // row 1, "Leq dB"
  p.Key(TPickerKey::Up);
  EXPECT_EQ(p.GetCurrentId(), 2);  // never above row 1
  // Each case sets a start id, presses one key and names the id expected after it. Headings are
  // skipped, the ends of the list hold, and Home and End work even from an id that is not listed.
  struct Case {
    int startId;
    TPickerKey key;
    int id;
  } cases[] = {
      {15, TPickerKey::Down, 1},  // past the heading "LEQ SHORT TERM"
      {1, TPickerKey::Up, 15},   {11, TPickerKey::Down, 13}, {0, TPickerKey::Down, 0},  // row 30 stays
      {0, TPickerKey::Up, 202},  {7, TPickerKey::Home, 2},   {7, TPickerKey::End, 0},
      {101, TPickerKey::End, 0}, {101, TPickerKey::Home, 2},
  };
  for (const Case& c : cases) {
    p.SetCurrentId(c.startId, 1);
    // A handled key returns true even when the selection cannot move, as for Down on the last row.
    EXPECT_TRUE(p.Key(c.key));
    EXPECT_EQ(p.GetCurrentId(), c.id) << c.startId;
  }
  EXPECT_FALSE(p.Key(TPickerKey::Other));
  // Slot 7 is refused with 92, and the id becomes 0: neither the 5 passed in nor the 2 selected
  // before.
  EXPECT_EQ(p.SetCurrentId(5, 7), 92);
  EXPECT_EQ(p.GetCurrentId(), 0);
  // Clicks: rows yStep apart from y = 10; a heading keeps the selection.
  p.SetTextHeight(20);
  // The row step is the text height plus 2.
  EXPECT_EQ(p.YStep(), 22);
  p.SetCurrentId(2, 1);
  // y = 123 is 113 below the list's start at 10, and 113 / 22 gives row 5.
  EXPECT_FALSE(p.ClickList(10 + 5 * 22 + 3, 1000));  // heading row 5
  EXPECT_EQ(p.GetCurrentId(), 2);
  EXPECT_TRUE(p.ClickList(10 + 6 * 22 + 3, 1000));
  EXPECT_EQ(p.GetCurrentId(), 1);
  // Clicks above the first row or below the last are refused: y = 5 lies before 10, and 10 + 31 x
  // 22 would be row 31 while the last is 30.
  EXPECT_FALSE(p.ClickList(5, 1000));
  EXPECT_FALSE(p.ClickList(10 + 31 * 22, 2000));
}

TEST(Picker, FontScaleIsKnownAtCreation) {
  EXPECT_EQ(TSelectDisplayLogic(96).FontHeight(), -12);
  EXPECT_EQ(TSelectDisplayLogic(144).FontHeight(), -19);  // Round(-18.5625)
  EXPECT_EQ(TSelectDisplayLogic().FontHeight(), -12);
}

// Follows a choice from the picker through the window message to the display slots, for OK and for
// Escape.
TEST(Picker, PostsTheChoiceToTheMainWindow) {
  QObject window;
  std::vector<std::intptr_t> got;
  const WindowHandle h = RegisterWindow(&window, [&](unsigned msg, std::intptr_t w, std::intptr_t l) {
    if (msg == WM_VX_COMMAND && w == kCmdDisplayChosen) got.push_back(l);
  });
  TSelectDisplayLogic p(96);
  p.SetMeHa(h);
  p.SetCurrentId(202, 4);
  EXPECT_TRUE(p.SendOk());
  p.SetCurrentId(3, 2);
  // Escape sends -1 and not the id 3 just selected, so the receiver can tell a cancel from a
  // choice.
  EXPECT_TRUE(p.Key(TPickerKey::Escape));
  // Lets the queued messages reach the handler before they are counted.
  QCoreApplication::processEvents();
  ASSERT_EQ(got.size(), 2u);
  // The slot sits above the low 16 bits and the id within them: slot 4 with id 202 is 262346.
  EXPECT_EQ(got[0], (4 << 16) + 202);
  EXPECT_EQ(got[1], -1);
  TDisplaySlots chosen;
  EXPECT_TRUE(DisplayChosen(got[0], chosen));
  // Slots count from 1, so slot 4 is the last array element.
  EXPECT_EQ(chosen.ids, (std::array<int, 4>{2, 1, 3, 202}));
  EXPECT_FALSE(DisplayChosen(got[1], chosen));
  // Slot 7 does not exist, so this choice is refused just like the -1 of a cancel.
  EXPECT_FALSE(DisplayChosen(EncodeDisplayChoice(5, 7), chosen));
  UnregisterWindow(h);
  EXPECT_FALSE(p.SendOk());  // no receiver any more
}

TEST(Picker, NamesAndDescriptions) {
  const TVXPreset din = DinPreset();
  EXPECT_EQ(GetDisplayValueName(3, din, 2), QStringLiteral("Leq percentage"));
  EXPECT_EQ(GetDisplayValueName(13, din, 2), QStringLiteral("RMS A Fast (Average 125 ms)"));
  EXPECT_EQ(GetDisplayValueName(20, din, 2), QStringLiteral("RMS C Slow (Average 1 Second)"));
  // An id outside the list has an empty name instead of an error.
  EXPECT_TRUE(GetDisplayValueName(101, din, 2).isEmpty());
  EXPECT_TRUE(GetDisplayValueInfo(16, din, 2, 1800, 10, QString())
                  .endsWith(QStringLiteral(
                      "(currently dB). Weighting and time setting is defined by the measurement selected")));
  // The 10 passed in is the short-term Leq's duration in seconds and appears in the text.
  EXPECT_TRUE(GetDisplayValueInfo(1, din, 2, 1800, 10, QString()).contains(QStringLiteral("over the last 10 seconds")));
}

TEST(PeakDisplay, UncalibratedPeaksLookNeutralInBothLayouts) {
  // Class 0 is neutral and covers values below 1.0; above 130.05 the class is 2 and above 135.05
  // it is 3.
  struct Case {
    double v;
    int cls;
  } cases[] = {{0, 0}, {0.5, 0}, {1.0, 1}, {130, 1}, {130.06, 2}, {135.06, 3}};
  for (const Case& c : cases) EXPECT_EQ(PeakColorClass(c.v, 130.05, 135.05), c.cls) << c.v;
  TPeakDisplayLogic logic;
  // A calibration value of 0 gives the text CAL, and the value returned with it must stay in the
  // neutral class.
  TPeakValue v = logic.CurrentPeak(0.5, 0, 1);
  EXPECT_EQ(v.text, QStringLiteral("CAL"));
  EXPECT_EQ(PeakColorClass(v.value, 130.05, 135.05), 0);
  // 120 + 20 x log10(0.5) is 113.98, shown with one decimal as 114.0.
  v = logic.CurrentPeak(0.5, 120, 1);
  EXPECT_EQ(v.text, QStringLiteral("114.0"));
  v = logic.CurrentPeak(0, 120, 1);  // a peak of 0 keeps the last positive one
  EXPECT_EQ(v.text, QStringLiteral("114.0"));
  // Block peaks are static and remember nothing, so a peak of 0 shows dashes instead of an earlier
  // value.
  EXPECT_EQ(TPeakDisplayLogic::BlockPeak(0, 1).text, QStringLiteral("---"));
}

TEST(DisplayTexts, SnapshotsAreImmutableAndReadableFromOtherThreads) {
  TDisplayTextsBuilder b;
  TMainInfo mi{QStringLiteral("96.3"), QStringLiteral(" dB"), 2, 96.3};
  // The Note calls return true only for a change; labels are compared without regard to case.
  EXPECT_TRUE(b.NoteValue(0, mi));
  EXPECT_FALSE(b.NoteValue(0, mi));
  EXPECT_TRUE(b.NoteLabel(0, QStringLiteral("LAeq")));
  EXPECT_FALSE(b.NoteLabel(0, QStringLiteral("laeq")));
  TDisplayTextsHub hub;
  hub.Publish(b.Working());
  // This snapshot is held across the later publishes, to show at the end that they do not alter
  // it.
  const auto first = hub.Current();
  mi.mainText = QStringLiteral("97.0");
  // Changes the builder's working copy only; readers see 97.0 once the writer publishes it.
  b.NoteValue(0, mi);
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) hub.Publish(b.Working());
  });
  for (int i = 0; i < 2000; ++i) {
    const auto cur = hub.Current();
    ASSERT_TRUE(cur);
    // Either text is correct, depending on how far the writer has got; a mixed or empty one is
    // not.
    EXPECT_TRUE(cur->feldWert[0] == QStringLiteral("96.3; dB") || cur->feldWert[0] == QStringLiteral("97.0; dB"));
  }
  writer.join();
  EXPECT_EQ(first->feldWert[0], QStringLiteral("96.3; dB"));
  EXPECT_EQ(first->statusWert[0], 1u);
  EXPECT_EQ(hub.Current()->feldWert[0], QStringLiteral("97.0; dB"));
  // The counter rises with each changed value: the repeated value and the label did not count.
  EXPECT_EQ(hub.Current()->statusWert[0], 2u);
  EXPECT_EQ(hub.Current()->statusColor[0], 2u);
}

TEST(GraphView, FailureIsReportedOnceOutsideTheLock) {
  std::vector<QString> reports;
  // The callback needs the guard it is handed to, so it goes through this pointer, which is set
  // before the first Render.
  TGraphRenderGuard* self = nullptr;
  bool lockFreeDuringReport = false;
  TGraphRenderGuard guard([&](const QString& text) {
    reports.push_back(text);
    // Whatever the report does may repaint, which takes the bitmap lock.
    lockFreeDuringReport = self->Lock().try_lock();
    if (lockFreeDuringReport) self->Lock().unlock();
  });
  self = &guard;
  // A non-empty text returned by the drawing means failure. Three equal failures in a row give one
  // report.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(guard.Render([] { return QStringLiteral("bitmap has no size"); }));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(lockFreeDuringReport);
  EXPECT_EQ(reports[0], QStringLiteral("The level graph could not be drawn: bitmap has no size"));
  EXPECT_TRUE(guard.Render([] { return QString(); }));
  // An exception counts as a failure too, with its what() text in the report. The lambda needs its
  // return type spelled out, as its body only throws.
  EXPECT_FALSE(guard.Render([]() -> QString { throw std::runtime_error("out of memory"); }));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[1].endsWith(QStringLiteral("out of memory")));
  // The cursor is the second argument plus the offset 16, so 10 gives 26. The result is -1 for a
  // first argument of 0, or when the position passes the width, as 916 does here.
  EXPECT_EQ(GraphCursorX(0, 10, 16, 900), -1);
  EXPECT_EQ(GraphCursorX(45000, 10, 16, 900), 26);
  EXPECT_EQ(GraphCursorX(45000, 900, 16, 900), -1);
}

TEST(GraphView, SliderAndScaleItems) {
  // A plot of 800 px starting 60 px into the bitmap, 4000 records, the view ending at record 2000.
  TGraphStatus nav;
  nav.bmLeft = 60;
  nav.bmSize = 860;
  nav.total = 4000;
  nav.showStart = 1200;
  nav.showEnd = 2000;
  const TSliderGeometry g = ComputeSlider(nav, 0, 0, 900, 36, 16);
  // 800 px for 4000 records. With the track starting at 16 + 60 = 76, record 2000 lies at 76 + 400
  // and record 1200 at 76 + 240.
  EXPECT_DOUBLE_EQ(g.scale, 0.2);
  EXPECT_EQ(g.trackStart, 76);
  EXPECT_EQ(g.knobX, 476);
  EXPECT_EQ(g.viewStartX, 316);
  EXPECT_TRUE(g.hasBefore);
  EXPECT_TRUE(g.hasAfter);
  EXPECT_EQ(g.knobY, 18);
  // Fewer records than pixels: one pixel per record, the knob never beyond the plot.
  TGraphStatus fewNav = nav;
  fewNav.total = 300;
  fewNav.showStart = 0;
  fewNav.showEnd = 900;
  const TSliderGeometry few = ComputeSlider(fewNav, 0, 0, 900, 36, 16);
  EXPECT_DOUBLE_EQ(few.scale, 1.0);
  // The view's end, 900, would put the knob at 976; it is held at the plot's right edge, 76 + 800.
  EXPECT_EQ(few.knobX, 876);
  EXPECT_FALSE(few.hasAfter);
  // The position is the record under the mouse less the 800 records of the view, never below 0; -1
  // means no change.
  struct Case {
    int mouseX, position;
  } cases[] = {
      {16 + 60, -1},     // at the plot's left edge: no change
      {10, -1},          // left of it
      {16 + 100, 0},     // the view would end before record 800: position 0
      {16 + 460, 1200},  // 4000 x 400 / 800 - 800
      {5000, 3200},      // clamped to the plot's right edge
  };
  for (const Case& c : cases) EXPECT_EQ(SliderDragPosition(nav, c.mouseX, 16), c.position) << c.mouseX;

  // Top and range are checked against each other so that the top is never below the range and the
  // scale never goes under 0 dB. Equal values are allowed.
  int top = 120, range = 100;
  EXPECT_FALSE(SetGraphTop(top, range, 80));  // below the range: refused
  EXPECT_EQ(top, 120);
  EXPECT_TRUE(SetGraphTop(top, 60, 80));
  EXPECT_FALSE(SetGraphRange(range, 80, 100));
  EXPECT_TRUE(SetGraphRange(range, 80, 60));
  EXPECT_FALSE(GraphTop80Enabled(100));
  EXPECT_TRUE(GraphTop80Enabled(80));
  EXPECT_FALSE(GraphRange100Enabled(80));
  EXPECT_TRUE(GraphRange100Enabled(100));
}

TEST(MainWindowTexts, InfoWindowPlacementAndHints) {
  const TRect work{0, 0, 1920, 1040};
  // Mode 0 puts the window's top-left corner at the point, mode 1 its centre and mode 2 its
  // bottom-right corner; the result is then kept inside the work area. For 1900 the centred left
  // edge would be 1750, and 1920 - 300 limits it to 1620.
  struct Case {
    int x, y, mode;
    TPoint at;
  } cases[] = {
      {-1, -1, 1, {810, 400}},       // centred in the work area
      {1900, 1030, 1, {1620, 800}},  // near the bottom right: moved up and left inside
      {500, 500, 1, {350, 380}},     // centred on the point
      {500, 500, 2, {200, 260}},     // bottom-right corner at the point
      {500, 500, 0, {500, 500}},    {10, 10, 2, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InfoWindowPosition(c.x, c.y, 300, 240, c.mode, work), c.at) << c.x << "," << c.y;

  const TDateTime t = EncodeDateTime(2026, 12, 12, 21, 3, 10, 0);
  const QString hint = MaxPeakHintText(131.44, t, 1, kLangEnglish);
  EXPECT_TRUE(hint.startsWith(QStringLiteral("131.4 dB\r\n\r\nDate: ")));
  EXPECT_TRUE(hint.contains(QStringLiteral("\r\nTime: ")));
  // A block time as early as this stands for no peak, so dashes replace the 126.3 passed in.
  EXPECT_TRUE(BlockPeakHintText(126.3, EncodeDateTime(2010, 12, 31, 0, 0, 0, 0), 1, QStringLiteral("L"))
                  .startsWith(QStringLiteral("---\r\n\r\nL")));
  EXPECT_TRUE(BlockPeakHintText(126.3, t, 1, QStringLiteral("L")).startsWith(QStringLiteral("126.3 dB")));
  // TDateTime counts in days, so 1 / 24.0 is one hour. Line breaks separate the events and none
  // follows the last.
  const QString popup = EventPopupText({{t, QStringLiteral("first")}, {t + 1 / 24.0, QStringLiteral("second")}});
  EXPECT_TRUE(popup.contains(QStringLiteral(": first\r\n")));
  EXPECT_TRUE(popup.endsWith(QStringLiteral(": second")));
  EXPECT_EQ(MainWindowCaption(QStringLiteral("Beenden1"), kLangGerman), QStringLiteral("Beenden"));
  EXPECT_EQ(MainWindowCaption(QStringLiteral("Beenden1"), kLangEnglish), QStringLiteral("Exit"));
  EXPECT_EQ(MainWindowCaption(QStringLiteral("pmGStart"), kLangEnglish), QStringLiteral("Move to first entries"));
  EXPECT_TRUE(MainWindowCaption(QStringLiteral("nothing"), kLangEnglish).isEmpty());
  EXPECT_EQ(MainWindowCaption(QStringLiteral("mmPAktuellDirekt"), kLangEnglish),
            QStringLiteral("Direct print last protocol"));
  // Adding or removing a caption means changing this count as well.
  EXPECT_EQ(MainWindowCaptions().size(), 60u);
}
