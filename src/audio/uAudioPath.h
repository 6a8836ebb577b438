#pragma once
// The interface between the audio input control (uAudioControl) and one input path: the ALSA
// "wave" path (IOMode 0), the JACK "ASIO" path (IOMode 1) and the PulseAudio "core audio" path
// (IOMode 2). The control owns the settings and decides when a path starts and stops; a path
// opens its device, writes the sample rings from its capture loop or callback, plays the
// test-signal table when asked, and says what went wrong.
//
// Rules every path keeps:
// - StartInput either returns true with the input running (audio status bit 0 set through
//   SetInputRunning, bit 2 when a reference input is captured) or returns false with every step
//   of the start undone: no device left open, no capture thread or callback left running, the
//   input bit clear. ErrorText() then says why, in the sound library's own words.
// - The path is the rings' only writer while its input runs. It writes from the published write
//   index on and never resets it (the control decides where the index starts), converts to
//   doubles at full scale 1.0, and publishes the new index after the samples are stored
//   (TRingWriter does this). Code in the capture loop or callback takes no lock that another
//   thread may hold and allocates nothing.
// - SampleRate() tells the rate the device really runs at; the control refuses a start whose
//   rate the engine cannot measure at (anything but 48 kHz; 96 kHz only where the path halves it).
// - Nothing in a path shows a window: errors go to IAudioHost::ShowAudioError and
//   IAudioHost::SpecialEvent.
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace vx {

// Input path numbers (IOMode).
enum TIOMode : std::int32_t {
  ioWave = 0,  // ALSA
  ioAsio = 1,  // JACK
  ioWas = 2,   // PulseAudio
};

// Channel modes (InputAssign): one microphone into ring 1; measurement microphone into ring 1
// and reference microphone into ring 2.
inline constexpr std::int32_t kChannelModeOne = 1;
inline constexpr std::int32_t kChannelModeTwo = 3;

// The volume answers of GetInVol and GetOutVol when the path has no volume to tell.
inline constexpr std::int32_t kVolumeNotAvailable = 65551;
// A muted device: kept apart from every real volume (a volume of -10.0 dB reads -100).
inline constexpr std::int32_t kVolumeMuted = 65552;

// Command 17 tells the main window that the input stopped without being asked to: it tells the
// user (by this argument) and clears every value that was live. 2 (and 0, the wave path's): the
// running input's device failed or went away; the codes below: a start that failed.
inline constexpr int kCmdAudioFailure = 17;
inline constexpr std::intptr_t kAudioFailureDeviceLost = 2;
inline constexpr std::intptr_t kInputStartFailed = 3;      // the input did not start
inline constexpr std::intptr_t kInputResetToDefault = 4;   // it did not start; the default input comes next
inline constexpr std::intptr_t kInputStartFailedTold = 5;  // it did not start, and its path said why
// The test signal's output ended with its sound server (argument 1: a capture ran on that server
// too, and its loss is told as the input's).
inline constexpr int kCmdTestSignalLost = 78;

// The audio settings: the process-wide audio values and the registry values the control keeps.
// The control hands a copy to a path at each start; a path reads only the fields of its own mode.
// They change only while the input is stopped.
struct TAudioSettings {
  std::int32_t IOMode = ioWave;
  // ---- wave (ALSA) ----
  std::int64_t waveID = -1;     // index in the wave input device list; -1: none
  std::int32_t waveOutID = -1;  // index in the wave output device list; -1: none (signed!)
  bool isExt = true;            // extensible format (ALSA: kept for the descriptions only)
  bool HighRes = true;          // 32-bit samples instead of 16
  bool Kanal = false;           // wave: measurement microphone on the left channel
  // ---- ASIO (JACK) ----
  QString ASIODeviceName;             // the driver's name in the driver list (a JACK server)
  QString ASIOGuid;                   // the driver's identifier, in braces; empty: none
  std::int32_t ASIOInputID = 0;       // input channel of the measurement microphone
  std::int32_t ASIOInputIDV = 0;      // input channel of the reference microphone
  std::int32_t ASIOOutputID = 0;      // output channel of the test signal
  bool ASIO96 = false;                // run at 96 kHz and average sample pairs
  std::int32_t asioMaxBuffer = 1024;  // "amb"
  bool asioModeOne = false;           // "cbm1"
  bool asioReportAll = false;         // "arar"
  // ---- core audio (PulseAudio) ----
  bool WasKanal = false;  // measurement microphone on the left channel
  QString wasIn, wasOut;  // identifiers of the capture and render device; empty: none
  // ---- shared ----
  std::int32_t VUAssign = 2;  // level-meter side assignment 1..3
  double RLZ = 1.0;           // release time of the level meter's held peak, seconds
};

// What the control asks of one start.
struct TAudioStartArgs {
  std::int32_t channelMode = kChannelModeOne;  // 1 or 3, already checked by the control
  bool withOutput = false;                     // ASIO: include the test-signal output channel
};

// One device of a path's list (an ALSA PCM, a JACK server or port, a PulseAudio source or sink).
struct TAudioDeviceInfo {
  QString id;           // what the path opens
  QString name;         // the shown name, also stored in the registry ("WaveInName" ...)
  QString description;  // a longer text where the sound system gives one
  std::int32_t channels = 2;
  bool isMono = false;
};

// The running input as the descriptions and the info report show it (TDevInfo of the core-audio
// path; the ASIO path fills the channel labels, the wave path the device name).
struct TAudioInputInfo {
  std::int32_t id = -1;  // < 0: no device
  QString ident;         // identity text of the device (the core-audio endpoint identifier)
  QString deviceName;    // WaveDeviceName, ASIODeviceName, the core-audio device's name
  QString inputLabel;    // asioKanalLabel: the measurement channel's name
  QString refLabel;      // asioRefKanalLabel: the reference channel's name
  std::uint32_t sampleRate = 0;
  std::int32_t bits = 0;
  std::int32_t bufferFrames = 0;
  bool isMono = false;
  bool exclusive = false;
};

// The running test-signal output, for the info report.
struct TAudioOutputInfo {
  QString deviceName;
  std::int32_t bits = 0;
  std::int32_t bufferFrames = 0;
};

// What the control and the paths need of the main window and of windows not shown by them.
// Every call is made on the main thread unless said otherwise.
class IAudioHost {
 public:
  virtual ~IAudioHost() = default;

  // ---- measurement state ----
  virtual bool MessungLaeuft() const = 0;  // a measurement runs
  virtual std::int32_t GetStatusMessung() const = 0;
  virtual void SetStatusMessung(std::int32_t status) = 0;
  virtual bool IsFindPeak() const { return false; }    // loudest-position search on
  virtual bool UseRefForLLF() const { return false; }  // use the reference microphone for it
  virtual std::int32_t NoCalReason() const { return 0; }

  // ---- messages to the main window (any thread) ----
  virtual void PostCommand(int code, std::intptr_t arg) = 0;
  virtual void PostMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) = 0;

  // ---- reports ----
  // A failed sound call: text is the sound library's own text, step the step's name (the
  // header). The main window shows it in its message dialog with the button text 1054.
  virtual void ShowAudioError(const QString& step, const QString& text) = 0;
  // A special event (SpecialEvent): into a running measurement's events, else a message box.
  virtual void SpecialEvent(const QString& text) = 0;

  // ---- the settings measurement ----
  virtual void SetSoundCard(const QString& text) = 0;
  virtual QString GetSoundCard() const = 0;

  // ---- engine threads and displays ----
  virtual void ResetLevelCalc() = 0;                         // TVuThread.resetLevelCalc
  virtual void ResetCalculation(std::int64_t offsetMs) = 0;  // TCalcer.ResetCalculation, when it exists
  virtual void StopRecording() = 0;                          // a running WAV clip
  virtual void RefreshVuMeter() = 0;
  virtual void SetSoundLabel(const QString& text) = 0;  // sound_label
  virtual void SetBusyCursor(bool busy) = 0;
  // The input stopped: no level from before it may stay on show as if live (default: nothing).
  virtual void ClearLiveValues() {}
  // How many messages, errors and info windows the user was shown so far (a start that failed
  // and said why is not told twice).
  virtual std::uint32_t TimesTold() const { return 0; }

  // ---- the info window (TinfoWindow): header, text, the buttons' texts and codes, closing by
  // itself after closeAfterMs (0: never); centred on the mouse position (kept on the screen) when
  // atMouse, else in the middle of the screen ----
  // The code is what the main window does with a press of the button (its command 21).
  struct InfoButton {
    QString text;
    std::int32_t code = 0;
  };
  static constexpr std::int32_t kInfoButtonClose = 0;       // only closes the window
  static constexpr std::int32_t kInfoButtonAudioSetup = 1;  // closes it and opens the audio dialog
  virtual void ShowInfoWindow(const QString& header, const QString& text, const QList<InfoButton>& buttons,
                              std::int32_t closeAfterMs, bool atMouse) = 0;
  virtual void CloseInfoWindow() = 0;

  // ---- around the audio I/O dialog (defaults: nothing) ----
  virtual void EndFindPeak() {}
  virtual void HideEventLimitsBox() {}
  virtual void ShowEventLimitsBox() {}
  virtual void DrawVuLabels() {}
  // The message dialog: text, header, the button's text.
  virtual void ShowMessage(const QString& text, const QString& header, const QString& button) {
    ShowAudioError(header, text + QStringLiteral(" [") + button + QStringLiteral("]"));
  }
};

// The audio I/O dialog as the control exchanges settings with it: the control hands every value
// in through the Set methods, shows it modally, and reads the values back. The dialog's lists
// hold device entries whose object is the device's index in the path's list.
class IIOSelect {
 public:
  virtual ~IIOSelect() = default;
  // ---- in ----
  virtual void SetWaveChannel(bool kanal, std::int32_t channelMode) = 0;
  virtual void SetWaveOption(bool highRes, bool isExt) = 0;
  virtual void SetInputAssign(std::int32_t channelMode) = 0;
  virtual void SetWaveIDs(std::int64_t waveID, std::int32_t waveOutID) = 0;
  // cbWasZuordnung: its two items and the selected one.
  virtual void SetWasAssignment(const QStringList& items, int selected) = 0;
  virtual void SetAudioMode(std::int32_t ioMode) = 0;
  // Selects the ASIO driver of that identifier; false when none has it.
  virtual bool SetAsioGuid(const QString& guid) = 0;
  // Selects the driver entry of that name; false when there is none.
  virtual bool SelectAsioDevice(const QString& name) = 0;
  // Selects the first driver entry; false when the list is empty.
  virtual bool SelectFirstAsioDevice() = 0;
  virtual void SelectAsioInput(std::int32_t channel) = 0;
  virtual void SelectAsioInputV(std::int32_t channel) = 0;
  virtual void SetAsioOutId(std::int32_t channel) = 0;
  virtual void CheckValues() = 0;
  virtual void SetAsioDetails(bool modeOne, bool reportAll, std::int32_t maxBuffer, bool asio96) = 0;
  // ---- shown modally; true on OK ----
  virtual bool Execute() = 0;
  // ---- out ----
  virtual bool IsAsioDetails() const = 0;
  virtual bool GetAsioModeOne() const = 0;
  virtual std::int32_t MaxAsioSize() const = 0;
  virtual bool GetAsioReportAll() const = 0;
  virtual std::int32_t GetAudioMode() const = 0;
  virtual bool GetWavewide() const = 0;
  virtual bool GetWaveExt() const = 0;
  // The objects of the selected entries; -1 when the list is empty or nothing is selected.
  virtual std::int64_t SelectedWaveIn() const = 0;   // cbSelIO
  virtual std::int32_t SelectedWaveOut() const = 0;  // cbWaveOut
  virtual bool GetAsio96() const = 0;
  virtual std::int32_t SelectedAsioInput(QString* text) const = 0;   // cbASIOInput
  virtual std::int32_t SelectedAsioInputV(QString* text) const = 0;  // cbASIOInputV
  virtual std::int32_t GetAsioOutId() const = 0;
  virtual QString SelectedAsioDevice() const = 0;  // cbASIODevice; empty: none
  virtual QString GetAsioGuid() const = 0;
  virtual int ZuordnungIndex() const = 0;          // cbZuordnung
  virtual int WasZuordnungIndex() const = 0;       // cbWasZuordnung
  virtual std::int32_t SelectedWasIn() const = 0;  // cbInWas: index in the core-audio capture list
  virtual std::int32_t GetWasOutId() const = 0;    // index in the render list; < 0: none
};

// The device error of a start at a sample rate the engine does not measure at (header text 101):
// the rate the device uses and the one rate the program supports.
QString SampleRateErrorText(std::uint32_t rate);
// After a failed JACK start that fell back to an ALSA input: the line that names that input.
QString FallbackInputText(const QString& input);

// One input path.
class IAudioPath {
 public:
  virtual ~IAudioPath() = default;

  virtual TIOMode Mode() const = 0;

  // ---- input (the wave path's OpenWaveIn / CloseWaveIn, the ASIO path's StartAsio / StopAsio,
  // the core-audio path's StartWasapiIn / StopWasapiIn) ----
  virtual bool StartInput(const TAudioSettings& settings, const TAudioStartArgs& args) = 0;
  // Stops capture: the input stop flag first, then the device; the rings get nothing more.
  // reportErrors: failures of the stop are reported (the ASIO stop's argument).
  virtual void StopInput(bool reportErrors) = 0;
  virtual bool InputRunning() const = 0;
  // The rate the device runs at; 0 while no input runs.
  virtual std::uint32_t SampleRate() const = 0;
  virtual TAudioInputInfo GetInInfo() const = 0;
  // Volume of the capture and render device in tenths of a dB; kVolumeNotAvailable without one.
  virtual std::int32_t GetInVol() const { return kVolumeNotAvailable; }
  virtual std::int32_t GetOutVol() const { return kVolumeNotAvailable; }

  // ---- devices ----
  virtual QList<TAudioDeviceInfo> InputDevices() = 0;
  virtual QList<TAudioDeviceInfo> OutputDevices() = 0;

  // ---- test-signal output: loops over the test-signal table scaled by the output gain (taken
  // under the output-gain lock), silence while the output-on flag is clear; sets the audio
  // status output bit exactly when it runs. The ASIO path plays through its input's restart
  // (StartInput with withOutput); the control ends that output by stopping the input and
  // starting it again without output, and calls neither StartOutput nor StopOutput on it. ----
  virtual bool StartOutput(const TAudioSettings& settings) = 0;
  virtual void StopOutput() = 0;
  virtual bool OutputRunning() const = 0;
  virtual TAudioOutputInfo GetOutInfo() const { return {}; }

  // ---- errors ----
  // The text of the last failure (the sound library's words), empty when the last start worked.
  virtual QString ErrorText() const = 0;
};

}  // namespace vx
