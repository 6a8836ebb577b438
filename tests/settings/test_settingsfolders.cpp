// The program's folders in a temporary folder: the XDG folders and their fallbacks, the base
// folder that stays where it is whatever it holds, and the previous version's default measurement.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>

#include "settings/uSettingsFolders.h"

using namespace vx;

namespace {

// Fixture that points each folder source into one temporary folder. SetUp creates only the program
// folder, so any data or documents folder a test finds afterwards was made by the code under test
// or by the test itself.
struct Folders : ::testing::Test {
  QTemporaryDir dir;
  QString app, docs, prog;

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    app = dir.filePath(QStringLiteral("data"));
    docs = dir.filePath(QStringLiteral("Documents"));
    prog = dir.filePath(QStringLiteral("prog"));
    QDir().mkpath(prog);
  }
  // The lambdas read the members when they are called, so a test redirects a folder by changing
  // app, docs or prog before Run(). They hold this, so the sources must not outlive the fixture.
  TFolderSources Sources() {
    TFolderSources s;
    s.appData = [this] { return app; };
    s.documents = [this] { return docs; };
    s.programDir = [this] { return prog; };
    return s;
  }
  // Goes through start-up in its order, user folders first, then the base folder, and hands back
  // the result for inspection.
  TSettingsFolders Run() {
    TSettingsFolders f(Sources());
    f.InitUserFolders();
    f.CompleteBaseFolder();
    return f;
  }
  // Creates the parent folder first, because QFile::open does not create folders. A failed ASSERT
  // here leaves only this helper; the calling test goes on.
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
  // Nothing in the test made these two folders, so their existence shows that Run() did.
  EXPECT_TRUE(QFileInfo(f.UserPresetDir()).isDir());
  EXPECT_TRUE(QFileInfo(f.basisPfad).isDir());
  EXPECT_EQ(f.GetTreeBasePath(false), QString());
  EXPECT_EQ(f.GetTreeBasePath(true), docs);
}

TEST_F(Folders, BuiltInPresetsAndWebDocumentsBesideTheProgramElseInTheInstalledShareFolder) {
  // The program in <prefix>/bin: its own "Presets" ("htmlDocs") first, else
  // <prefix>/share/vexlo/Presets (htmlDocs).
  prog = dir.filePath(QStringLiteral("prefix/bin"));
  struct Folder {
    QString name;
    // A pointer to member lets the same four cases run against both lookups.
    QString (TSettingsFolders::*find)() const;
  };
  const Folder folders[] = {{QStringLiteral("Presets"), &TSettingsFolders::PresetDir},
                            {QStringLiteral("htmlDocs"), &TSettingsFolders::FindHtmlDocs}};
  for (const Folder& folder : folders) {
    const QString beside = prog + QLatin1Char('/') + folder.name;
    const QString installed = dir.filePath(QStringLiteral("prefix/share/vexlo/") + folder.name);
    struct Case {
      bool besideExists, installedExists;
      QString expected;
    };
    // With neither folder present the answer is still the path beside the program, so a caller can
    // get a folder that does not exist.
    const Case cases[] = {
        {false, false, beside}, {false, true, installed}, {true, true, beside}, {true, false, beside}};
    for (const Case& c : cases) {
      // This also removes the program folder, which lies in prefix/bin, so it is made again before
      // each case.
      QDir(dir.filePath(QStringLiteral("prefix"))).removeRecursively();
      QDir().mkpath(prog);
      if (c.besideExists) QDir().mkpath(beside);
      if (c.installedExists) QDir().mkpath(installed);
      const TSettingsFolders f = Run();
      EXPECT_EQ((f.*folder.find)(), c.expected) << folder.name.toStdString() << c.besideExists << c.installedExists;
    }
  }
}

// An empty path stands for a folder the system does not report. Both fallbacks then end in the
// same place, so basisPfad and userPfad are equal here.
TEST_F(Folders, MissingSystemFoldersFallBackToTheProgramFolder) {
  app.clear();
  docs.clear();
  const TSettingsFolders f = Run();
  EXPECT_EQ(f.basisPfad, prog + QStringLiteral("/Vexlo_2026"));
  EXPECT_EQ(f.userRoot, prog);
  EXPECT_EQ(f.userPfad, prog + QStringLiteral("/Vexlo_2026"));
}

// No test file and no free-space rule decide the base folder: a folder named like the old test
// file, or a base folder that takes no file at all, leaves it in the application-data folder, and
// nothing is written there at start-up.
TEST_F(Folders, TheBaseFolderIsTheApplicationDataFolderWhatever) {
  const QString appBase = app + QStringLiteral("/Vexlo_2026");
  for (const bool readOnly : {false, true}) {
    QDir(app).removeRecursively();
    // One call makes the base folder and, inside it, a folder where a file of that name would go.
    QDir().mkpath(appBase + QStringLiteral("/BackUp1.vtb"));
    // The execute right stays, since without it the entries below the folder could not be reached.
    if (readOnly) QFile::setPermissions(appBase, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const TSettingsFolders f = Run();
    EXPECT_EQ(f.basisPfad, appBase) << readOnly;
    EXPECT_EQ(f.defaultDatenDatei, appBase + QStringLiteral("/Default.vxm")) << readOnly;
    EXPECT_EQ(QDir(appBase).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"BackUp1.vtb"}) << readOnly;
    EXPECT_FALSE(QFileInfo::exists(prog + QStringLiteral("/Vexlo_2026"))) << readOnly;
    // Deleting an entry needs write permission on its folder, so the right is restored for the
    // temporary folder's clean-up.
    QFile::setPermissions(appBase, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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
    // Clears both years' files from the previous case; Run() then creates the base folder again,
    // which is why the new file below can be opened without mkpath.
    QDir(app).removeRecursively();
    TSettingsFolders f = Run();
    const QString oldFile = f.BasisPfadOld + QStringLiteral("/Default.vxm");
    if (c.oldExists) Touch(oldFile);
    if (c.newExists) {
      QFile n(f.defaultDatenDatei);
      ASSERT_TRUE(n.open(QIODevice::WriteOnly));
      // Differs from the "x" that Touch writes, so an overwritten file would show in its content.
      n.write("new");
    }
    EXPECT_EQ(f.CopyOldDefaultFile(c.migrated), c.copied);
    if (c.newExists) {
      QFile n(f.defaultDatenDatei);
      ASSERT_TRUE(n.open(QIODevice::ReadOnly));
      EXPECT_EQ(n.readAll(), QByteArray("new"));
    } else {
      // No new file was placed in this branch, so one can exist only if the copy made it.
      EXPECT_EQ(QFileInfo::exists(f.defaultDatenDatei), c.copied);
    }
  }
}
