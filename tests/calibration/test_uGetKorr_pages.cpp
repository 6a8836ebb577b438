// The correction wizard's pages apart from the measuring flow: the list of the stored immission
// locations, the measurement-file page over real measurement files, direct entry and the result
// page, with a fake host and timers fired by hand.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

#include "calibration/uGetKorr.h"
#include "calibration/uKorrLocation.h"
#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "support/KorrFakeHost.h"

using namespace vx;
using vx::test::FakeHost;
using vx::test::FakeTimer;

namespace {

// Password answers for the enciphered file: the given answers in turn, then a cancel.
struct PasswordAnswers : TDatenQuestions {
  // The queue is consumed from the front, so a test refills it before each load that is to
  // succeed.
  QStringList answers;
  int asked = 0;
  // The request is counted before the queue is looked at, so a cancelled one counts too. With one
  // wrong password queued, the first call returns it and a further call returns nullopt, which is
  // the cancel.
  std::optional<QString> AskPassword(const QString&) override {
    ++asked;
    if (answers.isEmpty()) return std::nullopt;
    return answers.takeFirst();
  }
  // A repeat is agreed to only while an answer is left. Otherwise a wrong password with an empty
  // queue would be met with another attempt that can only be cancelled.
  bool ConfirmRepeatPassword(const QString&, int) override { return !answers.isEmpty(); }
  void WaitBeforeRetry(int) override {}
};

// A measurement file with correction factors in its header.
void WriteMeasurement(const QString& path, const QString& event, double a, double c, double z, const QString& pw) {
  // The first argument of the SetKorr calls is a bit, not an index: 1, 2 and 4 are the A, C and Z
  // weightings and 8 is the measuring position. That position has a time and a text but gets no
  // factor here.
  TDaten d;
  d.SetVeranstaltung(event);
  d.SetLocationText(QStringLiteral("Open-air stage"));
  d.SetKorrVal(1, a);
  d.SetKorrVal(2, c);
  d.SetKorrVal(4, z);
  // The four times differ by a quarter of a day, so a mixed-up bit shows in a comparison. Quarters
  // are exact in binary, so the values compare without rounding.
  d.SetKorrTime(1, 46001.25);
  d.SetKorrTime(2, 46001.5);
  d.SetKorrTime(4, 46001.75);
  d.SetKorrTime(8, 46002.0);
  d.SetKorrText(1, QStringLiteral("Barrier left"));
  d.SetKorrText(2, QStringLiteral("Barrier centre"));
  d.SetKorrText(4, QStringLiteral("Barrier right"));
  d.SetKorrText(8, QStringLiteral("Mixing desk"));
  d.SetKorrArt(3);
  d.SetVMicCalTime(46000.125);
  // A failed assertion leaves only this helper, but it counts as a fatal failure of SetUp, and
  // gtest then skips the test body.
  ASSERT_TRUE(d.SaveToFile(path, pw));
}

// Gtest builds a fresh fixture for each test, so files that one test swaps or overwrites are whole
// again for the next.
class Pages : public ::testing::Test {
 protected:
  QTemporaryDir dir, files;
  FakeHost host;
  // Members are destroyed from the bottom up, so the wizard goes before the timers list, the
  // location store and the host it was built on. Keep w declared after them.
  std::unique_ptr<TKorrLocation> loc;
  std::vector<FakeTimer*> timers;
  std::unique_ptr<TaKorr> w;
  QString good, upper, damaged, secret, text, folder;

  void SetUp() override {
    loc = std::make_unique<TKorrLocation>(dir.path());
    // The lambda reads host.output at each call, so a test can switch the output after SetUp and
    // the store sees the change.
    loc->SetOutputRunningSource([this] { return host.output; });
    host.loc = loc.get();
    host.treeRoot = files.path();
    good = files.filePath(QStringLiteral("show.vxm"));
    upper = files.filePath(QStringLiteral("SHOW2.VXM"));
    damaged = files.filePath(QStringLiteral("damaged.vxm"));
    secret = files.filePath(QStringLiteral("secret.vxm"));
    text = files.filePath(QStringLiteral("notes.txt"));
    folder = files.filePath(QStringLiteral("older"));
    WriteMeasurement(good, QStringLiteral("Summer night"), -5.8, -2.0, -1.9, QString());
    WriteMeasurement(upper, QStringLiteral("Winter night"), -3.3, -1.1, -0.7, QString());
    WriteMeasurement(secret, QStringLiteral("Secret night"), -7.3, -3.5, -3.49, QStringLiteral("geheim12"));
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray bytes = g.readAll();
    QFile d(damaged);
    ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    // The damaged file is the first third of the good one, so it begins like a real measurement
    // and breaks off. The good file must therefore be written first.
    d.write(bytes.left(bytes.size() / 3));
    d.close();
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("not a measurement");
    t.close();
    ASSERT_TRUE(QDir(files.path()).mkdir(QStringLiteral("older")));
  }
  // The default questions are static in TDaten and outlive the fixture. Without this reset the
  // password answers of one test would serve the next.
  void TearDown() override { TDaten::SetDefaultQuestions(nullptr); }
  // The timer list is emptied first because the new wizard's timers are added to it; old entries
  // would shift the indexes. A test may call this again to start over with another method.
  void Make(int mode, bool dual = false) {
    timers.clear();
    w = std::make_unique<TaKorr>(host, test::FakeTimers(timers));
    w->SetMode(dual, -60, false);
    w->SetCorrMode(mode);
  }
  // The text must arrive before the click, since the click leaves the page with whatever
  // description has been entered.
  void Describe(const QString& t) {
    w->MemoChanged(t);
    w->RightClick();
  }
  // Method 4 on its file page.
  void ToFilePage() {
    // With locations already in the store, opening asks whether to reuse them, so such a test
    // queues its answer in host.answers before calling this.
    Make(4);
    ASSERT_TRUE(w->Open());
    w->RightClick();
    ASSERT_EQ(w->cIndex, 14);
    ASSERT_EQ(w->page, TKorrPage::tsLoad);
  }
  // A store of method 1 with locations loudest in (A, C, Z) as given, opened on the list.
  void ToList(const std::vector<std::array<double, 3>>& spl) {
    loc->Clear();
    // The store is marked with the host's own calibration values and with method 1, the same
    // method the wizard is opened with below.
    loc->SetKorrConfig(host.cal, host.vcal, 1);
    int i = 0;
    for (const auto& s : spl) {
      ++i;
      // The three levels go in twice, as the values and as the levels that decide which location
      // is loudest. Each text has two lines, so a test can tell a full text from its first line.
      loc->Add(s[0], s[1], s[2], 46000.0 + i, s[0], s[1], s[2], QStringLiteral("Place %1\r\nsecond line").arg(i));
    }
    Make(1);
    // What left and right mean depends on the question. Here right reuses the list and left
    // declines, while in the deletion question left removes the location and right keeps it.
    host.answers = {kKorrMsgRight};  // reuse the stored locations
    ASSERT_TRUE(w->Open());
    ASSERT_EQ(w->cIndex, 30);
    // Rows have no usable rectangles until the list is laid out, so this comes before any test of
    // the mouse. The width of 550 gives side margins of 11.
    w->LayoutLocList(550, 16, 15);
  }
};

}  // namespace

TEST(KorrDirectEntry, ParsesFactorsInTheLocalesNotation) {
  struct Case {
    const char* text;
    std::optional<double> de, en;
  };
  // The limit of 100 is inclusive on both sides: 100 and -100 pass, 100.01 does not. The other
  // locale's decimal sign is refused rather than read as a group separator, and blanks around a
  // number are ignored.
  const std::vector<Case> cases{
      {"1,5", 1.5, std::nullopt},
      {"1.5", std::nullopt, 1.5},
      {"1.500", std::nullopt, 1.5},  // a German "1.500" is no 1500 dB
      {"1,500", 1.5, std::nullopt},
      {"-5,8", -5.8, std::nullopt},
      {"-5.8", std::nullopt, -5.8},
      {"inf", std::nullopt, std::nullopt},
      {"-inf", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
      {"100", 100.0, 100.0},
      {"-100", -100.0, -100.0},
      {"100.01", std::nullopt, std::nullopt},
      {"100,01", std::nullopt, std::nullopt},
      {"-100,01", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"x", std::nullopt, std::nullopt},
      {" 3 ", 3.0, 3.0},
  };
  // Both locales are named outright, so the result does not depend on the settings of the machine
  // running the test.
  const QLocale de(QLocale::German, QLocale::Germany), en(QLocale::English, QLocale::UnitedStates);
  for (const Case& c : cases) {
    const QString t = QString::fromUtf8(c.text);
    EXPECT_EQ(ParseKorrEntry(t, de), c.de) << "de_DE " << c.text;
    EXPECT_EQ(ParseKorrEntry(t, en), c.en) << "en_US " << c.text;
  }
  EXPECT_TRUE(KorrDecimalHint(de).endsWith(GetUiText(510)));
  EXPECT_TRUE(KorrDecimalHint(en).endsWith(GetUiText(509)));
}

TEST_F(Pages, DirectEntryTakesOnlyFactorsAndOffersNextForThreeOfThem) {
  Make(5);
  ASSERT_TRUE(w->Open());
  w->RightClick();
  Describe(QStringLiteral("Barrier, left"));  // A location, then the measuring position
  Describe(QStringLiteral("Mixing desk"));
  ASSERT_EQ(w->cIndex, 3);
  EXPECT_FALSE(w->rightShown);
  const QLocale de(QLocale::German, QLocale::Germany);
  // Fields 0, 1 and 2 are A, C and Z. The right button appears only while all three hold a valid
  // factor, so one bad field hides it again even after it was shown.
  w->DirectEntryChanged(0, QStringLiteral("-5,8"), de);
  w->DirectEntryChanged(1, QStringLiteral("-2"), de);
  w->DirectEntryChanged(2, QStringLiteral("1.500"), de);
  EXPECT_FALSE(w->rightShown);
  EXPECT_FALSE(w->directFieldOk[2]);
  // A refused entry leaves the no-value mark in the factor, not a number that could be taken over
  // by mistake.
  EXPECT_EQ(w->klZ, kNoKorrValue);
  w->DirectEntryChanged(2, QStringLiteral("nan"), de);
  EXPECT_FALSE(w->rightShown);
  w->DirectEntryChanged(2, QStringLiteral("-1,9"), de);
  EXPECT_TRUE(w->rightShown);
  EXPECT_DOUBLE_EQ(w->klA, -5.8);
  EXPECT_DOUBLE_EQ(w->klZ, -1.9);
  w->DirectEntryChanged(0, QStringLiteral("-100,5"), de);  // beyond what the settings keep
  EXPECT_FALSE(w->rightShown);
  w->DirectEntryChanged(0, QStringLiteral("-5,8"), de);
  w->RightClick();
  EXPECT_EQ(w->cIndex, 10);
  const auto rows = w->ResultRows();
  EXPECT_EQ(rows[0].text, QStringLiteral("Barrier, left"));
  EXPECT_DOUBLE_EQ(rows[1].value, -2.0);
}

TEST_F(Pages, FileBoxPerFile) {
  const TKorrFileBox g = KorrFileBox(good);
  EXPECT_TRUE(g.offer);
  const QStringList lines = g.text.split(QLatin1Char('\n'));
  // This stops the test before the fixed line indexes below could run past the end of a short
  // text.
  ASSERT_GE(lines.size(), 11);
  EXPECT_EQ(lines[0], QStringLiteral("Summer night"));
  EXPECT_EQ(lines[1], QStringLiteral("Open-air stage"));
  EXPECT_EQ(lines[2], GetUiText(590));
  EXPECT_TRUE(g.text.contains(GetUiText(591) + QStringLiteral("\nBarrier left\n\n") + GetUiText(592) +
                              QStringLiteral("\nMixing desk")));
  const TKorrFileBox u = KorrFileBox(upper);  // ".VXM" counts as well
  EXPECT_TRUE(u.offer);
  EXPECT_TRUE(u.text.startsWith(QStringLiteral("Winter night\n")));
  const TKorrFileBox d = KorrFileBox(damaged);
  EXPECT_FALSE(d.offer);
  EXPECT_EQ(d.text, GetUiText(593) + damaged);
  const TKorrFileBox s = KorrFileBox(secret);  // loading asks for the password: offered
  EXPECT_TRUE(s.offer);
  EXPECT_EQ(s.text, GetUiText(1000));
  // A foreign extension, a folder, an empty path and an absent file share one neutral text. The
  // damaged file differs because its extension fits, so it gets an error text with its path.
  for (const QString& none : {text, folder, QString(), files.filePath(QStringLiteral("gone.vxm"))}) {
    const TKorrFileBox n = KorrFileBox(none);
    EXPECT_FALSE(n.offer) << none.toStdString();
    EXPECT_EQ(n.text, GetUiText(589));
  }
}

TEST_F(Pages, AGoodFileGivesItsFactorsAndTheCopyNote) {
  loc->SetKorrConfig(host.cal, host.vcal, 1);
  loc->Add(0.1, 0.1, 0.1, 46000, 0.1, 0.1, 0.1, QStringLiteral("old place"));
  host.answers = {kKorrMsgLeft};  // do not reuse the stored location
  ToFilePage();
  EXPECT_FALSE(w->rightShown);
  EXPECT_EQ(w->FileBottomLine(), QStringLiteral("---"));
  w->FileSelectionChanged(upper);
  EXPECT_TRUE(w->rightShown);
  EXPECT_EQ(w->FileBottomLine(), QDir::toNativeSeparators(upper));
  // The store is filled again after opening, so the zero count below must come from loading the
  // file and not from declining the reuse.
  loc->Add(0.1, 0.1, 0.1, 46000, 0.1, 0.1, 0.1, QStringLiteral("old place"));
  w->RightClick();
  ASSERT_EQ(w->cIndex, 10);
  EXPECT_DOUBLE_EQ(w->klA, -3.3);
  EXPECT_DOUBLE_EQ(w->klC, -1.1);
  EXPECT_DOUBLE_EQ(w->klZ, -0.7);
  EXPECT_EQ(w->ktC, QStringLiteral("Barrier centre"));
  EXPECT_EQ(w->KorrModeLoad, 3);
  EXPECT_EQ(loc->GetLocCount(), 0);  // the file's factors replace the measured list
  TDaten d;
  // These presets show what the results overwrite: the -1 becomes the file's 3, while the text for
  // bit 8 stays although the time for bit 8 is taken from the file.
  d.SetKorrArt(-1);
  d.SetKorrText(8, QStringLiteral("kept"));
  ASSERT_TRUE(w->SetKorrResults(d));
  EXPECT_EQ(d.GetCopyKorFrom(), upper);
  EXPECT_EQ(d.GetCopyMode() & 2, 2);
  EXPECT_EQ(d.GetKorrArt(), 3);
  EXPECT_DOUBLE_EQ(d.GetKorr(1), -3.3);
  EXPECT_DOUBLE_EQ(d.GetKorrTime(8), 46002.0);
  EXPECT_EQ(d.GetKorrText(8), QStringLiteral("kept"));
  EXPECT_DOUBLE_EQ(d.GetVMicCalDate(), 46000.125);
}

TEST_F(Pages, AFailedLoadStaysOnTheFilePageAndWritesNothing) {
  host.loc = nullptr;  // loading does not need the location store
  ToFilePage();
  // This marker value differs from every factor in the test files, so finding it unchanged later
  // proves that the failed load touched nothing.
  w->klA = -1.0;
  w->FileSelectionChanged(damaged);
  EXPECT_FALSE(w->rightShown);
  w->RightClick();  // hidden: nothing happens
  EXPECT_EQ(w->cIndex, 14);
  // A file that reads well as a header but fails on loading (it was damaged in between).
  w->FileSelectionChanged(good);
  ASSERT_TRUE(w->rightShown);
  // QFile::copy does not overwrite, so the good file has to be removed first. The button stays
  // shown because the selection was judged while the file was still whole.
  QFile::remove(good);
  QFile::copy(damaged, good);
  w->RightClick();
  EXPECT_EQ(w->cIndex, 14);
  EXPECT_EQ(w->page, TKorrPage::tsLoad);
  EXPECT_EQ(w->fileInfoText, GetUiText(593) + good);
  EXPECT_DOUBLE_EQ(w->klA, -1.0);
  EXPECT_FALSE(w->fileLoaded);
  TDaten d;
  // With no file loaded, SetKorrResults still returns true but leaves the method and factor set
  // here as they are and notes no source file.
  d.SetKorrArt(1);
  d.SetKorrVal(1, -4.0);
  ASSERT_TRUE(w->SetKorrResults(d));
  EXPECT_TRUE(d.GetCopyKorFrom().isEmpty());
  EXPECT_EQ(d.GetCopyMode() & 2, 0);
  EXPECT_EQ(d.GetKorrArt(), 1);
  EXPECT_DOUBLE_EQ(d.GetKorr(1), -4.0);
  // Then a good file: its factors, without a store.
  w->FileSelectionChanged(upper);
  w->RightClick();
  EXPECT_EQ(w->cIndex, 10);
  EXPECT_DOUBLE_EQ(w->klA, -3.3);
}

TEST_F(Pages, AnEncipheredFileAsksForItsPassword) {
  auto q = std::make_shared<PasswordAnswers>();
  TDaten::SetDefaultQuestions(q);
  ToFilePage();
  w->FileSelectionChanged(secret);
  ASSERT_TRUE(w->rightShown);
  EXPECT_EQ(q->asked, 0);  // the box reads the header without asking
  q->answers = {QStringLiteral("wrong123")};
  w->RightClick();
  EXPECT_GE(q->asked, 1);  // the wrong one, then no more
  EXPECT_EQ(w->cIndex, 14);
  EXPECT_EQ(w->fileInfoText, GetUiText(1000));
  // The failed attempt leaves the selection and the button in place, so a second click retries
  // without choosing the file again.
  q->answers = {QStringLiteral("geheim12")};
  w->RightClick();
  ASSERT_EQ(w->cIndex, 10);
  EXPECT_DOUBLE_EQ(w->klA, -7.3);
  EXPECT_DOUBLE_EQ(w->klZ, -3.49);
}

TEST_F(Pages, ListRowsAndLabels) {
  struct Case {
    const char* what;
    std::vector<std::array<double, 3>> spl;
    std::vector<int> locPos;
    std::vector<QStringList> labels;
  };
  const QString a = GetUiText(1071), c = GetUiText(1072), z = GetUiText(1073);
  // Rows follow the weightings A, C, Z, not the order of storing, and locPos is the index in the
  // store. In the last case C is loudest at index 2 and Z at index 1, which gives 0, 2, 1. A
  // single row for all three weightings carries no labels.
  const std::vector<Case> cases{
      {"one location", {{0.2, 0.2, 0.2}}, {0}, {{}}},
      {"one loudest in all", {{0.1, 0.1, 0.1}, {0.2, 0.2, 0.2}}, {1}, {{}}},
      {"A and C share", {{0.3, 0.3, 0.1}, {0.1, 0.1, 0.3}}, {0, 1}, {{a, c}, {z}}},
      {"A and Z share", {{0.3, 0.1, 0.3}, {0.1, 0.3, 0.1}}, {0, 1}, {{a, z}, {c}}},
      {"C and Z share", {{0.3, 0.1, 0.1}, {0.1, 0.3, 0.3}}, {0, 1}, {{a}, {c, z}}},
      {"three", {{0.3, 0.1, 0.1}, {0.1, 0.1, 0.3}, {0.1, 0.3, 0.1}}, {0, 2, 1}, {{a}, {c}, {z}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ToList(k.spl);
    // The size is asserted first because the loop indexes the rows by the expected positions.
    ASSERT_EQ(w->aLocListInfo.size(), k.locPos.size());
    for (std::size_t i = 0; i < k.locPos.size(); ++i) {
      EXPECT_EQ(w->aLocListInfo[i].locPos, k.locPos[i]);
      EXPECT_EQ(w->LocListLabels(static_cast<int>(i)), k.labels[i]);
    }
  }
}

TEST_F(Pages, HoverBottomLineAndDeletion) {
  // These levels give the rows the store indexes 0, 2, 1. The middle row is therefore the third
  // location, which is why index 2 and the text Place 3 are expected below.
  ToList({{0.3, 0.1, 0.1}, {0.1, 0.1, 0.3}, {0.1, 0.3, 0.1}});
  bool two = true;
  EXPECT_EQ(w->LocListBottomText(two), GetUiText(1070).replace(QStringLiteral("%s"), QStringLiteral("3")));
  EXPECT_FALSE(two);
  // Rows lie below the header with 2 % side margins; the mouse picks the row under it.
  const TRect r1 = w->aLocListInfo[1].showRect;
  // Two percent of the width 550 is 11, and 550 less 11 is 539.
  EXPECT_EQ(r1.Left, 11);
  EXPECT_EQ(r1.Right, 539);
  EXPECT_GT(r1.Top, w->aLocListInfo[0].showRect.Bottom);
  EXPECT_TRUE(w->LocListMouseMove(100, (r1.Top + r1.Bottom) / 2));
  EXPECT_EQ(w->locListSel, 1);
  EXPECT_FALSE(w->LocListMouseMove(101, (r1.Top + r1.Bottom) / 2));  // no change, no repaint
  EXPECT_EQ(w->LocListBottomText(two), loc->GetValueInfoString(2));
  EXPECT_TRUE(w->LocListMouseMove(5, (r1.Top + r1.Bottom) / 2));  // in the margin
  EXPECT_EQ(w->locListSel, -1);
  // A click on the row asks; Cancel keeps the location.
  host.answers = {kKorrMsgRight};
  host.questions.clear();
  w->LocListClick(100, r1.Top + 1);
  ASSERT_EQ(host.questions.size(), 1);
  EXPECT_EQ(host.questions[0],
            GetUiText(1068).replace(QStringLiteral("%s"), QStringLiteral("\r\nPlace 3\r\nsecond line\r\n")));
  EXPECT_EQ(loc->GetLocCount(), 3);
  // Clear removes it; the list has two rows then.
  host.answers = {kKorrMsgLeft};
  w->LocListClick(100, r1.Top + 1);
  EXPECT_EQ(loc->GetLocCount(), 2);
  EXPECT_EQ(w->cIndex, 30);
  // Without the third location, A is still loudest at the first and Z at the second, so both keep
  // a row and C falls to one of them.
  EXPECT_EQ(w->aLocListInfo.size(), 2u);
  // Removing the others returns to the method page with the test signal off.
  host.sends.clear();
  for (int i = 0; i < 2; ++i) {
    // Each deletion rebuilds the rows, so their rectangles are laid out anew before the next
    // click, and each question needs its own queued answer.
    w->LayoutLocList(550, 16, 15);
    host.answers = {kKorrMsgLeft};
    const TRect r = w->aLocListInfo[0].showRect;
    w->LocListClick(100, r.Top + 1);
  }
  EXPECT_EQ(loc->GetLocCount(), 0);
  EXPECT_EQ(w->cIndex, 2);
  EXPECT_EQ(w->page, TKorrPage::tsART);
  EXPECT_EQ(w->rectIndex, 0);
  EXPECT_FALSE(w->aRectVisible[1]);
  EXPECT_FALSE(w->middleShown);
  ASSERT_FALSE(host.sends.empty());
  EXPECT_EQ(host.sends.back(), std::make_pair(kCodeTestSignalOnOff, 0L));
}

TEST_F(Pages, ADualListsValuesTakeTwoLines) {
  loc->SetKorrConfig(host.cal, host.vcal, 2);
  // Here the values and the deciding levels differ, unlike in the lists of method 1. No answer is
  // queued, yet opening leads straight to the list.
  loc->Add(-5.0, -2.0, -1.0, 46000, 0.1, 0.1, 0.1, QStringLiteral("Barrier"));
  Make(3, true);
  ASSERT_TRUE(w->Open());
  ASSERT_EQ(w->cIndex, 30);
  w->LayoutLocList(550, 16, 15);
  // The flag starts as the opposite of what the hover should give, so the final check proves that
  // the call set it.
  bool two = false;
  EXPECT_TRUE(w->LocListBottomText(two).isEmpty());  // one location: no count
  const TRect r = w->aLocListInfo[0].showRect;
  w->LocListMouseMove(50, r.Top + 2);
  EXPECT_TRUE(w->LocListBottomText(two).contains(QStringLiteral("\r\n")));
  EXPECT_TRUE(two);
}

TEST_F(Pages, OneMomentForEveryTimeThatIsNow) {
  host.nowStep = 1.5 / 86400.0;  // every reading of the clock is 1.5 s later
  // No correction: the three correction times and the measuring position's are one moment.
  Make(2);
  ASSERT_TRUE(w->Open());
  w->RightClick();
  Describe(QStringLiteral("Mixing desk"));
  ASSERT_EQ(w->cIndex, 10);
  const auto rows = w->ResultRows();
  // The times are compared exactly on purpose. With the clock moving 1.5 s per reading, two
  // readings could never be equal, so equality means one reading was shared.
  EXPECT_EQ(rows[0].time, rows[1].time);
  EXPECT_EQ(rows[1].time, rows[2].time);
  EXPECT_EQ(rows[0].text, QStringLiteral("Mixing desk"));
  TDaten d;
  ASSERT_TRUE(w->SetKorrResults(d));
  EXPECT_EQ(d.GetKorrTime(1), d.GetKorrTime(2));
  EXPECT_EQ(d.GetKorrTime(2), d.GetKorrTime(4));
  EXPECT_EQ(d.GetKorrTime(4), d.GetKorrTime(8));
  // Direct entry, one location for all three.
  Make(5);
  ASSERT_TRUE(w->Open());
  w->RightClick();
  Describe(QStringLiteral("Barrier, left"));
  EXPECT_EQ(w->ldA, w->ldC);
  EXPECT_EQ(w->ldC, w->ldZ);
}
