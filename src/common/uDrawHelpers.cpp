#include "common/uDrawHelpers.h"

#include "common/uMainStrings.h"
#include "platform/uRound.h"

namespace vx {

TRect CenterSquareRect(const TRect& rect, double scale) {
  const int n = Round32(22 * scale);
  const int left = Round32(rect.Left + (rect.Width() - n) * 0.5);
  const int top = Round32(rect.Top + (rect.Height() - n) * 0.5);
  return {left, top, left + n, top + n};
}

TRect DrawHintBadge(TBitmap32& buffer, int kind, double scale) {
  const double s = scale <= 0 ? DpiScale : scale;
  const double W = buffer.Width(), H = buffer.Height();
  const double f = 2 * s, g = 0.2 * H;
  const TRect square{Round32(W - f - g), Round32(f), Round32(W - f), Round32(f + g)};
  if (kind < 0 || kind > 2 || g <= 0) return square;
  buffer.Font.Name = QStringLiteral("VERDANA");
  buffer.Font.Bold = true;
  buffer.Font.Color = ColText;
  buffer.Font.Height = Round32(g * -79.2 / (s * 96));
  {
    auto c = CreateCanvas32(buffer);
    c->Brush(1).StrokeWidth = 2 * H / 285;
    c->Brush(1).EndStyle = TCanvasBrush::esRound;
    c->Brush(1).JoinStyle = TCanvasBrush::jsRound;
    if (kind == 0 || kind == 1) {
      c->Brush(1).FillColor = Col32ValueText;
      c->Brush(0).FillColor = Col32Yellow;
      c->Brush(0).Visible = kind == 1;
      c->Circle({(square.Left + square.Right) * 0.5, (square.Top + square.Bottom) * 0.5}, g / 2);
    } else {
      c->Brush(1).FillColor = clBlack32;
      c->Brush(0).FillColor = Col32Yellow;
      c->Polygon({{W - f - g, f + g}, {W - f - g / 2, f}, {W - f, f + g}});
    }
  }
  if (kind == 2) {
    buffer.Font.Color = clBlack;
    const TSize e = buffer.TextExtent(QStringLiteral("!"));
    buffer.Textout(Round32(W - f - g / 2 - e.cx * 0.5), Round32(f + 0.6 * g - e.cy * 0.5), QStringLiteral("!"));
  } else {
    // On the yellow disc the "i" is black, as the "!" on the triangle: the scheme's text colour of
    // the dark scheme is too light for yellow.
    if (kind == 1) buffer.Font.Color = clBlack;
    const TSize e = buffer.TextExtent(QStringLiteral("i"));
    buffer.Textout(Round32(W - f - (g + e.cx) * 0.5), Round32(f + (g - e.cy) * 0.5), QStringLiteral("i"));
  }
  buffer.Font.Bold = false;
  buffer.Font.Color = ColText;
  return square;
}

void DrawHintIcon(TBitmap32& buffer, int kind) {
  const double e = buffer.Height();
  const double c5 = 5 * DpiScale;
  if (kind < 0 || kind > 2 || e <= 0) return;
  buffer.Font.Name = QStringLiteral("VERDANA");
  buffer.Font.Bold = true;
  buffer.Font.Color = ColText;
  buffer.Font.Height = Round32(e * 57.6 / (DpiScale * 96) * -1.375);
  {
    auto c = CreateCanvas32(buffer);
    c->Brush(1).StrokeWidth = 2 * 5 * e / 285;
    c->Brush(1).EndStyle = TCanvasBrush::esRound;
    c->Brush(1).JoinStyle = TCanvasBrush::jsRound;
    c->Brush(0).FillColor = Col32Yellow;
    if (kind == 0 || kind == 1) {
      c->Brush(1).FillColor = Col32Text;
      c->Brush(0).Visible = kind == 1;
      c->Circle({e / 2, e / 2}, (e - c5) * 0.5);
    } else {
      c->Brush(1).FillColor = clBlack32;
      c->Polygon({{c5, e - c5}, {e / 2, c5}, {buffer.Width() - c5, e - c5}});
    }
  }
  if (kind == 2) {
    buffer.Font.Color = clBlack;
    const TSize t = buffer.TextExtent(QStringLiteral("!"));
    buffer.Textout(Round32(e / 2 - t.cx * 0.5), Round32(c5 + e * 0.5 - t.cy * 0.5), QStringLiteral("!"));
  } else {
    // On the yellow disc the "i" is black, as the "!" on the triangle (the dark scheme's text
    // colour vanishes on yellow); on the open circle it keeps the scheme's text colour.
    if (kind == 1) buffer.Font.Color = clBlack;
    const TSize t = buffer.TextExtent(QStringLiteral("i"));
    buffer.Textout(Round32((e - t.cx) * 0.5), Round32((e - t.cy) * 0.5), QStringLiteral("i"));
  }
  buffer.Font.Bold = false;
  buffer.Font.Color = ColText;
}

void DrawInfoSymbol(TBitmap32& buffer, double scale) {
  const double s = scale <= 0 ? DpiScale : scale;
  const double h = buffer.Height(), a = h * 0.5, r = 0.8 * a;
  buffer.BeginUpdate();
  buffer.Clear(Col32Background);
  {
    auto c = CreateCanvas32(buffer);
    SetCanvas32Colors(*c, clBlack32, Col32Yellow, s);
    c->Circle({r + s, a}, r);
  }
  const TFont32 saved = buffer.Font;
  buffer.Font.Name = QStringLiteral("VERDANA");
  buffer.Font.Bold = true;
  buffer.Font.Color = clBlack;
  buffer.Font.Height = Round32(-16.5 * s);
  const TSize t = buffer.TextExtent(QStringLiteral("i"));
  buffer.Textout(Round32(r + s - t.cx * 0.5), Round32(a - t.cy * 0.5), QStringLiteral("i"));
  buffer.Font = saved;
  buffer.Font.Bold = false;
  buffer.Font.Color = ColText;
  const QString hint = GetUiText(622);
  const TRect box{Round32(h + s), 0, buffer.Width(), buffer.Height()};
  const TRect need = buffer.CalcTextRect(box, tfWordBreak, hint);
  const int top = Round32((h - need.Height()) * 0.5);
  buffer.TextRect({box.Left, top, box.Right, top + need.Height()}, tfWordBreak, hint);
  buffer.EndUpdate();
}

void DrawCenteredBoldText(const QString& text, TCanvas32& canvas, const TRect& rect) {
  const TFont32 saved = canvas.Font;
  canvas.FillRect(rect, Color32(clHighlight));
  canvas.Font.Bold = true;
  canvas.Font.Color = ColorToRGB(clHighlightText);
  const TSize e = canvas.TextExtent(text);
  canvas.Textout(rect.Left + Round32((rect.Width() - e.cx) * 0.5), rect.Top + Round32((rect.Height() - e.cy) * 0.5),
                 text);
  canvas.Font = saved;
  canvas.Font.Bold = false;
}

}  // namespace vx
