/*
 * Tracks what the value fields last showed and hands it to other threads. The builder has no lock
 * and belongs to the painting side; the hub copies its working texts into a constant snapshot and
 * swaps a shared pointer under the mutex.
 */
#include "display/uDisplayTexts.h"

namespace vx {

bool TDisplayTextsBuilder::NoteValue(int area, const TMainInfo& mi) {
  if (area < 0 || area > 7) return false;
  const QString key = mi.mainText + QLatin1Char(';') + mi.unitText;
  if (key.compare(work_.feldWert[area], Qt::CaseInsensitive) == 0) {
    // A colour change alone is stored but neither counted nor reported as a text change.
    work_.statusColor[area] = static_cast<std::uint32_t>(mi.brushId);
    return false;
  }
  work_.statusColor[area] = static_cast<std::uint32_t>(mi.brushId);
  work_.feldWert[area] = key;
  ++work_.statusWert[area];
  return true;
}

bool TDisplayTextsBuilder::NoteLabel(int area, const QString& label) {
  if (area < 0 || area > 7) return false;
  if (label.compare(work_.feldLabel[area], Qt::CaseInsensitive) == 0) return false;
  work_.feldLabel[area] = label;
  ++work_.statusLabel[area];
  return true;
}

void TDisplayTextsBuilder::ResetCounters() {
  work_.statusWert.fill(0);
  work_.statusLabel.fill(0);
  work_.statusColor.fill(0);
}

void TDisplayTextsHub::Publish(const TDisplayTexts& texts) {
  // Copying before the lock keeps it short; readers holding the previous snapshot keep it alive.
  auto snap = std::make_shared<const TDisplayTexts>(texts);
  std::lock_guard<std::mutex> g(mutex_);
  current_ = std::move(snap);
}

std::shared_ptr<const TDisplayTexts> TDisplayTextsHub::Current() const {
  std::lock_guard<std::mutex> g(mutex_);
  return current_;
}

TDisplayTextsHub& DisplayTextsHub() {
  static TDisplayTextsHub hub;
  return hub;
}

}  // namespace vx
