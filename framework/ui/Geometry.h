// The geometry and colour records of views and drawing: points, sizes and
// rectangles in float pixels (y grows downwards), and colours with float
// channels from 0 to 1.
#pragma once

namespace Orvanta {

struct Point {
  float x = 0;
  float y = 0;
  bool operator==(const Point& other) const { return x == other.x && y == other.y; }
  bool operator!=(const Point& other) const { return !(*this == other); }
};

struct Size {
  float width = 0;
  float height = 0;
  bool operator==(const Size& other) const { return width == other.width && height == other.height; }
};

// A rectangle with a negative width or height is normalised wherever it is
// tested or drawn: its left edge is then x + width and its right edge x
// (likewise for y and height).
struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  Rect Normalized() const {
    Rect r = *this;
    if (r.width < 0) {
      r.x += r.width;
      r.width = -r.width;
    }
    if (r.height < 0) {
      r.y += r.height;
      r.height = -r.height;
    }
    return r;
  }
  // Edges included, after normalising.
  bool Contains(const Point& p) const {
    Rect r = Normalized();
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
  }
  bool operator==(const Rect& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};

struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;
  bool operator==(const Color& other) const { return r == other.r && g == other.g && b == other.b && a == other.a; }
};

}  // namespace Orvanta
