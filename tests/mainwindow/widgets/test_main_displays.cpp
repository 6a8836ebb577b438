// The main window's live displays over the running program's objects: a 1 kHz tone of known
// level is written into the sample rings at its own pace while a measurement runs with the real
// calculation thread and level meter; the value fields, the peak display and the level meter of
// the real window show what the engine computed for it, clicks on the fields open the picker
// whose choice reaches the field, and the painted texts are read from another thread. The whole
// window is saved in both schemes, both languages, at 96 and 144 pixels per inch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "calibration/uApplyCalibration.h"
#include "common/uMainStrings.h"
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
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"
#include "support/Screenshots.h"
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

// Writes the tone into the sample rings in 20-ms blocks at the pace of the clock.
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
      next += std::chrono::milliseconds(20);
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
  TFolderSources folders;
  folders.appData = [&dir] { return dir.filePath(QStringLiteral("data")); };
  folders.documents = [&dir] { return dir.filePath(QStringLiteral("Documents")); };
  folders.programDir = [&dir] { return dir.filePath(QStringLiteral("prog")); };
  folders.freeBytes = [](const QString&) -> std::optional<std::int64_t> { return 1LL << 40; };
  m.SetFolderSources(folders);
  m.SetPowerSource([] { return TPowerStatus{}; });
  m.SetPoster([&queue](int code, std::intptr_t arg) { queue.Push(code, arg); });
  TMainFactory factory;
  factory.vuThread = [&vuHost] { return TWorkerThreads::MakeVuThread(vuHost); };
  m.SetFactory(factory);
  SetUiLanguage(kLangEnglish);
  TVXProMasterWindow w(m);
  m.SetDisplays(&w.Displays());
  m.FormCreate();
  auto control = std::make_unique<TMainMeasurement>(m);
  w.Displays().eventLines = [&control] { return control->Control().EventLines(); };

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
  w.resize(1280, 860);
  w.show();
  // Three seconds of the tone: the short-term Leq, the RMS and the level meter settle.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 3200) {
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
  EXPECT_EQ(segColour(13), Col32Green);
  EXPECT_EQ(segColour(15), Col32Green);
  EXPECT_EQ(segColour(26), Col32Green);

  // A click into the lower right field opens the picker at that field's value; its choice
  // reaches the field through the command message.
  const QPoint lowerRight(plan.pbMitte.Left + plan.areas[3].Left + 3, plan.pbMitte.Top + plan.areas[3].Top + 3);
  w.DisplayBox()->OnMouseDown(*w.DisplayBox(), Qt::LeftButton, lowerRight.x(), lowerRight.y());
  ASSERT_NE(w.Picker(), nullptr);
  EXPECT_TRUE(w.Picker()->isVisible());
  EXPECT_EQ(w.Picker()->GetCurrentId(), 2);
  EXPECT_EQ(w.Picker()->Logic().TargetId(), 4);
  w.Picker()->Logic().Key(TPickerKey::Down);
  const int chosen = w.Picker()->GetCurrentId();
  m.WndProc(WM_VX_COMMAND, kCmdDisplayChosen, EncodeDisplayChoice(4, chosen));
  EXPECT_EQ(m.settings.UntenR, chosen);
  EXPECT_FALSE(w.Picker()->isVisible());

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
  for (int i = 0; i < 20; ++i) {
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
