/*
 * Holds the colours, measures and status text that the program's drawing code reads as globals.
 * SetColorScheme writes the base colours and ends in UpdateDerivedColors, which converts them into
 * the forms used for drawing; code that changes a base colour directly has to call the latter
 * itself. ApplyDpiScaleValues sets the scale and margins, while the font and button size functions
 * take their scale as an argument and read no global.
 */
#include "common/uVxDrawCommon.h"

#include "platform/uCommandBus.h"
#include "platform/uRound.h"

namespace vx {

// TColor holds blue, green, red from the high byte down and TColor32 alpha, red, green, blue:
// 0x13E5F1 here is the same yellow as 0xFFF1E513. The start values repeat scheme 0 of
// SetColorScheme, so a change to one belongs in both.
TColor ColBackground = 0xE6E6E6, ColText = 0x000000, ColSideText = 0x000000, ColValueText = 0x000000,
       ColTextDisabled = 0x808080, ColInputBack = 0xE0E0E0, ColInputText = 0x000000, ColInputTextDisabled = 0x808080,
       ColPanel = 0xD3D3D3, ColLevelBarBase = 0x6F6F6F, ColGreen = 0x66FF00, ColYellow = 0x13E5F1, ColRed = 0x584CE6;
TColor32 Col32Header = 0xFF00B1EB, Col32Highlight = 0xFF00B1EB, Col32ButtonText = 0xFFFFFFFF, Col32Frame = 0xFF330099,
         Col32Contrast = 0xFF000000, Col32Neutral = 0xFFD3D3D3, Col32Grey = 0xFFBFBFBF, Col32ControlFrame = 0xFF000000,
         Col32CheckBack = 0xFFE6E6E6, Col32MeterGreen = 0xFF00873Cu, Col32MeterYellow = 0xFF9E7500u;
// Zero until gInit below runs during static initialization; a static initializer in another source
// file may still see zeros.
TColor32 Col32Green, Col32Yellow, Col32Red, Col32Background, Col32ValueText, Col32Text, Col32SideText, Col32Panel,
    Col32LevelBar, Col32StatusGreen, Col32SwitchBack, Col32CheckOn;
TColor ColHeader;

int DisplayLayout = 0;
std::array<TRect, 8> DisplayAreas{};
std::array<int, 7> AreaBaselines{};
int SideTextHeight = -12, TopValueHeight = -40, MiddleValueHeight = -30, TopLabelHeight = -12, MiddleLabelHeight = -12,
    PeakValueHeight = -20;
double AreaRadius = 6.0;
QString StatusText;

double DpiScale = 1.0;
int ButtonMargin = 16, SmallMargin = 7, HalfButtonMargin = 8;
QString UiFontName = QStringLiteral("VERDANA");

namespace {
bool gBoldLabels = false;
// The derived colours exist from the start, before any scheme is applied.
const bool gInit = (UpdateDerivedColors(), true);
}  // namespace

void UpdateDerivedColors() {
  Col32Green = Color32(ColGreen);
  Col32Yellow = Color32(ColYellow);
  Col32Red = Color32(ColRed);
  Col32Background = Color32(ColBackground);
  Col32ValueText = Color32(ColValueText);
  Col32Text = Color32(ColText);
  Col32SideText = Color32(ColSideText);
  // Runs the other way from its neighbours: the header's base colour is the 32-bit one, and the
  // TColor follows from it.
  ColHeader = WinColor(Col32Header);
  Col32Panel = Color32(ColPanel);
  Col32LevelBar = Color32(ColLevelBarBase);
  // These copies come last because they take values computed above; moved up, they would keep
  // those of the previous scheme.
  Col32StatusGreen = Col32Green;
  Col32SwitchBack = Col32Background;
  Col32CheckOn = Col32Highlight;
}

void SetColorScheme(int scheme) {
  if (scheme == 0) {
    ColBackground = 0xE6E6E6;
    ColText = 0x000000;
    ColSideText = 0x000000;
    ColValueText = 0x000000;
    ColTextDisabled = 0x808080;
    ColInputBack = 0xE0E0E0;
    ColInputText = 0x000000;
    ColInputTextDisabled = 0x808080;
    Col32Neutral = 0xFFD3D3D3;
    // Reads Col32Neutral, so it must follow the line that sets it, just as the check background
    // below relies on ColBackground being set already.
    ColPanel = WinColor(Col32Neutral);
    ColLevelBarBase = 0x6F6F6F;
    Col32Header = 0xFF00B1EB;
    Col32Frame = 0xFF330099;
    Col32Contrast = 0xFF000000;
    Col32ControlFrame = 0xFF000000;
    Col32CheckBack = Color32(ColBackground);
    // The level meter's lit segments stand out against the light ground (3 : 1): a darker green
    // and an amber in place of the bright ones, which vanish on it.
    Col32MeterGreen = 0xFF00873Cu;
    Col32MeterYellow = 0xFF9E7500u;
  } else if (scheme == 1) {
    ColBackground = 0x000000;
    ColText = 0xE6E6E6;
    ColSideText = 0xE6E6E6;
    ColValueText = 0xFFFFFF;
    ColTextDisabled = 0x464646;
    ColInputBack = 0x101010;
    ColInputText = ColText;
    ColInputTextDisabled = 0xB6B6B6;
    Col32Neutral = 0xFFC0C0D0;
    ColPanel = 0x1F1F1F;
    ColLevelBarBase = 0x5F5F5F;
    Col32Header = 0xFF303030;
    Col32Frame = 0xFFFFFFFF;
    Col32Contrast = 0xFFFFFFFF;
    Col32ControlFrame = 0xFF7F7F7F;
    Col32CheckBack = 0xFFBFBFBF;
    Col32MeterGreen = 0xFF00FF66u;
    Col32MeterYellow = 0xFFF1E513u;
  }
  // Colours common to both schemes. The condition keeps an unknown scheme number from changing any
  // base colour.
  if (scheme == 0 || scheme == 1) {
    ColGreen = 0x66FF00;
    ColYellow = 0x13E5F1;
    ColRed = 0x584CE6;
    Col32Highlight = 0xFF00B1EB;
    Col32ButtonText = 0xFFFFFFFF;
    Col32Grey = 0xFFBFBFBF;
  }
  UpdateDerivedColors();
}

// At 120 ppi the scale is 1.25 and the margins are 20, 9 and 10. The half margin is taken from the
// rounded ButtonMargin, so that one has to be set first.
void ApplyDpiScaleValues(double ppi) {
  DpiScale = ppi / 96.0;
  ButtonMargin = Round32(16 * DpiScale);
  SmallMargin = Round32(7 * DpiScale);
  HalfButtonMargin = Round32(ButtonMargin * 0.5);
}

// Ids other than 1 to 3 give the neutral colour. GetBrushColor maps the same ids to TColor, and
// the two must stay in step.
TColor32 GetBrushColor32(int brushId) {
  switch (brushId) {
    case 1: return Col32Green;
    case 2: return Col32Yellow;
    case 3: return Col32Red;
    default: return Col32Neutral;
  }
}

TColor GetBrushColor(int brushId) {
  switch (brushId) {
    case 1: return ColGreen;
    case 2: return ColYellow;
    case 3: return ColRed;
    default: return WinColor(Col32Neutral);
  }
}

bool GetBoldLabels() { return gBoldLabels; }
void SetBoldLabels(bool bold) { gBoldLabels = bold; }

bool SetStatusText(const QString& text) {
  if (text == StatusText) return false;
  // Stored before the command is posted, because the command carries no text and its receiver has
  // to find the new one here. An unchanged text returns earlier, so repeated calls do not fill the
  // message queue.
  StatusText = text;
  PostCommand(MainWindowHandle.load(), kCmdStatusText, 0);
  return true;
}

int UiFontHeight(double scale) { return Round32(-12.375 * scale); }
// Nine units match UiFontHeight at scale 1: both round -12.375 to -12.
int UnitFontHeight(int units) { return Round32(-1.375 * units); }
int ComboFontHeight(double scale) { return Round32(-13.75 * scale); }
TSize DefaultButtonSize(double scale) { return {Round32(110 * scale), Round32(33 * scale)}; }

}  // namespace vx
