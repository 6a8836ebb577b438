// General helpers: audio status word and its notice, wave device names, the corrected clock and
// the text helpers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <cmath>
#include <limits>
#include <vector>

#include "common/uVXTools.h"
#include "platform/uCommandBus.h"

using namespace vx;

// The notice goes out on each SetInputRunning(true), even when the input bit is already set; the
// other setters and a call with false post nothing.
TEST(AudioStatus, BitsAndTheNoticeOfARunningInput) {
  QObject window;
  struct Msg {
    unsigned msg;
    std::intptr_t w, l;
  };
  std::vector<Msg> got;
  const WindowHandle h = RegisterWindow(&window, [&](unsigned m, std::intptr_t w, std::intptr_t l) {
    got.push_back({m, w, l});
  });
  // The notice is addressed through this global handle, so it has to be set before the first
  // SetInputRunning call.
  MainWindowHandle = h;
  ClearAudioStatus();

  SetOutputRunning(true);
  SetSecondInputRunning(true);
  // 6 is 2 for the output plus 4 for the second input; the 4 is what remains further down once
  // output and input are switched off.
  EXPECT_EQ(AudioStatus.load(), 6);
  SetInputRunning(true);
  SetInputRunning(true);  // each call with true posts again
  EXPECT_TRUE(IsInputRunning() && IsOutputRunning() && IsSecondInputRunning());
  SetOutputRunning(false);
  SetInputRunning(false);  // no notice
  EXPECT_EQ(AudioStatus.load(), 4);
  EXPECT_FALSE(IsInputRunning() || IsOutputRunning());
  ClearAudioStatus();
  EXPECT_EQ(AudioStatus.load(), 0);

  // Delivers the queued posts at once, without a running event loop.
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(got.size(), 2u);
  for (const Msg& m : got) {
    EXPECT_EQ(m.msg, 0x80B0u);
    EXPECT_EQ(m.w, 324);
    EXPECT_EQ(m.l, 7);
  }
  // The handler writes to the local vector by reference, so it must be gone before the test
  // returns.
  UnregisterWindow(h);
  MainWindowHandle = 0;
}

TEST(WaveDevices, NamesAndLookUps) {
  // As the kernel lists them; the second card has a name longer than 31 characters.
  const TWaveDeviceLists lists =
      ParseAsoundPcm(QStringLiteral("00-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1\n"
                                    "00-03: HDMI 0 : HDMI 0 : playback 1\n"
                                    "01-00: USB Audio : USB Audio CODEC with a very long product name : capture 1\n"));
  // The ALC892 line counts in both lists, HDMI only as output and USB only as input. Each list has
  // its own numbering, so index 1 means a different device in each.
  ASSERT_EQ(lists.inputs.size(), 2);
  ASSERT_EQ(lists.outputs.size(), 2);
  EXPECT_EQ(lists.outputs[1].name, QStringLiteral("HDMI 0"));
  // The id is built from card and device number without leading zeros: 00-03 becomes hw:0,3.
  EXPECT_EQ(lists.outputs[1].id, QStringLiteral("hw:0,3"));
  EXPECT_EQ(lists.inputs[1].name, QStringLiteral("USB Audio CODEC with a very lon"));
  EXPECT_EQ(lists.inputs[1].name.size(), 31);

  // A fixed source makes the look-ups independent of the sound cards in the machine.
  SetWaveDeviceSource([lists] { return lists; });
  EXPECT_EQ(GetWaveInDeviceName(1), lists.inputs[1].name);
  // Index 2 is one past the end; like a negative index it yields the placeholder.
  EXPECT_EQ(GetWaveInDeviceName(2), QStringLiteral("---"));
  EXPECT_EQ(GetWaveOutDeviceName(-1), QStringLiteral("---"));
  EXPECT_EQ(GetWaveInDeviceId(0), QStringLiteral("hw:0,0"));
  // Names match regardless of case, but a long one must be given in its cut form.
  EXPECT_EQ(FindWaveOutDevice(QStringLiteral("hdmi 0")), 1);
  EXPECT_EQ(FindWaveInDevice(QStringLiteral("usb audio codec with a very lon")), 1);
  EXPECT_EQ(FindWaveInDevice(QStringLiteral("gone")), 0);  // devices, but no match

  // With no devices at all the result is -1, which keeps it apart from the fallback to device 0.
  SetWaveDeviceSource([] { return TWaveDeviceLists{}; });
  EXPECT_EQ(FindWaveInDevice(QStringLiteral("ALC892 Analog")), -1);
  EXPECT_EQ(FindWaveOutDevice(QString()), -1);
  EXPECT_EQ(GetWaveInDeviceName(0), QStringLiteral("---"));
  SetWaveDeviceSource({});
}

TEST(CorrectedClock, AddsTheOffsetInMilliseconds) {
  // 1e-9 days is about 0.09 ms.
  const double slack = 1e-9;  // rounding of the sum in days
  for (const std::int64_t offset : {std::int64_t{1500}, std::int64_t{-250}, std::int64_t{1} << 33}) {
    SetTimeOffset(offset);
    EXPECT_EQ(GetTimeOffset(), offset);
    // Two plain readings bracket the corrected one, so the check holds however long the calls
    // take. An offset of 1500 ms shifts both bounds by about 0.0000174 days.
    const TDateTime before = Now();
    const TDateTime corrected = CorrectedNow();
    const TDateTime after = Now();
    const double shift = static_cast<double>(offset) / kMSecsPerDay;
    EXPECT_GE(corrected, before + shift - slack) << offset;
    EXPECT_LE(corrected, after + shift + slack) << offset;
  }
  // 2^33 ms is more than 99 days: no 32-bit overflow on the way.
  SetTimeOffset(std::int64_t{1} << 33);
  // 8589934592 ms are about 99.42 days, which leaves ample room for the time between the two clock
  // readings.
  EXPECT_GT(CorrectedNow() - Now(), 99.0);
  // The offset outlasts the test unless reset; at zero the corrected clock must equal the plain
  // one.
  SetTimeOffset(0);
  const TDateTime before = Now();
  const TDateTime corrected = CorrectedNow();
  EXPECT_GE(corrected, before);
  EXPECT_LE(corrected, Now());
}

// The bullet appears only between two non-empty parts, so an empty part leaves no stray separator.
TEST(TextHelpers, JoinWithBullet) {
  EXPECT_EQ(JoinWithBullet(QString(), QStringLiteral("B")), QStringLiteral("B"));
  EXPECT_EQ(JoinWithBullet(QStringLiteral("A"), QString()), QStringLiteral("A"));
  EXPECT_EQ(JoinWithBullet(QString(), QString()), QString());
  EXPECT_EQ(JoinWithBullet(QStringLiteral("A"), QStringLiteral("B")), QStringLiteral("A \u2022 B"));
}

// Each line break turns into one blank, with CR LF counting as a single break, so two in a row
// give two blanks. Blanks and control characters at the ends vanish.
TEST(TextHelpers, ToSingleLine) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"a\nb", u"a b"},
      {u"a\r\nb", u"a b"},
      {u"a\rb", u"a b"},
      {u"a\r\n\r\nb", u"a  b"},
      {u" \t\r\na b\x01\n\x1f ", u"a b"},
      {u"", u""},
      {u"\u00a0x\u00a0", u"\u00a0x\u00a0"},  // a no-break space is above the blank
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToSingleLine(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
        << QString::fromUtf16(c.in).toStdString();
}

// Both limits, -100 and 100, are inclusive. NaN needs its own case because every ordered
// comparison with it is false, so a test for "outside the limits" alone would accept it.
TEST(TextHelpers, IsValidCorrection) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double v;
    bool ok;
  } cases[] = {{100.0, true},    {-100.0, true},        {0.0, true},  {100.01, false},
               {-100.01, false}, {std::nan(""), false}, {inf, false}, {-inf, false}};
  for (const auto& c : cases) EXPECT_EQ(IsValidCorrection(c.v), c.ok) << c.v;
}
