// The signal-generator page of the USB interfaces' console: four knobs for
// the interface's sine and noise generator and a small preview of the sine
// the knobs set, 12.5 ms wide. The preview frame is a sibling of the page in
// the parent view; SetFrameOrigin places both (the preview above, the knobs
// below) and SetVisible shows or hides both. The hardware does the
// generating; the page follows frequency and amplitude to redraw the
// preview. UI thread only.
#pragma once

#include <memory>

#include "framework/ui/View.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/model/values/UIControl.h"

class Device;
class Value;
class GeneralKnobWithStringController;
class TextView;
namespace Orvanta {
class Path;
}

// The preview's frame: a plain view holding the graph.
class SigGenDisplay : public Orvanta::View {};

class SigGenPageUI : public GraphPaneListener, public UIControl, public Orvanta::View {
 public:
  static constexpr uint32_t kSinePoints = 1856;  // 232 pixels x 8

  SigGenPageUI(Device* device, Orvanta::View* parent);
  ~SigGenPageUI() override;

  void SelectionChanged(uint32_t, GraphControlPoint*) override {}
  void BackgroundClicked(int, bool) override {}

  void Bind();
  void Unbind();
  void PositionChanged(Value* value, float position) override;
  void SetFrameOrigin(float x, float y) override;
  void SetFrameOrigin(const Orvanta::Point& origin) override { SetFrameOrigin(origin.x, origin.y); }
  void SetVisible(bool shown) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void UpdateCurve();

  SigGenDisplay& Display() { return *fDisplay; }
  GraphPane& Graph() { return *fGraph; }
  GraphData& Sine() { return *fSine; }
  GeneralKnobWithStringController& Knob(int i) { return *fKnobs[i]; }

 private:
  Device* fDevice;
  Value* fFrequency = nullptr;
  Value* fAmplitude = nullptr;
  std::unique_ptr<GeneralKnobWithStringController> fKnobs[4];
  std::unique_ptr<TextView> fSineCaption;
  std::unique_ptr<TextView> fNoiseCaption;
  std::unique_ptr<SigGenDisplay> fDisplay;
  std::unique_ptr<GraphPane> fGraph;
  GraphData* fZero = nullptr;
  GraphData* fAxis = nullptr;
  GraphData* fSine = nullptr;
  std::unique_ptr<Orvanta::Path> fOutlines[2];
};
