#pragma once
// What the calculation thread needs from the program around it: the engine parameters it reads
// at each set-up, whether the main window exists, and the command messages it posts. The main
// window provides the real values; TCalcHostDefaults answers with the built-in measurement
// definition (LAeq 30 min in fixed intervals, LAeq 10 s, LCpeak) and posts nothing.
#include <QString>

#include <cstdint>

namespace vx {

class ICalcHost {
 public:
  virtual ~ICalcHost() = default;

  virtual bool MainWindowExists() const = 0;

  // Level offset in dB of measurement index (0 Leq, 1 short-term Leq, 2 peak): the level a sample
  // value of 1.0 corresponds to.
  virtual double GetKorr(int index) const = 0;
  // Peak integration length in samples: 2 peak, 1680 impulse, 6000 fast, 48,000 slow.
  virtual int GetPeakSamples() const = 0;
  // Leq period in 125-ms slots: > 0 fixed intervals, < 0 moving window of |n| slots, -2 whole
  // measurement, 0 invalid.
  virtual int GetLeqSamples() const = 0;
  // Short-term Leq window in 125-ms slots.
  virtual int GetSamplesLeqKurz() const = 0;
  // Weighting of measurement modus: 1 A, 2 C, anything else Z.
  virtual int GetFilter(int modus) const = 0;
  // Measure the reference input instead of the measurement input.
  virtual bool UseSecondIn() const = 0;
  virtual int GetSaveIntervalSec() const = 0;
  virtual double GetLimitCorrected(int mId) const = 0;
  virtual double GetWarnCorrected(int mId) const = 0;
  virtual int GetMessDauerMin() const = 0;

  // The posting flag: codes marked so are posted only while it is set.
  virtual bool PostingAllowed() const = 0;
  // Posts a command code with its argument to the main window.
  virtual void PostCommand(int code, std::intptr_t arg) = 0;
  // Posts a code that only asks the window to show the new values: it may wait for the next post
  // to the main window (the level meter's, 20 times a second) and reach it in the same wake-up.
  virtual void PostCommandHeld(int code, std::intptr_t arg) { PostCommand(code, arg); }
  // Sends on the held codes that have waited at least minAgeMs (0: all of them).
  virtual void ReleaseHeldCommands(std::int64_t minAgeMs) { (void)minAgeMs; }

  // The set-up refused a setting and kept another one; text says which and why.
  virtual void SetupRejected(const QString& text) = 0;
};

class TCalcHostDefaults : public ICalcHost {
 public:
  bool MainWindowExists() const override { return true; }
  double GetKorr(int index) const override { return index >= 0 && index <= 2 ? offsets[index] : -1.0; }
  int GetPeakSamples() const override { return peakSamples; }
  int GetLeqSamples() const override { return leqSamples; }
  int GetSamplesLeqKurz() const override { return leqKSamples; }
  int GetFilter(int modus) const override { return modus >= 0 && modus <= 2 ? filters[modus] : 4; }
  bool UseSecondIn() const override { return useSecondIn; }
  int GetSaveIntervalSec() const override { return saveIntervalSec; }
  double GetLimitCorrected(int mId) const override { return mId >= 0 && mId <= 2 ? limits[mId] : 0.0; }
  double GetWarnCorrected(int mId) const override { return mId >= 0 && mId <= 2 ? warnings[mId] : 0.0; }
  int GetMessDauerMin() const override { return messDauerMin; }
  bool PostingAllowed() const override { return true; }
  void PostCommand(int, std::intptr_t) override {}
  void SetupRejected(const QString& text) override;

  double offsets[3] = {0, 0, 0};
  int peakSamples = 2;        // LCpeak
  int leqSamples = 1800 * 8;  // LAeq 30 min, fixed intervals
  int leqKSamples = 10 * 8;   // LAeq 10 s
  int filters[3] = {1, 1, 2};
  bool useSecondIn = false;
  int saveIntervalSec = 10;
  double limits[3] = {99.0, 99.0, 135.0};
  double warnings[3] = {95.0, 95.0, 130.0};
  int messDauerMin = 0;
};

}  // namespace vx
