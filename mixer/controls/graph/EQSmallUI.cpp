#include "mixer/controls/graph/EQSmallUI.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/graph/GraphPlotStyles.h"
#include "mixer/controls/graph/GraphTickStyles.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/points/ValuePreemptiveWithControlPoints.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

namespace {

constexpr int kBackgroundEQSmallUI = 7;
constexpr float kGainScale[4] = {3, 6, 12, 24};
constexpr Orvanta::Color kBandColours[7] = {
    {0.8f, 0.8f, 0.8f, 0.4f}, {1.0f, 0.6f, 0.0f, 0.6f},  {0.0f, 0.1f, 1.0f, 0.55f}, {0.8f, 0.0f, 0.0f, 0.6f},
    {0.95f, 1.0f, 0.0f, 0.6f}, {0.4f, 1.0f, 0.0f, 0.6f}, {0.8f, 0.8f, 0.8f, 0.4f}};
constexpr int kPlotOrder[7] = {0, 6, 5, 1, 4, 3, 2};
constexpr float kLowest = 10, kHighest = 22050;

ValuePreemptiveWithControlPoints* PointValue(Value* v) { return dynamic_cast<ValuePreemptiveWithControlPoints*>(v); }

}  // namespace

DataForUI::DataForUI(uint32_t channel, bool output, float sampleRate, Device* device)
    : fChannel(channel),
      fOutput(output),
      fRadiansPerSample(float(2 * 3.14159265358979323846 / sampleRate)),
      fSampleRate(sampleRate),
      fDevice(device) {}

Value* DataForUI::GetBandValue(int band, uint32_t parameter) {
  if (!fDevice || band < 0 || band > 6) return nullptr;
  const uint32_t section = uint32_t(band) + kEQ_HPF;
  if (fOutput) {
    if (fChannel >= fDevice->OutputChannelCount()) return nullptr;
    return fDevice->GetOutputValue(fChannel, section, parameter);
  }
  if (fChannel >= fDevice->InputChannelCount()) return nullptr;
  return fDevice->GetInputValue(fChannel, section, parameter);
}

float DataForUI::Frequency(int band) {
  auto* v = PointValue(GetBandValue(band, kEQFreq));
  return v ? v->GetValue() * fRadiansPerSample : 500.0f;
}

float DataForUI::GainDb(int band) {
  auto* v = PointValue(GetBandValue(band, kEQGain));
  return v ? v->GetValue() : 0.0f;
}

float DataForUI::Q(int band) {
  auto* v = PointValue(GetBandValue(band, kEQQ));
  return v ? v->GetValue() : 1.0f;
}

int DataForUI::Order(int band) {
  Value* v = GetBandValue(band, kEQType);
  return v ? int(v->GetValue()) + 1 : 2;
}

int DataForUI::FilterType(int band) {
  if (band == 0) return 4;
  if (band == 6) return 3;
  if (band < 1 || band > 5) return 5;
  Value* v = GetBandValue(band, kEQType);
  if (!v) return 5;
  const int t = int(v->GetValue());
  if (t >= 0 && t <= 3) return t + 5;
  if (t == 4) return band == 1 ? 1 : band == 5 ? 2 : 5;
  return 5;
}

bool DataForUI::IsBandEnabled(int band) {
  Value* v = GetBandValue(band, kEQBandEnabled);
  return v && CurrentPosition(*v) == 1.0f;
}

EQSmallUI::EQSmallUI(Device* device)
    : fDevice(device), fBackground(GetUIImage(kBackgroundEQSmallUI)) {
  SetFrameSize(82, 89);
  SetVisible(true);
  fPane = std::make_unique<GraphPane>(this);
  AddSubView(*fPane, 4, 2);
  fPane->SetCanvasSize(Orvanta::Rect{4, 2, 73, 53});
  fPane->SetFrameSize(73, 53);
  fPane->RebuildAll();
  fPane->SetVisible(true);
  fPane->fBackground = std::make_unique<SolidGraphBkgd>(Orvanta::Color{0, 0, 0, 1});

  fKernel = std::make_unique<VCEQKernel>(44100.0f);
  fData = std::make_unique<DataForUI>(0, false, 44100.0f, device);

  fPane->fX.Set(kLowest, kHighest, true);
  fPane->fY.Set(-24, 24, false);
  fPane->RebuildPlots();
  fPointCount = uint32_t(8 * fPane->GetFrameSize().width);

  for (float decade = 10; decade < 44100; decade *= 10)
    for (int i = 1; i <= 9; ++i) fPane->fXTicks.push_back(decade * float(i));
  for (int db = -24; db <= 24; db += 6) fPane->fYTicks.push_back(float(db));
  const Orvanta::Color grid{0.3f, 0.3f, 0.3f, 0.45f};
  fPane->fXTickStyle = std::make_unique<FullLineTickStyle>(grid, 1.0f);
  fPane->fYTickStyle = std::make_unique<FullLineTickStyle>(grid, 1.0f);

  ConstantGraphDataFunc zero(0);
  for (int band : kPlotOrder) {
    auto* data = new GraphData;
    data->FillLog(fPointCount, kLowest, kHighest, zero);
    fBandData[band] = data;
    fPane->AddPlot(data, new FilledToYPlotStyle(kBandColours[band], 0));
  }
  fSum = new GraphData;
  fSum->FillLog(fPointCount, kLowest, kHighest, zero);
  fPane->AddPlot(fSum, new LinePlotStyle(Orvanta::Color{1, 1, 1, 1}, 2.0f, false));

  const float origins[5][2] = {{-1, 55}, {26, 55}, {53, 55}, {13, 55}, {40, 55}};
  for (int i = 0; i < 5; ++i) {
    fKnobs[i] = std::make_unique<SmallKnobController>(1);
    fKnobs[i]->SetFrameSize(31, 31);
    AddSubView(*fKnobs[i], origins[i][0], origins[i][1]);
    fKnobs[i]->SetVisible(false);
  }
}

EQSmallUI::~EQSmallUI() {
  Unbind();
  for (int i = 4; i >= 0; --i) fKnobs[i].reset();
  fPane.reset();
}

void EQSmallUI::Listen(Value*& slot, Value* value) {
  slot = value;
  if (value) value->AddListener(this);
}

void EQSmallUI::SetBand(uint32_t strip, int band, bool output, bool showAll) {
  Unbind();
  fBand = band, fStrip = strip, fOutput = output, fShowAll = showAll;
  // A strip the device does not have binds nothing (no channel has this
  // number), rather than some other strip's channel.
  int channel = 0;
  if (fDevice && fDevice->StripChannelFor(strip, output, &channel) && channel >= 0) fChannel = uint32_t(channel);
  else fChannel = UINT32_MAX;
  fData->SetChannel(fChannel, output);

  if (band >= 1 && band <= 5) {
    fKnobs[1]->SetValue(fData->GetBandValue(band, kEQFreq));
    fKnobs[0]->SetValue(fData->GetBandValue(band, kEQGain));
    fKnobs[2]->SetValue(fData->GetBandValue(band, kEQQ));
  } else {
    fKnobs[3]->SetValue(fData->GetBandValue(0, kEQFreq));
    fKnobs[4]->SetValue(fData->GetBandValue(6, kEQFreq));
  }
  Value* enable = nullptr;
  if (fDevice) {
    if (output) {
      if (fChannel < fDevice->OutputChannelCount()) enable = fDevice->GetOutputValue(fChannel, kEQ, kEQEnable);
    } else if (fChannel < fDevice->InputChannelCount()) {
      enable = fDevice->GetInputValue(fChannel, kEQ, kEQEnable);
    }
  }
  Listen(fEQEnable, enable);
  fEQOn = !enable || CurrentPosition(*enable) == 1.0f;
  for (int b = 0; b < kBands; ++b) {
    Listen(fFrequency[b], fData->GetBandValue(b, kEQFreq));
    Listen(fGain[b], fData->GetBandValue(b, kEQGain));
    Listen(fQ[b], fData->GetBandValue(b, kEQQ));
    Listen(fOnOff[b], fData->GetBandValue(b, kEQBandEnabled));
    Listen(fType[b], fData->GetBandValue(b, kEQType));
  }
  static const uint32_t kKnobColour[7] = {6, 4, 1, 5, 7, 2, 6};
  const bool filters = band == 0 || band == 6;
  for (int i = 0; i < 5; ++i) {
    const bool filterKnob = i >= 3;
    fKnobs[i]->SetColor(filters ? 6 : kKnobColour[band >= 0 && band < 7 ? band : 0]);
    fKnobs[i]->SetVisible(filterKnob == filters);
  }
  RecomputeCurves();
  Invalidate();
}

void EQSmallUI::Unbind() {
  for (auto& knob : fKnobs)
    if (knob) knob->ClearValue();
  auto drop = [this](Value*& v) {
    if (v) v->RemoveListener(this);
    v = nullptr;
  };
  drop(fEQEnable);
  for (int b = 0; b < kBands; ++b) {
    drop(fFrequency[b]);
    drop(fGain[b]);
    drop(fQ[b]);
    drop(fOnOff[b]);
    drop(fType[b]);
  }
}

uint32_t EQSmallUI::BandMask() const {
  if (fShowAll) return 127;
  if (fBand >= 1 && fBand <= 5) return 1u << fBand;
  return 65;
}

void EQSmallUI::RecomputeCurves() {
  const uint32_t mask = BandMask();
  // The bands' curves and their sum in one pass when they share the sum's
  // frequencies.
  float* bandOut[kBands] = {};
  bool shared = true;
  for (int i = 0; i < kBands && shared; ++i) {
    GraphData* d = fBandData[i];
    if (!(mask & (1u << i)) || !fData->IsBandEnabled(i)) continue;
    shared = d->count == fSum->count &&
             (d->x == fSum->x || std::equal(d->x, d->x + d->count, fSum->x));
    bandOut[i] = d->y;
  }
  if (shared) fKernel->ComputeResponses(*fData, fSum->x, bandOut, fSum->y, fSum->count, mask);
  for (int i = 0; i < kBands; ++i) {
    GraphData* d = fBandData[i];
    if ((mask & (1u << i)) && fData->IsBandEnabled(i)) {
      if (!shared) fKernel->ComputeResponse(*fData, d->x, d->y, d->count, 1u << i);
      fPane->SetPlotVisible(d, true);
      fPane->RebuildPlot(d);
    } else {
      fPane->SetPlotVisible(d, false);
    }
  }
  if (!shared) fKernel->ComputeResponse(*fData, fSum->x, fSum->y, fSum->count, mask);
  const Orvanta::Color colour = fEQOn ? Orvanta::Color{1, 1, 1, 1} : Orvanta::Color{0.5f, 0.5f, 0.5f, 1};
  fPane->SetPlotStyle(fSum, new LinePlotStyle(colour, 1.0f, false), true);
  fPane->Changed();
}

void EQSmallUI::SetScale(int index) {
  if (index < 0 || index > 3) return;
  fScale = index;
  fPane->fY.Set(-kGainScale[index], kGainScale[index], false);
  fPane->RebuildPlots();
  RecomputeCurves();
}

void EQSmallUI::PositionChanged(Value* value, float position) {
  if (!value) return;
  if (value == fEQEnable) {
    fEQOn = position == 1.0f;
    RecomputeCurves();
    return;
  }
  for (int b = 0; b < kBands; ++b)
    if (value == fFrequency[b] || value == fGain[b] || value == fQ[b] || value == fOnOff[b] || value == fType[b]) {
      RecomputeCurves();
      return;
    }
}

void EQSmallUI::BackgroundClicked(int modifiers, bool) {
  if (!(modifiers & kGraphAltKey) || fBand < 0 || fBand >= kBands) return;
  Value* v = fOnOff[fBand];
  if (!v) return;
  v->SetFromControl(CurrentPosition(*v) != 1.0f ? 1.0f : 0.0f, 0, nullptr);
  if (v->GetCoreDevice()) v->CommitEdit();
}

void EQSmallUI::Draw(Orvanta::DrawingContext& context) {
  if (fBackground) context.DrawImage(*fBackground, Orvanta::Point{2, 0});
  context.SetFont(1, 8, Orvanta::Color{0, 0, 0, 1});
  auto label = [&](const char* key, const Orvanta::Rect& r) {
    if (r.width > 0 && r.height > 0) context.DrawText(Orvanta::GetLocalizedString(key), 2, r);
  };
  if (fBand >= 1 && fBand <= 5) {
    label("DB", Orvanta::Rect{0, 58, 9, 9});
    label("F", Orvanta::Rect{28, 58, 7, 9});
    label("Q", Orvanta::Rect{54, 58, 6, 9});
    label("-", Orvanta::Rect{3, 76, 5, 5});
    label("+", Orvanta::Rect{21, 76, 6, 5});
  } else {
    label("HPF", Orvanta::Rect{8, 58, 12, 9});
    label("LPF", Orvanta::Rect{64, 58, 11, 9});
  }
}
