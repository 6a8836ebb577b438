/*
 * Puts Qt's standard input controls, menus and forms into the colour scheme, with fonts sized by
 * the caller's scale, through palettes and fonts and, for scroll bars, menus and the password
 * character, through style sheets. The colours are read when a routine runs and copied into the
 * widget, so after a change of scheme the routine has to run again; TellSchemeChanged sends the
 * event on which a window can do that. The key filter for edit fields sits here too and works
 * independently of the styling.
 */
#include "common/widgets/uControlStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QStyledItemDelegate>

#include "common/uDrawHelpers.h"
#include "common/uSystemHelpers.h"
#include "common/uTasteVX.h"
#include "common/uVxDrawCommon.h"
#include "common/widgets/uTasteVXWidgets.h"
#include "platform/uBitmap32.h"
#include "platform/uRound.h"
#include "platform/widgets/uPaintBox32.h"

namespace vx {

namespace {

// Rounds after scaling, so -13.75 at scale 1.25 is -17.1875 and becomes -17. The name is not set
// and stays at TFont32's default.
TFont32 UiFont32(double heightPx, bool bold = false) {
  TFont32 f;
  f.Height = Round32(heightPx);
  f.Bold = bold;
  return f;
}
QFont UiFont(double heightPx, bool bold = false) { return UiFont32(heightPx, bold).ToQFont(); }

// Owner-drawn combo items: background by selection, text by enabled state, text at 2 % of the
// width and vertically centred.
class TComboItemDelegate : public QStyledItemDelegate {
 public:
  TComboItemDelegate(QObject* parent, int itemHeight, const TFont32& font)
      : QStyledItemDelegate(parent), itemHeight_(itemHeight), font_(font) {}
  // The base class is not called, so DrawComboItem alone decides how an item looks.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    // Both the view and the item must be enabled: a single disabled entry in a working list is
    // drawn as disabled.
    const bool enabled = (option.state & QStyle::State_Enabled) && (index.flags() & Qt::ItemIsEnabled);
    TCanvas32 canvas(*p);
    canvas.Font = font_;
    DrawComboItem(canvas, index.data(Qt::DisplayRole).toString(), TRect::FromQRect(option.rect), selected, enabled);
  }
  // Only the width comes from Qt's measurement; the height is fixed, so that rows stay equal
  // whatever an item holds.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), itemHeight_};
  }

 private:
  int itemHeight_;
  TFont32 font_;
};

}  // namespace

void StyleComboBox(double scale, QComboBox* combo) {
  if (!combo) return;
  combo->setFont(UiFont(-13.75 * scale));
  combo->view()->setFont(combo->font());
  // The combo box is the delegate's parent, which bounds its life. The delegate keeps its own
  // height and font (42 pixels at scale 2), so a new scale needs another call of this routine.
  combo->setItemDelegate(new TComboItemDelegate(combo, Round32(21 * scale), UiFont32(-13.75 * scale)));
  QPalette pal = combo->palette();
  // Both pairs of roles are set because a style may paint the closed field with the button roles
  // and the list with Base and Text.
  pal.setColor(QPalette::Base, ToQColorWin(ColInputBack));
  pal.setColor(QPalette::Button, ToQColorWin(ColInputBack));
  pal.setColor(QPalette::Text, ToQColorWin(ColInputText));
  pal.setColor(QPalette::ButtonText, ToQColorWin(ColInputText));
  combo->setPalette(pal);
  combo->view()->setPalette(pal);
}

void StyleMemo(QPlainTextEdit* memo, double scale) {
  if (!memo) return;
  QPalette pal = memo->palette();
  pal.setColor(QPalette::Base, ToQColorWin(ColInputBack));
  pal.setColor(QPalette::Text, ToQColorWin(ColInputText));
  memo->setPalette(pal);
  memo->setFont(UiFont(-12.375 * scale));
}

void StyleScrollBar(QScrollBar* bar, const QColor& track, const QColor& handle, int width) {
  if (!bar) return;
  // The pressed handle moves away from its own brightness so that the change shows: a grey of 100
  // becomes 133, a grey of 200 becomes 150.
  const QColor held = handle.lightness() < 128 ? handle.lighter(133) : handle.darker(133);
  // The first arg call fills %1 to %3 together; the second fills the lowest marker left, %4, with
  // the width.
  bar->setStyleSheet(QStringLiteral("QScrollBar:vertical { background: %1; width: %4px; margin: 0; }"
                                    "QScrollBar::handle:vertical { background: %2; min-height: 20px; }"
                                    "QScrollBar::handle:vertical:pressed { background: %3; }"
                                    "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                                    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
                         .arg(track.name(), handle.name(), held.name())
                         .arg(width));
}

void StyleSchemeScrollBar(QScrollBar* bar, int width) {
  StyleScrollBar(bar, ToQColorWin(ColInputBack), ToQColorWin(ColTextDisabled), width);
}

void StyleSchemeSlider(QSlider* slider) {
  if (!slider) return;
  // The platform style draws the groove's outline and the ticks a shade darker than the window
  // colour and the handle in the button colour: a lighter dimmed text colour keeps both visible
  // on the dark scheme's black as on the light scheme's grey.
  const QColor dimmed = ToQColorWin(ColTextDisabled);
  QPalette pal = slider->palette();
  // lighter(160) multiplies the brightness by 1.6: a dimmed grey of 100 gives 160.
  pal.setColor(QPalette::Window, dimmed.lighter(160));
  pal.setColor(QPalette::Button, dimmed);
  pal.setColor(QPalette::Base, ToQColorWin(ColInputBack));
  pal.setColor(QPalette::Highlight, ToQColor(Col32Highlight));
  slider->setPalette(pal);
}

void SetMemoText(QPlainTextEdit* memo, const QString& text) {
  if (!memo) return;
  memo->setUpdatesEnabled(false);
  // Works on a copy, as replace changes the string in place. Each CR LF pair becomes one LF; a
  // lone CR stays.
  memo->setPlainText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
  memo->setUpdatesEnabled(true);
}

void StyleCaptionLabel(QLabel* label, double scale) {
  if (!label) return;
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ToQColorWin(ColText));
  label->setPalette(pal);
  label->setFont(UiFont(-12.375 * scale, true));
  // Only x follows the scale; the label keeps the y its form gave it, and its size is not touched.
  label->move(Round32(16 * scale), label->y());
}

// A missing field counts as too short. Otherwise the overload for a string pointer decides; the
// local copy keeps the text alive during that call.
bool IsTextLongerThanFive(const QLineEdit* edit) {
  if (!edit) return false;
  const QString text = edit->text();
  return IsTextLongerThanFive(&text);
}

TSuppressEnterEscape::TSuppressEnterEscape(QObject* parent, std::function<void()> onEnter)
    : QObject(parent), onEnter_(std::move(onEnter)) {}

bool TSuppressEnterEscape::eventFilter(QObject* watched, QEvent* event) {
  // Qt sends ShortcutOverride ahead of KeyPress to ask whether the widget wants the key for
  // itself. Claiming it there keeps Enter or Escape from firing a shortcut before the key press
  // arrives.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(event);
    const QString t = k->text();
    // Reduces the key to one character for the rule below: its own text if that is a single
    // character, else 13 for either Enter key, 27 for Escape and 1 for the rest, such as arrow
    // keys.
    const QChar ch = t.size() == 1                                               ? t[0]
                     : (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) ? QChar(13)
                     : k->key() == Qt::Key_Escape                                ? QChar(27)
                                                                                 : QChar(1);
    // A result of 0 marks a key to swallow. onEnter waits for KeyPress, otherwise one stroke would
    // run it twice, first for the ShortcutOverride.
    if (SuppressEnterEscape(ch) == QChar(0)) {
      if (event->type() == QEvent::KeyPress && ch == QChar(13) && onEnter_) onEnter_();
      // Accepting is needed besides returning true: Qt passes an unaccepted key event on to the
      // parent widget, where a dialog would react to it.
      event->accept();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

// The field must exist, unlike in the styling routines. A second call adds a filter that runs
// before the first one and, by swallowing Enter, keeps the earlier onEnter from running.
TSuppressEnterEscape* InstallSuppressEnterEscape(QWidget* edit, std::function<void()> onEnter) {
  auto* f = new TSuppressEnterEscape(edit, std::move(onEnter));
  edit->installEventFilter(f);
  return f;
}

// Only the display changes; text() returns the real password in both modes.
void ShowPasswordPlain(QLineEdit* edit, bool plain) {
  if (edit) edit->setEchoMode(plain ? QLineEdit::Normal : QLineEdit::Password);
}

void StylePasswordEdit(QLineEdit* edit, double scale) {
  if (!edit) return;
  TFont32 f;
  f.Height = UiFontHeight(scale);
  edit->setFont(f.ToQFont());
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Base, ToQColorWin(ColInputBack));
  pal.setColor(QPalette::Text, ToQColorWin(ColInputText));
  edit->setPalette(pal);
  // 8226 is U+2022 in decimal. The call replaces a style sheet the field had before.
  edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
}

QPalette StyleEditorDialog(QWidget& form, std::initializer_list<TPaintBox32*> buttons, QPlainTextEdit* memo,
                           double scale) {
  for (TPaintBox32* b : buttons) {
    // InitButton writes a font of its own into the button's buffer, so SetButtonFont has to follow
    // it. The list must hold no null pointers, while memo may be null.
    InitButton(*b, scale, true);
    SetButtonFont(*b, scale);
  }
  StyleMemo(memo, scale);
  StyleSchemeForm(form);
  return form.palette();
}

QString SchemeMenuStyleSheet(double scale) {
  const QColor b = ToQColorWin(ColBackground), t = ToQColorWin(ColText);
  // Integer mean of each channel: 0 and 255 give 127.
  const QString disabled =
      QColor((b.red() + t.red()) / 2, (b.green() + t.green()) / 2, (b.blue() + t.blue()) / 2).name();
  // The sign is turned because UiFontHeight gives a negative height and a style sheet needs
  // positive pixels.
  const QString font = QStringLiteral("font-family: \"%1\"; font-size: %2px;")
                           .arg(ResolveFontFamily(UiFontName.isEmpty() ? QStringLiteral("VERDANA") : UiFontName))
                           .arg(-UiFontHeight(scale));
  // %4 carries the font declarations. The rule for disabled:selected is more specific than the one
  // for selected, so a disabled item under the mouse keeps the plain background.
  return QStringLiteral(
             "QMenuBar { background: %1; color: %2; %4 }"
             "QMenuBar::item { background: %1; color: %2; padding: 4px 10px; }"
             "QMenuBar::item:selected, QMenuBar::item:pressed { background: %3; }"
             "QMenuBar::item:disabled { color: %5; }"
             "QMenu { background: %1; color: %2; border: 1px solid %3; %4 }"
             "QMenu::item { padding: 5px 24px 5px 24px; }"
             "QMenu::item:selected { background: %3; }"
             "QMenu::item:disabled { color: %5; }"
             "QMenu::item:disabled:selected { background: %1; }"
             "QMenu::separator { height: 1px; background: %3; margin: 3px 6px; }")
      .arg(b.name(), t.name(), ToQColorWin(ColHeader).name(), font, disabled);
}

void StyleSchemeForm(QWidget& form) {
  QPalette p = form.palette();
  p.setColor(QPalette::Window, ToQColorWin(ColBackground));
  p.setColor(QPalette::WindowText, ToQColorWin(ColText));
  form.setPalette(p);
  // Without this a form that is a child widget would not paint its Window colour.
  form.setAutoFillBackground(true);
}

// The number is registered on the first call and kept for the run. It is given out at run time, so
// compare with this function and not with a constant.
QEvent::Type SchemeChangedEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void TellSchemeChanged() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // sendEvent returns after the window has handled the event, so the event can live on the
    // stack.
    QEvent e(SchemeChangedEvent());
    QCoreApplication::sendEvent(w, &e);
  }
}

}  // namespace vx
