#pragma once
// TSoundWatch: whether the samples of the input arrive, as the main window sees it a few times a
// second from the sample rings' write count. A level is on show only while they do: when the input
// that gave sound stops (whatever stopped it), or a running input gives no sample for a second (a
// sound server that hangs, a device that stalls, an input started without sound), the sound counts
// as missing until samples come again. The rule holds no clock and no window: the caller gives the
// times.
#include <cstdint>

namespace vx {

class TSoundWatch {
 public:
  // How long a running input may give no sample before its sound counts as missing.
  static constexpr std::int64_t kStallMs = 1000;
  // How often the main window looks.
  static constexpr int kLookMs = 250;

  enum class TState {
    Idle,     // no input ran yet since the start
    Live,     // samples arrive
    Stalled,  // the input runs, but no sample came for kStallMs
    Lost,     // the input stopped after it ran
  };
  // What a look found changed: the caller clears the live values when the sound goes missing
  // (Stalled, Lost) and restores what the window says of the input when it comes back (Back).
  enum class TChange { None, Stalled, Lost, Back };

  // One look: whether the input runs, the rings' write count (samples written since they were
  // made) and the time of the look (ms of a steady clock).
  TChange Look(bool inputRuns, std::uint64_t writeCount, std::int64_t nowMs);

  TState State() const { return state_; }
  bool SoundMissing() const { return state_ == TState::Stalled || state_ == TState::Lost; }

 private:
  TState state_ = TState::Idle;
  bool looked_ = false;
  std::uint64_t count_ = 0;  // the write count at the last look
  std::int64_t since_ = 0;   // when the count last changed, or the input last did not run
};

}  // namespace vx
