#pragma once
// Texts and placements the main window shows around its displays: where the info window opens,
// the texts of the peak hints and of the event popup, and the captions of the main window's
// menus and actions in the chosen language.
#include <QString>

#include <vector>

#include "display/uMainDisplay.h"
#include "platform/uGeometry.h"

namespace vx {

// Top-left corner of an info window of size w x h requested at (x, y), kept inside the work
// area: x < 0 centres horizontally, y < area top centres vertically; mode 1 centres the window
// on the point, mode 2 puts its bottom-right corner there, any other mode its top-left corner.
TPoint InfoWindowPosition(int x, int y, int w, int h, int mode, const TRect& workArea);

// The info window of the measurement's highest peak: value, date and time.
QString MaxPeakHintText(double maxPeak, TDateTime maxPeakTime, int nks, int lang);
// The info window of the current block's highest peak; "---" before 2011.
QString BlockPeakHintText(double blockPeak, TDateTime blockPeakTime, int nks, const QString& label17);
// All events, oldest first, each "date time: text".
QString EventPopupText(const std::vector<TEventLine>& events);

struct TCaption {
  const char* control;
  int textId;
};
// The captions of the main window's menu items and actions.
const std::vector<TCaption>& MainWindowCaptions();
// The caption of a control in a language; empty for an unknown control.
QString MainWindowCaption(const QString& control, int lang);

}  // namespace vx
