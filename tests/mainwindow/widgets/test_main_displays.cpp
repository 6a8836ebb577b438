// The main window's live displays over the running program's objects: a 1 kHz tone of known
// level is written into the sample rings at its own pace while a measurement runs with the real
// calculation thread and level meter; the value fields, the peak display and the level meter of
// the real window show what the engine computed for it, clicks on the fields open the picker
// whose choice reaches the field, and the painted texts are read from another thread. The whole
// window is saved in both schemes, both languages, at 96 and 144 pixels per inch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "calibration/uApplyCalibration.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "common/uVxDrawCommon.h"
#include "display/uDisplayTexts.h"
#include "display/widgets/uSelectDisplayForm.h"
#include "engine/uAudioRings.h"
#include "engine/uVUThread.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainDisplays.h"
#include "mainwindow/uMainMeasurement.h"
#include "mainwindow/widgets/VXProMainWindow.h"
#include "platform/uCommandBus.h"
#include "platform/uRegistry.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"
#include "support/Screenshots.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

constexpr double kOffset = 120.0;                                       // dB of a sample value of 1.0, all three paths
constexpr double kToneDbfs = -30.0;                                     // RMS of the tone below full scale
constexpr double kToneLevel = kOffset + kToneDbfs;                      // 90 dB
const double kTonePeak = kToneLevel + 20 * std::log10(std::sqrt(2.0));  // 93.01 dB
const double kToneAmplitude = std::pow(10.0, kToneDbfs / 20.0) * std::sqrt(2.0);  // linear

// The level meter's settings: one input, a held peak falling over one second.
class VuHost : public IVuHost {
 public:
  bool UseSecondIn() const override { return false; }
  double GetRLZ() const override { return 1.0; }
  bool PostingAllowed() const override { return true; }
  void PostCommand(int, std::intptr_t) override {}
};

// Writes the tone into the sample rings in 20-ms blocks at the pace of the clock. Under
// ThreadSanitizer the engine on a busy machine computes slower than the clock: a feeder at full
// pace would lap it (those samples are lost, and the meter rightly shows no signal), so there the
// blocks come at a third of the pace.
#if defined(__SANITIZE_THREAD__)
constexpr auto kToneBlockEvery = std::chrono::milliseconds(60);
#else
constexpr auto kToneBlockEvery = std::chrono::milliseconds(20);
#endif
class ToneFeeder {
 public:
  ToneFeeder() : t_([this] { Run(); }) {}
  ~ToneFeeder() {
    stop_.store(true);
    t_.join();
  }

 private:
  void Run() {
    std::vector<double> block(960);
    std::int64_t n = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_.load()) {
      for (double& v : block) v = kToneAmplitude * std::sin(2 * M_PI * 1000.0 * double(n++) / 48000.0);
      AudioShared().rings.Write(block.data(), nullptr, static_cast<std::int32_t>(block.size()));
      next += kToneBlockEvery;
      std::this_thread::sleep_until(next);
    }
  }
  std::atomic<bool> stop_{false};
  std::thread t_;
};

// The codes the program posts to its main window, handed to the dispatcher on the main thread.
struct CodeQueue {
  std::mutex mu;
  std::deque<std::pair<int, std::intptr_t>> codes;
  void Push(int code, std::intptr_t arg) {
    std::lock_guard<std::mutex> g(mu);
    codes.emplace_back(code, arg);
  }
  void Pump(TVXProMaster& m) {
    for (int guard = 0; guard < 10000; ++guard) {
      std::pair<int, std::intptr_t> c;
      {
        std::lock_guard<std::mutex> g(mu);
        if (codes.empty()) return;
        c = codes.front();
        codes.pop_front();
      }
      m.WndProc(WM_VX_COMMAND, c.first, c.second);
    }
  }
};

double ValueOf(const QString& feldWert) { return feldWert.section(QLatin1Char(';'), 0, 0).toDouble(); }

// The short-term Leq holds the energy of the time it covers over its whole duration while it
// fills: the tone's level plus F log10(covered / duration), the covered time between the whole
// seconds counted and one more; the field rounds to its decimals.
void ExpectShortTermLeq(const QString& feldWert, const TDisplaySnapshot& s) {
  const double F = 3.0 / static_cast<double>(static_cast<float>(std::log10(2.0)));
  const double shown = ValueOf(feldWert);
  const double half = 0.5 * std::pow(10.0, -s.nks);
  EXPECT_GE(shown, kToneLevel + F * std::log10(double(s.leqKSeconds) / s.leqKDauer) - half) << s.leqKSeconds;
  EXPECT_LE(shown, kToneLevel + F * std::log10(double(s.leqKSeconds + 1) / s.leqKDauer) + half) << s.leqKSeconds;
}

}  // namespace

TEST(MainDisplays, TheRunningProgramShowsTheLevelsOfAKnownTone) {
  test::TempRegistry reg;
  QTemporaryDir dir;
  CodeQueue queue;
  VuHost vuHost;
  TVXProMaster m;
  m.SetFolderSources(test::TempFolderSources(dir));
  m.SetPowerSource([] { return TPowerStatus{}; });
  m.SetPoster([&queue](int code, std::intptr_t arg) { queue.Push(code, arg); });
  TMainFactory factory;
  factory.vuThread = [&vuHost] { return TWorkerThreads::MakeVuThread(vuHost); };
  m.SetFactory(factory);
  SetUiLanguage(kLangEnglish);
  TVXProMasterWindow w(m);
  m.SetDisplays(&w.Displays());
  // A failed check ends the test early: the logic (destroyed last) must not reach the window's
  // displays after the window is gone.
  const auto unsetDisplays = qScopeGuard([&m] { m.SetDisplays(nullptr); });
  m.FormCreate();
  auto control = std::make_unique<TMainMeasurement>(m);

  // Calibrated paths; the fields show the short-term Leq, the slow RMS, the current peak and
  // the Leq of the period.
  for (int i = 0; i < 3; ++i) m.EngineParams().SetLevelOffset(i, kOffset);
  LevelOffsets().SetRmsOffset(kOffset);
  m.settings.Oben = 1;
  m.settings.Mitte = 14;
  m.settings.UntenL = 16;
  m.settings.UntenR = 2;
  m.settings.autoStart = true;
  m.settings.DoAutoFileName = true;
  m.settings.sRecDir = m.folders.userPfad;
  m.EinstellDaten()->SetKorrArt(0);
  m.EinstellDaten()->SetVeranstaltung(QStringLiteral("Open-air concert"));

  ToneFeeder feeder;
  m.Measurement().StartMeasurement();
  ASSERT_TRUE(m.GetMessungLaeuft());
  // The feeder stands for a running input: the window takes the engine's levels only while one
  // runs.
  SetInputRunning(true);
  const auto inputEnds = qScopeGuard([] { ClearAudioStatus(); });
  w.resize(1280, 860);
  w.show();
  // Three seconds of the tone: the short-term Leq, the RMS and the level meter settle.
  // (A sanitizer build on a busy machine may need longer: the wait ends when the short-term Leq
  // covers two seconds, at the latest after a minute.)
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 3200 || (w.Displays().TakeSnapshot().leqKSeconds < 2 && t.elapsed() < 60000)) {
    queue.Pump(m);
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  w.InvalidateDisplay(TMainDisplay::kPartAll);
  w.DisplayBox()->PrepareBuffer();

  // What the engine computed, read back from the painted texts: a tone 30 dB below full scale at
  // an offset of 120 dB is 90 dB (A and C weighting are 0 dB at 1 kHz), its peak 3.01 dB above.
  const auto texts = TMainDisplays::PublishedTexts();
  const TDisplaySnapshot shot = w.Displays().TakeSnapshot();
  ASSERT_GE(shot.leqKSeconds, 2);
  ExpectShortTermLeq(texts->feldWert[0], shot);
  EXPECT_NEAR(ValueOf(texts->feldWert[1]), kToneLevel, 0.3) << texts->feldWert[1].toStdString();
  EXPECT_NEAR(ValueOf(texts->feldWert[2]), kTonePeak, 0.3) << texts->feldWert[2].toStdString();
  EXPECT_NEAR(ValueOf(texts->feldWert[4]), kTonePeak, 0.3) << texts->feldWert[4].toStdString();
  EXPECT_EQ(texts->statusColor[0], 1u);  // 90 dB: below the warning level
  EXPECT_EQ(texts->feldLabel[1], DisplayValueLabel(14, true, w.Displays().TakeSnapshot()));
  // The level meter: the held peak near -27 dBFS leaves segment 12 (-26 dB) dark and lights 13
  // (-28 dB); the RMS of -30 dBFS lights the segments from -32.5 dB down.
  const TMainLayoutPlan& plan = w.Displays().Display().Plan();
  TBitmap32& buf = w.DisplayBox()->Buffer();
  const auto& seg = w.Displays().Display().VuBars().bar1;
  auto segColour = [&](int i) {
    return buf.PixelS(plan.pbVU.Left + (seg[i].Left + seg[i].Right) / 2,
                      plan.pbVU.Top + (seg[i].Top + seg[i].Bottom) / 2);
  };
  EXPECT_EQ(segColour(12), Col32Background);
  EXPECT_EQ(segColour(13), Col32MeterGreen);
  EXPECT_EQ(segColour(15), Col32MeterGreen);
  EXPECT_EQ(segColour(26), Col32MeterGreen);

  // A click into the lower right field remembers the field for its info window, whose "CHANGE
  // DISPLAY" (code 21 with 3) opens the picker at that field's value; its choice reaches the
  // field through the command message.
  const QPoint lowerRight(plan.pbMitte.Left + plan.areas[3].Left + 3, plan.pbMitte.Top + plan.areas[3].Top + 3);
  w.DisplayBox()->OnMouseDown(*w.DisplayBox(), Qt::LeftButton, lowerRight.x(), lowerRight.y());
  EXPECT_EQ(w.Displays().InfoSlot(), 4);
  EXPECT_EQ(w.Picker(), nullptr);
  w.InfoButton(static_cast<std::int32_t>(PackInfoReply(0, TMainDisplays::kInfoOpenPicker)));
  ASSERT_NE(w.Picker(), nullptr);
  EXPECT_TRUE(w.Picker()->isVisible());
  EXPECT_EQ(w.Picker()->GetCurrentId(), 2);
  EXPECT_EQ(w.Picker()->Logic().TargetId(), 4);
  w.Picker()->Logic().Key(TPickerKey::Down);
  const int chosen = w.Picker()->GetCurrentId();
  m.WndProc(WM_VX_COMMAND, kCmdDisplayChosen, EncodeDisplayChoice(4, chosen));
  EXPECT_EQ(m.settings.UntenR, chosen);
  EXPECT_FALSE(w.Picker()->isVisible());

  // A click on the lower two peak areas asks for their info windows while the measurement runs.
  queue.Pump(m);
  const TPoint blockPeak{plan.pbPeakDisplay.Left + plan.areas[5].Left + 5,
                         plan.pbPeakDisplay.Top + plan.areas[5].Top + 5};
  const TPoint maxPeak{plan.pbPeakDisplay.Left + plan.areas[6].Left + 5,
                       plan.pbPeakDisplay.Top + plan.areas[6].Top + 5};
  w.Displays().MouseDown(blockPeak.X, blockPeak.Y, false);
  w.Displays().MouseDown(maxPeak.X, maxPeak.Y, false);
  {
    std::lock_guard<std::mutex> g(queue.mu);
    std::vector<std::pair<int, std::intptr_t>> hints;
    for (const auto& c : queue.codes)
      if (c.first == 32) hints.push_back(c);
    EXPECT_EQ(hints, (std::vector<std::pair<int, std::intptr_t>>{{32, 0}, {32, 1}}));
  }

  // The painted texts are read by another thread while the window paints.
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      const auto snap = TMainDisplays::PublishedTexts();
      if (snap->feldWert[0].isEmpty() != snap->feldLabel[0].isEmpty()) ++torn;
      ++reads;
    }
  });
  // Twenty paints at least, and on a busy machine more until the reader has run.
  QElapsedTimer paints;
  paints.start();
  for (int i = 0; i < 20 || (reads.load() == 0 && paints.elapsed() < 10000); ++i) {
    queue.Pump(m);
    w.InvalidateDisplay(TMainDisplay::kPartValues);
    w.DisplayBox()->PrepareBuffer();
  }
  done.store(true);
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(torn.load(), 0);

  // The whole window in both schemes and languages at 96 and 144 pixels per inch.
  for (const test::ShotVariant& v : test::kShotVariants) {
    for (int lang : {kLangGerman, kLangEnglish}) {
      w.ApplyDpiScale(v.ppi);
      w.ApplyColors(v.scheme);
      m.Displays().RefreshCaptions(lang);
      w.resize(v.ppi == 96 ? 1280 : 1920, v.ppi == 96 ? 860 : 1290);
      QApplication::processEvents();
      queue.Pump(m);
      w.InvalidateDisplay(TMainDisplay::kPartAll);
      QApplication::processEvents();
      const QImage img = w.grab().toImage();
      const QString name = v.Name(QStringLiteral("mainwindow_live_%1").arg(lang == kLangGerman ? "de" : "en"));
      EXPECT_TRUE(img.save(test::ShotPath(name))) << name.toStdString();
      // The top field shows the engine's short-term Leq in either scheme.
      ExpectShortTermLeq(TMainDisplays::PublishedTexts()->feldWert[0], w.Displays().TakeSnapshot());
    }
  }
  SetUiLanguage(kLangEnglish);
  w.ApplyDpiScale(96);
  w.ApplyColors(1);

  m.WndProc(WM_VX_COMMAND, 52, kStopForced);
  EXPECT_FALSE(m.GetMessungLaeuft());
  control.reset();
  m.FormDestroy();
}

// The info windows the displays open, with the values their buttons post.
struct InfoWindowLog : IMainView {
  struct Shown {
    int x, y;
    QString header, text, left;
    int leftCode, rightCode, type;
  };
  std::vector<Shown> shown;
  void ShowInfoWindowCodes(int x, int y, const QString& header, const QString& text, int, const QString& left,
                           int leftCode, const QString&, int rightCode, int, int, int type, bool) override {
    shown.push_back({x, y, header, text, left, leftCode, rightCode, type});
  }
};

TEST(MainDisplays, ClicksChoicesAndGraphMenuRules) {
  test::TempRegistry reg;
  QTemporaryDir dir;
  InfoWindowLog infoLog;
  // What the displays post from the main thread (the calculation thread's own posts are not
  // what these checks are about, and would race with them).
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::pair<int, std::intptr_t>> posts;
  TVXProMaster m;
  m.SetFolderSources(test::TempFolderSources(dir));
  m.SetPowerSource([] { return TPowerStatus{}; });
  m.SetPoster([&posts, mainThread](int code, std::intptr_t arg) {
    if (std::this_thread::get_id() == mainThread) posts.emplace_back(code, arg);
  });
  TVXProMasterWindow w(m);
  TMainDisplays& d = w.Displays();
  m.SetDisplays(&d);
  m.FormCreate();
  ASSERT_TRUE(d.GraphExists());
  ApplyDpiScaleValues(96);
  TBitmap32 out;
  d.Paint(out, 1280, 800);
  const TMainLayoutPlan& p = d.Display().Plan();
  ASSERT_EQ(p.areas[3], (TRect{488, 8, 944, 136}));
  // The graph bitmap follows the graph box, narrowed by the margin on both sides.
  EXPECT_EQ(d.Graph()->bmGrafik.Width(), p.pbGrafik.Width() - 2 * p.m.buttonMargin);

  // Where a click opens a field's info window (whose "CHANGE DISPLAY" opens the picker): the upper
  // box by its height share, the lower fields exactly within their areas (between x 488 and 495
  // too), nothing between them.
  m.SetView(&infoLog);
  const auto unsetView = qScopeGuard([&m] { m.SetView(nullptr); });
  struct Click {
    const char* what;
    int x, y;
    int slot;  // 0: no picker
  } clicks[] = {
      {"upper field, 30 %", 300, p.pbTop.Top + p.pbTop.Height() * 30 / 100, 1},
      {"upper box, 50 %", 300, p.pbTop.Top + p.pbTop.Height() / 2, 0},
      {"upper field, 70 %", 300, p.pbTop.Top + p.pbTop.Height() * 70 / 100, 2},
      {"lower left", p.pbMitte.Left + 100, p.pbMitte.Top + 60, 3},
      {"lower right, x 490", p.pbMitte.Left + 490, p.pbMitte.Top + 60, 4},
      {"between the lower fields", p.pbMitte.Left + 480, p.pbMitte.Top + 60, 0},
  };
  const std::array<int, 4> shownIds = d.Slots().ids;
  const int placeText[4] = {94, 93, 90, 91};
  for (const Click& c : clicks) {
    const std::size_t before = infoLog.shown.size();
    d.MouseDown(c.x, c.y, false);
    if (c.slot == 0) {
      EXPECT_EQ(infoLog.shown.size(), before) << c.what;
    } else {
      ASSERT_EQ(infoLog.shown.size(), before + 1) << c.what;
      const InfoWindowLog::Shown& info = infoLog.shown.back();
      EXPECT_EQ(d.InfoSlot(), c.slot) << c.what;
      EXPECT_EQ(info.header, GetUiText(placeText[c.slot - 1])) << c.what;
      EXPECT_EQ(info.text, GetDisplayValueInfo(shownIds[c.slot - 1], m.CurrentPreset(), GetUiLanguage(),
                                               m.EinstellDaten()->GetLEQDauer(), m.EinstellDaten()->GetLEQKurzDauer(),
                                               m.EinstellDaten()->GetLEQKLabel(GetUiLanguage())))
          << c.what;
      EXPECT_EQ(info.left, GetUiText(92)) << c.what;
      EXPECT_EQ(info.leftCode, TMainDisplays::kInfoOpenPicker) << c.what;
      EXPECT_EQ(info.rightCode, 0) << c.what;
      EXPECT_EQ(info.type, 1) << c.what;
    }
  }
  // With the "ShowInfo" option off a click only remembers the field.
  m.settings.bShowWindowInfo = false;
  const std::size_t shownBefore = infoLog.shown.size();
  d.MouseDown(clicks[3].x, clicks[3].y, false);
  EXPECT_EQ(infoLog.shown.size(), shownBefore);
  EXPECT_EQ(d.InfoSlot(), 3);
  m.settings.bShowWindowInfo = true;

  // In the loudest-position search the lower fields reset their held maxima instead of telling
  // about themselves, the upper ones tell about the search's values and offer no picker, and a
  // right click on the lower fields resets both maxima.
  m.statusMessung = kStatusFindPeakSilent;
  {
    const std::size_t before = infoLog.shown.size();
    EXPECT_EQ(d.MouseDown(clicks[3].x, clicks[3].y, false).kind, TDisplayAction::Repaint);
    EXPECT_EQ(d.MouseDown(clicks[4].x, clicks[4].y, false).kind, TDisplayAction::Repaint);
    EXPECT_EQ(infoLog.shown.size(), before);
    d.MouseDown(clicks[0].x, clicks[0].y, false);
    ASSERT_EQ(infoLog.shown.size(), before + 1);
    EXPECT_EQ(
        infoLog.shown.back().text,
        GetDisplayValueInfo(14, m.CurrentPreset(), GetUiLanguage(), m.EinstellDaten()->GetLEQDauer(),
                            m.EinstellDaten()->GetLEQKurzDauer(), m.EinstellDaten()->GetLEQKLabel(GetUiLanguage())));
    EXPECT_TRUE(infoLog.shown.back().left.isEmpty());
    EXPECT_EQ(d.MouseDown(clicks[3].x, clicks[3].y, true).kind, TDisplayAction::Repaint);
  }
  m.statusMessung = kStatusIdle;
  EXPECT_EQ(d.MouseDown(clicks[3].x, clicks[3].y, true).kind, TDisplayAction::None);

  // On battery the status bar starts with the battery symbol; a click on it checks the power
  // state again (a second reading of the power source).
  int powerReads = 0;
  m.SetPowerSource([&powerReads] {
    ++powerReads;
    TPowerStatus st;
    st.onMains = false;
    st.hasBattery = true;
    st.percent = 50;
    return st;
  });
  m.CheckPowerSupply();
  ASSERT_TRUE(m.isAkku);
  ASSERT_EQ(powerReads, 1);
  d.Paint(out, 1280, 800);
  {
    const int h = p.status.Height();
    const int left = p.areas[0].Left;
    int ink = 0;
    for (int y = p.status.Top; y < p.status.Bottom; ++y)
      for (int x = p.status.Left + left; x < p.status.Left + left + h; ++x)
        if (out.PixelS(x, y) != Col32Background) ++ink;
    EXPECT_GT(ink, h) << "no battery symbol";
    d.MouseDown(p.status.Left + left + h / 2, p.status.Top + h / 2, false);
    EXPECT_EQ(powerReads, 2);
    // Right of the symbol the click does nothing.
    d.MouseDown(p.status.Left + left + 3 * h, p.status.Top + h / 2, false);
    EXPECT_EQ(powerReads, 2);
  }
  m.SetPowerSource([] { return TPowerStatus{}; });
  m.CheckPowerSupply();
  EXPECT_FALSE(m.isAkku);

  // The graph's popup menu wears the scheme's colours, like the menu bar.
  w.ApplyColors(1);
  EXPECT_FALSE(w.Menu(QStringLiteral("pmGraphic"))->styleSheet().isEmpty());
  EXPECT_EQ(w.Menu(QStringLiteral("pmGraphic"))->styleSheet(), w.menuBar()->styleSheet());
  EXPECT_TRUE(w.menuBar()->styleSheet().contains(ToQColorWin(ColBackground).name()));
  w.ApplyColors(0);
  EXPECT_EQ(d.MouseDown(p.pbGrafik.Left + 200, p.pbGrafik.Top + 20, true).kind, TDisplayAction::GraphMenu);
  // The clock strip: its clock area opens the time menu; its left end without addresses nothing.
  EXPECT_EQ(d.MouseDown(p.pbIpInfo.Right - 20, p.pbIpInfo.Top + 5, false).kind, TDisplayAction::TimeMenu);
  EXPECT_EQ(d.MouseDown(p.pbIpInfo.Left + 5, p.pbIpInfo.Top + 5, false).kind, TDisplayAction::None);
  // A right click on the event list opens its menu: the events always, the measurement
  // information only with more than one line, the emptying only while idle.
  ASSERT_GT(p.pbInfoMessung.Width(), 20);
  EXPECT_EQ(d.MouseDown(p.pbInfoMessung.Left + 10, p.pbInfoMessung.Top + 5, true).kind, TDisplayAction::EventMenu);
  w.EventMenuPopup();
  EXPECT_TRUE(w.Action(QStringLiteral("mEvent"))->isEnabled());
  EXPECT_FALSE(w.Action(QStringLiteral("mMessung"))->isEnabled());
  EXPECT_TRUE(w.Action(QStringLiteral("ClearEvent1"))->isEnabled());
  // Without a measurement the peak areas ask for nothing.
  posts.clear();
  d.MouseDown(p.pbPeakDisplay.Left + p.areas[6].Left + 5, p.pbPeakDisplay.Top + p.areas[6].Top + 5, false);
  EXPECT_TRUE(posts.empty());
  // A click on the graph within the left margin leaves the cursor alone.
  m.cursorTime = -1;
  d.MouseDown(p.pbGrafik.Left + 3, p.pbGrafik.Top + 20, false);
  EXPECT_EQ(m.cursorTime, -1);

  // The picker's result: a slot and id store the id; Cancel changes nothing.
  d.DisplayChosen(static_cast<std::int32_t>(EncodeDisplayChoice(2, 7)));
  EXPECT_EQ(m.settings.Mitte, 7);
  d.DisplayChosen(-1);
  EXPECT_EQ(m.settings.Mitte, 7);
  EXPECT_EQ(d.Slots().ids[1], 7);

  // The graph's scale items: the top may not fall below the range, the range not above the top;
  // an accepted value reaches the recording and the display copy and redraws.
  TDaten& e = *m.EinstellDaten();
  e.SetGraRange(100);
  e.SetGraGap(140);
  posts.clear();
  EXPECT_FALSE(d.SetGraphTopItem(80));
  EXPECT_EQ(e.GetGraGap(), 140);
  EXPECT_TRUE(posts.empty());
  EXPECT_TRUE(d.SetGraphTopItem(120));
  EXPECT_EQ(m.MessDaten()->GetGraGap(), 120);
  EXPECT_EQ(m.AnzeigeDaten()->GetGraGap(), 120);
  EXPECT_FALSE(d.SetGraphRangeItem(140));
  EXPECT_TRUE(d.SetGraphRangeItem(60));
  EXPECT_EQ(m.AnzeigeDaten()->GetGraRange(), 60);
  EXPECT_EQ(std::count(posts.begin(), posts.end(), std::pair<int, std::intptr_t>{2, 0}), 2);
  // Navigation: the end when already at the end posts nothing; block mode needs a measurement.
  posts.clear();
  d.NavEnd();
  const auto afterFirst = posts.size();
  d.NavEnd();
  EXPECT_EQ(posts.size(), afterFirst);
  EXPECT_FALSE(d.BlockItemEnabled());
  // A trace switched off is remembered by the recording and the settings.
  const bool leq = m.settings.dLeq;
  d.ToggleTrace(0);
  EXPECT_EQ(m.settings.dLeq, !leq);
  EXPECT_EQ(d.Graph()->dLeq, !leq);

  // Codes: the top texts are marked stale and the values asked for; the graph colours go
  // through the five settings slots and back.
  posts.clear();
  d.ResetTopTexts(0);
  EXPECT_EQ(posts, (std::vector<std::pair<int, std::intptr_t>>{{45, 5}}));
  const std::int32_t colours[5] = {0x0000FF, 0x008000, 0xFFFFFF, 0x00FFFF, 0xFF00FF};
  d.SetGraphColors(colours);
  std::int32_t back[5] = {};
  d.GetGraphColors(back);
  EXPECT_TRUE(std::equal(colours, colours + 5, back));
  // Only the level meter is repainted for its code; a size change repaints all.
  d.Paint(out, 1280, 800);
  EXPECT_EQ(d.Paint(out, 1280, 800, TMainDisplay::kPartVu) & TMainDisplay::kPartValues, 0u);
  EXPECT_EQ(d.Paint(out, 1200, 800, TMainDisplay::kPartVu), unsigned(TMainDisplay::kPartAll));
  m.FormDestroy();
}

namespace {

// A calibration check with a readiness state the test sets.
class ReadyCalibration : public ICalibration {
 public:
  bool ready = false;
  bool StartAllowed() override { return ready; }
};

// Pixels of a rectangle that differ from the colour.
int PixelsOtherThan(const TBitmap32& b, const TRect& r, TColor32 colour) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) n += b.PixelS(x, y) != colour;
  return n;
}

}  // namespace

TEST(MainDisplays, TopBarButtonsReplaceTheHiddenMenu) {
  test::TempRegistry reg;
  QTemporaryDir dir;
  TVXProMaster m;
  m.SetFolderSources(test::TempFolderSources(dir));
  m.SetPowerSource([] { return TPowerStatus{}; });
  m.SetPoster([](int, std::intptr_t) {});
  ReadyCalibration cal;
  m.SetCalibration(&cal);
  auto unsetCalibration = qScopeGuard([&m] { m.SetCalibration(nullptr); });
  TVXProMasterWindow w(m);
  TMainDisplays& d = w.Displays();
  m.SetDisplays(&d);
  auto unsetDisplays = qScopeGuard([&m] { m.SetDisplays(nullptr); });
  m.FormCreate();
  SetUiLanguage(kLangEnglish);
  ApplyDpiScaleValues(96);

  // With the menu bar the top bar is a 10 pixel strip without buttons that ignores clicks.
  TBitmap32 out;
  ASSERT_TRUE(d.MenuShown());
  d.Paint(out, 1280, 800);
  TMainLayoutPlan p = d.Display().Plan();
  EXPECT_EQ(p.topBar.Height(), 10);
  EXPECT_EQ(p.pbTop.Top, 10);
  EXPECT_EQ(PixelsOtherThan(out, p.topBar, Col32Background), 0);
  EXPECT_EQ(d.MouseDown(1260, 5, false).kind, TDisplayAction::None);

  // Without it the bar is 30 pixels high: close and menu buttons while no start is possible.
  d.SetMenuShown(false);
  d.Paint(out, 1280, 800);
  p = d.Display().Plan();
  ASSERT_EQ(p.topBar.Height(), 30);
  EXPECT_EQ(p.pbTop.Top, 30);
  const int m16 = p.m.buttonMargin;
  auto square = [&](int b) { return TopBarButtonRect(b, 1280, 30, m16, 1.0); };
  EXPECT_GT(PixelsOtherThan(out, square(3), Col32Background), 20);
  EXPECT_GT(PixelsOtherThan(out, square(2), Col32Background), 20);
  EXPECT_EQ(PixelsOtherThan(out, square(1), Col32Background), 0);
  auto centre = [&](int b) {
    const TRect r = square(b);
    return std::pair{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  };
  EXPECT_EQ(d.MouseDown(centre(1).first, centre(1).second, false).kind, TDisplayAction::None);

  // The calibration check allows a start: the start button appears at the next paint.
  cal.ready = true;
  d.Paint(out, 1280, 800, TMainDisplay::kPartValues);
  EXPECT_GT(PixelsOtherThan(out, square(1), Col32Background), 20);

  // Hover: the button gets the header colour and its hint; leaving hides both.
  const TDisplayAction hover = d.MouseMove(centre(2).first, centre(2).second);
  EXPECT_EQ(hover.kind, TDisplayAction::Hint);
  EXPECT_EQ(hover.hint, QStringLiteral("Show menu bar"));
  EXPECT_EQ(d.TopBarHover(), 2);
  d.Paint(out, 1280, 800, TMainDisplay::kPartTopBar);
  EXPECT_EQ(out.PixelS(square(2).Left + 1, square(2).Top + 1), Col32Header);
  EXPECT_EQ(d.MouseMove(centre(3).first, centre(3).second).hint, QStringLiteral("Leave Vexlo"));
  EXPECT_EQ(d.MouseMove(centre(1).first, centre(1).second).hint, QStringLiteral("Start Measurement"));
  const TDisplayAction leave = d.MouseLeave();
  EXPECT_EQ(leave.kind, TDisplayAction::Hint);
  EXPECT_TRUE(leave.hint.isEmpty());
  EXPECT_EQ(d.TopBarHover(), 0);

  // Clicks: each square is its button, the margin to the right of the last one is none.
  EXPECT_EQ(d.MouseDown(centre(3).first, centre(3).second, false).kind, TDisplayAction::CloseWindow);
  EXPECT_EQ(d.MouseDown(centre(2).first, centre(2).second, false).kind, TDisplayAction::ShowMenu);
  EXPECT_EQ(d.MouseDown(centre(1).first, centre(1).second, false).kind, TDisplayAction::StartMeasurement);
  EXPECT_EQ(d.MouseDown(1280 - m16 + 2, 15, false).kind, TDisplayAction::None);

  // The window: the menu button brings the menu bar back and the bar shrinks again.
  w.resize(1280, 860);
  w.SetMenuShown(false);
  ASSERT_FALSE(d.MenuShown());
  for (const test::ShotVariant& v : test::kShotVariants) {
    w.ApplyDpiScale(v.ppi);
    w.ApplyColors(v.scheme);
    w.resize(v.ppi == 96 ? 1280 : 1920, v.ppi == 96 ? 860 : 1290);
    QApplication::processEvents();
    w.InvalidateDisplay(TMainDisplay::kPartAll);
    QApplication::processEvents();
    const QString name = v.Name(QStringLiteral("mainwindow_topbar"));
    EXPECT_TRUE(w.grab().toImage().save(test::ShotPath(name))) << name.toStdString();
  }
  w.ApplyDpiScale(96);
  w.ApplyColors(1);
  w.resize(1280, 860);
  QApplication::processEvents();
  w.DisplayBox()->PrepareBuffer();
  const TMainLayoutPlan& wp = d.Display().Plan();
  const TRect menuButton = TopBarButtonRect(2, wp.topBar.Width(), wp.topBar.Height(), wp.m.buttonMargin, 1.0);
  w.DisplayBox()->OnMouseDown(*w.DisplayBox(), Qt::LeftButton, (menuButton.Left + menuButton.Right) / 2,
                              (menuButton.Top + menuButton.Bottom) / 2);
  EXPECT_TRUE(w.IsMenuShown());
  EXPECT_TRUE(d.MenuShown());
  m.FormDestroy();
}

TEST(MainDisplays, ValueDisplayHintsFollowTheStoredSwitchFromTheStart) {
  test::TempRegistry reg;
  {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(kRegistryKey, true));
    r.WriteBool(QStringLiteral("ShowInfo"), false);
  }
  QTemporaryDir dir;
  TVXProMaster m;
  m.SetFolderSources(test::TempFolderSources(dir));
  m.SetPowerSource([] { return TPowerStatus{}; });
  m.SetPoster([](int, std::intptr_t) {});
  TVXProMasterWindow w(m);
  TMainDisplays& d = w.Displays();
  m.SetDisplays(&d);
  auto unsetDisplays = qScopeGuard([&m] { m.SetDisplays(nullptr); });
  m.FormCreate();
  SetUiLanguage(kLangEnglish);
  ApplyDpiScaleValues(96);
  TBitmap32 out;
  d.Paint(out, 1280, 800);
  const TMainLayoutPlan p = d.Display().Plan();
  const auto mid = [](const TRect& r) { return std::pair{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; };
  // Stored off: no hint over the value displays, although the settings were applied before the
  // switch was read.
  EXPECT_FALSE(d.ValueHints());
  EXPECT_TRUE(d.MouseMove(mid(p.pbTop).first, mid(p.pbTop).second).hint.isEmpty());
  d.MouseLeave();
  // Switched on and applied: the top and the middle display hint; leaving hides it.
  m.settings.bShowWindowInfo = true;
  m.ApplySettings();
  for (const TRect& box : {p.pbTop, p.pbMitte}) {
    const TDisplayAction a = d.MouseMove(mid(box).first, mid(box).second);
    EXPECT_EQ(a.kind, TDisplayAction::Hint);
    EXPECT_EQ(a.hint, QStringLiteral("Click the display for information"));
    const TDisplayAction leave = d.MouseLeave();
    EXPECT_EQ(leave.kind, TDisplayAction::Hint);
    EXPECT_TRUE(leave.hint.isEmpty());
  }
  // During the loudest-position search the middle display says that a click resets the held
  // maximum; the top display keeps its hint.
  struct TSearch : ICalibration {
    bool IsFindPeak() override { return on; }
    bool on = true;
  } search;
  m.SetCalibration(&search);
  auto unsetCalibration = qScopeGuard([&m] { m.SetCalibration(nullptr); });
  EXPECT_EQ(d.MouseMove(mid(p.pbMitte).first, mid(p.pbMitte).second).hint, GetUiText(1119));
  d.MouseLeave();
  EXPECT_EQ(d.MouseMove(mid(p.pbTop).first, mid(p.pbTop).second).hint,
            QStringLiteral("Click the display for information"));
  d.MouseLeave();
  search.on = false;
  EXPECT_EQ(d.MouseMove(mid(p.pbMitte).first, mid(p.pbMitte).second).hint,
            QStringLiteral("Click the display for information"));
  m.FormDestroy();
}
