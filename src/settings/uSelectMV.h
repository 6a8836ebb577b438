#pragma once
// The regulation chooser without its window: the list of definitions it offers (the file
// definitions, then the user's own one), the summary of the selected definition as a plan of
// texts, places and colours, and the import of a preset file into the user preset folder with
// its questions asked through a host. The window (settings/widgets/uSelectMVForm) paints the plan
// and forwards clicks; the main window puts the chosen id in force.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/uBitmap32.h"
#include "platform/uColor32.h"
#include "platform/uDateTime.h"
#include "platform/uGeometry.h"
#include "settings/uVXPreset.h"

namespace vx {

// One item of the list: its text and the preset id it stands for.
struct TSelectMVItem {
  QString text;
  std::int32_t id = 0;
};

// The list of the chooser.
class TSelectMVList {
 public:
  // Ids 0 .. count-1 by their description in the UI language, then the user's own definition
  // (-2, text 826). The item of lastPresetId is selected, else the first.
  void Fill(const TVXPresetHandler& handler, std::int32_t lastPresetId);
  const std::vector<TSelectMVItem>& Items() const { return items_; }
  int ItemIndex() const { return index_; }
  // An index outside the list selects nothing.
  void SetItemIndex(int index) { index_ = index >= 0 && index < int(items_.size()) ? index : -1; }
  // The id of the selected item; -1 when nothing is selected.
  std::int32_t GetPresetId() const;
  // Selects the item whose text equals name without regard to case; none keeps the selection.
  void SetCurrentPresetByName(const QString& name);
  // Selects the file definition read from fn; false (selection kept) when none is.
  bool SelectByFile(const TVXPresetHandler& handler, const QString& fn);

 private:
  std::vector<TSelectMVItem> items_;
  int index_ = -1;
};

// One text of the summary: top-left corner, line number (y = line x line height; -1 for the
// wrapped closing text, which fills box), weight and colour.
struct TSummaryText {
  QString text;
  int x = 0;
  int y = 0;
  int line = 0;
  bool bold = false;
  TColor color = 0;
  bool wrapped = false;
  TRect box{};
};

struct TSummaryPlan {
  TColor background = 0;
  int fontHeight = 0;  // negative: character height, as the fonts of the program
  int lineHeight = 0;
  std::vector<TSummaryText> texts;
  // The first text whose text starts with start; null when none does.
  const TSummaryText* Find(const QString& start) const;
};

// The summary of preset in a box of width x height pixels at scale (the monitor's pixels per
// inch / 96), the age warning computed at now; texts in the UI language. The colours are the
// scheme's (panel background, text colour) with red warnings.
TSummaryPlan SelectMVSummaryPlan(const TVXPresetHandler& handler, const TVXPreset& preset, TDateTime now, double scale,
                                 int width, int height);
// Draws the plan on a bitmap (the window's paint box).
void DrawSummaryPlan(TBitmap32& b, const TSummaryPlan& plan);

// Whole years (365.25 days) since lastModDate when the definition is older than two years and
// the date is a real one; 0 otherwise.
int SelectMVAgeYears(TDateTime lastModDate, TDateTime now);

// The question before an import: description and date, the monitored limits, the entries for
// information; lines separated by CR LF, in the UI language.
QString ImportConfirmText(const TVXPreset& d);

// The questions of an import, answered by the window (or a test). Message answers are those of
// the message dialog: 2 left, 8 centre, 4 right, 1 closed.
class ISelectMVImportHost {
 public:
  virtual ~ISelectMVImportHost() = default;
  // The file to import (empty: cancelled).
  virtual QString ChooseFile(const QString& folder, const QString& title, const QString& filter) = 0;
  virtual int Ask(const QString& text, const QString& header, const QString& left, const QString& centre,
                  const QString& right) = 0;
  // The entered text; nothing when the box was cancelled.
  virtual std::optional<QString> InputName(const QString& caption, const QString& prompt, const QString& proposal) = 0;
  // A failure the user is told about.
  virtual void Tell(const QString& text, const QString& header) = 0;
};

// What an import did.
struct TImportResult {
  enum Kind { Cancelled, Copied, AlreadyThere, Failed } kind = Cancelled;
  QString target;  // the file in the user preset folder
  QString error;   // why the copy failed
};

// The import (button "Import"): asks for a file, shows what it holds, settles the name in the
// user preset folder and copies it there in one step (temporary file, renamed). A file that is
// already the target is not copied. After a copy or with the file already there the handler
// rescans and the list is filled anew (lastPresetId selected, then the imported file). A failed
// copy is told; the list is filled anew all the same.
TImportResult SelectMVImport(TVXPresetHandler& handler, TSelectMVList& list, ISelectMVImportHost& host,
                             std::int32_t lastPresetId);

// A name entered for "Change file name": not empty, no folder separators, no "..".
bool IsAcceptableImportName(const QString& name);

}  // namespace vx
