#include "mixer/controls/graph/DynamicsSmallUI.h"

#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/graph/GraphControlPoints.h"
#include "mixer/controls/graph/GraphPlotStyles.h"
#include "mixer/controls/graph/GraphTickStyles.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/points/ValuePreemptiveWithControlPoints.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

namespace {

constexpr int kBackgroundEQSmallUI = 7;
constexpr int kDynamicsSmallDisplay = 43;

}  // namespace

float CompressorGain(float x, float threshold, float ratio, float knee) {
  const float l = (ratio - 1) / ratio;
  const float lower = threshold - knee, upper = threshold + knee;
  if (lower > x) return 0;
  // A knee of 0 has lower == upper: no quadratic part, no division by 0.
  if (upper > x) return -0.25f * l * knee * ((x - lower) / knee) * ((x - lower) / knee);
  return (threshold - x) * l;
}

DynamicsSmallUI::DynamicsSmallUI(Device* device)
    : fDevice(device), fBackground(GetUIImage(kBackgroundEQSmallUI)), fDisplay(GetUIImage(kDynamicsSmallDisplay)) {
  SetFrameSize(82, 89);
  SetVisible(true);
  fMeter = std::make_unique<DynamicsLevelsSmall>();
  AddSubView(*fMeter, 57, 5);
  fMeter->SetVisible(true);

  fPane = std::make_unique<GraphPane>(this);
  AddSubView(*fPane, 8, 6);
  fPane->SetCanvasSize(Orvanta::Rect{8, 6, 45, 45});
  fPane->SetFrameSize(45, 45);
  fPane->RebuildAll();
  fPane->SetVisible(true);
  fPane->fBackground = std::make_unique<SolidGraphBkgd>(Orvanta::Color{0, 0, 0, 0});
  fPane->fX.Set(-48, 0, false);
  fPane->fY.Set(-48, 0, false);
  fPane->fXTicks = fPane->fYTicks = {-48, -36, -24, -12, 0};
  const Orvanta::Color grid{0, 0.48f, 0.63f, 1.0f};
  fPane->fXTickStyle = std::make_unique<FullLineTickStyle>(grid, 1.0f);
  fPane->fYTickStyle = std::make_unique<FullLineTickStyle>(grid, 1.0f);

  ConstantGraphDataFunc zero(0);
  fCurve = new GraphData;
  fCurve->Fill(kPoints, -48, 0, zero);
  fPane->AddPlot(fCurve, new LinePlotStyle(Orvanta::Color{1, 1, 1, 1}, 2.0f, false));

  fThresholdPoint = new ThresholdControlPoint(*fPane);
  fThresholdPoint->fMinX = -48, fThresholdPoint->fMaxX = 0;
  fThresholdPoint->fMinY = -48, fThresholdPoint->fMaxY = 0;
  fThresholdPoint->SetPosition(fThresholdPoint->fX, fThresholdPoint->fY);
  fPane->AddControlPoint(fThresholdPoint);

  fThresholdKnob = std::make_unique<SmallKnobController>(0);
  fThresholdKnob->SetFrameSize(31, 31);
  AddSubView(*fThresholdKnob, 13, 55);
  fThresholdKnob->SetVisible(true);
  fRatioKnob = std::make_unique<SmallKnobController>(0);
  fRatioKnob->SetFrameSize(31, 31);
  AddSubView(*fRatioKnob, 40, 55);
  fRatioKnob->SetVisible(true);
  UpdateCurve();
}

DynamicsSmallUI::~DynamicsSmallUI() {
  DetachAll();
  fThresholdKnob.reset();
  fRatioKnob.reset();
  fMeter.reset();
  fPane.reset();
}

void DynamicsSmallUI::SetChannel() {
  if (!fDevice) return;
  Device& d = *fDevice;
  auto strip = [&](uint32_t parameter, uint32_t side = 0) {
    return fIsOutput ? d.GetOutputStripValue(fStrip, kComp, parameter, side)
                     : d.GetInputStripValue(fStrip, kComp, parameter, side);
  };
  bool stereo = true;
  if (!fIsOutput) {
    Value* pair = d.GetInputStripValue(fStrip, 0, kInputIsStereoPair, 0);
    stereo = !pair || CurrentPosition(*pair) != 0.0f;
  }
  auto* ratio = dynamic_cast<ValuePreemptiveWithControlPoints*>(strip(kCompRatio));
  fRatioKnob->SetValue(ratio);
  if (ratio) {
    fRatio = ratio;
    ratio->AddListener(this);
  }
  auto* threshold = dynamic_cast<ValuePreemptiveWithControlPoints*>(strip(kCompThresh));
  fThresholdKnob->SetValue(threshold);
  fThresholdPoint->SetValue(threshold);
  if (threshold) {
    fThresholdPoint->Attach();
    fThreshold = threshold;
    threshold->AddListener(this);
  }
  if ((fTrim = strip(6))) fTrim->AddListener(this);
  if ((fKnee = strip(7))) fKnee->AddListener(this);

  if (stereo) {
    fMeter->BindThree(strip(9, 0), strip(9, 1), strip(13));
    Value* left = strip(11, 0);
    Value* right = strip(11, 1);
    if (left && right) fMeter->BindStereoSecondary(left, right);
  } else {
    fMeter->BindStereo(strip(9), strip(13));
    if (Value* second = strip(11, 0)) fMeter->BindMonoSecondary(second);
  }
  if (Value* hold = d.GetDeviceValue(kPeakHoldTime)) fMeter->BindPeakHoldValue(hold);
  UpdateCurve();
}

void DynamicsSmallUI::DetachAll() {
  for (Value** v : {&fThreshold, &fRatio, &fTrim, &fKnee}) {
    if (*v) (*v)->RemoveListener(this);
    *v = nullptr;
  }
  if (fThresholdPoint) fThresholdPoint->Detach();
  if (fThresholdKnob) fThresholdKnob->ClearValue();
  if (fRatioKnob) fRatioKnob->ClearValue();
  if (fMeter) fMeter->DetachValues();
}

void DynamicsSmallUI::UpdateCurve() {
  const float R = fRatio ? fRatio->GetValue() : 1.0f;
  const float T = fThreshold ? fThreshold->GetValue() : 0.0f;
  const float G = fTrim ? fTrim->GetValue() : 0.0f;
  const float K = fKnee ? fKnee->GetValue() : 4.0f;
  const float g0 = CompressorGain(0, T, R, K);
  for (uint32_t i = 0; i < fCurve->count; ++i) {
    const float x = fCurve->x[i];
    fCurve->y[i] = x + CompressorGain(x, T, R, K) + G - g0;
  }
  fPane->SetPlotStyle(fCurve, new LinePlotStyle(Orvanta::Color{1, 1, 1, 1}, 2.0f, false), true);
  fPane->Changed();
}

void DynamicsSmallUI::PositionChanged(Value* value, float) {
  if (value && (value == fThreshold || value == fRatio || value == fTrim || value == fKnee)) UpdateCurve();
}

void DynamicsSmallUI::Draw(Orvanta::DrawingContext& context) {
  if (fBackground) context.DrawImage(*fBackground, Orvanta::Point{2, 0});
  if (fDisplay) context.DrawImageInRect(*fDisplay, Orvanta::Rect{4, 2, 74, 53});
  context.SetFont(1, 8, Orvanta::Color{0, 0, 0, 1});
  context.DrawText(Orvanta::GetLocalizedString("T"), 2, Orvanta::Rect{10, 58, 9, 9});
  context.DrawText(Orvanta::GetLocalizedString("R"), 2, Orvanta::Rect{64, 58, 10, 9});
}
