// The compressor thumbnail of an effects-mixer channel strip (82 x 89): the
// input and gain-reduction meters, a 45 x 45 graph of the static transfer
// curve with the threshold line, and threshold and ratio knobs. The curve
// uses the variable knee whenever the strip has a knee Value, the fixed
// 4 dB knee otherwise. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/ui/View.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/model/values/UIControl.h"

class Device;
class DynamicsLevelsSmall;
class SmallKnobController;
class ThresholdControlPoint;
class Value;
namespace Orvanta {
class PngImage;
}

// The compressor's static gain change at an input level x (dB), with the
// knee K (the fixed knee is K = 4).
float CompressorGain(float x, float threshold, float ratio, float knee);

class DynamicsSmallUI : public GraphPaneListener, public UIControl, public Orvanta::View {
 public:
  static constexpr int kPoints = 45;

  explicit DynamicsSmallUI(Device* device);
  ~DynamicsSmallUI() override;

  void SetChannel();
  void DetachAll();
  void UpdateCurve();

  void SelectionChanged(uint32_t, GraphControlPoint*) override {}
  void BackgroundClicked(int, bool) override {}
  void PositionChanged(Value* value, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;

  GraphPane& Pane() { return *fPane; }
  GraphData& Curve() { return *fCurve; }
  ThresholdControlPoint& Threshold() { return *fThresholdPoint; }
  SmallKnobController& ThresholdKnob() { return *fThresholdKnob; }
  SmallKnobController& RatioKnob() { return *fRatioKnob; }
  DynamicsLevelsSmall& Meter() { return *fMeter; }

  Device* fDevice;
  uint32_t fStrip = 0;
  uint8_t fIsOutput = 0;
  Value* fThreshold = nullptr;
  Value* fRatio = nullptr;
  Value* fTrim = nullptr;
  Value* fKnee = nullptr;

 private:
  std::unique_ptr<GraphPane> fPane;
  std::unique_ptr<DynamicsLevelsSmall> fMeter;
  GraphData* fCurve = nullptr;
  ThresholdControlPoint* fThresholdPoint = nullptr;
  std::unique_ptr<SmallKnobController> fThresholdKnob;
  std::unique_ptr<SmallKnobController> fRatioKnob;
  Orvanta::PngImage* fBackground;
  Orvanta::PngImage* fDisplay;
};
