/*
 * Lets the user pick a backup folder in a tree and rebuilds a measurement from it. A change of the
 * tree's current folder leads to ShowBackupInfo, which replaces info_ as a whole; the painted
 * text, the OK button's visibility and the later rebuild all draw on that one record. The OK
 * button then asks for a target name, rebuilds and closes the dialog. The tree fills in the
 * background, so the selection has to be scrolled back into sight more than once.
 */
#include "data/widgets/uRestoreBackupForm.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeView>

#include "common/uAutoTest.h"
#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uColor32.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

TRestoreBackup::TRestoreBackup(QWidget* owner, const QString& treeBase, const QString& userDir)
    : QDialog(owner), treeBase_(treeBase), userDir_(userDir) {
  setObjectName(QStringLiteral("TRestoreBackup"));
  setWindowTitle(GetUiText(232));
  // The override cursor is taken back at the end of the constructor; an early return in between
  // would leave the wait cursor on for the whole program.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  model = new QFileSystemModel(this);
  model->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
  model->setReadOnly(true);
  fs2 = new QTreeView(this);
  fs2->setModel(model);
  for (int c = 1; c < model->columnCount(); ++c) fs2->hideColumn(c);
  fs2->setHeaderHidden(true);
  // setRootPath starts the reading of the folder and returns its index, so the tree shows
  // treeBase_'s contents as its top level.
  fs2->setRootIndex(model->setRootPath(treeBase_));
  // The folders are read in the background: each folder read may move the selected one out of
  // sight, so it is brought back.
  connect(model, &QFileSystemModel::directoryLoaded, this, [this](const QString&) { KeepSelectionInSight(); });
  // Connected after setModel, which gives the tree a new selection model. The handler uses pbInfo
  // and pTOk, so nothing may be selected before both exist. When the current folder becomes
  // invalid, the last information stays on show.
  connect(fs2->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    if (current.isValid()) ShowBackupInfo(model->filePath(current));
  });
  pbInfo = new TPaintBox32(this);
  pTOk = new TVXButton(this, TVXButton::FamilyB);
  pTExit = new TVXButton(this, TVXButton::FamilyB);
  fs2->setObjectName(QStringLiteral("fs2"));
  pbInfo->setObjectName(QStringLiteral("pbInfo"));
  pTOk->setObjectName(QStringLiteral("pTOk"));
  pTExit->setObjectName(QStringLiteral("pTExit"));
  pTOk->SetCaption(GetUiText(813));
  pTExit->SetCaption(GetUiText(814));
  pTOk->OnAction = [this] { RestoreClicked(); };
  pTExit->OnAction = [this] { done(2); };
  pbInfo->OnPaintBuffer = [this](TPaintBox32& pb) {
    TBitmap32& b = pb.Buffer();
    b.Clear(Col32Background);
    b.FrameRectS(pb.ClientRect(), Col32Text);
    // Without a text the box still shows its background and frame.
    if (info_.infoText.isEmpty()) return;
    b.Font.Name = QStringLiteral("VERDANA");
    b.Font.Height = UiFontHeight(mySf_);
    b.Font.Color = ColText;
    TRect r = pb.ClientRect();
    r.Left += 5;
    r.Top += 5;
    r.Right -= 5;
    r.Bottom -= 5;
    b.TextRect(r, tfWordBreak, info_.infoText);
  };
  AskSaveName = [this](const QString& dir) -> std::optional<QString> {
    // Under the automatic tests the dialog is Qt's own, so that a test can answer it.
    const QFileDialog::Options opts = AutoTest() ? QFileDialog::DontUseNativeDialog : QFileDialog::Options();
    const bool de = GetUiLanguage() == kLangGerman;
    QString name = QFileDialog::getSaveFileName(
        this,
        de ? QStringLiteral("Speicherort für die Wiederherstellung wählen")
           : QStringLiteral("Choose where to save the restored measurement"),
        dir, de ? QStringLiteral("Vexlo Protokoll (*.VXM *.vxm)") : QStringLiteral("Vexlo Report (*.VXM *.vxm)"),
        nullptr, opts);
    // Qt returns an empty name when the dialog is cancelled; this turns it into nullopt.
    if (name.isEmpty()) return std::nullopt;
    return name;
  };
  // Gives info_ and the OK button a defined state first. InitDir replaces it only if the user
  // folder exists; otherwise message 817 stays on show.
  ShowBackupInfo(QString());
  ApplyScale(ScreenScale(owner));
  InitDir(userDir_);
  QApplication::restoreOverrideCursor();
}

void TRestoreBackup::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The tree gets its size only now: the selected folder is brought into sight again.
  QTimer::singleShot(0, this, [this] { KeepSelectionInSight(); });
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

void TRestoreBackup::InitDir(const QString& startDir) {
  // A missing folder, or a path that is a file, leaves the present selection alone.
  if (startDir.isEmpty() || !QFileInfo(startDir).isDir()) return;
  const QModelIndex idx = model->index(QDir(startDir).absolutePath());
  if (!idx.isValid()) return;
  // Opens every ancestor from the inside out, because a row below a closed folder has no place on
  // the screen to scroll to.
  for (QModelIndex p = idx.parent(); p.isValid(); p = p.parent()) fs2->expand(p);
  // Opened too, so that the dated backup folders inside the user folder are in sight.
  fs2->expand(idx);
  fs2->setCurrentIndex(idx);
  fs2->scrollTo(idx);
  // The selection change shows the backups; a folder selected already is shown again.
  ShowBackupInfo(model->filePath(idx));
}

void TRestoreBackup::KeepSelectionInSight() {
  const QModelIndex idx = fs2->currentIndex();
  if (idx.isValid()) fs2->scrollTo(idx, QAbstractItemView::PositionAtCenter);
}

bool TRestoreBackup::SelectionInSight() const {
  const QModelIndex idx = fs2->currentIndex();
  // The whole row must lie in the viewport; a row cut off at an edge counts as out of sight, and
  // so does one inside a closed folder, whose rectangle is null.
  return idx.isValid() && fs2->viewport()->rect().contains(fs2->visualRect(idx));
}

void TRestoreBackup::ShowBackupInfo(const QString& folder) {
  if (folder.isEmpty()) {
    info_ = TBackupFolderInfo{};
    info_.messageId = 817;
    info_.infoText = GetUiText(817);
  } else {
    info_ = ReadBackupFolder(folder);
  }
  // The button follows info_ at once, so it is never offered for a folder chosen earlier.
  pTOk->setVisible(OkVisible());
  pbInfo->Repaint();
}

bool TRestoreBackup::OkVisible() const { return info_.okVisible && !info_.restoreDir.isEmpty(); }

bool TRestoreBackup::RestoreClicked() {
  // Tested here too, since the method is public and can be called without the button. Each false
  // return leaves the dialog open for another try.
  if (!OkVisible() || !AskSaveName) return false;
  std::optional<QString> name = AskSaveName(userDir_);
  if (!name || name->isEmpty()) return false;
  QString fileName = *name;
  // Only a name without a suffix gets one: "run" becomes "run.vxm", while "run.VXM" stays as it
  // is.
  if (QFileInfo(fileName).suffix().isEmpty()) fileName += QStringLiteral(".vxm");
  if (!RebuildFromBackup(info_, fileName)) {
    // The rebuild could not write the file: say so instead of leaving the user guessing.
    ShowMyMessage(GetUiText(917).replace(QStringLiteral("%s"), fileName), GetUiText(918), QString(), QString(),
                  GetUiText(1126), this);
    return false;
  }
  // Set only after a successful rebuild, so GetRestoreFile stays empty after a cancelled or failed
  // one.
  RestoreFileName = fileName;
  ShowMyMessage(GetUiText(811).replace(QStringLiteral("%s"), fileName), GetUiText(812), QString(), QString(),
                GetUiText(1054), this);
  done(1);
  return true;
}

void TRestoreBackup::ApplyColors() {
  QPalette form = palette();
  form.setColor(QPalette::Window, ToQColorWin(ColBackground));
  form.setColor(QPalette::WindowText, ToQColorWin(ColText));
  setPalette(form);
  setAutoFillBackground(true);
  // The tree needs colours of its own for its input background, text and selection, so its palette
  // is set apart from the form's.
  QPalette tree = fs2->palette();
  tree.setColor(QPalette::Base, ToQColorWin(ColInputBack));
  tree.setColor(QPalette::AlternateBase, ToQColorWin(ColInputBack));
  tree.setColor(QPalette::Text, ToQColorWin(ColInputText));
  tree.setColor(QPalette::Window, ToQColorWin(ColBackground));
  tree.setColor(QPalette::WindowText, ToQColorWin(ColText));
  tree.setColor(QPalette::Highlight, ToQColor(Col32Highlight));
  tree.setColor(QPalette::HighlightedText, ToQColorWin(0xFFFFFF));
  fs2->setPalette(tree);
}

void TRestoreBackup::ApplyScale(double sf) {
  // Stored first, because Relayout and the paint handler read mySf_ rather than the parameter.
  mySf_ = sf;
  ApplyColors();
  TFont32 f;
  f.Height = UiFontHeight(sf);
  setFont(f.ToQFont());
  fs2->setFont(f.ToQFont());
  for (TVXButton* b : {pTOk, pTExit}) {
    InitButton(*b, sf, true);
    SetButtonFont(*b, sf);
  }
  Relayout();
}

void TRestoreBackup::Relayout() {
  // 638 x 364 at 96 pixels per inch: the tree 369 x 336 on the left, the text 239 x 244 above
  // the two buttons of 239 x 39 on the right.
  auto S = [this](int v) { return Round32(v * mySf_); };
  fs2->setGeometry(S(10), S(14), S(369), S(336));
  pbInfo->setGeometry(S(389), S(14), S(239), S(244));
  pTOk->setGeometry(S(389), S(265), S(239), S(39));
  pTExit->setGeometry(S(389), S(311), S(239), S(39));
  setFixedSize(S(638), S(364));
  for (TPaintBox32* pb : {pbInfo, static_cast<TPaintBox32*>(pTOk), static_cast<TPaintBox32*>(pTExit)}) pb->Invalidate();
}

int ExecRestoreBackup(QWidget* owner, const QString& treeBase, const QString& userDir, const QString& startDir,
                      QString* restoredFile) {
  TRestoreBackup dlg(owner ? owner : MainForm(), treeBase, userDir);
  // The constructor has already selected userDir; startDir takes over if it is a folder, otherwise
  // the user folder stays selected.
  dlg.InitDir(startDir);
  PlaceDialog(&dlg);
  const int result = dlg.exec();
  // Written whatever the result, so a caller's old value is overwritten with an empty string when
  // nothing was restored.
  if (restoredFile) *restoredFile = dlg.GetRestoreFile();
  return result;
}

}  // namespace vx
