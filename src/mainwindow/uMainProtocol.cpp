/*
 * Prints a measurement, writes its protocol as a PDF file, and opens and ends the protocol viewer.
 * A file name is loaded into a TDaten, AskChoices puts the print choices into the print globals,
 * and Run hands these to TAuswertung together with a target. Paper and PDF differ in the target
 * and the questions before it; both end in Run. Each window comes from a callback in host_ that is
 * tested before use, so an unset one skips its step or ends the action.
 */
#include "mainwindow/uMainProtocol.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include "common/uAutoTest.h"
#include "common/uMainStrings.h"
#include "common/uPrintVars.h"
#include "data/uDaten.h"
#include "mainwindow/VXProMain.h"
#include "reports/uLEQAuswertung.h"
#include "reports/uPrintTarget.h"

namespace vx {

namespace {
void Report(const char* tag, const QString& text) { AutoTestReport(tag, text); }
}  // namespace

TMainProtocol::TMainProtocol(TVXProMaster& master) : m_(master) { m_.SetProtocol(this); }

TMainProtocol::~TMainProtocol() {
  // Another protocol object may have registered since; its registration must survive this one's
  // end.
  if (&m_.Protocol() == this) m_.SetProtocol(nullptr);
}

QString TMainProtocol::DefaultPdfPath(const QString& measurementFile) {
  const QFileInfo fi(measurementFile);
  // Only the last suffix is replaced: "hall.2.dat" gives "hall.2.pdf" in the same folder.
  return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".pdf"));
}

std::unique_ptr<TDaten> TMainProtocol::Load(const QString& fileName) {
  auto d = std::make_unique<TDaten>();
  try {
    // Any result other than kLoadOk and any standard exception both become nullptr, so callers
    // have one failure to test and never see a partly loaded measurement.
    if (d->LoadFromFile(fileName, kLoadAll) != kLoadOk) return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
  return d;
}

bool TMainProtocol::AskChoices(TDaten& data, bool toPdf) {
  TPrintConfig config;
  TPrintChoices choices;
  config.Prepare(choices, data, GetUiLanguage());
  int lang = config.GetLangId();
  QString header = data.GetVeranstaltung();
  // The choices are headed by the event's name, or by the save name when the event has none.
  if (header.isEmpty()) header = data.GetSaveName();
  // Without an askChoices callback this counts as cancelled.
  const bool confirmed = host_.askChoices && host_.askChoices(choices, lang, header, toPdf);
  if (confirmed) config.Confirm(choices, lang);
  // The globals are written after a cancel too, but then from a config that Confirm never changed.
  // A caller that may have to go back must copy them before calling.
  InfoPrint = config.GetPrintSettings(1);
  EinzelPrint = config.GetPrintSettings(2);
  GrafikPrint = config.GetPrintSettings(3);
  PrintOutLangId = config.GetLangId();
  return confirmed;
}

bool TMainProtocol::Run(TDaten& data, TPrintTarget& target) {
  TAuswertung a;
  const TPrintColors& c = m_.settings.printColors;
  a.SetPrintColours(TPrintColours{c[0], c[1], c[2], c[3]});
  // The graph settings go before the single ones here, unlike the order in which AskChoices fills
  // them.
  const TPrintResult r = a.DoProt(&data, target, PrintOutLangId, InfoPrint, GrafikPrint, EinzelPrint);
  if (r == TPrintResult::Printed) return true;
  // Only Failed shows a message; any other result except Printed is reported to the test log
  // alone.
  if (r == TPrintResult::Failed && host_.message) host_.message(GetUiText(112), a.ErrorText());
  Report("VEXLO_PROTOCOL_FAILED", a.ErrorText());
  return false;
}

void TMainProtocol::PrintProtocol(const QString& fileName, bool askSettings) {
  if (!QFileInfo::exists(fileName)) {
    if (host_.message)
      host_.message(GetUiText(112), GetUiText(110) + fileName + QStringLiteral("\r\n") + GetUiText(111));
    return;
  }
  std::unique_ptr<TDaten> data = Load(fileName);
  if (!data) return;
  PrintData(*data, askSettings);
}

void TMainProtocol::PrintData(TDaten& data, bool askSettings) {
  std::unique_ptr<TPrintTarget> target;
  // Without a usable stored printer the questions are asked even if the caller wanted direct
  // printing.
  if (askSettings || !CanPrint()) {
    // Copied before AskChoices overwrites the globals, for the case that no printer follows.
    const TPrintInfo info = InfoPrint, single = EinzelPrint, graph = GrafikPrint;
    const std::int32_t lang = PrintOutLangId;
    const bool confirmed = AskChoices(data, false);
    if (!confirmed) return;
    if (host_.printer) target = host_.printer(true);
    if (!target) {
      // A cancelled printer dialog or a busy printer stores nothing: the choices in force stay
      // those of before, and no printer is remembered.
      InfoPrint = info;
      EinzelPrint = single;
      GrafikPrint = graph;
      PrintOutLangId = lang;
      return;
    }
    // Reached only with a target in hand, so the printer is remembered together with the choices
    // that go with it.
    if (host_.rememberPrinter) host_.rememberPrinter();
  } else if (host_.printer) {
    target = host_.printer(false);
  }
  if (!target) return;
  if (Run(data, *target)) Report("VEXLO_PROTOCOL_PRINTED", data.GetSaveName());
}

void TMainProtocol::SelectAndPrint(bool askSettings) {
  if (!host_.chooseMeasurement) return;
  const QString file = host_.chooseMeasurement();
  if (!file.isEmpty()) PrintProtocol(file, askSettings);
}

void TMainProtocol::SaveProtocolPdf(const QString& fileName) {
  QString file = fileName;
  // An existing file is taken without asking; an empty or stale name leads to the chooser.
  if (file.isEmpty() || !QFileInfo::exists(file)) {
    if (!host_.chooseMeasurement) return;
    file = host_.chooseMeasurement();
    if (file.isEmpty()) return;
  }
  std::unique_ptr<TDaten> data = Load(file);
  if (!data) {
    if (host_.message) host_.message(GetUiText(112), GetUiText(110) + file);
    return;
  }
  SavePdfData(*data, file);
}

void TMainProtocol::SavePdfData(TDaten& data, const QString& measurementFile) {
  if (!AskChoices(data, true)) return;
  if (!host_.choosePdf) return;
  const QString pdf = host_.choosePdf(DefaultPdfPath(measurementFile));
  if (pdf.isEmpty()) return;
  // The target lives on the stack and outlasts Run, which only borrows it.
  TPdfTarget target(pdf);
  if (Run(data, target)) Report("VEXLO_PROTOCOL_PDF", pdf);
}

void TMainProtocol::OpenProtocolWindow(const QString& fileName) {
  if (!host_.showViewer) return;
  const bool running = m_.GetMessungLaeuft();
  // the text protocol is not offered while a measurement runs: the graph instead
  const int mode = running && m_.LastProtMode == 3 ? 1 : m_.LastProtMode;
  try {
    // protPos goes in by reference, so the viewer can change the stored place directly. A running
    // recording is passed as the live object, not as a copy.
    host_.showViewer(fileName, running ? m_.MessDaten() : nullptr, mode, m_.settings.protPos);
  } catch (const std::exception& e) {
    Report("VEXLO_PROTOCOL_FAILED", QString::fromLocal8Bit(e.what()));
  }
}

void TMainProtocol::CloseProtocolWindow() {
  int mode = 0;
  TWinPos pos;
  if (host_.releaseViewer && host_.releaseViewer(mode, pos)) {
    // A mode of 0 keeps the last one, while the position is taken whenever a viewer was released.
    if (mode > 0) m_.LastProtMode = mode;
    m_.settings.protPos = pos;
  }
}

void TMainProtocol::ForgetProtocolWindow() {
  if (host_.forgetViewer) host_.forgetViewer();
}

bool TMainProtocol::CanPrintDirect() { return CanPrint(); }

}  // namespace vx
