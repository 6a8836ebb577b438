/*
 * Decides from the environment switch whether an address or host name may be used; an empty string
 * means yes, any other is the refusal text. Both refusal functions ask the switch first, so with
 * it off everything passes.
 */
#include "platform/uNetGuard.h"

#include <cstdlib>
#include <cstring>

namespace vx {

bool LoopbackOnly() {
  const char* v = std::getenv("VEXLO_LOOPBACK_ONLY");
  // Unset, empty and exactly "0" mean off; other text, even "false", means on.
  return v && std::strcmp(v, "0") != 0 && *v != '\0';
}

bool IsLoopbackV4(std::uint32_t hostOrder) { return (hostOrder >> 24) == 127; }

bool IsLoopbackAddress(const QHostAddress& a) {
  if (a.isNull()) return false;
  bool isV4 = false;
  const quint32 v4 = a.toIPv4Address(&isV4);  // also an IPv4-mapped IPv6 address
  if (isV4) return IsLoopbackV4(v4);
  return a == QHostAddress(QHostAddress::LocalHostIPv6);
}

QString RefuseAddress(const QHostAddress& a, const char* what) {
  if (!LoopbackOnly() || IsLoopbackAddress(a)) return QString();
  return QStringLiteral("Loopback-only mode: %1 to %2 refused")
      .arg(QString::fromLatin1(what), a.isNull() ? QStringLiteral("(no address)") : a.toString());
}

QString RefuseLookup(const QString& host) {
  if (!LoopbackOnly()) return QString();
  const QString h = host.trimmed();
  if (h.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return QString();
  // Parsing a literal sends no query; a real host name gives a null address and is refused.
  const QHostAddress a(h);
  if (!a.isNull() && IsLoopbackAddress(a)) return QString();
  return QStringLiteral("Loopback-only mode: lookup of %1 refused").arg(h);
}

}  // namespace vx
