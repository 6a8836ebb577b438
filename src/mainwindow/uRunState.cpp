/*
 * Keeps a measurement's progress in the settings store and carries its backups out of the way of
 * the next one. The state goes from 1 at the beginning to 2 at the end of the run and to 0 once
 * nothing is left to recover; IsMeasurementPending reads it together with the files found.
 * MoveBackupsAside picks a new folder, moves file after file and clears the state last, so an
 * interruption in between leaves it above 0.
 */
#include "mainwindow/uRunState.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

#include "data/uFileNames.h"
#include "platform/uRegistry.h"

namespace vx {

namespace {

bool OpenProgramKey(TRegistry& reg) { return reg.OpenKey(QStringLiteral("\\") + kRegistryKey, true); }

// A descriptor opened for reading is enough for fsync, and it is the only kind a folder allows.
// Flushing a folder makes a new or renamed entry in it durable.
bool SyncPath(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

void WriteMeasurementBegun() {
  TRegistry reg;
  if (OpenProgramKey(reg)) reg.WriteInteger(kRegMessung, 1);
  reg.CloseKey();
}

void WriteRunStart(TDateTime startTime) {
  TRegistry reg;
  if (OpenProgramKey(reg)) {
    reg.WriteBool(kRegLaeuft, true);
    reg.WriteDateTime(kRegStart, startTime);
  }
  reg.CloseKey();
}

// The state becomes 2, not 0, so the backups still count as pending after a normal stop until
// ClearMeasurementState runs.
void WriteRunEnd() {
  TRegistry reg;
  if (OpenProgramKey(reg)) {
    reg.WriteBool(kRegLaeuft, false);
    reg.WriteInteger(kRegMessung, 2);
  }
  reg.CloseKey();
}

void ClearMeasurementState() {
  TRegistry reg;
  if (OpenProgramKey(reg)) reg.WriteInteger(kRegMessung, 0);
  reg.CloseKey();
}

int ReadMeasurementState(int def) {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(QStringLiteral("\\") + kRegistryKey)) return def;
  if (!reg.ValueExists(kRegMessung)) return def;
  return reg.ReadInteger(kRegMessung, def);
}

bool IsMeasurementPending(const QString& basisPfad) {
  // Either of the two copies will do, but both kinds are needed: a header backup without a value
  // backup is not pending.
  if (FindFileNoCase(basisPfad, kDatenBackup1).isEmpty() && FindFileNoCase(basisPfad, kDatenBackup2).isEmpty())
    return false;
  if (FindFileNoCase(basisPfad, kWerteBackup1).isEmpty() && FindFileNoCase(basisPfad, kWerteBackup2).isEmpty())
    return false;
  // a missing key or value counts as pending
  return ReadMeasurementState(1) > 0;
}

bool MoveFileSynced(const QString& source, const QString& target) {
  if (QFileInfo::exists(target)) return false;
  // The system's rename, not QFile's: that one copies by itself across file systems, without the
  // flush and the file time below.
  if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0) {
    // The result is not checked, because the file already lies at its new place and the move
    // cannot be reported as failed.
    SyncPath(QFileInfo(target).absolutePath());
    return true;
  }
  // another file system: copy, flush the copy and its folder, then remove the original
  if (!QFile::copy(source, target)) {
    // A partial copy would make the next try fail at the check for an existing target.
    QFile::remove(target);
    return false;
  }
  // The copy keeps the time of the original's last write, which tells the newer of two backups.
  {
    const QDateTime written = QFileInfo(source).lastModified();
    QFile copy(target);
    if (written.isValid() && copy.open(QIODevice::ReadOnly))
      copy.setFileTime(written, QFileDevice::FileModificationTime);
  }
  // The original may go only after size, content and folder entry of the copy are confirmed; until
  // then each failure drops the copy and keeps the original.
  if (QFileInfo(target).size() != QFileInfo(source).size() || !SyncPath(target) ||
      !SyncPath(QFileInfo(target).absolutePath())) {
    QFile::remove(target);
    return false;
  }
  if (!QFile::remove(source)) {
    // both exist now; the original stays the one the next start finds
    QFile::remove(target);
    return false;
  }
  return true;
}

QString NextBackupFolder(const QString& userPfad, TDateTime today) {
  int y = 0, m = 0, d = 0;
  DecodeDate(today, y, m, d);
  const QString prefix = QDir(userPfad).filePath(
      QString(kBackupFolderPrefix) +
      QStringLiteral("%1_%2_%3_").arg(y).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0')));
  // With 0001 and 0002 present the result ends in 0003. Four digits are only the least width, so
  // 10000 follows 9999.
  for (int n = 1;; ++n) {
    const QString folder = prefix + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
    if (!QFileInfo::exists(folder)) return folder;
  }
}

TMoveBackupsResult MoveBackupsAside(const QString& basisPfad, const QString& userPfad, TDateTime today,
                                    const std::function<bool(const QString&, const QString&)>& move) {
  TMoveBackupsResult r;
  const QString folder = NextBackupFolder(userPfad, today);
  // Returning here leaves allMoved false and the stored state untouched.
  if (!QDir().mkpath(folder)) return r;
  r.folder = folder;
  for (const QString& name : AllBackupFileNames()) {
    const QString source = FindFileNoCase(basisPfad, QLatin1StringView(name.toLatin1()));
    if (source.isEmpty()) continue;
    const QString target = QDir(folder).filePath(QFileInfo(source).fileName());
    // A failed file does not stop the loop; the others are still moved.
    if (move(source, target)) {
      r.moved << name;
    } else {
      r.stayed << name;
    }
  }
  // Also true when no backup was found at all, and then the state is cleared too.
  r.allMoved = r.stayed.isEmpty();
  if (r.allMoved) ClearMeasurementState();
  return r;
}

}  // namespace vx
