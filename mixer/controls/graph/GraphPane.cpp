#include "mixer/controls/graph/GraphPane.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/ui/DrawingContext.h"
#include "mixer/analysis/Bmp.h"
#include "mixer/dsp/Dsp.h"

GraphData::~GraphData() { Free(); }

void GraphData::Free() {
  delete[] x;
  delete[] y;
  delete[] extra;
  x = y = extra = nullptr;
}

void GraphData::Resize(uint32_t n, int mode) {
  Free();
  count = 0;
  x = new (std::nothrow) float[size_t(n) + 4]();
  y = new (std::nothrow) float[size_t(n) + 4]();
  if (mode == 3) extra = new (std::nothrow) float[size_t(n) + 4]();
  if (!x || !y || (mode == 3 && !extra)) {
    Free();
    return;
  }
  count = n;
}

void GraphData::Fill(uint32_t n, float x0, float x1, GraphDataFunc& function) {
  Resize(n);
  if (!x || n == 0) return;
  const float step = n > 1 ? (x1 - x0) / float(n - 1) : 0.0f;
  float v = x0;
  for (uint32_t i = 0; i + 1 < n; ++i, v += step) x[i] = v;
  x[n - 1] = x1;
  for (uint32_t i = 0; i < n; ++i) y[i] = function.Y(x[i]);
}

void GraphData::FillLog(uint32_t n, float x0, float x1, GraphDataFunc& function) {
  if (!(x1 > 0)) x1 = 1.0f;
  if (!(x0 > 0) || x0 > x1) x0 = x1 * 0.001f;
  Resize(n);
  if (!x || n == 0) return;
  const double l0 = std::log10(double(x0)), l1 = std::log10(double(x1));
  for (uint32_t i = 0; i + 1 < n; ++i) x[i] = float(std::pow(10.0, l0 + double(i) * (l1 - l0) / double(n - 1)));
  x[n - 1] = x1;
  for (uint32_t i = 0; i < n; ++i) y[i] = function.Y(x[i]);
}

void GraphData::Adopt(uint32_t n, float* xs, float* ys) {
  Free();
  x = xs;
  y = ys;
  count = n;
}

GraphBkgd::~GraphBkgd() = default;
void GraphBkgd::DrawToBitmap(GraphPane&, analysis::Bmp*) {}

void SolidGraphBkgd::Draw(GraphPane& pane, Orvanta::DrawingContext& context) {
  const Orvanta::Size size = pane.GetFrameSize();
  context.FillRect(Orvanta::Rect{0, 0, size.width, size.height}, fColour);
}

void SolidGraphBitmapBkgd::DrawToBitmap(GraphPane&, analysis::Bmp* bitmap) {
  if (!bitmap || !bitmap->Pixels()) return;
  if (fColour == Orvanta::Color{0, 0, 0, 1}) {
    std::memset(bitmap->Pixels(), 0, size_t(bitmap->Width()) * size_t(bitmap->Height()) * 4);
    return;
  }
  bitmap->Fill(fColour);
}

GraphPlotStyleData::~GraphPlotStyleData() = default;
GraphPlotStyle::~GraphPlotStyle() = default;
GraphTickStyle::~GraphTickStyle() = default;

GraphControlPoint::GraphControlPoint(GraphPane& pane) : fX(pane.fX.lo), fY(pane.fY.lo), fPane(pane) {}
GraphControlPoint::~GraphControlPoint() = default;

void GraphControlPoint::SetPosition(float x, float y) {
  bool changed[2];
  Constrain(changed, x, y, 0, 0);
  if (x == fX && y == fY) return;
  fX = x;
  fY = y;
  if (fVisible) fPane.Invalidate();
}

void GraphControlPoint::Constrain(bool changed[2], float& x, float& y, int lockA, int lockB) {
  const float inX = x, inY = y;
  if (lockB < lockA) y = fY;
  else if (lockA < lockB) x = fX;
  x = std::clamp(x, fMinX, fMaxX);
  y = std::clamp(y, fMinY, fMaxY);
  if (fLimited) {
    x = std::clamp(x, std::min(fPane.fX.lo, fPane.fX.hi), std::max(fPane.fX.lo, fPane.fX.hi));
    y = std::clamp(y, std::min(fPane.fY.lo, fPane.fY.hi), std::max(fPane.fY.lo, fPane.fY.hi));
  }
  changed[0] = x != inX;
  changed[1] = y != inY;
}

void GraphControlPoint::SetSelected(bool selected) {
  if (!IsSelectable() || selected == fSelected) return;
  fSelected = selected;
  fPane.Changed();
}

bool GraphControlPoint::RectHit(const Orvanta::Point& point) {
  const Orvanta::Rect r = GetHandleRect();
  return r.width > 0 && r.height > 0 && r.Contains(point);
}

GraphPane::GraphPane(GraphPaneListener* listener) : fListener(listener) {
  fX.SetRange();
  fY.SetRange();
}

GraphPane::~GraphPane() {
  // Points may detach from Values that outlive the pane; they go first.
  fCurrent = nullptr;
  fSelection.clear();
  fControlPoints.clear();
}

GraphPane::PlotEntry* GraphPane::FindPlot(GraphData* data) {
  for (PlotEntry& e : fPlots)
    if (e.data.get() == data) return &e;
  return nullptr;
}

void GraphPane::AddPlot(GraphData* data, GraphPlotStyle* style) {
  if (FindPlot(data)) {
    delete style;
    // The plot already owns this data: only the duplicate registration goes.
    return;
  }
  PlotEntry e;
  e.data.reset(data);
  e.style.reset(style);
  e.cache = e.style->BuildCache(*this, *e.data);
  fPlots.push_back(std::move(e));
}

void GraphPane::SetPlotStyle(GraphData* data, GraphPlotStyle* style, bool rebuild) {
  PlotEntry* e = FindPlot(data);
  if (!e) {
    delete style;
    return;
  }
  e->style.reset(style);
  if (rebuild) RebuildEntry(*e);
}

void GraphPane::SetPlotVisible(GraphData* data, bool visible) {
  PlotEntry* e = FindPlot(data);
  if (!e) return;
  e->visible = visible;
  if (visible && !e->cache) e->cache = e->style->BuildCache(*this, *e->data);
}

void GraphPane::RebuildEntry(PlotEntry& entry) {
  entry.cache.reset();
  if (entry.visible) entry.cache = entry.style->BuildCache(*this, *entry.data);
}

void GraphPane::RebuildPlot(GraphData* data) {
  if (PlotEntry* e = FindPlot(data)) RebuildEntry(*e);
}

void GraphPane::RebuildPlots() {
  for (PlotEntry& e : fPlots) RebuildEntry(e);
  if (!fPlots.empty()) Invalidate();
}

void GraphPane::SetCanvasSize(const Orvanta::Rect& rect) {
  fCanvasWidth = std::max(rect.width, 0.1f);
  fCanvasHeight = std::max(rect.height, 0.1f);
  fBitmap = std::make_unique<analysis::Bmp>(int32_t(rect.width), int32_t(rect.height), 1);
}

void GraphPane::MapXPixels(const float* values, float* out, int32_t count) {
  const float w = float(int(GetFrameSize().width));
  DspMulC(values, float(fX.scale * w), out, count);
  DspAddCInPlace(float(fX.offset * w), out, count);
}

void GraphPane::MapYPixels(const float* values, float* out, int32_t count) {
  const float h = float(int(GetFrameSize().height));
  DspMulC(values, float(-fY.scale * h), out, count);
  DspAddCInPlace(float(h - fY.offset * h), out, count);
}

bool GraphPane::HitTestControlPoints(const Orvanta::Point& point, int modifiers) {
  for (auto it = fControlPoints.rbegin(); it != fControlPoints.rend(); ++it)
    if ((*it)->fVisible && (*it)->HitTest(point) && (*it)->WantsHover(point, modifiers)) return true;
  return false;
}

bool GraphPane::SupportsFeature(int feature) {
  if (feature == Orvanta::kFeatureMouseDown) return true;
  if (feature == Orvanta::kFeatureNewBuffer) return fBackground ? fBackground->IsTransparent() : true;
  return false;
}

void GraphPane::Changed() {
  if (fAutoInvalidate) Invalidate();
}

void GraphPane::Draw(Orvanta::DrawingContext& context) {
  const Orvanta::Size size = GetFrameSize();
  const Orvanta::Rect bounds{0, 0, size.width, size.height};
  bool bitmapMode = false;
  if (fBitmap && fBitmap->Pixels()) {
    bitmapMode = (fBackground && fBackground->DrawsToBitmap()) || (fXTickStyle && fXTickStyle->UsesBitmap()) ||
                 (fYTickStyle && fYTickStyle->UsesBitmap());
    for (PlotEntry& e : fPlots)
      if (e.visible && e.style->UsesBitmap()) bitmapMode = true;
  }
  if (bitmapMode) {
    if (fBackground) fBackground->DrawToBitmap(*this, fBitmap.get());
    else std::memset(fBitmap->Pixels(), 0, size_t(fBitmap->Width()) * size_t(fBitmap->Height()) * 4);
    if (fXTickStyle && fXTickStyle->fEnabled) fXTickStyle->DrawXToBitmap(*this, fXTicks, fBitmap.get());
    if (fYTickStyle && fYTickStyle->fEnabled) fYTickStyle->DrawYToBitmap(*this, fYTicks, fBitmap.get());
    for (PlotEntry& e : fPlots)
      if (e.visible) e.style->DrawToBitmap(fBitmap.get(), *this, *e.data, e.cache.get());
    fBitmap->Draw(context, bounds, bounds);
  } else {
    if (fBackground) fBackground->Draw(*this, context);
    else context.FillRect(bounds, Orvanta::Color{0, 0, 0, 1});
  }
  // Vector ticks and plots draw over the bitmap too (the scope's traces lie
  // on a bitmap grid); the bitmap styles' context drawing does nothing.
  if (fXTickStyle && fXTickStyle->fEnabled) fXTickStyle->DrawX(*this, fXTicks, context);
  if (fYTickStyle && fYTickStyle->fEnabled) fYTickStyle->DrawY(*this, fYTicks, context);
  for (PlotEntry& e : fPlots)
    if (e.visible) e.style->Draw(context, *this, *e.data, e.cache.get());
  for (auto& p : fControlPoints)
    if (p->fVisible && !p->fSelected) p->Draw(context);
  for (auto& p : fControlPoints)
    if (p->fVisible && p->fSelected) p->Draw(context);
  if (fDragMode == 2) {
    const Orvanta::Rect r =
        Orvanta::Rect{fDragStart.x, fDragStart.y, fDragCorner.x - fDragStart.x, fDragCorner.y - fDragStart.y}
            .Normalized();
    context.FillRect(r, Orvanta::Color{1, 1, 1, 0.15f});
    context.FrameRect(r, Orvanta::Color{1, 1, 1, 0.6f}, 1.0f);
  }
  if (fForeground) fForeground->Draw(*this, context);
  if (fDrawFrame) context.FrameRect(bounds.Normalized(), Orvanta::Color{0, 0, 0, 1}, 1.0f);
}

void GraphPane::DeselectAll() {
  const bool saved = fAutoInvalidate;
  fAutoInvalidate = false;
  for (auto& p : fControlPoints)
    if (p->fVisible && p->IsSelectable() && p->fSelected) p->SetSelected(false);
  fAutoInvalidate = saved;
  if (fAutoInvalidate) Invalidate();
}

void GraphPane::RebuildSelection() {
  fSelection.clear();
  for (auto& p : fControlPoints)
    if (p->fVisible && p->fSelectable && p->fSelected) fSelection.push_back(Selected{0, 0, p.get()});
}

bool GraphPane::CurrentInSelection() const {
  for (const Selected& s : fSelection)
    if (s.point == fCurrent) return true;
  return false;
}

void GraphPane::ComputeGroupLimits() {
  if (!fCurrent) return;
  GraphControlPoint& c = *fCurrent;
  fGroupMinX = c.fMinX, fGroupMaxX = c.fMaxX, fGroupMinY = c.fMinY, fGroupMaxY = c.fMaxY;
  if (fSelection.size() <= 1 || !CurrentInSelection()) return;
  for (Selected& s : fSelection) {
    GraphControlPoint& p = *s.point;
    if (&p == &c) continue;
    const float d = c.fY - p.fY;
    fGroupMinY = std::max(fGroupMinY, p.fMinY + d);
    fGroupMaxY = std::min(fGroupMaxY, p.fMaxY + d);
    s.offset = p.fY - c.fY;
    if (c.fX == 0 || p.fX == 0) {
      // No ratio between a point at 0 and another: move x by difference.
      const float dx = c.fX - p.fX;
      fGroupMinX = std::max(fGroupMinX, p.fMinX + dx);
      fGroupMaxX = std::min(fGroupMaxX, p.fMaxX + dx);
      s.additive = true;
      s.xOffset = p.fX - c.fX;
      s.ratio = 0;
    } else {
      const float r = c.fX / p.fX;
      fGroupMinX = std::max(fGroupMinX, p.fMinX * r);
      fGroupMaxX = std::min(fGroupMaxX, p.fMaxX * r);
      s.additive = false;
      s.ratio = p.fX / c.fX;
    }
  }
}

void GraphPane::MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) {
  GraphControlPoint* hit = nullptr;
  for (auto it = fControlPoints.rbegin(); it != fControlPoints.rend(); ++it)
    if ((*it)->fVisible && (*it)->HitTest(local)) {
      hit = it->get();
      break;
    }
  if (hit) {
    fCurrent = hit;
    fDragMode = 1;
    const Orvanta::Rect r = hit->GetHandleRect();
    fGrabOffset = Orvanta::Point{local.x - (r.x + r.width / 2), local.y - (r.y + r.height / 2)};
    fDragStart = local;
    if (!hit->IsSelectable()) {
      // The selection stays as it was; a handle outside it drags alone,
      // within its own limits.
      fGroupMinX = hit->fMinX, fGroupMaxX = hit->fMaxX, fGroupMinY = hit->fMinY, fGroupMaxY = hit->fMaxY;
      return;
    }
    hit->MouseDown(modifiers, doubleClick);
    if (!hit->fSelected) {
      DeselectAll();
      hit->SetSelected(true);
    }
    RebuildSelection();
    ComputeGroupLimits();
    if (fListener) fListener->SelectionChanged(uint32_t(fSelection.size()), fCurrent);
    return;
  }
  fCurrent = nullptr;
  fDragCorner = fDragStart = local;
  fDragMode = 2;
  DeselectAll();
  RebuildSelection();
  if (fListener) {
    fListener->SelectionChanged(0, nullptr);
    fListener->BackgroundClicked(modifiers, doubleClick);
  }
}

void GraphPane::MouseDragged(const Orvanta::Point& local, int modifiers) {
  if (fControlPoints.empty()) {
    fDragMode = 0;
    return;
  }
  if (fDragMode == 1) DragPoints(local, modifiers);
  else if (fDragMode == 2) DragRectangle(local);
}

void GraphPane::DragPoints(const Orvanta::Point& local, int modifiers) {
  if (!fCurrent) return;
  float x = ValueX(local.x - fGrabOffset.x);
  float y = ValueY(local.y - fGrabOffset.y);
  if (fCurrent->fLimited) {
    x = std::clamp(x, fGroupMinX, std::max(fGroupMinX, fGroupMaxX));
    y = std::clamp(y, fGroupMinY, std::max(fGroupMinY, fGroupMaxY));
  }
  bool changed[2];
  fCurrent->Constrain(changed, x, y, (modifiers & kGraphControlKey) ? 1 : 0, (modifiers & kGraphShiftKey) ? 1 : 0);
  fCurrent->SetPosition(x, y);
  if (fSelection.size() > 1 && CurrentInSelection()) {
    const float cx = fCurrent->fX, cy = fCurrent->fY;
    for (Selected& s : fSelection) {
      if (s.point == fCurrent) continue;
      float px = s.additive ? s.xOffset + cx : s.ratio * cx;
      float py = s.offset + cy;
      s.point->Constrain(changed, px, py, 0, 0);
      s.point->SetPosition(px, py);
    }
  }
  ComputeGroupLimits();
  Changed();
}

void GraphPane::DragRectangle(const Orvanta::Point& local) {
  const Orvanta::Size size = GetFrameSize();
  const Orvanta::Point p{std::clamp(local.x, 0.0f, size.width), std::clamp(local.y, 0.0f, size.height)};
  if (p == fDragCorner) return;
  fDragCorner = p;
  float x1 = ValueX(fDragStart.x), x2 = ValueX(fDragCorner.x);
  float y1 = ValueY(fDragStart.y), y2 = ValueY(fDragCorner.y);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const bool saved = fAutoInvalidate;
  fAutoInvalidate = false;
  for (auto& q : fControlPoints) {
    const bool inside = q->fVisible && q->fSelectable && x1 <= q->fX && q->fX <= x2 && y1 <= q->fY && q->fY <= y2;
    if (q->IsSelectable()) q->SetSelected(inside);
  }
  RebuildSelection();
  fCurrent = fSelection.empty() ? nullptr : fSelection.front().point;
  ComputeGroupLimits();
  if (fListener) fListener->SelectionChanged(uint32_t(fSelection.size()), fCurrent);
  fAutoInvalidate = saved;
  if (fAutoInvalidate) Invalidate();
}

void GraphPane::MouseUp(int) {
  fCurrent = nullptr;
  fDragMode = 0;
  Changed();
}

const float* GraphPane::PixelXs(const GraphData& data) {
  auto same = [&](const MappedX& m) {
    return m.axis.offset == fX.offset && m.axis.scale == fX.scale && m.axis.log == fX.log &&
           m.width == fCanvasWidth && m.x.size() == data.count && std::equal(m.x.begin(), m.x.end(), data.x);
  };
  MappedX* mapped = nullptr;
  for (auto& entry : fMappedX)
    if (entry.first == &data) mapped = &entry.second;
  if (!mapped) {
    // A pane draws a handful of curves; one whose data went is forgotten
    // with the rest when too many gathered.
    if (fMappedX.size() >= 64) fMappedX.clear();
    fMappedX.emplace_back(&data, MappedX{});
    mapped = &fMappedX.back().second;
  } else if (same(*mapped)) {
    return mapped->pixels.data();
  }
  mapped->x.assign(data.x, data.x + data.count);
  mapped->axis = fX;
  mapped->width = fCanvasWidth;
  mapped->pixels.resize(data.count);
  for (uint32_t i = 0; i < data.count; ++i) mapped->pixels[i] = PixelX(data.x[i]);
  return mapped->pixels.data();
}
