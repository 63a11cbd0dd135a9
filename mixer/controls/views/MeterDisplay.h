// Two meters that bind themselves from a Device:
//
//   MeterDisplay      the active strip's name and short name, a big
//                     horizontal meter of its pre- or post-fader level with
//                     RMS and clip, the tick row of its scale, and bus dots
//                     showing how loud the strip is in each assigned mix bus
//                     (the dots rebind when a bus assignment changes).
//   OutputLevelMeter  the console's output header meter: a bar pair for
//                     every output strip whose master-fader enable is on
//                     (at most 32 bars), rebuilt when an enable changes.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "mixer/controls/views/LevelMeterView.h"
#include "mixer/model/values/UIControl.h"

class Device;
class MeterBridgeBigLevel;
class MeterBridgeBusDots;

class MeterDisplay : public Orvanta::View, public UIControl {
 public:
  explicit MeterDisplay(Device* device);
  ~MeterDisplay() override;
  MeterDisplay(const MeterDisplay&) = delete;
  MeterDisplay& operator=(const MeterDisplay&) = delete;

  void Bind(uint32_t strip, bool isOutput, bool post);
  void Unbind();
  void DetachValues();
  void BindBusDots();
  void BindLevels();
  void AttachBusAssigns();

  void TextChanged(Value* sender, const UString& text) override;
  void PositionChanged(Value* sender, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;

  MeterBridgeBigLevel& BigMeter() { return *fBigMeter; }
  // Null without a device.
  MeterBridgeBusDots* BusDots() { return fBusDots.get(); }

  Device* fDevice;
  Value* fBusAssign[8] = {};
  Value* fNames[2] = {};
  uint32_t fStrip = 0;
  uint8_t fIsOutput = 0;
  uint8_t fPost = 0;
  uint8_t fOverRange = 1;
  uint8_t fStereo = 0;
  UString fName;
  UString fShortName;

 private:
  std::unique_ptr<MeterBridgeBigLevel> fBigMeter;
  std::unique_ptr<MeterBridgeBusDots> fBusDots;
  Orvanta::PngImage* fTicks;
};

class OutputLevelMeter : public LevelMeterView {
 public:
  explicit OutputLevelMeter(Device* device);
  ~OutputLevelMeter() override;

  void AttachEnables();
  void DetachEnables();
  void Rebuild();
  void DetachLevels();
  void AttachPeakHold();

  void PositionChanged(Value* sender, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;

  Device* fDevice;
  float fWidth = 47;
  float fHeight = 167;
  Value* fEnables[kMeterChannels] = {};

 private:
  Orvanta::PngImage* fImage;
};
