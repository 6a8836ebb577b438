// The log and the locations are read by web threads while the main thread changes them and
// applies the settings (which saves the log and reads it back): the readers always meet one live
// object and consistent values. Run under ThreadSanitizer by the test command.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "calibration/uCalLog.h"
#include "calibration/uKorrLocation.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainCalibration.h"
#include "support/TempFolders.h"
#include "support/TempRegistry.h"

using namespace vx;

TEST(CalLogThreads, ReadersMeetChangesAndTheApplicationOfTheSettings) {
  test::TempRegistry reg;
  QTemporaryDir dir;
  TVXProMaster m;
  m.SetFolderSources(test::TempFolderSources(dir));
  m.folders.InitUserFolders();
  m.folders.CompleteBaseFolder();
  TMainCalibration cal(m);
  cal.InitCalLog();
  cal.CreateKorrLocations(m.folders.basisPfad);
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::atomic<bool> bad{false};
  std::thread web([&] {
    while (!stop.load()) {
      if (std::shared_ptr<TCalLog> log = CalLog()) {
        const double avg = log->GetAverage();
        if (avg != 0.0 && (avg < 90.0 || avg > 100.0)) bad = true;  // calibrations only: never a deviation mixed in
      }
      if (std::shared_ptr<TKorrLocation> k = KorrLocations()) {
        (void)k->GetDauer();
        (void)k->GetLocText(0, false);
        (void)k->GetIdKFA();
        (void)k->GetARef();
        (void)k->GetNumDifLoc();
      }
      ++reads;
    }
  });
  std::shared_ptr<TCalLog> log = CalLog();
  std::shared_ptr<TKorrLocation> k = KorrLocations();
  for (int i = 0; i < 200; ++i) {
    log->AddKal(94.0 + (i % 3) * 0.1, "Cal", "", "dev", 1, 0, 0);
    log->AddOff(0.2, "Cal", "", "dev", 8, 0, 0);
    k->Add(0.1 * i, 0.2, 0.3, 0, 0.5, 0.5, 0.5, QStringLiteral("loc %1").arg(i));
    k->SetDauer(10 + i % 5);
    if (i % 4 == 3) {
      log->RemoveEntry(0);
      k->RemoveEntry(0);
    }
    if (i % 20 == 19) {
      cal.EndCalLog();
      cal.InitCalLog();
      cal.SaveKorrLocations();
      EXPECT_EQ(CalLog(), log);
    }
  }
  while (reads.load() < 100) std::this_thread::yield();
  stop = true;
  web.join();
  EXPECT_FALSE(bad.load());
  EXPECT_EQ(log->NumEntries(), 400 - 50);
}
