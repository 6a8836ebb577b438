#pragma once
// TMainTestSignal: the main window's controls of the pink-noise test signal. The loudest-position
// search (menu items "lsMic" and "lsRef") starts the output muted and shows the switch, the level
// arrows and the level wedge on the peak display; the switch posts code 18, the arrows, the wedge
// and the level menu of the level meter post code 19 (the output level); a held arrow repeats
// through the window's repeat timer, first after 350 ms, then every 125 ms. No widget here: the
// window hands in its mouse events and runs the timer and the menu.
#include <functional>

#include "display/uPeakDisplay.h"

namespace vx {

class TVXProMaster;

class TMainTestSignal {
 public:
  explicit TMainTestSignal(TVXProMaster& m) : m_(m) {}

  // The window's repeat timer (TPNLevel): start (or restart) with an interval, stop.
  std::function<void(int intervalMs)> startRepeat;
  std::function<void()> stopRepeat;

  // ---- the loudest-position search ----
  bool IsFindPeak() const { return findPeak_; }
  bool UseRefForLLF() const { return useRef_; }
  // lsMic (useRef false) and lsRef (true): toggles the search, or switches its microphone when it
  // runs with the other one. On: the output starts muted; off: it stops.
  void FindPeakClick(bool useRef);
  // Ends the search when it runs (before dialogs and a measurement's start).
  void EndFindPeak();

  // ---- the peak display's controls ----
  // A mouse event on the controls (peak display coordinates); switchAnswer: the painted switch's
  // answer for the point (2 on, 1 off, 0 neither).
  void PinkNoiseMouse(const TPinkNoiseRects& r, int switchAnswer, int x, int y, bool isDown);
  // The button went up or the mouse left the display: the repeat ends.
  void MouseUp();
  // The arrow under the mouse (hover, 1 down, 2 up, 0 none); true when it changed.
  bool SetHover(int tag);
  int Tag() const { return tag_; }
  // One repeat of the held arrow (the timer's tick).
  void TPNLevelTimer();
  // The level menu's items (Tag -60 ... -10).
  void N60dB2Click(int tag);
  static constexpr int kFirstRepeatMs = 350;
  static constexpr int kRepeatMs = 125;

 private:
  void SetFindPeakMode(bool on);

  TVXProMaster& m_;
  bool findPeak_ = false;
  bool useRef_ = false;
  int tag_ = 0;
};

}  // namespace vx
