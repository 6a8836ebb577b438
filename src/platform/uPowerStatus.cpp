#include "platform/uPowerStatus.h"

#include <QDir>
#include <QFile>

namespace vx {

namespace {

QString ReadLine(const QString& dir, const char* name) {
  QFile f(QDir(dir).filePath(QString::fromLatin1(name)));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromLatin1(f.readLine()).trimmed();
}

}  // namespace

TPowerStatus ReadPowerStatus(const QString& root) {
  TPowerStatus st;
  const QDir dir(root);
  if (!dir.exists()) return st;
  bool mainsSeen = false, mainsOnline = false, discharging = false;
  for (const QString& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
    const QString sub = dir.filePath(entry);
    const QString type = ReadLine(sub, "type");
    if (type.compare(QLatin1String("Mains"), Qt::CaseInsensitive) == 0 ||
        type.compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0) {
      mainsSeen = true;
      if (ReadLine(sub, "online") == QLatin1String("1")) mainsOnline = true;
    } else if (type.compare(QLatin1String("Battery"), Qt::CaseInsensitive) == 0) {
      // Batteries of mice and other devices are not the computer's supply.
      const QString scope = ReadLine(sub, "scope");
      if (scope.compare(QLatin1String("Device"), Qt::CaseInsensitive) == 0) continue;
      st.hasBattery = true;
      const QString status = ReadLine(sub, "status");
      if (status.compare(QLatin1String("Discharging"), Qt::CaseInsensitive) == 0) discharging = true;
      bool ok = false;
      const int cap = ReadLine(sub, "capacity").toInt(&ok);
      if (ok && (st.percent < 0 || cap < st.percent)) st.percent = cap;
      const QString level = ReadLine(sub, "capacity_level");
      if (level.compare(QLatin1String("Critical"), Qt::CaseInsensitive) == 0) st.batteryCritical = true;
      if (level.compare(QLatin1String("Low"), Qt::CaseInsensitive) == 0) st.batteryLow = true;
    }
  }
  if (st.percent >= 0) {
    if (st.percent < 5) st.batteryCritical = true;
    if (st.percent < 33) st.batteryLow = true;
  }
  // Battery operation: a discharging battery, or a battery and a mains supply that is offline.
  if (st.hasBattery && (discharging || (mainsSeen && !mainsOnline)) && !mainsOnline) st.onMains = false;
  return st;
}

}  // namespace vx
