#include "mixer/analysis/live/AnalysisPlotStyles.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "mixer/analysis/Bmp.h"
#include "mixer/analysis/ColorMap.h"

namespace {

constexpr float kPi = 3.14159265358979f;

bool Finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

void FrameSize(GraphPane& pane, int32_t& w, int32_t& h) {
  const Orvanta::Size size = pane.GetFrameSize();
  w = size.width > 0 && std::isfinite(size.width) ? static_cast<int32_t>(size.width) : 0;
  h = size.height > 0 && std::isfinite(size.height) ? static_cast<int32_t>(size.height) : 0;
}

}  // namespace

BitmapStyleData::BitmapStyleData(int32_t width, int32_t height)
    : fBitmap(std::make_unique<analysis::Bmp>(width, height, 0)) {
  if (uint8_t* p = fBitmap->Pixels()) std::fill(p, p + static_cast<size_t>(width) * height * 4, uint8_t{0});
}

BitmapStyleData::~BitmapStyleData() = default;

void DrawBitmapCache(Orvanta::DrawingContext& context, GraphPane& pane, GraphPlotStyleData* cache) {
  auto* data = dynamic_cast<BitmapStyleData*>(cache);
  if (!data || !data->fBitmap || !data->fBitmap->Pixels()) return;
  const float w = static_cast<float>(data->fBitmap->Width()), h = static_cast<float>(data->fBitmap->Height());
  const Orvanta::Rect bounds = pane.GetBounds();
  data->fBitmap->Draw(context, Orvanta::Rect{0, 0, w, h}, Orvanta::Rect{bounds.x, bounds.y, w, h});
}

// ------------------------------------------------------------ XY persistence

XYPlotWithPersistence::XYPlotWithPersistence(analysis::ColorMap* map, uint32_t history, float lowest, float exponent)
    : fMap(map), fHistory(history), fLowest(lowest), fExponent(exponent) {}

XYPlotWithPersistence::~XYPlotWithPersistence() = default;

bool XYPlotWithPersistence::AgedPixels(GraphPane& pane, GraphData& data, uint32_t& m) {
  int32_t w, h;
  FrameSize(pane, w, h);
  if (!data.x || !data.y || data.count == 0 || fHistory == 0 || w == 0 || h == 0) return false;
  m = std::min(fHistory, data.count);
  const float xSpan = pane.fX.hi - pane.fX.lo, ySpan = pane.fY.hi - pane.fY.lo;
  if (!(xSpan != 0.0f) || !(ySpan != 0.0f) || !Finite(xSpan, ySpan)) return false;
  if (fX.size() != m) {
    fX.assign(m, 0.0f);
    fY.assign(m, 0.0f);
    fAge.assign(m, 0.0f);
  }
  const uint32_t first = data.count - m;
  for (uint32_t j = 0; j < m; ++j) {
    // Older points lie closer to the axes' zero.
    const float age = std::pow(0.1f + 0.9f * static_cast<float>(j) / static_cast<float>(m), fExponent);
    fAge[j] = age;
    const float x = data.x[first + j], y = data.y[first + j];
    fX[j] = ((x * age) / xSpan - pane.fX.lo / xSpan) * static_cast<float>(w);
    fY[j] = ((y * age) * -(1.0f / ySpan) + 1.0f + pane.fY.lo / ySpan) * static_cast<float>(h);
  }
  return true;
}

std::unique_ptr<GraphPlotStyleData> XYPlotWithPersistence::BuildCache(GraphPane& pane, GraphData& data) {
  auto cache = std::make_unique<PersistenceLevelsData>();
  cache->fLevels.resize(kLevels);
  uint32_t m = 0;
  if (!AgedPixels(pane, data, m)) return cache;
  // The oldest drawn point only anchors the ramp; band 0 starts at the next.
  for (uint32_t j = 1; j < m; ++j) {
    if (!Finite(fX[j], fY[j])) continue;
    const uint32_t level = std::min<uint32_t>(kLevels - 1, static_cast<uint32_t>(30ull * j / m));
    auto& l = cache->fLevels[level];
    const Orvanta::Point p{fX[j], fY[j]};
    if (!l.started) {
      l.path.MoveTo(p);
      l.started = true;
      l.minX = l.maxX = p.x;
      l.minY = l.maxY = p.y;
    } else {
      l.path.LineTo(p);
      l.minX = std::min(l.minX, p.x), l.maxX = std::max(l.maxX, p.x);
      l.minY = std::min(l.minY, p.y), l.maxY = std::max(l.maxY, p.y);
    }
    l.last = p;
    ++l.points;
  }
  // A level no larger than a pixel becomes a rectangle of its bounds, so
  // single dots show.
  for (auto& l : cache->fLevels) {
    if (!l.started || l.maxX - l.minX > 1.0f || l.maxY - l.minY > 1.0f) continue;
    Orvanta::Path dot;
    const float w = std::max(l.maxX - l.minX, 1.0f), h = std::max(l.maxY - l.minY, 1.0f);
    dot.MoveTo(Orvanta::Point{l.minX, l.minY});
    dot.LineTo(Orvanta::Point{l.minX + w, l.minY});
    dot.LineTo(Orvanta::Point{l.minX + w, l.minY + h});
    dot.LineTo(Orvanta::Point{l.minX, l.minY + h});
    dot.LineTo(Orvanta::Point{l.minX, l.minY});
    l.path = dot;
    l.maxX = l.minX + w;
    l.maxY = l.minY + h;
  }
  return cache;
}

void XYPlotWithPersistence::Draw(Orvanta::DrawingContext& context, GraphPane&, GraphData&,
                                 GraphPlotStyleData* cache) {
  auto* levels = dynamic_cast<PersistenceLevelsData*>(cache);
  if (!levels || !fMap) return;
  const float n = static_cast<float>(levels->fLevels.size());
  for (size_t k = 0; k < levels->fLevels.size(); ++k) {
    const auto& l = levels->fLevels[k];
    if (!l.started) continue;
    const float v = (static_cast<float>(k + 1) / n) * (1.0f - fLowest) + fLowest;
    context.StrokePath(l.path, fMap->ColorAt(v), 1.0f);
  }
}

std::unique_ptr<GraphPlotStyleData> XYScatterPlotWithPersistence::BuildCache(GraphPane& pane, GraphData& data) {
  int32_t w, h;
  FrameSize(pane, w, h);
  auto cache = std::make_unique<BitmapStyleData>(w, h);
  uint32_t m = 0;
  uint8_t* pixels = cache->fBitmap->Pixels();
  if (!pixels || !fMap || !AgedPixels(pane, data, m)) return cache;
  for (uint32_t i = 0; i < m; ++i) {
    if (!Finite(fX[i], fY[i])) continue;
    const float fx = std::floor(fX[i]), fy = std::floor(fY[i]);
    if (fx < 0 || fy < 0 || fx >= static_cast<float>(w) || fy >= static_cast<float>(h)) continue;
    uint8_t r, g, b, a;
    fMap->ColorAtBytes((1.0f - fLowest) * (static_cast<float>(i) / static_cast<float>(m)) + fLowest, r, g, b, a);
    uint8_t* p = pixels + (static_cast<size_t>(fy) * w + static_cast<size_t>(fx)) * 4;
    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
  }
  return cache;
}

// ------------------------------------------------------------ phase styles

PhasePlotStyle::PhasePlotStyle(analysis::ColorMap* map, float floor, float maxDelta)
    : fMap(map), fFloor(floor), fMaxDelta(maxDelta) {}

PhasePlotStyle::~PhasePlotStyle() {
  // The work arrays go first, the colour map last.
  fIntensity.clear();
  fWork.clear();
  fPY.clear();
  fPX.clear();
  fMap.reset();
}

float PhasePlotStyle::Intensity(float level) const {
  if (!(fFloor < 0.0f)) return level >= 0.0f ? 1.0f : 0.0f;
  const float t = (level - fFloor) / (0.0f - fFloor);
  if (!(t > 0.0f)) return 0.0f;  // NaN included
  return t > 1.0f ? 1.0f : t;
}

void PhasePlotStyle::Pixels(GraphPane& pane, GraphData& data, bool polar) {
  const int32_t n = static_cast<int32_t>(data.count);
  fPX.resize(data.count);
  fPY.resize(data.count);
  if (n == 0) return;
  if (!polar) {
    pane.MapXPixels(data.x, fPX.data(), n);
    std::copy(data.y, data.y + n, fPY.begin());
    return;
  }
  fWork.resize(2 * data.count);
  float* cx = fWork.data();
  float* cy = fWork.data() + n;
  for (int32_t i = 0; i < n; ++i) {
    // Phase 0 points up; positive phase turns clockwise.
    const float angle = kPi / 2 - data.x[i];
    const float r = data.y[i];
    cx[i] = r * std::cos(angle);
    cy[i] = r * std::sin(angle);
  }
  pane.MapXPixels(cx, fPX.data(), n);
  pane.MapYPixels(cy, fPY.data(), n);
}

std::unique_ptr<GraphPlotStyleData> PhasePlotStyle::BuildSegments(GraphPane& pane, GraphData& data, bool polar) {
  auto cache = std::make_unique<PhaseSegmentsData>();
  if (!data.x || !data.y || !data.extra || data.count < 2 || !fMap) return cache;
  Pixels(pane, data, polar);
  const float limit = fMaxDelta * kPi;
  for (uint32_t i = 1; i < data.count; ++i) {
    if (!Finite(fPX[i - 1], fPY[i - 1]) || !Finite(fPX[i], fPY[i])) continue;
    const float t = Intensity(std::max(data.extra[i - 1], data.extra[i]));
    if (!(t >= 0.1f)) continue;
    const float d = std::fabs(data.x[i] - data.x[i - 1]);
    if (!std::isfinite(d)) continue;
    const bool joined = polar ? (d <= limit || d >= 2 * kPi - limit) : d <= limit;
    if (!joined) continue;
    cache->fSegments.push_back({t, Orvanta::Point{fPX[i - 1], fPY[i - 1]}, Orvanta::Point{fPX[i], fPY[i]}});
  }
  std::stable_sort(cache->fSegments.begin(), cache->fSegments.end(),
                   [](const auto& a, const auto& b) { return a.t < b.t; });
  // Segments of one colour step share a path, brightest drawn last.
  int previous = -1;
  for (const auto& s : cache->fSegments) {
    const int step = static_cast<int>(s.t * 255.0f + 0.5f);
    if (step != previous) {
      auto stroke = std::make_unique<PhaseSegmentsData::Stroke>();
      stroke->colour = fMap->ColorAt(static_cast<float>(step) / 255.0f);
      cache->fStrokes.push_back(std::move(stroke));
      previous = step;
    }
    auto& path = cache->fStrokes.back()->path;
    path.MoveTo(s.a);
    path.LineTo(s.b);
  }
  return cache;
}

void PhasePlotStyle::DrawSegments(Orvanta::DrawingContext& context, GraphPlotStyleData* cache) {
  auto* segments = dynamic_cast<PhaseSegmentsData*>(cache);
  if (!segments) return;
  for (const auto& stroke : segments->fStrokes) context.StrokePath(stroke->path, stroke->colour, 1.0f);
}

std::unique_ptr<GraphPlotStyleData> PhasePlotStyle::BuildScatter(GraphPane& pane, GraphData& data, bool polar) {
  int32_t w, h;
  FrameSize(pane, w, h);
  auto cache = std::make_unique<BitmapStyleData>(w, h);
  analysis::Bmp& bitmap = *cache->fBitmap;
  uint8_t* pixels = bitmap.Pixels();
  if (!pixels || !data.x || !data.y || !data.extra || data.count == 0 || !fMap) return cache;
  Pixels(pane, data, polar);
  fIntensity.assign(static_cast<size_t>(w) * h, 0.0f);
  for (uint32_t i = 0; i < data.count; ++i) {
    if (!Finite(fPX[i], fPY[i])) continue;
    const float fx = std::floor(fPX[i]), fy = std::floor(fPY[i]);
    if (fx < 0 || fy < 0 || fx >= static_cast<float>(w) || fy >= static_cast<float>(h)) continue;
    const uint32_t x = static_cast<uint32_t>(fx), y = static_cast<uint32_t>(fy);
    const float t = Intensity(data.extra[i]);
    float& stored = fIntensity[static_cast<size_t>(y) * w + x];
    if (!(t > 0.0f) || !(t > stored)) continue;
    stored = t;
    uint8_t r, g, b, a;
    fMap->ColorAtBytes(t, r, g, b, a);
    uint8_t* p = pixels + (static_cast<size_t>(y) * w + x) * 4;
    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
    // A small cross: alpha x t at distance 1, x t squared at distance 2.
    const uint8_t a1 = static_cast<uint8_t>(a * t), a2 = static_cast<uint8_t>(a * t * t);
    for (int d = 1; d <= 2; ++d) {
      const uint8_t alpha = d == 1 ? a1 : a2;
      bitmap.SetPixel(x + d, y, r, g, b, alpha);
      bitmap.SetPixel(x - d, y, r, g, b, alpha);
      bitmap.SetPixel(x, y + d, r, g, b, alpha);
      bitmap.SetPixel(x, y - d, r, g, b, alpha);
    }
  }
  return cache;
}
