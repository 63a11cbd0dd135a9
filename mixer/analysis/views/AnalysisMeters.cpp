#include "mixer/analysis/views/AnalysisMeters.h"

#include <cmath>

#include "framework/app/TimeBase.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/views/LevelMeterView.h"
#include "mixer/model/values/Value.h"

using Orvanta::Point;

namespace {
void StrokeLine(Orvanta::DrawingContext& context, Point from, Point to, const Orvanta::Color& colour, float width) {
  if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y)) return;
  Orvanta::Path path;
  path.MoveTo(from);
  path.LineTo(to);
  context.StrokePath(path, colour, width);
}
}  // namespace

ScopeLevelMeter::ScopeLevelMeter() = default;

ScopeLevelMeter::~ScopeLevelMeter() { DetachPeakHold(); }

bool ScopeLevelMeter::SupportsFeature(int feature) { return feature == 0; }

float ScopeLevelMeter::ValueToPixel(GraphPane* pane, float value) {
  if (!pane) return 0;
  const float pixel = (1.0f - pane->fY.Map(value)) * pane->fCanvasHeight;
  return std::isfinite(pixel) ? pixel : NAN;
}

float ScopeLevelMeterHorizontal::ValueToPixel(GraphPane* pane, float value) {
  if (!pane) return 0;
  const float pixel = pane->fX.Map(value) * pane->fCanvasWidth;
  return std::isfinite(pixel) ? pixel : NAN;
}

void ScopeLevelMeter::AttachPeakHold(Value* peakHold) {
  if (!peakHold) return;
  DetachPeakHold();
  fPeakHold = peakHold;
  fPeakHold->AddListener(this);
  float position = 0;
  int extra = 0;
  fPeakHold->GetPosition(&position, &extra);
  ApplyPeakHoldCode(static_cast<int>(position));
}

void ScopeLevelMeter::DetachPeakHold() {
  if (!fPeakHold) return;
  fPeakHold->RemoveListener(this);
  fPeakHold = nullptr;
}

void ScopeLevelMeter::ApplyPeakHoldCode(int code) {
  fHoldTime = PeakHoldSeconds(code);
  fHeldMinimum = 0;
  fHeldMaximum = 0;
  fMinimumMark = -1;
  fMaximumMark = -1;
  fHoldDeadline = Orvanta::GetCurrentTime() + fHoldTime;
  Invalidate();
}

void ScopeLevelMeter::PositionChanged(Value* value, float position) {
  if (value && value == fPeakHold) ApplyPeakHoldCode(static_cast<int>(position));
}

void ScopeLevelMeter::UpdateRange(GraphPane& pane, float minimum, float maximum) {
  bool changed = false;
  const float start = ValueToPixel(&pane, minimum);
  const float end = ValueToPixel(&pane, maximum);
  if (std::isfinite(start) && start != fSpanStart) fSpanStart = start, changed = true;
  if (std::isfinite(end) && end != fSpanEnd) fSpanEnd = end, changed = true;

  // A block extreme that is not a number takes no part in the hold.
  if (!std::isfinite(minimum)) minimum = 0;
  if (!std::isfinite(maximum)) maximum = 0;
  const double now = Orvanta::GetCurrentTime();
  if (fHeldMinimum > minimum) fHeldMinimum = minimum, fHoldDeadline = now + fHoldTime, changed = true;
  if (maximum > fHeldMaximum) fHeldMaximum = maximum, fHoldDeadline = now + fHoldTime, changed = true;

  if (now > fHoldDeadline && fHoldTime != -1.0) {
    if (minimum < 0) {
      fHeldMinimum = minimum, changed = true;
    } else if (fHeldMinimum < 0) {
      fHeldMinimum += 0.05f, changed = true;
      if (fHeldMinimum > 0) fHeldMinimum = 0;
    }
    if (maximum > 0) {
      fHeldMaximum = maximum, changed = true;
    } else if (fHeldMaximum > 0) {
      fHeldMaximum -= 0.05f, changed = true;
      if (fHeldMaximum < 0) fHeldMaximum = 0;
    }
  }

  const float low = ValueToPixel(&pane, fHeldMinimum);
  const float high = ValueToPixel(&pane, fHeldMaximum);
  if (std::isfinite(low)) fMinimumMark = std::ceil(low) - 0.5f;
  if (std::isfinite(high)) fMaximumMark = std::floor(high) + 0.5f;
  if (changed) Invalidate();
}

void ScopeLevelMeter::Draw(Orvanta::DrawingContext& context) {
  context.FillRect(GetBounds(), kAnalysisMeterBackground);
  StrokeLine(context, Point{3, fSpanStart}, Point{3, fSpanEnd}, fColor, 2);
  if (fHoldTime * fHoldTime > 0) {
    StrokeLine(context, Point{1, fMinimumMark}, Point{5, fMinimumMark}, fColor, 1);
    StrokeLine(context, Point{1, fMaximumMark}, Point{5, fMaximumMark}, fColor, 1);
  }
}

void ScopeLevelMeterHorizontal::Draw(Orvanta::DrawingContext& context) {
  context.FillRect(GetBounds(), kAnalysisMeterBackground);
  StrokeLine(context, Point{fSpanStart, 3}, Point{fSpanEnd, 3}, fColor, 2);
  if (fHoldTime * fHoldTime > 0) {
    StrokeLine(context, Point{fMinimumMark, 1}, Point{fMinimumMark, 5}, fColor, 1);
    StrokeLine(context, Point{fMaximumMark, 1}, Point{fMaximumMark, 5}, fColor, 1);
  }
}

bool CorrelationLevelMeter::SupportsFeature(int) { return false; }

void CorrelationLevelMeter::Draw(Orvanta::DrawingContext& context) {
  const Orvanta::Rect bounds = GetBounds();
  context.FillRect(bounds, kAnalysisMeterBackground);
  const float h = bounds.height;
  const float centre = std::floor(h * 0.5f) + 0.5f;
  fBarEnd = (1.0f - fCorrelation) * 0.5f * h;
  StrokeLine(context, Point{3, centre}, Point{3, fBarEnd}, fColor, 2);
}
