// Measurement definitions from files: the folder scan, reading and writing user preset files,
// the enciphered built-in files the build ships, the INI text's value syntax and encodings, and
// the checks that keep unreadable numbers out of the definitions (files and settings store).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "common/uCp1252.h"
#include "common/uMainStrings.h"
#include "common/uMemIni.h"
#include "common/uVXCipher.h"
#include "platform/uRegistry.h"
#include "settings/uVXPreset.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

// The values are ART, Filter, Dauer, Gelb, Rot and Status, for entries 1 to 3. The same rows are
// expected from files with missing keys and from unreadable numbers in the settings store, so both
// readers must share these defaults.
const TPresetMessung kDefaultRows[3] = {
    {1, 1, 1800, 95.0, 99.0, 2}, {1, 1, 10, 95.0, 99.0, 1}, {2, 2, 2, 130.0, 135.0, 2}};

// Creates the folder first, since QFile does not, and replaces an existing file's content. A
// failed ASSERT leaves only this function; the calling test goes on.
void WriteBytes(const QString& fn, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(fn).path());
  QFile f(fn);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << fn.toStdString();
  f.write(bytes);
}

// A file that cannot be opened gives the same empty result as an empty file, so callers check the
// content.
QByteArray ReadBytes(const QString& fn) {
  QFile f(fn);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Both texts are the same, so the tests need not care which of the two a lookup picks. arg()
// replaces both places of %1 at once.
QByteArray Ini(const QString& infoD) {
  return QStringLiteral("[Info]\r\nInfoD=%1\r\nInfoE=%1\r\n").arg(infoD).toLatin1();
}

// The file names of the listed definitions, relative to root.
QStringList Listed(const TVXPresetHandler& h, const QString& root) {
  // Goes by id, so the order of the result is the order of the ids and can be compared directly.
  QStringList out;
  for (int i = 0; i < h.GetPresetCount(); ++i) out << QDir(root).relativeFilePath(h.GetPreset(i).fn);
  return out;
}

class PresetFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp() keeps the test's body from running, so the tests can rely on the
    // folder and the store.
    ASSERT_TRUE(dir_.isValid() && registry_.IsValid());
    SetUiLanguage(kLangEnglish);
  }
  QString Builtin(const QString& name) const { return dir_.filePath(QStringLiteral("Presets/") + name); }
  QString User(const QString& name) const { return dir_.filePath(QStringLiteral("VX_PRESETS/") + name); }
  // Gives a new handler at every call, so a file rewritten in between is read by a handler that
  // holds nothing from before.
  TVXPresetHandler Handler() const {
    return TVXPresetHandler(dir_.filePath(QStringLiteral("Presets")), dir_.filePath(QStringLiteral("VX_PRESETS")));
  }
  QTemporaryDir dir_;
  test::TempRegistry registry_;
};

}  // namespace

TEST_F(PresetFiles, FolderScansListBuiltInThenUserFilesSortedByName) {
  struct Case {
    const char* what;
    QStringList builtIn, user;
    QStringList expected;  // relative to the temporary folder, in id order
  };
  // Names are sorted without regard to case: a, B, z, where plain character codes would put B
  // first. Built-in files take the lower ids. Each folder lists just its own extension, so x.vup
  // among the built-in files and u.vxl among the user files are both passed over.
  const Case cases[] = {
      {"two built-in and one user file",
       {"b.vxl", "a.vxl"},
       {"u.vup"},
       {"Presets/a.vxl", "Presets/b.vxl", "VX_PRESETS/u.vup"}},
      {"only user files",
       {},
       {"z.vup", "B.VUP", "a.vup"},
       {"VX_PRESETS/a.vup", "VX_PRESETS/B.VUP", "VX_PRESETS/z.vup"}},
      {"other extensions are not listed", {"x.vup", "y.ini"}, {"u.vxl", "v.txt"}, {}},
      {"none", {}, {}, {}},
  };
  for (const Case& c : cases) {
    // Folders come into being only through WriteBytes(). In the last case neither of them exists,
    // and the handler must take that as an empty list.
    QTemporaryDir d;
    for (const QString& n : c.builtIn)
      WriteBytes(d.filePath(QStringLiteral("Presets/") + n), EncryptPresetBytes(Ini(QStringLiteral("B ") + n)));
    for (const QString& n : c.user)
      WriteBytes(d.filePath(QStringLiteral("VX_PRESETS/") + n), Ini(QStringLiteral("U ") + n));
    TVXPresetHandler h(d.filePath(QStringLiteral("Presets")), d.filePath(QStringLiteral("VX_PRESETS")));
    EXPECT_EQ(Listed(h, d.path()), c.expected) << c.what;
    // The list was already made by the calls above. Scanning again reports whether there is
    // anything and must not add the same files twice, which the count after it checks.
    EXPECT_EQ(h.ScanForData(), !c.expected.isEmpty()) << c.what;
    EXPECT_EQ(h.GetPresetCount(), c.expected.size()) << c.what;
    // Every file carries its own name at the end of its text, "B a.vxl" for example, so this ties
    // the id to the content and not just to the path.
    for (int i = 0; i < h.GetPresetCount(); ++i)
      EXPECT_TRUE(h.GetPresetText(i, 1).endsWith(QFileInfo(c.expected[i]).fileName())) << c.what << " id " << i;
  }
}

TEST_F(PresetFiles, MissingKeysTakeTheFileDefaults) {
  WriteBytes(User(QStringLiteral("only.vup")), "[Info]\r\nInfoD=Test\r\n");
  const QString fn = User(QStringLiteral("only.vup"));
  const TVXPreset p = Handler().LoadPreset(fn);
  for (int e = 0; e < 3; ++e) EXPECT_EQ(p.messungen[e], kDefaultRows[e]) << "entry " << e + 1;
  EXPECT_EQ(p.InfoD, QStringLiteral("Test"));
  EXPECT_EQ(p.vor, QStringLiteral("DIN15905-5"));
  EXPECT_EQ(p.InfoE, QStringLiteral("Information in English Language"));
  // LoadPreset() leaves the mark unset even for a file in the user folder; LoadUserPreset() is
  // what sets it.
  EXPECT_FALSE(p.isUser);
  EXPECT_EQ(p.fn, fn);
  EXPECT_TRUE(p.offCheck && p.kalAb && p.checkH && p.linkLeqK);
  EXPECT_EQ(p.leqColorMode, 1);
  const QDateTime mtime = QFileInfo(fn).lastModified();
  // The file has no LastModDate, so its modification time in local time stands in. The comparison
  // allows a second because the time passes through a floating-point day count.
  EXPECT_NEAR(p.lastModDate, UtcToLocal(UnixMsToDateTime(mtime.toMSecsSinceEpoch())), kOneSecond);

  // "EndDirect" only holds without the verification after the measurement.
  for (const auto& [nach, expected] : {std::pair{"1", false}, std::pair{"0", true}}) {
    WriteBytes(fn, QByteArray("[Ende]\nEndDirect=1\n[Kalibrierung]\nNach=") + nach + "\n");
    EXPECT_EQ(Handler().LoadPreset(fn).endDirect, expected) << "Nach=" << nach;
  }
  // Capitals in the extension read the same; another extension gives the built-in definition.
  WriteBytes(User(QStringLiteral("CAPS.VUP")), "[Info]\nInfoD=Caps\n");
  EXPECT_EQ(Handler().LoadPreset(User(QStringLiteral("CAPS.VUP"))).InfoD, QStringLiteral("Caps"));
  // The content would be readable, so it is the extension alone that leads to the built-in
  // definition.
  WriteBytes(User(QStringLiteral("x.txt")), "[Info]\nInfoD=Text\n");
  EXPECT_EQ(Handler().LoadPreset(User(QStringLiteral("x.txt"))), DinPreset());
  EXPECT_EQ(Handler().LoadPreset(User(QStringLiteral("missing.vup"))), DinPreset());
  // A folder with the right extension exists under that path but is no file, and must be treated
  // like a missing one.
  QDir().mkpath(User(QStringLiteral("folder.vup")));
  EXPECT_EQ(Handler().LoadPreset(User(QStringLiteral("folder.vup"))), DinPreset());
}

TEST_F(PresetFiles, SavedUserDefinitionLoadsBackAndKeepsTheFileRest) {
  TVXPresetHandler h = Handler();
  h.SetCurrent(kPresetDin);
  h.GetPresetIntern(kRegistryKey);
  TVXPreset u = h.GetPreset(kPresetUser);
  // Entry 1 may have a negative Dauer, which has to survive the file. For entry 2 the reader would
  // put the default in its place, so a positive number is used there.
  u.messungen[0] = {1, 2, -600, 94.5, 99.25, 2};
  u.messungen[1].Dauer = 30;
  u.messungen[2] = {2, 1, 6000, 120.0, 125.0, 1};
  u.InfoD = QStringLiteral("Bühne Süd – Łódź");  // "Ł" is no Windows-1252 character
  u.InfoE = QStringLiteral("Stage south");
  u.vor = QStringLiteral("Hausregel");
  u.offCheck = false;
  u.endDirect = true;
  u.kalAb = false;
  u.naKoS = 1;
  u.leqColorMode = 2;
  u.lastModDate = 45000.25;
  // Set to false on purpose: loading the file as the user definition must turn it to true, as the
  // expected record below says.
  u.isUser = false;
  h.SetPreset(kPresetUser, u);

  // An existing file with a key and a section of its own.
  const QString fn = User(QStringLiteral("mine.vup"));
  // Rot is there already with another value, so the writer has to replace it where it stands,
  // while Extra and the section Fremd are not its own and must be kept.
  WriteBytes(fn, "[Messung 1]\r\nExtra=7\r\nRot=80\r\n[Fremd]\r\nA=b\r\n");
  QString error;
  ASSERT_TRUE(h.SavePresetToFile(fn, kPresetUser, &error)) << error.toStdString();
  const QByteArray bytes = ReadBytes(fn);
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "text beyond Windows-1252 is written as UTF-8 with a mark";

  // The sections and keys in the writer's order, the foreign ones where they were.
  TMemIniFile ini(bytes);
  // Sections already in the file keep their places, here Messung 1 and Fremd, and the missing ones
  // follow in the writer's order. The keys of Messung 1 work the same way: Extra and Rot stay in
  // front and the other five are added behind.
  EXPECT_EQ(ini.Sections(), (QStringList{"Messung 1", "Fremd", "Messung 2", "Messung 3", "Info", "Kalibrierung", "Ende",
                                         "Nachkomma", "Headroom", "LeqK", "Leq", "User"}));
  EXPECT_EQ(ini.Keys(QStringLiteral("Messung 1")),
            (QStringList{"Extra", "Rot", "ART", "Filter", "Dauer", "Gelb", "Status"}));
  EXPECT_EQ(ini.Keys(QStringLiteral("Messung 2")), (QStringList{"ART", "Filter", "Dauer", "Gelb", "Rot", "Status"}));
  EXPECT_EQ(ini.Keys(QStringLiteral("Info")), (QStringList{"Vorschrift", "InfoD", "InfoE", "LastModDate"}));
  EXPECT_EQ(ini.Keys(QStringLiteral("Kalibrierung")), (QStringList{"Nach", "Ab"}));
  // Asked for in lower case although the file has Fremd and A: names are found whatever their
  // case.
  EXPECT_EQ(ini.ReadString(QStringLiteral("fremd"), QStringLiteral("a"), QString()), QStringLiteral("b"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Messung 1"), QStringLiteral("Rot"), QString()), QStringLiteral("99.25"));

  ASSERT_EQ(h.LoadUserPreset(fn), TVXPresetHandler::TLoadResult::Loaded);
  TVXPreset expected = u;
  expected.fn = fn;
  expected.isUser = true;
  EXPECT_EQ(h.GetPreset(kPresetUser), expected);

  // An invalid id writes nothing; a folder that does not exist is a failure the caller hears of.
  EXPECT_FALSE(h.SavePresetToFile(User(QStringLiteral("bad.vup")), 5, &error));
  EXPECT_FALSE(QFileInfo::exists(User(QStringLiteral("bad.vup"))));
  // Saving does not create missing folders.
  EXPECT_FALSE(h.SavePresetToFile(dir_.filePath(QStringLiteral("no/such/folder/x.vup")), kPresetUser, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(PresetFiles, LoadingANonPresetFileChangesNothing) {
  TVXPresetHandler h = Handler();
  TVXPreset u = DinPreset();
  u.InfoD = QStringLiteral("Keep me");
  h.SetPreset(kPresetUser, u);
  WriteBytes(User(QStringLiteral("note.txt")), "[Info]\nInfoD=Text\n");
  QByteArray big = "[Info]\nInfoD=Big\n";
  // The text before the filling is a valid definition, and the filling is as long as the limit.
  // The file is thus over it by the 17 bytes of the text, and its size is the only ground for
  // refusing it.
  big.append(QByteArray(TVXPresetHandler::kMaxPresetFileSize, ';'));
  WriteBytes(User(QStringLiteral("big.vup")), big);
  // These bytes do not decipher to a definition. The file exists, so the result is NotPresetFile
  // and not Missing.
  WriteBytes(Builtin(QStringLiteral("noise.vxl")), QByteArray(64, '\x5A'));
  const std::pair<QString, TVXPresetHandler::TLoadResult> cases[] = {
      {User(QStringLiteral("note.txt")), TVXPresetHandler::TLoadResult::NotPresetFile},
      {User(QStringLiteral("big.vup")), TVXPresetHandler::TLoadResult::NotPresetFile},
      {Builtin(QStringLiteral("noise.vxl")), TVXPresetHandler::TLoadResult::NotPresetFile},
      {User(QStringLiteral("missing.vup")), TVXPresetHandler::TLoadResult::Missing},
  };
  for (const auto& [fn, result] : cases) {
    EXPECT_EQ(h.LoadUserPreset(fn), result) << fn.toStdString();
    // The whole record is compared, so a definition taken over in part before the refusal would
    // show.
    EXPECT_EQ(h.GetPreset(kPresetUser), u) << fn.toStdString();
  }
}

TEST(PresetIniValues, NumbersAsTheFilesWriteThem) {
  // Whatever the desktop's locale, "." and "," both read and "." is written.
  const QLocale before;
  // German writes a decimal comma, so a reader or writer that followed the locale would give other
  // results than the ones expected here.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  struct Case {
    const char* text;
    std::optional<std::int32_t> integer;
    std::optional<double> real;
  };
  // An empty optional means unreadable, which keeps it apart from a 0. Hexadecimal is read for
  // integers only, and a leading 0 does not mean octal: "010" is 10. 99999999999 is beyond 32 bits
  // but fits a real. 1e999 is too large for a double and is refused, while 1e300 is a number here
  // and is sorted out later as a limit.
  const Case cases[] = {
      {"0x1E", 30, std::nullopt},
      {"010", 10, 10.0},
      {"-7", -7, -7.0},
      {"95.5", std::nullopt, 95.5},
      {"95,5", std::nullopt, 95.5},
      {" 99 ", 99, 99.0},
      {"nan", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"-INF", std::nullopt, std::nullopt},
      {"1e300", std::nullopt, 1e300},
      {"1e999", std::nullopt, std::nullopt},
      {"0x", std::nullopt, std::nullopt},
      {"1,5.2", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"99999999999", std::nullopt, 99999999999.0},
      {"12abc", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseIniInteger(QString::fromLatin1(c.text)), c.integer) << c.text;
    EXPECT_EQ(ParseIniReal(QString::fromLatin1(c.text)), c.real) << c.text;
  }
  EXPECT_EQ(FormatIniReal(99.5), QStringLiteral("99.5"));
  EXPECT_EQ(FormatIniReal(44743.0), QStringLiteral("44743"));
  // The sum is 0.30000000000000004 in binary floating point, so the writer must round to fewer
  // digits than a double can show.
  EXPECT_EQ(FormatIniReal(0.1 + 0.2), QStringLiteral("0.3"));
  // The default locale is shared by the whole program and must not stay German for later tests.
  QLocale::setDefault(before);
}

TEST(PresetIniValues, UnreadableNumbersInAFileGiveTheDefaults) {
  QTemporaryDir d;
  const QString fn = d.filePath(QStringLiteral("v.vup"));
  struct Case {
    const char* lines;  // inside [Messung n]
    int entry;
    TPresetMessung expected;
  };
  // A limit is read as a real, which has no hexadecimal form, so Gelb=0x5A gives the default 95
  // and not 90. A Dauer of 0 falls back in every entry; a negative one is kept in entry 1 (-600)
  // and replaced in entry 2 (-10 gives 10). 0x1770 is 6000.
  const Case cases[] = {
      {"Rot=99,5\nGelb=0x5A", 1, {1, 1, 1800, 95.0, 99.5, 2}},
      {"Rot=nan\nGelb=inf", 1, {1, 1, 1800, 95.0, 99.0, 2}},
      {"Rot=1e300\nGelb=-1e300", 3, {2, 2, 2, 130.0, 135.0, 2}},
      {"Dauer=0", 1, {1, 1, 1800, 95.0, 99.0, 2}},
      {"Dauer=-600\nStatus=010", 1, {1, 1, -600, 95.0, 99.0, 10}},
      {"Dauer=0", 2, {1, 1, 10, 95.0, 99.0, 1}},
      {"Dauer=-10", 2, {1, 1, 10, 95.0, 99.0, 1}},
      {"Dauer=0", 3, {2, 2, 2, 130.0, 135.0, 2}},
      {"Dauer=0x1770\nFilter=1", 3, {2, 1, 6000, 130.0, 135.0, 2}},
  };
  TVXPresetHandler h(d.filePath(QStringLiteral("none")), d.filePath(QStringLiteral("none")));
  for (const Case& c : cases) {
    WriteBytes(fn, QStringLiteral("[Messung %1]\n%2\n[Info]\nLastModDate=nan\n").arg(c.entry).arg(c.lines).toLatin1());
    const TVXPreset p = h.LoadPreset(fn);
    EXPECT_EQ(p.messungen[c.entry - 1], c.expected) << c.lines;
    // The file was written a moment ago, so its time lies far above 40000 days, whereas a date
    // left at 0 would fail.
    EXPECT_TRUE(std::isfinite(p.lastModDate) && p.lastModDate > 40000) << "the file's time stands in";
  }
}

TEST(PresetIniValues, EncodingsAreReadAndKeptOnRewriting) {
  const QString text = QStringLiteral("[Info]\r\nInfoD=Prüfung für Bühne\r\n");
  struct Case {
    const char* what;
    QByteArray bytes;
    TIniEncoding found;
  };
  QStringEncoder utf16(QStringEncoder::Utf16LE);
  // Without a mark the bytes themselves decide. In Windows-1252 "ü" is the single byte 0xFC, which
  // does not occur in valid UTF-8, so the last two cases can be told apart.
  const Case cases[] = {
      {"UTF-16LE with mark", QByteArray("\xFF\xFE") + QByteArray(utf16.encode(text)), TIniEncoding::Utf16Le},
      {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), TIniEncoding::Utf8Bom},
      {"Windows-1252", StringToCp1252(text), TIniEncoding::Ansi},
      {"UTF-8 without mark", text.toUtf8(), TIniEncoding::Utf8},
  };
  QTemporaryDir d;
  TVXPresetHandler h(d.filePath(QStringLiteral("none")), d.filePath(QStringLiteral("none")));
  for (const Case& c : cases) {
    const QString fn = d.filePath(QStringLiteral("enc.vup"));
    WriteBytes(fn, c.bytes);
    TMemIniFile ini(c.bytes);
    EXPECT_EQ(ini.Encoding(), c.found) << c.what;
    EXPECT_EQ(ini.GetBytes(), c.bytes) << c.what << ": an untouched text is written back as it was";
    // Loaded into the user definition and saved over the same file: the text survives, and the
    // encoding stays.
    ASSERT_EQ(h.LoadUserPreset(fn), TVXPresetHandler::TLoadResult::Loaded) << c.what;
    EXPECT_EQ(h.GetPreset(kPresetUser).InfoD, QStringLiteral("Prüfung für Bühne")) << c.what;
    // This text fits all four encodings, so the one found can stay. A character beyond
    // Windows-1252 changes it, as the test of the saved user definition shows.
    ASSERT_TRUE(h.SavePresetToFile(fn, kPresetUser)) << c.what;
    TIniEncoding again = TIniEncoding::Ansi;
    const QString back = DecodeIniBytes(ReadBytes(fn), &again);
    EXPECT_EQ(again, c.found) << c.what;
    EXPECT_TRUE(back.contains(QStringLiteral("InfoD=Prüfung für Bühne"))) << c.what;
  }
}

TEST(ShippedPresets, TheBuildsFilesDecipherAndList) {
  const QString shipped = QStringLiteral(VEXLO_BUILD_DIR "/Presets");
  const QStringList files = QDir(shipped).entryList({QStringLiteral("*.vxl")}, QDir::Files, QDir::Name);
  // An ASSERT, because files[0] is used from here on. A further file shipped with the build has to
  // be added to this list.
  ASSERT_EQ(files, QStringList{QStringLiteral("DIN15905-5.vxl")});
  // The file is no plain text: its content only shows after deciphering.
  const QByteArray raw = ReadBytes(QDir(shipped).filePath(files[0]));
  EXPECT_FALSE(raw.contains("Messung"));
  EXPECT_TRUE(DecryptPresetBytes(raw).startsWith("[Messung 1]"));

  // A copy of the folder with one file enciphered under another phrase: that one is left out,
  // and said so once.
  QTemporaryDir d;
  const QString presets = d.filePath(QStringLiteral("Presets"));
  QDir().mkpath(presets);
  ASSERT_TRUE(QFile::copy(QDir(shipped).filePath(files[0]), QDir(presets).filePath(files[0])));
  // The content would be a valid definition; the phrase alone makes it unreadable for the handler.
  WriteBytes(QDir(presets).filePath(QStringLiteral("Other.vxl")),
             EncryptPresetBytes(Ini(QStringLiteral("Other")), QStringLiteral("aBc1$")));
  TVXPresetHandler h(presets, d.filePath(QStringLiteral("VX_PRESETS")));
  QStringList notices;
  // Set before the first GetPresetCount(), since making the list is what reports the file left
  // out.
  h.SetNotice([&notices](const QString& t) { notices << t; });
  ASSERT_EQ(h.GetPresetCount(), 1);
  // Apart from its path the shipped file must equal the definition built into the program, so a
  // change to one of them has to be made to the other.
  TVXPreset expected = DinPreset();
  expected.fn = QDir(presets).filePath(files[0]);
  EXPECT_EQ(h.GetPreset(0), expected);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].contains(QStringLiteral("Other.vxl")));
  h.ScanForData();
  EXPECT_EQ(notices.size(), 1) << "a file left out is named once";
}

TEST(PresetRegistryValues, UnreadableStoredNumbersGiveTheDefaults) {
  test::TempRegistry registry;
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + kRegistryKey, true));
    // The names are made of the definition, the entry's number and the value: Current1Ro is Rot of
    // the current definition's first entry. The numbers follow the same rules as in files, so
    // 1e300 is no limit and a Dauer of -5 is refused in entry 2.
    reg.WriteFloat(QStringLiteral("Current1Ro"), std::numeric_limits<double>::quiet_NaN());
    reg.WriteFloat(QStringLiteral("Current1Ge"), std::numeric_limits<double>::infinity());
    reg.WriteFloat(QStringLiteral("Current3Ro"), 1e300);
    reg.WriteInteger(QStringLiteral("Current1Dauer"), 0);
    reg.WriteInteger(QStringLiteral("Current2Dauer"), -5);
    reg.WriteInteger(QStringLiteral("Current3Dauer"), 0);
    reg.WriteFloat(QStringLiteral("CurrentLastModDate"), std::numeric_limits<double>::quiet_NaN());
    // A readable value as a counter-check: it must come back as 99.5, which shows that the
    // defaults below do not come from a store that was not read at all.
    reg.WriteFloat(QStringLiteral("User1Ro"), 99.5);
    reg.CloseKey();
  }
  // Neither folder exists, so no definition can come from a file.
  TVXPresetHandler h(QStringLiteral("/nonexistent"), QStringLiteral("/nonexistent"));
  h.GetPresetIntern(kRegistryKey);
  const TVXPreset c = h.GetPreset(kPresetCurrent);
  for (int e = 0; e < 3; ++e) EXPECT_EQ(c.messungen[e], kDefaultRows[e]) << "entry " << e + 1;
  EXPECT_TRUE(std::isfinite(c.lastModDate));
  EXPECT_EQ(h.GetPreset(kPresetUser).messungen[0].Rot, 99.5);
}
