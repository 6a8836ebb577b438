#pragma once
// What the audio I/O dialog shows and decides, without a window: the device lists of the three
// paths (ALSA devices, JACK servers with their channels, PulseAudio sources and sinks), the
// channel assignments, the JACK details, whether the dialog can be confirmed (CheckValues), and
// the exchange of settings with the audio input control (Set methods before, Get methods after).
// The dialog window draws these lists and forwards the user's choices here.
//
// A driver object that cannot be created (a server listed a moment ago and gone now) is never
// called: its lists hold the placeholder, the failure is shown, and OK stays hidden. With a
// driver that has no output channel the output list keeps the entry "No internal pink noise"
// selected, so that a driver with inputs only can still be confirmed.
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>

#include "audio/uAsio.h"
#include "audio/uAudioPath.h"

namespace vx {

class TWasAudio;

// One list of the dialog: its entries with their objects and the selection.
struct TSelectList {
  QStringList items;
  QVector<std::int32_t> objects;
  int itemIndex = -1;  // -1: no selection
  bool enabled = true;
  bool visible = true;

  void Clear() {
    items.clear();
    objects.clear();
    itemIndex = -1;
  }
  void Add(const QString& text, std::int32_t object) {
    items << text;
    objects << object;
  }
  int Count() const { return items.size(); }
  bool HasSelection() const { return itemIndex >= 0 && itemIndex < items.size(); }
  // The selected entry's object; fallback without a selection.
  std::int32_t SelectedObject(std::int32_t fallback = -1) const {
    return HasSelection() ? objects[itemIndex] : fallback;
  }
  QString SelectedText() const { return HasSelection() ? items[itemIndex] : QString(); }
  // Selects the entry with that object; false (selection unchanged) when none has it.
  bool SelectObject(std::int32_t object) {
    const int i = objects.indexOf(object);
    if (i < 0) return false;
    itemIndex = i;
    return true;
  }
};

// A painted check box's state.
struct TSelState {
  bool checked = false;
  bool enabled = true;
};

class TIOSelectModel {
 public:
  // was: the PulseAudio layer (may be null); wasAvailable: it found a source and a sink.
  // drivers: the JACK servers; by default those that run now.
  TIOSelectModel(TWasAudio* was, bool wasAvailable, const TAsioDriverList* drivers = nullptr);

  // ---- Set methods (before the dialog shows) ----
  void SetWaveChannel(bool isFirstChannel, std::int32_t inputMode);
  void SetWaveOption(bool isWide, bool isExt);
  void SetInputAssign(std::int32_t inAssign);
  void SetWaveIDs(std::int32_t inputID, std::int32_t outputID);
  void SetAudioMode(std::int32_t theAudioMode);
  bool SetAsioGuid(const QString& aGuid);
  // The driver list entry of that name (without regard to case), else the first; false when the
  // list is empty.
  bool SelectAsioDeviceByName(const QString& name);
  void SetAsioOutId(std::int32_t aOutId);
  void SetAsioDetails(bool useM1, bool repAll, std::int32_t buSi, bool use96);
  // The stored PulseAudio devices; the lists select them (else the default source, else item 0).
  void SetWasDevices(const QString& wasIn, const QString& wasOut);
  // Fills the JACK channel lists of the selected driver (also the handler of a new choice).
  void cbASIODeviceChange();
  // A new choice in the PulseAudio source list.
  void cbInWasChange();
  // "Scan Again": the PulseAudio lists anew.
  void Rescan();
  // Decides whether OK is offered.
  void CheckValues();
  // The driver's control panel (JACK has none: the text says where its settings are made).
  void OpenControlPanel();
  // The 3-second press on the JACK picture: the details panel stays for this dialog.
  void ShowAsioDetails();

  // ---- Get methods (after OK) ----
  std::int32_t GetAudioMode() const { return myAudioMode; }
  bool GetWavewide() const { return true; }
  bool GetWaveExt() const { return true; }
  bool IsFirstChannel() const { return cbZuordnung.itemIndex == 0; }
  QString GetAsioGuid() const;
  std::int32_t GetAsioOutId() const { return cbASIOOut.SelectedObject(-1); }
  std::int32_t GetWasOutId() const { return cbOutWas.SelectedObject(-1); }
  std::int32_t GetWaveOutId() const { return cbWaveOut.SelectedObject(-1); }
  bool GetAsio96() const { return sAsio96.checked; }
  bool GetAsioModeOne() const { return sCM1.checked; }
  bool GetAsioReportAll() const { return sShowAll.checked; }
  std::int32_t MaxAsioSize() const;
  bool IsAsioDetails() const { return showAd && myAudioMode == ioAsio; }
  bool CanConfirm() const { return pbOkVisible; }

  // ---- what the dialog shows ----
  TSelectList cbSelIO, cbWaveOut, cbZuordnung;                              // ALSA
  TSelectList cbASIODevice, cbASIOInput, cbASIOInputV, cbASIOOut, cbAsioSize;  // JACK
  TSelectList cbInWas, cbWasZuordnung, cbOutWas;                             // PulseAudio
  TSelState sAsio96, sCM1, sShowAll;
  bool pbAmWASVisible = false;
  bool pbOkVisible = false;
  bool showAd = false;
  bool validWave = false;
  QString label2Text;      // label of the measurement input
  QString wasDevString;    // the selected source described
  QString driverError;     // why the selected driver cannot be used (empty: it can)
  QString driverNote;      // the answer of the control panel button
  QStringList warnings;    // warning boxes (an unknown channel mode)
  std::int32_t myAudioMode = ioWave;
  std::int32_t myMicMode = kChannelModeOne;
  std::int32_t inID = -1, outID = -1;
  TAsioDriverList treiberliste;

 private:
  void FillWaveLists();
  void FillWasLists();
  TWasAudio* was_;
  bool wasAvailable_;
  QString wasIn_, wasOut_;
};

// The exchange of the main window with the dialog: the settings handed in before the dialog
// shows (channelMode 1 or 3), and read back after OK. Cancel reads nothing but the two channel
// sides (as the main window does in both cases).
void IOSelectHandIn(TIOSelectModel& dlg, const TAudioSettings& s, std::int32_t channelMode);
// Returns false when a JACK choice was incomplete and the wave input was taken instead (the
// main window then shows texts 46 and 47).
bool IOSelectTakeOver(const TIOSelectModel& dlg, TAudioSettings& s, std::int32_t channelMode, const TWasAudio* was);
void IOSelectTakeSides(const TIOSelectModel& dlg, TAudioSettings& s);

}  // namespace vx
