#pragma once
// The correction-factor wizard's logic, without a window: its states, pages, buttons and step
// list, and the measuring core that finds the correction factors between the immission location
// and the measuring position, with one microphone in succession (method 1) or two at once
// (method 3), or takes them from elsewhere (no correction, a file, direct entry).
//
// The wizard reaches the audio side, the level engine, the main window and the settings
// measurement through IKorrHost (the main window implements it); its three timers are made by an
// injected factory, so tests tick them. The dialog in widgets/ shows what this object holds and
// hands in clicks, key presses and memo changes; it repaints after every onChanged.
//
// Everything runs on the main thread; the live differences (wla, wlc, wlf) are atomics that
// other threads may read. The web threads read nothing of the wizard itself: its window publishes
// WebSnapshot() into the host's TKorrWebState after every change, and command codes reach it as
// posts to the window's command target (RemoteCommand).
//
// uGetKorr.cpp holds the states and pages, uGetKorrMeasure.cpp the measuring core,
// uGetKorrRemote.cpp the remote control and uGetKorrPages.cpp the pages apart from the measuring
// flow.
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/uDateTime.h"
#include "platform/uGeometry.h"

namespace vx {

class TDaten;
class TKorrLocation;

// Answers of the message dialog (the values the main window's dialog returns).
inline constexpr int kKorrMsgClosed = 1;
inline constexpr int kKorrMsgLeft = 2;
inline constexpr int kKorrMsgRight = 4;

// Command codes the wizard sends to the main window.
inline constexpr int kCodeTestSignalOnOff = 18;
inline constexpr int kCodeTestSignalLevel = 19;
inline constexpr int kCodeKorrRemote = 301;
// The test-signal level that silences the output (sent, never shown in the level field).
inline constexpr int kTestSignalSilent = -90;

// Command codes the wizard receives on its own command target (the remote control).
inline constexpr int kCodeKorrLevel = 19;           // level in dB: ramp to it
inline constexpr int kCodeKorrVolumeChanged = 259;  // the input volume changed: cancel
inline constexpr int kCodeKorrMiddle = 302;
inline constexpr int kCodeKorrRight = 303;
inline constexpr int kCodeKorrCancel = 305;
inline constexpr int kCodeKorrStep = 306;  // 0 one dB down, 1 one dB up, n >= 2 to -n dB
inline constexpr int kCodeKorrPink = 307;  // the internal test signal on (1) or off (0)
// The main window's notice that the test signal ended with its sound server.
inline constexpr int kCodeKorrTestSignalLost = 308;
inline constexpr int kCodeKorrFileBox = 321;
// The input-level slot of the web text while no signal comes (slow RMS below 1e-5 full scale):
// the lowest level the slot carries, which the page shows as "no signal".
inline constexpr int kKorrWebNoSignal = -100;

// What the web interface reads of the open wizard: its switches and its one reply text.
struct TKorrWebSnapshot {
  bool ipEnabled = false;  // IsIpEnabled
  bool useIp = false;      // GetUseIP
  QString webString;       // GetWebString
};

// Shared between the wizard's window (main thread, publishes after every change) and the web
// threads (read). A reader gets a copy that stays valid whatever the wizard does afterwards;
// null while no wizard is open.
class TKorrWebState {
 public:
  void Publish(std::shared_ptr<const TKorrWebSnapshot> s) {
    std::lock_guard lock(m_);
    snap_ = std::move(s);
  }
  void Clear() { Publish(nullptr); }
  std::shared_ptr<const TKorrWebSnapshot> Read() const {
    std::lock_guard lock(m_);
    return snap_;
  }
  // The getters of the web interface on the published snapshot (false / empty without a wizard).
  bool IsIpEnabled() const {
    const auto s = Read();
    return s && s->ipEnabled;
  }
  bool GetUseIP() const {
    const auto s = Read();
    return s && s->useIp;
  }
  QString GetWebString() const {
    const auto s = Read();
    return s ? s->webString : QString();
  }

 private:
  mutable std::mutex m_;
  std::shared_ptr<const TKorrWebSnapshot> snap_;
};

class IKorrHost {
 public:
  virtual ~IKorrHost() = default;
  // ---- Audio side ----
  // The test-signal output runs.
  virtual bool IsOutputRunning() = 0;
  // The test signal's stream ended (its sound server went away or its device was removed) and the
  // main window has not yet ended the output: it no longer plays, whatever IsOutputRunning says.
  virtual bool TestSignalLost() { return false; }
  // The PulseAudio input path is the active one; its source (capture) and sink (render) volumes.
  virtual bool IsWASAudio() = 0;
  virtual std::int32_t GetInVol() = 0;
  virtual std::int32_t GetOutVol() = 0;
  // ---- Level engine ----
  virtual void StartGetKorr() = 0;
  // Without a calculation thread the answers are 0.
  virtual void StopGetKorr(double& a, double& c, double& z) = 0;
  virtual bool GetKorrVal(double& a, double& c, double& z) = 0;
  virtual void GetKorrVgl(double& a, double& c, double& z) = 0;
  // Slow (1 s) RMS of the measurement channel (false) or the reference channel (true).
  virtual double GetRMSSlow(bool second) = 0;
  // ---- Main window ----
  // Posts a command code; SendToMain waits until the main window has handled it.
  virtual void PostToMain(int code, std::intptr_t arg) = 0;
  virtual void SendToMain(int code, std::intptr_t arg) = 0;
  // The main window takes commands from the wizard (its posting flag).
  virtual bool PostingEnabled() = 0;
  // The message dialog: kKorrMsgLeft / kKorrMsgRight / kKorrMsgClosed.
  virtual int ShowMyMessage(const QString& text, const QString& header, const QString& left, const QString& right) = 0;
  virtual void SetBusyCursor(bool on) = 0;
  // Local addresses enabled for the web server (0 until the address list exists).
  virtual int NumActiveAddresses() { return 0; }
  // ---- Settings measurement and the correction locations ----
  virtual double GetCalVal() = 0;
  virtual double GetVMicCalVal() = 0;
  virtual QString GetKorrTextA() = 0;
  virtual bool AllowKorrCalc() = 0;
  // Null while the store does not exist.
  virtual TKorrLocation* Locations() = 0;
  virtual TDateTime Now() = 0;
  // The root of the measurement-file page's folder tree (the main window's tree root).
  virtual QString GetTreeBasePath() { return QString(); }
  // Where the wizard's window publishes what the web threads read (null: nowhere).
  virtual std::shared_ptr<TKorrWebState> KorrWeb() { return nullptr; }
};

// A timer of the wizard: the dialog backs it with a QTimer, tests fire it by hand.
class IKorrTimer {
 public:
  virtual ~IKorrTimer() = default;
  virtual void Start(int intervalMs) = 0;
  virtual void SetInterval(int intervalMs) = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
};
using TKorrTimerFactory = std::function<std::unique_ptr<IKorrTimer>(std::function<void()> onFire)>;
// Timers backed by QTimer (the running program's).
TKorrTimerFactory QtKorrTimers();

enum class TKorrPage {
  tsART,
  tsVglConfig,
  tsDualMicCal,
  tsEdit,
  tsImmi,
  tsMessMess,
  tsRECH,
  tsLoad,
  tsLocList,
  tsError,
  tsEnde
};
enum class TDiffColour { Red, Green, Yellow };

// The live difference of a ratio (20 log10 z plus kalDiv in dual mode) and its colour.
double KorrLiveDiff(double ratio, bool dual, double kalDiv);
TDiffColour KorrDiffColour(double d);
// The web copy of a difference: tenths of dB, ties to even.
int KorrWebDiff(double d);
// The duration text of the disabled test-signal box ("15s", ..., "1 min", "2 min").
QString KorrDurationText(int seconds);
// The warning text of the factors above 0 dB and its header, empty when none is above 1 dB.
struct TPositiveWarning {
  bool warn = false;
  QString header, text;
};
TPositiveWarning PositiveFactorWarning(double klA, double klC, double klZ);

// The dialog's measures at a scale (monitor pixels per inch / 96).
struct TKorrLayout {
  double sf = 1;
  int mySpace = 16, mySSpace = 7, myFH = -1, font = -12;
  int pageW = 550, pageH = 295;
  int boxH = 15, boxStep = 16, levelButtonW = 55, monitorH = 30, progressFont = -26;
  TRect testSignalBox;  // in page coordinates
};
TKorrLayout KorrLayout(double sf);

// ---- The pages apart from the measuring flow: location list, measurement file, direct entry,
// result ----

// Direct entry: the factors the settings keep (dB).
inline constexpr double kKorrEntryMin = -100.0, kKorrEntryMax = 100.0;
// A direct-entry text as a factor in dB: a finite number within -100..100 in the locale's
// notation, without group separators; nothing for any other text.
std::optional<double> ParseKorrEntry(const QString& text, const QLocale& locale);
// The decimal-separator hint of the direct entry for the locale's notation.
QString KorrDecimalHint(const QLocale& locale);
// A file the file page offers: an existing file whose name ends in ".vxm" in any case.
bool IsKorrMeasurementFile(const QString& path);
// The file page's box for the selected path, from the file's header (read without deciphering):
// the text, and whether the right button is offered (a readable or an enciphered file).
struct TKorrFileBox {
  QString text;
  bool offer = false;
};
TKorrFileBox KorrFileBox(const QString& path);
// The factors of a measurement file, read with its header (an enciphered file asks for its
// password through the measurement's questions).
struct TKorrFileFactors {
  bool ok = false;
  bool cancelled = false;  // the password prompt was cancelled or the password stayed wrong
  double klA = 0, klC = 0, klZ = 0;
  int korrArt = 0;
  TDateTime vKorrDate = 0, ldA = 0, ldC = 0, ldZ = 0, ldE = 0;
  QString eOrt, ktA, ktC, ktZ;
};
TKorrFileFactors ReadKorrFileFactors(const QString& path);

inline constexpr int kKorrRows = 17;
inline constexpr std::array<int, 5> kKorrDurations{15, 30, 45, 60, 120};

class TaKorr {
 public:
  TaKorr(IKorrHost& host, TKorrTimerFactory timers);
  ~TaKorr();
  TaKorr(const TaKorr&) = delete;
  TaKorr& operator=(const TaKorr&) = delete;

  // ---- Set-up by the main window, before Open ----
  void SetMode(bool canDualMode, int minSpl, bool music);
  void SetCorrMode(int kMode);
  void SetEOrtText(const QString& s) { eOrtText = s; }
  void SetKorrEText(const QString& s) { eOrtText = s; }
  void SetDirectInfo(const QString& a, const QString& c, const QString& z);
  void SetKorrCalcText(const QString& s) { korrCalcText = s; }
  QString GetKorrCalcText() const { return korrCalcText; }
  void SetCorrFileName(const QString& f);
  QString GetCorrFileName() const { return loadFileName; }
  TDateTime GetVKorrDate() const { return VKorrDate; }
  void UseIp(bool useIpForKor);
  bool GetUseIP() const { return checkUseIp; }
  int GetCancelMode() const { return cIndex == 30 ? KorrMode : -1; }
  // The opening checks (output, the question about the internal noise, the reuse question) and
  // the first page. False when the wizard ended before showing (Cancel): nothing to show.
  bool Open();
  // Writes the results into the settings measurement; always true.
  bool SetKorrResults(TDaten& d);

  // ---- What the dialog hands in ----
  void LeftClick();
  void MiddleClick();
  void RightClick();
  // Enter: performs the right button when it is shown and no memo has the focus; a key that
  // repeats because it is held is ignored. True when the right button was performed.
  bool EnterKey(bool autoRepeat, bool memoHasFocus);
  void MemoChanged(const QString& text);
  void MethodClick(int method);
  void DurationClick(int seconds);
  void IpClick();
  void PinkClick();
  // The level field and its controls: a typed value, a level button or menu item, a double click.
  void LevelFieldSet(int value);
  void LevelButton(int target);
  void LevelMenuItem(int target);
  void LevelDoubleClick();
  // The direct entry's fields (kNoKorrValue for text that is no number).
  void SetDirectValues(double a, double c, double z);
  // The window is closed by its frame: as Cancel.
  void CloseRequest();

  // ---- What the dialog shows ----
  int ModalResult() const { return modalResult_; }  // 0 while open, 1 OK, 2 cancelled
  int cIndex = 1;
  int KorrMode = -1;
  bool canDual = false, canOut = false, doMusic = false;
  double klA = 0, klC = 0, klZ = 0;
  QString eOrtText, imText, textReA, textReC, textReZ, ktA, ktC, ktZ, korrCalcText;
  TDateTime ldA = 0, ldC = 0, ldZ = 0, ldE = 0, VKorrDate = 0, eGetTime = 0, meT = 0;
  int KorrModeLoad = 0;
  QString loadFileName;
  QString hImmi1, hImmi2, tMessUnten1, tMessUnten2, warnHeader, warnText;
  bool isWarnInfo = false;
  std::array<bool, kKorrRows> aRectVisible{};
  int rectIndex = -1;
  bool rectRed = false;  // the highlighted row is framed in the red display colour
  TKorrPage page = TKorrPage::tsART;
  bool rightShown = true, middleShown = false;
  QString LeftCaption() const;
  QString MiddleCaption() const;
  QString RightCaption() const;
  // The heading the page shows (empty for the file page, which has none).
  QString PageHeading() const;
  static QString RowLabel(int row);
  // Description step.
  QString editLabel1, editLabel2, editLabel3, memo;
  bool editHintShown = false;
  // Boxes.
  bool checkUseIp = false, ipBoxShown = false;
  bool checkUsePink = false, pinkEnabled = false, pinkShown = false;
  bool musicLineShown = false;
  bool DurationEnabled(int seconds) const;
  int DurationTicked() const;  // 0 for none
  bool MethodShown(int method) const;
  // Immission and measuring-position pages.
  QString label42, label43, lProg, lProg2, lMessMess, label9, headerMess;
  bool labels4243Shown = true, lProgShown = false, lProg2Shown = false, lMessMessShown = false;
  bool levelControlsShown = false, levelEnabled = true, bottomShown = false, resultHeadingShown = false;
  bool monitorShown = false, dualMonitorShown = false, linesMessShown = true;
  int seOutVol = -60, levelTarget = -60;
  // Measuring core.
  int messCount = 0, messEnd = 0, llc = 0;
  bool firstStartSampling = false, checkAmpJitter = true;
  double latchRmsStart = 0, Amp_Thres_Start = 0.001, Amp_Jump_Max = 0, Amp_Jump_Min = 0;
  double meA = 0, meC = 0, meZ = 0, aMess = 0, cMess = 0, zMess = 0, aDirectV = 0, cDirectV = 0, zDirectV = 0;
  double zrA = 0, zrC = 0, zrZ = 0;
  std::atomic<int> wla{0}, wlc{0}, wlf{0};
  bool IsDual() const { return canDual && KorrMode == 3; }
  bool Measuring() const;
  bool Summing() const { return summing_; }
  double KalDiv() { return host_.GetVMicCalVal() - host_.GetCalVal(); }
  // The live differences shown (present only for ratios above 0).
  std::array<std::optional<double>, 3> LiveDiffs();

  TKorrLocation* Locations() { return host_.Locations(); }

  // ---- Location list (state 30) ----
  // One row per decisive location: its rectangle on the page (set by LayoutLocList), the stored
  // location it shows and the weightings it is the loudest in (bits 1 A, 2 C, 4 Z).
  struct TLocInfo {
    TRect showRect;
    int showPos = 0;
    int locPos = -1;
    int pattern = 0;
  };
  std::vector<TLocInfo> aLocListInfo;
  int locListSel = -1;
  // The rows of the decisive locations: A's, then C's (Z's when C's is A's), then Z's.
  void BuildLocList();
  // Places the rows on a page of width w below the header line at top, for a text height th;
  // returns the top of the first row.
  int LayoutLocList(int w, int top, int th);
  // The labels of a row ("RIA", "RIC", "RIZ"), none when one location serves all three.
  QStringList LocListLabels(int row) const;
  // The mouse over the list: the last row containing the point, -1 for none; true on a change.
  bool LocListMouseMove(int x, int y);
  void LocListMouseLeave();
  // A click on the selected row asks whether to delete its location.
  void LocListClick(int x, int y);
  // The bottom line, and whether it takes two lines (a selected row of a dual list).
  QString LocListBottomText(bool& twoLines);

  // ---- Measurement file (state 14) ----
  QString fileSelected;  // the path selected in the folder tree
  QString fileInfoText;  // the file box
  // The selection changed (the window's code 321): the file box and the right button follow.
  void FileSelectionChanged(const QString& path);
  QString FileBottomLine() const;
  // The folder tree's root.
  QString TreeBasePath() { return host_.GetTreeBasePath(); }
  // The factors of loadFileName; false when it could not be read (nothing taken).
  bool LoadFactorsFromFile();
  bool fileLoaded = false;  // the factors of loadFileName were taken

  // ---- Direct entry (state 3) ----
  std::array<bool, 3> directFieldOk{};
  // A field's text changed (0 A, 1 C, 2 Z): its factor, its colour and the right button follow.
  void DirectEntryChanged(int field, const QString& text, const QLocale& locale = QLocale());

  // ---- Result page (state 10) ----
  struct TResultRow {
    int labelId = 0;
    QString text;
    TDateTime time = 0;
    double value = 0;
  };
  // The three rows A, C, Z; in method 2 the times are now, read once.
  std::array<TResultRow, 3> ResultRows();
  // ---- Remote control (main thread) ----
  // Remote control is ticked, the method measures (1 or 3) and the web server has an address.
  bool IsIpEnabled();
  // The reply text of the current step (states, tables: the web interface's status).
  QString GetWebString();
  // The three answers for the web threads, to publish after every change.
  std::shared_ptr<const TKorrWebSnapshot> WebSnapshot();
  std::shared_ptr<TKorrWebState> WebState() { return host_.KorrWeb(); }
  // A command code that reached the wizard's command target.
  void RemoteCommand(int code, std::intptr_t arg);

  std::function<void()> onChanged;
  IKorrTimer& MessTimer() { return *messTimer_; }
  IKorrTimer& LevelTimer() { return *levelTimer_; }
  IKorrTimer& ErrorTimer() { return *errorTimer_; }

 private:
  // Ends the wizard unchanged: the measurement and the level ramp stop and the test signal falls silent.
  void Cancel();
  class TBusyScope {
   public:
    explicit TBusyScope(IKorrHost& h) : h_(h) { h_.SetBusyCursor(true); }
    ~TBusyScope() { h_.SetBusyCursor(false); }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

   private:
    IKorrHost& h_;
  };
  void Changed();
  void Busy(bool on);
  bool ReuseCheck();
  bool VolumesFit();
  bool OutVolFits();
  bool InVolFits();
  void RecalcSteps();
  void Highlight(int row);
  void ShowMethodPage();
  void ShowConfigPage();
  void ShowImmiPage();
  void ShowMessMessPage();
  void ShowLocList();
  void ShowResultPage();
  void ShowDirectEntry();
  void OpenEdit(int header, int l1, int l2, const QString& init, int newState, int row);
  void UpdateEditButtons();
  void DescribeMeasuringPosition(int row);
  void DescribeImmission(int newState);
  void ReuseAccepted();
  void SyncPinkWithStore();
  void RightAction(int state);
  void MiddleAction(int state);
  void StartLevelSetting();
  void StartWithTestSignal();
  void StartImmiMeasurement();
  void StartMessMess();
  void StartSampling();
  void StopMeasurement();
  void MessTick();
  void LevelTick();
  void ErrorTimerFired();
  void SetOutVolValue(int v);
  bool VolumeChanged();
  void LevelVariationError();
  void InputLevelError(bool noData);
  void VolumeChangedError(bool testSignal);
  // The internal test signal stopped (its sound server went away, its device was removed) in a
  // step that plays it: the step ends with a page that says why and offers a way on that keeps
  // what was done, and no measurement runs without the signal.
  // The step the page belongs to: an error page's is the step it ended.
  int SignalStep() const;
  bool TestSignalPlays() const;
  // The internal test signal is in use but does not play (its output is off or its stream ended).
  bool TestSignalMissing();
  void TestSignalStoppedError();
  void PositiveFactorCheck();
  void AfterFactors();
  void SetLive(double a, double c, double z);
  void TestSignalOff();
  int MeasuringErrorState() const;
  void MiddlePress();
  void ApplyPinkChoice();
  void RemoteLevel(int target);
  QString WebLocationText();
  void AddLocation(bool dual);

  IKorrHost& host_;
  std::unique_ptr<IKorrTimer> messTimer_, levelTimer_, errorTimer_;
  std::optional<TBusyScope> busy_;
  int modalResult_ = 0;
  int durationTicked_ = 0;
  bool allowKorrCalc_ = false;
  bool summing_ = false;
  bool rampArmed_ = false;  // the right button asked for the measurement that the ramp's end starts
  bool directValid_ = false;
  // The step (state) whose measurement the error page shown ended; 0 for an error page of no step.
  int errorStep_ = 0;
};

}  // namespace vx
