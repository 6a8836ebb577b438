// The watch over the input's samples: a running input whose samples stop for a second, and an
// input that stops after it ran, count as missing sound (once, when it goes); samples of a running
// input bring the sound back; a pause shorter than a second, samples a stopping input still
// wrote, and an input that never ran change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainwindow/uSoundWatch.h"

using vx::TSoundWatch;
using Change = TSoundWatch::TChange;
using State = TSoundWatch::TState;

namespace {

// Each case is a series of looks fed to one TSoundWatch, with the running flag, the write count
// and the time passed in, so a second of silence needs no real waiting. The watch keeps its state
// from look to look, which makes the order of the steps part of the case. After every look the
// reported change, the state and SoundMissing are compared with the table.
struct Step {
  bool runs;
  // Only a difference from the previous look means new samples; the size says nothing. A first
  // look at 96000 stays Idle, just as one at 0 does.
  unsigned count;  // the rings' write count
  int ms;
  Change change;  // what this look must report
  // The state lasts while the change is told once: after Stalled at 1500 ms, the look at 4000 ms
  // reports None but is still Stalled. Going from Stalled to Lost also reports None, whereas Lost
  // to Stalled is reported.
  State state;    // the state after it
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

const std::vector<Case>& Cases() {
  // The limit is inclusive: with the last new samples seen at 500 ms, 1250 is still Live and 1500
  // is Stalled. After a stop, the second runs from the last look that found the input stopped, not
  // from the first that found it running: stopped at 3000 and running at 3250, it stalls at 4000,
  // not 4250. Counts seen while stopped still move the baseline, so a restart at 960 after a
  // stopped look at 960 brings nothing back until 1440.
  static const std::vector<Case> cases{
      {"samples stop for a second, then come again",
       {{true, 0, 0, Change::None, State::Idle},
        {true, 480, 250, Change::None, State::Live},
        {true, 960, 500, Change::None, State::Live},
        {true, 960, 1250, Change::None, State::Live},
        {true, 960, 1500, Change::Stalled, State::Stalled},
        {true, 960, 4000, Change::None, State::Stalled},
        {true, 1440, 4250, Change::Back, State::Live},
        {true, 1920, 4500, Change::None, State::Live}}},
      {"a pause shorter than a second",
       {{true, 0, 0, Change::None, State::Idle},
        {true, 480, 250, Change::None, State::Live},
        {true, 480, 1000, Change::None, State::Live},
        {true, 960, 1240, Change::None, State::Live},
        {true, 960, 2230, Change::None, State::Live}}},
      {"the input stops after it ran, and runs again",
       {{true, 0, 0, Change::None, State::Idle},
        {true, 480, 250, Change::None, State::Live},
        {false, 960, 500, Change::Lost, State::Lost},
        {false, 960, 5000, Change::None, State::Lost},
        {true, 960, 5250, Change::None, State::Lost},
        {true, 1440, 5500, Change::Back, State::Live}}},
      {"an input that runs again without samples stalls a second after its start",
       {{true, 0, 0, Change::None, State::Idle},
        {true, 480, 250, Change::None, State::Live},
        {false, 480, 500, Change::Lost, State::Lost},
        {false, 480, 9000, Change::None, State::Lost},
        {true, 480, 9250, Change::None, State::Lost},
        {true, 480, 10000, Change::Stalled, State::Stalled},
        {true, 480, 12000, Change::None, State::Stalled}}},
      {"an input started without samples",
       {{false, 0, 0, Change::None, State::Idle},
        {false, 0, 3000, Change::None, State::Idle},
        {true, 0, 3250, Change::None, State::Idle},
        {true, 0, 3990, Change::None, State::Idle},
        {true, 0, 4000, Change::Stalled, State::Stalled},
        {true, 480, 4250, Change::Back, State::Live}}},
      {"a stalled input that stops is told once",
       {{true, 0, 0, Change::None, State::Idle},
        {true, 480, 250, Change::None, State::Live},
        {true, 480, 1250, Change::Stalled, State::Stalled},
        {false, 480, 1500, Change::None, State::Lost},
        {true, 960, 1750, Change::Back, State::Live}}},
      {"samples a stopping input still wrote bring no sound back",
       {{true, 0, 0, Change::None, State::Idle},
        {true, 480, 250, Change::None, State::Live},
        {false, 960, 500, Change::Lost, State::Lost},
        {false, 1440, 750, Change::None, State::Lost},
        {false, 1440, 3000, Change::None, State::Lost}}},
      {"an input that never ran",
       {{false, 0, 0, Change::None, State::Idle}, {false, 0, 10000, Change::None, State::Idle}}},
      {"the first look counts from its own count",
       {{true, 96000, 0, Change::None, State::Idle},
        {true, 96000, 999, Change::None, State::Idle},
        {true, 96000, 1000, Change::Stalled, State::Stalled}}},
  };
  return cases;
}

// Lets a failed comparison print the change by name instead of a bare enum value.
const char* Name(Change c) {
  switch (c) {
    case Change::None: return "None";
    case Change::Stalled: return "Stalled";
    case Change::Lost: return "Lost";
    case Change::Back: return "Back";
  }
  return "?";
}

}  // namespace

TEST(SoundWatch, EveryCaseReportsEachChangeOnceAndAtItsLook) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // A fresh watch for each case, since a state left over from the previous one would alter its
    // first look.
    TSoundWatch w;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE("look " + std::to_string(i) + " at " + std::to_string(s.ms) + " ms");
      const Change got = w.Look(s.runs, s.count, s.ms);
      EXPECT_STREQ(Name(got), Name(s.change));
      EXPECT_EQ(w.State(), s.state);
      // Derived from the expected state, not from w.State(), so a wrong state cannot hide a wrong
      // answer here. Idle does not count as missing, even when the input is not running.
      EXPECT_EQ(w.SoundMissing(), s.state == State::Stalled || s.state == State::Lost);
    }
  }
}
