/*
 * Lets the user edit the remark of one calibration-log entry in a fixed-size dialog. InitLog comes
 * first: it turns the serial into the entry's current index, fills the memo and arms the closing
 * report. From then on the header, at each paint, and OK look the entry up by serial_ again, so no
 * index is held between events. Both buttons and the close box end in Finish, and a change of
 * scale runs through ApplyScale into Relayout.
 */
#include "calibration/widgets/uCalLogEdit.h"

#include <QCloseEvent>
#include <QPlainTextEdit>

#include "calibration/uCalLog.h"
#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "data/uVXType.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {
// A memo holds no more than a stream string stores (1250 characters).
void LimitMemo(QPlainTextEdit* memo) {
  const QString t = memo->toPlainText();
  if (t.size() <= kMaxStreamStringChars) return;
  // setPlainText raises textChanged again, so the connected handler re-enters this function; the
  // nested call ends at the length test above. StreamStringText must therefore return no more than
  // kMaxStreamStringChars characters.
  memo->setPlainText(StreamStringText(t));
  memo->moveCursor(QTextCursor::End);
}
}  // namespace

TCalLogEdit::TCalLogEdit(QWidget* owner, std::shared_ptr<TCalLog> log, std::function<void(std::int32_t)> onClosed)
    : QDialog(owner), log_(std::move(log)), onClosed_(std::move(onClosed)) {
  setObjectName(QStringLiteral("TCalLogEdit"));
  pbTop = new TPaintBox32(this);
  pbTop->setObjectName(QStringLiteral("pbTop"));
  mEdit = new QPlainTextEdit(this);
  mEdit->setObjectName(QStringLiteral("mEdit"));
  pbOk = new TVXButton(this, TVXButton::FamilyB);
  pbOk->setObjectName(QStringLiteral("pbOk"));
  pbCancel = new TVXButton(this, TVXButton::FamilyB);
  pbCancel->setObjectName(QStringLiteral("pbCancel"));
  pbOk->SetCaption(QStringLiteral("OK"));
  pbCancel->SetCaption(GetUiText(403));
  pbOk->OnAction = [this] { OkClick(); };
  pbCancel->OnAction = [this] { CancelClick(); };
  pbTop->OnPaintBuffer = [this](TPaintBox32& pb) {
    TBitmap32& b = pb.Buffer();
    b.Clear(Col32Background);
    b.Font.Name = QStringLiteral("VERDANA");
    b.Font.Height = UiFontHeight(mySf_);
    b.Font.Color = ColText;
    b.TextRect(pb.ClientRect(), tfWordBreak | tfEndEllipsis, HeaderText());
  };
  QObject::connect(mEdit, &QPlainTextEdit::textChanged, this, [this] {
    LimitMemo(mEdit);
    pbTop->Invalidate();
  });
  // Comes last because it styles and places the widgets made above.
  ApplyScale(ScreenScale(owner));
}

QString TCalLogEdit::HeaderText() const {
  if (!log_) return QString();
  const int id = log_->IndexOfSerial(serial_);
  return id < 0 ? QString() : CalLogEditHeader(*log_, id);
}

bool TCalLogEdit::InitLog(std::uint64_t serial, std::int32_t mode) {
  if (!log_) return false;
  const int id = log_->IndexOfSerial(serial);
  // Leaves before any field is written, so an editor that already holds an entry keeps it.
  if (id < 0) return false;
  myMode_ = mode;
  isOff_ = log_->GetEntryIsOff(id);
  setWindowTitle(CalLogEditCaption(isOff_));
  serial_ = serial;
  // Arms Finish again; without this a reused editor would close without telling its owner.
  reported_ = false;
  SetMemoText(mEdit, log_->GetEntryRemark(id));
  QTextCursor c = mEdit->textCursor();
  c.movePosition(QTextCursor::Start);
  mEdit->setTextCursor(c);
  ApplyScale(ScreenScale(this));
  return true;
}

void TCalLogEdit::OkClick() {
  // serial_ stays 0 until InitLog has succeeded, and OK then merely closes. A failed store shows
  // the notice and closes as well.
  if (log_ && serial_ != 0 && !log_->SetRemarkOfSerial(serial_, mEdit->toPlainText()))
    ShowMyMessage(CalNoticeText(TCalNotice::EntryGone), CalNoticeText(TCalNotice::Header), QString(), QString(),
                  QStringLiteral("OK"), this);
  Finish();
}

void TCalLogEdit::CancelClick() { Finish(); }

void TCalLogEdit::Finish() {
  hide();
  if (reported_) return;
  // Set before the callback, so a second Finish reports nothing. The callback stands last because
  // the owner may release the window from it: use no member after it.
  reported_ = true;
  if (onClosed_) onClosed_(myMode_);
}

void TCalLogEdit::closeEvent(QCloseEvent* e) {
  // An ignored close event keeps Qt from closing the window itself; Finish hides it instead.
  e->ignore();
  Finish();
}

void TCalLogEdit::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

void TCalLogEdit::ApplyScale(double sf) {
  mySf_ = sf;
  StyleEditorDialog(*this, {pbCancel, pbOk}, mEdit, sf);
  Relayout();
}

void TCalLogEdit::Relayout() {
  // At scale 1 the margin is 16 and the text width 520 - 32 = 488. With a header of height H the
  // memo starts at 32 + H, the buttons at 168 + H.
  const int m = Round32(16 * mySf_);
  const int clientWidth = Round32(520 * mySf_);
  const int w = clientWidth - 2 * m;
  // Measured with the verification wording, whatever the entry's kind.
  TBitmap32 probe(1, 1);
  probe.Font.Height = UiFontHeight(mySf_);
  QString sample = GetUiText(1032);
  sample.replace(QLatin1String("%s"), CalDateTimeText(46143.5));
  const TRect need = probe.CalcTextRect({0, 0, w, 0}, tfWordBreak, sample + QStringLiteral("Calibrator"));
  pbTop->setGeometry(m, m, w, need.Height());
  const int memoTop = m + need.Height() + m;
  const int memoHeight = Round32(120 * mySf_);
  mEdit->setGeometry(m, memoTop, w, memoHeight);
  const TSize bs = DefaultButtonSize(mySf_);
  const int buttonTop = memoTop + memoHeight + m;
  pbCancel->setGeometry(m, buttonTop, bs.cx, bs.cy);
  pbOk->setGeometry(m + w - bs.cx, buttonTop, bs.cx, bs.cy);
  setFixedSize(clientWidth, buttonTop + bs.cy + m);
  for (TPaintBox32* pb : {pbTop, static_cast<TPaintBox32*>(pbCancel), static_cast<TPaintBox32*>(pbOk)})
    pb->Invalidate();
}

}  // namespace vx
