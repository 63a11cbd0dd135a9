#include "videoconsole/controls/UpconvertSharpnessKnobBtn.h"

#include "framework/items/LocalizedString.h"

namespace Orvanta {

UpconvertSharpnessKnobBtn::UpconvertSharpnessKnobBtn(View& parent, ConsoleVideoConfigPtr config)
    : KnobView(parent, GetLocalizedString("Up Convert Sharpness"), 20, 84), fConfig(std::move(config)) {
  SetDefaultValue(0.1f);
  if (fConfig) {
    fConfig->AddListener(this);
    // A unit value above 63 is none the knob can show: it keeps its own.
    const float value = static_cast<float>(fConfig->GetUpConvertSharpness()) / kSharpnessSteps;
    if (value >= 0 && value <= 1) SetValue(value);
  }
  SetVisible(true);
}

UpconvertSharpnessKnobBtn::~UpconvertSharpnessKnobBtn() {
  if (fConfig) fConfig->RemoveListener(this);
}

void UpconvertSharpnessKnobBtn::ValueChanged(float value) {
  if (fConfig) fConfig->SetUpConvertSharpness(static_cast<uint32_t>(value * kSharpnessSteps), kWriteWhenChanged);
}

void UpconvertSharpnessKnobBtn::ConfigChanged(ConsoleVideoConfig& config) {
  const float value = static_cast<float>(config.GetUpConvertSharpness()) / kSharpnessSteps;
  if (value >= 0 && value <= 1 && value != GetValue()) SetValue(value);
}

}  // namespace Orvanta
