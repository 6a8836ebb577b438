/*
 * Turns a measurement's value list into the text of a memo, with painting held back until text and
 * caret are in place.
 */
#include "reports/widgets/uDatenMemo.h"

#include <QPlainTextEdit>
#include <QStringList>

#include "reports/uLEQAuswertung.h"

namespace vx {

void DatenMemoDirekt(TDaten* DataL, QPlainTextEdit* memo, bool markOver, bool wLeq, bool wLeqK, bool wPeak,
                     const QLocale& locale) {
  if (!memo) return;
  QStringList lines;
  TAuswertung::DatenStringList(DataL, lines, markOver, wLeq, wLeqK, wPeak, locale);
  // The earlier state is restored, so a memo the caller had already frozen stays frozen.
  const bool updates = memo->updatesEnabled();
  memo->setUpdatesEnabled(false);
  memo->setPlainText(lines.join(QLatin1Char('\n')));
  memo->moveCursor(QTextCursor::Start);
  memo->ensureCursorVisible();
  memo->setUpdatesEnabled(updates);
}

}  // namespace vx
