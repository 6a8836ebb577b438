// The restore dialog over backup folders written by tests/data/backup_folder.py (Python's struct
// module, not the program's writers): the tree lists the dated folders of a base folder, a
// folder's backups are described, and restoring writes a measurement file through the rebuild,
// told by message 811. Screenshots in both schemes at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <vector>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "data/backup_test_util.h"
#include "data/uDaten.h"
#include "data/widgets/uRestoreBackupForm.h"
#include "platform/uDateTime.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"
#include "support/Screenshots.h"

using namespace vx;

namespace {

const TDateTime kStart = EncodeDateTime(2026, 5, 1, 20, 0, 0, 0);

QJsonArray Values(int count) {
  QJsonArray a;
  for (int i = 0; i < count; ++i)
    a.append(QJsonObject{{"id", i},
                         {"valDif", 1},
                         {"TimeStamp", kStart + (i + 1) * kOneMinute},
                         {"clipCount", 0},
                         {"Peak", 100.0 + i * 0.1},
                         {"LeqK", 80.0 + i * 0.1},
                         {"leq", 85.0 + i * 0.1}});
  return a;
}

QJsonObject File(const char* kind, int mtime, QJsonArray records = {}) {
  QJsonObject o{{"kind", kind}, {"mtime", 1777665600.0 + mtime}};
  if (!records.isEmpty()) o["records"] = records;
  return o;
}

// A whole-measurement run with 25 value records in the newer values file, 24 in the older one.
void MakeBackupFolder(const QString& folder, const QString& event) {
  QDir().mkpath(folder);
  const QJsonObject header{{"Version", 13},     {"start", kStart}, {"GEWICHTUNG", 274}, {"LIMITLEQ", 99},
                           {"LIMITPEAK", 134},  {"INTERVAL", 60},  {"DAUERLEQ", -2},    {"DAUERLEQKURZ", 10},
                           {"PEAKWERTE", 1680}, {"GRANGE", 1892},  {"GTOP", 140},       {"WARNPEAK", 128},
                           {"WARNLEQ", 94},     {"NumWerte", 25}};
  const QJsonObject files{{"DatenBackup1.vxb", File("header", 10)},
                          {"SBU1.vxb", File("strings", 1)},
                          {"werteBackup1.vxb", File("values", 30, Values(25))},
                          {"werteBackup2.vxb", File("values", 20, Values(24))}};
  const QString json = folder + QStringLiteral(".json");
  vxtest::WriteJson(json, QJsonObject{{"header", header},
                                      {"strings", QJsonObject{{"Veranstaltung", event}, {"LocationText", "FOH"}}},
                                      {"files", files}});
  vxtest::RunPython(QStringLiteral("backup_folder.py"), {folder, json});
  QFile::remove(json);
}

// The base folder of a test: a user folder with two dated backup folders and one without backups.
struct BaseFolder {
  QTemporaryDir tmp;
  QString user = tmp.filePath(QStringLiteral("user"));
  QString first = user + QStringLiteral("/Backup_2026-05-01_0001");
  QString second = user + QStringLiteral("/Backup_2026-05-01_0002");
  QString plain = user + QStringLiteral("/Reports");
  BaseFolder() {
    MakeBackupFolder(first, QStringLiteral("Open Air"));
    MakeBackupFolder(second, QStringLiteral("Club Night"));
    QDir().mkpath(plain);
  }
};

// The names the tree shows under folder once its model has read them.
QStringList TreeChildren(TRestoreBackup& dlg, const QString& folder, int expected) {
  const QModelIndex parent = dlg.model->index(folder);
  QDeadlineTimer deadline(10000);
  while (dlg.model->rowCount(parent) < expected && !deadline.hasExpired()) {
    if (dlg.model->canFetchMore(parent)) dlg.model->fetchMore(parent);
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  QStringList names;
  for (int r = 0; r < dlg.model->rowCount(parent); ++r) names << dlg.model->fileName(dlg.model->index(r, 0, parent));
  names.sort();
  return names;
}

}  // namespace

TEST(RestoreDialog, ListsBackupFoldersAndRebuildsTheChosenOne) {
  SetUiLanguage(kLangEnglish);
  BaseFolder base;
  TRestoreBackup dlg(nullptr, base.tmp.path(), base.user);
  EXPECT_EQ(dlg.windowTitle(), GetUiText(232));
  EXPECT_EQ(TreeChildren(dlg, base.user, 3),
            (QStringList{"Backup_2026-05-01_0001", "Backup_2026-05-01_0002", "Reports"}));
  // the user folder itself holds no backups
  EXPECT_EQ(dlg.InfoText(), GetUiText(817));
  EXPECT_FALSE(dlg.OkVisible());

  // selecting a folder in the tree shows its backups
  dlg.fs2->setCurrentIndex(dlg.model->index(base.second));
  EXPECT_TRUE(dlg.InfoText().startsWith(QStringLiteral("Club Night\r\n\r\nFOH\r\n"))) << dlg.InfoText().toStdString();
  EXPECT_TRUE(dlg.InfoText().contains(GetUiText(815)));
  EXPECT_TRUE(dlg.OkVisible());
  dlg.fs2->setCurrentIndex(dlg.model->index(base.plain));
  EXPECT_EQ(dlg.InfoText(), GetUiText(817));
  EXPECT_FALSE(dlg.pTOk->isVisibleTo(&dlg));
  dlg.InitDir(base.first);
  EXPECT_TRUE(dlg.InfoText().startsWith(QStringLiteral("Open Air")));
  EXPECT_TRUE(dlg.pTOk->isVisibleTo(&dlg));

  // a cancelled save dialog leaves the dialog as it was
  int asked = 0;
  QString offeredDir;
  dlg.AskSaveName = [&](const QString& dir) -> std::optional<QString> {
    offeredDir = dir;
    return ++asked == 1 ? std::nullopt : std::optional<QString>(base.tmp.filePath(QStringLiteral("Rebuilt")));
  };
  EXPECT_FALSE(dlg.RestoreClicked());
  EXPECT_EQ(offeredDir, base.user);
  EXPECT_TRUE(dlg.GetRestoreFile().isEmpty());

  // restoring: message 811 names the file, the dialog ends with 1
  QString message, header;
  QTimer::singleShot(0, [&] {
    auto* m = dynamic_cast<TTMessage*>(QApplication::activeModalWidget());
    ASSERT_NE(m, nullptr);
    message = m->Text();
    header = m->HeaderText();
    m->ClickButton(2);
  });
  ASSERT_TRUE(dlg.RestoreClicked());
  const QString restored = base.tmp.filePath(QStringLiteral("Rebuilt.vxm"));
  EXPECT_EQ(dlg.GetRestoreFile(), restored);
  EXPECT_EQ(dlg.result(), 1);
  EXPECT_EQ(message, GetUiText(811).replace(QStringLiteral("%s"), restored));
  EXPECT_EQ(header, GetUiText(812));

  // the file holds the records of the newer values backup and the restore event
  TDaten d;
  ASSERT_EQ(d.LoadFromFile(restored, kLoadAll), kLoadOk);
  EXPECT_EQ(d.GetVeranstaltung(), QStringLiteral("Open Air"));
  EXPECT_EQ(d.GetWerteAnzahl(), 25);
  ASSERT_GE(d.GetSmsCount(), 1);
  // the backups themselves are untouched
  EXPECT_TRUE(QFileInfo::exists(base.first + QStringLiteral("/werteBackup1.vxb")));
}

// The main window's entry: the dialog opens at the folder it is given; the exit button gives 2
// and no file.
TEST(RestoreDialog, ExitGivesTwoAndNoFile) {
  BaseFolder base;
  QTimer::singleShot(0, [&] {
    auto* dlg = dynamic_cast<TRestoreBackup*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->OkVisible());
    EXPECT_TRUE(dlg->InfoText().startsWith(QStringLiteral("Club Night")));
    dlg->pTExit->OnAction();
  });
  QString file = QStringLiteral("untouched");
  EXPECT_EQ(ExecRestoreBackup(nullptr, base.tmp.path(), base.user, base.second, &file), 2);
  EXPECT_TRUE(file.isEmpty());
}

TEST(RestoreDialog, Screenshots) {
  SetUiLanguage(kLangEnglish);
  BaseFolder base;
  for (const auto& v : test::kShotVariants) {
    test::ApplyShotVariant apply(v);
    TRestoreBackup dlg(nullptr, base.tmp.path(), base.user);
    dlg.ApplyScale(v.ppi / 96.0);
    TreeChildren(dlg, base.user, 3);
    dlg.InitDir(base.first);
    dlg.show();
    QApplication::processEvents();
    const QImage shot = dlg.grab().toImage();
    const QString name = v.Name("restore_dialog");
    EXPECT_TRUE(shot.save(test::ShotPath(name)));
    EXPECT_EQ(shot.width(), Round32(638 * v.ppi / 96.0));
    // the info box's frame is drawn in the text colour
    const QRect info = dlg.pbInfo->geometry();
    EXPECT_EQ(shot.pixel(info.left(), info.center().y()) & 0xFFFFFF, Col32Text & 0xFFFFFF) << name.toStdString();
  }
}
