#include "midiconsole/console/Label.h"

#include "framework/ui/DrawingContext.h"

namespace Orvanta {

void Label::Setup(View& parent, const UString& text, int alignment, const Rect& frame) {
  const Rect r = frame.Normalized();
  fText = text;
  fAlignment = alignment;
  parent.AddSubView(*this, r.x, r.y);
  SetFrameSize(r.width, r.height);
  SetVisible(true);
  Invalidate();
}

void Label::SetText(const UString& text) {
  if (text == fText) return;
  fText = text;
  Invalidate();
}

void Label::SetColor(const Color& colour) {
  fColour = colour;
  Invalidate();
}

void Label::SetFontSize(int size) {
  fFontSize = size;
  Invalidate();
}

bool Label::SupportsFeature(int feature) { return feature == kFeatureNewBuffer; }

void Label::Draw(DrawingContext& context) {
  context.SetFont(kSkinFont, fFontSize, fColour);
  context.DrawText(fText, fAlignment == 0 ? 1 : fAlignment, GetBounds());
}

}  // namespace Orvanta
