/*
 * Moves report texts between a measurement's header and a plain record of strings that a dialog
 * can edit. One table describes the fields, and its member pointers let page resets and dialog
 * loops reach each text without naming it. Imports go in two steps: BuildImportPreview reads the
 * header without deciphering it, and LoadImportSource reads it again with deciphering before
 * ImportReportData copies the chosen part. TNotesState stands apart and holds the edited flag and
 * the report callback of the notes editor.
 */
#include "reports/uReportData.h"

#include <QFileInfo>

#include <array>
#include <exception>

#include "common/uMainStrings.h"
#include "common/uReportFormat.h"
#include "data/uDaten.h"
#include "data/uFileNames.h"

namespace vx {

namespace {

using F = TReportFields;

// clang-format off
const std::array<TReportFieldInfo, 13> kFields{{
    {"edVAName",         kReportPageEvent, 646, false, false, &F::edVAName},
    {"edVeranstalter",   kReportPageEvent, 647, true,  false, &F::edVeranstalter},
    {"mVAOrt",           kReportPageEvent, 648, true,  true,  &F::mVAOrt},
    {"edVAAnschrift",    kReportPageEvent, 649, true,  false, &F::edVAAnschrift},
    {"edVAPLZ",          kReportPageEvent, 650, true,  false, &F::edVAPLZ},
    {"edVAOrt",          kReportPageEvent, 0,   true,  false, &F::edVAOrt},
    {"edVAZeit",         kReportPageEvent, 651, false, false, &F::edVAZeit},
    {"mHinweise",        kReportPageEvent, 652, false, true,  &F::mHinweise},
    {"edMessFA",         kReportPagePA,    654, true,  false, &F::edMessFA},
    {"edUnterzeichnung", kReportPagePA,    655, true,  false, &F::edUnterzeichnung},
    {"edPATel",          kReportPagePA,    656, false, false, &F::edPATel},
    {"edPATeam",         kReportPagePA,    657, false, false, &F::edPATeam},
    {"mPAInfo",          kReportPagePA,    658, false, true,  &F::mPAInfo},
}};
// clang-format on

void CopyPAData(TReportFields& f, const TDaten& d) {
  // Together with CopyEventData this fills all the fields. A new field needs a line in one of the
  // two, one in WriteReportFields and an entry in kFields.
  f.edPATeam = d.GetPATeam();
  f.edMessFA = d.GetMessFirma();
  f.edPATel = d.GetPAKontakt();
  f.edUnterzeichnung = d.GetUnterzeichner();
  f.mPAInfo = d.GetPAText();
}

void CopyEventData(TReportFields& f, const TDaten& d) {
  // Two fields have similar names: edVAOrt is the town that goes with the postcode, mVAOrt the
  // longer location text.
  f.edVeranstalter = d.GetVeranstalter();
  f.edVAOrt = d.GetORT();
  f.edVAPLZ = d.GetPLZ();
  f.edVAAnschrift = d.GetAdresse();
  f.edVAName = d.GetVeranstaltung();
  f.edVAZeit = d.GetZeitraum();
  f.mHinweise = d.GetHinweisText();
  f.mVAOrt = d.GetLocationText();
}

// Reads a header; a file that raises while being read counts as unreadable.
bool LoadHeader(const QString& path, TDaten& into, int mode) {
  try {
    // Any result other than kLoadOk counts as a failure, so callers see just one kind of it.
    return into.LoadFromFile(path, mode) == kLoadOk;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// The table lives as long as the program, so the span may be kept.
std::span<const TReportFieldInfo> ReportFieldTable() { return kFields; }

TReportFields ReportFieldsFrom(const TDaten& d) {
  TReportFields f;
  CopyPAData(f, d);
  CopyEventData(f, d);
  return f;
}

// The reverse of ReportFieldsFrom. Every field is written, so an emptied one also clears the
// string in the measurement.
void WriteReportFields(const TReportFields& f, TDaten& d) {
  d.SetVeranstalter(f.edVeranstalter);
  d.SetUnterzeichner(f.edUnterzeichnung);
  d.SetLocationText(f.mVAOrt);
  d.SetORT(f.edVAOrt);
  d.SetPLZ(f.edVAPLZ);
  d.SetAdresse(f.edVAAnschrift);
  d.SetPATeam(f.edPATeam);
  d.SetVeranstaltung(f.edVAName);
  d.SetZeitraum(f.edVAZeit);
  d.SetPAKontakt(f.edPATel);
  d.SetMessFirma(f.edMessFA);
  d.SetPAText(f.mPAInfo);
  d.SetHinweisText(f.mHinweise);
}

void ResetReportPage(TReportFields& f, int page) {
  if (page != kReportPageEvent && page != kReportPagePA) return;
  for (const TReportFieldInfo& i : kFields)
    if (i.page == page) (f.*i.text).clear();
}

// Copied fields are replaced even where src holds an empty string; those outside the kind keep
// their text. Any kind other than the two single ones copies both parts.
int ImportReportData(TReportFields& f, const TDaten& src, int kind) {
  switch (kind) {
    case kImportPA: CopyPAData(f, src); return kReportPagePA;
    case kImportEvent: CopyEventData(f, src); return kReportPageEvent;
    default:
      CopyPAData(f, src);
      CopyEventData(f, src);
      return kReportPageEvent;
  }
}

bool IsMeasurementFileName(const QString& path) { return path.endsWith(QString(kMeasurementExt), Qt::CaseInsensitive); }

TImportPreview BuildImportPreview(const QString& path, int kind) {
  TImportPreview p;
  // An empty path fails this test too, so having nothing selected gives the same request for a
  // file.
  if (!IsMeasurementFileName(path)) {
    p.text = GetUiText(667);
    return p;
  }
  const QString nl = QStringLiteral("\r\n");
  p.text = QFileInfo(path).fileName() + nl;
  TDaten d;
  if (!LoadHeader(path, d, kLoadHeaderPlain)) {
    p.text += GetUiText(1000);
  } else {
    p.text += d.GetVeranstaltung() + nl + GetUiText(666) + FormatDateTimeProgram(d.GetStartTime()) + nl + nl;
    // The event name and start above appear for each kind; only the venue and the PA text depend
    // on it.
    if (kind == kImportEvent || kind == kImportAll) {
      p.text += d.GetLocationText() + nl;
      if (!d.GetAdresse().isEmpty()) p.text += d.GetAdresse() + nl;
      p.text += d.GetPLZ() + QLatin1Char(' ') + d.GetORT() + nl + nl;
    }
    if (kind == kImportPA || kind == kImportAll) p.text += d.GetPAText();
  }
  // Import is offered even when the header could not be read here, because LoadImportSource
  // deciphers and may still succeed.
  p.showImport = true;
  return p;
}

bool LoadImportSource(const QString& path, TDaten& into) {
  // A folder can carry the measurement extension and pass the name test of the preview; it is
  // turned away here.
  if (!QFileInfo(path).isFile()) return false;
  return LoadHeader(path, into, kLoadHeaderDecipher);
}

// Clears the edited flag, so changes reported before this call do not count. A caller that fills
// in the text should do so first.
void TNotesState::SetMessageInfo(TPost post, int cancelCode, int okCode) {
  post_ = std::move(post);
  cancelCode_ = cancelCode;
  okCode_ = okCode;
  new_ = false;
}

// An empty std::function would throw when called, so it is tested first and gives false.
bool TNotesState::Report(int code) const { return post_ && post_(code, 0); }

}  // namespace vx
