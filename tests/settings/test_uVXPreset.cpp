// Measurement definitions: the built-in DIN 15905-5 definition, the preset ids, the short texts,
// and the current and user definitions in the settings store.
#include <gtest/gtest.h>

#include "common/uMainStrings.h"
#include "platform/uRegistry.h"
#include "platform/uRound.h"
#include "settings/uVXPreset.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

// Fixture for the tests that go through the settings store. gtest builds a new object for each
// test, so registry_ is constructed before SetUp runs and destroyed after TearDown, and no test
// works on the registry object of another.
class Presets : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body. The UI language is global state and decides several
  // expected texts, so every test starts from English.
  void SetUp() override {
    ASSERT_TRUE(registry_.IsValid());
    SetUiLanguage(kLangEnglish);
  }
  // gtest calls this even after a fatal failure in the body, so a test that stopped while the
  // language was German does not pass it on to the next.
  void TearDown() override { SetUiLanguage(kLangEnglish); }
  // The handler as the main window sets it up at start-up.
  static TVXPresetHandler StartUp() {
    // Neither path exists, so no file definitions are loaded and ids from 0 upwards are free. The
    // order matters: SetCurrent fills the current definition with the DIN one, then
    // GetPresetIntern puts stored values over it. Without the key the DIN values stay.
    TVXPresetHandler h(QStringLiteral("/nonexistent/Presets"), QStringLiteral("/nonexistent/VX_PRESETS"));
    h.SetCurrent(kPresetDin);
    h.GetPresetIntern(kRegistryKey);
    return h;
  }
  test::TempRegistry registry_;
};

// Checks the entries of the built-in definition and also those a key without preset values yields,
// so both are held to the same table. The checks are not fatal: one run reports each entry that
// differs, counted from 1.
void ExpectEntries(const TVXPreset& p) {
  // ART, Filter, Dauer, Gelb, Rot, Status of the three entries.
  const TPresetMessung rows[3] = {{1, 1, 1800, 95.0, 99.0, 2}, {1, 1, 10, 95.0, 99.0, 1}, {2, 2, 2, 130.0, 135.0, 2}};
  for (int e = 0; e < 3; ++e) EXPECT_EQ(p.messungen[e], rows[e]) << "entry " << e + 1;
}

}  // namespace

TEST(DinPresetTable, AsTheStandardSetsIt) {
  const TVXPreset p = DinPreset();
  ExpectEntries(p);
  EXPECT_EQ(p.vor, QStringLiteral("DIN 15905-5"));
  EXPECT_EQ(p.InfoD, QStringLiteral("Deutschland (DIN15905-5)"));
  EXPECT_EQ(p.InfoE, QStringLiteral("Germany (DIN15905-5)"));
  EXPECT_TRUE(p.fn.isEmpty());
  EXPECT_TRUE(p.linkLeqK && p.kalAb && p.offCheck && p.checkH);
  EXPECT_FALSE(p.endDirect || p.isUser);
  EXPECT_EQ(p.leqColorMode, 1);
  EXPECT_EQ(p.naKoS, 0);
  // The date is a day count from 30 December 1899: 1 January 2022 is 44562, and 181 days later is
  // 1 July, 44743. The literal pins the number itself, the next line the calendar date behind it.
  EXPECT_EQ(p.lastModDate, 44743.0);
  EXPECT_EQ(p.lastModDate, EncodeDate(2022, 7, 1));
  // The notation of its entries.
  EXPECT_EQ(LeqDurationText(1, 1800, true, 2), QStringLiteral("LAeq30min (Fixed)"));
  EXPECT_EQ(LeqDefinitionText(p.messungen[0], true, kLangEnglish), QStringLiteral("LAeq30min (Fixed)"));
  EXPECT_EQ(LevelDefinitionText(p.messungen[2]), QStringLiteral("LCpeak"));
}

TEST_F(Presets, ShortTextsOfTheEntries) {
  TVXPresetHandler h = StartUp();
  const TVXPreset din = h.GetPreset(kPresetDin);
  EXPECT_EQ(h.GetInfo(din, 0), QStringLiteral("LAeq30min (Fixed)"));
  EXPECT_EQ(h.GetInfo(din, 1), QStringLiteral("LAeq10s"));
  EXPECT_EQ(h.GetInfo(din, 2), QStringLiteral("LCpeak"));
  // GetInfo counts entries from 0, so 3 is just past the end. A bad entry gives a text holding the
  // number, not an exception.
  EXPECT_EQ(h.GetInfo(din, 3), QStringLiteral("Invalid Preset: 3"));
  EXPECT_EQ(h.GetInfo(din, -1), QStringLiteral("Invalid Preset: -1"));
  TVXPreset p = din;
  // A negative Dauer means a moving period of that many seconds: -600 reads as 10min (Moving),
  // where 1800 read as 30min (Fixed). Filter 2 turns the letter A into C.
  p.messungen[0].Dauer = -600;
  p.messungen[0].Filter = 2;
  EXPECT_EQ(h.GetInfo(p, 0), QStringLiteral("LCeq10min (Moving)"));
  // -2 is a special value, not a moving period of two seconds. It selects the whole measurement,
  // and the filter does not appear in the text.
  p.messungen[0].Dauer = -2;
  p.messungen[0].Filter = 4;
  EXPECT_EQ(h.GetInfo(p, 0), QStringLiteral("Leq of the whole measurement"));
  p.messungen[2] = {2, 1, 1680, 0, 0, 2};
  EXPECT_EQ(h.GetInfo(p, 2), QStringLiteral("LAimpulse"));
  // The language is looked up at each call: the same handler and the same records now give German
  // texts.
  SetUiLanguage(kLangGerman);
  EXPECT_EQ(h.GetInfo(din, 0), QStringLiteral("LAeq30min (Raster)"));
  EXPECT_EQ(h.GetInfo(p, 2), QStringLiteral("LAimpuls"));
  EXPECT_EQ(h.GetInfoById(kPresetDin, 1), QStringLiteral("LAeq10s"));
  EXPECT_EQ(h.GetInfoById(0, 1), QStringLiteral("---"));  // no file definitions
}

TEST_F(Presets, IdsTextsAndInvalidIds) {
  TVXPresetHandler h = StartUp();
  // The second argument picks the language, 1 German and 2 English, whatever the UI language is.
  EXPECT_EQ(h.GetPresetText(kPresetDin, 1), QStringLiteral("Deutschland (DIN15905-5)"));
  EXPECT_EQ(h.GetPresetText(kPresetDin, 2), QStringLiteral("Germany (DIN15905-5)"));
  EXPECT_EQ(h.GetPresetText(kPresetDin, 3), QStringLiteral("Invalid Language Id: 3"));
  EXPECT_EQ(h.GetPresetText(7, 1), QStringLiteral("Invalid Preset Id: 7"));
  EXPECT_EQ(h.GetVorschrift(kPresetDin), QStringLiteral("DIN 15905-5"));
  EXPECT_EQ(h.GetVorschrift(-4), QStringLiteral("Invalid Preset Id: -4"));
  // The text functions answer a bad id with a message, but GetPreset has no record to return and
  // throws. Id 0 is bad only until a file definition is appended below.
  EXPECT_THROW(h.GetPreset(-4), ERangeError);
  EXPECT_THROW(h.GetPreset(0), ERangeError);

  // Definitions from files take the ids 0 .. count-1.
  TVXPreset file = DinPreset();
  file.InfoD = QStringLiteral("Datei");
  file.InfoE = QStringLiteral("File");
  file.isUser = true;
  file.leqColorMode = 2;
  file.fn = QStringLiteral("/x/a.vup");
  h.AppendFilePreset(file);
  ASSERT_EQ(h.GetPresetCount(), 1);
  EXPECT_EQ(h.GetPresetText(0, 2), QStringLiteral("File"));
  EXPECT_EQ(h.GetPresetText(1, 2), QStringLiteral("Invalid Preset Id: 1"));
  EXPECT_TRUE(h.IsUserPreset(0));
  // Both the built-in definition and an id that does not exist answer false, without an exception.
  EXPECT_FALSE(h.IsUserPreset(kPresetDin));
  EXPECT_FALSE(h.IsUserPreset(5));
  EXPECT_EQ(h.GetLeqColorMode(0), 2);
  EXPECT_EQ(h.GetLeqColorMode(kPresetCurrent), 1);
  EXPECT_TRUE(h.SetLeqColorMode(0, 3));
  EXPECT_EQ(h.GetLeqColorMode(0), 3);
  // The colour mode of the current definition cannot be set this way. The call reports the refusal
  // by returning false.
  EXPECT_FALSE(h.SetLeqColorMode(kPresetCurrent, 3));

  const TVXPreset before = h.GetPreset(kPresetCurrent);
  // Ids that name no definition leave the current one as it was. 1 is the first id past the single
  // file definition, and -4 was refused by GetPreset above.
  for (const int bad : {-5, -4, 1, 100}) {
    h.SetCurrent(bad);
    EXPECT_EQ(h.GetPreset(kPresetCurrent), before) << bad;
  }
  h.SetCurrent(0);
  EXPECT_EQ(h.GetPreset(kPresetCurrent).fn, QStringLiteral("/x/a.vup"));
  h.SetCurrent(kPresetDin);
  EXPECT_EQ(h.GetPreset(kPresetCurrent), DinPreset());

  // The built-in definition never changes; the others take a copy.
  TVXPreset changed = file;
  changed.messungen[0].Rot = 100.0;
  // Writing to the built-in id is ignored without an error, although the record differs, for
  // example with a Rot of 100 in place of 99.
  h.SetPreset(kPresetDin, changed);
  EXPECT_EQ(h.GetPreset(kPresetDin), DinPreset());
  h.SetPreset(kPresetUser, changed);
  EXPECT_EQ(h.GetPreset(kPresetUser), changed);
  h.SetDinPreset(kPresetUser);
  EXPECT_EQ(h.GetPreset(kPresetUser), DinPreset());
}

TEST_F(Presets, FirstStartWithoutKeyThenSavedAndReadAgain) {
  TVXPresetHandler h = StartUp();
  EXPECT_EQ(h.GetPreset(kPresetCurrent), DinPreset());
  TVXPreset user = DinPreset();
  // On a first start the user definition is the DIN one under its own two names. The colon and the
  // trailing space belong to the names.
  user.InfoD = QStringLiteral("Benutzerpreset: ");
  user.InfoE = QStringLiteral("User preset: ");
  EXPECT_EQ(h.GetPreset(kPresetUser), user);

  h.SavePresetIntern(kRegistryKey);
  registry_.Reload();  // as the next run reads the file
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kRegistryKey));
  // Names in the order they are written, first "Current", then "User".
  QStringList names;
  for (const QString& prefix : {QStringLiteral("Current"), QStringLiteral("User")}) {
    // A name is prefix, entry number from 1 and suffix, so the list runs Current1ART,
    // Current1Filter and so on, then CurrentVor. That makes 3 x 6 + 11 = 29 names per definition,
    // 58 in all. The comparison includes the order, so a value that is added, renamed or moved
    // fails it. Neither fn nor isUser has a name here.
    for (int e = 1; e <= 3; ++e)
      for (const char* s : {"ART", "Filter", "Dauer", "Ge", "Ro", "S"}) names << prefix + QString::number(e) + s;
    for (const char* s : {"Vor", "infoD", "infoE", "KalNach", "EndDirect", "KalAb", "NaKoS", "CheckH", "LastModDate",
                          "LeqColorMode", "LeqK"})
      names << prefix + s;
  }
  EXPECT_EQ(reg.GetValueNames(), names);
  EXPECT_EQ(reg.ReadFloat(QStringLiteral("Current1Ro"), 0), 99.0);
  // Reals are stored as binary data and booleans as integers. The reading side depends on these
  // types, as the last test shows.
  EXPECT_EQ(reg.GetDataType(QStringLiteral("User3Ge")), TRegDataType::rdBinary);
  EXPECT_EQ(reg.GetDataType(QStringLiteral("UserKalAb")), TRegDataType::rdInteger);
  EXPECT_EQ(reg.ReadString(QStringLiteral("UserinfoE"), QString()), QStringLiteral("User preset: "));
  reg.CloseKey();

  // StartUp sets the current definition to DIN again before it reads, so isUser being true shows
  // that the stored values were really taken.
  TVXPresetHandler next = StartUp();
  TVXPreset current = DinPreset();
  current.isUser = true;  // read from the store
  EXPECT_EQ(next.GetPreset(kPresetCurrent), current);
  user.isUser = true;
  EXPECT_EQ(next.GetPreset(kPresetUser), user);
}

TEST_F(Presets, AKeyWithoutPresetValuesGivesTheDefaults) {
  {
    // Creates the key and nothing in it. This differs from a missing key, where the DIN definition
    // stays with its own names and date. The block ends reg before the handler reads.
    TRegistry reg;
    ASSERT_TRUE(reg.CreateKey(kRegistryKey));
  }
  // Must come before StartUp, because the default for vor is taken in the UI language while
  // reading. InfoD and InfoE keep their own languages.
  SetUiLanguage(kLangGerman);
  // A missing date defaults to the time of reading, which cannot be known exactly, so the result
  // is bracketed by two clock readings.
  const TDateTime before = Now();
  TVXPresetHandler h = StartUp();
  const TDateTime after = Now();
  for (const int id : {kPresetCurrent, kPresetUser}) {
    const TVXPreset p = h.GetPreset(id);
    ExpectEntries(p);
    EXPECT_EQ(p.vor, QStringLiteral("Eigene Vorgabe"));  // in the UI language
    EXPECT_EQ(p.InfoD, QStringLiteral("Eigene Vorgabe"));
    EXPECT_EQ(p.InfoE, QStringLiteral("User defined setting"));
    EXPECT_TRUE(p.isUser && p.offCheck && p.kalAb && p.checkH && p.linkLeqK);
    EXPECT_FALSE(p.endDirect);
    EXPECT_EQ(p.naKoS, 0);
    EXPECT_EQ(p.leqColorMode, 1);
    EXPECT_GE(p.lastModDate, before);
    EXPECT_LE(p.lastModDate, after);
  }
}

TEST_F(Presets, StoredValuesReadBackWithTheirRules) {
  {
    TVXPresetHandler h = StartUp();
    TVXPreset user = h.GetPreset(kPresetUser);
    user.kalAb = false;
    user.offCheck = false;
    user.endDirect = true;
    user.naKoS = 2;
    user.messungen[1] = {1, 2, 600, 90.5, 97.25, 2};  // a short-term period is positive
    // The fraction .75 is 18:00. Like 90.5 and 97.25 it is exact in binary, so the comparison
    // after reading can be exact too.
    user.lastModDate = 45000.75;
    user.leqColorMode = 3;
    user.linkLeqK = false;
    user.vor = QStringLiteral("Eigene \"Regel\"\r\nZeile 2");
    h.SetPreset(kPresetUser, user);
    h.SavePresetIntern(kRegistryKey);
  }
  {
    // A value of the current definition written by another spelling and a contradiction:
    // end directly together with a verification afterwards.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kRegistryKey, false));
    // With the old spelling removed, the 100.0 expected below can only come from the upper-case
    // name, which shows that lookup ignores case.
    reg.DeleteValue(QStringLiteral("Current1Ro"));
    reg.WriteFloat(QStringLiteral("CURRENT1RO"), 100.0);
    reg.WriteBool(QStringLiteral("CurrentKalNach"), true);
    // KalNach is the stored form of offCheck. Since it is on, endDirect reads false despite the
    // non-zero 7 here.
    reg.WriteInteger(QStringLiteral("CurrentEndDirect"), 7);
    reg.WriteString(QStringLiteral("CurrentNaKoS"), QStringLiteral("3"));  // wrong type: default
  }
  registry_.Reload();
  TVXPresetHandler h = StartUp();
  const TVXPreset user = h.GetPreset(kPresetUser);
  EXPECT_FALSE(user.kalAb);
  EXPECT_FALSE(user.offCheck);
  EXPECT_TRUE(user.endDirect);
  EXPECT_EQ(user.naKoS, 2);
  // The extra parentheses keep the commas inside the braces from splitting the macro arguments.
  EXPECT_EQ(user.messungen[1], (TPresetMessung{1, 2, 600, 90.5, 97.25, 2}));
  EXPECT_EQ(user.lastModDate, 45000.75);
  EXPECT_EQ(user.leqColorMode, 3);
  EXPECT_FALSE(user.linkLeqK);
  EXPECT_EQ(user.vor, QStringLiteral("Eigene \"Regel\"\r\nZeile 2"));
  const TVXPreset current = h.GetPreset(kPresetCurrent);
  EXPECT_EQ(current.messungen[0].Rot, 100.0);
  EXPECT_TRUE(current.offCheck);
  EXPECT_FALSE(current.endDirect);
  EXPECT_EQ(current.naKoS, 0);
}

TEST_F(Presets, ReadingKeepsTheFileNameOfTheRecord) {
  TVXPresetHandler h = StartUp();
  // Saving first creates the key, so the second read finds stored values. The file name is not
  // among them and must survive the read.
  h.SavePresetIntern(kRegistryKey);
  TVXPreset withFile = h.GetPreset(kPresetUser);
  withFile.fn = QStringLiteral("/x/mine.vup");
  h.SetPreset(kPresetUser, withFile);
  h.GetPresetIntern(kRegistryKey);
  EXPECT_EQ(h.GetPreset(kPresetUser).fn, QStringLiteral("/x/mine.vup"));
}

TEST_F(Presets, ValuesOfAnotherTypeReadAsAbsentAndEndDirectIsStoredWithoutOffCheck) {
  {
    TVXPresetHandler h = StartUp();
    TVXPreset user = h.GetPreset(kPresetUser);
    user.offCheck = true;
    user.endDirect = true;  // contradicts the verification afterwards
    h.SetPreset(kPresetUser, user);
    h.SavePresetIntern(kRegistryKey);
  }
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kRegistryKey, false));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("UserEndDirect")), TRegDataType::rdInteger);
    // The contradiction is already settled when writing: offCheck wins and endDirect is stored as
    // 0. The default of -1 tells a stored 0 from a missing value.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("UserEndDirect"), -1), 0);
    // Values stored with another type than the preset values have: each keeps its default.
    reg.WriteInteger(QStringLiteral("User1Ge"), 100);
    const char four[4] = {0, 0, 0x48, 0x42};  // a 4-byte float is not a stored real
    reg.WriteBinaryData(QStringLiteral("User1Ro"), four, 4);
    // Types are not converted, even where the number would fit: Dauer stays 1800, and the text "0"
    // below does not turn kalAb off.
    reg.WriteFloat(QStringLiteral("User1Dauer"), 600.0);
    reg.WriteInteger(QStringLiteral("UserinfoD"), 5);
    reg.WriteString(QStringLiteral("UserKalAb"), QStringLiteral("0"));
    reg.WriteString(QStringLiteral("UserLastModDate"), QStringLiteral("45000"));
  }
  registry_.Reload();
  const TDateTime before = Now();
  TVXPresetHandler h = StartUp();
  const TVXPreset user = h.GetPreset(kPresetUser);
  EXPECT_EQ(user.messungen[0], (TPresetMessung{1, 1, 1800, 95.0, 99.0, 2}));
  EXPECT_EQ(user.InfoD, QStringLiteral("Eigene Vorgabe"));
  EXPECT_TRUE(user.kalAb);
  // The stored text 45000 is a day in 2023, so a date not before this reading of the clock proves
  // that the default, the current time, was used.
  EXPECT_GE(user.lastModDate, before);
  EXPECT_TRUE(user.offCheck);
  EXPECT_FALSE(user.endDirect);
}
