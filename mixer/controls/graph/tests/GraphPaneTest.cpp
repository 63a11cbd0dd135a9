// The plotting pane: its axis and pixel maps, data filling, selection and
// dragging (locks, groups and their limits), the drawing order; the plot
// and tick styles on the pixels of an off-screen bitmap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/tests/UiTestSupport.h"
#include "mixer/analysis/Bmp.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/graph/GraphPlotStyles.h"
#include "mixer/controls/graph/GraphTickStyles.h"

namespace {

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

// An 8 x 8 handle that logs its drawing.
class TestPoint : public GraphControlPoint {
 public:
  TestPoint(GraphPane& pane, std::string name, std::vector<std::string>* log)
      : GraphControlPoint(pane), fName(std::move(name)), fLog(log) {}
  Rect GetHandleRect() override { return Rect{fPane.PixelX(fX) - 4, fPane.PixelY(fY) - 4, 8, 8}; }
  bool HitTest(const Point& p) override { return RectHit(p); }
  void Draw(Orvanta::DrawingContext&) override {
    if (fLog) fLog->push_back(fName);
  }
  void MouseDown(int, bool) override {
    if (fLog) fLog->push_back("down " + fName);
  }
  std::string fName;
  std::vector<std::string>* fLog;
};

class Listener : public GraphPaneListener {
 public:
  void SelectionChanged(uint32_t count, GraphControlPoint* current) override {
    fLog.push_back("selection " + std::to_string(count) + (current ? " point" : " none"));
  }
  void BackgroundClicked(int modifiers, bool) override { fLog.push_back("background " + std::to_string(modifiers)); }
  std::vector<std::string> fLog;
};

class GraphPaneTest : public Orvanta::testing::UiTest {
 protected:
  // A 100 x 100 pane over x 0..100, y 0..100.
  void Square(GraphPane& pane) {
    pane.SetFrameSize(100, 100);
    pane.SetCanvasSize(Rect{0, 0, 100, 100});
    pane.fX.Set(0, 100, false);
    pane.fY.Set(0, 100, false);
  }
  TestPoint* AddPoint(GraphPane& pane, float x, float y, std::vector<std::string>* log = nullptr,
                      const char* name = "p") {
    auto* p = new TestPoint(pane, name, log);
    p->fX = x, p->fY = y;
    pane.AddControlPoint(p);
    return p;
  }
  // Draws the pane into a fresh bitmap.
  void Paint(GraphPane& pane, Orvanta::testing::TestBitmap& bitmap) {
    Orvanta::DrawingContext context;
    context.SetTarget(&bitmap.Graphics(), 1.0f);
    pane.Draw(context);
    context.SetTarget(nullptr, 1.0f);
  }
  Listener fListener;
};

TEST_F(GraphPaneTest, AxesMapLinearAndSignedLog) {
  GraphPane pane(&fListener);
  // A new pane: (0, 0) bottom left, (1, 1) top right of its 0.1 canvas.
  EXPECT_FLOAT_EQ(pane.PixelX(0), 0.0f);
  EXPECT_FLOAT_EQ(pane.PixelY(0), 0.1f);
  EXPECT_FLOAT_EQ(pane.PixelX(1), 0.1f);
  EXPECT_FLOAT_EQ(pane.PixelY(1), 0.0f);

  LogScale log;
  log.Set(10, 20000, true);
  EXPECT_FLOAT_EQ(log.Map(10), 0.0f);
  EXPECT_FLOAT_EQ(log.Map(20000), 1.0f);
  for (float v : {-0.99f, -0.5f, 0.0f, 0.5f, 1.0f}) EXPECT_FLOAT_EQ(log.Map(v), log.Map(1)) << v;
  EXPECT_FLOAT_EQ(log.Map(-100), float(-2 * log.scale + log.offset));
  EXPECT_LT(log.Map(-100), log.Map(1));
}

TEST_F(GraphPaneTest, FillAndFillLog) {
  ConstantGraphDataFunc seven(7);
  GraphData d;
  d.Fill(1, 3, 5, seven);
  ASSERT_EQ(d.count, 1u);
  EXPECT_EQ(d.x[0], 5.0f);
  EXPECT_EQ(d.y[0], 7.0f);
  d.Fill(5, 0, 1, seven);
  EXPECT_EQ(d.x[0], 0.0f);
  EXPECT_FLOAT_EQ(d.x[2], 0.5f);
  EXPECT_EQ(d.x[4], 1.0f);
  d.FillLog(4, 0, 24000, seven);
  EXPECT_FLOAT_EQ(d.x[0], 24.0f);
  EXPECT_EQ(d.x[3], 24000.0f);
  EXPECT_NEAR(d.x[1], 240.0f, 0.01f);
  d.FillLog(3, 10, -5, seven);  // x1 not above 0 becomes 1, x0 above it 0.001
  EXPECT_FLOAT_EQ(d.x[0], 0.001f);
  EXPECT_EQ(d.x[2], 1.0f);
}

TEST_F(GraphPaneTest, CtrlKeepsYShiftKeepsXBothMoveFreely) {
  const struct {
    int modifiers;
    float x, y;
  } cases[] = {{0, 70, 60}, {kGraphControlKey, 70, 50}, {kGraphShiftKey, 50, 60},
               {kGraphControlKey | kGraphShiftKey, 70, 60}};
  for (const auto& c : cases) {
    GraphPane pane(&fListener);
    Square(pane);
    TestPoint* p = AddPoint(pane, 50, 50);
    pane.MouseDown(Point{50, 50}, 0, false);
    pane.MouseDragged(Point{70, 40}, c.modifiers);
    EXPECT_FLOAT_EQ(p->fX, c.x) << c.modifiers;
    EXPECT_FLOAT_EQ(p->fY, c.y) << c.modifiers;
    pane.MouseUp(0);
    EXPECT_EQ(pane.fDragMode, 0);
  }
}

TEST_F(GraphPaneTest, AGroupMovesByRatioAndOffsetWithinEveryPointsLimits) {
  GraphPane pane(&fListener);
  Square(pane);
  TestPoint* a = AddPoint(pane, 10, 20);
  TestPoint* b = AddPoint(pane, 20, 30);
  TestPoint* c = AddPoint(pane, 40, 50);
  c->fMaxX = 60;  // c may go no farther than 60: b can reach 30, a 15
  for (TestPoint* p : {a, b, c}) p->fSelected = true;
  pane.MouseDown(Point{20, 70}, 0, false);  // on b, already selected
  ASSERT_EQ(pane.fCurrent, b);
  ASSERT_EQ(pane.fSelection.size(), 3u);
  pane.MouseDragged(Point{25, 60}, 0);  // b to (25, 40): ratio 1.25, +10
  EXPECT_FLOAT_EQ(b->fX, 25);
  EXPECT_FLOAT_EQ(b->fY, 40);
  EXPECT_FLOAT_EQ(a->fX, 12.5f);
  EXPECT_FLOAT_EQ(a->fY, 30);
  EXPECT_FLOAT_EQ(c->fX, 50);
  EXPECT_FLOAT_EQ(c->fY, 60);
  pane.MouseDragged(Point{90, 60}, 0);  // far right: the group stops at c's limit
  EXPECT_FLOAT_EQ(c->fX, 60);
  EXPECT_FLOAT_EQ(b->fX, 30);
  EXPECT_FLOAT_EQ(a->fX, 15);
  EXPECT_LE(c->fX, c->fMaxX);
}

TEST_F(GraphPaneTest, AGroupWithAPointAtZeroMovesXByDifference) {
  GraphPane pane(&fListener);
  Square(pane);
  TestPoint* a = AddPoint(pane, 0, 20);
  TestPoint* b = AddPoint(pane, 20, 30);
  a->fSelected = b->fSelected = true;
  pane.MouseDown(Point{20, 70}, 0, false);
  pane.MouseDragged(Point{30, 70}, 0);
  EXPECT_FLOAT_EQ(b->fX, 30);
  EXPECT_FLOAT_EQ(a->fX, 10);  // shifted by 10, not 0 x 1.5
  // And dragging the point at 0 itself.
  pane.MouseUp(0);
  GraphPane second(&fListener);
  Square(second);
  TestPoint* zero = AddPoint(second, 0, 50);
  TestPoint* other = AddPoint(second, 40, 50);
  zero->fSelected = other->fSelected = true;
  second.MouseDown(Point{0, 50}, 0, false);
  ASSERT_EQ(second.fCurrent, zero);
  second.MouseDragged(Point{10, 50}, 0);
  EXPECT_TRUE(std::isfinite(other->fX));
  EXPECT_FLOAT_EQ(other->fX, 50);
  EXPECT_FLOAT_EQ(zero->fX, 10);
}

TEST_F(GraphPaneTest, EmptySpaceDeselectsAndReportsSelectionBeforeBackground) {
  GraphPane pane(&fListener);
  Square(pane);
  std::vector<std::string> log;
  TestPoint* p = AddPoint(pane, 50, 50, &log);
  pane.MouseDown(Point{50, 50}, 0, false);
  EXPECT_TRUE(p->fSelected);
  EXPECT_EQ(log, std::vector<std::string>{"down p"});
  pane.MouseDown(Point{10, 10}, kGraphAltKey, false);
  EXPECT_FALSE(p->fSelected);
  EXPECT_EQ(pane.fDragMode, 2);
  EXPECT_EQ(fListener.fLog, (std::vector<std::string>{"selection 1 point", "selection 0 none", "background 2048"}));
  // The rectangle selects what it spans.
  pane.MouseDragged(Point{60, 60}, 0);
  EXPECT_TRUE(p->fSelected);
  EXPECT_EQ(pane.fCurrent, p);
}

TEST_F(GraphPaneTest, SelectedPointsDrawLastAndUnselectablePointsKeepTheSelection) {
  GraphPane pane(&fListener);
  Square(pane);
  std::vector<std::string> log;
  TestPoint* first = AddPoint(pane, 10, 10, &log, "first");
  AddPoint(pane, 20, 20, &log, "second");
  TestPoint* fixed = AddPoint(pane, 80, 80, &log, "fixed");
  fixed->fSelectable = false;
  first->fSelected = true;
  Orvanta::testing::TestBitmap bitmap(100, 100);
  Paint(pane, bitmap);
  EXPECT_EQ(log, (std::vector<std::string>{"second", "fixed", "first"}));
  pane.MouseDown(Point{10, 90}, 0, false);
  fListener.fLog.clear();
  pane.MouseDown(Point{80, 20}, 0, false);  // the unselectable point
  EXPECT_EQ(pane.fCurrent, fixed);
  EXPECT_TRUE(fListener.fLog.empty());
  EXPECT_TRUE(first->fSelected);
}

TEST_F(GraphPaneTest, BitmapBackgroundOfOpaqueBlackClearsEveryByte) {
  GraphPane pane(&fListener);
  pane.SetCanvasSize(Rect{0, 0, 16, 8});
  std::memset(pane.fBitmap->Pixels(), 0xFF, 16 * 8 * 4);
  SolidGraphBitmapBkgd black(Color{0, 0, 0, 1});
  black.DrawToBitmap(pane, pane.fBitmap.get());
  for (int i = 0; i < 16 * 8 * 4; ++i) ASSERT_EQ(pane.fBitmap->Pixels()[i], 0) << i;
  SolidGraphBitmapBkgd grey(Color{0.5f, 0.5f, 0.5f, 1});
  grey.DrawToBitmap(pane, pane.fBitmap.get());
  EXPECT_EQ(pane.fBitmap->Pixels()[3], 255);
  EXPECT_TRUE(pane.SupportsFeature(Orvanta::kFeatureNewBuffer));  // no background: transparent
}

// --- plot styles

int Green(uint32_t argb) { return (argb >> 8) & 0xFF; }

TEST_F(GraphPaneTest, ClampedLineStaysWithinOneLineWidthOfTheCanvas) {
  GraphPane pane(&fListener);
  pane.SetFrameSize(40, 40);
  pane.SetCanvasSize(Rect{0, 0, 40, 40});
  pane.fX.Set(0, 1, false);
  pane.fY.Set(-10, 10, false);
  pane.fBackground = std::make_unique<TransparentGraphBkgd>();
  ConstantGraphDataFunc zero(0);
  auto* data = new GraphData;
  data->Fill(5, 0, 1, zero);
  const float ys[5] = {500, -500, 0, 1e6f, -1e6f};
  std::memcpy(data->y, ys, sizeof ys);
  pane.AddPlot(data, new LinePlotStyle(Color{0, 1, 0, 1}, 2.0f, true));
  auto* cache = dynamic_cast<CGPathPlotStyleData*>(pane.fPlots[0].cache.get());
  ASSERT_NE(cache, nullptr);
  for (const auto& s : cache->fPoints) {
    EXPECT_GE(s.p.y, -2.0f);
    EXPECT_LE(s.p.y, 42.0f);
  }
  EXPECT_FLOAT_EQ(cache->fPoints[0].p.y, -2.0f);
  EXPECT_FLOAT_EQ(cache->fPoints[1].p.y, 42.0f);
  // Unclamped, y is not limited.
  LinePlotStyle free(Color{0, 1, 0, 1}, 2.0f, false);
  auto unclamped = free.BuildCache(pane, *data);
  EXPECT_LT(dynamic_cast<CGPathPlotStyleData&>(*unclamped).fPoints[0].p.y, -100.0f);
  // Added twice: the second registration changes nothing.
  pane.AddPlot(data, new LinePlotStyle(Color{1, 0, 0, 1}, 1.0f, false));
  EXPECT_EQ(pane.fPlots.size(), 1u);
}

TEST_F(GraphPaneTest, StraightLineAtY103LiesOnRowCentre105) {
  GraphPane pane(&fListener);
  pane.SetFrameSize(30, 30);
  pane.SetCanvasSize(Rect{0, 0, 30, 30});
  pane.fX.Set(0, 30, false);
  pane.fY.Set(0, 30, false);
  ConstantGraphDataFunc row(30 - 10.3f);  // pixel y 10.3
  auto* data = new GraphData;
  data->Fill(2, 2, 28, row);
  pane.AddPlot(data, new StraightLinePlotStyle(Color{0, 1, 0, 1}, 1.0f, false));
  auto* cache = dynamic_cast<CGPathPlotStyleData*>(pane.fPlots[0].cache.get());
  ASSERT_EQ(cache->fPoints.size(), 2u);
  EXPECT_FLOAT_EQ(cache->fPoints[0].p.y, 10.5f);
  EXPECT_FLOAT_EQ(cache->fPoints[0].p.x, 2.5f);
  Orvanta::testing::TestBitmap bitmap(30, 30);
  Paint(pane, bitmap);
  // One crisp row of green on the black ground.
  EXPECT_GT(Green(bitmap.Pixel(15, 10)), 240);
  EXPECT_LT(Green(bitmap.Pixel(15, 9)), 10);
  EXPECT_LT(Green(bitmap.Pixel(15, 11)), 10);
}

TEST_F(GraphPaneTest, FilledStyleClosesToItsBaseAtBothEnds) {
  GraphPane pane(&fListener);
  pane.SetFrameSize(40, 40);
  pane.SetCanvasSize(Rect{0, 0, 40, 40});
  pane.fX.Set(0, 40, false);
  pane.fY.Set(-20, 20, false);
  ConstantGraphDataFunc six(6);
  auto* data = new GraphData;
  data->Fill(3, 10, 30, six);
  pane.AddPlot(data, new FilledToYPlotStyle(Color{1, 0, 0, 1}, 0));
  auto* cache = dynamic_cast<CGPathPlotStyleData*>(pane.fPlots[0].cache.get());
  const auto& pts = cache->fPoints;
  ASSERT_GE(pts.size(), 5u);
  EXPECT_EQ(pts.front().p.x, 10.0f);
  EXPECT_EQ(pts.front().p.y, 20.0f);  // the 0 dB line
  EXPECT_EQ(pts[pts.size() - 2].p.x, 30.0f);
  EXPECT_EQ(pts[pts.size() - 2].p.y, 20.0f);
  Orvanta::testing::TestBitmap bitmap(40, 40);
  Paint(pane, bitmap);
  auto red = [&](int x, int y) { return (bitmap.Pixel(x, y) >> 16) & 0xFF; };
  EXPECT_GT(red(20, 17), 240);  // between 6 dB (y 14) and 0 dB (y 20)
  EXPECT_LT(red(20, 22), 10);   // below the base
  EXPECT_LT(red(5, 17), 10);    // left of the data
  EXPECT_LT(red(35, 17), 10);   // right of it
}

TEST_F(GraphPaneTest, ScopeTraceDecimatesToOneSegmentPerColumn) {
  GraphPane pane(&fListener);
  pane.SetFrameSize(10, 20);
  pane.SetCanvasSize(Rect{0, 0, 10, 20});
  pane.fX.Set(0, 160, false);  // 16 samples per pixel
  pane.fY.Set(-1, 1, false);
  ConstantGraphDataFunc zero(0);
  auto* data = new GraphData;
  data->Fill(160, 0, 159, zero);
  for (uint32_t i = 0; i < 160; ++i) data->y[i] = (i < 80) ? std::sin(float(i)) : 0.0f;
  pane.AddPlot(data, new FastLineFunctionPlotStyle(Color{1, 1, 1, 1}, 1.0f));
  auto* cache = dynamic_cast<CGPathPlotStyleData*>(pane.fPlots[0].cache.get());
  const auto& pts = cache->fPoints;
  ASSERT_EQ(pts.size(), 20u);  // ten columns, one figure of one line each
  for (size_t i = 0; i < pts.size(); i += 2) {
    EXPECT_TRUE(pts[i].moveTo);
    EXPECT_FLOAT_EQ(pts[i].p.x, float(i / 2) + 0.5f);
    EXPECT_EQ(pts[i].p.x, pts[i + 1].p.x);
    EXPECT_LE(pts[i].p.y, pts[i + 1].p.y);
  }
  EXPECT_GT(pts[1].p.y - pts[0].p.y, 5.0f);           // a sine column spans rows
  EXPECT_FLOAT_EQ(pts[19].p.y - pts[18].p.y, 0.5f);    // a flat column is 0.5 px
  EXPECT_FLOAT_EQ((pts[19].p.y + pts[18].p.y) / 2, 10.0f);
  // Below 15 units per pixel: one polyline.
  pane.fX.Set(0, 100, false);
  pane.RebuildPlots();
  cache = dynamic_cast<CGPathPlotStyleData*>(pane.fPlots[0].cache.get());
  EXPECT_TRUE(cache->fPoints[0].moveTo);
  for (size_t i = 1; i < cache->fPoints.size(); ++i) ASSERT_FALSE(cache->fPoints[i].moveTo);
}

// --- tick styles

TEST_F(GraphPaneTest, TicksOnTheEndsOrOutsideDrawNothing) {
  GraphPane pane(&fListener);
  pane.SetFrameSize(100, 50);
  pane.SetCanvasSize(Rect{0, 0, 100, 50});
  pane.fX.Set(0, 100, false);
  pane.fY.Set(-24, 24, false);
  const auto x = FullTickLines(pane, {0, 25, 100, -10, 130}, true);
  ASSERT_EQ(x.size(), 1u);
  EXPECT_EQ(x[0].from.x, 25.5f);
  EXPECT_EQ(x[0].from.y, 0.5f);
  EXPECT_EQ(x[0].to.y, 50.5f);
  const auto y = FullTickLines(pane, {-24, 0, 24, 30}, false);
  ASSERT_EQ(y.size(), 1u);
  EXPECT_EQ(y[0].from.y, 25.5f);
  // Log axis: everything at or below 1 sits where 1 does (the left edge).
  pane.fX.Set(1, 1000, true);
  EXPECT_TRUE(FullTickLines(pane, {0.5f, 1}, true).empty());
  const auto decades = FullTickLines(pane, {10, 100}, true);
  ASSERT_EQ(decades.size(), 2u);
  EXPECT_EQ(decades[0].from.x, std::floor(100.0f / 3) + 0.5f);
}

TEST_F(GraphPaneTest, ShortTicksFallBackToTheNearestEdge) {
  GraphPane pane(&fListener);
  pane.SetFrameSize(100, 40);
  pane.SetCanvasSize(Rect{0, 0, 100, 40});
  pane.fX.Set(-50, 50, false);
  pane.fY.Set(10, 50, false);  // excludes 0: the zero line is the bottom edge
  const auto marks = ShortTickLines(pane, {-25, 25}, true, 5);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].from.y, 35.0f);
  EXPECT_EQ(marks[0].to.y, 45.0f);
  pane.fY.Set(-20, 20, false);
  EXPECT_EQ(ShortTickLines(pane, {25}, true, 5)[0].from.y, 20.5f - 5);
  const auto ymarks = ShortTickLines(pane, {10}, false, 5);
  ASSERT_EQ(ymarks.size(), 1u);
  EXPECT_EQ(ymarks[0].from.x, 50.5f - 5);
}

TEST_F(GraphPaneTest, BitmapGridStoresPremultipliedColour) {
  GraphPane pane(&fListener);
  pane.SetFrameSize(20, 20);
  pane.SetCanvasSize(Rect{0, 0, 20, 20});
  pane.fX.Set(0, 20, false);
  pane.fY.Set(0, 20, false);
  pane.fXTicks = {5};
  pane.fYTicks = {0, 20};  // both on the edges: no rows
  pane.fXTickStyle = std::make_unique<FullLineTickBitmapStyle>(Color{1, 1, 1, 0.2f});
  pane.fYTickStyle = std::make_unique<FullLineTickBitmapStyle>(Color{1, 1, 1, 0.2f});
  Orvanta::testing::TestBitmap target(20, 20);
  Paint(pane, target);  // bitmap mode: no background clears to zero
  const uint8_t* px = pane.fBitmap->Pixels();
  auto at = [&](int x, int y, int c) { return px[(y * 20 + x) * 4 + c]; };
  for (int row = 0; row < 20; ++row) {
    EXPECT_EQ(at(5, row, 3), 51) << row;
    EXPECT_EQ(at(5, row, 0), 51);
    EXPECT_EQ(at(5, row, 2), 51);
  }
  for (int row = 0; row < 20; ++row) EXPECT_EQ(at(6, row, 3), 0);
  uint8_t straight[4];
  dynamic_cast<FullLineTickBitmapStyle&>(*pane.fXTickStyle).BitmapBytes(false, straight);
  EXPECT_EQ(straight[0], 255);
  EXPECT_EQ(straight[3], 51);
}

}  // namespace
