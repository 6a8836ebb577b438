#pragma once
// General helpers shared by several subsystems: the audio status word and its notice to the main
// window, the names of the wave audio devices, the clock corrected by the time-server offset and
// small text helpers.
#include <QLocale>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/uDateTime.h"

namespace vx {

// ---------------------------------------------------------------------------------------------
// Audio status word: bit 0 input running, bit 1 output (test signal) running, bit 2 second
// input channel captured. Read and written whole, from any thread; changed only through the
// accessors below. It lives here, below the audio paths that set it and the windows that show it.

extern std::atomic<std::int32_t> AudioStatus;

inline constexpr std::int32_t kAudioInputRunning = 1;
inline constexpr std::int32_t kAudioOutputRunning = 2;
inline constexpr std::int32_t kAudioSecondInputRunning = 4;
// wParam of the audio status message (0x80B0) that SetInputRunning(true) posts.
inline constexpr int kAudioStatusNotice = 324;

// Sets or clears bit 0. Each call with true posts the audio status message to the main window
// with wParam 324 and lParam the new status word.
void SetInputRunning(bool on);
void SetOutputRunning(bool on);       // bit 1, no message
void SetSecondInputRunning(bool on);  // bit 2, no message
void ClearAudioStatus();              // all bits 0, no message
bool IsInputRunning();
bool IsOutputRunning();
bool IsSecondInputRunning();

// ---------------------------------------------------------------------------------------------
// Wave audio devices: the ALSA PCM devices stand in for them. The device lists come from a
// source that can be replaced (tests, or an audio layer with its own enumeration); the default
// source reads the kernel's list of PCM devices (/proc/asound/pcm).

struct TWaveDevice {
  QString name;  // at most 31 characters, as the wave device's name field holds
  QString id;    // ALSA device to open, e.g. "hw:0,0"
};
struct TWaveDeviceLists {
  QList<TWaveDevice> inputs, outputs;
};

inline constexpr int kWaveDeviceNameLength = 31;

// Parses the text of /proc/asound/pcm: lines "CC-DD: id : name : playback N : capture N".
TWaveDeviceLists ParseAsoundPcm(const QString& text);
// Replaces the source of the device lists; an empty function restores the default. The check
// of usable inputs goes with the source: a new source has none until one is set.
void SetWaveDeviceSource(std::function<TWaveDeviceLists()> source);
TWaveDeviceLists GetWaveDevices();
// Sets the check whether an input device (by its ALSA device) can be opened for capture now;
// without a check every listed input counts as usable.
void SetWaveInUsableCheck(std::function<bool(const QString& id)> check);
bool IsWaveInDeviceUsable(const QString& id);
// Whether each of a list of inputs and of outputs can be opened now: one entry per id.
struct TWaveDevicesUsable {
  QList<bool> inputs, outputs;
};
// The check of many inputs and outputs at once: it may try them side by side and wait for them
// once; whileWaiting, when given, runs on the caller's thread now and then during that wait.
// Setting the single input check above drops it.
using TWaveUsableListCheck = std::function<TWaveDevicesUsable(const QStringList& inputs, const QStringList& outputs,
                                                              const std::function<void()>& whileWaiting)>;
void SetWaveUsableListCheck(TWaveUsableListCheck check);
// Whether each input can be opened now: through the list check, else the single check of each.
QList<bool> AreWaveInDevicesUsable(const QStringList& ids, const std::function<void()>& whileWaiting = {});
// The same for inputs and outputs together (one wait for both); without the list check, the
// single checks of each.
TWaveDevicesUsable AreWaveDevicesUsable(const QStringList& inputs, const QStringList& outputs,
                                        const std::function<void()>& whileWaiting = {});
// Sets the check whether an output device may be offered for the test signal; without one every
// listed output is.
void SetWaveOutUsableCheck(std::function<bool(const QString& id)> check);
bool IsWaveOutDeviceUsable(const QString& id);
// The index of the first input device that can be opened for capture now; -1 when none can.
int FirstUsableWaveInDevice();

int GetWaveInDeviceCount();
int GetWaveOutDeviceCount();
// The device name; "---" when index is not in 0 .. count - 1.
QString GetWaveInDeviceName(int index);
QString GetWaveOutDeviceName(int index);
// The ALSA device of an index; empty when index is not in 0 .. count - 1.
QString GetWaveInDeviceId(int index);
QString GetWaveOutDeviceId(int index);
// The index of the first device whose name equals name without regard to case; 0 when none
// matches; -1 when there is no device at all.
int FindWaveInDevice(const QString& name);
int FindWaveOutDevice(const QString& name);

// ---------------------------------------------------------------------------------------------
// The clock corrected by the time-server offset (milliseconds by which the PC clock lags the
// server; positive: the server is ahead). One 64-bit word, written by the main thread and read by
// every thread.

void SetTimeOffset(std::int64_t ms);
std::int64_t GetTimeOffset();
// Now (local time) plus the offset; exactly Now while the offset is 0.
TDateTime CorrectedNow();

// ---------------------------------------------------------------------------------------------
// Text helpers

// first + " • " + second; either one alone when the other is empty.
QString JoinWithBullet(const QString& first, const QString& second);
// Trims characters at or below the blank from both ends and turns every line break (CR, LF or
// CR LF) into one blank.
QString ToSingleLine(const QString& text);
// A correction factor in dB: finite and within -100 .. 100.
bool IsValidCorrection(double value);
// The locale's long time format without the time-zone name that Qt's long format adds (the
// letter t outside quoted text, with the blanks around it), as dates and times in exports and
// restore texts show them.
QString LongTimeFormat(const QLocale& locale);

}  // namespace vx
