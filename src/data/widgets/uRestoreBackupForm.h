#pragma once
// The restore dialog of an aborted measurement: a folder tree on the left, the information text
// of the selected folder's backups and the two buttons on the right. Restoring asks for a file
// name, rebuilds the measurement through RebuildFromBackup and tells the user where it went
// (message 811). Modal result 1 after a restore, 2 for the exit button.
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

#include "data/uRestoreBackup.h"

class QFileSystemModel;
class QTreeView;

namespace vx {

class TPaintBox32;
class TVXButton;

class TRestoreBackup : public QDialog {
 public:
  // treeBase: the root of the folder tree; userDir: the user folder, selected first and the
  // save dialog's starting folder.
  TRestoreBackup(QWidget* owner, const QString& treeBase, const QString& userDir);

  // Selects startDir in the tree when it exists (its backups are shown).
  void InitDir(const QString& startDir);
  QString GetRestoreFile() const { return RestoreFileName; }
  // Shows the backups of folder (the tree's selection change calls it).
  void ShowBackupInfo(const QString& folder);
  const TBackupFolderInfo& Info() const { return info_; }
  QString InfoText() const { return info_.infoText; }
  bool OkVisible() const;
  // Whether the selected folder lies within the tree's visible area.
  bool SelectionInSight() const;
  // The OK button: asks for the file, rebuilds, tells the user; closes with 1 on success.
  bool RestoreClicked();
  void ApplyScale(double sf);

  // The save dialog; replaced by tests. Returns the chosen file or nothing when cancelled.
  std::function<std::optional<QString>(const QString& dir)> AskSaveName;

  TPaintBox32* pbInfo;
  TVXButton* pTOk;
  TVXButton* pTExit;
  QTreeView* fs2;
  QFileSystemModel* model;
  QString RestoreFileName;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Relayout();
  void ApplyColors();
  void KeepSelectionInSight();

  TBackupFolderInfo info_;
  QString treeBase_, userDir_;
  double mySf_ = 1;
  bool screenHooked_ = false;
};

// Runs the dialog modally at startDir; restoredFile receives the rebuilt file. Returns the modal
// result (1 restored, 2 or anything else not).
int ExecRestoreBackup(QWidget* owner, const QString& treeBase, const QString& userDir, const QString& startDir,
                      QString* restoredFile);

}  // namespace vx
