// The dynamics page: the compressor and the leveler of the console's active
// channel (an input or an output strip). Above the page, in the parent
// view, the dynamics display panel shows the input, output and
// gain-reduction meters, a small graph of the compressor's static transfer
// curve with a draggable threshold point, the parameter last touched and
// the strip's name.
//
// Devices with a compressor but no leveler (the USB family) get the compact
// page: the texture with a drawn tab frame, a knee knob instead of the
// PEAK/RMS detector buttons, and no leveler section. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/model/values/UIControl.h"

class Device;
class DynamicsLevels;
class LevelerLevel;
class ThresholdControlPoint;
class Value;
namespace Orvanta {
class Path;
class PngImage;
}  // namespace Orvanta

// The labelled round buttons of the page ("TalkbackButton", 37 x 37) and
// the section switch ("DynamicsEnable", 22 x 19).
class DynamicsLabelButton : public GeneralButtonController {
 public:
  explicit DynamicsLabelButton(const char* labelKey);
  void Draw(Orvanta::DrawingContext& context) override;
};
class LimitButton : public DynamicsLabelButton {
 public:
  LimitButton() : DynamicsLabelButton("LIMIT") {}
};
class CompButton : public DynamicsLabelButton {
 public:
  CompButton() : DynamicsLabelButton("COMP") {}
};
class PeakButton : public DynamicsLabelButton {
 public:
  PeakButton() : DynamicsLabelButton("PEAK") {}
};
class RMSButton : public DynamicsLabelButton {
 public:
  RMSButton() : DynamicsLabelButton("RMS") {}
};
class DynamicsEnableButton : public GeneralButtonController {
 public:
  DynamicsEnableButton();
};

// The display panel: meters and graph as child views, and two lines of
// text: the readout of the shown Value and the strip name.
class DynamicsDisplay : public UIControl, public Orvanta::View {
 public:
  DynamicsDisplay();
  // The readout becomes the name, and with a Value name + ": " + its text.
  void SetValue(Value* value, const UString& name);
  void SetStripName(const UString& name);
  void PositionChanged(Value* value, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;

  Value* fValue = nullptr;
  UString fName;
  UString fReadout;
  UString fStripName;

 private:
  Orvanta::PngImage* fPicture;
};

class DynamicsPageUI : public ButtonView::Client,
                       public GeneralKnobClient,
                       public GraphPaneListener,
                       public UIControl,
                       public Orvanta::View {
 public:
  static constexpr uint32_t kCurvePoints = 73;

  DynamicsPageUI(Device* device, Orvanta::View* parent);
  ~DynamicsPageUI() override;

  // The console stores the strip and the output flag, then calls this.
  void SetChannel();
  void SetChannel(uint32_t strip, bool isOutput) {
    fStrip = strip;
    fIsOutput = isOutput;
    SetChannel();
  }
  void DetachAll();
  void UpdateCurve();
  void UpdateStripName();

  // The display panel goes to p + (29, 20), the page to p + (16, 136).
  void SetFrameOrigin(float x, float y) override;
  void SetFrameOrigin(const Orvanta::Point& origin) override { SetFrameOrigin(origin.x, origin.y); }
  void SetVisible(bool shown) override;
  void Draw(Orvanta::DrawingContext& context) override;

  bool ButtonStateWillChange(ButtonView*, int32_t, int) override { return true; }
  void KnobChanged(GeneralKnob*, float, int) override {}
  void KnobHover(GeneralKnob* knob, bool inside) override;
  void SelectionChanged(uint32_t count, GraphControlPoint* current) override;
  void BackgroundClicked(int, bool) override {}
  void PositionChanged(Value* value, float position) override;
  void TextChanged(Value* value, const UString& text) override;

  // The transfer curve's gain change at x (dB) for the rule of this page.
  float GainAt(float x, float threshold, float ratio, float knee) const;

  bool IsCompact() const { return fCompact; }
  bool HasCompressor() const { return fHasCompressor; }
  bool HasLeveler() const { return fHasLeveler; }
  DynamicsDisplay& Display() { return *fDisplay; }
  GraphPane& Graph() { return *fPane; }
  GraphData& Curve() { return *fCurve; }
  DynamicsLevels& Meters() { return *fLevels; }
  ThresholdControlPoint& ThresholdPoint() { return *fThresholdPoint; }
  // Knobs: 0 threshold, 1 ratio, 2 attack, 3 release, 4 trim, 5 knee (null
  // when absent), 6 gain reduction, 7 makeup gain.
  GeneralKnobController* Knob(int i) const { return fKnobs[i].get(); }
  DynamicsEnableButton* CompressorEnable() const { return fCompEnable.get(); }
  DynamicsEnableButton* LevelerEnable() const { return fLevelerEnable.get(); }
  PeakButton* Peak() const { return fPeak.get(); }
  RMSButton* Rms() const { return fRms.get(); }
  CompButton* Comp() const { return fComp.get(); }
  LimitButton* Limit() const { return fLimit.get(); }
  LevelerLevel* LevelerMeter() const { return fLevelerMeter.get(); }
  Orvanta::Path* CompressorOutline() const { return fOutline.get(); }

  uint32_t fStrip = 0;
  uint8_t fIsOutput = 0;

 private:
  Value* StripValue(uint32_t section, uint32_t parameter, uint32_t side = 0);
  void Listen(Value*& slot, Value* value, bool page, bool panel);
  void DrawLabel(Orvanta::DrawingContext& context, const UString& text, const Orvanta::Point& at);

  uint8_t fCompact = 0;
  Device* fDevice;
  uint8_t fHasCompressor = 0;
  uint8_t fHasLeveler = 0;
  Value* fThreshold = nullptr;
  Value* fRatio = nullptr;
  Value* fAttack = nullptr;
  Value* fRelease = nullptr;
  Value* fTrim = nullptr;
  Value* fKnee = nullptr;
  Value* fNames[2] = {};

  std::unique_ptr<DynamicsDisplay> fDisplay;
  std::unique_ptr<DynamicsLevels> fLevels;
  std::unique_ptr<GraphPane> fPane;
  GraphData* fCurve = nullptr;
  ThresholdControlPoint* fThresholdPoint = nullptr;

  std::unique_ptr<DynamicsEnableButton> fCompEnable;
  std::unique_ptr<GeneralKnobController> fKnobs[8];
  std::unique_ptr<PeakButton> fPeak;
  std::unique_ptr<RMSButton> fRms;
  std::unique_ptr<ButtonRadioSet> fDetectorSet;
  std::unique_ptr<Orvanta::Path> fOutline;

  std::unique_ptr<DynamicsEnableButton> fLevelerEnable;
  std::unique_ptr<CompButton> fComp;
  std::unique_ptr<LimitButton> fLimit;
  std::unique_ptr<ButtonRadioSet> fLevelerModeSet;
  std::unique_ptr<LevelerLevel> fLevelerMeter;

  UString fCompressorLabel;
  UString fLevelerLabel;
  Orvanta::PngImage* fBackground;
  Orvanta::PngImage* fTexture;
  Orvanta::PngImage* fKnobWell;
};
