// Where the main window opens for a stored position and the screens that exist now.
#include <gtest/gtest.h>

#include "mainwindow/uWindowPlacement.h"
#include "settings/uMainSettings.h"

using namespace vx;

TEST(WindowPlacement, KeepsToTheScreensThatExist) {
  const QRect primary(0, 0, 1920, 1040);    // work area of the primary screen (task bar below)
  const QRect second(1920, 0, 1280, 1024);  // a screen to its right
  struct Case {
    const char* what;
    QRect stored;
    std::vector<QRect> areas;
    QRect expected;
  };
  const Case cases[] = {
      {"inside the primary: as stored", {100, 80, 990, 720}, {primary, second}, {100, 80, 990, 720}},
      {"on the second screen: as stored", {2000, 100, 800, 600}, {primary, second}, {2000, 100, 800, 600}},
      {"the second screen is gone: onto the primary", {2000, 100, 800, 600}, {primary}, {1120, 100, 800, 600}},
      {"far away: onto the primary", {-9000, -9000, 800, 600}, {primary, second}, {0, 0, 800, 600}},
      {"across both, mostly on the second: inside the second",
       {1800, 50, 800, 600},
       {primary, second},
       {1920, 50, 800, 600}},
      {"hanging below the task bar: lifted", {100, 800, 990, 720}, {primary}, {100, 320, 990, 720}},
      {"larger than the screen: narrowed to it", {-50, -50, 3000, 2000}, {primary}, {0, 0, 1920, 1040}},
      {"nothing stored: default size centred",
       {0, 0, 0, 0},
       {primary, second},
       {(1920 - kDefaultWindowWidth) / 2, (1040 - kDefaultWindowHeight) / 2, kDefaultWindowWidth,
        kDefaultWindowHeight}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitWindowToScreens(c.stored, c.areas), c.expected) << c.what;
}

TEST(WindowPlacement, StoredRectangleRoundTrip) {
  TWindowPlacement p;
  p.left = 10;
  p.top = 20;
  p.right = 1010;
  p.bottom = 720;
  EXPECT_EQ(PlacementRect(p), QRect(10, 20, 1000, 700));
}

// A framed window (its frame 4 pixels wider and 30 higher than its client area) is kept on the
// work area with its frame: moved inside it, narrowed and lowered to it when larger, but never
// below its least client size.
TEST(WindowPlacement, AFramedWindowKeepsItsFrameOnTheWorkArea) {
  const QRect area(0, 0, 1600, 1000);
  const QMargins deco(2, 28, 2, 2);
  struct Case {
    const char* what;
    QRect client;  // the frame is the client area with the decoration
    QSize least;
    QRect expected;  // top left: of the frame; size: of the client area
  };
  const Case cases[] = {
      {"inside: as it is", {100, 100, 979, 690}, {400, 300}, {98, 72, 979, 690}},
      {"the viewer at 144 DPI, centred: lowered to the area", {66, -17, 1468, 1035}, {600, 500}, {64, 0, 1468, 970}},
      {"beyond the right and bottom edge: moved in", {1000, 800, 979, 690}, {400, 300}, {617, 280, 979, 690}},
      {"wider than the area: narrowed", {-100, 50, 1800, 600}, {400, 300}, {0, 22, 1596, 600}},
      {"its least size larger than the area: the least size at the top left",
       {0, 0, 1700, 1100},
       {1650, 990},
       {0, 0, 1650, 990}},
  };
  for (const Case& c : cases) {
    const QRect frame = c.client.marginsAdded(deco);
    const QRect r = KeepFrameInArea(frame, c.client, area, c.least);
    EXPECT_EQ(r, c.expected) << c.what;
    if (c.least.width() + 4 <= area.width() && c.least.height() + 30 <= area.height()) {
      EXPECT_TRUE(area.contains(QRect(r.topLeft(), r.size() + QSize(4, 30)))) << c.what;
    }
  }
}
