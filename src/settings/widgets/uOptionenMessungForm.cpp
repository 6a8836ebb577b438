/*
 * Edits a measurement definition through lists, spin edits, check boxes and a description line,
 * with the model as the only holder of the values. A change in a list, spin edit or check box goes
 * to the model first, and then SyncControls rewrites all controls from it. During that rewrite
 * syncing_ is set, which keeps the signals it causes from running back into the model. Load and
 * Save get their file names from replaceable functions and also end in SyncControls. OK and Cancel
 * only close the dialog with their result; neither touches the model.
 */
#include "settings/widgets/uOptionenMessungForm.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>

#include <algorithm>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uBitmap32.h"
#include "platform/uColor32.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {

using M = TOptionenMessungModel;

// The filter part of a catalogue filter text "Description (*.ext)|*.ext".
QString FilterOf(int textId) { return GetUiText(textId).section(QLatin1Char('|'), 0, 0); }

// Position i is used as M::TList(i), so this order and the enumeration must change together.
const char* const kListNames[7] = {"cbLEQTime",   "cbLEQFilter", "cbLeq10", "cbLeqKFilter",
                                   "cbMittelung", "cbPeakMode",  "cbNKS"};
// Position i belongs to M::TSpin(i + 1): the first name goes to spin 1. The same shift by one
// applies to spins and spinLabels_.
const char* const kSpinNames[6] = {"seCGelb", "seCrot", "seAGelb", "seARot", "seKGelb", "seKRot"};
// Indexed by M::TCheck. The size comes from kCheckCount, so a check added there without a name
// here would leave a null pointer at the end of the table.
const char* const kCheckNames[M::kCheckCount] = {"CheckKalStart", "CheckMaxHeadroom", "CheckKalEnde", "CheckAutoEnd",
                                                 "CheckLinkLeq",  "CheckUsePreV",     "CheckUeLeq",   "CheckUeLeqK",
                                                 "CheckUePeak",   "CheckPLeq",        "CheckPLeqK",   "CheckPPeak"};
// The labels of the spin edits, in the spin order.
constexpr int kSpinLabels[6] = {351, 352, 353, 354, 1151, 1152};
// "Unable to save the file %s."
constexpr int kTextFileNotSavedId = 919;

}  // namespace

TOptionenMessung::TOptionenMessung(TVXPresetHandler& handler, QWidget* owner)
    : QDialog(owner), model_(std::make_unique<TOptionenMessungModel>(handler)) {
  // The model already exists at this point, which the loops below need: the lists take their first
  // entries from it.
  setObjectName(QStringLiteral("OptionenMessung"));
  setWindowTitle(GetUiText(1154));
  for (int i = 0; i < 7; ++i) {
    auto* c = new QComboBox(this);
    c->setObjectName(QLatin1String(kListNames[i]));
    c->setMaxVisibleItems(16);
    for (const TMvListItem& it : model_->Items(M::TList(i))) c->addItem(it.text);
    // The activated signal reports a choice by the user and is not sent by setCurrentIndex. All
    // controls are read again afterwards, because the model decides whether a choice affects other
    // fields.
    connect(c, qOverload<int>(&QComboBox::activated), this, [this, i](int index) {
      if (syncing_) return;
      model_->SelectItem(M::TList(i), index);
      SyncControls();
    });
    lists[i] = c;
  }
  popLimits = new QMenu(this);
  popLimits->setObjectName(QStringLiteral("popLimits"));
  // A disabled entry in bold serves as the menu's heading and cannot be chosen.
  QAction* head = popLimits->addAction(GetUiText(820));
  head->setEnabled(false);
  QFont bold = head->font();
  bold.setBold(true);
  head->setFont(bold);
  // Each entry keeps its own copy of the value; 85, for example, would appear as "85 dB" and call
  // QuickValue(85).
  for (int v : M::kQuickValues)
    popLimits->addAction(QStringLiteral("%1 dB").arg(v), this, [this, v] { QuickValue(v); });
  connect(popLimits, &QMenu::aboutToShow, this, [head] { head->setText(GetUiText(820)); });
  for (int i = 0; i < 6; ++i) {
    auto* s = new QSpinBox(this);
    s->setObjectName(QLatin1String(kSpinNames[i]));
    s->setRange(M::kSpinMin, M::kSpinMax);
    s->setAlignment(Qt::AlignRight);
    // The filter lets eventFilter see when a spin edit gets the focus, which is how lastSpin_ is
    // kept up to date.
    s->installEventFilter(this);
    s->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(s, &QWidget::customContextMenuRequested, this, [this, s, i](const QPoint& p) {
      // A right click need not move the focus, so the menu's target is recorded here as well. The
      // position is relative to the spin edit and has to be mapped to the screen for the popup.
      lastSpin_ = i + 1;
      popLimits->popup(s->mapToGlobal(p));
    });
    // Unlike a list's activated, valueChanged is also sent when code calls setValue. QuickValue
    // relies on this to reach the model, and SyncControls needs the syncing_ test because of it.
    connect(s, qOverload<int>(&QSpinBox::valueChanged), this, [this, i](int v) {
      if (syncing_) return;
      model_->SetSpin(M::TSpin(i + 1), v);
      SyncControls();
    });
    spins[i] = s;
    spinLabels_[i] = AddLabel(kSpinLabels[i], false);
    spinLabels_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  for (int i = 0; i < M::kCheckCount; ++i) {
    auto* pb = new TPaintBox32(this);
    pb->setObjectName(QLatin1String(kCheckNames[i]));
    pb->setCursor(Qt::PointingHandCursor);
    pb->OnPaintBuffer = [this, i](TPaintBox32& b) {
      b.Buffer().Clear(Col32Background);
      // A fresh copy is fetched for each paint, so the dialog keeps no check state of its own that
      // could go out of date.
      TSelBox box = model_->Check(M::TCheck(i));
      box.Paint(b.Buffer(), mySf_);
    };
    // The check reacts to the press, not the release, and only to the left button.
    pb->OnMouseDown = [this, i](TPaintBox32&, Qt::MouseButton button, int, int) {
      if (button != Qt::LeftButton) return;
      model_->ClickCheck(M::TCheck(i));
      SyncControls();
    };
    checkBoxes[i] = pb;
  }
  edInfo = new QLineEdit(this);
  edInfo->setObjectName(QStringLiteral("edInfo"));
  InstallSuppressEnterEscape(edInfo);
  // No SyncControls here, since the field already shows the text that was typed.
  connect(edInfo, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (syncing_) return;
    model_->SetInfoText(t);
  });
  // headers 0..5, then the list labels in column order
  for (int id : {399, 410, 389, 388, 355, 829}) headers_.push_back(AddLabel(id, true));
  for (int id : {401, 390, 400, 390, 394, 390}) labels_.push_back(AddLabel(id, false));
  // Kept separately because it is greyed together with the cbLeqKFilter list, above which Relayout
  // places it. Relayout also picks the labels by position, so inserting an id in the row above
  // shifts both uses.
  kFilterLabel_ = labels_[3];

  pbCancel = new TVXButton(this, TVXButton::FamilyB);
  pbLoad = new TVXButton(this, TVXButton::FamilyB);
  pbSave = new TVXButton(this, TVXButton::FamilyB);
  pbOk = new TVXButton(this, TVXButton::FamilyB);
  const std::pair<TVXButton*, const char*> names[] = {
      {pbCancel, "pbCancel"}, {pbLoad, "pbLoad"}, {pbSave, "pbSave"}, {pbOk, "pbOk"}};
  for (const auto& [b, n] : names) b->setObjectName(QLatin1String(n));
  pbCancel->SetCaption(GetUiText(403));
  pbLoad->SetCaption(GetUiText(842));
  pbSave->SetCaption(GetUiText(843));
  pbOk->SetCaption(GetUiText(1054));
  pbCancel->OnAction = [this] { reject(); };
  pbOk->OnAction = [this] { accept(); };
  pbLoad->OnAction = [this] { LoadClick(); };
  pbSave->OnAction = [this] { SaveClick(); };

  askOpen = [this](const QString& title, const QString& dir, const QString& filter, const QString&) {
    return QFileDialog::getOpenFileName(this, title, dir, filter);
  };
  // A dialog object is used instead of the static call so that the default suffix and the
  // suggested name can be set.
  askSave = [this](const QString& title, const QString& dir, const QString& filter, const QString& suggested) {
    QFileDialog d(this, title, dir, filter);
    d.setObjectName(QStringLiteral("SaveDialog"));
    d.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the name is typed without an extension: "hall" becomes "hall.vup".
    d.setDefaultSuffix(QStringLiteral("vup"));
    d.selectFile(suggested);
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
  };
  // Both calls must stay at the end: they go through the arrays and pointers filled above without
  // testing for null.
  SyncControls();
  ApplyScale(ScreenScale(owner));
}

TOptionenMessung::~TOptionenMessung() = default;

QLabel* TOptionenMessung::AddLabel(int textId, bool header) {
  auto* l = new QLabel(GetUiText(textId), this);
  // ApplyScale reads this property to choose between the bold and the plain font.
  l->setProperty("header", header);
  return l;
}

// Replaces the model's content and then shows it; the guard in SyncControls keeps the refilled
// controls from writing anything back.
void TOptionenMessung::InitUserPreset(const TVXPreset& newPreset) {
  model_->InitUserPreset(newPreset);
  SyncControls();
}

void TOptionenMessung::SyncControls() {
  // This is a plain flag, not a counter, so SyncControls must not run inside itself: the inner
  // call would clear the flag while the outer one is still setting controls. The handlers prevent
  // that by returning early while it is set.
  syncing_ = true;
  for (int i = 0; i < 7; ++i) {
    QComboBox* c = lists[i];
    const auto& items = model_->Items(M::TList(i));
    // the Leq period's list may have gained or lost an item of its own
    while (c->count() > static_cast<int>(items.size())) c->removeItem(c->count() - 1);
    // Entries are overwritten in place and only the difference is added. With 8 entries shown and
    // 9 in the model, texts 0 to 7 are replaced and one entry is appended.
    for (int k = 0; k < static_cast<int>(items.size()); ++k) {
      if (k < c->count())
        c->setItemText(k, items[k].text);
      else
        c->addItem(items[k].text);
    }
    // Set after the entries are final, because removing or adding entries can move the current
    // index.
    c->setCurrentIndex(model_->ItemIndex(M::TList(i)));
  }
  // The spin edit limits the value to its range. As syncing_ is set, such a limited number is only
  // displayed and not written into the model.
  for (int i = 0; i < 6; ++i) spins[i]->setValue(model_->SpinValue(M::TSpin(i + 1)));
  const bool shortTerm = model_->ShortTermEnabled();
  // The two short-term limits, their labels and the K filter list with its label are switched
  // together, so a further short-term control belongs in this group.
  for (int i : {M::seKGelb, M::seKRot}) {
    spins[i - 1]->setEnabled(shortTerm);
    spinLabels_[i - 1]->setEnabled(shortTerm);
  }
  lists[M::cbLeqKFilter]->setEnabled(shortTerm);
  kFilterLabel_->setEnabled(shortTerm);
  // Setting the same text again would move the cursor to the end, which would disturb someone
  // editing in the middle of the line.
  if (edInfo->text() != model_->InfoText()) edInfo->setText(model_->InfoText());
  for (int i = 0; i < M::kCheckCount; ++i) {
    checkBoxes[i]->setProperty("checked", model_->Check(M::TCheck(i)).GetIsSelected());
    // A disabled widget receives no mouse presses, so this also blocks ClickCheck for that entry.
    checkBoxes[i]->setEnabled(model_->Check(M::TCheck(i)).GetIsEnabled());
    checkBoxes[i]->Invalidate();
  }
  syncing_ = false;
}

void TOptionenMessung::QuickValue(int value) {
  // With 0 no spin edit has been entered yet and the value is dropped. The test also protects the
  // array index: 4 leads to spins[3], while 0 would lead to -1.
  if (lastSpin_ < 1 || lastSpin_ > 6) return;
  // The model is not called here; setValue sends valueChanged, whose handler passes the value on.
  spins[lastSpin_ - 1]->setValue(value);
}

// Only watches and never consumes the event. The number is not reset when the focus leaves, so it
// is still known while the menu is open.
bool TOptionenMessung::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn)
    for (int i = 0; i < 6; ++i)
      if (watched == spins[i]) lastSpin_ = i + 1;
  return QDialog::eventFilter(watched, event);
}

void TOptionenMessung::LoadClick() {
  // QFileDialog separates filters with two semicolons, giving a text of the form "A (*.a);;B
  // (*.b)".
  const QString filter = FilterOf(840) + QStringLiteral(";;") + FilterOf(844);
  const QString fn = askOpen(GetUiText(845), model_->PresetDir(), filter, QString());
  if (fn.isEmpty()) return;
  model_->Load(fn);
  SyncControls();
}

void TOptionenMessung::SaveClick() {
  const QString fn = askSave(GetUiText(847), model_->PresetDir(), FilterOf(840), model_->SuggestedFileName());
  // An empty name means the user cancelled, and the model stays untouched.
  if (fn.isEmpty()) return;
  QString error;
  if (!model_->Save(fn, &error))
    ShowMyMessage(GetUiText(kTextFileNotSavedId).replace(QStringLiteral("%s"), fn) + QStringLiteral("\r\n") + error,
                  GetUiText(847), QString(), QString(), GetUiText(1054), this);
  // Runs after a failed save too, so the controls match the model in either case.
  SyncControls();
}

void TOptionenMessung::keyPressEvent(QKeyEvent* e) {
  // Nothing has to be collected before accepting, because the handlers have passed the changes on
  // as they were made.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(e);  // Escape: Cancel
}

void TOptionenMessung::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

// Fonts have to be set before Relayout, which measures texts with the fonts of the widgets.
void TOptionenMessung::ApplyScale(double sf) {
  mySf_ = sf;
  StyleEditorDialog(*this, {pbCancel, pbLoad, pbSave, pbOk}, nullptr, sf);
  for (QComboBox* c : lists) StyleComboBox(sf, c);
  QFont f(ResolveFontFamily(QStringLiteral("VERDANA")));
  // The size is in pixels and scales with the factor: 12.375 gives 12 at a factor of 1, and 24.75
  // gives 25 at 2.
  f.setPixelSize(Round32(12.375 * sf));
  QFont hf = f;
  hf.setBold(true);
  QPalette input = palette();
  input.setColor(QPalette::Base, ToQColorWin(ColInputBack));
  input.setColor(QPalette::Text, ToQColorWin(ColInputText));
  // Must follow the plain Text call, since setColor without a group sets all groups and would
  // overwrite the disabled colour. The palette for the labels below depends on the same order.
  input.setColor(QPalette::Disabled, QPalette::Text, ToQColorWin(ColInputTextDisabled));
  input.setColor(QPalette::Button, ToQColorWin(ColInputBack));
  input.setColor(QPalette::ButtonText, ToQColorWin(ColInputText));
  for (QSpinBox* s : spins) {
    s->setFont(f);
    s->setPalette(input);
  }
  edInfo->setFont(f);
  edInfo->setPalette(input);
  QPalette text = palette();
  text.setColor(QPalette::WindowText, ToQColorWin(ColText));
  text.setColor(QPalette::Disabled, QPalette::WindowText, ToQColorWin(ColTextDisabled));
  // Goes through all labels below the dialog, so a new one made by AddLabel is styled without
  // being listed here.
  for (QLabel* l : findChildren<QLabel*>()) {
    l->setFont(l->property("header").toBool() ? hf : f);
    l->setPalette(text);
  }
  Relayout();
}

void TOptionenMessung::Relayout() {
  const double sf = mySf_;
  const int m = Round32(16 * sf), gap = Round32(7 * sf), small = Round32(3 * sf);
  const int checkH = Round32(15 * sf);
  const int listH = std::max(lists[0]->sizeHint().height(), Round32(24 * sf));
  const int labelH = QFontMetrics(spinLabels_[0]->font()).height();
  const int spinW = Round32(64 * sf);
  // The columns are wide enough for the longest spin edit's label beside its spin edit.
  int widest = 0;
  for (QLabel* l : spinLabels_) widest = std::max(widest, QFontMetrics(l->font()).horizontalAdvance(l->text()));
  // ... and for the longest entry of a list beside the list's arrow, so that no choice is cut.
  int widestItem = 0;
  for (QComboBox* c : lists)
    for (int i = 0; i < c->count(); ++i)
      widestItem = std::max(widestItem, QFontMetrics(c->font()).horizontalAdvance(c->itemText(i)));
  // At a factor of 1 a label of 170 pixels needs 170 + 64 + 7 + 4 = 245, so the minimum of 250
  // holds; a label of 180 would widen all three columns to 255.
  const int colW = std::max({Round32(250 * sf), widest + spinW + gap + Round32(4 * sf), widestItem + Round32(40 * sf)});
  // Three columns with a margin before, between and after them: 3 * 250 + 4 * 16 = 814 at a factor
  // of 1, with the columns starting at 16, 282 and 548.
  const int clientW = 3 * colW + 4 * m;
  auto colX = [&](int c) { return m + c * (colW + m); };
  int bottom = 0;
  // One column: header, two check boxes, two labelled lists, two spin edits.
  auto column = [&](int c, QLabel* header, M::TCheck ue, M::TCheck p, QLabel* l1, QComboBox* c1, QLabel* l2,
                    QComboBox* c2, M::TSpin warn, M::TSpin limit) {
    const int x = colX(c);
    int y = m;
    header->setGeometry(x, y, colW, labelH);
    y += labelH + gap;
    for (M::TCheck k : {ue, p}) {
      checkBoxes[k]->setGeometry(x, y, colW, checkH);
      y += checkH + small;
    }
    y += gap;
    for (auto [l, cb] : {std::pair{l1, c1}, std::pair{l2, c2}}) {
      l->setGeometry(x, y, colW, labelH);
      y += labelH + small;
      cb->setGeometry(x, y, colW, listH);
      y += listH + gap;
    }
    for (M::TSpin s : {warn, limit}) {
      // The spin edit sits at the column's right edge and the label takes the remaining width,
      // less a gap.
      spins[s - 1]->setGeometry(x + colW - spinW, y, spinW, listH);
      spinLabels_[s - 1]->setGeometry(x, y, colW - spinW - gap, listH);
      y += listH + small;
    }
    // Returns the first free position below the column, where the caller places that column's
    // further controls.
    return y + gap;
  };
  // The three end positions are kept apart, because each column goes on with different controls
  // below.
  int y1 = column(0, headers_[0], M::CheckUeLeq, M::CheckPLeq, labels_[0], lists[M::cbLEQTime], labels_[1],
                  lists[M::cbLEQFilter], M::seAGelb, M::seARot);
  int y2 = column(1, headers_[1], M::CheckUeLeqK, M::CheckPLeqK, labels_[2], lists[M::cbLeq10], labels_[3],
                  lists[M::cbLeqKFilter], M::seKGelb, M::seKRot);
  int y3 = column(2, headers_[2], M::CheckUePeak, M::CheckPPeak, labels_[4], lists[M::cbMittelung], labels_[5],
                  lists[M::cbPeakMode], M::seCGelb, M::seCrot);
  checkBoxes[M::CheckUsePreV]->setGeometry(colX(0), y1, colW, checkH);
  y1 += checkH + gap + gap;
  checkBoxes[M::CheckLinkLeq]->setGeometry(colX(1), y2, colW, checkH);
  y2 += checkH + gap + gap;
  // Column 3: the checks.
  headers_[3]->setGeometry(colX(2), y3, colW, labelH);
  y3 += labelH + gap;
  for (M::TCheck k : {M::CheckKalStart, M::CheckMaxHeadroom, M::CheckKalEnde, M::CheckAutoEnd}) {
    checkBoxes[k]->setGeometry(colX(2), y3, colW, checkH);
    y3 += checkH + small;
  }
  // Column 1 (and 2): decimal places and the description.
  int y = std::max(y1, y2);
  // The header and the description line span the first two columns, so this block starts below the
  // longer of them.
  headers_[4]->setGeometry(colX(0), y, 2 * colW + m, labelH);
  y += labelH + small;
  lists[M::cbNKS]->setGeometry(colX(0), y, colW, listH);
  y += listH + gap + gap;
  headers_[5]->setGeometry(colX(0), y, colW, labelH);
  y += labelH + small;
  edInfo->setGeometry(colX(0), y, 2 * colW + m, listH);
  y += listH;
  // The buttons go below whichever side reaches further down, the left block or the checks of the
  // third column.
  bottom = std::max(y, y3);
  const TSize bs = DefaultButtonSize(sf);
  const int buttonTop = bottom + m;
  pbCancel->setGeometry(m, buttonTop, bs.cx, bs.cy);
  pbLoad->setGeometry(m + bs.cx + gap, buttonTop, bs.cx, bs.cy);
  pbSave->setGeometry(m + 2 * (bs.cx + gap), buttonTop, bs.cx, bs.cy);
  pbOk->setGeometry(clientW - m - bs.cx, buttonTop, bs.cx, bs.cy);
  setFixedSize(clientW, buttonTop + bs.cy + m);
  // The check painters use mySf_, so they need a repaint even if their geometry did not change.
  for (TPaintBox32* b : checkBoxes) b->Invalidate();
}

}  // namespace vx
