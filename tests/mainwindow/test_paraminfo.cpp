// The texts of the current parameters and of the about box.
#include <gtest/gtest.h>

#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uParamInfo.h"
#include "platform/uDateTime.h"

using namespace vx;

namespace {

// The tests check the finished text of MakeParameterInfoText and the about box functions against
// strings built from the same text ids and definition helpers, so changed wording in the text
// tables does not break them, while changed order, line breaks or values do. One test compares a
// complete parameter text. A table then varies one condition at a time and looks only at the
// affected part.
const QString CRLF = QStringLiteral("\r\n");
QString T(int id) { return GetUiText(id); }
// Used both for the expected strings and, through dateTimeText, by the code under test, so no
// locale or time zone can influence the comparison.
QString When(TDateTime t) { return QStringLiteral("<%1>").arg(t); }

TVXPreset Din() { return DinPreset(); }

// The input holds the pointer, not a copy, so the TDaten must outlive it, and setters called on it
// afterwards still reach the text.
TParamInfoInput Input(const TDaten* d) {
  TParamInfoInput in;
  in.preset = Din();
  in.presetText = QStringLiteral("DIN 15905-5");
  in.daten = d;
  in.lang = 2;
  in.dateTimeText = When;
  return in;
}

}  // namespace

TEST(ParameterInfo, MonitoredEntriesCalibrationAndCorrections) {
  TDaten d;
  d.InitValues();
  d.SetFilter(0, 1);
  d.SetFilter(1, 1);
  d.SetFilter(2, 2);
  d.SetCalTime(46000.5);
  // The 2 is the filter value given to entry 2 above, not the entry's index. The Z case below
  // shows the difference: entry 1 gets filter 4 and the time is stored under 4.
  d.SetKorrVal(2, 1.5);
  d.SetKorrTime(2, 46001.25);
  TParamInfoInput in = Input(&d);
  in.kalIOMode = 0;
  in.kalIODev = QStringLiteral("USB Mic");
  in.kalIOIn = 0;
  const TVXPreset p = in.preset;
  // Entry 1 has a filter but no block here. Entry 0 shows no text 115 because no correction is
  // stored for its filter 1.
  const QString expected = T(161) + ": DIN 15905-5" + CRLF +
                           // entry 0: the Leq, monitored
                           CRLF + LeqDefinitionText(p.messungen[0], true, 2) + CRLF + T(163) + "99.0 dB" + CRLF +
                           T(164) + "95.0 dB" +
                           // entry 2: the peak, monitored, with the C correction
                           CRLF + CRLF + LevelDefinitionText(p.messungen[2]) + CRLF + T(163) + "135.0 dB" + CRLF +
                           T(164) + "130.0 dB" + CRLF + T(115) + "1.50 dB" + CRLF + CRLF + T(165) + When(46000.5) +
                           CRLF + T(166) + "USB Mic" + T(168) + CRLF + CRLF + T(173) + " C: " + When(46001.25);
  EXPECT_EQ(MakeParameterInfoText(in), expected);
}

TEST(ParameterInfo, Cases) {
  // A case changes the prepared data in arrange, then check receives the text made from it.
  struct Case {
    const char* what;
    std::function<void(TDaten&, TParamInfoInput&)> arrange;
    std::function<void(const QString&)> check;
  };
  const std::vector<Case> cases{
      {"only the level entry active: only its block after text 161",
       [](TDaten&, TParamInfoInput& in) {
         // Neither status 1 nor status 0 may give a block, so text 163, which appears once per
         // block here, must be counted exactly once.
         in.preset.messungen[0].Status = 1;
         in.preset.messungen[1].Status = 0;
       },
       [](const QString& t) {
         // Three line breaks, because a level block brings two of its own after the heading's one.
         // The Leq block in the test above brings only one.
         EXPECT_TRUE(
             t.startsWith(T(161) + ": DIN 15905-5" + CRLF + CRLF + CRLF + LevelDefinitionText(Din().messungen[2])));
         EXPECT_EQ(t.count(T(163)), 1);
       }},
      {"only a Z correction time: the Z line and not text 174",
       [](TDaten& d, TParamInfoInput&) {
         d.SetFilter(1, 4);
         d.SetKorrTime(4, 46002.0);
       },
       [](const QString& t) {
         EXPECT_TRUE(t.contains(T(173) + " Z: " + When(46002.0)));
         EXPECT_FALSE(t.contains(T(174)));
       }},
      {"no calibration, no correction", [](TDaten&, TParamInfoInput&) {},
       [](const QString& t) {
         EXPECT_TRUE(t.contains(T(170)));
         EXPECT_TRUE(t.endsWith(CRLF + T(174)));
       }},
      {"battery lines at the top", [](TDaten&, TParamInfoInput& in) { in.isAkku = true; },
       [](const QString& t) { EXPECT_TRUE(t.startsWith(T(1183) + CRLF + T(1184) + CRLF + CRLF + T(161))); }},
      {"calibrated over JACK",
       [](TDaten& d, TParamInfoInput& in) {
         d.SetCalTime(46000.0);
         // Mode 1 names the channel label, mode 2 the fixed text 851, and mode 0 the device name.
         in.kalIOMode = 1;
         in.asioKanalLabel = QStringLiteral("system:capture_2");
       },
       [](const QString& t) { EXPECT_TRUE(t.contains(T(166) + "system:capture_2" + T(167))); }},
      {"calibrated over PulseAudio",
       [](TDaten& d, TParamInfoInput& in) {
         d.SetCalTime(46000.0);
         in.kalIOMode = 2;
       },
       [](const QString& t) { EXPECT_TRUE(t.contains(T(166) + T(851))); }},
      {"wave input, second channel",
       [](TDaten& d, TParamInfoInput& in) {
         d.SetCalTime(46000.0);
         in.kalIOMode = 0;
         in.kalIODev = QStringLiteral("hw");
         // Input 1 selects text 169 where input 0 gave text 168 in the first test.
         in.kalIOIn = 1;
       },
       [](const QString& t) { EXPECT_TRUE(t.contains(T(166) + "hw" + T(169))); }},
      {"reference microphone and copied files",
       [](TDaten& d, TParamInfoInput&) {
         d.SetVMicCalTime(45000.0);
         // With mode 3 both origins are shown, the calibration file with its full path but the
         // correction file by name only.
         d.SetCopyMode(3);
         d.SetCopyKalFrom(QStringLiteral("/a/cal.vxm"));
         d.SetCopyKorFrom(QStringLiteral("/b/korr.vxm"));
       },
       [](const QString& t) {
         EXPECT_TRUE(t.contains(T(171) + When(45000.0) + CRLF + T(172) + "/a/cal.vxm)"));
         EXPECT_TRUE(t.contains(T(172) + "korr.vxm)"));
       }},
      {"audio clips",
       [](TDaten&, TParamInfoInput& in) {
         in.recRecordP = true;
         in.recVor = 2;
         in.recNach = 5;
         in.recMax = 90;
       },
       [](const QString& t) {
         EXPECT_TRUE(t.endsWith(CRLF + CRLF + T(881) + CRLF + T(883) + ": 2 s" + CRLF + T(884) + ": 5 s" + CRLF +
                                T(885) + ": 90 s"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDaten d;
    d.InitValues();
    d.SetFilter(0, 1);
    d.SetFilter(1, 1);
    d.SetFilter(2, 2);
    // Must come before arrange, which may overwrite these defaults.
    TParamInfoInput in = Input(&d);
    c.arrange(d, in);
    c.check(MakeParameterInfoText(in));
  }
}

TEST(AboutText, BatteryLinesAtTheEndOnlyOnBattery) {
  const QString base = T(95) + ArtNetTrademarkText() + CRLF + CRLF;
  EXPECT_EQ(MakeAboutText(false), base);
  // The base already ends in two line breaks, so a third precedes the battery lines.
  EXPECT_EQ(MakeAboutText(true), base + CRLF + T(1183) + CRLF + T(1184));
  EXPECT_EQ(MakeAboutHeader(TVXProMaster::GetVersionText()),
            T(101) + " " + TVXProMaster::GetVersionString() + " (64 Bit)");
}
