#pragma once
// TRecordIt: the thread that writes one WAV clip of the raw measurement samples around a limit
// event. It takes the pre-trigger samples from the recording ring, then appends the new samples
// every 250 ms until its run time (restarted by every ReTrigger) or its maximum time is used up,
// and writes a RIFF/WAVE file: PCM, 16 bit, mono, 48,000 Hz, followed by a LIST/INFO chunk with
// the event name (INAM), the clip number (ITRK) and the program (IART).
//
// The work of one clip is split into Begin, Pass and Finish so that a simulation can drive the
// 250-ms passes from its own clock; Execute runs them on the thread with a real 250-ms wait.
// However the clip ends (written, failed, stopped early, no recording ring), the owner is told
// by code 74 with the clip number, so it can forget its reference; a failure adds code 72 with
// argument 2 before it. The file is written under a temporary name and renamed when complete, so
// a failed write never leaves a WAV file behind that claims to be whole.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/uAudioRings.h"
#include "platform/uSync.h"
#include "platform/uThread.h"

namespace vx {

// Codes posted to the owner.
inline constexpr int kRecordDoneCode = 74;     // argument: the clip number; the clip has ended
inline constexpr int kRecordProblemCode = 72;  // argument kRecordProblemArg: the clip failed
inline constexpr int kRecordProblemArg = 2;

inline constexpr int kClipSampleRate = 48000;
inline constexpr int kClipPassMs = 250;
// The longest pre-trigger taken from the recording ring: one second less than it holds, so the
// writer, which goes on filling the ring while the clip copies it, never overwrites samples that
// are still being copied.
inline constexpr std::int32_t kMaxPreTriggerSamples = kRecordingRingLength - kClipSampleRate;
// The artist text of the IART item (11 characters).
inline constexpr char kClipArtist[] = "Vexlo Audio";

// One sample of the ring (full scale 1.0) as a 16-bit value: Round(x * 32767), ties to even,
// saturated at the 16-bit range (a loud event may drive the input beyond full scale); not a
// number gives 0.
std::int16_t ClipSample(double x);

// The complete clip file for the given 16-bit samples (little-endian bytes).
QByteArray BuildWavFile(const std::vector<std::int16_t>& samples, const QString& eventText, int trackId);

class TRecordIt : public TThread {
 public:
  using TPoster = std::function<void(int code, std::intptr_t arg)>;

  // ring: the recording ring to read (none: the clip ends at once with code 74).
  TRecordIt(std::shared_ptr<TRecordingRing> ring, TPoster poster);
  ~TRecordIt() override;

  // Called before the clip starts. preRunSamples is clamped to 0..kMaxPreTriggerSamples; the
  // run time and the maximum time are counted in 250-ms passes.
  void Init(const QString& fileName, std::int32_t preRunSamples, std::int32_t runTimeS, std::int32_t trackId,
            std::int32_t maxTimeS, const QString& eventText);

  // Main thread, while the clip runs.
  void ReTrigger() { InterlockedExchange(cdc_, rtl_); }
  void StopRec();

  // The steps of the clip, for a caller that paces the passes itself.
  // Begin: takes the pre-trigger samples; false when there is nothing to record (no ring).
  bool Begin();
  // One 250-ms pass: appends what was written since the last pass; false when the clip ends.
  bool Pass();
  // Writes the file (when Begin succeeded) and posts the codes; true when the file was written.
  // Runs once: later calls do nothing and return the first result.
  bool Finish();

  QString FileName() const { return fnl_; }
  std::int32_t TrackId() const { return tidl_; }
  std::int32_t PreRunSamples() const { return prl_; }
  bool Ended() const { return ended_.load(); }
  std::size_t SampleCount() const { return samples_.size(); }

 protected:
  void Execute() override;
  void TerminatedSet() override { wake_.SetEvent(); }

 private:
  void Append(std::int32_t from, std::int32_t count);
  void EndWith(bool ok);

  std::shared_ptr<TRecordingRing> ring_;
  TPoster poster_;
  QString fnl_;
  QString eventText_;
  std::int32_t prl_ = 0;
  std::atomic<bool> stopIt_{false};
  std::int32_t rtl_ = 0;
  std::int32_t tidl_ = 0;
  std::int32_t mzl_ = 0;
  std::atomic<std::int32_t> cdc_{0};
  std::int32_t lastRead_ = 0;
  bool begun_ = false;
  bool failed_ = false;
  std::atomic<bool> ended_{false};
  bool result_ = false;
  std::vector<std::int16_t> samples_;
  TEvent wake_;
};

}  // namespace vx
