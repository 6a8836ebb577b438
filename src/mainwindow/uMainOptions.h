#pragma once
// The main window's side of the options dialog: what the dialog's model needs of the running
// program (the time-server check, the certificate dialog, the clock; the live DMX data, the
// Art-Net node list, the command queue, the scene editor and the busy cursor), implemented over
// the main window's logic and its network objects, and the conversions the round trip uses
// (TVXProMaster::ShowOptionsDialog in uMainOptions.cpp).
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "settings/uVXPOptionen.h"
#include "settings/uVXPOptionenDmx.h"

namespace vx {

class TVXProMaster;
class TDMXData;
class TArtNetControl;
class TIpHandling;

// The list position of the level meter's return time RLZ (seconds): 0.25, 0.5, 2, 3, 4, 5 and 0
// are positions 0, 1, 3, 4, 5, 6 and 7 (compared in milliseconds, rounded); any other value is
// position 2 (1 second).
int ReturnTimePos(double rlz);
// The return time of a list position; position 2 and any position outside the list are 1 second.
double ReturnTimeSeconds(int pos);

// Where the dialog opens for a caller that gives left and top as plain numbers: both 0 centre it
// on the main window; a value above 0 is the top-left corner's coordinate, one below 0 puts the
// dialog's right (or bottom) edge at its absolute value. Screen positions are never passed this
// way (they are negative on a monitor left of the primary one): such callers give TopLeft.
TOptionsPlace OptionsPlaceFromNumbers(int left, int top);

// The weighting letter of a measurement entry's filter (1 A, 2 C, anything else Z).
QString WeightingLetter(std::int32_t filter);

// The local addresses as the dialog lists them (address, description, enabled).
std::vector<TOptionLocalIp> OptionLocalIps(const TIpHandling* list);

class TMainOptionenHost : public IOptionenHost {
 public:
  explicit TMainOptionenHost(TVXProMaster& m) : m_(m) {}
  TDateTime CheckTsHost(const QString& host) override;
  bool RunCertificateDialog(TPoint at, QString& file, QString& password) override;
  TDateTime Now() override;

 private:
  TVXProMaster& m_;
};

class TMainDmxData : public IOptionenDmxData {
 public:
  explicit TMainDmxData(TDMXData& d) : d_(d) {}
  bool GetUseIt() const override;
  void SetUseIt(bool on) override;
  QString GetIp() const override;
  bool SetIp(const QString& ip) override;
  int GetNode() const override;
  void SetNode(int v) override;
  int GetSubNode() const override;
  void SetSubNode(int v) override;
  int GetUniverse() const override;
  void SetUniverse(int v) override;
  void GetDMXShow(bool& peak, bool& leq, bool& leqK) const override;
  void SetDMXShow(bool peak, bool leq, bool leqK) override;
  void BackItUp(int slot) override;
  void RestoreBackUp(int slot) override;

 private:
  TDMXData& d_;
};

class TMainArtNetNodes : public IOptionenArtNetNodes {
 public:
  explicit TMainArtNetNodes(const TArtNetControl& a) : a_(a) {}
  int GetNumDevices() const override;
  QString GetInfoById(int id) const override;
  QString GetIpById(int id) const override;
  std::uint16_t GetAddress(int id) const override;
  int GetIdByAdr(int portAddress) const override;

 private:
  const TArtNetControl& a_;
};

// The DMX page's host over the main window's DMX data and Art-Net control as they are when the
// dialog opens; codes go through the main window's command queue.
class TMainDmxHost : public IOptionenDmxHost {
 public:
  explicit TMainDmxHost(TVXProMaster& m);
  IOptionenDmxData* DmxData() override { return data_ ? &*data_ : nullptr; }
  IOptionenArtNetNodes* ArtNetNodes() override { return nodes_ ? &*nodes_ : nullptr; }
  void PostCommand(int code, int arg) override;
  bool RunSceneEditor(int scene, TPoint at) override;
  void SetBusyCursor(bool busy) override;

 private:
  TVXProMaster& m_;
  TDMXData* dmx_;
  std::optional<TMainDmxData> data_;
  std::optional<TMainArtNetNodes> nodes_;
};

}  // namespace vx
