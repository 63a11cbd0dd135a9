#include "mixer/controls/eqgraph/VCEQGraphView.h"

#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/analysis/live/VCEQSpectrumDisplay.h"
#include "mixer/controls/eqgraph/EQPageConsoleClient.h"
#include "mixer/controls/graph/EQSmallUI.h"
#include "mixer/controls/graph/GraphControlPoints.h"
#include "mixer/controls/graph/GraphPlotStyles.h"
#include "mixer/controls/graph/GraphTickStyles.h"
#include "mixer/controls/graph/VCEQKernel.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

namespace {

constexpr float kLevelTable[4] = {3, 6, 12, 24};
constexpr Orvanta::Color kFillColours[7] = {
    {0.8f, 0.8f, 0.8f, 0.4f}, {1.0f, 0.6f, 0.0f, 0.6f},  {0.0f, 0.1f, 1.0f, 0.55f}, {0.8f, 0.0f, 0.0f, 0.6f},
    {0.95f, 1.0f, 0.0f, 0.6f}, {0.4f, 1.0f, 0.0f, 0.6f}, {0.8f, 0.8f, 0.8f, 0.4f}};
constexpr Orvanta::Color kPointColours[7] = {{0.8f, 0.8f, 0.8f, 1}, {1.0f, 0.6f, 0.0f, 1}, {0.1f, 0.2f, 1.0f, 1},
                                             {0.8f, 0.0f, 0.0f, 1}, {1.0f, 1.0f, 0.0f, 1}, {0.4f, 1.0f, 0.0f, 1},
                                             {0.8f, 0.8f, 0.8f, 1}};
constexpr int kPlotOrder[7] = {0, 6, 5, 1, 4, 3, 2};
constexpr float kLowestFrequency = 10.0f;
constexpr float kWhite[4] = {1, 1, 1, 1};

// The parameter numbers of a band's Values, in the table's order.
constexpr uint32_t kBandParameter[VCEQGraphView::kBandParams] = {kEQFreq, kEQGain, kEQQ, kEQBandEnabled, kEQType};

}  // namespace

VCEQGraphView::VCEQGraphView(Device* device, EQPageConsoleClient* client, VCEQAnalysisControllerClient* controller,
                             int binReductionLevel)
    : fDevice(device),
      fConsoleClient(client),
      fController(controller),
      fBinReductionLevel(binReductionLevel) {
  fPane = std::make_unique<GraphPane>(this);
  fPane->fBackground = std::make_unique<TransparentGraphBkgd>();

  const float sr = GetSampleRate();
  MakeKernel();
  fBandData = std::make_unique<DataForUI>(0, false, sr, fDevice);

  fPane->fX.Set(kLowestFrequency, sr / 2, true);
  fPane->fY.Set(-150.0f, kLevelTable[fLevelRangeIndex], false);
  BuildXTicks();
  fPane->fYTicks.clear();
  for (float y = 24; y >= -150; y -= 6) fPane->fYTicks.push_back(y);
  fPane->fXTickStyle = std::make_unique<FullLineTickStyle>(Orvanta::Color{1, 1, 1, 0.2f}, 1.0f);
  fPane->fYTickStyle = std::make_unique<FullLineTickStyle>(Orvanta::Color{1, 1, 1, 0.2f}, 1.0f);

  ConstantGraphDataFunc zero(0);
  auto zeroLine = std::make_unique<GraphData>();
  zeroLine->Fill(2, fPane->fX.lo, fPane->fX.hi, zero);
  fZeroLine = zeroLine.release();
  fPane->AddPlot(fZeroLine, new LinePlotStyle(Orvanta::Color{1, 1, 1, 1}, 0.5f, true));
  for (int band = 0; band < kBands; ++band) fBandCurves[band] = new GraphData();
  for (int band : kPlotOrder) fPane->AddPlot(fBandCurves[band], new FilledToYPlotStyle(kFillColours[band], 0.0f));
  fCurve = new GraphData();
  fPane->AddPlot(fCurve, new LinePlotStyle(Orvanta::Color{1, 1, 1, 1}, 1.0f, false));

  for (int i = 0; i < 2; ++i) {
    auto* point = new BandwidthControlPoint(*fPane, i == 0, nullptr);
    point->fVisible = false;
    point->fLimited = false;
    point->fColour = Orvanta::Color{kWhite[0], kWhite[1], kWhite[2], kWhite[3]};
    point->fBarWidth = 1.5f;
    point->fHalfGap = 1.5f;
    fBandwidthPoints[i] = point;
  }
  fBandwidthController = std::make_unique<BandwidthControlPointController>(fBandwidthPoints[0], fBandwidthPoints[1]);
  fBandwidthController->fQOffset = 0.2f;
  for (auto* point : fBandwidthPoints) {
    point->fListener = fBandwidthController.get();
    fPane->AddControlPoint(point);
  }

  for (int band = 0; band < kBands; ++band) {
    auto* point = new FreqGainControlPoint(*fPane, band);
    point->fLimited = false;
    point->fMinX = 20.0f;
    point->fMaxX = 20000.0f;
    const bool filter = band == 0 || band == 6;
    point->fMinY = filter ? 0.0f : -20.0f;
    point->fMaxY = filter ? 0.0f : 20.0f;
    point->SetPosition(point->fX, point->fY);
    fPane->AddControlPoint(point);
    fBandPoints[band] = point;
    fBandOfPoint[point] = band;
  }

  // The spectrum lines go onto the pane after the EQ plots; the display
  // goes under the pane.
  fSpectrum = std::make_unique<VCEQSpectrumDisplay>(fDevice, *fPane, fController,
                                                    uint32_t(binReductionLevel > 0 ? binReductionLevel : 0));
  AddSubView(*fSpectrum, 0, 0);
  fSpectrum->SetVisible(true);
  AddSubView(*fPane, 0, 0);
  fPane->SetVisible(true);
  fSpectrum->fFrequencyRangeChanged = [this] {
    if (fCurveResolution) RefillCurveX(fPane->fX.lo, fPane->fX.hi);
    RebuildCurve();
  };
  fSpectrum->fDisplaysChanged = [this] {
    if (!fConsoleClient) return;
    auto found = fBandOfPoint.find(fSelectedBandPoint);
    fConsoleClient->BandSelected(fSelectedBandPoint, found == fBandOfPoint.end() ? 0 : found->second, this);
  };
}

VCEQGraphView::~VCEQGraphView() {
  DetachValues();
  // The display holds the pane; the pane owns the points, which detach
  // while their Values are still alive.
  fSpectrum.reset();
  fPane.reset();
}

float VCEQGraphView::GetSampleRate() {
  Value* rate = fSampleRateValue ? fSampleRateValue : fDevice ? fDevice->GetDeviceValue(kSampleRate) : nullptr;
  const float sr = rate ? rate->GetValue() : 0.0f;
  // A rate the hardware has not reported yet counts as 44.1 kHz.
  return std::isfinite(sr) && sr > 0.0f ? sr : 44100.0f;
}

void VCEQGraphView::MakeKernel() { fKernel = std::make_unique<VCEQKernel>(GetSampleRate()); }

void VCEQGraphView::BuildXTicks() {
  auto& ticks = fPane->fXTicks;
  ticks.clear();
  const float sr = GetSampleRate();
  if (!fLinearFrequency) {
    for (double decade = 10; decade < sr; decade *= 10)
      for (int k = 1; k <= 9; ++k) ticks.push_back(float(k * decade));
    return;
  }
  const int multiple = int(std::floor(sr / 44100.0f));
  const float step = multiple == 1 ? 1000.0f : multiple == 2 ? 2000.0f : multiple == 4 ? 5000.0f : 0.0f;
  if (step <= 0) return;
  for (float f = step; f < sr; f += step) ticks.push_back(f);
}

void VCEQGraphView::BuildYTicks() {
  auto& ticks = fPane->fYTicks;
  ticks.clear();
  if (fEQShown)
    for (float y = 24; y >= -24; y -= 6) ticks.push_back(y);
  ticks.insert(ticks.end(), fLevelTicks.begin(), fLevelTicks.end());
  fPane->Changed();
}

void VCEQGraphView::BindValue(Value*& slot, Value* value) {
  if (slot == value) return;
  ReleaseValue(slot);
  slot = value;
  if (slot) slot->AddListener(this);
}

void VCEQGraphView::ReleaseValue(Value*& slot) {
  if (slot) slot->RemoveListener(this);
  slot = nullptr;
}

void VCEQGraphView::HideBandwidthPoints() {
  fBandwidthController->Detach();
  for (auto* point : fBandwidthPoints) {
    if (point->fSelected) point->SetSelected(false);
    point->fVisible = false;
    point->fSelectable = false;
  }
  fPane->Changed();
}

void VCEQGraphView::SetChannel(uint32_t channel, bool isOutput, int analysisSource) {
  fChannel = channel;
  fIsOutput = isOutput;
  SetAnalysisSource(analysisSource);
  if (fDevice) {
    BindValue(fSampleRateValue, fDevice->GetDeviceValue(kSampleRate));
    if (GetSampleRate() != fKernel->SampleRate()) SampleRateChanged();

    const bool inRange = isOutput ? channel < fDevice->OutputChannelCount() : channel < fDevice->InputChannelCount();
    auto get = [&](uint32_t section, uint32_t parameter) -> Value* {
      if (!inRange) return nullptr;
      return isOutput ? fDevice->GetOutputValue(channel, section, parameter)
                      : fDevice->GetInputValue(channel, section, parameter);
    };
    BindValue(fEQEnableValue, get(kEQ, kEQEnable));
    fEQEnabled = fEQEnableValue ? fEQEnableValue->GetValue() == 1.0f : true;
    for (int band = 0; band < kBands; ++band) {
      const uint32_t section = kEQ_HPF + uint32_t(band);
      const bool filter = band == 0 || band == 6;
      for (int p = 0; p < kBandParams; ++p) {
        const bool gainOrQ = kBandParameter[p] == kEQGain || kBandParameter[p] == kEQQ;
        BindValue(fBandValues[band][p], filter && gainOrQ ? nullptr : get(section, kBandParameter[p]));
      }
      fBandPoints[band]->SetValues(fBandValues[band][0], filter ? nullptr : fBandValues[band][1],
                                   fBandValues[band][3]);
    }
  }
  HideBandwidthPoints();
  fBandData->SetChannel(channel, isOutput);
  RebuildCurve();
}

void VCEQGraphView::DetachValues() {
  for (auto& band : fBandValues)
    for (auto*& value : band) ReleaseValue(value);
  ReleaseValue(fEQEnableValue);
  ReleaseValue(fSampleRateValue);
  for (auto* point : fBandPoints)
    if (point) point->Detach();
  if (fBandwidthController) fBandwidthController->Detach();
  if (fBandData) fBandData->SetChannel(fChannel, fIsOutput);
  if (fPane) RebuildCurve();
}

void VCEQGraphView::SetEQShown(bool shown) {
  if (shown == fEQShown) return;
  fEQShown = shown;
  if (!shown) {
    fSelectedBandPoint = nullptr;
    DetachValues();
  } else {
    SetChannel(fChannel, fIsOutput, GetAnalysisSource());
  }
  for (auto* point : fBandPoints) {
    if (!shown && point->fSelected) point->SetSelected(false);
    point->fVisible = shown;
  }
  if (!shown) HideBandwidthPoints();
  BuildYTicks();
  RebuildCurve();
}

void VCEQGraphView::SetLevelTicks(const std::vector<float>& values) {
  fLevelTicks.clear();
  for (float v : values) fLevelTicks.push_back(v + 24.0f);
  BuildYTicks();
}

void VCEQGraphView::SetFrequencyTicks(const std::vector<float>& values) {
  fPane->fXTicks = values;
  fPane->Changed();
}

void VCEQGraphView::SetLinearFrequency(bool linear) {
  fLinearFrequency = linear;
  fPane->fX.log = !linear;
  fPane->fX.SetRange();
  fPane->RebuildPlots();
  BuildXTicks();
  if (fConsoleClient) fConsoleClient->FrequencyScaleChanged();
  fSpectrum->RebuildColumnMap();
  fSpectrum->RepaintSpectrogram();
  fPane->Changed();
}

void VCEQGraphView::SetEQYMin(float v) {
  fPane->fY.lo = v;
  fPane->fY.SetRange();
  fPane->RebuildPlots();
  fPane->Changed();
}

void VCEQGraphView::SetEQYMax(float v) {
  fPane->fY.hi = v;
  fPane->fY.SetRange();
  fPane->RebuildPlots();
  fPane->Changed();
}

void VCEQGraphView::CreateGridStyle() {
  const Orvanta::Color grid{1, 1, 1, 0.5f * fGridBrightness};
  fPane->fXTickStyle = std::make_unique<FullLineTickStyle>(grid, 1.0f);
  fPane->fYTickStyle = std::make_unique<FullLineTickStyle>(grid, 1.0f);
  fPane->Changed();
}

void VCEQGraphView::RefillCurveX(float low, float high) {
  ConstantGraphDataFunc zero(0);
  fCurve->FillLog(fCurveResolution, low, high, zero);
  for (auto* data : fBandCurves) data->FillLog(fCurveResolution, low, high, zero);
}

void VCEQGraphView::RebuildCurve() {
  if (fCurveResolution == 0 || !fCurve->x) {
    for (auto* data : fBandCurves) fPane->SetPlotVisible(data, false);
    fPane->SetPlotVisible(fCurve, false);
    fPane->Changed();
    return;
  }
  for (int band = 0; band < kBands; ++band) {
    GraphData* data = fBandCurves[band];
    if (fEQShown && fBandFillsShown && fBandData->IsBandEnabled(band)) {
      fKernel->ComputeResponse(*fBandData, data->x, data->y, data->count, 1u << band);
      fPane->SetPlotVisible(data, true);
      fPane->RebuildPlot(data);
    } else {
      fPane->SetPlotVisible(data, false);
    }
  }
  if (fEQShown) {
    fKernel->ComputeResponse(*fBandData, fCurve->x, fCurve->y, fCurve->count, 0x7F);
    fPane->SetPlotVisible(fCurve, true);
    const Orvanta::Color colour = fEQEnabled ? Orvanta::Color{1, 1, 1, 1} : Orvanta::Color{0.5f, 0.5f, 0.5f, 1};
    fPane->SetPlotStyle(fCurve, new LinePlotStyle(colour, 1.0f, false), true);
  } else {
    fPane->SetPlotVisible(fCurve, false);
  }
  fPane->Changed();
}

void VCEQGraphView::SampleRateChanged() {
  const float sr = GetSampleRate();
  MakeKernel();
  fBandData->fSampleRate = sr;
  fBandData->fRadiansPerSample = float(2 * 3.14159265358979323846 / sr);
  BuildXTicks();
  if (fCurveResolution) RefillCurveX(fPane->fX.lo, fPane->fX.hi);
  RebuildCurve();
  fSpectrum->ResetSpectrum();
  fSpectrum->RepaintSpectrogram();
  if (fConsoleClient) fConsoleClient->FrequencyScaleChanged();
}

void VCEQGraphView::PositionChanged(Value* value, float position) {
  if (!value) return;
  if (value == fSampleRateValue) {
    SampleRateChanged();
    return;
  }
  if (value == fEQEnableValue) {
    fEQEnabled = position == 1.0f;
    RebuildCurve();
    return;
  }
  for (auto& band : fBandValues)
    for (Value* bound : band)
      if (bound == value) {
        RebuildCurve();
        return;
      }
}

void VCEQGraphView::SelectionChanged(uint32_t count, GraphControlPoint* point) {
  fSelectedBandPoint = dynamic_cast<FreqGainControlPoint*>(point);
  if (!fSelectedBandPoint) {
    if (fConsoleClient) fConsoleClient->BandSelected(nullptr, 0, this);
    HideBandwidthPoints();
    return;
  }
  const int band = fBandOfPoint[fSelectedBandPoint];
  if (fConsoleClient) fConsoleClient->BandSelected(fSelectedBandPoint, band, this);
  if (fBandObserver) fBandObserver->BandHovered(uint32_t(band));
  if (count == 1 && band >= 1 && band <= 5) {
    fBandwidthController->SetValues(fBandValues[band][0], fBandValues[band][2]);
    for (auto* handle : fBandwidthPoints) {
      handle->fVisible = true;
      handle->fSelectable = false;
      handle->fColour = kPointColours[band];
    }
    fBandwidthController->Refresh();
    fPane->Changed();
  } else {
    HideBandwidthPoints();
  }
}

void VCEQGraphView::BackgroundClicked(int modifiers, bool) {
  if (!(modifiers & kGraphAltKey) || !fEQEnableValue) return;
  fEQEnabled = !fEQEnabled;
  fEQEnableValue->SetFromControl(fEQEnabled ? 1.0f : 0.0f, 0, this);
  if (CoreDevice* core = fEQEnableValue->GetCoreDevice()) core->CommitEdit(true);
  RebuildCurve();
}

void VCEQGraphView::MouseHover(bool left, const Orvanta::Point&, int) {
  const bool hovering = !left && IsShown();
  if (hovering == fHovering) return;
  fHovering = hovering;
  const bool labels = hovering && (GetAnalysisMode() & kShowSpectrogram);
  for (auto* point : fBandPoints) point->fLarge = labels;
  fPane->Changed();
  if (fConsoleClient)
    fConsoleClient->BandSelected(fSelectedBandPoint, fSelectedBandPoint ? fBandOfPoint[fSelectedBandPoint] : 0, this);
}

bool VCEQGraphView::SupportsFeature(int feature) { return feature == Orvanta::kFeatureHover; }

void VCEQGraphView::Draw(Orvanta::DrawingContext& context) {
  context.FillRect(GetBounds(), Orvanta::Color{0, 0, 0, 1});
}

void VCEQGraphView::SetGraphSize(float width, float height) {
  SetFrameSize(width, height);
  // The display sizes the pane (canvas and frame) with itself.
  fSpectrum->SetGraphSize(width, height);
  fCurveResolution = width > 0 ? uint32_t(std::floor(width)) : 0;
  if (fCurveResolution) RefillCurveX(kLowestFrequency, GetNyquist());
  RebuildCurve();
}
