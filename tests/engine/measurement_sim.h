#pragma once
// A simulated measurement: the calculation thread's tick driven by a clock of its own at far more
// than real time, fed with 1 kHz tones at scheduled levels, and a stand-in for the main window
// that takes the value records and blocks from the value ring as the codes arrive. Shared by the
// measurement test and the measurement benchmark.
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/uCalcCore.h"
#include "engine/uCalcLimits.h"
#include "engine/uWertCreate.h"
#include "mainwindow/uEngineParams.h"

namespace vxsim {

using namespace vx;

// From startSec on the tone has this level in dB (RMS, at the Leq offset); below 0: silence.
struct Segment {
  int startSec;
  double level;
};

// The settings measurement's limits and warnings as the engine asks for them (one decimal
// place: half a unit, 0.05 dB, added to the whole-dB values of the definition).
struct SimSettings : IEngineSettings {
  double leqLimit = 99.05, leqWarn = 95.05, leqKLimit = 99.05, leqKWarn = 95.05;
  double peakLimit = 135.05, peakWarn = 130.05;
  int interval = 60, dauer = 0;
  bool Exists() override { return true; }
  std::int32_t GetDrawInterval() override { return interval; }
  std::int32_t GetMessDauer() override { return dauer; }
  double GetRealLeqLimit() override { return leqLimit; }
  double GetRealLeqKLimit() override { return leqKLimit; }
  double GetRealPeakLimit() override { return peakLimit; }
  double GetRealLeqWarn() override { return leqWarn; }
  double GetRealLeqKWarn() override { return leqKWarn; }
  double GetRealPeakWarn() override { return peakWarn; }
};

struct StateChange {
  int code;   // 57 Leq, 56 LeqK, 55 peak
  int state;  // 0..2
  long tick;  // tick index (tick k ends at k * 25 ms after the start)
};

class MeasurementSim {
 public:
  static constexpr int kTickMs = 25;
  static constexpr int kTickSamples = 1200;

  // startCorrectedUtcMs: the corrected clock (UTC plus offset) at the set-up; offsetMs: the
  // time-server offset; zoneMs: the simulated local time zone's offset from UTC.
  MeasurementSim(std::vector<Segment> schedule, std::int64_t startCorrectedUtcMs, std::int64_t offsetMs,
                 std::int64_t zoneMs, double leqOffsetDb, double peakOffsetDb, const TVXPreset& preset)
      : schedule_(std::move(schedule)),
        audio_(std::make_unique<TAudioShared>()),
        settings_(std::make_shared<SimSettings>()),
        params_(
            audio_->levelLock, [this](int code, std::intptr_t arg) { posts_.emplace_back(code, arg); }, offsets_),
        nowC_(startCorrectedUtcMs),
        start_(startCorrectedUtcMs),
        offset_(offsetMs),
        zone_(zoneMs),
        leqOffset_(leqOffsetDb) {
    params_.SetSettings(settings_);
    params_.SetCurrentPreset(preset);
    params_.SetLevelOffset(0, leqOffsetDb);
    params_.SetLevelOffset(1, leqOffsetDb);
    params_.SetLevelOffset(2, peakOffsetDb);
    params_.SetMessungLaeuft(true);

    TCalcClock clock;
    clock.utcNow = [this] { return UnixMsToDateTime(nowC_ - offset_); };
    clock.localNow = [this] { return UnixMsToDateTime(nowC_ - offset_ + zone_); };
    clock.correctedNow = [this] { return UnixMsToDateTime(nowC_ + zone_); };
    clock.utcToLocal = [this](TDateTime t) { return t + static_cast<double>(zone_) / kMSecsPerDay; };
    core_ = std::make_unique<TCalcCore>(params_, *audio_, res_, clock);
    ring_ = std::make_shared<TWertCreate>(res_, audio_->resultsLock);
    core_->Limits().SetValueRing(ring_);
    params_.SetValueRing(ring_);

    for (int i = 0; i < 48; ++i) period_[i] = std::sin(2.0 * std::numbers::pi * i / 48.0);
    buf_.resize(kTickSamples);
  }

  SimSettings& Settings() { return *settings_; }
  TCalcCore& Core() { return *core_; }
  TEngineParams& Params() { return params_; }
  TWertCreate& Ring() { return *ring_; }
  TCalcResults& Results() { return res_; }

  // The set-up tick at the start time.
  void Begin() {
    core_->ResetCalculation(offset_);
    core_->Tick();
    Dispatch();
  }

  // Runs ticks until the simulated clock reaches endSec after the start.
  void RunTo(long endSec) {
    const std::int64_t end = start_ + endSec * 1000LL;
    while (nowC_ < end) Step();
  }

  // A sound of its own in place of the schedule's tones: the sample at each index of the sound.
  std::function<double(long long)> sound;
  // Samples of the sound the writer loses (the sound server dropped them): in tick `tick`, before
  // its sample `at`, `lost` samples of the sound are skipped and the writer notes the break.
  struct Loss {
    long tick;
    int at;
    long long lost;
  };
  std::vector<Loss> losses;  // in the order of their ticks

  // One tick: the samples of the next 25 ms, the tick, the codes.
  void Step() {
    const long k = tick_;  // samples of [k*25, (k+1)*25) ms
    if (sound) {
      WriteSound(k);
    } else {
      const double level = LevelAt(k * kTickMs);
      if (level != lastLevel_) {
        lastLevel_ = level;
        const double amp = level < 0 ? 0.0 : std::sqrt(2.0) * std::pow(10.0, (level - leqOffset_) / 20.0);
        for (int i = 0; i < kTickSamples; ++i) buf_[i] = amp * period_[i % 48];
      }
      audio_->rings.Write(buf_.data(), nullptr, kTickSamples);
    }
    ++tick_;
    nowC_ += kTickMs;
    core_->Tick();
    Dispatch();
  }

  double LevelAt(std::int64_t msSinceStart) const {
    double level = -1;
    for (const Segment& s : schedule_)
      if (msSinceStart >= s.startSec * 1000LL) level = s.level;
    return level;
  }

  long TickIndex() const { return tick_; }
  long long SoundSamplesLost() const { return soundLost_; }

  // What the stand-in main window collected.
  std::vector<TSaveIT6> records;
  std::vector<TBlockDaten7> blocks;
  std::vector<StateChange> changes;
  std::vector<long> durationTicks;  // ticks at which code 52 arrived
  long lastBlockCode = -1;
  long maxLeqTakes = 0;    // codes 48 handled
  long maxLeqNotices = 0;  // codes 11 the taking of the maxima posted, handled

 private:
  // Handles the posted codes in order, as the main window's message queue would. A handler may
  // post again (taking the maxima posts code 11): such codes are appended and handled in the
  // same round, so the list is walked by index and each entry copied before its handler runs.
  void Dispatch() {
    for (std::size_t i = 0; i < posts_.size(); ++i) {
      const auto [code, arg] = posts_[i];
      switch (code) {
        case 45: params_.UpdateLevelValues(arg == 15); break;
        case 46: params_.TakeMaxPeak(); break;
        case 48:
          ++maxLeqTakes;
          params_.TakeMaxLeq();
          break;
        case 11: ++maxLeqNotices; break;
        case 47: records.push_back(ring_->GetSaveData(static_cast<int>(arg))); break;
        case 49:
          lastBlockCode = static_cast<long>(arg);
          if (arg > 0) blocks.push_back(ring_->GetBlockData());
          break;
        case 52: durationTicks.push_back(tick_); break;
        case 55:
        case 56:
        case 57: changes.push_back({code, static_cast<int>(arg), tick_}); break;
        default: break;
      }
    }
    posts_.clear();
  }

  std::vector<Segment> schedule_;
  std::unique_ptr<TAudioShared> audio_;
  std::shared_ptr<SimSettings> settings_;
  // The tick's samples of `sound`, with the losses that fall into the tick.
  void WriteSound(long k) {
    int i = 0;
    while (i < kTickSamples) {
      int until = kTickSamples;
      if (nextLoss_ < losses.size() && losses[nextLoss_].tick == k) until = losses[nextLoss_].at;
      if (until <= i && nextLoss_ < losses.size() && losses[nextLoss_].tick == k) {
        audio_->rings.NoteInputBreak(static_cast<std::uint64_t>(losses[nextLoss_].lost));
        soundPos_ += losses[nextLoss_].lost;
        soundLost_ += losses[nextLoss_].lost;
        ++nextLoss_;
        continue;
      }
      for (int j = i; j < until; ++j) buf_[j - i] = sound(soundPos_++);
      audio_->rings.Write(buf_.data(), nullptr, until - i);
      i = until;
    }
  }

  std::size_t nextLoss_ = 0;
  long long soundPos_ = 0, soundLost_ = 0;
  std::vector<std::pair<int, std::intptr_t>> posts_;
  TLevelOffsets offsets_;
  TEngineParams params_;
  TCalcResults res_;
  std::unique_ptr<TCalcCore> core_;
  std::shared_ptr<TWertCreate> ring_;
  std::int64_t nowC_, start_, offset_, zone_;
  double leqOffset_;
  long tick_ = 0;
  double lastLevel_ = -1e9;
  double period_[48];
  std::vector<double> buf_;
};

}  // namespace vxsim
