#include "mainwindow/uSoundWatch.h"

namespace vx {

TSoundWatch::TChange TSoundWatch::Look(bool inputRuns, std::uint64_t writeCount, std::int64_t nowMs) {
  if (!looked_) {
    looked_ = true;
    count_ = writeCount;
    since_ = nowMs;
  }
  const bool fresh = writeCount != count_;
  count_ = writeCount;
  if (fresh || !inputRuns) since_ = nowMs;
  if (!inputRuns) {
    // Samples a stopping input still wrote are no sound of a running input. An input that stalled
    // before it stopped was cleared and told already.
    const TState was = state_;
    if (was == TState::Live || was == TState::Stalled) state_ = TState::Lost;
    return was == TState::Live ? TChange::Lost : TChange::None;
  }
  if (fresh) {
    const bool back = SoundMissing();
    state_ = TState::Live;
    return back ? TChange::Back : TChange::None;
  }
  // A running input without samples: counted from its last sample, or from its start.
  if (state_ != TState::Stalled && nowMs - since_ >= kStallMs) {
    state_ = TState::Stalled;
    return TChange::Stalled;
  }
  return TChange::None;
}

}  // namespace vx
