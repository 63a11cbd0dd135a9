#include "mixer/analysis/views/NumericFieldBlue.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/TextLayout.h"

using Orvanta::Rect;

Rect NumericFieldBlue::TextRectFor(float textWidth) {
  const Rect b = GetBounds();
  const float left = std::min(b.x, b.x + b.width);
  const float right = std::max(b.x, b.x + b.width);
  const float top = std::min(b.y, b.y + b.height);
  const float height = std::fabs(b.height);
  if (fAlignment == 1) return Rect{left + 2, top, textWidth, height};
  if (fAlignment == 3) return Rect{right - textWidth - 2, top, textWidth, height};
  return Rect{};
}

void NumericFieldBlue::Draw(Orvanta::DrawingContext& context) {
  const UString text = Text();
  Orvanta::TextLayout* layout = context.GetTextLayout();
  if (!layout) return;
  // The context's SetFont multiplies the colour's alpha by its global alpha.
  context.SetFont(1, 11, Orvanta::Color{kRed, kGreen, kBlue, 1.0f});
  layout->SetAlignment(1);
  layout->SetText(text);
  const Rect rect = TextRectFor(text.empty() ? 0.0f : layout->MeasureWidth());
  if (!(rect.width > 0) || !(rect.height > 0)) return;
  context.DrawText(text, fAlignment, rect);
}
