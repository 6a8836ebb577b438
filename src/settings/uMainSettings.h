#pragma once
// The main window's settings in the settings store, key "Software\Ravo Soft\Vexlo2026": their
// defaults, the three groups in which they are read (start-up values, options, devices/display/
// window) and the two groups in which they are written (options; devices/display/window).
// Readers fold the case of value names (the store does), writers keep the writer's spelling.
//
// Only the main thread reads or writes these values; each operation opens and closes its own key.
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vx {

class TRegistry;

// A screen position of a window remembered between runs; -1 = none.
struct TWinPos {
  std::int32_t x = -1, y = -1;
  bool operator==(const TWinPos&) const = default;
};

// The screen's work area (for the default window rectangle).
struct TWorkArea {
  std::int32_t left = 0, top = 0, width = 1920, height = 1080;
};

// The value that stands for "no volume".
inline constexpr std::int32_t kNoVolume = 65551;
// Size of the main window when no position is stored.
inline constexpr std::int32_t kDefaultWindowWidth = 990;
inline constexpr std::int32_t kDefaultWindowHeight = 720;
// The default time server.
inline constexpr char kDefaultTimeServer[] = "pool.ntp.org";

// Graph colours ($00BBGGRR) in this order: Leq, Leq percentage, label, peak, short-term Leq.
// Every trace colour stands out against the plot of the light scheme and of the dark one (a
// contrast of at least 3 : 1 on both): the Leq a green (#008500), the Leq percentage an amber
// brown (#B35900), the peak a magenta (#C030C0), the short-term Leq a light royal blue (#3366FF).
// The defaults of earlier versions (a light green, a dark green, a white and a dark blue), which
// vanished on one of the plots, are read as these: a stored value equal to the default of its
// version is one the user never chose.
using TGraphColors = std::array<std::int32_t, 5>;
inline constexpr TGraphColors kDefaultGraphColors{0x008500, 0x0059B3, 0x808080, 0xC030C0, 0xFF6633};
// The earlier defaults by the same order; -1 where the default stayed.
inline constexpr TGraphColors kEarlierGraphColors{0x00FF00, 0x008000, -1, 0xFFFFFF, 0xFF0000};
// Print colours: Leq, short-term Leq, peak, grid. Each trace stands out against the white page
// (3 : 1): the short-term Leq is a green (#008000); the bright green of earlier versions, which
// vanished on the page, is read as it.
using TPrintColors = std::array<std::int32_t, 4>;
inline constexpr TPrintColors kDefaultPrintColors{0x800000, 0x008000, 0x0000FF, 0x808080};
// The earlier defaults by the same order; -1 where the default stayed.
inline constexpr TPrintColors kEarlierPrintColors{-1, 0x00FF00, -1, -1};

struct TMainSettings {
  // ---- Start-up values (ReadStartupSettings). Their values before the read are the creation's. ----
  bool BoldLabel = false;
  bool AllowKorrCalc = false;
  std::int32_t amb = 1024;
  bool asio96 = false;
  bool arar = false;
  bool cbm1 = false;
  std::int32_t myPrecision = 0;
  bool autoStart = false;
  bool makeReadOnly = true;
  bool allowPW = true;
  bool forcePW = false;
  // The calibration-log modes are 0 until the key is found (then 0, 3, 4099 before the read).
  std::int32_t clModePre = 0;
  std::int32_t clModePost = 0;
  std::int32_t clModePreset = 0;
  bool kalErinnern = true;
  bool offErinnern = true;
  std::int32_t offIntervall = 7;
  std::int32_t kalIntervall = 30;
  bool kalOnStart = true;
  bool offOnStart = true;

  // ---- Options (LoadOptions / SaveOptions) ----
  TWinPos protPos, kalPos, posEditKorr, zoomWindowPos;
  bool drawMark = false;
  bool DoAutoFileName = true;
  bool DoFileName = false;
  QString sRecFileName;
  QString sRecDir;  // default: the user folder
  QString theCertFile;
  QString theKeyName;
  bool doSSL = false;
  std::int32_t recVor = 1;
  std::int32_t recNach = 4;
  std::int32_t recMax = 60;
  bool recRecordP = false;
  bool bLogoOnStop = false;
  bool bCheckCal = true;
  bool bCheckMax = true;
  bool bCalStop = true;
  bool OverWritePrompt = true;
  bool syncWebTime = true;
  std::int32_t ipPort = 80;
  bool BlockWinExit = false;
  std::int32_t pwLength = 0;
  std::int32_t LastPresetId = -2;
  std::int32_t UseIps = 0;  // use state of the local-address list, only while the list exists
  // The enabled addresses as text ("a;b"), beside the mask; read only while the list exists and
  // preferred over the mask when stored (UseIpListStored).
  QString UseIpList;
  bool UseIpListStored = false;
  double RLZ = 1.0;
  bool checkKorrSetup = true;
  bool checkKorrStart = true;
  std::int32_t Oben = 2, Mitte = 1, UntenL = 3, UntenR = 4;
  std::int32_t timeShowMode = 1;
  QString tsHost = QString::fromLatin1(kDefaultTimeServer);
  bool tsUse = true;
  bool tsStartUp = false;
  bool tsStart = true;
  bool tsEnd = false;
  bool korrOn = false;  // a correction measurement is in progress; cleared by the option defaults, no registry value

  // ---- Devices, display and window (LoadSettings / SaveSettings) ----
  QString LastProt;
  std::int32_t waveID = -1;
  QString WaveDeviceName;
  std::int32_t waveOutID = -1;
  QString WaveOutDeviceName;
  bool HighRes = true;
  std::int32_t InputAssign = 1;
  bool grundEin = false;
  std::int32_t VUAssign = 2;
  bool bShowWindowInfo = true;
  bool isShowProgress = true;
  std::int32_t IOMode = 0;
  QString ASIODeviceName;
  QString AsioGuid;
  std::int32_t ASIOInputID = 0, ASIOInputIDV = 0, ASIOOutputID = 0;
  bool Kanal = false;
  bool WasKanal = false;
  std::int32_t KalIOMode = -1, KalIOID = -1, KalIOIN = -1;
  QString KalIODev;
  bool KalC1 = false;
  QString KalASIOIn;
  QString KalASIOGUID;
  QString KalWasIn;
  std::int32_t KalWasVol = kNoVolume;
  std::int32_t KorrWasVol = kNoVolume;
  std::int32_t aeLimit = 0;
  std::int32_t aeMode = 2;
  QString wasIn, wasOut;
  bool isExt = true;
  std::int32_t BlinkMode = 0;
  bool IsMaxi = false;
  bool ShowMenu = true;
  std::int32_t ShowCMD = 1;
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // normal position of the main window
  // The pixels per inch the main window's rectangle above was taken under ("WindowDpi"); settings
  // written before it was stored hold 96. A rectangle read under another density comes back with
  // its size scaled to the current one, so that it covers the same share of the screen.
  std::int32_t WindowDpi = 96;
  std::int32_t lineWidth = 2;
  bool dLeq = true, dLeqk = true, dPeak = true, dLeqP = false;
  TGraphColors graphColors = kDefaultGraphColors;
  TPrintColors printColors = kDefaultPrintColors;
  bool isUseMyDocuments = false;
};

// What the readers and writers need besides the settings: the objects that keep their own
// values in the key, and the values other code owns. Each hook may be empty.
struct TSettingsHooks {
  bool graphExists = false;                 // the level graph exists: the graph values are read/written
  bool ipListExists = false;                // the local-address list exists: UseIps is read/written
  std::function<void(TRegistry&)> loadDmx;  // the DMX data read their values from the open key
  std::function<void(TRegistry&)> saveDmx;  // ... and write them
  // Device lookups by name: the index of the device, 0 when none has the name, -1 without devices.
  std::function<int(const QString&)> findWaveIn;
  std::function<int(const QString&)> findWaveOut;
};

// The start values before ReadStartupSettings: creation values and SetDefaultReminders.
void SetDefaultReminders(TMainSettings& s);
// Sets every option to its default (the record folder default is userPfad).
void SetDefaultOptions(TMainSettings& s, const QString& userPfad);

// Reads the start-up values; returns "IamRunning" (false without the key). Without the key no
// value changes.
bool ReadStartupSettings(TMainSettings& s);
// Reads the options over their defaults (SetDefaultOptions first).
void ReadOptions(TMainSettings& s, const QString& userPfad, const TSettingsHooks& hooks);
// Reads devices, display and window; returns the run marker "Laeuft". Absent values take their
// defaults (the window rectangle centred in workArea).
bool ReadSettings(TMainSettings& s, const TWorkArea& workArea, const TSettingsHooks& hooks);
// Writes the options; lang is the current user-interface language.
void WriteOptions(const TMainSettings& s, std::int32_t lang, const TSettingsHooks& hooks);
// Writes devices, display and window; displayLayout is the program entry's display layout.
void WriteSettings(const TMainSettings& s, std::int32_t displayLayout, const TSettingsHooks& hooks);

// Writes the switches of the display that are stored as soon as they are toggled: the graph's
// traces (dLeq, dLeqK, dPeak, dLeqP), its limit zones (DrawMark) and the bold captions (BoldLabel).
void WriteDisplaySwitches(const TMainSettings& s);

// The in-memory part of resetting all settings (the menu command): devices, display and window
// values back to their defaults; options, calibration-log modes, reminders and password rules
// stay. noDeviceText names the device fields (text 3).
void ResetAllSettingsValues(TMainSettings& s, const QString& noDeviceText, bool graphExists);

// The class id of the ASIO driver named name (last match, case folded) in drivers (name, id);
// empty when name has 3 characters or fewer or no driver has it.
QString AsioGuidByName(const std::vector<std::pair<QString, QString>>& drivers, const QString& name);

// The default window rectangle in a work area, centred. scale is the monitor's size factor (pixels
// per inch / 96): above 1 the default size grows with it (so the displays keep their proportions
// on a dense monitor), limited to the work area.
// The stored window rectangle, taken under storedPpi, for a monitor of currentPpi: the top left
// corner stays, width and height are scaled by currentPpi / storedPpi (a stored density of 0 or
// below counts as 96).
void ScaleStoredWindowRect(std::int32_t& left, std::int32_t& top, std::int32_t& right, std::int32_t& bottom,
                           std::int32_t storedPpi, std::int32_t currentPpi);
void DefaultWindowRect(const TWorkArea& wa, std::int32_t& left, std::int32_t& top, std::int32_t& right,
                       std::int32_t& bottom, double scale = 1.0);

}  // namespace vx
