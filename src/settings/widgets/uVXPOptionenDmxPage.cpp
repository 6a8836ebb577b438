/*
 * Builds the controls of the DMX page and keeps them in step with one model. A user action goes to
 * the model first, and Refresh then reads the state back into the widgets, so the page shows what
 * the model accepted and not merely what was typed. While Refresh writes, syncing_ silences the
 * edit and selection handlers, which would otherwise feed those values back as edits. Refresh ends
 * by matching the node timer to the model's wish, and the timer's expiry leads to Refresh again.
 * ApplyScale sets fonts and colours before Relayout, because the layout measures captions in those
 * fonts.
 */
#include "settings/widgets/uVXPOptionenDmxPage.h"

#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>
#include <QWidgetAction>

#include <algorithm>
#include <functional>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uColor32.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {
// Stands in for the main window when there is no DMX data: the page shows disabled.
class TNoDmxHost : public IOptionenDmxHost {
 public:
  IOptionenDmxData* DmxData() override { return nullptr; }
  IOptionenArtNetNodes* ArtNetNodes() override { return nullptr; }
  void PostCommand(int, int) override {}
  bool RunSceneEditor(int, TPoint) override { return false; }
  void SetBusyCursor(bool) override {}
};

QLabel* MakeLabel(QWidget* parent, const char* name, int textId) {
  auto* l = new QLabel(GetUiText(textId), parent);
  l->setObjectName(QLatin1String(name));
  return l;
}

// CustomContextMenu suppresses the built-in edit menu and emits customContextMenuRequested, to
// which the constructor attaches the field's own menu. Text left out of range is corrected to the
// nearest bound instead of going back to the previous value.
QSpinBox* MakeSpin(QWidget* parent, const char* name, int max) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QLatin1String(name));
  s->setRange(0, max);
  s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  s->setAlignment(Qt::AlignRight);
  s->setContextMenuPolicy(Qt::CustomContextMenu);
  return s;
}
}  // namespace

// model_ is not null after the first block: without a model the page builds its own over a host
// that has no data, so the handlers and Refresh need no null checks. A model passed in is not
// owned and must outlive the page.
TvxpOptionenDmxPage::TvxpOptionenDmxPage(TvxpOptionenDmx* model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("TvxpOptionenDmxPage"));
  if (!model_) {
    noHost_ = std::make_unique<TNoDmxHost>();
    noModel_ = std::make_unique<TvxpOptionenDmx>(*noHost_);
    model_ = noModel_.get();
  }
  static const char* const kSceneNames[4] = {"pbSceneNormal", "pbSceneWarning", "pbSceneExceeding",
                                             "pbSceneNoMeasurement"};
  for (int i = 0; i < 4; ++i) {
    pbScene[i] = new TVXButton(this, TVXButton::FamilyA);
    pbScene[i]->setObjectName(QLatin1String(kSceneNames[i]));
    pbScene[i]->SetCaption(GetUiText(TvxpOptionenDmx::kSceneButtonIds[i]));
    // The model gets the pointer position in screen coordinates, not relative to the button.
    pbScene[i]->OnAction = [this, i] {
      const QPoint at = QCursor::pos();
      model_->ClickScene(i, TPoint{at.x(), at.y()});
      Refresh();
    };
  }
  pbChecks = new TPaintBox32(this);
  pbChecks->setObjectName(QStringLiteral("pbDmxChecks"));
  pbChecks->setCursor(Qt::PointingHandCursor);
  pbChecks->OnPaintBuffer = [this](TPaintBox32& b) { PaintChecks(b); };
  // The click is passed on as y within the full height of the box, and the model works out the
  // row. Its division must agree with the four equal rows that PaintChecks draws.
  pbChecks->OnMouseDown = [this](TPaintBox32& b, Qt::MouseButton button, int, int y) {
    if (button != Qt::LeftButton) return;
    if (model_->ClickRow(y, b.height())) Refresh();
  };

  lIp = MakeLabel(this, "lDmxIp", 902);
  lNode = MakeLabel(this, "lDmxNode", 906);
  lSubNode = MakeLabel(this, "lDmxSubNode", 903);
  lUniverse = MakeLabel(this, "lDmxUniverse", 907);
  edIp = new QLineEdit(this);
  edIp->setObjectName(QStringLiteral("edDmxIp"));
  edIp->setMaxLength(15);
  edIp->setContextMenuPolicy(Qt::CustomContextMenu);
  edIp->installEventFilter(this);
  // Tells the dialog, which sees every key first, that this field takes Enter itself.
  edIp->setProperty("ownEnter", true);
  seNode = MakeSpin(this, "seDmxNode", TvxpOptionenDmx::kNodeMax);
  seSubNode = MakeSpin(this, "seDmxSubNode", TvxpOptionenDmx::kSubNodeMax);
  seUniverse = MakeSpin(this, "seDmxUniverse", TvxpOptionenDmx::kUniverseMax);
  // textChanged also fires for the setText in Refresh, hence the guard. The Refresh after an edit
  // updates the red marking while the user is still typing.
  connect(edIp, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (syncing_) return;
    model_->EditIp(t);
    Refresh();
  });
  // Each number field goes to the model as typed.
  const auto onValue = [this](QSpinBox* spin, std::function<void(int)> edit) {
    connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this, edit = std::move(edit)](int v) {
      if (syncing_) return;
      edit(v);
      Refresh();
    });
  };
  onValue(seNode, [this](int v) { model_->EditNode(v); });
  onValue(seSubNode, [this](int v) { model_->EditSubNode(v); });
  onValue(seUniverse, [this](int v) { model_->EditUniverse(v); });
  const std::pair<QWidget*, TvxpOptionenDmx::TField> menus[] = {{edIp, TvxpOptionenDmx::kFieldIp},
                                                                {seNode, TvxpOptionenDmx::kFieldNode},
                                                                {seSubNode, TvxpOptionenDmx::kFieldSubNode},
                                                                {seUniverse, TvxpOptionenDmx::kFieldUniverse}};
  // The captures are written as w = w and field = field because C++17 does not let a lambda
  // capture structured bindings directly.
  for (const auto& [w, field] : menus)
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w = w, field = field](const QPoint& p) { MakeMenu(field)->popup(w->mapToGlobal(p)); });

  lbNodes = new QListWidget(this);
  lbNodes->setObjectName(QStringLiteral("lbDmxNodes"));
  lbNodes->setSelectionMode(QAbstractItemView::SingleSelection);
  // Clearing and refilling the list in Refresh changes the current row as well; without the guard
  // those passing rows would reach the model as selections.
  connect(lbNodes, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!syncing_) model_->SelectNode(row);
  });
  pbCopy = new TVXButton(this, TVXButton::FamilyA);
  pbCopy->setObjectName(QStringLiteral("pbDmxCopy"));
  pbCopy->SetCaption(GetUiText(1167));
  pbCopy->OnAction = [this] {
    if (model_->ClickCopy()) Refresh();
  };
  lTrademark = new QLabel(ArtNetTrademarkText(), this);
  lTrademark->setObjectName(QStringLiteral("lArtNetTrademark"));

  tNodes = new QTimer(this);
  tNodes->setObjectName(QStringLiteral("tDmxNodes"));
  // One start gives one expiry. If the model still wants the timer afterwards, the Refresh in the
  // handler starts it again through SyncTimer.
  tNodes->setSingleShot(true);
  tNodes->setInterval(TvxpOptionenDmx::kNodeListDelayMs);
  connect(tNodes, &QTimer::timeout, this, [this] {
    model_->TimerFired();
    Refresh();
  });
  // All child widgets must exist by here, since ApplyScale styles, fills and places them.
  ApplyScale(1.0);
  Refresh();
}

TvxpOptionenDmxPage::~TvxpOptionenDmxPage() = default;

bool TvxpOptionenDmxPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edIp && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Key_Return is the main key and Key_Enter the one on the keypad. Returning true keeps the
    // event from the line edit and so from its parents.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // On to the Net field; the dialog's Apply does not see this Enter.
      seNode->setFocus(Qt::TabFocusReason);
      seNode->selectAll();
      event->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The menu is built anew for each request, so its entries and font match the current model and
// scale. It deletes itself when closed, so a caller must not keep the pointer beyond that.
QMenu* TvxpOptionenDmxPage::MakeMenu(TvxpOptionenDmx::TField field) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("popDmxField"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  TFont32 f32;
  f32.Height = UiFontHeight(mySf_);
  QFont font = f32.ToQFont();
  menu->setFont(font);
  for (const TvxpOptionenDmx::TMenuEntry& e : model_->MenuOf(field)) {
    if (e.header) {
      // Bold and centred on the highlight colour.
      auto* label = new QLabel(e.text, menu);
      QFont bold = font;
      bold.setBold(true);
      label->setFont(bold);
      label->setAlignment(Qt::AlignCenter);
      label->setAutoFillBackground(true);
      QPalette p = label->palette();
      p.setColor(QPalette::Window, ToQColor(Col32Highlight));
      p.setColor(QPalette::WindowText, ToQColorWin(ColText));
      label->setPalette(p);
      label->setContentsMargins(Round32(8 * mySf_), Round32(3 * mySf_), Round32(8 * mySf_), Round32(3 * mySf_));
      // The action takes ownership of the label, and being disabled it cannot be chosen like an
      // entry.
      auto* head = new QWidgetAction(menu);
      head->setDefaultWidget(label);
      head->setEnabled(false);
      menu->addAction(head);
      continue;
    }
    menu->addAction(e.text, this, [this, field, value = e.value] {
      model_->ChooseMenu(field, value);
      Refresh();
    });
  }
  return menu;
}

void TvxpOptionenDmxPage::PaintChecks(TPaintBox32& box) {
  TBitmap32& b = box.Buffer();
  b.Clear(Col32Background);
  TSelBox* const rows[4] = {&model_->sDmxUse, &model_->sDmxLeq, &model_->sDmxLeqK, &model_->sDmxPeak};
  const int h = box.height();
  for (int i = 0; i < 4; ++i) {
    // Multiplying before dividing leaves no gap or overlap when the height is not a multiple of
    // four: a height of 90 gives the edges 0, 22, 45, 67 and 90.
    const TRect r{0, i * h / 4, box.width(), (i + 1) * h / 4};
    rows[i]->Paint(b, r, mySf_, QString());
  }
}

// Sets both the red and the normal colours, so a call with red false also takes an earlier marking
// away.
void TvxpOptionenDmxPage::StyleField(QWidget* w, bool red) {
  QPalette p = w->palette();
  // A value the DMX data does not take: red until corrected.
  p.setColor(QPalette::Base, ToQColorWin(red ? ColRed : ColInputBack));
  p.setColor(QPalette::Text, red ? QColor(Qt::white) : ToQColorWin(ColInputText));
  p.setColor(QPalette::Button, ToQColorWin(ColInputBack));
  p.setColor(QPalette::ButtonText, ToQColorWin(ColInputText));
  p.setColor(QPalette::Highlight, ToQColor(Col32Highlight));
  w->setPalette(p);
}

// The setters below emit their signals synchronously, so syncing_ must stay true until the last of
// them. An early return in between would leave the page deaf to later edits.
void TvxpOptionenDmxPage::Refresh() {
  TvxpOptionenDmx& m = *model_;
  syncing_ = true;
  setEnabled(m.PageEnabled());
  // setText moves the cursor to the end, so equal text is left alone; otherwise typing in the
  // middle of the address would lose its place.
  if (edIp->text() != m.IpText()) edIp->setText(m.IpText());
  seNode->setValue(m.NodeValue());
  seSubNode->setValue(m.SubNodeValue());
  // A stored universe above 15 is shown as it is (red); once changed, the field admits 0..15.
  seUniverse->setMaximum(std::max(TvxpOptionenDmx::kUniverseMax, m.UniverseValue()));
  // The maximum has to be set first because setValue clamps to it. For a stored 20 the maximum
  // becomes 20 and 20 is shown. When the model then goes to 7, the maximum falls to 15, the box
  // briefly clamps to 15 and then takes 7; syncing_ hides that step from the model.
  seUniverse->setValue(m.UniverseValue());
  StyleField(edIp, m.IpRed());
  StyleField(seNode, false);
  StyleField(seSubNode, false);
  StyleField(seUniverse, m.UniverseRed());
  const bool address = m.AddressVisible();
  for (QWidget* w :
       std::initializer_list<QWidget*>{lIp, lNode, lSubNode, lUniverse, edIp, seNode, seSubNode, seUniverse})
    w->setVisible(address);
  const std::vector<QString>& entries = m.NodeEntries();
  // The list is rebuilt only when the count or a text differs, which spares its scroll position on
  // ordinary refreshes. The texts are compared only if the counts match, so the index stays within
  // entries.
  bool same = lbNodes->count() == static_cast<int>(entries.size());
  for (int i = 0; same && i < lbNodes->count(); ++i) same = lbNodes->item(i)->text() == entries[i];
  if (!same) {
    lbNodes->clear();
    for (const QString& e : entries) lbNodes->addItem(e);
  }
  lbNodes->setCurrentRow(m.SelectedNode());
  lbNodes->setVisible(m.NodeListVisible());
  lbNodes->setEnabled(m.NodeListEnabled());
  pbCopy->setVisible(m.CopyVisible());
  pbChecks->setProperty("useOn", m.sDmxUse.GetIsSelected());
  pbChecks->Repaint();
  syncing_ = false;
  SyncTimer();
}

// A running timer is left alone: starting it again would restart the delay, and frequent refreshes
// could then put off the expiry indefinitely.
void TvxpOptionenDmxPage::SyncTimer() {
  if (!model_->TimerWanted())
    tNodes->stop();
  else if (!tNodes->isActive())
    tNodes->start();
}

void TvxpOptionenDmxPage::ApplyScale(double sf) {
  // Stored first, since the painting, the menus and Relayout read the scale from here.
  mySf_ = sf;
  for (TVXButton* b : {pbScene[0], pbScene[1], pbScene[2], pbScene[3], pbCopy}) {
    InitButton(*b, sf, true);
    SetButtonFont(*b, sf);
    b->Invalidate();
  }
  StyleSchemeForm(*this);
  TFont32 f32;
  f32.Height = UiFontHeight(sf);
  const QFont plain = f32.ToQFont();
  for (QLabel* l : {lIp, lNode, lSubNode, lUniverse}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, ToQColorWin(ColText));
    l->setPalette(p);
    l->setFont(plain);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{edIp, seNode, seSubNode, seUniverse, lbNodes}) w->setFont(plain);
  QPalette lp = lbNodes->palette();
  lp.setColor(QPalette::Base, ToQColorWin(ColInputBack));
  lp.setColor(QPalette::Text, ToQColorWin(ColInputText));
  lp.setColor(QPalette::Highlight, ToQColor(Col32Highlight));
  lp.setColor(QPalette::HighlightedText, ToQColorWin(ColText));
  lbNodes->setPalette(lp);
  TFont32 small;
  // Rounded to a whole height: scale 1 gives -10 and scale 2 gives -19.
  small.Height = Round32(-9.625 * sf);
  lTrademark->setFont(small.ToQFont());
  QPalette tp = lTrademark->palette();
  tp.setColor(QPalette::WindowText, ToQColorWin(ColSideText));
  lTrademark->setPalette(tp);
  Refresh();
  Relayout();
}

void TvxpOptionenDmxPage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Relayout();
}

void TvxpOptionenDmxPage::Relayout() {
  const TSize bs = DefaultButtonSize(mySf_);
  int buttonWidth = bs.cx;
  // The widest caption sets the width for all four scene buttons, with the default button width as
  // the minimum.
  for (TVXButton* b : pbScene) buttonWidth = std::max(buttonWidth, ButtonWidthForText(*b, b->Caption(), mySf_));
  // The font of lIp can stand for all four labels because ApplyScale gives them the same one.
  const QFontMetrics fm(lIp->font());
  int labelWidth = 0;
  for (QLabel* l : {lIp, lNode, lSubNode, lUniverse})
    labelWidth = std::max(labelWidth, fm.horizontalAdvance(l->text()));
  labelWidth += Round32(4 * mySf_);
  layout_ = DmxPageLayout(mySf_, width(), height(), buttonWidth, bs.cy, labelWidth);
  const auto put = [](QWidget* w, const TRect& r) { w->setGeometry(r.ToQRect()); };
  for (int i = 0; i < 4; ++i) put(pbScene[i], layout_.scene[i]);
  put(pbChecks, layout_.checks);
  QLabel* const labels[4] = {lIp, lNode, lSubNode, lUniverse};
  QWidget* const fields[4] = {edIp, seNode, seSubNode, seUniverse};
  for (int i = 0; i < 4; ++i) {
    put(labels[i], layout_.label[i]);
    put(fields[i], layout_.field[i]);
  }
  put(lbNodes, layout_.nodeList);
  TRect copy = layout_.copy;
  // The right edge stays put and the button grows to the left: with Right at 400 and a needed
  // width of 120, Left becomes 280. Only the local copy changes, so the rectangle in Layout() can
  // differ from the button's real geometry.
  copy.Left = copy.Right - std::max(bs.cx, ButtonWidthForText(*pbCopy, pbCopy->Caption(), mySf_));
  put(pbCopy, copy);
  put(lTrademark, layout_.trademark);
  pbChecks->Repaint();
}

}  // namespace vx
