// The toolkit's coordinates: 16-bit signed values packed into 32-bit words.
// A point holds the vertical coordinate v in its low half and the
// horizontal h in its high half; a size holds the width low and the height
// high.
#pragma once

#include <cstdint>

namespace smpte_console {

using Point = uint32_t;
using Size = uint32_t;

constexpr Point MakePoint(int h, int v) {
  return static_cast<uint32_t>(static_cast<uint16_t>(h)) << 16 | static_cast<uint16_t>(v);
}
constexpr int PointH(Point p) { return static_cast<int16_t>(static_cast<uint16_t>(p >> 16)); }
constexpr int PointV(Point p) { return static_cast<int16_t>(static_cast<uint16_t>(p & 0xFFFF)); }
constexpr Point AddPoints(Point a, Point b) { return MakePoint(PointH(a) + PointH(b), PointV(a) + PointV(b)); }
constexpr Point SubtractPoints(Point a, Point b) { return MakePoint(PointH(a) - PointH(b), PointV(a) - PointV(b)); }

constexpr Size MakeSize(int width, int height) {
  return static_cast<uint32_t>(static_cast<uint16_t>(height)) << 16 | static_cast<uint16_t>(width);
}
constexpr int SizeWidth(Size s) { return static_cast<int16_t>(static_cast<uint16_t>(s & 0xFFFF)); }
constexpr int SizeHeight(Size s) { return static_cast<int16_t>(static_cast<uint16_t>(s >> 16)); }

// Top, left, bottom, right.
struct Rect {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
};

// A colour of three 16-bit components; drawing uses the high byte of each.
struct RGBColor {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
};

}  // namespace smpte_console
