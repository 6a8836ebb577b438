// The web threads read the correction wizard only through what its window publishes: a reader
// thread calls the three getters while wizards are driven by posted codes, measure, close and
// are freed; every text it gets is whole, and after each wizard it finds none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "calibration/uGetKorr.h"
#include "calibration/uKorrLocation.h"
#include "calibration/widgets/uGetKorrForm.h"
#include "platform/uCommandBus.h"
#include "support/KorrFakeHost.h"

using namespace vx;

namespace {

// Runs twelve wizards one after another on the main thread while a single reader thread polls the
// published web state without pause. The shared_ptr in web outlives each run's form, logic and
// host, and it is the only wizard object the reader touches. The reader only counts, and the
// counters are judged after the join, when they can no longer change.
struct RemoteHost : test::FakeHost {
  std::shared_ptr<TKorrWebState> web;
  int NumActiveAddresses() override { return 1; }
  std::shared_ptr<TKorrWebState> KorrWeb() override { return web; }
};

}  // namespace

TEST(KorrWizardWebThreads, ReaderSeesWholeTextsWhileWizardsRunAndClose) {
  auto web = std::make_shared<TKorrWebState>();
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0}, seen{0}, bad{0};
  // A whole text: the state, three numbers, then the step's part.
  const QRegularExpression whole(QStringLiteral("^\\d+;-?\\d+;-?\\d+;-?\\d+;"));
  std::thread reader([&] {
    while (!stop.load()) {
      const bool ip = web->IsIpEnabled();
      const bool use = web->GetUseIP();
      const QString s = web->GetWebString();
      reads.fetch_add(1);
      if (s.isEmpty()) continue;
      seen.fetch_add(1);
      if (!whole.match(s).hasMatch()) bad.fetch_add(1);
      if (ip && !use) bad.fetch_add(1);
    }
  });
  while (reads.load() == 0) std::this_thread::yield();

  for (int run = 0; run < 12; ++run) {
    QTemporaryDir dir;
    RemoteHost host;
    host.web = web;
    TKorrLocation loc(dir.path());
    loc.SetOutputRunningSource([&host] { return host.output; });
    // Even runs switch the test signal on and odd runs switch it off, here and again through the
    // posted kCodeKorrPink, so the page 11 branch below lets both paths meet on page 5.
    loc.SetUseTg(run % 2 == 0);
    host.loc = &loc;
    std::vector<test::FakeTimer*> timers;
    auto k = std::make_unique<TaKorr>(host, test::FakeTimers(timers));
    k->SetMode(false, -60, false);
    k->SetCorrMode(1);
    k->UseIp(true);
    auto form = std::make_unique<TaKorrForm>(nullptr, *k);
    ASSERT_TRUE(k->Open());
    auto post = [&](int code, std::intptr_t arg) {
      // The command is only queued here; sendPostedEvents delivers it on this thread, so cIndex
      // can be checked as soon as post returns.
      PostCommand(form->Handle(), code, arg);
      QCoreApplication::sendPostedEvents();
    };
    auto ramp = [&] {
      for (int i = 0; i < 200 && timers[1]->active; ++i) timers[1]->fire();
    };
    post(kCodeKorrRight, 1);
    post(kCodeKorrRight, 1);
    form->editMemo->setPlainText(QStringLiteral("front of house, run %1").arg(run));
    post(kCodeKorrRight, 1);
    post(kCodeKorrPink, run % 2 == 0 ? 1 : 0);
    post(kCodeKorrRight, 1);
    if (k->cIndex == 11) {
      post(kCodeKorrStep, 30 + run);
      ramp();
      post(kCodeKorrStep, 0);
      ramp();
      post(kCodeKorrRight, 1);
    }
    EXPECT_EQ(k->cIndex, 5);
    // The wizard rests on page 5 because no timer fires by itself, so the reader is sure to catch
    // a published text before the run moves on. Otherwise the final check on seen would depend on
    // thread scheduling.
    if (run == 0)
      while (seen.load() == 0) std::this_thread::yield();
    host.stops = {{0.2, 0.2, 0.2}};
    for (int i = 0; i < 200 && timers[0]->active; ++i) timers[0]->fire();
    EXPECT_EQ(k->cIndex, 16);
    post(kCodeKorrRight, 1);
    EXPECT_EQ(k->cIndex, 30);
    post(kCodeKorrCancel, 1);
    EXPECT_EQ(k->ModalResult(), 2);
    // The form works on *k and must go first. The state has to be withdrawn by the window's end
    // alone, while the logic still lives.
    form.reset();
    EXPECT_EQ(web->Read(), nullptr);
    k.reset();
  }
  stop.store(true);
  reader.join();
  EXPECT_GT(seen.load(), 0);
  EXPECT_EQ(bad.load(), 0);
}
