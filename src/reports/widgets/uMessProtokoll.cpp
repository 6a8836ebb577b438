/*
 * Lets the user edit the report texts on two data pages and fill them from another measurement on
 * a third. The constructor builds the data pages from ReportFieldTable, and SetFields and Fields
 * walk the same table, so the table decides what is shown and read. Clearing and importing both
 * read all the fields into a record, change it and write it back. The dialog never writes to the
 * edited measurement: accept and reject only close it, and the caller fetches the texts with
 * Fields. ApplyScale styles everything and runs again when the screen scale changes.
 */
#include "reports/widgets/uMessProtokoll.h"

#include <QComboBox>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "data/uDaten.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {

// Memo text as the measurement keeps it: lines separated by CR LF.
QString MemoText(const QPlainTextEdit* m) { return m->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")); }

QFont DialogFont(double sf, bool bold = false) {
  TFont32 f;
  f.Height = Round32(-12 * sf);
  f.Bold = bold;
  return f.ToQFont();
}

}  // namespace

TMessProtokollEingabe::TMessProtokollEingabe(QWidget* owner, const QString& treeRoot, const QString& userPath)
    : QDialog(owner) {
  setObjectName(QStringLiteral("TMessProtokollEingabe"));
  setWindowTitle(GetUiText(668));
  setModal(true);
  auto* root = new QVBoxLayout(this);
  pcMain = new QTabWidget(this);
  pcMain->setObjectName(QStringLiteral("pcMain"));
  root->addWidget(pcMain, 1);
  tsEvent = new QWidget;
  tsEvent->setObjectName(QStringLiteral("tsEvent"));
  tsPA = new QWidget;
  tsPA->setObjectName(QStringLiteral("tsPA"));
  tsImport = new QWidget;
  tsImport->setObjectName(QStringLiteral("tsImport"));
  pcMain->addTab(tsEvent, GetUiText(645));
  pcMain->addTab(tsPA, GetUiText(653));
  pcMain->addTab(tsImport, GetUiText(660));

  // The data pages: a label above each field; postcode and town share one label and one row.
  QVBoxLayout* pageLayout[2] = {new QVBoxLayout(tsEvent), new QVBoxLayout(tsPA)};
  // Set when the postcode field is reached and used by the town, so the postcode must come before
  // the town in the table.
  QHBoxLayout* plzRow = nullptr;
  QWidget* previous = nullptr;
  for (const TReportFieldInfo& i : ReportFieldTable()) {
    // The page number is the index into a two-element array, so table entries may only name the
    // event or the PA page.
    QVBoxLayout* lay = pageLayout[i.page];
    QWidget* page = i.page == kReportPageEvent ? tsEvent : tsPA;
    if (i.labelId != 0) {
      auto* l = new QLabel(GetUiText(i.labelId), page);
      l->setObjectName(QStringLiteral("l_") + QLatin1String(i.name));
      // labels_ and required_ grow together; ApplyScale pairs them by index to draw the required
      // labels bold.
      labels_.push_back(l);
      required_.push_back(i.required);
      lay->addWidget(l);
    }
    QWidget* w;
    if (i.memo) {
      auto* m = new QPlainTextEdit(page);
      m->setTabChangesFocus(true);
      w = m;
      lay->addWidget(m, 1);
    } else {
      // Enter and Escape in a field reach the dialog: they apply or cancel.
      auto* e = new QLineEdit(page);
      // The table name is the key under which SetFields and Fields find the edit again. Memos are
      // found by their object name instead.
      edits[QLatin1String(i.name)] = e;
      w = e;
      if (QLatin1String(i.name) == QLatin1String("edVAPLZ")) {
        plzRow = new QHBoxLayout;
        plzRow->addWidget(e, 1);
        lay->addLayout(plzRow);
      } else if (QLatin1String(i.name) == QLatin1String("edVAOrt") && plzRow) {
        // The stretch factors 1 and 3 give the town three quarters of the spare width.
        plzRow->addWidget(e, 3);
      } else {
        lay->addWidget(e);
      }
    }
    w->setObjectName(QLatin1String(i.name));
    // The focus chain is linked only within a page; the first field of the PA page does not follow
    // the last one of the event page.
    if (previous && previous->parent() == w->parent()) setTabOrder(previous, w);
    previous = w;
  }
  // Works only after the loop, which has given the memos their object names.
  mVAOrt = Memo("mVAOrt");
  mHinweise = Memo("mHinweise");
  mPAInfo = Memo("mPAInfo");

  // The import page: the path and the tree on the left, the kind, the preview and the import
  // button on the right.
  auto* grid = new QGridLayout(tsImport);
  pbFileName = new TPaintBox32(tsImport);
  pbFileName->setObjectName(QStringLiteral("pbFileName"));
  fs2 = new QTreeView(tsImport);
  fs2->setObjectName(QStringLiteral("fs2"));
  model = new QFileSystemModel(fs2);
  model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
  // The model starts reading the file system only once it has a root path; setRootIndex then makes
  // the tree begin at that folder.
  model->setRootPath(treeRoot);
  fs2->setModel(model);
  fs2->setRootIndex(model->index(treeRoot));
  // Only column 0, the name, stays visible.
  for (int c = 1; c < model->columnCount(); ++c) fs2->hideColumn(c);
  fs2->header()->hide();
  // This first selection happens before currentChanged is connected, so it builds no preview.
  if (!userPath.isEmpty()) {
    const QModelIndex u = model->index(userPath);
    if (u.isValid()) {
      fs2->setCurrentIndex(u);
      fs2->expand(u);
    }
  }
  lImportArt = new QLabel(GetUiText(662), tsImport);
  cbImportArt = new QComboBox(tsImport);
  cbImportArt->setObjectName(QStringLiteral("cbImportArt"));
  // The index in the list is passed on as the import kind, so the entries must keep the order
  // kImportPA, kImportEvent, kImportAll.
  cbImportArt->addItems({GetUiText(663), GetUiText(664), GetUiText(665)});
  cbImportArt->setCurrentIndex(kImportPA);
  pProtDaten = new TPaintBox32(tsImport);
  pProtDaten->setObjectName(QStringLiteral("pProtDaten"));
  pbImport = new TVXButton(tsImport, TVXButton::FamilyB);
  pbImport->setObjectName(QStringLiteral("pbImport"));
  pbImport->SetCaption(GetUiText(661));
  // Stays hidden until UpdateImportPreview finds a file that can be offered.
  pbImport->hide();
  grid->addWidget(pbFileName, 0, 0);
  // The tree spans the four rows beside the kind list, the preview and the button; the stretch on
  // row 2 gives the spare height to the preview.
  grid->addWidget(fs2, 1, 0, 4, 1);
  grid->addWidget(lImportArt, 0, 1);
  grid->addWidget(cbImportArt, 1, 1);
  grid->addWidget(pProtDaten, 2, 1);
  grid->addWidget(pbImport, 3, 1, Qt::AlignRight);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);

  // Both painters read the scale and texts when they run, so a change needs no more than
  // Invalidate.
  pbFileName->OnPaintBuffer = [this](TPaintBox32& pb) {
    TBitmap32& b = pb.Buffer();
    b.Clear(Col32Background);
    b.Font.Height = Round32(-12 * mySf_);
    b.Font.Color = ColText;
    // Cutting in the middle keeps the start of the path and the file name at its end readable.
    const QString path = QFontMetrics(b.Font.ToQFont()).elidedText(SelectedPath(), Qt::ElideMiddle, pb.width());
    b.TextRect(pb.ClientRect(), tfSingleLine | tfVCenter, path);
  };
  pProtDaten->OnPaintBuffer = [this](TPaintBox32& pb) {
    TBitmap32& b = pb.Buffer();
    b.Clear(Col32Background);
    if (display_text.isEmpty()) return;
    b.FrameRectS(pb.ClientRect(), 0xFF000000);
    b.Font.Height = Round32(-12 * mySf_);
    b.Font.Color = ColText;
    const TRect r = pb.ClientRect();
    b.TextRect({r.Left + 5, r.Top + 5, r.Right - 5, r.Bottom - 5}, tfWordBreak, display_text);
  };
  // The view gets its selection model from setModel, so this connection must come after it.
  QObject::connect(fs2->selectionModel(), &QItemSelectionModel::currentChanged, this,
                   [this] { UpdateImportPreview(); });
  pbImport->OnAction = [this] { ImportClick(); };

  lFooter = new QLabel(GetUiText(659), this);
  lFooter->setObjectName(QStringLiteral("lFooter"));
  root->addWidget(lFooter);
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("pButtons"));
  root->addWidget(panel);
  pbCancel = new TVXButton(panel, TVXButton::FamilyB);
  pbCancel->setObjectName(QStringLiteral("pbCancel"));
  pbCancel->SetCaption(GetUiText(403));
  pbOk = new TVXButton(panel, TVXButton::FamilyB);
  pbOk->setObjectName(QStringLiteral("pbOk"));
  pbOk->SetCaption(GetUiText(427));
  pbClear = new TVXButton(panel, TVXButton::FamilyB);
  pbClear->setObjectName(QStringLiteral("pbClear"));
  pbClear->SetCaption(GetUiText(1122));
  pbCancel->OnAction = [this] { reject(); };
  pbOk->OnAction = [this] { accept(); };
  pbClear->OnAction = [this] { ClearClick(); };
  QObject::connect(pcMain, &QTabWidget::currentChanged, this, [this] { ShowClearButton(); });
  // Runs last because it styles every widget made above, and the resize needs the scale it stores.
  ApplyScale(ScreenScale(owner));
  resize(Round32(760 * mySf_), Round32(620 * mySf_));
}

QPlainTextEdit* TMessProtokollEingabe::Memo(const char* name) const {
  return findChild<QPlainTextEdit*>(QLatin1String(name));
}

// Each edit must have been made from the same table: at raises for a name that is not in the map.
void TMessProtokollEingabe::SetFields(const TReportFields& f) {
  for (const TReportFieldInfo& i : ReportFieldTable()) {
    if (i.memo)
      SetMemoText(Memo(i.name), f.*i.text);
    else
      edits.at(QLatin1String(i.name))->setText(f.*i.text);
  }
}

// Memo texts come back with CR LF line ends, as the measurement keeps them, so they can go to
// WriteReportFields unchanged.
TReportFields TMessProtokollEingabe::Fields() const {
  TReportFields f;
  for (const TReportFieldInfo& i : ReportFieldTable())
    f.*i.text = i.memo ? MemoText(Memo(i.name)) : edits.at(QLatin1String(i.name))->text();
  return f;
}

void TMessProtokollEingabe::SetPage(int page) {
  // A page number outside the known three opens the event page.
  pcMain->setCurrentIndex(page == kReportPagePA || page == kReportPageImport ? page : kReportPageEvent);
}

int TMessProtokollEingabe::Page() const { return pcMain->currentIndex(); }

void TMessProtokollEingabe::ClearClick() {
  // All the fields pass through the record, but only those of the open page come back empty. On
  // the import page nothing changes.
  TReportFields f = Fields();
  ResetReportPage(f, Page());
  SetFields(f);
}

QString TMessProtokollEingabe::SelectedPath() const {
  const QModelIndex i = fs2->currentIndex();
  // The empty path for no selection makes the preview ask for a file.
  return i.isValid() ? model->filePath(i) : QString();
}

void TMessProtokollEingabe::UpdateImportPreview() {
  // The text is stored for the painter of pProtDaten, and both boxes are redrawn since the path
  // changes along with it.
  const TImportPreview p = BuildImportPreview(SelectedPath(), cbImportArt->currentIndex());
  display_text = p.text;
  pbImport->setVisible(p.showImport);
  pbFileName->Invalidate();
  pProtDaten->Invalidate();
}

// Asks whether the button itself is hidden, not whether it is on screen, so the answer also holds
// while another page is open.
bool TMessProtokollEingabe::ImportShown() const { return pbImport->isVisibleTo(tsImport); }

void TMessProtokollEingabe::ImportClick() {
  if (!ImportShown()) return;
  // The file is read into a measurement of its own, and the fields are touched only after that
  // worked; a failed or refused load leaves the entries as they were.
  TDaten d;
  if (!LoadImportSource(SelectedPath(), d)) return;
  // Starts from the current entries, so fields that the chosen kind does not cover keep what the
  // user typed.
  TReportFields f = Fields();
  const int page = ImportReportData(f, d, cbImportArt->currentIndex());
  SetFields(f);
  SetPage(page);
}

bool TMessProtokollEingabe::CanConfirmWithEnter() const {
  QWidget* f = focusWidget();
  // Only the three memos need Enter for themselves; focus on anything else, or on nothing, allows
  // it to confirm.
  return f != mVAOrt && f != mHinweise && f != mPAInfo;
}

void TMessProtokollEingabe::keyPressEvent(QKeyEvent* e) {
  // A memo keeps Enter for its line breaks; anywhere else Enter applies and Escape cancels.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && CanConfirmWithEnter()) {
    accept();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TMessProtokollEingabe::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
  // The button panel has no layout of its own, so its buttons are placed again once the dialog is
  // shown and its width is known.
  PlaceButtons();
}

void TMessProtokollEingabe::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  PlaceButtons();
}

// Clearing has no meaning on the import page, so the button goes away there.
void TMessProtokollEingabe::ShowClearButton() { pbClear->setVisible(Page() != kReportPageImport); }

void TMessProtokollEingabe::PlaceButtons() {
  QWidget* panel = pbOk->parentWidget();
  const TSize bs = DefaultButtonSize(mySf_);
  const int w = panel->width();
  // Cancel stands left, Clear in the middle and OK right: on a panel 700 wide with buttons of 100
  // they start at 0, 300 and 600.
  pbCancel->setGeometry(0, 0, bs.cx, bs.cy);
  pbOk->setGeometry(w - bs.cx, 0, bs.cx, bs.cy);
  pbClear->setGeometry((w - bs.cx) / 2, 0, bs.cx, bs.cy);
  ShowClearButton();
}

void TMessProtokollEingabe::ApplyScale(double sf) {
  // Stored first, because PlaceButtons and the two painters work from it.
  mySf_ = sf;
  const QPalette form = StyleEditorDialog(*this, {pbCancel, pbOk, pbClear, pbImport}, mVAOrt, sf);
  const QFont font = DialogFont(sf);
  setFont(font);
  for (QPlainTextEdit* m : {mVAOrt, mHinweise, mPAInfo}) {
    StyleMemo(m, sf);
    // Set after StyleMemo, so the dialog's font is the one that stays.
    m->setFont(font);
  }
  QPalette input = form;
  input.setColor(QPalette::Base, ToQColorWin(ColInputBack));
  input.setColor(QPalette::Text, ToQColorWin(ColInputText));
  for (auto& [name, e] : edits) {
    e->setFont(font);
    e->setPalette(input);
  }
  // Fonts are built anew for each scale, so the bold of the required labels has to be applied
  // again here.
  for (std::size_t k = 0; k < labels_.size(); ++k) {
    labels_[k]->setFont(DialogFont(sf, required_[k]));
    labels_[k]->setPalette(form);
  }
  for (QLabel* l : {lFooter, lImportArt}) {
    l->setFont(font);
    l->setPalette(form);
  }
  fs2->setFont(font);
  fs2->setPalette(form);
  // The tree shows the dialog's background and text colours rather than the input colours of the
  // edits.
  QPalette tree = form;
  tree.setColor(QPalette::Base, ToQColorWin(ColBackground));
  tree.setColor(QPalette::Text, ToQColorWin(ColText));
  fs2->setPalette(tree);
  StyleComboBox(sf, cbImportArt);
  const QString bg = ToQColorWin(ColBackground).name(), fg = ToQColorWin(ColText).name(),
                hot = ToQColorWin(ColHeader).name();
  // The first arg call fills the three colours; the later ones each take the lowest number left,
  // so the vertical padding must come before the horizontal. At scale 1.5 they are 6 and 21
  // pixels.
  pcMain->setStyleSheet(QStringLiteral("QTabWidget::pane { border: 1px solid %3; background: %1; }"
                                       "QTabBar::tab { background: %1; color: %2; padding: %4px %5px; "
                                       "border: 1px solid %3; }"
                                       "QTabBar::tab:selected { background: %3; }")
                            .arg(bg, fg, hot)
                            .arg(Round32(4 * sf))
                            .arg(Round32(14 * sf)));
  pcMain->tabBar()->setFont(font);
  for (QWidget* page : {tsEvent, tsPA, tsImport}) {
    page->setPalette(form);
    // A plain page widget paints its own palette's background only with this set.
    page->setAutoFillBackground(true);
  }
  const TSize bs = DefaultButtonSize(sf);
  // Without a layout the panel cannot ask for a height, so it is fixed to that of the buttons.
  pbOk->parentWidget()->setFixedHeight(bs.cy);
  pbImport->setFixedSize(bs.cx, bs.cy);
  pbFileName->setFixedHeight(Round32(20 * sf));
  layout()->setContentsMargins(Round32(12 * sf), Round32(12 * sf), Round32(12 * sf), Round32(12 * sf));
  PlaceButtons();
  for (TPaintBox32* pb : {pbFileName, pProtDaten}) pb->Invalidate();
}

}  // namespace vx
