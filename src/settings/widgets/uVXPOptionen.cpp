/*
 * Builds the options dialog: nine tabs, each with a page of controls that show and change the
 * values held by a TvxpOptionenLogic. A control's handler writes to the logic object and most then
 * call Refresh, which copies the whole model back into the controls, so one click can alter
 * several of them. While Refresh runs, syncing_ is set and the handlers of lists, sliders and edit
 * fields ignore the changes it causes. BuildPages must come first, because ApplyScale, Relayout
 * and Refresh use the created controls without checking them. ApplyScale sets fonts and then calls
 * Relayout, which measures those fonts to place everything. Confirm and Cancel end the dialog
 * through accept and reject.
 */
#include "settings/widgets/uVXPOptionen.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uBitmap32.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"
#include "settings/widgets/uVXPOptionenDmxPage.h"

namespace vx {

namespace {

// Text ids indexed by page number, in the same order as the two name tables below. The 0 at index
// 5 is no text id: TabText returns the fixed word DMX for it.
constexpr int kTabTexts[kOptPageCount] = {291, 367, 345, 458, 881, 0, 1087, 366, 1204};
const char* const kTabNames[kOptPageCount] = {"tabDisplay",      "tabLogging", "tabCommunication",
                                              "tabVisual",       "tabAudio",   "tabDmx",
                                              "tabVerification", "tabOther",   "tabTimeStamp"};
const char* const kPageNames[kOptPageCount] = {"pageDisplay",      "pageLogging", "pageCommunication",
                                               "pageVisual",       "pageAudio",   "pageDmx",
                                               "pageVerification", "pageOther",   "pageTimeStamp"};
// Indexed by display slot, the same number that is handed to SelectDisplayPos and GetDisplayPos;
// reordering the entries would put headings above the wrong lists.
constexpr int kDisplayGroupTexts[4] = {94, 93, 90, 91};
constexpr int kColorLabels[4] = {438, 439, 440, 441};
// The strip kept free below the address list.
constexpr double kIpListBottomGap = 30;
// The file button's save dialog.
const char* const kFileCaption = "Datei für die Aufzeichnung wählen";

QString TabText(int page) { return kTabTexts[page] ? GetUiText(kTabTexts[page]) : QStringLiteral("DMX"); }

// The item whose value is v; -1 when none has it.
int IndexOfValue(const std::vector<TOptionItem>& items, std::int32_t v) {
  // The first match wins if two items share a value. The -1 for no match can go straight to
  // setCurrentIndex, which then shows no selection.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].value == v) return static_cast<int>(i);
  return -1;
}

// setColor without a colour group writes the active, inactive and disabled groups together. The
// disabled colour therefore has to be set after the general one, or it would be overwritten.
QPalette TextPalette(const QPalette& base) {
  QPalette p = base;
  p.setColor(QPalette::WindowText, ToQColorWin(ColText));
  p.setColor(QPalette::Disabled, QPalette::WindowText, ToQColorWin(ColTextDisabled));
  return p;
}

// Serves the port spin box and the host field. As in TextPalette, the Disabled entry follows the
// general Text entry because the general call sets all groups.
QPalette InputPalette(const QPalette& base) {
  QPalette p = base;
  p.setColor(QPalette::Base, ToQColorWin(ColInputBack));
  p.setColor(QPalette::Text, ToQColorWin(ColInputText));
  p.setColor(QPalette::Disabled, QPalette::Text, ToQColorWin(ColInputTextDisabled));
  p.setColor(QPalette::Button, ToQColorWin(ColInputBack));
  p.setColor(QPalette::ButtonText, ToQColorWin(ColInputText));
  p.setColor(QPalette::Window, ToQColorWin(ColBackground));
  p.setColor(QPalette::WindowText, ToQColorWin(ColText));
  return p;
}

}  // namespace

// The dialog keeps a reference to the logic object and its handlers go on using it, so the logic
// must outlive the dialog.
TvxpOptionen::TvxpOptionen(TvxpOptionenLogic& logic, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      logic_(logic) {
  setObjectName(QStringLiteral("TvxpOptionen"));
  setWindowTitle(GetUiText(217) + QLatin1Char(' ') + GetUiText(101));
  for (int p = 0; p < kOptPageCount; ++p) {
    auto* tab = new TPaintBox32(this);
    tab->setObjectName(QLatin1String(kTabNames[p]));
    tab->setCursor(Qt::PointingHandCursor);
    tab->OnPaintBuffer = [this, p](TPaintBox32& b) { PaintTab(b, p); };
    // tabHover_ holds the page number of the tab under the pointer, -1 for none. PaintTab reads
    // it, so each change needs a repaint of the tab concerned.
    tab->OnMouseEnter = [this, p](TPaintBox32& b) {
      tabHover_ = p;
      b.Invalidate();
    };
    tab->OnMouseLeave = [this](TPaintBox32& b) {
      tabHover_ = -1;
      b.Invalidate();
    };
    tab->OnMouseDown = [this, p](TPaintBox32&, Qt::MouseButton button, int, int) {
      if (button == Qt::LeftButton) SelectPage(p);
    };
    tabs_[p] = tab;
    auto* page = new QWidget(this);
    page->setObjectName(QLatin1String(kPageNames[p]));
    pages_[p] = page;
  }
  pbCancel = AddButton(this, "pbCancel", 403);
  pbApply = AddButton(this, "pbApply", 427);
  pbCancel->OnAction = [this] { Cancel(); };
  pbApply->OnAction = [this] { Confirm(); };
  // Held during construction so that no list, slider or field handler writes to the model or calls
  // Refresh while some control pointers are still unset.
  syncing_ = true;
  BuildPages();
  syncing_ = false;

  // The dialogs are kept in replaceable function members, and the code that calls them first
  // checks that they are set. An empty string from askFolder or askFile, or no value from
  // askColor, means the user cancelled and nothing changes.
  askFolder = [this](const QString& caption, const QString& start) {
    return QFileDialog::getExistingDirectory(this, caption, start);
  };
  askFile = [this](const QString& caption, const QString& start) {
    QFileDialog d(this, caption, QFileInfo(start).absolutePath(), QStringLiteral("Vexlo Messung (*.VXM)"));
    d.setObjectName(QStringLiteral("FileDialog"));
    // Save mode with AnyFile lets the user name a file that does not exist yet. The default suffix
    // is added when the typed name has none.
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setDefaultSuffix(QStringLiteral("VXM"));
    if (!start.isEmpty()) d.selectFile(start);
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
  };
  askColor = [this](TColor current) -> std::optional<TColor> {
    const QColor c = QColorDialog::getColor(ToQColorWin(current), this);
    if (!c.isValid()) return std::nullopt;
    // Red goes into the lowest byte and blue into the third. Red 255, green 128, blue 0 gives 255
    // + 128 * 256 = 33023.
    return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
  };
  showMessage = [this](const QString& text) { ShowMyMessageText(text, 1204, 0, 0, 1054, this); };

  // The dialog sees every key before its controls.
  qApp->installEventFilter(this);
  // Scaling comes before Refresh because Refresh fits the folder and file lines to their label
  // widths, and those widths are first set by Relayout at the end of ApplyScale.
  ApplyScale(ScreenScale(owner));
  SelectPage(logic_.GetSelectedWindowID());
  Refresh();
}

// The filter is removed while the members still exist; the child widgets are deleted later, and
// key events must not reach a half-destroyed dialog.
TvxpOptionen::~TvxpOptionen() { qApp->removeEventFilter(this); }

// The parent widget owns the button. Its size and font are not set here: a new button must also be
// entered in the button lists of ApplyScale and Relayout.
TVXButton* TvxpOptionen::AddButton(QWidget* parent, const char* name, int textId) {
  auto* b = new TVXButton(parent, TVXButton::FamilyB);
  b->setObjectName(QLatin1String(name));
  b->SetCaption(GetUiText(textId));
  return b;
}

// The header flag decides which list the label joins and so whether ApplyScale gives it the bold
// font. Labels created with empty text get it from Refresh. The name matters as well, since
// Relayout finds many labels by it.
QLabel* TvxpOptionen::AddLabel(QWidget* page, const char* name, const QString& text, bool header) {
  auto* l = new QLabel(text, page);
  l->setObjectName(QLatin1String(name));
  (header ? headers_ : labels_).push_back(l);
  return l;
}

// Ties a painted control to a TSelBox of the model. The box is captured by reference and also
// stored in boxes_ by address, so it must stay at the same place for the dialog's lifetime.
// Refresh copies selected, enabled and visible from it. The bool that click returns is not used; a
// left click refreshes the dialog either way.
TPaintBox32* TvxpOptionen::AddBox(QWidget* page, const char* name, TSelBox& box, std::function<bool()> click) {
  auto* pb = new TPaintBox32(page);
  pb->setObjectName(QLatin1String(name));
  pb->setCursor(Qt::PointingHandCursor);
  pb->OnPaintBuffer = [this, &box](TPaintBox32& p) {
    p.Buffer().Clear(Col32Background);
    box.Paint(p.Buffer(), mySf_);
  };
  pb->OnMouseDown = [this, click = std::move(click)](TPaintBox32&, Qt::MouseButton button, int, int) {
    if (button != Qt::LeftButton) return;
    // One click may change several boxes (the file naming, the enabled sub-boxes).
    click();
    Refresh();
  };
  boxes_.push_back({pb, &box});
  return pb;
}

// For boxes that the model treats as one group of stacked rows. The click is reported as a height
// within the whole group: row 2 of 4, each 22 pixels high, clicked at y = 5 gives 2 * 22 + 5 = 49
// of 88. This needs rows of equal height, which Relayout provides by giving them all rowH.
TPaintBox32* TvxpOptionen::AddRowBox(QWidget* page, const char* name, TSelBox& box, int row, int rows,
                                     std::function<bool(double, double)> click) {
  // The placeholder passed here does not run, because the OnMouseDown that AddBox installs is
  // replaced on the next line. Painting and the entry in boxes_ are kept from AddBox.
  TPaintBox32* pb = AddBox(page, name, box, [] { return false; });
  pb->OnMouseDown = [this, row, rows, click = std::move(click)](TPaintBox32& b, Qt::MouseButton button, int, int y) {
    if (button != Qt::LeftButton) return;
    // The rows together form one box; the model finds the row from the height.
    const double h = b.height();
    click(row * h + std::clamp(y, 0, b.height() - 1), rows * h);
    Refresh();
  };
  return pb;
}

// The callback receives the position in the list, not the item's value. Callers whose model wants
// the value look it up in the same item list, and Refresh goes the other way with IndexOfValue.
QComboBox* TvxpOptionen::AddList(QWidget* page, const char* name, const std::vector<TOptionItem>& items,
                                 std::function<void(int)> chosen) {
  auto* c = new QComboBox(page);
  c->setObjectName(QLatin1String(name));
  c->setMaxVisibleItems(24);
  // Filled before the signal is connected, because adding the first item to an empty QComboBox
  // selects it and emits currentIndexChanged.
  for (const TOptionItem& it : items) c->addItem(it.text);
  // A choice by the user or by the test channel; not the lists' filling and showing.
  connect(c, &QComboBox::currentIndexChanged, this, [this, chosen = std::move(chosen)](int index) {
    if (syncing_ || index < 0) return;
    chosen(index);
    Refresh();
  });
  lists_.push_back(c);
  return c;
}

void TvxpOptionen::BuildPages() {
  // The handlers capture m by reference, which refers to the logic object itself and not to this
  // local name, so they stay valid after BuildPages has returned.
  TvxpOptionenLogic& m = logic_;
  // ---- Page 0: value displays ----
  QWidget* p = pages_[kOptPageDisplay];
  for (int slot = 0; slot < 4; ++slot) {
    const QByteArray hn = "lDisplay" + QByteArray::number(slot);
    AddLabel(p, hn.constData(), GetUiText(kDisplayGroupTexts[slot]), true);
    const QByteArray cn = "cbDisplay" + QByteArray::number(slot);
    cbDisplay[slot] = AddList(p, cn.constData(), m.DisplayList(), [&m, slot](int i) { m.SelectDisplayPos(slot, i); });
  }
  AddLabel(p, "lInfo", GetUiText(443), true);
  AddBox(p, "sAInfo", m.sAInfo, [&m] { return m.ClickAInfo(); });

  // ---- Page 1: logging ----
  p = pages_[kOptPageLogging];
  AddBox(p, "sAutoFn", m.sAutoFn, [&m] { return m.ClickAutoFn(); });
  pbDir = AddButton(p, "pbDir", 369);
  pbDir->OnAction = [this] { ChooseFolder(); };
  lDnl = AddLabel(p, "lDnl", QString(), false);
  AddBox(p, "sUseFn", m.sUseFn, [&m] { return m.ClickUseFn(); });
  pbFile = AddButton(p, "pbFile", 371);
  pbFile->OnAction = [this] { ChooseFile(); };
  lFnl = AddLabel(p, "lFnl", QString(), false);
  AddBox(p, "sAutoStart", m.sAutoStart, [&m] { return m.ClickAutoStart(); });
  AddBox(p, "sReadOnly", m.sReadOnly, [&m] { return m.ClickReadOnly(); });
  AddLabel(p, "lInterval", GetUiText(373), false);
  cbInterval =
      AddList(p, "cbInterval", TvxpOptionenLogic::IntervalItems(), [&m](int i) { m.SelectSaveIntervalPos(i); });

  // ---- Page 2: communication ----
  p = pages_[kOptPageCommunication];
  AddLabel(p, "lServer", GetUiText(928), true);
  lIpHeader = AddLabel(p, "lIpHeader", GetUiText(347), false);
  pbSsl = new TPaintBox32(p);
  pbSsl->setObjectName(QStringLiteral("sslCheck"));
  pbSsl->setCursor(Qt::PointingHandCursor);
  pbSsl->OnPaintBuffer = [this](TPaintBox32& b) { PaintSsl(b); };
  pbSsl->OnMouseDown = [this](TPaintBox32& b, Qt::MouseButton button, int x, int) {
    if (button != Qt::LeftButton) return;
    // The certificate dialog opens with its top-left corner at the box's lower-left corner.
    const QPoint at = b.mapToGlobal(QPoint(0, b.height()));
    // The model tells a click on the box from one on the symbol by comparing x with sslCheckRight,
    // which Relayout computes for the current scale.
    logic_.ClickSsl(x, TPoint{at.x(), at.y()});
    Refresh();
  };
  lPort = AddLabel(p, "lPort", QStringLiteral("Port"), false);
  sePort = new QSpinBox(p);
  sePort->setObjectName(QStringLiteral("sePort"));
  sePort->setRange(1, 65535);
  // A typed number outside the range becomes the nearest limit when the field is confirmed,
  // instead of falling back to the previous value. TakeTypedPort applies the same rule on Confirm.
  sePort->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  connect(sePort, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
    if (!syncing_) logic_.SetPort(v);
  });
  popPort = new QMenu(this);
  popPort->setObjectName(QStringLiteral("popPort"));
  for (const TOptionItem& it : TvxpOptionenLogic::PortMenuItems()) {
    const int v = it.value;
    // Going through the spin box raises valueChanged, whose handler passes the port to the model;
    // no separate SetPort is needed.
    popPort->addAction(it.text, this, [this, v] { sePort->setValue(v); });
  }
  sePort->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sePort, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popPort->popup(sePort->mapToGlobal(at)); });
  // The spin box's own edit field shows the menu too.
  if (QLineEdit* e = sePort->findChild<QLineEdit*>()) {
    e->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(e, &QWidget::customContextMenuRequested, this,
            [this, e](const QPoint& at) { popPort->popup(e->mapToGlobal(at)); });
  }
  pbIpList = new TPaintBox32(p);
  pbIpList->setObjectName(QStringLiteral("pbIpList"));
  pbIpList->OnPaintBuffer = [this](TPaintBox32& b) { PaintIpList(b); };
  pbIpList->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton button, int, int y) {
    if (button != Qt::LeftButton) return;
    logic_.ClickIpRow(y, mySf_);
    Refresh();
  };
  AddBox(p, "sLogoOnStop", m.sLogoOnStop, [&m] { return m.ClickLogoOnStop(); });

  // ---- Page 3: visual indication ----
  p = pages_[kOptPageVisual];
  AddLabel(p, "lFlash", GetUiText(455), true);
  // The list position occupies the low four bits of the blink mode, and the bit with value 16 is
  // carried over unchanged. With mode 18, choosing position 3 gives 3 | 16 = 19. Refresh masks
  // with 15 to get the position back.
  cbFlash = AddList(p, "cbFlash", TvxpOptionenLogic::FlashItems(),
                    [&m](int i) { m.SetBlinkMode(i | (m.GetBlinkMode() & 16)); });
  AddBox(p, "sFlashRed", m.sFlashRed, [&m] { return m.ClickFlashRed(); });
  AddLabel(p, "lFront", GetUiText(456), true);
  // Converts position to value through the same list that filled the control, so the index is in
  // range; AddList has already dropped negative ones.
  cbAeMode = AddList(p, "cbAeMode", TvxpOptionenLogic::AeModeItems(),
                     [&m](int i) { m.SetAEMode(TvxpOptionenLogic::AeModeItems()[static_cast<std::size_t>(i)].value); });
  AddLabel(p, "lThreshold", GetUiText(457), false);
  cbAeLimit = AddList(p, "cbAeLimit", TvxpOptionenLogic::AeLimitItems(), [&m](int i) {
    m.SetAELimit(TvxpOptionenLogic::AeLimitItems()[static_cast<std::size_t>(i)].value);
  });
  AddLabel(p, "lReturn", GetUiText(442), true);
  cbReturn = AddList(p, "cbReturn", TvxpOptionenLogic::ReturnTimeItems(), [&m](int i) { m.SelectReturnTimePos(i); });
  AddLabel(p, "lLeqPeriod", GetUiText(445), true);
  AddBox(p, "sLeqBar", m.sLeqBar, [&m] { return m.ClickLeqBar(); });

  // ---- Page 4: audio recording ----
  p = pages_[kOptPageAudio];
  AddBox(p, "sRecPeak", m.sRecPeak, [&m] { return m.ClickRecPeak(); });
  const char* const sliderNames[3] = {"tbRecBefore", "tbRecAfter", "tbRecMax"};
  const char* const sliderLabels[3] = {"lRecBefore", "lRecAfter", "lRecMax"};
  for (int i = 0; i < 3; ++i) {
    lRec[i] = AddLabel(p, sliderLabels[i], QString(), false);
    auto* s = new QSlider(Qt::Horizontal, p);
    s->setObjectName(QLatin1String(sliderNames[i]));
    // The ranges are set before valueChanged is connected. The third slider's minimum of 10 moves
    // it from its initial 0, and its handler would otherwise run before tbRec[2] is assigned.
    if (i < 2)
      s->setRange(1, 10);
    else
      s->setRange(10, 120);
    // The steps apply to keys and clicks on the groove; dragging can still stop between them, for
    // example at 37 on the third slider.
    s->setSingleStep(i < 2 ? 1 : 10);
    s->setPageStep(i < 2 ? 2 : 20);
    s->setTickInterval(i < 2 ? 1 : 10);
    s->setTickPosition(QSlider::TicksBelow);
    s->setToolTip(TvxpOptionenLogic::RecSliderHint(i));
    lRec[i]->setToolTip(TvxpOptionenLogic::RecSliderHint(i));
    connect(s, &QSlider::valueChanged, this, [this](int) {
      if (syncing_) return;
      // The three times are handed over together, whichever slider moved. Refresh then shows what
      // the model holds, together with the new label texts.
      logic_.SetRecSliders(tbRec[0]->value(), tbRec[1]->value(), tbRec[2]->value());
      Refresh();
    });
    tbRec[i] = s;
  }

  // ---- Page 5: DMX ----
  dmxPage_ = new TvxpOptionenDmxPage(m.Dmx(), pages_[kOptPageDmx]);
  dmxPage_->setObjectName(QStringLiteral("TvxpOptionenDmxPage"));
  pages_[kOptPageDmx]->setEnabled(m.Dmx() != nullptr && m.Dmx()->PageEnabled());

  // ---- Page 6: verification remarks ----
  p = pages_[kOptPageVerification];
  AddLabel(p, "lClPre", GetUiText(1025), false);
  cbClPre = AddList(p, "cbClPre", TvxpOptionenLogic::RemarkModeItems(), [&m](int i) {
    // SetClModes takes both modes, so each of the two lists passes the other one's current value
    // along unchanged.
    m.SetClModes(TvxpOptionenLogic::RemarkModeItems()[static_cast<std::size_t>(i)].value, m.GetClModePost());
  });
  AddLabel(p, "lClPost", GetUiText(1026), false);
  cbClPost = AddList(p, "cbClPost", TvxpOptionenLogic::RemarkModeItems(), [&m](int i) {
    m.SetClModes(m.GetClModePre(), TvxpOptionenLogic::RemarkModeItems()[static_cast<std::size_t>(i)].value);
  });
  const auto clFill = [&m](double y, double h) { return m.ClickClFill(y, h); };
  AddRowBox(p, "sclFill", m.sclFill, 0, 4, clFill);
  AddRowBox(p, "sclFillVa", m.sclFillVa, 1, 4, clFill);
  AddRowBox(p, "sclFillLoc", m.sclFillLoc, 2, 4, clFill);
  AddRowBox(p, "sclFillUnter", m.sclFillUnter, 3, 4, clFill);

  // ---- Page 7: other options ----
  p = pages_[kOptPageOther];
  AddLabel(p, "lCheckK", GetUiText(432), true);
  const auto checkK = [&m](double y, double h) { return m.ClickCheckK(y, h); };
  AddRowBox(p, "sCheckKStart", m.sCheckKStart, 0, 2, checkK);
  AddRowBox(p, "sCheckKSetup", m.sCheckKSetup, 1, 2, checkK);
  AddLabel(p, "lFiles", GetUiText(435), true);
  AddBox(p, "sOWPrompt", m.sOWPrompt, [&m] { return m.ClickOWPrompt(); });
  AddLabel(p, "lShow", GetUiText(428), true);
  AddBox(p, "sUseMyDocs", m.sUseMyDocs, [&m] { return m.ClickUseMyDocs(); });
  AddLabel(p, "lColors", GetUiText(437), true);
  for (int i = 0; i < 4; ++i) {
    auto* c = new TPaintBox32(p);
    c->setObjectName(QStringLiteral("pbColor%1").arg(i));
    c->setCursor(Qt::PointingHandCursor);
    c->OnPaintBuffer = [this, i](TPaintBox32& b) { PaintColor(b, i); };
    // A left click on the square or its label opens the colour dialog preset to the square.
    c->OnMouseDown = [this, i](TPaintBox32& b, Qt::MouseButton button, int, int) {
      if (button != Qt::LeftButton || !askColor) return;
      // A cancelled dialog gives no value and leaves the colour alone. Repainting this one square
      // is enough, as PaintColor reads the colour from the model.
      if (const std::optional<TColor> chosen = askColor(logic_.GetPrintColor(i))) {
        logic_.SetPrintColor(i, *chosen);
        b.Invalidate();
      }
    };
    pbColor[i] = c;
  }
  AddLabel(p, "lShutdown", GetUiText(927), true);
  AddBox(p, "sBlockWin", m.sBlockWin, [&m] { return m.ClickBlockWin(); });
  AddLabel(p, "lKOptions", GetUiText(937), true);
  AddLabel(p, "lMinKorr", GetUiText(1061), false);
  cbMinKorr = AddList(p, "cbMinKorr", TvxpOptionenLogic::MinKorrSplItems(), [&m](int i) {
    m.SetMinKorrSpl(TvxpOptionenLogic::MinKorrSplItems()[static_cast<std::size_t>(i)].value);
  });
  const auto kOptions = [&m](double y, double h) { return m.ClickKOptions(y, h); };
  AddRowBox(p, "sKJitter", m.sKJitter, 0, 2, kOptions);
  AddRowBox(p, "sKCalc", m.sKCalc, 1, 2, kOptions);

  // ---- Page 8: time server ----
  p = pages_[kOptPageTimeStamp];
  AddBox(p, "sTSUse", m.sTSUse, [&m] { return m.ClickTsUse(); });
  AddBox(p, "sTSStartup", m.sTSStartup, [&m] { return m.ClickTsStartup(); });
  AddBox(p, "sTSStart", m.sTSStart, [&m] { return m.ClickTsStart(); });
  AddBox(p, "sTSEnd", m.sTSEnd, [&m] { return m.ClickTsEnd(); });
  AddLabel(p, "lTsHost", GetUiText(1209), false);
  edTsHost = new QLineEdit(p);
  edTsHost->setObjectName(QStringLiteral("edTsHost"));
  // textChanged is also raised by setText, so a host picked from the menu below reaches the model
  // through this handler. textEdited would miss it.
  connect(edTsHost, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (syncing_) return;
    logic_.SetTsHost(t);
  });
  popTsHost = new QMenu(this);
  popTsHost->setObjectName(QStringLiteral("popTsHost"));
  for (const QString& host : TvxpOptionenLogic::TimeServerHosts())
    popTsHost->addAction(host, this, [this, host] { edTsHost->setText(host); });
  edTsHost->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(edTsHost, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popTsHost->popup(edTsHost->mapToGlobal(at)); });
  pbCheckTs = AddButton(p, "pbCheckTs", 1212);
  pbCheckTs->OnAction = [this] { CheckTime(); };
  // Highlighted under the pointer only while the host is long enough to be checked.
  pbCheckTs->OnMouseEnter = [this](TPaintBox32& b) {
    if (logic_.CheckButtonHot()) ButtonHover(b);
  };
}

// Shared by painting and layout so that the rows match the control's height. The lower limit of 1
// keeps a row from vanishing at very small scales.
int TvxpOptionen::IpRowHeight() const { return std::max(1, Round32(TvxpOptionenLogic::kIpRowHeight * mySf_)); }

// Shows one page and hides the rest. The page is read back from the model after the request, so
// tabs and pages follow what the model accepted and not the argument.
void TvxpOptionen::SelectPage(int page) {
  logic_.Select_Window(page);
  const int shown = logic_.GetSelectedWindowID();
  for (int p = 0; p < kOptPageCount; ++p) {
    pages_[p]->setVisible(p == shown);
    tabs_[p]->setProperty("checked", p == shown);
    tabs_[p]->Invalidate();
  }
}

// Copies the model into the controls and must run after any model change that other controls
// depend on. Setting a list or slider emits the same signal as a user's choice; syncing_ keeps
// those signals from writing back.
void TvxpOptionen::Refresh() {
  syncing_ = true;
  TvxpOptionenLogic& m = logic_;
  for (const Box& b : boxes_) {
    b.pb->setProperty("checked", b.box->GetIsSelected());
    b.pb->setEnabled(b.box->GetIsEnabled());
    b.pb->setVisible(b.box->GetVisible());
    b.pb->Invalidate();
  }
  for (int slot = 0; slot < 4; ++slot) cbDisplay[slot]->setCurrentIndex(m.GetDisplayPos(slot));
  cbInterval->setCurrentIndex(m.GetSaveIntervalPos());
  // Mode 19 gives position 3. A position beyond the list's end is shown as no selection.
  const std::int32_t blink = m.GetBlinkMode() & 15;
  cbFlash->setCurrentIndex(blink < cbFlash->count() ? blink : -1);
  cbAeMode->setCurrentIndex(IndexOfValue(TvxpOptionenLogic::AeModeItems(), m.GetAEMode()));
  cbAeLimit->setCurrentIndex(IndexOfValue(TvxpOptionenLogic::AeLimitItems(), m.GetAELimit()));
  cbReturn->setCurrentIndex(m.GetReturnTimePos());
  cbClPre->setCurrentIndex(IndexOfValue(TvxpOptionenLogic::RemarkModeItems(), m.GetClModePre()));
  cbClPost->setCurrentIndex(IndexOfValue(TvxpOptionenLogic::RemarkModeItems(), m.GetClModePost()));
  cbMinKorr->setCurrentIndex(IndexOfValue(TvxpOptionenLogic::MinKorrSplItems(), m.GetMinKorrSpl()));
  lDnl->setText(m.showDNL());
  lFnl->setText(m.showFNL());
  // Fitted after the new text is set, since the font size depends on the width of that text.
  FitLineFont(lDnl);
  FitLineFont(lFnl);
  lDnl->setToolTip(m.dnl);
  lFnl->setToolTip(m.fnl);
  // Written only on a difference, so that a Refresh caused by another control does not reformat a
  // number the user is still typing.
  if (sePort->value() != m.GetPort()) sePort->setValue(m.GetPort());
  lPort->setVisible(m.PortVisible());
  sePort->setVisible(m.PortVisible());
  lIpHeader->setVisible(m.IpLabelVisible());
  pbSsl->setProperty("checked", m.sslCheck.GetIsSelected());
  pbSsl->Invalidate();
  pbIpList->Invalidate();
  const int rec[3] = {m.GetRecBefore(), m.GetRecAfter(), m.GetRecMax()};
  for (int i = 0; i < 3; ++i) {
    // Without syncing_, setting the first slider would run the handler, which would store its new
    // value together with the old positions of the other two.
    tbRec[i]->setValue(rec[i]);
    tbRec[i]->setEnabled(m.RecSlidersEnabled());
    lRec[i]->setEnabled(m.RecSlidersEnabled());
    lRec[i]->setText(m.RecSliderLabel(i));
  }
  for (TPaintBox32* c : pbColor) c->Invalidate();
  // setText moves the cursor to the end and clears the undo history, so an unchanged host is left
  // alone.
  if (edTsHost->text() != m.GetTsHost()) edTsHost->setText(m.GetTsHost());
  dmxPage_->Refresh();
  syncing_ = false;
}

void TvxpOptionen::FitLineFont(QLabel* line) const {
  // A long path shrinks its line's font down to 9 pixels at 96 DPI rather than being cut.
  QFont f = line->font();
  // Starts from the full size on each call, so a shorter path gets its larger font back. At scale
  // 1 that is 12 pixels, reduced one by one to 9 at the least; a path too wide even then is cut by
  // the label.
  int px = Round32(12.375 * mySf_);
  const int least = Round32(9 * mySf_);
  f.setPixelSize(px);
  while (px > least && QFontMetrics(f).horizontalAdvance(line->text()) > line->width()) f.setPixelSize(--px);
  line->setFont(f);
}

void TvxpOptionen::FitListFont(QComboBox* list) const {
  // A list whose longest item is wider than the closed list (less its arrow) gets a smaller font.
  QFont f = list->font();
  // The absolute value is taken because font heights may be negative by Windows convention, while
  // setPixelSize needs a positive number.
  int px = std::abs(ComboFontHeight(mySf_));
  const int least = Round32(9 * mySf_);
  const auto widest = [list](const QFont& font) {
    int w = 0;
    for (int i = 0; i < list->count(); ++i) w = std::max(w, QFontMetrics(font).horizontalAdvance(list->itemText(i)));
    return w;
  };
  // The arrow is reckoned as a square of the list's height: a list 400 wide and 24 high leaves 376
  // pixels for text. An empty list has width 0 and keeps the full size.
  f.setPixelSize(px);
  while (px > least && widest(f) > list->width() - list->height()) f.setPixelSize(--px);
  list->setFont(f);
}

void TvxpOptionen::PaintTab(TPaintBox32& pb, int page) {
  TBitmap32& b = pb.Buffer();
  const bool active = page == logic_.GetSelectedWindowID();
  const bool enabled = pages_[page]->isEnabled();
  b.Clear(active ? Col32Background : Col32Panel);
  // Line width of the frame, at least one pixel so that it does not disappear at small scales. The
  // highlight strips are two such lines thick and lie just inside the frame: at the top for the
  // active tab, at the bottom for an inactive tab under the pointer.
  const int s = std::max(1, Round32(mySf_));
  // The active tab opens into the page: framed left, top and right only.
  const TRect r = pb.ClientRect();
  b.FillRectS(r.Left, r.Top, r.Right, r.Top + s, Col32ControlFrame);
  b.FillRectS(r.Left, r.Top, r.Left + s, r.Bottom, Col32ControlFrame);
  b.FillRectS(r.Right - s, r.Top, r.Right, r.Bottom, Col32ControlFrame);
  if (!active) b.FillRectS(r.Left, r.Bottom - s, r.Right, r.Bottom, Col32ControlFrame);
  if (active) b.FillRectS(r.Left + s, r.Top + s, r.Right - s, r.Top + 3 * s, Col32Highlight);
  if (page == tabHover_ && !active)
    b.FillRectS(r.Left + s, r.Bottom - 3 * s, r.Right - s, r.Bottom - s, Col32Highlight);
  b.Font.Name = QStringLiteral("VERDANA");
  b.Font.Height = UiFontHeight(mySf_);
  b.Font.Bold = active;
  b.Font.Color = enabled ? ColText : ColTextDisabled;
  b.TextRect(r, tfCenter | tfVCenter | tfSingleLine, TabText(page));
}

// The control is painted in two parts, split at sslCheckRight: the box with its label on the left,
// the symbol on the right. Relayout must have set that value first, and clicks are divided at the
// same position.
void TvxpOptionen::PaintSsl(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Background);
  TSelBox& box = logic_.sslCheck;
  const int boxW = logic_.sslCheckRight;
  box.Paint(b, TRect{0, 0, boxW, pb.height()}, mySf_, box.GetLabel());
  // The certificate symbol right of the box: a sheet with lines and a seal.
  const double s = mySf_;
  const int x0 = boxW + Round32(6 * s), h = pb.height();
  // At scale 1 and a height of 24 the sheet is 18 wide and 14 high, starting 6 pixels right of the
  // box and 5 from the top. Gap and sheet take 24 of the 30 pixels that Relayout reserves. A low
  // control shrinks the sheet to leave a pixel above and below.
  const int w = Round32(18 * s), hh = std::min(h - 2, Round32(14 * s));
  const int y0 = (h - hh) / 2;
  b.FillRectS(x0, y0, x0 + w, y0 + hh, Col32CheckBack);
  b.FrameRectS(TRect{x0, y0, x0 + w, y0 + hh}, Col32ControlFrame);
  const int line = std::max(1, Round32(s));
  for (int k = 1; k <= 2; ++k)
    b.FillRectS(x0 + Round32(3 * s), y0 + Round32(3 * k * s), x0 + w - Round32(7 * s), y0 + Round32(3 * k * s) + line,
                Col32ControlFrame);
  // Half the side of the seal, which is drawn as a square. At scale 1 it spans 10 to 16 across and
  // 7 to 13 down within the sheet, clear of the two lines, which end at 11 across and 7 down.
  const int r = Round32(3 * s);
  b.FillRectS(x0 + w - Round32(5 * s) - r, y0 + hh - Round32(4 * s) - r, x0 + w - Round32(5 * s) + r,
              y0 + hh - Round32(4 * s) + r, Col32Red);
}

// Paints one row for each local address from two parallel lists of the model: the address data and
// its selection boxes. The loop ends with the shorter list, or at the first row that starts below
// the control.
void TvxpOptionen::PaintIpList(TPaintBox32& pb) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Background);
  const int rowH = IpRowHeight();
  const auto& ips = logic_.LocalIps();
  for (std::size_t i = 0; i < ips.size() && i < logic_.aIpCheck.size(); ++i) {
    const TRect row{0, static_cast<int>(i) * rowH, pb.width(), static_cast<int>(i + 1) * rowH};
    if (row.Top >= pb.height()) break;
    TSelBox& box = logic_.aIpCheck[i];
    // The circle from the box, the address in bold beside it, then its description.
    box.Paint(b, row, mySf_, QStringLiteral(" "));
    b.Font.Name = QStringLiteral("VERDANA");
    b.Font.Height = UiFontHeight(mySf_);
    b.Font.Color = box.GetIsEnabled() ? ColText : ColTextDisabled;
    b.Font.Bold = true;
    const int left = box.LabelLeft(row);
    // The box's own label takes precedence; the address from the list is used when that label is
    // empty.
    const QString ip = box.GetLabel().isEmpty() ? ips[i].ip : box.GetLabel();
    b.TextRect({left, row.Top, row.Right, row.Bottom}, tfLeft | tfVCenter | tfSingleLine, ip);
    // Reserving at least the width of the longest dotted address lines the descriptions up in one
    // column. It has to be measured before bold is switched off, because the address is painted
    // bold.
    const int ipW = std::max(b.TextWidth(ip), b.TextWidth(QStringLiteral("000.000.000.000")));
    b.Font.Bold = false;
    b.Font.Height = Round32(-12 * mySf_);
    b.TextRect({left + ipW + Round32(12 * mySf_), row.Top, row.Right, row.Bottom},
               tfLeft | tfVCenter | tfSingleLine | tfEndEllipsis, ips[i].info);
  }
}

void TvxpOptionen::PaintColor(TPaintBox32& pb, int which) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Background);
  // The square's side is the control's height, so Relayout sets its size; the label takes the
  // remaining width.
  const int sq = pb.height();
  b.FillRectS(0, 0, sq, sq, Color32(logic_.GetPrintColor(which)));
  b.FrameRectS(TRect{0, 0, sq, sq}, Col32ControlFrame);
  b.Font.Name = QStringLiteral("VERDANA");
  b.Font.Height = UiFontHeight(mySf_);
  b.Font.Bold = false;
  b.Font.Color = ColText;
  b.TextRect({sq + Round32(6 * mySf_), 0, pb.width(), sq}, tfLeft | tfVCenter | tfSingleLine | tfEndEllipsis,
             GetUiText(kColorLabels[which]));
}

void TvxpOptionen::ChooseFolder() {
  if (!askFolder) return;
  // Starts at the folder when it exists, else at the root of the program's file system.
  const QString start = !logic_.dnl.isEmpty() && QFileInfo(logic_.dnl).isDir()
                            ? logic_.dnl
                            : QDir(QCoreApplication::applicationDirPath()).rootPath();
  const QString chosen = askFolder(GetUiText(369), start);
  if (chosen.isEmpty()) return;
  // Qt's dialogs return forward slashes. The model gets the platform's form, which is also what
  // the line and its tooltip show after Refresh.
  logic_.dnl = QDir::toNativeSeparators(chosen);
  Refresh();
}

void TvxpOptionen::ChooseFile() {
  if (!askFile) return;
  const QString chosen = askFile(GetUiLanguage() == kLangGerman ? QString::fromUtf8(kFileCaption)
                                                                : QStringLiteral("Choose the file for the recording"),
                                 logic_.fnl);
  if (chosen.isEmpty()) return;
  logic_.fnl = QDir::toNativeSeparators(chosen);
  Refresh();
}

void TvxpOptionen::CheckTime() {
  QString message;
  // A false result means there is nothing to report, and no message appears; otherwise the model
  // has filled in the text.
  if (!logic_.CheckTime(message)) return;
  if (showMessage) showMessage(message);
}

void TvxpOptionen::TakeTypedPort() {
  // What is typed counts, even before it was confirmed, taken into 1..65535; text that is no
  // number leaves the port as it was.
  bool ok = false;
  // Parsed as a 64-bit number so that values far above the range can still be clamped: 70000
  // becomes 65535 and 0 becomes 1. An empty field or a number too long even for 64 bits fails to
  // parse and restores the model's port.
  const qlonglong typed = sePort->cleanText().trimmed().toLongLong(&ok);
  if (!ok) {
    sePort->setValue(logic_.GetPort());
    return;
  }
  const int port = static_cast<int>(std::clamp<qlonglong>(typed, sePort->minimum(), sePort->maximum()));
  // The spin box is set from the model afterwards, so it shows the port that was really stored.
  logic_.SetPort(port);
  sePort->setValue(logic_.GetPort());
}

void TvxpOptionen::Confirm() {
  if (closing_) return;
  // Set before the message is shown, so that another Enter or click arriving meanwhile cannot end
  // the dialog a second time. showEvent clears it for the next run.
  closing_ = true;
  TakeTypedPort();
  // A red field of the DMX page: the dialog says what stays in force.
  if (TvxpOptionenDmx* dmx = logic_.Dmx()) {
    const QString note = dmx->RedFieldNote();
    if (!note.isEmpty() && showMessage) showMessage(note);
  }
  ButtonPress(*pbApply);
  accept();
}

// Shares closing_ with Confirm, so whichever comes first decides the result. The model is not
// reset here: the handlers have already written to it, and the rejected result is what
// distinguishes this ending.
void TvxpOptionen::Cancel() {
  if (closing_) return;
  closing_ = true;
  ButtonPress(*pbCancel);
  reject();
}

// Installed on the application, so it receives the events of all its objects and has to pick out
// its own. Returning true consumes the key before the focused control sees it; everything else
// goes on to the base class.
bool TvxpOptionen::eventFilter(QObject* watched, QEvent* event) {
  // Keys reach the dialog before its controls (not those of a list's open drop-down).
  if (event->type() == QEvent::KeyPress && isVisible()) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Accepts child controls of this dialog only. An open drop-down list is a window of its own
    // and fails the first test, so Enter and Escape still work inside it. Keys sent to the dialog
    // itself are left to keyPressEvent.
    if (w && w->window() == this && !w->isWindow()) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The DMX page's address field takes Enter itself (it moves on to the next field).
        if (!(dmxPage_ && dmxPage_->isAncestorOf(w) && w->property("ownEnter").toBool())) {
          Confirm();
          return true;
        }
      } else if (key == Qt::Key_Escape) {
        Cancel();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Handles keys that arrive at the dialog itself, which eventFilter lets through. QDialog's own
// handling of Enter and Escape would bypass Confirm and Cancel, and with them the typed port and
// the closing_ guard.
void TvxpOptionen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    Confirm();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    Cancel();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TvxpOptionen::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Lets the same dialog object be shown again after it was confirmed or cancelled.
  closing_ = false;
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

// Sets the scale first, because painting and layout read mySf_, then the fonts, and the layout
// last, because Relayout derives row heights from font metrics and size hints. It can be called
// again whenever the scale changes.
void TvxpOptionen::ApplyScale(double sf) {
  mySf_ = sf;
  for (TVXButton* b : {pbCancel, pbApply, pbDir, pbFile, pbCheckTs}) {
    InitButton(*b, sf, true);
    SetButtonFont(*b, sf);
  }
  StyleSchemeForm(*this);
  QFont f(ResolveFontFamily(QStringLiteral("VERDANA")));
  f.setPixelSize(Round32(12.375 * sf));
  QFont hf = f;
  hf.setBold(true);
  for (QLabel* l : headers_) {
    l->setFont(hf);
    l->setPalette(TextPalette(l->palette()));
  }
  for (QLabel* l : labels_) {
    l->setFont(f);
    l->setPalette(TextPalette(l->palette()));
  }
  // Restyles the lists for the new scale; FitListFont at the end of Relayout then shrinks the font
  // of those whose items are too wide.
  for (QComboBox* c : lists_) StyleComboBox(sf, c);
  for (QWidget* w : std::initializer_list<QWidget*>{sePort, edTsHost}) {
    w->setFont(f);
    w->setPalette(InputPalette(w->palette()));
  }
  for (QSlider* s : tbRec) StyleSchemeSlider(s);
  for (QMenu* menu : {popPort, popTsHost}) menu->setFont(f);
  dmxPage_->ApplyScale(sf);
  Relayout();
}

void TvxpOptionen::LayoutTabs() {
  const double sf = mySf_;
  const int clientW = Round32(590 * sf);
  const int tabH = Round32(26 * sf);
  const int pad = Round32(12 * sf);
  const int left = Round32(4 * sf), usable = clientW - 2 * left;
  TBitmap32 probe(1, 1);
  probe.Font.Name = QStringLiteral("VERDANA");
  probe.Font.Height = UiFontHeight(sf);
  // Measured in bold because the active tab is painted bold; the tabs then keep their widths when
  // another page is selected.
  probe.Font.Bold = true;
  // Rows filled in page order; each row is stretched to the full width.
  std::vector<std::vector<int>> rows(1);
  std::vector<int> widths(kOptPageCount);
  int used = 0;
  for (int p = 0; p < kOptPageCount; ++p) {
    widths[p] = probe.TextWidth(TabText(p)) + 2 * pad;
    // A new row starts when the next tab no longer fits. The test for an empty row keeps a single
    // tab wider than the window from leaving a blank row before it.
    if (!rows.back().empty() && used + widths[p] > usable) {
      rows.emplace_back();
      used = 0;
    }
    rows.back().push_back(p);
    used += widths[p];
  }
  int y = Round32(4 * sf);
  for (const std::vector<int>& row : rows) {
    int natural = 0;
    for (int p : row) natural += widths[p];
    int x = left;
    for (std::size_t k = 0; k < row.size(); ++k) {
      const int p = row[k];
      // Each tab gets its share of the row, rounded down, and the last one takes what is left, so
      // the row ends exactly at the right edge. At scale 1 usable is 582: natural widths 100, 150
      // and 200 become 129, 194 and 259.
      const int w =
          k + 1 == row.size() ? left + usable - x : static_cast<int>(std::floor(widths[p] * double(usable) / natural));
      tabs_[p]->setGeometry(x, y, w, tabH);
      tabs_[p]->Invalidate();
      x += w;
    }
    y += tabH;
  }
}

// Places everything in absolute coordinates for the current scale. The tabs go first, since the
// number of their rows decides where the pages begin. On each page y is a running position,
// advanced by the height of the control just placed plus a gap.
void TvxpOptionen::Relayout() {
  const double sf = mySf_;
  const int clientW = Round32(590 * sf), clientH = Round32(580 * sf);
  LayoutTabs();
  int tabsBottom = 0;
  // QRect's bottom() is the last row inside the rectangle, hence the + 1. Two rows of tabs at
  // scale 1 end at 4 + 2 * 26 = 56.
  for (TPaintBox32* t : tabs_) tabsBottom = std::max(tabsBottom, t->geometry().bottom() + 1);
  const TSize bs = DefaultButtonSize(sf);
  const int m = Round32(16 * sf);  // mySpace
  const int gap = Round32(8 * sf), small = Round32(4 * sf);
  // Leaves a bar for the two buttons with 10 scaled pixels above and below them; the pages fill
  // the space between tabs and bar.
  const int barTop = clientH - bs.cy - 2 * Round32(10 * sf);
  pbCancel->setGeometry(m, barTop + Round32(10 * sf), bs.cx, bs.cy);
  pbApply->setGeometry(clientW - m - bs.cx, barTop + Round32(10 * sf), bs.cx, bs.cy);
  const QRect pageRect(0, tabsBottom, clientW, barTop - tabsBottom);
  for (QWidget* p : pages_) p->setGeometry(pageRect);
  const int W = clientW - 2 * m;
  const int pageH = pageRect.height();
  const int rowH = Round32(22 * sf);
  // One list's size hint stands for all of them, as they are styled alike. It depends on the font,
  // so ApplyScale has to style the lists before this runs.
  const int listH = std::max(cbInterval->sizeHint().height(), Round32(24 * sf));
  const int labelH = QFontMetrics(labels_.front()->font()).height() + Round32(2 * sf);
  const int headH = QFontMetrics(headers_.front()->font()).height() + Round32(2 * sf);
  const auto put = [](QWidget* w, int x, int y, int wd, int ht) { w->setGeometry(x, y, wd, ht); };
  // Finds controls that have no member of their own by the object name given in BuildPages. A name
  // that does not match yields a null pointer, which put would dereference, so names must be
  // changed in both places.
  const auto child = [this](int page, const char* name) {
    return pages_[page]->findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
  };
  const int indent = Round32(16 * sf);
  const int listW = std::min(W - indent, Round32(400 * sf));

  // Page 0.
  int y = m;
  for (int slot = 0; slot < 4; ++slot) {
    put(child(0, QByteArray("lDisplay" + QByteArray::number(slot)).constData()), m, y, W, headH);
    y += headH + small;
    put(cbDisplay[slot], m + indent, y, listW, listH);
    y += listH + gap + small;
  }
  put(child(0, "lInfo"), m, y, W, headH);
  y += headH + small;
  put(child(0, "sAInfo"), m + indent, y, W - indent, rowH);

  // Page 1.
  y = m;
  const int btnW = Round32(170 * sf);
  put(child(1, "sAutoFn"), m, y, W, rowH);
  y += rowH + small;
  put(pbDir, m + indent, y, btnW, bs.cy);
  y += bs.cy + small;
  put(lDnl, m + indent, y, W - indent, labelH);
  y += labelH + gap + small;
  put(child(1, "sUseFn"), m, y, W, rowH);
  y += rowH + small;
  put(pbFile, m + indent, y, btnW, bs.cy);
  y += bs.cy + small;
  put(lFnl, m + indent, y, W - indent, labelH);
  y += labelH + gap + small;
  put(child(1, "sAutoStart"), m, y, W, rowH);
  y += rowH + gap;
  put(child(1, "sReadOnly"), m, y, W, rowH);
  y += rowH + gap + gap;
  put(child(1, "lInterval"), m, y, W, labelH);
  y += labelH + small;
  put(cbInterval, m + indent, y, Round32(200 * sf), listH);

  // Page 2.
  y = m;
  put(child(2, "lServer"), m, y, W, headH);
  y += headH + small;
  const int spinW = Round32(90 * sf);
  TBitmap32 probe(1, 1);
  // Clicks left of the box's right edge toggle it, clicks on the symbol right of it ask for the
  // certificate.
  logic_.sslCheckRight = logic_.sslCheck.GetWidth(probe, QString(), sf) + Round32(4 * sf);
  const int sslW = logic_.sslCheckRight + Round32(30 * sf);
  put(pbSsl, m + indent, y, std::min(sslW, W - indent), listH);
  const int portLabelW = QFontMetrics(lPort->font()).horizontalAdvance(lPort->text()) + Round32(8 * sf);
  // Port field and label are placed from the right edge. At scale 1, W is 558 and the field starts
  // at 16 + 558 - 90 = 484.
  put(sePort, m + W - spinW, y, spinW, listH);
  put(lPort, m + W - spinW - portLabelW, y, portLabelW, listH);
  y += listH + gap;
  put(lIpHeader, m, y, W, labelH);
  y += labelH + small;
  const int ipRow = IpRowHeight();
  const int ipBottom = pageH - Round32(kIpListBottomGap * sf);
  // As high as its rows need, but no lower than the strip kept free at the bottom. Without
  // addresses, or without room, the height is 0 and not negative.
  const int ipH = std::max(0, std::min(logic_.NumLocalIps() * ipRow, ipBottom - y));
  put(pbIpList, m + indent, y, W - indent, ipH);
  // Centred in the free strip: at scale 1 it sits (30 - 22) / 2 = 4 pixels below the strip's top.
  put(child(2, "sLogoOnStop"), m, ipBottom + (Round32(kIpListBottomGap * sf) - rowH) / 2, W, rowH);

  // Page 3.
  y = m;
  put(child(3, "lFlash"), m, y, W, headH);
  y += headH + small;
  put(cbFlash, m + indent, y, listW, listH);
  y += listH + small;
  put(child(3, "sFlashRed"), m + indent, y, W - indent, rowH);
  y += rowH + gap + small;
  put(child(3, "lFront"), m, y, W, headH);
  y += headH + small;
  put(cbAeMode, m + indent, y, listW, listH);
  y += listH + small;
  put(child(3, "lThreshold"), m + indent, y, W - indent, labelH);
  y += labelH;
  put(cbAeLimit, m + indent, y, listW, listH);
  y += listH + gap + small;
  put(child(3, "lReturn"), m, y, W, headH);
  y += headH + small;
  put(cbReturn, m + indent, y, listW, listH);
  y += listH + gap + small;
  put(child(3, "lLeqPeriod"), m, y, W, headH);
  y += headH + small;
  put(child(3, "sLeqBar"), m + indent, y, W - indent, rowH);

  // Page 4.
  y = m;
  put(child(4, "sRecPeak"), m, y, W, rowH);
  y += rowH + gap + gap;
  const int sliderH = std::max(tbRec[0]->sizeHint().height(), Round32(28 * sf));
  for (int i = 0; i < 3; ++i) {
    put(lRec[i], m + indent, y, W - indent, labelH);
    y += labelH + small;
    put(tbRec[i], m + indent, y, listW, sliderH);
    y += sliderH + gap + gap;
  }

  // Page 5.
  dmxPage_->setGeometry(0, 0, pageRect.width(), pageRect.height());

  // Page 6.
  y = m;
  put(child(6, "lClPre"), m, y, W, labelH);
  y += labelH + small;
  put(cbClPre, m + indent, y, W - indent, listH);
  y += listH + gap + small;
  put(child(6, "lClPost"), m, y, W, labelH);
  y += labelH + small;
  put(cbClPost, m + indent, y, W - indent, listH);
  y += listH + gap + gap;
  put(child(6, "sclFill"), m, y, W, rowH);
  y += rowH;
  for (const char* n : {"sclFillVa", "sclFillLoc", "sclFillUnter"}) {
    put(child(6, n), m + indent, y, W - indent, rowH);
    y += rowH;
  }

  // Page 7.
  y = m;
  put(child(7, "lCheckK"), m, y, W, headH);
  y += headH;
  for (const char* n : {"sCheckKStart", "sCheckKSetup"}) {
    put(child(7, n), m + indent, y, W - indent, rowH);
    y += rowH;
  }
  y += gap;
  for (const auto& [h, n] :
       {std::pair{"lFiles", "sOWPrompt"}, std::pair{"lShow", "sUseMyDocs"}, std::pair{"lShutdown", "sBlockWin"}}) {
    put(child(7, h), m, y, W, headH);
    y += headH;
    put(child(7, n), m + indent, y, W - indent, rowH);
    y += rowH + gap;
  }
  put(child(7, "lColors"), m, y, W, headH);
  y += headH + small;
  const int sq = Round32(20 * sf);
  // Two squares a row, each with its label beside it.
  const int colW = (W - indent) / 2;
  // i % 2 is the column and i / 2 the row. At scale 1 a column is 271 wide, so square 3 lies at x
  // = 32 + 271 = 303, one row of 20 + 4 pixels down.
  for (int i = 0; i < 4; ++i)
    put(pbColor[i], m + indent + (i % 2) * colW, y + (i / 2) * (sq + small), colW - Round32(6 * sf), sq);
  y += 2 * sq + small + gap;
  put(child(7, "lKOptions"), m, y, W, headH);
  y += headH + small;
  const int minW = Round32(110 * sf);
  put(child(7, "lMinKorr"), m + indent, y, W - indent - minW - gap, listH);
  put(cbMinKorr, m + W - minW, y, minW, listH);
  y += listH + small;
  for (const char* n : {"sKJitter", "sKCalc"}) {
    put(child(7, n), m + indent, y, W - indent, rowH);
    y += rowH;
  }

  // Page 8.
  y = m;
  put(child(8, "sTSUse"), m, y, W, rowH);
  y += rowH + small;
  for (const char* n : {"sTSStartup", "sTSStart", "sTSEnd"}) {
    put(child(8, n), m + indent, y, W - indent, rowH);
    y += rowH + small;
  }
  y += gap + gap;
  put(child(8, "lTsHost"), m, y, W, labelH);
  y += labelH + small;
  const int checkW = Round32(110 * sf);
  // The host field and the button may differ in height; both are centred in a row as high as the
  // taller one.
  const int hostRow = std::max(listH, bs.cy);
  put(edTsHost, m + indent, y + (hostRow - listH) / 2, W - indent - checkW - gap, listH);
  put(pbCheckTs, m + W - checkW, y + (hostRow - bs.cy) / 2, checkW, bs.cy);

  // Has to follow the placing above, because the fitting compares text with the final widths of
  // the labels and lists.
  FitLineFont(lDnl);
  FitLineFont(lFnl);
  for (QComboBox* c : lists_) FitListFont(c);
  setFixedSize(clientW, clientH);
  // Painted controls draw with mySf_, and Qt need not repaint one whose geometry stayed the same,
  // so they are invalidated explicitly.
  for (const Box& b : boxes_) b.pb->Invalidate();
  for (TVXButton* b : {pbCancel, pbApply, pbDir, pbFile, pbCheckTs}) b->Invalidate();
  pbSsl->Invalidate();
  pbIpList->Invalidate();
}

}  // namespace vx
