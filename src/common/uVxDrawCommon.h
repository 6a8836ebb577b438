#pragma once
// Shared ground of the program's own drawing: the two colour schemes (0 light, 1 dark) with
// their base and derived colours, the eight display areas of the main window with their text
// baselines and font heights, the DPI scale and the margins that follow from it, and the status
// text of the main window. Main thread only; nothing here carries a lock.
#include <QString>

#include <array>

#include "platform/uBitmap32.h"
#include "platform/uColor32.h"
#include "platform/uGeometry.h"

namespace vx {

// Base colours of the scheme last applied.
extern TColor ColBackground, ColText, ColSideText, ColValueText, ColTextDisabled, ColInputBack, ColInputText,
    ColInputTextDisabled, ColPanel, ColLevelBarBase, ColGreen, ColYellow, ColRed;
extern TColor32 Col32Header, Col32Highlight, Col32ButtonText, Col32Frame, Col32Contrast, Col32Neutral, Col32Grey,
    Col32ControlFrame, Col32CheckBack;
// The level meter's green and yellow segments of the scheme (its red is Col32Red).
extern TColor32 Col32MeterGreen, Col32MeterYellow;
// Derived colours (UpdateDerivedColors).
extern TColor32 Col32Green, Col32Yellow, Col32Red, Col32Background, Col32ValueText, Col32Text, Col32SideText,
    Col32Panel, Col32LevelBar, Col32StatusGreen, Col32SwitchBack, Col32CheckOn;
extern TColor ColHeader;

// The display layout in force (0 light, 1 dark); set by the main window with the scheme.
extern int DisplayLayout;

// Display areas of the main window (paint-box coordinates), baselines of areas 0..6, font heights.
extern std::array<TRect, 8> DisplayAreas;
extern std::array<int, 7> AreaBaselines;
extern int SideTextHeight, TopValueHeight, MiddleValueHeight, TopLabelHeight, MiddleLabelHeight, PeakValueHeight;
extern double AreaRadius;
extern QString StatusText;

// Monitor pixels per inch / 96 and the margins that follow from it (ApplyDpiScaleValues).
extern double DpiScale;
extern int ButtonMargin, SmallMargin, HalfButtonMargin;
extern QString UiFontName;

// Fills the colours of scheme 0 (light) or 1 (dark); any other value keeps the base colours. The
// derived colours are recomputed in every case.
void SetColorScheme(int scheme);
void UpdateDerivedColors();
// Sets DpiScale := ppi / 96 and the three margins.
void ApplyDpiScaleValues(double ppi);

TColor32 GetBrushColor32(int brushId);
TColor GetBrushColor(int brushId);
bool GetBoldLabels();
void SetBoldLabels(bool bold);

// Stores a changed status text and posts command 50 to the main window; false when unchanged.
bool SetStatusText(const QString& text);
constexpr int kCmdStatusText = 50;

// Font heights of the user interface: Round(-12.375 x scale) for standard texts,
// Round(-1.375 x units) for paint boxes sized in units, Round(-13.75 x scale) for combo boxes.
int UiFontHeight(double scale);
int UnitFontHeight(int units);
int ComboFontHeight(double scale);
// Round(110 x scale) x Round(33 x scale).
TSize DefaultButtonSize(double scale);

}  // namespace vx
