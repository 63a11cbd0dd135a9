// A piecewise-linear control law. Each segment maps a stretch of positions
// linearly onto a stretch of values; a segment whose two values are equal is
// a detent, a stretch of travel that keeps one value.
#pragma once

#include <vector>

#include "mixer/controls/ControlScale.h"

class LinearControlScale : public ControlScale {
 public:
  struct Segment {
    double fPositionLow;
    double fPositionHigh;
    double fValueLow;
    double fValueHigh;
    bool IsFlat() const { return fValueLow == fValueHigh; }
  };

  LinearControlScale(double minimum, double maximum);

  // Nothing when the range is the current one; otherwise one segment over
  // the new range, with the detents that lie inside it put back.
  void SetRange(double minimum, double maximum) override;
  // Below the minimum gives the minimum, above the maximum (or NaN) the
  // maximum.
  double GetMin() const override { return fSegments.front().fValueLow; }
  double GetMax() const override { return fSegments.back().fValueHigh; }
  // The first segment holding the position; the minimum when none does.
  double PositionToValue(double position) const override;
  // A detent of the value gives its middle; the maximum is included. Values
  // outside every segment give the first segment's low position.
  double ValueToPosition(double value) const override;
  double GetLargeStep(double) const override { return fLargeStep; }
  double GetSmallStep(double) const override { return fSmallStep; }

  void SetLargeStep(double step) { fLargeStep = step; }
  void SetSmallStep(double step) { fSmallStep = step; }
  // Fraction of the full travel that a detent takes.
  void SetDetentWidth(double width) { fDetentWidth = width; }
  double GetDetentWidth() const { return fDetentWidth; }

  // Splits the segment holding the value into a rise, a detent of the
  // detent width centred on the value's place on a straight line over the
  // whole range, and a rise. Nothing when no segment holds the value or its
  // segment is a detent already.
  void InsertDetent(double value);
  const std::vector<Segment>& GetSegments() const { return fSegments; }

 private:
  std::vector<Segment> fSegments;
  double fLargeStep = 0.1;
  double fSmallStep = 0.01;
  double fDetentWidth = 0.1;
};
