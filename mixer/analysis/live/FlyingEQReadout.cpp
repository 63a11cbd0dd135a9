#include "mixer/analysis/live/FlyingEQReadout.h"

#include <cmath>
#include <cstdio>

#include "framework/ui/DrawingContext.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/points/ValuePreemptiveWithControlPoints.h"
#include "mixer/model/values/Value.h"

namespace {

const char* const kNoteNames[12] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};

UString TextOf(Value* value) {
  if (!value) return UString();
  float position = 0.0f;
  int extra = 0;
  value->GetPosition(&position, &extra);
  return value->FormatValue(position);
}

}  // namespace

FlyingEQReadout::FlyingEQReadout(Device* device, Orvanta::View& graphView, GraphPane& pane)
    : fDevice(device), fGraphView(graphView), fPane(pane) {
  SetFrameSize(kWidth, kHeight);
  View::SetFont(1, 10, Orvanta::Color{1, 1, 1, 1});
  SetVisible(false);
}

FlyingEQReadout::~FlyingEQReadout() {
  Detach();
  fChannel = kHidden;
}

bool FlyingEQReadout::SupportsFeature(int feature) { return feature == Orvanta::kFeatureNewBuffer; }

Value* FlyingEQReadout::GetBandValue(uint32_t band, uint32_t parameter) {
  if (!fDevice) return nullptr;
  const uint32_t section = band + 2;
  if (fIsOutput) {
    if (fChannel < fDevice->OutputChannelCount()) return fDevice->GetOutputValue(fChannel, section, parameter);
    return nullptr;
  }
  if (fChannel < fDevice->InputChannelCount()) return fDevice->GetInputValue(fChannel, section, parameter);
  return nullptr;
}

void FlyingEQReadout::Detach() {
  for (Value* v : {fFrequency, fGain, fWidthValue})
    if (v) v->RemoveListener(this);
  fFrequency = fGain = fWidthValue = nullptr;
  fPoint = nullptr;
}

UString FlyingEQReadout::NoteName(double n) {
  if (!(n >= 0.0) || n > 87.5) return UString();
  const long m = std::lround(n);
  const long cents = std::lround((n - static_cast<double>(m)) * 100.0);
  char text[32];
  std::snprintf(text, sizeof text, "%s%ld%s%ld", kNoteNames[m % 12], (m + 9) / 12, cents < 0 ? " " : " +", cents);
  return UString(text, UString::kUTF8);
}

void FlyingEQReadout::RefreshFrequency() {
  fFrequencyText = TextOf(fFrequency);
  fNoteText = UString();
  if (fFrequency) {
    const double f = fFrequency->GetValue();
    if (f > 0.0 && std::isfinite(f)) fNoteText = NoteName(12.0 * std::log2(f / 27.5));
  }
}

void FlyingEQReadout::RefreshGain() { fGainText = TextOf(fGain); }

void FlyingEQReadout::Show(GraphControlPoint* point, uint32_t band) {
  Detach();
  fFrequencyText = fNoteText = fGainText = UString();
  if (!point) {
    Hide();
    return;
  }
  fPoint = point;
  fFrequency = dynamic_cast<ValuePreemptiveWithControlPoints*>(GetBandValue(band, 1));
  fGain = dynamic_cast<ValuePreemptiveWithControlPoints*>(GetBandValue(band, 2));
  fWidthValue = GetBandValue(band, 3);
  for (Value* v : {fFrequency, fGain, fWidthValue})
    if (v) v->AddListener(this);
  RefreshFrequency();
  RefreshGain();
  Reposition();
  SetVisible(true);
  Invalidate();
}

void FlyingEQReadout::Hide() {
  Detach();
  fChannel = kHidden;
  SetVisible(false);
}

void FlyingEQReadout::Reposition() {
  if (!fPoint) return;
  const Orvanta::Rect handle = fPoint->GetHandleRect();
  const float frequency = fFrequency ? fFrequency->DisplayValue() : 500.0f;
  const float gain = fGain ? fGain->DisplayValue() : 0.0f;
  const float x = fPane.fX.Map(frequency) * fPane.fCanvasWidth;
  const float y = (1.0f - fPane.fY.Map(gain)) * fPane.fCanvasHeight;
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const Orvanta::Point origin = fGraphView.GetFrameOrigin();
  const float left = std::trunc(origin.x - handle.width / 2 + x + 0.5f - kWidth - 2.0f);
  const float top = std::trunc(origin.y - handle.height / 2 + y + 0.5f);
  SetFrameOrigin(left, top);
}

void FlyingEQReadout::PositionChanged(Value* value, float) {
  if (!value) return;
  if (value == fFrequency) RefreshFrequency();
  if (value == fGain) RefreshGain();
  Reposition();
  Invalidate();
}

void FlyingEQReadout::Draw(Orvanta::DrawingContext& context) {
  if (!fPoint) return;
  const Orvanta::Color background{0, 0, 0, 0.5f};
  const Orvanta::Color white{1, 1, 1, 1};
  const float w = kWidth;
  auto line = [&](int index, const UString& text) {
    context.DrawText(text, 1, Orvanta::Rect{1, 1.0f + 10.0f * static_cast<float>(index), w - 1, 9});
  };
  context.SetFont(1, 10, white);
  const bool frequency = !fFrequencyText.Units().empty(), gain = !fGainText.Units().empty();
  if (frequency && gain) {
    context.FillRect(Orvanta::Rect{0, 0, w, kHeight}, background);
    line(0, fFrequencyText);
    line(1, fNoteText);
    line(2, fGainText);
  } else if (gain) {
    context.FillRect(Orvanta::Rect{0, 0, w, 21}, background);
    line(0, fFrequencyText);
    line(1, fGainText);
  } else if (frequency) {
    context.FillRect(Orvanta::Rect{0, 0, w, 21}, background);
    line(0, fFrequencyText);
    line(1, fNoteText);
  } else {
    context.FillRect(Orvanta::Rect{0, 0, w, 11}, background);
  }
}
