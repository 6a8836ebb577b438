#include "common/uTasteVX.h"

#include <algorithm>

#include "platform/uRound.h"

namespace vx {

int ButtonReleaseTag(const TRect& client, int x, int y) { return client.Contains(x, y) ? 2 : 0; }

TColor32 ButtonFillColor(int tag) {
  if (tag == 0) return SetAlpha(Col32Highlight, 0x28);
  if (tag == 1) return SetAlpha(Col32Highlight, 0xC8);
  return Col32Highlight;
}

double ButtonStrokeWidth(int tag) {
  if (tag == 1) return 1.0;
  if (tag == 257) return 3.0;
  return 1.5;
}

void SetButtonFont(TBitmap32& buffer, double scale) {
  buffer.Font.Name = UiFontName;
  buffer.Font.Color = WinColor(Col32ButtonText);
  buffer.Font.Height = Round32(-12.375 * scale);
  buffer.Font.Bold = false;
}

void PaintButtonInRect(TBitmap32& buffer, int tag, const TRect& r, const QString& caption, bool exact, bool lock,
                       bool clear, bool altBackground) {
  if (lock) buffer.BeginUpdate();
  if (clear) buffer.Clear(altBackground ? Col32Panel : Col32Background);
  buffer.Font.Color = ColText;
  const double w = ButtonStrokeWidth(tag);
  TFloatRect shape;
  TRect textRect = r;
  if (exact) {
    shape = {r.Left + w, r.Top + w, r.Right - w, r.Bottom - w};
  } else {
    textRect = {r.Left + ButtonMargin, r.Top + HalfButtonMargin, r.Right - ButtonMargin, r.Bottom - HalfButtonMargin};
    shape = TFloatRect::FromRect(textRect);
  }
  {
    auto c = CreateCanvas32(buffer);
    SetCanvas32Colors(*c, Col32ButtonText, ButtonFillColor(tag), w * DpiScale);
    c->Brush(1).Visible = tag > 0;
    c->RoundRect(shape, 6.0);
  }
  buffer.TextRect(textRect, tfCenter | tfVCenter | tfSingleLine | tfEndEllipsis, caption);
  if (lock) buffer.EndUpdate();
}

int ButtonWidthForTextWidth(int textWidth, double scale) {
  const double s = scale < 0 ? DpiScale : scale;
  return std::max(110, Round32(textWidth + 32 * s));
}

int ButtonWidthForText(TBitmap32& buffer, const QString& caption, double scale) {
  return ButtonWidthForTextWidth(buffer.TextWidth(caption), scale);
}

TRect ButtonRectForTextWidth(double scale, int maxWidth, int textWidth) {
  const int margin = Round32(16 * scale);
  int width = textWidth;
  if (maxWidth > 0 && width > maxWidth - 4 * margin) width = maxWidth - 4 * margin;
  width += 2 * margin;
  width = std::max(width, Round32(110 * scale));
  return {0, 0, width, Round32(33 * scale)};
}

TRect ButtonRectForText(double scale, int maxWidth, const QString& caption) {
  TBitmap32 probe(1, 1);
  probe.Font.Name = QStringLiteral("VERDANA");
  probe.Font.Height = Round32(-12.375 * scale);
  return ButtonRectForTextWidth(scale, maxWidth, probe.TextWidth(caption));
}

void DrawComboItem(TCanvas32& canvas, const QString& text, const TRect& rect, bool selected, bool enabled) {
  canvas.FillRect(rect, Color32(selected ? WinColor(Col32Highlight) : ColInputBack));
  canvas.Font.Color = enabled ? ColInputText : ColInputTextDisabled;
  const int h = canvas.TextHeight(text);
  canvas.Textout(rect.Left + Round32(rect.Width() * 0.02), Round32(rect.Top + (rect.Height() - h) * 0.5), text);
}

}  // namespace vx
