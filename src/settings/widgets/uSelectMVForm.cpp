/*
 * Lets the user choose a preset from a combo box, paints a summary of the chosen one and can
 * import further presets. The entries and the selection belong to list_; FillCombo copies them
 * into the combo box, and a choice by the user goes back through SetItemIndex. While the combo box
 * is being refilled, filling_ cuts that way back. SelectMVImport does the import and receives the
 * dialog itself, whose ChooseFile, Ask, InputName and Tell put the questions to the user. The
 * handler may be null: the list is then not filled, the panel stays empty and Import does nothing.
 */
#include "settings/widgets/uSelectMVForm.h"

#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

#include "common/uAutoTest.h"
#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {
// "Text (*.a)|*.a|Text (*.b)|*.b" as the file dialog's filters, both cases of each pattern.
QString QtFilters(const QString& catalogueFilter) {
  const QStringList parts = catalogueFilter.split(QLatin1Char('|'));
  QStringList out;
  // Takes the parts in pairs of text and pattern; a last part without a partner is left out. "Text
  // (*.a)|*.a" becomes "Text (*.a *.A)", which also finds upper-case extensions where file names
  // are case-sensitive.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString pattern = parts[i + 1];
    out << parts[i].section(QLatin1Char('('), 0, 0).trimmed() + QStringLiteral(" (") + pattern.toLower() +
               QLatin1Char(' ') + pattern.toUpper() + QLatin1Char(')');
  }
  return out.join(QStringLiteral(";;"));
}
}  // namespace

TSelectMV::TSelectMV(QWidget* owner, TVXPresetHandler* handler, std::int32_t lastPresetId)
    : QDialog(owner), handler_(handler), lastPresetId_(lastPresetId) {
  setObjectName(QStringLiteral("TSelectMV"));
  setWindowTitle(GetUiText(356));
  cbEntries = new QComboBox(this);
  cbEntries->setObjectName(QStringLiteral("cbEntries"));
  cbEntries->setMaxVisibleItems(1000);  // the drop-down shows all items
  pbInfo = new TPaintBox32(this);
  pbInfo->setObjectName(QStringLiteral("pbInfo"));
  pbCancel = new TVXButton(this, TVXButton::FamilyA);
  pbCancel->setObjectName(QStringLiteral("pbCancel"));
  pbLoad = new TVXButton(this, TVXButton::FamilyA);
  pbLoad->setObjectName(QStringLiteral("pbLoad"));
  pbOk = new TVXButton(this, TVXButton::FamilyA);
  pbOk->setObjectName(QStringLiteral("pbOk"));
  pbCancel->SetCaption(GetUiText(403));
  pbLoad->SetCaption(GetUiText(1156));
  pbOk->SetCaption(GetUiText(1054));
  pbCancel->OnAction = [this] { reject(); };
  pbOk->OnAction = [this] {
    // An id of -1 means that no preset is selected; the button then does nothing and the dialog
    // stays open.
    if (GetPresetId() != -1) accept();
  };
  pbLoad->OnAction = [this] { Import(); };
  pbInfo->OnPaintBuffer = [this](TPaintBox32& pb) { PaintInfo(pb); };
  // This signal is also sent for changes made by code, hence the test of filling_.
  QObject::connect(cbEntries, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (filling_) return;
    list_.SetItemIndex(index);
    pbInfo->Invalidate();
  });
  // Filling the list comes before FillCombo, which only copies what list_ holds.
  if (handler_) list_.Fill(*handler_, lastPresetId_);
  FillCombo();
  ApplyScale(ScreenScale(owner));
}

void TSelectMV::SetCurrentPresetByName(const QString& mvN) {
  list_.SetCurrentPresetByName(mvN);
  FillCombo();
}

void TSelectMV::FillCombo() {
  // Clearing the combo box and adding its first entry both change the current index. Without the
  // flag those signals would overwrite the selection in list_ before it is read below.
  filling_ = true;
  cbEntries->clear();
  for (const TSelectMVItem& item : list_.Items()) cbEntries->addItem(item.text, item.id);
  cbEntries->setCurrentIndex(list_.ItemIndex());
  filling_ = false;
  // The handler that normally repaints the panel was held off during the refill, so the repaint is
  // requested here.
  pbInfo->Invalidate();
}

void TSelectMV::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

void TSelectMV::ApplyScale(double sf) {
  mySf_ = sf;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColorWin(ColBackground));
  pal.setColor(QPalette::WindowText, ToQColorWin(ColText));
  setPalette(pal);
  setAutoFillBackground(true);
  StyleComboBox(sf, cbEntries);
  for (TVXButton* b : {pbCancel, pbLoad, pbOk}) SetButtonFont(*b, sf);
  Relayout();
}

void TSelectMV::Relayout() {
  const int m = Round32(16 * mySf_);
  const int clientWidth = Round32(420 * mySf_);
  // At a factor of 1 this is 420 - 2 * 16 = 388, the width shared by the combo box and the
  // summary.
  const int w = clientWidth - 2 * m;
  const int comboHeight = std::max(cbEntries->sizeHint().height(), Round32(24 * mySf_));
  cbEntries->setGeometry(m, m, w, comboHeight);
  const int infoTop = m + comboHeight + m;
  const int infoHeight = Round32(290 * mySf_);
  pbInfo->setGeometry(m, infoTop, w, infoHeight);
  const int bw = Round32(110 * mySf_), bh = Round32(33 * mySf_);
  const int buttonTop = infoTop + infoHeight + m;
  pbCancel->setGeometry(m, buttonTop, bw, bh);
  // Centred between the outer buttons: (420 - 110) / 2 = 155 at a factor of 1, with Cancel ending
  // at 126 and OK starting at 294.
  pbLoad->setGeometry((clientWidth - bw) / 2, buttonTop, bw, bh);
  pbOk->setGeometry(clientWidth - m - bw, buttonTop, bw, bh);
  setFixedSize(clientWidth, buttonTop + bh + m);
  // The casts give the braced list a single pointer type, which the loop needs to deduce it.
  for (TPaintBox32* pb : {pbInfo, static_cast<TPaintBox32*>(pbCancel), static_cast<TPaintBox32*>(pbLoad),
                          static_cast<TPaintBox32*>(pbOk)})
    pb->Invalidate();
}

void TSelectMV::PaintInfo(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  // Clearing comes before the early return, so without a preset the panel is empty and does not
  // keep an earlier summary.
  b.Clear(Color32(ColPanel));
  const std::int32_t id = GetPresetId();
  if (!handler_ || id == -1) return;
  // A time held in now_ takes the place of the current time, which makes the summary repeatable.
  const TSummaryPlan plan = SelectMVSummaryPlan(*handler_, handler_->GetPreset(id), now_ ? *now_ : Now(), mySf_,
                                                pb.ClientWidth(), pb.ClientHeight());
  DrawSummaryPlan(b, plan);
}

void TSelectMV::Import() {
  if (!handler_) return;
  // Until FillCombo runs, the combo box may show entries that no longer match list_. It stays
  // locked meanwhile, so that no index from the old entries reaches the list.
  cbEntries->setEnabled(false);
  SelectMVImport(*handler_, list_, *this, lastPresetId_);
  FillCombo();
  cbEntries->setEnabled(true);
}

QString TSelectMV::ChooseFile(const QString& folder, const QString& title, const QString& filter) {
  QFileDialog dlg(this, title, folder, QtFilters(filter));
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  // In an automatic test Qt's own dialog is used, which consists of widgets inside the process,
  // unlike the system's.
  if (AutoTest()) dlg.setOption(QFileDialog::DontUseNativeDialog);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
  return dlg.selectedFiles().constFirst();
}

int TSelectMV::Ask(const QString& text, const QString& header, const QString& left, const QString& centre,
                   const QString& right) {
  return ShowMyMessage(text, header, left, centre, right, this);
}

std::optional<QString> TSelectMV::InputName(const QString& caption, const QString& prompt, const QString& proposal) {
  QInputDialog dlg(this);
  dlg.setObjectName(QStringLiteral("InputName"));
  dlg.setWindowTitle(caption);
  dlg.setLabelText(prompt);
  dlg.setTextValue(proposal);
  if (QLineEdit* e = dlg.findChild<QLineEdit*>()) e->setObjectName(QStringLiteral("edName"));
  // Cancelling returns no value, while confirming an empty field returns an empty string, so the
  // caller can tell the two apart.
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.textValue();
}

void TSelectMV::Tell(const QString& text, const QString& header) {
  // Only the right-hand button gets a caption, as there is nothing to choose.
  ShowMyMessage(text, header, QString(), QString(), GetUiText(1054), this);
}

}  // namespace vx
