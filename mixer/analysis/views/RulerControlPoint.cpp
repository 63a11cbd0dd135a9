#include "mixer/analysis/views/RulerControlPoint.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "mixer/controls/graph/GraphControlPoints.h"

RulerControlPoint::RulerControlPoint(GraphPane& pane) : GraphControlPoint(pane) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  fMinX = -inf, fMaxX = inf, fMinY = -inf, fMaxY = inf;
  fVisible = false;
  fLimited = false;
  fSelectable = false;
}

void RulerControlPoint::SetPosition(float x, float y) {
  if (std::isfinite(x) && std::isfinite(y)) {
    bool changed[2];
    Constrain(changed, x, y, 0, 0);
    Constrain(changed, x, y, 0, 0);
    if (x != fX || y != fY) {
      fX = x;
      fY = y;
      if (fVisible) fPane.Invalidate();
    }
  }
  if (fListener) fListener->ControlPointMoved(this);
}

float RulerControlPoint::PixelColumn() const {
  const float px = std::floor(fPane.fX.Map(fX) * fPane.fCanvasWidth) + 0.5f;
  return std::isfinite(px) ? px : NAN;
}

Orvanta::Rect RulerControlPoint::GetHandleRect() {
  const float px = PixelColumn();
  const float top = (1.0f - fPane.fY.Map(fPane.fY.hi)) * fPane.fCanvasHeight;
  const float bottom = (1.0f - fPane.fY.Map(fPane.fY.lo)) * fPane.fCanvasHeight;
  if (!std::isfinite(px) || !std::isfinite(top) || !std::isfinite(bottom)) return Orvanta::Rect{};
  return Orvanta::Rect{px - fHitHalfWidth, top, 2 * fHitHalfWidth, bottom - top};
}

void RulerControlPoint::Draw(Orvanta::DrawingContext& context) {
  const float px = PixelColumn();
  const float top = (1.0f - fPane.fY.Map(fPane.fY.hi)) * fPane.fCanvasHeight;
  const float bottom = (1.0f - fPane.fY.Map(fPane.fY.lo)) * fPane.fCanvasHeight;
  if (!std::isfinite(px) || !std::isfinite(top) || !std::isfinite(bottom)) return;
  Orvanta::Path path;
  path.MoveTo(Orvanta::Point{px, bottom});
  path.LineTo(Orvanta::Point{px, top});
  context.StrokePath(path, fColor, fLineWidth);
}

void ReportRulerPair(RulerPairReadout* readout, const RulerControlPoint& a, const RulerControlPoint& b) {
  if (readout) readout->RulersMoved(std::min(a.fX, b.fX), std::max(a.fX, b.fX));
}
