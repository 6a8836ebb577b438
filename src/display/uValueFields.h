#pragma once
// State of the four value fields between paints: the blink phase, which field changed since its
// last paint, which id each field shows (the search mode overrides the slots) and when a field
// gets the Leq progress bar.
#include <QString>

#include <array>

#include "display/uDisplayValues.h"
#include "display/uSelectDisplay.h"

namespace vx {

// The blink phase 0..5, advanced once per paint of the upper fields.
class TBlinkPhase {
 public:
  int Advance() {
    phase_ = phase_ >= 5 ? 0 : phase_ + 1;
    return phase_;
  }
  int Phase() const { return phase_; }

 private:
  int phase_ = 0;
};

// What an upper field last showed; Update returns true when the value text, the caption or the
// resolved colour class changed (and stores the new ones).
struct TFieldCache {
  QString value, label;
  int cls = -1;
  bool bare = false;  // drawn as a box without its value and caption (while the values are hidden)
  // Whether the field must be drawn again: its value, caption, colour or bareness changed.
  bool Update(const QString& newValue, const QString& newLabel, int newClass, bool newBare = false);
  // Forgets the texts so that the next paint redraws ("*" matches no value).
  void Invalidate() { value = QStringLiteral("*"); }
};

// Ids shown by the fields 1..4 (top, middle, lower left, lower right): the slots, or in the
// loudest-position search mode the slow RMS of both weightings and their distance to the maxima.
std::array<int, 4> ShownFieldIds(const TDisplaySlots& slots, bool searchMode);

// A Leq field (ids 2 and 3) shows the progress of its period while a measurement runs, unless the
// Leq covers the whole measurement or the option is off.
bool HasLeqBar(int id, bool leqFullMode, bool showProgress, bool running);

// The Leq colour hint beside a caption: for colour modes other than 1, on Leq fields, while the
// period is not complete or the periods are fixed. Returns the hint's id (4 or 5 for the preview
// modes, else the field's own id), or -1 for no hint.
int LeqColourHintId(int id, int leqColorMode, bool isInterval, double leqShare);

}  // namespace vx
