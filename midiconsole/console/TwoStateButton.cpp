#include "midiconsole/console/TwoStateButton.h"

#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/console/SkinDrawing.h"

namespace Orvanta {

namespace {
// The error record of a missing picture names the controls' source and the
// place of the check in it.
constexpr int32_t kMissingImageLine = 54;
constexpr int32_t kMissingResource = 13;
}  // namespace

void TwoStateButton::Setup(View& parent, const Point& origin, const char* pressedImage, const char* normalImage,
                           bool immediate) {
  PngImageWin* pressed = SkinImage(pressedImage);
  if (!pressed || !SkinImage(normalImage)) throw BrennafordError{"UIViews", kMissingImageLine, kMissingResource};
  fPressedImage = pressedImage;
  fNormalImage = normalImage;
  fImmediate = immediate;
  parent.AddSubView(*this, origin);
  SetFrameSize(pressed->GetWidth(), pressed->GetHeight());
  SetVisible(true);
  Invalidate();
}

void TwoStateButton::Draw(DrawingContext& context) {
  const char* name = fPress.Pressed() && fPressedImage ? fPressedImage : fNormalImage;
  if (!name) return;
  if (PngImageWin* image = SkinImage(name)) context.DrawImageInRect(*image, GetBounds());
}

void TwoStateButton::MouseDown(const Point&, int modifiers, bool) {
  fPress.inside = true;
  fPress.tracking = true;
  if (fImmediate) Send(static_cast<View*>(this), static_cast<uint32_t>(modifiers));
  Invalidate();
}

void TwoStateButton::MouseDragged(const Point& point, int) {
  if (fImmediate) return;
  const bool inside = WithinBounds(GetBounds(), point);
  const bool changed = inside != fPress.inside;
  fPress.inside = inside;
  if (fPress.tracking && changed) Invalidate();
}

void TwoStateButton::MouseUp(int modifiers) {
  if (!fImmediate && fPress.inside && fPress.tracking) Send(static_cast<View*>(this), static_cast<uint32_t>(modifiers));
  fPress.tracking = false;
  Invalidate();
}

}  // namespace Orvanta
