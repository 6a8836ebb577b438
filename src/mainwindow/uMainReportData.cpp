/*
 * Lets the user edit the report fields and the notes of the settings measurement through the
 * windows behind w_. The report dialog works on a copy of the fields, which is written back and
 * saved only when applied. The notes editor stays open beside the main window until EndHinweise
 * takes or drops its text and frees it. Without windows the methods do nothing or answer
 * neutrally.
 */
#include "mainwindow/uMainReportData.h"

#include <exception>

#include "common/uAutoTest.h"
#include "common/uMainStrings.h"
#include "data/uDaten.h"
#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainTestSignal.h"

namespace vx {

void TMainReportData::EditProtocolData() {
  if (!w_) return;
  TDaten* einstell = m_.EinstellDaten();
  if (!einstell) return;
  if (TMainTestSignal* ts = m_.Audio().TestSignal()) ts->EndFindPeak();
  // Notes edited beside the main window are saved or dropped first: the dialog shows them too.
  if (w_->NotesExists() && w_->NotesChanged()) {
    w_->RaiseNotes();
    const int r = m_.View().ShowMyMessage(GetUiText(69) + QStringLiteral("\r\n\r\n") + GetUiText(70), GetUiText(71),
                                          GetUiText(403), QString(), GetUiText(843));
    // Only the right button keeps the text and goes on to the dialog. The left one, or closing the
    // message, drops the edit, frees the editor and ends here.
    EndHinweise(r == kMsgRight);
    if (r != kMsgRight) return;
  }
  TReportFields fields = ReportFieldsFrom(*einstell);
  int page = lastPindex_ == kReportPagePA ? kReportPagePA : kReportPageEvent;
  const bool applied = w_->ExecReportData(fields, page);
  // Remembered after Cancel too, so the next call opens on the same page.
  lastPindex_ = page;
  // Fetched again, not taken from einstell, because the measurement may have been replaced or
  // freed while the modal dialog ran.
  if (applied && m_.EinstellDaten()) {
    WriteReportFields(fields, *m_.EinstellDaten());
    QString failure;
    if (m_.SaveDefaultMeasurement(failure)) {
      AutoTestReport("VEXLO_REPORT_DATA_SAVED", m_.folders.defaultDatenDatei);
    } else {
      // The data stay in the settings measurement; the user learns that the file was not written.
      m_.View().ShowMyMessage(GetUiText(kTextFileNotSaved).replace(QStringLiteral("%s"), m_.folders.defaultDatenDatei),
                              GetUiText(kTextCaption), QString(), QString(), GetUiText(kTextOkay));
      AutoTestReport("VEXLO_REPORT_DATA_NOT_SAVED", failure);
    }
  }
  m_.View().Repaint(TMainBox::pbInfoMessung);
  m_.View().Repaint(TMainBox::pbStatus);
}

void TMainReportData::ShowHints(std::int32_t mode) {
  if (!w_) return;
  if (m_.EinstellDaten() && !w_->NotesExists()) w_->OpenNotes(m_.EinstellDaten()->GetHinweisText(), mode);
  // Not an else branch: an editor opened just above is raised as well.
  if (w_->NotesExists()) w_->RaiseNotes();
}

void TMainReportData::EndHinweise(bool save) {
  if (!w_ || !w_->NotesExists()) return;
  try {
    if (save && m_.EinstellDaten()) {
      const QString text = w_->NotesText();
      m_.EinstellDaten()->SetHinweisText(text);
      if (m_.MessDaten()) m_.MessDaten()->SetHinweisText(text);
      AutoTestReport("VEXLO_NOTES_TAKEN", QString::number(text.size()));
    }
  } catch (const std::exception&) {
  }
  // Outside the try block, so the editor is released even when taking its text throws.
  w_->FreeNotes();
}

bool TMainReportData::NotesChanged() { return w_ && w_->NotesExists() && w_->NotesChanged(); }

QString TMainReportData::NotesText() { return w_ && w_->NotesExists() ? w_->NotesText() : QString(); }

}  // namespace vx
