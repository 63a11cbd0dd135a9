// The reverb page of the effects-mixer console: the device's reverb
// parameters as knobs, the early-reflections menu, the send/return split
// point, and a three-band reverb-time graph whose low, mid and high points
// drag the band-time multipliers and the two crossover frequencies. The
// readout above the page (ReverbDisplay, a sibling in the parent view, the
// graph at its top) names and shows what is being touched, and its three
// gradient regions follow the points. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/model/values/UIControl.h"

class ButtonRadioSet;
class Device;
class DynamicsEnableButton;
class EarlyReflectionsMenu;
class ReverbControlPoint;
class TextButtonController;
class Value;
namespace Orvanta {
class PngImage;
}

class ReverbDisplay : public UIControl, public Orvanta::View {
 public:
  ReverbDisplay();
  ~ReverbDisplay() override;
  // Up to three Values with their names (null Values end the list early).
  void SetValues(Value* const* values, const UString* names, int count);
  void SetRegions(const Orvanta::Rect regions[3]);
  void Clear();
  void PositionChanged(Value* value, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;

  Value* fValues[3] = {};
  UString fNames[3];
  UString fTexts[3];
  // The number shown minus one (-1 none).
  int fShown = -1;
  Orvanta::Rect fRegions[3] = {};
  Orvanta::Color fTextColour{1, 1, 1, 1};

 private:
  Orvanta::PngImage* fGradients;
};

class ReverbPageUI : public GeneralKnobClient, public GraphPaneListener, public UIControl, public Orvanta::View {
 public:
  static constexpr int kParameters = 15;

  ReverbPageUI(Device* device, Orvanta::View* parent);
  ~ReverbPageUI() override;

  void BindValues();
  void UnbindValues();
  void LayoutGraph();

  // The display goes to p + (29, 20), the page to p + (16, 136).
  void SetFrameOrigin(float x, float y) override;
  void SetFrameOrigin(const Orvanta::Point& origin) override { SetFrameOrigin(origin.x, origin.y); }
  void SetVisible(bool shown) override;
  void Draw(Orvanta::DrawingContext& context) override;

  void KnobChanged(GeneralKnob*, float, int) override {}
  void KnobHover(GeneralKnob* knob, bool inside) override;
  void SelectionChanged(uint32_t count, GraphControlPoint* current) override;
  void BackgroundClicked(int, bool) override {}
  void PositionChanged(Value* value, float position) override;

  // The readout of a point: 0 low, 1 mid, 2 high.
  void ShowPointReadout(int point);
  // The readout name of a parameter ("REVERB TIME"), empty for none.
  static UString ReadoutName(uint32_t parameter);

  ReverbDisplay& Display() { return *fDisplay; }
  GraphPane& Graph() { return *fPane; }
  ReverbControlPoint& BandPoint(int i) { return *fPoints[i]; }
  // The knob of a parameter (3..6, 8, 9, 15; small knobs 10..14), or null.
  GeneralKnob* KnobOf(uint32_t parameter);
  DynamicsEnableButton& Enable() { return *fEnable; }
  EarlyReflectionsMenu& Reflections() { return *fReflections; }
  TextButtonController& Outputs() { return *fOutputs; }
  TextButtonController& Mixes() { return *fMixes; }

 private:
  Value* fValues[kParameters + 1] = {};
  Device* fDevice;
  std::unique_ptr<ReverbDisplay> fDisplay;
  std::unique_ptr<GraphPane> fPane;
  ReverbControlPoint* fPoints[3] = {};
  std::unique_ptr<DynamicsEnableButton> fEnable;
  // Parameters 3, 4, 5, 6, 8, 9, 15.
  std::unique_ptr<GeneralKnobController> fKnobs[7];
  // Parameters 10..14.
  std::unique_ptr<SmallKnobController> fSmallKnobs[5];
  std::unique_ptr<EarlyReflectionsMenu> fReflections;
  std::unique_ptr<TextButtonController> fOutputs, fMixes;
  std::unique_ptr<ButtonRadioSet> fSplitSet;
  Orvanta::PngImage* fBackground;
};
