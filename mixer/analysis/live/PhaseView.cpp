#include "mixer/analysis/live/PhaseView.h"

#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "mixer/analysis/ColorMap.h"
#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/live/AnalysisPlotStyles.h"
#include "mixer/analysis/views/AnalysisMeters.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/graph/GraphPlotStyles.h"
#include "mixer/controls/graph/GraphTickStyles.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

namespace {
constexpr float kPi = 3.14159265358979f;
const Orvanta::Color kWhite{1, 1, 1, 1};
}  // namespace

PhaseView::PhaseView(Device* device, void*, VCEQAnalysisControllerClient* controller)
    : fDevice(device), fController(controller) {
  fProcessor = controller ? controller->GetFFTProcessor() : nullptr;
  fPane = std::make_unique<GraphPane>(nullptr);
  fPane->fBackground = std::make_unique<SolidGraphBkgd>(Orvanta::Color{0, 0, 0, 1});
  AddSubView(*fPane, 0, 0);
  fPane->SetVisible(true);
  fPane->fX.Set(-2 * kPi, 2 * kPi, false);
  fPane->fY.Set(10.0f, NyquistFrequency(), true);
  fPane->RebuildPlots();
  CreateTickStyles();

  auto* zero = new GraphData;
  ConstantGraphDataFunc nothing(0.0f);
  zero->Fill(2, -1.0f, 1.0f, nothing);
  fZeroLine = zero;
  fPane->AddPlot(zero, new StraightLinePlotStyle(kWhite, 1.0f, false));
  auto* centre = new GraphData;
  centre->Resize(2);
  centre->x[0] = centre->x[1] = 0.0f;
  centre->y[0] = -1.0f;
  centre->y[1] = 1.0f;
  fCentreLine = centre;
  fPane->AddPlot(centre, new StraightLinePlotStyle(kWhite, 1.0f, false));
  auto* phase = new GraphData;
  phase->Resize(kBins, 3);
  fPhaseData = phase;
  ClearPhaseData();
  fPane->AddPlot(phase, new PhaseScatterPlot(new analysis::SimpleColorMap(1, 1, 1), fFilterFloor, fFilterMaxDelta));
  ComputeFrequencyCoordinates();
  UpdateAxisLines();
}

PhaseView::~PhaseView() {
  if (fPane) fPane->RemoveFromSuperView();
  fPane.reset();
}

float PhaseView::SampleRate() const {
  Value* rate = fDevice ? fDevice->GetDeviceValue(kSampleRate) : nullptr;
  const float sr = rate ? rate->GetValue() : 44100.0f;
  return std::isfinite(sr) && sr > 0.0f ? sr : 44100.0f;
}

float PhaseView::NyquistFrequency() const { return SampleRate() * 0.5f; }

void PhaseView::SetSize(float width, float height) {
  const float w = std::isfinite(width) && width > 0 ? std::floor(width) : 0.0f;
  const float h = std::isfinite(height) && height > 0 ? std::floor(height) : 0.0f;
  SetFrameSize(w, h);
  fPane->SetCanvasSize(Orvanta::Rect{0, 0, w, h});
  fPane->SetFrameSize(w, h);
  fPane->RebuildPlots();
  ComputeFrequencyCoordinates();
  fDataDirty = true;
}

void PhaseView::ApplyAxes() {
  fPane->fX.log = fPolar && !fLinear;
  fPane->fX.SetRange();
  fPane->fY.log = !fLinear;
  fPane->fY.SetRange();
}

void PhaseView::SetFrequencyMode(bool linear) {
  fLinear = linear;
  ApplyAxes();
  ComputeFrequencyCoordinates();
  CreateTickStyles();
  fDataDirty = fAxesDirty = true;
}

void PhaseView::SetPolarMode(bool polar) {
  fPolar = polar;
  const float n = NyquistFrequency();
  // Each coordinate mode starts from its full range.
  if (polar) {
    fPane->fX.lo = fPane->fY.lo = -n;
    fPane->fX.hi = fPane->fY.hi = n;
  } else {
    fPane->fX.lo = -2 * kPi;
    fPane->fX.hi = 2 * kPi;
    fPane->fY.lo = 10.0f;
    fPane->fY.hi = n;
  }
  ApplyAxes();
  ComputeFrequencyCoordinates();
  CreatePlots();
  CreateTickStyles();
  UpdateAxisLines();
  fDataDirty = true;
}

void PhaseView::SetPlotStyle(int style) {
  fPlotStyle = style;
  CreatePlots();
  CreateTickStyles();
  fPane->RebuildPlot(fPhaseData);
  fDataDirty = true;
}

void PhaseView::RangeChanged() {
  fPane->fX.SetRange();
  fPane->fY.SetRange();
  fDataDirty = fAxesDirty = true;
}

void PhaseView::SetHorizontalZoom(float zoom) {
  if (!(zoom > 0.0f) || !std::isfinite(zoom)) return;
  const float centre = (fPane->fX.lo + fPane->fX.hi) * 0.5f;
  const float half = (fPolar ? NyquistFrequency() : kPi) / zoom;
  fPane->fX.lo = centre - half;
  fPane->fX.hi = centre + half;
  RangeChanged();
}

void PhaseView::SetHorizontalCentre(float centre) {
  if (!std::isfinite(centre)) return;
  const float scale = AngleScale();
  if (!(scale > 0.0f) || !std::isfinite(scale)) return;
  const float half = (fPolar ? NyquistFrequency() : kPi) / scale;
  fPane->fX.lo = centre - half;
  fPane->fX.hi = centre + half;
  RangeChanged();
}

void PhaseView::SetHorizontalMin(float value) {
  if (!std::isfinite(value)) return;
  fPane->fX.lo = value;
  RangeChanged();
}

void PhaseView::SetHorizontalMax(float value) {
  if (!std::isfinite(value)) return;
  fPane->fX.hi = value;
  RangeChanged();
}

float PhaseView::AngleScale() const {
  const float span = fPane->fX.hi - fPane->fX.lo;
  return (fPolar ? SampleRate() : 2 * kPi) / span;
}

void PhaseView::ZoomY(float zoom) {
  if (!(zoom > 0.0f) || !std::isfinite(zoom)) return;
  const float n = NyquistFrequency();
  const float half = fPolar ? n : (n - 10.0f) / 2;
  const float centre = (fPane->fY.lo + fPane->fY.hi) * 0.5f;
  fPane->fY.lo = centre - half / zoom;
  fPane->fY.hi = centre + half / zoom;
  RangeChanged();
}

void PhaseView::SetYCentre(float centre) {
  if (!std::isfinite(centre)) return;
  const float span = fPane->fY.hi - fPane->fY.lo;
  fPane->fY.lo = centre - span / 2;
  fPane->fY.hi = centre + span / 2;
  RangeChanged();
}

void PhaseView::SetYMin(float value) {
  if (!std::isfinite(value)) return;
  fPane->fY.lo = value;
  RangeChanged();
}

void PhaseView::SetYMax(float value) {
  if (!std::isfinite(value)) return;
  fPane->fY.hi = value;
  RangeChanged();
}

float PhaseView::YZoom() const {
  const float n = NyquistFrequency();
  const float half = fPolar ? n : (n - 10.0f) / 2;
  return half * 2 / (fPane->fY.hi - fPane->fY.lo);
}

void PhaseView::SetXGridPositions(const std::vector<float>& values) {
  fPane->fXTicks = values;
  fDataDirty = true;
}

void PhaseView::SetYGridPositions(const std::vector<float>& values) {
  fPane->fYTicks = values;
  fDataDirty = true;
}

void PhaseView::CreatePlots() {
  if (!fPane || !fPhaseData) return;
  std::unique_ptr<analysis::ColorMap> map;
  if (fColorMode == 0)
    map = std::make_unique<analysis::SimpleColorMap>(1.0f, 1.0f, 1.0f);
  else if (fColorMode == 1)
    map = std::make_unique<analysis::JetColorMap5>();
  GraphPlotStyle* style = nullptr;
  if (fPlotStyle == 0)
    style = fPolar ? static_cast<GraphPlotStyle*>(new PolarPhaseLinePlot(map.release(), fFilterFloor, fFilterMaxDelta))
                   : new PhaseLinePlot(map.release(), fFilterFloor, fFilterMaxDelta);
  else if (fPlotStyle == 1)
    style = fPolar ? static_cast<GraphPlotStyle*>(new PolarPhaseScatterPlot(map.release(), fFilterFloor, fFilterMaxDelta))
                   : new PhaseScatterPlot(map.release(), fFilterFloor, fFilterMaxDelta);
  if (style) fPane->SetPlotStyle(fPhaseData, style, false);
  fDataDirty = true;
}

void PhaseView::CreateTickStyles() {
  const Orvanta::Color colour{1, 1, 1, 0.3f * fBrightness};
  if (fPolar && !fLinear) {
    fPane->fXTickStyle = std::make_unique<ShortTickStyle>(colour, 1.0f, 5.0f);
    fPane->fYTickStyle = std::make_unique<ShortTickStyle>(colour, 1.0f, 5.0f);
  } else {
    fPane->fXTickStyle = std::make_unique<FullLineTickStyle>(colour, 1.0f);
    fPane->fYTickStyle = std::make_unique<FullLineTickStyle>(colour, 1.0f);
  }
}

void PhaseView::ApplyBrightness() {
  CreateTickStyles();
  const Orvanta::Color colour{1, 1, 1, fBrightness};
  fPane->SetPlotStyle(fZeroLine, new StraightLinePlotStyle(colour, 1.0f, false), true);
  fPane->SetPlotStyle(fCentreLine, new StraightLinePlotStyle(colour, 1.0f, false), true);
  fPane->Changed();
}

void PhaseView::FillAxisLines() {
  const float n = NyquistFrequency();
  ConstantGraphDataFunc nothing(0.0f);
  if (fPolar)
    fZeroLine->Fill(2, -n, n, nothing);
  else
    fZeroLine->Fill(2, -kPi, kPi, nothing);
  fCentreLine->x[0] = fCentreLine->x[1] = 0.0f;
  fCentreLine->y[0] = -n;
  fCentreLine->y[1] = n;
}

void PhaseView::UpdateAxisLines() {
  if (!fZeroLine || !fCentreLine) return;
  FillAxisLines();
  fAxesDirty = true;
}

void PhaseView::ClearPhaseData() {
  for (uint32_t i = 0; i < fPhaseData->count; ++i) {
    fPhaseData->x[i] = 0.0f;
    fPhaseData->extra[i] = kClearedLevel;
  }
  fDataDirty = true;
}

void PhaseView::ComputeFrequencyCoordinates() {
  const float nyq = NyquistFrequency();
  float* y = fPhaseData->y;
  for (uint32_t i = 0; i < kBins; ++i) {
    const float f = static_cast<float>(i) * nyq / 8192.0f;
    if (fPolar)
      // Bin 0 has no logarithm: -inf, which the styles leave out.
      y[i] = fLinear ? f : std::log10(f);
    else
      y[i] = std::floor((1.0f - fPane->fY.Map(f)) * fPane->fCanvasHeight);
  }
}

void PhaseView::RebuildIfDirty() {
  if (fAxesDirty) {
    ComputeFrequencyCoordinates();
    FillAxisLines();
    fPane->RebuildPlot(fZeroLine);
    fPane->RebuildPlot(fCentreLine);
  }
  if ((fDataDirty || fAxesDirty) && fPlotStyle <= 1) {
    fPane->RebuildPlot(fPhaseData);
    fPane->Changed();
  }
  fDataDirty = fAxesDirty = false;
}

void PhaseView::UpdatePlotData(analysis::FFTProcessor& processor, int32_t windows) {
  if (windows != 0 && !fFrozen) {
    processor.ComputeTransferPhase(fPhaseData->extra, fPhaseData->x);
    fDataDirty = true;
  }
  RebuildIfDirty();
  if (fCorrelationMeter) {
    fCorrelationMeter->fCorrelation = processor.correlation;
    fCorrelationMeter->Invalidate();
  }
}

bool PhaseView::SupportsFeature(int feature) { return feature == Orvanta::kFeatureNewBuffer; }

void PhaseView::Draw(Orvanta::DrawingContext& context) {
  if (fDataDirty || fAxesDirty) RebuildIfDirty();
  context.FillRect(GetBounds(), Orvanta::Color{0, 0, 0, 1});
}
