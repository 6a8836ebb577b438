/*
 * Renames a default file that could not be read to a free name, then saves the measurement through
 * TDaten::SaveToFile. A rename that fails ends the call before the save.
 */
#include "data/uDefaultFile.h"

#include <QFile>

#include <exception>

#include "data/uDaten.h"

namespace vx {

namespace {

// The first free name of "<file>.unread", "<file>.unread-2", ...; empty when none is free.
QString FreeAsideName(const QString& file) {
  const QString base = file + QString::fromLatin1(kDefaultFileUnreadSuffix);
  if (!QFile::exists(base)) return base;
  // Tries the numbers 2 to 999, so the search ends even in a crowded folder.
  for (int n = 2; n < 1000; ++n) {
    const QString name = base + QStringLiteral("-%1").arg(n);
    if (!QFile::exists(name)) return name;
  }
  return QString();
}

}  // namespace

bool SaveDefaultMeasurementFile(TDaten& daten, const QString& file, bool& unread, QString& failure) {
  failure.clear();
  if (unread) {
    if (QFile::exists(file)) {
      const QString aside = FreeAsideName(file);
      if (aside.isEmpty() || !QFile::rename(file, aside)) {
        failure = QStringLiteral("the unreadable file could not be moved aside");
        return false;
      }
    }
    // Cleared before the save, so a retry after a failed save moves nothing aside again.
    unread = false;
  }
  try {
    if (!daten.SaveToFile(file, QString())) failure = QStringLiteral("not saved");
  } catch (const std::exception& e) {
    failure = QString::fromLocal8Bit(e.what());
  } catch (...) {
    failure = QStringLiteral("unknown error");
  }
  return failure.isEmpty();
}

}  // namespace vx
