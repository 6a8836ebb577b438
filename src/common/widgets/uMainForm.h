#pragma once
// The main window as the dialogs see it (centring, ownership) and its full-screen switch.
#include "platform/uGeometry.h"

#include <functional>

class QWidget;

namespace vx {

void SetMainForm(QWidget* mainForm);  // the main window registers itself; nullptr when it goes
QWidget* MainForm();

// Full screen: no border and maximised; off: a sizeable window in the normal state. Nothing
// happens while no main window exists.
void SetFullScreen(bool on);
void ToggleFullScreen();
// The border style is "none" (what the settings store as "IsMaxi").
bool IsFullScreen();

// Pixels per inch of a widget's monitor / 96 (the primary screen's when it has none yet).
double ScreenScale(const QWidget* widget);
// Once the dialog has a window (call it from showEvent): runs apply with the new scale whenever
// the window moves to a monitor of another resolution, so that it lays itself out again. hooked
// remembers that this was done.
void FollowScreenScale(QWidget* dialog, bool& hooked, std::function<void(double)> apply);
// The program ends (the session ends, or the user confirmed): every dialog that waits for an
// answer is closed as unanswered, now and whenever one opens later while owner exists, so that
// a question on the way (at start-up, before the event loop runs) cannot keep the program alive.
void CloseModalDialogsFromNowOn(QWidget* owner);
// The work area of the monitor nearest to a point.
TRect WorkAreaAt(int x, int y);

}  // namespace vx
