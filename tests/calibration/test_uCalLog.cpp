// The calibration log and the correction locations: their file layouts checked against an
// independent struct script (tests/calibration/callog_layout.py), the queries, damaged and
// unreadable files (nothing lost, nothing deleted, the file set aside), a writer killed while
// saving, and the main window's service that keeps both for the run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <csignal>
#include <limits>
#include <random>

#include "calibration/uCalLog.h"
#include "calibration/uKorrLocation.h"
#include "common/uMainStrings.h"
#include "data/uFileNames.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainCalibration.h"
#include "support/RunSeed.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"
#include "support/TestFiles.h"

using namespace vx;

namespace {

// Times here count days, so the .5 is noon, kZeit + 1 is one day later, and kZeit + 0.5 is
// midnight at the end of that day.
constexpr double kZeit = 46143.5;  // 2026-05-01 12:00

// The script writes the file at path, and the bytes come back for comparison. A failed script only
// records a test failure, so the comparison that follows still runs on whatever the path then
// holds.
QByteArray PyWrite(const QString& mode, const QString& path) {
  const vxtest::TPythonRun r = vxtest::RunPythonScript(QStringLiteral("calibration/callog_layout.py"), {mode, path});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return vxtest::ReadAll(path);
}

QStringList PyRead(const QString& mode, const QString& path) {
  const vxtest::TPythonRun r = vxtest::RunPythonScript(QStringLiteral("calibration/callog_layout.py"), {mode, path});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The copy through memcpy is needed because fields lie at offsets that are not multiples of eight,
// such as 28. It takes the bytes in host order and checks no bounds, so callers assert the size of
// the array first.
double F64At(const QByteArray& b, int off) {
  double v;
  std::memcpy(&v, b.constData() + off, 8);
  return v;
}
std::int32_t I32At(const QByteArray& b, int off) {
  std::int32_t v;
  std::memcpy(&v, b.constData() + off, 4);
  return v;
}

// This is the peak of the process, in kilobytes on Linux. It cannot fall, so the difference of two
// calls shows only growth beyond the earlier peak.
long MaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

// ---- file layouts ----

TEST(CalLogFile, LayoutsMatchTheStructScript) {
  // The log without entries is its 8-byte head alone: an Int32 of 1, then the entry count 0 at
  // offset 4. Loading it must report Read, so that an empty log is not taken for a damaged one.
  QTemporaryDir dir;
  const QString mine = dir.filePath(QStringLiteral("mine.vxl"));
  TCalLog log;
  ASSERT_TRUE(log.SaveData(mine));
  EXPECT_EQ(vxtest::ReadAll(mine), vxtest::H("0100000000000000"));
  EXPECT_EQ(vxtest::ReadAll(mine), PyWrite(QStringLiteral("write-empty"), dir.filePath(QStringLiteral("e.vxl"))));
  ASSERT_TRUE(log.LoadData(mine));
  EXPECT_EQ(log.LastLoad(), TCalLogLoad::Read);
  EXPECT_EQ(log.NumEntries(), 0);

  log.AddKal(94.0, QStringLiteral("Cal 1"), QString(), QStringLiteral("vx_pipe"), 1, 65551.0, kZeit);
  ASSERT_TRUE(log.SaveData(mine));
  const QByteArray b = vxtest::ReadAll(mine);
  // 72 bytes are the head of 8, then time 8, reference value 8, mode 4 and reference volume 8,
  // which ends at 36. The texts fill the other 36: three counts of 4 bytes and 12 characters ("Cal
  // 1", an empty remark, "vx_pipe") of 2 bytes.
  ASSERT_EQ(b.size(), 72);
  EXPECT_EQ(b, PyWrite(QStringLiteral("write-one"), dir.filePath(QStringLiteral("one.vxl"))));
  EXPECT_DOUBLE_EQ(F64At(b, 8 + kCalInfoOffRefVal), 94.0);
  EXPECT_EQ(I32At(b, 8 + kCalInfoOffMode), 1);
  EXPECT_DOUBLE_EQ(F64At(b, 8 + kCalInfoOffRefVol), 65551.0);
  // These literal offsets tie the constants to the file: if one of them changes, files already
  // written can no longer be read, even when writer and reader still agree with each other.
  EXPECT_EQ(8 + kCalInfoOffRefVal, 16);
  EXPECT_EQ(8 + kCalInfoOffMode, 24);
  EXPECT_EQ(8 + kCalInfoOffRefVol, 28);
}

// The older layout has neither device nor reference volume to give back, so loading fills in "---"
// and -1.0. Saving then writes both as ordinary values, which is why the script reads them from
// the new file.
TEST(CalLogFile, OldLayoutLoadsWithoutDeviceAndIsSavedInTheCurrentOne) {
  QTemporaryDir dir;
  const QString old = dir.filePath(QStringLiteral("old.vxl"));
  PyWrite(QStringLiteral("write-old"), old);
  TCalLog log;
  ASSERT_TRUE(log.LoadData(old));
  EXPECT_EQ(log.LastLoad(), TCalLogLoad::Read);
  ASSERT_EQ(log.NumEntries(), 2);
  EXPECT_EQ(log.GetEntryCalStr(0), QStringLiteral("Cal A"));
  EXPECT_EQ(log.GetEntryRemark(0), QStringLiteral("first remark"));
  EXPECT_EQ(log.GetEntryDevice(0), QStringLiteral("---"));
  EXPECT_EQ(log.GetEntry(1).TheInfo.RefVol, -1.0);
  EXPECT_EQ(log.GetEntryMode(1), 16);
  EXPECT_EQ(log.GetEntryRemark(1), QString());
  const QString saved = dir.filePath(QStringLiteral("saved.vxl"));
  ASSERT_TRUE(log.SaveData(saved));
  EXPECT_EQ(PyRead(QStringLiteral("read-log"), saved),
            (QStringList{QStringLiteral("46143.5|94.0|1|-1.0|Cal A|first remark|---"),
                         QStringLiteral("46144.5|0.2|16|-1.0|Cal B||---")}));
}

TEST(CalLogFile, TextsAreCutToWhatTheReaderTakesBack) {
  QTemporaryDir dir;
  TCalLog log;
  const QString longText(1300, QLatin1Char('x'));
  log.AddOff(0.1, longText, longText, QStringLiteral("dev"), 8, 0, kZeit);
  log.SetEntryRemark(0, QStringLiteral("  word \t"));
  EXPECT_EQ(log.GetEntryRemark(0), QStringLiteral("word"));
  const QString fn = dir.filePath(QStringLiteral("c.vxl"));
  ASSERT_TRUE(log.SaveData(fn));
  TCalLog back;
  // The save must cut the text, not the load: a count above the limit would make the reader report
  // damage. The short device text follows the long one in the entry, so reading it correctly shows
  // that count and characters still agree after the cut from 1300 to 1250.
  back.LoadData(fn);
  EXPECT_EQ(back.LastLoad(), TCalLogLoad::Read);
  EXPECT_EQ(back.GetEntryCalStr(0).size(), 1250);
  EXPECT_EQ(back.GetEntryDevice(0), QStringLiteral("dev"));
}

// ---- queries ----

TEST(CalLogQueries, KindsDeltasDevicesAndRemoval) {
  // The five entries have the kinds 1, 8, 3, 16 and 2 at the indices 0 to 4. Kinds 1 to 3 are
  // calibrations holding a level, 8 and 16 are verifications holding a deviation, and the two
  // groups are compared only among themselves.
  TCalLog log;
  EXPECT_EQ(log.AddKal(94.0, "C1", "", "USB Mic", 1, 0, kZeit), 0.0);  // the first calibration
  log.AddOff(0.2, "C1", "", "usb mic", 8, 0, kZeit + 1);
  // AddKal returns the change from the last calibration and passes over the verification between
  // them: 94.5 - 94.0 = 0.5. The very first one returns 0.0, whereas GetDelta reports kCalNoDelta
  // for the same entry.
  EXPECT_DOUBLE_EQ(log.AddKal(94.5, "C1", "", "Line In", 3, 0, kZeit + 2), 0.5);
  log.AddOff(-0.3, "C1", "", "Line In", 16, 0, kZeit + 3);
  log.AddKal(93.0, "C2", "", "Line In", 2, 0, kZeit + 4);

  struct Case {
    const char* what;
    double got, want;
  };
  // The filter is a mask that must cover the whole kind: 3 accepts 1, 2 and 3, but 1 does not
  // accept the entry of kind 3, so GetLastCalId(1) goes back to index 0. GetDelta(4) skips the
  // verification at index 3 and gives 93.0 - 94.5 = -1.5; GetDelta(3) gives -0.3 - 0.2 = -0.5.
  const Case cases[] = {
      {"GetLastCalId(3) finds kinds 1..3", double(log.GetLastCalId(3)), 4},
      {"GetLastCalId(8) only kind 8", double(log.GetLastCalId(8)), 1},
      {"GetLastCalId(1) only kind 1", double(log.GetLastCalId(1)), 0},
      {"GetLastOffId", double(log.GetLastOffId()), 3},
      {"GetDifference(3)", log.GetDifference(3, 94.0), 1.0},
      {"GetDelta of the first calibration", log.GetDelta(0), kCalNoDelta},
      {"GetDelta of the first verification", log.GetDelta(1), kCalNoDelta},
      {"GetDelta kind 16 against kind 8", log.GetDelta(3), -0.5},
      {"GetDelta kind 2 against kind 3", log.GetDelta(4), -1.5},
      {"GetDelta invalid", log.GetDelta(9), kCalNoDelta},
      {"GetEntryIsPre kind 8", double(log.GetEntryIsPre(1)), 1},
      {"GetEntryIsPre kind 16", double(log.GetEntryIsPre(3)), 0},
      {"GetEntryIsOff kind 16", double(log.GetEntryIsOff(3)), 1},
      {"NumEntriesF(3)", double(log.NumEntriesF(3)), 3},
      {"NumEntriesF(24)", double(log.NumEntriesF(24)), 2},
      {"calibration mean", log.GetAverage(), (94.0 + 94.5 + 93.0) / 3},
      {"verification mean", log.GetAverage(24), -0.05},
      {"GetEntryVal invalid", log.GetEntryVal(-1), 0},
      {"GetEntryMode invalid", double(log.GetEntryMode(5)), 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 1e-9) << c.what;

  // Device names are compared without regard to case, and the first spelling stays: "usb mic" adds
  // nothing to "USB Mic".
  EXPECT_EQ(log.GetDevicesList(), (QStringList{"USB Mic", "Line In"}));
  EXPECT_EQ(log.GetEntryCalStr(7), QStringLiteral("---"));
  // The empty remark is left out together with its separator.
  EXPECT_EQ(log.GetStrings(0), QStringLiteral("C1 • USB Mic"));
  SetUiLanguage(kLangEnglish);
  TCalLog empty;
  // Index -1 asks for the latest entry, here the 93.0 dB at index 4. In an empty log there is
  // none, and a fixed interface text takes its place.
  EXPECT_EQ(empty.GetEntryStr(-1), GetUiText(816));
  EXPECT_TRUE(log.GetEntryStr(-1).endsWith(QStringLiteral(" • 93.00 dB")));

  // Removal: later entries move up; the serials follow their entries.
  const std::uint64_t s2 = log.GetEntrySerial(2);
  EXPECT_TRUE(log.RemoveEntry(0));
  // Four entries are left with the indices 0 to 3, so 4 is refused and nothing is removed.
  EXPECT_FALSE(log.RemoveEntry(4));
  EXPECT_EQ(log.IndexOfSerial(s2), 1);
  EXPECT_EQ(log.GetEntryDevice(0), QStringLiteral("usb mic"));
  log.ClearAll();
  // A serial is the handle to keep across changes, because an index may mean another entry after a
  // removal. Once its entry is gone the serial finds nothing, so a late remark is refused and
  // cannot land on a different entry.
  EXPECT_EQ(log.IndexOfSerial(s2), -1);
  EXPECT_FALSE(log.SetRemarkOfSerial(s2, QStringLiteral("lost")));
}

TEST(CalLogQueries, TimesNoCalendarShowsReadAsMissing) {
  // A damaged file can hold any Double as a time: its texts are "---", never a failure.
  TCalLog log;
  for (double t : {std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity(), 46143.5}) {
    log.AddOff(0.1, "c", "", "", 8, 0, 0);
    QByteArray b = log.Encode();
    // The time is the first field of the entry, directly behind the 8-byte head. Writing into the
    // encoded bytes brings in values such as NaN exactly as a damaged file would.
    std::memcpy(b.data() + 8, &t, 8);
    const TCalLogDecoded d = DecodeCalLog(b);
    ASSERT_EQ(d.entries.size(), 1u);
    // For NaN the comparison t != 46143.5 is true as well, so it needs no case of its own; only
    // the last value must give a real date.
    EXPECT_EQ(CalDateText(d.entries[0].TheInfo.Zeit) == QStringLiteral("---"), t != 46143.5) << t;
    EXPECT_EQ(CalTimeText(d.entries[0].TheInfo.Zeit) == QStringLiteral("---"), t != 46143.5) << t;
    log.ClearAll();
  }
}

TEST(CalLogQueries, StatisticsKeepCalibrationsAndDeviationsApart) {
  // Mixed, the mean of 94.0, 94.2 and a 0.1 dB deviation would read 62.77 dB.
  TCalLog log;
  log.AddKal(94.0, "", "", "", 1, 0, kZeit);
  log.AddKal(94.2, "", "", "", 1, 0, kZeit);
  log.AddOff(0.1, "", "", "", 8, 0, kZeit);
  EXPECT_NEAR(log.GetAverage(), 94.1, 1e-9);
  // The deviation divides by n - 1: the two values lie 0.1 from their mean, 0.02 / 1 = 0.02, and
  // the root is about 0.141. Division by n would give 0.1.
  EXPECT_NEAR(log.GetSD(), std::sqrt(0.02), 1e-9);
  EXPECT_NEAR(log.GetAverage(kCalFilterVerifications), 0.1, 1e-9);
  // A single value has no spread and gives 0.0; n - 1 would be zero here.
  EXPECT_EQ(log.GetSD(kCalFilterVerifications), 0.0);
}

TEST(CalLogQueries, RemarkOptions) {
  // 4099 is 4096 + 2 + 1. With 3 alone the service offers no preset remark (see
  // PresetRemarkAndRemarkOffer), so the 4096 bit is what turns the preset on and the low bits
  // choose its parts.
  EXPECT_TRUE(TCalLog::IsUsePreset(4099));
  EXPECT_TRUE(TCalLog::IsPresetVA(4099));
  EXPECT_TRUE(TCalLog::IsPresetLocation(4099));
  EXPECT_FALSE(TCalLog::IsPresetSigner(4099));
  struct Case {
    double delta;
    int mode;
    bool show;
  };
  // Mode 0 offers no editor, 1 does so at any delta, 2 above 0.5 dB and 3 above 1.0 dB. The size
  // counts without its sign and the limit itself is not enough: 0.5 stays quiet, -0.51 does not.
  // An unknown mode such as 4 acts like 0.
  for (const Case& c : {Case{0, 1, true}, Case{0.5, 2, false}, Case{-0.51, 2, true}, Case{1.0, 3, false},
                        Case{1.01, 3, true}, Case{9, 0, false}, Case{9, 4, false}})
    EXPECT_EQ(TCalLog::ShowEdit(c.delta, c.mode), c.show) << c.delta << " " << c.mode;
}

// ---- damage ----

TEST(CalLogFile, DamageKeepsWhatWasReadWhole) {
  TCalLog src;
  for (int i = 0; i < 3; ++i) src.AddKal(94.0 + i, "Cal", "r", "dev", 1, 0, kZeit + i);
  const QByteArray whole = src.Encode();
  // The entries have texts of the same lengths and so the same size; this gives the start of the
  // third one without fixing the layout here.
  const int entryBytes = (whole.size() - 8) / 3;

  struct Case {
    const char* what;
    QByteArray bytes;
    int entries;
    bool damaged;
  };
  QByteArray hugeN = whole;
  qToLittleEndian<std::int32_t>(0x7FFFFFFF, hugeN.data() + 4);
  QByteArray negN = whole;
  qToLittleEndian<std::int32_t>(-5, negN.data() + 4);
  QByteArray badCount = whole;
  // Offset 28 within an entry is the count of its first text, after time 8, value 8, mode 4 and
  // volume 8. 7000 lies above the 1250 characters that a save lets through.
  qToLittleEndian<std::int32_t>(7000, badCount.data() + 8 + 2 * entryBytes + 28);
  // Reading stops at the first entry that is not whole and keeps those before it. The count in the
  // head is only a claim: with 0x7FFFFFFF the three real entries still come back, marked as
  // damaged. Left-over bytes count as damage too, but a file of zero bytes is an undamaged empty
  // log.
  const Case cases[] = {
      {"whole", whole, 3, false},
      {"cut inside the third entry", whole.left(whole.size() - 3), 2, true},
      {"cut after the head", whole.left(8), 0, true},
      {"three bytes", whole.left(3), 0, true},
      {"N = 0x7FFFFFFF", hugeN, 3, true},
      {"negative N", negN, 0, true},
      {"a text count no writer makes", badCount, 2, true},
      {"bytes behind the last entry", whole + QByteArray(5, 'x'), 3, true},
      {"empty file", QByteArray(), 0, false},
  };
  const long rssBefore = MaxRssKb();
  for (const Case& c : cases) {
    const TCalLogDecoded d = DecodeCalLog(c.bytes);
    EXPECT_EQ(static_cast<int>(d.entries.size()), c.entries) << c.what;
    EXPECT_EQ(d.damaged, c.damaged) << c.what;
    for (std::size_t i = 0; i < d.entries.size(); ++i) EXPECT_EQ(d.entries[i].TheInfo.RefVal, 94.0 + i) << c.what;
  }
  // A count of two thousand million entries allocated nothing of that size.
  EXPECT_LT(MaxRssKb() - rssBefore, 64 * 1024);
}

TEST(CalLogFile, UnreadableFileLeavesTheLogAsItWas) {
  QTemporaryDir dir;
  const QString fn = dir.filePath(QStringLiteral("CalLog.VXL"));
  // A folder under the file's name cannot be opened for reading even by root, where a test with
  // file permissions would prove nothing.
  ASSERT_TRUE(QDir().mkpath(fn));  // exists, but cannot be opened as a file
  TCalLog log;
  log.AddKal(94.0, "", "", "", 1, 0, kZeit);
  // LoadData returns true when something exists under the name, even if it could not be read. Only
  // LastLoad tells Read from Unreadable, so a caller must not take true for a loaded log.
  EXPECT_TRUE(log.LoadData(fn));
  EXPECT_EQ(log.LastLoad(), TCalLogLoad::Unreadable);
  EXPECT_EQ(log.NumEntries(), 1);
  EXPECT_FALSE(log.LoadData(dir.filePath(QStringLiteral("missing"))));
  EXPECT_EQ(log.LastLoad(), TCalLogLoad::Missing);
  EXPECT_EQ(log.NumEntries(), 1);
  QString error;
  EXPECT_FALSE(log.SaveData(fn, &error));  // a folder is in the way: reported, entries kept
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(log.NumEntries(), 1);
}

// A writer that saves the log again and again is killed at a random moment: the file is always
// the old or the new log, never a mixture or a truncated one.
TEST(CalLogFile, KilledWriterLeavesAWholeLog) {
  VEXLO_SEED_TRACE(seed0);
  // The generator takes a seed of 32 bits; folding in the upper half lets all 64 bits of seed0
  // matter.
  std::mt19937 rnd(static_cast<std::mt19937::result_type>(seed0 ^ (seed0 >> 32)));
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE(run);
    QTemporaryDir dir;
    const QString fn = dir.filePath(QStringLiteral("CalLog.VXL"));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves only through _exit. A normal return would run the destructor of its copy of
    // dir, deleting the folder the parent still reads, and would go on with the remaining tests.
    if (pid == 0) {
      ::close(fds[0]);
      TCalLog log;
      for (int i = 0; i < 100000; ++i) {
        // The name carries the index, and the log grows by one entry per save. Any whole version
        // of the file therefore holds exactly "Calibrator 0" to "Calibrator n-1", which the parent
        // can check without knowing how far the writer came.
        log.AddKal(90.0 + i % 10, QStringLiteral("Calibrator %1").arg(i), QString(i % 50, QLatin1Char('r')),
                   QStringLiteral("dev"), 1, 0, kZeit + i);
        if (!log.SaveData(fn)) _exit(3);
        // One byte after the first save tells the parent that a file exists. Without it the kill
        // could come before any save, and there would be no log to check.
        if (i == 0 && ::write(fds[1], "s", 1) != 1) _exit(4);
      }
      _exit(0);
    }
    ::close(fds[1]);
    char c;
    // The parent has closed its own writing end, so a child that dies early makes this read return
    // 0 and does not block the test.
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    ::usleep(static_cast<useconds_t>(rnd() % 30000));
    ::kill(pid, SIGKILL);
    int status = 0;
    // Waiting for the child makes sure that it has ended before the file is read.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(fds[0]);
    const TCalLogDecoded d = DecodeCalLog(vxtest::ReadAll(fn));
    EXPECT_FALSE(d.damaged);
    ASSERT_GE(d.entries.size(), 1u);
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
      if (d.entries[i].calibrator != QStringLiteral("Calibrator %1").arg(i)) {
        ADD_FAILURE() << "entry " << i << " differs";
        break;
      }
    }
  }
}

// ---- correction locations ----

TEST(KorrLocationFile, OneLocationMatchesTheStructScript) {
  QTemporaryDir dir;
  {
    TKorrLocation k(dir.path());
    k.SetOutputRunningSource([] { return true; });
    k.Clear();
    k.SetKorrConfig(94.0, 93.5, 1);
    // Mode 1 works without the reference microphone: the 93.5 passed above does not show, and
    // GetCalR gives 0.0. In mode 2 the value is returned.
    EXPECT_EQ(k.GetCalR(), 0.0);
    k.Add(1.5, 2.5, 3.5, kZeit, 0.25, 0.5, 0.75, QStringLiteral("Stage left"));
    ASSERT_TRUE(k.SaveValues());
  }
  const QString fn = FileInFolder(dir.path(), kKorrLocationsFile);
  QByteArray mine = vxtest::ReadAll(fn);
  // 132 bytes are a head of 52 and one location of 80: seven Doubles make 56, the text count 4,
  // and the ten characters of "Stage left" 20.
  ASSERT_EQ(mine.size(), 132);
  // The file stores the number of locations minus one, so a single location reads as 0.
  EXPECT_EQ(I32At(mine, 0), 0);
  EXPECT_EQ(I32At(mine, 20), kVolumeUnknown);  // output
  EXPECT_EQ(I32At(mine, 24), -60);             // test signal
  EXPECT_EQ(I32At(mine, 28), kVolumeUnknown);  // input
  const QByteArray py = PyWrite(QStringLiteral("write-loc"), dir.filePath(QStringLiteral("py.vld")));
  std::memset(mine.data() + 4, 0, 8);  // the save time is the clock's
  EXPECT_EQ(mine, py);
  EXPECT_EQ(PyRead(QStringLiteral("read-loc"), fn).size(), 2);
}

TEST(KorrLocationFile, DamageKeepsWholeLocationsAndAStoredFlagOfFiveReadsTrue) {
  TKorrFile f;
  f.mUseTg = true;
  f.locs = {TLocInfo{"a", 1, 2, 3, kZeit, 0.1, 0.2, 0.3}, TLocInfo{"b", 4, 5, 6, kZeit, 0.4, 0.5, 0.6}};
  QByteArray whole = EncodeKorrLocations(f);
  // Offset 12 holds mUseTg as an Int32. Any value other than 0 or 1 comes from elsewhere than the
  // encoder; 5 must read as true and is written back as 1.
  qToLittleEndian<std::int32_t>(5, whole.data() + 12);
  QByteArray huge = whole;
  // The stored number is N - 1, so N itself would be one beyond the range of an Int32. The reader
  // must still stop where the bytes end and return the two locations.
  qToLittleEndian<std::int32_t>(0x7FFFFFFF, huge.data());
  struct Case {
    const char* what;
    QByteArray bytes;
    int locs;
    bool damaged;
  };
  const Case cases[] = {{"whole", whole, 2, false},
                        {"cut in the second", whole.left(whole.size() - 1), 1, true},
                        {"head only", whole.left(52), 0, true},
                        {"short head", whole.left(40), 0, true},
                        {"N-1 = 0x7FFFFFFF", huge, 2, true}};
  for (const Case& c : cases) {
    const TKorrDecoded d = DecodeKorrLocations(c.bytes);
    EXPECT_EQ(static_cast<int>(d.file.locs.size()), c.locs) << c.what;
    EXPECT_EQ(d.damaged, c.damaged) << c.what;
  }
  const TKorrDecoded d = DecodeKorrLocations(whole);
  EXPECT_TRUE(d.file.mUseTg);
  EXPECT_EQ(I32At(EncodeKorrLocations(d.file), 12), 1);
}

TEST(KorrLocationQueries, DecisiveLocations) {
  QTemporaryDir dir;
  TKorrLocation k(dir.path());
  // Without locations the answers are fixed values, not errors: one different location, index -1
  // and a level of -1000.0. Callers have to test for them before calculating.
  EXPECT_EQ(k.GetNumDifLoc(), 1);
  EXPECT_EQ(k.GetIdKFA(), -1);
  EXPECT_EQ(k.GetARef(), -1000.0);
  k.SetKorrConfig(94.0, 0, 1);
  k.Add(-6000, -6000, -6000, kZeit, 0.5, 0.5, 0.1, "one");
  k.Add(-6000, -6000, -6000, kZeit + 1, 0.5, 0.4, 0.2, "two");
  struct Case {
    const char* what;
    double got, want;
  };
  // In mode 1 each weighting takes the location with its highest level. A is 0.5 in both, so index
  // 0 wins; C is 0.5 against 0.4, index 0 again; Z is 0.1 against 0.2, index 1. The decisive
  // indices 0 and 1 make two different locations.
  const Case mode1[] = {{"tie: the lower index", double(k.GetIdKFA()), 0},
                        {"C", double(k.GetIdKFC()), 0},
                        {"Z", double(k.GetIdKFZ()), 1},
                        {"two different", double(k.GetNumDifLoc()), 2},
                        {"ARef = splA", k.GetARef(), 0.5},
                        {"ZSpl", k.GetZSpl(), 0.2},
                        {"date of invalid", k.GetDateTime(5), -1}};
  for (const Case& c : mode1) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_TRUE(k.DoesCalFit(94.0, 12.0));  // mode 1 ignores the reference microphone
  EXPECT_FALSE(k.DoesCalFit(-1, 0));
  k.SetKorrConfig(94.0, 93.0, 2);
  // Mode 2 decides by the first three values of a location, and -6000 in them stands for no value.
  // Both locations drop out, and the answers are those of an empty list.
  const Case mode2[] = {
      {"all at -6000: none", double(k.GetIdKFA()), -1}, {"ARef", k.GetARef(), -1000.0}, {"ASpl", k.GetASpl(), -1000.0}};
  for (const Case& c : mode2) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_FALSE(k.DoesCalFit(94.0, 12.0));
  EXPECT_TRUE(k.DoesCalFit(94.0, 93.0));
  struct Label {
    int pattern;
    bool full;
    const char* text;
  };
  // The pattern is a sum of A = 1, C = 2 and Z = 4, so 5 gives "A + Z". All three together need no
  // label unless the full form is asked for, and 0 has none in either form.
  for (const Label& l : {Label{7, false, ""}, Label{7, true, "A + C + Z"}, Label{5, false, "A + Z"},
                         Label{6, false, "C + Z"}, Label{0, true, ""}})
    EXPECT_EQ(TKorrLocation::PatternToLabel(l.pattern, l.full), QString::fromUtf8(l.text)) << l.pattern;
  EXPECT_EQ(k.GetLocText(1, false), QStringLiteral("two"));
  EXPECT_EQ(k.GetLocText(2, true), QStringLiteral("---"));
  // RemoveEntry returns how many locations are left; the invalid index 7 removes nothing and
  // returns 2.
  EXPECT_EQ(k.RemoveEntry(7), 2);
  EXPECT_EQ(k.RemoveEntry(0), 1);
  k.Clear();
  EXPECT_EQ(k.GetMode(), 2);  // Clear keeps the mode and the calibration values
  EXPECT_EQ(k.GetCalR(), 93.0);
}

TEST(KorrLocationFile, SavesOnlyAfterChangesRetriesFailuresAndRemovesAnEmptiedList) {
  QTemporaryDir dir;
  const QString fn = FileInFolder(dir.path(), kKorrLocationsFile);
  {
    // No save is called here: the destructor writes the pending change at the end of the block.
    TKorrLocation k(dir.path());
    k.Add(1, 1, 1, kZeit, 1, 1, 1, "x");
  }
  ASSERT_TRUE(QFile::exists(fn));
  // A file the run did not change stays as it is, and an unread one is never removed.
  vxtest::WriteAll(fn, QByteArray("damaged"));
  {
    TKorrLocation k(dir.path());
    // The list is empty after this load, and an emptied list normally removes its file. Since
    // nothing was changed, the destructor must neither write nor delete, or the damaged content
    // would be lost.
    EXPECT_EQ(k.LastLoad(), TKorrLoad::Damaged);
    EXPECT_EQ(k.GetLocCount(), 0);
  }
  EXPECT_EQ(vxtest::ReadAll(fn), QByteArray("damaged"));
  {
    TKorrLocation k(dir.path());
    k.KeepFileUntilChanged();
    k.MarkForSave();  // a change lifts the keep
    k.Add(2, 2, 2, kZeit, 1, 1, 1, "y");
    // A failed write keeps the change pending and is tried again.
    QFile::remove(fn);
    // A folder that is not empty stands in the way of the file, so it can be neither opened for
    // writing nor replaced by a rename.
    ASSERT_TRUE(QDir().mkpath(fn + QStringLiteral("/sub")));
    QString error;
    EXPECT_FALSE(k.CheckAndSave(&error));
    EXPECT_TRUE(k.NeedSave());
    ASSERT_TRUE(QDir(fn).removeRecursively());
    EXPECT_TRUE(k.CheckAndSave());
    EXPECT_FALSE(k.NeedSave());
    EXPECT_TRUE(QFile::exists(fn));
    // Removing the last location is a change like any other, but its save deletes the file and
    // writes no list of zero locations, which N - 1 would store as -1.
    k.RemoveEntry(0);
    EXPECT_TRUE(k.CheckAndSave());
  }
  EXPECT_FALSE(QFile::exists(fn));
}

// ---- the main window's service ----

namespace {

// The order of the members matters. They are destroyed from the last to the first, so cal goes
// while m, which it was built on, and the temporary folder still exist; the registry was there
// before m and outlasts it.
struct ServiceRig {
  test::TempRegistry reg;
  QTemporaryDir dir;
  TVXProMaster m;
  std::unique_ptr<TMainCalibration> cal;
  ServiceRig() {
    // The folder sources must be set before the folders are worked out, so that the service keeps
    // to the temporary folder.
    m.SetFolderSources(test::TempFolderSources(dir));
    m.folders.InitUserFolders();
    m.folders.CompleteBaseFolder();
    cal = std::make_unique<TMainCalibration>(m);
  }
  QString Base(const QString& name = QString::fromLatin1(kCalLogFile)) const {
    return QDir(m.folders.basisPfad).filePath(name);
  }
};

}  // namespace

TEST(CalLogService, OneObjectForTheRunSavedAfterEveryChange) {
  ServiceRig r;
  // Only the previous version's user folder holds a log: it is read and from then on lives in
  // the base folder; the old file stays.
  const QString oldFolder = FileInFolder(r.m.folders.userRoot, kOldBaseFolderName);
  ASSERT_TRUE(QDir().mkpath(oldFolder));
  const QString oldFile = QDir(oldFolder).filePath(QStringLiteral("callog.vxl"));  // another case
  PyWrite(QStringLiteral("write-one"), oldFile);
  const QByteArray oldBytes = vxtest::ReadAll(oldFile);
  r.cal->InitCalLog();
  const std::shared_ptr<TCalLog> log = CalLog();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->NumEntries(), 1);
  // Reading the old file alone writes nothing; the first change creates the file in the base
  // folder.
  EXPECT_FALSE(QFile::exists(r.Base()));
  log->AddOff(0.3, "Cal 1", "", "vx_pipe", 8, 0, kZeit + 1);
  // The file is read straight after the change, without EndCalLog, so the entry must already be on
  // disk. A crash later in the run then costs no entries.
  EXPECT_EQ(DecodeCalLog(vxtest::ReadAll(r.Base())).entries.size(), 2u);
  log->SetEntryRemark(1, QStringLiteral("after"));
  EXPECT_EQ(DecodeCalLog(vxtest::ReadAll(r.Base())).entries[1].Remark, QStringLiteral("after"));
  // Applying the settings saves and keeps the same object (threads hold it).
  const std::uint64_t serial = log->GetEntrySerial(1);
  r.cal->EndCalLog();
  r.cal->InitCalLog();
  // The same pointer and a serial that is still found show that the second InitCalLog did not
  // replace the entries in memory.
  EXPECT_EQ(CalLog(), log);
  EXPECT_EQ(log->IndexOfSerial(serial), 1);
  log->RemoveEntry(0);
  EXPECT_EQ(DecodeCalLog(vxtest::ReadAll(r.Base())).entries.size(), 1u);
  log->ClearAll();
  // A cleared log stays as a file holding the empty head, unlike the correction locations, whose
  // file is removed.
  EXPECT_EQ(vxtest::ReadAll(r.Base()), vxtest::H("0100000000000000"));
  EXPECT_EQ(vxtest::ReadAll(oldFile), oldBytes);
  r.cal.reset();
  // The test still holds the object through log; what ends with the service is the access through
  // CalLog().
  EXPECT_FALSE(CalLog());
}

TEST(CalLogService, DamagedLogIsSetAsideAndWhatWasReadIsKept) {
  struct Case {
    const char* what;
    int keep;  // bytes of a three-entry log; -1: N = 0x7FFFFFFF
    int entries;
  };
  for (const Case& c : {Case{"truncated", -2, 2}, Case{"huge count", -1, 3}}) {
    SCOPED_TRACE(c.what);
    ServiceRig r;
    TCalLog src;
    for (int i = 0; i < 3; ++i) src.AddKal(94.0 + i, "Cal", "", "dev", 1, 0, kZeit + i);
    QByteArray bytes = src.Encode();
    // The value -2 takes two bytes off the end, which spoils only the third entry and leaves two.
    // -1 keeps all the bytes and changes the count in the head, so all three come back.
    if (c.keep == -1)
      qToLittleEndian<std::int32_t>(0x7FFFFFFF, bytes.data() + 4);
    else
      bytes.chop(-c.keep);
    vxtest::WriteAll(r.Base(), bytes);
    r.cal->InitCalLog();
    EXPECT_EQ(CalLog()->NumEntries(), c.entries);
    const QString aside = r.Base() + QStringLiteral(".damaged");
    EXPECT_EQ(vxtest::ReadAll(aside), bytes);  // set aside unchanged
    EXPECT_EQ(DecodeCalLog(vxtest::ReadAll(r.Base())).entries.size(), static_cast<std::size_t>(c.entries));
    // A file damaged during the run goes beside the first; the run's entries stay.
    vxtest::WriteAll(r.Base(), QByteArray("\x01\0\0\0", 4));
    r.cal->InitCalLog();
    // The number keeps the second damaged file from overwriting the first. The four bytes are
    // shorter than the head and hold no entry, so the log in memory is what goes back to the file.
    EXPECT_TRUE(QFile::exists(aside + QStringLiteral("-2")));
    EXPECT_EQ(vxtest::ReadAll(aside), bytes);
    EXPECT_EQ(CalLog()->NumEntries(), c.entries);
    EXPECT_EQ(DecodeCalLog(vxtest::ReadAll(r.Base())).entries.size(), static_cast<std::size_t>(c.entries));
  }
}

TEST(CalLogService, UnreadableLogIsNeverReplacedUnread) {
  // Reading is refused to the user only: run the service as an unprivileged user when root.
  ServiceRig r;
  TCalLog src;
  src.AddKal(94.0, "Cal", "", "dev", 1, 0, kZeit);
  vxtest::WriteAll(r.Base(), src.Encode());
  QFile::setPermissions(r.Base(), QFileDevice::WriteOwner);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // Failures recorded by the test library in the child would not reach the parent, so each check
  // has its own exit code: 10 for giving up root, 11 for the log, 12 for the file set aside.
  if (pid == 0) {
    if (geteuid() == 0) {
      // A rename needs the right to write in the folder and to pass through those above it; after
      // root is given up, the child has these only through the opened folders.
      for (const QString& d : {r.dir.path(), r.m.folders.basisPfad, QFileInfo(r.m.folders.basisPfad).path()})
        ::chmod(QFile::encodeName(d).constData(), 0777);
      // The group must change first, because after setuid the process no longer has the right to
      // change it.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    }
    r.cal->InitCalLog();
    std::shared_ptr<TCalLog> log = CalLog();
    if (!log || log->NumEntries() != 0) _exit(11);
    // Set aside (rename needs no right to read), so saving cannot replace it.
    if (!QFile::exists(r.Base() + QStringLiteral(".damaged"))) _exit(12);
    r.cal->EndCalLog();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The rename keeps the write-only permission, so the parent has to restore reading before it can
  // compare the content.
  QFile::setPermissions(r.Base() + QStringLiteral(".damaged"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_EQ(vxtest::ReadAll(r.Base() + QStringLiteral(".damaged")), src.Encode());
}

TEST(CalLogService, DamagedLocationsAreSetAsideAndTheirWholeLocationsKept) {
  ServiceRig r;
  TKorrFile f;
  f.locs = {TLocInfo{"a", 1, 2, 3, kZeit, 0.1, 0.2, 0.3}, TLocInfo{"b", 4, 5, 6, kZeit, 0.4, 0.5, 0.6}};
  // Two bytes less cut into the text of the second location, so only "a" is whole.
  const QByteArray cut = EncodeKorrLocations(f).chopped(2);
  const QString fn = FileInFolder(r.m.folders.basisPfad, kKorrLocationsFile);
  vxtest::WriteAll(fn, cut);
  r.cal->CreateKorrLocations(r.m.folders.basisPfad);
  EXPECT_EQ(r.cal->KorrLocationCount(), 1);
  EXPECT_EQ(vxtest::ReadAll(fn + QStringLiteral(".damaged")), cut);
  r.cal->SaveKorrLocations();
  EXPECT_EQ(DecodeKorrLocations(vxtest::ReadAll(fn)).file.locs.size(), 1u);
  r.cal->ClearKorrLocations();
  r.cal->FreeKorrLocations();
  // After clearing, freeing the list removes its file, but the copy set aside must remain: it is
  // the only place that still holds the rest of the second location.
  EXPECT_FALSE(QFile::exists(fn));
  EXPECT_TRUE(QFile::exists(fn + QStringLiteral(".damaged")));
}

TEST(CalLogService, PresetRemarkAndRemarkOffer) {
  ServiceRig r;
  r.m.SetPoster([](int, std::intptr_t) {});
  r.m.SetPowerSource([] { return TPowerStatus{}; });
  r.m.SetCalibration(r.cal.get());
  r.m.FormCreate();
  TDaten& d = *r.m.EinstellDaten();
  d.SetVeranstaltung(QStringLiteral("Open Air"));
  d.SetLocationText(QString());
  // The options' defaults (read with the options).
  r.m.settings.clModePre = 0;
  r.m.settings.clModePost = 3;
  r.m.settings.clModePreset = 4099;
  // An empty location adds neither text nor separator.
  EXPECT_EQ(r.cal->CalLogPresetRemark(), QStringLiteral("Open Air"));
  d.SetLocationText(QStringLiteral("Park"));
  EXPECT_EQ(r.cal->CalLogPresetRemark(), QStringLiteral("Open Air • Park"));
  r.m.settings.clModePreset = 3;
  EXPECT_EQ(r.cal->CalLogPresetRemark(), QString());
  EXPECT_FALSE(r.cal->WantCalLogRemark(true, 5.0));  // an empty log
  CalLog()->AddKal(94.0, "", "", "", 1, 0, kZeit);
  EXPECT_FALSE(r.cal->WantCalLogRemark(true, 5.0));  // clModePre 0: never after a calibration
  // clModePost 3 asks only above 1.0 dB: exactly 1.0 is not enough, while -1.2 below is, as the
  // sign does not count.
  EXPECT_FALSE(r.cal->WantCalLogRemark(false, 1.0));
  EXPECT_TRUE(r.cal->WantCalLogRemark(false, -1.2));
  // The start-up read the log, the destruction saves it.
  const QString fn = r.Base();
  // With the file gone, only the save during FormDestroy can have made the one that is read next.
  QFile::remove(fn);
  r.m.FormDestroy();
  EXPECT_EQ(DecodeCalLog(vxtest::ReadAll(fn)).entries.size(), 1u);
  // The rig destroys cal before m, so m must give up its pointer first.
  r.m.SetCalibration(nullptr);
}

TEST(CalLogService, ClosingTheRemarkEditorAfterACalibrationAsksAboutCorrectionsOnlyWhenThereAreAny) {
  struct View : IMainView {
    int asked = 0;
    int answer = kMsgRight;
    int ShowMyMessage(const QString& text, const QString&, const QString&, const QString&, const QString&) override {
      // Only the question about the corrections is counted; other messages get the same answer
      // without disturbing the count.
      if (text == GetUiText(266)) ++asked;
      return answer;
    }
  } view;
  ServiceRig r;
  r.m.SetView(&view);
  r.m.SetPoster([](int, std::intptr_t) {});
  r.m.SetPowerSource([] { return TPowerStatus{}; });
  r.m.SetCalibration(r.cal.get());
  r.m.FormCreate();
  TDaten& d = *r.m.EinstellDaten();
  // All corrections and locations start empty, since either one alone is enough for the question.
  for (int id : {1, 2, 4}) d.SetKorrVal(id, 0.0);
  r.cal->ClearKorrLocations();
  r.cal->CalLogEditClosed(1);  // nothing to reset: not asked
  EXPECT_EQ(view.asked, 0);
  d.SetKorrVal(2, 1.5);
  r.cal->CalLogEditClosed(2);  // after a verification: never asked
  r.cal->CalLogEditClosed(3);
  EXPECT_EQ(view.asked, 0);
  r.cal->CalLogEditClosed(1);  // kept
  EXPECT_EQ(view.asked, 1);
  EXPECT_EQ(d.GetKorr(2), 1.5);
  view.answer = kMsgLeft;  // reset
  r.cal->CalLogEditClosed(1);
  EXPECT_EQ(view.asked, 2);
  EXPECT_EQ(d.GetKorr(2), 0.0);
  // A stored location alone is reason to ask.
  KorrLocations()->Add(1, 1, 1, kZeit, 1, 1, 1, "x");
  view.answer = kMsgRight;
  r.cal->CalLogEditClosed(1);
  EXPECT_EQ(view.asked, 3);
  r.m.FormDestroy();
  r.m.SetView(nullptr);
  r.m.SetCalibration(nullptr);
}

TEST(KorrLocationQueries, ImmissionItemsGroupWeightingsByTheirCorrectionTimes) {
  const double t1 = kZeit, t2 = kZeit + 0.5, t3 = kZeit + 1;
  struct Case {
    double a, c, z;
    std::vector<int> tags;
  };
  // A tag adds A = 1, C = 2 and Z = 4 for the weightings that share one time. Groups follow their
  // first member in the order A, C, Z: with A and Z at t1 and C at t2 the tags are 5, then 2.
  const Case cases[] = {
      {t1, t1, t1, {7}}, {t1, t1, t2, {3, 4}}, {t1, t2, t1, {5, 2}}, {t2, t1, t1, {1, 6}}, {t1, t2, t3, {1, 2, 4}}};
  for (const Case& c : cases) {
    std::vector<int> tags;
    for (const TImmissionItem& i : ImmissionMenuItems(c.a, c.c, c.z)) tags.push_back(i.tag);
    EXPECT_EQ(tags, c.tags);
  }
  EXPECT_EQ(ImmissionMenuItems(t1, t1, t2)[0].suffix, QStringLiteral(" (A + C)"));
}
