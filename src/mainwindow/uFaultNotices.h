#pragma once
// Texts the program gives when something around it fails during a run: the settings store that
// could not be read completely, a gap in the sound input, and the test signal that ended with a
// lost input.
#include <QString>

namespace vx {

// The settings store file could not be read completely: the values read stay, the others start
// from their defaults, and the file as it was is kept as copy.
QString SettingsStorePartlyReadText(const QString& file, const QString& copy);

// The event of a gap in the sound input: from start (a local time as shown) for seconds, without samples.
QString InputGapEventText(const QString& start, double seconds);

// The input was lost during the search for the loudest position: the search ended and its test
// signal is off.
QString TestSignalEndedText();

// The test signal's output went away (its sound server, or its device while the server lives):
// the signal is off.
QString TestSignalLostText();

}  // namespace vx
