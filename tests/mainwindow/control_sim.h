#pragma once
// A main window around the measurement control, without windows: the calculation thread's tick
// driven by a clock of its own at far more than real time and fed with 1 kHz tones at scheduled
// levels, the command codes dispatched as the main window would, the settings store and the
// folders in a temporary folder, and every question and dialog answered by a script. Shared by
// the control tests, the crash child and the control benchmark.
#include <QDir>
#include <QString>

#include <ostream>

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "audio/uRecording.h"
#include "data/uDaten.h"
#include "data/uFileNames.h"
#include "engine/uCalcCore.h"
#include "engine/uCalcLimits.h"
#include "engine/uWertCreate.h"
#include "mainwindow/uEngineParams.h"
#include "mainwindow/uMeasurementControl.h"
#include "platform/uRegistry.h"
#include "../support/PrintQString.h"


namespace vxsim {

using namespace vx;

// From startSec on the tone has this level in dB (RMS at the Leq offset); below 0: silence.
struct Segment {
  double startSec;
  double level;
};

// The end-of-measurement dialog answered by the test: the dialog's rules decide, the test types.
class ScriptedEndDialog : public IEndOfMeasurementView {
 public:
  ScriptedEndDialog(bool allowPW, bool forcePW, bool needToKal) : logic(allowPW, forcePW) {
    logic.SetForceKal(needToKal);
  }
  QString GetPW() override {
    ++pwReads;
    return logic.GetPW();
  }
  void SetKalDone(TDateTime t, double d) override { logic.SetKalDone(t, d); }
  void Release() override { ++released; }
  TEndOfMeasurementLogic logic;
  int released = 0;
  int pwReads = 0;
};

// The user's own definition of the checks: Leq over the whole measurement (or fixed intervals),
// limit 99 dB(A), short-term Leq 10 s shown, LCpeak monitored at 135 dB.
inline TVXPreset UserPreset(std::int32_t leqPeriod = -2) {
  TVXPreset p;
  p.messungen[0] = {1, 1, leqPeriod, 95.0, 99.0, 2};
  p.messungen[1] = {1, 1, 10, 95.0, 99.0, 1};
  p.messungen[2] = {2, 2, 2, 130.0, 135.0, 2};
  p.vor = QStringLiteral("Own limits");
  p.InfoD = p.InfoE = QStringLiteral("User");
  p.isUser = true;
  p.endDirect = true;
  p.naKoS = 1;
  return p;
}

class ControlSim : public IMeasurementHost {
 public:
  static constexpr int kTickMs = 25;
  static constexpr int kTickSamples = 1200;
  // A tone of RMS 0.01 reads 90 dB.
  static constexpr double kOffsetDb = 130.0;

  // root: a temporary folder for the base and user folders. startMs: the corrected clock at the
  // beginning (UTC, milliseconds since 1970; the simulated time zone is UTC).
  ControlSim(const QString& root, std::int64_t startMs)
      : base(QDir(root).filePath(QStringLiteral("base"))),
        user(QDir(root).filePath(QStringLiteral("user"))),
        audio_(std::make_unique<TAudioShared>()),
        params_(
            audio_->levelLock, [this](int code, std::intptr_t arg) { queue.emplace_back(code, arg); }, offsets_),
        control(*this, params_, *audio_, einstell, mess, &anzeige),
        nowMs_(startMs),
        startMs_(startMs) {
    QDir().mkpath(base);
    QDir().mkpath(user);
    Current() = this;
    TDaten::SetClock(&SimClock);
    audio_->InitRecordingRing();
    params_.SetSettings(std::make_shared<TDatenEngineSettings>([this] { return &einstell; }));
    for (int i = 0; i < 3; ++i) params_.SetLevelOffset(i, kOffsetDb);
    TCalcClock clock;
    clock.utcNow = [this] { return UnixMsToDateTime(nowMs_); };
    clock.localNow = [this] { return UnixMsToDateTime(nowMs_); };
    clock.correctedNow = [this] { return UnixMsToDateTime(nowMs_); };
    clock.utcToLocal = [](TDateTime t) { return t; };
    core_ = std::make_unique<TCalcCore>(params_, *audio_, res_, clock);
    ring_ = std::make_shared<TWertCreate>(res_, audio_->resultsLock);
    core_->Limits().SetValueRing(ring_);
    params_.SetValueRing(ring_);
    for (int i = 0; i < 48; ++i) period_[i] = std::sin(2.0 * std::numbers::pi * i / 48.0);
    buf_.resize(kTickSamples);

    einstell.SetKorrArt(0);
    einstell.SetDrawInterval(10);
    einstell.SetVeranstaltung(QStringLiteral("Open Air"));
    control.SetFolders(base, user, FileInFolder(base, kDefaultMeasurementFile));
    control.SetCurrentPreset(UserPreset());
    // the life cycle marks the running program before any measurement
    TRegistry reg;
    reg.OpenKey(QStringLiteral("\\") + kRegistryKey, true);
    reg.WriteBool(QStringLiteral("IamRunning"), true);
  }
  ~ControlSim() override {
    control.StopRecording();
    TDaten::SetClock(nullptr);
    if (Current() == this) Current() = nullptr;
  }

  // ---- driving ----
  void SetSchedule(std::vector<Segment> s) { schedule_ = std::move(s); }
  double SecondsSinceStart() const { return (nowMs_ - startMs_) / 1000.0; }
  std::int64_t NowMs() const { return nowMs_; }

  // One tick: 25 ms of samples, the tick, then the main window's queue.
  void Step() {
    Feed();
    core_->Tick();
    DispatchAll();
    PaceClips();
    if (onStep) onStep();
  }
  void RunFor(double seconds) {
    const std::int64_t end = nowMs_ + static_cast<std::int64_t>(seconds * 1000);
    while (nowMs_ < end) Step();
  }
  // Runs until the measurement has ended (and its end dialog is closed) or maxSeconds passed.
  void RunUntilEnded(double maxSeconds) {
    const std::int64_t end = nowMs_ + static_cast<std::int64_t>(maxSeconds * 1000);
    while (nowMs_ < end && control.IsMeasurementOpen()) Step();
  }
  void DispatchAll() {
    while (!queue.empty()) {
      const auto [code, arg] = queue.front();
      queue.pop_front();
      dispatched.emplace_back(code, arg);
      switch (code) {
        case 45: params_.UpdateLevelValues(arg == 15); break;
        case 46: params_.TakeMaxPeak(); break;
        case 48: params_.TakeMaxLeq(); break;
        default: control.Dispatch(code, arg); break;
      }
    }
  }

  // ---- IMeasurementHost ----
  void PostCommand(int code, std::intptr_t arg) override { queue.emplace_back(code, arg); }
  TDateTime Now() override { return UnixMsToDateTime(nowMs_); }
  int ShowMessage(const QString& text, int headerId, int leftId, int centreId, int rightId) override {
    messages.push_back({text, headerId});
    if (onMessage) return onMessage(text, headerId, leftId, centreId, rightId);
    return 4;
  }
  std::optional<QString> AskSaveFileName(const QString&, const QString&, bool) override {
    ++saveDialogs;
    if (saveAnswers.empty()) return std::nullopt;
    const bool answered = saveAnswers.front().has_value();
    const QString name = saveAnswers.front().value_or(QString());
    saveAnswers.pop_front();
    if (!answered) return std::nullopt;
    return name;
  }
  // The correction wizard the start runs without a method: what it does to the settings; none
  // shown without it.
  bool RunCorrectionWizard() override {
    ++correctionWizards;
    if (!correctionWizard) return false;
    correctionWizard(einstell);
    return true;
  }
  std::function<void(TDaten&)> correctionWizard;
  int correctionWizards = 0;
  int ShowCalibrationCheck(TDateTime, int targetResult) override {
    lastTargetResult = targetResult;
    return calibrationCheckAnswer;
  }
  int ShowMaxLevelWarning(double maxLevel) override {
    maxLevelShown.push_back(maxLevel);
    return maxLevelAnswer;
  }
  void StartDeclined(int decision) override { declined.push_back(decision); }
  std::shared_ptr<IEndOfMeasurementView> ShowEndOfMeasurement(bool needToKal, const TMeasurementOptions& o) override {
    endDialog = std::make_shared<ScriptedEndDialog>(o.allowPW, o.forcePW, needToKal);
    ++endDialogs;
    return endDialog;
  }
  void RestoreAbortedMeasurement(const QString& dir) override { restoreOffered.push_back(dir); }
  void SetStatusInfo(int line, const QString& text) override {
    if (line == 0) status.push_back(text);
  }
  void ShowBalloon(const QString&, const QString& text) override { balloons.push_back(text); }
  void KeepAwake(bool on) override { keepAwake.push_back(on); }
  void EventsChanged() override { ++eventsChanged; }
  void BlockTableChanged(bool reset) override { (reset ? blockTableResets : blockTableRepaints) += 1; }
  void SummaryChanged() override { ++summaryRepaints; }
  TDateTime LeqHighTime() override { return core_->Limits().GetLeqHighTime(); }
  void EnsureLeqDisplays(bool leqOn, bool leqKOn) override { leqDisplays.emplace_back(leqOn, leqKOn); }
  void SetPercentBase(double limit) override { percentBases.push_back(limit); }
  void ApplySettings() override { params_.SetCurrentPreset(control.CurrentPreset()); }
  void ResetCalculation(std::int64_t offsetMs) override { core_->ResetCalculation(offsetMs); }
  bool StopCalculation() override {
    // the thread's next tick handles the stop; its codes wait in the queue meanwhile
    core_->StopIt();
    Feed();
    core_->Tick();
    ++stops;
    return true;
  }
  void StartRecorder(const std::shared_ptr<TRecordIt>& rec) override {
    clipBeginSample = samplesWritten;
    rec->Begin();
    clips_.push_back({rec, 0});
  }

  // ---- what the window saw ----
  std::deque<std::pair<int, std::intptr_t>> queue;
  std::vector<std::pair<int, std::intptr_t>> dispatched;
  struct Message {
    QString text;
    int header;
  };
  std::vector<Message> messages;
  std::function<int(const QString&, int, int, int, int)> onMessage;
  std::function<void()> onStep;
  std::deque<std::optional<QString>> saveAnswers;
  int saveDialogs = 0;
  int calibrationCheckAnswer = 0;
  int maxLevelAnswer = 0;             // the max-level window's answer (0: not shown in effect)
  std::vector<double> maxLevelShown;  // the levels it was shown for
  std::vector<int> declined;          // the decisions that ended a start
  int lastTargetResult = -1;
  std::shared_ptr<ScriptedEndDialog> endDialog;
  int endDialogs = 0;
  int stops = 0;
  std::vector<QString> restoreOffered;
  std::vector<QString> status;
  std::vector<QString> balloons;
  std::vector<bool> keepAwake;
  int eventsChanged = 0, blockTableResets = 0, blockTableRepaints = 0, summaryRepaints = 0;
  std::vector<std::pair<bool, bool>> leqDisplays;
  std::vector<double> percentBases;
  // samples written so far, and (when keepSamples) all of them
  bool keepSamples = false;
  std::vector<double> samples;
  std::int64_t samplesWritten = 0;
  std::int64_t clipBeginSample = -1;

  const QString base, user;

 private:
  static ControlSim*& Current() {
    static ControlSim* sim = nullptr;
    return sim;
  }
  static TDateTime SimClock() { return Current() ? Current()->Now() : 0; }

  double LevelAt(double sec) const {
    double level = -1;
    for (const Segment& s : schedule_)
      if (sec >= s.startSec) level = s.level;
    return level;
  }
  void Feed() {
    const double level = LevelAt(SecondsSinceStart());
    if (level != lastLevel_) {
      lastLevel_ = level;
      const double amp = level < 0 ? 0.0 : std::sqrt(2.0) * std::pow(10.0, (level - kOffsetDb) / 20.0);
      for (int i = 0; i < kTickSamples; ++i) buf_[i] = amp * period_[i % 48];
    }
    audio_->rings.Write(buf_.data(), nullptr, kTickSamples);
    if (keepSamples) samples.insert(samples.end(), buf_.begin(), buf_.end());
    samplesWritten += kTickSamples;
    nowMs_ += kTickMs;
  }
  // The clip recorders' 250-ms passes, every ten ticks.
  void PaceClips() {
    for (auto it = clips_.begin(); it != clips_.end();) {
      if (++it->ticks % 10 != 0) {
        ++it;
        continue;
      }
      if (!it->rec->Pass()) {
        it->rec->Finish();
        it = clips_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::unique_ptr<TAudioShared> audio_;
  TLevelOffsets offsets_;
  TEngineParams params_;
  TCalcResults res_;
  std::unique_ptr<TCalcCore> core_;
  std::shared_ptr<TWertCreate> ring_;
  struct Clip {
    std::shared_ptr<TRecordIt> rec;
    int ticks;
  };
  std::vector<Clip> clips_;

 public:
  TDaten einstell, mess, anzeige;
  TMeasurementControl control;
  TEngineParams& Params() { return params_; }
  TAudioShared& Audio() { return *audio_; }
  // A tick whose codes stay in the queue (the main thread is busy elsewhere).
  void StepWithoutDispatch() {
    Feed();
    core_->Tick();
  }

 private:
  std::int64_t nowMs_, startMs_;
  std::vector<Segment> schedule_;
  double lastLevel_ = -1e9;
  double period_[48];
  std::vector<double> buf_;
};

}  // namespace vxsim
