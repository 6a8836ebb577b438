#pragma once
// TDMXData: the four DMX scenes of 512 channels (normal, warning, limit exceeded, no
// measurement), the Art-Net addressing of the target node and the ArtDmx packet. Every setting
// lives in three slots: slot 2 is the live set, slots 0 and 1 are backups taken before the
// options dialog and the scene editor. The scenes are fixed storage: the scene editor writes
// into the live scene through the reference GetData gives.
//
// Addressing is masked where it is read and set (sub-net and universe 4 bits, net 7 bits), and
// every change of it rebuilds the packet header, so the packets always carry the address shown.
// A universe above 15 read from the store is kept as it is (GetUniverse) and not folded into
// another universe: while it stands, UniverseInRange is false and the output sends nothing.
#include <QString>

#include <array>
#include <cstdint>

#include "common/uArtNetDefaults.h"

namespace vx {

class TRegistry;

using TDmxScene = std::array<std::uint8_t, 512>;

inline constexpr int kArtNetPort = 6454;
inline constexpr int kArtDmxSize = 530;

// Scene modes: 0 normal, 1 warning, 2 exceeded, 3 blackout, 4 no measurement; 16..18 and 20
// the scenes being edited; 254 and 255 blackout requests.
class TDMXData {
 public:
  TDMXData();

  void BackItUp(int slot);
  void RestoreBackUp(int slot);
  void SaveToReg(TRegistry& reg) const;
  void LoadFromReg(TRegistry& reg);

  QString GetIp() const { return sets_[2].ip; }
  // Refuses (false, nothing changed) anything but a dotted IPv4 address.
  bool SetIp(const QString& ip);
  int GetSubNode() const { return sets_[2].subNode & 15; }
  void SetSubNode(int v);
  int GetSubUni() const { return sets_[2].uni & 15; }
  // The universe as stored, unmasked; outside 0..15 only after loading such a value.
  int GetUniverse() const { return sets_[2].uni; }
  bool UniverseInRange() const { return sets_[2].uni >= 0 && sets_[2].uni <= 15; }
  void SetUniverse(int v);
  int GetNode() const { return sets_[2].node & 127; }
  void SetNode(int v);
  // net = bits 8..14, sub-net = bits 4..7, universe = bits 0..3.
  void SetAddress(int portAddress);
  int GetPortAddress() const { return GetNode() * 256 + GetSubNode() * 16 + GetSubUni(); }
  bool GetUseIt() const { return sets_[2].use; }
  void SetUseIt(bool on) { sets_[2].use = on; }
  std::uint32_t GetDMXShowBits() const { return sets_[2].show; }
  void GetDMXShow(bool& peak, bool& leq, bool& leqK) const;
  void SetDMXShow(bool peak, bool leq, bool leqK);
  void SetDMXShowBits(std::uint32_t bits) { sets_[2].show = bits & 7u; }

  // The live scene of a mode (0/16 normal, 1/17 warning, 2/18 exceeded, 4/20 no measurement);
  // nullptr for any other mode.
  TDmxScene* GetData(int mode);
  // One channel (0..511) of the live scene of edit mode 16, 17, 18 or 20 (modulo 64).
  void UpdateVal(int mode, int channel, std::uint8_t value);
  // The ArtDmx packet for a mode (the buffer itself, kArtDmxSize bytes).
  const std::uint8_t* GetSendData(int mode);
  void Reset() { oldMode_ = -1; }
  const std::array<std::uint8_t, kArtDmxSize>& Packet() const { return artNetOut_; }

 private:
  struct TSet {
    std::array<TDmxScene, 5> scenes{};  // by mode 0, 1, 2, (3 unused), 4
    QString ip = QString::fromLatin1(kDefaultArtNetIp);
    int subNode = 0, uni = 0, node = 0;
    std::uint32_t show = 7;
    bool use = false;
  };
  void BuildHeader();

  std::array<TSet, 3> sets_;
  std::array<std::uint8_t, kArtDmxSize> artNetOut_{};
  int oldMode_ = -1;
  int runMode_ = 0;
};

}  // namespace vx
