#pragma once
// TAuswertung: a stored measurement as the measurement protocol. The printed protocol is first
// laid out as a plan (pages of texts, lines, frames, shaded rows and the graph's area) with a text
// measure handed in, then painted on a print target. The plain-text protocol and the value list
// are lines of text.
#include <QLineF>
#include <QLocale>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "common/uPrintVars.h"
#include "data/uDaten.h"
#include "platform/uColor32.h"
#include "settings/uMainSettings.h"

namespace vx {

class TPrintTarget;

// Fonts of the printed protocol: the page title (Arial 25), normal (Arial 10), bold (Arial 11
// bold) and the small font of the file line and the table note (Arial 7).
enum TPlanFont { kFontTitle = 0, kFontNormal = 1, kFontBold = 2, kFontSmall = 3 };

// Text placement in its box.
enum TPlanAlign {
  kAlignNearNear = 0,  // left, top, wrapped at the box width
  kAlignCenter = 1,    // centred both ways
  kAlignBottomLeft = 2,
  kAlignRightCenter = 3,  // right-aligned, vertically centred
  kAlignCell = 4,         // right edge at the box's left edge, vertically centred
};

struct TPlanItem {
  enum Kind { Text, Frame, Line, Shade, Graph };
  Kind kind = Text;
  int page = 0;  // 0-based page of the run
  QRectF box;    // text box, frame, shaded row, or the graph's area on the page
  QLineF line;
  int font = kFontNormal;
  int align = kAlignNearNear;
  QString text;
};

// The print colours of the coloured graph ($00BBGGRR), as the options keep them.
struct TPrintColours {
  TColor leq = kDefaultPrintColors[0];
  TColor leqK = kDefaultPrintColors[1];
  TColor peak = kDefaultPrintColors[2];
  TColor grid = kDefaultPrintColors[3];  // labels and grid
};

// What the graph page draws.
struct TGraphChoice {
  bool colour = true;
  bool leq = true, leqK = true, peak = true;
  TPrintColours colours;
};

struct TProtocolPlan {
  std::vector<TPlanItem> items;
  int pages = 0;          // pages of the run
  int headers = 0;        // page headers drawn (equals pages)
  int protocolPages = 0;  // pages of the protocol group
  int lastPageNumber = 0;
  TGraphChoice graph;
};

// The measured box of a text laid out in box with an alignment (the box's height may be exceeded).
using TPlanMeasure = std::function<QRectF(int font, const QRectF& box, int align, const QString& text)>;

// The inputs of one run.
struct TReportRequest {
  TDaten* data = nullptr;
  int langId = 2;  // 1 German, 2 English
  TPrintInfo pInfo, gInfo, eInfo;
  QLocale locale;  // program-wide format settings
  TPrintColours colours;
};

// Lays out one print run on pages of rectangle page (page units of 1/100 inch).
TProtocolPlan PlanProtocol(const TReportRequest& request, const QRectF& page, const TPlanMeasure& measure);

// The result of a run on a target.
enum class TPrintResult { Printed, NothingSelected, NoData, Failed };

// The lines of the place of the event: its name, then street, postcode and town on one line; a
// part not entered (empty or "---") is left out, so no empty line or lone comma stands there.
// Empty when nothing was entered.
QStringList PlaceLines(const TDaten& d);

class TAuswertung {
 public:
  TAuswertung() = default;
  // Prints the protocol of DataL on target: plans it with the target's text metrics, then paints
  // every page. With no group selected no device is opened. On any failure (the device does not
  // open, a page is refused, the graph cannot be drawn, the output cannot be written) the run is
  // discarded and ErrorText says why.
  TPrintResult DoProt(TDaten* DataL, TPrintTarget& target, int langId, const TPrintInfo& pInfo, const TPrintInfo& gInfo,
                      const TPrintInfo& eInfo);
  QString ErrorText() const { return error_; }
  const TProtocolPlan& LastPlan() const { return plan_; }
  // The colours of the coloured graph for the next runs (the defaults until set).
  void SetPrintColours(const TPrintColours& c) { colours_ = c; }

  // The plain-text protocol in the user-interface language: lines with tabs between label and
  // value. Empty when the measurement is absent or not loaded.
  static QStringList MemoProtokoll(TDaten* Daten, const QLocale& locale = QLocale());
  // The list of every value record: header, then one line per record.
  static void DatenStringList(TDaten* DataL, QStringList& SL, bool markOver, bool wLeq, bool wLeqK, bool wPeak,
                              const QLocale& locale = QLocale());

 private:
  QString error_;
  TProtocolPlan plan_;
  TPrintColours colours_;
};

// The title of a print job: text 952, a blank and the event name.
QString PrintJobTitle(TDaten& data, int langId);

// Paints a plan on an open target (every page, new pages as the plan says). False when a page is
// refused or the graph cannot be drawn.
bool PaintPlan(const TProtocolPlan& plan, TDaten& data, int langId, TPrintTarget& target, QString& error);

}  // namespace vx
