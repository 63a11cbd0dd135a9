// The grid lines and tick marks of a GraphPane's axes, at the pane's tick
// values, snapped to pixel centres. Ticks on an axis end or outside the
// visible range draw nothing. No labels.
//
//   FullLineTickStyle        grid lines across the plot, as paths
//   FullLineTickBitmapStyle  the same grid written into the pane's bitmap
//   ShortTickStyle           short marks across the axes' zero lines (the
//                            nearest edge when 0 is out of range)
#pragma once

#include <vector>

#include "framework/ui/Geometry.h"
#include "mixer/controls/graph/GraphPane.h"

// The pixel-centre edges of a pane's visible area.
struct GraphEdges {
  float left, right, top, bottom;
  static GraphEdges Of(GraphPane& pane);
};

class FullLineTickStyle : public GraphTickStyle {
 public:
  FullLineTickStyle(const Orvanta::Color& colour, float width) : fColour(colour), fWidth(width) {}
  bool UsesBitmap() override { return false; }
  void DrawX(GraphPane& pane, const std::vector<float>& ticks, Orvanta::DrawingContext& context) override;
  void DrawY(GraphPane& pane, const std::vector<float>& ticks, Orvanta::DrawingContext& context) override;
  void DrawXToBitmap(GraphPane&, const std::vector<float>&, analysis::Bmp*) override {}
  void DrawYToBitmap(GraphPane&, const std::vector<float>&, analysis::Bmp*) override {}
  Orvanta::Color fColour;
  float fWidth;
};

class FullLineTickBitmapStyle : public GraphTickStyle {
 public:
  explicit FullLineTickBitmapStyle(const Orvanta::Color& colour) : fColour(colour) {}
  bool UsesBitmap() override { return true; }
  void DrawX(GraphPane&, const std::vector<float>&, Orvanta::DrawingContext&) override {}
  void DrawY(GraphPane&, const std::vector<float>&, Orvanta::DrawingContext&) override {}
  void DrawXToBitmap(GraphPane& pane, const std::vector<float>& ticks, analysis::Bmp* bitmap) override;
  void DrawYToBitmap(GraphPane& pane, const std::vector<float>& ticks, analysis::Bmp* bitmap) override;
  // The colour as the bitmap's bytes (blue, green, red, alpha).
  void BitmapBytes(bool premultiplied, uint8_t out[4]) const;
  Orvanta::Color fColour;
  // Whether the pane's bitmap is premultiplied (the pane makes it so).
  bool fPremultiplied = true;
};

class ShortTickStyle : public GraphTickStyle {
 public:
  ShortTickStyle(const Orvanta::Color& colour, float width, float halfLength)
      : fColour(colour), fWidth(width), fHalfLength(halfLength) {}
  bool UsesBitmap() override { return false; }
  void DrawX(GraphPane& pane, const std::vector<float>& ticks, Orvanta::DrawingContext& context) override;
  void DrawY(GraphPane& pane, const std::vector<float>& ticks, Orvanta::DrawingContext& context) override;
  void DrawXToBitmap(GraphPane&, const std::vector<float>&, analysis::Bmp*) override {}
  void DrawYToBitmap(GraphPane&, const std::vector<float>&, analysis::Bmp*) override {}
  Orvanta::Color fColour;
  float fWidth;
  float fHalfLength;
};

// The line segments a tick style draws, for the pane's x or y ticks
// (shared by the styles' drawing and by the tests).
struct TickLine {
  Orvanta::Point from, to;
};
std::vector<TickLine> FullTickLines(GraphPane& pane, const std::vector<float>& ticks, bool xAxis);
std::vector<TickLine> ShortTickLines(GraphPane& pane, const std::vector<float>& ticks, bool xAxis, float halfLength);
