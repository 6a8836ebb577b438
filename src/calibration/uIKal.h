#pragma once
// The questions before a measurement starts, as plain code: what the pre-start check window
// (TiKal) shows and offers for the calibration state and the target file, where its blocks and
// buttons lie, the texts of the max-level window (TiLevel) and its layout, and the text of the
// calibration and verification reminder at program start. The windows in widgets/ measure their
// texts, call these and draw what they return.
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

#include "platform/uBitmap32.h"
#include "platform/uDateTime.h"
#include "platform/uGeometry.h"

namespace vx {

class TDaten;
struct TVXPreset;

// Modal results of the pre-start check window.
inline constexpr int kKalCancel = 1;
inline constexpr int kKalStart = 2;
inline constexpr int kKalCalibrate = 3;
inline constexpr int kKalEditDefinition = 4;
inline constexpr int kKalEditReport = 5;

// Modal results of the max-level window.
inline constexpr int kLevelCancel = 1;
inline constexpr int kLevelCalibrate = 2;
inline constexpr int kLevelStart = 3;

// Everything the pre-start check window shows.
struct TCalCheckContent {
  QStringList loc, mode, error;  // location, settings and error blocks (one entry a line)
  QString fileName;
  int fileCheckResult = 1;  // 0 ok, 1 too little space, 2 cannot be created, 3 name too short
  int warnMode = 0;         // 0 all fine, 1 calibration too old, 2 no calibration
  bool showMiddle = false;  // "Perform Calibration"
  bool showRight = false;   // the start button
  QString doItText;         // the start button's caption
};

// The calibration's state before a start: 0 fine, 1 older than a day while the definition asks
// for a recent calibration (kalAb), 2 none (a time of 0 or below: never calibrated, or cleared).
int CalibrationAge(TDateTime calTime, TDateTime now, bool kalAb);

// The contents for the settings measurement d, the definition in force (presetText: its
// description in the user-interface language), its calibration time and the target-file check.
TCalCheckContent BuildCalibrationCheck(const TDaten& d, const TVXPreset& preset, const QString& presetText,
                                       TDateTime calTime, int fileCheckResult, TDateTime now);
// The file line of the window: "Filename: " for a usable file, the disk-space text for 1 and 2,
// nothing for 3.
QString CalCheckFileLine(int fileCheckResult);
// The modal result of the start button: 2 when the file check passed, 1 otherwise.
int CalCheckStartResult(int fileCheckResult);

// Measures a text in the window's font within width: word-wrapped (wrap) or on one line.
using TCheckTextMeasure = std::function<TSize(const QString& text, int width, bool bold, bool wrap)>;

// What both windows share: the spacing, three buttons as wide as the widest caption's, the
// client width of three buttons and four spaces, the badge in the top right corner.
struct TCheckWindowFrame {
  double sf = 1;
  int space = 16;
  int buttonWidth = 0, buttonHeight = 0;
  int clientWidth = 0, clientHeight = 0;
  TRect badge;
  std::array<TRect, 3> buttons;  // left, middle (centred), right, in client coordinates
};

struct TiKalLayout : TCheckWindowFrame {
  TRect main;  // the text area, in client coordinates; the badge and blocks lie inside it
  TRect rLoc, rMode, rFile, rError;
  TRect dInfoR;  // the file name right of the file line
};
// Lays the window out at scale sf for its contents; captionWidths: the text widths of the left,
// middle and right button's captions in the button font.
TiKalLayout LayoutTiKal(double sf, const TCalCheckContent& c, const std::array<int, 3>& captionWidths,
                        const TCheckTextMeasure& measure);
// What a left click at (x, y) of the text area chooses: 3 the error block, 4 the settings block,
// 5 the location block, 0 nothing.
int TiKalClickResult(const TiKalLayout& l, const TCalCheckContent& c, int x, int y);

// The max-level window's header and warning text for a calibrated input whose full scale lies
// at maxLevel dB.
QString MaxLevelHeader(double maxLevel);
QString MaxLevelText(double maxLevel);

struct TiLevelLayout : TCheckWindowFrame {
  TRect header, text, memo;  // in client coordinates
};
TiLevelLayout LayoutTiLevel(double sf, const QString& header, const QString& text,
                            const std::array<int, 3>& captionWidths, const TCheckTextMeasure& measure);

// What the reminder at program start needs.
struct TReminderInput {
  bool kalErinnern = true, offErinnern = true;
  int kalIntervall = 30, offIntervall = 7;  // days
  TDateTime kalTime = 0, offTimeVor = 0, offTimeNach = 0;
  TDateTime now = 0;
};
// Days between now and a date, rounded to whole days.
int ReminderDays(TDateTime now, TDateTime date);
// The reminder's text; empty when nothing is due.
QString CalibrationReminderText(const TReminderInput& in);

}  // namespace vx
