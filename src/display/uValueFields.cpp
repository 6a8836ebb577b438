/*
 * Decides what the value fields show and, by comparing with what was stored last, whether a field
 * needs redrawing.
 */
#include "display/uValueFields.h"

namespace vx {

bool TFieldCache::Update(const QString& newValue, const QString& newLabel, int newClass, bool newBare) {
  // Compared before the stores below overwrite the old values; afterwards nothing could differ.
  const bool changed = newValue != value || newLabel != label || newClass != cls || newBare != bare;
  value = newValue;
  label = newLabel;
  cls = newClass;
  bare = newBare;
  return changed;
}

std::array<int, 4> ShownFieldIds(const TDisplaySlots& s, bool searchMode) {
  if (searchMode) return {14, 20, 102, 103};
  return s.ids;
}

bool HasLeqBar(int id, bool leqFullMode, bool showProgress, bool running) {
  return (id == 2 || id == 3) && !leqFullMode && showProgress && running;
}

int LeqColourHintId(int id, int mode, bool isInterval, double leqShare) {
  if (mode == 1 || !(id == 2 || id == 3 || id == 8)) return -1;
  // Mode 2, id 3, share 0.4 gives 4; at share 1.0 only interval periods keep the hint.
  if (!isInterval && leqShare >= 1.0) return -1;
  if (mode == 2) return 4;
  if (mode == 3) return 5;
  return id;
}

}  // namespace vx
