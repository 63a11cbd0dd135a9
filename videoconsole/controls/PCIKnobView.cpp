#include "videoconsole/controls/PCIKnobView.h"

#include <algorithm>
#include <cstdio>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

PCIKnobView::PCIKnobView(float x, float y, View& parent) {
  parent.AddSubView(*this, x, y);
  SetFrameSize(44, 50);
  SetFont(0, 11, Color{1.0f, 0.65f, 0.0f, 1.0f});
}

PCIKnobView::~PCIKnobView() = default;

float PCIKnobView::Clamped(float value) const { return std::clamp(value, fMinimum, std::max(fMinimum, fMaximum)); }

void PCIKnobView::SetValue(float value) {
  value = Clamped(value);
  if (value == fValue) return;
  fValue = value;
  Invalidate();
}

void PCIKnobView::SetRange(float minimum, float maximum) {
  fMinimum = minimum;
  fMaximum = maximum;
  fValue = Clamped(fValue);
}

int PCIKnobView::GetSpriteFrame() const {
  const float span = fMaximum - fMinimum;
  const float position = span > 0 ? (fValue - fMinimum) / span : 0;
  return static_cast<int>(std::clamp(position, 0.0f, 1.0f) * 57) + 4;
}

void PCIKnobView::Nudge(float x, float y) {
  fValue = Clamped(fValue + (x + y) * fStep);
  ValueChanged(fValue);
  Invalidate();
}

UString PCIKnobView::FormatValue(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return UString(text, 0);
}

void PCIKnobView::ValueChanged(float) {}

bool PCIKnobView::SupportsFeature(int feature) { return feature == 0 || feature == 2 || feature == 4; }

void PCIKnobView::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  context.SetFont(0, 11, Color{1.0f, 0.65f, 0.0f, 1.0f});
  context.DrawText(FormatValue(fValue), 2, Rect{0, 40, 45, 8});
  PngImageWin* sheet = GetConsoleImage(kKnobIndicators);
  if (!sheet || !sheet->GetHandle()) return;
  const int frame = GetSpriteFrame();
  DrawingContext::WithSavedState saved(context);
  context.ClipToRect(Rect{4, 0, kCell, kCell});
  context.DrawImage(*sheet, Point{4 - static_cast<float>(frame % 8) * kCell, 1 - static_cast<float>(frame / 8) * kCell});
}

void PCIKnobView::MouseDown(const Point&, int, bool doubleClick) {
  if (doubleClick) {
    if (fDefault >= fMinimum && fDefault <= fMaximum && fDefault != fValue) {
      fValue = fDefault;
      Invalidate();
    }
    ValueChanged(fValue);
    EndDrag();
    return;
  }
  fDragging = true;
  if (!fHidden) {
    SetMouseHidden(false);
    fHidden = true;
  }
}

void PCIKnobView::MouseDragged(const Point& delta, int) {
  if (!fDragging) return;
  fValue = Clamped(fValue + (delta.x - delta.y) * fDragScale * fStep);
  ValueChanged(fValue);
  Invalidate();
}

void PCIKnobView::MouseUp(int) { EndDrag(); }

void PCIKnobView::EndDrag() {
  fDragging = false;
  if (fHidden) {
    fHidden = false;
    SetMouseHidden(true);
  }
}

}  // namespace Orvanta
