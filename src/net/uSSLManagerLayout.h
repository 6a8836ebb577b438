#pragma once
// The certificate dialog's logic without a window: where its controls lie for a monitor's pixel
// density, the text of the file box (the file, or the request to pick one), a long path shortened
// in its middle, and where the file picker starts.
#include <QString>

#include <functional>

#include "platform/uBitmap32.h"
#include "platform/uGeometry.h"

namespace vx {

struct TSSLManagerLayout {
  double factor = 1.0;  // pixels per inch / 96
  int margin = 0;
  int clientWidth = 0, clientHeight = 0;
  int labelFontHeight = 0;  // font heights are negative: character heights in pixels
  int editFontHeight = 0;   // also the file box's
  TRect fileBox, label, edit, toggle, cancel, ok;
};

// The layout for a pixel density. labelHeight and editHeight are the heights the label and the
// edit field take for their fonts (SSLManagerTextHeights gives them); button is the painted
// buttons' size.
TSSLManagerLayout SSLManagerLayout(int pixelsPerInch, int labelHeight, int editHeight, TSize button);

// The label's height (its text's line height) and the edit field's (line height and a frame of
// 4 x factor above and below) for the fonts of a pixel density.
struct TSSLManagerTextHeights {
  int label = 0, edit = 0;
};
TSSLManagerTextHeights SSLManagerTextHeights(int pixelsPerInch);

// The file box's text: the file name when that file exists, else catalogue text 1200.
QString SSLManagerFileBoxText(const QString& fileName);
bool SSLManagerFileExists(const QString& fileName);
// The file the picker preselects: the current one when it exists, else none.
QString SSLManagerPickerStart(const QString& fileName);
// The picker's file type filter: catalogue text 1195 and "*.pfx".
QString SSLManagerPickerFilter();

// text shortened to at most maxWidth (as width measures it) by an ellipsis "…" in its middle,
// keeping as many characters of its start and end as fit; unchanged when it fits.
QString ElideMiddle(const QString& text, int maxWidth, const std::function<int(const QString&)>& width);

}  // namespace vx
