#pragma once
// Restore of an aborted measurement: reads the crash-recovery backups of one folder (the header
// image, the header's strings, the value and block records) and rebuilds an ordinary measurement
// file from them. The restore dialog shows what ReadBackupFolder found and calls
// RebuildFromBackup when the user confirms; nothing here shows a window, and the backup files are
// never changed.
#include <QString>

#include <vector>

#include "data/uVXType.h"
#include "platform/uDateTime.h"

namespace vx {

// The last-write time of a file in local time; 0 when the file does not exist.
TDateTime GetFileLocalTime(const QString& fileName);

// What one backup folder holds. Every call starts from a blank header, so a folder without its
// string file never shows the strings of a folder looked at before.
struct TBackupFolderInfo {
  QString folder;          // the folder looked at
  QString restoreDir;      // the folder when its backups can be restored, else empty
  QString headerFile;      // the header image read, empty when none exists
  QString stringFile;      // the string file read, empty when none exists
  TsaveItHeader13 header;  // header image and strings of the folder
  TDateTime timeW1 = 0;    // last-write times of the value backups (0 when missing)
  TDateTime timeW2 = 0;
  TDateTime timeb1 = 0;    // last-write times of the block backups (0 when missing or when
  TDateTime timeb2 = 0;    // the header's value interval is not above 0)
  bool okVisible = false;  // a restore can be offered
  int messageId = 0;       // 817 no header image, 867 other version, 816 no value backup, 0 fine
  QString infoText;        // the text the dialog shows
};

// Looks at the backups of folder (ShowBackupInfo without the painting).
TBackupFolderInfo ReadBackupFolder(const QString& folder);

// The whole records of a backup file of values or blocks, from its start; a partial record at the
// end (a write cut short by a crash) is left out. ok becomes false when the file cannot be read.
std::vector<TSaveIT6> ReadValueBackup(const QString& fileName, bool* ok = nullptr);
std::vector<TBlockDaten7> ReadBlockBackup(const QString& fileName, bool* ok = nullptr);
// The whole event messages of a message backup file, from its start; a message cut short at the
// end is left out. Empty when the file cannot be read.
std::vector<TSMS> ReadSmsBackup(const QString& fileName);
// The event messages of a backup folder: of its two message files the one that holds more
// whole messages (both hold the same series from the first message, one at most one backup
// period behind).
std::vector<TSMS> ReadSmsBackups(const QString& folder);

// The two backup files of one kind (values or blocks) hold the same gap-free series from record
// 0, one of them at most one backup period behind. Picks the file to restore from: the one
// written last, unless the other one holds more whole records and the last one is the start of
// it (a write cut short by a crash, or two writes within the clock's resolution). Empty when
// neither exists.
QString ChooseRecordBackup(const QString& file1, TDateTime time1, const QString& file2, TDateTime time2,
                           int recordSize);

// A measurement rebuilt from backups, before it becomes a TDaten.
struct TRebuiltMeasurement {
  std::vector<TSaveIT6> werte;
  std::vector<TBlockDaten7> blocks;  // the backed-up blocks followed by the closing block
  TDateTime stopTime = 0;
  TMaxInfo maxima;   // over all value records
  QString lastFile;  // the backup file named in the restore message
};

// Steps of the rebuild that need no measurement object: the maxima and stop time over the value
// records, and the closing block for the part after the last backed-up block (fixed intervals) or
// for the whole measurement (moving window, whole measurement). The closing block carries the
// next free block id and defined start and end times.
TRebuiltMeasurement BuildRestoredMeasurement(const TsaveItHeader13& header, std::vector<TSaveIT6> werte,
                                             std::vector<TBlockDaten7> blocks);

// Rebuilds the measurement of info's folder, with the event messages of the run and a message
// that names the backup restored, and saves it to fileName without a password. False
// when the folder holds nothing to restore, its header is of another version, or the save fails.
// The notice that tells the user about the restored file is the caller's.
bool RebuildFromBackup(const TBackupFolderInfo& info, const QString& fileName);

}  // namespace vx
