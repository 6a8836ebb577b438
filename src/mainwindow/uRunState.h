#pragma once
// The run state of a measurement in the settings store and the crash-recovery backups between
// two program runs: the three values "Laeuft", "Start" and "Messung" under the program's key,
// the check at start-up whether the backups of an unfinished measurement wait in the base
// folder, and moving them into a dated folder of the user folder, so that a new measurement
// cannot overwrite them.
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/uDateTime.h"

namespace vx {

// Value names under the program's key.
inline const QString kRegLaeuft = QStringLiteral("Laeuft");
inline const QString kRegStart = QStringLiteral("Start");
inline const QString kRegMessung = QStringLiteral("Messung");

// "Messung" := 1: the recording begins and its backups with it.
void WriteMeasurementBegun();
// "Laeuft" := true and "Start" := startTime, in one write.
void WriteRunStart(TDateTime startTime);
// "Laeuft" := false and "Messung" := 2, in one write: stopped, not yet saved for good.
void WriteRunEnd();
// "Messung" := 0: nothing to recover.
void ClearMeasurementState();
// The stored "Messung"; def when the value or the key is missing.
int ReadMeasurementState(int def);

// True when the base folder holds a header backup and a value backup of a measurement that was
// not finished: "Messung" above 0, or missing (with the key or alone).
bool IsMeasurementPending(const QString& basisPfad);

// Moves one file to target: renamed when both lie on one file system, else copied, the copy
// flushed to the disk, and only then the original removed. False when the file is still where
// it was (a copy that could not be completed is removed again).
bool MoveFileSynced(const QString& source, const QString& target);

struct TMoveBackupsResult {
  QString folder;      // the dated folder; empty when it could not be created
  QStringList moved;   // the file names moved
  QStringList stayed;  // the file names that stayed in the base folder
  bool allMoved = false;
};

// The dated folder for the backups of today: userPfad/Backup_YYYY_MM_DD_NNNN with the smallest
// number from 0001 upward that does not exist yet.
QString NextBackupFolder(const QString& userPfad, TDateTime today);

// Creates the dated folder and moves every backup file of the base folder into it. "Messung"
// is cleared only when every file present moved, so backups left behind (a file that could not
// be moved, a folder that could not be created) are found again at the next start and are never
// deleted by the next measurement's start.
TMoveBackupsResult MoveBackupsAside(const QString& basisPfad, const QString& userPfad, TDateTime today,
                                    const std::function<bool(const QString&, const QString&)>& move = MoveFileSynced);

}  // namespace vx
