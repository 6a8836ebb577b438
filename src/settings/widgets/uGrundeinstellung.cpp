/*
 * Shows the basic settings as painted boxes and two interval edits, with a logic object holding
 * the state behind them. A click on a box runs one operation of the logic, after which Refresh
 * reads every registered box again. The interval edits take another path: nothing here connects
 * them to the logic, so what is typed reaches it only when Values is called. Code that wants the
 * result should therefore use Values and not read the logic directly. Fonts, colours and positions
 * all go through ApplyScale, which ends in Relayout.
 */
#include "settings/widgets/uGrundeinstellung.h"

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>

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
QLabel* MakeLabel(QWidget* parent, const char* name, int textId) {
  auto* l = new QLabel(GetUiText(textId), parent);
  l->setObjectName(QLatin1String(name));
  return l;
}

// The limits given here are used twice: by the spin edit itself and again in Values, which clamps
// typed text to minimum() and maximum().
QSpinBox* MakeSpin(QWidget* parent, const char* name, int lo, int hi) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QLatin1String(name));
  s->setRange(lo, hi);
  // A value typed outside the range is taken as the nearest end.
  s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  return s;
}
}  // namespace

TGrundeinstellung::TGrundeinstellung(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TGrundeinstellung"));
  setWindowTitle(GetUiText(210));
  lMics = MakeLabel(this, "lMics", 479);
  lVu = MakeLabel(this, "lVu", 480);
  lKal = MakeLabel(this, "lKal", 430);
  lPw = MakeLabel(this, "lPw", 1086);
  lPrecision = MakeLabel(this, "lPrecision", 1076);
  lOff = MakeLabel(this, "lOff", 1087);
  lKalIntervall = MakeLabel(this, "lKalIntervall", 1083);
  lOffIntervall = MakeLabel(this, "lOffIntervall", 1084);
  lKalDays = MakeLabel(this, "lKalDays", 1085);
  lOffDays = MakeLabel(this, "lOffDays", 1085);
  // The click handlers refer to the member logic_ itself and to nothing local to the constructor,
  // so they stay valid as long as the dialog lives.
  TGrundeinstellungLogic& g = logic_;
  pbCheckOne = AddBox("CheckOne", g.CheckOne, [&g] { return g.ClickCheckOne(); });
  pbCheckTwo = AddBox("CheckTwo", g.CheckTwo, [&g] { return g.ClickCheckTwo(); });
  pbCheckVu0 = AddBox("CheckVu0", g.CheckVu0, [&g] { return g.ClickVu(kVuLeftMeasurement); });
  pbCheckVu1 = AddBox("CheckVu1", g.CheckVu1, [&g] { return g.ClickVu(kVuLeftReference); });
  pbCheckVu2 = AddBox("CheckVu2", g.CheckVu2, [&g] { return g.ClickVu(kVuByInput); });
  pbCheckPW = AddBox("CheckPW", g.CheckPW, [&g] { return g.ClickPW(); });
  pbCheckPwForce = AddBox("CheckPwForce", g.CheckPwForce, [&g] { return g.ClickPwForce(); });
  // The three class boxes share one operation and differ only in its argument, with 0 passed by
  // the Off box. The level meter's boxes work the same way with their kVu constants.
  pbCheckClass2 = AddBox("CheckClass2", g.CheckClass2, [&g] { return g.ClickPrecision(2); });
  pbCheckClass1 = AddBox("CheckClass1", g.CheckClass1, [&g] { return g.ClickPrecision(1); });
  pbCheckClassOff = AddBox("CheckClassOff", g.CheckClassOff, [&g] { return g.ClickPrecision(0); });
  pbCheckCalStart = AddBox("CheckCalStart", g.CheckCalStart, [&g] { return g.ClickCalStart(); });
  pbCheckOffStart = AddBox("CheckOffStart", g.CheckOffStart, [&g] { return g.ClickOffStart(); });
  pbCheckEKal = AddBox("CheckEKal", g.CheckEKal, [&g] { return g.ClickEKal(); });
  pbCheckEoff = AddBox("CheckEoff", g.CheckEoff, [&g] { return g.ClickEoff(); });
  for (QWidget* w : std::initializer_list<QWidget*>{lMics, pbCheckOne, pbCheckTwo}) w->setToolTip(GetUiText(477));
  seKalIntervall = MakeSpin(this, "seKalIntervall", kKalIntervallMin, kKalIntervallMax);
  seOffIntervall = MakeSpin(this, "seOffIntervall", kOffIntervallMin, kOffIntervallMax);
  pbCancel = new TVXButton(this, TVXButton::FamilyB);
  pbApply = new TVXButton(this, TVXButton::FamilyB);
  pbCancel->setObjectName(QStringLiteral("pbCancel"));
  pbApply->setObjectName(QStringLiteral("pbApply"));
  pbCancel->SetCaption(GetUiText(403));
  pbApply->SetCaption(GetUiText(427));
  pbCancel->OnAction = [this] { reject(); };
  pbApply->OnAction = [this] { accept(); };
  // Passing the logic's own values through SetValues gives the edits and boxes their first state.
  // All widgets must exist by now, as SetValues and ApplyScale use them without a null check.
  SetValues(logic_.GetAll());
  ApplyScale(ScreenScale(owner));
}

// The box is kept by reference in the painter and by address in boxes_, so it must outlive the
// widget. The constructor passes members of logic_, which meet this. Being in boxes_ is what makes
// Refresh and Relayout include the box.
TPaintBox32* TGrundeinstellung::AddBox(const char* name, TSelBox& box, std::function<bool()> click) {
  auto* pb = new TPaintBox32(this);
  pb->setObjectName(QLatin1String(name));
  pb->OnPaintBuffer = [this, &box](TPaintBox32& p) { box.Paint(p.Buffer(), mySf_); };
  pb->OnClick = [this, click = std::move(click)](TPaintBox32&) {
    // One click may change several boxes (the microphone pair, the level meter, the classes).
    click();
    // Runs whatever click returned.
    Refresh();
  };
  boxes_.push_back({pb, &box});
  return pb;
}

void TGrundeinstellung::Refresh() {
  for (const Box& b : boxes_) {
    // The visible mark is painted from the TSelBox; the property only makes the same state
    // readable on the widget.
    b.pb->setProperty("checked", b.box->GetIsSelected());
    b.pb->setEnabled(b.box->GetIsEnabled());
    b.pb->Repaint();
  }
}

void TGrundeinstellung::SetValues(const TBasicSettings& v) {
  // The logic takes the values first and the edits are filled from what it then returns, so they
  // show its state and not the raw input.
  logic_.SetAll(v);
  seKalIntervall->setValue(logic_.GetIntervallK());
  seOffIntervall->setValue(logic_.GetIntervallO());
  Refresh();
}

// Not const, because reading also stores the typed intervals in the logic and rewrites both edits.
TBasicSettings TGrundeinstellung::Values() {
  // What is typed in a spin edit counts, even before it was confirmed, clamped into its range;
  // text that is no number leaves the value shown.
  const auto typed = [](const QSpinBox* s) {
    bool ok = false;
    // Parsing as 64 bits lets a number too large for int, such as 3000000000, still be read and
    // clamped to the maximum. With a range of 1 to 100, "500" would give 100 and "abc" the value
    // held before.
    const qlonglong v = s->cleanText().trimmed().toLongLong(&ok);
    if (!ok) return s->value();
    return static_cast<int>(std::clamp<qlonglong>(v, s->minimum(), s->maximum()));
  };
  logic_.SetIntervallK(typed(seKalIntervall));
  logic_.SetIntervallO(typed(seOffIntervall));
  // The edits are set from the logic again, so that the display and the returned values agree.
  seKalIntervall->setValue(logic_.GetIntervallK());
  seOffIntervall->setValue(logic_.GetIntervallO());
  return logic_.GetAll();
}

void TGrundeinstellung::keyPressEvent(QKeyEvent* e) {
  // QDialog would look for a default push button on Enter; here the key accepts directly. Other
  // keys go to the base class, where Escape rejects.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TGrundeinstellung::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

void TGrundeinstellung::ApplyScale(double sf) {
  // Stored first, because Relayout and the painters of the boxes read mySf_ and not the parameter.
  mySf_ = sf;
  for (TVXButton* b : {pbCancel, pbApply}) {
    InitButton(*b, sf, true);
    SetButtonFont(*b, sf);
  }
  StyleSchemeForm(*this);
  TFont32 f32;
  f32.Height = UiFontHeight(sf);
  const QFont plain = f32.ToQFont();
  for (QLabel* l : {lMics, lVu, lKal, lPw, lPrecision, lOff}) StyleCaptionLabel(l, sf);
  for (QLabel* l : {lKalIntervall, lOffIntervall, lKalDays, lOffDays}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, ToQColorWin(ColText));
    l->setPalette(p);
    l->setFont(plain);
  }
  for (QSpinBox* s : {seKalIntervall, seOffIntervall}) {
    s->setFont(plain);
    QPalette p = s->palette();
    p.setColor(QPalette::Base, ToQColorWin(ColInputBack));
    p.setColor(QPalette::Text, ToQColorWin(ColInputText));
    p.setColor(QPalette::Button, ToQColorWin(ColInputBack));
    p.setColor(QPalette::ButtonText, ToQColorWin(ColInputText));
    s->setPalette(p);
  }
  Relayout();
}

void TGrundeinstellung::Relayout() {
  const TSize bs = DefaultButtonSize(mySf_);
  // This one-pixel bitmap serves only to measure text with the font; nothing is painted on it.
  TBitmap32 probe(1, 1);
  probe.Font.Name = QStringLiteral("VERDANA");
  int widest = 0;
  // The layout gets a single box width, that of the widest box plus a scaled reserve: at a factor
  // of 1.5 the reserve is 6 pixels.
  for (const Box& b : boxes_) widest = std::max(widest, b.box->GetWidth(probe, QString(), mySf_) + Round32(4 * mySf_));
  const TGrundeinstellungLayout l = GrundeinstellungLayout(mySf_, bs.cx, bs.cy, widest);
  const auto put = [](QWidget* w, const TRect& r) { w->setGeometry(r.ToQRect()); };
  put(lMics, l.hMics);
  put(lVu, l.hVu);
  put(lKal, l.hKal);
  put(lPw, l.hPw);
  put(lPrecision, l.hPrecision);
  put(lOff, l.hOff);
  put(pbCheckOne, l.checkOne);
  put(pbCheckTwo, l.checkTwo);
  put(pbCheckVu0, l.checkVu0);
  put(pbCheckVu1, l.checkVu1);
  put(pbCheckVu2, l.checkVu2);
  put(pbCheckCalStart, l.calStart);
  put(lKalIntervall, l.kalLabel);
  put(seKalIntervall, l.seKal);
  put(lKalDays, l.kalDays);
  put(pbCheckEKal, l.eKal);
  put(pbCheckPW, l.checkPW);
  put(pbCheckPwForce, l.checkPwForce);
  put(pbCheckClass2, l.class2);
  put(pbCheckClass1, l.class1);
  put(pbCheckClassOff, l.classOff);
  put(pbCheckOffStart, l.offStart);
  put(lOffIntervall, l.offLabel);
  put(seOffIntervall, l.seOff);
  put(lOffDays, l.offDays);
  put(pbCheckEoff, l.eOff);
  put(pbCancel, l.pbCancel);
  put(pbApply, l.pbApply);
  setFixedSize(l.clientWidth, l.clientHeight);
  // A change of scale alters what the painters draw even where a widget keeps its size, so a
  // repaint is requested explicitly.
  for (const Box& b : boxes_) b.pb->Invalidate();
  pbCancel->Invalidate();
  pbApply->Invalidate();
}

}  // namespace vx
