/*
 * Shows one measurement as text, as a graph or as a table with an overview strip, and lastMode (3,
 * 1, 2) tells which view keys and wheel act on. Loading fills a new TDaten and swaps it into
 * pdaten only on success; EnableViews and then BuildOverviewNow bring flags, menus, captions and
 * marks into line with it. Steps, drags and searches in the table go through PostListStart, which
 * queues the wanted row for ListPositionMessage to clamp and repaint. PaintList in turn leaves
 * behind the row height and page size that dragging and paging use. Printing, messages and closing
 * are left to the callbacks in host_, which may be empty.
 */
#include "reports/widgets/uProtokoll.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "common/uAutoTest.h"
#include "common/uMainStrings.h"
#include "common/uPrintVars.h"
#include "common/uReportFormat.h"
#include "common/uTasteVX.h"
#include "common/uVXTools.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "data/uDaten.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"
#include "reports/uLEQAuswertung.h"
#include "reports/uProtokollLayout.h"
#include "reports/widgets/uTimeSelect.h"
#include "reports/widgets/ucsvExportSettings.h"

namespace vx {

namespace {

// The pictures PaintGlyph can draw: one triangle, two triangles, a triangle with a bar, or for
// gAll a text.
enum Glyph { gLeft, gRight, gJumpLeft, gJumpRight, gStart, gEnd, gAll };

// The text buttons of the table's right panel, top to bottom, and their captions.
constexpr struct {
  // The order is shared by index with textButtons_, TextButtonWidths and the layout plan. The
  // constructor also picks the action by it: entries 0 and 1 go to marked records, 2 to 5 are hour
  // steps.
  const char* name;
  int textId;
} kTextButtons[] = {{"pbN1", 323}, {"pbNav2", 322}, {"pbNav3", 319}, {"pbNav4", 318}, {"pbNav5", 321}, {"pbNav6", 320}};

// The negative height asks for the size of the characters without the line's extra space, as in
// Windows fonts. It is a whole number, so 12.375 gives -12.
QFont UiFont(double px, bool bold = false) {
  TFont32 f;
  f.Name = UiFontName;
  f.Height = -static_cast<int>(Round(px));
  f.Bold = bold;
  return f.ToQFont();
}

// Writes a line for an automatic test and does nothing otherwise. The flush lets a reading process
// see the line at once, even when the output is a pipe.
void Report(const QString& line) {
  if (!AutoTest()) return;
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

}  // namespace

TProtokoll::TProtokoll(QWidget* owner, TProtokollHost host) : QDialog(owner), host_(std::move(host)) {
  setObjectName(QStringLiteral("TProtokoll"));
  // Closing only tells the host, so Qt must not delete the dialog by itself.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  setModal(false);
  // An empty measurement is there from the start, because SetCaptions and the menu handlers read
  // labels and settings from pdaten without testing for null.
  pdaten = std::make_unique<TDaten>();
  lg.InitFontSettings(1);
  lg.SetBlock(false);
  // the colours of the printed graph on its white page
  lg.SetLabelColor(0x808080);
  lg.SetLEQcolor(0x800000);
  lg.SetPeakColor(0x0000FF);
  lg.SetLEQKurzColor(0x008000);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  menu_ = new QMenuBar(this);
  menu_->setObjectName(QStringLiteral("menuBar"));
  root->setMenuBar(menu_);

  auto* body = new QWidget(this);
  auto* bodyLayout = new QHBoxLayout(body);
  bodyLayout_ = bodyLayout;
  bodyLayout->setContentsMargins(15, 15, 0, 0);
  MemoProt = new QPlainTextEdit(body);
  MemoProt->setObjectName(QStringLiteral("MemoProt"));
  MemoProt->setReadOnly(true);
  MemoProt->setPlainText(GetUiText(667));
  bodyLayout->addWidget(MemoProt, 1);

  graphPage_ = new QWidget(body);
  auto* gl = new QVBoxLayout(graphPage_);
  gl->setContentsMargins(0, 0, 0, 0);
  pbMain = new TPaintBox32(graphPage_);
  pbMain->setObjectName(QStringLiteral("pbMain"));
  pbMain->OnPaintBuffer = [this](TPaintBox32& b) { PaintGraph(b); };
  gl->addWidget(pbMain, 1);
  auto* pUnten = new QWidget(graphPage_);
  pUnten->setObjectName(QStringLiteral("pUnten"));
  auto* ul = new QHBoxLayout(pUnten);
  const struct {
    const char* name;
    int glyph;
    int how;
  } graphButtons[] = {{"pbAll", gAll, 0},          {"pbGrStart", gStart, 1}, {"pbGrLeft", gLeft, 2},
                      {"pbGrJLeft", gJumpLeft, 3}, {"pbGrRight", gRight, 4}, {"pbGrJRight", gJumpRight, 5},
                      {"pbGrEnd", gEnd, 6}};
  for (const auto& g : graphButtons) {
    TPaintBox32* b = MakeButton(pUnten, g.name, 56);
    // Copied into locals because the handlers outlive the loop and its array.
    const int glyph = g.glyph, how = g.how;
    b->OnPaintBuffer = [this, glyph](TPaintBox32& box) { PaintGlyph(box, glyph); };
    // Zero points lets GraphMove use its own step of 150 for the single arrows.
    b->OnClick = [this, how](TPaintBox32&) { GraphMove(how, 0); };
    // The stretch goes in before the page-back button: all, start and left stay at the left edge,
    // the other four move to the right.
    if (g.how == 3) ul->addStretch();
    ul->addWidget(b);
    graphButtons_.push_back(b);
  }
  gl->addWidget(pUnten);
  bodyLayout->addWidget(graphPage_, 1);

  tablePage_ = new QWidget(body);
  auto* tl = new QHBoxLayout(tablePage_);
  tl->setContentsMargins(0, 0, 0, 0);
  pbList = new TPaintBox32(tablePage_);
  pbList->setObjectName(QStringLiteral("pbList"));
  pbList->OnPaintBuffer = [this](TPaintBox32& b) { PaintList(b); };
  pbList->OnMouseDown = [this](TPaintBox32& b, Qt::MouseButton, int, int y) {
    // Remembers the row the mouse went down on. moveStep is the row height of the last PaintList;
    // without one, -1 marks that no drag is running.
    moveStartPos = moveStep > 0 ? y / moveStep : -1;
    b.setCursor(Qt::SplitVCursor);
  };
  pbList->OnMouseMove = [this](TPaintBox32&, int, int y) {
    if (moveStartPos < 0 || moveStep <= 0 || !(QApplication::mouseButtons() & Qt::LeftButton)) return;
    // floor, unlike a plain cast, gives a place just above the list its own row: with rows of 20,
    // y = -5 is row -1 and not 0.
    const int r = static_cast<int>(std::floor(double(y) / moveStep));
    // The list follows the mouse: pulled from row 5 to row 7, d is -2 and a table starting at
    // record 100 starts at 98.
    const int d = moveStartPos - r;
    if (d != 0) {
      moveStartPos = r;
      PostListStart(listStartID + d);
    }
  };
  // Release and leaving the box share this, so a drag does not live on when the mouse is let go
  // outside.
  auto endDrag = [this](TPaintBox32& b) {
    moveStartPos = -1;
    b.unsetCursor();
  };
  pbList->OnMouseUp = [endDrag](TPaintBox32& b, Qt::MouseButton, int, int) { endDrag(b); };
  pbList->OnMouseLeave = endDrag;
  tl->addWidget(pbList, 1);
  pListNavi = new QWidget(tablePage_);
  pListNavi->setObjectName(QStringLiteral("pListNavi"));
  const TListStep hourSteps[] = {TListStep::ThisHour, TListStep::NextHour, TListStep::HourEarlier,
                                 TListStep::HourLater};
  for (int i = 0; i < 6; ++i) {
    // Size 0 sets no fixed size; LayoutNavi places these buttons later.
    TPaintBox32* b = MakeButton(pListNavi, kTextButtons[i].name, 0);
    const int id = kTextButtons[i].textId;
    b->OnPaintBuffer = [this, id](TPaintBox32& box) { PaintTextButton(box, id); };
    if (i == 0)
      b->OnClick = [this](TPaintBox32&) { PrevMarkedEntry(); };
    else if (i == 1)
      b->OnClick = [this](TPaintBox32&) { NextMarkedEntry(); };
    else
      b->OnClick = [this, s = hourSteps[i - 2]](TPaintBox32&) { Step(s); };
    textButtons_.push_back(b);
  }
  const struct {
    const char* name;
    int glyph;
    TListStep step;
    // The code RepeatTick turns into a step while the button is held; 0 stands for no repeat, as
    // start and end need just one move.
    int repeatCode;
  } small[] = {{"pBGoStart", gStart, TListStep::Start, 0},
               {"pbGoLeft", gLeft, TListStep::Back, 1},
               {"pbJumpLeft", gJumpLeft, TListStep::PageBack, 17},
               {"pbGoRight", gRight, TListStep::Forward, 2},
               {"pbJumpRight", gJumpRight, TListStep::PageForward, 18},
               {"pbGoEnd", gEnd, TListStep::End, 0}};
  for (const auto& s : small) {
    TPaintBox32* b = MakeButton(pListNavi, s.name, 0);
    const int glyph = s.glyph, code = s.repeatCode;
    const TListStep step = s.step;
    b->OnPaintBuffer = [this, glyph](TPaintBox32& box) { PaintGlyph(box, glyph); };
    b->OnClick = [this, step](TPaintBox32&) { Step(step); };
    // Assigning a handler replaces the one from MakeButton, so the old one is kept and called
    // inside the new; without it the button would no longer show that it is pressed.
    auto down = b->OnMouseDown;
    b->OnMouseDown = [this, down, code](TPaintBox32& box, Qt::MouseButton btn, int x, int y) {
      if (down) down(box, btn, x, y);
      if (code) RepeatDown(code);
    };
    auto up = b->OnMouseUp;
    b->OnMouseUp = [this, up](TPaintBox32& box, Qt::MouseButton btn, int x, int y) {
      // Also runs for the buttons without a repeat, where stopping an idle timer has no effect.
      RepeatUp();
      if (up) up(box, btn, x, y);
    };
    smallButtons_.push_back(b);
  }
  pbInfo = new TPaintBox32(pListNavi);
  pbInfo->setObjectName(QStringLiteral("pbInfo"));
  pbInfo->OnPaintBuffer = [this](TPaintBox32& b) { PaintInfo(b); };
  pbInfo->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton, int x, int) { ListStartFromX(x); };
  pbArrow = new TPaintBox32(pListNavi);
  pbArrow->setObjectName(QStringLiteral("pbArrow"));
  pbArrow->OnPaintBuffer = [this](TPaintBox32& b) { PaintArrow(b); };
  pbArrow->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton, int x, int) {
    moveIt = true;
    // The arrow box counts x from its own left edge, the strip from pbInfo's. Taking off the
    // offset here undoes what PaintArrow adds when it draws the triangle.
    ListStartFromX(x - pbInfo->x());
  };
  pbArrow->OnMouseMove = [this](TPaintBox32&, int x, int) {
    if (moveIt) ListStartFromX(x - pbInfo->x());
  };
  pbArrow->OnMouseUp = [this](TPaintBox32&, Qt::MouseButton, int x, int) {
    if (moveIt) ListStartFromX(x - pbInfo->x());
    moveIt = false;
  };
  tl->addWidget(pListNavi);
  // The panel is resized by the page's layout, so the filter is how the dialog learns that the
  // button stack must be placed again.
  pListNavi->installEventFilter(this);
  bodyLayout->addWidget(tablePage_, 1);
  root->addWidget(body, 1);

  pbBottomInfo = new TPaintBox32(this);
  pbBottomInfo->setObjectName(QStringLiteral("pbBottomInfo"));
  pbBottomInfo->OnPaintBuffer = [this](TPaintBox32& b) { PaintBottom(b); };
  root->addWidget(pbBottomInfo);

  tTasten.setSingleShot(false);
  connect(&tTasten, &QTimer::timeout, this, [this] { RepeatTick(); });

  setAutoFillBackground(true);

  // From here the order counts: the menus must exist before captions and views look up their
  // actions, and ApplyDpiScale sets the mySf used for the window size below.
  BuildMenus();
  ApplyDpiScale(screen() ? screen()->logicalDotsPerInch() : 96.0);
  ApplySchemeColors();
  SetCaptions();
  ShowInfoView();
  // ShowInfoView has just set 3. With 0 no view counts as chosen, so navigation keys and wheel
  // move nothing before a view is opened.
  lastMode = 0;
  resize(static_cast<int>(Round(979 * mySf)), static_cast<int>(Round(690 * mySf)));
}

TProtokoll::~TProtokoll() {
  tTasten.stop();
  // Code 3 reports the destruction itself; CloseRequest sends 2 for the mere wish to close.
  if (host_.notifyClose) host_.notifyClose(3);
}

// Makes a paint box that acts as a button: the mouse handlers keep its state in Tag, and
// PaintGlyph or PaintTextButton choose the look from it. Code that sets one of these handlers
// again must call the earlier one.
TPaintBox32* TProtokoll::MakeButton(QWidget* parent, const char* name, int size) {
  auto* b = new TPaintBox32(parent);
  b->setObjectName(QString::fromLatin1(name));
  if (size > 0) b->setFixedSize(size, size);
  b->OnMouseEnter = [](TPaintBox32& box) {
    box.Tag = ButtonHoverTag(box.Tag);
    box.Invalidate();
  };
  b->OnMouseLeave = [](TPaintBox32& box) {
    box.Tag = ButtonNormalTag(box.Tag);
    box.Invalidate();
  };
  b->OnMouseDown = [](TPaintBox32& box, Qt::MouseButton, int, int) {
    box.Tag = ButtonPressTag(box.Tag);
    box.Invalidate();
  };
  b->OnMouseUp = [](TPaintBox32& box, Qt::MouseButton, int x, int y) {
    // The release position goes in with the box's area, so the new state can depend on whether the
    // mouse is still over the button.
    box.Tag = ButtonReleaseTag(box.ClientRect(), x, y);
    box.Invalidate();
  };
  return b;
}

// Finds an action by its object name and gives null for an unknown one. The callers use the result
// untested, so a renamed action must be renamed in every lookup.
QAction* TProtokoll::Action(const QString& name) const { return findChild<QAction*>(name); }

int TProtokoll::RecordCount() const { return pdaten ? pdaten->GetWerteAnzahl() : 0; }

// Not the same as having records: a loaded file with none still has its text protocol, while
// printing and export test RecordCount.
bool TProtokoll::HasMeasurement() const { return pdaten && pdaten->Loaded(); }

bool TProtokoll::Running() const { return host_.measurementRunning && host_.measurementRunning(); }

// ---- menus ----------------------------------------------------------------------------------------

void TProtokoll::BuildMenus() {
  auto act = [this](QMenu* m, const char* name, std::function<void()> f) {
    // The dialog is the parent, whatever the menu, so that Action finds the entry and a null menu
    // is possible.
    auto* a = new QAction(this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [f = std::move(f)] { f(); });
    if (m) m->addAction(a);
    return a;
  };
  Datei1 = menu_->addMenu(QString());
  Datei1->setObjectName(QStringLiteral("Datei1"));
  // State is brought up to date just before the menu opens, because a measurement may have started
  // or ended since without telling this dialog.
  connect(Datei1, &QMenu::aboutToShow, this, [this] { DatenMenuPopup(); });
  act(Datei1, "DIN159055Laden1", [this] { DoFileSelect(); });
  act(Datei1, "aCSVEinzelwerte", [this] { CsvExport(); })->setEnabled(false);
  QAction* p = act(Datei1, "aPrintProt", [this] { PrintProt(true); });
  p->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  p->setEnabled(false);
  act(Datei1, "pmPPrintDirekt", [this] { PrintProt(false); })->setVisible(false);
  act(Datei1, "aSavePdf", [this] {
    if (pdaten && host_.savePdf && RecordCount() > 0) host_.savePdf(*pdaten);
  })->setEnabled(false);
  Datei1->addSeparator();
  act(Datei1, "Fensterschlieen1", [this] { CloseRequest(); });

  Anzeige1 = menu_->addMenu(QString());
  Anzeige1->setObjectName(QStringLiteral("Anzeige1"));
  connect(Anzeige1, &QMenu::aboutToShow, this, [this] { AnzeigeMenuPopup(); });
  act(Anzeige1, "Informationen1", [this] { ShowInfoView(); })->setCheckable(true);
  act(Anzeige1, "Protokoll1", [this] { ShowTableView(); })->setCheckable(true);
  act(Anzeige1, "Grafik1", [this] { ShowGraphView(); })->setCheckable(true);
  Anzeige1->addSeparator();
  act(Anzeige1, "mbZeitSuchen", [this] { TimeSearchDialog(); })->setVisible(false);
  QAction* all = act(nullptr, "aShowAll", [this] { GraphMove(0, 0); });
  all->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  // This action sits in no menu, so it must be added to the dialog for its shortcut to work.
  addAction(all);
  Action(QStringLiteral("Informationen1"))->setEnabled(false);
  Action(QStringLiteral("Protokoll1"))->setEnabled(false);
  Action(QStringLiteral("Grafik1"))->setEnabled(false);
  Anzeige1->menuAction()->setEnabled(false);

  Optionen1 = menu_->addMenu(QString());
  Optionen1->setObjectName(QStringLiteral("Optionen1"));
  Optionen1->menuAction()->setEnabled(false);
  connect(Optionen1, &QMenu::aboutToShow, this, [this] { OptionsPopup(); });
  Obergrenze1 = Optionen1->addMenu(QString());
  Obergrenze1->setObjectName(QStringLiteral("Obergrenze1"));
  // The number is at once text, name and data; OptionsPopup ticks the entry whose data equals the
  // value in pdaten. As the choice is stored there, another measurement brings its own.
  for (int v : {160, 140, 120, 100, 80}) {
    QAction* a = act(Obergrenze1, "", [this, v] {
      if (pdaten) pdaten->SetGraGap(v);
      pbMain->Invalidate();
    });
    a->setObjectName(QStringLiteral("gap%1").arg(v));
    a->setText(QStringLiteral("%1 dB").arg(v));
    a->setCheckable(true);
    a->setData(v);
  }
  Anzeigebereich1 = Optionen1->addMenu(QString());
  Anzeigebereich1->setObjectName(QStringLiteral("Anzeigebereich1"));
  for (int v : {40, 60, 80, 100}) {
    QAction* a = act(Anzeigebereich1, "", [this, v] {
      if (pdaten) pdaten->SetGraRange(v);
      pbMain->Invalidate();
    });
    a->setObjectName(QStringLiteral("range%1").arg(v));
    a->setText(QStringLiteral("%1 dB").arg(v));
    a->setCheckable(true);
    a->setData(v);
  }
  Kurven1 = Optionen1->addMenu(QString());
  Kurven1->setObjectName(QStringLiteral("Kurven1"));
  const struct {
    const char* name;
    // A pointer to the member lets one handler switch six flags; graph tells which menu the entry
    // belongs to and which view is repainted.
    bool TProtokoll::*flag;
    bool graph;
  } toggles[] = {{"kLeq", &TProtokoll::bkLeq, true},    {"kLeqK", &TProtokoll::bkLeqK, true},
                 {"kPeak", &TProtokoll::bkPeak, true},  {"wLeq", &TProtokoll::bwleq, false},
                 {"wLeqK", &TProtokoll::bwleqk, false}, {"wPeak", &TProtokoll::bwPeak, false}};
  Werte1 = Optionen1->addMenu(QString());
  Werte1->setObjectName(QStringLiteral("Werte1"));
  for (const auto& t : toggles) {
    bool TProtokoll::*flag = t.flag;
    const bool graph = t.graph;
    QAction* a = act(graph ? Kurven1 : Werte1, t.name, [this, flag, graph] {
      this->*flag = !(this->*flag);
      if (graph)
        pbMain->Invalidate();
      else
        pbList->Invalidate();
    });
    a->setCheckable(true);
  }
}

void TProtokoll::SetCaptions() {
  setWindowTitle(HasMeasurement() ? ViewerCaption(*pdaten) : GetUiText(228));
  Datei1->setTitle(GetUiText(228));
  const std::pair<const char*, int> texts[] = {{"DIN159055Laden1", 287},  {"aCSVEinzelwerte", 288}, {"aPrintProt", 289},
                                               {"Fensterschlieen1", 290}, {"Informationen1", 292},  {"Protokoll1", 293},
                                               {"Grafik1", 294},          {"mbZeitSuchen", 683}};
  for (const auto& [name, id] : texts) Action(QString::fromLatin1(name))->setText(GetUiText(id));
  Action(QStringLiteral("aSavePdf"))
      ->setText(GetUiLanguage() == kLangGerman ? QStringLiteral("Protokoll als PDF speichern…")
                                               : QStringLiteral("Save protocol as PDF…"));
  Action(QStringLiteral("aShowAll"))->setText(GetUiText(298));
  Anzeige1->setTitle(GetUiText(291));
  Optionen1->setTitle(GetUiText(295));
  Obergrenze1->setTitle(GetUiText(250));
  Anzeigebereich1->setTitle(GetUiText(249));
  Kurven1->setTitle(GetUiText(296));
  Werte1->setTitle(GetUiText(297));
  const int lang = GetUiLanguage();
  // The labels come from the measurement, so they are set again after a load as well as after a
  // language switch.
  const QString labels[3] = {pdaten->GetLEQLabel(lang), pdaten->GetLEQKLabel(lang), pdaten->GetPeakLabel()};
  const char* names[2][3] = {{"kLeq", "kLeqK", "kPeak"}, {"wLeq", "wLeqK", "wPeak"}};
  for (auto& row : names)
    for (int i = 0; i < 3; ++i) Action(QString::fromLatin1(row[i]))->setText(labels[i]);
  // The text protocol is made up of finished lines in the program's language, so it has to be
  // built anew; the painted views fetch their texts when they paint.
  if (lastMode == 3) ShowInfoView();
  for (TPaintBox32* b : textButtons_) b->Invalidate();
  pbList->Invalidate();
}

void TProtokoll::DatenMenuPopup() {
  const bool free = !Running();
  Action(QStringLiteral("DIN159055Laden1"))->setEnabled(free);
  const bool loaded = RecordCount() > 0;
  Action(QStringLiteral("aCSVEinzelwerte"))->setEnabled(free && loaded);
  QAction* print = Action(QStringLiteral("aPrintProt"));
  print->setEnabled(free && loaded);
  // A measurement whose stop time is not after its start time offers no printing; PrintProt tests
  // the same again.
  print->setVisible(pdaten->GetStopTime() > pdaten->GetStartTime());
  // Saving as PDF follows printing: free, with records and with a real duration.
  Action(QStringLiteral("aSavePdf"))->setEnabled(free && loaded && print->isVisible());
  QAction* direct = Action(QStringLiteral("pmPPrintDirekt"));
  // Direct printing needs everything printing needs, and in addition the host's consent.
  const bool canDirect = print->isEnabled() && print->isVisible() && host_.canPrintDirect && host_.canPrintDirect();
  direct->setVisible(canDirect);
  direct->setText(GetUiText(1214) + QStringLiteral(" (") + PrinterName + QLatin1Char(')'));
}

void TProtokoll::AnzeigeMenuPopup() {
  // The ticks are set from lastMode because Qt flips a checkable entry when it is picked: picking
  // the table again would clear its tick although the table stays in view.
  Action(QStringLiteral("Grafik1"))->setChecked(lastMode == 1);
  Action(QStringLiteral("Protokoll1"))->setChecked(lastMode == 2);
  Action(QStringLiteral("Informationen1"))->setChecked(lastMode == 3);
  // the header and the events make a text protocol even without value records
  Action(QStringLiteral("Informationen1"))->setEnabled(!Running() && HasMeasurement());
}

void TProtokoll::OptionsPopup() {
  // The flags and pdaten hold the truth and the ticks are copied from them, so changes made by
  // EnableViews show up here too.
  for (QAction* a : Obergrenze1->actions()) a->setChecked(a->data().toInt() == pdaten->GetGraGap());
  for (QAction* a : Anzeigebereich1->actions()) a->setChecked(a->data().toInt() == pdaten->GetGraRange());
  Action(QStringLiteral("kLeq"))->setChecked(bkLeq);
  Action(QStringLiteral("kLeqK"))->setChecked(bkLeqK);
  Action(QStringLiteral("kPeak"))->setChecked(bkPeak);
  Action(QStringLiteral("wLeq"))->setChecked(bwleq);
  Action(QStringLiteral("wLeqK"))->setChecked(bwleqk);
  Action(QStringLiteral("wPeak"))->setChecked(bwPeak);
}

// ---- loading ---------------------------------------------------------------------------------------

bool TProtokoll::LoadProt(const QString& fn) {
  if (!QFileInfo::exists(fn)) {
    // The title is reset only when nothing is loaded; otherwise it still names the measurement in
    // view.
    if (!HasMeasurement()) setWindowTitle(GetUiText(228));
    if (host_.message) host_.message(GetUiText(228), GetUiText(286) + QStringLiteral("\r\n") + fn);
    return false;
  }
  // The wait cursor must be taken back on every way out, which is why an exception while loading
  // becomes a plain failure below.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // A file that does not load leaves the measurement shown before as it was.
  auto fresh = std::make_unique<TDaten>();
  bool ok = false;
  try {
    ok = fresh->LoadFromFile(fn, kLoadAll) == kLoadOk && fresh->Loaded();
  } catch (const std::exception&) {
    ok = false;
  }
  if (ok) {
    // The move frees the former measurement, so no pointer or reference into the old pdaten may be
    // kept across a load.
    pdaten = std::move(fresh);
    proName = fn;
    fnt = fn;
    pbBottomInfo->Invalidate();
    // Must come before BuildOverviewNow, which looks at the enabled state of the text view and
    // works with the flags set here.
    EnableViews(true);
    BuildOverviewNow();
  }
  QApplication::restoreOverrideCursor();
  Report(QStringLiteral("VEXLO_VIEWER_LOADED %1 %2").arg(ok ? 1 : 0).arg(fn));
  return ok;
}

bool TProtokoll::LoadProt(TDaten& daten) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto fresh = std::make_unique<TDaten>();
  daten.CopyTo(*fresh);
  // Stricter than loading a file: without value records nothing is taken over. proName also stays,
  // so the file dialog still opens in the folder of the last file.
  const bool ok = fresh->GetWerteAnzahl() > 0;
  if (ok) {
    pdaten = std::move(fresh);
    fnt = pdaten->GetSaveName();
    pbBottomInfo->Invalidate();
    EnableViews(true);
    BuildOverviewNow();
  }
  QApplication::restoreOverrideCursor();
  Report(QStringLiteral("VEXLO_VIEWER_LOADED %1 running").arg(ok ? 1 : 0));
  return ok;
}

// Gives 1 when a file was loaded, 0 when loading failed and 2 when the user chose none.
int TProtokoll::DoFileSelect() {
  QFileDialog dlg(this, GetUiText(204), proName.isEmpty() ? QString() : QFileInfo(proName).absolutePath());
  const QString filter = GetUiText(39);
  // The text has the form name|pattern. The pattern is offered in upper case too, for file systems
  // that tell the cases apart: Data|*.abc becomes Data (*.abc *.ABC).
  const QString pattern = filter.section(QLatin1Char('|'), 1, 1);
  dlg.setNameFilter(filter.section(QLatin1Char('|'), 0, 0) + QStringLiteral(" (") + pattern + QLatin1Char(' ') +
                    pattern.toUpper() + QLatin1Char(')'));
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  // Qt's own dialog is made of widgets a test can reach, which the system's dialog is not.
  if (AutoTest()) dlg.setOption(QFileDialog::DontUseNativeDialog);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return 2;
  const QString fn = dlg.selectedFiles().constFirst();
  return QFileInfo::exists(fn) && LoadProt(fn) ? 1 : 0;
}

void TProtokoll::EnableViews(bool on) {
  const bool free = !Running();
  Action(QStringLiteral("Informationen1"))->setEnabled(on && free);
  Action(QStringLiteral("Protokoll1"))->setEnabled(on);
  Action(QStringLiteral("Grafik1"))->setEnabled(on);
  Anzeige1->menuAction()->setEnabled(on);
  Optionen1->menuAction()->setEnabled(on);
  Action(QStringLiteral("aCSVEinzelwerte"))->setEnabled(on && free);
  Action(QStringLiteral("aPrintProt"))->setEnabled(on && free);
  Action(QStringLiteral("aSavePdf"))->setEnabled(on && free);
  if (on) {
    pdaten->GetFlags(bkLeq, bkLeqK, bkPeak);
    // A measurement without any flag would give an empty graph, so all three curves are switched
    // on.
    if (!bkLeq && !bkLeqK && !bkPeak) bkLeq = bkLeqK = bkPeak = true;
    // A table column is shown if its curve is, and also if the measurement requires that value in
    // the protocol.
    bwleq = bkLeq || pdaten->ForceProt(0);
    bwleqk = bkLeqK || pdaten->ForceProt(1);
    bwPeak = bkPeak || pdaten->ForceProt(2);
  }
}

void TProtokoll::BuildOverviewNow() {
  // While a measurement is running this action is disabled, so the view on screen stays as it is.
  if (Action(QStringLiteral("Informationen1"))->isEnabled()) ShowInfoView();
  setWindowTitle(ViewerCaption(*pdaten));
  overview = BuildOverview(*pdaten, pbInfo->width());
  // Pixels of the strip for one record: 200 pixels for 1000 records give 0.2, so record 500 lies
  // at x = 100. Without records 1.0 avoids a division by zero.
  Adx = RecordCount() > 0 ? double(pbInfo->width()) / RecordCount() : 1.0;
  // The row may come from a longer measurement shown before.
  listStartID = ClampListStart(listStartID, RecordCount());
  SetCaptions();
  pbInfo->Invalidate();
  pbList->Invalidate();
  pbArrow->Invalidate();
  pbMain->Invalidate();
}

// ---- views -----------------------------------------------------------------------------------------

void TProtokoll::SetMode(int anzeigeMode) {
  // A table that is not enabled yet is passed over and the current view stays; numbers other than
  // 1 and 2 give the text view.
  if (anzeigeMode == 1)
    ShowGraphView();
  else if (anzeigeMode == 2) {
    if (Action(QStringLiteral("Protokoll1"))->isEnabled()) ShowTableView();
  } else
    ShowInfoView();
}

// The table page is hidden in both cases; ShowTableView calls this first and then swaps the text
// for the table.
void TProtokoll::ShowPanels(bool graph) {
  graphPage_->setVisible(graph);
  MemoProt->setVisible(!graph);
  tablePage_->setVisible(false);
}

void TProtokoll::ShowGraphView() {
  ShowPanels(true);
  Action(QStringLiteral("mbZeitSuchen"))->setVisible(false);
  // The table's value columns and the graph's curves have separate menus; the one that would
  // change nothing in this view is switched off.
  Werte1->menuAction()->setEnabled(false);
  for (QMenu* m : {Kurven1, Obergrenze1, Anzeigebereich1}) m->menuAction()->setEnabled(true);
  Action(QStringLiteral("Protokoll1"))->setChecked(false);
  lastMode = 1;
  pbMain->Invalidate();
}

void TProtokoll::ShowTableView() {
  // The steps below go back to the first record, so choosing the table while it is shown must end
  // here to keep the place.
  if (lastMode == 2 && tablePage_->isVisible()) return;
  ShowPanels(false);
  Action(QStringLiteral("mbZeitSuchen"))->setVisible(!Running());
  MemoProt->hide();
  tablePage_->show();
  Action(QStringLiteral("Protokoll1"))->setChecked(true);
  for (QMenu* m : {Kurven1, Obergrenze1, Anzeigebereich1}) m->menuAction()->setEnabled(false);
  Werte1->menuAction()->setEnabled(true);
  lastMode = 2;
  listStartID = 0;
  // resizeEvent skips a hidden table, so a size change made in another view is caught up with
  // here.
  LayoutNavi();
  pbList->Invalidate();
  pbArrow->Invalidate();
  pbInfo->Invalidate();
}

void TProtokoll::ShowInfoView() {
  ShowPanels(false);
  Werte1->menuAction()->setEnabled(true);
  for (QMenu* m : {Kurven1, Obergrenze1, Anzeigebereich1}) m->menuAction()->setEnabled(false);
  Action(QStringLiteral("Protokoll1"))->setChecked(false);
  Action(QStringLiteral("mbZeitSuchen"))->setVisible(false);
  lastMode = 3;
  // Without a measurement the memo keeps the text the constructor gave it.
  if (HasMeasurement()) {
    ShowMemoLines(TAuswertung::MemoProtokoll(pdaten.get(), ProgramLocale()));
    Action(QStringLiteral("Informationen1"))->setChecked(true);
  }
}

void TProtokoll::ShowMemoLines(const QStringList& lines) {
  // A label's value follows one tab (the text form puts two after a short label, for fixed tab
  // stops): with tab stops made to fit, every value of the protocol starts in one column.
  QStringList shown;
  std::vector<QStringList> cells;
  for (QString line : lines) {
    // Only a line whose two tabs stand side by side is shortened; one with a cell between its tabs
    // keeps both, or its columns would run together.
    if (line.count(QLatin1Char('\t')) == 2 && line.contains(QStringLiteral("\t\t")))
      line.replace(QStringLiteral("\t\t"), QStringLiteral("\t"));
    shown << line;
    cells.push_back(line.split(QLatin1Char('\t')));
  }
  // Column k's stop lies a gap right of the widest cell k of the lines that go on after it.
  const QFontMetricsF fm(MemoProt->font(), MemoProt);
  const double gap = fm.horizontalAdvance(QStringLiteral("MMM"));
  QList<QTextOption::Tab> tabs;
  double stop = 0;
  for (int k = 0;; ++k) {
    // -1 means that no line goes on after column k, which ends the loop. An empty cell has width 0
    // and still counts as a column.
    double widest = -1;
    for (const QStringList& c : cells)
      if (c.size() > k + 1) widest = std::max(widest, fm.horizontalAdvance(c[k]));
    if (widest < 0) break;
    // Stops are measured from the line's start, so they add up: widest cells of 90 and 50 with a
    // gap of 30 put the stops at 120 and 200.
    stop += widest + gap;
    tabs << QTextOption::Tab(stop, QTextOption::LeftTab);
  }
  MemoProt->setPlainText(shown.join(QLatin1Char('\n')));
  QTextOption opt = MemoProt->document()->defaultTextOption();
  opt.setTabs(tabs);
  MemoProt->document()->setDefaultTextOption(opt);
}

void TProtokoll::ApplyDpiScale(double ppi) {
  // Everything is drawn from sizes for 96 dots per inch: 144 gives 1.5, which makes the graph's
  // buttons 84 pixels wide instead of 56.
  mySf = ppi / 96.0;
  MemoProt->setFont(UiFont(12.375 * mySf));
  // the text protocol's columns: tab stops made to fit its lines (ShowMemoLines)
  MemoProt->setTabStopDistance(Round(250 * mySf));
  // the menu bar and its menus in the scheme's colours
  menu_->setStyleSheet(SchemeMenuStyleSheet(mySf));
  pbBottomInfo->setFixedHeight(static_cast<int>(Round(21 * mySf)));
  for (TPaintBox32* b : graphButtons_)
    b->setFixedSize(static_cast<int>(Round(56 * mySf)), static_cast<int>(Round(56 * mySf)));
  LayoutNavi();
  // the text protocol's tab stops follow the new font
  if (lastMode == 3) ShowInfoView();
}

void TProtokoll::ApplySchemeColors() {
  // The palette is a copy of the scheme's colours and must be set again after a change. The
  // painters read the colours as they paint, so for them a repaint is enough.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(Col32Background));
  pal.setColor(QPalette::WindowText, ToQColor(Col32Text));
  pal.setColor(QPalette::Base, ToQColor(Col32Background));
  pal.setColor(QPalette::Text, ToQColor(Col32Text));
  setPalette(pal);
  menu_->setStyleSheet(SchemeMenuStyleSheet(mySf));
  // every painted part (the paint boxes are no Qt meta-objects of their own: found by their type)
  for (QWidget* w : findChildren<QWidget*>())
    if (auto* b = dynamic_cast<TPaintBox32*>(w)) b->Invalidate();
}

bool TProtokoll::event(QEvent* e) {
  if (e->type() == SchemeChangedEvent()) {
    ApplySchemeColors();
    return true;
  }
  return QDialog::event(e);
}

std::array<int, 6> TProtokoll::TextButtonWidths() const {
  // This bitmap is never shown; it only carries the button font for measuring. The widths depend
  // on language and scale, so they are worked out afresh on each call.
  TBitmap32 probe(1, 1);
  SetButtonFont(probe, mySf);
  std::array<int, 6> w{};
  for (std::size_t i = 0; i < w.size(); ++i) w[i] = ButtonWidthForText(probe, GetUiText(kTextButtons[i].textId), mySf);
  return w;
}

void TProtokoll::LayoutNavi() {
  const std::array<int, 6> widths = TextButtonWidths();
  // The widest caption sets the width for the whole stack. The plan depends on the panel's height
  // and not on its width, so setting the width below leads to no endless round of resize events.
  const TViewerNaviPlan plan =
      PlanViewerNavi(mySf, *std::max_element(widths.begin(), widths.end()), pListNavi->height());
  pListNavi->setFixedWidth(plan.width);
  pbArrow->setGeometry(plan.arrow);
  pbInfo->setGeometry(plan.info);
  for (std::size_t i = 0; i < 6; ++i) {
    smallButtons_[i]->setGeometry(plan.small[i]);
    textButtons_[i]->setGeometry(plan.text[i]);
  }
  // The strip may have a new width, and both the arrow and a click on the strip count in records
  // through this factor.
  Adx = RecordCount() > 0 ? double(plan.info.width()) / RecordCount() : 1.0;
  ApplyLeastSize();
}

int TProtokoll::ListLeastWidth() const {
  // The table's columns: the id, the time, three values and the clipping column, each whole.
  const QFontMetrics fm(UiFont(14 * mySf));
  // A sample as wide as a value can be expected to get, with two spaces as the gap to the next
  // column. Three are counted even if some are switched off, so the least size does not depend on
  // the menu.
  const int value = fm.horizontalAdvance(QStringLiteral("199.999 dB  "));
  const int clip = std::max(fm.horizontalAdvance(GetUiText(682)), fm.horizontalAdvance(ClipText(47999)));
  // The 7 is the left edge of the ID column in PaintList, and the samples for ID and time follow
  // its columns too; a change there belongs here as well.
  return 7 + fm.horizontalAdvance(QStringLiteral("12345678")) + fm.horizontalAdvance(QStringLiteral("23:59:59  ")) +
         3 * value + clip;
}

void TProtokoll::ApplyLeastSize() {
  // The smallest window that holds the table view whole: the margins, the table's columns and the
  // right panel beside them, the panel's stack above the bottom bar.
  const QMargins body = bodyLayout_->contentsMargins();
  // A layout may report a spacing of -1 when the style decides, and that must not make the sum
  // smaller.
  const int w = body.left() + ListLeastWidth() + std::max(0, tablePage_->layout()->spacing()) + pListNavi->width();
  const int h = menu_->sizeHint().height() + body.top() + ViewerNaviLeastHeight(mySf) + pbBottomInfo->height();
  setMinimumSize(w, h);
}

QStringList TProtokoll::LayoutFaults() const {
  std::vector<TViewerBox> boxes;
  const QRect client = rect();
  // A widget's own position counts from its parent, so it is mapped to the dialog; only then can
  // boxes from different pages and panels be compared.
  auto at = [this](const QWidget* w) { return QRect(w->mapTo(this, QPoint(0, 0)), w->size()); };
  // Hidden widgets are left out, as their places may date from an earlier layout. within is the
  // area the box belongs in, textW the width its text needs.
  auto add = [&](const QWidget* w, const QRect& within, int group = 0, int textW = 0) {
    if (w->isVisible()) boxes.push_back({w->objectName(), at(w), within, group, textW});
  };
  add(menu_, client);
  add(pbBottomInfo, client, 1);
  if (MemoProt->isVisible()) add(MemoProt, client, 1);
  if (graphPage_->isVisible()) {
    add(pbMain, client, 1);
    const QFontMetrics fm(UiFont(12 * mySf));
    for (const TPaintBox32* b : graphButtons_)
      add(b, client, 2, b->objectName() == QLatin1String("pbAll") ? fm.horizontalAdvance(GetUiText(298)) : 0);
  }
  if (tablePage_->isVisible()) {
    add(pbList, client, 1, ListLeastWidth());
    add(pListNavi, client, 1);
    const QRect panel = at(pListNavi);
    const std::array<int, 6> widths = TextButtonWidths();
    for (std::size_t i = 0; i < textButtons_.size(); ++i) add(textButtons_[i], panel, 3, widths[i]);
    for (const TPaintBox32* b : smallButtons_) add(b, panel, 3);
    add(pbInfo, panel, 3);
    add(pbArrow, panel, 4);
  }
  QStringList out;
  for (const QString& f : ViewerLayoutFaults(boxes)) out << f;
  return out;
}

bool TProtokoll::eventFilter(QObject* o, QEvent* e) {
  // The right panel's stack follows the panel's height.
  if (o == pListNavi && e->type() == QEvent::Resize) LayoutNavi();
  return QDialog::eventFilter(o, e);
}

void TProtokoll::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  if (tablePage_->isVisible()) {
    LayoutNavi();
    // The same row is posted again so that the table and the arrow are repainted after the layout
    // has settled.
    PostListStart(listStartID);
  }
}

// ---- closing ---------------------------------------------------------------------------------------

void TProtokoll::CloseRequest() {
  runIt = false;
  // The dialog does not hide or delete itself; what happens next is up to the host.
  if (host_.notifyClose) host_.notifyClose(2);
}

void TProtokoll::closeEvent(QCloseEvent* e) {
  // An accepted close event would hide the window before the host has decided.
  e->ignore();
  CloseRequest();
}

// QDialog calls this for its own ways of giving up, and its version would hide the dialog.
void TProtokoll::reject() { CloseRequest(); }

// ---- keys, wheel, navigation -----------------------------------------------------------------------

void TProtokoll::keyPressEvent(QKeyEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    const int want = e->key() == Qt::Key_D ? kLangGerman : e->key() == Qt::Key_E ? kLangEnglish : 0;
    if (want) {
      // The key is used up even if that language is already set. The captions are renewed after
      // the host has switched, since they are read in the current language.
      if (want != GetUiLanguage() && host_.switchLanguage) {
        host_.switchLanguage(want);
        SetCaptions();
      }
      return;
    }
    QDialog::keyPressEvent(e);
    return;
  }
  // Arrow and page keys on the number pad carry the keypad modifier and count like the others.
  if (e->modifiers() != Qt::NoModifier && e->modifiers() != Qt::KeypadModifier) return QDialog::keyPressEvent(e);
  // One row serves both views: graphHow and graphPoints go to GraphMove, step goes to Step. A
  // listed key ends here in the text view too, where it moves nothing.
  struct Key {
    int key, graphHow, graphPoints;
    TListStep step;
  };
  static const Key keys[] = {{Qt::Key_Home, 1, 0, TListStep::Start},
                             {Qt::Key_Down, 2, 150, TListStep::Forward},
                             {Qt::Key_PageUp, 2, 300, TListStep::PageBack},
                             {Qt::Key_Up, 4, 150, TListStep::Back},
                             {Qt::Key_PageDown, 4, 300, TListStep::PageForward},
                             {Qt::Key_End, 6, 0, TListStep::End}};
  for (const Key& k : keys) {
    if (e->key() != k.key) continue;
    if (lastMode == 1)
      GraphMove(k.graphHow, k.graphPoints);
    else if (lastMode == 2)
      Step(k.step);
    return;
  }
  if (e->key() == Qt::Key_Escape) return CloseRequest();
  QDialog::keyPressEvent(e);
}

void TProtokoll::wheelEvent(QWheelEvent* e) {
  Wheel(e->angleDelta().y());
  e->accept();
}

void TProtokoll::Wheel(int delta) {
  if (lastMode == 1) {
    // A wheel notch of 120 makes 10 points: -120 becomes GraphMove(2, 10) and 120 becomes
    // GraphMove(4, 10).
    const int d = delta / 12;
    GraphMove(d < 0 ? 2 : 4, d < 0 ? -d : d);
  } else if (lastMode == 2) {
    // One notch is one row; turning up by 120 from row 50 asks for 49.
    PostListStart(listStartID - delta / 120);
  }
}

// how: 0 all, 1 start, 2 back by points, 3 page back, 4 forward by points, 5 page forward, 6 end
void TProtokoll::GraphMove(int how, int points) {
  if (how == 0) {
    // The place in the graph is left untouched, while any move below ends the full view.
    bShowAll = true;
  } else {
    bShowAll = false;
    switch (how) {
      case 1: lg.SetAntPos(0); break;
      case 2: lg.AntMinus(points ? points : 150); break;
      case 3: lg.AntMinus(300); break;
      case 4: lg.AntPlus(points ? points : 150); break;
      case 5: lg.AntPlus(300); break;
      case 6: lg.AntEnd(); break;
      default: break;
    }
  }
  pbMain->Invalidate();
}

void TProtokoll::PostListStart(int wanted) {
  // Queued, so the move runs after the current event has been handled, and is dropped if the
  // dialog is gone by then. It carries a row and not a distance, so of several waiting moves the
  // last one decides.
  QMetaObject::invokeMethod(
      this, [this, wanted] { ListPositionMessage(1, wanted); }, Qt::QueuedConnection);
}

void TProtokoll::ListPositionMessage(int wParam, int lParam) {
  if (wParam != 1) return;
  // The one place where posted rows are brought into range, so callers may ask for a row before
  // the first or after the last record.
  listStartID = ClampListStart(lParam, RecordCount());
  pbArrow->Invalidate();
  pbList->Invalidate();
}

void TProtokoll::Step(TListStep step) {
  if (!pdaten) return;
  if (step == TListStep::Back && listStartID <= 0) return;
  // listSize is the number of rows the last PaintList found room for, which makes a page step fit
  // the window.
  PostListStart(ListStepTarget(*pdaten, step, listStartID, listSize));
}

void TProtokoll::NextMarkedEntry() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The search starts from the record at the top of the table, not from one the user picked.
  PostListStart(NextMarked(overview.marks, listStartID));
  QApplication::restoreOverrideCursor();
}

void TProtokoll::PrevMarkedEntry() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  PostListStart(PrevMarked(overview.marks, listStartID));
  QApplication::restoreOverrideCursor();
}

void TProtokoll::SearchTime(TDateTime t) {
  const int row = RowAtTime(*pdaten, t);
  // A negative row means that no record fits the time, and the table stays where it is.
  if (row >= 0) PostListStart(row);
}

void TProtokoll::ListStartFromX(int x) {
  if (Adx <= 0 || RecordCount() <= 0) return;
  // Turns pixels back into a record: with 0.2 pixels per record x = 100 is record 500. A drag can
  // leave the strip, hence the clamp.
  const int row = ClampListStart(static_cast<int>(Round(x / Adx)), RecordCount());
  // Small mouse moves often end on the same record, and then a repaint would be wasted.
  if (row != listStartID) PostListStart(row);
}

void TProtokoll::RepeatDown(int code) {
  repeatCode_ = code;
  tTasten.start(repeat_.Start());
}

void TProtokoll::RepeatTick() {
  // The interval is asked for again at each tick, so the repeat can change its pace while the
  // button is held.
  tTasten.setInterval(repeat_.Tick());
  // The codes are those in the constructor's list of small buttons; a new one must be added in
  // both places.
  switch (repeatCode_) {
    case 1: Step(TListStep::Back); break;
    case 2: Step(TListStep::Forward); break;
    case 17: Step(TListStep::PageBack); break;
    case 18: Step(TListStep::PageForward); break;
    default: break;
  }
}

void TProtokoll::RepeatUp() { tTasten.stop(); }

// ---- dialogs ---------------------------------------------------------------------------------------

void TProtokoll::CsvExport() {
  if (!pdaten) return;
  if (RecordCount() <= 0) {
    if (host_.message) host_.message(GetUiText(288), NoRecordsText());
    return;
  }
  TcsvExportSettings dlg(this);
  bool l = false, k = false, p = false;
  pdaten->GetFlags(l, k, p);
  // The dialog starts with the values this measurement was set to record, not with the columns
  // currently shown.
  dlg.PresetEntries(l, k, p);
  const int lang = GetUiLanguage();
  dlg.LabelEntries(pdaten->GetLEQLabel(lang), pdaten->GetLEQKLabel(lang), pdaten->GetPeakLabel());
  if (dlg.exec() == 1) ExportWith(dlg.Choice());
}

// Apart from the dialog, so that an export can run with a ready choice. The test line is written
// even when the host takes no messages.
void TProtokoll::ExportWith(const TCsvChoice& choice) {
  const TCsvOutcome o = ExportCsv(*pdaten, choice);
  Report(QStringLiteral("VEXLO_VIEWER_EXPORT %1 %2").arg(int(o.kind)).arg(o.rows));
  if (!host_.message) return;
  switch (o.kind) {
    case TCsvOutcome::Written: host_.message(GetUiText(288), ExportDoneText(choice.file, o.rows)); break;
    case TCsvOutcome::NoRecords: host_.message(GetUiText(288), NoRecordsText()); break;
    case TCsvOutcome::Failed: host_.message(GetUiText(288), ExportFailedText(choice.file, o.error)); break;
    // This outcome ends without a message.
    case TCsvOutcome::Kept: break;
  }
}

void TProtokoll::PrintProt(bool ask) {
  if (!pdaten || !host_.print || RecordCount() <= 0) return;
  // The shortcut works without the menu ever being opened, so the menu's conditions are tested
  // again here.
  if (!(pdaten->GetStopTime() > pdaten->GetStartTime())) return;
  host_.print(*pdaten, ask);
}

void TProtokoll::TimeSearchDialog() {
  if (!pdaten || RecordCount() <= 0) return;
  const TTimeRange range = SearchRange(*pdaten);
  TTimeSelect dlg(this);
  // The search begins at the start of the measurement's range, and only a confirmed dialog moves
  // the table.
  dlg.SetTimeLatch(range.start);
  dlg.setZeiten(range);
  if (dlg.exec() == 1) SearchTime(dlg.GetTimeLatch());
}

// ---- painting --------------------------------------------------------------------------------------

void TProtokoll::PaintGraph(TPaintBox32& box) {
  TBitmap32& b = box.Buffer();
  b.Clear(Col32Background);
  // 15 pixels stay free on the right, matching the left margin of the page; the clip below keeps
  // the graph out of them.
  const int w = box.ClientWidth() - 15, h = box.ClientHeight();
  // a window too narrow for a graph shows only its background
  if (w <= 0 || h <= 0 || !pdaten || RecordCount() <= 0) return;
  // The graph sizes its labels in points of the device: the buffer stands for a screen of the
  // window's density, so the labels grow with the rest of the window.
  const int dotsPerMeter = static_cast<int>(Round(96.0 * mySf / 0.0254));
  b.Image().setDotsPerMeterX(dotsPerMeter);
  b.Image().setDotsPerMeterY(dotsPerMeter);
  QPainter p(&b.Image());
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(QRect(0, 0, w, h), Qt::white);
  p.setClipRect(QRect(0, 0, w, h));
  lg.InitFontSettings(mySf);
  lg.SetBackgroundColor(clWhite32);
  // The traces as wide as the main window's graph draws them (two pixels of the design, grown
  // with the density): a trace one pixel wide keeps its colour only where it runs level, on a
  // slope its pixels are all part-covered and read pale.
  lg.SetWidth(static_cast<float>(2 * mySf));
  TCanvas32 canvas(p);
  lg.DrawDirect(&canvas, pdaten.get(), bShowAll, bkLeq, bkLeqK, bkPeak, Running(), false, mySf, GetUiLanguage());
}

void TProtokoll::PaintList(TPaintBox32& box) {
  TBitmap32& b = box.Buffer();
  b.Clear(Col32Background);
  QPainter p(&b.Image());
  const QColor text = ToQColor(Col32Text), back = ToQColor(Col32Background), red(255, 0, 0);
  const QFont fNormal = UiFont(14 * mySf), fBold = UiFont(14 * mySf, true);
  p.setFont(fNormal);
  p.setPen(text);
  const QFontMetrics fm(fNormal);
  const int cw = box.ClientWidth(), ch = box.ClientHeight();
  const int xId = 7;
  const int xTime = xId + fm.horizontalAdvance(QStringLiteral("12345678"));
  const int xVal = xTime + fm.horizontalAdvance(FormatClock(CorrectedNow()) + QStringLiteral("  "));
  const int xClip = cw - fm.horizontalAdvance(GetUiText(682));
  const bool show[3] = {bwleq, bwleqk, bwPeak};
  const int shown = int(show[0]) + int(show[1]) + int(show[2]);
  // The shown columns share the space between time and clipping equally: from 150 to 600 with two
  // shown, each is 225 wide and they start at 150 and 375. With none shown, 0 avoids the division.
  const int colW = shown > 0 ? static_cast<int>(Round(double(xClip - xVal) / shown)) : 0;
  int xs[3] = {0, 0, 0};
  for (int i = 0, k = 0; i < 3; ++i)
    if (show[i]) xs[i] = xVal + colW * k++;
  const int lang = GetUiLanguage();
  // Kept as a member because dragging turns mouse positions into rows with it.
  moveStep = fm.height() + 2;
  const auto baseline = [&](int y) { return y + fm.ascent() + 1; };
  p.drawText(xId, baseline(0), QStringLiteral("ID"));
  p.drawText(xTime, baseline(0), GetUiText(681));
  const QString labels[3] = {pdaten->GetLEQLabel(lang), pdaten->GetLEQKLabel(lang), pdaten->GetPeakLabel()};
  for (int i = 0; i < 3; ++i) {
    if (!show[i]) continue;
    p.setFont(pdaten->ForceProt(i) ? fBold : fNormal);
    p.drawText(xs[i], baseline(0), QFontMetrics(p.font()).elidedText(labels[i], Qt::ElideRight, std::max(colW - 4, 8)));
  }
  p.setFont(fNormal);
  p.drawText(xClip, baseline(0), GetUiText(682));
  // The heading takes one row off: a height of 400 with rows of 20 leaves 19. A very low window
  // must not give a negative page.
  listSize = std::max(0, static_cast<int>(double(ch) / moveStep - 1));
  const int n = RecordCount();
  if (listStartID < n) {
    TSaveIT6 w = pdaten->GetWert(listStartID);
    QString lastDate = FormatDateProgram(w.TimeStamp);
    // The date of the first record stands in the second row, so the records begin at the third.
    p.drawText(xTime, baseline(moveStep), lastDate);
    const int d = std::clamp(pdaten->GetNKS(), 0, 3);
    int y = 2 * moveStep;
    for (int id = listStartID; id < n && y < ch; ++id) {
      w = pdaten->GetWert(id);
      const QString date = FormatDateProgram(w.TimeStamp);
      // A change of date puts in a bold row of its own; it takes the place of a record, so y is
      // tested again before one is drawn.
      if (date != lastDate) {
        p.setFont(fBold);
        p.setPen(text);
        p.drawText(xTime, baseline(y), date);
        p.setFont(fNormal);
        lastDate = date;
        y += moveStep;
        if (y >= ch) break;
      }
      // The stripes go by the record's index and not by the row on screen, so a record keeps its
      // ground while the table scrolls.
      const bool odd = id % 2 == 1;
      const QColor fg = odd ? back : text;
      if (odd) p.fillRect(QRect(0, y, cw, moveStep), text);
      // Records beyond the end of the marks count as unmarked.
      const std::int32_t mark = id < static_cast<int>(overview.marks.size()) ? overview.marks[id] : 0;
      if (mark) p.fillRect(QRect(0, y, 6, moveStep), red);
      p.setPen(fg);
      p.drawText(xId + 2, baseline(y), RecordIdText(w.id));
      p.drawText(xTime, baseline(y), FormatClock(w.TimeStamp));
      const double vals[3] = {w.leq, w.LeqK, w.Peak};
      const std::int32_t bits[3] = {kMarkLeq, kMarkLeqK, kMarkPeak};
      for (int i = 0; i < 3; ++i) {
        if (!show[i]) continue;
        // One bit per value: only the value that was marked turns bold and red, while the bar at
        // the left edge stands for any mark, clipping included.
        const bool over = mark & bits[i];
        p.setFont(over ? fBold : fNormal);
        p.setPen(over ? red : fg);
        p.drawText(xs[i], baseline(y), FormatFixed(vals[i], d + 3, d) + QStringLiteral(" dB"));
      }
      // The last value may have left the bold font set.
      p.setFont(fNormal);
      p.setPen((mark & kMarkClip) ? red : fg);
      p.drawText(xClip, baseline(y), (mark & kMarkClip) ? ClipText(w.clipCount) : NoValueText());
      y += moveStep;
    }
  }
  p.end();
  // When the page holds all records there is nothing to scroll and the arrow is hidden.
  pbArrow->setVisible(listSize < n);
}

void TProtokoll::PaintInfo(TPaintBox32& box) {
  TBitmap32& b = box.Buffer();
  b.Clear(Col32Background);
  // Cleared before the early return, so that no label of an earlier picture stays listed.
  overviewLabels_.clear();
  const std::vector<TInfo>& info = overview.info;
  // Too few entries make no curve; the test also keeps c, the divisor for x, above zero.
  if (info.size() <= 3 || !pdaten) return;
  QPainter p(&b.Image());
  p.setRenderHint(QPainter::Antialiasing);
  const QRect R(0, 0, box.ClientWidth(), box.ClientHeight());
  const int c = static_cast<int>(info.size()) - 1;
  const auto x = [&](int j) { return double(j) * R.width() / c; };
  // One pixel per decibel downwards from 150, whatever the scale: a level of 90 lies at y = 60.
  const auto yOf = [](double level) { return 150.0 - level; };
  const double lw = 2 * mySf;
  const TMarkLimits& lim = overview.limits;
  if (lim.forceLeq) {
    // The fill is drawn first and runs from the bottom left along the curve to the bottom right,
    // so the lines and limits after it stay visible.
    QPainterPath path(QPointF(R.left(), R.bottom()));
    for (int j = 0; j <= c; ++j) path.lineTo(x(j), yOf(info[j].leq));
    path.lineTo(R.right(), R.bottom());
    path.closeSubpath();
    p.fillPath(path, QColor(0xFF, 0xA5, 0x00));
  }
  // The pointer to the member picks the curve, so both lines share one way of drawing.
  const auto line = [&](bool on, QColor col, double TInfo::*field) {
    if (!on) return;
    QPainterPath path(QPointF(x(0), yOf(info[0].*field)));
    for (int j = 1; j <= c; ++j) path.lineTo(x(j), yOf(info[j].*field));
    p.strokePath(path, QPen(col, lw));
  };
  // The peak's blue is a lighter one on the dark ground, where pure blue is faint.
  const QColor peakColour = DisplayLayout == 1 ? QColor(0x66, 0x80, 0xFF) : QColor(0, 0, 0xFF);
  line(lim.forceLeqK, QColor(0, 0x7F, 0), &TInfo::leqK);
  line(lim.forcePeak, peakColour, &TInfo::peak);
  const int band = static_cast<int>(Round(10 * mySf));
  for (int j = 0; j <= c;) {
    if (info[j].mark == 0) {
      ++j;
      continue;
    }
    int k = j;
    while (k <= c && info[k].mark != 0) ++k;
    const int x1 = static_cast<int>(Round(x(j)));
    // Neighbouring marks become one bar up to the next unmarked entry. It is at least one pixel
    // wide so that a single mark stays visible, and a run reaching the last entry goes on to the
    // right edge.
    const int x2 = k > c ? R.right() + 1 : std::max(x1 + 1, static_cast<int>(Round(x(k))));
    p.fillRect(QRect(x1, R.bottom() + 1 - band, x2 - x1, band), QColor(255, 0, 0));
    j = k;
  }
  QPen dotted(QColor(255, 0, 0), 1, Qt::DotLine);
  p.setPen(dotted);
  if (lim.forcePeak) p.drawLine(QPointF(0, yOf(pdaten->GetMaxPeak())), QPointF(R.right(), yOf(pdaten->GetMaxPeak())));
  if (lim.forceLeq) p.drawLine(QPointF(0, yOf(pdaten->GetMaxLEQ())), QPointF(R.right(), yOf(pdaten->GetMaxLEQ())));
  if (lim.forceLeqK) p.drawLine(QPointF(0, yOf(pdaten->GetMaxLeqK())), QPointF(R.right(), yOf(pdaten->GetMaxLeqK())));
  const QFont f = UiFont(11 * mySf);
  p.setFont(f);
  const QFontMetrics fm(f);
  const int lang = GetUiLanguage();
  // Each label lies on a ground of the window's background, so that neither the Leq's fill nor
  // a line runs through it.
  const int pad = std::max(1, int(Round(mySf)));
  const auto label = [&](int x, int top, const QString& t, const QColor& colour) {
    const QRect ground(x - pad, top - pad, fm.horizontalAdvance(t) + 2 * pad, fm.height() + 2 * pad);
    p.fillRect(ground, ToQColor(Col32Background));
    p.setPen(colour);
    p.drawText(x, top + fm.ascent(), t);
    // Ground and colour are kept so that the labels' places can be looked up after painting.
    overviewLabels_.push_back({ground, colour});
  };
  if (lim.forceLeq) {
    const QString t = pdaten->GetLEQLabel(lang);
    label(R.right() - fm.horizontalAdvance(t) - int(Round(mySf)), R.bottom() - fm.height() - int(Round(10 * mySf)), t,
          ToQColor(Col32Text));
  }
  if (lim.forcePeak) label(int(Round(mySf)), 0, pdaten->GetPeakLabel(), peakColour);
  if (lim.forceLeqK) {
    const QString t = pdaten->GetLEQKLabel(lang);
    label(int(Round(R.right() - mySf - fm.horizontalAdvance(t))), 0, t, QColor(0, 0x80, 0));
  }
}

void TProtokoll::PaintArrow(TPaintBox32& box) {
  TBitmap32& b = box.Buffer();
  b.Clear(Col32Background);
  // A strip this narrow has no room for the arrow, and without a valid factor its place is not
  // known.
  if (pbInfo->width() <= 20 || Adx <= 0) return;
  QPainter p(&b.Image());
  p.setRenderHint(QPainter::Antialiasing);
  const QColor text = ToQColor(Col32Text);
  p.setPen(QPen(text, mySf));
  const double y = Round(5 * mySf);
  p.drawLine(QPointF(pbInfo->x(), y), QPointF(pbInfo->x() + pbInfo->width(), y));
  // The reverse of ListStartFromX: the record times the pixels per record, moved by the strip's
  // offset within the panel.
  const double x = listStartID * Adx + pbInfo->x();
  const double half = Round(5 * mySf);
  QPainterPath tri(QPointF(x, 0));
  tri.lineTo(x - half, 10 * mySf);
  tri.lineTo(x + half, 10 * mySf);
  tri.closeSubpath();
  p.fillPath(tri, text);
}

void TProtokoll::PaintBottom(TPaintBox32& box) {
  TBitmap32& b = box.Buffer();
  b.Clear(Col32Background);
  if (fnt.size() <= 1) return;
  QPainter p(&b.Image());
  const QFont f = UiFont(12 * mySf);
  p.setFont(f);
  p.setPen(ToQColor(Col32Text));
  const QRect r(15, 0, box.ClientWidth() - 30, box.ClientHeight());
  // The middle gives way, so the start of the path and the file name stay readable.
  p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(fnt, Qt::ElideMiddle, r.width()));
}

void TProtokoll::PaintTextButton(TPaintBox32& box, int textId) {
  TBitmap32& b = box.Buffer();
  // The same font TextButtonWidths measures with; a different one could make a caption wider than
  // its button.
  SetButtonFont(b, mySf);
  PaintButtonInRect(b, box.Tag, box.ClientRect(), GetUiText(textId), false, false, true, false);
}

void TProtokoll::PaintGlyph(TPaintBox32& box, int glyph) {
  TBitmap32& b = box.Buffer();
  b.Clear(Col32Background);
  QPainter p(&b.Image());
  p.setRenderHint(QPainter::Antialiasing);
  // The frame is drawn centred on its path, so the path moves in by half the pen: a pen of 3 at
  // scale 1 needs 1.5, or its outer half would be cut off at the box's edge.
  const double a = box.Tag != 0 ? 1.5 * mySf : 0.5 * mySf;
  const QRectF r = QRectF(0, 0, box.ClientWidth(), box.ClientHeight()).adjusted(a, a, -a, -a);
  QColor fill = ToQColor(Col32Highlight);
  fill.setAlpha(box.Tag != 0 ? 255 : 40);
  QPainterPath frame;
  frame.addRoundedRect(r, 6, 6);
  p.fillPath(frame, fill);
  QPen pen(Qt::white, box.Tag == 0 ? 1.0 : 2 * a);
  pen.setCapStyle(Qt::RoundCap);
  p.strokePath(frame, pen);
  const QColor text = ToQColor(Col32Text);
  const double h = 13 * mySf, s = h / std::sqrt(2.0);
  const double cx = box.ClientWidth() / 2.0, cy = box.ClientHeight() / 2.0;
  // x is the left edge in both directions, so the callers can centre or pair the triangles without
  // regard to where they point.
  const auto tri = [&](double x, bool left) {
    QPainterPath t;
    if (left) {
      t.moveTo(x, cy);
      t.lineTo(x + s, cy - h / 2);
      t.lineTo(x + s, cy + h / 2);
    } else {
      t.moveTo(x + s, cy);
      t.lineTo(x, cy - h / 2);
      t.lineTo(x, cy + h / 2);
    }
    t.closeSubpath();
    p.fillPath(t, text);
  };
  switch (glyph) {
    case gLeft: tri(cx - s / 2, true); break;
    case gRight: tri(cx - s / 2, false); break;
    case gJumpLeft:
      // The two triangles stand either side of the centre, one unit of scale away from it, which
      // leaves a gap of two.
      tri(cx - mySf - s, true);
      tri(cx + mySf, true);
      break;
    case gJumpRight:
      tri(cx - mySf - s, false);
      tri(cx + mySf, false);
      break;
    case gStart:
      tri(cx - s / 2 + mySf, true);
      // The bar ends two units of scale before the triangle's tip. Together they are wider than a
      // single arrow, so the triangle is moved one unit off the centre to make up for it.
      p.fillRect(QRectF(cx - s / 2 + mySf - 2 * mySf - 2 * mySf, cy - h / 2, 2 * mySf, h), text);
      break;
    case gEnd:
      tri(cx - s / 2 - mySf, false);
      p.fillRect(QRectF(cx + s / 2 - mySf + 2.5 * mySf, cy - h / 2, 2 * mySf, h), text);
      break;
    case gAll: {
      const QFont f = UiFont(12 * mySf);
      p.setFont(f);
      p.setPen(text);
      p.drawText(QRectF(0, 0, box.ClientWidth(), box.ClientHeight()), Qt::AlignCenter, GetUiText(298));
      break;
    }
    default: break;
  }
}

}  // namespace vx
