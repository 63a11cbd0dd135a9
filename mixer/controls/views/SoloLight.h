// The console's "SOLO" indicator: it watches the solo switch (kInputSolo)
// of every input strip in the mix being shown (the device's kActiveBus) and
// blinks, toggling once a second on the framework timer, while any of them
// is on. SoloLightFX (effects-mixer and USB interfaces) and SoloLightLegacy
// (older interfaces) give it its look. UI thread only.
#pragma once

#include <cstdint>

#include "framework/app/Timer.h"
#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class PngImage;
}
class Device;
class Value;

class SoloLight : public UIControl, public Orvanta::View, public Orvanta::Timer {
 public:
  static constexpr int kSlots = 96;

  SoloLight();
  ~SoloLight() override;

  // The console page's binding, in order: detach the solo Values, leave the
  // old selector, take the device and its kActiveBus selector, watch the
  // shown mix's solos.
  void AttachDevice(Device* device);
  void SetValues();
  void DetachValues();
  void PositionChanged(Value* value, float position) override;
  void TimerFired() override;

  bool IsActive() const { return fActive != 0; }
  bool IsLampLit() const { return fLamp != 0; }

  uint8_t fActive = 0;
  uint8_t fLamp = 0;
  Value* fSelector = nullptr;
  Value* fSlots[kSlots] = {};
  Device* fDevice = nullptr;

 private:
  void Recompute();
  void Blink();
  bool fRunning = false;
};

class SoloLightFX : public SoloLight {
 public:
  SoloLightFX();
  void Draw(Orvanta::DrawingContext& context) override;
  Orvanta::PngImage* fLampImage;
  Orvanta::PngImage* fWell;
};

class SoloLightLegacy : public SoloLight {
 public:
  SoloLightLegacy();
  void Draw(Orvanta::DrawingContext& context) override;
  Orvanta::PngImage* fImage;
};
