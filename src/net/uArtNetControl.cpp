/*
 * Builds and reads the Art-Net poll and poll-reply packets, lists the output ports found and
 * collects pollers until they are answered. A received reply passes GetCommand, then
 * CheckOpPollReply takes its fields apart and gives each accepted port to AddDevice, which keeps
 * one entry per port address. Packets to send start with InitHeader, after which the remaining
 * fields are written at fixed offsets. The ids taken by the getters are positions in ArtDevices.
 */
#include "net/uArtNetControl.h"

#include <algorithm>
#include <cstring>

#include "platform/uUdpSocket.h"

namespace vx {

namespace {
constexpr char kId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
constexpr std::uint16_t kOem = 0x0000;
constexpr std::uint16_t kEsta = 0x7FF0;  // the range set aside for prototypes

// Bytes [from, limit) up to the first zero as plain text: control characters become blanks.
QString FieldText(const QByteArray& d, int from, int limit) {
  // Reading stops at the field's limit and at the packet's end as well as at a zero, so an
  // unterminated name cannot run into the next field.
  QString s;
  for (int i = from; i < limit && i < d.size() && d[i] != 0; ++i) {
    const auto c = static_cast<unsigned char>(d[i]);
    s += c < 0x20 || c == 0x7F ? QLatin1Char(' ') : QChar(c);
  }
  return s;
}
}  // namespace

int TArtNetControl::GetCommand(const QByteArray& d) {
  // The size test must come first, as it covers the eight identifier bytes and the two opcode
  // bytes. The opcode is sent low byte first: 0x00, 0x21 gives 0x2100.
  if (d.size() < 10 || std::memcmp(d.constData(), kId, 8) != 0) return -1;
  return static_cast<unsigned char>(d[8]) | (static_cast<unsigned char>(d[9]) << 8);
}

bool TArtNetControl::InitHeader(QByteArray& p, int opcode) {
  if (p.size() < 12) return false;
  // Clears the whole packet, so it has to run before any other field is written.
  p.fill(0);
  std::memcpy(p.data(), kId, 8);
  p[8] = static_cast<char>(opcode & 0xFF);
  p[9] = static_cast<char>((opcode >> 8) & 0xFF);
  p[10] = 0;
  p[11] = 14;
  return true;
}

QByteArray TArtNetControl::GetPoll() {
  QByteArray p(14, 0);
  InitHeader(p, kOpPoll);
  p[12] = 0x0C;
  p[13] = 0x40;
  return p;
}

QByteArray TArtNetControl::AnswerToPoll(std::uint32_t own, int universe, int subNet, int net, bool sending,
                                        int statusCode, const QString& statusText) {
  QByteArray p(kArtPollReplySize, 0);
  // The version bytes the header puts at 10 and 11 do not survive here: a poll reply carries the
  // IP address at 10 to 13.
  InitHeader(p, kOpPollReply);
  // Only the low byte of a value is kept, so two-byte fields take two calls; kEsta becomes 0xF0 at
  // 24 and 0x7F at 25.
  auto put = [&p](int at, int v) { p[at] = static_cast<char>(v & 0xFF); };
  for (int i = 0; i < 4; ++i) put(10 + i, static_cast<int>(own >> (24 - 8 * i)));
  put(14, 0x36), put(15, 0x19);
  put(16, 0x19), put(17, 0x50);
  put(18, net & 0x7F), put(19, subNet & 0x0F);
  put(20, kOem >> 8), put(21, kOem);
  put(22, 0);
  put(23, 0xC8);
  put(24, kEsta), put(25, kEsta >> 8);
  const QByteArray shortName("Vexlo 25 96");
  std::memcpy(p.data() + 26, shortName.constData(), static_cast<std::size_t>(shortName.size()));
  const QByteArray longName("Vexlo 25 96     ");
  std::memcpy(p.data() + 44, longName.constData(), static_cast<std::size_t>(longName.size()));
  // Status 1 with the counter at 7 gives "#0001 [0007] " and the status text. The cut at 63 bytes
  // leaves byte 171 zero, so the text stays terminated before the next field at 172.
  const QByteArray report =
      (QStringLiteral("#") + QStringLiteral("%1").arg(statusCode & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper() +
       QStringLiteral(" [") + QStringLiteral("%1").arg(ccl_, 4, 10, QLatin1Char('0')) + QStringLiteral("] ") +
       statusText)
          .toLatin1()
          .left(63);
  std::memcpy(p.data() + 108, report.constData(), static_cast<std::size_t>(report.size()));
  put(172, 0), put(173, 1);
  put(174, 0x40);
  // Good input: bit 7 data received, bit 3 input disabled (the ports that do not exist too).
  put(178, sending ? 0x80 : 0x08), put(179, 0x08), put(180, 0x08), put(181, 0x08);
  put(186, universe & 0x0F);
  put(200, 1);
  // Repeats the own address from bytes 10 to 13, which must be filled by now.
  for (int i = 0; i < 4; ++i) p[207 + i] = p[10 + i];
  put(211, 0);
  put(212, 0x08);
  put(213, 0xC0);
  put(224, 0x08), put(225, 0x15);
  put(226, 0), put(227, 32);
  // Advances after the report is built, so the first reply shows 0000.
  ccl_ = ccl_ >= 10000 ? 0 : ccl_ + 1;
  return p;
}

bool TArtNetControl::CheckOpPollReply(const QByteArray& d) {
  if (GetCommand(d) != kOpPollReply) return false;
  // Every field up to the last switch-out byte must be there.
  if (d.size() < 194) return false;
  TArtDevice dev;
  dev.Name = FieldText(d, 44, 108);
  dev.ShortName = FieldText(d, 26, 44);
  const auto b = [&d](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(d[i])); };
  dev.Ip = Ip4ToText((b(10) << 24) | (b(11) << 16) | (b(12) << 8) | b(13));
  // Net goes to bits 8 to 14 and sub-net to bits 4 to 7; each port adds its own low four bits. Net
  // 1, sub-net 2 and port switch 3 give 0x0123, which is 291.
  const std::uint16_t base = static_cast<std::uint16_t>(((b(18) & 0x7F) << 8) | ((b(19) & 0x0F) << 4));
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t type = b(174 + i);
    if (!(type & 0x80) || (type & 0x3F) != 0) continue;  // output bit, DMX512
    dev.adr = static_cast<std::uint16_t>(base | (b(190 + i) & 0x0F));
    AddDevice(dev);
  }
  return true;
}

int TArtNetControl::AddDevice(const TArtDevice& dev) {
  // A port address already listed only has its names refreshed. Its selected flag stays, so
  // repeated replies neither add duplicates nor undo a selection.
  const int id = GetIdByAdr(dev.adr);
  if (id < 0) {
    ArtDevices.push_back(dev);
    return GetNumDevices() - 1;
  }
  ArtDevices[static_cast<std::size_t>(id)].Name = dev.Name;
  ArtDevices[static_cast<std::size_t>(id)].ShortName = dev.ShortName;
  return id;
}

int TArtNetControl::GetIdByAdr(int adr) const {
  for (int i = GetNumDevices() - 1; i >= 0; --i)
    if (ArtDevices[static_cast<std::size_t>(i)].adr == adr) return i;
  return -1;
}

QString TArtNetControl::GetInfoById(int id) const {
  if (id < 0 || id >= GetNumDevices()) return QStringLiteral("Invalid ArtnetInfo ID: ") + QString::number(id);
  const TArtDevice& d = ArtDevices[static_cast<std::size_t>(id)];
  return d.Name + QStringLiteral(" \u2022 ") + d.Ip + QStringLiteral(" \u2022 ") + QString::number(d.adr);
}

QString TArtNetControl::GetIpById(int id) const {
  if (id < 0 || id >= GetNumDevices()) return QString();
  return ArtDevices[static_cast<std::size_t>(id)].Ip;
}

std::uint16_t TArtNetControl::GetAddress(int id) const {
  // 0 is also a valid port address, so the result alone does not tell an invalid id.
  if (id < 0 || id >= GetNumDevices()) return 0;
  return ArtDevices[static_cast<std::size_t>(id)].adr;
}

bool TPollAnswers::Add(const TPoller& p) {
  // Two polls are equal only if sender address, port and local address all match; one sender
  // reaching two local addresses waits twice.
  if (waiting_.size() >= kMax || std::find(waiting_.begin(), waiting_.end(), p) != waiting_.end()) return false;
  waiting_.push_back(p);
  return true;
}

std::vector<TPoller> TPollAnswers::Take() {
  std::vector<TPoller> out;
  // Swapping empties the waiting list in the same step, so the next delay starts with room for new
  // pollers.
  out.swap(waiting_);
  return out;
}

}  // namespace vx
