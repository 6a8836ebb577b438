// The program's folders in a temporary folder: the XDG folders and their fallbacks, the base
// folder's test file and free-space rule, and the previous version's default measurement.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>

#include "settings/uSettingsFolders.h"

using namespace vx;

namespace {

struct Folders : ::testing::Test {
  QTemporaryDir dir;
  QString app, docs, prog;
  std::map<QString, std::int64_t> freeSpace;  // by folder; others have plenty

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    app = dir.filePath(QStringLiteral("data"));
    docs = dir.filePath(QStringLiteral("Documents"));
    prog = dir.filePath(QStringLiteral("prog"));
    QDir().mkpath(prog);
  }
  TFolderSources Sources() {
    TFolderSources s;
    s.appData = [this] { return app; };
    s.documents = [this] { return docs; };
    s.programDir = [this] { return prog; };
    s.freeBytes = [this](const QString& d) -> std::optional<std::int64_t> {
      auto it = freeSpace.find(d);
      if (it != freeSpace.end()) return it->second;
      return 1LL << 40;
    };
    return s;
  }
  TSettingsFolders Run() {
    TSettingsFolders f(Sources());
    f.InitUserFolders();
    f.CompleteBaseFolder();
    return f;
  }
  static void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
};

}  // namespace

TEST_F(Folders, BaseUserAndProgramFolders) {
  const TSettingsFolders f = Run();
  EXPECT_EQ(f.basisPfad, app + QStringLiteral("/Vexlo_2026"));
  EXPECT_EQ(f.BasisPfadOld, app + QStringLiteral("/Vexlo_2025"));
  EXPECT_EQ(f.userRoot, docs);
  EXPECT_EQ(f.userPfad, docs + QStringLiteral("/Vexlo_2026"));
  EXPECT_EQ(f.GetUserPath(), f.userPfad);
  EXPECT_EQ(f.GetBasicDir(), f.userPfad);
  EXPECT_EQ(f.defaultDatenDatei, f.basisPfad + QStringLiteral("/Default.vxm"));
  EXPECT_EQ(f.GetMyProgDir(), prog);
  EXPECT_EQ(f.PresetDir(), prog + QStringLiteral("/Presets"));
  EXPECT_TRUE(QFileInfo(f.UserPresetDir()).isDir());
  EXPECT_TRUE(QFileInfo(f.basisPfad).isDir());
  // The test file does not stay behind.
  EXPECT_FALSE(QFileInfo::exists(f.basisPfad + QStringLiteral("/BackUp1.vtb")));
  EXPECT_EQ(f.GetTreeBasePath(false), QString());
  EXPECT_EQ(f.GetTreeBasePath(true), docs);
}

TEST_F(Folders, MissingSystemFoldersFallBackToTheProgramFolder) {
  app.clear();
  docs.clear();
  const TSettingsFolders f = Run();
  EXPECT_EQ(f.basisPfad, prog + QStringLiteral("/Vexlo_2026"));
  EXPECT_EQ(f.userRoot, prog);
  EXPECT_EQ(f.userPfad, prog + QStringLiteral("/Vexlo_2026"));
}

TEST_F(Folders, ABaseFolderThatTakesNoFileOrLacksSpaceIsPassedOver) {
  const QString appBase = app + QStringLiteral("/Vexlo_2026");
  const QString progBase = prog + QStringLiteral("/Vexlo_2026");
  const QString userBase = docs + QStringLiteral("/Vexlo_2026");
  // How a folder is made unusable: the test file's name taken by a folder (no file can be
  // created there, also for root), or less than 300 MB free.
  auto blockFile = [](const QString& base) { QDir().mkpath(base + QStringLiteral("/BackUp1.vtb")); };
  const std::int64_t tooLittle = 300LL * 1024 * 1024 - 1;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    QString expected;
  };
  const std::vector<Case> cases{
      {"application data folder usable", [] {}, appBase},
      {"exactly 300 MB free", [&] { freeSpace[appBase] = 300LL * 1024 * 1024; }, appBase},
      {"no test file in the application data folder", [&] { blockFile(appBase); }, progBase},
      {"application data folder short of space", [&] { freeSpace[appBase] = tooLittle; }, progBase},
      {"both short of space",
       [&] {
         freeSpace[appBase] = tooLittle;
         freeSpace[progBase] = tooLittle;
       },
       userBase},
      {"no folder usable: the application data folder stays",
       [&] {
         blockFile(appBase);
         blockFile(progBase);
         freeSpace[userBase] = 0;
       },
       appBase},
  };
  for (const Case& c : cases) {
    QDir(app).removeRecursively();
    QDir(progBase).removeRecursively();
    QDir(docs).removeRecursively();
    freeSpace.clear();
    c.arrange();
    const TSettingsFolders f = Run();
    EXPECT_EQ(f.basisPfad, c.expected) << c.what;
    EXPECT_EQ(f.defaultDatenDatei, c.expected + QStringLiteral("/Default.vxm")) << c.what;
    EXPECT_EQ(f.BasisPfadOld, app + QStringLiteral("/Vexlo_2025")) << c.what;
  }
}

TEST_F(Folders, ThePreviousDefaultMeasurementIsCopiedOnlyAfterATakeOver) {
  struct Case {
    bool migrated, oldExists, newExists, copied;
  };
  const Case cases[] = {
      {true, true, false, true},
      {false, true, false, false},
      {true, false, false, false},
      {true, true, true, false},  // an existing file is never replaced
  };
  for (const Case& c : cases) {
    QDir(app).removeRecursively();
    TSettingsFolders f = Run();
    const QString oldFile = f.BasisPfadOld + QStringLiteral("/Default.vxm");
    if (c.oldExists) Touch(oldFile);
    if (c.newExists) {
      QFile n(f.defaultDatenDatei);
      ASSERT_TRUE(n.open(QIODevice::WriteOnly));
      n.write("new");
    }
    EXPECT_EQ(f.CopyOldDefaultFile(c.migrated), c.copied);
    if (c.newExists) {
      QFile n(f.defaultDatenDatei);
      ASSERT_TRUE(n.open(QIODevice::ReadOnly));
      EXPECT_EQ(n.readAll(), QByteArray("new"));
    } else {
      EXPECT_EQ(QFileInfo::exists(f.defaultDatenDatei), c.copied);
    }
  }
}
