/*
 * Computes the certificate dialog's geometry and texts from plain numbers and strings. Rectangles
 * are stacked from top to bottom, each placed from the bottom of the one before, so the client
 * height comes out last. Text heights are measured first, with the same font height helpers the
 * layout uses, and passed in by the caller.
 */
#include "net/uSSLManagerLayout.h"

#include <QFileInfo>

#include "common/uMainStrings.h"
#include "platform/uBitmap32.h"
#include "platform/uRound.h"

namespace vx {

namespace {
// A density of zero or less counts as 96, giving factor 1; 144 gives 1.5.
double Factor(int pixelsPerInch) { return (pixelsPerInch > 0 ? pixelsPerInch : 96) / 96.0; }
int LabelFontHeight(double f) { return Round32(-12.375 * f); }
int EditFontHeight(double f) { return Round32(-13.75 * f); }
}  // namespace

TSSLManagerLayout SSLManagerLayout(int pixelsPerInch, int labelHeight, int editHeight, TSize button) {
  TSSLManagerLayout l;
  const double f = Factor(pixelsPerInch);
  l.factor = f;
  l.margin = Round32(15 * f);
  l.clientWidth = Round32(400 * f);
  l.labelFontHeight = LabelFontHeight(f);
  l.editFontHeight = EditFontHeight(f);
  const int m = l.margin;
  l.fileBox = {m, m, l.clientWidth - m, m + Round32(33 * f)};
  l.label = {m, l.fileBox.Bottom + m, l.clientWidth - m, l.fileBox.Bottom + m + labelHeight};
  const int editTop = l.label.Bottom + Round32(3 * f);
  const int toggle = editHeight;
  // The toggle is a square as high as the edit field and shares the file box's right edge. At
  // factor 1 with editHeight 24 the edit spans 15 to 361 and the toggle 361 to 385.
  const int editWidth = l.fileBox.Width() - toggle;
  l.edit = {m, editTop, m + editWidth, editTop + editHeight};
  l.toggle = {l.edit.Right, editTop, l.edit.Right + toggle, editTop + toggle};
  const int buttonTop = l.edit.Bottom + m;
  l.cancel = {m, buttonTop, m + button.cx, buttonTop + button.cy};
  l.ok = {l.clientWidth - m - button.cx, buttonTop, l.clientWidth - m, buttonTop + button.cy};
  l.clientHeight = l.ok.Bottom + m;
  return l;
}

TSSLManagerTextHeights SSLManagerTextHeights(int pixelsPerInch) {
  const double f = Factor(pixelsPerInch);
  TBitmap32 probe(1, 1);
  probe.Font.Name = QStringLiteral("VERDANA");
  TSSLManagerTextHeights h;
  probe.Font.Height = LabelFontHeight(f);
  h.label = probe.TextExtent(GetUiText(1198)).cy;
  probe.Font.Height = EditFontHeight(f);
  // "Ag" has both an ascender and a descender, so the height doesn't depend on what is typed.
  h.edit = probe.TextExtent(QStringLiteral("Ag")).cy + 2 * Round32(4 * f);
  return h;
}

// A folder doesn't count as a file.
bool SSLManagerFileExists(const QString& fileName) { return !fileName.isEmpty() && QFileInfo(fileName).isFile(); }

QString SSLManagerFileBoxText(const QString& fileName) {
  return SSLManagerFileExists(fileName) ? fileName : GetUiText(1200);
}

QString SSLManagerPickerStart(const QString& fileName) { return SSLManagerFileExists(fileName) ? fileName : QString(); }

QString SSLManagerPickerFilter() { return GetUiText(1195) + QStringLiteral(" (*.pfx)"); }

// Binary search over the number of kept characters, which relies on width not shrinking as text
// grows. Keeping 5 takes 3 from the start and 2 from the end.
QString ElideMiddle(const QString& text, int maxWidth, const std::function<int(const QString&)>& width) {
  if (width(text) <= maxWidth) return text;
  const QString dots = QStringLiteral("…");
  // The most characters kept (start gets the odd one) whose shortened text still fits.
  int lo = 0, hi = static_cast<int>(text.size()) - 1;
  // The bare ellipsis is the smallest result, returned even when nothing longer fits.
  QString best = dots;
  while (lo <= hi) {
    const int keep = (lo + hi) / 2;
    const int head = (keep + 1) / 2, tail = keep / 2;
    const QString candidate = text.left(head) + dots + text.right(tail);
    if (width(candidate) <= maxWidth) {
      best = candidate;
      lo = keep + 1;
    } else {
      hi = keep - 1;
    }
  }
  return best;
}

}  // namespace vx
