#include "mixer/pages/DSPMonitor.h"

#include <algorithm>
#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Point;
using Orvanta::Rect;

namespace {
constexpr int kDSPWell = 38;
constexpr int kDSPWellGlare = 39;
constexpr int kMeterBig = 81;
}  // namespace

DSPMonitor::DSPMonitor() : fWell(GetUIImage(kDSPWell)), fGlare(GetUIImage(kDSPWellGlare)), fMeter(GetUIImage(kMeterBig)) {
  SetFrameSize(155, 20);
}

DSPMonitor::~DSPMonitor() {
  if (fValue) fValue->RemoveListener(this);
}

void DSPMonitor::Attach(Value* value) {
  if (fValue) fValue->RemoveListener(this);
  fValue = value;
  if (fValue) {
    fValue->AddListener(this);
    fReading = fValue->GetPositionFromHardware();
  }
  Invalidate();
}

void DSPMonitor::PositionChanged(Value* value, float position) {
  if (!value || value != fValue) return;
  fReading = position;
  Invalidate();
}

int DSPMonitor::BarWidth(float reading) {
  return static_cast<int>(std::floor(reading / 100.0f * 115.0f + 34.0f + 0.5f)) - 34;
}

void DSPMonitor::Draw(Orvanta::DrawingContext& context) {
  if (fWell) context.DrawImage(*fWell, Point{0, 0});
  context.SetFont(1, 11, Orvanta::Color{0, 0, 0, 1});
  context.DrawText(Orvanta::GetLocalizedString("DSP"), 2, Rect{2, 4, 26, 11});
  const int w = BarWidth(fReading);
  if (fMeter && w > 0) {
    Orvanta::DrawingContext::WithSavedState saved(context);
    context.ClipToRect(Rect{34, 3, static_cast<float>(w), 13});
    context.DrawImage(*fMeter, Point{-54, -49});
  }
  if (fGlare) context.DrawImage(*fGlare, Point{31, 2});
}

SLDSPResourceIndicator::~SLDSPResourceIndicator() {
  if (fValue) fValue->RemoveListener(this);
}

void SLDSPResourceIndicator::Attach(Value* value) {
  if (fValue) fValue->RemoveListener(this);
  fValue = value;
  if (fValue) {
    fValue->AddListener(this);
    fReading = fValue->GetPositionFromHardware();
  }
  Invalidate();
}

void SLDSPResourceIndicator::PositionChanged(Value* value, float position) {
  if (!value || value != fValue || position == fReading) return;
  fReading = position;
  Invalidate();
}

void SLDSPResourceIndicator::Draw(Orvanta::DrawingContext& context) {
  Rect b = GetBounds();
  // A reading outside 0..1 stays inside the bar, and the fill ends on a
  // whole pixel.
  const float reading = std::clamp(fReading, 0.0f, 1.0f);
  const float w = std::floor(reading * b.width - b.x);
  if (w > 0) context.FillRect(Rect{b.x, b.y, w, b.height}, Orvanta::Color{0.54f, 0.86f, 0.96f, 1});
}
