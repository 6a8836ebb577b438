/*
 * Implements the audio and level-meter host interfaces without a window. Settings the code under
 * test asks for come straight from public fields that a test sets, while its posts, errors, resets
 * and info windows are stored or counted and nothing is carried out. Tests then query the posts,
 * messages and errors through methods that take the same mutex as the recording ones, and read the
 * rest directly from the fields. A free helper fetches the latest samples of a ring for
 * comparison.
 */
#pragma once
// A stand-in for the main window as the audio control, the paths and the level meter see it:
// it records what they post and report.
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "audio/uAudioPath.h"
#include "engine/uAudioRings.h"
#include "engine/uVUThread.h"

namespace vxtest {

// The newest n samples of one ring, oldest first.
inline std::vector<double> LastSamples(const vx::TSampleRings& rings, int ring, std::int32_t n) {
  std::vector<double> v(static_cast<size_t>(n));
  std::int32_t r = rings.GetWriteIndex() - n;
  // One added ring length is enough only while n is at most kSampleRingLength. With a write index
  // of 100 and n = 480, r is -380 and becomes kSampleRingLength - 380, so the read starts before
  // the wrap and runs on past it.
  if (r < 0) r += vx::kSampleRingLength;
  rings.Read(ring, r, v.data(), n);
  return v;
}

class AudioTestHost : public vx::IAudioHost, public vx::IVuHost {
 public:
  // ---- IAudioHost ----
  bool MessungLaeuft() const override { return measuring; }
  std::int32_t GetStatusMessung() const override { return statusMessung; }
  void SetStatusMessung(std::int32_t s) override { statusMessung = s; }
  bool IsFindPeak() const override { return findPeak; }
  bool UseRefForLLF() const override { return useRefForLLF; }
  std::int32_t NoCalReason() const override { return noCalReason; }
  void PostCommand(int code, std::intptr_t arg) override {
    std::lock_guard<std::mutex> g(m_);
    posts.emplace_back(code, static_cast<int>(arg));
  }
  // The middle parameter is dropped, so messages can be told apart only by msg and lParam.
  void PostMessage(unsigned msg, std::intptr_t, std::intptr_t lParam) override {
    std::lock_guard<std::mutex> g(m_);
    messages.emplace_back(msg, lParam);
  }
  // How many messages msg with this lParam were posted.
  int MessageCount(unsigned msg, std::intptr_t lParam) {
    std::lock_guard<std::mutex> g(m_);
    int n = 0;
    // The comparison yields 0 or 1, so adding it counts the matches.
    for (const auto& m : messages) n += m.first == msg && m.second == lParam;
    return n;
  }
  void ShowAudioError(const QString& step, const QString& text) override {
    std::lock_guard<std::mutex> g(m_);
    errors << step + QStringLiteral(" | ") + text;
  }
  void SpecialEvent(const QString& text) override { events << text; }
  void SetSoundCard(const QString& text) override { soundCard = text; }
  QString GetSoundCard() const override { return soundCard; }
  void ResetLevelCalc() override { ++levelResets; }
  void ResetCalculation(std::int64_t) override { ++calcResets; }
  void StopRecording() override { ++recordingStops; }
  void RefreshVuMeter() override { ++vuRefreshes; }
  void SetSoundLabel(const QString& text) override { soundLabel = text; }
  void SetBusyCursor(bool) override {}
  void ShowInfoWindow(const QString& header, const QString& text, const QList<InfoButton>& buttons,
                      std::int32_t closeAfterMs, bool atMouse) override {
    infoAtMouse = atMouse;
    infoHeader = header;
    infoText = text;
    infoButtons = buttons;
    infoCloseMs = closeAfterMs;
  }
  // Leaves the info fields as they were, so the last window's content can still be checked after
  // it is closed.
  void CloseInfoWindow() override {}

  // ---- IVuHost ----
  bool UseSecondIn() const override { return useSecondIn; }
  double GetRLZ() const override {
    ++rlzReads;
    return rlz;
  }
  bool PostingAllowed() const override { return true; }

  // Returns a copy made under the lock, so the caller can go through it while further errors are
  // added.
  QStringList Errors() {
    std::lock_guard<std::mutex> g(m_);
    return errors;
  }
  int PostCount(int code) {
    std::lock_guard<std::mutex> g(m_);
    int n = 0;
    for (const auto& p : posts) n += p.first == code;
    return n;
  }
  int PostCount(int code, std::intptr_t arg) {
    std::lock_guard<std::mutex> g(m_);
    int n = 0;
    for (const auto& p : posts) n += p.first == code && p.second == arg;
    return n;
  }

  bool measuring = false;
  std::int32_t statusMessung = 0;
  bool findPeak = false, useRefForLLF = false, useSecondIn = false;
  std::int32_t noCalReason = 0;
  double rlz = 1.0;
  mutable std::atomic<int> rlzReads{0};  // one per level-meter reset
  QString soundCard, soundLabel, infoHeader, infoText;
  QList<InfoButton> infoButtons;
  std::int32_t infoCloseMs = 0;
  bool infoAtMouse = false;
  QStringList events;
  int levelResets = 0, calcResets = 0, recordingStops = 0, vuRefreshes = 0;

 private:
  // Guards posts, messages and errors only; the public fields are accessed without it.
  std::mutex m_;
  std::vector<std::pair<int, int>> posts;
  std::vector<std::pair<unsigned, std::intptr_t>> messages;
  QStringList errors;
};

}  // namespace vxtest
