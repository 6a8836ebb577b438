// The web threads read the calibration wizard only through its published snapshot: a reader
// thread copies it (texts included) while the wizard runs its ticks, shows warnings, closes and
// is freed; the reader then finds no wizard.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "calibration/uKalibrierung.h"

using namespace vx;

namespace {

struct SteadySine : IKalLevelSource {
  double GetCPeak() override { return std::sqrt(0.002); }
  double GetCPeakV() override { return std::sqrt(0.002); }
  double GetRMSSlow(bool) override { return std::sqrt(0.001); }
  double GetLEQCal(bool) override { return 0.001; }
  bool HasInVol() override { return false; }
  std::int32_t GetInVol() override { return 0; }
};

TEST(KalibrierungWebThreads, ReaderSeesWholeSnapshotsWhileTheWizardRunsAndCloses) {
  auto web = std::make_shared<TKalWebState>();
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0}, seen{0}, badText{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const std::shared_ptr<const TKalWebSnapshot> s = web->Read();
      const std::int32_t status = web->kalStatus.load();
      reads.fetch_add(1);
      if (!s) continue;
      seen.fetch_add(1);
      // A copy of the text is whole: either none or a warning's text.
      const QString info = s->infoText;
      if (!info.isEmpty() && info.size() < 5) badText.fetch_add(1);
      if (s->micId != 1 && s->micId != 2 && s->micId != 257) badText.fetch_add(1);
      (void)status;
    }
  });

  while (reads.load() == 0) std::this_thread::yield();
  SteadySine src;
  for (int run = 0; run < 40; ++run) {
    auto k = std::make_unique<TKalibrierungLogic>();
    k->SetLevelSource(&src);
    k->SetHighestLimit(run % 2 ? 135.0 : 100.0);  // with and without the warning page
    k->SetWebState(web);
    k->SetMode(0, 94.0, 46000.0, 0, 123.0, run % 3 == 0 ? 3 : 1, false, 0, 0, 0);
    while (k->cIndex != 9 && k->cIndex != 20) k->PressRight();
    k->PressRight();
    for (int i = 0; i < 7; ++i) k->LevelTick();
    // The reader has seen a wizard at least once before the first one goes.
    if (run == 0)
      while (seen.load() == 0) std::this_thread::yield();
    k->PressRight();
    while (k->TimerOn(TKalTimer::Mess)) k->MessTick();
    EXPECT_EQ(k->cIndex, 15);
    if (run % 4 == 0)
      k->Cancel();
    else
      k->PressRight();
    EXPECT_TRUE(k->Closed());
    EXPECT_EQ(web->Read(), nullptr);
    k.reset();
  }
  stop.store(true);
  reader.join();
  EXPECT_GT(seen.load(), 0);
  EXPECT_EQ(badText.load(), 0);
}

}  // namespace
