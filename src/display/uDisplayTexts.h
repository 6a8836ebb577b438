#pragma once
// The texts the value fields showed at their last paint, published as one immutable snapshot
// after each paint. The web interface's threads read the snapshot, never the widgets.
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "display/uDisplayValues.h"

namespace vx {

struct TDisplayTexts {
  std::array<QString, 8> feldWert;             // value text + ";" + unit text, per display area
  std::array<QString, 8> feldLabel;            // caption per display area
  std::array<std::uint32_t, 8> statusWert{};   // counts of value text changes
  std::array<std::uint32_t, 8> statusLabel{};  // counts of caption changes
  std::array<std::uint32_t, 8> statusColor{};  // colour class 0..5 (before blink resolution)
  QString elapsedTime, remainingTime;
  std::array<QString, 3> statusInfo;
};

// The painting side's working copy: it notes every drawn value and caption, then publishes.
class TDisplayTextsBuilder {
 public:
  // Notes the value drawn in area 0..7; returns true when its text changed (case-insensitive).
  bool NoteValue(int area, const TMainInfo& mi);
  bool NoteLabel(int area, const QString& label);
  void ResetCounters();
  TDisplayTexts& Working() { return work_; }
  const TDisplayTexts& Working() const { return work_; }

 private:
  TDisplayTexts work_;
};

// Holder of the last published snapshot; any thread may read it.
class TDisplayTextsHub {
 public:
  void Publish(const TDisplayTexts& texts);
  std::shared_ptr<const TDisplayTexts> Current() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const TDisplayTexts> current_ = std::make_shared<const TDisplayTexts>();
};

// The program's one hub.
TDisplayTextsHub& DisplayTextsHub();

}  // namespace vx
