#include "mixer/analysis/scope/ScopeView.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/views/AnalysisMeters.h"
#include "mixer/analysis/views/RulerControlPoint.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/graph/GraphPlotStyles.h"
#include "mixer/controls/graph/GraphTickStyles.h"

using analysis::FFTProcessor;

namespace {

const Orvanta::Color kWhite{1, 1, 1, 1};
const Orvanta::Color kLineWhite{1, 1, 1, 0.9f};
const Orvanta::Color kBlue{0, 0, 1, 1};
const Orvanta::Color kGreen{0.4f, 1.0f, 0.0f, 1};
const Orvanta::Color kRed{1.0f, 0.1f, 0.1f, 1};

GraphData* Line(float x0, float y0, float x1, float y1) {
  auto* d = new GraphData;
  d->Resize(2);
  d->x[0] = x0, d->y[0] = y0, d->x[1] = x1, d->y[1] = y1;
  return d;
}

GraphData* Trace() {
  auto* d = new GraphData;
  d->Resize(ScopeView::kTracePoints);
  for (uint32_t i = 0; i < ScopeView::kTracePoints; ++i) {
    d->x[i] = static_cast<float>(static_cast<int32_t>(i) - ScopeView::kTriggerIndex);
    d->y[i] = 0.0f;
  }
  return d;
}

bool Usable(float v) { return std::isfinite(v); }

// A trace's line broken where a sample is not finite: such a sample has no
// pixel, and the line starts again at the next sample that has one.
class FiniteTracePlotStyle : public FastLineFunctionPlotStyle {
 public:
  using FastLineFunctionPlotStyle::FastLineFunctionPlotStyle;
  std::unique_ptr<GraphPlotStyleData> BuildCache(GraphPane& pane, GraphData& data) override {
    std::unique_ptr<GraphPlotStyleData> built = FastLineFunctionPlotStyle::BuildCache(pane, data);
    auto* line = dynamic_cast<CGPathPlotStyleData*>(built.get());
    auto finite = [](const CGPathPlotStyleData::Segment& s) { return Usable(s.p.x) && Usable(s.p.y); };
    if (!line || std::all_of(line->fPoints.begin(), line->fPoints.end(), finite)) return built;
    auto kept = std::make_unique<CGPathPlotStyleData>();
    bool start = true;
    for (const CGPathPlotStyleData::Segment& s : line->fPoints) {
      if (!finite(s)) {
        start = true;
        continue;
      }
      if (start || s.moveTo) kept->MoveTo(s.p);
      else kept->LineTo(s.p);
      start = false;
    }
    return kept;
  }
};

}  // namespace

ScopeView::ScopeView(Device* device, VCEQAnalysisControllerClient* controller)
    : fDevice(device),
      fController(controller),
      fSweep(std::make_unique<analysis::ScopeCapture>()),
      fFill(std::make_unique<analysis::ScopeCapture>()),
      fReferenceLeft(analysis::ScopeCapture::kReferenceCopy + 1024, 0.0f),
      fReferenceRight(analysis::ScopeCapture::kReferenceCopy + 1024, 0.0f) {
  fTop = std::make_unique<GraphPane>(nullptr);
  fBottom = std::make_unique<GraphPane>(nullptr);
  for (GraphPane* pane : {fTop.get(), fBottom.get()}) {
    pane->fBackground = std::make_unique<SolidGraphBitmapBkgd>(Orvanta::Color{0, 0, 0, 1});
    AddSubView(*pane, 0, 0);
    pane->SetVisible(true);
    pane->fX.Set(-3000.0f, 3000.0f, false);
    pane->fY.Set(-1.0f, 1.0f, false);
    pane->RebuildPlots();
  }
  CreateGrid();
  GraphPane* panes[2] = {fTop.get(), fBottom.get()};
  for (int p = 0; p < 2; ++p) {
    fZero[p] = Line(-44100, 0, 44100, 0);
    panes[p]->AddPlot(fZero[p], new StraightLinePlotStyle(kLineWhite, 1.0f, false));
  }
  for (int p = 0; p < 2; ++p) {
    fTriggerLine[p] = Line(0, -4, 0, 4);
    panes[p]->AddPlot(fTriggerLine[p], new StraightLinePlotStyle(kLineWhite, 1.0f, false));
  }
  for (int p = 0; p < 2; ++p) {
    fLevelLine[p] = Line(-44100, 0, 44100, 0);
    fNegativeLevelLine[p] = Line(-44100, 0, 44100, 0);
    panes[p]->AddPlot(fLevelLine[p], new StraightLinePlotStyle(kBlue, 1.0f, false));
    panes[p]->AddPlot(fNegativeLevelLine[p], new StraightLinePlotStyle(kBlue, 1.0f, false));
  }
  SetTriggerLevel(fTrigger.level);
  for (int p = 0; p < 2; ++p) panes[p]->SetPlotVisible(fNegativeLevelLine[p], false);
  fOverlaysDirty = true;
  fTraceLeft = Trace();
  fTraceRight = Trace();
  fTraceBottom = Trace();
  fTop->AddPlot(fTraceLeft, new FiniteTracePlotStyle(kWhite, 1.0f));
  fTop->AddPlot(fTraceRight, new FiniteTracePlotStyle(kWhite, 1.0f));
  fBottom->AddPlot(fTraceBottom, new FiniteTracePlotStyle(kWhite, 1.0f));
  for (analysis::ScopeCapture* c : {fSweep.get(), fFill.get()}) {
    c->dstA = fTraceLeft->y;
    c->dstB = fTraceRight->y;
  }
  fSweep->refA = fReferenceLeft.data();
  fSweep->refB = fReferenceRight.data();
  fSweep->refLength = 1024;
  fSweep->searchLength = 1024;
  fSweep->candidateSpan = 2048;
  fSweep->triggerPosition = kTriggerIndex;
  fSweep->referencePosition = kTriggerIndex - 512;

  const float positions[4] = {-1000, 1000, -1000, 1000};
  for (int i = 0; i < 4; ++i) {
    GraphPane& pane = i < 2 ? *fTop : *fBottom;
    auto* ruler = new RulerControlPoint(pane);
    pane.AddControlPoint(ruler);
    ruler->fMinX = -44100, ruler->fMaxX = 44100, ruler->fMinY = 0, ruler->fMaxY = 0;
    ruler->SetPosition(positions[i], 0);
    ruler->fListener = this;
    fRulers[i] = ruler;
  }
  SetDisplayMode(kSplitScreen);
}

ScopeView::~ScopeView() {
  for (RulerControlPoint* r : fRulers)
    if (r) r->fListener = nullptr;
  if (fBottom) fBottom->RemoveFromSuperView();
  fBottom.reset();
  if (fTop) fTop->RemoveFromSuperView();
  fTop.reset();
}

void ScopeView::Layout() {
  const float w = fWidth, h = fHeight;
  if (fDisplayMode == kSplitScreen) {
    const float upper = std::floor(h / 2), lowerTop = std::ceil(h / 2);
    fTop->SetFrameOrigin(0, 0);
    fTop->SetFrameSize(w, upper);
    fTop->SetCanvasSize(Orvanta::Rect{0, 0, w, upper});
    fBottom->SetFrameOrigin(0, lowerTop);
    fBottom->SetFrameSize(w, h - lowerTop);
    fBottom->SetCanvasSize(Orvanta::Rect{0, 0, w, h - lowerTop});
  } else {
    fTop->SetFrameOrigin(0, 0);
    fTop->SetFrameSize(w, h);
    fTop->SetCanvasSize(Orvanta::Rect{0, 0, w, h});
  }
  fTraceDirty = fOverlaysDirty = true;
}

void ScopeView::SetSize(float width, float height) {
  fWidth = std::isfinite(width) && width > 0 ? std::floor(width) : 0.0f;
  fHeight = std::isfinite(height) && height > 0 ? std::floor(height) : 0.0f;
  SetFrameSize(fWidth, fHeight);
  Layout();
  UpdateCaptureLength();
}

void ScopeView::UpdateCaptureLength() {
  const float xMax = std::min(fTop->fX.hi, 44100.0f);
  const double right = std::isfinite(xMax) ? std::ceil(static_cast<double>(xMax)) : 0.0;
  const double length = 44100.0 + std::max(right, -44100.0) + 1.0;
  fSweep->length = static_cast<uint32_t>(std::clamp(length, 0.0, static_cast<double>(kTracePoints)));
  fSweep->triggerPosition = kTriggerIndex;
  fSweep->dstOffset = 0;
  fSweep->candidateSpan = 2048;
  fSweep->referencePosition = kTriggerIndex - 512;
  fSweep->refLength = 1024;
}

void ScopeView::SetDisplayMode(int32_t mode) {
  fDisplayMode = mode;
  switch (mode) {
    case kLeft: fChannels = {0, true, false}; break;
    case kRight: fChannels = {0, false, true}; break;
    case kAdd: fChannels = {1, true, true}; break;
    case kSubtract: fChannels = {2, true, true}; break;
    default: fChannels = {0, true, true}; break;
  }
  Layout();
  fBottom->SetVisible(mode == kSplitScreen);
  const bool left = mode != kRight, right = mode == kRight || mode == kShared;
  fTop->SetPlotVisible(fTraceLeft, left);
  fTop->SetPlotVisible(fTraceRight, right);
  fBottom->SetPlotVisible(fTraceBottom, mode == kSplitScreen);
  float* a = nullptr;
  float* b = nullptr;
  if (mode == kRight) {
    fTop->SetPlotStyle(fTraceRight, new FiniteTracePlotStyle(kWhite, 1.0f), false);
    b = fTraceRight->y;
  } else if (mode == kSplitScreen) {
    fTop->SetPlotStyle(fTraceLeft, new FiniteTracePlotStyle(kWhite, 1.0f), false);
    a = fTraceLeft->y;
    b = fTraceBottom->y;
  } else if (mode == kShared) {
    fTop->SetPlotStyle(fTraceLeft, new FiniteTracePlotStyle(kGreen, 1.0f), false);
    fTop->SetPlotStyle(fTraceRight, new FiniteTracePlotStyle(kRed, 1.0f), false);
    a = fTraceLeft->y;
    b = fTraceRight->y;
  } else {
    fTop->SetPlotStyle(fTraceLeft, new FiniteTracePlotStyle(kWhite, 1.0f), false);
    a = fTraceLeft->y;
  }
  for (analysis::ScopeCapture* c : {fSweep.get(), fFill.get()}) {
    c->dstA = a;
    c->dstB = b;
  }
  fTraceDirty = true;
}

void ScopeView::RangeChanged(bool x) {
  for (GraphPane* pane : {fTop.get(), fBottom.get()}) {
    pane->fX.SetRange();
    pane->fY.SetRange();
  }
  fTraceDirty = fOverlaysDirty = true;
  if (x) UpdateCaptureLength();
}

void ScopeView::SetHorizontalZoom(float pixelsPerSample) {
  if (!(pixelsPerSample > 0.0f) || !std::isfinite(pixelsPerSample)) return;
  const float c = (fTop->fX.lo + fTop->fX.hi) / 2;
  const float half = fTop->GetFrameSize().width / (2 * pixelsPerSample);
  for (GraphPane* pane : {fTop.get(), fBottom.get()}) pane->fX.lo = c - half, pane->fX.hi = c + half;
  RangeChanged(true);
}

void ScopeView::SetHorizontalPosition(float centre) {
  if (!Usable(centre)) return;
  const float half = (fTop->fX.hi - fTop->fX.lo) / 2;
  for (GraphPane* pane : {fTop.get(), fBottom.get()}) pane->fX.lo = centre - half, pane->fX.hi = centre + half;
  RangeChanged(true);
}

void ScopeView::SetXMin(float value) {
  if (!Usable(value)) return;
  for (GraphPane* pane : {fTop.get(), fBottom.get()}) pane->fX.lo = value;
  RangeChanged(true);
}

void ScopeView::SetXMax(float value) {
  if (!Usable(value)) return;
  for (GraphPane* pane : {fTop.get(), fBottom.get()}) pane->fX.hi = value;
  RangeChanged(true);
}

float ScopeView::GetHorizontalZoom() const { return fTop->GetFrameSize().width / (fTop->fX.hi - fTop->fX.lo); }
float ScopeView::GetHorizontalPosition() const { return (fTop->fX.hi - fTop->fX.lo) / 2 + fTop->fX.lo; }
float ScopeView::GetXMin() const { return fTop->fX.lo; }
float ScopeView::GetXMax() const { return fTop->fX.hi; }

void ScopeView::SetVerticalZoom(float zoom) {
  if (!(zoom > 0.0f) || !std::isfinite(zoom)) return;
  const float c = (fTop->fY.lo + fTop->fY.hi) / 2;
  for (GraphPane* pane : {fTop.get(), fBottom.get()}) pane->fY.lo = c - 1 / zoom, pane->fY.hi = c + 1 / zoom;
  RangeChanged(false);
}

void ScopeView::SetVerticalPosition(float centre) {
  if (!Usable(centre)) return;
  const float half = (fTop->fY.hi - fTop->fY.lo) / 2;
  for (GraphPane* pane : {fTop.get(), fBottom.get()}) pane->fY.lo = centre - half, pane->fY.hi = centre + half;
  RangeChanged(false);
}

void ScopeView::SetYMin(float value) {
  if (!Usable(value)) return;
  for (GraphPane* pane : {fTop.get(), fBottom.get()}) pane->fY.lo = value;
  RangeChanged(false);
}

void ScopeView::SetYMax(float value) {
  if (!Usable(value)) return;
  for (GraphPane* pane : {fTop.get(), fBottom.get()}) pane->fY.hi = value;
  RangeChanged(false);
}

float ScopeView::GetVerticalZoom() const { return 2 / (fTop->fY.hi - fTop->fY.lo); }
float ScopeView::GetVerticalPosition() const { return (fTop->fY.hi - fTop->fY.lo) / 2 + fTop->fY.lo; }
float ScopeView::GetYMin(bool topPane) const { return (topPane ? fTop : fBottom)->fY.lo; }
float ScopeView::GetYMax(bool topPane) const { return (topPane ? fTop : fBottom)->fY.hi; }

void ScopeView::SetTriggerLevel(float level) {
  if (!Usable(level)) return;
  fTrigger.level = level;
  for (int p = 0; p < 2; ++p) {
    if (fLevelLine[p]) fLevelLine[p]->y[0] = fLevelLine[p]->y[1] = level;
    if (fNegativeLevelLine[p]) fNegativeLevelLine[p]->y[0] = fNegativeLevelLine[p]->y[1] = -level;
  }
  fOverlaysDirty = true;
}

void ScopeView::SetMagnitudeTrigger(bool on) {
  fTrigger.type = on ? 2 : 0;
  fTop->SetPlotVisible(fNegativeLevelLine[0], on);
  fBottom->SetPlotVisible(fNegativeLevelLine[1], on);
  fOverlaysDirty = true;
}

void ScopeView::MoveQuietly(RulerControlPoint& ruler, float x) {
  if (!Usable(x)) return;
  ruler.fX = std::clamp(x, ruler.fMinX, ruler.fMaxX);
  ruler.fY = 0;
  if (ruler.fVisible) ruler.fPane.Changed();
}

void ScopeView::SetRulerPositions(float a, float b) {
  for (RulerControlPoint* r : fRulers)
    if (!r) return;
  // The ruler further left takes the first argument.
  const bool firstLeft = fRulers[1]->fX > fRulers[0]->fX;
  const int l = firstLeft ? 0 : 1, r = firstLeft ? 1 : 0;
  MoveQuietly(*fRulers[l], a);
  MoveQuietly(*fRulers[l + 2], a);
  MoveQuietly(*fRulers[r], b);
  MoveQuietly(*fRulers[r + 2], b);
}

void ScopeView::SetRulersVisible(bool on) {
  fRulersVisible = on;
  for (RulerControlPoint* r : fRulers)
    if (r) {
      r->fVisible = on;
      r->fPane.Changed();
    }
  fOverlaysDirty = true;
}

void ScopeView::SetTimeTicks(const std::vector<float>& positions) {
  fTop->fXTicks.clear();
  fBottom->fXTicks.clear();
  for (float p : positions) {
    fTop->fXTicks.push_back(p);
    fBottom->fXTicks.push_back(p);
  }
}

void ScopeView::CreateGrid() {
  for (GraphPane* pane : {fTop.get(), fBottom.get()}) {
    pane->fXTicks.clear();
    pane->fYTicks.clear();
    for (int x = -900; x <= 900; x += 100) pane->fXTicks.push_back(static_cast<float>(x));
    for (int x = -44000; x <= 44000; x += 1000) pane->fXTicks.push_back(static_cast<float>(x));
    for (int y = -4; y <= 4; ++y) pane->fYTicks.push_back(0.25f * static_cast<float>(y));
    const Orvanta::Color grid{1, 1, 1, 0.3f * fGridBrightness};
    pane->fXTickStyle = std::make_unique<FullLineTickBitmapStyle>(grid);
    pane->fYTickStyle = std::make_unique<FullLineTickBitmapStyle>(grid);
  }
}

void ScopeView::ApplyGridBrightness() {
  const Orvanta::Color grid{1, 1, 1, 0.3f * fGridBrightness};
  const Orvanta::Color line{1, 1, 1, fGridBrightness};
  GraphPane* panes[2] = {fTop.get(), fBottom.get()};
  for (int p = 0; p < 2; ++p) {
    panes[p]->fXTickStyle = std::make_unique<FullLineTickBitmapStyle>(grid);
    panes[p]->fYTickStyle = std::make_unique<FullLineTickBitmapStyle>(grid);
    panes[p]->SetPlotStyle(fZero[p], new StraightLinePlotStyle(line, 1.0f, false), false);
    panes[p]->SetPlotStyle(fTriggerLine[p], new StraightLinePlotStyle(line, 1.0f, false), false);
  }
}

void ScopeView::UpdateTrace(FFTProcessor& processor, uint32_t newFrames) {
  const double now = analysis::AnalysisTimeNow();
  fTrigger.forceCapture = false;
  bool hold = false;
  switch (fTrigger.mode) {
    case 1:
    case 2:
      fTrigger.forceCapture = fPressed;
      hold = fLastTriggerTime + fHoldoff > now && !fPressed;
      break;
    case 3: hold = !fArmed; break;
    default: break;
  }
  uint32_t span = std::min<uint32_t>(fSweep->refLength + newFrames, 8192);
  if (span > 1024) span -= 100;
  fSweep->candidateSpan = span;
  fSweep->searchLength = std::min<uint32_t>(newFrames, 8192);

  bool triggered = false;
  if (fSweep->length != 0 && newFrames != 0) {
    if (!fPaused && !hold)
      triggered = processor.CaptureTriggered(*fSweep, fChannels, fTrigger, static_cast<analysis::StabilizeMethod>(fStabilize));
    if (triggered) {
      fFill->dstOffset = fSweep->dstOffset + fSweep->length;
      fLastTriggerTime = now;
      fArmed = false;
    } else {
      const int64_t room = static_cast<int64_t>(kTracePoints) - fFill->dstOffset;
      const int64_t back = static_cast<int64_t>(fSweep->outFramesAfter) + newFrames;
      if (room > 0 && back > 0) {
        fFill->length = static_cast<uint32_t>(std::min(room, back));
        if (processor.CaptureLatest(*fFill, fChannels, static_cast<uint32_t>(back))) {
          fFill->dstOffset += fFill->length;
          fSweep->outFramesAfter = 0;
        }
      }
    }
  }
  const int state = hold ? 0 : triggered ? 2 : 1;
  if (fTriggerIndicator) fTriggerIndicator->SetState(state);

  if (triggered || fTraceDirty) {
    switch (fDisplayMode) {
      case kRight: fTop->RebuildPlot(fTraceRight); break;
      case kSplitScreen:
        fTop->RebuildPlot(fTraceLeft);
        fBottom->RebuildPlot(fTraceBottom);
        break;
      case kShared:
        fTop->RebuildPlot(fTraceLeft);
        fTop->RebuildPlot(fTraceRight);
        break;
      default: fTop->RebuildPlot(fTraceLeft); break;
    }
  }
  if (fOverlaysDirty) {
    for (int p = 0; p < 2; ++p) {
      GraphPane& pane = p == 0 ? *fTop : *fBottom;
      pane.RebuildPlot(fTriggerLine[p]);
    }
    for (int p = 0; p < 2; ++p) {
      GraphPane& pane = p == 0 ? *fTop : *fBottom;
      pane.RebuildPlot(fLevelLine[p]);
      pane.RebuildPlot(fNegativeLevelLine[p]);
    }
    fTop->RebuildPlot(fZero[0]);
    fBottom->RebuildPlot(fZero[1]);
  }
  if (triggered || fTraceDirty || fOverlaysDirty) {
    if (fTop->IsShown()) fTop->Changed();
    if (fDisplayMode == kSplitScreen && fBottom->IsShown()) fBottom->Changed();
  }
  fTraceDirty = fOverlaysDirty = false;

  if (fLevelMeters[0] && fLevelMeters[1]) {
    const float* m = processor.minMax;
    switch (fDisplayMode) {
      case kLeft: fLevelMeters[0]->UpdateRange(*fTop, m[0], m[1]); break;
      case kRight: fLevelMeters[0]->UpdateRange(*fTop, m[2], m[3]); break;
      case kSplitScreen:
        fLevelMeters[0]->UpdateRange(*fTop, m[0], m[1]);
        fLevelMeters[1]->UpdateRange(*fBottom, m[2], m[3]);
        break;
      case kShared:
        fLevelMeters[0]->UpdateRange(*fTop, m[0], m[1]);
        fLevelMeters[1]->UpdateRange(*fTop, m[2], m[3]);
        break;
      case kAdd: fLevelMeters[0]->UpdateRange(*fTop, m[4], m[5]); break;
      case kSubtract: fLevelMeters[0]->UpdateRange(*fTop, m[6], m[7]); break;
      default: break;
    }
  }
}

void ScopeView::ControlPointMoved(GraphControlPoint* point) {
  int moved = -1;
  for (int i = 0; i < 4; ++i)
    if (point == fRulers[i]) moved = i;
  if (moved < 0) return;
  MoveQuietly(*fRulers[(moved + 2) % 4], fRulers[moved]->fX);
  ReportRulerPair(fRulerReadout, *fRulers[0], *fRulers[1]);
}

bool ScopeView::SupportsFeature(int feature) { return feature == Orvanta::kFeatureMouseDown; }

void ScopeView::Draw(Orvanta::DrawingContext& context) { context.FillRect(GetBounds(), Orvanta::Color{0, 0, 0, 1}); }

void ScopeView::MouseDown(const Orvanta::Point&, int, bool) {
  fPressed = true;
  fArmed = true;
}

void ScopeView::MouseUp(int) { fPressed = false; }
