// The law between a control's position (0 to 1) and a value. Stand-in for
// the mixer controls' scale interface until that subsystem lands.
#pragma once

class ControlScale {
 public:
  virtual ~ControlScale() = default;
  virtual void SetRange(float minimum, float maximum) = 0;
  virtual float Clamp(float value) const = 0;
  virtual float Minimum() const = 0;
  virtual float Maximum() const = 0;
  virtual float ValueOfPosition(float position) const = 0;
  virtual float PositionOfValue(float value) const = 0;
  virtual float SmallStep() const = 0;
  virtual float LargeStep() const = 0;
  virtual float RoundToSmallStep(float value) const = 0;
  virtual float RoundToLargeStep(float value) const = 0;
};
