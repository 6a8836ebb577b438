#pragma once
// The main window's side of calibration: turning the stored calibration and correction values
// into the level offsets that the level engine and the displays use, and judging whether the
// stored calibration still fits the current input (the calibration state that gates the start
// of a measurement).
//
// The calibration values live in the header of the settings measurement; this unit reaches them
// through ICalibrationData, whose operations carry the names and meaning of the measurement data
// object's header accessors (TCalibrationDataOf adapts any object that has them). What the main
// window does with the results (posting commands, showing a message, the status line, resetting
// the calculation) goes through ICalibrationHost.
#include <QString>
#include <QUuid>

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/uDateTime.h"
#include "settings/uVXPreset.h"

namespace vx {

// ---------------------------------------------------------------------------------------------
// The effective offset table and the RMS display offset.

// Three level offsets in dB, the level that a sample value of 1.0 corresponds to: index 0 for the
// Leq measurement, 1 for the short-term Leq, 2 for the peak measurement. Each is the correction
// factor of that measurement's weighting plus the calibration value. Index 2 above 0 marks the
// peak path as calibrated. Written on the main thread, read by the calculation thread and the
// displays without a lock: every value is a single atomic word.
class TLevelOffsets {
 public:
  // The offset of measurement index; -1.0 for an index outside 0..2.
  double GetKorr(int index) const;
  // Sets one offset; an index outside 0..2 raises ERangeError.
  void SetKorr(int index, double value);
  void SetAll(double leq, double leqK, double peak);
  // The peak measurement's offset when it is above 0 (peak path calibrated), else 0.
  double GetCRef() const;
  // Added to 20 log10 of the fast and slow RMS values that the displays show.
  double GetRmsOffset() const { return rms_.load(std::memory_order_acquire); }
  void SetRmsOffset(double value) { rms_.store(value, std::memory_order_release); }

 private:
  std::array<std::atomic<double>, 3> k_{0.0, 0.0, 0.0};
  std::atomic<double> rms_{0.0};
};

// The program's one table (a process-wide object, like the other shared globals).
TLevelOffsets& LevelOffsets();

// ---------------------------------------------------------------------------------------------
// What calibration reads and writes in the settings measurement's header.

// Weighting ids of corrections and correction times: 1 A, 2 C, 4 Z, 8 the measuring position.
class ICalibrationData {
 public:
  virtual ~ICalibrationData() = default;
  virtual double GetCalVal() = 0;
  virtual void SetCalVal(double v) = 0;
  virtual TDateTime GetCalTime() = 0;
  virtual void SetCalTime(TDateTime t) = 0;
  // Fewer than 360 whole days between the calibration time and now.
  virtual bool IsValidCal() = 0;
  virtual double GetOffValVor() = 0;
  virtual void SetOffValVor(double v) = 0;
  virtual void SetOffTimeVor(TDateTime t) = 0;
  virtual double GetOffValNach() = 0;
  virtual void SetOffValNach(double v) = 0;
  virtual void SetOffTimeNach(TDateTime t) = 0;
  // The correction of weighting 1, 2 or 4; -333 for another id or a value that is not finite.
  virtual double GetKorr(int id) = 0;
  virtual void SetKorrVal(int id, double v) = 0;
  virtual TDateTime GetKorrTime(int id) = 0;
  virtual void SetKorrTime(int id, TDateTime t) = 0;
  virtual void SetKorrText(int id, const QString& text) = 0;
  virtual void SetKorrArt(std::int32_t art) = 0;
  // Reference microphone: its calibration value (130 when never calibrated) and time.
  virtual double GetVMicCalVal() = 0;
  virtual TDateTime GetVMicCalDate() = 0;
  // Clears the calibration and verification times (to -1) and values (to 0) of both microphones.
  virtual void ClearCal() = 0;
};

// Adapts an object with the measurement data object's accessor names (a TDaten) to
// ICalibrationData. The object must outlive the adapter.
template <class Daten>
class TCalibrationDataOf final : public ICalibrationData {
 public:
  explicit TCalibrationDataOf(Daten& d) : d_(d) {}
  double GetCalVal() override { return d_.GetCalVal(); }
  void SetCalVal(double v) override { d_.SetCalVal(v); }
  TDateTime GetCalTime() override { return d_.GetCalTime(); }
  void SetCalTime(TDateTime t) override { d_.SetCalTime(t); }
  bool IsValidCal() override { return d_.IsValidCal(); }
  double GetOffValVor() override { return d_.GetOffValVor(); }
  void SetOffValVor(double v) override { d_.SetOffValVor(v); }
  void SetOffTimeVor(TDateTime t) override { d_.SetOffTimeVor(t); }
  double GetOffValNach() override { return d_.GetOffValNach(); }
  void SetOffValNach(double v) override { d_.SetOffValNach(v); }
  void SetOffTimeNach(TDateTime t) override { d_.SetOffTimeNach(t); }
  double GetKorr(int id) override { return d_.GetKorr(id); }
  void SetKorrVal(int id, double v) override { d_.SetKorrVal(id, v); }
  TDateTime GetKorrTime(int id) override { return d_.GetKorrTime(id); }
  void SetKorrTime(int id, TDateTime t) override { d_.SetKorrTime(id, t); }
  void SetKorrText(int id, const QString& text) override { d_.SetKorrText(id, text); }
  void SetKorrArt(std::int32_t art) override { d_.SetKorrArt(art); }
  double GetVMicCalVal() override { return d_.GetVMicCalVal(); }
  TDateTime GetVMicCalDate() override { return d_.GetVMicCalDate(); }
  void ClearCal() override { d_.ClearCal(); }

 private:
  Daten& d_;
};

// ---------------------------------------------------------------------------------------------
// What the main window does for calibration.

class ICalibrationHost {
 public:
  virtual ~ICalibrationHost() = default;
  // Posts a command code to the main window's own command message.
  virtual void PostToMain(int code, std::intptr_t arg) = 0;
  // The message dialog with a header, a text and one (right-hand) button.
  virtual void ShowMyMessageText(const QString& header, const QString& text, const QString& button) = 0;
  // Writes a status slot of the main window and repaints the status box.
  virtual void SetStatusInfo(int slot, const QString& text) = 0;
  // Resets the level calculation with the time-server offset, so that it takes the new offsets.
  virtual void ResetCalculation() = 0;
  // Empties the store of correction locations, when it exists.
  virtual void ClearCorrectionLocations() = 0;
  // Makes the store of correction locations forget the input volume it noted.
  virtual void CorrectionLocationsInVolInvalid() = 0;
  // Posts a command code to the correction wizard when it is open; nothing otherwise.
  virtual void PostToCorrectionWizard(int code, std::intptr_t arg) = 0;
  // Records an event: in the running measurement, or as a message when none runs.
  virtual void SpecialEvent(const QString& text, bool showIcon, bool showNoRun) = 0;
};

// ---------------------------------------------------------------------------------------------
// Calibration state.

// Input paths.
enum : int { kIoWave = 0, kIoAsio = 1, kIoCoreAudio = 2 };
// Channel modes: one microphone, measurement and reference microphone.
enum : int { kChannelOneMic = 1, kChannelTwoMics = 3 };
// Reasons why a new calibration is needed (noCalReason bits).
enum : int {
  kNoCalDevice = 1,
  kNoCalChannel = 2,
  kNoCalVolume = 4,
  kNoCalTooOld = 8,
  kNoCalPathChanged = 32,
};
// ApplyCalibration result bits.
enum : int { kCalibrationValid = 1, kCorrectionValid = 2 };

constexpr std::int32_t kUnknownVolume = 65551;

// Which input the stored calibration belongs to (kept in the registry by the settings code).
struct TCalDeviceMemory {
  int KalIOMode = -1;                       // input path at the calibration
  int KalIOID = -1;                         // wave input device number
  bool KalC1 = false;                       // channel choice (wave or core-audio channel flag)
  QString KalIODev;                         // device name
  QString KalASIOIn;                        // ASIO input label
  QUuid KalASIOGUID;                        // ASIO driver identity
  QString KalWasIn;                         // core-audio capture device identity
  std::int32_t KalWasVol = kUnknownVolume;  // core-audio input volume
};

// The current input, as the audio side sees it when the state is checked.
struct TCalInputState {
  bool inputRunning = false;        // the audio input runs
  bool secondInputRunning = false;  // the reference input is captured too
  int ioMode = kIoWave;
  int waveDeviceId = -1;
  bool waveChannelFlag = false;
  int asioInputId = -1;
  int asioInputIdV = -1;  // reference input; below 0 when none is set
  QString asioInputLabel;
  QUuid asioGuid;
  bool hasCoreAudio = false;  // the core-audio access object exists
  bool wasChannelFlag = false;
  QString wasDeviceId;
  std::int32_t wasVolume = kUnknownVolume;
};

// One measurement of the current measurement definition: its weighting and its status (1 shown,
// 2 monitored against a limit).
struct TCalMeasurement {
  int Filter = 1;
  int Status = 0;
};

// Enabled state, hints and ticks of the actions that the calibration state governs.
struct TCalActions {
  bool pegelEnabled = false;  // calibrate
  QString pegelHint;
  bool lsMicEnabled = false, lsRefEnabled = false;  // loudest-position search
  bool lsMicChecked = false, lsRefChecked = false;
  bool getKorrEnabled = false;  // correction wizard
  QString getKorrHint;
  bool freeStartEnabled = false;  // measurement with the user's own definition
  QString freeStartHint;
  bool messungStartenEnabled = false;  // measurement by the built-in regulation
  QString messungStartenHint;
  bool verifyVisible = false;
};

// The command code that asks the main window to run CheckCalibrationState.
constexpr int kCmdCheckCalibration = 15;
// The command code that restores the defaults after a failure.
constexpr int kCmdRestoreDefaults = 26;

// Whole days between two times, as the calendar helpers count them.
int DaysBetween(TDateTime a, TDateTime b);

// The correction id of a measurement's weighting: 1 A, 2 C, and 4 (Z) for every other value, as
// a definition's entries count any other weighting as unweighted.
int CorrectionIdOfFilter(int filter);

// The weightings of the three measurements of a definition, and their weighting and status.
std::array<int, 3> PresetFilters(const TVXPreset& preset);
std::array<TCalMeasurement, 3> PresetMeasurements(const TVXPreset& preset);

// The nominal level offered for the very first calibration: the value "RefVal" of the program's
// settings key, 94 dB when it is absent.
double ReadCalibrationRefVal();
constexpr double kDefaultRefVal = 94.0;

// The calibration fields and operations of the main window.
class TCalibration {
 public:
  TCalibration(ICalibrationData& einstellDaten, ICalibrationHost& host, TLevelOffsets& offsets = LevelOffsets())
      : data_(einstellDaten), host_(host), offsets_(offsets) {}

  // Validates the stored calibration (a value that is not finite or lies outside 40..200 dB
  // becomes 120 dB with time 0), the verification deviations (not finite or beyond 30 dB: 0 with
  // time 0) and the correction factors (each of A, C, Z finite and within -100..100, else all
  // correction data are reset); computes the three level offsets from the weighting of each
  // measurement (filters[i], the weighting id of measurement i) and the RMS display offset;
  // reports what was reset in one message. Returns kCalibrationValid | kCorrectionValid bits.
  int ApplyCalibration(const std::array<int, 3>& filters);
  // The same with the weightings of the definition in force.
  int ApplyCalibration(const TVXPreset& current) { return ApplyCalibration(PresetFilters(current)); }

  // Evaluates StatusID, StatusHint and noCalReason for the current input and the measurements of
  // the current definition, and returns the state of the actions. An exception inside leaves the
  // stored data alone: the state becomes 4 with CheckFailedText as its hint (only the start with
  // the user's own definition stays enabled), and the failure is recorded as one event until a
  // check succeeds again.
  TCalActions CheckCalibrationState(const TCalInputState& input, const std::array<TCalMeasurement, 3>& measurements,
                                    TDateTime now = Now());
  TCalActions CheckCalibrationState(const TCalInputState& input, const TVXPreset& current, TDateTime now = Now()) {
    return CheckCalibrationState(input, PresetMeasurements(current), now);
  }

  // All correction data to their reset state, the location store emptied, the status refreshed.
  void ResetCorrectionData();
  // Status slot 1: the Leq and peak correction factors in dB with one decimal.
  void ShowCorrectionStatus();
  QString CorrectionStatusText();
  // Core-audio input volume. True when the path is not core audio or its object does not exist,
  // when either volume is unknown (kUnknownVolume), or when the volume equals the one at
  // measurement start (measuring) or at the calibration; otherwise the calibration is
  // invalidated and the result is false.
  bool CheckInputVolume(int ioMode, bool hasCoreAudio, std::int32_t currentVolume, bool measuring);
  // The core-audio session reports a change: 1 volume, 2 channel volume, 3 state. Anything but a
  // state change invalidates the calibration.
  void InputVolumeChanged(int kind, bool measuring);
  // When a calibration exists: the state becomes "recalibrate" and an event is recorded; outside
  // a measurement the calibration is also cleared and the user told to repeat it.
  void InvalidateCalibration(bool measuring);

  // Reference minus measurement microphone calibration value in dB.
  double GetKalDiv() { return data_.GetVMicCalVal() - data_.GetCalVal(); }

  // Main-window fields that calibration reads.
  int channelMode = kChannelOneMic;
  bool useRefForLLF = false;  // the loudest-position search uses the reference microphone
  bool isFindPeak = false;    // the loudest-position search runs
  TCalDeviceMemory device;
  double messInputLevel = kUnknownVolume;  // input volume at the start of the running measurement

  // The calibration state (see CheckCalibrationState).
  int StatusID = 0;  // 0 until the first check
  // The state allows a measurement by the built-in regulation to start.
  bool StartAllowed() const { return StatusID == 1 || StatusID == 5; }
  QString StatusHint;
  int noCalReason = 0;

  static QString CheckFailedText();

 private:
  TCalActions CheckFailed(const QString& what);
  void Evaluate(const TCalInputState& input, const std::array<TCalMeasurement, 3>& measurements, TDateTime now,
                TCalActions& a);

  ICalibrationData& data_;
  ICalibrationHost& host_;
  TLevelOffsets& offsets_;
  bool checkFailureRecorded_ = false;
};

}  // namespace vx
