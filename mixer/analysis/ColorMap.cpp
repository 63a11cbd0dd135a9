#include "mixer/analysis/ColorMap.h"

#include <type_traits>

namespace analysis {

namespace {

// Truncation toward zero into a byte; out-of-range values wrap as the maps
// document (callers clamp).
uint8_t Byte(float v) { return static_cast<uint8_t>(static_cast<int32_t>(v)); }

}  // namespace

void JetColorMap4::ColorAtFloats(float v, float& red, float& green, float& blue, float& alpha) const {
  alpha = 1.0f;
  if (v < 0.25f) {
    red = 0, green = 0, blue = 4.0f * v;
  } else if (v < 0.5f) {
    red = 0, green = 4.0f * v - 1.0f, blue = 1.0f;
  } else if (v < 0.75f) {
    red = 4.0f * v - 2.0f, green = 1.0f, blue = 3.0f - 4.0f * v;
  } else {
    red = 1.0f, green = 4.0f - 4.0f * v, blue = 0;
  }
}

Orvanta::Color JetColorMap4::ColorAt(float v) const {
  Orvanta::Color c;
  ColorAtFloats(v, c.r, c.g, c.b, c.a);
  return c;
}

void JetColorMap4::ColorAtBytes(float v, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const {
  alpha = 255;
  if (v < 0.25f) {
    red = 0, green = 0, blue = Byte(1020.0f * v);
  } else if (v < 0.5f) {
    red = 0, green = Byte(1020.0f * v - 255.0f), blue = 255;
  } else if (v < 0.75f) {
    red = Byte(1020.0f * v - 510.0f), green = 255, blue = Byte(765.0f - 1020.0f * v);
  } else {
    red = 255, green = Byte(1020.0f - 1020.0f * v), blue = 0;
  }
}

Orvanta::Color JetColorMap5::ColorAt(float value) const {
  const double v = value;
  const double s1 = 0.2f, s2 = 0.4f, s3 = 0.6f, s4 = 0.8f;
  Orvanta::Color c{0, 0, 0, 1};
  if (v < s1) {
    c.b = static_cast<float>(v / 0.2);
    c.a = c.b;
  } else if (v < s2) {
    c.g = static_cast<float>((v - s1) / 0.2);
    c.b = 1;
  } else if (v < s3) {
    c.g = 1;
    c.b = static_cast<float>(1.0 - (v - s2) / 0.2);
  } else if (v < s4) {
    c.r = static_cast<float>((v - s3) / 0.2);
    c.g = 1;
  } else {
    c.r = 1;
    c.g = static_cast<float>(1.0 - (v - s4) / 0.2);
  }
  return c;
}

void JetColorMap5::ColorAtFloats(float v, float& red, float& green, float& blue, float& alpha) const {
  red = 0, green = 0, blue = 0, alpha = 1.0f;
  if (v < 0.2f) {
    blue = 5.0f * v;
    alpha = blue;
  } else if (v < 0.4f) {
    green = 5.0f * v - 1.0f;
    blue = 1.0f;
  } else if (v < 0.6f) {
    green = 1.0f;
    blue = 3.0f - 4.9999995f * v;
  } else if (v < 0.8f) {
    red = 5.0000005f * v - 3.0000005f;
    green = 1.0f;
  } else {
    red = 1.0f;
    green = 5.0000005f - 5.0000005f * v;
  }
}

void JetColorMap5::ColorAtBytes(float v, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const {
  red = 0, green = 0, blue = 0, alpha = 255;
  if (v < 0.2f) {
    blue = Byte(1275.0f * v);
    alpha = blue;
  } else if (v < 0.4f) {
    green = Byte(1275.0f * v - 255.0f);
    blue = 255;
  } else if (v < 0.6f) {
    green = 255;
    blue = Byte(765.0f - 1274.9999f * v);
  } else if (v < 0.8f) {
    red = Byte(1275.0001f * v - 765.0001f);
    green = 255;
  } else {
    red = 255;
    green = Byte(1275.0001f - 1275.0001f * v);
  }
}

Orvanta::Color SimpleColorMap::ColorAt(float v) const { return Orvanta::Color{r, g, b, v}; }

void SimpleColorMap::ColorAtFloats(float v, float& red, float& green, float& blue, float& alpha) const {
  red = r, green = g, blue = b, alpha = v;
}

void SimpleColorMap::ColorAtBytes(float v, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const {
  red = Byte(r * 255.0f), green = Byte(g * 255.0f), blue = Byte(b * 255.0f), alpha = Byte(v * 255.0f);
}

namespace {

// A map of a known class colours without a virtual call a pixel.
template <class Map>
void StoreRow(const Map& map, const float* values, uint8_t* pixels, int32_t count) {
  for (int32_t x = 0; x < count; ++x) {
    uint8_t r, g, b, a;
    if constexpr (std::is_same_v<Map, ColorMap>)
      map.ColorAtBytes(values[x], r, g, b, a);
    else
      map.Map::ColorAtBytes(values[x], r, g, b, a);
    uint8_t* p = pixels + 4 * x;
    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
  }
}

}  // namespace

void ColorMap::RowBytesBGRA(const float* values, uint8_t* pixels, int32_t count) const {
  StoreRow<ColorMap>(*this, values, pixels, count);
}
void JetColorMap4::RowBytesBGRA(const float* values, uint8_t* pixels, int32_t count) const {
  StoreRow(*this, values, pixels, count);
}
void JetColorMap5::RowBytesBGRA(const float* values, uint8_t* pixels, int32_t count) const {
  StoreRow(*this, values, pixels, count);
}

}  // namespace analysis
