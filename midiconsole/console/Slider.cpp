#include "midiconsole/console/Slider.h"

#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"

namespace Orvanta {

void Slider::Setup(float width, View& parent, const Point& origin, const UString& title, int maximum) {
  fTitle = title;
  fMinimum = 0;
  fMaximum = maximum;
  parent.AddSubView(*this, origin);
  SetFrameSize(width, SkinHeight(skin::kSliderKnob) + 10);
  SetVisible(true);
  Invalidate();
}

void Slider::SetTitle(const UString& title) {
  if (title == fTitle) return;
  fTitle = title;
  Invalidate();
}

void Slider::SetValue(int value) {
  if (value == fValue) return;
  fValue = value;
  Invalidate();
}

void Slider::SetRange(int minimum, int maximum) {
  fMinimum = minimum;
  fMaximum = maximum;
  Invalidate();
}

float Slider::KnobX() {
  // An empty range has one place for the knob: the start of the well.
  if (fMaximum == fMinimum) return 0;
  const float travel = GetBounds().width - SkinWidth(skin::kSliderKnob);
  return travel * static_cast<float>(static_cast<double>(fValue) - fMinimum) /
         static_cast<float>(static_cast<double>(fMaximum) - fMinimum);
}

void Slider::Draw(DrawingContext& context) {
  const Rect bounds = GetBounds();
  const float w = std::ceil(bounds.width - 10);
  DrawSkin(context, skin::kSliderWellLeft, Point{0, 14});
  DrawSkinTiled(context, skin::kSliderWellCentre, Rect{5, 14, w, SkinHeight(skin::kSliderWellLeft)});
  DrawSkin(context, skin::kSliderWellRight, Point{SkinWidth(skin::kSliderWellLeft) + w, 14});
  context.SetFont(kSkinFont, 12, kSkinBlack);
  context.DrawText(fTitle, 1, Rect{0, 0, bounds.width, 10});
  DrawSkin(context, skin::kSliderKnob, Point{KnobX(), 10});
}

void Slider::DragTo(float x) {
  const float knob = SkinWidth(skin::kSliderKnob);
  const float k = knob / 2;
  const float width = GetBounds().width;
  if (x <= k) {
    fValue = fMinimum;
  } else if (x >= width - k) {
    fValue = fMaximum;
  } else {
    const double span = static_cast<double>(fMaximum) - fMinimum;
    fValue = fMinimum + static_cast<int>(span * (x - k) / (width - knob));
  }
  Send(static_cast<View*>(this), 0);
  Invalidate();
}

void Slider::MouseDown(const Point& local, int, bool) {
  fTracking = true;
  DragTo(local.x);
}

void Slider::MouseDragged(const Point& point, int) {
  if (fTracking) DragTo(point.x);
}

void Slider::MouseUp(int) { fTracking = false; }

}  // namespace Orvanta
