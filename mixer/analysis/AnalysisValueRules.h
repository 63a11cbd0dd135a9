// The rule objects behind the numeric fields of the analysis windows: the
// next value up or down (Incrementor), the value for a mouse drag
// (MouseTrackWarper) and the text of a value (StringDisplay), plus the text
// of one axis tick (FormatTick) that every analysis window's axes share.
// The rules carry no state; several kinds behave alike but stay separate
// types so each field kind has its own.
#pragma once

#include <cstdint>
#include <string>

namespace analysis {

class Incrementor {
 public:
  virtual ~Incrementor() = default;
  virtual float Increment(float value) = 0;
  virtual float Decrement(float value) = 0;
};

class MouseTrackWarper {
 public:
  virtual ~MouseTrackWarper() = default;
  // start and current are the drag's coordinates along its direction; the
  // result is held within [minimum, maximum].
  virtual float Warp(float value, float start, float current, float minimum, float maximum) = 0;
};

class StringDisplay {
 public:
  virtual ~StringDisplay() = default;
  virtual std::string Text(float value) = 0;
};

// Up: ceil, or +1 from a whole number; down: floor, or -1 from a whole number.
float StepUp(float value);
float StepDown(float value);

class CommonIncrementor : public Incrementor {
 public:
  float Increment(float value) override { return StepUp(value); }
  float Decrement(float value) override { return StepDown(value); }
};
class IncrementorPercentage : public CommonIncrementor {};
class IncrementorSample : public CommonIncrementor {};
class IncrementorSignal : public CommonIncrementor {};
class IncrementorZoom : public CommonIncrementor {};

// Linear: 0.01 per pixel toward smaller coordinates.
class MouseTrackWarperPercentage : public MouseTrackWarper {
 public:
  float Warp(float value, float start, float current, float minimum, float maximum) override;
};
// Multiplicative: a factor between 0 and 2 that is 1 before the mouse moved.
class MouseTrackWarperZoom : public MouseTrackWarper {
 public:
  float Warp(float value, float start, float current, float minimum, float maximum) override;
};

// "50%" for 0.5.
class StringDisplayPercentage : public StringDisplay {
 public:
  std::string Text(float value) override;
};
// "2.00x", "1 / 2.00x", "1 / 20.0x", "1 / 500x"; nothing below 0.001.
class StringDisplayZoom : public StringDisplay {
 public:
  std::string Text(float value) override;
};

// The label of one tick: a whole step shows the value truncated toward
// zero, a finer step as many decimals as the step needs plus digits - 1.
// A value that is not finite has no label.
std::string FormatTick(int32_t digits, double step, double value);

}  // namespace analysis
