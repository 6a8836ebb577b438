/*
 * Moves the main window's settings between a TMainSettings structure and the settings store, and
 * works out the window rectangle that belongs to them. Three readers fill different parts of the
 * structure. ReadStartupSettings falls back largely on what the structure already holds, so its
 * defaults must be in place before the call, while ReadOptions sets its own defaults first and
 * ReadSettings carries literal ones. The writers divide the fields differently from the readers,
 * so a value saved by WriteOptions may come back through ReadStartupSettings or ReadSettings.
 * Objects and lookups outside the structure take part through TSettingsHooks.
 */
#include "settings/uMainSettings.h"

#include <algorithm>

#include "common/uVxDrawCommon.h"
#include "platform/uRegistry.h"
#include "platform/uRound.h"

namespace vx {

namespace {

// The value names in use here are plain ASCII literals, so the Latin-1 conversion reproduces them
// exactly.
QString N(const char* name) { return QString::fromLatin1(name); }

// p is both fallback and result: a coordinate absent from the store keeps the value p came in
// with. Each coordinate falls back by itself, so after SetDefaultOptions a missing y stays -1 even
// when x was stored.
void ReadPos(TRegistry& r, const char* x, const char* y, TWinPos& p) {
  p.x = r.ReadInteger(N(x), p.x);
  p.y = r.ReadInteger(N(y), p.y);
}

}  // namespace

// Has to run before ReadStartupSettings, which uses these fields as fallbacks; run afterwards it
// would overwrite what was read. Besides the reminders it also sets amb, asio96, arar, cbm1 and
// makeReadOnly. The other start-up fields, such as BoldLabel or myPrecision, keep their
// initialisers from TMainSettings.
void SetDefaultReminders(TMainSettings& s) {
  s.kalErinnern = true;
  s.offErinnern = true;
  s.kalOnStart = true;
  s.offOnStart = true;
  s.offIntervall = 7;
  s.kalIntervall = 30;
  s.amb = 1024;
  s.asio96 = false;
  s.arar = false;
  s.cbm1 = false;
  s.makeReadOnly = true;
}

// Repeats the member initialisers of TMainSettings, so that a structure already in use also
// returns to the defaults. A default changed in one place has to be changed in the other. The
// record folder is the exception, as its default is known only at run time.
void SetDefaultOptions(TMainSettings& s, const QString& userPfad) {
  // A value-initialised TWinPos is (-1, -1), which means that no position is remembered.
  s.protPos = s.kalPos = s.posEditKorr = s.zoomWindowPos = TWinPos{};
  s.drawMark = false;
  s.DoAutoFileName = true;
  s.DoFileName = false;
  s.sRecFileName.clear();
  s.sRecDir = userPfad;
  s.theCertFile.clear();
  s.theKeyName.clear();
  s.doSSL = false;
  s.recVor = 1;
  s.recNach = 4;
  s.recMax = 60;
  s.recRecordP = false;
  s.bLogoOnStop = false;
  s.bCheckCal = true;
  s.bCheckMax = true;
  s.bCalStop = true;
  s.OverWritePrompt = true;
  s.syncWebTime = true;
  s.ipPort = 80;
  s.BlockWinExit = false;
  s.pwLength = 0;
  s.LastPresetId = -2;
  s.UseIps = 0;
  s.UseIpList.clear();
  s.UseIpListStored = false;
  s.RLZ = 1.0;
  s.checkKorrSetup = true;
  s.checkKorrStart = true;
  s.Oben = 2;
  s.Mitte = 1;
  s.UntenL = 3;
  s.UntenR = 4;
  s.timeShowMode = 1;
  s.tsHost = QString::fromLatin1(kDefaultTimeServer);
  s.tsUse = true;
  s.tsStartUp = false;
  s.tsStart = true;
  s.tsEnd = false;
  s.korrOn = false;
}

// Most reads name the field itself as the fallback, so an absent value leaves the field as it was.
// The run marker is returned and not kept in s. With no key the function leaves before touching s,
// and the false result then looks the same as a stored false marker.
bool ReadStartupSettings(TMainSettings& s) {
  TRegistry r;
  if (!r.OpenKeyReadOnly(kRegistryKey)) return false;
  const bool running = r.ReadBool(N("IamRunning"), false);
  s.BoldLabel = r.ReadBool(N("BoldLabel"), s.BoldLabel);
  s.AllowKorrCalc = r.ReadBool(N("AllowKorrCalc"), s.AllowKorrCalc);
  s.amb = r.ReadInteger(N("amb"), s.amb);
  s.asio96 = r.ReadBool(N("asio96"), s.asio96);
  s.arar = r.ReadBool(N("arar"), s.arar);
  s.cbm1 = r.ReadBool(N("cbm1"), s.cbm1);
  s.myPrecision = r.ReadInteger(N("Precision"), s.myPrecision);
  s.autoStart = r.ReadBool(N("AutoStart"), s.autoStart);
  s.makeReadOnly = r.ReadBool(N("MakeReadOnly"), s.makeReadOnly);
  s.allowPW = r.ReadBool(N("allowPW"), s.allowPW);
  s.forcePW = r.ReadBool(N("forcePW"), s.forcePW);
  // The calibration-log modes get their defaults only once the key is there.
  s.clModePre = r.ReadInteger(N("clModePre"), 0);
  s.clModePost = r.ReadInteger(N("clModePost"), 3);
  // These three modes use literal fallbacks instead of the field. A key without them gives 0, 3
  // and 4099, whereas a missing key leaves whatever s held.
  s.clModePreset = r.ReadInteger(N("clModePreset"), 4099);
  s.kalErinnern = r.ReadBool(N("kalErinnern"), s.kalErinnern);
  s.offErinnern = r.ReadBool(N("offErinnern"), s.offErinnern);
  s.offIntervall = r.ReadInteger(N("offIntervall"), s.offIntervall);
  s.kalIntervall = r.ReadInteger(N("kalIntervall"), s.kalIntervall);
  s.kalOnStart = r.ReadBool(N("kalOnStart"), s.kalOnStart);
  s.offOnStart = r.ReadBool(N("offOnStart"), s.offOnStart);
  return running;
}

void ReadOptions(TMainSettings& s, const QString& userPfad, const TSettingsHooks& hooks) {
  // Must come first: the reads below take the current field as their fallback, and the early
  // return without a key relies on the options being complete already. It also clears korrOn,
  // which no read restores, so calling this function during a correction measurement drops that
  // mark.
  SetDefaultOptions(s, userPfad);
  TRegistry r;
  if (!r.OpenKeyReadOnly(kRegistryKey)) return;
  ReadPos(r, "protPosX", "protPosY", s.protPos);
  ReadPos(r, "KalPosX", "KalPosY", s.kalPos);
  ReadPos(r, "posEditKorrX", "posEditKorrY", s.posEditKorr);
  ReadPos(r, "ZoomWindowX", "ZoomWindowY", s.zoomWindowPos);
  s.drawMark = r.ReadBool(N("DrawMark"), s.drawMark);
  s.DoAutoFileName = r.ReadBool(N("AutoFileName"), s.DoAutoFileName);
  s.DoFileName = r.ReadBool(N("FileName"), s.DoFileName);
  s.sRecFileName = r.ReadString(N("Dateiname"), s.sRecFileName);
  s.sRecDir = r.ReadString(N("Verzeichnis"), s.sRecDir);
  s.theCertFile = r.ReadString(N("Certfile"), s.theCertFile);
  s.theKeyName = r.ReadString(N("KeyData"), s.theKeyName);
  s.doSSL = r.ReadBool(N("UseSSL"), s.doSSL);
  s.recVor = r.ReadInteger(N("recVor"), s.recVor);
  s.recNach = r.ReadInteger(N("recNach"), s.recNach);
  s.recMax = r.ReadInteger(N("recMax"), s.recMax);
  s.recRecordP = r.ReadBool(N("recRecordP"), s.recRecordP);
  s.bLogoOnStop = r.ReadBool(N("bLogoOnStop"), s.bLogoOnStop);
  s.bCheckCal = r.ReadBool(N("CheckCal"), s.bCheckCal);
  s.bCheckMax = r.ReadBool(N("CheckMax"), s.bCheckMax);
  s.bCalStop = r.ReadBool(N("CalStop"), s.bCalStop);
  s.OverWritePrompt = r.ReadBool(N("overWritePrompt"), s.OverWritePrompt);
  s.syncWebTime = r.ReadBool(N("SyncWebTime"), s.syncWebTime);
  s.ipPort = r.ReadInteger(N("ipPort"), s.ipPort);
  s.BlockWinExit = r.ReadBool(N("BlockWinExit"), s.BlockWinExit);
  s.pwLength = r.ReadInteger(N("pwLength"), s.pwLength);
  s.LastPresetId = r.ReadInteger(N("LastPresetId"), s.LastPresetId);
  // While the list does not exist, UseIps, UseIpList and UseIpListStored stay at the values
  // SetDefaultOptions gave them, whatever the store contains.
  if (hooks.ipListExists) {
    s.UseIps = r.ReadInteger(N("UseIps"), 0);
    // Existence is asked separately because an empty text can be a stored value. UseIpListStored
    // keeps "stored but empty" apart from "not stored", which an empty UseIpList alone could not
    // show.
    s.UseIpListStored = r.ValueExists(N("UseIpList"));
    s.UseIpList = s.UseIpListStored ? r.ReadString(N("UseIpList")) : QString();
  }
  s.RLZ = r.ReadFloat(N("RLZ"), s.RLZ);
  s.checkKorrSetup = r.ReadBool(N("CheckSetup"), s.checkKorrSetup);
  s.checkKorrStart = r.ReadBool(N("CheckStart"), s.checkKorrStart);
  s.Oben = r.ReadInteger(N("Oben"), s.Oben);
  s.Mitte = r.ReadInteger(N("Mitte"), s.Mitte);
  s.UntenL = r.ReadInteger(N("UntenL"), s.UntenL);
  s.UntenR = r.ReadInteger(N("UntenR"), s.UntenR);
  s.timeShowMode = r.ReadInteger(N("Zeitanzeige"), s.timeShowMode);
  // The hook works on the key opened above, so it has to be called while r is alive, and it may
  // only read because the key is open read-only. The test is needed because calling an empty
  // std::function throws.
  if (hooks.loadDmx) hooks.loadDmx(r);
  s.tsHost = r.ReadString(N("tsHost"), s.tsHost);
  s.tsUse = r.ReadBool(N("tsUse"), s.tsUse);
  s.tsStartUp = r.ReadBool(N("tsStartUp"), s.tsStartUp);
  s.tsStart = r.ReadBool(N("tsStart"), s.tsStart);
  s.tsEnd = r.ReadBool(N("tsEnd"), s.tsEnd);
}

// Results go out through the four references, with right and bottom as left plus width and top
// plus height. A scale of 1 or less, or above 8, leaves the base size of 990 x 720.
void DefaultWindowRect(const TWorkArea& wa, std::int32_t& left, std::int32_t& top, std::int32_t& right,
                       std::int32_t& bottom, double scale) {
  std::int32_t w = kDefaultWindowWidth, h = kDefaultWindowHeight;
  if (scale > 1.0 && scale <= 8.0) {
    // The inner min limits the grown size to the work area and the outer max keeps the base size
    // as the lower bound. With scale 2 in a work area of 1920 x 1040, the width 1980 becomes 1920
    // and the height 1440 becomes 1040, so the window fills the area.
    w = std::max(w, std::min(Round32(kDefaultWindowWidth * scale), wa.width));
    h = std::max(h, std::min(Round32(kDefaultWindowHeight * scale), wa.height));
  }
  left = wa.left + Round32((wa.width - w) / 2.0);
  top = wa.top + Round32((wa.height - h) / 2.0);
  right = left + w;
  bottom = top + h;
}

void ScaleStoredWindowRect(std::int32_t& left, std::int32_t& top, std::int32_t& right, std::int32_t& bottom,
                           std::int32_t storedPpi, std::int32_t currentPpi) {
  if (storedPpi <= 0) storedPpi = 96;
  // An unknown current density leaves the rectangle alone; a factor of zero or below would
  // collapse or invert it.
  if (currentPpi <= 0 || currentPpi == storedPpi) return;
  // From 96 to 144 the factor is 1.5: left 100 and right 1090 give a width of 990, which becomes
  // 1485, so right moves to 1585. The subtraction below is done in double, so corners far apart
  // cannot overflow the 32-bit range.
  const double f = static_cast<double>(currentPpi) / storedPpi;
  right = left + Round32((static_cast<double>(right) - left) * f);
  bottom = top + Round32((static_cast<double>(bottom) - top) * f);
}

// Fallbacks are literals, so earlier contents of s do not survive in the fields read here. The
// graph group is different: without graphExists, its switches and colours are left untouched.
bool ReadSettings(TMainSettings& s, const TWorkArea& workArea, const TSettingsHooks& hooks) {
  TRegistry r;
  const bool open = r.OpenKeyReadOnly(kRegistryKey);
  // Without the key every reader answers its default.
  auto rb = [&](const char* n, bool d) { return open ? r.ReadBool(N(n), d) : d; };
  auto ri = [&](const char* n, std::int32_t d) { return open ? r.ReadInteger(N(n), d) : d; };
  auto rs = [&](const char* n, const QString& d) { return open ? r.ReadString(N(n), d) : d; };
  auto has = [&](const char* n) { return open && r.ValueExists(N(n)); };

  s.LastProt = rs("LastProt", QString());
  s.waveID = ri("WaveID", -1);
  s.WaveDeviceName.clear();
  // A stored device name takes precedence over the stored index, since the index is looked up
  // again from the name. The number in WaveID therefore counts only when no name is stored.
  // Without a lookup hook the index becomes 0. The output device below follows the same rule.
  if (has("WaveInName")) {
    s.WaveDeviceName = rs("WaveInName", QString());
    s.waveID = hooks.findWaveIn ? hooks.findWaveIn(s.WaveDeviceName) : 0;
  }
  s.waveOutID = ri("WaveOutID", -1);
  s.WaveOutDeviceName.clear();
  if (has("WaveOutName")) {
    s.WaveOutDeviceName = rs("WaveOutName", QString());
    s.waveOutID = hooks.findWaveOut ? hooks.findWaveOut(s.WaveOutDeviceName) : 0;
  }
  s.HighRes = rb("HighRes", true);
  s.InputAssign = ri("InputAssign", 1);
  s.grundEin = rb("Grundeinstellung", false);
  s.VUAssign = ri("vuAssign", 2);
  s.bShowWindowInfo = rb("ShowInfo", true);
  s.isShowProgress = rb("showProgress", true);
  s.IOMode = ri("IOMode", 0);
  s.ASIODeviceName = rs("ASIODeviceName", QString());
  s.AsioGuid = rs("AsioGuid", QString());
  s.ASIOInputID = ri("ASIOInputID", 0);
  s.ASIOInputIDV = ri("ASIOInputIDV", 0);
  s.ASIOOutputID = ri("ASIOOutputID", 0);
  s.Kanal = rb("Kanal", false);
  s.WasKanal = rb("WasKanal", false);
  s.KalIOMode = ri("KalIOMode", -1);
  s.KalIOID = ri("KalIOID", -1);
  s.KalIOIN = ri("KalIOIn", -1);
  s.KalIODev = rs("KalIODev", QString());
  s.KalC1 = rb("KalC1", false);
  s.KalASIOIn = rs("KalAsioIn", QString());
  s.KalASIOGUID = rs("KalAsioGuid", QString());
  s.KalWasIn = rs("KalWasIn", QString());
  s.KalWasVol = ri("KalWasVol", kNoVolume);
  s.KorrWasVol = ri("KorrWasVol", kNoVolume);
  s.aeLimit = ri("AELimit", 0);
  s.aeMode = ri("AEMode", 2);
  s.wasIn = rs("wasIn", QString());
  s.wasOut = rs("wasOut", QString());
  // A start of the input that did not finish: the wave input with the default device.
  if (rb("IOStart", false)) {
    // Has to follow the name lookup above, which would otherwise put the index of the named device
    // back. WaveDeviceName keeps the stored name.
    s.IOMode = 0;
    s.waveID = -1;
  }
  s.isExt = rb("SoundEXT", true);
  s.BlinkMode = ri("BlinkMode", 0);
  const std::int32_t cmd = ri("ShowCMD", 1);
  s.ShowCMD = cmd >= 0 ? cmd : 1;  // a negative show state is not accepted
  s.IsMaxi = rb("IsMaxi", false);
  s.ShowMenu = rb("ShowMenu", true);
  std::int32_t l, t, rr, b;
  // The default is computed for the current display scale even when a rectangle is stored, because
  // its width and height also fill in for a missing right or bottom edge.
  DefaultWindowRect(workArea, l, t, rr, b, DpiScale);
  s.Left = ri("Left", l);
  s.Top = ri("Top", t);
  // The fallback is built on the Left just read, not on the default right edge. With a stored Left
  // of 100 and a default width of 990, a missing Right becomes 1090 and the window keeps its full
  // width.
  s.Right = ri("Right", s.Left + (rr - l));
  s.Bottom = ri("Bottom", s.Top + (b - t));
  // A rectangle stored under another density keeps its size on the screen; one written before the
  // density was stored was taken at 96 pixels per inch.
  const std::int32_t ppi = Round32(DpiScale * 96.0);
  // Scaling is skipped when neither edge was stored: the size then comes from DefaultWindowRect,
  // which has already applied the display scale, and would grow twice.
  if (has("Right") || has("Bottom")) ScaleStoredWindowRect(s.Left, s.Top, s.Right, s.Bottom, ri("WindowDpi", 96), ppi);
  // From here on the rectangle is in pixels of the current density. WriteSettings stores both
  // together, so the next read scales from the right base.
  s.WindowDpi = ppi;
  const std::int32_t lw = ri("Linewidth", 2);
  // Limits the width to 1 .. 4: a stored 0 becomes 1 and a stored 9 becomes 4.
  s.lineWidth = lw < 1 ? 1 : (lw > 4 ? 4 : lw);
  if (hooks.graphExists) {
    s.dLeq = rb("dLeq", true);
    s.dLeqk = rb("dLeqk", true);
    s.dPeak = rb("dPeak", true);
    s.dLeqP = rb("dLeqP", false);
    // The order must match TGraphColors, because the index also picks the default and the earlier
    // default. Swapping two names would give a trace the colour of another.
    const char* graph[5] = {"Leq", "LeqP", "Label", "Peak", "LEQKurz"};
    for (int i = 0; i < 5; ++i) {
      s.graphColors[i] = ri(graph[i], kDefaultGraphColors[i]);
      // A stored 0x00FF00 for Leq equals its earlier default and is read as 0x008500. The
      // replacement happens in memory; the store changes when WriteSettings next saves the
      // colours.
      if (s.graphColors[i] == kEarlierGraphColors[i]) s.graphColors[i] = kDefaultGraphColors[i];
    }
    const char* print[4] = {"druckLeq", "druckLeqK", "druckPeak", "druckGitter"};
    for (int i = 0; i < 4; ++i) {
      s.printColors[i] = ri(print[i], kDefaultPrintColors[i]);
      if (s.printColors[i] == kEarlierPrintColors[i]) s.printColors[i] = kDefaultPrintColors[i];
    }
  }
  const bool laeuft = rb("Laeuft", false);
  s.isUseMyDocuments = rb("useMyDocuments", false);
  return laeuft;
}

// Also saves values that other readers fetch: amb, cbm1, arar, BoldLabel and AllowKorrCalc come
// back through ReadStartupSettings, ShowInfo and showProgress through ReadSettings. Those readers
// must have filled s beforehand, or their defaults replace the stored values.
void WriteOptions(const TMainSettings& s, std::int32_t lang, const TSettingsHooks& hooks) {
  TRegistry r;
  r.OpenKey(kRegistryKey, true);
  r.WriteInteger(N("amb"), s.amb);
  r.WriteBool(N("cbm1"), s.cbm1);
  r.WriteBool(N("arar"), s.arar);
  r.WriteInteger(N("protPosX"), s.protPos.x);
  r.WriteInteger(N("protPosY"), s.protPos.y);
  r.WriteInteger(N("KalPosX"), s.kalPos.x);
  r.WriteInteger(N("KalPosY"), s.kalPos.y);
  // Read back as posEditKorrX. Several names differ in case between writer and reader, which works
  // only because the store ignores case; any other difference in spelling would separate the two.
  r.WriteInteger(N("PosEditKorrX"), s.posEditKorr.x);
  r.WriteInteger(N("PosEditKorrY"), s.posEditKorr.y);
  r.WriteInteger(N("ZoomWindowX"), s.zoomWindowPos.x);
  r.WriteInteger(N("ZoomWindowY"), s.zoomWindowPos.y);
  r.WriteBool(N("BoldLabel"), s.BoldLabel);
  r.WriteBool(N("AllowKorrCalc"), s.AllowKorrCalc);
  r.WriteBool(N("AutoFileName"), s.DoAutoFileName);
  r.WriteBool(N("FileName"), s.DoFileName);
  r.WriteString(N("Dateiname"), s.sRecFileName);
  r.WriteString(N("Verzeichnis"), s.sRecDir);
  r.WriteString(N("Certfile"), s.theCertFile);
  r.WriteString(N("KeyData"), s.theKeyName);
  r.WriteBool(N("UseSSL"), s.doSSL);
  r.WriteInteger(N("recVor"), s.recVor);
  r.WriteInteger(N("recNach"), s.recNach);
  r.WriteInteger(N("recMax"), s.recMax);
  r.WriteBool(N("recRecordP"), s.recRecordP);
  // Skipped without the list, because s then holds just the defaults and would erase a stored
  // selection. Once written, even an empty UseIpList exists in the store, and the next ReadOptions
  // sets UseIpListStored.
  if (hooks.ipListExists) {
    r.WriteInteger(N("UseIps"), s.UseIps);
    r.WriteString(N("UseIpList"), s.UseIpList);
  }
  r.WriteBool(N("bLogoOnStop"), s.bLogoOnStop);
  r.WriteInteger(N("IpPort"), s.ipPort);
  r.WriteInteger(N("LastPresetId"), s.LastPresetId);
  r.WriteInteger(N("Lang"), lang);
  r.WriteInteger(N("Zeitanzeige"), s.timeShowMode);
  r.WriteFloat(N("RLZ"), s.RLZ);
  r.WriteBool(N("CalStop"), s.bCalStop);
  r.WriteBool(N("CheckCal"), s.bCheckCal);
  r.WriteBool(N("CheckMax"), s.bCheckMax);
  r.WriteBool(N("OverWritePrompt"), s.OverWritePrompt);
  r.WriteBool(N("SyncWebTime"), s.syncWebTime);
  r.WriteBool(N("ShowInfo"), s.bShowWindowInfo);
  r.WriteBool(N("showProgress"), s.isShowProgress);
  r.WriteInteger(N("Oben"), s.Oben);
  r.WriteInteger(N("Mitte"), s.Mitte);
  r.WriteInteger(N("UntenL"), s.UntenL);
  r.WriteInteger(N("UntenR"), s.UntenR);
  r.WriteBool(N("CheckSetup"), s.checkKorrSetup);
  r.WriteBool(N("CheckStart"), s.checkKorrStart);
}

// Saves the start-up modes, reminders and password rules along with the device and window values,
// and also some options that ReadOptions fetches: DrawMark, BlockWinExit, pwLength and the time
// server group.
void WriteSettings(const TMainSettings& s, std::int32_t displayLayout, const TSettingsHooks& hooks) {
  TRegistry r;
  r.OpenKey(kRegistryKey, true);
  r.WriteBool(N("IsMaxi"), s.IsMaxi);
  r.WriteBool(N("ShowMenu"), s.ShowMenu);
  r.WriteInteger(N("ShowCmd"), s.ShowCMD);
  r.WriteInteger(N("Left"), s.Left);
  r.WriteInteger(N("Top"), s.Top);
  r.WriteInteger(N("Right"), s.Right);
  r.WriteInteger(N("Bottom"), s.Bottom);
  // Describes the density of the four edges above. Code that puts a new rectangle into s under
  // another density must update WindowDpi as well, or the next ReadSettings scales the size
  // wrongly.
  r.WriteInteger(N("WindowDpi"), s.WindowDpi);
  r.WriteInteger(N("LineWidth"), s.lineWidth);
  r.WriteBool(N("DrawMark"), s.drawMark);
  r.WriteBool(N("AutoStart"), s.autoStart);
  r.WriteBool(N("allowPW"), s.allowPW);
  r.WriteBool(N("forcePW"), s.forcePW);
  r.WriteBool(N("MakeReadOnly"), s.makeReadOnly);
  r.WriteInteger(N("Precision"), s.myPrecision);
  r.WriteInteger(N("clModePre"), s.clModePre);
  r.WriteInteger(N("clModePost"), s.clModePost);
  r.WriteInteger(N("clModePreset"), s.clModePreset);
  r.WriteBool(N("kalErinnern"), s.kalErinnern);
  r.WriteBool(N("offErinnern"), s.offErinnern);
  r.WriteInteger(N("offIntervall"), s.offIntervall);
  r.WriteInteger(N("kalIntervall"), s.kalIntervall);
  r.WriteBool(N("kalOnStart"), s.kalOnStart);
  r.WriteBool(N("offOnStart"), s.offOnStart);
  r.WriteInteger(N("DisplayLayout"), displayLayout);
  r.WriteString(N("tsHost"), s.tsHost);
  r.WriteBool(N("tsStartUp"), s.tsStartUp);
  r.WriteBool(N("tsStart"), s.tsStart);
  r.WriteBool(N("tsEnd"), s.tsEnd);
  r.WriteBool(N("tsUse"), s.tsUse);
  r.WriteInteger(N("InputAssign"), s.InputAssign);
  r.WriteBool(N("GrundEinstellung"), s.grundEin);
  r.WriteBool(N("BlockWinExit"), s.BlockWinExit);
  r.WriteInteger(N("pwLength"), s.pwLength);
  r.WriteInteger(N("vuAssign"), s.VUAssign);
  r.WriteString(N("LastProt"), s.LastProt);
  // Matches the condition in ReadSettings: without the graph the stored colours were not read, and
  // writing would replace them with the defaults.
  if (hooks.graphExists) {
    const char* graph[5] = {"Leq", "LEQP", "Label", "Peak", "LEQKurz"};
    for (int i = 0; i < 5; ++i) r.WriteInteger(N(graph[i]), s.graphColors[i]);
  }
  const char* print[4] = {"DruckLEQ", "DruckLEQK", "druckPeak", "druckGitter"};
  for (int i = 0; i < 4; ++i) r.WriteInteger(N(print[i]), s.printColors[i]);
  r.WriteInteger(N("Blinkmode"), s.BlinkMode);
  r.WriteInteger(N("AELimit"), s.aeLimit);
  r.WriteInteger(N("AEMode"), s.aeMode);
  r.WriteBool(N("dLeq"), s.dLeq);
  r.WriteBool(N("dLeqK"), s.dLeqk);
  r.WriteBool(N("dPeak"), s.dPeak);
  r.WriteBool(N("dLeqP"), s.dLeqP);
  r.WriteInteger(N("KalIOMode"), s.KalIOMode);
  r.WriteInteger(N("KalIOID"), s.KalIOID);
  r.WriteInteger(N("KalIOIN"), s.KalIOIN);
  r.WriteString(N("KalIODev"), s.KalIODev);
  r.WriteBool(N("KalC1"), s.KalC1);
  r.WriteString(N("KalASIOIn"), s.KalASIOIn);
  r.WriteString(N("KalAsioGUID"), s.KalASIOGUID);
  r.WriteString(N("KalWasIn"), s.KalWasIn);
  r.WriteInteger(N("KalWasVol"), s.KalWasVol);
  r.WriteInteger(N("KorrWasVol"), s.KorrWasVol);
  r.WriteBool(N("useMyDocuments"), s.isUseMyDocuments);
  if (hooks.saveDmx) hooks.saveDmx(r);
}

// Leaves all other stored values alone, so a toggle does not save unrelated changes in s. The same
// names are written by WriteSettings, and BoldLabel by WriteOptions, so a renamed value has to
// change there too.
void WriteDisplaySwitches(const TMainSettings& s) {
  TRegistry r;
  r.OpenKey(kRegistryKey, true);
  r.WriteBool(N("dLeq"), s.dLeq);
  r.WriteBool(N("dLeqK"), s.dLeqk);
  r.WriteBool(N("dPeak"), s.dPeak);
  r.WriteBool(N("dLeqP"), s.dLeqP);
  r.WriteBool(N("DrawMark"), s.drawMark);
  r.WriteBool(N("BoldLabel"), s.BoldLabel);
}

// Changes the structure and writes nothing. BoldLabel and AllowKorrCalc reach the store through a
// later WriteOptions, lineWidth and the trace switches through WriteSettings.
void ResetAllSettingsValues(TMainSettings& s, const QString& noDeviceText, bool graphExists) {
  s.LastProt.clear();
  s.lineWidth = 2;
  s.waveID = -1;
  s.waveOutID = -1;
  s.HighRes = true;
  s.InputAssign = 0;
  s.grundEin = false;
  s.VUAssign = 2;
  s.autoStart = false;
  s.bShowWindowInfo = true;
  s.IOMode = 0;
  s.AsioGuid.clear();
  s.ASIODeviceName = noDeviceText;
  s.WaveDeviceName = noDeviceText;
  s.ASIOInputID = s.ASIOInputIDV = s.ASIOOutputID = 0;
  s.Kanal = false;
  s.KalIOMode = s.KalIOID = s.KalIOIN = -1;
  s.KalIODev.clear();
  s.KalASIOIn.clear();
  s.KalWasIn.clear();
  s.KalC1 = false;
  s.KalWasVol = kNoVolume;
  s.KorrWasVol = kNoVolume;
  s.AllowKorrCalc = false;
  s.BoldLabel = false;
  s.aeLimit = 0;
  s.aeMode = 2;
  s.wasIn.clear();
  s.wasOut.clear();
  s.isExt = true;
  s.BlinkMode = 0;
  s.isShowProgress = true;
  if (graphExists) {
    s.dLeq = s.dLeqk = s.dPeak = true;
    s.dLeqP = false;
    s.graphColors = kDefaultGraphColors;
    s.printColors = kDefaultPrintColors;
  }
}

QString AsioGuidByName(const std::vector<std::pair<QString, QString>>& drivers, const QString& name) {
  if (name.size() <= 3) return QString();
  QString id;
  for (const auto& [n, guid] : drivers) {
    // There is no early exit, so a later duplicate replaces an earlier hit: for the entries "Abc
    // Audio" and "ABC AUDIO", a search for "abc audio" returns the id of the second.
    if (n.compare(name, Qt::CaseInsensitive) == 0) id = guid;
  }
  return id;
}

}  // namespace vx
