#include "mixer/controls/graph/GraphPlotStyles.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "mixer/dsp/Dsp.h"

void CGPathPlotStyleData::MoveTo(const Orvanta::Point& p) {
  fPath.MoveTo(p);
  fPoints.push_back(Segment{p, true});
  fLast = p;
}

void CGPathPlotStyleData::LineTo(const Orvanta::Point& p) {
  fPath.LineTo(p);
  fPoints.push_back(Segment{p, false});
  fLast = p;
}

void CGPathPlotStyleData::LinesTo(const Orvanta::Point* points, size_t count) {
  if (count == 0) return;
  fPath.LinesTo(points, count);
  fPoints.reserve(fPoints.size() + count);
  for (size_t i = 0; i < count; ++i) fPoints.push_back(Segment{points[i], false});
  fLast = points[count - 1];
}

void LinePlotStyle::BuildPath(GraphPane& pane, GraphData& data, CGPathPlotStyleData& out, bool snap) {
  if (data.count == 0 || !data.x) return;
  float top = -8388608.0f, bottom = 8388608.0f;
  if (fClamp) {
    top = pane.PixelY(pane.fY.hi) - fWidth;
    bottom = pane.PixelY(pane.fY.lo) + fWidth;
  }
  const float* xs = pane.PixelXs(data);
  std::vector<Orvanta::Point> points(data.count);
  for (uint32_t i = 0; i < data.count; ++i) {
    Orvanta::Point p{xs[i], std::clamp(pane.PixelY(data.y[i]), top, bottom)};
    if (snap) {
      p.x = std::floor(std::round(2.0f * p.x) / 2.0f) + 0.5f;
      p.y = std::floor(p.y) + 0.5f;
    }
    points[i] = p;
  }
  out.MoveTo(points[0]);
  out.LinesTo(points.data() + 1, points.size() - 1);
}

std::unique_ptr<GraphPlotStyleData> LinePlotStyle::BuildCache(GraphPane& pane, GraphData& data) {
  auto cache = std::make_unique<CGPathPlotStyleData>();
  BuildPath(pane, data, *cache, false);
  return cache;
}

void LinePlotStyle::Draw(Orvanta::DrawingContext& context, GraphPane&, GraphData&, GraphPlotStyleData* cache) {
  auto* c = dynamic_cast<CGPathPlotStyleData*>(cache);
  if (!c || c->fPoints.empty()) return;
  context.StrokePath(c->fPath, fColour, fWidth);
}

void LinePlotStyleNoPrecompute::Draw(Orvanta::DrawingContext& context, GraphPane& pane, GraphData& data,
                                     GraphPlotStyleData*) {
  CGPathPlotStyleData temporary;
  BuildPath(pane, data, temporary, false);
  if (!temporary.fPoints.empty()) context.StrokePath(temporary.fPath, fColour, fWidth);
}

std::unique_ptr<GraphPlotStyleData> StraightLinePlotStyle::BuildCache(GraphPane& pane, GraphData& data) {
  auto cache = std::make_unique<CGPathPlotStyleData>();
  BuildPath(pane, data, *cache, true);
  return cache;
}

std::unique_ptr<GraphPlotStyleData> FilledToYPlotStyle::BuildCache(GraphPane& pane, GraphData& data) {
  auto cache = std::make_unique<CGPathPlotStyleData>();
  if (data.count == 0 || !data.x) return cache;
  const float base = pane.PixelY(fBaseY);
  const float* xs = pane.PixelXs(data);
  // Down the curve, back along the base, and closing the figure: back to
  // its start.
  std::vector<Orvanta::Point> points(data.count + 2);
  for (uint32_t i = 0; i < data.count; ++i) points[i] = Orvanta::Point{xs[i], pane.PixelY(data.y[i])};
  points[data.count] = Orvanta::Point{xs[data.count - 1], base};
  points[data.count + 1] = Orvanta::Point{xs[0], base};
  cache->MoveTo(Orvanta::Point{xs[0], base});
  cache->LinesTo(points.data(), points.size());
  return cache;
}

void FilledToYPlotStyle::Draw(Orvanta::DrawingContext& context, GraphPane&, GraphData&, GraphPlotStyleData* cache) {
  auto* c = dynamic_cast<CGPathPlotStyleData*>(cache);
  if (!c || c->fPoints.empty()) return;
  Orvanta::Path copy(c->fPath);
  context.FillPath(copy, fColour);
}

std::unique_ptr<GraphPlotStyleData> FastLineFunctionPlotStyle::BuildCache(GraphPane& pane, GraphData& data) {
  auto cache = std::make_unique<CGPathPlotStyleData>();
  const Orvanta::Size frame = pane.GetFrameSize();
  const uint32_t n = data.count;
  if (n == 0 || !data.x || frame.width <= 0 || frame.height <= 0) return cache;
  if (fXPixels.size() != n) {
    fXPixels.assign(n, 0);
    fYPixels.assign(n, 0);
  }
  const float W = float(int(frame.width)), H = float(int(frame.height));
  const float xlo = pane.fX.lo, xhi = pane.fX.hi, ylo = pane.fY.lo, yhi = pane.fY.hi;
  const float sx = W / (xhi - xlo);
  DspMulC(data.x, sx, fXPixels.data(), int32_t(n));
  DspAddCInPlace(-xlo * sx, fXPixels.data(), int32_t(n));
  const float sy = -H / (yhi - ylo);
  DspMulC(data.y, sy, fYPixels.data(), int32_t(n));
  DspAddCInPlace(H + ylo * H / (yhi - ylo), fYPixels.data(), int32_t(n));

  const float left = pane.fX.Map(xlo) * pane.fCanvasWidth;
  const float right = pane.fX.Map(xhi) * pane.fCanvasWidth;
  uint32_t first = 0;
  while (first < n && !(fXPixels[first] > left)) ++first;
  if (first == n) return cache;
  if (first > 0) --first;
  int64_t last = int64_t(n) - 1;
  while (last >= int64_t(first) && fXPixels[size_t(last)] > right) --last;
  if (last < int64_t(first)) return cache;
  const uint32_t end = uint32_t(last) + 1;

  if ((xhi - xlo) / frame.width >= 15.0f) {
    uint32_t i = first;
    while (i < end) {
      const float column = std::floor(fXPixels[i]) + 0.5f;
      float lo = fYPixels[i], hi = fYPixels[i];
      uint32_t j = i + 1;
      while (j < end && std::floor(fXPixels[j]) + 0.5f == column) {
        lo = std::min(lo, fYPixels[j]);
        hi = std::max(hi, fYPixels[j]);
        ++j;
      }
      // The next column's first y closes the gap between the columns.
      if (j < end) {
        lo = std::min(lo, fYPixels[j]);
        hi = std::max(hi, fYPixels[j]);
      }
      if (hi - lo < 0.5f) {
        const float mid = (hi + lo) * 0.5f;
        lo = mid - 0.25f;
        hi = mid + 0.25f;
      }
      cache->MoveTo(Orvanta::Point{column, lo});
      cache->LineTo(Orvanta::Point{column, hi});
      i = j;
    }
  } else {
    cache->MoveTo(Orvanta::Point{fXPixels[first], fYPixels[first]});
    std::vector<Orvanta::Point> points;
    points.reserve(end > first ? end - first : 0);
    for (uint32_t i = first + 1; i < end; ++i) points.push_back(Orvanta::Point{fXPixels[i], fYPixels[i]});
    cache->LinesTo(points.data(), points.size());
  }
  return cache;
}

void FastLineFunctionPlotStyle::Draw(Orvanta::DrawingContext& context, GraphPane&, GraphData&,
                                     GraphPlotStyleData* cache) {
  auto* c = dynamic_cast<CGPathPlotStyleData*>(cache);
  if (!c || c->fPoints.empty()) return;
  context.StrokePath(c->fPath, fColour, fWidth);
}
