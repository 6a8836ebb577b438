// The regulation chooser without its window: the list it offers, the import's confirmation text,
// and the import itself with its name questions, the file that already lies in the user folder,
// and a copy that fails. The summary plan measures fonts and is tested beside the window.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <deque>
#include <optional>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "settings/uSelectMV.h"
#include "settings/uVXPreset.h"

using namespace vx;

namespace {

void WriteFile(const QString& fn, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(fn).path());
  QFile f(fn);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << fn.toStdString();
  f.write(bytes);
}

QByteArray ReadFile(const QString& fn) {
  QFile f(fn);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray UserIni(const QString& infoE, double limit) {
  return QStringLiteral("[Info]\r\nInfoD=%1\r\nInfoE=%1\r\nLastModDate=45000\r\n[Messung 1]\r\nRot=%2\r\n")
      .arg(infoE)
      .arg(limit)
      .toLatin1();
}

// Answers the import's questions from lists and records what it was told.
class FakeHost : public ISelectMVImportHost {
 public:
  QString file;
  std::deque<int> answers;                   // Ask: 2 left, 8 centre, 4 right, 1 closed
  std::deque<std::optional<QString>> names;  // InputName
  QStringList asked, prompts, told;
  QString ChooseFile(const QString&, const QString&, const QString&) override { return file; }
  int Ask(const QString& text, const QString&, const QString&, const QString&, const QString&) override {
    asked << text;
    if (answers.empty()) return 1;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<QString> InputName(const QString&, const QString& prompt, const QString& proposal) override {
    prompts << prompt + QStringLiteral(" [") + proposal + QLatin1Char(']');
    if (names.empty()) return std::nullopt;
    auto n = names.front();
    names.pop_front();
    return n;
  }
  void Tell(const QString& text, const QString&) override { told << text; }
};

class SelectMV : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    SetUiLanguage(kLangEnglish);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SetColorScheme(0);
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
  QString Builtin() const { return dir_.filePath(QStringLiteral("Presets")); }
  QString User() const { return dir_.filePath(QStringLiteral("VX_PRESETS")); }
  QString UserFile(const QString& name) const { return User() + QLatin1Char('/') + name; }
  QString Outside(const QString& name) const { return dir_.filePath(QStringLiteral("elsewhere/") + name); }
  QTemporaryDir dir_;
};

QStringList Texts(const TSelectMVList& l) {
  QStringList out;
  for (const TSelectMVItem& i : l.Items()) out << QStringLiteral("%1:%2").arg(i.id).arg(i.text);
  return out;
}

}  // namespace

TEST_F(SelectMV, ListOffersTheFilesThenTheUsersOwnAndPreselects) {
  {
    // Without preset files only the user's own definition is offered, and chosen.
    TVXPresetHandler h(Builtin(), User());
    TSelectMVList l;
    l.Fill(h, 3);
    EXPECT_EQ(Texts(l), QStringList{QStringLiteral("-2:User defined setting")});
    EXPECT_EQ(l.GetPresetId(), kPresetUser);
  }
  WriteFile(UserFile(QStringLiteral("a.vup")), UserIni(QStringLiteral("Stage"), 98));
  WriteFile(UserFile(QStringLiteral("b.vup")), UserIni(QStringLiteral("Club"), 97));
  TVXPresetHandler h(Builtin(), User());
  struct Case {
    int lastPresetId;
    QString byName;
    int expected;
  } cases[] = {
      {1, QString(), 1},                  // the stored id
      {7, QString(), 0},                  // an id not in the list: the first item
      {-2, QStringLiteral("STAGE"), 0},   // the description, case ignored
      {1, QStringLiteral("Germany"), 1},  // a description not listed keeps the selection
      {0, QStringLiteral("user defined setting"), -2},
  };
  for (const Case& c : cases) {
    TSelectMVList l;
    l.Fill(h, c.lastPresetId);
    if (!c.byName.isNull()) l.SetCurrentPresetByName(c.byName);
    EXPECT_EQ(l.GetPresetId(), c.expected) << c.lastPresetId << " " << c.byName.toStdString();
  }
  TSelectMVList l;
  l.Fill(h, -2);
  EXPECT_EQ(Texts(l), (QStringList{QStringLiteral("0:Stage"), QStringLiteral("1:Club"),
                                   QStringLiteral("-2:User defined setting")}));
  l.SetItemIndex(5);
  EXPECT_EQ(l.GetPresetId(), -1);
}

TEST_F(SelectMV, ImportConfirmationOfTheBuiltInDefinition) {
  EXPECT_EQ(ImportConfirmText(DinPreset()),
            QStringLiteral("Germany (DIN15905-5) (01.07.2022)\r\n\r\nLimits:\r\nLAeq30min 99 dB (Fixed)\r\n"
                           "LCpeak 135 dB\r\n\r\nInformation purpose only\r\nLAeq10s"));
  SetUiLanguage(kLangGerman);
  TVXPreset p = DinPreset();
  p.naKoS = 1;
  for (auto& e : p.messungen) e.Status = 2;
  EXPECT_EQ(ImportConfirmText(p), QStringLiteral("Deutschland (DIN15905-5) (01.07.2022)\r\n\r\nGrenzwerte:\r\n"
                                                 "LAeq30min 99,0 dB (Raster)\r\nLAeq10s 99,0 dB\r\nLCpeak 135,0 dB"));
  // A file that cannot be read shows the built-in definition's values.
  SetUiLanguage(kLangEnglish);
  TVXPresetHandler h(Builtin(), User());
  EXPECT_EQ(ImportConfirmText(h.LoadPreset(Outside(QStringLiteral("missing.vup")))), ImportConfirmText(DinPreset()));
}

TEST_F(SelectMV, ImportAsksForAnotherNameUntilOneIsFreeAndSelectsTheImportedFile) {
  // The folder holds "stage.vup" and "taken.vup", both describing "Stage".
  WriteFile(UserFile(QStringLiteral("stage.vup")), UserIni(QStringLiteral("Stage"), 98));
  WriteFile(UserFile(QStringLiteral("taken.vup")), UserIni(QStringLiteral("Stage"), 97));
  const QByteArray imported = UserIni(QStringLiteral("Stage"), 96);
  WriteFile(Outside(QStringLiteral("stage.vup")), imported);
  TVXPresetHandler h(Builtin(), User());
  TSelectMVList l;
  l.Fill(h, -2);
  FakeHost host;
  host.file = Outside(QStringLiteral("stage.vup"));
  host.answers = {4, 4, 4};  // start the import; change the name; change it again
  host.names = {QString(), QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("taken"),
                QStringLiteral("fresh")};
  const TImportResult r = SelectMVImport(h, l, host, -2);
  EXPECT_EQ(r.kind, TImportResult::Copied);
  EXPECT_EQ(r.target, UserFile(QStringLiteral("fresh.vup")));
  EXPECT_EQ(ReadFile(UserFile(QStringLiteral("fresh.vup"))), imported);
  EXPECT_EQ(ReadFile(UserFile(QStringLiteral("taken.vup"))), UserIni(QStringLiteral("Stage"), 97));
  // The questions: the confirmation, "stage.vup" exists, "taken.vup" exists.
  ASSERT_EQ(host.asked.size(), 3);
  EXPECT_TRUE(host.asked[1].startsWith(QStringLiteral("The file stage.vup already exists.")))
      << host.asked[1].toStdString();
  EXPECT_TRUE(host.asked[2].startsWith(QStringLiteral("The file taken.vup already exists.")));
  // The empty name, the folder and ".." are refused with a word and asked again.
  ASSERT_EQ(host.prompts.size(), 5);
  EXPECT_EQ(host.prompts[0], QStringLiteral("Change file name [stage]"));
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(host.prompts[i].contains(QStringLiteral("must not be empty"))) << i;
  EXPECT_EQ(host.prompts[4], QStringLiteral("Change file name [taken]"));
  EXPECT_TRUE(host.told.isEmpty());
  // The list holds the new file, selected by its file (not the first "Stage").
  ASSERT_EQ(h.GetPresetCount(), 3);
  ASSERT_GE(l.GetPresetId(), 0);
  EXPECT_EQ(h.GetPreset(l.GetPresetId()).fn, UserFile(QStringLiteral("fresh.vup")));
  EXPECT_EQ(l.Items().size(), 4u);
}

TEST_F(SelectMV, ImportEndsWithoutCopyOnEveryCancel) {
  WriteFile(UserFile(QStringLiteral("stage.vup")), UserIni(QStringLiteral("Stage"), 98));
  WriteFile(Outside(QStringLiteral("stage.vup")), UserIni(QStringLiteral("Other"), 90));
  struct Case {
    const char* what;
    QString file;
    std::deque<int> answers;
    std::deque<std::optional<QString>> names;
  } cases[] = {
      {"no file chosen", QString(), {}, {}},
      {"confirmation cancelled", Outside(QStringLiteral("stage.vup")), {2}, {}},
      {"confirmation closed", Outside(QStringLiteral("stage.vup")), {1}, {}},
      {"overwrite question cancelled", Outside(QStringLiteral("stage.vup")), {4, 2}, {}},
      {"name box cancelled", Outside(QStringLiteral("stage.vup")), {4, 4}, {std::nullopt}},
      {"name box cancelled after a refused name",
       Outside(QStringLiteral("stage.vup")),
       {4, 4},
       {QStringLiteral("../x"), std::nullopt}},
  };
  for (const Case& c : cases) {
    TVXPresetHandler h(Builtin(), User());
    TSelectMVList l;
    l.Fill(h, -2);
    FakeHost host;
    host.file = c.file;
    host.answers = c.answers;
    host.names = c.names;
    EXPECT_EQ(SelectMVImport(h, l, host, -2).kind, TImportResult::Cancelled) << c.what;
    EXPECT_EQ(QDir(User()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("stage.vup")}) << c.what;
    EXPECT_EQ(ReadFile(UserFile(QStringLiteral("stage.vup"))), UserIni(QStringLiteral("Stage"), 98)) << c.what;
  }
}

TEST_F(SelectMV, ImportOfAFileInTheUserFolderOntoItselfKeepsIt) {
  const QByteArray content = UserIni(QStringLiteral("Stage"), 98);
  WriteFile(UserFile(QStringLiteral("club.vup")), UserIni(QStringLiteral("Club"), 97));
  WriteFile(UserFile(QStringLiteral("stage.vup")), content);
  TVXPresetHandler h(Builtin(), User());
  TSelectMVList l;
  l.Fill(h, -2);
  FakeHost host;
  // Chosen through another spelling of the same path.
  host.file = User() + QStringLiteral("/../VX_PRESETS/stage.vup");
  host.answers = {4, 8};  // start the import; replace
  const TImportResult r = SelectMVImport(h, l, host, -2);
  EXPECT_EQ(r.kind, TImportResult::AlreadyThere);
  EXPECT_EQ(ReadFile(UserFile(QStringLiteral("stage.vup"))), content);
  EXPECT_TRUE(host.told.isEmpty());
  ASSERT_GE(l.GetPresetId(), 0);
  EXPECT_EQ(QFileInfo(h.GetPreset(l.GetPresetId()).fn).fileName(), QStringLiteral("stage.vup"));

  // Replace with a file from elsewhere: the new content, in one step.
  const QByteArray other = UserIni(QStringLiteral("Stage 2"), 95);
  WriteFile(Outside(QStringLiteral("stage.vup")), other);
  host.file = Outside(QStringLiteral("stage.vup"));
  host.answers = {4, 8};
  EXPECT_EQ(SelectMVImport(h, l, host, -2).kind, TImportResult::Copied);
  EXPECT_EQ(ReadFile(UserFile(QStringLiteral("stage.vup"))), other);
  EXPECT_EQ(QDir(User()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("club.vup"), QStringLiteral("stage.vup")}));
  EXPECT_EQ(h.GetPresetText(l.GetPresetId(), 2), QStringLiteral("Stage 2"));
}

TEST_F(SelectMV, AFailedCopyIsToldAndTheListFollowsTheScan) {
  // The target name is taken by a folder: the copy cannot replace it.
  QDir().mkpath(UserFile(QStringLiteral("stage.vup")));
  WriteFile(UserFile(QStringLiteral("old.vup")), UserIni(QStringLiteral("Stage"), 98));
  WriteFile(Outside(QStringLiteral("stage.vup")), UserIni(QStringLiteral("Stage"), 96));
  TVXPresetHandler h(Builtin(), User());
  TSelectMVList l;
  l.Fill(h, -2);
  FakeHost host;
  host.file = Outside(QStringLiteral("stage.vup"));
  host.answers = {4, 8};
  const TImportResult r = SelectMVImport(h, l, host, -2);
  EXPECT_EQ(r.kind, TImportResult::Failed);
  ASSERT_EQ(host.told.size(), 1);
  EXPECT_TRUE(host.told[0].startsWith(QStringLiteral("The file stage.vup could not be imported")))
      << host.told[0].toStdString();
  // The old entry of the same description is not taken for the import.
  EXPECT_EQ(l.GetPresetId(), kPresetUser);

  // A scan that finds nothing any more leaves only the user's own definition in the list.
  QFile::remove(UserFile(QStringLiteral("old.vup")));
  QDir(UserFile(QStringLiteral("stage.vup"))).removeRecursively();
  l.Fill(h, 0);
  ASSERT_EQ(l.Items().size(), 2u);  // still the old list
  host.file = Outside(QStringLiteral("stage.vup"));
  host.answers = {4};
  // The user folder is a file now: nothing can be copied, nothing is listed.
  QDir(User()).removeRecursively();
  WriteFile(dir_.filePath(QStringLiteral("VX_PRESETS")), "not a folder");
  EXPECT_EQ(SelectMVImport(h, l, host, 0).kind, TImportResult::Failed);
  EXPECT_EQ(host.told.size(), 2);
  EXPECT_EQ(Texts(l), QStringList{QStringLiteral("-2:User defined setting")});
  EXPECT_EQ(l.GetPresetId(), kPresetUser);
}
