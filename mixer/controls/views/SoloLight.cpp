#include "mixer/controls/views/SoloLight.h"

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

SoloLight::SoloLight() = default;

SoloLight::~SoloLight() {
  DetachValues();
  if (fSelector) fSelector->RemoveListener(this);
  fSelector = nullptr;
  Invalidate();
}

void SoloLight::AttachDevice(Device* device) {
  DetachValues();
  if (fSelector) fSelector->RemoveListener(this);
  fSelector = nullptr;
  fDevice = device;
  if (fDevice) fSelector = fDevice->GetDeviceValue(kActiveBus);
  if (fSelector) {
    fSelector->AddListener(this);
    SetValues();
  }
  Invalidate();
}

void SoloLight::SetValues() {
  if (!fDevice || !fSelector) return;
  const unsigned mix = PositionIndex(fSelector->GetPositionFromHardware());
  if (mix >= fDevice->MixCount()) return;
  uint32_t strips = fDevice->InputStripCount();
  if (strips > kSlots) strips = kSlots;
  fActive = 0;
  for (uint32_t i = 0; i < strips; ++i) {
    Value* v = fDevice->GetBusInputStripValue(mix, i, kInputSolo, 0);
    fSlots[i] = v;
    if (!v) continue;
    v->AddListener(this);
    if (v->GetPositionFromHardware() != 0.0f) fActive = fLamp = 1;
  }
  Blink();
}

void SoloLight::DetachValues() {
  for (Value*& slot : fSlots) {
    if (slot) slot->RemoveListener(this);
    slot = nullptr;
  }
  fActive = 0;
  Stop();
  fRunning = false;
  Invalidate();
}

void SoloLight::Recompute() {
  fActive = 0;
  for (Value* slot : fSlots)
    if (slot && slot->GetPositionFromHardware() != 0.0f) fActive = fLamp = 1;
}

void SoloLight::Blink() {
  if (fActive) {
    SetInterval(1.0);
    Start();
    fRunning = true;
  } else {
    Stop();
    fRunning = false;
  }
  Invalidate();
}

void SoloLight::PositionChanged(Value* value, float) {
  if (value && value == fSelector) {
    DetachValues();
    SetValues();
    return;
  }
  bool watched = false;
  for (Value* slot : fSlots) watched = watched || (slot && slot == value);
  Recompute();
  if (watched) Blink();
}

void SoloLight::TimerFired() {
  fLamp = fLamp ? 0 : 1;
  Invalidate();
}

SoloLightFX::SoloLightFX()
    : fLampImage(GetUIImage(ui_image::kSoloLight)), fWell(GetUIImage(ui_image::kSoloWell)) {
  SetFrameSize(50, 20);
  SetFont(1, 11, Color{0, 0, 0, 1});
}

void SoloLightFX::Draw(Orvanta::DrawingContext& context) {
  if (fWell) context.DrawImage(*fWell, Point{0, 0});
  context.DrawText(Orvanta::GetLocalizedString("SOLO"), 2, Rect{2, 5, 30, 10});
  if (fActive && fLamp && fLampImage) context.DrawImage(*fLampImage, Point{33, 5});
}

SoloLightLegacy::SoloLightLegacy() : fImage(GetUIImage(ui_image::kSoloLightLegacy)) {
  SetFrameSize(63, 37);
  SetFont(1, 11, Color{0, 0, 0, 1});
}

void SoloLightLegacy::Draw(Orvanta::DrawingContext& context) {
  if (fImage) context.DrawImage(*fImage, Point{fActive && fLamp ? -63.0f : 0.0f, 0});
  context.DrawText(Orvanta::GetLocalizedString("SOLO"), 2, Rect{12.5f, 13.5f, 38.5f, 9.5f});
}
