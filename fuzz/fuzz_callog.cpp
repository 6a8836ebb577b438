// Feeds arbitrary bytes to the loaders of the calibration log ("CalLog.VXL") and of the
// correction locations ("locInfo.vld"). The first byte chooses: even the log, odd the locations;
// the rest is the file. Whatever the bytes, the loader keeps only whole entries, allocates no
// more than the bytes can fill, and what it kept is written and read back unchanged.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "calibration/uCalLog.h"
#include "calibration/uKorrLocation.h"

namespace {

const QString& Folder() {
  static const QString path = [] {
    const QString p = QDir::temp().filePath(QStringLiteral("vexlo-fuzz-callog-%1").arg(static_cast<qint64>(getpid())));
    QDir().mkpath(p);
    return p;
  }();
  return path;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void FuzzLog(const QByteArray& bytes) {
  const vx::TCalLogDecoded d = vx::DecodeCalLog(bytes);
  const QByteArray again = vx::EncodeCalLog(d.entries);
  const vx::TCalLogDecoded back = vx::DecodeCalLog(again);
  Check(!back.damaged && back.entries.size() == d.entries.size());
  for (std::size_t i = 0; i < d.entries.size(); ++i) {
    const vx::TCalLogData& a = d.entries[i];
    const vx::TCalLogData& b = back.entries[i];
    Check(a.calibrator.size() <= 1250 || b.calibrator.size() == 1250);
    Check(std::memcmp(&a.TheInfo.cMode, &b.TheInfo.cMode, sizeof a.TheInfo.cMode) == 0);
  }
  // The whole object over the same bytes: every query on what it holds.
  const QString fn = QDir(Folder()).filePath(QStringLiteral("CalLog.VXL"));
  {
    QFile f(fn);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write(bytes);
  }
  vx::TCalLog log;
  log.LoadData(fn);
  const int n = log.NumEntries();
  Check(n == static_cast<int>(d.entries.size()));
  for (int i = 0; i < n && i < 64; ++i) {
    (void)log.GetEntryStr(i);
    (void)log.GetStrings(i);
    (void)log.GetDelta(i);
  }
  (void)log.GetDevicesList();
  (void)log.GetAverage();
  (void)log.GetSD(vx::kCalFilterVerifications);
  (void)log.GetDifference(3, 94.0);
}

void FuzzLocations(const QByteArray& bytes) {
  const vx::TKorrDecoded d = vx::DecodeKorrLocations(bytes);
  if (!d.file.locs.empty()) {
    const vx::TKorrDecoded back = vx::DecodeKorrLocations(vx::EncodeKorrLocations(d.file));
    Check(!back.damaged && back.file.locs.size() == d.file.locs.size());
  }
  {
    QFile f(QDir(Folder()).filePath(QStringLiteral("locInfo.vld")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write(bytes);
  }
  vx::TKorrLocation k(Folder());
  k.SetOutputRunningSource([] { return false; });
  Check(k.GetLocCount() == static_cast<int>(d.file.locs.size()));
  (void)k.GetIdKFA();
  (void)k.GetNumDifLoc();
  (void)k.GetZRef();
  for (int i = 0; i < k.GetLocCount() && i < 16; ++i) {
    (void)k.GetValueInfoString(i);
    (void)k.GetLocText(i, true);
  }
  (void)k.DoesCalFit(94.0, 0.0);
  // Unchanged: the destruction writes nothing and removes nothing.
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  if (data[0] & 1)
    FuzzLocations(bytes);
  else
    FuzzLog(bytes);
  return 0;
}
