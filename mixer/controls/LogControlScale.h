// A logarithmic control law from a minimum to a maximum that can pin a
// chosen centre value to position 0.5: position = log10(k + v) / span +
// intercept, with the offset k chosen so that the geometric mean of k + min
// and k + max is k + centre. A range reaching down to 0 or below runs on
// shifted values, (v + 2 − min) × 8, which put the minimum at 16.
#pragma once

#include <limits>

#include "mixer/controls/ControlScale.h"

class LogControlScale : public ControlScale {
 public:
  static constexpr double kNoCentre = std::numeric_limits<double>::quiet_NaN();

  // A centre that is NaN or not strictly inside the range gives a plain
  // logarithmic law (position 0.5 is the geometric mean).
  LogControlScale(double minimum, double maximum, double centre = kNoCentre, double largeStep = 0.1,
                  double smallStep = 0.01);

  void SetRange(double minimum, double maximum) override;
  double GetMin() const override { return fMin; }
  double GetMax() const override { return fMax; }
  // Clamped to the range.
  double PositionToValue(double position) const override;
  // Clamped to 0..1; a value whose logarithm is undefined gives 0.
  double ValueToPosition(double value) const override;
  double GetLargeStep(double) const override { return fLargeStep; }
  double GetSmallStep(double) const override { return fSmallStep; }

  double GetCentre() const { return fCentre; }
  void SetCentre(double centre);
  double GetOffset() const { return fOffset; }

 private:
  // The offset, intercept and span from min, max and centre.
  void Derive();

  double fMin;
  double fMax;
  double fCentre;
  double fOffset = 0;
  double fIntercept = 0;
  double fSpan = 1;
  double fInverseSpan = 1;
  double fLargeStep;
  double fSmallStep;
};
