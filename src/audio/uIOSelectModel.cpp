/*
 * Fills the choices of the audio setup dialog for ALSA, PulseAudio and JACK and decides whether
 * they can be confirmed. A row in a device or channel list carries the device index or channel
 * number as its object, -1 for a "none" row, so a filtered list still leads back to the full one.
 * Setters store the wanted values and refill lists; CheckValues then derives pbOkVisible from
 * mode, selections and driver error. The microphone mode has to be set before a JACK driver is
 * selected, because it decides whether the reference input list is filled.
 */
#include "audio/uIOSelectModel.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/uWasAudio.h"
#include "common/uMainStrings.h"
#include "common/uVXTools.h"
#include "platform/uRound.h"

namespace vx {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
constexpr std::int32_t kAsioSizes[6] = {128, 256, 512, 1024, 2048, 4096};
}  // namespace

// wasAvailable_ can be true only with a non-null was, which is why the list code dereferences was_
// after testing that flag alone.
TIOSelectModel::TIOSelectModel(TWasAudio* was, bool wasAvailable, const TAsioDriverList* drivers)
    : was_(was), wasAvailable_(wasAvailable && was) {
  for (std::int32_t size : kAsioSizes) cbAsioSize.Add(QStringLiteral("%1 Bytes").arg(size), size);
  // Row 3 is 1024, the same fallback SetAsioDetails uses for a size that is not in the table.
  cbAsioSize.itemIndex = 3;
  FillWasLists();
  pbAmWASVisible = wasAvailable_;
  treiberliste = drivers ? *drivers : ListAsioDrivers();
  for (int i = 0; i < treiberliste.size(); ++i) cbASIODevice.Add(treiberliste[i].name, i);
  if (treiberliste.isEmpty()) SetAudioMode(ioWave);
  label2Text = GetUiText(342);
}

// ---- ALSA --------------------------------------------------------------------------------------

void TIOSelectModel::FillWaveLists() {
  cbSelIO.Clear();
  cbWaveOut.Clear();
  const TWaveDeviceLists devices = GetWaveDevices();
  // Only inputs and outputs that can be opened now are offered (a plugin whose server does not
  // run, or whose device the machine lacks, is none); each is tried once while the dialog lives,
  // all those not tried yet at once, inputs and outputs together.
  QStringList untriedIn, untriedOut;
  // Inputs and outputs have separate caches, since one id can appear in both directions and open
  // in only one of them.
  for (const TWaveDevice& d : devices.inputs)
    if (!usableInputs_.contains(d.id) && !untriedIn.contains(d.id)) untriedIn << d.id;
  for (const TWaveDevice& d : devices.outputs)
    if (!usableOutputs_.contains(d.id) && !untriedOut.contains(d.id)) untriedOut << d.id;
  if (!untriedIn.isEmpty() || !untriedOut.isEmpty()) {
    const TWaveDevicesUsable usable = AreWaveDevicesUsable(untriedIn, untriedOut, whileWaiting_);
    // Results are matched to ids by position; an answer missing from the returned list counts as
    // not usable.
    for (int i = 0; i < untriedIn.size(); ++i) usableInputs_.insert(untriedIn[i], usable.inputs.value(i, false));
    for (int i = 0; i < untriedOut.size(); ++i) usableOutputs_.insert(untriedOut[i], usable.outputs.value(i, false));
  }
  // The object is the index in devices.inputs, not the row: if device 0 is unusable, row 0 carries
  // object 1.
  for (int i = 0; i < devices.inputs.size(); ++i)
    if (usableInputs_.value(devices.inputs[i].id, false)) cbSelIO.Add(devices.inputs[i].name, i);
  // With no usable input a disabled placeholder row stands in, validWave goes false so that
  // CheckValues hides OK in ALSA mode, and the output list stays empty.
  if (cbSelIO.Count() == 0) {
    // No input device found.
    cbSelIO.Add(GetUiText(48), -1);
    cbSelIO.itemIndex = 0;
    cbSelIO.enabled = false;
    validWave = false;
    cbWaveOut.enabled = false;
    return;
  }
  // A wanted device that is gone or was filtered out falls back to the first row.
  if (!cbSelIO.SelectObject(inID)) cbSelIO.itemIndex = 0;
  cbSelIO.enabled = cbSelIO.Count() > 1;
  cbWaveOut.Add(GetUiText(1139), -1);
  // An output that does not open, plays into nothing (ALSA's "null") or leads to JACK is not
  // offered.
  for (int i = 0; i < devices.outputs.size(); ++i)
    if (usableOutputs_.value(devices.outputs[i].id, false)) cbWaveOut.Add(devices.outputs[i].name, i);
  if (!cbWaveOut.SelectObject(outID)) cbWaveOut.itemIndex = 0;
  cbWaveOut.enabled = cbWaveOut.Count() > 1;
  validWave = true;
}

// Row 0 stands for the first channel in both modes. Any other mode leaves the list empty and adds
// a warning.
void TIOSelectModel::SetWaveChannel(bool isFirstChannel, std::int32_t inputMode) {
  cbZuordnung.Clear();
  if (inputMode == kChannelModeOne) {
    cbZuordnung.Add(GetUiText(44), 0);
    cbZuordnung.Add(GetUiText(45), 1);
  } else if (inputMode == kChannelModeTwo) {
    cbZuordnung.Add(GetUiText(42), 0);
    cbZuordnung.Add(GetUiText(43), 1);
  } else {
    warnings << QStringLiteral("Invalid Audio Assign, Id: %1").arg(inputMode);
    return;
  }
  cbZuordnung.itemIndex = isFirstChannel ? 0 : 1;
}

void TIOSelectModel::SetWaveOption(bool, bool) { FillWaveLists(); }

// The ids are stored first because FillWaveLists selects by them, and CheckValues comes last
// because it reads the validWave set there.
void TIOSelectModel::SetWaveIDs(std::int32_t inputID, std::int32_t outputID) {
  inID = inputID;
  outID = outputID;
  FillWaveLists();
  CheckValues();
}

void TIOSelectModel::SetInputAssign(std::int32_t inAssign) {
  myMicMode = inAssign;
  if (inAssign == kChannelModeOne)
    label2Text = GetUiText(342);
  else if (inAssign == kChannelModeTwo)
    label2Text = GetUiText(336);
  else
    label2Text = QStringLiteral("Invalide Input Mode, Id: %1").arg(inAssign);
  // The source list depends on the mode just stored: mono sources are offered only with one
  // microphone.
  FillWasLists();
}

// ---- PulseAudio ----------------------------------------------------------------------------------

void TIOSelectModel::FillWasLists() {
  cbInWas.Clear();
  cbOutWas.Clear();
  if (!wasAvailable_) {
    cbWasZuordnung.visible = false;
    wasDevString.clear();
    return;
  }
  // Stereo sources first; with one microphone the mono ones follow.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && myMicMode != kChannelModeOne) break;
    for (int i = 0; i < was_->Num_in(); ++i) {
      const TDeviceInfo d = was_->Get_Info_In(i);
      if (d.max48E <= 0 && d.max48S <= 0) continue;
      // Pass 0 skips mono sources (true == true) and pass 1 skips stereo ones (false == false), so
      // no source is added twice.
      if (d.IsMono == (pass == 0)) continue;
      cbInWas.Add(d.DeviceName, i);
    }
  }
  // The wanted source is tried first, then the server's default, then the first row. Either of the
  // first two may fail because the filter above left that source out.
  if (!cbInWas.SelectObject(was_->GetInId(wasIn_)) && !cbInWas.SelectObject(was_->GetInId(was_->GetInDefault())) &&
      cbInWas.Count() > 0)
    cbInWas.itemIndex = 0;
  cbInWasChange();
  cbOutWas.Add(GetUiText(1139), -1);
  for (int i = 0; i < was_->Num_out(); ++i) {
    const TDeviceInfo d = was_->Get_Info_Out(i);
    if (d.max48E > 0 || d.max48S > 0) cbOutWas.Add(d.DeviceName, i);
  }
  if (!cbOutWas.SelectObject(was_->GetOutId(wasOut_))) cbOutWas.itemIndex = 0;
}

void TIOSelectModel::SetWasDevices(const QString& wasIn, const QString& wasOut) {
  wasIn_ = wasIn;
  wasOut_ = wasOut;
  FillWasLists();
  CheckValues();
}

void TIOSelectModel::cbInWasChange() {
  if (!wasAvailable_ || !cbInWas.HasSelection()) {
    cbWasZuordnung.visible = false;
    wasDevString.clear();
    return;
  }
  const TDeviceInfo d = was_->Get_Info_In(cbInWas.SelectedObject());
  cbWasZuordnung.visible = !d.IsMono;
  // Shows the larger of the two values: with max48E 24 and max48S 16 the text begins with 24 and
  // ends in "exclusive". A tie counts as exclusive too.
  wasDevString = QString::number(std::max(d.max48E, d.max48S)) + QLatin1Char(' ') + GetUiText(895);
  if (d.IsMono) wasDevString += QStringLiteral(", mono");
  if (d.max48E >= d.max48S) wasDevString += QStringLiteral(", exclusive");
}

// Without a was_ object the flag keeps its false value. The selection is rebuilt from wasIn_ and
// wasOut_.
void TIOSelectModel::Rescan() {
  if (was_) wasAvailable_ = was_->Rescan();
  pbAmWASVisible = wasAvailable_;
  FillWasLists();
  CheckValues();
}

// ---- JACK ------------------------------------------------------------------------------------

void TIOSelectModel::SetAudioMode(std::int32_t theAudioMode) {
  myAudioMode = theAudioMode;
  CheckValues();
}

// Only selects the row; the channel lists still belong to the previous driver until
// cbASIODeviceChange runs. An unknown identifier leaves the selection as it was.
bool TIOSelectModel::SetAsioGuid(const QString& aGuid) {
  int found = -1;
  for (int i = 0; i < treiberliste.size(); ++i)
    if (treiberliste[i].id == aGuid) found = i;
  if (found < 0) return false;
  return cbASIODevice.SelectObject(found);
}

// Falls back to the first driver when no name matches, so true means that something is selected,
// not that the name was found.
bool TIOSelectModel::SelectAsioDeviceByName(const QString& name) {
  for (int i = 0; i < cbASIODevice.Count(); ++i)
    if (cbASIODevice.items[i].compare(name, Qt::CaseInsensitive) == 0) {
      cbASIODevice.itemIndex = i;
      return true;
    }
  if (cbASIODevice.Count() == 0) return false;
  cbASIODevice.itemIndex = 0;
  return true;
}

QString TIOSelectModel::GetAsioGuid() const {
  const std::int32_t i = cbASIODevice.SelectedObject(-1);
  return i >= 0 && i < treiberliste.size() ? treiberliste[i].id : QString();
}

// Opens the selected driver just long enough to read its channels and rates; drv closes over this
// function's scope and is destroyed on return. The lists are cleared first, so a failed driver
// leaves no channels of the previous one.
void TIOSelectModel::cbASIODeviceChange() {
  cbASIOInput.Clear();
  cbASIOInputV.Clear();
  cbASIOOut.Clear();
  driverError.clear();
  driverNote.clear();
  sAsio96.enabled = false;
  int inputs = 0, outputs = 0;
  std::unique_ptr<TOpenASIO> drv;
  const std::int32_t sel = cbASIODevice.SelectedObject(-1);
  if (sel >= 0 && sel < treiberliste.size()) {
    drv = std::make_unique<TOpenASIO>(treiberliste[sel].id);
    // A driver object that could not be created is shown as such and never called.
    if (!drv->HasDriver() || drv->Init(nullptr) != 1) {
      driverError = GetUiText(46) + kCrLf + (drv->Busy() ? JackBusyText() : AsioErrorText(ASE_NotPresent));
      // From here a null drv marks the failure: inputs stays 0, so fillInputs never dereferences
      // it, and the output loop and rate check test it.
      drv.reset();
    } else {
      drv->GetChannels(inputs, outputs);
    }
  }
  auto fillInputs = [&](TSelectList& list) {
    if (inputs < 1) {
      // The placeholder's object -1 makes CheckValues refuse the selection in JACK mode.
      list.Add(GetUiText(491), -1);
    } else {
      for (int ch = 0; ch < std::min(inputs, 256); ++ch) {
        TASIOChannelInfo ci;
        ci.channel = ch;
        ci.isInput = 1;
        drv->GetChannelInfo(ci);
        list.Add(QString::fromLocal8Bit(ci.name), ch);
      }
    }
    list.itemIndex = 0;
  };
  fillInputs(cbASIOInput);
  cbASIOInputV.visible = myMicMode == kChannelModeTwo;
  // The reference list gets the same channels as the measurement list, and both start on row 0. OK
  // therefore stays hidden in this mode until the two differ.
  if (myMicMode == kChannelModeTwo) fillInputs(cbASIOInputV);
  cbASIOOut.Add(GetUiText(1139), -1);
  for (int ch = 0; drv && ch < std::min(outputs, 512); ++ch) {
    TASIOChannelInfo ci;
    ci.channel = ch;
    ci.isInput = 0;
    drv->GetChannelInfo(ci);
    cbASIOOut.Add(QString::fromLocal8Bit(ci.name), ch);
  }
  // The first channel; a driver without outputs keeps "No internal pink noise".
  cbASIOOut.itemIndex = cbASIOOut.Count() > 1 ? 1 : 0;
  if (drv) {
    // The box can be ticked only if the driver accepts 96 kHz, and starts ticked only if it
    // already runs at that rate.
    sAsio96.enabled = drv->CanSampleRate(96000) == ASE_OK;
    double rate = 0;
    sAsio96.checked = sAsio96.enabled && drv->GetSampleRate(rate) == ASE_OK && Round(rate) == 96000;
  } else {
    sAsio96.checked = false;
  }
  CheckValues();
}

// An unknown channel falls back to row 0, the entry without output.
void TIOSelectModel::SetAsioOutId(std::int32_t aOutId) {
  if (!cbASIOOut.SelectObject(aOutId)) cbASIOOut.itemIndex = cbASIOOut.Count() > 0 ? 0 : -1;
  CheckValues();
}

// use96 replaces the tick that cbASIODeviceChange derived, so this has to follow the driver
// selection; a later driver change overwrites it again. A size of 2048 selects row 4, while an
// unlisted 300 selects row 3.
void TIOSelectModel::SetAsioDetails(bool useM1, bool repAll, std::int32_t buSi, bool use96) {
  sCM1.checked = useM1;
  sShowAll.checked = repAll;
  sAsio96.checked = use96;
  int item = 3;
  for (int i = 0; i < 6; ++i)
    if (kAsioSizes[i] == buSi) item = i;
  cbAsioSize.itemIndex = item;
}

std::int32_t TIOSelectModel::MaxAsioSize() const {
  // The row indexes kAsioSizes directly, which holds because the constructor adds the sizes in
  // table order.
  return cbAsioSize.HasSelection() ? kAsioSizes[cbAsioSize.itemIndex] : -1;
}

// Uses a driver object of its own that lives for this call. A driver that does not open sets
// driverError, which hides OK in JACK mode; a panel that fails to open only leaves a note.
void TIOSelectModel::OpenControlPanel() {
  driverNote.clear();
  const std::int32_t sel = cbASIODevice.SelectedObject(-1);
  if (sel < 0 || sel >= treiberliste.size()) return;
  TOpenASIO drv(treiberliste[sel].id);
  if (!drv.HasDriver() || drv.Init(nullptr) != 1) {
    driverError = GetUiText(46) + kCrLf + AsioErrorText(ASE_NotPresent);
    CheckValues();
    return;
  }
  if (drv.ControlPanel() != ASE_OK) driverNote = GetUiText(14);
}

void TIOSelectModel::ShowAsioDetails() {
  if (myAudioMode == ioAsio) showAd = true;
}

// ---- confirmation ------------------------------------------------------------------------------

void TIOSelectModel::CheckValues() {
  switch (myAudioMode) {
    case ioWave: pbOkVisible = validWave; break;
    case ioAsio:
      // Object -1 is the "no inputs" row. With two microphones both inputs need a real channel and
      // must differ: 0 and 1 pass, 0 and 0 do not.
      pbOkVisible = driverError.isEmpty() && cbASIOOut.HasSelection() && cbASIOInput.HasSelection() &&
                    cbASIOInput.SelectedObject() >= 0;
      if (pbOkVisible && myMicMode == kChannelModeTwo)
        pbOkVisible = cbASIOInputV.HasSelection() && cbASIOInputV.SelectedObject() >= 0 &&
                      cbASIOInputV.SelectedObject() != cbASIOInput.SelectedObject();
      break;
    case ioWas: pbOkVisible = was_ && wasAvailable_ && cbInWas.HasSelection(); break;
    default: pbOkVisible = false;
  }
}

// ---- the exchange with the audio input control ----------------------------------------------------

void TIOSelectExchange::SetWasAssignment(const QStringList& items, int selected) {
  m_.cbWasZuordnung.items = items;
  m_.cbWasZuordnung.objects.clear();
  for (int i = 0; i < items.size(); ++i) m_.cbWasZuordnung.objects << i;
  m_.cbWasZuordnung.itemIndex = selected >= 0 && selected < items.size() ? selected : -1;
}

bool TIOSelectExchange::SetAsioGuid(const QString& guid) {
  if (!m_.SetAsioGuid(guid)) return false;
  m_.cbASIODeviceChange();
  return true;
}

// Unlike the model's SelectAsioDeviceByName, this reports a missing name as false and leaves the
// selection alone, so the caller can choose the fallback.
bool TIOSelectExchange::SelectAsioDevice(const QString& name) {
  for (int i = 0; i < m_.cbASIODevice.Count(); ++i)
    if (m_.cbASIODevice.items[i].compare(name, Qt::CaseInsensitive) == 0) {
      m_.cbASIODevice.itemIndex = i;
      m_.cbASIODeviceChange();
      return true;
    }
  return false;
}

bool TIOSelectExchange::SelectFirstAsioDevice() {
  if (m_.cbASIODevice.Count() == 0) {
    m_.cbASIODeviceChange();  // the lists show that there is nothing to choose
    return false;
  }
  m_.cbASIODevice.itemIndex = 0;
  m_.cbASIODeviceChange();
  return true;
}

// Returns the channel number, or -1 for no selection or the placeholder row; in the latter case
// text still receives the placeholder's wording.
std::int32_t TIOSelectExchange::SelectedAsioInput(QString* text) const {
  if (text) *text = m_.cbASIOInput.SelectedText();
  return m_.cbASIOInput.SelectedObject(-1);
}

std::int32_t TIOSelectExchange::SelectedAsioInputV(QString* text) const {
  if (text) *text = m_.cbASIOInputV.SelectedText();
  return m_.cbASIOInputV.SelectedObject(-1);
}

}  // namespace vx
