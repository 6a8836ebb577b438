/*
 * Shows the correction wizard's state and passes the user's input on to the logic object, which
 * holds the page, the texts and the step. The logic answers a change through onChanged, which runs
 * Sync: it copies the state into the widgets, publishes a snapshot for the web threads, asks for
 * repaints and closes the dialog once there is a result. While Sync writes, syncing_ keeps the
 * level field and the memos from reporting its values back as input. ApplyScale computes lay_,
 * from which Relayout places the widgets and the paint methods draw. Painting a page also records
 * in hits_ the boxes that PagePress tests later.
 */
#include "calibration/widgets/uGetKorrForm.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

#include "calibration/uCalLog.h"
#include "calibration/uKorrLocation.h"
#include "common/uDrawHelpers.h"
#include "common/uMainStrings.h"
#include "common/uVXCheck.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {

QString T(int id) { return GetUiText(id); }

// The order in which the method page offers the KorrMode values. kMethodText runs parallel to it,
// so change both together: the second box is method 3 with text 818.
constexpr std::array<int, 5> kMethodOrder{1, 3, 2, 4, 5};
constexpr std::array<int, 5> kMethodText{614, 818, 617, 616, 615};
// Parallel to kKorrDurations: PaintPage takes the text of a duration by the same index.
constexpr std::array<int, 5> kDurationText{873, 874, 875, 876, 877};
// Both the captions and the values sent to the logic; the constructor reads one per element of
// levelButtons, so the two counts must agree.
constexpr std::array<int, 5> kLevelButtons{-50, -40, -30, -20, -10};
// The labels of the direct-entry fields Edit1, Edit2 and edRFlat.
constexpr std::array<int, 3> kEntryLabels{625, 624, 922};

}  // namespace

// The logic is held by reference and must outlive the window, whose destructor still writes to it.
// The widgets are made first, then their connections, and ApplyScale comes last because it ends in
// Sync, which touches all of them.
TaKorrForm::TaKorrForm(QWidget* owner, TaKorr& logic) : QDialog(owner), k_(logic) {
  setObjectName(QStringLiteral("aKorr"));
  setWindowTitle(T(790));
  pbPage = new TPaintBox32(this);
  pbRects = new TPaintBox32(this);
  pbTasteLinks = new TVXButton(this, TVXButton::FamilyB);
  pbTasteMitte = new TVXButton(this, TVXButton::FamilyB);
  pbTasteRechts = new TVXButton(this, TVXButton::FamilyB);
  editMemo = new QPlainTextEdit(this);
  mKorrCalc = new QPlainTextEdit(this);
  Edit1 = new QLineEdit(this);
  Edit2 = new QLineEdit(this);
  edRFlat = new QLineEdit(this);
  fs2 = new QTreeView(this);
  fs2->setHeaderHidden(true);
  fs2->hide();
  seOutVol = new QSpinBox(this);
  // The spin box clamps to this range, also for values set by code: 5 would show as 0.
  seOutVol->setRange(-60, 0);
  seOutVol->setSuffix(QStringLiteral(" dB"));
  for (std::size_t i = 0; i < levelButtons.size(); ++i) {
    levelButtons[i] = new TVXButton(this, TVXButton::FamilyB);
    levelButtons[i]->SetCaption(QStringLiteral("%1 dB").arg(kLevelButtons[i]));
    levelButtons[i]->OnAction = [this, i] { k_.LevelButton(kLevelButtons[i]); };
  }
  korrPopVol_ = new QMenu(this);
  QAction* head = korrPopVol_->addAction(T(932));
  // The first item is a disabled heading, not a choice.
  head->setEnabled(false);
  // Unlike the button row, the menu also offers -60, the bottom of the field's range.
  for (int v : {-60, -50, -40, -30, -20, -10})
    korrPopVol_->addAction(QStringLiteral("%1 dB").arg(v), this, [this, v] { k_.LevelMenuItem(v); });
  seOutVol->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(seOutVol, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { korrPopVol_->popup(seOutVol->mapToGlobal(p)); });
  connect(seOutVol, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
    // valueChanged also fires when Sync calls setValue; without the test the logic would take its
    // own value for a new entry.
    if (!syncing_) k_.LevelFieldSet(v);
  });
  connect(editMemo, &QPlainTextEdit::textChanged, this, [this] {
    if (!syncing_) k_.MemoChanged(editMemo->toPlainText());
  });
  connect(mKorrCalc, &QPlainTextEdit::textChanged, this, [this] {
    if (!syncing_) k_.SetKorrCalcText(mKorrCalc->toPlainText());
  });
  // Each change of a field takes its factor; a text that is no factor turns the field red.
  const std::array<QLineEdit*, 3> fields{Edit1, Edit2, edRFlat};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    QLineEdit* e = fields[i];
    e->setContextMenuPolicy(Qt::NoContextMenu);
    // Enter moves on to the next field (the last to the description memo); Enter and Escape
    // never reach the dialog.
    QWidget* next = i + 1 < fields.size() ? static_cast<QWidget*>(fields[i + 1]) : mKorrCalc;
    InstallSuppressEnterEscape(e, [next] { next->setFocus(); });
    connect(e, &QLineEdit::textChanged, this, [this, e, i](const QString& text) {
      // The index i, 0 to 2 in the order of fields, is the logic's number for the field.
      // directFieldOk is read after the call, so that the colour reflects the new text and not the
      // one before.
      k_.DirectEntryChanged(static_cast<int>(i), text);
      e->setStyleSheet(k_.directFieldOk[i] ? QString()
                                           : QStringLiteral("QLineEdit { background-color: rgb(255,0,0); }"));
    });
  }
  pbTasteLinks->OnAction = [this] { k_.LeftClick(); };
  pbTasteMitte->OnAction = [this] { k_.MiddleClick(); };
  pbTasteRechts->OnAction = [this] { k_.RightClick(); };
  pbPage->OnPaintBuffer = [this](TPaintBox32& pb) { PaintPage(pb); };
  pbPage->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton b, int x, int y) {
    if (b == Qt::LeftButton) PagePress(x, y);
  };
  pbPage->OnMouseMove = [this](TPaintBox32&, int x, int y) {
    if (k_.page == TKorrPage::tsLocList) k_.LocListMouseMove(x, y);
  };
  pbPage->OnMouseLeave = [this](TPaintBox32&) {
    if (k_.page == TKorrPage::tsLocList) k_.LocListMouseLeave();
  };
  pbRects->OnPaintBuffer = [this](TPaintBox32& pb) { PaintRects(pb); };
  // From here on a change in the logic runs Sync, so the widgets must already exist. The
  // destructor takes the hook away again.
  k_.onChanged = [this] { Sync(); };
  web_ = k_.WebState();
  webTimer_ = new QTimer(this);
  // In steps 11 and 19 the snapshot is renewed every 500 ms even if no change runs Sync; in the
  // others Sync alone publishes.
  connect(webTimer_, &QTimer::timeout, this, [this] {
    if (k_.cIndex == 11 || k_.cIndex == 19) PublishWeb();
  });
  webTimer_->start(500);
  // Registered before the first Sync, since the file page posts its selection changes to this
  // handle.
  handle_ = RegisterWindow(this, [this](unsigned msg, std::intptr_t w, std::intptr_t l) { HandleCommand(msg, w, l); });
  ApplyScale(ScreenScale(owner));
}

TaKorrForm::~TaKorrForm() {
  // The logic outlives the window, so a callback left in place would call into a destroyed object.
  k_.onChanged = nullptr;
  UnregisterWindow(handle_);
  // No web thread finds a wizard that is gone.
  if (web_) web_->Clear();
}

// Returns 1 for an accepted run and 2 for everything else, including a wizard that could not open.
// The logic's own result counts first: if it is 1, the run is accepted whatever exec gave. A
// window closed without a result gives 0 from exec and so 2 here.
int TaKorrForm::Run() {
  if (!k_.Open()) return 2;
  Sync();
  const int r = exec();
  return k_.ModalResult() == 1 ? 1 : (r == 1 ? 1 : 2);
}

// The codes of the remote control arrive here, on the main thread.
void TaKorrForm::HandleCommand(unsigned msg, std::intptr_t code, std::intptr_t arg) {
  if (msg != WM_VX_COMMAND) return;
  // The file page's selection changed: the file box and the bottom line follow.
  if (code == kCodeKorrFileBox && k_.page == TKorrPage::tsLoad) {
    // The path is read now and not carried by the message, so after several quick changes each
    // message sees the latest selection.
    k_.FileSelectionChanged(SelectedPath());
    return;
  }
  k_.RemoteCommand(static_cast<int>(code), arg);
}

void TaKorrForm::PublishWeb() {
  // Readers get a whole snapshot instead of reading the logic's fields, which the main thread
  // changes.
  if (web_) web_->Publish(k_.WebSnapshot());
}

QString TaKorrForm::TestState() const {
  // The ip, useip and web fields come from the snapshot last published, as a web thread would read
  // it; the step, the buttons and the page are read live. Without a web state a fresh snapshot is
  // built.
  const std::shared_ptr<const TKorrWebSnapshot> s = web_ ? web_->Read() : k_.WebSnapshot();
  // The heading is percent-encoded (UTF-8), so that it stays one field of the line.
  return QStringLiteral("cIndex=%1 mitte=%2 rechts=%3 ip=%4 useip=%5 error=%6 heading=%7 web=%8")
      .arg(k_.cIndex)
      .arg(k_.middleShown ? 1 : 0)
      .arg(k_.rightShown ? 1 : 0)
      .arg(s && s->ipEnabled ? 1 : 0)
      .arg(s && s->useIp ? 1 : 0)
      .arg(k_.page == TKorrPage::tsError ? 1 : 0)
      .arg(QString::fromLatin1(QUrl::toPercentEncoding(k_.PageHeading())))
      .arg(s ? s->webString : QString());
}

QString TaKorrForm::SelectedPath() const {
  // The model is made by Sync when the file page first shows; until then there is no selection and
  // the path is empty.
  if (!fs2Model) return QString();
  const QModelIndex i = fs2->currentIndex();
  return i.isValid() ? fs2Model->filePath(i) : QString();
}

void TaKorrForm::SelectPath(const QString& path) {
  if (!fs2Model || path.isEmpty()) return;
  const QModelIndex i = fs2Model->index(path);
  if (!i.isValid()) return;
  // This raises currentChanged, so a selection made by code updates the file box in the same way
  // as a click.
  fs2->setCurrentIndex(i);
  fs2->scrollTo(i);
}

void TaKorrForm::ApplyScale(double sf) {
  // Must come first: Relayout, Sync and the paint methods all take their measures from lay_.
  lay_ = KorrLayout(sf);
  StyleEditorDialog(*this, {pbTasteLinks, pbTasteMitte, pbTasteRechts}, editMemo, sf);
  StyleMemo(mKorrCalc, sf);
  QFont f(ResolveFontFamily(QStringLiteral("VERDANA")));
  // lay_.font is a negative pixel height, as the bitmap fonts take it, whereas QFont wants a
  // positive size.
  f.setPixelSize(-lay_.font);
  for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Edit2, edRFlat, seOutVol}) w->setFont(f);
  // The folder tree and the direct-entry fields in the scheme's input colours.
  for (QWidget* w : std::initializer_list<QWidget*>{fs2, Edit1, Edit2, edRFlat}) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, ToQColorWin(ColInputBack));
    pal.setColor(QPalette::Text, ToQColorWin(ColInputText));
    w->setPalette(pal);
  }
  StyleSchemeScrollBar(fs2->verticalScrollBar(), Round32(12 * sf));
  for (TVXButton* b : levelButtons) b->setFont(f);
  // After the fonts and styles are set; Relayout in turn ends in Sync.
  Relayout();
}

// Places the page on the left, the step list at its right over the full height, and the three
// buttons below the page. The widgets of all pages get their places here, shown or not; Sync
// decides which of them are visible. PaintPage repeats some of these measures, such as lineH, so
// changes must be made in both.
void TaKorrForm::Relayout() {
  const TKorrLayout& l = lay_;
  // The step list is as wide as its widest label plus the margins and the frame's inset.
  TBitmap32 probe(1, 1);
  probe.Font.Height = l.font;
  probe.Font.Bold = true;  // the highlighted row is bold
  int widest = 0;
  // Rows that are hidden at the moment are measured too, so the window keeps its width when they
  // appear.
  for (int i = 0; i < kKorrRows; ++i) widest = std::max(widest, probe.TextWidth(TaKorr::RowLabel(i)));
  // The 14 scaled pixels are the inset at which PaintRects starts the text; a change there must be
  // repeated here, or the widest label is cut.
  const int listW = widest + 2 * l.mySSpace + Round32(14 * l.sf);
  const TSize bs = DefaultButtonSize(l.sf);
  const int buttonTop = l.pageH + l.mySSpace;
  const int clientH = buttonTop + bs.cy + l.mySpace;
  pbPage->setGeometry(0, 0, l.pageW, l.pageH);
  pbRects->setGeometry(l.pageW, 0, listW, clientH);
  pbTasteLinks->setGeometry(l.mySpace, buttonTop, bs.cx, bs.cy);
  pbTasteMitte->setGeometry((l.pageW - bs.cx) / 2, buttonTop, bs.cx, bs.cy);
  TBitmap32 cap(1, 1);
  cap.Font.Height = l.font;
  // The right button grows to the left with its caption and keeps its right edge. Sync repeats
  // this calculation whenever it sets the caption.
  const int rw = std::max(bs.cx, cap.TextWidth(k_.RightCaption()) + 2 * l.mySpace);
  pbTasteRechts->setGeometry(l.pageW - l.mySpace - rw, buttonTop, rw, bs.cy);
  // One and a half times the font height: a font of -12 gives 36 / 2 = 18.
  const int lineH = -l.font * 3 / 2;
  // Leaves three lines above the memo for the heading and the two labels that PaintPage draws on
  // the edit page.
  const int memoTop = l.mySpace + 3 * (lineH + l.mySSpace);
  // The three margins left below hold the hint symbol. With mySpace 16 the memo ends 48 pixels
  // above the page's foot, and PaintPage draws the hint from 40 to 8 pixels above it.
  editMemo->setGeometry(l.mySpace, memoTop, l.pageW - 2 * l.mySpace, l.pageH - memoTop - 3 * l.mySpace);
  mKorrCalc->setGeometry(l.mySpace, l.mySpace + 2 * lineH, l.pageW - 2 * l.mySpace, Round32(80 * l.sf));
  const int fieldTop = l.mySpace + 2 * lineH + Round32(80 * l.sf) + l.mySpace;
  const int fieldW = Round32(90 * l.sf);
  // The fields stand right of the widest of their labels.
  TBitmap32 label(1, 1);
  label.Font.Name = QStringLiteral("VERDANA");
  label.Font.Height = l.font;
  int labelW = 0;
  for (int id : kEntryLabels) labelW = std::max(labelW, label.TextWidth(T(id)));
  // At least 320 scaled pixels from the left, further right for wide labels, but not so far that
  // the fields leave the page. At scale 1 with mySpace 16, a label of 350 pixels gives 16 + 350 +
  // 16 = 382.
  const int fieldLeft =
      std::min(std::max(Round32(320 * l.sf), l.mySpace + labelW + l.mySpace), l.pageW - l.mySpace - fieldW);
  int y = fieldTop;
  for (QLineEdit* e : {Edit1, Edit2, edRFlat}) {
    e->setGeometry(fieldLeft, y, fieldW, lineH + l.mySSpace);
    y += lineH + 2 * l.mySSpace;
  }
  // The level row hangs below testSignalBox, the same rectangle in which PaintPage draws the
  // test-signal box.
  const int levelTop = l.testSignalBox.Bottom + l.mySSpace;
  const int fieldW2 = Round32(100 * l.sf);
  const int levelH = lineH + l.mySSpace;
  seOutVol->setGeometry(l.mySpace, levelTop, fieldW2, levelH);
  int x = l.mySpace + fieldW2 + l.mySSpace;
  for (TVXButton* b : levelButtons) {
    b->setGeometry(x, levelTop, l.levelButtonW, levelH);
    x += l.levelButtonW + l.mySSpace;
  }
  QFont f(ResolveFontFamily(QStringLiteral("VERDANA")));
  f.setPixelSize(-l.font);
  // The file page: the folder tree on the left, the file box beside it, the bottom line below.
  const int treeW = (l.pageW - 3 * l.mySpace) / 2;
  fs2->setGeometry(l.mySpace, l.mySpace, treeW, l.pageH - 2 * l.mySpace - lineH - l.mySSpace);
  fs2->setFont(f);
  // QRect::bottom() is the last row inside the rectangle, while TRect ends one beyond it, hence
  // the + 1.
  pbFileInfo = TRect{l.mySpace + treeW + l.mySpace, l.mySpace, l.pageW - l.mySpace, fs2->geometry().bottom() + 1};
  pbUnten = TRect{l.mySpace, l.pageH - l.mySSpace - lineH, l.pageW - l.mySpace, l.pageH - l.mySSpace};
  setFixedSize(l.pageW + listW, clientH);
  // The new places need the button captions, the visibility and a repaint, all of which Sync
  // brings.
  Sync();
}

void TaKorrForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

void TaKorrForm::keyPressEvent(QKeyEvent* e) {
  // Enter goes to the logic with what it needs to decide: whether the key is held down and whether
  // a memo has the focus. The event is not passed on, since QDialog would press its default
  // button.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    const bool memoFocus = editMemo->hasFocus() || mKorrCalc->hasFocus();
    k_.EnterKey(e->isAutoRepeat(), memoFocus);
    e->accept();
    return;
  }
  // Swallowed, because QDialog would close the window on Escape without CloseRequest.
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TaKorrForm::closeEvent(QCloseEvent* e) {
  // The logic hears of the close before the base class ends exec, so its result is settled when
  // Run reads ModalResult. The close itself is not refused.
  k_.CloseRequest();
  e->accept();
  QDialog::closeEvent(e);
}

void TaKorrForm::Sync() {
  // Until this is cleared below, the change handlers of the level field and the two memos ignore
  // their signals. Each write to one of these widgets has to stay between the two assignments.
  syncing_ = true;
  const TKorrPage p = k_.page;
  pbTasteLinks->SetCaption(k_.LeftCaption());
  pbTasteMitte->SetCaption(k_.MiddleCaption());
  pbTasteRechts->SetCaption(k_.RightCaption());
  pbTasteMitte->setVisible(k_.middleShown);
  pbTasteRechts->setVisible(k_.rightShown);
  const TSize bs = DefaultButtonSize(lay_.sf);
  TBitmap32 cap(1, 1);
  cap.Font.Height = lay_.font;
  const int rw = std::max(bs.cx, cap.TextWidth(k_.RightCaption()) + 2 * lay_.mySpace);
  // The caption may have changed since Relayout, so width and left edge are computed anew; the
  // height on the page stays as Relayout set it.
  pbTasteRechts->setGeometry(lay_.pageW - lay_.mySpace - rw, pbTasteRechts->y(), rw, bs.cy);
  editMemo->setVisible(p == TKorrPage::tsEdit);
  // Written only when the texts differ. Typing leads back here through the logic, and replacing an
  // equal text would disturb the cursor.
  if (p == TKorrPage::tsEdit && editMemo->toPlainText() != k_.memo) SetMemoText(editMemo, k_.memo);
  for (QWidget* w : std::initializer_list<QWidget*>{mKorrCalc, Edit1, Edit2, edRFlat})
    w->setVisible(p == TKorrPage::tsRECH);
  if (p == TKorrPage::tsRECH && mKorrCalc->toPlainText() != k_.korrCalcText) SetMemoText(mKorrCalc, k_.korrCalcText);
  // The folder tree is made when the file page first shows (its model reads folders on a
  // thread of its own); on showing it selects the preset file.
  if (p == TKorrPage::tsLoad && !fs2Model) {
    fs2Model = new QFileSystemModel(this);
    fs2Model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    fs2Model->setNameFilters({QStringLiteral("*.vxm")});  // without QDir::CaseSensitive: any case
    // Files that do not match the filter are hidden; by default the model would show them greyed.
    fs2Model->setNameFilterDisables(false);
    const QString root = k_.TreeBasePath();
    fs2->setModel(fs2Model);
    fs2->setRootIndex(fs2Model->setRootPath(root));
    // Column 0 is the name; size, type and date are hidden.
    for (int c = 1; c < fs2Model->columnCount(); ++c) fs2->hideColumn(c);
    // The selection model belongs to the model set above, so this connection cannot be made
    // earlier. The change is posted and reaches the logic through HandleCommand.
    connect(fs2->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { PostCommand(handle_, kCodeKorrFileBox, 0); });
  }
  fs2->setVisible(p == TKorrPage::tsLoad);
  // The preset file is selected once for each visit to the page. Without fileShown_ each later
  // Sync would pull the user's selection back to it; leaving the page resets the flag.
  if (p == TKorrPage::tsLoad && !fileShown_) {
    fileShown_ = true;
    if (QFileInfo(k_.loadFileName).isFile()) SelectPath(k_.loadFileName);
  } else if (p != TKorrPage::tsLoad) {
    fileShown_ = false;
  }
  const bool level = p == TKorrPage::tsImmi && k_.levelControlsShown;
  seOutVol->setVisible(level);
  seOutVol->setEnabled(k_.levelEnabled);
  // The signal this may raise is ignored, as syncing_ is still set.
  seOutVol->setValue(k_.seOutVol);
  for (TVXButton* b : levelButtons) {
    b->setVisible(level);
    b->setEnabled(k_.levelEnabled);
  }
  syncing_ = false;
  PublishWeb();
  for (TPaintBox32* pb : {pbPage, pbRects, static_cast<TPaintBox32*>(pbTasteLinks),
                          static_cast<TPaintBox32*>(pbTasteMitte), static_cast<TPaintBox32*>(pbTasteRechts)})
    pb->Invalidate();
  // Stands last because it ends the dialog. The test for visibility matters since Relayout and Run
  // call Sync before exec has shown the window, when there is nothing to end yet.
  if (k_.ModalResult() != 0 && isVisible()) done(k_.ModalResult());
}

void TaKorrForm::PagePress(int x, int y) {
  // The location list tests the position against its own rows; it records nothing in hits_.
  if (k_.page == TKorrPage::tsLocList) {
    k_.LocListClick(x, y);
    return;
  }
  // hits_ holds the boxes of the latest paint, so a click meets what is on the screen. The kinds 1
  // to 4 are those PaintPage stores. Disabled boxes are recorded as well, which leaves it to the
  // logic whether such a click counts.
  for (const Hit& h : hits_) {
    if (!h.r.Contains(x, y)) continue;
    switch (h.kind) {
      case 1: k_.MethodClick(h.value); break;
      case 2: k_.DurationClick(h.value); break;
      case 3: k_.IpClick(); break;
      case 4: k_.PinkClick(); break;
      default: break;
    }
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Painting

void TaKorrForm::PaintPage(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  const TKorrLayout& l = lay_;
  b.Clear(Col32Background);
  // The rectangles belong to one paint. Clearing them all first keeps boxes of the page shown
  // before from taking clicks.
  hits_.clear();
  monitorLines = {};
  warnSymbol = {};
  entryLabels = {};
  const int w = b.Width();
  const int lineH = -l.font * 3 / 2;
  // One text line of the page; a line wider than the page breaks at word boundaries (a
  // translation may be longer than the line was planned for). Returns where the next one starts.
  auto setFont = [&](bool bold, int height) {
    b.Font.Name = QStringLiteral("VERDANA");
    b.Font.Height = height ? height : l.font;
    b.Font.Bold = bold;
    b.Font.Color = ColText;
  };
  // The height a text line takes, broken at word boundaries when it is wider than the page.
  auto textHeight = [&](int x, const QString& s, bool bold = false, int height = 0) {
    setFont(bold, height);
    // The room is kept at least one pixel wide, even if x lies beyond the right margin.
    const TRect room{x, 0, std::max(x + 1, w - l.mySpace), l.pageH};
    // An empty text counts as high as an "X", so the lines below it keep their place.
    if (s.isEmpty() || b.TextWidth(s) <= room.Width()) return b.TextHeight(s.isEmpty() ? QStringLiteral("X") : s);
    return b.CalcTextRect(room, tfLeft | tfWordBreak, s).Height();
  };
  // One text line of the page; a line wider than the page breaks at word boundaries (a
  // translation may be longer than the line was planned for). Returns where the next one starts.
  auto text = [&](int x, int y, const QString& s, bool bold = false, int height = 0) {
    // Besides measuring, this call sets the font that the width test and the drawing below rely
    // on.
    const int th = textHeight(x, s, bold, height);
    const TRect room{x, y, std::max(x + 1, w - l.mySpace), l.pageH};
    if (s.isEmpty() || b.TextWidth(s) <= room.Width())
      b.Textout(x, y, s);
    else
      b.TextRect(room, tfLeft | tfWordBreak, s);
    return y + th + l.mySSpace;
  };
  auto box = [&](int y, bool on, bool enabled, const QString& label, int kind, int value, int width = 0) {
    TSelBox s;
    s.SetStatus(on, enabled);
    // A width of 0 stands for the whole page between its margins.
    const TRect r{l.mySpace, y, l.mySpace + (width ? width : w - 2 * l.mySpace), y + l.boxH};
    s.Paint(b, r, l.sf, label);
    hits_.push_back({r, kind, value});
  };
  int y = l.mySpace;
  switch (k_.page) {
    case TKorrPage::tsART: {
      y = text(l.mySpace, y, k_.PageHeading(), true) + l.mySSpace;
      for (std::size_t i = 0; i < kMethodOrder.size(); ++i) {
        // A method that is not offered leaves no gap, because y advances only for boxes drawn.
        if (!k_.MethodShown(kMethodOrder[i])) continue;
        box(y, k_.KorrMode == kMethodOrder[i], true, T(kMethodText[i]), 1, kMethodOrder[i]);
        y += l.boxStep + l.mySSpace;
      }
      b.Font.Bold = false;
      b.Font.Height = l.font;
      b.TextRect({l.mySpace, l.pageH - l.mySpace - 2 * lineH, w - l.mySpace, l.pageH}, tfLeft | tfWordBreak, T(618));
      break;
    }
    case TKorrPage::tsVglConfig: {
      y = text(l.mySpace, y, k_.PageHeading(), true) + l.mySSpace;
      for (std::size_t i = 0; i < kKorrDurations.size(); ++i) {
        const int d = kKorrDurations[i];
        box(y, k_.DurationTicked() == d, k_.DurationEnabled(d), T(kDurationText[i]), 2, d);
        y += l.boxStep + l.mySSpace;
      }
      if (k_.musicLineShown) y = text(l.mySpace, y + l.mySSpace, T(1064), true);
      if (k_.ipBoxShown) box(l.pageH - l.mySpace - l.boxH, k_.checkUseIp, true, T(955), 3, 0);
      break;
    }
    case TKorrPage::tsDualMicCal:
      y = text(l.mySpace, y, k_.PageHeading(), true) + l.mySSpace;
      for (int id = 598; id <= 603; ++id) y = text(l.mySpace, y, T(id));
      break;
    case TKorrPage::tsEdit:
      y = text(l.mySpace, y, k_.PageHeading(), true);
      y = text(l.mySpace, y, k_.editLabel2);
      text(l.mySpace, y, k_.editLabel3);
      if (k_.editHintShown) {
        // DrawInfoSymbol fills a whole bitmap, so the symbol is drawn into one of its own and
        // copied to the strip below the memo.
        TBitmap32 hint(w - 2 * l.mySpace, 2 * l.mySpace);
        DrawInfoSymbol(hint, l.sf);
        b.Draw(l.mySpace, l.pageH - 5 * l.mySpace / 2, hint);
      }
      break;
    case TKorrPage::tsImmi: {
      y = text(l.mySpace, y, k_.PageHeading(), true);
      // Line breaks in the text become spaces, so that the page width alone decides where it
      // wraps; "\r\n" gives one space.
      y = text(l.mySpace, y, QString(k_.hImmi2).replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r')));
      if (k_.labels4243Shown) {
        y = text(l.mySpace, y + l.mySSpace, k_.label42);
        y = text(l.mySpace, y, k_.label43);
      }
      if (k_.lProgShown) text(l.mySpace, y + l.mySSpace, k_.lProg, true, l.progressFont);
      if (k_.pinkShown) {
        const TRect& r = l.testSignalBox;
        QString label = T(610);
        if (!k_.pinkEnabled) {
          // While the box is locked its label names the measuring time. Without locations it is
          // 15, the value a new TKorrLocation starts with. A translation without "%s" is shown
          // unchanged.
          const int dauer = k_.Locations() ? k_.Locations()->GetDauer() : 15;
          label = T(k_.checkUsePink ? 1191 : 1190);
          const int at = label.indexOf(QLatin1String("%s"));
          if (at >= 0) label.replace(at, 2, KorrDurationText(dauer));
        }
        TSelBox s;
        s.SetStatus(k_.checkUsePink, k_.pinkEnabled);
        s.Paint(b, r, l.sf, label);
        hits_.push_back({r, 4, 0});
      }
      if (k_.bottomShown) {
        // The closing lines stand at the page's foot, as high as their wrapped lines need.
        const bool two = k_.tMessUnten2.size() > 2;
        // Each line gets at least lineH, more when it wraps. The block is measured first because
        // it is placed upwards from the page's foot.
        const int need =
            std::max((two ? 2 : 1) * lineH, textHeight(l.mySpace, k_.tMessUnten1) +
                                                (two ? l.mySSpace + textHeight(l.mySpace, k_.tMessUnten2, true) : 0));
        const int by = text(l.mySpace, l.pageH - l.mySSpace - need, k_.tMessUnten1);
        if (two) text(l.mySpace, by, k_.tMessUnten2, true);
      }
      break;
    }
    case TKorrPage::tsMessMess:
      y = text(l.mySpace, y, k_.PageHeading(), true);
      if (k_.linesMessShown)
        for (int id = 631; id <= 634; ++id) y = text(l.mySpace, y, T(id));
      // In step 8 the progress line is laid out even while lProg2Shown is off.
      if (k_.lProg2Shown || k_.cIndex == 8) y = text(l.mySpace, y + l.mySSpace, k_.lProg2, true, l.progressFont);
      if (k_.lMessMessShown) y = text(l.mySpace, y + l.mySSpace, k_.lMessMess);
      if (!k_.label9.isEmpty()) text(l.mySpace, y, k_.label9, true);
      break;
    case TKorrPage::tsRECH: {
      text(l.mySpace, y, k_.PageHeading(), true);
      // Each label on the middle line of its field.
      const std::array<QLineEdit*, 3> fields{Edit1, Edit2, edRFlat};
      setFont(false, 0);
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const QString s = T(kEntryLabels[i]);
        // The geometry is relative to the dialog, but serves as page coordinates because pbPage
        // sits at 0, 0. Moving the page would shift the labels away from their fields.
        const QRect f = fields[i]->geometry();
        const int th = b.TextHeight(s);
        const int ty = f.top() + (f.height() - th) / 2;
        b.Textout(l.mySpace, ty, s);
        entryLabels[i] = TRect{l.mySpace, ty, l.mySpace + b.TextWidth(s), ty + th};
      }
      text(l.mySpace, l.pageH - l.mySpace - 2 * lineH, KorrDecimalHint(QLocale()));
      text(l.mySpace, l.pageH - l.mySpace - lineH, T(626));
      break;
    }
    case TKorrPage::tsLoad: PaintFilePage(b); break;
    case TKorrPage::tsLocList: PaintLocList(b, y); break;
    case TKorrPage::tsError: {
      // The symbol, two text lines high, at the top of the page's right margin; the texts keep
      // to its left. The badge is drawn into a buffer five symbols high, where it is that size.
      const int g = Round32(32 * l.sf), f = Round32(2 * l.sf);
      TBitmap32 sym(g + 2 * f, 5 * g);
      sym.Clear(Col32Background);
      const TRect sq = DrawHintBadge(sym, k_.isWarnInfo ? 1 : 2, l.sf);
      // Shifts the copy so that the badge, not the buffer, ends at the right margin. With a width
      // of 700, mySpace 16 and a badge from top 2 to right 34, the buffer goes to 650, 14.
      const int sx = w - l.mySpace - sq.Right, sy = l.mySpace - sq.Top;
      b.Draw(sx, sy, sym);
      warnSymbol = TRect{sq.Left + sx, sq.Top + sy, sq.Right + sx, sq.Bottom + sy};
      const int right = warnSymbol.Left - l.mySSpace;
      setFont(true, 10 * l.myFH);
      const TRect head{l.mySpace, y, std::max(l.mySpace + 1, right), l.pageH};
      b.TextRect(head, tfLeft | tfWordBreak, k_.PageHeading());
      y += b.CalcTextRect(head, tfLeft | tfWordBreak, k_.PageHeading()).Height() + 2 * l.mySSpace;
      setFont(false, 9 * l.myFH);
      b.TextRect({l.mySpace, y, std::max(l.mySpace + 1, right), l.pageH - l.mySpace}, tfLeft | tfWordBreak,
                 QString(k_.warnText).remove(QLatin1Char('\r')));
      break;
    }
    case TKorrPage::tsEnde: PaintResult(b, y); break;
  }
  // The live difference monitor at the bottom of the page.
  if (k_.monitorShown || k_.dualMonitorShown) {
    const auto d = k_.LiveDiffs();
    const int top = l.pageH - l.monitorH;
    b.Font.Height = l.font;
    b.Font.Bold = true;
    b.Font.Color = ColText;
    const std::array<QString, 3> names{QStringLiteral("ΔA: "), QStringLiteral("ΔC: "), QStringLiteral("ΔZ: ")};
    for (std::size_t i = 0; i < 3; ++i) {
      // A weighting without a difference is left out, and the others keep their places: A at the
      // left, C in the middle, Z at the right.
      if (!d[i]) continue;
      const QString s = names[i] + QString::number(*d[i], 'f', 1) + QStringLiteral(" dB");
      const int tw = b.TextWidth(s);
      const int x = i == 0 ? l.mySpace : i == 1 ? (w - tw) / 2 : w - l.mySpace - tw;
      b.Textout(x, top, s);
      // The line under the value carries the rating; the brush numbers 3, 1 and 2 are the same
      // that PaintResult uses for its frames.
      const TColor32 c = GetBrushColor32(KorrDiffColour(*d[i]) == TDiffColour::Red     ? 3
                                         : KorrDiffColour(*d[i]) == TDiffColour::Green ? 1
                                                                                       : 2);
      const int ly = top + b.TextHeight(s) + 1;
      const int th = std::max(1, Round32(l.sf));
      const TRect r{x, ly, x + tw, ly + th};
      b.FillRectS(r, c);
      monitorLines[i] = r;
    }
  }
}

void TaKorrForm::PaintRects(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  const TKorrLayout& l = lay_;
  b.Clear(Col32Panel);
  rowRects = {};
  // Each row takes a twelfth of the height, with 2 pixels free above and below: 480 gives a pitch
  // of 40 and frames 36 high.
  const int pitch = pb.ClientHeight() / 12;
  b.Font.Name = QStringLiteral("VERDANA");
  b.Font.Height = l.font;
  b.Font.Color = ColText;
  int y = 0;
  for (int i = 0; i < kKorrRows; ++i) {
    // Hidden rows take no room, so the visible ones close up; their entry in rowRects stays empty.
    if (!k_.aRectVisible[static_cast<std::size_t>(i)]) continue;
    const TRect r{l.mySSpace, y + 2, b.Width() - l.mySSpace, y + pitch - 2};
    rowRects[static_cast<std::size_t>(i)] = r;
    if (i == k_.rectIndex) {
      auto c = CreateCanvas32(b);
      c->ClearBrushes();
      c->AddStrokeBrush(k_.rectRed ? GetBrushColor32(3) : Col32Highlight, std::max(1.0, 2 * l.sf));
      c->RoundRect(TFloatRect{double(r.Left), double(r.Top), double(r.Right), double(r.Bottom)}, 4 * l.sf);
    }
    // Relayout measured the column in bold for the sake of this row.
    b.Font.Bold = i == k_.rectIndex;
    b.TextRect({l.mySSpace + Round32(14 * l.sf), r.Top, r.Right, r.Bottom},
               tfLeft | tfVCenter | tfSingleLine | tfEndEllipsis, TaKorr::RowLabel(i));
    y += pitch;
  }
}

// The delete symbol of the location list: a red disc with a white cross.
static void DrawDeleteSymbol(TBitmap32& b, const TRect& r, double sf) {
  auto c = CreateCanvas32(b);
  c->ClearBrushes();
  c->AddSolidBrush(Col32Red);
  const double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
  // One pixel stays free around the disc. A square of 22 gives a radius of 10 and arms reaching
  // 4.5 pixels from the centre.
  const double rad = r.Width() / 2.0 - 1.0;
  c->Circle(TFloatPoint{cx, cy}, rad);
  const double a = rad * 0.45, w = std::max(1.5, 2.0 * sf);
  c->Line(cx - a, cy - a, cx + a, cy + a, clWhite32, w, true);
  c->Line(cx - a, cy + a, cx + a, cy - a, clWhite32, w, true);
}

void TaKorrForm::PaintLocList(TBitmap32& b, int top) {
  const TKorrLayout& l = lay_;
  const int w = b.Width();
  deleteSymbol = {};
  b.Font.Name = QStringLiteral("VERDANA");
  b.Font.Height = l.font;
  b.Font.Color = ColText;
  b.Font.Bold = true;
  const int th = b.TextHeight(QStringLiteral("Xg"));
  const int margin = Round32(0.02 * w);
  b.TextRect({margin, top, w - margin, top + th}, tfLeft | tfSingleLine | tfEndEllipsis, k_.PageHeading());
  // Hands the measured line height to the logic before the rows' showRect is read below; the same
  // rectangles serve the mouse handling there.
  k_.LayoutLocList(w, top, th);
  TKorrLocation* loc = k_.Locations();
  if (!loc) return;
  const int pitch = Round32(1.2 * th);
  // The label column is as wide as the widest label, when any row carries labels.
  int labelW = 0;
  // Measured while the font is still bold, as the labels are drawn.
  for (int i = 0; i < static_cast<int>(k_.aLocListInfo.size()); ++i)
    for (const QString& lab : k_.LocListLabels(i)) labelW = std::max(labelW, b.TextWidth(lab) + l.mySSpace);
  const int sq = Round32(22 * l.sf);
  for (int i = 0; i < static_cast<int>(k_.aLocListInfo.size()); ++i) {
    // TaKorr's own TLocInfo, which holds a row's rectangle and its position in the list, not the
    // stored location of the same name.
    const TaKorr::TLocInfo& row = k_.aLocListInfo[static_cast<std::size_t>(i)];
    const TRect& r = row.showRect;
    const bool sel = i == k_.locListSel;
    if (sel) {
      b.FillRectTS(r, SetAlpha(Col32Highlight, 0x37));
      const int cy = (r.Top + r.Bottom) / 2;
      // A square centred on the selected row at its right end: for a row from 0 to 40 and a side
      // of 22 it runs from 9 to 31. Without a selection deleteSymbol stays empty.
      deleteSymbol = TRect{r.Right - sq - l.mySSpace / 2, cy - sq / 2, r.Right - l.mySSpace / 2, cy - sq / 2 + sq};
      DrawDeleteSymbol(b, deleteSymbol, l.sf);
    }
    b.Font.Bold = true;
    int ly = r.Top;
    for (const QString& lab : k_.LocListLabels(i)) {
      b.Textout(r.Left + l.mySSpace / 2, ly, lab);
      ly += pitch;
    }
    b.Font.Bold = false;
    const int x = r.Left + l.mySSpace / 2 + labelW;
    // The room for the symbol is kept free in each row, so a text does not get shorter when its
    // row is selected.
    const int right = r.Right - sq - l.mySSpace;
    // The pair "\r\n" is replaced first; otherwise it would leave two spaces.
    const QString text = loc->GetLocText(row.locPos, false)
                             .replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                             .replace(QLatin1Char('\n'), QLatin1Char(' '))
                             .replace(QLatin1Char('\r'), QLatin1Char(' '));
    b.TextRect({x, r.Top, right, r.Top + th}, tfLeft | tfSingleLine | tfEndEllipsis, text);
    b.TextRect({x, r.Top + pitch, right, r.Top + pitch + th}, tfLeft | tfSingleLine | tfEndEllipsis,
               CalDateTimeText(loc->GetDateTime(row.locPos)));
  }
  bool two = false;
  // The call also sets two, which decides whether one or two lines are reserved above the page's
  // foot.
  const QString bottom = k_.LocListBottomText(two);
  if (bottom.isEmpty()) return;
  const QStringList lines = QString(bottom).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
  int by = l.pageH - l.mySSpace - (two ? 2 : 1) * pitch;
  for (const QString& line : lines) {
    b.TextRect({margin, by, w - margin, by + th}, tfLeft | tfSingleLine | tfEndEllipsis, line);
    by += pitch;
  }
}

void TaKorrForm::PaintFilePage(TBitmap32& b) {
  const TKorrLayout& l = lay_;
  // Both rectangles were computed by Relayout beside and below the folder tree, so the painting
  // has no layout of its own.
  b.FillRectS(pbFileInfo, Col32Panel);
  b.FrameRectS(pbFileInfo, Col32Frame);
  b.Font.Name = QStringLiteral("VERDANA");
  b.Font.Height = l.font;
  b.Font.Color = ColText;
  b.Font.Bold = false;
  const int m = 5;
  b.TextRect({pbFileInfo.Left + m, pbFileInfo.Top + m, pbFileInfo.Right - m, pbFileInfo.Bottom - m},
             tfLeft | tfWordBreak, k_.fileInfoText);
  b.TextRect(pbUnten, tfLeft | tfSingleLine | tfEndEllipsis, k_.FileBottomLine());
}

void TaKorrForm::PaintResult(TBitmap32& b, int top) {
  const TKorrLayout& l = lay_;
  const int w = b.Width();
  b.Font.Name = QStringLiteral("VERDANA");
  b.Font.Height = l.font;
  b.Font.Color = ColText;
  b.Font.Bold = true;
  b.Textout(l.mySpace, top, k_.PageHeading());
  const int th = b.TextHeight(QStringLiteral("Xg"));
  const int pitch = Round32(1.2 * th);
  const auto rows = k_.ResultRows();
  // Columns: the labels, the location and its time, the framed factor at the right edge.
  b.Font.Bold = false;
  int labelW = 0;
  // The labels are measured in the normal font and the values below in bold, each as it is drawn;
  // mixing them up would cut the texts.
  for (const auto& r : rows) labelW = std::max(labelW, b.TextWidth(T(r.labelId).trimmed() + QStringLiteral(":")));
  b.Font.Bold = true;
  int valueW = 0;
  std::array<QString, 3> values;
  for (std::size_t i = 0; i < 3; ++i) {
    values[i] = QLocale().toString(rows[i].value, 'f', 1) + QStringLiteral(" dB");
    valueW = std::max(valueW, b.TextWidth(values[i]));
  }
  const int valueRight = w - l.mySpace;
  // Right edge minus the widest value and a small margin on both sides, so the three frames are
  // equally wide. The location text gets what remains between labels and frames.
  const int valueLeft = valueRight - valueW - 2 * l.mySSpace;
  const int textLeft = l.mySpace + labelW + l.mySSpace;
  const int textRight = valueLeft - l.mySSpace;
  int y = top + th + l.mySpace;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& r = rows[i];
    b.Font.Bold = false;
    b.Textout(l.mySpace, y, T(r.labelId).trimmed() + QStringLiteral(":"));
    b.TextRect({textLeft, y, textRight, y + th}, tfLeft | tfSingleLine | tfEndEllipsis,
               QString(r.text)
                   .replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                   .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    b.TextRect({textLeft, y + pitch, textRight, y + pitch + th}, tfLeft | tfSingleLine | tfEndEllipsis,
               r.time > 0 ? CalDateTimeText(r.time) : QStringLiteral("---"));
    const TDiffColour dc = KorrDiffColour(r.value);
    const TColor32 fc = GetBrushColor32(dc == TDiffColour::Red ? 3 : dc == TDiffColour::Green ? 1 : 2);
    const TRect fr{valueLeft, y, valueRight, y + 2 * pitch};
    const int fw = std::max(1, Round32(2 * l.sf));
    // A thicker frame is made of nested ones, each a pixel further in: two at scale 1.
    for (int k = 0; k < fw; ++k) b.FrameRectS({fr.Left + k, fr.Top + k, fr.Right - k, fr.Bottom - k}, fc);
    b.Font.Bold = true;
    b.TextRect(fr, tfCenter | tfVCenter | tfSingleLine, values[i]);
    y += 2 * pitch + l.mySpace;
  }
  b.Font.Bold = false;
  // The closing lines break at word boundaries where the page is too narrow for them.
  for (int id : {595, 596}) {
    const TRect room{l.mySpace, y, std::max(l.mySpace + 1, w - l.mySpace), b.Height()};
    b.TextRect(room, tfLeft | tfWordBreak, T(id));
    // Advances by one pitch for a single line and by the wrapped height for more: with th 20 and
    // pitch 24, one line moves y by 24, two lines of 20 by 44.
    y = std::max(y + pitch, b.CalcTextRect(room, tfLeft | tfWordBreak, T(id)).Bottom + pitch - th);
  }
}

}  // namespace vx
