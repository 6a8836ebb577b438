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
// selected, so that a driver with inputs only can still be confirmed. The ALSA input list offers
// only the inputs that open now, tried all at once with one bound; with none it says that no
// input device was found, and OK stays hidden for ALSA. Its output list offers only the outputs
// that open now, tried together with the inputs, and never those that play into nothing or lead
// to JACK.
#include <QHash>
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

  // Runs on the caller's thread while the ALSA inputs are being tried (the window serves its
  // events there); without one the caller just waits, at most once for all inputs.
  void SetWhileWaiting(std::function<void()> whileWaiting) { whileWaiting_ = std::move(whileWaiting); }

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
  TSelectList cbSelIO, cbWaveOut, cbZuordnung;                                 // ALSA
  TSelectList cbASIODevice, cbASIOInput, cbASIOInputV, cbASIOOut, cbAsioSize;  // JACK
  TSelectList cbInWas, cbWasZuordnung, cbOutWas;                               // PulseAudio
  TSelState sAsio96, sCM1, sShowAll;
  bool pbAmWASVisible = false;
  bool pbOkVisible = false;
  bool showAd = false;
  bool validWave = false;
  QString label2Text;    // label of the measurement input
  QString wasDevString;  // the selected source described
  QString driverError;   // why the selected driver cannot be used (empty: it can)
  QString driverNote;    // the answer of the control panel button
  QStringList warnings;  // warning boxes (an unknown channel mode)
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
  QHash<QString, bool> usableInputs_;   // ALSA inputs tried: whether each opened
  QHash<QString, bool> usableOutputs_;  // ALSA outputs tried: whether each opened
  std::function<void()> whileWaiting_;
};

// The dialog as the audio input control exchanges settings with it (TAudioControl::
// aSelectSCExecute): the Set and Get methods go to the model; execute shows the dialog (the
// window's modal run; tests answer at once). wasIn and wasOut are the stored PulseAudio devices,
// which the lists select.
class TIOSelectExchange : public IIOSelect {
 public:
  TIOSelectExchange(TIOSelectModel& model, std::function<bool()> execute, const QString& wasIn = QString(),
                    const QString& wasOut = QString())
      : m_(model), execute_(std::move(execute)), wasIn_(wasIn), wasOut_(wasOut) {}

  void SetWaveChannel(bool kanal, std::int32_t channelMode) override { m_.SetWaveChannel(kanal, channelMode); }
  void SetWaveOption(bool highRes, bool isExt) override { m_.SetWaveOption(highRes, isExt); }
  void SetInputAssign(std::int32_t channelMode) override {
    m_.SetInputAssign(channelMode);
    m_.SetWasDevices(wasIn_, wasOut_);
  }
  void SetWaveIDs(std::int64_t waveID, std::int32_t waveOutID) override {
    m_.SetWaveIDs(static_cast<std::int32_t>(waveID), waveOutID);
  }
  void SetWasAssignment(const QStringList& items, int selected) override;
  void SetAudioMode(std::int32_t ioMode) override { m_.SetAudioMode(ioMode); }
  bool SetAsioGuid(const QString& guid) override;
  bool SelectAsioDevice(const QString& name) override;
  bool SelectFirstAsioDevice() override;
  void SelectAsioInput(std::int32_t channel) override { m_.cbASIOInput.SelectObject(channel); }
  void SelectAsioInputV(std::int32_t channel) override { m_.cbASIOInputV.SelectObject(channel); }
  void SetAsioOutId(std::int32_t channel) override { m_.SetAsioOutId(channel); }
  void CheckValues() override { m_.CheckValues(); }
  void SetAsioDetails(bool modeOne, bool reportAll, std::int32_t maxBuffer, bool asio96) override {
    m_.SetAsioDetails(modeOne, reportAll, maxBuffer, asio96);
  }
  bool Execute() override { return execute_ ? execute_() : false; }
  bool IsAsioDetails() const override { return m_.IsAsioDetails(); }
  bool GetAsioModeOne() const override { return m_.GetAsioModeOne(); }
  std::int32_t MaxAsioSize() const override { return m_.MaxAsioSize(); }
  bool GetAsioReportAll() const override { return m_.GetAsioReportAll(); }
  std::int32_t GetAudioMode() const override { return m_.GetAudioMode(); }
  bool GetWavewide() const override { return m_.GetWavewide(); }
  bool GetWaveExt() const override { return m_.GetWaveExt(); }
  std::int64_t SelectedWaveIn() const override { return m_.cbSelIO.SelectedObject(-1); }
  std::int32_t SelectedWaveOut() const override { return m_.cbWaveOut.SelectedObject(-1); }
  bool GetAsio96() const override { return m_.GetAsio96(); }
  std::int32_t SelectedAsioInput(QString* text) const override;
  std::int32_t SelectedAsioInputV(QString* text) const override;
  std::int32_t GetAsioOutId() const override { return m_.GetAsioOutId(); }
  QString SelectedAsioDevice() const override { return m_.cbASIODevice.SelectedText(); }
  QString GetAsioGuid() const override { return m_.GetAsioGuid(); }
  int ZuordnungIndex() const override { return m_.cbZuordnung.itemIndex; }
  int WasZuordnungIndex() const override { return m_.cbWasZuordnung.itemIndex; }
  std::int32_t SelectedWasIn() const override { return m_.cbInWas.SelectedObject(-1); }
  std::int32_t GetWasOutId() const override { return m_.GetWasOutId(); }

 private:
  TIOSelectModel& m_;
  std::function<bool()> execute_;
  QString wasIn_, wasOut_;
};

}  // namespace vx
