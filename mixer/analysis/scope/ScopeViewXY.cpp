#include "mixer/analysis/scope/ScopeViewXY.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "mixer/analysis/ColorMap.h"
#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/live/AnalysisPlotStyles.h"
#include "mixer/analysis/views/AnalysisMeters.h"
#include "mixer/analysis/views/RulerControlPoint.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/graph/GraphPlotStyles.h"
#include "mixer/controls/graph/GraphTickStyles.h"

using analysis::FFTProcessor;

namespace {

GraphData* Line(float x0, float y0, float x1, float y1) {
  auto* d = new GraphData;
  d->Resize(2);
  d->x[0] = x0, d->y[0] = y0, d->x[1] = x1, d->y[1] = y1;
  return d;
}

}  // namespace

ScopeViewXY::ScopeViewXY(Device* device, VCEQAnalysisControllerClient* controller)
    : fDevice(device),
      fController(controller),
      fSweep(std::make_unique<analysis::ScopeCapture>()),
      fFill(std::make_unique<analysis::ScopeCapture>()),
      fReferenceLeft(analysis::ScopeCapture::kReferenceCopy + 1024, 0.0f),
      fReferenceRight(analysis::ScopeCapture::kReferenceCopy + 1024, 0.0f) {
  fPane = std::make_unique<GraphPane>(nullptr);
  fPane->fBackground = std::make_unique<SolidGraphBkgd>(Orvanta::Color{0, 0, 0, 1});
  fPane->fX.Set(-1.1f, 1.1f, false);
  fPane->fY.Set(-1.1f, 1.1f, false);
  AddSubView(*fPane, 0, 0);
  fPane->SetVisible(true);
  fLines[0] = Line(-1, 0, 1, 0);
  fLines[1] = Line(0, -1, 0, 1);
  fLines[2] = Line(-1, -1, 1, 1);
  fLines[3] = Line(-1, 1, 1, -1);
  for (GraphData* line : fLines) fPane->AddPlot(line, new StraightLinePlotStyle(Orvanta::Color{1, 1, 1, 1}, 1.0f, false));
  fXY = new GraphData;
  fXY->Resize(kPoints);
  for (uint32_t i = 0; i < kPoints; ++i) {
    fXY->x[i] = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(kPoints - 1);
    fXY->y[i] = 0.0f;
  }
  fPane->AddPlot(fXY, new XYScatterPlotWithPersistence(new analysis::SimpleColorMap(1, 1, 1), 3000, 0.1f, 0.0f));
  fSweep->searchLength = 1024;
  fSweep->candidateSpan = 2048;
  fSweep->refLength = 1024;
  fSweep->refA = fReferenceLeft.data();
  fSweep->refB = fReferenceRight.data();
  for (analysis::ScopeCapture* c : {fSweep.get(), fFill.get()}) {
    c->dstA = fXY->x;
    c->dstB = fXY->y;
  }
  CreateGrid();
  const float positions[4] = {-1000, 1000, -1000, 1000};
  for (int i = 0; i < 4; ++i) {
    auto* ruler = new RulerControlPoint(*fPane);
    fPane->AddControlPoint(ruler);
    ruler->SetPosition(positions[i], 0);
    ruler->fListener = this;
    fRulers[i] = ruler;
  }
}

ScopeViewXY::~ScopeViewXY() {
  for (RulerControlPoint* r : fRulers)
    if (r) r->fListener = nullptr;
  if (fPane) fPane->RemoveFromSuperView();
  fPane.reset();
}

void ScopeViewXY::SetSize(float width, float height) {
  const float w = std::isfinite(width) && width > 0 ? std::floor(width) : 0.0f;
  const float h = std::isfinite(height) && height > 0 ? std::floor(height) : 0.0f;
  SetFrameSize(w, h);
  fPane->SetFrameOrigin(0, 0);
  fPane->SetFrameSize(w, h);
  fPane->SetCanvasSize(Orvanta::Rect{0, 0, w, h});
  fTraceDirty = fOverlaysDirty = true;
  UpdateCaptureLength();
}

void ScopeViewXY::UpdateCaptureLength() {
  fSweep->length = kPoints;
  fSweep->dstOffset = 0;
  fSweep->triggerPosition = 44100;
  fSweep->referencePosition = 44100 - 512;
  fSweep->candidateSpan = 2048;
  fSweep->refLength = 1024;
}

void ScopeViewXY::SetPlotMode(uint32_t mode) {
  fPlotMode = mode;
  if (mode <= 1) {
    fChannels = {0, true, true};
    fPane->SetFrameOrigin(0, 0);
    fPane->SetFrameSize(GetFrameSize().width, GetFrameSize().height);
    fPane->SetPlotVisible(fXY, true);
    for (analysis::ScopeCapture* c : {fSweep.get(), fFill.get()}) {
      c->dstA = fXY->x;
      c->dstB = fXY->y;
    }
  }
  RebuildPlotStyle();
  fPane->RebuildPlot(fXY);
}

void ScopeViewXY::RebuildPlotStyle() {
  if (!fPane || !fXY) return;
  std::unique_ptr<analysis::ColorMap> map;
  if (fColorMode == 0)
    map = std::make_unique<analysis::SimpleColorMap>(1.0f, 1.0f, 1.0f);
  else
    map = std::make_unique<analysis::JetColorMap5>();
  GraphPlotStyle* style = nullptr;
  if (fPlotMode == 0)
    style = new XYPlotWithPersistence(map.release(), fPersistenceLength, fPersistenceDecay, fPersistenceWarp);
  else if (fPlotMode == 1)
    style = new XYScatterPlotWithPersistence(map.release(), fPersistenceLength, fPersistenceDecay, fPersistenceWarp);
  if (style) fPane->SetPlotStyle(fXY, style, false);
}

void ScopeViewXY::RangeChanged(bool x) {
  fPane->fX.SetRange();
  fPane->fY.SetRange();
  fTraceDirty = fOverlaysDirty = true;
  if (x) UpdateCaptureLength();
}

void ScopeViewXY::SetHorizontalZoom(float zoom) {
  if (!(zoom > 0.0f) || !std::isfinite(zoom)) return;
  const float c = (fPane->fX.lo + fPane->fX.hi) / 2;
  fPane->fX.lo = c - 1 / zoom, fPane->fX.hi = c + 1 / zoom;
  RangeChanged(true);
}
void ScopeViewXY::SetHorizontalPosition(float position) {
  if (!std::isfinite(position)) return;
  const float h = (fPane->fX.hi - fPane->fX.lo) / 2;
  fPane->fX.lo = position - h, fPane->fX.hi = position + h;
  RangeChanged(true);
}
void ScopeViewXY::SetXMin(float value) {
  if (!std::isfinite(value)) return;
  fPane->fX.lo = value;
  RangeChanged(true);
}
void ScopeViewXY::SetXMax(float value) {
  if (!std::isfinite(value)) return;
  fPane->fX.hi = value;
  RangeChanged(true);
}
float ScopeViewXY::GetHorizontalZoom() const { return 2 / (fPane->fX.hi - fPane->fX.lo); }
float ScopeViewXY::GetHorizontalPosition() const { return (fPane->fX.hi - fPane->fX.lo) / 2 + fPane->fX.lo; }
float ScopeViewXY::GetXMin() const { return fPane->fX.lo; }
float ScopeViewXY::GetXMax() const { return fPane->fX.hi; }

void ScopeViewXY::SetVerticalZoom(float zoom) {
  if (!(zoom > 0.0f) || !std::isfinite(zoom)) return;
  const float c = (fPane->fY.lo + fPane->fY.hi) / 2;
  fPane->fY.lo = c - 1 / zoom, fPane->fY.hi = c + 1 / zoom;
  RangeChanged(false);
}
void ScopeViewXY::SetVerticalPosition(float position) {
  if (!std::isfinite(position)) return;
  const float h = (fPane->fY.hi - fPane->fY.lo) / 2;
  fPane->fY.lo = position - h, fPane->fY.hi = position + h;
  RangeChanged(false);
}
void ScopeViewXY::SetYMin(float value) {
  if (!std::isfinite(value)) return;
  fPane->fY.lo = value;
  RangeChanged(false);
}
void ScopeViewXY::SetYMax(float value) {
  if (!std::isfinite(value)) return;
  fPane->fY.hi = value;
  RangeChanged(false);
}
float ScopeViewXY::GetVerticalZoom() const { return 2 / (fPane->fY.hi - fPane->fY.lo); }
float ScopeViewXY::GetVerticalPosition() const { return (fPane->fY.hi - fPane->fY.lo) / 2 + fPane->fY.lo; }
float ScopeViewXY::GetYMin() const { return fPane->fY.lo; }
float ScopeViewXY::GetYMax() const { return fPane->fY.hi; }

void ScopeViewXY::SetXTicks(const std::vector<float>& values) { fPane->fXTicks = values; }
void ScopeViewXY::SetYTicks(const std::vector<float>& values) { fPane->fYTicks = values; }

void ScopeViewXY::CreateGrid() {
  fPane->fXTicks.clear();
  fPane->fYTicks.clear();
  for (int x = -900; x <= 900; x += 100) fPane->fXTicks.push_back(static_cast<float>(x));
  for (int x = -44000; x <= 44000; x += 1000) fPane->fXTicks.push_back(static_cast<float>(x));
  for (int y = -4; y <= 4; ++y) fPane->fYTicks.push_back(0.25f * static_cast<float>(y));
  const Orvanta::Color grid{1, 1, 1, 0.3f * fGridBrightness};
  fPane->fXTickStyle = std::make_unique<FullLineTickStyle>(grid, 1.0f);
  fPane->fYTickStyle = std::make_unique<FullLineTickStyle>(grid, 1.0f);
}

void ScopeViewXY::ApplyGridBrightness() {
  const Orvanta::Color grid{1, 1, 1, 0.3f * fGridBrightness};
  fPane->fXTickStyle = std::make_unique<FullLineTickStyle>(grid, 1.0f);
  fPane->fYTickStyle = std::make_unique<FullLineTickStyle>(grid, 1.0f);
  for (GraphData* line : fLines)
    fPane->SetPlotStyle(line, new StraightLinePlotStyle(Orvanta::Color{1, 1, 1, fGridBrightness}, 1.0f, false), true);
}

void ScopeViewXY::UpdateTrace(FFTProcessor& processor, uint32_t newFrames) {
  const double now = analysis::AnalysisTimeNow();
  fTrigger.forceCapture = false;
  uint32_t span = std::min<uint32_t>(fSweep->refLength + newFrames, 8192);
  if (span > 1024) span -= 100;
  fSweep->candidateSpan = span;
  fSweep->searchLength = std::min<uint32_t>(newFrames, 8192);
  bool captured = false;
  if (fSweep->length != 0 && newFrames != 0) {
    if (!fPaused) captured = processor.CaptureTriggered(*fSweep, fChannels, fTrigger, analysis::kStabilizeNone);
    if (captured) {
      fFill->dstOffset = fSweep->dstOffset + fSweep->length;
      fLastTriggerTime = now;
    } else {
      const int64_t room = static_cast<int64_t>(kPoints) - fFill->dstOffset;
      const int64_t pending = static_cast<int64_t>(fSweep->outFramesAfter) + newFrames;
      if (room > 0 && pending > 0) {
        fFill->length = static_cast<uint32_t>(std::min(room, pending));
        if (processor.CaptureLatest(*fFill, fChannels, static_cast<uint32_t>(pending))) {
          fFill->dstOffset += fFill->length;
          fSweep->outFramesAfter = 0;
        }
      }
    }
  }
  if ((captured || fTraceDirty) && fPlotMode <= 1) fPane->RebuildPlot(fXY);
  if (fOverlaysDirty)
    for (GraphData* line : fLines) fPane->RebuildPlot(line);
  if ((captured || fTraceDirty || fOverlaysDirty) && fPlotMode <= 1) fPane->Changed();
  fTraceDirty = fOverlaysDirty = false;
  if (fMeterX && fMeterY && fPlotMode <= 1) {
    fMeterX->UpdateRange(*fPane, processor.minMax[0], processor.minMax[1]);
    fMeterY->UpdateRange(*fPane, processor.minMax[2], processor.minMax[3]);
  }
  if (fCorrelationMeter) {
    fCorrelationMeter->fCorrelation = processor.correlation;
    fCorrelationMeter->Invalidate();
  }
}

void ScopeViewXY::ControlPointMoved(GraphControlPoint* point) {
  int moved = -1;
  for (int i = 0; i < 4; ++i)
    if (point == fRulers[i]) moved = i;
  if (moved < 0) return;
  fRulers[(moved + 2) % 4]->fX = fRulers[moved]->fX;
  ReportRulerPair(fRulerReadout, *fRulers[0], *fRulers[1]);
}

bool ScopeViewXY::SupportsFeature(int feature) { return feature == Orvanta::kFeatureMouseDown; }

void ScopeViewXY::Draw(Orvanta::DrawingContext& context) { context.FillRect(GetBounds(), Orvanta::Color{0, 0, 0, 1}); }
