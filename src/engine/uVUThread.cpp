/*
 * Measures the input level from the shared sample rings. A frame first carries out a requested
 * reset, then makes one pass over the samples written since the last; the pass updates the running
 * sums and held peaks and copies the resulting levels, under csLevel_, to the fields that
 * getLevels reads. The thread runs frames on a periodic timer, sleeps when a frame finds nothing
 * new, and stands aside while another thread drives the meter.
 */
#include "engine/uVUThread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "platform/uWaitableTimer.h"

namespace vx {

namespace {
// A steady clock, so that setting the PC's time can neither fake nor hide a second without
// samples.
std::int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

std::atomic<std::int32_t>& VuClipCount() {
  static std::atomic<std::int32_t> count{0};
  return count;
}

TVuCore::TVuCore(IVuHost& host, TAudioShared& audio, std::atomic<std::int32_t>& clips)
    : host_(host), audio_(audio), clips_(clips) {}

void TVuCore::CheckReset() {
  if (resetRequest_.load(std::memory_order_acquire)) Reset();
}

void TVuCore::Reset() {
  TLockGuard g(csLevel_);
  InterlockedExchange(clips_, std::int32_t{0});
  useSecond_ = host_.UseSecondIn();
  RuecklaufZeit_ = host_.GetRLZ();
  release_.SetSamplesPerE(RuecklaufZeit_ * 48000.0);
  doTwo_ = audio_.channelMode.load() == 3;
  // Samples already in the rings are skipped: the measurement starts with the next one written.
  readCount_ = audio_.rings.GetWriteCount();
  publishedPos_.store(TSampleRings::RingPos(readCount_), std::memory_order_release);
  // With -1 the quiet rule stays off until first samples have come.
  lastSamplesMs_ = -1;
  quiet_ = false;
  rmsa1_.assign(kVuRmsLength, 0.0);
  rmsa2_.assign(kVuRmsLength, 0.0);
  maxIndexRms_ = kVuRmsLength - 1;
  rmsIndex_ = 0;
  rmsVal1_ = rmsVal2_ = 0;
  peakLatch1_ = peakLatch2_ = 0;
  outPeak1_ = outPeak2_ = outRms1_ = outRms2_ = 0;
  lastWasClip_ = false;
  resetRequest_.store(false, std::memory_order_release);
}

std::int32_t TVuCore::Frame() {
  std::lock_guard<std::mutex> g(frameMutex_);
  CheckReset();
  return Pass();
}

std::int32_t TVuCore::Pass() {
  const std::uint64_t written = audio_.rings.GetWriteCount();
  const std::int64_t now = steadyMs_ ? steadyMs_() : SteadyNowMs();
  if (written == readCount_) {
    // No samples: after a second of none the meter shows no signal, as the records leave the
    // gap out; it stays so until samples come again.
    if (!quiet_ && lastSamplesMs_ >= 0 && now - lastSamplesMs_ > kQuietMs) {
      {
        // Windows and sums are cleared together; old squares left in a window would later be
        // subtracted from a zero sum and drive it negative.
        TLockGuard g(csLevel_);
        std::fill(rmsa1_.begin(), rmsa1_.end(), 0.0);
        std::fill(rmsa2_.begin(), rmsa2_.end(), 0.0);
        rmsVal1_ = rmsVal2_ = 0;
        peakLatch1_ = peakLatch2_ = 0;
        outPeak1_ = outPeak2_ = outRms1_ = outRms2_ = 0;
      }
      // Keeps further empty passes from clearing and posting again during the same gap.
      quiet_ = true;
      if (host_.PostingAllowed()) host_.PostCommand(kCmdVuRepaint, 2);
    }
    return 0;
  }
  // A meter a whole ring behind goes on with the newest ring of samples.
  const std::int32_t n = static_cast<std::int32_t>(std::min<std::uint64_t>(written - readCount_, kSampleRingLength));
  const std::uint64_t from = written - static_cast<std::uint64_t>(n);
  lastSamplesMs_ = now;
  quiet_ = false;

  // The latches hold squared values, so the factor acts on the square. With a release time of 0
  // the peak stays until resetPeakLatch asks for its end.
  if (RuecklaufZeit_ > 0) {
    const double f = release_.For(n);
    peakLatch1_ *= f;
    peakLatch2_ *= f;
  } else if (peakResetRequest_.load(std::memory_order_acquire)) {
    peakLatch1_ = peakLatch2_ = 0;
    peakResetRequest_.store(false, std::memory_order_release);
  }

  const double* r1 = audio_.rings.Ring1();
  const double* r2 = audio_.rings.Ring2();
  // With one channel, the reference input takes the place of the first; with two, ring 2 feeds the
  // second set of values instead.
  const double* src1 = (!doTwo_ && useSecond_) ? r2 : r1;
  std::int64_t clipsAdded = 0;
  std::int32_t pos = TSampleRings::RingPos(from);
  int ri = rmsIndex_;
  double v1 = rmsVal1_, v2 = rmsVal2_, p1 = peakLatch1_, p2 = peakLatch2_;
  bool lastClip = lastWasClip_;
  double* a1 = rmsa1_.data();
  double* a2 = rmsa2_.data();
  for (std::int32_t i = 0; i < n; ++i) {
    const double x = TSampleRings::LoadSlot(src1 + pos);
    const double x2 = x * x;
    // The square that leaves the window is replaced by the new one, so the sum covers kVuRmsLength
    // samples without adding them all up again.
    v1 -= a1[ri];
    a1[ri] = x2;
    v1 += x2;
    if (x2 > p1) p1 = x2;
    if (doTwo_) {
      const double y = TSampleRings::LoadSlot(r2 + pos);
      const double y2 = y * y;
      v2 -= a2[ri];
      a2[ri] = y2;
      v2 += y2;
      if (y2 > p2) p2 = y2;
    } else if (!useSecond_) {
      if (x2 > kVuClipSquare) ++clipsAdded;
    } else {
      // On the reference input a clipped sample counts when the one before it clipped too: a run
      // of three adds 2. The last state is kept between passes, so a run across their border
      // counts the same.
      const bool clip = x2 > kVuClipSquare;
      if (clip && lastClip) ++clipsAdded;
      lastClip = clip;
    }
    if (++ri > maxIndexRms_) ri = 0;
    if (++pos == kSampleRingLength) pos = 0;
  }
  rmsIndex_ = ri;
  rmsVal1_ = v1;
  rmsVal2_ = v2;
  peakLatch1_ = p1;
  peakLatch2_ = p2;
  lastWasClip_ = lastClip;
  readCount_ = written;
  if (clipsAdded > 0) {
    // Only this thread changes the counter; it stops at the largest Int32.
    const std::int64_t total = static_cast<std::int64_t>(clips_.load(std::memory_order_acquire)) + clipsAdded;
    // The 64-bit total cannot wrap before it is capped: 2147483647 plus 5 stays 2147483647.
    InterlockedExchange(
        clips_, static_cast<std::int32_t>(std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max())));
  }

  {
    TLockGuard g(csLevel_);
    outPeak1_ = std::sqrt(peakLatch1_);
    // Rounding in the running sum can leave it slightly below zero after silence, where the square
    // root would give NaN.
    outRms1_ = rmsVal1_ > 0 ? std::sqrt(rmsVal1_ / kVuRmsLength) : 0.0;
    if (doTwo_) {
      outPeak2_ = std::sqrt(peakLatch2_);
      outRms2_ = rmsVal2_ > 0 ? std::sqrt(rmsVal2_ / kVuRmsLength) : 0.0;
    } else {
      outPeak2_ = outRms2_ = 0;
    }
  }
  // Stored after the levels, so whoever sees this position also gets levels at least that new.
  publishedPos_.store(TSampleRings::RingPos(readCount_), std::memory_order_release);
  if (host_.PostingAllowed()) host_.PostCommand(kCmdVuRepaint, 2);
  return n;
}

void TVuCore::getLevels(double& peak1, double& peak2, double& rms1, double& rms2) {
  TLockGuard g(csLevel_);
  peak1 = outPeak1_;
  peak2 = outPeak2_;
  rms1 = outRms1_;
  rms2 = outRms2_;
}

TVuLevels TVuCore::Levels() {
  TVuLevels l;
  getLevels(l.peak1, l.peak2, l.rms1, l.rms2);
  return l;
}

// ---------------------------------------------------------------------------------------------

TVuThread::TVuThread(IVuHost& host, TAudioShared& audio, std::atomic<std::int32_t>& clips)
    : core_(host, audio, clips) {}

// The thread uses core_, so it must have ended before the members are destroyed.
TVuThread::~TVuThread() {
  Terminate();
  WaitFor();
}

void TVuThread::SetDriven(bool on) {
  driven_.store(on, std::memory_order_release);
  if (on)
    core_.Audio().rings.WakeReaders();  // a meter asleep for want of samples leaves its loop
  else
    handedBack_.SetEvent();
}

void TVuThread::Execute() {
  SetCurrentThreadName("vx-level");
  core_.resetLevelCalc();
  const TWakeCounter& arrivals = core_.Audio().rings.WriteWake();
  TWaitableTimer timer;
  timer.SetRelative(kPeriodMs, kPeriodMs);
  while (!Terminated()) {
    if (Driven()) {
      handedBack_.WaitFor(INFINITE_WAIT);
      timer.Wait(0);  // the frames that the other thread ran
      continue;
    }
    core_.CheckReset();
    if (timer.Wait(kWaitMs) != TTimerWait::Expired || Terminated() || Driven()) continue;
    // Read before the frame looks for samples; read after it, an arrival in between would go
    // unnoticed and the thread could sleep with samples waiting.
    const std::uint32_t seen = arrivals.Value();
    if (core_.Frame() > 0 || core_.ResetRequested() || Driven()) continue;
    // No new samples: the meter sleeps until the input path publishes some, a reset is requested,
    // another thread takes over its frames or the thread is ended, then takes them on its next
    // frame.
    core_.Audio().rings.WaitForSamples(seen);
    timer.Wait(0);  // the frames due while it slept
  }
  timer.Cancel();
}

// The loop may be asleep in either of two places, so both are woken.
void TVuThread::TerminatedSet() {
  handedBack_.SetEvent();
  core_.Audio().rings.WakeReaders();
}

}  // namespace vx
