#include "midiconsole/console/ProgressView.h"

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "midiconsole/console/SkinDrawing.h"

namespace Orvanta {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kDotRadius = 4;
}  // namespace

void ProgressView::Start(const UString& text) {
  fText = text;
  SetInterval(kStepSeconds);
  Timer::Start(false);
  SetVisible(true);
  Invalidate();
}

void ProgressView::Step() {
  fStep = fStep + 1 >= kSteps ? 0 : fStep + 1;
  Invalidate();
}

void ProgressView::TimerFired() { Step(); }

Point ProgressView::DotCentre() {
  const Rect b = GetBounds();
  return Point{b.x + b.width / 2 - 40 + 20 * static_cast<float>(fStep), b.y + b.height / 2 + 20};
}

bool ProgressView::SupportsFeature(int feature) {
  // The layer takes the clicks meant for the controls under it.
  return feature == kFeatureMouseDown || feature == kFeatureNewBuffer;
}

void ProgressView::Draw(DrawingContext& context) {
  const Rect bounds = GetBounds();
  context.FillRect(bounds, Color{0, 0, 0, 0.8f});
  if (bounds.width > 0 && bounds.height > 0 && !fText.IsEmpty()) {
    context.SetFont(kSkinFont, 18, Color{1, 1, 1, 1});
    context.DrawText(fText, 2, bounds);
  }
  Path dot;
  const Point centre = DotCentre();
  dot.MoveTo(Point{centre.x + kDotRadius, centre.y});
  dot.ArcTo(centre, kDotRadius, 0, 2 * kPi);
  context.FillPath(dot, Color{0.8f, 0.8f, 0.8f, 1});
}

}  // namespace Orvanta
