// Placement and layout rules of the dialogs, the key filter rule and the power-status cache,
// computed without a window.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/uSystemHelpers.h"
#include "common/uVerifyPos.h"
#include "platform/uPowerStatus.h"

using namespace vx;

TEST(FitToWorkArea, KeepsTheRectangleInsideWithoutScalingItAgain) {
  const TRect work{0, 0, 1920, 1040};
  struct {
    TRect rect;
    TPoint want;
  } cases[] = {
      {Bounds(100, 100, 400, 300), {100, 100}},
      {Bounds(1700, 900, 400, 300), {1520, 740}},
      {Bounds(-50, -20, 400, 300), {0, 0}},
      // A window laid out at 144 DPI is 600 x 450 already: kept as it is, not taken for 900 x 675.
      {Bounds(1300, 500, 600, 450), {1300, 500}},
      {Bounds(1400, 700, 600, 450), {1320, 590}},
      {Bounds(300, 200, 2500, 1200), {0, 0}},  // larger than the work area: its left and top edge
  };
  for (auto c : cases) EXPECT_EQ(FitToWorkArea(c.rect, work), c.want) << c.rect.Left << "," << c.rect.Top;
  const TRect second{1920, 40, 3840, 1080};  // a second monitor with a panel at its top
  EXPECT_EQ(FitToWorkArea(Bounds(1900, 0, 400, 300), second), (TPoint{1920, 40}));
}

TEST(MessageLayout, SizesAtBothScalesAndResults) {
  struct {
    int modal, result;
  } results[] = {{5, 2}, {4, 8}, {1, 4}, {2, 1}, {0, 1}, {3, 1}, {7, 1}};
  for (auto r : results) EXPECT_EQ(MessageResultFromModal(r.modal), r.result) << r.modal;

  const TMessageLayout l = LayoutMessage(1.0, 200, 32, {40, 0, 30}, {true, false, true});
  EXPECT_EQ(l.clientWidth, 400);
  EXPECT_EQ(l.header, Bounds(1, 1, 398, 22));
  EXPECT_EQ(l.main, Bounds(1, 23, 398, 64));
  EXPECT_EQ(l.panel, Bounds(1, 87, 398, 65));
  EXPECT_EQ(l.clientHeight, 153);
  EXPECT_EQ(l.buttons[0], Bounds(16, 16, 110, 33));
  EXPECT_EQ(l.buttons[2], Bounds(398 - 110 - 16, 16, 110, 33));
  EXPECT_EQ(MessageTextWidth(398, 16), 366);

  const TMessageLayout big = LayoutMessage(1.5, 300, 48, {40, 40, 40}, {true, true, true});
  EXPECT_EQ(big.clientWidth, 600);
  EXPECT_EQ(big.header, Bounds(2, 2, 596, 33));
  EXPECT_EQ(big.buttons[0], Bounds(24, 24, 165, 50));
  EXPECT_EQ(big.buttons[2].Right, 596 - 24);
  EXPECT_EQ(big.buttons[1].Left, 189 + 26);  // centred in the gap: (218 - 165) / 2 = 26.5, ties to even

  // Three long captions widen the window so that all buttons fit; a short text keeps 400.
  const TMessageLayout wide = LayoutMessage(1.0, 100, 16, {200, 180, 220}, {true, true, true});
  EXPECT_EQ(wide.clientWidth, 16 + 232 + 16 + 212 + 16 + 252 + 16 + 2);
  EXPECT_EQ(wide.buttons[2].Right, wide.main.Width() - 16);
  EXPECT_GE(wide.buttons[1].Left, wide.buttons[0].Right);
  EXPECT_LE(wide.buttons[1].Right, wide.buttons[2].Left);
  const TMessageLayout none = LayoutMessage(1.0, 100, 16, {0, 0, 0}, {false, false, false});
  EXPECT_EQ(none.clientWidth, 400);
}

TEST(ZoomLayout, SizeFromTextAndPlacementInTheWorkArea) {
  struct {
    int w, h, cw, ch;
  } sizes[] = {{40, 17, 210, 27}, {199, 34, 210, 44}, {350, 170, 360, 180}};
  for (auto s : sizes) {
    const TZoomLayout z = LayoutZoomWindow(s.w, s.h);
    EXPECT_EQ(z.clientWidth, s.cw);
    EXPECT_EQ(z.clientHeight, s.ch);
    EXPECT_EQ(z.pbHeight, s.h);
  }
  struct {
    int top, height, wantTop, wantHeight;
  } places[] = {
      {100, 300, 100, 300},  // fits
      {900, 300, 740, 300},  // moved up until its bottom meets the work area's bottom
      {-10, 200, 0, 1040},   // above the work area's top: its top and its height
      {100, 2000, 0, 1040},  // taller than the work area: cut to it at its top
  };
  for (auto p : places) {
    const auto got = KeepZoomInWorkArea(p.top, p.height, 0, 1040);
    EXPECT_EQ(got[0], p.wantTop) << p.top << " " << p.height;
    EXPECT_EQ(got[1], p.wantHeight) << p.top << " " << p.height;
  }
}

TEST(KeyFilter, OnlyEnterAndEscapeAreSwallowed) {
  EXPECT_EQ(SuppressEnterEscape(QChar(13)), QChar(0));
  EXPECT_EQ(SuppressEnterEscape(QChar(27)), QChar(0));
  for (QChar c : {QChar(9), QChar(10), QChar('a'), QChar(8), QChar(0x2022)}) EXPECT_EQ(SuppressEnterEscape(c), c);
}

namespace {
struct PowerReaderGuard {
  ~PowerReaderGuard() { SetPowerStatusReader({}); }
};
}  // namespace

TEST(PowerStatus, CacheSentinelRefreshAndBatteryRules) {
  PowerReaderGuard g;
  int reads = 0;
  TSystemPowerStatus next;
  bool ok = true;
  SetPowerStatusReader([&](TSystemPowerStatus& s) {
    ++reads;
    s = next;
    return ok;
  });
  EXPECT_EQ(PowerStatusCache().SystemStatusFlag, kPowerCacheUnread);
  next.ACLineStatus = 0;
  next.BatteryFlag = 2;
  EXPECT_FALSE(IsOnACPower(false));  // reads once: the cache was never read
  EXPECT_EQ(reads, 1);
  next.ACLineStatus = 1;
  EXPECT_FALSE(IsOnACPower(false));  // the cache answers
  EXPECT_TRUE(IsBatteryLow(false));
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(IsOnACPower(true));
  EXPECT_EQ(reads, 2);
  struct {
    std::uint8_t line, flag;
    bool onAc, low;
  } table[] = {
      {255, 2, true, false}, {255, 128, true, false}, {1, 4, true, false},     {0, 128, false, false},
      {0, 2, false, true},   {0, 4, false, true},     {0, 2 | 8, false, true}, {0, 4 | 8, false, true},
      {0, 1, false, false},  {0, 8, false, false},
  };
  for (auto t : table) {
    next.ACLineStatus = t.line;
    next.BatteryFlag = t.flag;
    EXPECT_EQ(IsOnACPower(true), t.onAc) << int(t.line) << " " << int(t.flag);
    EXPECT_EQ(IsBatteryLow(true), t.low) << int(t.line) << " " << int(t.flag);
  }
  ok = false;  // a failed read counts as mains power
  next.ACLineStatus = 0;
  EXPECT_TRUE(IsOnACPower(true));
  EXPECT_FALSE(IsBatteryLow(false));
}

namespace {
void WriteFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text + "\n");
}
void MakeSupply(const QDir& root, const QString& name, const QList<std::pair<QString, QByteArray>>& files) {
  root.mkpath(name);
  for (const auto& [file, text] : files) WriteFile(root.filePath(name + QLatin1Char('/') + file), text);
}
}  // namespace

TEST(PowerStatus, ReadsThePowerSupplyFolder) {
  QTemporaryDir tmp;
  const QDir root(tmp.path());
  TSystemPowerStatus s;
  EXPECT_FALSE(ReadPowerSupplyFolder(tmp.path(), s)) << "no supply at all";
  MakeSupply(root, QStringLiteral("AC"), {{QStringLiteral("type"), "Mains"}, {QStringLiteral("online"), "0"}});
  ASSERT_TRUE(ReadPowerSupplyFolder(tmp.path(), s));
  EXPECT_EQ(s.ACLineStatus, 0);
  EXPECT_EQ(s.BatteryFlag, 128);
  MakeSupply(root, QStringLiteral("BAT0"),
             {{QStringLiteral("type"), "Battery"},
              {QStringLiteral("capacity"), "20"},
              {QStringLiteral("status"), "Discharging"},
              {QStringLiteral("present"), "1"}});
  ASSERT_TRUE(ReadPowerSupplyFolder(tmp.path(), s));
  EXPECT_EQ(s.ACLineStatus, 0);
  EXPECT_EQ(s.BatteryLifePercent, 20);
  EXPECT_EQ(s.BatteryFlag, 2);
  WriteFile(root.filePath(QStringLiteral("AC/online")), "1");
  WriteFile(root.filePath(QStringLiteral("BAT0/status")), "Charging");
  WriteFile(root.filePath(QStringLiteral("BAT0/capacity")), "90");
  ASSERT_TRUE(ReadPowerSupplyFolder(tmp.path(), s));
  EXPECT_EQ(s.ACLineStatus, 1);
  EXPECT_EQ(s.BatteryFlag, 1 | 8);
  EXPECT_EQ(BatteryFlagForPercent(3, false), 4 | 2);
}

TEST(PowerStatus, TheSystemRecordSkipsDeviceBatteriesAndHeedsTheWarningLevel) {
  QTemporaryDir tmp;
  const QDir root(tmp.path());
  TSystemPowerStatus s;
  MakeSupply(root, QStringLiteral("AC"), {{QStringLiteral("type"), "Mains"}, {QStringLiteral("online"), "1"}});
  MakeSupply(root, QStringLiteral("hid-mouse"),
             {{QStringLiteral("type"), "Battery"},
              {QStringLiteral("scope"), "Device"},
              {QStringLiteral("capacity"), "3"},
              {QStringLiteral("status"), "Discharging"}});
  ASSERT_TRUE(ReadPowerSupplyFolder(tmp.path(), s));
  EXPECT_EQ(s.ACLineStatus, 1);
  EXPECT_EQ(s.BatteryFlag, 128) << "a mouse's battery is not the computer's";
  EXPECT_EQ(s.BatteryLifePercent, 255);
  MakeSupply(root, QStringLiteral("BAT0"),
             {{QStringLiteral("type"), "Battery"},
              {QStringLiteral("capacity"), "70"},
              {QStringLiteral("status"), "Discharging"},
              {QStringLiteral("capacity_level"), "Low"}});
  ASSERT_TRUE(ReadPowerSupplyFolder(tmp.path(), s));
  EXPECT_EQ(s.BatteryLifePercent, 70);
  EXPECT_EQ(s.BatteryFlag, 2) << "the level says low although the charge is high";
  WriteFile(root.filePath(QStringLiteral("BAT0/capacity_level")), "Critical");
  ASSERT_TRUE(ReadPowerSupplyFolder(tmp.path(), s));
  EXPECT_EQ(s.BatteryFlag, 4 | 2);
  const TPowerStatus same = ReadPowerStatus(tmp.path());
  EXPECT_TRUE(same.batteryCritical);
  EXPECT_EQ(same.percent, 70);
}
