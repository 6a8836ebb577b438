#pragma once
// The engine parameters and the cached levels of the main window. The calculation thread reads
// the parameters at every set-up; the main window refreshes the cache on every values-changed
// code of the calculation thread, and the displays, the calibration and correction procedures
// and the measurement start and stop read it.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "calibration/uApplyCalibration.h"
#include "data/uDaten.h"
#include "engine/uCalcHost.h"
#include "engine/uWertCreate.h"
#include "platform/uSync.h"
#include "settings/uVXPreset.h"

namespace vx {

// One measurement of the measurement definition in force (index 0 Leq, 1 short-term Leq,
// 2 peak): weighting id, period in seconds (for the peak: integration length in samples) and
// status (2: monitored against a limit).
struct TPresetMeasurement {
  std::int32_t Filter = 4;
  std::int32_t Dauer = 0;
  std::int32_t Status = 0;
};

// What the parameters need of the settings measurement. Exists() is false while there is none.
class IEngineSettings {
 public:
  virtual ~IEngineSettings() = default;
  virtual bool Exists() = 0;
  virtual std::int32_t GetDrawInterval() = 0;
  virtual std::int32_t GetMessDauer() = 0;
  virtual double GetRealLeqLimit() = 0;
  virtual double GetRealLeqKLimit() = 0;
  virtual double GetRealPeakLimit() = 0;
  virtual double GetRealLeqWarn() = 0;
  virtual double GetRealLeqKWarn() = 0;
  virtual double GetRealPeakWarn() = 0;
};

// The settings measurement as the parameters read it; einstellDaten answers the object in use, or
// null while there is none.
class TDatenEngineSettings : public IEngineSettings {
 public:
  explicit TDatenEngineSettings(std::function<TDaten*()> einstellDaten) : daten_(std::move(einstellDaten)) {}
  bool Exists() override { return daten_ && daten_() != nullptr; }
  std::int32_t GetDrawInterval() override { return daten_()->GetDrawInterval(); }
  std::int32_t GetMessDauer() override { return daten_()->GetMessDauer(); }
  double GetRealLeqLimit() override { return daten_()->GetRealLeqLimit(); }
  double GetRealLeqKLimit() override { return daten_()->GetRealLeqKLimit(); }
  double GetRealPeakLimit() override { return daten_()->GetRealPeakLimit(); }
  double GetRealLeqWarn() override { return daten_()->GetRealLeqWarn(); }
  double GetRealLeqKWarn() override { return daten_()->GetRealLeqKWarn(); }
  double GetRealPeakWarn() override { return daten_()->GetRealPeakWarn(); }

 private:
  std::function<TDaten*()> daten_;
};

class TEngineParams : public ICalcHost {
 public:
  // levelLock: the main window's level lock (taken before the results lock, never after it).
  // postToMain: posts a command code to the main window. offsets: the level offsets the
  // calibration sets.
  TEngineParams(TCriticalSection& levelLock, std::function<void(int code, std::intptr_t arg)> postToMain,
                TLevelOffsets& offsets = LevelOffsets());

  // ---- Sources ----
  void SetSettings(std::shared_ptr<IEngineSettings> settings);
  // The measurement definition in force; called by whoever changes it, read by any thread.
  void SetCurrentPreset(const std::array<TPresetMeasurement, 3>& m);
  void SetCurrentPreset(const TVXPreset& preset);
  TPresetMeasurement PresetMeasurement(int index) const;
  // Level offsets in dB (0 Leq, 1 short-term Leq, 2 peak); the calibration sets them.
  void SetLevelOffset(int index, double db) { offsets_.SetKorr(index, db); }
  void SetUseSecondIn(std::function<bool()> f) { useSecondIn_ = std::move(f); }
  void SetMessungLaeuft(bool running) { messungLaeuft_.store(running); }
  void SetAeLimit(std::int32_t db) { aeLimit_.store(db); }
  void SetRepaint(std::function<void()> f) { repaint_ = std::move(f); }

  // ---- The value ring (shared with the calculation thread) ----
  // Replacing the ring also forgets the last stored record: the ids of a new ring start at 1.
  void SetValueRing(std::shared_ptr<TWertCreate> ring);
  std::shared_ptr<TWertCreate> ValueRing() const;
  // Id of the last value record the main window stored into the recording.
  std::int32_t LastStoredRecord() const { return lastStoredRecord_.load(); }
  void SetLastStoredRecord(std::int32_t id) { lastStoredRecord_.store(id); }

  // ---- Parameters the calculation thread reads ----
  bool MainWindowExists() const override { return mainWindowExists_.load(); }
  double GetKorr(int index) const override;
  int GetPeakSamples() const override;
  int GetSamplesLeqKurz() const override;
  int GetLeqSamples() const override;
  int GetFilter(int modus) const override;
  bool UseSecondIn() const override;
  int GetSaveIntervalSec() const override;
  double GetLimitCorrected(int mId) const override;
  double GetWarnCorrected(int mId) const override;
  int GetMessDauerMin() const override;
  int GetInterval() const;

  // ---- What the calculation thread posts ----
  bool PostingAllowed() const override { return postingFlag_.load(); }
  void PostCommand(int code, std::intptr_t arg) override {
    if (post_) post_(code, arg);
  }
  void PostCommandHeld(int code, std::intptr_t arg) override {
    if (postHeld_)
      postHeld_(code, arg);
    else
      PostCommand(code, arg);
  }
  void ReleaseHeldCommands(std::int64_t minAgeMs) override;
  // Where held codes go (PostCommandHeld); without it they are posted at once.
  void SetHeldPoster(std::function<void(int, std::intptr_t)> f) { postHeld_ = std::move(f); }
  void SetupRejected(const QString& text) override;
  void SetPostingFlag(bool on) { postingFlag_.store(on); }
  void SetMainWindowExists(bool on) { mainWindowExists_.store(on); }
  void SetSetupRejected(std::function<void(const QString&)> f) { setupRejected_ = std::move(f); }

  // ---- Getters for the calibration, correction and displays ----
  double GetLEQCal(bool isSecondChannel);
  double GetRMSSlow(bool isSecondChannel);
  double GetLEQ10V();
  double GetCRef() const;
  double GetCPeak();
  double GetCPeakV();
  double GetLEQ10();
  bool GetMessungLaeuft() const { return messungLaeuft_.load(); }
  bool NeedHighSpeed() const { return messungLaeuft_.load(); }

  // ---- Cache maintenance (main thread) ----
  void UpdateLevelValues(bool refresh);
  void CheckAutoRaise(double distance, int mId);
  void TakeMaxPeak();
  void TakeMaxLeq();
  void ResetLeqValues();
  // The input stopped: the short-term Leq and the peaks are no longer live, and outside a
  // measurement neither is any Leq; they read as none until the next input's first tick.
  void ClearLiveLevels();
  void ResetLEQKurz() { cachedMaxLeqK = 0.0; }  // the menu's reset of the short-term maximum
  void ResetFindPeakMax(bool isFindPeak);

  // The cache (main thread; the first group is written under the level lock).
  double cachedLeq = 0.0;
  double cachedLeqShare = 0.0;
  double cachedLeqK = 0.0;
  double cachedPeak1 = 0.0, cachedPeak2 = 0.0;
  std::int32_t cachedLeqKSeconds = 0;
  double cachedLeq120 = 0.0, cachedLeqFull = 0.0;
  double cachedMaxLeq = 0.0, cachedMaxLeqK = 0.0;
  TDateTime cachedMaxLeqTime = 0.0, cachedMaxLeqKTime = 0.0;
  double maxPeak = 0.0;
  TDateTime maxPeakTime = 0.0;
  double oldIMax = 0.0;  // the peak display's last shown maximum
  std::int32_t lastLeqBarVal = -1;
  bool isUpdateLeqBar = false;
  std::uint32_t limitOverLatch = 0;

 private:
  std::shared_ptr<IEngineSettings> Settings() const;

  TCriticalSection& levelLock_;
  TLevelOffsets& offsets_;
  std::function<void(int, std::intptr_t)> post_;
  std::function<void(int, std::intptr_t)> postHeld_;
  std::function<void()> repaint_;
  std::function<bool()> useSecondIn_;
  std::function<void(const QString&)> setupRejected_;
  std::atomic<bool> postingFlag_{true};
  std::atomic<bool> mainWindowExists_{true};

  mutable std::mutex srcMutex_;  // guards the sources below against the calculation thread
  std::shared_ptr<IEngineSettings> settings_;
  std::array<TPresetMeasurement, 3> preset_{};
  std::shared_ptr<TWertCreate> ring_;

  std::atomic<std::int32_t> lastStoredRecord_{0};
  std::atomic<bool> messungLaeuft_{false};
  std::atomic<std::int32_t> aeLimit_{0};
};

}  // namespace vx
