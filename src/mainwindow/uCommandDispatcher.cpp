/*
 * Turns window-style messages into calls on the parts of the main window. Dispatch sorts by
 * message; a command goes on to DispatchCommand, which finds the row of its code, asks that row's
 * gate and lets Run make the call. A new command therefore needs both a row in kMainCommandTable
 * and a case in Run. Exceptions stop here and are counted in dropped_, and the result is 0 either
 * way.
 */
#include "mainwindow/uCommandDispatcher.h"

#include <limits>

#include "common/uVXTools.h"
#include "data/uDaten.h"
#include "mainwindow/uEngineParams.h"
#include "platform/uCommandBus.h"
#include "platform/uRound.h"

namespace vx {

// The first row with the code wins; nullptr tells DispatchCommand to ignore the command.
const TCommandRow* FindCommandRow(int code) {
  for (const TCommandRow& row : kMainCommandTable) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// A plain cast would cut a 64-bit argument silently: 4294967298 would become 2, and code 22 would
// then close the protocol window. The throw makes DispatchCommand drop and count the command
// instead.
std::int32_t IntArg(std::intptr_t lParam) {
  if (lParam < std::numeric_limits<std::int32_t>::min() || lParam > std::numeric_limits<std::int32_t>::max())
    throw ERangeError("command argument out of Int32 range");
  return static_cast<std::int32_t>(lParam);
}

// The gate is asked when the command is delivered, so the state at that moment decides, not the
// state when it was sent.
bool TCommandDispatcher::GateOpen(TCommandGate gate) const {
  switch (gate) {
    case TCommandGate::Always: return true;
    case TCommandGate::UnlessLeaving: return !m_.IsLeaving();
    case TCommandGate::MeasurementAndAEMode:
      return m_.Measurement().GetMessungLaeuft() && m_.MainSettings().aeMode != 0;
    case TCommandGate::CanSetForeGround: return m_.CanComeToFront();
    case TCommandGate::TestSignalMode:
      return m_.MainSettings().korrOn || m_.Calibration().KorrOn() || m_.RunStatus() == kStatusFindPeakSilent ||
             m_.RunStatus() == kStatusFindPeakAudible;
    case TCommandGate::MeasurementRuns: return m_.Measurement().GetMessungLaeuft();
  }
  // A value that matches no case keeps the gate shut. Without a default label, the compiler can
  // warn about a gate added to the enum but not handled here.
  return false;
}

std::intptr_t TCommandDispatcher::Dispatch(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
  try {
    switch (msg) {
      case WM_VX_COMMAND: return DispatchCommand(wParam, lParam);
      case WM_VX_AUDIOSTATE:
        // The order matters on failure: if this check throws, the input volume is not checked for
        // this message.
        m_.Calibration().CheckCalibrationState();
        m_.Calibration().CheckInputVolume();
        break;
      case WM_VX_ASIORESET: m_.Audio().ResetASIODriver(lParam); break;
      default: break;
    }
  } catch (...) {
    ++dropped_;
  }
  return 0;
}

std::intptr_t TCommandDispatcher::DispatchCommand(std::intptr_t code, std::intptr_t arg) {
  // A try of its own, because LoadSettings calls this function directly, without Dispatch around
  // it. For posted commands the exception ends here too, so it is counted once.
  try {
    // The code is compared as a 32-bit signed number.
    const int c = static_cast<std::int32_t>(code);
    const TCommandRow* row = FindCommandRow(c);
    // An unknown code and a shut gate are normal outcomes and leave dropped_ as it is.
    if (!row || !GateOpen(row->gate)) return 0;
    Run(c, arg);
  } catch (...) {
    ++dropped_;
  }
  return 0;
}

void TCommandDispatcher::Run(int code, std::intptr_t arg) {
  IDisplays& d = m_.Displays();
  IAudio& a = m_.Audio();
  ICalibration& cal = m_.Calibration();
  IProtocol& p = m_.Protocol();
  INetwork& n = m_.Network();
  IMeasurementControl& mc = m_.Measurement();
  IMainView& v = m_.View();
  // The measurement control sees each command that passed its gate before the switch does; true
  // from it ends the command here.
  if (mc.PostedBeforeTheStart(code, arg)) return;
  switch (code) {
    case 2: d.DrawGraphBitmap(); break;
    case 3: a.StopAudioOnRateChange(); break;
    case 4: m_.RaiseOnAlarm(); break;
    case 5: m_.PullToFront(); break;
    // LoadSettings sends the stored assignment through this case and relies on exceptions being
    // swallowed: it goes on and puts the stored value back if the switch left 0.
    case 8: a.SwitchInputMode(IntArg(arg)); break;
    case 11: mc.UpdateMaxSummary(); break;
    case 14: m_.ClockTick(IntArg(arg)); break;
    case 15: cal.CheckCalibrationState(); break;
    case 16:
      v.Repaint(TMainBox::pbVU);
      v.MeterFrame();
      break;
    // The argument is passed on at full width, as for code 78; IntArg would throw for a value
    // beyond 32 bits.
    case 17: m_.AudioDeviceLost(arg); break;
    case 18: m_.SwitchTestSignal(IntArg(arg)); break;
    // Arguments are integers, so only whole levels can arrive this way.
    case 19: a.SetLevel(static_cast<double>(IntArg(arg))); break;
    case 20: p.OpenProtocolWindow(m_.CommandLineFile()); break;
    case 21: m_.InfoButton(IntArg(arg)); break;
    case 22: {
      const std::int32_t v22 = IntArg(arg);
      if (v22 == 2)
        p.CloseProtocolWindow();
      else if (v22 == 3)
        p.ForgetProtocolWindow();
      break;
    }
    case 25: d.DrawVuScale(IntArg(arg)); break;
    case 26: m_.ResetMeasurementData(); break;
    case 27: d.RefreshCalibrationState(); break;
    case 28: p.EndHinweise(false); break;
    case 29: p.EndHinweise(true); break;
    case 31: a.UpdateSoundLabel(); break;
    case 32: {
      const std::int32_t v32 = IntArg(arg);
      if (v32 == 0) {
        // The settings measurement may not exist; then, or when it is not an interval one, no hint
        // is shown.
        TDaten* e = m_.EinstellDaten();
        if (e && e->GetIsInterval()) d.ShowBlockPeakHint();
      } else if (v32 == 1) {
        d.ShowMaxPeakHint();
      }
      break;
    }
    case 42: mc.AddBlockLines(IntArg(arg)); break;
    case 45: {
      const std::int32_t v45 = IntArg(arg);
      // The engine's levels are taken only while an input runs and its samples arrive: results a
      // tick published before the input stopped or stalled are no longer live.
      if (v45 == 15 && IsInputRunning() && !a.SoundMissing()) m_.EngineParams().UpdateLevelValues(true);
      // Repainting comes after the level update so that it can show the new values. It runs for
      // whatever number was sent, also for 15 while no input is live.
      d.RepaintValues(v45);
      break;
    }
    case 46: m_.EngineParams().TakeMaxPeak(); break;
    case 47: mc.StoreNewValues(IntArg(arg)); break;
    case 48:  // the new maximum posts its summary lines (code 11) itself
      m_.EngineParams().TakeMaxLeq();
      break;
    case 49:
      // Only 0 asks for the next block time; any other number, negative ones included, reports the
      // time as reached.
      if (IntArg(arg) == 0)
        mc.ShowNextBlockTime();
      else
        mc.BlockTimeReached();
      break;
    case 50: v.Repaint(TMainBox::pbInfoMessung); break;
    case 51: v.Repaint(TMainBox::pbGrafik); break;
    case 52: mc.StopMessung(IntArg(arg)); break;
    case 53: n.UpdateServerLines(); break;
    case 54: mc.LeqLimitEvent(IntArg(arg)); break;
    case 55: mc.SetPeakState(IntArg(arg)); break;
    case 56: mc.SetLeqKState(IntArg(arg)); break;
    case 57: mc.SetLeqState(IntArg(arg)); break;
    case 71: d.RefreshCaptions(IntArg(arg)); break;
    case 72: mc.ReportWorkerProblem(IntArg(arg)); break;
    case 77: mc.InputGap(IntArg(arg)); break;
    case 78: m_.TestSignalLost(arg); break;
    case 74:
      // If this call throws, for instance on an argument out of range, RecordDone is not reached.
      a.ForgetClipRecorder(IntArg(arg));
      mc.RecordDone(IntArg(arg));
      break;
    case 256: v.Repaint(TMainBox::pbGrafik); break;
    case 257: d.ResetTopTexts(IntArg(arg)); break;
    case 258: mc.PeriodicSecureSave(); break;
    case 259: cal.InputVolumeChanged(IntArg(arg)); break;
    case 264: m_.SetKalStatus(IntArg(arg)); break;
    // Only positive numbers mean "on": 1 gives true, 0 and -1 give false. Codes 293 and 301 read
    // their argument the same way.
    case 265: cal.SetCalibrationRunning(IntArg(arg) > 0); break;
    case 293: cal.EditKorrClosed(IntArg(arg) > 0); break;
    case 294: p.ShowHints(IntArg(arg)); break;
    case 295: mc.EndOfMeasurementClosed(1); break;
    case 296: mc.VerifyAfterMeasurement(); break;
    case 297: cal.CalLogEditClosed(IntArg(arg)); break;
    case 298: cal.CalTableClosed(); break;
    case 301: cal.SetCorrectionRunning(IntArg(arg) > 0); break;
    case 322: d.DisplayChosen(IntArg(arg)); break;
    case 323: v.Repaint(TMainBox::pbStatus); break;
    case 512: n.SwitchArtNet(IntArg(arg)); break;
    case 513: n.SetArtNetSetupMode(IntArg(arg)); break;
    // A code that has a row but no case ends here without effect and without being counted.
    default: break;
  }
}

}  // namespace vx
