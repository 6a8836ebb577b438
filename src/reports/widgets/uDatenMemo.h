#pragma once
// The value list of a measurement (TAuswertung::DatenStringList) shown in a memo.
#include <QLocale>

class QPlainTextEdit;

namespace vx {

class TDaten;

// Replaces memo's lines with the value list of DataL in one update (no repaint line by line) and
// puts the caret at the start, scrolled into view. markOver flags the records above a limit;
// wLeq, wLeqK and wPeak choose the listed quantities. Without a measurement the memo is emptied.
void DatenMemoDirekt(TDaten* DataL, QPlainTextEdit* memo, bool markOver, bool wLeq, bool wLeqK, bool wPeak,
                     const QLocale& locale = QLocale());

}  // namespace vx
