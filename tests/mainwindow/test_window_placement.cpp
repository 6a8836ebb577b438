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
