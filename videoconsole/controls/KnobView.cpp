#include "videoconsole/controls/KnobView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/TextLayout.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

namespace {
constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
// The hot square of the knob's body; a press outside it (the label) does
// not turn the knob.
constexpr Rect kHotArea{10, 10, 35, 35};
const Point kArcCentre{27, 26};
constexpr float kArcRadius = 27;

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }
}  // namespace

KnobView::KnobView(View& parent, const UString& label, float x, float y) : fLabel(TextLayout::Create()) {
  if (fLabel) {
    fLabel->SetText(label);
    fLabel->SetFont(1, 11);
    fLabel->SetColor(Color{0, 0, 0, 0.85f});
  }
  parent.AddSubView(*this, x, y);
  PngImageWin* body = GetConsoleImage(kKnobBody);
  const float labelWidth = fLabel ? fLabel->MeasureWidth() : 0;
  const float labelHeight = fLabel ? fLabel->MeasureHeight() : 0;
  SetFrameSize(std::max(labelWidth, ImageWidth(body)), ImageHeight(body) + labelHeight);
  SetFont(1, 11, Color{0.13f, 0.48f, 0.84f, 1.0f});
}

KnobView::~KnobView() = default;

void KnobView::SetValue(float value) {
  value = Clamp01(value);
  if (value == fValue) return;
  fValue = value;
  Invalidate();
}

void KnobView::Nudge(float x, float y) {
  fValue = Clamp01(fValue + 0.01f * (x + y));
  ValueChanged(fValue);
  Invalidate();
}

UString KnobView::FormatValue(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return UString(text, 0);
}

void KnobView::ValueChanged(float) {}

bool KnobView::SupportsFeature(int feature) { return feature == 0 || feature == 2 || feature == 4; }

void KnobView::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  PngImageWin* body = GetConsoleImage(kKnobBody);
  DrawConsoleImage(context, body, Point{0, 0});
  context.SetFont(1, 11, Color{0.13f, 0.48f, 0.84f, 1.0f});
  context.DrawText(FormatValue(fValue), 2, Rect{48, 33, 45, 14});
  DrawConsoleImage(context, GetConsoleImage(kKnobGlare), Point{46, 33});
  if (fLabel) context.DrawTextLayout(fLabel.get(), Point{0, ImageHeight(body)});
  // The lit arc sweeps from the lower left through the top with the value.
  const float start = -225 * kDegree;
  const float end = start + 270 * fValue * kDegree;
  Path arc;
  arc.MoveTo(Point{kArcCentre.x + kArcRadius * std::cos(start), kArcCentre.y + kArcRadius * std::sin(start)});
  arc.ArcTo(kArcCentre, kArcRadius, start, end);
  arc.LineTo(kArcCentre);
  arc.LineTo(Point{kArcCentre.x + kArcRadius * std::cos(start), kArcCentre.y + kArcRadius * std::sin(start)});
  DrawingContext::WithSavedState saved(context);
  context.ClipToPath(arc);
  context.SetAlpha(context.GetAlpha() * (0.5f + 0.5f * fValue));
  DrawConsoleImage(context, GetConsoleImage(kKnobLit), Point{3, 2});
}

void KnobView::MouseDown(const Point& local, int, bool doubleClick) {
  fDragging = kHotArea.Contains(local);
  if (fDragging && doubleClick) {
    if (fDefault >= 0 && fDefault <= 1 && fDefault != fValue) {
      fValue = fDefault;
      Invalidate();
    }
    ValueChanged(fValue);
    EndDrag();
    return;
  }
  if (fDragging && !fHidden) {
    SetMouseHidden(false);
    fHidden = true;
  }
}

void KnobView::MouseDragged(const Point& delta, int) {
  if (!fDragging) return;
  fValue = Clamp01(fValue + 0.01f * delta.x - 0.01f * delta.y);
  ValueChanged(fValue);
  Invalidate();
}

void KnobView::MouseUp(int) {
  fDragging = false;
  EndDrag();
}

void KnobView::EndDrag() {
  fDragging = false;
  if (fHidden) {
    fHidden = false;
    SetMouseHidden(true);
  }
}

}  // namespace Orvanta
