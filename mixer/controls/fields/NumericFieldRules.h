// The pluggable rules of a numeric field: how a value becomes text
// (StringDisplay), how mouse movement changes it (MouseTrackWarper), how the
// scroll wheel steps it (Incrementor), which typed characters pass
// (StringFilter) and how typed text becomes a value (StringToFloat), with
// the concrete rules the console and the analysis windows use.
#pragma once

#include <functional>
#include <string>

#include "framework/core/UString.h"

class NumericField;

class StringDisplay {
 public:
  virtual ~StringDisplay() = default;
  virtual UString Format(NumericField* field, float value) = 0;
};

class MouseTrackWarper {
 public:
  virtual ~MouseTrackWarper() = default;
  // The result is held within [minimum, maximum].
  virtual float Warp(NumericField* field, float value, float dx, float dy, float minimum, float maximum) = 0;
};

class Incrementor {
 public:
  virtual ~Incrementor() = default;
  virtual float Increment(float value) = 0;
  virtual float Decrement(float value) = 0;
};

class StringFilter {
 public:
  virtual ~StringFilter() = default;
  // Keeps the allowed characters of text (in and out); answers whether the
  // key is accepted.
  virtual bool FilterKey(NumericField* field, UString& text, int modifiers, char keyCode) = 0;
};

class StringToFloat {
 public:
  virtual ~StringToFloat() = default;
  // False, with value untouched, when the text holds no number.
  virtual bool Parse(NumericField* field, const UString& text, float minimum, float maximum, float& value) = 0;
};

// ---- displays

// printf of the format with value x scale, then the unit.
class GeneralStringDisplay : public StringDisplay {
 public:
  GeneralStringDisplay(std::string format, UString unit, double scale)
      : fFormat(std::move(format)), fUnit(std::move(unit)), fScale(scale) {}
  UString Format(NumericField* field, float value) override;
  std::string fFormat;
  UString fUnit;
  double fScale;
};

class StringDisplayPercentage : public StringDisplay {
 public:
  UString Format(NumericField* field, float value) override;
};

// "+0.500" for a positive value, "-0.500" or "0.000" otherwise.
class StringDisplaySignal : public StringDisplay {
 public:
  UString Format(NumericField* field, float value) override;
};

class StringDisplaySample : public StringDisplay {
 public:
  UString Format(NumericField* field, float value) override;
};

// "2.00x", "1 / 2.00x", "1 / 20.0x", "1 / 500x"; nothing below 0.001.
class StringDisplayZoom : public StringDisplay {
 public:
  UString Format(NumericField* field, float value) override;
};

// Seconds in s, ms, us or ns with two decimals, the unit text localised.
class StringDisplayTimeNumericField : public StringDisplay {
 public:
  UString Format(NumericField* field, float value) override;
};

// ---- warpers

// value + (dx - dy) x k.
class GeneralMouseTrackWarper : public MouseTrackWarper {
 public:
  explicit GeneralMouseTrackWarper(float step) : fStep(step) {}
  float Warp(NumericField* field, float value, float dx, float dy, float minimum, float maximum) override;
  float fStep;
};

class MouseTrackWarperSignal : public GeneralMouseTrackWarper {
 public:
  using GeneralMouseTrackWarper::GeneralMouseTrackWarper;
};

class MouseTrackWarperPercentage : public MouseTrackWarper {
 public:
  float Warp(NumericField* field, float value, float dx, float dy, float minimum, float maximum) override;
};

// A factor between 0 and 2: value x (atan((dx - dy) x 0.01) + pi/2) x 2/pi.
class MouseTrackWarperZoom : public MouseTrackWarper {
 public:
  float Warp(NumericField* field, float value, float dx, float dy, float minimum, float maximum) override;
};

// One pixel of movement moves by one pixel's worth of the owner's graph:
// unitsPerPixel answers the visible x range over the pane width (none, or
// a non-positive answer: the stored step).
class MouseTrackWarperSample : public MouseTrackWarper {
 public:
  MouseTrackWarperSample(float step, std::function<float()> unitsPerPixel)
      : fStep(step), fUnitsPerPixel(std::move(unitsPerPixel)) {}
  float Warp(NumericField* field, float value, float dx, float dy, float minimum, float maximum) override;
  float fStep;
  std::function<float()> fUnitsPerPixel;
};

// value + (dx - dy) x (value x 0.99 / 60 + 0.01).
class MouseTrackWarperLogTime : public MouseTrackWarper {
 public:
  float Warp(NumericField* field, float value, float dx, float dy, float minimum, float maximum) override;
};

// As the sample warper, in seconds of an 88201-sample sweep; 2.0 without an owner.
class MouseTrackWarperTime : public MouseTrackWarper {
 public:
  explicit MouseTrackWarperTime(std::function<float()> unitsPerPixel) : fUnitsPerPixel(std::move(unitsPerPixel)) {}
  float Warp(NumericField* field, float value, float dx, float dy, float minimum, float maximum) override;
  std::function<float()> fUnitsPerPixel;
};

// ---- incrementors: the next whole number above or below.

class WholeNumberIncrementor : public Incrementor {
 public:
  float Increment(float value) override;
  float Decrement(float value) override;
};
// A fixed step up or down.
class GeneralIncrementor : public Incrementor {
 public:
  explicit GeneralIncrementor(float step) : fStep(step) {}
  float Increment(float value) override { return value + fStep; }
  float Decrement(float value) override { return value - fStep; }
  float fStep;
};
class IncrementorZoom : public WholeNumberIncrementor {};
class IncrementorSample : public WholeNumberIncrementor {};
class IncrementorSignal : public WholeNumberIncrementor {};
class IncrementorPercentage : public WholeNumberIncrementor {};
class IncrementorTime : public WholeNumberIncrementor {};

// ---- filter and parser

class GeneralStringFilter : public StringFilter {
 public:
  explicit GeneralStringFilter(UString allowed) : fAllowed(std::move(allowed)) {}
  bool FilterKey(NumericField* field, UString& text, int modifiers, char keyCode) override;
  UString fAllowed;
};

// The text narrowed to bytes and read as a decimal number; text without a
// number is refused.
class GeneralStringToFloat : public StringToFloat {
 public:
  bool Parse(NumericField* field, const UString& text, float minimum, float maximum, float& value) override;
};
