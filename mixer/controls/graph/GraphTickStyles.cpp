#include "mixer/controls/graph/GraphTickStyles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "mixer/analysis/Bmp.h"

namespace {

float Snap(float p) { return std::floor(p) + 0.5f; }

void Stroke(Orvanta::DrawingContext& context, const std::vector<TickLine>& lines, const Orvanta::Color& colour,
            float width) {
  if (lines.empty()) return;
  Orvanta::Path path;
  for (const TickLine& l : lines) {
    path.MoveTo(l.from);
    path.LineTo(l.to);
  }
  context.StrokePath(path, colour, width);
}

}  // namespace

GraphEdges GraphEdges::Of(GraphPane& pane) {
  return GraphEdges{Snap(pane.PixelX(pane.fX.lo)), Snap(pane.PixelX(pane.fX.hi)), Snap(pane.PixelY(pane.fY.hi)),
                    Snap(pane.PixelY(pane.fY.lo))};
}

std::vector<TickLine> FullTickLines(GraphPane& pane, const std::vector<float>& ticks, bool xAxis) {
  const GraphEdges e = GraphEdges::Of(pane);
  std::vector<TickLine> lines;
  for (float t : ticks) {
    if (xAxis) {
      const float px = Snap(pane.PixelX(t));
      if (e.left < px && px < e.right) lines.push_back(TickLine{{px, e.top}, {px, e.bottom}});
    } else {
      const float py = Snap(pane.PixelY(t));
      if (e.top < py && py < e.bottom) lines.push_back(TickLine{{e.left, py}, {e.right, py}});
    }
  }
  return lines;
}

std::vector<TickLine> ShortTickLines(GraphPane& pane, const std::vector<float>& ticks, bool xAxis, float half) {
  const GraphEdges e = GraphEdges::Of(pane);
  const Orvanta::Size frame = pane.GetFrameSize();
  std::vector<TickLine> lines;
  if (xAxis) {
    const float y0 = std::clamp(Snap(pane.PixelY(0)), 0.0f, frame.height);
    for (float t : ticks) {
      const float px = Snap(pane.PixelX(t));
      if (e.left < px && px < e.right) lines.push_back(TickLine{{px, y0 - half}, {px, y0 + half}});
    }
  } else {
    const float x0 = std::clamp(Snap(pane.PixelX(0)), 0.0f, frame.width);
    for (float t : ticks) {
      const float py = Snap(pane.PixelY(t));
      if (e.top < py && py < e.bottom) lines.push_back(TickLine{{x0 - half, py}, {x0 + half, py}});
    }
  }
  return lines;
}

void FullLineTickStyle::DrawX(GraphPane& pane, const std::vector<float>& ticks, Orvanta::DrawingContext& context) {
  Stroke(context, FullTickLines(pane, ticks, true), fColour, fWidth);
}

void FullLineTickStyle::DrawY(GraphPane& pane, const std::vector<float>& ticks, Orvanta::DrawingContext& context) {
  Stroke(context, FullTickLines(pane, ticks, false), fColour, fWidth);
}

void ShortTickStyle::DrawX(GraphPane& pane, const std::vector<float>& ticks, Orvanta::DrawingContext& context) {
  Stroke(context, ShortTickLines(pane, ticks, true, fHalfLength), fColour, fWidth);
}

void ShortTickStyle::DrawY(GraphPane& pane, const std::vector<float>& ticks, Orvanta::DrawingContext& context) {
  Stroke(context, ShortTickLines(pane, ticks, false, fHalfLength), fColour, fWidth);
}

void FullLineTickBitmapStyle::BitmapBytes(bool premultiplied, uint8_t out[4]) const {
  auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); };
  if (!premultiplied) {
    out[0] = byte(fColour.b * 255), out[1] = byte(fColour.g * 255), out[2] = byte(fColour.r * 255);
    out[3] = byte(fColour.a * 255);
    return;
  }
  const uint8_t a = byte(fColour.a * 255);
  out[0] = byte(fColour.b * a), out[1] = byte(fColour.g * a), out[2] = byte(fColour.r * a), out[3] = a;
}

namespace {

void PutPixel(analysis::Bmp* bitmap, int x, int y, const uint8_t bytes[4]) {
  if (x < 0 || y < 0 || x >= bitmap->Width() || y >= bitmap->Height()) return;
  uint8_t* p = bitmap->Pixels() + (size_t(y) * size_t(bitmap->Width()) + size_t(x)) * 4;
  for (int i = 0; i < 4; ++i) p[i] = bytes[i];
}

}  // namespace

void FullLineTickBitmapStyle::DrawXToBitmap(GraphPane& pane, const std::vector<float>& ticks, analysis::Bmp* bitmap) {
  if (!bitmap || !bitmap->Pixels()) return;
  uint8_t bytes[4];
  BitmapBytes(fPremultiplied, bytes);
  for (const TickLine& l : FullTickLines(pane, ticks, true)) {
    const int column = int(std::floor(l.from.x));
    for (int row = int(std::floor(l.from.y)); row <= int(std::floor(l.to.y)) - 1; ++row)
      PutPixel(bitmap, column, row, bytes);
  }
}

void FullLineTickBitmapStyle::DrawYToBitmap(GraphPane& pane, const std::vector<float>& ticks, analysis::Bmp* bitmap) {
  if (!bitmap || !bitmap->Pixels()) return;
  uint8_t bytes[4];
  BitmapBytes(fPremultiplied, bytes);
  for (const TickLine& l : FullTickLines(pane, ticks, false)) {
    const int row = int(std::floor(l.from.y));
    for (int column = int(std::floor(l.from.x)); column <= int(std::floor(l.to.x)) - 1; ++column)
      PutPixel(bitmap, column, row, bytes);
  }
}
