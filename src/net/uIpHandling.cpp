/*
 * Lists the IPv4 addresses of the adapters in use and remembers which of them are selected.
 * SetNetInfo combines Qt's interface list with the state and speed files the system keeps per
 * adapter. FillNetList, also run by the constructor, replaces the list with new entries, so a
 * selection has to be put back afterwards by mask or by address text. IpStripText turns the
 * selected addresses into one line of display text.
 */
#include "net/uIpHandling.h"

#include <QFile>
#include <QNetworkInterface>

namespace vx {

namespace {
QString ReadSysLine(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty, which OperStateStatus turns into 0 and the speed
  // conversion into a failure.
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromLatin1(f.readLine()).trimmed();
}

QString KindText(QNetworkInterface::InterfaceType t) {
  switch (t) {
    case QNetworkInterface::Loopback: return QStringLiteral("Loopback");
    case QNetworkInterface::Virtual: return QStringLiteral("Virtual");
    case QNetworkInterface::Ethernet: return QStringLiteral("Ethernet");
    case QNetworkInterface::Wifi: return QStringLiteral("Wireless LAN");
    case QNetworkInterface::Ppp: return QStringLiteral("PPP");
    default: return QStringLiteral("Network adapter");
  }
}
}  // namespace

// 0 makes SetNetInfo skip the adapter; it covers "down" as well as a missing state. "unknown" is
// accepted because Linux commonly reports it for working adapters such as loopback.
std::uint32_t OperStateStatus(const QString& s) {
  if (s == QLatin1String("up")) return 1;
  if (s == QLatin1String("unknown")) return 4;
  if (s == QLatin1String("dormant")) return 5;
  return 0;
}

bool TIPHelper::SetNetInfo(TANetInfo& list, const QString& sysNet) {
  list.clear();
  const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface& nif : all) {
    const QString dir = sysNet + QLatin1Char('/') + nif.name() + QLatin1Char('/');
    const std::uint32_t status = OperStateStatus(ReadSysLine(dir + QStringLiteral("operstate")));
    if (status == 0) continue;
    bool ok = false;
    const qint64 speed = ReadSysLine(dir + QStringLiteral("speed")).toLongLong(&ok);
    // An adapter with two IPv4 addresses gives two entries with the same info text, and one with
    // only IPv6 addresses gives none.
    for (const QNetworkAddressEntry& e : nif.addressEntries()) {
      if (e.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
      TnetInfo n;
      n.ipV4 = e.ip().toString();
      n.info = nif.name() + QStringLiteral(": ") + KindText(nif.type());
      n.isWifi = nif.type() == QNetworkInterface::Wifi;
      n.status = status;
      n.speedK = ok && speed > 0 ? static_cast<std::uint64_t>(speed) : 0;  // virtual adapters say -1
      list.push_back(n);
    }
  }
  return true;
}

TIpHandling::TIpHandling() { FillNetList(); }

bool TIpHandling::FillNetList() {
  netInfoList.clear();
  const bool ok = TIPHelper::SetNetInfo(netInfoList);
  // An empty list counts as failure too, although SetNetInfo itself reports success.
  return ok && !netInfoList.empty();
}

int TIpHandling::GetNumActive() const {
  int n = 0;
  for (const TnetInfo& i : netInfoList) n += i.selected ? 1 : 0;
  return n;
}

QString TIpHandling::GetIp(int id) const {
  // An id is a position in the list and holds only until the list is filled again.
  if (id < 0 || id >= GetNumIps()) return QString();
  return netInfoList[static_cast<std::size_t>(id)].ipV4;
}

QString TIpHandling::GetInfo(int id) const {
  if (id < 0 || id >= GetNumIps()) return QStringLiteral("Invalid Id: ") + QString::number(id);
  return netInfoList[static_cast<std::size_t>(id)].info;
}

bool TIpHandling::GetIpState(int id) const {
  if (id < 0 || id >= GetNumIps()) return false;
  return netInfoList[static_cast<std::size_t>(id)].selected;
}

void TIpHandling::SetIpState(int id, bool useIt) {
  if (id < 0 || id >= GetNumIps()) return;
  netInfoList[static_cast<std::size_t>(id)].selected = useIt;
}

std::int32_t TIpHandling::GetUseState() const {
  std::uint32_t mask = 0;
  // Entries 0 and 2 selected give 5. The loop ends at 32 because shifting a 32-bit value further
  // is undefined; entry 31 makes the signed result negative.
  for (std::size_t i = 0; i < netInfoList.size() && i < 32; ++i)
    if (netInfoList[i].selected) mask |= 1u << i;
  return static_cast<std::int32_t>(mask);
}

void TIpHandling::SetUseState(std::int32_t m) {
  const std::uint32_t mask = static_cast<std::uint32_t>(m);
  // The index test comes before the shift for the same reason, so entries from 32 on are
  // deselected. Bits go by position, so a mask fits only a list in the same order.
  for (std::size_t i = 0; i < netInfoList.size(); ++i) netInfoList[i].selected = i < 32 && (mask >> i) & 1u;
}

QString TIpHandling::GetUseIpText() const {
  QStringList on;
  for (const TnetInfo& i : netInfoList)
    if (i.selected) on << i.ipV4;
  return on.join(QLatin1Char(';'));
}

void TIpHandling::SetUseIpText(const QString& text) {
  const QStringList on = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  // Matches by address and so does not depend on the list's order. The match is exact, unknown
  // addresses are ignored, and an empty text deselects everything.
  for (TnetInfo& i : netInfoList) i.selected = on.contains(i.ipV4);
}

QString IpStripText(const TIpHandling* list, int port, bool tls, bool running, const QString& noServerText) {
  if (!list || list->GetNumIps() == 0) return QString();
  QStringList parts;
  for (const TnetInfo& i : list->netInfoList) {
    if (!i.selected) continue;
    // Port 8080 adds ":8080" to each address, while port 80 is left out.
    parts << (port == 80 ? i.ipV4 : i.ipV4 + QLatin1Char(':') + QString::number(port));
  }
  // With nothing selected, the no-server text appears only while the server is not running.
  if (parts.isEmpty()) return running ? QString() : noServerText;
  // The scheme stands once, before the first address; further addresses follow after a bullet.
  return (tls ? QStringLiteral("https://") : QStringLiteral("http://")) + parts.join(QStringLiteral(" \u2022 "));
}

}  // namespace vx
