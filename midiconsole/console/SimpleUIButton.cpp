#include "midiconsole/console/SimpleUIButton.h"

#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"

namespace Orvanta {

void SimpleUIButton::Setup(float width, View& parent, const Point& origin, const UString& caption) {
  fCaption = caption;
  fImmediate = false;
  parent.AddSubView(*this, origin);
  SetFrameSize(width, SkinHeight(skin::kButtonDownLeft));
  SetVisible(true);
  Invalidate();
}

void SimpleUIButton::SetEnabled(bool enabled) {
  View::SetEnabled(enabled);
  Invalidate();
}

void SimpleUIButton::Draw(DrawingContext& context) {
  const bool pressed = fPress.Pressed();
  const char* left = pressed ? skin::kButtonDownLeft : skin::kButtonUpLeft;
  const char* middle = pressed ? skin::kButtonDownCentre : skin::kButtonUpCentre;
  const char* right = pressed ? skin::kButtonDownRight : skin::kButtonUpRight;
  const Rect bounds = GetBounds();
  const float w = std::ceil(bounds.width - 10);
  DrawSkin(context, left, Point{0, 0});
  DrawSkinTiled(context, middle, Rect{5, 0, w, 24});
  DrawSkin(context, right, Point{SkinWidth(left) + w, 0});
  context.SetFont(kSkinFont, 12, IsEnabled() ? kSkinBlack : kSkinGrey);
  context.DrawText(fCaption, 2, bounds);
}

void SimpleUIButton::MouseDown(const Point&, int modifiers, bool) {
  if (!IsEnabled()) return;
  fPress.inside = true;
  fPress.tracking = true;
  if (fImmediate) Send(static_cast<View*>(this), static_cast<uint32_t>(modifiers));
  Invalidate();
}

void SimpleUIButton::MouseDragged(const Point& point, int) {
  if (fImmediate) return;
  const bool inside = WithinBounds(GetBounds(), point);
  const bool changed = inside != fPress.inside;
  fPress.inside = inside;
  if (fPress.tracking && changed) Invalidate();
}

void SimpleUIButton::MouseUp(int modifiers) {
  if (!IsEnabled()) return;
  if (!fImmediate && fPress.inside && fPress.tracking) Send(static_cast<View*>(this), static_cast<uint32_t>(modifiers));
  fPress.tracking = false;
  Invalidate();
}

}  // namespace Orvanta
