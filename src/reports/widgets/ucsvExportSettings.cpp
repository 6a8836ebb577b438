/*
 * Collects the choices for an export and hands them out as a TCsvChoice; it writes no file itself.
 * Changes to the quantity boxes and the target file end in UpdateExportButton, which shows the
 * export button only while ExportAllowed accepts the current Choice. The separator decides whether
 * the decimal mark can be chosen. A caller presets and labels the boxes, runs the dialog and reads
 * Choice when the result is 1.
 */
#include "reports/widgets/ucsvExportSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/uAutoTest.h"
#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"

namespace vx {

TcsvExportSettings::TcsvExportSettings(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TcsvExportSettings"));
  setWindowTitle(GetUiText(685));
  cbTrenn = new QComboBox(this);
  cbTrenn->setObjectName(QStringLiteral("cbTrenn"));
  // The item data is the character code that Choice turns into the separator: 44 comma, 59
  // semicolon, 9 tab, 32 space.
  for (const auto& [id, code] : {std::pair{693, 44}, {695, 59}, {696, 9}, {697, 32}})
    cbTrenn->addItem(GetUiText(id), code);
  cbDezi = new QComboBox(this);
  cbDezi->setObjectName(QStringLiteral("cbDezi"));
  cbDezi->addItem(GetUiText(692), 46);
  cbDezi->addItem(GetUiText(693), 44);
  // The separator list starts on its first entry, the comma, so the decimal mark starts locked on
  // the dot. SeparatorChanged cannot do this here, as its signal is connected further down.
  cbDezi->setEnabled(false);
  sUseLabel = new QCheckBox(GetUiText(689), this);
  sUseLabel->setObjectName(QStringLiteral("sUseLabel"));
  auto* group = new QGroupBox(GetUiText(690), this);
  // The three boxes are made without text; their captions come from LabelEntries.
  sELeq = new QCheckBox(group);
  sELeq->setObjectName(QStringLiteral("sELeq"));
  sELeqK = new QCheckBox(group);
  sELeqK->setObjectName(QStringLiteral("sELeqK"));
  sEPeak = new QCheckBox(group);
  sEPeak->setObjectName(QStringLiteral("sEPeak"));
  auto* gl = new QVBoxLayout(group);
  gl->addWidget(sELeq);
  gl->addWidget(sELeqK);
  gl->addWidget(sEPeak);
  auto* target = new QGroupBox(GetUiText(691), this);
  SpeedButton1 = new QPushButton(QStringLiteral("…"), target);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  Label3 = new QLabel(GetUiText(694), target);
  Label3->setObjectName(QStringLiteral("Label3"));
  auto* tl = new QHBoxLayout(target);
  tl->addWidget(SpeedButton1);
  tl->addWidget(Label3, 1);
  pbCancel = new QPushButton(GetUiText(403), this);
  pbCancel->setObjectName(QStringLiteral("pbCancel"));
  pbOk = new QPushButton(GetUiText(687), this);
  pbOk->setObjectName(QStringLiteral("pbOk"));
  pbOk->hide();

  auto* form = new QFormLayout;
  form->addRow(GetUiText(686), cbTrenn);
  form->addRow(GetUiText(688), cbDezi);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(pbOk);
  buttons->addWidget(pbCancel);
  auto* v = new QVBoxLayout(this);
  v->addLayout(form);
  v->addWidget(sUseLabel);
  v->addWidget(group);
  v->addWidget(target);
  v->addLayout(buttons);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(Col32Background));
  pal.setColor(QPalette::WindowText, ToQColor(Col32Text));
  setPalette(pal);
  setAutoFillBackground(true);

  connect(cbTrenn, &QComboBox::currentIndexChanged, this, [this] { SeparatorChanged(); });
  for (QCheckBox* b : {sELeq, sELeqK, sEPeak}) connect(b, &QCheckBox::toggled, this, [this] { UpdateExportButton(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { ChooseFile(); });
  connect(pbOk, &QPushButton::clicked, this, [this] { done(1); });
  // Cancel gives 2 while Escape gives Qt's 0, so only a result of 1 means export.
  connect(pbCancel, &QPushButton::clicked, this, [this] { done(2); });
  // The window manager draws the title in a bold font of its own beside its buttons: the dialog
  // is kept wide enough for the whole title.
  QFont title = font();
  title.setBold(true);
  title.setPointSizeF(title.pointSizeF() * 1.25);
  const QFontMetrics tm(title);
  // Six text heights are added for the title bar's buttons: a title 200 pixels wide in a font 20
  // high gives 320.
  setMinimumWidth(tm.horizontalAdvance(windowTitle()) + 6 * tm.height());
}

void TcsvExportSettings::PresetEntries(bool eLeq, bool eLeqk, bool ePeak) {
  sELeq->setChecked(eLeq);
  sELeqK->setChecked(eLeqk);
  sEPeak->setChecked(ePeak);
  // toggled is emitted only when a tick really changes, so the button is brought up to date here
  // for boxes that already had their value.
  UpdateExportButton();
}

void TcsvExportSettings::LabelEntries(const QString& lLeq, const QString& lLeqK, const QString& lPeak) {
  sELeq->setText(lLeq);
  sELeqK->setText(lLeqK);
  sEPeak->setText(lPeak);
}

void TcsvExportSettings::SetFile(const QString& file) {
  datei_ = file;
  // The label shows the bare file name to stay short; the whole path is in the tooltip and in
  // datei_.
  Label3->setText(QFileInfo(file).fileName());
  Label3->setToolTip(file);
  UpdateExportButton();
}

// Also called while the dialog is open, on each check of the export button, so it must work with
// an unfinished choice such as an empty file name.
TCsvChoice TcsvExportSettings::Choice() const {
  TCsvChoice c;
  c.file = datei_;
  c.separator = QChar(cbTrenn->currentData().toInt());
  c.decimal = QChar(cbDezi->currentData().toInt());
  c.header = sUseLabel->isChecked();
  c.leq = sELeq->isChecked();
  c.leqK = sELeqK->isChecked();
  c.peak = sEPeak->isChecked();
  return c;
}

// Returning to a separator that leaves the decimal mark free unlocks the list but keeps the dot; a
// comma chosen earlier does not come back.
void TcsvExportSettings::SeparatorChanged() {
  const bool on = DecimalChoiceEnabled(QChar(cbTrenn->currentData().toInt()));
  cbDezi->setEnabled(on);
  // a comma separator always goes with a dot decimal mark
  if (!on) cbDezi->setCurrentIndex(0);
}

void TcsvExportSettings::UpdateExportButton() { pbOk->setVisible(ExportAllowed(Choice())); }

void TcsvExportSettings::ChooseFile() {
  QFileDialog dlg(this, GetUiText(694), QFileInfo(datei_).absolutePath(),
                  QStringLiteral("CSV (*.csv);;Text (*.txt);;* (*)"));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without a suffix gets this one: "values" becomes "values.csv".
  dlg.setDefaultSuffix(QStringLiteral("csv"));
  // the question before replacing a file is the export's own
  dlg.setOption(QFileDialog::DontConfirmOverwrite);
  // Qt's own dialog is built from widgets the program can reach, which a native one is not.
  if (AutoTest()) dlg.setOption(QFileDialog::DontUseNativeDialog);
  if (!datei_.isEmpty()) dlg.selectFile(datei_);
  // A cancelled dialog leaves the earlier target file in force.
  if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) SetFile(dlg.selectedFiles().constFirst());
  UpdateExportButton();
}

}  // namespace vx
