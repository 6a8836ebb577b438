#pragma once
// The list of the PC's local IPv4 addresses and which of them the web server listens on.
// TIPHelper reads the interfaces (QNetworkInterface for names, types and addresses,
// /sys/class/net/IF/{operstate,speed} for the state and link speed); TIpHandling keeps the list
// the main window reads once at start.
//
// The enabled addresses are stored twice: as the positional bit mask `UseIps` (bit i is
// address i; addresses 32 and up have no bit) and as the addresses' text, which wins on
// reading, so that an adapter added or removed since never moves the server to an address the
// user did not tick.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace vx {

struct TnetInfo {
  QString ipV4;
  QString info;  // interface name ": " kind of interface
  bool selected = false;
  bool isWifi = false;
  std::int32_t port = 0;
  std::uint32_t status = 0;  // 1 up, 4 unknown, 5 dormant
  std::uint64_t speedK = 0;  // link speed in Mbit/s; 0 when the interface reports none
};
using TANetInfo = std::vector<TnetInfo>;

// The operational state text of /sys/class/net/IF/operstate as a status: "up" 1, "unknown" 4,
// "dormant" 5; 0 for every other state (not listed).
std::uint32_t OperStateStatus(const QString& operstate);

class TIPHelper {
 public:
  // Replaces list with the local IPv4 addresses of the interfaces that are up, unknown or
  // dormant; true when the interfaces could be read (even with none found). sysNet is the
  // folder of the interfaces' state files.
  static bool SetNetInfo(TANetInfo& list, const QString& sysNet = QStringLiteral("/sys/class/net"));
};

class TIpHandling {
 public:
  TIpHandling();  // fills the list
  explicit TIpHandling(TANetInfo list) : netInfoList(std::move(list)) {}

  bool FillNetList();
  int GetNumIps() const { return static_cast<int>(netInfoList.size()); }
  int GetNumActive() const;
  bool IsUseIp() const { return GetNumActive() > 0; }
  QString GetIp(int id) const;
  QString GetInfo(int id) const;
  bool GetIpState(int id) const;
  void SetIpState(int id, bool useIt);
  std::int32_t GetUseState() const;
  void SetUseState(std::int32_t mask);
  // The enabled addresses as text ("a;b"), and setting the flags from such a text.
  QString GetUseIpText() const;
  void SetUseIpText(const QString& text);

  TANetInfo netInfoList;
};

// The address text of the main window's bottom strip: the enabled addresses in list order,
// separated by " • ", each with ":" and the port unless it is 80, the whole prefixed once by
// "https://" (TLS) or "http://"; with none enabled, empty while a measurement runs and
// noServerText otherwise; empty without any address.
QString IpStripText(const TIpHandling* list, int port, bool tls, bool running, const QString& noServerText);

}  // namespace vx
