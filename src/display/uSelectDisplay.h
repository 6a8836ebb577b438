#pragma once
// The display-value picker's logic: the grouped list of selectable display values, the
// highlighted id, keyboard and mouse selection, the names and descriptions of the values, and the
// result posted to the main window as command 322 (slot in bits 16..23, id in bits 0..7; -1 for
// Cancel). The picker window only paints what this holds.
#include <QString>

#include <array>
#include <cstdint>

#include "platform/uCommandBus.h"
#include "settings/uVXPreset.h"

namespace vx {

constexpr int kCmdDisplayChosen = 322;
constexpr int kPickerRows = 31;

struct TPickerRow {
  int id;      // display-value id, -1 for a heading
  int textId;  // catalogue text
};
extern const std::array<TPickerRow, kPickerRows> kPickerRows_;

// The four display slots (top, middle, lower left, lower right) and their defaults.
struct TDisplaySlots {
  std::array<int, 4> ids{2, 1, 3, 4};
};
// The main window's handling of a result: for arg > 0 the id (bits 0..7) is stored in slot
// 1..4 (bits 16..23). Returns true when a slot changed.
bool DisplayChosen(std::intptr_t arg, TDisplaySlots& displaySlots);
std::intptr_t EncodeDisplayChoice(int targetSlot, int id);

QString GetDisplayValueName(int id, const TVXPreset& preset, int lang);
// Description of a display value; leqDauer and leqKDauer are the settings measurement's
// durations in seconds, leqKLabel its short-term Leq label.
QString GetDisplayValueInfo(int id, const TVXPreset& preset, int lang, int leqDauer, int leqKDauer,
                            const QString& leqKLabel);

// Keys the picker handles.
enum class TPickerKey { Up, Down, Home, End, Enter, Escape, Other };

class TSelectDisplayLogic {
 public:
  // ppi of the monitor the picker opens on: the font scale is known from the start.
  explicit TSelectDisplayLogic(int ppi = 96);

  void SetMeHa(WindowHandle h) { myMeHa = h; }
  // Retargets the picker: returns the caption text id (94, 93, 90, 91 for slots 1..4, else 92).
  int SetCurrentId(int newId, int targetId);
  int GetCurrentId() const { return currentId; }
  int TargetId() const { return myTargetId; }
  double FontScale() const { return mySf; }
  void SetDpi(int ppi);
  // The list font height: Round(-12.375 x scale).
  int FontHeight() const;

  // Row height from the bold list font's height of "Igq1".
  void SetTextHeight(int textHeight);
  int YStep() const { return yStep; }
  // Heights of the lower box and of the window's client (the gap between them is 8 pixels).
  int BottomHeight() const { return 8 * yStep + 20; }
  int ClientHeight() const { return 31 * yStep + BottomHeight() + 8 + 20; }

  // A click in the list at y; returns true when the selection changed.
  bool ClickList(int y, int clientHeight);
  // A key; returns true when it was consumed (Enter and Escape also send the result).
  bool Key(TPickerKey key);
  // The row of the list (0..30) that shows currentId, or -1.
  int CurrentRow() const;

  // Sending: Okay posts the slot and id, Cancel posts -1. Both only when the receiver exists.
  bool SendOk();
  bool SendCancel();

 private:
  int currentId = 0;
  int yStep = 0;
  int myTargetId = 0;
  WindowHandle myMeHa = 0;
  double mySf = 1.0;
};

}  // namespace vx
