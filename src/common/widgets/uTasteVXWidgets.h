#pragma once
// Painted buttons on paint boxes: painting over the client area, fonts and sizes, and the mouse
// handlers of both families, each setting the box's Tag and repainting at once. TVXButton is a
// paint box wired as one button with its caption, family and click action.
#include <QString>

#include <functional>

#include "common/uTasteVX.h"
#include "platform/widgets/uPaintBox32.h"

class QWidget;

namespace vx {

void PaintButton(TPaintBox32& paintBox, const QString& caption, bool exact, bool altBackground);
void PaintButtonById(TPaintBox32& paintBox, int textId);
void InitButton(TPaintBox32& paintBox, double scale, bool setSize);
void SetButtonFont(TPaintBox32& paintBox, double scale);
void SetButtonFontDefault(TPaintBox32& paintBox);
int ButtonWidthForText(TPaintBox32& paintBox, const QString& caption, double scale);
void SizeButtonToText(TPaintBox32& paintBox, double scale, int maxWidth, const QString& caption);
void SetDefaultButtonSize(QWidget* control, double scale);

// Family A.
void ButtonEnter(TPaintBox32& b);
void ButtonLeave(TPaintBox32& b);
void ButtonDown(TPaintBox32& b);
void ButtonUp(TPaintBox32& b);
// Family B.
void ButtonHover(TPaintBox32& b);
void ButtonNormal(TPaintBox32& b);
void ButtonPress(TPaintBox32& b);
void ButtonRelease(TPaintBox32& b, int x, int y);

class TVXButton : public TPaintBox32 {
 public:
  enum Family { FamilyA, FamilyB };
  TVXButton(QWidget* parent, Family family);
  void SetCaption(const QString& caption);
  QString Caption() const { return caption_; }
  bool Exact = true;
  bool AltBackground = false;
  std::function<void()> OnAction;  // the button was clicked

 private:
  QString caption_;
};

}  // namespace vx
