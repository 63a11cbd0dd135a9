// The pan knob of a channel strip with its value readout, a mode title and
// the BALANCE and WIDTH mode buttons of a stereo strip, and the glass
// overlays laid over strips, meter banks and the LCD.
//
//   PanView              82 x 55; pan, mode (0 balance, 1 width) and enable Values
//   ChannelGlareOverlay  74 x 35 "ChannelGlare"
//   MeterGlareOverlay    239 x 53 "MeterGlare"
//   LCDGlareOverlay      250 x 97 "LCDGlare", with the effects pages' DSP and
//                        sample-rate messages (modes 1 to 5) on a black panel
//
// The overlays let clicks through to the controls beneath. UI thread only.
#pragma once

#include <cstdint>

#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class PngImage;
}
class Value;

class PanView : public Orvanta::View, public UIControl {
 public:
  static constexpr int32_t kModePan = 0;
  static constexpr int32_t kModeBalance = 0x10000;
  static constexpr int32_t kModeWidth = 0x20000;

  explicit PanView(bool symmetricWidth = false);
  ~PanView() override;

  void SetValues(Value* pan, Value* mode, Value* enable);
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& delta, int modifiers) override;
  void MouseUp(int modifiers) override;
  int ValueChanged(Value* value, float position, int flags) override;
  void PositionChanged(Value* value, float position) override;

  // The lit arc's angles for the mode and position; equal means none.
  void ArcAngles(float* start, float* end) const;
  // The opacities of the left and right balance halves.
  void BalanceOpacities(float* left, float* right) const;

  Value* fPan = nullptr;
  Value* fMode = nullptr;
  Value* fEnable = nullptr;
  float fPosition = 0.5f;
  int32_t fModeWord = kModePan;
  uint8_t fDragging = 0;
  uint8_t fSymmetricWidth;
  uint8_t fActive = 1;

 private:
  void WriteValue(int modifiers);
  void DrawBalanceLights(Orvanta::DrawingContext& context);
  void DrawLitArc(Orvanta::DrawingContext& context, float start, float end);

  Orvanta::PngImage* fRotation;
  Orvanta::PngImage* fLit;
  Orvanta::PngImage* fLitBalance;
  Orvanta::PngImage* fGlare;
  Orvanta::PngImage* fRadioDot;
};

// A passive picture over other controls.
class GlareOverlay : public Orvanta::View {
 public:
  GlareOverlay(int imageNumber, float width, float height);
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;

 protected:
  Orvanta::PngImage* fImage;
};

class ChannelGlareOverlay : public GlareOverlay {
 public:
  ChannelGlareOverlay();
};

class MeterGlareOverlay : public GlareOverlay {
 public:
  MeterGlareOverlay();
};

class LCDGlareOverlay : public GlareOverlay {
 public:
  LCDGlareOverlay();
  void Draw(Orvanta::DrawingContext& context) override;
  // 0 none; 1, 2 not enough DSP; 3, 4 no effects at 2x, 4x rates; 5 reverb only at 1x.
  int32_t fMessageMode = 0;
};
