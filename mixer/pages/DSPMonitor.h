// How much of the interface's DSP is in use (kDSPResourcePercent):
//   DSPMonitor              155 x 20, a labelled bar in a well (effects-mixer console)
//   SLDSPResourceIndicator  a plain filled bar (the PCI card's legacy console)
// The owner attaches the Value (Attach); both redraw when it changes and
// ignore every other Value. UI thread only.
#pragma once

#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class PngImage;
}
class Value;

class DSPMonitor : public UIControl, public Orvanta::View {
 public:
  DSPMonitor();
  ~DSPMonitor() override;
  // Detaches from the old Value and follows `value` (null: none).
  void Attach(Value* value);
  void PositionChanged(Value* value, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;
  // The bar's width in pixels for the reading.
  static int BarWidth(float reading);

  float fReading = 0.0f;
  Value* fValue = nullptr;

 private:
  Orvanta::PngImage* fWell;
  Orvanta::PngImage* fGlare;
  Orvanta::PngImage* fMeter;
};

class SLDSPResourceIndicator : public UIControl, public Orvanta::View {
 public:
  SLDSPResourceIndicator() = default;
  ~SLDSPResourceIndicator() override;
  void Attach(Value* value);
  void PositionChanged(Value* value, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;

  float fReading = 0.0f;
  Value* fValue = nullptr;
};
