/*
 * Keeps the DMX scenes and the Art-Net address, stores and loads them through the registry, and
 * fills the ArtDmx packet. The setters and getters work on slot 2, while BackItUp and
 * RestoreBackUp copy whole sets to and from the other two. BuildHeader writes the address into the
 * packet, and GetSendData adds the channels of the requested mode. One packet buffer is reused for
 * every send.
 */
#include "net/uDMXData.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

#include "platform/uRegistry.h"
#include "platform/uUdpSocket.h"

namespace vx {

namespace {
// These double as the registry value names, indexed by mode. Mode 3 has no scene to store, so its
// entry is null and the save and load loops leave it out.
const char* const kSceneNames[5] = {"DMX Normal", "DMX Warn", "DMX Over", nullptr, "DMX No Measurement"};

// Index of a live scene by mode modulo 16, -1 for blackout and unknown modes.
int SceneIndex(int m) {
  switch (m) {
    case 0:
    case 1:
    case 2:
    case 4: return m;
    default: return -1;
  }
}
}  // namespace

TDMXData::TDMXData() { BuildHeader(); }

void TDMXData::BackItUp(int slot) {
  // Slot 2 is refused too, as it is the live set itself.
  if (slot < 0 || slot > 1) return;
  sets_[static_cast<std::size_t>(slot)] = sets_[2];
}

void TDMXData::RestoreBackUp(int slot) {
  if (slot < 0 || slot > 1) return;
  sets_[2] = sets_[static_cast<std::size_t>(slot)];
  BuildHeader();
  // Forgetting the last mode makes the next GetSendData copy the restored scene even if the mode
  // is the same as before.
  Reset();
}

void TDMXData::SaveToReg(TRegistry& reg) const {
  const TSet& s = sets_[2];
  for (int m : {0, 1, 2, 4})
    reg.WriteBinaryData(QString::fromLatin1(kSceneNames[m]), s.scenes[static_cast<std::size_t>(m)].data(), 512);
  reg.WriteInteger(QStringLiteral("DMX_SUBNODE"), GetSubNode());
  reg.WriteString(QStringLiteral("DMX_IP"), s.ip);
  reg.WriteInteger(QStringLiteral("DMX_SHOW"), static_cast<std::int32_t>(s.show));
  // A universe out of range stays in the store as it was until the user corrects it.
  reg.WriteInteger(QStringLiteral("DMX_UNI"), GetUniverse());
  reg.WriteInteger(QStringLiteral("DMX_NODE"), GetNode());
  reg.WriteBool(QStringLiteral("DMX_USE"), s.use);
}

void TDMXData::LoadFromReg(TRegistry& reg) {
  TSet& s = sets_[2];
  for (int m : {0, 1, 2, 4}) {
    const QString name = QString::fromLatin1(kSceneNames[m]);
    // A scene missing from the store keeps its present channels, whereas the settings below fall
    // back to their defaults.
    if (!reg.ValueExists(name)) continue;
    const QByteArray b = reg.ReadBinaryData(name);
    // A longer value fills the 512 channels only; a shorter one its first channels.
    std::memcpy(s.scenes[static_cast<std::size_t>(m)].data(), b.constData(),
                std::min<std::size_t>(512, static_cast<std::size_t>(b.size())));
  }
  s.subNode = reg.ReadInteger(QStringLiteral("DMX_SUBNODE"), 0) & 15;
  const QString ip = reg.ReadString(QStringLiteral("DMX_IP"), QString::fromLatin1(kDefaultArtNetIp));
  std::uint32_t a = 0;
  // Text that does not parse as an IPv4 address is replaced by the default address.
  s.ip = TextToIp4(ip, a) ? ip.trimmed() : QString::fromLatin1(kDefaultArtNetIp);
  s.show = static_cast<std::uint32_t>(reg.ReadInteger(QStringLiteral("DMX_SHOW"), 7)) & 7u;
  s.uni = reg.ReadInteger(QStringLiteral("DMX_UNI"), 0);  // unmasked: see UniverseInRange
  s.node = reg.ReadInteger(QStringLiteral("DMX_NODE"), 0) & 127;
  s.use = reg.ReadBool(QStringLiteral("DMX_USE"), false);
  BuildHeader();
  Reset();
}

bool TDMXData::SetIp(const QString& ip) {
  std::uint32_t a = 0;
  if (!TextToIp4(ip, a)) return false;
  sets_[2].ip = Ip4ToText(a);
  return true;
}

void TDMXData::SetSubNode(int v) {
  sets_[2].subNode = v & 15;
  BuildHeader();
}

void TDMXData::SetUniverse(int v) {
  sets_[2].uni = v & 15;
  BuildHeader();
}

void TDMXData::SetNode(int v) {
  sets_[2].node = v & 127;
  BuildHeader();
}

void TDMXData::SetAddress(int a) {
  // Address 0x0123 splits into net 1, sub-net 2 and universe 3, and GetPortAddress puts them
  // together as 291 again. Bit 15 is dropped.
  sets_[2].node = (a >> 8) & 127;
  sets_[2].subNode = (a >> 4) & 15;
  sets_[2].uni = a & 15;
  BuildHeader();
}

void TDMXData::GetDMXShow(bool& peak, bool& leq, bool& leqK) const {
  // Bit 0 is peak, bit 1 leq and bit 2 leqK, so 5 shows peak and leqK.
  const std::uint32_t b = sets_[2].show;
  peak = b & 1u, leq = b & 2u, leqK = b & 4u;
}

void TDMXData::SetDMXShow(bool peak, bool leq, bool leqK) {
  sets_[2].show = (peak ? 1u : 0u) | (leq ? 2u : 0u) | (leqK ? 4u : 0u);
}

TDmxScene* TDMXData::GetData(int mode) {
  if (mode < 0) mode = runMode_;
  // Clearing bit 4 maps an edit mode to its scene, 17 to 1. The next line turns away modes above
  // 31, as 256 would otherwise pass for scene 0.
  const int i = SceneIndex(mode & 0xEF);  // 16..20 are the scenes being edited
  if ((mode & ~0x1F) != 0 || i < 0) return nullptr;
  return &sets_[2].scenes[static_cast<std::size_t>(i)];
}

void TDMXData::UpdateVal(int mode, int channel, std::uint8_t value) {
  // After the modulo, 81 counts as 17. Only modes for which GetData returns a scene get past the
  // next line, so the result can be dereferenced unchecked.
  const int m = mode % 64;
  if (m != 16 && m != 17 && m != 18 && m != 20) return;
  if (channel < 0 || channel > 511) return;
  (*GetData(m))[static_cast<std::size_t>(channel)] = value;
}

void TDMXData::BuildHeader() {
  artNetOut_.fill(0);
  // Eight bytes take in the literal's terminating zero, which belongs to the identifier.
  std::memcpy(artNetOut_.data(), "Art-Net", 8);
  artNetOut_[8] = 0x00;
  artNetOut_[9] = 0x50;  // OpCode 0x5000, low byte first
  artNetOut_[10] = 0;
  artNetOut_[11] = 14;  // protocol version 14
  artNetOut_[12] = 0;   // the next packet carries sequence 1
  artNetOut_[13] = 1;
  artNetOut_[14] = static_cast<std::uint8_t>(GetSubNode() * 16 + GetSubUni());
  artNetOut_[15] = static_cast<std::uint8_t>(GetNode());
  // The length is sent high byte first, unlike the opcode: 2 * 256 + 0 = 512.
  artNetOut_[16] = 2;
  artNetOut_[17] = 0;  // 512 channels
}

const std::uint8_t* TDMXData::GetSendData(int mode) {
  // Live modes copy the channels only when the mode changes. Edit modes 16 to 20 copy on every
  // call, so a value just edited goes out with the next packet.
  if ((mode & 0xF0) != 0 || mode != oldMode_) {
    const int i = SceneIndex(mode % 16);
    // The sign test matters because -16 % 16 is 0 and would pick the normal scene. Modes without a
    // scene, such as 3, 254 and 255, send all zeros.
    if (i >= 0 && mode >= 0)
      std::memcpy(artNetOut_.data() + 18, sets_[2].scenes[static_cast<std::size_t>(i)].data(), 512);
    else
      std::memset(artNetOut_.data() + 18, 0, 512);
  }
  // Runs 1 to 255 and then back to 1; it skips 0 because Art-Net reads sequence 0 as sequencing
  // switched off.
  artNetOut_[12] = artNetOut_[12] >= 255 ? 1 : static_cast<std::uint8_t>(artNetOut_[12] + 1);
  oldMode_ = mode;
  return artNetOut_.data();
}

}  // namespace vx
