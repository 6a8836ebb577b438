#pragma once
// A stand-in for what the correction wizard reaches through its host: the engine's sums and slow
// RMS as set by the test, the audio side's volumes, the main window's codes and message answers;
// and timers that the test fires by hand.
#include <QStringList>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "calibration/uGetKorr.h"

namespace vx::test {

struct FakeTimer : IKorrTimer {
  std::function<void()> fire;
  bool active = false;
  int interval = 0;
  int starts = 0;
  void Start(int ms) override {
    interval = ms;
    active = true;
    ++starts;
  }
  void SetInterval(int ms) override { interval = ms; }
  void Stop() override { active = false; }
  bool Active() const override { return active; }
};

struct Triple {
  double a = 0, c = 0, z = 0;
};

struct FakeHost : IKorrHost {
  bool output = true, was = false, posting = true;
  std::int32_t inVol = 50, outVol = 70;
  double rmsM = 0.1, rmsR = 0.1;
  Triple valM{0.1, 0.1, 0.1}, valR{0.1, 0.1, 0.1};
  std::deque<Triple> stops;  // what the next StopGetKorr calls return
  int starts = 0, stopCalls = 0;
  bool summing = false;
  std::vector<std::pair<int, long>> posts, sends;
  std::deque<int> answers;  // message answers, kKorrMsgRight when empty
  QStringList questions;
  int busy = 0;
  double cal = 120.0, vcal = 118.5;
  bool allowCalc = true;
  TKorrLocation* loc = nullptr;
  TDateTime now = 46000.5;
  double nowStep = 0;  // every reading of the clock moves it on by this (days)
  QString treeRoot;

  bool lost = false;  // the test signal's stream ended, not yet told
  bool IsOutputRunning() override { return output; }
  bool TestSignalLost() override { return lost; }
  bool IsWASAudio() override { return was; }
  std::int32_t GetInVol() override { return inVol; }
  std::int32_t GetOutVol() override { return outVol; }
  void StartGetKorr() override {
    ++starts;
    summing = true;
  }
  void StopGetKorr(double& a, double& c, double& z) override {
    ++stopCalls;
    summing = false;
    Triple t;
    if (!stops.empty()) {
      t = stops.front();
      stops.pop_front();
    }
    a = t.a, c = t.c, z = t.z;
  }
  bool GetKorrVal(double& a, double& c, double& z) override {
    a = valM.a, c = valM.c, z = valM.z;
    return a > 0 && c > 0 && z > 0;
  }
  void GetKorrVgl(double& a, double& c, double& z) override { a = valR.a, c = valR.c, z = valR.z; }
  double GetRMSSlow(bool second) override { return second ? rmsR : rmsM; }
  void PostToMain(int code, std::intptr_t arg) override { posts.emplace_back(code, long(arg)); }
  void SendToMain(int code, std::intptr_t arg) override { sends.emplace_back(code, long(arg)); }
  bool PostingEnabled() override { return posting; }
  int ShowMyMessage(const QString& text, const QString&, const QString&, const QString&) override {
    questions << text;
    if (answers.empty()) return kKorrMsgRight;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  void SetBusyCursor(bool on) override { busy += on ? 1 : -1; }
  double GetCalVal() override { return cal; }
  double GetVMicCalVal() override { return vcal; }
  QString GetKorrTextA() override { return QStringLiteral("stage front"); }
  bool AllowKorrCalc() override { return allowCalc; }
  TKorrLocation* Locations() override { return loc; }
  TDateTime Now() override {
    const TDateTime t = now;
    now += nowStep;
    return t;
  }
  QString GetTreeBasePath() override { return treeRoot; }
};

inline TKorrTimerFactory FakeTimers(std::vector<FakeTimer*>& made) {
  return [&made](std::function<void()> f) -> std::unique_ptr<IKorrTimer> {
    auto t = std::make_unique<FakeTimer>();
    t->fire = std::move(f);
    made.push_back(t.get());
    return t;
  };
}

}  // namespace vx::test
