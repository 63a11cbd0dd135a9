// The console's plotting view. A GraphPane maps data values onto its pixels
// through one LogScale per axis (linear or signed-log10), draws a
// background, the axes' ticks, its plots in insertion order and its
// control points (selected ones last), and lets the user select and drag
// the points: Ctrl keeps a point's y, Shift its x; a group of selected
// points moves with the dragged one, x by ratio (frequency ratios on a log
// axis) and y by offset (level differences).
//
// Pixel mapping: px = Map_x(x) * width, py = (1 - Map_y(y)) * height with
// the canvas size (0.1 x 0.1 until the owner calls SetCanvasSize). Owners
// change an axis, call SetRange on it and then RebuildPlots.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/Noncopyable.h"
#include "framework/ui/View.h"
#include "mixer/model/display/LogScale.h"

namespace analysis {
class Bmp;
}
namespace Orvanta {
class DrawingContext;
}

// Modifier bits the pane and its points read.
inline constexpr int kGraphShiftKey = 0x200;
inline constexpr int kGraphAltKey = 0x800;
inline constexpr int kGraphControlKey = 0x1000;

class GraphDataFunc {
 public:
  virtual ~GraphDataFunc() = default;
  virtual float Y(float x) = 0;
};

class ConstantGraphDataFunc : public GraphDataFunc {
 public:
  explicit ConstantGraphDataFunc(float c) : fConstant(c) {}
  float Y(float) override { return fConstant; }
  float fConstant;
};

class GraphData {
 public:
  GraphData() = default;
  virtual ~GraphData();
  GraphData(const GraphData&) = delete;
  GraphData& operator=(const GraphData&) = delete;

  // Reallocates x and y (and extra with mode 3) for n + 4 floats; count = n.
  // A failed allocation leaves no arrays and a count of 0.
  void Resize(uint32_t n, int mode = 0);
  // n points from x0 to x1 (the last exactly x1), y from the function.
  void Fill(uint32_t n, float x0, float x1, GraphDataFunc& function);
  // As Fill, log-spaced; x1 <= 0 becomes 1 and a bad x0 becomes x1 / 1000.
  void FillLog(uint32_t n, float x0, float x1, GraphDataFunc& function);
  // Takes the arrays (allocated with new[]).
  void Adopt(uint32_t n, float* xs, float* ys);

  uint32_t count = 0;
  float* x = nullptr;
  float* y = nullptr;
  float* extra = nullptr;

 private:
  void Free();
};

class GraphPane;

class GraphBkgd {
 public:
  virtual ~GraphBkgd();
  virtual bool IsTransparent() { return true; }
  virtual bool DrawsToBitmap() { return false; }
  virtual void DrawToBitmap(GraphPane& pane, analysis::Bmp* bitmap);
  virtual void Draw(GraphPane& pane, Orvanta::DrawingContext& context) = 0;
};

class SolidGraphBkgd : public GraphBkgd {
 public:
  explicit SolidGraphBkgd(const Orvanta::Color& colour) : fColour(colour) {}
  bool IsTransparent() override { return false; }
  void Draw(GraphPane& pane, Orvanta::DrawingContext& context) override;
  Orvanta::Color fColour;
};

class SolidGraphBitmapBkgd : public GraphBkgd {
 public:
  explicit SolidGraphBitmapBkgd(const Orvanta::Color& colour) : fColour(colour) {}
  bool IsTransparent() override { return false; }
  bool DrawsToBitmap() override { return true; }
  // Opaque black clears every byte, alpha included.
  void DrawToBitmap(GraphPane& pane, analysis::Bmp* bitmap) override;
  void Draw(GraphPane&, Orvanta::DrawingContext&) override {}
  Orvanta::Color fColour;
};

class TransparentGraphBkgd : public GraphBkgd {
 public:
  void Draw(GraphPane&, Orvanta::DrawingContext&) override {}
};

class GraphPlotStyleData {
 public:
  virtual ~GraphPlotStyleData();
};

class GraphPlotStyle {
 public:
  virtual ~GraphPlotStyle();
  virtual std::unique_ptr<GraphPlotStyleData> BuildCache(GraphPane& pane, GraphData& data) = 0;
  virtual void DrawToBitmap(analysis::Bmp*, GraphPane&, GraphData&, GraphPlotStyleData*) {}
  virtual void Draw(Orvanta::DrawingContext& context, GraphPane& pane, GraphData& data,
                    GraphPlotStyleData* cache) = 0;
  virtual bool UsesBitmap() { return false; }
};

class GraphTickStyle {
 public:
  virtual ~GraphTickStyle();
  virtual bool UsesBitmap() = 0;
  virtual void DrawX(GraphPane& pane, const std::vector<float>& ticks, Orvanta::DrawingContext& context) = 0;
  virtual void DrawY(GraphPane& pane, const std::vector<float>& ticks, Orvanta::DrawingContext& context) = 0;
  virtual void DrawXToBitmap(GraphPane& pane, const std::vector<float>& ticks, analysis::Bmp* bitmap) = 0;
  virtual void DrawYToBitmap(GraphPane& pane, const std::vector<float>& ticks, analysis::Bmp* bitmap) = 0;
  bool fEnabled = true;
};

class GraphControlPoint : Noncopyable {
 public:
  explicit GraphControlPoint(GraphPane& pane);
  virtual ~GraphControlPoint();

  // Constrains and stores the position; invalidates the pane when a visible
  // point moved.
  virtual void SetPosition(float x, float y);
  virtual Orvanta::Rect GetHandleRect() = 0;
  virtual void MouseDown(int /*modifiers*/, bool /*doubleClick*/) {}
  virtual bool HitTest(const Orvanta::Point& point) = 0;
  virtual void Unused(int) {}
  virtual void Draw(Orvanta::DrawingContext& context) = 0;
  virtual bool WantsHover(const Orvanta::Point&, int) { return false; }
  // lockA (Ctrl) alone keeps the stored y, lockB (Shift) alone the stored
  // x; then the own limits and, when limited, the pane's ranges.
  virtual void Constrain(bool changed[2], float& x, float& y, int lockA, int lockB);
  virtual bool IsSelectable() { return fSelectable; }

  void SetSelected(bool selected);
  // The handle rectangle's test shared by the point classes: positive size,
  // point inside with edges included.
  bool RectHit(const Orvanta::Point& point);

  float fX, fY;
  float fMinX = -6.330954e14f, fMaxX = 6.330954e14f, fMinY = -6.330954e14f, fMaxY = 6.330954e14f;
  GraphPane& fPane;
  bool fSelected = false;
  bool fSelectable = true;
  bool fVisible = true;
  bool fLimited = true;
};

class GraphPaneListener {
 public:
  virtual ~GraphPaneListener() = default;
  virtual void SelectionChanged(uint32_t count, GraphControlPoint* current) = 0;
  virtual void BackgroundClicked(int /*modifiers*/, bool /*doubleClick*/) {}
};

class GraphPane : public Orvanta::View {
 public:
  struct PlotEntry {
    std::unique_ptr<GraphData> data;
    std::unique_ptr<GraphPlotStyle> style;
    std::unique_ptr<GraphPlotStyleData> cache;
    bool visible = true;
  };
  struct Selected {
    float ratio = 0;
    float offset = 0;
    GraphControlPoint* point = nullptr;
    // Set when either x is 0, where a ratio means nothing: x then follows
    // by the difference xOffset instead.
    bool additive = false;
    float xOffset = 0;
  };

  explicit GraphPane(GraphPaneListener* listener);
  ~GraphPane() override;

  // Plots, addressed by their data.
  void AddPlot(GraphData* data, GraphPlotStyle* style);
  void SetPlotStyle(GraphData* data, GraphPlotStyle* style, bool rebuild);
  void SetPlotVisible(GraphData* data, bool visible);
  void RebuildPlot(GraphData* data);
  void RebuildPlots();
  PlotEntry* FindPlot(GraphData* data);

  virtual bool HitTestControlPoints(const Orvanta::Point& point, int modifiers);
  virtual void SetCanvasSize(const Orvanta::Rect& rect);
  virtual void RebuildAll() { RebuildPlots(); }

  // Vector pixel maps over the linear part of the axes and the frame size.
  void MapXPixels(const float* values, float* out, int32_t count);
  void MapYPixels(const float* values, float* out, int32_t count);
  // Pixel of a data point on the canvas, and back.
  float PixelX(float x) const { return fX.Map(x) * fCanvasWidth; }
  float PixelY(float y) const { return (1.0f - fY.Map(y)) * fCanvasHeight; }
  // PixelX of each of data's x, kept while the x and the axis stay as they
  // are (a curve redrawn for new y, as an EQ's on a knob drag, maps its
  // frequencies once).
  const float* PixelXs(const GraphData& data);
  float ValueX(float px) const { return fX.Unmap(px / fCanvasWidth); }
  float ValueY(float py) const { return fY.Unmap(1.0f - py / fCanvasHeight); }

  void AddControlPoint(GraphControlPoint* point) { fControlPoints.emplace_back(point); }
  void DeselectAll();
  // Invalidates when auto-invalidate is on.
  void Changed();

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& local, int modifiers) override;
  void MouseUp(int modifiers) override;

  LogScale fX;
  LogScale fY;
  std::vector<float> fXTicks;
  std::vector<float> fYTicks;
  std::unique_ptr<GraphTickStyle> fXTickStyle;
  std::unique_ptr<GraphTickStyle> fYTickStyle;
  std::unique_ptr<GraphBkgd> fBackground;
  std::unique_ptr<GraphBkgd> fForeground;
  float fCanvasWidth = 0.1f;
  float fCanvasHeight = 0.1f;
  Orvanta::Point fDragStart;
  Orvanta::Point fDragCorner;
  bool fDrawFrame = false;
  bool fAutoInvalidate = true;
  int fDragMode = 0;
  std::vector<PlotEntry> fPlots;
  std::unique_ptr<analysis::Bmp> fBitmap;
  std::vector<std::unique_ptr<GraphControlPoint>> fControlPoints;
  GraphControlPoint* fCurrent = nullptr;
  Orvanta::Point fGrabOffset;
  std::vector<Selected> fSelection;
  float fGroupMinX = 0, fGroupMaxX = 0, fGroupMinY = 0, fGroupMaxY = 0;
  GraphPaneListener* fListener;

 private:
  struct MappedX {
    std::vector<float> x;  // the data's x when they were mapped
    LogScale axis;
    float width = 0;
    std::vector<float> pixels;
  };
  std::vector<std::pair<const GraphData*, MappedX>> fMappedX;

  void RebuildEntry(PlotEntry& entry);
  void RebuildSelection();
  void ComputeGroupLimits();
  bool CurrentInSelection() const;
  void DragPoints(const Orvanta::Point& local, int modifiers);
  void DragRectangle(const Orvanta::Point& local);
};
