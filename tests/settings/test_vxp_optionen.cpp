// The options dialog as a model: the lists and their fall-backs, the boxes and the rules among
// them, the folder and file lines, the address list, the certificate dialog and the time check
// through a fake host, the remark preset's bits and where the dialog opens.
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "common/uMainStrings.h"
#include "platform/uDateTime.h"
#include "platform/uRound.h"
#include "settings/uVXPOptionen.h"
#include "settings/uVXPOptionenDmx.h"

using namespace vx;

namespace {

// Stands in for the main program, so the time check and the certificate dialog run without network
// or window. A test sets the answers in the public fields, calls the model, then reads what was
// recorded.
class FakeHost : public IOptionenHost {
 public:
  TDateTime serverTime = 0;
  bool throwOnCheck = false;
  TDateTime now = 0;
  std::vector<QString> checkedHosts;
  // The certificate dialog: what it returns and what it was opened with.
  bool certOk = false;
  QString certFile, certPassword;
  int certRuns = 0;
  TPoint certAt;
  QString certPreset;

  TDateTime CheckTsHost(const QString& host) override {
    // Recorded before the throw, so a failed attempt is listed as well.
    checkedHosts.push_back(host);
    if (throwOnCheck) throw std::runtime_error("no route");
    return serverTime;
  }
  bool RunCertificateDialog(TPoint at, QString& file, QString& password) override {
    ++certRuns;
    certAt = at;
    // file is both input and output. The path it arrives with must be noted before an OK
    // overwrites it.
    certPreset = file;
    // Cancel leaves both references as they came in.
    if (!certOk) return false;
    file = certFile;
    password = certPassword;
    return true;
  }
  // A fixed clock, so the message with both times can be compared as a whole.
  TDateTime Now() override { return now; }
};

// The flags on, off, on are the start states the address rows must show, in this order.
std::vector<TOptionLocalIp> ThreeAddresses() {
  return {{QStringLiteral("192.168.1.20"), QStringLiteral("eth0"), true},
          {QStringLiteral("10.0.0.5"), QStringLiteral("wlan0"), false},
          {QStringLiteral("127.0.0.1"), QStringLiteral("lo"), true}};
}

// DMX data that only reports what the page reads at creation.
class FakeDmxData : public IOptionenDmxData {
 public:
  bool GetUseIt() const override { return false; }
  void SetUseIt(bool) override {}
  QString GetIp() const override { return QStringLiteral("127.0.0.9"); }
  bool SetIp(const QString&) override { return true; }
  int GetNode() const override { return 1; }
  void SetNode(int) override {}
  int GetSubNode() const override { return 2; }
  void SetSubNode(int) override {}
  int GetUniverse() const override { return 3; }
  void SetUniverse(int) override {}
  // All three are output parameters and must be written, or the caller would read indeterminate
  // values.
  void GetDMXShow(bool& peak, bool& leq, bool& leqK) const override { peak = leq = leqK = false; }
  void SetDMXShow(bool, bool, bool) override {}
  void BackItUp(int) override {}
  void RestoreBackUp(int) override {}
};

// data is borrowed, not owned, and null by default, which is how a program without DMX looks to
// the dialog.
class FakeDmxHost : public IOptionenDmxHost {
 public:
  IOptionenDmxData* data = nullptr;
  std::vector<int> posted;
  IOptionenDmxData* DmxData() override { return data; }
  IOptionenArtNetNodes* ArtNetNodes() override { return nullptr; }
  // Packs both numbers into one: code 5 with argument 3 is noted as 5003. The two can be told
  // apart as long as the argument stays within 0 to 999.
  void PostCommand(int code, int arg) override { posted.push_back(code * 1000 + arg); }
  bool RunSceneEditor(int, TPoint) override { return false; }
  void SetBusyCursor(bool) override {}
};

// Switches to English when declared and restores nothing at the end, so a test that goes to German
// has to switch back itself.
struct English {
  English() { SetUiLanguage(kLangEnglish); }
};

}  // namespace

TEST(VxpOptionen, ValuesOutsideTheListsFallBack) {
  English en;
  FakeHost host;
  TvxpOptionenLogic o(&host, QStringLiteral("A"), QStringLiteral("C"), {}, nullptr);

  // Before any Set, every list is unselected and reads as its fall-back.
  EXPECT_EQ(o.GetSaveIntervalPos(), -1);
  EXPECT_EQ(o.GetSaveInterval(), 60);
  EXPECT_EQ(o.GetMinKorrSpl(), -60);
  EXPECT_EQ(o.GetClModePre(), 0);
  EXPECT_EQ(o.GetClModePost(), 0);
  EXPECT_EQ(o.GetReturnTimePos(), -1);
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(o.GetDisplayValue(slot), 0) << slot;

  // One row per value: set stores in, get must return out, and shown is the text of the list item
  // that carries out. The lambdas refer to the one model above, so the rows share its state and
  // each sets its value before reading it.
  struct Case {
    const char* what;
    std::function<void(std::int32_t)> set;
    std::function<std::int32_t()> get;
    std::function<std::vector<TOptionItem>()> items;
    std::int32_t in, out;
    QString shown;
  };
  // Values are matched exactly, not rounded to the nearest item. An interval of 45 is not offered
  // and becomes 60, a threshold of 4 becomes 5, a minimum of -70 becomes -60 and a mode of 9 or -1
  // becomes 1. Offered values such as 300 or -100 come back unchanged.
  const std::vector<Case> cases = {
      {"interval 45", [&](std::int32_t v) { o.SetSaveInterval(v); }, [&] { return o.GetSaveInterval(); },
       TvxpOptionenLogic::IntervalItems, 45, 60, QStringLiteral("1 Minute")},
      {"interval 300", [&](std::int32_t v) { o.SetSaveInterval(v); }, [&] { return o.GetSaveInterval(); },
       TvxpOptionenLogic::IntervalItems, 300, 300, QStringLiteral("5 Minutes")},
      {"threshold 4", [&](std::int32_t v) { o.SetAELimit(v); }, [&] { return o.GetAELimit(); },
       TvxpOptionenLogic::AeLimitItems, 4, 5, QStringLiteral("5 dB below limit")},
      {"threshold 0", [&](std::int32_t v) { o.SetAELimit(v); }, [&] { return o.GetAELimit(); },
       TvxpOptionenLogic::AeLimitItems, 0, 0, QStringLiteral("Limit reached")},
      {"minimum -70", [&](std::int32_t v) { o.SetMinKorrSpl(v); }, [&] { return o.GetMinKorrSpl(); },
       TvxpOptionenLogic::MinKorrSplItems, -70, -60, QStringLiteral("-60 dB")},
      {"minimum -100", [&](std::int32_t v) { o.SetMinKorrSpl(v); }, [&] { return o.GetMinKorrSpl(); },
       TvxpOptionenLogic::MinKorrSplItems, -100, -100, QStringLiteral("-100 dB")},
      {"mode 9", [&](std::int32_t v) { o.SetAEMode(v); }, [&] { return o.GetAEMode(); }, TvxpOptionenLogic::AeModeItems,
       9, 1, QStringLiteral("Current Size")},
      {"mode -1", [&](std::int32_t v) { o.SetAEMode(v); }, [&] { return o.GetAEMode(); },
       TvxpOptionenLogic::AeModeItems, -1, 1, QStringLiteral("Current Size")},
      {"mode 4", [&](std::int32_t v) { o.SetAEMode(v); }, [&] { return o.GetAEMode(); }, TvxpOptionenLogic::AeModeItems,
       4, 4, QStringLiteral("Full Screen (Stay on Top)")},
      {"remark before 7", [&](std::int32_t v) { o.SetClModes(v, 1); }, [&] { return o.GetClModePre(); },
       TvxpOptionenLogic::RemarkModeItems, 7, 0, QStringLiteral("Do not show remark - edit window")},
      {"remark after 7", [&](std::int32_t v) { o.SetClModes(1, v); }, [&] { return o.GetClModePost(); },
       TvxpOptionenLogic::RemarkModeItems, 7, 0, QStringLiteral("Do not show remark - edit window")},
      {"remark after 3", [&](std::int32_t v) { o.SetClModes(0, v); }, [&] { return o.GetClModePost(); },
       TvxpOptionenLogic::RemarkModeItems, 3, 3,
       QStringLiteral("If verification will differ more than 1.0 dB from calibration")},
  };
  for (const Case& c : cases) {
    c.set(c.in);
    EXPECT_EQ(c.get(), c.out) << c.what;
    // The item the value selects shows the expected text.
    const auto items = c.items();
    const auto it = std::find_if(items.begin(), items.end(), [&](const TOptionItem& i) { return i.value == c.out; });
    // Fatal, because the next line dereferences the iterator.
    ASSERT_NE(it, items.end()) << c.what;
    EXPECT_EQ(it->text, c.shown) << c.what;
  }

  // Lists the user leaves without a selection read as their fall-back again.
  o.SetSaveInterval(5);
  // -1 clears the selection, and the getter then answers 60 whatever was set before.
  o.SelectSaveIntervalPos(-1);
  EXPECT_EQ(o.GetSaveInterval(), 60);
  o.SelectSaveIntervalPos(42);  // not a position: nothing selected
  EXPECT_EQ(o.GetSaveIntervalPos(), -1);
  // Position and value are different things: the first item, at position 0, carries the value 1.
  o.SelectSaveIntervalPos(0);
  EXPECT_EQ(o.GetSaveInterval(), 1);
}

TEST(VxpOptionen, BlinkModeHoldsThePositionAndTheFlashingBit) {
  English en;
  TvxpOptionenLogic o(nullptr, QStringLiteral("A"), QStringLiteral("A"), {}, nullptr);
  // 19 is 16 + 3: the 16 is the flashing box, the rest the position in the list. Switching the box
  // off further down leaves 3.
  o.SetBlinkMode(19);
  EXPECT_TRUE(o.sFlashRed.GetIsSelected());
  EXPECT_EQ(o.GetBlinkMode(), 19);
  EXPECT_EQ(TvxpOptionenLogic::FlashItems()[3].text, QStringLiteral("Flashing starts 2 dB below Limit"));
  EXPECT_TRUE(o.ClickFlashRed());
  EXPECT_EQ(o.GetBlinkMode(), 3);
  struct Case {
    std::int32_t in, out;
  };
  // A position beyond the list (6..15) selects "No Flashing"; the flashing bit stays.
  for (const Case c : {Case{0, 0}, {5, 5}, {16, 16}, {21, 21}, {6, 0}, {31, 16}}) {
    // Positions 0 to 5 exist. 21 is 16 + 5 and stays as it is; 31 is 16 + 15, so the position
    // falls to 0 while the 16 remains, giving 16.
    o.SetBlinkMode(c.in);
    EXPECT_EQ(o.GetBlinkMode(), c.out) << c.in;
  }
}

TEST(VxpOptionen, DisplayListHoldsTheTwentyThreeItemsInOrder) {
  English en;
  // The two letters go into the four RMS texts: the first into the values 13 and 14, the second
  // into 19 and 20.
  TvxpOptionenLogic o(nullptr, QStringLiteral("C"), QStringLiteral("Z"), {}, nullptr);
  // The values are ids and do not follow the positions: position 4 carries 12, and the value 4
  // sits at position 6. Code that mixes up the two selects the wrong display.
  const std::vector<std::pair<std::int32_t, QString>> expected = {
      {0, "No Display"},
      {1, "Leq Short Term"},
      {2, "Leq dB"},
      {3, "Leq percentage"},
      {12, "Leq 120 Minutes accumulated"},
      {15, "LEQ (full)"},
      {4, "Preview based on Leq"},
      {5, "Preview based on both Leq values"},
      {6, "Maximum Leq Short Term"},
      {7, "Maximum Leq"},
      {8, "Leq Difference to Limit"},
      {9, "Leq Short Time Difference to Limit"},
      {10, "Preview Difference based on Leq"},
      {11, "Preview Difference based on both Leq values"},
      {13, "RMS C Fast (Average 125 ms)"},
      {14, "RMS C Slow (Average 1 Second)"},
      {19, "RMS Z Fast (Average 125 ms)"},
      {20, "RMS Z Slow (Average 1 Second)"},
      {16, "Current Peak Reading"},
      {17, "Highest Peak Value of the current Period"},
      {18, "Highest Peak Value of the current Measurement"},
      {201, "Clock (HH:MM:SS)"},
      {202, "Clock (HH:MM)"},
  };
  const auto& items = o.DisplayList();
  // Fatal, since the loop uses the index of one list in the other.
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].value, expected[i].first) << i;
    EXPECT_EQ(items[i].text, expected[i].second) << i;
  }
  // German texts carry the letter as well.
  SetUiLanguage(kLangGerman);
  EXPECT_EQ(TvxpOptionenLogic::DisplayItems(QStringLiteral("A"), QStringLiteral("C"))[17].text,
            QStringLiteral("RMS C Slow (Mittelung 1 Sekunde)"));
  SetUiLanguage(kLangEnglish);

  // A value not in the list selects nothing and reports it; the caller then picks the slot's default.
  EXPECT_TRUE(o.SelectDisplayValue(0, 202));
  // 202 is the last of the 23 items, hence position 22.
  EXPECT_EQ(o.GetDisplayPos(0), 22);
  EXPECT_FALSE(o.SelectDisplayValue(1, 101));
  EXPECT_EQ(o.GetDisplayPos(1), -1);
  // 23 is one past the last position, so nothing is selected. The slot then reads 0, the same
  // value as "No Display".
  o.SelectDisplayPos(1, 23);
  EXPECT_EQ(o.GetDisplayValue(1), 0);
  o.SelectDisplayPos(3, 17);
  // Position 17 carries the value 20 in the table above.
  EXPECT_EQ(o.GetDisplayValue(3), 20);
  // There are four slots, 0 to 3. A bad slot throws, whereas a bad position only clears the
  // selection.
  EXPECT_THROW(o.SelectDisplayPos(4, 0), ERangeError);
}

TEST(VxpOptionen, FolderAndFileLinesShowTheEndOfALongPath) {
  English en;
  TvxpOptionenLogic o(nullptr, QStringLiteral("A"), QStringLiteral("A"), {}, nullptr);
  // 16 characters taken four times give 64, the longest text that is shown whole.
  const QString tail64 = QStringLiteral("0123456789abcdef").repeated(4);
  ASSERT_EQ(tail64.size(), 64);
  o.dnl = QStringLiteral("/home/") + tail64;  // 70 characters
  ASSERT_EQ(o.dnl.size(), 70);
  // Of the 70 characters the last 64 are kept, and the six of "/home/" give way to the three dots.
  EXPECT_EQ(o.showDNL(), QStringLiteral("Folder: ...") + tail64);
  o.dnl = tail64;  // exactly 64: shown whole
  EXPECT_EQ(o.showDNL(), QStringLiteral("Folder: ") + tail64);
  // 65 is the shortest length that is cut. Here a single character gives way to three dots.
  o.fnl = QStringLiteral("x") + tail64;  // 65
  EXPECT_EQ(o.showFNL(), QStringLiteral("File: ...") + tail64);
  o.fnl.clear();
  EXPECT_EQ(o.showFNL(), QStringLiteral("File: "));
  SetUiLanguage(kLangGerman);
  // The label is chosen when the line is built, so the same object answers in the new language.
  EXPECT_EQ(o.showDNL(), QStringLiteral("Verzeichnis: ") + tail64);
  SetUiLanguage(kLangEnglish);
}

TEST(VxpOptionen, AddressRowsToggleUnderThePointer) {
  TvxpOptionenLogic o(nullptr, QStringLiteral("A"), QStringLiteral("A"), ThreeAddresses(), nullptr);
  EXPECT_TRUE(o.IpLabelVisible());
  ASSERT_EQ(o.aIpCheck.size(), 3u);
  EXPECT_EQ(o.aIpCheck[1].GetLabel(), QStringLiteral("10.0.0.5"));
  EXPECT_TRUE(o.IsIpActive(0));
  EXPECT_FALSE(o.IsIpActive(1));
  EXPECT_TRUE(o.IsIpActive(2));

  // Rows of 45 pixels at scale 1.5.
  struct Case {
    double y;
    int toggled;  // -1: none
  };
  // At scale 1.5 a row is 45 pixels, so 30 at scale 1. 44.9 is still row 0 and 45 already row 1;
  // 135 is 3 x 45 and lies below the last row. -0.5 guards the upper edge: dividing and cutting
  // off the fraction would make it row 0.
  const Case cases[] = {{0, 0}, {44.9, 0}, {45, 1}, {89.99, 1}, {90, 2}, {134.9, 2}, {135, -1}, {-0.5, -1}, {1e9, -1}};
  for (const Case& c : cases) {
    // Toggles add up from case to case, so the comparison needs the state just before each click,
    // not the start state.
    std::vector<bool> before{o.IsIpActive(0), o.IsIpActive(1), o.IsIpActive(2)};
    EXPECT_EQ(o.ClickIpRow(c.y, 1.5), c.toggled >= 0) << c.y;
    for (int i = 0; i < 3; ++i) {
      // Only the row that was hit may change. The bool() is needed because an element of
      // vector<bool> is a proxy object, and both branches must have one type.
      EXPECT_EQ(o.IsIpActive(i), i == c.toggled ? !before[i] : bool(before[i])) << c.y << " row " << i;
      EXPECT_EQ(o.aIpCheck[i].GetIsSelected(), o.IsIpActive(i));
    }
  }
  // An index outside the list reads as not active and does not throw.
  EXPECT_FALSE(o.IsIpActive(3));
  EXPECT_FALSE(o.IsIpActive(-1));
}

TEST(VxpOptionen, WithoutAddressesTheLabelIsHiddenAndNothingIsActive) {
  TvxpOptionenLogic o(nullptr, QStringLiteral("A"), QStringLiteral("A"), {}, nullptr);
  EXPECT_FALSE(o.IpLabelVisible());
  EXPECT_EQ(o.NumLocalIps(), 0);
  for (int i : {-1, 0, 1, 7}) EXPECT_FALSE(o.IsIpActive(i)) << i;
  EXPECT_FALSE(o.ClickIpRow(0, 1.0));
}

// Auto start needs a file name from one of the two naming boxes. The Click functions return
// whether the box toggled and apply the rules between the boxes at once; after the Set functions,
// checkAutoStart has to be called to apply them.
TEST(VxpOptionen, FileNamingBoxesExcludeEachOtherAndGateAutoStart) {
  TvxpOptionenLogic o(nullptr, QStringLiteral("A"), QStringLiteral("A"), {}, nullptr);
  // Filled as stored: the Set operations apply no rule.
  o.SetAutoFn(true);
  o.SetUseFn(false);
  o.SetAutoStart(true);
  // One naming box is on, so the rule has nothing to change and auto start stays on.
  o.checkAutoStart();
  EXPECT_TRUE(o.GetAutostart());

  // Switching sAutoFn off with sUseFn off clears and disables sAutoStart.
  EXPECT_TRUE(o.ClickAutoFn());
  EXPECT_FALSE(o.GetAutoFn());
  EXPECT_FALSE(o.GetUseFn());
  EXPECT_FALSE(o.sAutoStart.GetIsEnabled());
  EXPECT_FALSE(o.GetAutostart());
  EXPECT_FALSE(o.ClickAutoStart()) << "a disabled box does not toggle";

  // sUseFn on enables it again (off); switching sAutoFn on switches sUseFn off.
  EXPECT_TRUE(o.ClickUseFn());
  EXPECT_TRUE(o.sAutoStart.GetIsEnabled());
  // Enabling the box does not bring back the earlier tick. The user has to set it again.
  EXPECT_FALSE(o.GetAutostart());
  EXPECT_TRUE(o.ClickAutoStart());
  EXPECT_TRUE(o.GetAutostart());
  EXPECT_TRUE(o.ClickAutoFn());
  EXPECT_TRUE(o.GetAutoFn());
  EXPECT_FALSE(o.GetUseFn());
  // sUseFn went off, but sAutoFn came on in the same click, so a naming box is on throughout and
  // auto start keeps its tick.
  EXPECT_TRUE(o.GetAutostart());
  // Switching the one that is on off leaves both off.
  EXPECT_TRUE(o.ClickAutoFn());
  EXPECT_FALSE(o.GetAutoFn() || o.GetUseFn());
  EXPECT_FALSE(o.GetAutostart());

  // A stored auto start without any file naming reads false once checked, even though Set put it on.
  TvxpOptionenLogic p(nullptr, QStringLiteral("A"), QStringLiteral("A"), {}, nullptr);
  p.SetAutoFn(false);
  p.SetUseFn(false);
  p.SetAutoStart(true);
  p.checkAutoStart();
  EXPECT_FALSE(p.GetAutostart());
  EXPECT_FALSE(p.sAutoStart.GetIsSelected());
}

TEST(VxpOptionen, TimeServerSubBoxesReadFalseWhileTheCheckIsOff) {
  TvxpOptionenLogic o(nullptr, QStringLiteral("A"), QStringLiteral("A"), {}, nullptr);
  o.SetTsUse(false);
  o.SetTsStartup(true);
  o.SetTsStart(true);
  o.SetTsEnd(true);
  // The getters combine each box with the main one, so the program sees false although the ticks
  // are kept.
  EXPECT_FALSE(o.GetTsStartup());
  EXPECT_FALSE(o.GetTsStart());
  EXPECT_FALSE(o.GetTsEnd());
  // Pointers, so that the loop looks at the model's own boxes and not at copies.
  for (const TSelBox* b : {&o.sTSStartup, &o.sTSStart, &o.sTSEnd}) {
    EXPECT_TRUE(b->GetIsSelected()) << "the stored value is kept";
    EXPECT_FALSE(b->GetIsEnabled());
  }
  EXPECT_FALSE(o.ClickTsEnd());

  EXPECT_TRUE(o.ClickTsUse());
  // Nothing was set again: the kept ticks count as soon as the main box is on.
  EXPECT_TRUE(o.GetTsStartup() && o.GetTsStart() && o.GetTsEnd());
  EXPECT_TRUE(o.ClickTsEnd());
  EXPECT_FALSE(o.GetTsEnd());
  EXPECT_TRUE(o.GetTsStartup());
  EXPECT_TRUE(o.ClickTsUse());
  EXPECT_FALSE(o.GetTsUse());
  EXPECT_FALSE(o.GetTsStartup() || o.GetTsStart() || o.GetTsEnd());
  EXPECT_FALSE(o.sTSStartup.GetIsEnabled());
}

TEST(VxpOptionen, RemarkPresetDecodesItsBitsWithoutACalibrationLog) {
  TvxpOptionenLogic o(nullptr, QStringLiteral("A"), QStringLiteral("A"), {}, nullptr);
  // 4099 is 4096 + 2 + 1. 4096 is the fill box, 1 the event, 2 the location and 4 the signer.
  o.SetClPreset(4099);
  EXPECT_TRUE(o.sclFill.GetIsSelected());
  EXPECT_TRUE(o.sclFillVa.GetIsSelected());
  EXPECT_TRUE(o.sclFillLoc.GetIsSelected());
  EXPECT_FALSE(o.sclFillUnter.GetIsSelected());
  EXPECT_EQ(o.GetClPreset(), 4099);

  // Each number must come back unchanged, also 7 and 5, where the fill bit is missing and the
  // three boxes are disabled but keep their ticks. The 8 in the last one has no box in these
  // checks and is kept too.
  for (std::int32_t bits : {0, 4096, 4103, 7, 5, 4096 + 8 + 2}) {
    o.SetClPreset(bits);
    EXPECT_EQ(o.GetClPreset(), bits) << bits;
    EXPECT_EQ(o.sclFillVa.GetIsEnabled(), (bits & 4096) != 0) << bits;
  }

  // Clicks in the four rows of a 100-pixel box: the fill row gates the other three.
  o.SetClPreset(4099);
  // Four rows in 100 pixels are 25 each, so 99.9 is the last row. The signer adds 4: 4099 becomes
  // 4103.
  EXPECT_TRUE(o.ClickClFill(99.9, 100));  // signer
  EXPECT_EQ(o.GetClPreset(), 4103);
  EXPECT_TRUE(o.ClickClFill(10, 100));  // fill off
  // Only the 4096 goes: 4103 - 4096 = 7. The three ticks stay stored behind the disabled boxes.
  EXPECT_EQ(o.GetClPreset(), 7);
  EXPECT_FALSE(o.sclFillLoc.GetIsEnabled());
  EXPECT_FALSE(o.ClickClFill(60, 100)) << "location is disabled";
  EXPECT_FALSE(o.ClickClFill(100, 100)) << "below the box";
  EXPECT_FALSE(o.ClickClFill(-1, 100));
  // Fill on again restores 4103 from the kept ticks. Location off then takes 2 away, event off
  // another 1.
  EXPECT_TRUE(o.ClickClFill(0, 100));
  EXPECT_TRUE(o.ClickClFill(50, 100));  // location off
  EXPECT_EQ(o.GetClPreset(), 4096 + 1 + 4);
  EXPECT_TRUE(o.ClickClFill(25, 100));  // event off
  EXPECT_EQ(o.GetClPreset(), 4096 + 4);
}

TEST(VxpOptionen, TwoHalfBoxesAndSingleBoxes) {
  TvxpOptionenLogic o(nullptr, QStringLiteral("A"), QStringLiteral("A"), {}, nullptr);
  // The box is split in the middle: with a height of 40, 0 to just under 20 is the upper half, 20
  // to just under 40 the lower. 40 itself is outside.
  EXPECT_TRUE(o.ClickCheckK(0, 40));
  EXPECT_TRUE(o.GetCheckKStart());
  EXPECT_FALSE(o.GetCheckKSetup());
  EXPECT_TRUE(o.ClickCheckK(20, 40));
  EXPECT_TRUE(o.GetCheckKSetup());
  EXPECT_TRUE(o.ClickKOptions(19.9, 40));
  EXPECT_TRUE(o.GetMusikKorr());
  EXPECT_FALSE(o.GetAllowCalc());
  EXPECT_TRUE(o.ClickKOptions(39, 40));
  EXPECT_TRUE(o.GetAllowCalc());
  EXPECT_FALSE(o.ClickKOptions(40, 40));
  // A box without height has no halves, so no click can hit it.
  EXPECT_FALSE(o.ClickCheckK(5, 0));

  // Sliders follow the recording box and are clamped into their ranges.
  o.SetRecSliders(0, 11, 200);
  EXPECT_EQ(o.GetRecBefore(), 1);
  EXPECT_EQ(o.GetRecAfter(), 10);
  EXPECT_EQ(o.GetRecMax(), 120);
  EXPECT_FALSE(o.RecSlidersEnabled());
  EXPECT_TRUE(o.ClickRecPeak());
  EXPECT_TRUE(o.RecSlidersEnabled());
  // Set here because the label and the hint below are compared in English.
  SetUiLanguage(kLangEnglish);
  EXPECT_EQ(o.RecSliderLabel(2), QStringLiteral("120s Max duration of each recording"));
  EXPECT_EQ(TvxpOptionenLogic::RecSliderHint(0), QStringLiteral("Time to record before the exceeding of the limit"));

  // The port stays a TCP port.
  for (auto [in, out] : std::vector<std::pair<int, int>>{{0, 1}, {-5, 1}, {80, 80}, {65535, 65535}, {65536, 65535}}) {
    o.SetPort(in);
    EXPECT_EQ(o.GetPort(), out) << in;
  }

  o.Select_Window(8);
  EXPECT_EQ(o.GetSelectedWindowID(), 8);
  // 8 is the last window. Anything outside falls back to the first one, 0, and does not keep the
  // earlier choice.
  for (int bad : {9, -1, 100}) {
    o.Select_Window(bad);
    EXPECT_EQ(o.GetSelectedWindowID(), 0) << bad;
  }
  // Colours are stored as 0xBBGGRR, blue in the high byte and red in the low one, so 0x800000 is
  // navy and not dark red.
  o.SetPrintColor(0, 0x800000);  // navy
  o.SetPrintColor(2, 0x0000FF);  // red
  EXPECT_EQ(o.GetPrintColor(0), 0x800000);
  EXPECT_EQ(o.GetPrintColor(2), 0x0000FF);
  EXPECT_THROW(o.SetPrintColor(4, 0), ERangeError);
}

TEST(VxpOptionen, UseSslTogglesOnlyWithAnExistingCertificateFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString cert = dir.filePath(QStringLiteral("server.pfx"));
  FakeHost host;
  TvxpOptionenLogic o(&host, QStringLiteral("A"), QStringLiteral("A"), {}, nullptr);
  // The x position that separates the box on the left from the icon on the right. The clicks below
  // at 10, 99 and 0 hit the box, the one at 150 the icon.
  o.sslCheckRight = 100;
  o.SetUseSSL(false);
  o.SetCertFile(cert);  // does not exist yet
  EXPECT_TRUE(o.PortVisible());

  // On the box without the file: the certificate dialog opens at the given point, preset to the file.
  host.certOk = false;
  EXPECT_FALSE(o.ClickSsl(10, {40, 300}));
  // With no file behind the path, a click on the box opens the dialog where it would otherwise
  // toggle.
  EXPECT_EQ(host.certRuns, 1);
  EXPECT_EQ(host.certAt, (TPoint{40, 300}));
  EXPECT_EQ(host.certPreset, cert);
  // A cancelled dialog changes nothing: no tick, no password, no confirmation.
  EXPECT_FALSE(o.GetShowSSL());
  EXPECT_FALSE(o.SslPasswordConfirmed());
  EXPECT_TRUE(o.GetSSLPW().isEmpty());

  // Its OK takes the file and the password as confirmed, even a short one.
  {
    QFile f(cert);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  host.certOk = true;
  host.certFile = cert;
  host.certPassword = QStringLiteral("abc");
  // The icon opens the dialog even though the file exists by now. The result is true because the
  // dialog ended with OK.
  EXPECT_TRUE(o.ClickSsl(150, {0, 0}));  // on the icon
  EXPECT_EQ(host.certRuns, 2);
  EXPECT_EQ(o.GetCertFile(), cert);
  EXPECT_EQ(o.GetSSLPW(), QStringLiteral("abc"));
  EXPECT_TRUE(o.SslPasswordConfirmed());
  EXPECT_FALSE(o.GetShowSSL()) << "the dialog does not switch the box";

  // With the file the box toggles, and the port hides while it is on.
  EXPECT_TRUE(o.ClickSsl(99, {0, 0}));
  // Still 2: with a file in place the box toggles without opening the dialog.
  EXPECT_EQ(host.certRuns, 2);
  EXPECT_TRUE(o.GetShowSSL());
  EXPECT_FALSE(o.PortVisible());
  EXPECT_TRUE(o.ClickSsl(0, {0, 0}));
  EXPECT_FALSE(o.GetShowSSL());
  EXPECT_TRUE(o.PortVisible());

  // A folder of that name is no certificate file.
  host.certOk = false;
  // The path exists, so a plain test for existence would let the box toggle. It has to be a file,
  // and the third dialog run shows that the folder was refused.
  o.SetCertFile(dir.path());
  EXPECT_FALSE(o.ClickSsl(10, {0, 0}));
  EXPECT_EQ(host.certRuns, 3);
}

TEST(VxpOptionen, TimeCheckShowsBothClocksOrNotAvailable) {
  English en;
  // A copy of the default locale, put back at the end, since the default holds for the whole
  // program.
  const QLocale saved;
  // The message writes its dates in the default locale. Fixing it gives 13.12.2026 on any machine,
  // while the words around it still follow the UI language.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  FakeHost host;
  host.serverTime = EncodeDateTime(2026, 12, 13, 14, 5, 9, 0);
  // The 400 milliseconds must not show: the text has 14:05:11, not rounded and without a fraction.
  host.now = EncodeDateTime(2026, 12, 13, 14, 5, 11, 400);
  TvxpOptionenLogic o(&host, QStringLiteral("A"), QStringLiteral("A"), {}, nullptr);
  // A marker that shows whether CheckTime wrote to its argument when it returned false.
  QString msg = QStringLiteral("untouched");

  // Three characters or fewer: nothing happens.
  o.SetTsHost(QStringLiteral("abc"));
  EXPECT_FALSE(o.CheckButtonHot());
  EXPECT_FALSE(o.CheckTime(msg));
  EXPECT_TRUE(host.checkedHosts.empty());
  EXPECT_EQ(msg, QStringLiteral("untouched"));

  o.SetTsHost(QStringLiteral("127.0.0.1:12123"));
  EXPECT_TRUE(o.CheckButtonHot());
  ASSERT_TRUE(o.CheckTime(msg));
  EXPECT_EQ(msg, QStringLiteral("Time stamp of time server 127.0.0.1:12123: 13.12.2026 14:05:09\r\n"
                                "Current system time stamp: 13.12.2026 14:05:11"));
  ASSERT_EQ(host.checkedHosts.size(), 1u);
  EXPECT_EQ(host.checkedHosts[0], QStringLiteral("127.0.0.1:12123"));

  // A server time of 0 means no answer. CheckTime still returns true, because there is a message
  // to show.
  host.serverTime = 0;
  o.SetTsHost(QStringLiteral("time.invalid"));
  ASSERT_TRUE(o.CheckTime(msg));
  EXPECT_EQ(msg, QStringLiteral("Time server time.invalid not available"));

  host.throwOnCheck = true;  // an error counts as no answer
  SetUiLanguage(kLangGerman);
  ASSERT_TRUE(o.CheckTime(msg));
  EXPECT_EQ(msg, QStringLiteral("Zeitserver time.invalid nicht verfügbar"));
  SetUiLanguage(kLangEnglish);

  // A host holding "%s" is put in as it stands.
  host.throwOnCheck = false;
  // If the host were put in before a later placeholder is searched for, its own "%s" could be
  // taken for one.
  o.SetTsHost(QStringLiteral("a%sb"));
  ASSERT_TRUE(o.CheckTime(msg));
  EXPECT_EQ(msg, QStringLiteral("Time server a%sb not available"));
  QLocale::setDefault(saved);
}

TEST(VxpOptionen, DialogPlacement) {
  // Left 100, top 50, then width and height. Only the corner matters here: it is added to the
  // centred offset.
  const TRect main = Bounds(100, 50, 1010, 800);
  struct Case {
    TOptionsPlace place;
    int clientW, clientH, dlgW, dlgH;
    TPoint expected;
  };
  // Centred rows add the main window's corner: 200 + 100 = 300 across and (700 - 500) / 2 + 50 =
  // 150 down. For the other anchors the given point is that corner of the dialog, so a right one
  // subtracts the width, -300 - 590 = -890, and a bottom one the height, 700 - 580 = 120. Negative
  // results are kept, not moved to 0.
  const Case cases[] = {
      // Centred: (1001 - 600) / 2 + 0 = 200.5 -> 200 (half to even); 201.5 -> 202.
      {{TOptionsPlace::Centre, 0, 0}, 1001, 700, 600, 500, {300, 150}},
      {{TOptionsPlace::Centre, 0, 0}, 1003, 701, 600, 500, {302, 150}},
      // Explicit corners, also at negative positions on a monitor left of or above the primary one.
      {{TOptionsPlace::TopLeft, 640, 380}, 0, 0, 590, 580, {640, 380}},
      {{TOptionsPlace::TopLeft, -1500, -200}, 0, 0, 590, 580, {-1500, -200}},
      {{TOptionsPlace::TopRight, -300, 10}, 0, 0, 590, 580, {-890, 10}},
      {{TOptionsPlace::TopRight, 1200, 0}, 0, 0, 590, 580, {610, 0}},
      {{TOptionsPlace::BottomLeft, -20, 700}, 0, 0, 590, 580, {-20, 120}},
      {{TOptionsPlace::BottomRight, -100, -100}, 0, 0, 590, 580, {-690, -680}},
  };
  for (const Case& c : cases) {
    const TPoint p = OptionsDialogTopLeft(c.place, main, c.clientW, c.clientH, c.dlgW, c.dlgH);
    EXPECT_EQ(p, c.expected) << int(c.place.anchor) << " " << c.place.left << "," << c.place.top;
  }
  // A main window at the origin: (1001 - 600) x 0.5 = 200.5 -> 200, 201.5 -> 202.
  EXPECT_EQ(OptionsDialogTopLeft({}, Bounds(0, 0, 10, 10), 1001, 600, 600, 600).X, 200);
  // A place left at its defaults centres as well. Two widths are needed to pin the rounding:
  // always down would fail here, always up on the line before.
  EXPECT_EQ(OptionsDialogTopLeft({}, Bounds(0, 0, 10, 10), 1003, 600, 600, 600).X, 202);
}

TEST(VxpOptionen, TheDmxPageExistsOnlyOverLiveDmxData) {
  // Two ways to have no page: no DMX host at all, and below a host whose data pointer is still
  // null.
  EXPECT_EQ(TvxpOptionenLogic(nullptr, QStringLiteral("A"), QStringLiteral("A"), {}, nullptr).Dmx(), nullptr);
  FakeDmxHost dmxHost;
  EXPECT_EQ(TvxpOptionenLogic(nullptr, QStringLiteral("A"), QStringLiteral("A"), {}, &dmxHost).Dmx(), nullptr);
  FakeDmxData data;
  // Has to be set before the model is built, since the page reads the data at creation. Both
  // objects are declared before the model and so outlive it.
  dmxHost.data = &data;
  TvxpOptionenLogic o(nullptr, QStringLiteral("A"), QStringLiteral("A"), {}, &dmxHost);
  ASSERT_NE(o.Dmx(), nullptr);
  EXPECT_TRUE(o.Dmx()->PageEnabled());
  // The old values are those the data reported when the page was created.
  EXPECT_EQ(o.Dmx()->dmxOldIP, QStringLiteral("127.0.0.9"));
  EXPECT_EQ(o.Dmx()->dmxOldUniverse, 3);
}
