#include "midiconsole/console/ThreeStateButton.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/console/SkinDrawing.h"

namespace Orvanta {

namespace {
constexpr int32_t kMissingImageLine = 119;
constexpr int32_t kMissingResource = 13;
}  // namespace

void ThreeStateButton::Setup(View& parent, const Point& origin, const char* pressedImage, const char* offImage,
                             const char* onImage, const UString& caption) {
  PngImageWin* pressed = SkinImage(pressedImage);
  if (!pressed || !SkinImage(offImage) || !SkinImage(onImage))
    throw BrennafordError{"UIViews", kMissingImageLine, kMissingResource};
  fPressedImage = pressedImage;
  fOffImage = offImage;
  fOnImage = onImage;
  fCaption = caption;
  parent.AddSubView(*this, origin);
  float width = pressed->GetWidth();
  float height = pressed->GetHeight();
  if (!caption.IsEmpty()) {
    width += std::ceil(CaptionWidth(*this, caption, 12)) + 5;
    height = std::max(height, 15.0f);
  }
  SetFrameSize(width, height);
  SetVisible(true);
  Invalidate();
}

void ThreeStateButton::SetOn(bool on) {
  if (on == fOn) return;
  fOn = on;
  Invalidate();
}

void ThreeStateButton::Draw(DrawingContext& context) {
  const char* name = fPress.Pressed() ? fPressedImage : fOn ? fOnImage : fOffImage;
  const Rect bounds = GetBounds();
  if (name) DrawSkin(context, name, Point{0, (bounds.height - SkinHeight(name)) / 2});
  if (!fCaption.IsEmpty()) {
    context.SetFont(kSkinFont, 12, kSkinBlack);
    context.DrawText(fCaption, 3, bounds);
  }
}

void ThreeStateButton::MouseDown(const Point&, int, bool) {
  fPress.inside = true;
  fPress.tracking = true;
  Invalidate();
}

void ThreeStateButton::MouseDragged(const Point& point, int) {
  const bool inside = WithinBounds(GetBounds(), point);
  const bool changed = inside != fPress.inside;
  fPress.inside = inside;
  if (fPress.tracking && changed) Invalidate();
}

void ThreeStateButton::MouseUp(int modifiers) {
  if (fPress.inside && fPress.tracking) Send(static_cast<View*>(this), static_cast<uint32_t>(modifiers));
  fPress.tracking = false;
  Invalidate();
}

}  // namespace Orvanta
