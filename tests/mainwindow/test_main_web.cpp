// The main window's side of the web command interface: the snapshot it publishes holds the
// display texts of the last paint and the main window's state, the codes of the web reach the
// main window and the open calibration wizard's command target, and a connection thread that
// reads the snapshot while the main thread publishes always sees one whole snapshot.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "display/uDisplayTexts.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainWeb.h"
#include "net/uWebCommands.h"
#include "platform/uCommandBus.h"

using namespace vx;

namespace {

TDisplayTexts Texts(std::uint32_t k) {
  TDisplayTexts t;
  for (std::size_t i = 0; i < 8; ++i) {
    t.feldWert[i] = QStringLiteral("%1.%2;dB").arg(k).arg(i);
    t.feldLabel[i] = QStringLiteral("Label %1").arg(i);
    t.statusWert[i] = k;
    t.statusLabel[i] = k + 1;
    t.statusColor[i] = static_cast<std::uint32_t>(i % 6);
  }
  return t;
}

struct MainWeb : ::testing::Test {
  TVXProMaster m;
  void TearDown() override { DisplayTextsHub().Publish(TDisplayTexts{}); }
};

TEST_F(MainWeb, StatusBlockIsThePublishedSnapshot) {
  DisplayTextsHub().Publish(Texts(9));
  m.statusMessung = kStatusCalibrating;
  m.statusInfo = 3;
  m.kalStatus = 2;
  auto k = std::make_shared<TKalWebSnapshot>();
  k->crest = 1.5;
  k->maxDb = 97.9;
  k->proz = 60;
  k->micId = 1;
  k->ipEnabled = true;
  m.Web().KalWebState()->Publish(k);
  // Nothing reaches the web before the main thread publishes.
  EXPECT_EQ(HandleWebCommand("/GETWERT0", m.Web()), "---");
  m.Web().Publish();
  // Changes after the publication wait for the next one.
  m.statusInfo = 4;
  DisplayTextsHub().Publish(Texts(10));

  const QString body = QStringLiteral("9;9;9;9;9;9;9;9;3;0;1;2;3;4;5;0;1;10;10;10;10;10;10;10;10;0;3;2;15;97;60;1");
  EXPECT_EQ(HandleWebCommand("/js/GETSTATUS", m.Web()),
            QStringLiteral("%1;%2").arg(body.size()).arg(body).toStdString());
  EXPECT_EQ(HandleWebCommand("/GETWERT5", m.Web()), "9.5;dB");
  EXPECT_EQ(HandleWebCommand("/GETLABEL7", m.Web()), "Label 7");

  m.Web().Publish();
  EXPECT_EQ(HandleWebCommand("/GETWERT5", m.Web()), "10.5;dB");
  // The wizard closes: its values leave the block.
  m.Web().KalWebState()->Clear();
  m.Web().Publish();
  const std::string r = HandleWebCommand("/GETSTATUS", m.Web());
  EXPECT_EQ(r.substr(r.size() - 4), ";4;2");
}

// The snapshot is kept current only while the web server runs (its start publishes one): the
// paints and messages of a window without a server compose none.
TEST_F(MainWeb, OnlyARunningServerGetsNewSnapshots) {
  struct Network : INetwork {
    bool running = false;
    bool WebServerRunning() override { return running; }
  } net;
  m.SetNetwork(&net);
  DisplayTextsHub().Publish(Texts(1));
  m.Web().PublishIfServed();
  EXPECT_EQ(HandleWebCommand("/GETWERT5", m.Web()), "---");
  net.running = true;
  m.Web().PublishIfServed();
  EXPECT_EQ(HandleWebCommand("/GETWERT5", m.Web()), "1.5;dB");
  DisplayTextsHub().Publish(Texts(2));
  net.running = false;
  m.Web().PublishIfServed();
  EXPECT_EQ(HandleWebCommand("/GETWERT5", m.Web()), "1.5;dB");
  m.SetNetwork(nullptr);
}

TEST_F(MainWeb, CodesReachTheMainWindowAndTheOpenCalibrationWizard) {
  QStringList mainPosts;
  m.SetPoster([&](int code, std::intptr_t arg) { mainPosts << QStringLiteral("%1,%2").arg(code).arg(arg); });
  m.statusMessung = kStatusFindPeakSilent;
  m.Web().Publish();
  EXPECT_EQ(HandleWebCommand("/STARTPINK", m.Web()), "---");
  EXPECT_EQ(mainPosts, (QStringList{QStringLiteral("18,1"), QStringLiteral("45,7")}));

  // The wizard's window registers its command target; the web's buttons reach it while it is open.
  QObject wizard;
  std::vector<std::pair<std::intptr_t, std::intptr_t>> got;
  const WindowHandle h = RegisterWindow(&wizard, [&](unsigned msg, std::intptr_t code, std::intptr_t arg) {
    if (msg == WM_VX_COMMAND) got.emplace_back(code, arg);
  });
  auto k = std::make_shared<TKalWebSnapshot>();
  k->ipEnabled = true;
  m.Web().KalWebState()->Publish(k);
  m.Web().SetKalTarget(h);
  m.Web().Publish();
  // From a connection thread.
  std::thread([this] { HandleWebCommand("/KALNEXT", m.Web()); }).join();
  QCoreApplication::processEvents();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (std::pair<std::intptr_t, std::intptr_t>{267, 0}));
  // Closed: its target is gone, nothing arrives.
  m.Web().SetKalTarget(0);
  HandleWebCommand("/KALCANCEL", m.Web());
  QCoreApplication::processEvents();
  EXPECT_EQ(got.size(), 1u);
  UnregisterWindow(h);
}

// A connection thread polls the status while the main thread publishes new texts and states:
// every reply is one whole snapshot (all counters and the start-stop counter from the same
// publication) and its length prefix is right.
TEST_F(MainWeb, ReaderSeesWholeSnapshotsWhileTheMainThreadPublishes) {
  std::atomic<bool> stop{false};
  std::atomic<int> replies{0}, torn{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const QString r = QString::fromStdString(HandleWebCommand("/GETSTATUS", m.Web()));
      const QStringList f = r.split(QLatin1Char(';'));
      if (f.size() != 28 || f[0].toInt() != r.size() - f[0].size() - 1) {
        ++torn;
        continue;
      }
      // statusWert (1..8) and statusInfo (27) come from one publication.
      for (int i = 1; i <= 8; ++i)
        if (f[i] != f[27]) ++torn;
      ++replies;
    }
  });
  // The main thread publishes until the reader has read many replies meanwhile.
  for (std::uint32_t k = 1; k <= 3000 || replies.load() < 300; ++k) {
    DisplayTextsHub().Publish(Texts(k));
    m.statusInfo = static_cast<std::int32_t>(k);
    m.Web().Publish();
  }
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

// Under test automation, once asked, the window's value texts of every snapshot are written as
// it is published: every text a connection thread reads meanwhile is among the written ones, none
// is written twice in a row, nothing is written without test automation, and a tab or line break
// in a text cannot break the line.
TEST_F(MainWeb, UnderTestAutomationEveryValueTextAReaderGetsIsWritten) {
  struct Case {
    const char* autotest;
    bool written;
  };
  for (const Case c : {Case{"", false}, Case{"1", true}}) {
    SCOPED_TRACE(c.autotest);
    qputenv("VEXLO_AUTOTEST", c.autotest);
    DisplayTextsHub().Publish(Texts(1));
    ::testing::internal::CaptureStdout();
    m.Web().Publish();
    m.Web().ReportTexts();
    std::atomic<bool> stop{false};
    std::atomic<int> replies{0};
    QStringList read;
    std::thread reader([&] {
      while (!stop.load()) {
        read << QString::fromStdString(HandleWebCommand("/GETWERT5", m.Web()));
        ++replies;
      }
    });
    // The reader has read before the publishing starts, however the threads are scheduled.
    while (replies.load() == 0) std::this_thread::yield();
    for (std::uint32_t k = 2; k <= 400; ++k) {
      TDisplayTexts t = Texts(k / 2);  // each text twice in a row
      if (k == 400) t.feldWert[7] = QStringLiteral("a\tb\nc\\");
      DisplayTextsHub().Publish(t);
      m.Web().Publish();
    }
    stop = true;
    reader.join();
    const QStringList lines =
        QString::fromStdString(::testing::internal::GetCapturedStdout()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    qunsetenv("VEXLO_AUTOTEST");
    if (!c.written) {
      EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
      continue;
    }
    // The texts in force at the request (1), then each later one once (2..200), the last with its
    // escaped field.
    ASSERT_EQ(lines.size(), 200);
    QSet<QString> field5;
    for (int i = 0; i < 200; ++i) {
      const QStringList f = lines[i].split(QLatin1Char('\t'));
      ASSERT_EQ(f.size(), 8) << lines[i].toStdString();
      EXPECT_EQ(f[0], QStringLiteral("VEXLO_WEBTEXTS %1.0;dB").arg(i + 1));
      field5.insert(f[5]);
    }
    EXPECT_EQ(lines[199], QStringLiteral("VEXLO_WEBTEXTS 200.0;dB\t200.1;dB\t200.2;dB\t200.3;dB\t200.4;dB\t200.5;dB\t"
                                         "200.6;dB\ta\\tb\\nc\\\\"));
    EXPECT_FALSE(read.isEmpty());
    for (const QString& r : read) EXPECT_TRUE(field5.contains(r)) << r.toStdString();
  }
}

}  // namespace
