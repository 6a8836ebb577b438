#pragma once
// The logic of the measurement-definition editor: what its lists, spin edits, check boxes and
// description show of the user's own definition, and how each change of the user goes into that
// definition at once (SetPreset of the user id). The dialog in widgets/ shows this model and
// hands it every change; the main window keeps a copy of the definition for Cancel.
//
// The editor never shows a value it would not store: filling the controls from a definition
// whose values the controls cannot show (an old list index as the Leq period, an unknown
// weighting or time weighting, a level beyond the spin range, a warning level not below its
// limit) stores what is shown at once, so OK confirms exactly what the user saw.
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/uVXCheck.h"
#include "settings/uVXPreset.h"

namespace vx {

// One item of a list: its text id in the catalogue (0 for an item made for an unlisted value,
// whose text is in text) and the value it stands for.
struct TMvListItem {
  int textId = 0;
  std::int32_t value = 0;
  QString text;  // the shown text (catalogue text in the UI language, or made)
};

class TOptionenMessungModel {
 public:
  // The six spin edits, numbered as the quick-value menu remembers them.
  enum TSpin { seCGelb = 1, seCrot = 2, seAGelb = 3, seARot = 4, seKGelb = 5, seKRot = 6 };
  // The lists.
  enum TList { cbLEQTime, cbLEQFilter, cbLeq10, cbLeqKFilter, cbMittelung, cbPeakMode, cbNKS };
  // The twelve check boxes.
  enum TCheck {
    CheckKalStart,
    CheckMaxHeadroom,
    CheckKalEnde,
    CheckAutoEnd,
    CheckLinkLeq,
    CheckUsePreV,
    CheckUeLeq,
    CheckUeLeqK,
    CheckUePeak,
    CheckPLeq,
    CheckPLeqK,
    CheckPPeak,
    kCheckCount
  };
  static constexpr int kSpinMin = 30;
  static constexpr int kSpinMax = 170;
  // The quick values of the spin edits' menu.
  static constexpr std::array<int, 8> kQuickValues = {90, 95, 99, 100, 110, 120, 130, 135};

  // Creates the lists in the UI language and fills the controls from the handler's user
  // definition. now gives the local time of each change (default: the clock).
  explicit TOptionenMessungModel(TVXPresetHandler& handler, std::function<TDateTime()> now = {});

  // Fills the controls from the handler's user definition (at creation and after a load); values
  // the controls cannot show are stored as shown.
  void FillFromUserPreset();
  // Takes the checks, the three entries and endDirect of newPreset (see the dialog sequence).
  void InitUserPreset(const TVXPreset& newPreset);

  // ---- What the controls show ----
  const std::vector<TMvListItem>& Items(TList list) const { return items_[list]; }
  int ItemIndex(TList list) const { return index_[list]; }
  int SpinValue(TSpin spin) const { return spin_[spin - 1]; }
  const TSelBox& Check(TCheck c) const { return checks_[c]; }
  QString InfoText() const { return uPreLa.vor; }
  // The short-term Leq's spin edits, labels and weighting list are enabled (not linked).
  bool ShortTermEnabled() const { return !uPreLa.linkLeqK; }
  const TVXPreset& Preset() const { return uPreLa; }
  bool IsStartUp() const { return isStartUp; }
  // The user preset folder, where the load and save dialogs open.
  QString PresetDir() const { return handler_.GetPresetDir(); }

  // ---- Operations of the main window ----
  bool IsKalStart() const { return uPreLa.kalAb; }
  bool IsMaxHeadroom() const { return uPreLa.checkH; }
  bool IsKalEnde() const { return uPreLa.offCheck; }
  // Selects the item for a Leq period: a magnitude up to 30 is an index of an older list and is
  // translated first; a period the list lacks gets an item of its own; a value that is no
  // period selects position 4 ("30 Minutes, Moving"). Does not change the definition.
  void SetLeqTime(std::int32_t leqTime);
  std::int32_t GetLeqTime() const;
  // The value SetLeqTime shows for a stored period (the translation of an old index, the
  // period itself, or -1800 for a value that is no period).
  static std::int32_t TranslateLeqTime(std::int32_t leqTime);
  // A Leq period the editor keeps as it is (not 0, magnitude 31 s to 24 h, or -2).
  static bool IsLeqPeriod(std::int32_t leqTime);

  // ---- Changes of the user ----
  void SelectItem(TList list, int index);
  // Sets a spin edit; a warning level at or above its limit moves the limit above it, a limit at
  // or below its warning level moves the warning level below it (at the range's ends the edited
  // value itself moves). While linked, the Leq's values follow into the short-term Leq.
  void SetSpin(TSpin spin, int value);
  void SetInfoText(const QString& text);
  // A click on a check box (a disabled box ignores it).
  void ClickCheck(TCheck c);

  // ---- Files ----
  // The user definition becomes the file's definition and the controls are filled again.
  TVXPresetHandler::TLoadResult Load(const QString& fileName);
  // The name the save dialog suggests: the description's first 30 characters, characters that
  // name folders or are reserved in file names replaced by "_", plus ".vup".
  QString SuggestedFileName() const;
  static QString SafeFileName(const QString& text);
  // Saves the user definition under fileName (fn := its name), then rescans the folders. False
  // with the reason in error when nothing was written.
  bool Save(const QString& fileName, QString* error);

 private:
  void Touch();
  void ApplyLinkRule();
  void ApplyMonitoringRule();
  void RefreshChecks();
  void ShowShortTerm();
  void SelectValue(TList list, std::int32_t value);
  int FindValue(TList list, std::int32_t value) const;
  void SetSpinRaw(TSpin spin, int value);
  void StoreSpin(TSpin spin);

  TVXPresetHandler& handler_;
  std::function<TDateTime()> now_;
  TVXPreset uPreLa;
  bool isStartUp = false;
  std::array<std::vector<TMvListItem>, 7> items_;
  std::array<int, 7> index_{};
  std::array<int, 6> spin_{};
  std::array<TSelBox, kCheckCount> checks_;
};

}  // namespace vx
