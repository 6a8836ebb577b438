#include "calibration/widgets/uShowCalTable.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

#include <cmath>

#include "calibration/uCalLog.h"
#include "calibration/widgets/uCalLogEdit.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uColor32.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {
constexpr int kAnswerLeft = 2;  // the message dialog's left button
struct TColumn {
  double f;
  int head;
};
}  // namespace

TShowCalTable::TShowCalTable(QWidget* owner, std::shared_ptr<TCalLog> log, std::function<void()> onClosed)
    : QDialog(owner), log_(std::move(log)), model_(*log_), onClosed_(std::move(onClosed)) {
  setObjectName(QStringLiteral("TShowCalTable"));
  setWindowTitle(GetUiText(1009));
  mainM = new QMenuBar(this);
  mmMain = mainM->addMenu(GetUiText(1016));
  mmPrint = mmMain->addAction(GetUiText(698), this, [this] { PrintClick(); });
  mmMain->addSeparator();
  mmClearAll = mmMain->addAction(GetUiText(1017), this, [this] { ClearAllClick(); });
  mmMain->addSeparator();
  mmExit = mmMain->addAction(GetUiText(19), this, [this] { CloseClick(); });
  miFilter = mainM->addMenu(GetUiText(1096));
  miFilterKal = miFilter->addAction(GetUiText(430), this, [this] { FilterClick(kCalFilterCalibrations); });
  miFilterOff = miFilter->addAction(GetUiText(1087), this, [this] { FilterClick(kCalFilterVerifications); });
  miFilterAll = miFilter->addAction(GetUiText(1097), this, [this] { FilterClick(kCalFilterAll); });
  miFilter->addSeparator();
  mmFDSel = miFilter->addMenu(GetUiText(1161));
  for (QAction* a : {miFilterKal, miFilterOff, miFilterAll}) a->setCheckable(true);
  mmFDSel->menuAction()->setCheckable(true);
  QObject::connect(miFilter, &QMenu::aboutToShow, this, [this] { FilterMenuPopup(); });
  for (auto [a, n] : {std::pair{mmPrint, "mmPrint"},
                      {mmClearAll, "mmClearAll"},
                      {mmExit, "mmExit"},
                      {miFilterKal, "miFilterKal"},
                      {miFilterOff, "miFilterOff"},
                      {miFilterAll, "miFilterAll"}})
    a->setObjectName(QLatin1String(n));

  pbMain = new TPaintBox32(this);
  pbRight = new TPaintBox32(this);
  pbBottom = new TPaintBox32(this);
  pbDevice = new TPaintBox32(this);
  pbClose = new TVXButton(this, TVXButton::FamilyB);
  pbDelete = new TVXButton(this, TVXButton::FamilyB);
  pbEdit = new TVXButton(this, TVXButton::FamilyB);
  for (auto [w, n] : {std::pair<QWidget*, const char*>{pbMain, "pbMain"},
                      {pbRight, "pbRight"},
                      {pbBottom, "pbBottom"},
                      {pbDevice, "pbDevice"},
                      {pbClose, "pbClose"},
                      {pbDelete, "pbDelete"},
                      {pbEdit, "pbEdit"}})
    w->setObjectName(QLatin1String(n));
  pbClose->SetCaption(GetUiText(19));
  pbDelete->SetCaption(GetUiText(1012));
  pbEdit->SetCaption(GetUiText(1013));
  pbClose->OnAction = [this] { CloseClick(); };
  pbDelete->OnAction = [this] { DeleteClick(); };
  pbEdit->OnAction = [this] { EditClick(); };
  pbMain->OnPaintBuffer = [this](TPaintBox32& pb) { PaintTable(pb); };
  pbRight->OnPaintBuffer = [this](TPaintBox32& pb) { PaintArrows(pb); };
  pbBottom->OnPaintBuffer = [this](TPaintBox32& pb) { PaintDetails(pb); };
  pbDevice->OnPaintBuffer = [this](TPaintBox32& pb) { PaintDevice(pb); };
  pbMain->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton, int, int y) { TableClick(y); };
  pbBottom->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton, int, int) { EditClick(); };
  pbRight->OnMouseDown = [this](TPaintBox32& pb, Qt::MouseButton, int, int y) {
    if (y < pb.ClientHeight() / 2) {
      bUp_ = model_.CanScrollUp();
      model_.ScrollUp();
    } else {
      bDown_ = model_.CanScrollDown();
      model_.ScrollDown();
    }
    RepaintAll();
  };
  pbRight->OnMouseUp = [this](TPaintBox32&, Qt::MouseButton, int, int) {
    bUp_ = bDown_ = false;
    pbRight->Invalidate();
  };
  setFocusPolicy(Qt::StrongFocus);
  ApplyScale(ScreenScale(owner));
}

TShowCalTable::~TShowCalTable() { delete hce_.data(); }

void TShowCalTable::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

void TShowCalTable::ApplyScale(double sf) {
  mySf_ = sf;
  for (TVXButton* b : {pbClose, pbDelete, pbEdit}) {
    InitButton(*b, sf, true);
    SetButtonFont(*b, sf);
  }
  QPalette form = palette();
  form.setColor(QPalette::Window, ToQColorWin(ColBackground));
  form.setColor(QPalette::WindowText, ToQColorWin(ColText));
  form.setColor(QPalette::ButtonText, ToQColorWin(ColText));
  setPalette(form);
  setAutoFillBackground(true);
  mainM->setPalette(form);
  mainM->setAutoFillBackground(true);
  QFont menuFont(ResolveFontFamily(QStringLiteral("VERDANA")));
  menuFont.setPixelSize(Round32(12.375 * sf));
  for (QWidget* w : {static_cast<QWidget*>(mainM), static_cast<QWidget*>(mmMain), static_cast<QWidget*>(miFilter),
                     static_cast<QWidget*>(mmFDSel)})
    w->setFont(menuFont);
  Relayout();
}

void TShowCalTable::Relayout() {
  TBitmap32 probe(1, 1);
  probe.Font.Height = -Round32(11 * mySf_);
  dyMain_ = probe.TextHeight(QStringLiteral("12jpqM")) * 1.8;
  const int g = Round32(5 * mySf_);
  const TSize bs = DefaultButtonSize(mySf_);
  const int top = mainM->sizeHint().height();
  mainM->setGeometry(0, 0, 10000, top);
  const int tableW = Round32(680 * mySf_);
  const int tableH = Round32((model_.RoomRows() + 2.5) * dyMain_);
  pbMain->setGeometry(0, top, tableW, tableH);
  const int arrowsW = Round32(50 * mySf_);
  pbRight->setGeometry(tableW, top, arrowsW, tableH);
  pbRight->setVisible(model_.CanMove());
  const int clientW = model_.CanMove() ? tableW + arrowsW : tableW;
  const int stripH = 3 * bs.cy + 4 * g;
  const int deviceH = probe.TextHeight(QStringLiteral("Hg9j")) + 2 * g;
  const int clientH = top + tableH + stripH + deviceH;
  const int closeLeft = clientW - bs.cx - g;
  pbBottom->setGeometry(0, top + tableH, closeLeft - g, stripH);
  pbDevice->setGeometry(0, top + tableH + stripH, closeLeft - g, deviceH);
  pbClose->setGeometry(closeLeft, clientH - bs.cy - g, bs.cx, bs.cy);
  pbEdit->setGeometry(closeLeft, top + tableH + g, bs.cx, bs.cy);
  pbDelete->setGeometry(closeLeft, top + tableH + Round32((stripH - bs.cy) / 2.0), bs.cx, bs.cy);
  mainM->setGeometry(0, 0, clientW, top);
  setFixedSize(clientW, clientH);
  RepaintAll();
}

void TShowCalTable::RepaintAll() {
  for (TPaintBox32* pb : {pbMain, pbRight, pbBottom, pbDevice, static_cast<TPaintBox32*>(pbClose),
                          static_cast<TPaintBox32*>(pbDelete), static_cast<TPaintBox32*>(pbEdit)})
    pb->Invalidate();
}

void TShowCalTable::PaintTable(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Background);
  b.Font.Name = QStringLiteral("VERDANA");
  b.Font.Height = -Round32(11 * mySf_);
  b.Font.Color = ColText;
  const int W = pb.ClientWidth();
  auto x = [W](double f) { return Round32(W * f); };
  const TColumn cols[] = {{0.04, 774}, {0.15, 681}, {0.24, 1006}, {0.34, 1098}, {0.52, 1019}, {0.75, 765}};
  b.Font.Bold = true;
  for (const TColumn& c : cols) b.Textout(x(c.f), Round32(dyMain_), GetUiText(c.head));
  b.Font.Bold = false;
  for (const TCalTable::TRow& r : model_.VisibleRows()) {
    const TCalLogData e = log_->GetEntry(r.logIndex);
    const int y = Round32((r.row + 2) * dyMain_);
    if (r.selected) {
      b.FillRectS(0, Round32((r.row + 2 - 0.2) * dyMain_), W, Round32((r.row + 2 - 0.2) * dyMain_) + Round32(dyMain_),
                  Col32Highlight);
      b.Font.Color = ColBackground;
    } else {
      b.Font.Color = ColText;
    }
    const bool cal = (e.TheInfo.cMode & 3) != 0;
    b.Textout(x(0.02), y, GetUiText(cal ? 1010 : 1011));
    b.Textout(x(0.04), y, CalDateText(e.TheInfo.Zeit));
    b.Textout(x(0.15), y, CalTimeText(e.TheInfo.Zeit));
    if (cal)
      b.Textout(x(0.24), y, CalFixed(e.TheInfo.RefVal, 2, 5) + QStringLiteral(" dB"));
    else
      b.Textout(x(0.34), y, CalFixed(e.TheInfo.RefVal, 1, 3) + QStringLiteral(" dB"));
    const int lineH = Round32(dyMain_);
    b.TextRect({x(0.52), y, x(0.75) - 1, y + lineH}, tfSingleLine | tfEndEllipsis, e.calibrator);
    if (!e.Remark.isEmpty()) b.TextRect({x(0.75) + 1, y, x(0.98), y + lineH}, tfSingleLine | tfEndEllipsis, e.Remark);
  }
}

void TShowCalTable::PaintArrows(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Background);
  if (!model_.CanMove()) return;
  const int s = Round32(33 * mySf_);
  const int m = Round32(0.02 * pbMain->width());
  const int right = pb.ClientWidth();
  QPainter p(&b.Image());
  p.setRenderHint(QPainter::Antialiasing);
  auto arrow = [&](int top, bool up, bool pressed) {
    const double cx = right - m - s / 2.0, cy = top + s / 2.0;
    const double hw = 0.3 * s, hh = 0.3 / std::sqrt(2.0) * s;
    QPainterPath path;
    if (up) {
      path.moveTo(cx - hw, cy + hh);
      path.lineTo(cx + hw, cy + hh);
      path.lineTo(cx, cy - hh);
    } else {
      path.moveTo(cx - hw, cy - hh);
      path.lineTo(cx + hw, cy - hh);
      path.lineTo(cx, cy + hh);
    }
    path.closeSubpath();
    QColor stroke = ToQColorWin(ColText);
    if (pressed) {
      QColor fill = stroke;
      fill.setAlpha(0x70);
      p.fillPath(path, fill);
    }
    p.setPen(QPen(stroke, Round32(2 * mySf_)));
    p.drawPath(path);
  };
  if (model_.CanScrollUp()) arrow(m, true, bUp_);
  if (model_.CanScrollDown()) arrow(pb.ClientHeight() - m - s, false, bDown_);
}

void TShowCalTable::PaintDetails(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Background);
  b.Font.Name = QStringLiteral("VERDANA");
  b.Font.Height = UiFontHeight(mySf_);
  b.Font.Color = ColText;
  const int w = pb.ClientWidth();
  const int c = Round32(0.02 * w);
  const int id = model_.SelectedLogIndex();
  if (id >= 0) {
    const TCalLogData e = log_->GetEntry(id);
    b.Font.Bold = true;
    b.Textout(c, 0, GetUiText((e.TheInfo.cMode & 24) != 0 ? 1087 : 736));
    const int lineH = Round32(1.1 * b.TextHeight(QStringLiteral("Hallo")));
    b.Font.Bold = false;
    const TRect rr = b.CalcTextRect({c, lineH, w - c, lineH}, tfWordBreak, e.Remark.trimmed());
    b.TextRect({c, lineH, w - c, rr.Bottom}, tfWordBreak, e.Remark.trimmed());
    b.TextRect({c, c + rr.Bottom, w - c, pb.ClientHeight()}, tfWordBreak, e.calibrator.trimmed());
    return;
  }
  if (!model_.ShowsStatistics()) return;
  const int tw = pbMain->width();
  const QString avg = model_.AverageText();
  b.Textout(Round32(0.36 * tw + 7 * mySf_), 0, model_.SdText());
  b.Textout(Round32(0.36 * tw - 7 * mySf_) - b.TextWidth(avg), 0, avg);
}

void TShowCalTable::PaintDevice(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Background);
  b.Font.Name = QStringLiteral("VERDANA");
  b.Font.Height = -Round32(11 * mySf_);
  bool emphasised = false;
  const QString text = model_.DeviceLine(&emphasised);
  b.Font.Bold = emphasised;
  b.Font.Color = emphasised ? WinColor(Col32Header) : ColText;
  b.TextRect({Round32(0.02 * pbMain->width()), 0, pb.ClientWidth(), pb.ClientHeight()}, tfVCenter | tfSingleLine, text);
}

void TShowCalTable::FilterMenuPopup() {
  miFilterKal->setChecked(model_.Filter() == kCalFilterCalibrations);
  miFilterOff->setChecked(model_.Filter() == kCalFilterVerifications);
  miFilterAll->setChecked(model_.Filter() == kCalFilterAll);
  mmFDSel->menuAction()->setChecked(model_.DevFilterActive());
  const QStringList& devs = model_.DevList();
  if (devs.size() < 2) return;
  mmFDSel->clear();
  QAction* all = mmFDSel->addAction(GetUiText(1165), this, [this] { DeviceClick(-1); });
  all->setCheckable(true);
  all->setChecked(model_.DevFilterId() < 0);
  mmFDSel->addSeparator();
  for (int i = 0; i < devs.size(); ++i) {
    QAction* a = mmFDSel->addAction(devs[i], this, [this, i] { DeviceClick(i); });
    a->setCheckable(true);
    a->setChecked(model_.DevFilterId() == i);
  }
}

void TShowCalTable::FilterClick(std::int32_t mask) {
  model_.DoFilter(mask);
  Relayout();
}

void TShowCalTable::DeviceClick(int id) {
  model_.SetDevFilter(id);
  Relayout();
}

void TShowCalTable::TableClick(int y) {
  if (model_.ClickBand(static_cast<int>(std::floor(y / dyMain_)))) RepaintAll();
}

void TShowCalTable::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Up: model_.KeyUp(); break;
    case Qt::Key_Down: model_.KeyDown(); break;
    case Qt::Key_PageUp: model_.ScrollUp(); break;
    case Qt::Key_PageDown: model_.ScrollDown(); break;
    case Qt::Key_Escape: CloseClick(); return;
    default: QDialog::keyPressEvent(e); return;
  }
  RepaintAll();
}

void TShowCalTable::EditClick() {
  const int id = model_.SelectedLogIndex();
  if (id < 0) return;
  pbBottom->Invalidate();
  if (!hce_) hce_ = new TCalLogEdit(this, log_, [this](std::int32_t) { RemarkClosed(); });
  if (hce_->InitLog(log_->GetEntrySerial(id), 0)) {
    hce_->show();
    hce_->raise();
    hce_->activateWindow();
  } else {
    delete hce_.data();
  }
}

void TShowCalTable::RemarkClosed() {
  // Freed once its own handler has returned.
  if (hce_) hce_->deleteLater();
  hce_ = nullptr;
  model_.Select(model_.SelId(), true);
  RepaintAll();
}

void TShowCalTable::DeleteClick() {
  const int id = model_.SelectedLogIndex();
  if (id < 0) return;
  QString body = GetUiText(1014);
  body.replace(QLatin1String("%s"), CalDateTimeText(log_->GetEntryDateTime(id)));
  if (ShowMyMessage(body, GetUiText(1009), GetUiText(1012), QString(), GetUiText(403), this) != kAnswerLeft) return;
  model_.DeleteSelected();
  Relayout();
}

void TShowCalTable::ClearAllClick() {
  if (ShowMyMessageId(1017, 1009, 1012, -1, 403, this) != kAnswerLeft) return;
  log_->ClearAll();
  CloseClick();
}

void TShowCalTable::PrintClick() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(GetUiText(1009));
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  PrintCalTable(model_, printer, CorrectedNow());
}

void TShowCalTable::CloseClick() {
  hide();
  if (reported_) return;
  reported_ = true;
  if (onClosed_) onClosed_();
}

void TShowCalTable::closeEvent(QCloseEvent* e) {
  e->ignore();
  CloseClick();
}

}  // namespace vx
