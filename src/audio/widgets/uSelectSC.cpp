/*
 * Shows the choice of audio path and devices as a modal dialog over a model that holds the actual
 * state. A user's action changes model_ and then calls Refresh, which copies lists, check marks,
 * visibility and texts back into the widgets and lays them out again; the widgets keep no state
 * that counts. The exchange object gets RunModal as its way to show the dialog. ApplyScale sets
 * fonts and colours for a scale and ends in the same Refresh.
 */
#include "audio/widgets/uSelectSC.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <algorithm>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {

// Hidden on purpose (a widget never shown yet is not).
bool ExplicitlyHidden(const QWidget* w) {
  // Qt marks a newly made widget as hidden too, so isHidden alone would leave widgets out of the
  // layout that the constructor makes before the first show.
  return w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden);
}

QLabel* NewLabel(QWidget* parent, const QString& text) {
  auto* l = new QLabel(text, parent);
  // Relayout measures the text with word breaks at the group's width, so the label has to wrap as
  // well.
  l->setWordWrap(true);
  return l;
}

}  // namespace

// Builds the widgets of all paths once; later only their visibility changes. The groups share one
// place, and Refresh shows the one of the current mode.
TIOSelect::TIOSelect(TWasAudio* was, bool wasAvailable, QWidget* owner, const TAsioDriverList* drivers,
                     const QString& wasIn, const QString& wasOut)
    : QDialog(owner),
      model_(was, wasAvailable, drivers),
      exchange_(
          model_, [this] { return RunModal(); }, wasIn, wasOut) {
  setWindowTitle(GetUiText(330));
  // While the ALSA inputs are tried the window keeps answering (the person's own input waits, as
  // under the hourglass).
  model_.SetWhileWaiting([this] {
    // Override cursors are stacked by Qt, and this function may be called many times during one
    // wait. The flag sets the cursor once, so that the single restore in EndBusyCursor is enough.
    if (!busyCursor_) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      busyCursor_ = true;
    }
    // Painting and timers go on, while clicks and keys stay queued until events are processed
    // without this flag.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  // Path selectors and the JACK picture.
  pbAmWave = new TPaintBox32(this);
  pbAmAsio = new TPaintBox32(this);
  pbAmWAS = new TPaintBox32(this);
  imASIO = new TPaintBox32(this);
  cbModeWave.SetLabel(331);
  cbModeAsio.SetLabel(332);
  cbModeWAS.SetLabel(851);
  // Groups.
  gbWave = new QWidget(this);
  gbAsio = new QWidget(this);
  gbWas = new QWidget(this);
  lbCapWave = NewLabel(gbWave, GetUiText(329));
  lbCapAsio = NewLabel(gbAsio, GetUiText(334));
  lbCapWas = NewLabel(gbWas, GetUiText(851));
  lbSelIO = NewLabel(gbWave, GetUiText(324));
  cbSelIO = new QComboBox(gbWave);
  lbWaveOut = NewLabel(gbWave, GetUiText(326));
  cbWaveOut = new QComboBox(gbWave);
  lbZuordnung = NewLabel(gbWave, GetUiText(325));
  cbZuordnung = new QComboBox(gbWave);
  lbASIODevice = NewLabel(gbAsio, GetUiText(335));
  cbASIODevice = new QComboBox(gbAsio);
  cbASIODevice->setToolTip(GetUiText(339) + QLatin1Char('\n') + GetUiText(340) + QLatin1Char('\n') + GetUiText(341));
  lbDriverError = NewLabel(gbAsio, QString());
  Label2 = NewLabel(gbAsio, GetUiText(342));
  cbASIOInput = new QComboBox(gbAsio);
  lbASIOInputV = NewLabel(gbAsio, GetUiText(337));
  cbASIOInputV = new QComboBox(gbAsio);
  lbASIOOut = NewLabel(gbAsio, GetUiText(326));
  cbASIOOut = new QComboBox(gbAsio);
  pb96k = new TPaintBox32(gbAsio);
  sAsio96.SetLabel(1140);
  pbAsioControl = new TVXButton(gbAsio, TVXButton::FamilyB);
  pbAsioControl->SetCaption(GetUiText(338));
  lbInWas = NewLabel(gbWas, GetUiText(324));
  cbInWas = new QComboBox(gbWas);
  lbWasZuordnung = NewLabel(gbWas, GetUiText(325));
  cbWasZuordnung = new QComboBox(gbWas);
  lbOutWas = NewLabel(gbWas, GetUiText(326));
  cbOutWas = new QComboBox(gbWas);
  pbWasDev = new TPaintBox32(gbWas);
  pbRescan = new TVXButton(gbWas, TVXButton::FamilyB);
  pbRescan->SetCaption(GetUiText(891));
  // Details panel.
  pAsioDetails = new QWidget(this);
  lbAsioSize = NewLabel(pAsioDetails, GetUiText(1128));
  cbAsioSize = new QComboBox(pAsioDetails);
  pbCM1 = new TPaintBox32(pAsioDetails);
  pbShowAll = new TPaintBox32(pAsioDetails);
  sCM1.SetLabel(1129);
  sShowAll.SetLabel(1130);
  pAsioDetails->hide();
  // Buttons.
  pbOk = new TVXButton(this, TVXButton::FamilyB);
  pbCancel = new TVXButton(this, TVXButton::FamilyB);
  pbOk->SetCaption(GetUiText(427));
  pbCancel->SetCaption(GetUiText(403));
  pbOk->OnAction = [this] {
    // Asked again at the moment of the click, as the model decides whether the choice is complete;
    // the Enter key takes the same test.
    if (model_.CanConfirm()) accept();
  };
  pbCancel->OnAction = [this] { reject(); };

  // Ties each combo box to the model list it shows: Refresh fills the boxes from this table and
  // ListOf finds the list of a box in it. The entries hold pointers into model_, so a new box
  // needs an entry here to be filled, scaled and answered.
  bindings_ = {{cbSelIO, &model_.cbSelIO, lbSelIO},
               {cbWaveOut, &model_.cbWaveOut, lbWaveOut},
               {cbZuordnung, &model_.cbZuordnung, lbZuordnung},
               {cbASIODevice, &model_.cbASIODevice, lbASIODevice},
               {cbASIOInput, &model_.cbASIOInput, Label2},
               {cbASIOInputV, &model_.cbASIOInputV, lbASIOInputV},
               {cbASIOOut, &model_.cbASIOOut, lbASIOOut},
               {cbAsioSize, &model_.cbAsioSize, lbAsioSize},
               {cbInWas, &model_.cbInWas, lbInWas},
               {cbWasZuordnung, &model_.cbWasZuordnung, lbWasZuordnung},
               {cbOutWas, &model_.cbOutWas, lbOutWas}};
  for (const Binding& b : bindings_) {
    QComboBox* combo = b.combo;
    // The activated signal comes only from the user's choice, not from setCurrentIndex, and also
    // when the same item is chosen again. The box is captured as a pointer of its own because the
    // loop's reference ends with the loop.
    connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this, combo](int i) { ChooseItem(combo, i); });
  }

  // Painting.
  auto paintSel = [this](TPaintBox32* box, TSelBox* sel) {
    // The scale is read when painting, not when this is set up, so a later ApplyScale needs no new
    // handlers.
    box->OnPaintBuffer = [this, sel](TPaintBox32& pb) {
      pb.Buffer().Clear(Col32Background);
      sel->Paint(pb.Buffer(), mySf_);
    };
  };
  paintSel(pbAmWave, &cbModeWave);
  paintSel(pbAmAsio, &cbModeAsio);
  paintSel(pbAmWAS, &cbModeWAS);
  paintSel(pb96k, &sAsio96);
  paintSel(pbCM1, &sCM1);
  paintSel(pbShowAll, &sShowAll);
  pbAmWave->OnClick = [this](TPaintBox32&) { SelectMode(ioWave); };
  pbAmAsio->OnClick = [this](TPaintBox32&) { SelectMode(ioAsio); };
  pbAmWAS->OnClick = [this](TPaintBox32&) { SelectMode(ioWas); };
  pb96k->OnClick = [this](TPaintBox32&) {
    // The box is painted and still gets clicks while its option is disabled, so the state is
    // tested here.
    if (!model_.sAsio96.enabled) return;
    model_.sAsio96.checked = !model_.sAsio96.checked;
    Refresh();
  };
  pbCM1->OnClick = [this](TPaintBox32&) {
    model_.sCM1.checked = !model_.sCM1.checked;
    Refresh();
  };
  pbShowAll->OnClick = [this](TPaintBox32&) {
    model_.sShowAll.checked = !model_.sShowAll.checked;
    Refresh();
  };
  pbWasDev->OnPaintBuffer = [this](TPaintBox32& pb) {
    TBitmap32& b = pb.Buffer();
    b.Clear(Col32Background);
    b.Font.Name = QStringLiteral("VERDANA");
    b.Font.Height = UiFontHeight(mySf_);
    b.Font.Color = ColText;
    // The text is read from the model at each paint; Refresh only has to invalidate the box. A
    // name too long for the line ends in an ellipsis.
    b.TextRect(pb.ClientRect(), tfSingleLine | tfVCenter | tfEndEllipsis, model_.wasDevString);
  };
  // The JACK picture: the path's badge; a click chooses JACK, holding it 3 s opens the details.
  imASIO->OnPaintBuffer = [this](TPaintBox32& pb) {
    TBitmap32& b = pb.Buffer();
    b.Clear(Col32Background);
    const double s = mySf_;
    {
      TCanvas32 c(b);
      c.AddSolidBrush(Col32Panel);
      c.AddStrokeBrush(Col32Frame, 1.5 * s);
      c.RoundRect(TFloatRect{2 * s, 2 * s, pb.width() - 2 * s, pb.height() - 2 * s}, 12 * s);
    }
    b.Font.Name = QStringLiteral("VERDANA");
    b.Font.Height = Round32(-26 * s);
    b.Font.Bold = true;
    b.Font.Color = ColText;
    b.TextRect(pb.ClientRect(), tfCenter | tfVCenter | tfSingleLine, GetUiText(332));
  };
  tAsioDetails_ = new QTimer(this);
  // One press can open the details only once: the press starts the 3000 ms and the release stops
  // them, so a press of two seconds never reaches the timeout.
  tAsioDetails_->setSingleShot(true);
  tAsioDetails_->setInterval(3000);
  connect(tAsioDetails_, &QTimer::timeout, this, [this] { AsioPictureHeld(); });
  imASIO->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton, int, int) {
    // With another path chosen, a press does not start the timer, and the click merely chooses
    // this path.
    if (model_.myAudioMode == ioAsio) tAsioDetails_->start();
  };
  imASIO->OnMouseUp = [this](TPaintBox32&, Qt::MouseButton, int, int) { tAsioDetails_->stop(); };
  imASIO->OnClick = [this](TPaintBox32&) { SelectMode(ioAsio); };
  pbAsioControl->OnAction = [this] {
    model_.OpenControlPanel();
    Refresh();
  };
  pbRescan->OnAction = [this] {
    model_.Rescan();
    Refresh();
  };
  // Has to come last: it runs Refresh and Relayout, which use the widgets and the bindings made
  // above.
  ApplyScale(ScreenScale(owner));
}

// The override cursor belongs to the whole application and would outlast the dialog if a wait was
// still marked.
TIOSelect::~TIOSelect() { EndBusyCursor(); }

void TIOSelect::EndBusyCursor() {
  if (!busyCursor_) return;
  busyCursor_ = false;
  QApplication::restoreOverrideCursor();
}

// Ends the waiting cursor first, since the person has to work in the dialog now, and shows the
// model's present state. A runner_, when set, answers in place of the modal loop; otherwise only
// an accepted dialog gives true.
bool TIOSelect::RunModal() {
  EndBusyCursor();
  Refresh();
  if (runner_) return runner_();
  return exec() == QDialog::Accepted;
}

TSelectList* TIOSelect::ListOf(QComboBox* combo) {
  for (const Binding& b : bindings_)
    if (b.combo == combo) return b.list;
  return nullptr;
}

// The index must be in the model before the change handlers run, as they get no argument. Only the
// two device boxes have such a handler; CheckValues follows for every box, and Refresh then shows
// whatever the model changed in the other lists.
void TIOSelect::ChooseItem(QComboBox* combo, int index) {
  TSelectList* list = ListOf(combo);
  if (!list) return;
  list->itemIndex = index;
  if (combo == cbASIODevice)
    model_.cbASIODeviceChange();
  else if (combo == cbInWas)
    model_.cbInWasChange();
  model_.CheckValues();
  Refresh();
}

void TIOSelect::SelectMode(std::int32_t mode) {
  model_.SetAudioMode(mode);
  Refresh();
}

void TIOSelect::AsioPictureHeld() {
  model_.ShowAsioDetails();
  Refresh();
}

void TIOSelect::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (model_.CanConfirm()) accept();
    // Enter is consumed even when the choice cannot be confirmed; passed on, QDialog could press a
    // default button with it.
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(e);
}

// Copies from the model to the widgets, never back, so it may be called after any change.
// Visibility and texts are set before Relayout, which leaves out hidden widgets and measures the
// labels.
void TIOSelect::Refresh() {
  for (const Binding& b : bindings_) {
    // Clearing and refilling changes the current index, which would send signals; they are held
    // back until the end of this loop step. An index of -1 leaves the box without a selection.
    const QSignalBlocker block(b.combo);
    b.combo->clear();
    b.combo->addItems(b.list->items);
    b.combo->setCurrentIndex(b.list->itemIndex);
    b.combo->setEnabled(b.list->enabled);
  }
  cbModeWave.SetStatus(model_.myAudioMode == ioWave, true);
  cbModeAsio.SetStatus(model_.myAudioMode == ioAsio, true);
  cbModeWAS.SetStatus(model_.myAudioMode == ioWas, true);
  sAsio96.SetStatus(model_.sAsio96.checked, model_.sAsio96.enabled);
  sCM1.SetStatus(model_.sCM1.checked, true);
  sShowAll.SetStatus(model_.sShowAll.checked, true);
  gbWave->setVisible(model_.myAudioMode == ioWave);
  gbAsio->setVisible(model_.myAudioMode == ioAsio);
  gbWas->setVisible(model_.myAudioMode == ioWas);
  pbAmWAS->setVisible(model_.pbAmWASVisible);
  pAsioDetails->setVisible(model_.IsAsioDetails());
  cbASIOInputV->setVisible(model_.cbASIOInputV.visible);
  lbASIOInputV->setVisible(model_.cbASIOInputV.visible);
  cbWasZuordnung->setVisible(model_.cbWasZuordnung.visible);
  lbWasZuordnung->setVisible(model_.cbWasZuordnung.visible);
  Label2->setText(model_.label2Text);
  // An error goes before a note. When both are empty the label is hidden and takes no room in its
  // group.
  const QString problem = !model_.driverError.isEmpty() ? model_.driverError : model_.driverNote;
  // Works on a copy, because replace changes the string in place and the model's text must stay as
  // it is.
  lbDriverError->setText(QString(problem).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  lbDriverError->setVisible(!problem.isEmpty());
  // OK is hidden, not greyed, while the choice cannot be confirmed.
  pbOk->setVisible(model_.CanConfirm());
  Relayout();
  // The painted boxes do not notice a changed model by themselves, so each is asked to draw again.
  for (TPaintBox32* pb : {pbAmWave, pbAmAsio, pbAmWAS, imASIO, pb96k, pbCM1, pbShowAll, pbWasDev}) pb->Invalidate();
}

void TIOSelect::ApplyScale(double sf) {
  // Stored first: the layout and the paint handlers read the scale from here.
  mySf_ = sf;
  for (TVXButton* b : {pbOk, pbCancel, pbAsioControl, pbRescan}) {
    InitButton(*b, sf, true);
    SetButtonFont(*b, sf);
  }
  for (const Binding& bd : bindings_) StyleComboBox(sf, bd.combo);
  TFont32 f;
  f.Name = QStringLiteral("VERDANA");
  f.Height = UiFontHeight(sf);
  QPalette form = palette();
  form.setColor(QPalette::Window, ToQColorWin(ColBackground));
  form.setColor(QPalette::WindowText, ToQColorWin(ColText));
  setPalette(form);
  setAutoFillBackground(true);
  for (QLabel* l : {lbSelIO, lbWaveOut, lbZuordnung, lbASIODevice, Label2, lbASIOInputV, lbASIOOut, lbInWas,
                    lbWasZuordnung, lbOutWas, lbAsioSize}) {
    l->setFont(f.ToQFont());
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, ToQColorWin(ColText));
    l->setPalette(p);
  }
  for (QLabel* l : {lbCapWave, lbCapAsio, lbCapWas}) StyleCaptionLabel(l, sf);
  // Styled apart from the loop above because its text is red.
  lbDriverError->setFont(f.ToQFont());
  QPalette ep = lbDriverError->palette();
  ep.setColor(QPalette::WindowText, ToQColorWin(ColRed));
  lbDriverError->setPalette(ep);
  Refresh();
}

// Places everything by hand from the scale. At scale 1 the margin m is 16, the groups are 380 wide
// and start at 16 + 24 + 16 = 56 from the top. It runs at each Refresh, so the window follows the
// texts and lists shown at the time.
void TIOSelect::Relayout() {
  const double s = mySf_;
  const int m = Round32(16 * s);
  const int g = Round32(3 * s);
  const int w = Round32(380 * s);
  const int rowH = Round32(24 * s);
  const int comboH = Round32(28 * s);
  // Never shown: it only measures text, and therefore needs the same font as the labels.
  TBitmap32 probe(1, 1);
  probe.Font.Name = QStringLiteral("VERDANA");
  probe.Font.Height = UiFontHeight(s);
  // Path selectors in one row.
  int x = m;
  for (auto [box, sel] : {std::pair{pbAmWave, &cbModeWave}, {pbAmAsio, &cbModeAsio}, {pbAmWAS, &cbModeWAS}}) {
    // A hidden selector takes no room; the next one moves to its place.
    if (ExplicitlyHidden(box)) continue;
    const int bw = sel->GetWidth(probe, QString(), s) + Round32(8 * s);
    box->setGeometry(x, m, bw, rowH);
    x += bw + m;
  }
  const int groupTop = m + rowH + m;
  // Stacks labels and lists inside a group; returns the group's height.
  auto stack = [&](QWidget* group, std::initializer_list<QWidget*> items) {
    // The running height in the group. At scale 1 a one-line label of 18 is followed by its list
    // at 21; the list of 28 ends at 49, and the next item starts at 55.
    int y = 0;
    for (QWidget* item : items) {
      if (ExplicitlyHidden(item)) continue;
      int h = comboH;
      if (auto* l = dynamic_cast<QLabel*>(item)) {
        const TRect need = probe.CalcTextRect({0, 0, w, 0}, tfWordBreak, l->text());
        // The height follows the wrapped text but stays at least one row, so an empty label that
        // is shown keeps its line. Captions get a little more room below.
        h = std::max(need.Height(), Round32(18 * s));
        if (l == lbCapWave || l == lbCapAsio || l == lbCapWas) h += g;
      } else if (dynamic_cast<TVXButton*>(item)) {
        h = DefaultButtonSize(s).cy;
        // Buttons are as wide as their caption needs, up to the group's width. Of the two gaps
        // added to y, one lies above the button and one below.
        item->setGeometry(0, y + g,
                          std::min(w, ButtonWidthForText(*static_cast<TVXButton*>(item),
                                                         static_cast<TVXButton*>(item)->Caption(), s)),
                          h);
        y += h + 2 * g;
        continue;
      } else if (dynamic_cast<TPaintBox32*>(item)) {
        h = rowH;
      }
      item->setGeometry(0, y, w, h);
      y += h + (dynamic_cast<QLabel*>(item) ? g : 2 * g);
    }
    group->setGeometry(m, groupTop, w, y);
    return y;
  };
  // All three groups are laid out, the hidden ones too, but only the height of the current mode's
  // group counts for the window.
  const int hWave = stack(gbWave, {lbCapWave, lbSelIO, cbSelIO, lbWaveOut, cbWaveOut, lbZuordnung, cbZuordnung});
  const int hAsio = stack(gbAsio, {lbCapAsio, lbASIODevice, cbASIODevice, lbDriverError, Label2, cbASIOInput,
                                   lbASIOInputV, cbASIOInputV, lbASIOOut, cbASIOOut, pb96k, pbAsioControl});
  const int hWas = stack(
      gbWas, {lbCapWas, lbInWas, cbInWas, pbWasDev, lbWasZuordnung, cbWasZuordnung, lbOutWas, cbOutWas, pbRescan});
  int groupH = model_.myAudioMode == ioAsio ? hAsio : model_.myAudioMode == ioWas ? hWas : hWave;
  // The JACK picture beside the groups, the details panel over it.
  const int pic = Round32(140 * s);
  const int picLeft = m + w + m;
  imASIO->setGeometry(picLeft, groupTop, pic, pic);
  const int detW = Round32(220 * s);
  int dy = 0;
  lbAsioSize->setGeometry(0, dy, detW, Round32(18 * s));
  dy += Round32(18 * s) + g;
  cbAsioSize->setGeometry(0, dy, detW, comboH);
  dy += comboH + 2 * g;
  pbCM1->setGeometry(0, dy, detW, rowH);
  dy += rowH + g;
  pbShowAll->setGeometry(0, dy, detW, rowH);
  dy += rowH;
  // The panel goes below the picture with a margin between; at scale 1 its rows add up to 106.
  pAsioDetails->setGeometry(picLeft, groupTop + pic + m, detW, dy);
  const bool details = !ExplicitlyHidden(pAsioDetails);
  const int rightW = std::max(pic, details ? detW : 0);
  const int rightH = pic + (details ? m + dy : 0);
  // The taller side decides where the buttons go. At scale 1 the right side is 140 high, or 140 +
  // 16 + 106 = 262 with the details open.
  groupH = std::max(groupH, rightH);
  // At scale 1 the window is 412 + 140 + 16 = 568 wide, and 648 with the details, whose 220 exceed
  // the picture's 140.
  const int clientW = picLeft + rightW + m;
  const int buttonTop = groupTop + groupH + m;
  const TSize bs = DefaultButtonSize(s);
  pbCancel->setGeometry(m, buttonTop, bs.cx, bs.cy);
  pbOk->setGeometry(clientW - m - bs.cx, buttonTop, bs.cx, bs.cy);
  // The user cannot resize the window, but a later call sets a new size, for example when a driver
  // error appears.
  setFixedSize(clientW, buttonTop + bs.cy + m);
}

}  // namespace vx
