// The main window's settings in the settings store: every value written and read back with its
// type, the defaults of an empty store, readers that fold the case of names, the values the
// readers correct, the reset of all settings, and the take-over of the previous version's key.
#include <gtest/gtest.h>

#include <array>

#include <QString>
#include <QVariant>

#include <cmath>
#include <functional>
#include <vector>

#include "common/uVxDrawCommon.h"
#include "platform/uRegistry.h"
#include "settings/uMainSettings.h"
#include "settings/uSettingsFolders.h"
#include "support/Contrast.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

// Passed to ReadOptions() and SetDefaultOptions() as the user's folder. With nothing stored,
// sRecDir comes back equal to it, which the test of the empty store checks.
const QString kUser = QStringLiteral("/home/u/Documents/Vexlo_2026");

// Every readable field of the settings, by name, for comparing two records field by field.
struct Field {
  const char* name;
  // Renders the value as text, so that Booleans, numbers, texts and points can share one list and
  // one comparison. A type that QVariant cannot turn into text would give an empty text on both
  // sides and compare equal; the check against the defaults in the round-trip test catches that.
  std::function<QString(const TMainSettings&)> get;
};

// #x turns the member's name into the label printed on failure, so label and value cannot drift
// apart. The lambda captures nothing and reads the member from whichever record it is given.
#define F(x)                                                                       \
  Field {                                                                          \
#x, [](const TMainSettings& s) { return QVariant::fromValue(s.x).toString(); } \
  }
// A point becomes one text, {10, 20} for example "10,20". The two coordinates are therefore
// compared together, and one differing coordinate is enough to count as changed.
#define FP(m)                                                                                \
  Field {                                                                                    \
#m, [](const TMainSettings& s) { return QStringLiteral("%1,%2").arg(s.m.x).arg(s.m.y); } \
  }
// One array slot per entry; the adjacent literals join to a label such as graphColors[0]. A
// mismatch thus names the slot and not just the array.
#define FA(x, i)                                                                  \
  Field {                                                                         \
#x "[" #i "]", [](const TMainSettings& s) { return QString::number(s.x[i]); } \
  }

// The fields that the two writers store (and the readers read back).
std::vector<Field> WrittenFields() {
  // The list is kept by hand. A field missing here is compared neither in the round trip nor
  // against the empty store's defaults, so a newly stored setting needs an entry here and a
  // differing value in Changed(). WindowDpi is left out, having a test of its own.
  return {F(BoldLabel),
          F(AllowKorrCalc),
          F(amb),
          F(arar),
          F(cbm1),
          F(myPrecision),
          F(autoStart),
          F(makeReadOnly),
          F(allowPW),
          F(forcePW),
          F(clModePre),
          F(clModePost),
          F(clModePreset),
          F(kalErinnern),
          F(offErinnern),
          F(offIntervall),
          F(kalIntervall),
          F(kalOnStart),
          F(offOnStart),
          FP(protPos),
          FP(kalPos),
          FP(posEditKorr),
          FP(zoomWindowPos),
          F(drawMark),
          F(DoAutoFileName),
          F(DoFileName),
          F(sRecFileName),
          F(sRecDir),
          F(theCertFile),
          F(theKeyName),
          F(doSSL),
          F(recVor),
          F(recNach),
          F(recMax),
          F(recRecordP),
          F(bLogoOnStop),
          F(bCheckCal),
          F(bCheckMax),
          F(bCalStop),
          F(OverWritePrompt),
          F(syncWebTime),
          F(ipPort),
          F(BlockWinExit),
          F(pwLength),
          F(LastPresetId),
          F(UseIps),
          F(RLZ),
          F(checkKorrSetup),
          F(checkKorrStart),
          F(Oben),
          F(Mitte),
          F(UntenL),
          F(UntenR),
          F(timeShowMode),
          F(tsHost),
          F(tsUse),
          F(tsStartUp),
          F(tsStart),
          F(tsEnd),
          F(LastProt),
          F(InputAssign),
          F(grundEin),
          F(VUAssign),
          F(bShowWindowInfo),
          F(isShowProgress),
          F(KalIOMode),
          F(KalIOID),
          F(KalIOIN),
          F(KalIODev),
          F(KalC1),
          F(KalASIOIn),
          F(KalASIOGUID),
          F(KalWasIn),
          F(KalWasVol),
          F(KorrWasVol),
          F(aeLimit),
          F(aeMode),
          F(BlinkMode),
          F(IsMaxi),
          F(ShowMenu),
          F(ShowCMD),
          F(Left),
          F(Top),
          F(Right),
          F(Bottom),
          F(lineWidth),
          F(dLeq),
          F(dLeqk),
          F(dPeak),
          F(dLeqP),
          FA(graphColors, 0),
          FA(graphColors, 1),
          FA(graphColors, 2),
          FA(graphColors, 3),
          FA(graphColors, 4),
          FA(printColors, 0),
          FA(printColors, 1),
          FA(printColors, 2),
          FA(printColors, 3),
          F(isUseMyDocuments)};
}

// A record in which every written value differs from its default.
TMainSettings Changed() {
  // Starts from the defaults and overwrites them. When a default in TMainSettings changes to the
  // value set here, the round-trip test fails and another value has to be picked.
  TMainSettings s;
  s.BoldLabel = true;
  s.AllowKorrCalc = true;
  s.amb = 256;
  s.arar = true;
  s.cbm1 = true;
  s.myPrecision = 2;
  s.autoStart = true;
  s.makeReadOnly = false;
  s.allowPW = false;
  s.forcePW = true;
  // The three modes must differ both from the record's zeros and from the values the reader starts
  // with when the key exists (0, 3, 4099). Hence 1, 2 and 4098, which can only have come from the
  // store.
  s.clModePre = 1;
  s.clModePost = 2;
  s.clModePreset = 4096 + 2;
  s.kalErinnern = false;
  s.offErinnern = false;
  s.offIntervall = 3;
  s.kalIntervall = 90;
  s.kalOnStart = false;
  s.offOnStart = false;
  s.protPos = {10, 20};
  s.kalPos = {30, 40};
  // The negative coordinate checks that the sign survives the store's integer type.
  s.posEditKorr = {-5, 60};
  s.zoomWindowPos = {70, 80};
  s.drawMark = true;
  s.DoAutoFileName = false;
  s.DoFileName = true;
  s.sRecFileName = QStringLiteral("Konzert Ü");
  s.sRecDir = QStringLiteral("/srv/messungen");
  s.theCertFile = QStringLiteral("/etc/c.p12");
  s.theKeyName = QStringLiteral("a1b2");
  s.doSSL = true;
  s.recVor = 7;
  s.recNach = 9;
  s.recMax = 120;
  s.recRecordP = true;
  s.bLogoOnStop = true;
  s.bCheckCal = false;
  s.bCheckMax = false;
  s.bCalStop = false;
  s.OverWritePrompt = false;
  s.syncWebTime = false;
  s.ipPort = 8443;
  s.BlockWinExit = true;
  s.pwLength = 5;
  s.LastPresetId = 3;
  s.UseIps = 6;
  // 2.5 has an exact binary form, so the eight stored bytes give back the same number and the same
  // text.
  s.RLZ = 2.5;
  s.checkKorrSetup = false;
  s.checkKorrStart = false;
  s.Oben = 7;
  s.Mitte = 8;
  s.UntenL = 9;
  s.UntenR = 10;
  s.timeShowMode = 3;
  s.tsHost = QStringLiteral("127.0.0.1");
  s.tsUse = false;
  s.tsStartUp = true;
  s.tsStart = false;
  s.tsEnd = true;
  s.LastProt = QStringLiteral("/x/last.vxm");
  s.InputAssign = 3;
  s.grundEin = true;
  s.VUAssign = 1;
  s.bShowWindowInfo = false;
  s.isShowProgress = false;
  s.KalIOMode = 2;
  s.KalIOID = 4;
  s.KalIOIN = 1;
  s.KalIODev = QStringLiteral("jack");
  s.KalC1 = true;
  s.KalASIOIn = QStringLiteral("system:capture_1");
  s.KalASIOGUID = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
  s.KalWasIn = QStringLiteral("alsa_input.usb");
  s.KalWasVol = 55;
  s.KorrWasVol = 66;
  s.aeLimit = 5;
  s.aeMode = 4;
  s.BlinkMode = 16 + 3;
  s.IsMaxi = true;
  s.ShowMenu = false;
  // Must be a value the reader accepts as it stands: it replaces -4 by 1, for example, and the
  // round trip would then fail although the writer did its work.
  s.ShowCMD = 3;
  s.Left = 11;
  s.Top = 12;
  s.Right = 1300;
  s.Bottom = 900;
  // Has to lie within 1 to 4, the range the reader limits the width to, and must not be the
  // default 2.
  s.lineWidth = 3;
  s.dLeq = false;
  s.dLeqk = false;
  s.dPeak = false;
  s.dLeqP = true;
  // Distinct small numbers show two exchanged slots at once. No number may equal the earlier
  // default colour of its slot, since the reader would replace it with the new one.
  s.graphColors = {1, 2, 3, 4, 5};
  s.printColors = {6, 7, 8, 9};
  s.isUseMyDocuments = true;
  return s;
}

// The device searches findWaveIn and findWaveOut stay unset; a test that needs a device number
// sets them on the returned hooks. graphExists decides whether the graph's values are written and
// read.
TSettingsHooks WithGraph(bool graph = true) {
  TSettingsHooks h;
  h.graphExists = graph;
  h.ipListExists = true;
  return h;
}

// Runs the readers one after the other on the same record, so what an earlier step sets stands
// unless a later one replaces it. The results of ReadStartupSettings() and ReadSettings() are
// dropped here; tests that need them call the readers directly. The default work area is empty, so
// a test that looks at the window rectangle passes a real one or stores the edges it checks.
TMainSettings ReadAll(const TWorkArea& wa = {}, const TSettingsHooks& h = WithGraph()) {
  TMainSettings s;
  SetDefaultReminders(s);
  ReadStartupSettings(s);
  ReadOptions(s, kUser, h);
  ReadSettings(s, wa, h);
  return s;
}

}  // namespace

// Both writers have to run, because WrittenFields() mixes values of the settings and of the
// options. The second half looks at the store directly, since a writer and a reader that agree on
// a wrong type or name would pass the comparison of the records.
TEST(MainSettings, EveryWrittenValueReadsBackWithItsType) {
  test::TempRegistry reg;
  const TMainSettings written = Changed();
  const TMainSettings defaults;
  // The numbers passed beside the record are stored as well: the 2 as DisplayLayout and the 1 of
  // WriteOptions() as Lang. They differ so that an exchange would show in the checks below.
  WriteSettings(written, 2, WithGraph());
  WriteOptions(written, 1, WithGraph());
  reg.Reload();
  const TMainSettings read = ReadAll();
  for (const Field& f : WrittenFields()) {
    EXPECT_EQ(f.get(read), f.get(written)) << f.name;
    // Without this check a value that no writer stores would come back as its default and pass the
    // line above.
    EXPECT_NE(f.get(written), f.get(defaults)) << f.name << ": the fixture must change every value";
  }

  // The store's types: Booleans and integers DWORD, texts strings, the return time 8 bytes.
  TRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly(kRegistryKey));
  const struct {
    const char* name;
    TRegDataType type;
  } types[] = {{"AutoStart", TRegDataType::rdInteger},     {"IpPort", TRegDataType::rdInteger},
               {"tsHost", TRegDataType::rdString},         {"RLZ", TRegDataType::rdBinary},
               {"Verzeichnis", TRegDataType::rdString},    {"Leq", TRegDataType::rdInteger},
               {"DisplayLayout", TRegDataType::rdInteger}, {"Lang", TRegDataType::rdInteger}};
  for (const auto& t : types) EXPECT_EQ(r.GetDataType(QString::fromLatin1(t.name)), t.type) << t.name;
  // Eight bytes are the size of a double; the value is stored in binary and not as text.
  EXPECT_EQ(r.GetDataSize(QStringLiteral("RLZ")), 8);
  EXPECT_EQ(r.ReadInteger(QStringLiteral("DisplayLayout"), 0), 2);
  EXPECT_EQ(r.ReadInteger(QStringLiteral("Lang"), 0), 1);
  // The writers keep their own spelling of names the readers spell otherwise.
  const QStringList names = r.GetValueNames();
  // QStringList::contains() compares with case here, so "dLeqk" in place of "dLeqK" fails although
  // the readers would find either. This pins the spelling in the store apart from the readers'
  // tolerance.
  for (const char* n : {"IpPort", "PosEditKorrX", "OverWritePrompt", "LineWidth", "dLeqK", "LEQP", "DruckLEQ",
                        "DruckLEQK", "Blinkmode", "ShowCmd", "GrundEinstellung", "KalIOIN", "KalASIOIn", "KalAsioGUID"})
    EXPECT_TRUE(names.contains(QString::fromLatin1(n))) << n;
}

// These fields are not in WrittenFields(), so the round trip does not cover them. The test puts
// the values into the store by hand and checks which field each one reaches.
TEST(MainSettings, ValuesOfTheAudioDialogAreRead) {
  test::TempRegistry reg;
  {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
    r.WriteBool(QStringLiteral("ASIO96"), true);
    r.WriteString(QStringLiteral("WaveInName"), QStringLiteral("USB Mic"));
    r.WriteString(QStringLiteral("WaveOutName"), QStringLiteral("Speakers"));
    r.WriteBool(QStringLiteral("HighRes"), false);
    r.WriteInteger(QStringLiteral("IoMode"), 2);
    r.WriteString(QStringLiteral("ASIODeviceName"), QStringLiteral("jackd"));
    r.WriteString(QStringLiteral("ASIOGuid"), QStringLiteral("{A}"));
    r.WriteInteger(QStringLiteral("AsioInputID"), 3);
    r.WriteInteger(QStringLiteral("ASIOInputIDV"), 4);
    r.WriteInteger(QStringLiteral("ASIOOutputID"), 5);
    r.WriteBool(QStringLiteral("Kanal"), true);
    r.WriteBool(QStringLiteral("WasKanal"), true);
    r.WriteString(QStringLiteral("wasIn"), QStringLiteral("src"));
    r.WriteString(QStringLiteral("wasOut"), QStringLiteral("sink"));
    // The names in the store and in the record differ for some values: SoundEXT arrives in isExt
    // and IoMode in IOMode.
    r.WriteBool(QStringLiteral("SoundEXT"), false);
    r.WriteBool(QStringLiteral("Laeuft"), true);
  }
  reg.Reload();
  TSettingsHooks h = WithGraph();
  // The store holds the device's name, and the hook turns it into the number used now. Any other
  // name gives 0, so the expected 2 shows that the stored name reached the search unchanged.
  h.findWaveIn = [](const QString& n) { return n == QLatin1String("USB Mic") ? 2 : 0; };
  h.findWaveOut = [](const QString& n) { return n == QLatin1String("Speakers") ? 1 : 0; };
  TMainSettings s;
  EXPECT_FALSE(ReadStartupSettings(s));
  // Checked before ReadSettings() runs, which shows that the startup reader alone sets asio96.
  EXPECT_TRUE(s.asio96);
  EXPECT_TRUE(ReadSettings(s, {}, h));  // the run marker
  EXPECT_EQ(s.waveID, 2);
  EXPECT_EQ(s.WaveDeviceName, QStringLiteral("USB Mic"));
  EXPECT_EQ(s.waveOutID, 1);
  EXPECT_FALSE(s.HighRes);
  EXPECT_EQ(s.IOMode, 2);
  EXPECT_EQ(s.ASIODeviceName, QStringLiteral("jackd"));
  EXPECT_EQ(s.AsioGuid, QStringLiteral("{A}"));
  EXPECT_EQ(s.ASIOInputID, 3);
  EXPECT_EQ(s.ASIOInputIDV, 4);
  EXPECT_EQ(s.ASIOOutputID, 5);
  EXPECT_TRUE(s.Kanal);
  EXPECT_TRUE(s.WasKanal);
  EXPECT_EQ(s.wasIn, QStringLiteral("src"));
  EXPECT_EQ(s.wasOut, QStringLiteral("sink"));
  EXPECT_FALSE(s.isExt);
}

// The expected record is put together from the functions that set defaults, not from literals. A
// changed default therefore needs no change here, while a reader that bypasses those functions is
// noticed.
TEST(MainSettings, AStoreWithoutTheKeyGivesEveryDefault) {
  test::TempRegistry reg;
  TMainSettings expected;
  SetDefaultReminders(expected);
  SetDefaultOptions(expected, kUser);
  // With this work area the window of 990 by 720 is centred at (1920 - 990) / 2 = 465 and (1080 -
  // 720) / 2 = 180, so its right and bottom edges are 1455 and 900.
  DefaultWindowRect(TWorkArea{0, 0, 1920, 1080}, expected.Left, expected.Top, expected.Right, expected.Bottom);
  const TMainSettings read = ReadAll(TWorkArea{0, 0, 1920, 1080});
  for (const Field& f : WrittenFields()) EXPECT_EQ(f.get(read), f.get(expected)) << f.name;
  // The device numbers are not among the written fields and need their own check; -1 stands for no
  // device chosen.
  EXPECT_EQ(read.waveID, -1);
  EXPECT_EQ(read.waveOutID, -1);
  EXPECT_EQ(read.sRecDir, kUser);
  // Without the key the calibration-log modes stay 0; with the key they start at 0, 3, 4099.
  EXPECT_EQ(read.clModePre, 0);
  EXPECT_EQ(read.clModePost, 0);
  EXPECT_EQ(read.clModePreset, 0);
  {
    TRegistry r;
    // Opening with true creates the key and leaves it without values. Its mere existence is what
    // changes the starting modes below.
    ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
  }
  const TMainSettings withKey = ReadAll();
  EXPECT_EQ(withKey.clModePre, 0);
  EXPECT_EQ(withKey.clModePost, 3);
  EXPECT_EQ(withKey.clModePreset, 4099);
  // A first shut-down stores the zeros.
  WriteSettings(read, 1, WithGraph());
  reg.Reload();
  // With the key present the starting value would be 3, so a 0 can only come from the store.
  EXPECT_EQ(ReadAll().clModePost, 0);
}

TEST(MainSettings, ReadersFoldCaseAndCorrectValues) {
  struct Case {
    const char* name;
    std::int32_t stored;
    std::function<std::int32_t(const TMainSettings&)> field;
    std::int32_t expected;
  };
  // The first three names differ in case from those the writers use (Left, IpPort, DruckLEQ). The
  // others show the corrections: a width of 0 becomes 1 and one of 9 becomes 4, while 3 lies in
  // the range and stays; a ShowCMD of -4 becomes 1 and 2 stays.
  const std::vector<Case> cases{
      {"LEFT", 17, [](const TMainSettings& s) { return s.Left; }, 17},
      {"ipport", 8080, [](const TMainSettings& s) { return s.ipPort; }, 8080},
      {"DRUCKLEQ", 5, [](const TMainSettings& s) { return s.printColors[0]; }, 5},
      {"Linewidth", 0, [](const TMainSettings& s) { return s.lineWidth; }, 1},
      {"Linewidth", 9, [](const TMainSettings& s) { return s.lineWidth; }, 4},
      {"Linewidth", 3, [](const TMainSettings& s) { return s.lineWidth; }, 3},
      {"ShowCMD", -4, [](const TMainSettings& s) { return s.ShowCMD; }, 1},
      {"ShowCMD", 2, [](const TMainSettings& s) { return s.ShowCMD; }, 2},
  };
  for (const Case& c : cases) {
    // A store of its own for every case, so that no value of an earlier case is still there when
    // the next one is read.
    test::TempRegistry reg;
    {
      TRegistry r;
      ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
      r.WriteInteger(QString::fromLatin1(c.name), c.stored);
    }
    EXPECT_EQ(c.field(ReadAll()), c.expected) << c.name << "=" << c.stored;
  }
}

TEST(MainSettings, AnUnfinishedInputStartFallsBackToTheWaveInput) {
  test::TempRegistry reg;
  {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
    r.WriteInteger(QStringLiteral("IoMode"), 1);
    r.WriteString(QStringLiteral("WaveInName"), QStringLiteral("Mic"));
    // IOStart still set in the store means that the last start of the input did not come to its
    // end. The reader then ignores the stored IoMode of 1, so that the same device is not started
    // again.
    r.WriteBool(QStringLiteral("IOStart"), true);
  }
  TSettingsHooks h = WithGraph();
  // The search would find the device under any name. The -1 expected below therefore comes from
  // the reader dropping the device and not from a failed search.
  h.findWaveIn = [](const QString&) { return 3; };
  TMainSettings s;
  ReadSettings(s, {}, h);
  EXPECT_EQ(s.IOMode, 0);
  EXPECT_EQ(s.waveID, -1);
}

TEST(MainSettings, GraphValuesOnlyWhileTheGraphExists) {
  test::TempRegistry reg;
  TMainSettings s = Changed();
  WriteSettings(s, 1, WithGraph(false));
  reg.Reload();
  TRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly(kRegistryKey));
  // Leq and LEQKurz stay out of the store when there is no graph to take them from, whereas
  // druckGitter is written regardless.
  EXPECT_FALSE(r.ValueExists(QStringLiteral("Leq")));
  EXPECT_FALSE(r.ValueExists(QStringLiteral("LEQKurz")));
  EXPECT_TRUE(r.ValueExists(QStringLiteral("druckGitter")));
  r.CloseKey();
  WriteSettings(s, 1, WithGraph(true));
  // The store now holds changed graph values, colours 1 to 5 and dLeq false among them. Reading
  // without a graph must leave the defaults, and this goes for the print colours too.
  const TMainSettings noGraph = ReadAll({}, WithGraph(false));
  EXPECT_EQ(noGraph.graphColors, kDefaultGraphColors);
  EXPECT_EQ(noGraph.printColors, kDefaultPrintColors);
  EXPECT_TRUE(noGraph.dLeq);
}

TEST(MainSettings, DefaultWindowRectangleRoundsTiesToEven) {
  // A work area is given by its origin and size, not by its edges. In 1991 by 1441 the spare room
  // is 1001 and 721, half of it 500.5 and 360.5. The last case is filled exactly, so the window
  // starts at the area's own origin of 100, 50.
  const struct {
    TWorkArea wa;
    std::int32_t left, top;
  } cases[] = {
      {{0, 0, 1920, 1080}, 465, 180},
      {{0, 0, 1991, 1441}, 500, 360},  // 500.5 and 360.5 round to even
      {{0, 0, 1993, 1443}, 502, 362},  // 501.5 and 361.5 round up to even
      {{100, 50, 990, 720}, 100, 50},
  };
  for (const auto& c : cases) {
    std::int32_t l, t, r, b;
    DefaultWindowRect(c.wa, l, t, r, b);
    EXPECT_EQ(l, c.left);
    EXPECT_EQ(t, c.top);
    EXPECT_EQ(r, l + 990);
    EXPECT_EQ(b, t + 720);
  }
}

// On a denser monitor the default window grows with the size factor, within the work area.
TEST(MainSettings, DefaultWindowGrowsWithTheMonitorScale) {
  // At 1.5 the size 990 by 720 becomes 1485 by 1080. On a width of 1920 this leaves 435, half of
  // it 217.5, which rounds to the even 218; on 2880 it leaves 1395, and 697.5 becomes 698. Scaling
  // and limiting must come before centring, or the position would belong to another size.
  const struct {
    TWorkArea wa;
    double scale;
    std::int32_t left, top, width, height;
  } cases[] = {
      {{0, 0, 1920, 1080}, 1.5, 218, 0, 1485, 1080},
      {{0, 0, 2880, 1620}, 1.5, 698, 270, 1485, 1080},
      {{0, 0, 3840, 2160}, 2.0, 930, 360, 1980, 1440},
      {{0, 0, 1280, 800}, 2.0, 0, 0, 1280, 800},      // limited to the work area
      {{0, 0, 1920, 1080}, 1.0, 465, 180, 990, 720},  // 96 pixels per inch: as before
      {{0, 0, 1920, 1080}, 0.5, 465, 180, 990, 720},  // never smaller
  };
  for (const auto& c : cases) {
    std::int32_t l, t, r, b;
    // The scale is the last argument and may be left out, as in the test above, which then gets
    // the unscaled 990 by 720.
    DefaultWindowRect(c.wa, l, t, r, b, c.scale);
    EXPECT_EQ((std::array<std::int32_t, 4>{l, t, r - l, b - t}),
              (std::array<std::int32_t, 4>{c.left, c.top, c.width, c.height}))
        << c.wa.width << "x" << c.wa.height << " at " << c.scale;
  }
}

TEST(MainSettings, ResetGivesTheDefaultsAndKeepsTheOptions) {
  TMainSettings s = Changed();
  // The text goes into both device names, ASIODeviceName and WaveDeviceName. The record starts
  // from Changed(), so most of the values checked below were different before the reset.
  ResetAllSettingsValues(s, QStringLiteral("no device"), true);
  const TMainSettings d;
  EXPECT_EQ(s.LastProt, QString());
  EXPECT_EQ(s.lineWidth, 2);
  EXPECT_EQ(s.waveID, -1);
  EXPECT_EQ(s.waveOutID, -1);
  EXPECT_EQ(s.InputAssign, 0);
  EXPECT_FALSE(s.grundEin);
  EXPECT_EQ(s.VUAssign, 2);
  EXPECT_FALSE(s.autoStart);
  EXPECT_TRUE(s.bShowWindowInfo);
  EXPECT_EQ(s.ASIODeviceName, QStringLiteral("no device"));
  EXPECT_EQ(s.WaveDeviceName, QStringLiteral("no device"));
  EXPECT_EQ(s.KalWasVol, kNoVolume);
  EXPECT_EQ(s.KorrWasVol, kNoVolume);
  EXPECT_EQ(s.aeMode, 2);
  EXPECT_EQ(s.aeLimit, 0);
  EXPECT_FALSE(s.BoldLabel);
  EXPECT_EQ(s.graphColors, kDefaultGraphColors);
  EXPECT_EQ(s.printColors, kDefaultPrintColors);
  EXPECT_EQ(s.dLeqP, d.dLeqP);
  EXPECT_EQ(s.BlinkMode, 0);
  // Options, calibration-log modes, reminders and password rules stay.
  const TMainSettings c = Changed();
  // The record was filled by Changed() before the reset, so equality with a fresh Changed() means
  // that the reset did not touch these fields.
  EXPECT_EQ(s.ipPort, c.ipPort);
  EXPECT_EQ(s.Oben, c.Oben);
  EXPECT_EQ(s.tsHost, c.tsHost);
  EXPECT_EQ(s.tsUse, c.tsUse);
  EXPECT_EQ(s.clModePost, c.clModePost);
  EXPECT_EQ(s.kalIntervall, c.kalIntervall);
  EXPECT_EQ(s.forcePW, c.forcePW);
}

TEST(MainSettings, AsioClassIdByDriverName) {
  // The first two names differ only in case and both match "Asio", so the later one wins. "JAC" is
  // in the list with an exact match, which shows that its empty result comes from the length and
  // not from a failed search.
  const std::vector<std::pair<QString, QString>> drivers{{QStringLiteral("ASIO"), QStringLiteral("{1}")},
                                                         {QStringLiteral("asio"), QStringLiteral("{2}")},
                                                         {QStringLiteral("JAC"), QStringLiteral("{3}")}};
  EXPECT_EQ(AsioGuidByName(drivers, QStringLiteral("Asio")), QStringLiteral("{2}"));  // the last match
  EXPECT_EQ(AsioGuidByName(drivers, QStringLiteral("JAC")), QString());               // 3 characters or fewer
  EXPECT_EQ(AsioGuidByName(drivers, QStringLiteral("other")), QString());
}

TEST(MainSettings, ThePreviousVersionsKeyIsTakenOverOnce) {
  test::TempRegistry reg;
  {
    TRegistry r;
    // The leading backslash makes the path start at the root. Without it the second OpenKey()
    // could be taken as relative to the key that is already open.
    ASSERT_TRUE(r.OpenKey(QStringLiteral("\\") + kOldRegistryKey, true));
    r.WriteInteger(QStringLiteral("WaveID"), 4);
    r.WriteInteger(QStringLiteral("IpPort"), 81);
    ASSERT_TRUE(r.OpenKey(QStringLiteral("\\") + kOldRegistryKey + QStringLiteral("\\Sub"), true));
    r.WriteString(QStringLiteral("x"), QStringLiteral("y"));
  }
  // Counts how often the question is put. The last call must leave it at 2: the check for the
  // current key comes before the question.
  int asked = 0;
  // Cancelled: nothing copied.
  EXPECT_FALSE(MigrateOldSettingsKey([&] {
    ++asked;
    return false;
  }));
  EXPECT_EQ(asked, 1);
  {
    TRegistry r;
    // Not even an empty key may remain after a cancel. Its existence is what ends the take-over,
    // so the question would not be put again.
    EXPECT_FALSE(r.KeyExists(QStringLiteral("\\") + kRegistryKey));
  }
  // Applied: the old key with its subkeys is copied and stays.
  EXPECT_TRUE(MigrateOldSettingsKey([&] {
    ++asked;
    return true;
  }));
  EXPECT_EQ(asked, 2);
  reg.Reload();
  {
    TRegistry r;
    EXPECT_TRUE(r.KeyExists(QStringLiteral("\\") + kOldRegistryKey));
    EXPECT_TRUE(r.KeyExists(QStringLiteral("\\") + kRegistryKey + QStringLiteral("\\Sub")));
  }
  const TMainSettings s = ReadAll();
  // There is no WaveInName in the store and no search hook, so the stored number itself is used.
  EXPECT_EQ(s.waveID, 4);
  EXPECT_EQ(s.ipPort, 81);
  // Never again: the current key exists now.
  EXPECT_FALSE(MigrateOldSettingsKey([&] {
    ++asked;
    return true;
  }));
  EXPECT_EQ(asked, 2);
}

// A window rectangle comes back with the size it had on the screen: stored with the density it
// was taken under, scaled when read under another one; settings without a stored density were
// written at 96 pixels per inch.
TEST(MainSettings, StoredWindowSizeFollowsTheDensity) {
  // Only the size is scaled; left and top stay as stored. {20, 30, 1010, 750} is 990 by 720, at
  // 144 / 96 it becomes 1485 by 1080, and the edges are 1505 and 1110. With a negative left, 1000
  // by 720 doubles to 2000 by 1440, so the right edge is -5 + 2000 = 1995.
  const struct {
    int storedPpi;  // 0: no density stored
    int ppi;
    std::array<std::int32_t, 4> stored, read;  // left, top, right, bottom
  } cases[] = {
      {0, 144, {0, 0, 990, 720}, {0, 0, 1485, 1080}},    {96, 144, {20, 30, 1010, 750}, {20, 30, 1505, 1110}},
      {0, 96, {20, 30, 1010, 750}, {20, 30, 1010, 750}}, {144, 144, {0, 0, 1485, 1080}, {0, 0, 1485, 1080}},
      {144, 96, {0, 0, 1485, 1080}, {0, 0, 990, 720}},   {96, 192, {-5, 10, 995, 730}, {-5, 10, 1995, 1450}},
      {120, 96, {0, 0, 1001, 751}, {0, 0, 801, 601}},  // 800.8 and 600.8
      {-7, 120, {0, 0, 990, 720}, {0, 0, 1238, 900}},  // a damaged density counts as 96; 1237.5 to even
  };
  for (const auto& c : cases) {
    test::TempRegistry reg;
    {
      TRegistry r;
      ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
      const char* names[] = {"Left", "Top", "Right", "Bottom"};
      for (int i = 0; i < 4; ++i) r.WriteInteger(QString::fromLatin1(names[i]), c.stored[static_cast<std::size_t>(i)]);
      // Leaving the value out altogether, rather than storing 0, gives the state of settings
      // without a density.
      if (c.storedPpi != 0) r.WriteInteger(QStringLiteral("WindowDpi"), c.storedPpi);
    }
    // The current density is shared by the whole program. It is set after the last ASSERT of the
    // round and put back to 96 right after reading, so an early return cannot leave it changed for
    // the tests that follow.
    ApplyDpiScaleValues(c.ppi);
    const TMainSettings s = ReadAll();
    ApplyDpiScaleValues(96);
    EXPECT_EQ((std::array<std::int32_t, 4>{s.Left, s.Top, s.Right, s.Bottom}), c.read)
        << c.storedPpi << " -> " << c.ppi;
    // The record carries the density its rectangle now fits, not the stored one. Written back with
    // the old density, the rectangle would be scaled once more at the next start.
    EXPECT_EQ(s.WindowDpi, c.ppi);
  }
  // The density is written with the rectangle.
  test::TempRegistry reg;
  TMainSettings s = Changed();
  // Differs from the current density of 96, which shows that the writer stores the record's value.
  s.WindowDpi = 144;
  WriteSettings(s, 1, WithGraph());
  reg.Reload();
  TRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly(kRegistryKey));
  EXPECT_EQ(r.ReadInteger(QStringLiteral("WindowDpi"), 0), 144);
}

// Every trace's colour stands out against the plot of both colour schemes (a contrast of at least
// 3 : 1 as graphical objects need); the defaults of earlier versions, which the settings of every
// earlier user hold and of which each vanished on one of the plots, are read as the new colours;
// a colour the user chose stays.
TEST(MainSettings, TraceColoursStandOutOnBothPlots) {
  using test::ContrastRatio;
  // The settings hold colours in another form than Col32Panel does, so they go through this
  // conversion first; the plot's colour below is used without it.
  const auto rgb = test::RgbOfWinColor;
  auto contrast = [](std::uint32_t a, std::uint32_t b) { return ContrastRatio(a, b); };
  // How far apart two colours lie (RGB distance): traces closer than 100 are taken for one.
  auto distance = [&](std::int32_t a, std::int32_t b) {
    const std::uint32_t x = rgb(a), y = rgb(b);
    double sum = 0;
    // The three shifts pick the 8-bit channels. They are converted to double before subtracting
    // because an unsigned difference would wrap. Two greens of 0xFF and 0x99 differ by 102 in one
    // channel, so their distance is 102 and they pass as separate.
    for (int shift : {0, 8, 16}) {
      const double d = double((x >> shift) & 0xFF) - double((y >> shift) & 0xFF);
      sum += d * d;
    }
    return std::sqrt(sum);
  };
  // The names under which the five slots of graphColors are stored, in slot order; the cases below
  // use them to write a value for a slot.
  const char* names[5] = {"Leq", "LeqP", "Label", "Peak", "LEQKurz"};
  // Slot 2, stored as Label, is left out of the checks of contrast and distance. The cases below
  // only check that its values come back as stored.
  const int traces[] = {0, 1, 3, 4};
  for (int i : traces) {
    bool earlierVanished = false;
    for (int scheme : {0, 1}) {
      // Switches the shared Col32Panel, so it has to come before the plot's colour is taken. The
      // mask then drops the top byte, which is not part of the colour.
      SetColorScheme(scheme);
      const std::uint32_t plot = Col32Panel & 0xFFFFFF;
      EXPECT_GE(contrast(rgb(kDefaultGraphColors[i]), plot), 3.0) << names[i] << " scheme " << scheme;
      if (contrast(rgb(kEarlierGraphColors[i]), plot) < 3.0) earlierVanished = true;
    }
    for (int j : traces) {
      // Takes each pair once and no trace against itself, whose distance would be 0.
      if (j > i) {
        EXPECT_GE(distance(kDefaultGraphColors[i], kDefaultGraphColors[j]), 100.0) << names[i] << names[j];
      }
    }
    // The Leq percentage's dark green stood out on both plots; it gave way to the Leq's green.
    if (i == 1) {
      EXPECT_LT(distance(kEarlierGraphColors[1], kDefaultGraphColors[0]), 100.0);
    } else {
      EXPECT_TRUE(earlierVanished) << names[i];
    }
  }
  // The loops end with scheme 1 selected. The choice is shared by the whole program, so it is put
  // back for later tests.
  SetColorScheme(0);

  // Stored values read back: an earlier default as the new one, a chosen colour as it is.
  const struct {
    int slot;
    std::int32_t stored, read;
  } cases[] = {
      {4, kEarlierGraphColors[4], kDefaultGraphColors[4]}, {4, 0x00FFFF, 0x00FFFF}, {4, 0x800000, 0x800000},
      {3, kEarlierGraphColors[3], kDefaultGraphColors[3]}, {3, 0x00FFFF, 0x00FFFF}, {3, 0xFFFFFE, 0xFFFFFE},
      {0, kEarlierGraphColors[0], kDefaultGraphColors[0]}, {0, 0x00FE00, 0x00FE00}, {0, 0xFF0000, 0xFF0000},
      {1, kEarlierGraphColors[1], kDefaultGraphColors[1]}, {1, 0x00FF00, 0x00FF00},
      {2, 0x808080, 0x808080},  {2, 0x000000, 0x000000},
  };
  for (const auto& c : cases) {
    test::TempRegistry reg;
    {
      TRegistry r;
      ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
      r.WriteInteger(QString::fromLatin1(names[c.slot]), c.stored);
    }
    EXPECT_EQ(ReadAll().graphColors[static_cast<std::size_t>(c.slot)], c.read) << names[c.slot] << std::hex << " "
                                                                                << c.stored;
  }
}

// The printed traces stand out against the white page (3 : 1); the bright green short-term Leq
// of earlier versions, which did not, is read as the new green; a colour the user chose stays.
TEST(MainSettings, PrintTraceColoursStandOutOnThePage) {
  // The fourth slot of printColors is not held to this contrast.
  for (int i : {0, 1, 2})
    EXPECT_GE(test::ContrastRatio(test::RgbOfWinColor(kDefaultPrintColors[i]), 0xFFFFFF), 3.0) << i;
  // Shows why the replacement is needed; if the earlier colour reached 3 : 1, there would be no
  // reason to touch stored values.
  EXPECT_LT(test::ContrastRatio(test::RgbOfWinColor(kEarlierPrintColors[1]), 0xFFFFFF), 3.0);
  const struct {
    const char* name;
    int slot;
    std::int32_t stored, read;
  } cases[] = {
      {"druckLeqK", 1, kEarlierPrintColors[1], kDefaultPrintColors[1]},
      {"druckLeqK", 1, 0x00FE00, 0x00FE00},
      {"druckLeqK", 1, 0x0000FF, 0x0000FF},
      {"druckLeq", 0, 0x00FF00, 0x00FF00},
  };
  for (const auto& c : cases) {
    test::TempRegistry reg;
    {
      TRegistry r;
      ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
      r.WriteInteger(QString::fromLatin1(c.name), c.stored);
    }
    EXPECT_EQ(ReadAll().printColors[static_cast<std::size_t>(c.slot)], c.read) << c.name << std::hex << " " << c.stored;
  }
}
