// The law between a control's position (0 to 1) and the value it stands
// for. A scale clamps values to its range and steps them by fixed
// increments.
#pragma once

#include <cstdint>

class ControlScale {
 public:
  virtual ~ControlScale() = default;
  virtual void SetRange(double minimum, double maximum) = 0;
  // Limits the value to the range in place (NaN goes to the maximum).
  virtual void Clamp(double& value) const;
  virtual double GetMin() const = 0;
  virtual double GetMax() const = 0;
  virtual double PositionToValue(double position) const = 0;
  virtual double ValueToPosition(double value) const = 0;
  // The increments at a value.
  virtual double GetLargeStep(double value) const = 0;
  virtual double GetSmallStep(double value) const = 0;
  // The value moved by count increments, rounded onto the step grid (halves
  // away from zero) and clamped.
  virtual double StepLarge(double value, int32_t count) const;
  virtual double StepSmall(double value, int32_t count) const;

 protected:
  double Step(double value, int32_t count, double step) const;
};
