// The main window's life cycle as logic: creation and destruction orders, start-up completion,
// close request, session end, time change and power notifications, and the settings it saves.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "mainwindow/VXProMain.h"
#include "mainwindow/uBlocker.h"
#include "support/TempRegistry.h"

using namespace vx;

namespace {

// Folders of a test run: application data, documents and the program folder in one temporary folder.
TFolderSources TestFolders(const QTemporaryDir& dir) {
  TFolderSources s;
  s.appData = [&dir] { return dir.filePath(QStringLiteral("appdata")); };
  s.documents = [&dir] { return dir.filePath(QStringLiteral("docs")); };
  s.programDir = [&dir] { return dir.filePath(QStringLiteral("prog")); };
  s.freeBytes = [](const QString&) -> std::optional<std::int64_t> { return 1LL << 40; };
  return s;
}

TMainFactory QuietFactory() {
  TMainFactory f;
  f.blocker = [] { return MakeOwned(new TBlocker(QString())); };  // no bus
  return f;
}

}  // namespace

TEST(LifeCycle, CreatesAndDestroysWithStandIns) {
  test::TempRegistry reg;
  QTemporaryDir dir;
  TVXProMaster m;
  m.SetFolderSources(TestFolders(dir));
  m.SetFactory(QuietFactory());
  m.SetPoster([](int, std::intptr_t) {});
  m.FormCreate();
  EXPECT_NE(m.EinstellDaten(), nullptr);
  EXPECT_NE(m.MessDaten(), nullptr);
  EXPECT_NE(m.AnzeigeDaten(), nullptr);
  EXPECT_TRUE(m.PostingFlag().load());
  m.FormDestroy();
  EXPECT_EQ(m.EinstellDaten(), nullptr);
  EXPECT_FALSE(m.PostingFlag().load());
  EXPECT_TRUE(m.leaving);
}
