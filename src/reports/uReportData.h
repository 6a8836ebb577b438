#pragma once
// The report data that the regulation's protocol names (event, organiser, venue, measuring
// company, signatory, PA system and its operators) as the report-data dialog edits them: the
// fields with their pages, labels and required marks, the reset of one page, the import from an
// earlier measurement file and the text of its preview; and the state of the notes editor
// (edited since opened, the codes it reports). No window here: the dialogs show what this decides.
#include <QString>

#include <cstdint>
#include <functional>
#include <span>

namespace vx {

class TDaten;

// The pages of the report-data dialog.
inline constexpr int kReportPageEvent = 0;
inline constexpr int kReportPagePA = 1;
inline constexpr int kReportPageImport = 2;

// What an import copies (the entries of the import kind list, in order).
inline constexpr int kImportPA = 0;
inline constexpr int kImportEvent = 1;
inline constexpr int kImportAll = 2;

// The texts of the dialog, named after its fields.
struct TReportFields {
  QString edVAName, edVeranstalter, mVAOrt, edVAAnschrift, edVAPLZ, edVAOrt, edVAZeit, mHinweise;
  QString edMessFA, edUnterzeichnung, edPATel, edPATeam, mPAInfo;
  bool operator==(const TReportFields&) const = default;
};

// One field: its control's name, page, label (catalogue id; 0: it shares the label before it),
// whether the label is drawn bold as a required entry, whether it is a memo, and its text.
struct TReportFieldInfo {
  const char* name;
  int page;
  int labelId;
  bool required;
  bool memo;
  QString TReportFields::*text;
};
// Every field in the order of the dialog's focus chain (event page, then PA page).
std::span<const TReportFieldInfo> ReportFieldTable();

// The fields from a measurement's header strings, and back.
TReportFields ReportFieldsFrom(const TDaten& d);
void WriteReportFields(const TReportFields& f, TDaten& d);

// Empties the fields of one page (event or PA); the other page and the import page keep theirs.
void ResetReportPage(TReportFields& f, int page);

// Copies what the kind names from src into f; returns the page to show afterwards (the PA page
// for the PA data, the event page for the event data and for all data).
int ImportReportData(TReportFields& f, const TDaten& src, int kind);

// A measurement file by its extension (".vxm", any case).
bool IsMeasurementFileName(const QString& path);

// The preview of a file on the import page. With showImport false the file cannot be imported
// (not a measurement file) and the text asks for a file.
struct TImportPreview {
  QString text;
  bool showImport = false;
};
// Reads the header of path without deciphering: the file name, then the event, its start and
// (by kind) the venue and the PA text; "password protected" when the header cannot be read.
TImportPreview BuildImportPreview(const QString& path, int kind);
// Reads the header of path for the import (an enciphered file asks for its password through the
// measurement's questions); false when it cannot be read.
bool LoadImportSource(const QString& path, TDaten& into);

// The notes editor's state: where it reports, and whether the user edited the text since the
// main window handed it over.
class TNotesState {
 public:
  // post(code, 0) reports to the main window; true when the report was posted.
  using TPost = std::function<bool(int code, std::intptr_t arg)>;
  void SetMessageInfo(TPost post, int cancelCode, int okCode);
  void TextEdited() { new_ = true; }
  bool IsChanged() const { return new_; }
  // Report OK or Cancel; false when nothing could be posted.
  bool ReportOk() const { return Report(okCode_); }
  bool ReportCancel() const { return Report(cancelCode_); }

 private:
  bool Report(int code) const;
  TPost post_;
  int cancelCode_ = 0;
  int okCode_ = 0;
  bool new_ = false;
};

}  // namespace vx
