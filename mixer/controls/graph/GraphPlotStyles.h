// How a GraphPane draws a plot: each style turns the plot's data into a
// cached path once per data or range change (BuildCache) and strokes or
// fills it on every repaint.
//
//   LinePlotStyle              a polyline; with clamp, y stays within one
//                              line width of the canvas
//   LinePlotStyleNoPrecompute  the same, rebuilt on every draw
//   StraightLinePlotStyle      the polyline snapped to pixel centres
//   FastLineFunctionPlotStyle  the scope trace; at 15 or more data units per
//                              pixel one vertical segment per pixel column
//   FilledToYPlotStyle         the area between the curve and a base y
#pragma once

#include <memory>
#include <vector>

#include "framework/ui/Geometry.h"
#include "framework/ui/Path.h"
#include "mixer/controls/graph/GraphPane.h"

class CGPathPlotStyleData : public GraphPlotStyleData {
 public:
  Orvanta::Path fPath;
  Orvanta::Point fLast;
  // The points as added, each figure starting with a MoveTo (kept for
  // inspection: the path itself cannot be read back).
  struct Segment {
    Orvanta::Point p;
    bool moveTo;
  };
  std::vector<Segment> fPoints;
  void MoveTo(const Orvanta::Point& p);
  void LineTo(const Orvanta::Point& p);
  // LineTo on each point in turn, the path taking them in one call.
  void LinesTo(const Orvanta::Point* points, size_t count);
};

class LinePlotStyle : public GraphPlotStyle {
 public:
  LinePlotStyle(const Orvanta::Color& colour, float width, bool clamp)
      : fColour(colour), fWidth(width), fClamp(clamp) {}
  std::unique_ptr<GraphPlotStyleData> BuildCache(GraphPane& pane, GraphData& data) override;
  void Draw(Orvanta::DrawingContext& context, GraphPane& pane, GraphData& data, GraphPlotStyleData* cache) override;

  Orvanta::Color fColour;
  float fWidth;
  bool fClamp;

 protected:
  void BuildPath(GraphPane& pane, GraphData& data, CGPathPlotStyleData& out, bool snap);
};

class LinePlotStyleNoPrecompute : public LinePlotStyle {
 public:
  using LinePlotStyle::LinePlotStyle;
  std::unique_ptr<GraphPlotStyleData> BuildCache(GraphPane&, GraphData&) override { return nullptr; }
  void Draw(Orvanta::DrawingContext& context, GraphPane& pane, GraphData& data, GraphPlotStyleData* cache) override;
};

class StraightLinePlotStyle : public LinePlotStyle {
 public:
  using LinePlotStyle::LinePlotStyle;
  std::unique_ptr<GraphPlotStyleData> BuildCache(GraphPane& pane, GraphData& data) override;
};

class FastLineFunctionPlotStyle : public GraphPlotStyle {
 public:
  FastLineFunctionPlotStyle(const Orvanta::Color& colour, float width) : fColour(colour), fWidth(width) {}
  std::unique_ptr<GraphPlotStyleData> BuildCache(GraphPane& pane, GraphData& data) override;
  void Draw(Orvanta::DrawingContext& context, GraphPane& pane, GraphData& data, GraphPlotStyleData* cache) override;

  Orvanta::Color fColour;
  float fWidth;
  std::vector<float> fXPixels;
  std::vector<float> fYPixels;
};

class FilledToYPlotStyle : public GraphPlotStyle {
 public:
  FilledToYPlotStyle(const Orvanta::Color& colour, float baseY) : fColour(colour), fBaseY(baseY) {}
  std::unique_ptr<GraphPlotStyleData> BuildCache(GraphPane& pane, GraphData& data) override;
  void Draw(Orvanta::DrawingContext& context, GraphPane& pane, GraphData& data, GraphPlotStyleData* cache) override;

  Orvanta::Color fColour;
  float fBaseY;
};
