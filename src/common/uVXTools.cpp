/*
 * Keeps the audio status bits, answers questions about wave devices, applies the time-server
 * offset to the clock and tidies short texts. The device getters ask the installed source, or the
 * kernel's PCM list when there is none, afresh on each call, so an index holds only while the
 * device list stays the same. Usability questions go to replaceable checks, which are copied under
 * one mutex and called after it is released. The status word and the clock offset are atomics and
 * need no lock.
 */
#include "common/uVXTools.h"

#include <QFile>

#include <atomic>
#include <cmath>
#include <mutex>

#include "common/uMainStrings.h"
#include "platform/uCommandBus.h"

namespace vx {

std::atomic<std::int32_t> AudioStatus{0};

// ---------------------------------------------------------------------------------------------
// Audio status word

namespace {
// The atomic read-modify-write keeps two threads that change different bits from losing each
// other's change. Clearing bit 4 in a status of 5 gives 5 & ~4 = 1 and leaves the input bit alone.
void SetStatusBit(std::int32_t bit, bool on) {
  if (on)
    AudioStatus.fetch_or(bit);
  else
    AudioStatus.fetch_and(~bit);
}
}  // namespace

void SetInputRunning(bool on) {
  SetStatusBit(kAudioInputRunning, on);
  // Posted after the bit is set, so that the status word read for lParam already shows the running
  // input. Stopping sends nothing.
  if (on) PostMessageTo(MainWindowHandle.load(), WM_VX_AUDIOSTATE, kAudioStatusNotice, AudioStatus.load());
}

void SetOutputRunning(bool on) { SetStatusBit(kAudioOutputRunning, on); }
void SetSecondInputRunning(bool on) { SetStatusBit(kAudioSecondInputRunning, on); }
void ClearAudioStatus() { AudioStatus.store(0); }
bool IsInputRunning() { return (AudioStatus.load() & kAudioInputRunning) != 0; }
bool IsOutputRunning() { return (AudioStatus.load() & kAudioOutputRunning) != 0; }
bool IsSecondInputRunning() { return (AudioStatus.load() & kAudioSecondInputRunning) != 0; }

// ---------------------------------------------------------------------------------------------
// Wave devices

namespace {

// Guards the four functions below. It is held just long enough to copy or replace one; calling a
// check under it would block other threads for the whole device test and deadlock if the check
// used a setter here.
std::mutex gDeviceMutex;
std::function<TWaveDeviceLists()> gDeviceSource;
std::function<bool(const QString&)> gUsableCheck;
TWaveUsableListCheck gUsableListCheck;
std::function<bool(const QString&)> gOutUsableCheck;

TWaveDeviceLists SystemWaveDevices() {
  // When the list cannot be opened the result is two empty lists, the same as a machine without
  // PCM devices.
  QFile f(QStringLiteral("/proc/asound/pcm"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return ParseAsoundPcm(QString::fromUtf8(f.readAll()));
}

QString DeviceName(const QList<TWaveDevice>& list, int index) {
  if (index < 0 || index >= list.size()) return NoValueText();
  return list[index].name;
}

QString DeviceId(const QList<TWaveDevice>& list, int index) {
  if (index < 0 || index >= list.size()) return QString();
  return list[index].id;
}

// Index 0 is both a match on the first device and the fallback for an unknown name, so a caller
// that must tell them apart has to compare the name itself.
int FindDevice(const QList<TWaveDevice>& list, const QString& name) {
  if (list.isEmpty()) return -1;
  for (int i = 0; i < list.size(); ++i)
    if (list[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return 0;
}

}  // namespace

// Splits each line at ": ", so "00-03: HDMI 0 : HDMI 0 : playback 1" gives "00-03", "HDMI 0 ",
// "HDMI 0 " and "playback 1", and becomes the output "HDMI 0" with id "hw:0,3". Lines of another
// shape are skipped without failing the rest.
TWaveDeviceLists ParseAsoundPcm(const QString& text) {
  TWaveDeviceLists lists;
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    // "00-03: HDMI 0 : HDMI 0 : playback 1" / "01-00: USB Audio : USB Audio : capture 1"
    const QStringList fields = line.split(QStringLiteral(": "));
    if (fields.size() < 3) continue;
    const QStringList numbers = fields[0].trimmed().split(QLatin1Char('-'));
    bool okCard = false, okDev = false;
    // value() yields an empty string for a missing part, whose conversion fails, so a line without
    // a dash is rejected below instead of reading past the list.
    const int card = numbers.value(0).toInt(&okCard);
    const int dev = numbers.value(1).toInt(&okDev);
    if (numbers.size() != 2 || !okCard || !okDev) continue;
    TWaveDevice d;
    // Names that differ only after the 31st character become equal here, and a search by name then
    // finds the first of them.
    d.name = fields[2].trimmed().left(kWaveDeviceNameLength);
    d.id = QStringLiteral("hw:%1,%2").arg(card).arg(dev);
    // A device with both directions is added to both lists under the same id, so its index among
    // the inputs can differ from its index among the outputs.
    for (int i = 3; i < fields.size(); ++i) {
      const QString what = fields[i].trimmed();
      if (what.startsWith(QLatin1String("playback"))) lists.outputs << d;
      if (what.startsWith(QLatin1String("capture"))) lists.inputs << d;
    }
  }
  return lists;
}

void SetWaveDeviceSource(std::function<TWaveDeviceLists()> source) {
  std::lock_guard<std::mutex> g(gDeviceMutex);
  gDeviceSource = std::move(source);
  // The checks judge ids of the previous source, so all three go. Install the source first, then
  // the single input check, then the list check, since each of the first two steps drops what
  // follows it.
  gUsableCheck = nullptr;
  gUsableListCheck = nullptr;
  gOutUsableCheck = nullptr;
}

void SetWaveInUsableCheck(std::function<bool(const QString& id)> check) {
  std::lock_guard<std::mutex> g(gDeviceMutex);
  gUsableCheck = std::move(check);
  gUsableListCheck = nullptr;
}

void SetWaveUsableListCheck(TWaveUsableListCheck check) {
  std::lock_guard<std::mutex> g(gDeviceMutex);
  gUsableListCheck = std::move(check);
}

TWaveDevicesUsable AreWaveDevicesUsable(const QStringList& inputs, const QStringList& outputs,
                                        const std::function<void()>& whileWaiting) {
  TWaveUsableListCheck list;
  {
    std::lock_guard<std::mutex> g(gDeviceMutex);
    list = gUsableListCheck;
  }
  TWaveDevicesUsable usable;
  if (list) {
    usable = list(inputs, outputs, whileWaiting);
    // Padding with false or cutting makes entry i belong to id i whatever length the check
    // returned; an input it left out counts as not usable.
    usable.inputs.resize(inputs.size(), false);
    usable.outputs.resize(outputs.size(), false);
    return usable;
  }
  // On this path the ids are tried one after another and whileWaiting is not called.
  for (const QString& id : inputs) usable.inputs << IsWaveInDeviceUsable(id);
  for (const QString& id : outputs) usable.outputs << IsWaveOutDeviceUsable(id);
  return usable;
}

QList<bool> AreWaveInDevicesUsable(const QStringList& ids, const std::function<void()>& whileWaiting) {
  return AreWaveDevicesUsable(ids, {}, whileWaiting).inputs;
}

// Leaves the list check in place, unlike the input setter, so while one is set
// AreWaveDevicesUsable still takes its answer for outputs from there.
void SetWaveOutUsableCheck(std::function<bool(const QString& id)> check) {
  std::lock_guard<std::mutex> g(gDeviceMutex);
  gOutUsableCheck = std::move(check);
}

bool IsWaveOutDeviceUsable(const QString& id) {
  std::function<bool(const QString&)> check;
  {
    std::lock_guard<std::mutex> g(gDeviceMutex);
    check = gOutUsableCheck;
  }
  return !check || check(id);
}

bool IsWaveInDeviceUsable(const QString& id) {
  std::function<bool(const QString&)> check;
  {
    std::lock_guard<std::mutex> g(gDeviceMutex);
    check = gUsableCheck;
  }
  return !check || check(id);
}

int FirstUsableWaveInDevice() {
  // All are tried at once: the wait for servers that do not answer comes once, not per input.
  QStringList ids;
  for (const TWaveDevice& d : GetWaveDevices().inputs) ids << d.id;
  // The ids keep the order of the input list, so the position of the first true is the device
  // index. An empty list gives -1 as well.
  return static_cast<int>(AreWaveInDevicesUsable(ids).indexOf(true));
}

TWaveDeviceLists GetWaveDevices() {
  std::function<TWaveDeviceLists()> source;
  {
    std::lock_guard<std::mutex> g(gDeviceMutex);
    source = gDeviceSource;
  }
  return source ? source() : SystemWaveDevices();
}

int GetWaveInDeviceCount() { return static_cast<int>(GetWaveDevices().inputs.size()); }
int GetWaveOutDeviceCount() { return static_cast<int>(GetWaveDevices().outputs.size()); }
QString GetWaveInDeviceName(int index) { return DeviceName(GetWaveDevices().inputs, index); }
QString GetWaveOutDeviceName(int index) { return DeviceName(GetWaveDevices().outputs, index); }
QString GetWaveInDeviceId(int index) { return DeviceId(GetWaveDevices().inputs, index); }
QString GetWaveOutDeviceId(int index) { return DeviceId(GetWaveDevices().outputs, index); }
int FindWaveInDevice(const QString& name) { return FindDevice(GetWaveDevices().inputs, name); }
int FindWaveOutDevice(const QString& name) { return FindDevice(GetWaveDevices().outputs, name); }

// ---------------------------------------------------------------------------------------------
// Clock

namespace {
std::atomic<std::int64_t> gTimeOffsetMs{0};
}

void SetTimeOffset(std::int64_t ms) { gTimeOffsetMs.store(ms); }
std::int64_t GetTimeOffset() { return gTimeOffsetMs.load(); }

TDateTime CorrectedNow() {
  // Loaded once, so the test for 0 and the sum use the same value even if the main thread changes
  // the offset in between.
  const std::int64_t offset = gTimeOffsetMs.load();
  const TDateTime now = Now();
  if (offset == 0) return now;
  // The sum is in days: an offset of 43200000 ms adds 0.5, and a negative offset moves the time
  // back.
  return now + static_cast<double>(offset) / kMSecsPerDay;
}

// ---------------------------------------------------------------------------------------------
// Text helpers

QString JoinWithBullet(const QString& first, const QString& second) {
  // With both empty this returns the empty first text, so no lone bullet appears.
  if (second.isEmpty()) return first;
  if (first.isEmpty()) return second;
  return first + QStringLiteral(" \u2022 ") + second;
}

QString ToSingleLine(const QString& text) {
  // b and e bound the kept part, e exclusive. Trimming comes before the replacement so that line
  // breaks at the ends vanish instead of becoming blanks; a text of blanks ends with b == e and
  // gives an empty result.
  qsizetype b = 0, e = text.size();
  while (b < e && text[b].unicode() <= 0x20) ++b;
  while (e > b && text[e - 1].unicode() <= 0x20) --e;
  QString out;
  out.reserve(e - b);
  for (qsizetype i = b; i < e; ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r')) {
      // Steps over the LF of a CR LF pair so the pair yields one blank. Separate breaks are not
      // merged: "a", CR LF, LF, "b" gives two blanks.
      if (i + 1 < e && text[i + 1] == QLatin1Char('\n')) ++i;
      out += QLatin1Char(' ');
    } else if (c == QLatin1Char('\n')) {
      out += QLatin1Char(' ');
    } else {
      out += c;
    }
  }
  return out;
}

bool IsValidCorrection(double value) { return std::isfinite(value) && value >= -100.0 && value <= 100.0; }

// Copies the format without each unquoted t, so "HH:mm:ss t" becomes "HH:mm:ss " and, after the
// final cleanup, "HH:mm:ss".
QString LongTimeFormat(const QLocale& locale) {
  const QString f = locale.timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (QChar c : f) {
    // The quotes stay in the output because the format still needs them. A doubled quote flips the
    // state twice and so leaves it as it was.
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    out += c;
  }
  // Also reduces runs of white space inside the format to one blank, which closes the gap left by
  // a t in the middle.
  return out.simplified();
}

}  // namespace vx
