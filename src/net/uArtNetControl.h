#pragma once
// TArtNetControl: the Art-Net packets besides ArtDmx (ArtPoll, ArtPollReply) and the list of
// discovered output ports. TPollAnswers: which pollers are answered when the answer delay ends.
//
// A received packet counts only with the "Art-Net\0" identifier. Every field of a received
// ArtPollReply is bounds-checked; a port is listed when its output bit is set and its protocol
// bits say DMX512 (so output-only 0x80 and bidirectional 0xC0 ports both appear).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace vx {

inline constexpr int kOpPoll = 0x2000;
inline constexpr int kOpPollReply = 0x2100;
inline constexpr int kOpDmx = 0x5000;
inline constexpr int kArtPollReplySize = 239;

struct TArtDevice {
  QString Name;
  QString ShortName;
  QString Ip;
  std::uint16_t adr = 0;
  bool selected = false;
};
using TaArtDevice = std::vector<TArtDevice>;

class TArtNetControl {
 public:
  // The OpCode of an Art-Net packet; -1 without the identifier or shorter than 10 bytes.
  static int GetCommand(const QByteArray& d);
  // The common header; false (nothing written) for a buffer shorter than 12 bytes.
  static bool InitHeader(QByteArray& packet, int opcode);
  static QByteArray GetPoll();
  // An ArtPollReply for the local address (host order) announcing the port address the ArtDmx
  // packets carry (net, sub-net, universe); its one input port reports data received while
  // sending, otherwise disabled. The poll counter advances, restarting at 0 after 10000.
  QByteArray AnswerToPoll(std::uint32_t ownAddr, int universe, int subNet, int net, bool sending, int statusCode,
                          const QString& statusText);
  // Adds the output ports of a received ArtPollReply; false when it is not one or is cut short
  // (ports read before stay).
  bool CheckOpPollReply(const QByteArray& d);
  int AddDevice(const TArtDevice& dev);
  int GetIdByAdr(int adr) const;
  int GetNumDevices() const { return static_cast<int>(ArtDevices.size()); }
  QString GetInfoById(int id) const;
  QString GetIpById(int id) const;
  std::uint16_t GetAddress(int id) const;
  int Ccl() const { return ccl_; }

  TaArtDevice ArtDevices;

 private:
  int ccl_ = 0;
};

// The pollers waiting for an answer: each distinct sender (address and port, with the local
// address the poll arrived on) once per answer delay, at most 16.
struct TPoller {
  std::uint32_t from = 0;
  std::uint16_t port = 0;
  std::uint32_t local = 0;
  bool operator==(const TPoller&) const = default;
};

class TPollAnswers {
 public:
  static constexpr std::size_t kMax = 16;
  // Remembers a poller; false when it is already waiting or the list is full.
  bool Add(const TPoller& p);
  std::vector<TPoller> Take();
  bool Empty() const { return waiting_.empty(); }

 private:
  std::vector<TPoller> waiting_;
};

}  // namespace vx
