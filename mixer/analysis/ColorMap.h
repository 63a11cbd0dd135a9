// Value-to-colour maps of the analysis plots: a value in 0..1 becomes a
// colour (the maps do not clamp; callers do).
#pragma once

#include <cstdint>

#include "framework/ui/Geometry.h"

namespace analysis {

class ColorMap {
 public:
  virtual ~ColorMap() = default;
  virtual Orvanta::Color ColorAt(float value) const = 0;
  virtual void ColorAtFloats(float value, float& red, float& green, float& blue, float& alpha) const = 0;
  virtual void ColorAtBytes(float value, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const = 0;
  // A row of values as ColorAtBytes colours them, stored blue, green, red,
  // alpha (a bitmap's pixel order): one call a row instead of one a pixel.
  virtual void RowBytesBGRA(const float* values, uint8_t* pixels, int32_t count) const;
};

// Blue, cyan, yellow, red in four segments, opaque.
class JetColorMap4 : public ColorMap {
 public:
  Orvanta::Color ColorAt(float value) const override;
  void ColorAtFloats(float value, float& red, float& green, float& blue, float& alpha) const override;
  void ColorAtBytes(float value, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const override;
  void RowBytesBGRA(const float* values, uint8_t* pixels, int32_t count) const override;
};

// The same ramp in five segments; the first fades in from transparent.
class JetColorMap5 : public ColorMap {
 public:
  Orvanta::Color ColorAt(float value) const override;
  void ColorAtFloats(float value, float& red, float& green, float& blue, float& alpha) const override;
  void ColorAtBytes(float value, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const override;
  void RowBytesBGRA(const float* values, uint8_t* pixels, int32_t count) const override;
};

// One colour whose opacity is the value.
class SimpleColorMap : public ColorMap {
 public:
  SimpleColorMap(float red, float green, float blue) : r(red), g(green), b(blue) {}
  Orvanta::Color ColorAt(float value) const override;
  void ColorAtFloats(float value, float& red, float& green, float& blue, float& alpha) const override;
  void ColorAtBytes(float value, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const override;

  float r;
  float g;
  float b;
};

}  // namespace analysis
