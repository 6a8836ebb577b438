#pragma once
// Writing the settings measurement as the default measurement file, the one way the program
// does it (the shut-down, the close request and the settings dialogs' OK).
#include <QString>

namespace vx {

class TDaten;

// The ending of a default measurement file that could not be read, kept beside the new one:
// "<file>.unread", or "<file>.unread-2", "-3" ... when that name is taken.
inline constexpr const char* kDefaultFileUnreadSuffix = ".unread";

// Saves daten as the default measurement file. When unread is set (the file existed at start-up
// but could not be read) the file is first moved aside to a free ".unread" name and unread is
// cleared; a file that cannot be moved aside is never written over: the save fails. False with
// the reason in failure when nothing was written (nothing is thrown).
bool SaveDefaultMeasurementFile(TDaten& daten, const QString& file, bool& unread, QString& failure);

}  // namespace vx
