#pragma once
// TVuThread: the input level meter. Every 50 ms it takes the new raw samples from the sample
// rings, keeps a 125-ms running RMS and a held peak that falls over the release time for one or
// two channels, counts clipped samples, and posts code 16 so that the meter is repainted. While
// no samples arrive it sleeps until the input path publishes some, waking a few times a second:
// after a second without samples the meter shows no signal. The work of one pass lives in
// TVuCore, which tests and benchmarks call without the thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/uAudioRings.h"
#include "engine/uDecay.h"
#include "platform/uSync.h"
#include "platform/uThread.h"

namespace vx {

// What the level meter reads from the main window at each reset, and where it posts.
class IVuHost {
 public:
  virtual ~IVuHost() = default;
  virtual bool UseSecondIn() const = 0;  // measure the reference input
  virtual double GetRLZ() const = 0;     // release time of the held peak in seconds
  virtual bool PostingAllowed() const = 0;
  virtual void PostCommand(int code, std::intptr_t arg) = 0;
};

// The clip counter the main window reads into its records and blocks (atomically). It stops at
// the largest Int32 instead of overflowing.
std::atomic<std::int32_t>& VuClipCount();

inline constexpr int kVuRmsLength = 6000;  // 125 ms at 48 kHz
inline constexpr double kVuClipSquare = 0.98;
inline constexpr int kCmdVuRepaint = 16;

struct TVuLevels {
  double peak1 = 0, peak2 = 0, rms1 = 0, rms2 = 0;
};

class TVuCore {
 public:
  TVuCore(IVuHost& host, TAudioShared& audio = AudioShared(), std::atomic<std::int32_t>& clips = VuClipCount());

  // Requests, from any thread; they take effect on the next pass.
  // A reset also wakes a meter thread that sleeps for want of samples.
  void resetLevelCalc() {
    resetRequest_.store(true, std::memory_order_release);
    audio_.rings.WakeReaders();
  }
  bool ResetRequested() const { return resetRequest_.load(std::memory_order_acquire); }
  void resetPeakLatch() { peakResetRequest_.store(true, std::memory_order_release); }

  // The reset when one is requested (before waiting for the timer).
  void CheckReset();
  // One pass after the timer: takes the new samples, publishes the levels and posts code 16.
  // Returns the number of samples taken.
  std::int32_t Pass();
  // One frame of the meter: the reset when one is requested, then the pass. Returns the number
  // of samples taken. Frames of two threads (a meter handed from one to the other) never overlap.
  std::int32_t Frame();

  void getLevels(double& peak1, double& peak2, double& rms1, double& rms2);
  TVuLevels Levels();

  // The ring position up to which levels are published (for waiting in tests and tools).
  std::int32_t PublishedPos() const { return publishedPos_.load(std::memory_order_acquire); }
  // A pass that finds no new samples for longer than this (the length of an input gap) shows no
  // signal: the meter never holds a reading that no present sample gives.
  static constexpr std::int64_t kQuietMs = 1000;
  // The clock of that rule in ms (steady clock by default; tests give their own).
  void SetSteadyClock(std::function<std::int64_t()> ms) { steadyMs_ = std::move(ms); }

  TAudioShared& Audio() { return audio_; }
  bool DoTwo() const { return doTwo_; }
  bool UseSecond() const { return useSecond_; }
  double RuecklaufZeit() const { return RuecklaufZeit_; }

 private:
  void Reset();

  IVuHost& host_;
  TAudioShared& audio_;
  std::atomic<std::int32_t>& clips_;

  std::atomic<bool> peakResetRequest_{false};
  std::atomic<bool> resetRequest_{true};
  std::uint64_t readCount_ = 0;  // the rings' write count up to which samples were taken
  // When the last samples were taken (steady clock, ms; -1: none since the reset), and whether
  // the levels shown are "no signal" since the input went quiet.
  std::int64_t lastSamplesMs_ = -1;
  bool quiet_ = false;
  std::function<std::int64_t()> steadyMs_;
  std::atomic<std::int32_t> publishedPos_{-1};
  bool doTwo_ = false;
  bool useSecond_ = false;
  double RuecklaufZeit_ = 0;
  TDecayFactor release_{1.0};  // the held peak's fall over a pass's samples (release time RuecklaufZeit_)
  std::vector<double> rmsa1_, rmsa2_;
  int maxIndexRms_ = kVuRmsLength - 1;
  int rmsIndex_ = 0;
  double rmsVal1_ = 0, rmsVal2_ = 0;
  double peakLatch1_ = 0, peakLatch2_ = 0;
  double outPeak1_ = 0, outPeak2_ = 0, outRms1_ = 0, outRms2_ = 0;
  TCriticalSection csLevel_;
  std::mutex frameMutex_;
  bool lastWasClip_ = false;
};

class TVuThread : public TThread {
 public:
  static constexpr int kPeriodMs = 50;
  static constexpr int kWaitMs = 200;

  explicit TVuThread(IVuHost& host, TAudioShared& audio = AudioShared(),
                     std::atomic<std::int32_t>& clips = VuClipCount());
  ~TVuThread() override;

  void resetLevelCalc() { core_.resetLevelCalc(); }
  void resetPeakLatch() { core_.resetPeakLatch(); }
  void getLevels(double& peak1, double& peak2, double& rms1, double& rms2) {
    core_.getLevels(peak1, peak2, rms1, rms2);
  }
  TVuCore& Core() { return core_; }
  // While driven, the meter's frames are run by another thread that wakes anyway (the
  // calculation thread, TCalcer::DriveMeter) and this thread sleeps; when handed back, it runs
  // them on its own timer again.
  void SetDriven(bool on);
  bool Driven() const { return driven_.load(std::memory_order_acquire); }

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  TVuCore core_;
  std::atomic<bool> driven_{false};
  TEvent handedBack_;  // ends a driven meter's sleep: handed back, or the thread's end
};

}  // namespace vx
