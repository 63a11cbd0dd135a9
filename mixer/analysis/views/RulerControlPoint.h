// A ruler of the oscilloscope and XY plots: a thin vertical line across the
// whole height of a pane. It lives in the pane's control-point list so the
// pane draws it with the plot, but the pane never drags or selects it: the
// owning plot shows it, sets its limits, moves it with SetPosition and
// hears of every move, even one to the same place, through its listener.
// UI thread only.
#pragma once

#include "framework/ui/Geometry.h"
#include "mixer/analysis/views/RulerPairReadout.h"
#include "mixer/controls/graph/GraphPane.h"

class GraphControlPointListener;

class RulerControlPoint : public GraphControlPoint {
 public:
  // At the first values of the pane's ranges, unlimited, hidden, not held
  // to the pane's ranges.
  explicit RulerControlPoint(GraphPane& pane);

  // Constrained to the limits; a coordinate that is not finite is refused
  // and the ruler stays. The listener is told in every case.
  void SetPosition(float x, float y) override;
  // A strip twice the hit half-width wide over the pane's height, centred
  // on the line's pixel column; empty while that column is not finite.
  Orvanta::Rect GetHandleRect() override;
  bool HitTest(const Orvanta::Point& point) override { return RectHit(point); }
  void Draw(Orvanta::DrawingContext& context) override;
  bool IsSelectable() override { return false; }

  // The line's pixel column, floor(...) + 0.5 so a 1-pixel line lies on a
  // pixel centre; NaN when the position maps to no finite pixel.
  float PixelColumn() const;

  Orvanta::Color fColor{96.0f / 255.0f, 132.0f / 255.0f, 221.0f / 255.0f, 1.0f};
  float fLineWidth = 1.0f;
  float fHitHalfWidth = 2.0f;
  GraphControlPointListener* fListener = nullptr;
};

// Tells readout (when there is one) where the pair a, b stands.
void ReportRulerPair(RulerPairReadout* readout, const RulerControlPoint& a, const RulerControlPoint& b);
