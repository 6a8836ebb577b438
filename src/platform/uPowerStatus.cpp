/*
 * Reads the power-supply folder into a scan, condenses the scan into a status and reports when a
 * later status differs. The watcher takes a first reading as its baseline, and from then on the
 * timer, UPower's signals and the owner's own calls lead to Check, which reads the folder again.
 * The signals serve only as a wake-up: their content is not used.
 */
#include "platform/uPowerStatus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace vx {

namespace {

// A file that is missing or cannot be opened gives an empty string. That matches none of the words
// compared below, so an absent attribute simply leaves its field of the scan unchanged.
QString ReadLine(const QString& dir, const char* name) {
  QFile f(QDir(dir).filePath(QString::fromLatin1(name)));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromLatin1(f.readLine()).trimmed();
}

}  // namespace

TPowerSupplyScan ScanPowerSupplies(const QString& root) {
  TPowerSupplyScan scan;
  const QDir dir(root);
  if (!dir.exists()) return scan;
  for (const QString& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
    ++scan.supplies;
    const QString sub = dir.filePath(entry);
    const QString type = ReadLine(sub, "type");
    if (type.compare(QLatin1String("Mains"), Qt::CaseInsensitive) == 0 ||
        type.compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0) {
      scan.mainsSeen = true;
      if (ReadLine(sub, "online") == QLatin1String("1")) scan.mainsOnline = true;
    } else if (type.compare(QLatin1String("Battery"), Qt::CaseInsensitive) == 0) {
      // Only an explicit "0" skips the battery; one without a "present" file counts.
      if (ReadLine(sub, "present") == QLatin1String("0")) continue;
      // Batteries of mice and other devices are not the computer's supply.
      const QString scope = ReadLine(sub, "scope");
      if (scope.compare(QLatin1String("Device"), Qt::CaseInsensitive) == 0) continue;
      scan.hasBattery = true;
      const QString status = ReadLine(sub, "status");
      if (status.compare(QLatin1String("Discharging"), Qt::CaseInsensitive) == 0) scan.discharging = true;
      if (status.compare(QLatin1String("Charging"), Qt::CaseInsensitive) == 0) scan.charging = true;
      bool ok = false;
      const int cap = ReadLine(sub, "capacity").toInt(&ok);
      // Keeps the lowest charge: 80 and then 35 give 35. The test for a negative value lets the
      // first reading replace the -1, and text that is not a number is passed over.
      if (ok && (scan.percent < 0 || cap < scan.percent)) scan.percent = cap;
      const QString level = ReadLine(sub, "capacity_level");
      if (level.compare(QLatin1String("Critical"), Qt::CaseInsensitive) == 0) scan.levelCritical = true;
      if (level.compare(QLatin1String("Low"), Qt::CaseInsensitive) == 0) scan.levelLow = true;
    }
  }
  return scan;
}

// The battery needs more than its presence to count as the source: a full one without a mains
// entry leaves onMains true, and so does a discharging one while a mains supply is online.
TPowerStatus ReadPowerStatus(const QString& root) {
  const TPowerSupplyScan scan = ScanPowerSupplies(root);
  TPowerStatus st;
  st.hasBattery = scan.hasBattery;
  st.percent = scan.percent;
  st.batteryCritical = scan.levelCritical;
  st.batteryLow = scan.levelLow;
  // An unknown charge of -1 must not fall below the limits. 4 sets both flags, 20 only batteryLow,
  // and 33 neither.
  if (st.percent >= 0) {
    if (st.percent < 5) st.batteryCritical = true;
    if (st.percent < 33) st.batteryLow = true;
  }
  // Battery operation: a discharging battery, or a battery and a mains supply that is offline.
  if (scan.hasBattery && (scan.discharging || (scan.mainsSeen && !scan.mainsOnline)) && !scan.mainsOnline)
    st.onMains = false;
  return st;
}

namespace {
const QString kUPowerService = QStringLiteral("org.freedesktop.UPower");
}  // namespace

// Receives UPower's property changes (QtDBus delivers signals to slots of a QObject).
class TPowerSlot : public QObject {
  Q_OBJECT
 public:
  explicit TPowerSlot(TPowerWatcher* w) : w_(w) {}
 public slots:
  void Changed() { w_->Check(); }

 private:
  TPowerWatcher* w_;
};

TPowerWatcher::TPowerWatcher(std::function<void()> onChange, const QString& root, int pollMs, bool useUPower)
    : onChange_(std::move(onChange)), root_(root) {
  StartPolling(pollMs);
  if (useUPower) ListenToUPower(QDBusConnection::systemBus());
}

TPowerWatcher::TPowerWatcher(std::function<void()> onChange, const QString& root, int pollMs, const QString& busAddress)
    : onChange_(std::move(onChange)), root_(root) {
  StartPolling(pollMs);
  // Qt keeps bus connections by name, so each watcher makes a name of its own, which the
  // destructor later uses to close just that connection.
  static int counter = 0;
  ownConnection_ = QStringLiteral("vexlo-power-%1").arg(++counter);
  ListenToUPower(QDBusConnection::connectToBus(busAddress, ownConnection_));
}

void TPowerWatcher::StartPolling(int pollMs) {
  // Read even when pollMs is 0, so that the first Check has a real status to compare with and the
  // starting state is not reported as a change.
  last_ = ReadPowerStatus(root_);
  if (pollMs <= 0) return;
  auto* timer = new QTimer(this);
  QObject::connect(timer, &QTimer::timeout, this, [this] { Check(); });
  timer->start(pollMs);
}

void TPowerWatcher::ListenToUPower(const QDBusConnection& bus) {
  // Asked once, at construction. Without the service upower_ stays false, and changes are found by
  // the timer or the owner's calls to Check.
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kUPowerService)) return;
  receiver_ = new TPowerSlot(this);
  receiver_->setParent(this);
  // Any property change of UPower or of its devices (on battery, percentage, warning level).
  QDBusConnection b(bus);
  // The empty object path matches every path of the service. SLOT finds Changed by its name at run
  // time, so renaming the slot would still compile but break the connection.
  upower_ = b.connect(kUPowerService, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                      QStringLiteral("PropertiesChanged"), receiver_, SLOT(Changed()));
}

// A private connection is closed as a whole. The system bus connection is shared within the
// process, so only this watcher's subscription is taken off it.
TPowerWatcher::~TPowerWatcher() {
  if (!ownConnection_.isEmpty()) {
    QDBusConnection::disconnectFromBus(ownConnection_);
  } else if (upower_) {
    QDBusConnection::systemBus().disconnect(kUPowerService, QString(),
                                            QStringLiteral("org.freedesktop.DBus.Properties"),
                                            QStringLiteral("PropertiesChanged"), receiver_, SLOT(Changed()));
  }
}

void TPowerWatcher::Check() {
  const TPowerStatus now = ReadPowerStatus(root_);
  if (now == last_) return;
  // Stored before the handler runs, so that LastStatus already gives the new status there and a
  // nested Check does not report the same change again.
  last_ = now;
  if (onChange_) onChange_();
}

}  // namespace vx

#include "uPowerStatus.moc"
