#pragma once
// Styling of the standard input controls after the colour scheme and DPI scale: combo boxes with
// owner-drawn items, memos, caption labels, and the key filter of single-line edit fields.
#include <QEvent>
#include <QObject>
#include <QString>

#include <QColor>
#include <QPalette>

#include <functional>
#include <initializer_list>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollBar;
class QSlider;
class QWidget;

namespace vx {
class TPaintBox32;
}

namespace vx {

// Font "VERDANA" at Round(-13.75 x scale), items Round(21 x scale) high, items drawn by
// DrawComboItem's rules (selected: WinColor(Col32Highlight); disabled text ColInputTextDisabled).
void StyleComboBox(double scale, QComboBox* combo);
void StyleMemo(QPlainTextEdit* memo, double scale);
// A form's background and text in the scheme's colours, its background filled.
void StyleSchemeForm(QWidget& form);
// The style sheet of a menu bar and its menus in the scheme's colours: captions in the text
// colour on the background, the hot item in the header colour, disabled items halfway between
// text and background; the program's font at the size of its standard texts for the scale.
QString SchemeMenuStyleSheet(double scale);
// A text editor dialog after the scheme and the scale: its painted buttons sized and lettered,
// its memo styled, its background and text in the scheme's colours. Returns the form's palette.
QPalette StyleEditorDialog(QWidget& form, std::initializer_list<TPaintBox32*> buttons, QPlainTextEdit* memo,
                           double scale);
// Replaces the memo's lines in one update.
void SetMemoText(QPlainTextEdit* memo, const QString& text);
// Font ColText, "VERDANA", Round(-12.375 x scale), bold; left edge at Round(16 x scale).
void StyleCaptionLabel(QLabel* label, double scale);
// The control exists and its text has more than five characters (the rule of uDrawHelpers.h).
bool IsTextLongerThanFive(const QLineEdit* edit);

// The colour scheme changed (the display layout was switched): TellSchemeChanged sends an event of
// this type to every top-level window at once, and a window that paints in the scheme's colours
// takes them up on it, as the main window does.
QEvent::Type SchemeChangedEvent();
void TellSchemeChanged();

// Swallows Enter and Escape in the widget it is installed on: they produce no character, no
// beep and do not end the dialog. onEnter (when set) runs for Enter instead.
class TSuppressEnterEscape : public QObject {
 public:
  explicit TSuppressEnterEscape(QObject* parent = nullptr, std::function<void()> onEnter = {});
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> onEnter_;
};
// Installs the filter on an edit field; the filter lives as long as the field.
TSuppressEnterEscape* InstallSuppressEnterEscape(QWidget* edit, std::function<void()> onEnter = {});

// A vertical scroll bar drawn in given colours whatever the platform style: the track in
// "track", the handle in "handle" (a third lighter or darker while held), no arrow buttons,
// "width" pixels wide.
void StyleScrollBar(QScrollBar* bar, const QColor& track, const QColor& handle, int width);
// A vertical scroll bar and a level slider in the scheme's colours: the scroll bar's track in
// the input background, its handle in the dimmed text colour; the slider's handle dimmed, its
// groove and ticks a shade of it, its filled part in the highlight.
void StyleSchemeScrollBar(QScrollBar* bar, int width);
void StyleSchemeSlider(QSlider* slider);

// Password fields: shown as dots, or in plain text while the user asked to see them.
void ShowPasswordPlain(QLineEdit* edit, bool plain);
// A password field in the scheme's input colours at the dialog font's size for the scale; the
// hidden characters are bullets (U+2022) on every style.
void StylePasswordEdit(QLineEdit* edit, double scale);

}  // namespace vx
