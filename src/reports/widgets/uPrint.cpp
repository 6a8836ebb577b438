/*
 * Paints the print choices as tick boxes and sends clicks back to the caller's TPrintChoices,
 * which is held by reference, so the choices change with the click and not on closing. PaintGroup
 * and ClickGroup divide a paint box into the same rows and must be changed together. After a
 * click, Refresh reads anew whether Print may be shown and repaints the groups. ApplyScale stores
 * the scale first and ends in Relayout, since painting and geometry both use mySf. ExecPrintDialog
 * runs the whole dialog and hands back the chosen language.
 */
#include "reports/widgets/uPrint.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>

#include "common/uMainStrings.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uControlStyle.h"
#include "common/widgets/uMainForm.h"
#include "common/widgets/uTMessage.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uBitmap32.h"
#include "platform/uCommandBus.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {

using B = TPrintChoices::Box;

// The boxes of a group's rows; for the report, the right half holds Leq 120 and the whole Leq.
const B kProtLeft[4] = {TPrintChoices::spProt, TPrintChoices::spLeq, TPrintChoices::spLeqK, TPrintChoices::spPeak};
// The position in these arrays is the row on screen: PaintGroup draws by it and ClickGroup looks
// up the clicked box by it.
const B kEinzel[5] = {TPrintChoices::sEinzel, TPrintChoices::sELeq, TPrintChoices::sELeqK, TPrintChoices::sEPeak,
                      TPrintChoices::sEOver};
const B kGrafik[5] = {TPrintChoices::sGrafik, TPrintChoices::sGLeq, TPrintChoices::sGLeqK, TPrintChoices::sGPeak,
                      TPrintChoices::sGColor};

// The paint box goes out through the reference pb, so the caller's member is set while the group
// box owns the widget.
QGroupBox* Group(QWidget* parent, const char* name, TPaintBox32*& pb, const char* pbName) {
  auto* g = new QGroupBox(parent);
  g->setObjectName(QLatin1String(name));
  pb = new TPaintBox32(g);
  pb->setObjectName(QLatin1String(pbName));
  return g;
}

}  // namespace

TfPrint::TfPrint(QWidget* owner, TPrintChoices& choices) : QDialog(owner), c_(choices) {
  setObjectName(QStringLiteral("TfPrint"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  gbHeader = Group(this, "gbHeader", pbHeader, "pbHeader");
  GroupBox3 = Group(this, "GroupBox3", pbProt, "pbProt");
  GroupBox1 = Group(this, "GroupBox1", pbEinzel, "pbEinzel");
  GroupBox2 = Group(this, "GroupBox2", pbGrafik, "pbGrafik");
  gbSprache = new QGroupBox(this);
  gbSprache->setObjectName(QStringLiteral("gbSprache"));
  cbSprache = new QComboBox(gbSprache);
  cbSprache->setObjectName(QStringLiteral("cbSprache"));
  cbSprache->installEventFilter(this);
  pbCancel = new TVXButton(this, TVXButton::FamilyB);
  pbCancel->setObjectName(QStringLiteral("pbCancel"));
  pbPrint = new TVXButton(this, TVXButton::FamilyB);
  pbPrint->setObjectName(QStringLiteral("pbPrint"));
  // Result 1 is what ExecPrintDialog takes as confirmed; 2, or the 0 of a plain reject, counts as
  // cancelled.
  pbCancel->OnAction = [this] { done(2); };
  pbPrint->OnAction = [this] { done(1); };
  pbHeader->OnPaintBuffer = [this](TPaintBox32& pb) {
    TBitmap32& b = pb.Buffer();
    b.Clear(Col32Background);
    b.Font.Name = QStringLiteral("VERDANA");
    b.Font.Height = Round32(-96.0 * 13 / 72 * mySf);
    b.Font.Color = ColText;
    QString shown = myHeader;
    if (QFileInfo::exists(myHeader)) {
      // A file path keeps its start and its name: the middle gives way.
      while (shown.size() > 5 && b.TextWidth(shown) > pb.ClientWidth()) {
        // Three characters in the middle become one ellipsis, so a pass shortens the text by two.
        // The next pass cuts out the earlier ellipsis too: 11 characters become 9, 7, then 5, with
        // one ellipsis left.
        const int mid = int(shown.size()) / 2;
        shown.remove(mid - 1, 3);
        shown.insert(mid - 1, QChar(0x2026));
      }
    }
    b.TextRect(pb.ClientRect(), tfSingleLine | tfVCenter | tfEndEllipsis, shown);
  };
  pbProt->OnPaintBuffer = [this](TPaintBox32& pb) { PaintGroup(pb, 0); };
  pbEinzel->OnPaintBuffer = [this](TPaintBox32& pb) { PaintGroup(pb, 1); };
  pbGrafik->OnPaintBuffer = [this](TPaintBox32& pb) { PaintGroup(pb, 2); };
  pbProt->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton, int x, int y) { ClickGroup(0, x, y); };
  pbEinzel->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton, int x, int y) { ClickGroup(1, x, y); };
  pbGrafik->OnMouseDown = [this](TPaintBox32&, Qt::MouseButton, int x, int y) { ClickGroup(2, x, y); };
  SetCaptions();
  ApplyScale(ScreenScale(owner));
}

// The flag is kept because SetCaptions sets this caption again after a language switch.
void TfPrint::SetSavesPdf(bool savesPdf) {
  savesPdf_ = savesPdf;
  pbPrint->SetCaption(GetUiText(savesPdf_ ? 843 : 698));
}

void TfPrint::SetHeader(const QString& header) {
  myHeader = header;
  pbHeader->Invalidate();
}

bool TfPrint::SetLanguage(int langId) {
  const int i = cbSprache->findData(langId);
  if (i < 0) return false;
  cbSprache->setCurrentIndex(i);
  return true;
}

int TfPrint::GetLanguageId() const { return cbSprache->currentIndex() < 0 ? 1 : cbSprache->currentData().toInt(); }

void TfPrint::SetCaptions() {
  setWindowTitle(GetUiText(699));
  gbHeader->setTitle(GetUiText(700));
  GroupBox3->setTitle(GetUiText(701));
  GroupBox1->setTitle(GetUiText(702));
  GroupBox2->setTitle(GetUiText(703));
  gbSprache->setTitle(GetUiText(780));
  pbCancel->SetCaption(GetUiText(403));
  pbPrint->SetCaption(GetUiText(savesPdf_ ? 843 : 698));
  for (B b : {TPrintChoices::spProt, TPrintChoices::sEinzel, TPrintChoices::sEOver, TPrintChoices::sGrafik,
              TPrintChoices::sGColor})
    c_[b].SetLabel(GetUiText(b == TPrintChoices::spProt    ? 704
                             : b == TPrintChoices::sEinzel ? 706
                             : b == TPrintChoices::sEOver  ? 707
                             : b == TPrintChoices::sGrafik ? 708
                                                           : 709));
  // Clearing the list loses the selection, so the printout's language is read first. On the first
  // call the list is still empty and the program's language is taken.
  const int keep = cbSprache->count() > 0 ? GetLanguageId() : GetUiLanguage();
  cbSprache->clear();
  cbSprache->addItem(GetUiText(262), 1);
  cbSprache->addItem(GetUiText(263), 2);
  if (!SetLanguage(keep)) cbSprache->setCurrentIndex(0);
  Refresh();
}

void TfPrint::PaintGroup(TPaintBox32& pb, int group) {
  TBitmap32& b = pb.Buffer();
  b.Clear(Col32Background);
  const int w = pb.ClientWidth(), h = pb.ClientHeight();
  // A hidden box leaves its row empty and the others do not move up, which keeps the fixed rows of
  // ClickGroup right.
  auto paint = [&](B box, const TRect& r) {
    if (!c_[box].GetVisible()) return;
    c_[box].Paint(b, r, mySf, c_[box].GetLabel());
  };
  if (group == 0) {
    // The last row ends at h and so takes up the rounding: with h = 86 the row height is 22 and
    // the rows end at 22, 44, 66 and 86.
    const int rh = Round32(h / 4.0);
    const int half = Round32(w / 2.0);
    paint(kProtLeft[0], {0, 0, half, rh});
    paint(kProtLeft[1], {rh, rh, half, 2 * rh});
    paint(kProtLeft[2], {rh, 2 * rh, half, 3 * rh});
    paint(kProtLeft[3], {rh, 3 * rh, half, h});
    paint(TPrintChoices::spL120, {half, rh, w, 2 * rh});
    paint(TPrintChoices::spLFull, {half, 2 * rh, w, 3 * rh});
    return;
  }
  const B* rows = group == 1 ? kEinzel : kGrafik;
  const int rh = Round32(h / 5.0);
  for (int i = 0; i < 5; ++i) {
    // Rows 1 to 3 are set in by one row height, as details of the choice in row 0; the last row
    // starts at the left again.
    const int indent = i >= 1 && i <= 3 ? rh : 0;
    paint(rows[i], {indent, i * rh, w, i == 4 ? h : (i + 1) * rh});
  }
}

void TfPrint::ClickGroup(int group, int x, int y) {
  TPaintBox32* pb = group == 0 ? pbProt : group == 1 ? pbEinzel : pbGrafik;
  const int h = std::max(1, pb->ClientHeight());
  if (group == 0) {
    // With h = 86, a click at y = 50 gives 200 / 86 = 2, the third row. In the right half rows 0
    // and 3 hold no box, so a click there changes nothing.
    const int row = (4 * y) / h;
    if (x >= Round32(pb->ClientWidth() / 2.0)) {
      if (row == 1) c_.Click(TPrintChoices::spL120);
      if (row == 2) c_.Click(TPrintChoices::spLFull);
    } else if (row >= 0 && row <= 3) {
      c_.Click(kProtLeft[row]);
    }
  } else {
    const int row = (5 * y) / h;
    if (row >= 0 && row <= 4) c_.Click((group == 1 ? kEinzel : kGrafik)[row]);
  }
  Refresh();
}

void TfPrint::Refresh() {
  pbPrint->setVisible(c_.PrintShown());
  for (TPaintBox32* pb : {pbProt, pbEinzel, pbGrafik}) pb->Invalidate();
}

void TfPrint::keyPressEvent(QKeyEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    // A key for the language already in use gives 0 and goes on to QDialog as an ordinary key.
    const int lang = e->key() == Qt::Key_D && GetUiLanguage() != kLangGerman    ? 1
                     : e->key() == Qt::Key_E && GetUiLanguage() != kLangEnglish ? 2
                                                                                : 0;
    if (lang) {
      // The main window switches the language at once; then the captions follow.
      PostCommand(MainWindowHandle.load(), 71, lang);
      // The posted command is delivered here, before SetCaptions reads the texts; otherwise the
      // captions would still come out in the old language.
      QCoreApplication::sendPostedEvents();
      SetCaptions();
      return;
    }
  }
  QDialog::keyPressEvent(e);
}

bool TfPrint::eventFilter(QObject* watched, QEvent* event) {
  // The language list passes its language keys to the dialog.
  if (watched == cbSprache && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if ((k->modifiers() & Qt::ControlModifier) && (k->key() == Qt::Key_D || k->key() == Qt::Key_E)) {
      keyPressEvent(k);
      // Returning true keeps the key from the list, which would otherwise take the letter as a
      // search for an entry.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfPrint::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FollowScreenScale(this, screenHooked_, [this](double sf) { ApplyScale(sf); });
}

void TfPrint::ApplyScale(double sf) {
  // Set before anything else, because the paint handlers and Relayout take their sizes from it.
  mySf = sf;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColorWin(ColBackground));
  pal.setColor(QPalette::WindowText, ToQColorWin(ColText));
  setPalette(pal);
  setAutoFillBackground(true);
  StyleComboBox(sf, cbSprache);
  // The group captions in the dialog font at this scale.
  QFont f(ResolveFontFamily(QStringLiteral("VERDANA")));
  // UiFontHeight is negated to give a pixel size, and Qt accepts only sizes above zero, hence the
  // lower bound of 1.
  f.setPixelSize(std::max(1, -UiFontHeight(sf)));
  for (QGroupBox* g : {gbHeader, GroupBox3, GroupBox1, GroupBox2, gbSprache}) g->setFont(f);
  // The buttons' captions at this scale too.
  for (TVXButton* b : {pbCancel, pbPrint}) SetButtonFont(*b, sf);
  Relayout();
}

void TfPrint::Relayout() {
  const double sf = mySf;
  const int W = Round32(395 * sf), H = Round32(577 * sf);
  const int m = Round32(10 * sf), bm = Round32(4 * sf);
  const int title = Round32(22 * sf);
  const int gw = W - 2 * m;
  int y = m;
  // Stacks the groups downwards: y moves on by the height and one margin. At scale 1 the header
  // starts at 10 and is 52 high, so the next group starts at 72.
  auto place = [&](QGroupBox* g, TPaintBox32* pb, int height) {
    g->setGeometry(m, y, gw, height);
    pb->setGeometry(m, title, gw - 2 * m, height - title - bm);
    y += height + m;
  };
  place(gbHeader, pbHeader, Round32(52 * sf));
  place(GroupBox3, pbProt, Round32(112 * sf));
  place(GroupBox1, pbEinzel, Round32(132 * sf));
  place(GroupBox2, pbGrafik, Round32(132 * sf));
  const TSize bs = DefaultButtonSize(sf);
  // The language group gets the height left above the buttons, but at least 40 at scale 1 so that
  // its list still fits.
  const int langH = H - y - bs.cy - 2 * m;
  gbSprache->setGeometry(m, y, gw, std::max(langH, Round32(40 * sf)));
  cbSprache->setGeometry(m, title, gw - 2 * m, Round32(24 * sf));
  const int by = H - m - bs.cy;
  pbCancel->setGeometry(m + m, by, bs.cx, bs.cy);
  pbPrint->setGeometry(W - m - m - bs.cx, by, bs.cx, bs.cy);
  setFixedSize(W, H);
  for (TPaintBox32* pb :
       {pbHeader, pbProt, pbEinzel, pbGrafik, static_cast<TPaintBox32*>(pbCancel), static_cast<TPaintBox32*>(pbPrint)})
    pb->Invalidate();
}

bool ExecPrintDialog(QWidget* owner, TPrintChoices& choices, int& langId, const QString& header, bool toPdf) {
  TfPrint dlg(owner, choices);
  dlg.SetSavesPdf(toPdf);
  dlg.SetHeader(header);
  if (!dlg.SetLanguage(langId)) {
    dlg.SetLanguage(1);
    // An unknown language is replaced in the caller's variable as well, and stays replaced even if
    // the dialog is cancelled.
    langId = 1;
  }
  PlaceDialog(&dlg);
  if (dlg.exec() != 1) return false;
  langId = dlg.GetLanguageId();
  return true;
}

}  // namespace vx
