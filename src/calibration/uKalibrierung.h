#pragma once
// The calibration and verification wizard without its window: the set-up, the flow by cIndex,
// the button modes, the steps panel, the entry fields, the status line and caption, the level
// check and the measuring phase as tick methods (the window's 250-ms timers call them), the
// evaluation, the warning page, the results and the remote-control codes 261-268.
//
// It reads the input through IKalLevelSource (the main window implements it over the engine
// parameters and the core-audio object) and the address counts through IKalIpInfo. It posts the
// status values (code 264) and the remote-control switch (code 265) through a callback to the
// main window, and publishes what the web threads read as an immutable snapshot (TKalWebState).
// Everything else runs on the main thread only.
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/uDateTime.h"

namespace vx {

class TCalLog;
class TVXPreset;

// What the wizard reads of the level engine and the sound input. All levels are linear with full
// scale 1.0; second: the reference microphone's input.
class IKalLevelSource {
 public:
  virtual ~IKalLevelSource() = default;
  virtual double GetCPeak() = 0;   // last peak of the measurement input
  virtual double GetCPeakV() = 0;  // last peak of the reference input
  virtual double GetRMSSlow(bool second) = 0;
  virtual double GetLEQCal(bool second) = 0;  // short-term Leq energy (mean square)
  // Whether an input volume is known (the core-audio input is open), and that volume in tenths
  // of a dB as the session events last reported it: never a round trip to the sound server.
  virtual bool HasInVol() = 0;
  virtual std::int32_t GetInVol() = 0;
};

// The volume answer without a core-audio input (the same value the audio layer uses).
inline constexpr std::int32_t kKalNoVolume = 65551;

// The local addresses of the web interface: enabled ones and all of them.
class IKalIpInfo {
 public:
  virtual ~IKalIpInfo() = default;
  virtual int GetNumActive() = 0;
  virtual int GetNumIps() = 0;
};

// A wizard given no address list sees no address: its remote control stays off.
class TNoKalIpInfo : public IKalIpInfo {
 public:
  int GetNumActive() override { return 0; }
  int GetNumIps() override { return 0; }
};

// What the web interface's status reply reads of the open wizard.
struct TKalWebSnapshot {
  double crest = 0;        // GetCrest
  double maxDb = 0;        // GetMaxDb
  std::int32_t proz = 0;   // GetProz
  std::int32_t micId = 0;  // GetMicId
  QString infoText;        // GetInfoText
  bool ipEnabled = false;  // IpEnabled
};

// Shared between the wizard (main thread, writes) and the web threads (read). The wizard publishes
// a new snapshot at each change and clears it when it closes; a reader gets a copy that stays
// valid whatever the wizard does afterwards. kalStatus is the last status value of code 264.
class TKalWebState {
 public:
  void Publish(std::shared_ptr<const TKalWebSnapshot> s) {
    std::lock_guard lock(m_);
    snap_ = std::move(s);
  }
  void Clear() { Publish(nullptr); }
  // Null while no wizard is open.
  std::shared_ptr<const TKalWebSnapshot> Read() const {
    std::lock_guard lock(m_);
    return snap_;
  }
  std::atomic<std::int32_t> kalStatus{0};

 private:
  mutable std::mutex m_;
  std::shared_ptr<const TKalWebSnapshot> snap_;
};

// The highest limit of a measurement definition: the largest of its three limits.
double KalHighestLimit(const TVXPreset& preset);

enum class TKalPage { Art, Beschreibung, Kalibrierung, Ref, VGL, Ende, Warnung };
enum class TKalTimer { Level, Mess, ShowNext };

// Button modes of the middle and the right button.
inline constexpr int kKalBtnHidden = 0, kKalBtnApply = 1, kKalBtnNext = 2, kKalBtnStart = 3, kKalBtnRepeat = 4;
// Lamp colours.
inline constexpr int kKalLampWhite = 0, kKalLampRed = 1, kKalLampYellow = 2, kKalLampGreen = 3;
// The stability band of the measuring phase: +-1.5 dB in amplitude.
inline const double kKalLimitFactor = 1.1885022274370185;  // 10^0.075

struct TKalStep {
  int index = 0;
  QString text;
};

class TKalibrierungLogic {
 public:
  TKalibrierungLogic();

  // ---- Connections (before SetMode) ----
  void SetLevelSource(IKalLevelSource* src) { src_ = src; }
  void SetIpInfo(IKalIpInfo* ip) { ip_ = ip; }
  void SetCalLog(std::shared_ptr<TCalLog> log) { calLog_ = std::move(log); }
  void SetHighestLimit(double h) { highestLimit_ = h; }
  // The calibration time of the settings measurement, named by a verification's result.
  void SetSettingsCalTime(TDateTime t) { settingsCalTime_ = t; }
  void SetWebState(std::shared_ptr<TKalWebState> web);
  // Code and argument to the main window (264, 265).
  void SetPostToMain(std::function<void(int, std::intptr_t)> f) { postMain_ = std::move(f); }
  // Code and argument to the wizard itself (268).
  void SetPostToSelf(std::function<void(int, std::intptr_t)> f) { postSelf_ = std::move(f); }
  // A timer starts (true) or stops.
  void SetTimerHook(std::function<void(TKalTimer, bool)> f) { timerHook_ = std::move(f); }
  // The wizard ends with a modal result (1 accepted, 2 cancelled).
  void SetOnClose(std::function<void(int)> f) { onClose_ = std::move(f); }
  // Anything shown changed.
  void SetOnChanged(std::function<void()> f) { onChanged_ = std::move(f); }
  // The local time of an accepted result.
  void SetClock(std::function<TDateTime()> f) { clock_ = std::move(f); }

  // ---- Set-up ----
  void SetMode(std::int32_t newCalMode, double lastRefVal, TDateTime lastCalTimeM, std::int32_t berechnungsArt,
               double lastKalVal, std::int32_t kalPos, bool showVgl, TDateTime lastCalTimeR, double lastCalValR,
               double previousVal);
  void SetCalibratorText(const QString& text);
  void EnableCalibratorEdit(bool canEdit);
  void EnableModeSelect(bool isEnabled);
  void SetRefVol(std::int32_t newVol) { volRef_ = newVol; }

  // ---- Results ----
  std::int32_t GetKalArtId() const { return Berechnungs_art == 1 ? 1 : 0; }
  double GetRefVal() const { return refVal; }
  double GetCalM() const { return KalM; }
  TDateTime GetCTM() const { return Cal_Time_M; }
  double GetCalR() const { return KalR; }
  // The value the last measuring phase gave the microphone measured (what Apply takes).
  double GetCalResult() const { return CurrentMic == 2 ? calResR : calResM; }
  TDateTime GetCTR() const { return Cal_Time_R; }
  bool GetMCG() const { return MicCalGood; }
  bool OnlyRef() const { return CurrentMic == 2 && DualMode == 1; }
  QString GetCalibratorText() const { return calibratorText; }
  double GetCalLogDif() const { return calLogDif; }
  int ModalResult() const { return modalResult_; }
  bool Closed() const { return closed_; }

  // ---- Web getters (main thread; the web reads the snapshot) ----
  double GetCrest() const { return crestVal; }
  double GetMaxDb() const;
  std::int32_t GetProz() const { return webTimeValue; }
  std::int32_t GetMicId() const;
  QString GetInfoText() const { return warnungText; }
  bool IpEnabled() const { return ipChecked; }

  // ---- Operator ----
  void PressRight();   // the right button (only while shown)
  void PressMiddle();  // the middle button (only while shown)
  void Cancel();       // the left button, Escape, code 262
  void KeyEnter();     // Enter: the right button unless the description page is shown
  void ChooseMethod(std::int32_t berechnungsArt);
  void ChooseMic(std::int32_t dualMode, std::int32_t currentMic);
  void EditCalibrator(const QString& text);  // the nominal-level field changed
  void EditRef(const QString& text);         // the reading field changed
  void ClickUseIp();
  void ClickDataLine(int line);  // 1 the calibrator, 2 the nominal level
  // The popup items of the nominal-level field: "94 dB", "114 dB", and the last used value while
  // refVal differs from it. PopupText gives what an item puts into the field.
  QStringList PopupItems() const;
  bool LastUsedShown() const;
  QString PopupText(int item) const;  // 0 "94 dB", 1 "114 dB", 2 last used
  void ChoosePopup(int item);

  // ---- Timers and the command message ----
  void LevelTick();      // tLevel
  void MessTick();       // tMess
  void ShowNextFired();  // tShowNext
  void TalkToMe(int code, std::intptr_t arg);

  // ---- What the window shows ----
  struct View {
    TKalPage page = TKalPage::Art;
    bool mitteVisible = false, rechtsVisible = false;
    QString caption;
    QString descriptionHeader;
    QString decimalHint;
    QString editCalibrator, editRef;
    bool editCalibratorValid = true, editRefValid = true;
    bool memoReadOnly = false, methodEnabled = true;
    bool showMethod = false, showMics = false;
    std::array<QString, 4> lines;
    std::array<bool, 4> linesVisible{};
    QString kalOn;
    bool kalOnVisible = false;
    std::array<int, 6> lamps{};
    std::array<bool, 6> lampsVisible{};
    bool lowInputVisible = false;
    QString lowInput1, lowInput2;
    bool crestVisible = false, dataVisible = false, progressVisible = false, remoteVisible = false;
    QString mikroInfo;
    QStringList resultLines;
    bool stepRed = false;
  };
  const View& V() const { return v_; }
  std::vector<TKalStep> Steps() const;
  QString CrestText() const;
  int CrestColour() const;  // 0 text colour, kKalLampYellow, kKalLampRed
  QString ProgressText() const;
  QString StatusLeft() const { return statusL; }
  QString StatusRight() const { return statusR; }
  bool SplitStatus() const { return newCalMode_ == 1; }
  QString WarningHeader() const { return warnungHeader; }
  QString WarningDisplayText() const;
  bool WarningOk() const { return warnungOk; }
  QString CalLogInfo() const { return useOffsetWarning ? calLogInfo : QString(); }
  bool TimerOn(TKalTimer t) const;
  bool Verifying() const { return Kal_Pos == 3 || Kal_Pos == 4; }
  static bool ValidRef(double v) { return v >= 30.0 && v <= 170.0; }
  // The number in a field, -100 when the text is none.
  static double ParseRef(const QString& text);

  // ---- State (read by tests and the window) ----
  std::int32_t Kal_Pos = 1;
  std::int32_t Berechnungs_art = 0;
  bool enableVgl = false;
  std::int32_t DualMode = 1;
  std::int32_t CurrentMic = 1;
  double refVal = 0, oldKalRef = 0;
  double KalM = 0, KalR = 0;
  TDateTime Cal_Time_M = 0, Cal_Time_R = 0;
  double Last_Result = 0;
  double calResM = 0, calResR = 0, maxDBCM = 0, maxDBCR = 0, cMessM = 0, cMessR = 0, messValM = 0, messValR = 0;
  double crestVal = 0, maxDb = 0;
  std::int32_t levelStatus = 0;
  bool MicCalGood = false;
  double calLogDif = -1000;
  bool useOffsetWarning = false;
  QString calLogInfo;
  std::int32_t sampleCounter = 0, maxSamples = 100;
  double lowLimit = 0, highLimit = 0;
  double cLatch = 0, lLatch = 0;
  std::int32_t iCCounter = 0, iACounter = 0;
  std::array<double, 2> aClatch{};
  std::int32_t clpos = 0;
  std::int32_t iCounterShowWeiter = -1, iLowLevelBlink = 0;
  std::int32_t cIndex = 0;
  std::int32_t modeBMitte = 0, modeBRechts = 0;
  std::int32_t rectIndex = 0;
  QString warnungHeader, warnungText;
  bool warnungOk = false;
  QString statusL, statusR;
  std::int32_t webTimeValue = 0;
  bool ipChecked = false;
  QString calibratorText;
  // The status values posted (code 264), in order; lastStatus the newest.
  std::int32_t lastStatus = -1;

 private:
  void RestartFlow(bool force);
  void ShowPage(TKalPage p);
  void Next();
  void Apply();
  void Repeat();
  void SecondMic();
  void DoAction(int mode);
  void StartLevelCheck();
  void StartMessphase();
  void Unstable();
  void Evaluate();
  void ShowWarning(const QString& header, const QString& text, bool ok);
  void ShowResultPage(bool hasWarning);
  void SetMitte(int mode);
  void SetRechts(int mode);
  void UpdateStatusLine();
  void UpdateCaption();
  void EvaluateRemote();
  void SetRefFromField(const QString& text, bool refField);
  void PostStatus(std::int32_t value, bool always = false);
  void Timer(TKalTimer t, bool on);
  void StopAll();
  void Close(int result);
  void Changed();
  void SetLampsWhite();
  std::int32_t RemainingSeconds() const;
  TDateTime LocalNow() const { return clock_ ? clock_() : Now(); }

  View v_;
  IKalLevelSource* src_ = nullptr;
  IKalIpInfo* ip_ = nullptr;
  TNoKalIpInfo noIp_;
  std::shared_ptr<TCalLog> calLog_;
  std::shared_ptr<TKalWebState> web_;
  std::function<void(int, std::intptr_t)> postMain_, postSelf_;
  std::function<void(TKalTimer, bool)> timerHook_;
  std::function<void(int)> onClose_;
  std::function<void()> onChanged_;
  std::function<TDateTime()> clock_;
  double highestLimit_ = 135.0;
  TDateTime settingsCalTime_ = 0;
  std::int32_t newCalMode_ = 0;
  std::int32_t volRef_ = 0;
  double previousVal_ = 0;
  bool timers_[3] = {false, false, false};
  bool closed_ = false;
  int modalResult_ = 0;
  int inChange_ = 0;
};

// A failed measurement: neither peaks nor energies were summed.
QString KalNoValuesHeader();
QString KalNoValuesText();

}  // namespace vx
