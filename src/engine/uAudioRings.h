#pragma once
// The audio data that the input paths and their readers share: the two sample rings with their
// one published write index, the recording ring from which WAV clips are cut, the channel mode,
// and the events and locks that the audio paths and the level engine share.
//
// The rings carry no lock: exactly one input path writes at a time and publishes the write index
// only after the samples it covers are stored; every reader keeps its own read position. The
// writer never waits for its readers: a reader that falls a whole ring behind finds the samples it
// missed overwritten. So that it can tell, the writer announces every block before it stores it
// (the count of samples it has begun to write), every slot is stored with release and loaded with
// acquire order (on x86 plain moves, as before), and a reader that copied samples checks after its
// copy which of them the writer may have reached meanwhile (ReadAt): a slot it found stored again
// carries the announcement with it. Those samples are lost, as samples a stalled server never
// delivered.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/uSync.h"

namespace vx {

constexpr std::int32_t kSampleRingLength = 720000;     // 15 s at 48,000 samples/s
constexpr std::int32_t kRecordingRingLength = 960000;  // 20 s

class TSampleRings {
 public:
  TSampleRings();  // both rings zero-filled; their size never changes
  TSampleRings(const TSampleRings&) = delete;
  TSampleRings& operator=(const TSampleRings&) = delete;

  // The slots themselves, for filling while no other thread runs (set-ups of tests and
  // benchmarks); a writer beside running readers stores through BeginWrite and StoreSlot.
  double* Ring1() { return ring1_.data(); }
  double* Ring2() { return ring2_.data(); }
  const double* Ring1() const { return ring1_.data(); }
  const double* Ring2() const { return ring2_.data(); }

  // The write index: the next position the writer fills, the same for both rings. Readers take
  // it with an acquire load (never a store of their own, which could undo a newer publish).
  std::int32_t GetWriteIndex() const { return RingPos(GetWriteCount()); }
  // The samples written since the rings were made (the write index is this count modulo the
  // ring length): the absolute position that readers who must know how far they fell behind keep.
  std::uint64_t GetWriteCount() const { return written_.load(std::memory_order_acquire); }
  static std::int32_t RingPos(std::uint64_t count) { return static_cast<std::int32_t>(count % kSampleRingLength); }
  // Publishes a position 0..kSampleRingLength-1: the write count runs on to the next count at that
  // position (a position behind the index is a lap on: an input that restarts at 0). Any other
  // position raises ERangeError in the writer and leaves the published index as it was, so that
  // no reader takes an index outside the rings. Every publish also wakes the threads waiting in
  // WriteWake() (without a lock or a wait).
  void PublishWriteIndex(std::int32_t index);
  const TWakeCounter& WriteWake() const { return wake_; }
  // Wakes the threads waiting in WriteWake() without publishing anything: a reader that sleeps
  // until samples arrive is told so of a request of its own (a reset, a stop, its end).
  void WakeReaders() { wake_.Wake(); }
  // A reader without new samples sleeps here: until a publish or a WakeReaders after it read the
  // wake count `seen` (WriteWake().Value()), or at most kReaderIdleWaitMs, so that a reader sees
  // within a fraction of a second that its input has gone quiet.
  static constexpr std::uint32_t kReaderIdleWaitMs = 250;
  void WaitForSamples(std::uint32_t seen) const { wake_.WaitChange(seen, kReaderIdleWaitMs); }

  // Writer: stores n samples of the measurement input (and of the reference input when ch2 is
  // given) from the write index on, wrapping after the last position, then publishes the new
  // write index. A block longer than the ring raises ERangeError.
  void Write(const double* ch1, const double* ch2, std::int32_t n);
  // Writer, storing slot by slot: announces the n samples it is about to store and returns the
  // write index they start at; each sample then goes in with StoreSlot, and PublishWriteIndex
  // ends the block. No lock, no allocation.
  std::int32_t BeginWrite(std::int32_t n);
  static void StoreSlot(double* slot, double v) { std::atomic_ref<double>(*slot).store(v, std::memory_order_release); }
  static double LoadSlot(const double* slot) {
    return std::atomic_ref<double>(*const_cast<double*>(slot)).load(std::memory_order_acquire);
  }

  // An input path starts (a new device, sample rate or channel set-up): the samples written from
  // the present write count on are of another input than those before them. Readers that carry
  // a history of the samples (the weighting filters) start it anew there. Called by the audio
  // input's start, before the path writes.
  void NoteInputStart() {
    inputStartCount_.store(GetWriteCount(), std::memory_order_relaxed);
    inputStarts_.fetch_add(1, std::memory_order_release);
  }
  // The input starts noted so far, and the write count at the last one (read after the former).
  std::uint32_t InputStarts() const { return inputStarts_.load(std::memory_order_acquire); }
  std::uint64_t InputStartCount() const { return inputStartCount_.load(std::memory_order_relaxed); }

  // Writer: the samples it writes next do not follow on from those it wrote before: `lost`
  // samples went missing between them (a backlog the server dropped, an overrun, an xrun), 0
  // when the path cannot tell how many. Readers that carry a history of the samples (the
  // weighting filters) start it anew there, as after a gap. Called on the writer's thread before
  // it writes the samples after the loss; real-time safe (no lock, no allocation).
  void NoteInputBreak(std::uint64_t lost);
  // One noted break: the write count of the first sample after it, and the samples lost there.
  struct TInputBreak {
    std::uint64_t at = 0;
    std::uint64_t lost = 0;
  };
  // The last breaks are kept: a reader more than this many breaks behind has lost the older ones.
  // A storm of losses (a JACK server that loses a period every few ms) notes hundreds a second;
  // the level engine takes them every 50 ms, so this covers seconds of a stalled reader.
  static constexpr std::uint32_t kBreakHistory = 512;
  // Reader: the breaks noted so far (read it first, then the breaks below it).
  std::uint32_t InputBreaks() const { return breaks_.load(std::memory_order_acquire); }
  // Reader: break number i (0 for the first noted). False when it is not noted yet or no longer
  // kept (the writer noted kBreakHistory more since).
  bool InputBreakAt(std::uint32_t i, TInputBreak& b) const;

  // Reader: the number of samples written since read position r (0 when none).
  static std::int32_t NewSampleCount(std::int32_t writeIndex, std::int32_t readPos);
  // Reader: copies n samples of ring 1 or 2 from position r on (wrapping) into dst.
  void Read(int ring, std::int32_t r, double* dst, std::int32_t n) const;
  // Reader: the same copy with every sample that is not a finite number given as 0, in one pass.
  void ReadFinite(int ring, std::int32_t r, double* dst, std::int32_t n) const;
  // Reader by write count: copies the n samples written from count `from` on (finite ones as
  // ReadFinite does when `finite`) and returns how many at the start of the copy the writer had
  // overwritten, before or during the copy; those are lost (their values in dst mean nothing).
  std::int32_t ReadAt(int ring, std::uint64_t from, double* dst, std::int32_t n, bool finite) const;
  // Reader, after reading the samples of counts [from, from + n) slot by slot (LoadSlot): how
  // many at their start the writer may have overwritten meanwhile.
  std::int32_t Overwritten(std::uint64_t from, std::int32_t n) const;

 private:
  template <class Copy>
  void ReadWith(int ring, std::int32_t r, double* dst, std::int32_t n, Copy copy) const;

  std::vector<double> ring1_, ring2_;
  // The samples published (written_) and the samples the writer has begun to store (begun_,
  // announced before the stores): begun_ - kSampleRingLength is the first count whose slots are
  // still whole.
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> begun_{0};
  std::atomic<std::uint64_t> inputStartCount_{0};
  std::atomic<std::uint32_t> inputStarts_{0};
  // The break history: slot i % kBreakHistory holds break i; breaks_ counts the breaks noted.
  struct TBreakSlot {
    std::atomic<std::uint64_t> at{0};
    std::atomic<std::uint64_t> lost{0};
    std::atomic<std::uint32_t> number{0xFFFFFFFFu};
  };
  TBreakSlot breakSlots_[kBreakHistory];
  std::atomic<std::uint32_t> breaks_{0};
  TWakeCounter wake_;
};

// Raw measurement samples of the last 20 s for WAV clips, with their own write index.
class TRecordingRing {
 public:
  TRecordingRing();  // kRecordingRingLength zero-filled values, write index 0
  std::int32_t Length() const { return static_cast<std::int32_t>(data_.size()); }
  const double* Data() const { return data_.data(); }
  std::int32_t GetWriteIndex() const { return writeIndex_.load(std::memory_order_acquire); }
  // Copies n samples (1 <= n < Length) at the write index, in two parts when they pass the end,
  // then publishes the new write index. Other n are ignored.
  void Append(const double* samples, std::int32_t n);

 private:
  std::vector<double> data_;
  std::atomic<std::int32_t> writeIndex_{0};
};

// The shared audio state: created once, before any audio path or worker thread starts.
class TAudioShared {
 public:
  TSampleRings rings;

  // 1: one microphone; 3: measurement and reference microphone (above 1: a reference input is
  // captured into ring 2).
  std::atomic<int> channelMode{1};

  // Events and locks, in the order the program creates them.
  TEvent outFillEvent;              // auto-reset: an ASIO output block was handed to the driver
  TEvent outWakeEvent;              // auto-reset: the ASIO output stops
  TEvent bufferSwitchEvent;         // auto-reset: an ASIO half-buffer is ready
  TEvent stopAckEvent;              // auto-reset: the calculation thread has handled a stop request
  TCriticalSection levelLock;       // the main window's level values
  TCriticalSection outputGainLock;  // the test signal's output gain
  TCriticalSection resultsLock;     // everything the calculation thread publishes

  // The pink-noise test signal TAD (filled by the test-signal generator): the table, the next value
  // an output path plays, the linear output gain (under outputGainLock) and whether it is
  // audible. csPink guards the table while it is rebuilt; the output paths read it without the
  // lock, as it is rebuilt only while no test signal plays.
  TCriticalSection csPink;
  std::vector<double> tadTable;
  std::atomic<std::int32_t> tadPlayPos{0};
  double outputGain = 1.0;
  std::atomic<bool> outputOn{false};

  // The recording ring follows the audio input's starts and stops: InitRecordingRing replaces it
  // with a new zero-filled ring, FreeRecordingRing drops it. Readers hold the ring they got.
  void InitRecordingRing();
  void FreeRecordingRing();
  std::shared_ptr<TRecordingRing> GetRecordingRing() const;
  // Moves on with every InitRecordingRing and FreeRecordingRing: a reader that keeps the ring it
  // got asks for the ring again only when this has moved.
  std::uint32_t RecordingRingVersion() const { return recVersion_.load(std::memory_order_acquire); }

 private:
  mutable std::mutex recMutex_;
  std::shared_ptr<TRecordingRing> recRing_;
  std::atomic<std::uint32_t> recVersion_{0};
};

// The program's one shared audio state, created on first use.
TAudioShared& AudioShared();

}  // namespace vx
