#include "midiconsole/console/StatusView.h"

#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"

namespace Orvanta {

void StatusView::Setup(View& parent, const Point& origin, const UString& caption) {
  fCaption = caption;
  parent.AddSubView(*this, origin);
  SetFrameSize(std::ceil(CaptionWidth(*this, caption, 12)) + SkinWidth(skin::kStatusOn) + 5,
               SkinHeight(skin::kStatusOn));
  SetVisible(true);
  Invalidate();
}

void StatusView::SetOn(bool on) {
  if (on == fOn) return;
  fOn = on;
  Invalidate();
}

bool StatusView::SupportsFeature(int feature) { return feature == kFeatureNewBuffer; }

void StatusView::Draw(DrawingContext& context) {
  DrawSkin(context, fOn ? skin::kStatusOn : skin::kStatusOff, Point{0, 0});
  context.SetFont(kSkinFont, 12, kDisplayGreen);
  context.DrawText(fCaption, 3, GetBounds());
}

}  // namespace Orvanta
