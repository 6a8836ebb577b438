// The measurement data object: its lock, its lists, defaults, the header check and the header
// accessors.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "platform/uRound.h"

using namespace vx;

namespace {

// A clock the tests set by hand.
std::atomic<double> gTestNow{46000.5};
// A plain function, because SetClock takes its address. Each call reads gTestNow afresh, so a test
// moves time on by assigning to that variable.
TDateTime TestClock() { return gTestNow.load(); }

class DatenTest : public ::testing::Test {
 protected:
  // SetClock is static and so reaches every TDaten, not just one object. Setting gTestNow again
  // here keeps steps made by an earlier test from leaking into the next one.
  void SetUp() override {
    TDaten::SetClock(&TestClock);
    gTestNow = EncodeDateTime(2026, 6, 1, 10, 0, 0, 0);
  }
  // The null pointer takes TestClock out again, so tests outside this fixture do not run on the
  // hand-set time.
  void TearDown() override { TDaten::SetClock(nullptr); }
};

// Derives the other two levels from leq so that each stays recognisable: the default 80 gives LeqK
// 81 and Peak 100. Tests that check carried-over levels rely on these offsets.
TSaveIT6 Wert(int id, double leq = 80, double ts = 46000.0) {
  TSaveIT6 w;
  w.id = id;
  w.TimeStamp = ts;
  w.leq = leq;
  w.LeqK = leq + 1;
  w.Peak = leq + 20;
  return w;
}

TBlockDaten7 Block(int id) {
  TBlockDaten7 b;
  b.id = id;
  b.leq = 90 + id;
  b.remark.Assign("---");
  return b;
}

}  // namespace

// ---- DataSync --------------------------------------------------------------------------------------

TEST(DataSync, WriterMayNestReadAndWrite) {
  // One thread takes write, read and write again without blocking itself, and releases them in
  // reverse order. The two inner releases must not open the lock to others.
  TDataSync s;
  s.BeginWrite();
  s.BeginRead();
  s.BeginWrite();
  s.EndWrite();
  s.EndRead();
  // Another thread cannot read while the write side is held.
  std::atomic<bool> got{false};
  std::thread t([&] {
    s.BeginRead();
    got = true;
    s.EndRead();
  });
  // Gives the thread time to reach BeginRead, so that got still being false shows a blocked reader
  // and not merely a late start.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(got.load());
  // This is the outermost release; only now can the reader finish. The join comes before the last
  // check so that got has its final value.
  s.EndWrite();
  t.join();
  EXPECT_TRUE(got.load());
}

TEST(DataSync, ReadersShareAndWritersExclude) {
  TDataSync s;
  // Two readers at once, a reader may read again while a writer waits.
  s.BeginRead();
  std::atomic<int> phase{0};
  // The main thread already holds a read, so this writer has to queue and phase stays 0 until that
  // read ends.
  std::thread writer([&] {
    s.BeginWrite();
    phase = 1;
    s.EndWrite();
  });
  // The writer must be queued before the new reader starts. In the other order the reader could
  // get in first and see phase 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::thread reader([&] {
    // a new reader waits behind the queued writer, so it sees the write done
    s.BeginRead();
    EXPECT_EQ(phase.load(), 1);
    s.EndRead();
  });
  s.BeginRead();  // nested read of the first reader does not deadlock
  s.EndRead();
  // Ending the nested read must not count as ending the outer one, so the writer is still waiting
  // here.
  EXPECT_EQ(phase.load(), 0);
  // Releases the last read of the main thread. The writer goes first and sets phase to 1, then the
  // queued reader gets in and sees it.
  s.EndRead();
  writer.join();
  reader.join();
  EXPECT_EQ(phase.load(), 1);
}

// Three readers poll while the main thread empties and refills the list. Each record is stored
// with its id equal to its index, which lets a reader recognise a wrong record without knowing the
// current round.
TEST(DataSync, ConcurrentReadersAndWriterKeepListsConsistent) {
  TDaten d;
  std::atomic<bool> stop{false};
  std::atomic<long> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i)
    readers.emplace_back([&] {
      while (!stop) {
        // Count and record are fetched in two separate calls, so ClearWerte may run in between.
        // GetWert then answers with id -1, which is accepted; any id other than n - 1 or -1 counts
        // as bad.
        const int n = d.GetWerteAnzahl();
        if (n > 0) {
          const TSaveIT6 w = d.GetWert(n - 1);
          if (w.id != n - 1 && w.id != -1) ++bad;
        }
        (void)d.GetMaxLEQ();
        (void)d.GetVeranstaltung();
      }
    });
  for (int round = 0; round < 20; ++round) {
    d.ClearWerte();
    for (int i = 0; i < 500; ++i) d.AddWert(Wert(i));
    d.SetVeranstaltung(QString::number(round));
  }
  // The readers loop until they see this flag. They are joined before bad is read, so no late
  // increment is missed, and the 500 records left are those of the last round.
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(d.GetWerteAnzahl(), 500);
}

// ---- construction, defaults, copying ------------------------------------------------------------

TEST_F(DatenTest, DefaultsOfANewMeasurement) {
  TDaten d;
  const TsaveItHeader13 h = d.GetHeader();
  EXPECT_EQ(d.GetStatus(), kStatusDefaults);
  EXPECT_FALSE(d.Loaded());
  EXPECT_EQ(h.Version, 13);
  // 274 is 0x112, four bits for each filter. Filter 2 sits in the lowest four bits with value 2,
  // the other two filters hold 1 each, as the next three checks show.
  EXPECT_EQ(h.GEWICHTUNG, 274);
  EXPECT_EQ(d.GetFilter(0), 1);
  EXPECT_EQ(d.GetFilter(1), 1);
  EXPECT_EQ(d.GetFilter(2), 2);
  EXPECT_EQ(h.LIMITLEQ, 99);
  EXPECT_EQ(h.LIMITPEAK, 134);
  EXPECT_EQ(h.KALTIME, -1.0);
  EXPECT_EQ(h.kalRefSpl, -1.0);
  EXPECT_EQ(h.KORRTYP, -1);
  EXPECT_EQ(h.MAXVAL, 100.0);
  // The range and the show bits share this field: 1892 = 100 + 0x700, a range of 100 with all
  // three curves shown.
  EXPECT_EQ(h.GRANGE, 1892);
  EXPECT_EQ(h.GTOP, 140);
  EXPECT_EQ(h.DAUERLEQ, 1800);
  EXPECT_EQ(h.PEAKWERTE, 1680);
  EXPECT_EQ(h.minSPLKorr, -60);
  EXPECT_EQ(h.VXVERSION, TDaten::ProgramVersion());
  EXPECT_EQ(h.KALTEXT, GetUiText(739));
  EXPECT_EQ(h.KALOFF, GetUiText(739));
  EXPECT_EQ(h.Soundkarte, "---");
  EXPECT_EQ(h.PA, "---");
  EXPECT_EQ(h.HINWEIS, "");
  EXPECT_EQ(h.myOwnName, "");
}

// InitValues empties the lists and puts the header back to its defaults, except for the
// calibration kind, the decimals, the regulation and the limit text, which survive from the
// previous measurement.
TEST_F(DatenTest, InitValuesKeepsTheUnchangedFields) {
  TDaten d;
  d.SetCalArt(7);
  d.SetNKS(2);
  d.SetVorschrift("DIN 15905-5");
  d.SetLimitText("limits");
  d.SetVeranstaltung("Konzert");
  d.SetMaxLEQ(101);
  d.AddWert(Wert(0));
  d.AddSms("x");
  d.InitValues();
  EXPECT_EQ(d.GetCalArt(), 7);
  EXPECT_EQ(d.GetNKS(), 2);
  EXPECT_EQ(d.GetVorschrift(), "DIN 15905-5");
  EXPECT_EQ(d.GetLimitText(), "limits");
  EXPECT_EQ(d.GetVeranstaltung(), "");
  // 99 is the default of a new object. The header check uses another replacement, 100, so the two
  // must not be mixed up.
  EXPECT_EQ(d.GetMaxLEQ(), 99);
  EXPECT_EQ(d.GetWerteAnzahl(), 0);
  EXPECT_EQ(d.GetSmsCount(), 0);
}

TEST_F(DatenTest, CreateFromHeaderAndCopies) {
  TDaten src;
  src.SetVeranstaltung("Open Air");
  for (int i = 0; i < 3; ++i) src.AddWert(Wert(i));
  src.AddBlock(Block(0));
  src.AddSms("a");
  // Building from a header takes over the texts and settings but none of the three source records,
  // and the status records that only a header is present.
  TDaten fromHeader(src.GetHeader());
  EXPECT_EQ(fromHeader.GetStatus(), kStatusHeaderOnly);
  EXPECT_EQ(fromHeader.GetWerteAnzahl(), 0);
  EXPECT_EQ(fromHeader.GetVeranstaltung(), "Open Air");

  // CopyTo keeps the target's messages and sets status 2.
  TDaten target;
  // Each message has its own text and a time 10 seconds after the one before, so the filter for
  // repeats cannot drop any of the five.
  for (int i = 0; i < 5; ++i) {
    gTestNow = gTestNow + 10 * kOneSecond;
    target.AddSms(QString::number(i));
  }
  src.CopyTo(target);
  EXPECT_EQ(target.GetStatus(), kStatusComplete);
  EXPECT_TRUE(target.Loaded());
  EXPECT_EQ(target.GetWerteAnzahl(), 3);
  EXPECT_EQ(target.GetNumBlocks(), 1);
  // The target's own message 4 can still be read although the count taken from the source is 1.
  // Index access here does not depend on that count.
  EXPECT_EQ(target.GetSms(4).meldung, "4");
  EXPECT_EQ(target.GetSmsCount(), 1);  // the source's count, until the next list operation
  EXPECT_EQ(target.GetVeranstaltung(), "Open Air");

  // SetDaten copies the header only and checks it.
  TDaten other;
  // 20 lies below the permitted range, so that the check inside SetDaten becomes visible: the
  // target ends up with 100, neither 20 nor its former value.
  other.SetMaxLEQ(20);
  target.SetDaten(other);
  EXPECT_EQ(target.GetMaxLEQ(), 100);
  // The empty name of the other object replaces "Open Air", while status and records stay as
  // CopyTo left them.
  EXPECT_EQ(target.GetVeranstaltung(), "");
  EXPECT_EQ(target.GetStatus(), kStatusComplete);
  EXPECT_EQ(target.GetWert(2).id, 2);
}

// ---- lists ----------------------------------------------------------------------------------------------

TEST_F(DatenTest, ValuesAndBlocks) {
  TDaten d;
  // A negative id is refused with -1 and nothing is stored. For valid records the result is the
  // index, which counts up from 0.
  EXPECT_EQ(d.AddWert(Wert(-1)), -1);
  EXPECT_EQ(d.GetWerteAnzahl(), 0);
  EXPECT_EQ(d.AddWert(Wert(0)), 0);
  EXPECT_EQ(d.AddWert(Wert(1)), 1);
  // An index outside the list gives a placeholder record with id -1, time -1.0 and level 0 instead
  // of an error, both below 0 and past the end.
  const TSaveIT6 none = d.GetWert(-1);
  EXPECT_EQ(none.id, -1);
  EXPECT_EQ(none.TimeStamp, -1.0);
  EXPECT_EQ(none.leq, 0);
  EXPECT_EQ(d.GetWert(2).id, -1);

  EXPECT_EQ(d.AddBlock(Block(-1)), -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.AddBlock(Block(i)), i);
  // GetBlock writes through its argument only on success. The recognisable id 42 shows that a
  // failed call leaves the caller's block alone.
  TBlockDaten7 keep = Block(42);
  EXPECT_FALSE(d.GetBlock(99, keep));
  EXPECT_EQ(keep.id, 42);
  EXPECT_TRUE(d.GetBlock(1, keep));
  EXPECT_EQ(keep.id, 1);
  EXPECT_EQ(d.GetNumBlocks(), 3);
  d.ClearBlock();
  d.ClearWerte();
  EXPECT_EQ(d.GetNumBlocks(), 0);
  EXPECT_EQ(d.GetWerteAnzahl(), 0);
}

TEST_F(DatenTest, DoNotContinueCarriesLevelsOver) {
  TDaten d;
  d.SetIsValCont(true);
  EXPECT_TRUE(d.GetIsValCont());
  d.AddWert(Wert(0, 1.0));  // the first record is never replaced
  d.AddWert(Wert(1, 80.0));
  // Each level is judged on its own against the previous record. Here leq 1.5 becomes 80 and LeqK
  // 1.0 becomes 81, both from record 1, while Peak 100 stays.
  TSaveIT6 low = Wert(2, 1.5);
  low.LeqK = 1.0;
  low.Peak = 100;  // above 2 dB: kept
  d.AddWert(low);
  EXPECT_EQ(d.GetWert(0).leq, 1.0);
  EXPECT_EQ(d.GetWert(2).leq, 80.0);
  EXPECT_EQ(d.GetWert(2).LeqK, 81.0);
  EXPECT_EQ(d.GetWert(2).Peak, 100.0);
  d.SetIsValCont(false);
  d.AddWert(Wert(3, 1.5));
  EXPECT_EQ(d.GetWert(3).leq, 1.5);
}

// Repeats are compared without regard to the case of A to Z, and only for a short time. The clock
// runs by hand from 0 to 0.5, 1.5 and 3.5 seconds.
TEST_F(DatenTest, MessagesSkipRepeatsWithinTwoSeconds) {
  TDaten d;
  d.AddSms("Limit exceeded");
  gTestNow = gTestNow + 0.5 * kOneSecond;
  d.AddSms("LIMIT EXCEEDED");
  EXPECT_EQ(d.GetSmsCount(), 1);
  d.AddSms("Limit exceeded!");  // another text
  EXPECT_EQ(d.GetSmsCount(), 2);
  // One second after the stored message, the same text in lower case is still dropped. At 3.5
  // seconds, three seconds after the stored one, it is added as the third entry.
  gTestNow = gTestNow + 1.0 * kOneSecond;
  d.AddSms("limit exceeded!");
  EXPECT_EQ(d.GetSmsCount(), 2);
  gTestNow = gTestNow + 2.0 * kOneSecond;
  d.AddSms("limit exceeded!");
  EXPECT_EQ(d.GetSmsCount(), 3);
  // only the letters A to Z fold
  d.AddSms(QString::fromUtf8("Ä"));
  // No time passes between the two umlauts, so only their difference in case can make them
  // separate messages; the count goes from 3 to 5.
  d.AddSms(QString::fromUtf8("ä"));
  EXPECT_EQ(d.GetSmsCount(), 5);
  // Valid indexes are 0 to 4. A bad one yields a message that names the index and carries the
  // current clock time, which can be compared exactly because the clock stands still.
  const TSMS bad = d.GetSms(5);
  EXPECT_EQ(bad.meldung, "Invalid Id: 5");
  EXPECT_EQ(bad.zeitpunkt, gTestNow.load());
  EXPECT_EQ(d.GetSms(0).meldung, "Limit exceeded");
  d.ClearSms();
  EXPECT_EQ(d.GetSmsCount(), 0);
}

// Looks up the record nearest to a time, given one record per minute from 10:00 to 10:04 with ids
// 0 to 4 and a draw interval of 60 seconds.
TEST_F(DatenTest, ValueAtTime) {
  TDaten d;
  d.SetDrawInterval(60);
  const TDateTime t0 = EncodeDateTime(2026, 6, 1, 10, 0, 0, 0);
  for (int i = 0; i < 5; ++i) d.AddWert(Wert(i, 80 + i, t0 + i * kOneMinute));
  EXPECT_DOUBLE_EQ(d.GetRefTime(), t0);
  struct Case {
    int h, m, s;
    bool found;
    int id;
  };
  // Exact halves go to the even index: 10:02:30 is 2.5 intervals and gives 2, 10:03:30 is 3.5 and
  // gives 4. 10:04:30 still gives 4, but one second later the nearest index would be 5, which does
  // not exist. A time before the first record is not found, even by one second.
  const Case cases[] = {{10, 2, 29, true, 2}, {10, 2, 30, true, 2},   {10, 3, 30, true, 4},
                        {10, 4, 30, true, 4}, {10, 4, 31, false, -1}, {9, 59, 59, false, 0}};
  for (const Case& c : cases) {
    // Starts from a record that is not in the list, so a failed search must be seen to clear leq
    // from 50 to 0.
    TSaveIT6 w = Wert(99, 50);
    const bool ok = d.GetValueAtTime(w, EncodeDateTime(2026, 6, 1, c.h, c.m, c.s, 0));
    EXPECT_EQ(ok, c.found) << c.m << ":" << c.s;
    if (c.found)
      EXPECT_EQ(w.id, c.id);
    else
      EXPECT_EQ(w.leq, 0);
  }
}

// ---- header check ----------------------------------------------------------------------------------

// Times read from a damaged file may be no date at all; the computations on dates answer as for
// a time that is not set instead of failing.
TEST_F(DatenTest, TimesThatAreNoDate) {
  const TDateTime day = 46174.5;
  // NaN compares unequal to everything, itself included, and the two huge values lie far beyond
  // any calendar date, so conversions to an integer day have to be guarded.
  for (double bad : {std::nan(""), 1e300, -1e300}) {
    SCOPED_TRACE(bad);
    TDaten d;
    d.SetStartTime(bad);
    d.SetStopTime(day);
    EXPECT_EQ(d.GetDauerInMinuten(), -1);
    d.SetStartTime(day);
    d.SetStopTime(bad);
    EXPECT_EQ(d.GetDauerInMinuten(), -1);
    d.SetKorrTime(1, bad);
    d.SetKorrTime(2, day);
    d.SetKorrTime(4, day + 0.25);
    // The unusable time counts as a place of its own next to the two real ones, which are six
    // hours apart.
    EXPECT_EQ(d.GetNumDifLoc(), 3);
    for (int p = 1; p <= 3; ++p) EXPECT_NO_THROW(d.GetKorrPattern(p));
    d.SetDrawInterval(60);
    // Both records carry the unusable time, so neither the reference time nor the spacing gives
    // the search anything to work with; it must answer false.
    d.AddWert(TSaveIT6{0, 0, bad, 0, 100, 90, 80});
    d.AddWert(TSaveIT6{1, 0, bad, 0, 100, 90, 80});
    TSaveIT6 w;
    EXPECT_FALSE(d.GetValueAtTime(w, day));
  }
}

// The setters store what they are given. The check runs when SetDaten copies the header, so each
// case sets the value in one object and reads it from another.
TEST_F(DatenTest, HeaderCheckReplacesValuesOutsideTheirRange) {
  struct Case {
    // The lambdas in the table capture nothing and therefore convert to plain function pointers,
    // which keeps a case to one line. The name only serves the failure message.
    const char* name;
    void (*set)(TDaten&);
    std::int32_t (*get)(const TDaten&);
    std::int32_t want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  (void)nan;
  // Neighbouring values pin the edges: 160 is kept and 161 becomes 130, 60 is kept and 59 becomes
  // 100. DAUERLEQ accepts -2 and anything of at least 60 in size with either sign; -59, 0 and 59
  // become 1800. The smallest 32-bit number has no positive counterpart, so taking its absolute
  // value in that type would overflow, yet it must be kept.
  const Case cases[] = {
      {"WARNPEAK 161", [](TDaten& d) { d.SetWarnPeak(161); }, [](const TDaten& d) { return d.GetWarnPeak(); }, 130},
      {"WARNPEAK 160", [](TDaten& d) { d.SetWarnPeak(160); }, [](const TDaten& d) { return d.GetWarnPeak(); }, 160},
      {"WARNLEQ 29", [](TDaten& d) { d.SetWarnLEQ(29); }, [](const TDaten& d) { return d.GetWarnLEQ(); }, 95},
      {"LIMITLEQ 20", [](TDaten& d) { d.SetMaxLEQ(20); }, [](const TDaten& d) { return d.GetMaxLEQ(); }, 100},
      {"LIMITPEAK 151", [](TDaten& d) { d.SetMaxPeak(151); }, [](const TDaten& d) { return d.GetMaxPeak(); }, 135},
      {"LimitLeqK 151", [](TDaten& d) { d.SetMaxLeqK(151); }, [](const TDaten& d) { return d.GetMaxLeqK(); }, 100},
      {"GTOP 79", [](TDaten& d) { d.SetGraGap(79); }, [](const TDaten& d) { return d.GetGraGap(); }, 120},
      {"range 59", [](TDaten& d) { d.SetGraRange(59); }, [](const TDaten& d) { return d.GetGraRange(); }, 100},
      {"range 60", [](TDaten& d) { d.SetGraRange(60); }, [](const TDaten& d) { return d.GetGraRange(); }, 60},
      {"PEAKWERTE 1", [](TDaten& d) { d.SetPeakWerte(1); }, [](const TDaten& d) { return d.GetPeakWerte(); }, 1680},
      {"PEAKWERTE 48000", [](TDaten& d) { d.SetPeakWerte(48000); }, [](const TDaten& d) { return d.GetPeakWerte(); },
       48000},
      {"DAUERLEQ -2", [](TDaten& d) { d.SetLEQDauer(-2); }, [](const TDaten& d) { return d.GetLEQDauer(); }, -2},
      {"DAUERLEQ -60", [](TDaten& d) { d.SetLEQDauer(-60); }, [](const TDaten& d) { return d.GetLEQDauer(); }, -60},
      {"DAUERLEQ 60", [](TDaten& d) { d.SetLEQDauer(60); }, [](const TDaten& d) { return d.GetLEQDauer(); }, 60},
      {"DAUERLEQ -59", [](TDaten& d) { d.SetLEQDauer(-59); }, [](const TDaten& d) { return d.GetLEQDauer(); }, 1800},
      {"DAUERLEQ 0", [](TDaten& d) { d.SetLEQDauer(0); }, [](const TDaten& d) { return d.GetLEQDauer(); }, 1800},
      {"DAUERLEQ 59", [](TDaten& d) { d.SetLEQDauer(59); }, [](const TDaten& d) { return d.GetLEQDauer(); }, 1800},
      {"DAUERLEQ min", [](TDaten& d) { d.SetLEQDauer(std::numeric_limits<std::int32_t>::min()); },
       [](const TDaten& d) { return d.GetLEQDauer(); }, std::numeric_limits<std::int32_t>::min()},
      {"DAUERLEQKURZ 1801", [](TDaten& d) { d.SetLEQKurzDauer(1801); },
       [](const TDaten& d) { return d.GetLEQKurzDauer(); }, 10},
  };
  for (const Case& c : cases) {
    // Fresh objects for each case, so that a replaced value cannot hide the result of the next
    // one.
    TDaten src, d;
    c.set(src);
    d.SetDaten(src);
    EXPECT_EQ(c.get(d), c.want) << c.name;
  }
}

TEST_F(DatenTest, HeaderCheckPairsAndShowBits) {
  TDaten src, d;
  // Time and value of a calibration belong together: if either is unusable, both become 0. The
  // first pair fails by its time 1.5, the second by a NaN time, the third by an infinite value
  // with a good time.
  src.SetCalTime(1.5);
  src.SetCalVal(94.0);
  src.SetOffTimeVor(std::numeric_limits<double>::quiet_NaN());
  src.SetOffValVor(93.9);
  src.SetOffTimeNach(46000.0);
  src.SetOffValNach(std::numeric_limits<double>::infinity());
  src.SetMaxLeqK(0);
  // With all three curves switched off nothing would be drawn, so the check turns all of them on
  // again: GRANGE comes out as 100 + 0x700 = 1892.
  src.SetShowLeq(false);
  src.SetShowLeqK(false);
  src.SetShowPeak(false);
  d.SetDaten(src);
  EXPECT_EQ(d.GetCalTime(), 0);
  EXPECT_EQ(d.GetCalVal(), 0);
  EXPECT_EQ(d.GetOffTimeVor(), 0);
  EXPECT_EQ(d.GetOffValVor(), 0);
  EXPECT_EQ(d.GetOffTimeNach(), 0);
  EXPECT_EQ(d.GetOffValNach(), 0);
  EXPECT_EQ(d.GetMaxLeqK(), 100);
  EXPECT_EQ(d.GetHeader().GRANGE, 1892);
  // A LimitLeqK of NaN is outside its range as well.
  TDaten nanSrc;
  // The NaN is put into a header copy directly. Every ordered comparison with NaN is false, so a
  // test for "below minimum or above maximum" would let it pass; the check has to catch it as
  // well.
  TsaveItHeader13 h = nanSrc.GetHeader();
  h.LimitLeqK = std::numeric_limits<double>::quiet_NaN();
  TDaten fromNan(h);
  TDaten checked;
  checked.SetDaten(fromNan);
  EXPECT_EQ(checked.GetMaxLeqK(), 100);
}

// ---- header accessors -----------------------------------------------------------------------------

TEST_F(DatenTest, LimitsAndMargins) {
  TDaten d;
  d.SetMaxLEQ(99);
  struct Case {
    int nks;
    double want;
  };
  // The margin is half a unit of the last shown digit: 0.5 without decimals, 0.05 with one, 0.005
  // with two. 3 and 7 get 0.5 as well.
  for (const Case& c : {Case{0, 99.5}, Case{1, 99.05}, Case{2, 99.005}, Case{3, 99.5}, Case{7, 99.5}}) {
    d.SetNKS(c.nks);
    EXPECT_DOUBLE_EQ(d.GetRealLeqLimit(), c.want) << c.nks;
  }
  // The 7 from the last case was stored as 3. Setting 7 again therefore changes nothing and
  // returns false, while 1 is a change and returns true.
  EXPECT_EQ(d.GetNKS(), 3);
  EXPECT_FALSE(d.SetNKS(7));
  EXPECT_TRUE(d.SetNKS(1));
  TsaveItHeader13 h = d.GetHeader();
  // Halves round to the even number, as in the time search: 96.5 gives 96 but 97.5 gives 98.
  h.LimitLeqK = 96.5;
  EXPECT_EQ(TDaten(h).GetMaxLeqK(), 96);
  h.LimitLeqK = 97.5;
  EXPECT_EQ(TDaten(h).GetMaxLeqK(), 98);
  EXPECT_THROW(d.SetWarnLeqK(-1), ERangeError);
  d.SetWarnLeqK(95);
  d.SetWarnPeak(130);
  // One decimal is in force since the SetNKS(1) above, so both warning levels get a margin of
  // 0.05.
  EXPECT_DOUBLE_EQ(d.GetRealLeqKWarn(), 95.05);
  EXPECT_DOUBLE_EQ(d.GetRealPeakWarn(), 130.05);
}

TEST_F(DatenTest, FiltersProtocolAndLabels) {
  TDaten d;
  // Only filters 0 to 2 exist. Reading another index answers 4, and writing to it must leave the
  // packed field untouched.
  EXPECT_EQ(d.GetFilter(7), 4);
  const std::int32_t before = d.GetHeader().GEWICHTUNG;
  d.SetFilter(7, 1);
  EXPECT_EQ(d.GetHeader().GEWICHTUNG, before);
  d.SetFilter(2, 0x14);  // low four bits only
  EXPECT_EQ(d.GetFilter(2), 4);
  EXPECT_EQ(d.GetFilter(0), 1);
  // Only the lowest four bits changed, from 0x112 to 0x114; the upper bit of 0x14 must not spill
  // into the neighbouring filter.
  EXPECT_EQ(d.GetHeader().GEWICHTUNG, 0x114);

  // One status for each of the three levels: 2 makes ForceProt true, 1 makes ProtInfo true, 0
  // leaves the level out. The two set bits add up to 33 = 32 + 1. An index of 3 is answered with
  // false.
  d.SetProtStatus(2, 1, 0);
  EXPECT_EQ(d.GetHeader().ProtokollStatus, 33);
  EXPECT_TRUE(d.ForceProt(0));
  EXPECT_TRUE(d.ProtInfo(1));
  EXPECT_FALSE(d.InsProtokoll(2));
  EXPECT_FALSE(d.ForceProt(3));

  TDaten e;
  // The expected labels are built with the defaults written out: filter 1 with 1800 and 10
  // seconds, filter 2 with 1680 peak samples.
  EXPECT_EQ(e.GetLEQLabel(kLangEnglish), LeqDurationText(1, 1800, true, kLangEnglish));
  EXPECT_EQ(e.GetLEQKLabel(kLangEnglish), LeqDurationText(1, 10, false, kLangEnglish));
  EXPECT_EQ(e.GetPeakLabel(), LevelTypeText(2, 1680));
  e.SetLEQDauer(90);
  EXPECT_EQ(e.GetLEQLabel(kLangEnglish), LeqDurationText(1, 90, true, kLangEnglish));
  EXPECT_TRUE(e.GetLEQLabel(kLangEnglish).contains("1"));

  // A negative duration of 3600 seconds is one hour, so a measuring time of 99 minutes is cut to
  // 60 and 45 is kept. With the positive 1800 set below, the measuring time reads 0.
  e.SetLEQDauer(-3600);
  e.SetMessDauer(99);
  EXPECT_EQ(e.GetMessDauer(), 60);
  e.SetMessDauer(45);
  EXPECT_EQ(e.GetMessDauer(), 45);
  EXPECT_FALSE(e.GetIsInterval());
  e.SetLEQDauer(1800);
  EXPECT_EQ(e.GetMessDauer(), 0);
  e.SetLEQDauer(-2);
  EXPECT_TRUE(e.IsLeqFull());

  // Leq A, Peak C, only the Peak must-report bit: force C, not A.
  TDaten f;
  f.SetProtStatus(0, 0, 2);
  const TFilterStatus fs = f.GetFilterStatus();
  EXPECT_TRUE(fs.forceC);
  EXPECT_FALSE(fs.forceA);
  EXPECT_TRUE(fs.useA && fs.useC && !fs.useF);
}

TEST_F(DatenTest, GraphFlags) {
  TDaten d;
  bool l, k, p;
  d.SetShowLeqK(false);
  d.SetShowPeak(false);
  d.GetFlags(l, k, p);
  EXPECT_TRUE(l && !k && !p);
  d.SetShowLeq(false);
  d.GetFlags(l, k, p);
  EXPECT_TRUE(l && k && p);  // none set means all shown
  d.SetGraRange(80);
  // Setting the range writes it beside the show bits without disturbing them. As no curve was
  // selected, all three bits are set: 80 + 0x700.
  EXPECT_EQ(d.GetHeader().GRANGE, 80 + 0x700);
  EXPECT_EQ(TDaten::FlagsToByte(true, false, true), 5);
}

TEST_F(DatenTest, TimesAndMaxima) {
  TDaten d;
  // Exact equality is possible because the clock stands still between the two reads.
  EXPECT_EQ(d.GetStartTime(), gTestNow.load());  // not set: the clock
  const TDateTime s = EncodeDateTime(2026, 6, 1, 20, 0, 0, 0);
  d.SetStartTime(s);
  // A duration needs both ends; with only the start set the answer is -1, not the time elapsed up
  // to now.
  EXPECT_EQ(d.GetDauerInMinuten(), -1);
  d.AddWert(Wert(0, 80, s + 90 * kOneMinute));
  EXPECT_EQ(d.GetStopTime(), s + 90 * kOneMinute);  // STOP not set: newest record
  d.SetStopTime(s + 125.5 * kOneMinute);
  // Started minutes are cut off, not rounded: 125.5 gives 125.
  EXPECT_EQ(d.GetDauerInMinuten(), 125);
  d.SetLEQmax(99.5, s + kOneMinute);
  d.SetPeakMax(130.5, s + 2 * kOneMinute);
  const TMaxInfo m = d.GetMaxData();
  EXPECT_EQ(m.maxLeqVal, 99.5);
  EXPECT_EQ(m.maxPeakTime, s + 2 * kOneMinute);
}

// The newest of calibration, check before and check after decides which reference and which
// previous value apply. Every stored value is different, so a wrong choice shows at once.
TEST_F(DatenTest, CalibrationReferences) {
  TDaten d;
  const TDateTime june1 = EncodeDate(2026, 6, 1), june2 = EncodeDate(2026, 6, 2);
  d.SetOffTimeVor(june1);
  d.SetOffTimeNach(june2);
  d.SetOffValVor(93.8);
  d.SetOffValNach(94.1);
  d.SetSplRef(1, 94.0);
  d.SetSplRef(3, 94.2);
  d.SetSplRef(4, 94.4);
  d.SetCalVal(93.5);
  struct Case {
    TDateTime cal, vor, nach;
    double ref, prev;
  };
  const Case cases[] = {
      {EncodeDate(2026, 6, 3), june1, june2, 94.0, 93.5},   // calibration newest
      {EncodeDate(2026, 5, 31), june1, june2, 94.4, 94.1},  // check after
      {EncodeDate(2026, 5, 31), june1, june1, 94.2, 93.8},  // same time: check before
  };
  for (const Case& c : cases) {
    d.SetCalTime(c.cal);
    d.SetOffTimeVor(c.vor);
    d.SetOffTimeNach(c.nach);
    // 5 is not a stored slot but asks for the reference currently in force, one of those stored
    // under 1, 3 and 4. The unused 2 below answers -1.
    EXPECT_EQ(d.GetSplRef(5), c.ref);
    EXPECT_EQ(d.GetPreviousValue(), c.prev);
  }
  EXPECT_EQ(d.GetSplRef(2), -1);
  // The last case left both checks at the same time, so the later date is restored before the
  // difference is taken: 93.8 - 94.1 = -0.3, compared with a tolerance because of floating point.
  d.SetOffTimeNach(june2);
  EXPECT_NEAR(d.GetOffDif(), -0.3, 1e-9);
  // A value of 0 means that the check is absent; -200 marks this, since a real difference may well
  // be 0 or negative.
  d.SetOffValNach(0);
  EXPECT_EQ(d.GetOffDif(), -200);
  d.ClearCal();
  EXPECT_EQ(d.GetCalTime(), -1.0);
  EXPECT_FALSE(d.IsValidCal());
  // These dates are relative to Now(), not to gTestNow. 359.5 days back is still valid while 360.5
  // days ahead is not, so a date in the future is not accepted merely for being newer.
  d.SetCalTime(Now() - 359.5);
  EXPECT_TRUE(d.IsValidCal());
  d.SetCalTime(Now() + 360.5);
  EXPECT_FALSE(d.IsValidCal());
  EXPECT_EQ(d.GetVMicCalVal(), 130.0);
  d.SetVMicCal(128.0);
  EXPECT_EQ(d.GetVMicCalVal(), 128.0);
  // Storing the microphone value also stamps it with the time of the clock; before that, 130.0 is
  // answered.
  EXPECT_EQ(d.GetVMicCalDate(), gTestNow.load());
  EXPECT_TRUE(d.SetTioGain(5));
  // The result tells whether the gain changed, so the same value a second time gives false.
  EXPECT_FALSE(d.SetTioGain(5));
  EXPECT_EQ(d.GetTioGain(), 5);
}

TEST_F(DatenTest, Corrections) {
  TDaten d;
  EXPECT_EQ(d.GetKorr(3), -333);
  EXPECT_EQ(d.GetKorrTime(3), 0);
  EXPECT_EQ(d.GetKorrText(16), "");
  // NaN is not taken over as a correction; the place still reads as unset with -333.
  d.SetKorrVal(2, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(d.GetKorr(2), -333);
  d.SetKorrVal(4, -3.5);
  EXPECT_EQ(d.GetKorr(4), -3.5);

  const TDateTime a = EncodeDateTime(2026, 6, 1, 18, 0, 0, 0);
  struct Case {
    TDateTime c, z;
    int last, difLoc, p1, p2, p3, timeCount;
  };
  // The ids 1, 2 and 4 act as bits in a pattern: 7 is all three, 5 is 1 and 4 sharing a time.
  // Three different times give 1, 6 and 4. In the second row the places and the last id follow the
  // full date, while the first pattern and the time count see only the time of day, hence 7 and 1.
  const Case cases[] = {
      {a, a, 1, 1, 7, 0, 0, 1},
      {a + 1.0, a, 2, 2, 7, 2, 0, 1},  // C a day later, same time of day
      {a + kOneMinute, a + 2 * kOneMinute, 4, 3, 1, 6, 4, 3},
      {a + kOneMinute, a, 2, 2, 5, 2, 0, 2},
      {a, a + kOneMinute, 4, 2, 3, 4, 0, 2},
  };
  for (const Case& c : cases) {
    d.SetKorrTime(1, a);
    d.SetKorrTime(2, c.c);
    d.SetKorrTime(4, c.z);
    EXPECT_EQ(d.GetLastKorrId(), c.last);
    EXPECT_EQ(d.GetNumDifLoc(), c.difLoc);
    EXPECT_EQ(d.GetKorrPattern(1), c.p1);
    EXPECT_EQ(d.GetKorrPattern(2), c.p2);
    EXPECT_EQ(d.GetKorrPattern(3), c.p3);
    EXPECT_EQ(d.GetKorrPattern(4), 0);
    EXPECT_EQ(d.GetFilterStatus().timeCount, c.timeCount);
  }
  d.SetKorrText(4, "Z text");
  // The last case left id 4 with the newest time, so its text is the one returned.
  EXPECT_EQ(d.GetLastKorrText(), "Z text");
  // -101 is out of range and reads back as -60, yet the first call reports a change and only the
  // repeat does not. The result therefore says nothing about whether the value was accepted.
  EXPECT_TRUE(d.SetMinKorrSpl(-101));
  EXPECT_EQ(d.GetMinKorrSpl(), -60);
  EXPECT_FALSE(d.SetMinKorrSpl(-101));
  d.SetMinKorrSpl(-45);
  EXPECT_EQ(d.GetMinKorrSpl(), -45);
  d.SetMusicKorr(true);
  EXPECT_TRUE(d.GetMusicKorr());
  EXPECT_EQ(d.GetHeader().options, 1u);
}

TEST_F(DatenTest, TextsReachTheirFields) {
  TDaten d;
  // Member pointers tie setter, getter and header field together. Checking the field as well
  // catches a setter and getter that agree with each other but use the wrong field.
  struct Case {
    void (TDaten::*set)(const QString&);
    QString (TDaten::*get)() const;
    QString TsaveItHeader13::*field;
  };
  const Case cases[] = {
      {&TDaten::SetSoundCard, &TDaten::GetSoundCard, &TsaveItHeader13::Soundkarte},
      {&TDaten::SetLocationText, &TDaten::GetLocationText, &TsaveItHeader13::LocationText},
      {&TDaten::SetAdresse, &TDaten::GetAdresse, &TsaveItHeader13::Adresse},
      {&TDaten::SetPLZ, &TDaten::GetPLZ, &TsaveItHeader13::Plz},
      {&TDaten::SetORT, &TDaten::GetORT, &TsaveItHeader13::Ort},
      {&TDaten::SetVeranstaltung, &TDaten::GetVeranstaltung, &TsaveItHeader13::Veranstaltung},
      {&TDaten::SetVeranstalter, &TDaten::GetVeranstalter, &TsaveItHeader13::Veranstalter},
      {&TDaten::SetMessFirma, &TDaten::GetMessFirma, &TsaveItHeader13::Verantwortlicher},
      {&TDaten::SetPATeam, &TDaten::GetPATeam, &TsaveItHeader13::PAFIRMA},
      {&TDaten::SetPAKontakt, &TDaten::GetPAKontakt, &TsaveItHeader13::PAKONTAKT},
      {&TDaten::SetPAText, &TDaten::GetPAText, &TsaveItHeader13::PA},
      {&TDaten::SetUnterzeichner, &TDaten::GetUnterzeichner, &TsaveItHeader13::UNTERSCHREIB},
      {&TDaten::SetZeitraum, &TDaten::GetZeitraum, &TsaveItHeader13::ZEITRAUM},
      {&TDaten::SetHinweisText, &TDaten::GetHinweisText, &TsaveItHeader13::HINWEIS},
      {&TDaten::SetLimitText, &TDaten::GetLimitText, &TsaveItHeader13::LimitText},
      {&TDaten::SetSaveName, &TDaten::GetSaveName, &TsaveItHeader13::myOwnName},
      {&TDaten::SetCopyKalFrom, &TDaten::GetCopyKalFrom, &TsaveItHeader13::COPYKALFROM},
      {&TDaten::SetCopyKorFrom, &TDaten::GetCopyKorFrom, &TsaveItHeader13::COPYKORFROM},
      {&TDaten::SetCopyDataFrom, &TDaten::GetCopyDataFrom, &TsaveItHeader13::COPYDATAFROM},
      {&TDaten::SetVorschrift, &TDaten::GetVorschrift, &TsaveItHeader13::Verordnung},
      {&TDaten::SetCalText, &TDaten::GetCalText, &TsaveItHeader13::KALTEXT},
      {&TDaten::SetOffDeviceText, &TDaten::GetOffDeviceText, &TsaveItHeader13::KALOFF},
      {&TDaten::SetKorrCalcText, &TDaten::GetKorrCalcText, &TsaveItHeader13::KORRCALC},
  };
  int i = 0;
  for (const Case& c : cases) {
    // A different text for each row, so a value left over from another row cannot pass for the
    // right one.
    const QString v = QStringLiteral("value %1").arg(i++);
    (d.*c.set)(v);
    EXPECT_EQ((d.*c.get)(), v);
    EXPECT_EQ(d.GetHeader().*c.field, v);
  }
  // Outside the table because this setter also takes an id; 8 leads to the field KORRE.
  d.SetKorrText(8, "E");
  EXPECT_EQ(d.GetHeader().KORRE, "E");
  d.SetCopyMode(3);
  d.SetVXVersion(0x0001000200030004);
  EXPECT_EQ(d.GetCopyMode(), 3);
  EXPECT_EQ(d.GetVXVersion(), 0x0001000200030004);
  EXPECT_TRUE(d.IsCurrentVersion());
}
