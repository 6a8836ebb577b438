#pragma once
// The main window's dispatcher of the command message (0x80B3: wParam the code, lParam its
// argument) and of the two other private messages (0x80B0 audio state changed, 0x80B2 the ASIO
// driver asks for a reset). Every code the main window acts on has one row in kMainCommandTable;
// codes without a row do nothing. The whole dispatch runs inside an exception guard: whatever a
// handler throws is dropped and the next message is handled normally. The result is always 0.
//
// The dispatcher reaches the main window through ICommandHost, which the main window's logic
// (TVXProMaster) implements.
#include <QString>

#include <array>
#include <cstdint>

#include "mainwindow/uMainServices.h"

namespace vx {

class TDaten;
class TEngineParams;

// What the dispatcher reaches of the main window: the parts around it, the state the gates read,
// and the window's own handlers of its codes.
class ICommandHost {
 public:
  virtual ~ICommandHost() = default;

  // ---- The parts around the main window ----
  virtual IMainView& View() = 0;
  virtual IDisplays& Displays() = 0;
  virtual IAudio& Audio() = 0;
  virtual ICalibration& Calibration() = 0;
  virtual IProtocol& Protocol() = 0;
  virtual INetwork& Network() = 0;
  virtual IMeasurementControl& Measurement() = 0;

  // ---- What the gates read ----
  // Destruction has begun.
  virtual bool IsLeaving() const = 0;
  // The window may come to the front (canSetForeGround).
  virtual bool CanComeToFront() const = 0;
  // The alarm escalation option and the correction measurement's switch.
  virtual const TMainSettings& MainSettings() const = 0;
  // The run status (statusMessung, kStatus...).
  virtual std::int32_t RunStatus() const = 0;

  // ---- The main window's handlers and what they reach ----
  virtual void RaiseOnAlarm() = 0;                      // code 4
  virtual void PullToFront() = 0;                       // code 5
  virtual void ClockTick(std::int32_t arg) = 0;         // code 14
  virtual void AudioDeviceLost(std::intptr_t how) = 0;  // code 17 (how: see kInputStartFailed)
  virtual void SwitchTestSignal(std::int32_t arg) = 0;  // code 18
  // Code 78: the test signal ended with its sound server (captureToo: a capture on that server
  // was lost with it).
  virtual void TestSignalLost(std::intptr_t captureToo) = 0;
  virtual void InfoButton(std::int32_t value) = 0;     // code 21
  virtual void ResetMeasurementData() = 0;             // code 26
  virtual void SetKalStatus(std::int32_t status) = 0;  // code 264
  // The file named on the command line (code 20 opens it in the protocol window).
  virtual QString CommandLineFile() const = 0;
  // The settings measurement (null before the creation).
  virtual TDaten* EinstellDaten() const = 0;
  virtual TEngineParams& EngineParams() = 0;
};

// When a row's handler runs.
enum class TCommandGate {
  Always,
  UnlessLeaving,         // not once destruction has begun
  MeasurementAndAEMode,  // a measurement runs and the alarm escalation option is not 0
  CanSetForeGround,      // canSetForeGround is set
  TestSignalMode,        // a correction measurement is active (korrOn) or statusMessung is 1 or 4
  MeasurementRuns,       // a measurement runs
};

struct TCommandRow {
  int code;
  TCommandGate gate;
};

// Every code of the main window, in ascending order.
inline constexpr std::array<TCommandRow, 58> kMainCommandTable{{
    {2, TCommandGate::UnlessLeaving},    {3, TCommandGate::Always},          {4, TCommandGate::MeasurementAndAEMode},
    {5, TCommandGate::CanSetForeGround}, {8, TCommandGate::Always},          {11, TCommandGate::UnlessLeaving},
    {14, TCommandGate::Always},          {15, TCommandGate::Always},         {16, TCommandGate::Always},
    {17, TCommandGate::Always},          {18, TCommandGate::TestSignalMode}, {19, TCommandGate::Always},
    {20, TCommandGate::Always},          {21, TCommandGate::Always},         {22, TCommandGate::Always},
    {25, TCommandGate::Always},          {26, TCommandGate::Always},         {27, TCommandGate::Always},
    {28, TCommandGate::Always},          {29, TCommandGate::Always},         {31, TCommandGate::Always},
    {32, TCommandGate::Always},          {42, TCommandGate::Always},         {45, TCommandGate::UnlessLeaving},
    {46, TCommandGate::Always},          {47, TCommandGate::Always},         {48, TCommandGate::Always},
    {49, TCommandGate::Always},          {50, TCommandGate::Always},         {51, TCommandGate::UnlessLeaving},
    {52, TCommandGate::MeasurementRuns}, {53, TCommandGate::Always},         {54, TCommandGate::Always},
    {55, TCommandGate::Always},          {56, TCommandGate::Always},         {57, TCommandGate::Always},
    {71, TCommandGate::Always},          {72, TCommandGate::Always},         {74, TCommandGate::Always},
    {77, TCommandGate::MeasurementRuns}, {78, TCommandGate::Always},         {256, TCommandGate::UnlessLeaving},
    {257, TCommandGate::Always},         {258, TCommandGate::Always},        {259, TCommandGate::Always},
    {264, TCommandGate::Always},         {265, TCommandGate::Always},        {293, TCommandGate::Always},
    {294, TCommandGate::Always},         {295, TCommandGate::Always},        {296, TCommandGate::Always},
    {297, TCommandGate::Always},         {298, TCommandGate::Always},        {301, TCommandGate::Always},
    {322, TCommandGate::Always},         {323, TCommandGate::Always},        {512, TCommandGate::Always},
    {513, TCommandGate::Always},
}};

// Codes that reach the main window and are ignored there on purpose.
inline constexpr std::array<int, 3> kIgnoredCommandCodes{40, 70, 321};

// The row of a code; nullptr when the main window has none.
const TCommandRow* FindCommandRow(int code);

// lParam as a 32-bit argument; raises ERangeError when it does not fit.
std::int32_t IntArg(std::intptr_t lParam);

class TCommandDispatcher {
 public:
  explicit TCommandDispatcher(ICommandHost& owner) : m_(owner) {}

  // The window procedure of the three private messages; other messages do nothing. Returns 0.
  std::intptr_t Dispatch(unsigned msg, std::intptr_t wParam, std::intptr_t lParam);
  // The command message alone.
  std::intptr_t DispatchCommand(std::intptr_t code, std::intptr_t arg);

  // Whether a row's gate lets its handler run now.
  bool GateOpen(TCommandGate gate) const;
  // Exceptions caught and dropped so far (for diagnostics and tests).
  std::uint64_t DroppedExceptions() const { return dropped_; }

 private:
  void Run(int code, std::intptr_t arg);

  ICommandHost& m_;
  std::uint64_t dropped_ = 0;
};

}  // namespace vx
