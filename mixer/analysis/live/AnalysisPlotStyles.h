// The plot styles of the analysis views on a GraphPane: the XY scope's
// fading history (as 30 brightness levels of lines, or as dots in a
// bitmap) and the phase view's four styles (phase across or as an angle,
// as joined segments or as scatter crosses), coloured by level through a
// colour map each style owns.
//
// The phase styles read x = phase in radians, y = the frequency coordinate
// (a pixel row in the rectangular styles, a radius in the polar ones) and
// the third array = level in dB. Coordinates that are not finite (the
// log10 of bin 0 on a polar logarithmic axis, for one) are left out.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/ui/Geometry.h"
#include "framework/ui/Path.h"
#include "mixer/controls/graph/GraphPane.h"

namespace analysis {
class Bmp;
class ColorMap;
}  // namespace analysis

// Segments sorted by rising intensity; segments of one colour share a path.
class PhaseSegmentsData : public GraphPlotStyleData {
 public:
  struct Segment {
    float t;
    Orvanta::Point a, b;
  };
  struct Stroke {
    Orvanta::Path path;
    Orvanta::Color colour;
  };
  std::vector<Segment> fSegments;
  std::vector<std::unique_ptr<Stroke>> fStrokes;
};

// One path per brightness level, with the bounds of its points.
class PersistenceLevelsData : public GraphPlotStyleData {
 public:
  struct Level {
    Orvanta::Path path;
    bool started = false;
    Orvanta::Point last;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    uint32_t points = 0;
  };
  std::vector<Level> fLevels;
};

class BitmapStyleData : public GraphPlotStyleData {
 public:
  BitmapStyleData(int32_t width, int32_t height);
  ~BitmapStyleData() override;
  std::unique_ptr<analysis::Bmp> fBitmap;
};

// Draws a bitmap cache over the pane's bounds (the scatter styles).
void DrawBitmapCache(Orvanta::DrawingContext& context, GraphPane& pane, GraphPlotStyleData* cache);

class XYPlotWithPersistence : public GraphPlotStyle {
 public:
  static constexpr uint32_t kLevels = 30;
  XYPlotWithPersistence(analysis::ColorMap* map, uint32_t history, float lowest, float exponent);
  ~XYPlotWithPersistence() override;
  std::unique_ptr<GraphPlotStyleData> BuildCache(GraphPane& pane, GraphData& data) override;
  void Draw(Orvanta::DrawingContext& context, GraphPane& pane, GraphData& data, GraphPlotStyleData* cache) override;

  std::unique_ptr<analysis::ColorMap> fMap;
  uint32_t fHistory;
  float fLowest;
  float fExponent;

 protected:
  // The newest m points scaled toward the origin by their age, in pixels;
  // false when nothing is to be drawn.
  bool AgedPixels(GraphPane& pane, GraphData& data, uint32_t& m);
  std::vector<float> fX, fY, fAge;
};

class XYScatterPlotWithPersistence : public XYPlotWithPersistence {
 public:
  using XYPlotWithPersistence::XYPlotWithPersistence;
  std::unique_ptr<GraphPlotStyleData> BuildCache(GraphPane& pane, GraphData& data) override;
  void Draw(Orvanta::DrawingContext& context, GraphPane& pane, GraphData&, GraphPlotStyleData* cache) override {
    DrawBitmapCache(context, pane, cache);
  }
  bool UsesBitmap() override { return false; }
};

// Base of the four phase styles: the colour map (owned, may be null: then
// nothing is drawn), the level at intensity 0 and the largest joined phase
// step in units of pi.
class PhasePlotStyle : public GraphPlotStyle {
 public:
  PhasePlotStyle(analysis::ColorMap* map, float floor, float maxDelta);
  ~PhasePlotStyle() override;
  // (level - floor) / (0 - floor), held to 0..1.
  float Intensity(float level) const;

  std::unique_ptr<analysis::ColorMap> fMap;
  float fFloor;
  float fMaxDelta;

 protected:
  // Pixel coordinates of every point: rectangular or polar.
  void Pixels(GraphPane& pane, GraphData& data, bool polar);
  std::unique_ptr<GraphPlotStyleData> BuildSegments(GraphPane& pane, GraphData& data, bool polar);
  std::unique_ptr<GraphPlotStyleData> BuildScatter(GraphPane& pane, GraphData& data, bool polar);
  void DrawSegments(Orvanta::DrawingContext& context, GraphPlotStyleData* cache);
  std::vector<float> fPX, fPY, fWork;
  std::vector<float> fIntensity;
};

class PhaseLinePlot : public PhasePlotStyle {
 public:
  using PhasePlotStyle::PhasePlotStyle;
  std::unique_ptr<GraphPlotStyleData> BuildCache(GraphPane& pane, GraphData& data) override {
    return BuildSegments(pane, data, false);
  }
  void Draw(Orvanta::DrawingContext& context, GraphPane&, GraphData&, GraphPlotStyleData* cache) override {
    DrawSegments(context, cache);
  }
};

class PolarPhaseLinePlot : public PhasePlotStyle {
 public:
  using PhasePlotStyle::PhasePlotStyle;
  std::unique_ptr<GraphPlotStyleData> BuildCache(GraphPane& pane, GraphData& data) override {
    return BuildSegments(pane, data, true);
  }
  void Draw(Orvanta::DrawingContext& context, GraphPane&, GraphData&, GraphPlotStyleData* cache) override {
    DrawSegments(context, cache);
  }
};

class PhaseScatterPlot : public PhasePlotStyle {
 public:
  using PhasePlotStyle::PhasePlotStyle;
  std::unique_ptr<GraphPlotStyleData> BuildCache(GraphPane& pane, GraphData& data) override {
    return BuildScatter(pane, data, false);
  }
  void Draw(Orvanta::DrawingContext& context, GraphPane& pane, GraphData&, GraphPlotStyleData* cache) override {
    DrawBitmapCache(context, pane, cache);
  }
};

class PolarPhaseScatterPlot : public PhasePlotStyle {
 public:
  using PhasePlotStyle::PhasePlotStyle;
  std::unique_ptr<GraphPlotStyleData> BuildCache(GraphPane& pane, GraphData& data) override {
    return BuildScatter(pane, data, true);
  }
  void Draw(Orvanta::DrawingContext& context, GraphPane& pane, GraphData&, GraphPlotStyleData* cache) override {
    DrawBitmapCache(context, pane, cache);
  }
};
