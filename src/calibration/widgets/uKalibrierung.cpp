/*
 * Puts a step-by-step calibration dialog on screen and leaves the decisions to logic_. Clicks,
 * edits, keys and timer ticks go into logic_, which reports back through the hooks set in the
 * constructor; its change hook runs Refresh, which copies the view state into the widgets and asks
 * for repaints. The paint methods then read logic_ directly while drawing. Size runs on a separate
 * path: ApplyScale picks a scale that fits the screen, LayoutAtScale sets fonts and colours, and
 * Relayout and Refresh follow in that order. refreshing_ is shared by both directions and keeps
 * text set by the program from being taken for typing.
 */
#include "calibration/widgets/uKalibrierung.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QWidgetAction>

#include <algorithm>

#include "calibration/uCalLog.h"
#include "common/uDrawHelpers.h"
#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {

// Gives a null string for a mode outside the four cases, so such a button has no text. The start
// button is the one caption that also depends on whether a verification is running.
QString ButtonCaption(int mode, bool verifying) {
  switch (mode) {
    case kKalBtnApply: return GetUiText(939);
    case kKalBtnNext: return GetUiText(562);
    case kKalBtnStart: return GetUiText(verifying ? 1100 : 561);
    case kKalBtnRepeat: return GetUiText(938);
    default: return QString();
  }
}

// A value that is none of the three lamp colours paints white, so a new lamp state needs its own
// case here.
TColor32 LampColour(int c) {
  switch (c) {
    case kKalLampRed: return Col32Red;
    case kKalLampYellow: return Col32Yellow;
    case kKalLampGreen: return Col32Green;
    default: return clWhite32;
  }
}

// The height is negative because that asks for the character height in pixels rather than the cell
// height: at scale 1.5 the default gives -Round32(18.5625) = -19. Name, size, colour and weight
// are all reset, so callers change the colour or weight after this call, not before it.
void SetPaintFont(TBitmap32& b, double sf, bool bold = false, double px = 12.375) {
  b.Font.Name = QStringLiteral("VERDANA");
  b.Font.Height = -Round32(px * sf);
  b.Font.Color = ColText;
  b.Font.Bold = bold;
}

}  // namespace

// Builds every widget first, then the timers, then the hooks of logic_, and scales last. The last
// step runs Refresh, which touches all the widgets, so anything new that Refresh uses must be
// created above it.
TKalibrierung::TKalibrierung(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TKalibrierung"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setModal(true);
  pcSelect = new QStackedWidget(this);
  pcSelect->setObjectName(QStringLiteral("pcSelect"));
  auto page = [this](const char* name) {
    auto* w = new QWidget(pcSelect);
    w->setObjectName(QString::fromLatin1(name));
    w->setAutoFillBackground(false);
    pcSelect->addWidget(w);
    return w;
  };
  // The order of these calls does not choose the page. Refresh selects by widget pointer from its
  // own array, and it is that array which has to match the page enum.
  tsArt = page("tsArt");
  tsBeschreibung = page("tsBeschreibung");
  tsKalibrierung = page("tsKalibrierung");
  tsRef = page("tsRef");
  tsVGL = page("tsVGL");
  tsEnde = page("tsEnde");
  tsWarnung = page("tsWarnung");
  auto box = [](QWidget* parent, const char* name) {
    auto* b = new TPaintBox32(parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  auto label = [](QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
  };

  // Mode page.
  lMethod = label(tsArt, "lMethod");
  lMics = label(tsArt, "lMics");
  pbCalCal = box(tsArt, "CheckCalCal");
  pbCalSpl = box(tsArt, "CheckCalSpl");
  pbDMic = box(tsArt, "CheckDMic");
  pbDBoth = box(tsArt, "CheckDBoth");
  pbDRef = box(tsArt, "CheckDRef");
  CheckCalCal.SetLabel(546);
  CheckCalSpl.SetLabel(547);
  CheckDMic.SetLabel(549);
  CheckDBoth.SetLabel(550);
  CheckDRef.SetLabel(551);
  checkUseIp.SetLabel(950);
  // PaintSel keeps a reference to the selection box it is given, so the second argument must live
  // as long as the dialog, as these members do.
  PaintSel(*pbCalCal, CheckCalCal);
  PaintSel(*pbCalSpl, CheckCalSpl);
  PaintSel(*pbDMic, CheckDMic);
  PaintSel(*pbDBoth, CheckDBoth);
  PaintSel(*pbDRef, CheckDRef);
  pbCalCal->OnClick = [this](TPaintBox32&) { logic_.ChooseMethod(0); };
  pbCalSpl->OnClick = [this](TPaintBox32&) { logic_.ChooseMethod(1); };
  // The argument pairs mirror the DualMode and CurrentMic values Refresh tests: 1 and 1 marks the
  // first box, mode 2 marks the middle one whatever the microphone, and 1 and 2 marks the last.
  pbDMic->OnClick = [this](TPaintBox32&) { logic_.ChooseMic(1, 1); };
  pbDBoth->OnClick = [this](TPaintBox32&) { logic_.ChooseMic(2, 1); };
  pbDRef->OnClick = [this](TPaintBox32&) { logic_.ChooseMic(1, 2); };

  // Description page.
  lDescription = label(tsBeschreibung, "lDescription");
  mCalibrator = new QPlainTextEdit(tsBeschreibung);
  mCalibrator->setObjectName(QStringLiteral("mCalibrator"));
  // Qt emits textChanged for text set by code as well as for typing. The flag lets only the user's
  // edits through to logic_.
  connect(mCalibrator, &QPlainTextEdit::textChanged, this, [this] {
    if (!refreshing_) logic_.SetCalibratorText(mCalibrator->toPlainText());
  });

  // Nominal-level page.
  lNominal1 = label(tsKalibrierung, "lNominal1");
  lNominal2 = label(tsKalibrierung, "lNominal2");
  lHintCal = label(tsKalibrierung, "lHintCal");
  Edit_Calibrator_SPL = new QLineEdit(tsKalibrierung);
  Edit_Calibrator_SPL->setObjectName(QStringLiteral("Edit_Calibrator_SPL"));
  Edit_Calibrator_SPL->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Edit_Calibrator_SPL, &QLineEdit::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupCalibrator(p); });
  connect(Edit_Calibrator_SPL, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (!refreshing_) logic_.EditCalibrator(t);
  });
  InstallSuppressEnterEscape(Edit_Calibrator_SPL);

  // Reading page.
  lRefInfo = label(tsRef, "lRefInfo");
  lRefInfo->setWordWrap(true);
  lRefCaption = label(tsRef, "lRefCaption");
  lHintRef = label(tsRef, "lHintRef");
  Edit_SPL_REF = new QLineEdit(tsRef);
  Edit_SPL_REF->setObjectName(QStringLiteral("Edit_SPL_REF"));
  // This entry has no popup of its own, unlike the calibrator entry, whose menu PopupCalibrator
  // builds.
  Edit_SPL_REF->setContextMenuPolicy(Qt::NoContextMenu);
  connect(Edit_SPL_REF, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (!refreshing_) logic_.EditRef(t);
  });
  InstallSuppressEnterEscape(Edit_SPL_REF, [this] { Edit_SPL_REF->clearFocus(); });

  // Measuring page.
  for (int i = 0; i < 4; ++i) lInfo[i] = label(tsVGL, ("lInfo" + std::to_string(i + 1)).c_str());
  lKalOn = label(tsVGL, "lKalOn");
  lKalOn->setAlignment(Qt::AlignCenter);
  lLowInput = label(tsVGL, "lLowInput");
  lLowInput2 = label(tsVGL, "lLowInput2");
  for (int i = 0; i < 6; ++i) {
    sl[i] = box(tsVGL, ("sl" + std::to_string(i + 1)).c_str());
    // The index is captured by value; a reference would dangle once the loop is over and the lamp
    // is painted.
    sl[i]->OnPaintBuffer = [this, i](TPaintBox32& pb) { PaintLamp(pb, i); };
  }
  pBCrestCheck = box(tsVGL, "pBCrestCheck");
  pBCrestCheck->OnPaintBuffer = [this](TPaintBox32& pb) { PaintCrest(pb); };
  pbCalDataInfo = box(tsVGL, "pbCalDataInfo");
  pbCalDataInfo->OnPaintBuffer = [this](TPaintBox32& pb) { PaintData(pb); };
  // Without mouse tracking Qt reports moves only while a button is held, and the line under the
  // pointer would not be highlighted.
  pbCalDataInfo->setMouseTracking(true);
  pbCalDataInfo->OnMouseMove = [this](TPaintBox32& pb, int, int y) {
    const int line = y < pb.height() / 2 ? 1 : 2;
    // Repaints only when the pointer crosses into the other line, not on each move.
    if (line != dataHover_) {
      dataHover_ = line;
      pb.Invalidate();
    }
  };
  pbCalDataInfo->OnMouseLeave = [this](TPaintBox32& pb) {
    // Zero stands for no line, since the lines are numbered 1 and 2.
    dataHover_ = 0;
    pb.Invalidate();
  };
  pbCalDataInfo->OnMouseUp = [this](TPaintBox32& pb, Qt::MouseButton b, int, int y) {
    // The clicked line is worked out from the position again rather than from dataHover_, so it
    // does not depend on a move having come first.
    if (b == Qt::LeftButton) logic_.ClickDataLine(y < pb.height() / 2 ? 1 : 2);
  };
  pbFortschritt = box(tsVGL, "pbFortschritt");
  pbFortschritt->OnPaintBuffer = [this](TPaintBox32& pb) { PaintProgress(pb); };
  pbUseIp = box(tsVGL, "checkUseIp");
  PaintSel(*pbUseIp, checkUseIp);
  pbUseIp->OnClick = [this](TPaintBox32&) { logic_.ClickUseIp(); };

  // Result and warning pages.
  lMikroInfo = label(tsEnde, "lMikroInfo");
  lResult = label(tsEnde, "lResult");
  lCalLogInfo = label(tsEnde, "lCalLogInfo");
  lCalLogInfo->setWordWrap(true);
  pbWarnung = box(tsWarnung, "pbWarnung");
  pbWarnung->OnPaintBuffer = [this](TPaintBox32& pb) { PaintWarning(pb); };

  // Frame: steps panel, status line, buttons.
  pbSteps = box(this, "pbSteps");
  pbSteps->OnPaintBuffer = [this](TPaintBox32& pb) { PaintSteps(pb); };
  pbStatus = box(this, "pbStatus");
  pbStatus->OnPaintBuffer = [this](TPaintBox32& pb) { PaintStatus(pb); };
  pbCancel = new TVXButton(this, TVXButton::FamilyB);
  pbCancel->setObjectName(QStringLiteral("pbCancel"));
  pbMitte = new TVXButton(this, TVXButton::FamilyB);
  pbMitte->setObjectName(QStringLiteral("pbMitte"));
  pbRechts = new TVXButton(this, TVXButton::FamilyB);
  pbRechts->setObjectName(QStringLiteral("pbRechts"));
  pbCancel->OnAction = [this] { logic_.Cancel(); };
  pbMitte->OnAction = [this] { logic_.PressMiddle(); };
  pbRechts->OnAction = [this] { logic_.PressRight(); };

  // Timers.
  tLevel = new QTimer(this);
  // The level and measuring timers repeat four times a second until the timer hook stops them.
  // tShowNext fires once, three seconds after its latest start, because starting a running QTimer
  // restarts its countdown.
  tLevel->setInterval(250);
  connect(tLevel, &QTimer::timeout, this, [this] { logic_.LevelTick(); });
  tMess = new QTimer(this);
  tMess->setInterval(250);
  connect(tMess, &QTimer::timeout, this, [this] { logic_.MessTick(); });
  tShowNext = new QTimer(this);
  tShowNext->setInterval(3000);
  tShowNext->setSingleShot(true);
  connect(tShowNext, &QTimer::timeout, this, [this] { logic_.ShowNextFired(); });

  // The logic's connections.
  handle_ = RegisterWindow(this, [this](unsigned msg, std::intptr_t code, std::intptr_t arg) {
    // Only command messages reach logic_; other messages to this handle are dropped. The handle is
    // also the address logic_ uses to post to itself, so it is registered before that hook is set.
    if (msg == WM_VX_COMMAND) logic_.TalkToMe(static_cast<int>(code), arg);
  });
  logic_.SetTimerHook([this](TKalTimer t, bool on) {
    // Whatever is neither Level nor Mess ends up at tShowNext, so another timer kind would need
    // its own branch here.
    QTimer* timer = t == TKalTimer::Level ? tLevel : t == TKalTimer::Mess ? tMess : tShowNext;
    if (on)
      timer->start();
    else
      timer->stop();
  });
  // The main window's handle is loaded at each post, not once at construction, so a later change
  // of the handle is followed.
  logic_.SetPostToMain([](int code, std::intptr_t arg) { PostCommand(MainWindowHandle.load(), code, arg); });
  logic_.SetPostToSelf([this](int code, std::intptr_t arg) { PostCommand(handle_, code, arg); });
  logic_.SetOnChanged([this] { Refresh(); });
  // done() hides the dialog, stores the result and ends a running exec(), so closing decided by
  // logic_ takes the same way out as an ordinary dialog result.
  logic_.SetOnClose([this](int result) { done(result); });

  // The owner supplies the scale because the dialog itself has not been shown yet; showEvent later
  // follows the screen it appears on.
  ApplyScale(ScreenScale(owner));
}

TKalibrierung::~TKalibrierung() {
  // These three hooks reach back into the dialog and its widgets, so they are emptied before
  // Cancel can call them during destruction. The two posting hooks stay in place for Cancel to
  // use.
  logic_.SetOnChanged({});
  logic_.SetOnClose({});
  logic_.SetTimerHook({});
  // Closing without a result still ends the timers and takes the snapshot off the web.
  if (!logic_.Closed()) logic_.Cancel();
  // Comes after Cancel because the self-posting hook still uses handle_ until then.
  UnregisterWindow(handle_);
}

void TKalibrierung::SetCalibratorText(const QString& text) {
  // Stores the text in logic_ first and then fills the memo under the flag, so the memo's
  // textChanged does not send it back. The flag ends up false whatever it was before, so this must
  // not be called from inside Refresh.
  logic_.SetCalibratorText(text);
  refreshing_ = true;
  SetMemoText(mCalibrator, text);
  refreshing_ = false;
}

void TKalibrierung::EnableCalibratorEdit(bool canEdit) {
  // Both places are told: the memo changes at once, and Refresh later sets its read-only state
  // again from the view kept by logic_.
  logic_.EnableCalibratorEdit(canEdit);
  mCalibrator->setReadOnly(!canEdit);
}

// Writes the state as one line of key=value pairs. A hidden middle or right button has an h after
// its mode number, so a mode of 3 reads 3 when visible and 3h when hidden. The order of the arg()
// calls matters, as each fills the lowest placeholder still open.
QString TKalibrierung::TestState() const {
  const TKalibrierungLogic& k = logic_;
  // calM and calR are the values in force, calRes what the last measuring phase gave; the result
  // page's lines follow as it shows them.
  return QStringLiteral(
             "cIndex=%1 mitte=%2%3 rechts=%4%5 status=%6 calM=%7 calR=%8 mcg=%9 maxDb=%10 crest=%11 calRes=%12")
             .arg(k.cIndex)
             .arg(k.modeBMitte)
             .arg(k.V().mitteVisible ? QString() : QStringLiteral("h"))
             .arg(k.modeBRechts)
             .arg(k.V().rechtsVisible ? QString() : QStringLiteral("h"))
             .arg(k.lastStatus)
             .arg(QString::number(k.GetCalM(), 'f', 3), QString::number(k.GetCalR(), 'f', 3))
             .arg(k.GetMCG() ? 1 : 0)
             .arg(QString::number(k.GetMaxDb(), 'f', 3), QString::number(k.GetCrest(), 'f', 3),
                  QString::number(k.GetCalResult(), 'f', 3)) +
         QStringLiteral(" result=") + k.V().resultLines.join(QStringLiteral(" / "));
}

// ---------------------------------------------------------------------------------------------

void TKalibrierung::Refresh() {
  // Setting widgets below can emit signals, and a change hook may call back in here. The flag
  // turns such a nested call into a no-op, and the entry handlers test the same flag.
  if (refreshing_) return;
  refreshing_ = true;
  const TKalibrierungLogic& k = logic_;
  const auto& v = k.V();
  setWindowTitle(v.caption);
  QWidget* pages[] = {tsArt, tsBeschreibung, tsKalibrierung, tsRef, tsVGL, tsEnde, tsWarnung};
  // The array above is indexed by the numeric value of v.page, so its order must equal the enum's;
  // a swapped pair would show the wrong page without any error.
  pcSelect->setCurrentWidget(pages[static_cast<int>(v.page)]);

  // Mode page.
  lMethod->setText(GetUiText(545));
  lMics->setText(GetUiText(548));
  lMethod->setVisible(v.showMethod);
  pbCalCal->setVisible(v.showMethod);
  pbCalSpl->setVisible(v.showMethod);
  // The first argument is whether the box is marked, the second whether it can be used. Only the
  // method boxes can be disabled here.
  CheckCalCal.SetStatus(k.Berechnungs_art == 0, v.methodEnabled);
  CheckCalSpl.SetStatus(k.Berechnungs_art == 1, v.methodEnabled);
  for (QWidget* w : {static_cast<QWidget*>(lMics), static_cast<QWidget*>(pbDMic), static_cast<QWidget*>(pbDBoth),
                     static_cast<QWidget*>(pbDRef)})
    w->setVisible(v.showMics);
  CheckDMic.SetStatus(k.DualMode == 1 && k.CurrentMic == 1, true);
  CheckDBoth.SetStatus(k.DualMode == 2, true);
  CheckDRef.SetStatus(k.DualMode == 1 && k.CurrentMic == 2, true);
  checkUseIp.SetStatus(k.ipChecked, true);

  // Description, entries.
  lDescription->setText(v.descriptionHeader);
  // The memo is rewritten only if its text differs. While the user types, both sides already
  // agree, so the caret and the undo history are left alone.
  if (mCalibrator->toPlainText() != k.calibratorText) SetMemoText(mCalibrator, k.calibratorText);
  mCalibrator->setReadOnly(v.memoReadOnly);
  lNominal1->setText(GetUiText(553));
  lNominal2->setText(GetUiText(554));
  lHintCal->setText(v.decimalHint);
  lHintRef->setText(v.decimalHint);
  lRefInfo->setText(GetUiText(544));
  lRefCaption->setText(GetUiText(543));
  // setText moves the caret to the end, so an unconditional call would make it jump on each
  // keystroke in the middle of a number. The comparison avoids that for both entries.
  if (Edit_Calibrator_SPL->text() != v.editCalibrator) Edit_Calibrator_SPL->setText(v.editCalibrator);
  if (Edit_SPL_REF->text() != v.editRef) Edit_SPL_REF->setText(v.editRef);
  const QColor inputBack = ToQColorWin(ColInputBack);
  // A TColor keeps red in its lowest byte, so this value is pure red and not blue.
  const QColor invalid = ToQColorWin(static_cast<TColor>(0x0000FF));
  for (auto [e, ok] :
       {std::pair{Edit_Calibrator_SPL, v.editCalibratorValid}, std::pair{Edit_SPL_REF, v.editRefValid}}) {
    QPalette p = e->palette();
    p.setColor(QPalette::Base, ok ? inputBack : invalid);
    p.setColor(QPalette::Text, ToQColorWin(ColInputText));
    e->setPalette(p);
  }

  // Measuring page.
  for (int i = 0; i < 4; ++i) {
    lInfo[i]->setText(v.lines[i]);
    lInfo[i]->setVisible(v.linesVisible[i] || (i == 3 && v.kalOnVisible && v.linesVisible[3]));
  }
  // The fourth line is the caption under the big label during the level check.
  const int m = Round32(16 * mySf_), line = Round32(24 * mySf_);
  // At scale 1 the fourth line sits at 16 + 48 = 64 under the big label, otherwise at 16 + 3 * 24
  // = 88 as the fourth text row. Relayout puts it at the row position regardless, which is why
  // Refresh has to run after it.
  lInfo[3]->move(m, v.kalOnVisible ? m + Round32(48 * mySf_) : m + 3 * line);
  lKalOn->setText(v.kalOn);
  lKalOn->setVisible(v.kalOnVisible);
  lLowInput->setText(v.lowInput1);
  lLowInput2->setText(v.lowInput2);
  lLowInput->setVisible(v.lowInputVisible);
  lLowInput2->setVisible(v.lowInputVisible);
  for (int i = 0; i < 6; ++i) {
    sl[i]->setVisible(v.lampsVisible[i]);
    // Lamps read their colour from logic_ while painting, so a new colour shows only after a
    // repaint, even if the visibility has not changed.
    sl[i]->Invalidate();
  }
  pBCrestCheck->setVisible(v.crestVisible);
  pBCrestCheck->Invalidate();
  pbCalDataInfo->setVisible(v.dataVisible);
  pbCalDataInfo->Invalidate();
  pbFortschritt->setVisible(v.progressVisible);
  pbFortschritt->Invalidate();
  pbUseIp->setVisible(v.remoteVisible);
  pbUseIp->Invalidate();

  // Result page.
  lMikroInfo->setText(v.mikroInfo);
  lResult->setText(v.resultLines.join(QLatin1Char('\n')));
  lCalLogInfo->setText(k.CalLogInfo());
  lCalLogInfo->setVisible(k.useOffsetWarning);
  pbWarnung->Invalidate();

  // Buttons.
  const bool verifying = k.Verifying();
  pbCancel->SetCaption(GetUiText(403));
  // Captions are set before PlaceButtons below, which measures them to find the widths.
  pbMitte->SetCaption(ButtonCaption(k.modeBMitte, verifying));
  pbRechts->SetCaption(ButtonCaption(k.modeBRechts, verifying));
  pbMitte->setVisible(v.mitteVisible);
  pbRechts->setVisible(v.rechtsVisible);
  PlaceButtons();
  // The list needs one element type, so the buttons are cast to their paint box base.
  for (TPaintBox32* b :
       {pbCalCal, pbCalSpl, pbDMic, pbDBoth, pbDRef, pbSteps, pbStatus, static_cast<TPaintBox32*>(pbCancel),
        static_cast<TPaintBox32*>(pbMitte), static_cast<TPaintBox32*>(pbRechts)})
    b->Invalidate();
  // Must be reached on every way out past the guard. If the flag stayed set, later refreshes would
  // return at once and typed text would no longer reach logic_.
  refreshing_ = false;
}

// Builds the menu anew for each request and runs it modally, so it can live on the stack. The
// header is a plain label with no handler; the other entries hand their list index to
// logic_.ChoosePopup.
void TKalibrierung::PopupCalibrator(const QPoint& pos) {
  QMenu menu(this);
  auto* header = new QWidgetAction(&menu);
  auto* hl = new QLabel(GetUiText(931));
  QFont bold = hl->font();
  bold.setBold(true);
  hl->setFont(bold);
  hl->setAlignment(Qt::AlignCenter);
  hl->setContentsMargins(8, 4, 8, 4);
  // The action takes ownership of the label, and the menu owns the action, so both go when the
  // menu is destroyed.
  header->setDefaultWidget(hl);
  menu.addAction(header);
  const QStringList items = logic_.PopupItems();
  for (int i = 0; i < items.size(); ++i) {
    // Sets the first two entries apart from the rest. With two entries or fewer no separator
    // appears, and since it is not counted in i the indices stay those of PopupItems.
    if (i == 2) menu.addSeparator();
    QAction* a = menu.addAction(items[i]);
    connect(a, &QAction::triggered, this, [this, i] { logic_.ChoosePopup(i); });
  }
  // The position arrives relative to the entry field, while a menu is placed in screen
  // coordinates.
  menu.exec(Edit_Calibrator_SPL->mapToGlobal(pos));
}

// ---------------------------------------------------------------------------------------------
// Painting

void TKalibrierung::PaintSel(TPaintBox32& pb, TSelBox& sel) {
  // The scale is read at paint time through this, so a change of scale needs only a repaint and no
  // new handler.
  pb.OnPaintBuffer = [this, &sel](TPaintBox32& b) {
    b.Buffer().Clear(Col32Background);
    sel.Paint(b.Buffer(), mySf_);
  };
}

// Measures on a tiny bitmap that exists only to carry the font. At scale 1 the panel is the widest
// text plus 14 + 32 = 46; PaintSteps starts its text at 8 + 14 + 6 = 28, which leaves 18 free on
// the right. Changing either sum means checking the other.
int TKalibrierung::StepsWidth() {
  TBitmap32 probe;
  probe.SetSize(4, 4);
  SetPaintFont(probe, mySf_);
  int w = 0;
  // Every entry fits (the reference microphone's are the longest in some languages).
  for (int id : {492, 493, 494, 1046, 495, 1047, 1045, 496, 1087, 497, 1109, 498})
    w = std::max(w, probe.TextWidth(GetUiText(id)));
  return w + Round32(14 * mySf_) + Round32(32 * mySf_);
}

void TKalibrierung::PaintSteps(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Panel);
  SetPaintFont(b, mySf_);
  // Twelve rows share the panel: a height of 340 gives rows of 28. The lower bound keeps the row
  // height from becoming zero in a very small panel.
  const int lh = std::max(1, pb.height() / 12);
  const int indent = Round32(14 * mySf_);
  const int sq = Round32(14 * mySf_);
  const int left = Round32(8 * mySf_);
  int y = Round32(8 * mySf_);
  bool past = false;
  // The secondary text colour: halfway between the text and the panel.
  const TColor32 text = Color32(ColText);
  // Averages each colour channel separately, for example 255 and 155 give 205, so the dimmed text
  // keeps its contrast direction on light and dark panels alike.
  const TColor secondary = WinColor(Color32((RedComponent(text) + RedComponent(Col32Panel)) / 2,
                                            (GreenComponent(text) + GreenComponent(Col32Panel)) / 2,
                                            (BlueComponent(text) + BlueComponent(Col32Panel)) / 2));
  for (const TKalStep& s : logic_.Steps()) {
    const int th = b.TextHeight(s.text);
    // Entries up to and including the current one use the full text colour, and those below it the
    // dimmed one. It works because past is set only after the current entry's text has been drawn.
    b.Font.Color = past ? secondary : ColText;
    b.Textout(left + indent + Round32(6 * mySf_), y + (lh - th) / 2, s.text);
    if (s.index == logic_.rectIndex) {
      TCanvas32 c(b);
      // Only the current step gets a square, red when the view flags it and in the highlight
      // colour otherwise.
      c.AddSolidBrush(logic_.V().stepRed ? Col32Red : Col32Highlight);
      c.AddStrokeBrush(Color32(ColText), 1.0);
      const double top = y + (lh - sq) / 2.0;
      c.RoundRect({static_cast<double>(left), top, static_cast<double>(left + sq), top + sq}, 3 * mySf_);
      past = true;
    }
    y += lh;
  }
}

void TKalibrierung::PaintStatus(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Background);
  b.HorzLineS(0, 0, pb.width() - 1, Color32(ColText));
  SetPaintFont(b, mySf_, false, 11);
  // Text too long for its field ends in an ellipsis instead of running into the other half. The
  // fields start at y = 1 to stay clear of the line drawn on row 0.
  const unsigned f = tfCenter | tfVCenter | tfSingleLine | tfEndEllipsis;
  if (logic_.SplitStatus()) {
    b.TextRect({0, 1, pb.width() / 2, pb.height()}, f, logic_.StatusLeft());
    b.TextRect({pb.width() / 2, 1, pb.width(), pb.height()}, f, logic_.StatusRight());
  } else {
    b.TextRect({0, 1, pb.width(), pb.height()}, f, logic_.StatusLeft());
  }
}

void TKalibrierung::PaintLamp(TPaintBox32& pb, int i) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Background);
  TCanvas32 c(b);
  c.AddSolidBrush(LampColour(logic_.V().lamps[i]));
  c.AddStrokeBrush(Color32(ColText), std::max(1.0, mySf_));
  // Keeps the outline inside the box: a lamp of 28 pixels at scale 1 gets a radius of 14 - 2 = 12.
  const double r = std::min(pb.width(), pb.height()) / 2.0 - 2 * mySf_;
  c.Circle({pb.width() / 2.0, pb.height() / 2.0}, r);
}

void TKalibrierung::PaintCrest(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Background);
  SetPaintFont(b, mySf_, true);
  const int colour = logic_.CrestColour();
  // Only red and yellow colour the text. Green, like any other value, falls back to the normal
  // text colour, unlike in LampColour.
  b.Font.Color = colour == kKalLampRed      ? WinColor(Col32Red)
                 : colour == kKalLampYellow ? WinColor(Col32Yellow)
                                            : ColText;
  b.TextRect(pb.ClientRect(), tfCenter | tfVCenter | tfSingleLine | tfEndEllipsis, logic_.CrestText());
}

void TKalibrierung::PaintData(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Background);
  const int h = pb.height() / 2;
  // While progress is shown, the lines are not highlighted under the pointer.
  const bool hoverable = !logic_.V().progressVisible;
  for (int line = 1; line <= 2; ++line) {
    const TRect r{0, (line - 1) * h, pb.width(), line * h};
    if (hoverable && dataHover_ == line) b.FillRectS(r, Col32Highlight);
    SetPaintFont(b, mySf_, line == 1);
    const int pad = Round32(6 * mySf_);
    QString label = line == 1 ? GetUiText(1019) : GetUiText(1121) + QStringLiteral(": ");
    b.Textout(pad, r.Top + (h - b.TextHeight(label)) / 2, label);
    const int x = pad + b.TextWidth(label) + Round32(6 * mySf_);
    b.Font.Bold = line == 2;
    // Only the first line of the calibrator text is shown, as the memo may hold several and there
    // is room for one here.
    const QString value = line == 1 ? logic_.GetCalibratorText().section(QLatin1Char('\n'), 0, 0).trimmed()
                                    : CalFixed(logic_.refVal, 1, 4) + QStringLiteral(" dB");
    const int iconW = Round32(18 * mySf_);
    // The text field ends before the icon's column, so a long name is cut with an ellipsis and
    // does not run under the pencil.
    b.TextRect({x, r.Top, pb.width() - iconW - pad, r.Bottom}, tfLeft | tfVCenter | tfSingleLine | tfEndEllipsis,
               value);
    // The edit icon: a pencil.
    TCanvas32 c(b);
    c.AddStrokeBrush(Color32(ColText), 1.5 * mySf_);
    const double cx = pb.width() - pad - iconW / 2.0, cy = r.Top + h / 2.0, s = 5 * mySf_;
    c.BeginPath();
    c.MoveTo(cx - s, cy + s);
    c.LineTo(cx + s, cy - s);
    c.EndPath();
    c.BeginPath();
    c.MoveTo(cx - s, cy + s);
    c.LineTo(cx - s + 2 * mySf_, cy + s);
    c.EndPath();
  }
}

void TKalibrierung::PaintProgress(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Background);
  // The lower bound avoids a division by zero when no sample count has been set, and the clamp
  // keeps the bar inside its frame if the counter runs past the maximum.
  const int max = std::max(1, logic_.maxSamples);
  const double frac = std::clamp(static_cast<double>(logic_.sampleCounter) / max, 0.0, 1.0);
  const int barH = Round32(10 * mySf_);
  b.FrameRectS({0, 0, pb.width(), barH}, Color32(ColText));
  // Fills inside the one-pixel frame. In a box 568 wide, half the samples give 1 + 283, so the
  // fill spans 1 to 284; all of them reach 567, just before the right frame line.
  b.FillRectS({1, 1, 1 + Round32((pb.width() - 2) * frac), barH - 1}, Col32Highlight);
  SetPaintFont(b, mySf_);
  b.TextRect({0, barH, pb.width(), pb.height()}, tfCenter | tfVCenter | tfSingleLine, logic_.ProgressText());
}

void TKalibrierung::PaintWarning(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Background);
  const int icon = Round32(40 * mySf_);
  // The badge is drawn on its own square bitmap and then copied to the corner. It is cleared to
  // the page colour first so that its surroundings match the page.
  TBitmap32 badge;
  badge.SetSize(icon, icon);
  badge.Clear(Col32Background);
  DrawHintIcon(badge, logic_.WarningOk() ? 1 : 2);
  b.Draw(0, 0, badge);
  const int left = icon + Round32(14 * mySf_);
  SetPaintFont(b, mySf_, true, 14);
  b.TextRect({left, 0, pb.width(), icon}, tfLeft | tfVCenter | tfSingleLine | tfEndEllipsis, logic_.WarningHeader());
  SetPaintFont(b, mySf_);
  QString text = logic_.WarningDisplayText();
  // Both kinds of line ending are brought to one form before the text is wrapped and drawn.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  b.TextRect({left, icon + Round32(8 * mySf_), pb.width(), pb.height()}, tfLeft | tfWordBreak, text);
}

// ---------------------------------------------------------------------------------------------

void TKalibrierung::ApplyScale(double sf) {
  // Lays out at the wished scale first, because the size to compare with the screen is known only
  // afterwards. If no screen is found, that layout stands.
  LayoutAtScale(sf);
  const QScreen* sc = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!sc) return;
  // The window manager's frame as the main window has it (a title bar and borders before the
  // wizard is shown for the first time).
  QSize frame(16, 48);
  // frameGeometry includes the title bar and borders and geometry does not, so the difference is
  // the frame. The fixed guess above serves when the owner is missing or hidden.
  if (const QWidget* owner = parentWidget(); owner && owner->isVisible())
    frame = owner->frameGeometry().size() - owner->geometry().size();
  const QSize room = sc->availableGeometry().size() - frame;
  // Texts do not scale exactly with their font: a second step takes up what the first left over.
  for (int i = 0; i < 3 && (width() > room.width() || height() > room.height()); ++i)
    LayoutAtScale(mySf_ * std::min(double(room.width()) / width(), double(room.height()) / height()));
}

// Sets mySf_ before anything else, since Relayout, PlaceButtons and the painting read the scale
// from there. ApplyScale may call it several times, each call replacing the previous scale.
void TKalibrierung::LayoutAtScale(double sf) {
  mySf_ = sf;
  QPalette form = palette();
  form.setColor(QPalette::Window, ToQColorWin(ColBackground));
  form.setColor(QPalette::WindowText, ToQColorWin(ColText));
  form.setColor(QPalette::Base, ToQColorWin(ColInputBack));
  form.setColor(QPalette::Text, ToQColorWin(ColInputText));
  setPalette(form);
  setAutoFillBackground(true);
  QFont f(ResolveFontFamily(QStringLiteral("VERDANA")));
  f.setPixelSize(Round32(12.375 * sf));
  // The search covers the labels on all pages and gives them the common font and palette. The big
  // label and the two low-input lines get their own settings further down, so those must stay
  // after this loop.
  for (QLabel* l : findChildren<QLabel*>()) {
    QFont lf = f;
    lf.setBold(l == lMethod || l == lMics || l == lDescription || l == lNominal1 || l == lMikroInfo ||
               l == lRefCaption);
    l->setFont(lf);
    l->setPalette(form);
  }
  QFont big = f;
  big.setPixelSize(Round32(26 * sf));
  big.setBold(true);
  lKalOn->setFont(big);
  QPalette warn = form;
  warn.setColor(QPalette::WindowText, ToQColorWin(WinColor(Col32Red)));
  lLowInput->setPalette(warn);
  lLowInput2->setPalette(warn);
  QFont entry = f;
  entry.setPixelSize(Round32(16 * sf));
  Edit_Calibrator_SPL->setFont(entry);
  Edit_SPL_REF->setFont(entry);
  StyleMemo(mCalibrator, sf);
  for (TVXButton* b : {pbCancel, pbMitte, pbRechts}) {
    InitButton(*b, sf, true);
    SetButtonFont(*b, sf);
  }
  // Relayout resets positions to their defaults, and Refresh then moves the fourth line and fits
  // the buttons to their captions. The other way round, those adjustments would be lost.
  Relayout();
  Refresh();
}

// Places everything from the scale alone: the pages at the left, the steps beside them, the
// buttons below, and the status line across the bottom. The window size is the sum of these parts,
// with the steps panel as wide as its longest text.
void TKalibrierung::Relayout() {
  const double s = mySf_;
  const int m = Round32(16 * s);
  const int pageW = Round32(600 * s), pageH = Round32(340 * s);
  const int stepsW = StepsWidth();
  pcSelect->setGeometry(0, 0, pageW, pageH);
  pbSteps->setGeometry(pageW, 0, stepsW, pageH);
  const int width = pageW + stepsW;
  const TSize bs = DefaultButtonSize(s);
  const int by = pageH + m;
  pbCancel->setGeometry(m, by, bs.cx, bs.cy);
  pbRechts->setGeometry(width - m - bs.cx, by, bs.cx, bs.cy);
  // Twice the margin plus button width leaves one margin between the two buttons. PlaceButtons
  // then replaces the horizontal values of both but keeps the y set here.
  pbMitte->setGeometry(width - 2 * (m + bs.cx), by, bs.cx, bs.cy);
  PlaceButtons();
  const int statusTop = by + bs.cy + m;
  const int statusH = Round32(24 * s);
  pbStatus->setGeometry(0, statusTop, width, statusH);
  // The fixed size stops the user from resizing the window and takes effect at once, which the
  // fitting loop in ApplyScale relies on when it reads width() and height().
  setFixedSize(width, statusTop + statusH);

  const int w = pageW - 2 * m;
  auto place = [&](QWidget* wd, int y, int h) { wd->setGeometry(m, y, w, h); };
  const int line = Round32(24 * s);
  // Mode page.
  int y = m;
  place(lMethod, y, line);
  place(pbCalCal, y + line, line);
  place(pbCalSpl, y + 2 * line, line);
  y += 4 * line;
  place(lMics, y, line);
  place(pbDMic, y + line, line);
  place(pbDBoth, y + 2 * line, line);
  place(pbDRef, y + 3 * line, line);
  // Description page.
  place(lDescription, m, line);
  place(mCalibrator, m + line + Round32(4 * s), Round32(200 * s));
  // Nominal-level page.
  place(lNominal1, m, line);
  Edit_Calibrator_SPL->setGeometry(m, m + line + Round32(8 * s), Round32(160 * s), Round32(32 * s));
  place(lNominal2, m + line + Round32(52 * s), line);
  place(lHintCal, m + 2 * line + Round32(60 * s), line);
  // Reading page.
  place(lRefInfo, m, Round32(170 * s));
  place(lRefCaption, m + Round32(180 * s), line);
  Edit_SPL_REF->setGeometry(m, m + Round32(180 * s) + line, Round32(160 * s), Round32(32 * s));
  place(lHintRef, m + Round32(220 * s) + line, line);
  // Measuring page.
  for (int i = 0; i < 3; ++i) place(lInfo[i], m + i * line, line);
  // Lies over the area of the first text rows, so which of them appears is left to the visibility
  // flags in the view.
  lKalOn->setGeometry(m, m, w, Round32(44 * s));
  place(lInfo[3], m + 3 * line, line);
  const int lamp = Round32(28 * s);
  const int lampsY = m + Round32(48 * s) + line + Round32(4 * s);
  // Centres the row of six lamps and five gaps. At scale 1 that is 16 + (568 - 168 - 50) / 2 =
  // 191.
  const int lampsX = m + (w - 6 * lamp - 5 * Round32(10 * s)) / 2;
  for (int i = 0; i < 6; ++i) sl[i]->setGeometry(lampsX + i * (lamp + Round32(10 * s)), lampsY, lamp, lamp);
  place(lLowInput, lampsY + lamp + Round32(6 * s), line);
  place(lLowInput2, lampsY + lamp + Round32(6 * s) + line, line);
  // Shares its place with the first low-input line; Refresh decides through the view which of them
  // is visible.
  place(pBCrestCheck, lampsY + lamp + Round32(6 * s), line);
  place(pbUseIp, m + 4 * line, line);
  const int dataY = pageH - Round32(112 * s);
  // Counted from the bottom of the page: at scale 1 the data box covers 228 to 280 and the
  // progress box 284 to 324, leaving the usual margin of 16 below.
  place(pbCalDataInfo, dataY, Round32(52 * s));
  place(pbFortschritt, dataY + Round32(56 * s), Round32(40 * s));
  // Result and warning pages.
  place(lMikroInfo, m, line);
  // At scale 1 this covers 46 to 166, and the log note below starts at 170. A taller result needs
  // the note moved as well.
  place(lResult, m + line + Round32(6 * s), Round32(6 * 20 * s));
  place(lCalLogInfo, m + line + Round32(130 * s), Round32(60 * s));
  pbWarnung->setGeometry(m, m, w, pageH - 2 * m);
}

// The right and the middle button from the right edge, each as wide as its caption needs and
// never narrower than the default.
void TKalibrierung::PlaceButtons() {
  const int m = Round32(16 * mySf_);
  // QRect::right() is the last column inside the rectangle, one less than the true edge, hence the
  // + 1. Relayout must already have placed the steps panel.
  const int right = pbSteps->geometry().right() + 1 - m;
  const TSize bs = DefaultButtonSize(mySf_);
  const int wr = std::max(bs.cx, ButtonWidthForText(*pbRechts, pbRechts->Caption(), mySf_));
  const int wm = std::max(bs.cx, ButtonWidthForText(*pbMitte, pbMitte->Caption(), mySf_));
  pbRechts->setGeometry(right - wr, pbRechts->y(), wr, bs.cy);
  // The middle button is placed from the right button's actual width, so a long caption there
  // pushes it left. This holds even while the right button is hidden.
  pbMitte->setGeometry(right - wr - m - wm, pbMitte->y(), wm, bs.cy);
}

void TKalibrierung::keyPressEvent(QKeyEvent* e) {
  // Handled here so that QDialog does not press a default button by itself; what Enter does is up
  // to logic_.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    logic_.KeyEnter();
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    logic_.Cancel();
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

// Sends the dialog's own cancel path through logic_ first. Once that is closed the base class
// takes over, which also keeps the two from calling each other in circles.
void TKalibrierung::reject() {
  if (!logic_.Closed())
    logic_.Cancel();  // closes through done(2)
  else
    QDialog::reject();
}

void TKalibrierung::closeEvent(QCloseEvent* e) {
  if (!logic_.Closed()) {
    // The event is refused before Cancel runs, so Qt does not close the window itself; the close
    // hook ends the dialog instead. A close event that arrives once logic_ is closed goes the
    // ordinary way.
    e->ignore();
    logic_.Cancel();
    return;
  }
  QDialog::closeEvent(e);
}

void TKalibrierung::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // screenHooked_ is a member so that its state lasts from one showing of the window to the next.
  // A new scale arrives through ApplyScale, so the window is also fitted to the screen again.
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

}  // namespace vx
