// The colour-correction panel of a PCI card: slope, offset and power of
// red, green and blue, one saturation, a bypass switch, a reset button and
// the transfer curve of each channel. One panel edits one direction of the
// card (playback or capture); every edit goes to the card at once, and
// every child follows the card's configuration.
#pragma once

#include <memory>

#include "framework/core/UString.h"
#include "mixer/controls/fields/NumericField.h"
#include "mixer/controls/graph/GraphPane.h"
#include "video/lib/VideoConfig.h"
#include "videoconsole/controls/PopupWindowFader.h"
#include "videoconsole/controls/ViewList.h"

class PCIVideoConfig;

namespace Orvanta::PCIConsole {

// One direction's colour decision list as the card holds it: element
// channel x 3 + parameter (channels red, green, blue; parameters slope,
// offset, power), the saturation and whether the card bypasses it.
struct ASCCDLSettings {
  float sop[9] = {1, 0, 1, 1, 0, 1, 1, 0, 1};
  float saturation = 1;
  bool bypass = true;
};

inline constexpr int kSlope = 0, kOffset = 1, kPower = 2;

// The record of a direction (true = playback), and the write of one; the
// writes only change what differs from what the card holds.
ASCCDLSettings GetASCCDL(PCIVideoConfig& config, bool playback);
void SetASCCDL(PCIVideoConfig& config, bool playback, const ASCCDLSettings& settings);

// The curve y = (slope x + offset) ^ power; where slope x + offset is
// below 0 the curve lies on 0.
double SOPCurve(double x, double slope, double offset, double power);
// The curve's points of a graph: `count` of them from x = 0 to 1.
void FillSOPCurve(GraphData& data, uint32_t count, double slope, double offset, double power);

class ASCCDLKnob : public NumericTextEditField, public NumericFieldClient, public VideoConfig::Listener {
 public:
  ASCCDLKnob(float x, PCIVideoConfig& config, View& parent, float y, bool playback);
  ~ASCCDLKnob() override;

  // The knob's value in the record the card holds now.
  virtual float GetDeviceValue() = 0;
  // Rounds to hundredths (halves away from 0, no negative zero), then
  // asks the client.
  bool SetValueFromUser(float value, int modifiers) override;
  // Tab commits and moves to the next knob of the cycle (Shift: the
  // previous one); every other key is the field's.
  bool AcceptInput(OSTextEdit* field, const UString& text, int modifiers, char keyCode) override;
  void ConfigChanged() override;

  void SetNext(ASCCDLKnob* next) { fNext = next; }
  void SetPrevious(ASCCDLKnob* previous) { fPrevious = previous; }
  ASCCDLKnob* GetNext() const { return fNext; }
  ASCCDLKnob* GetPrevious() const { return fPrevious; }

 protected:
  // The subclass's range, default, help text and the card's value.
  void Finish(float minimum, float maximum, float defaultValue, const char* help);
  // Writes the value into the record, bypass off.
  void Write(float value);
  virtual void Store(ASCCDLSettings& settings, float value) = 0;

  PCIVideoConfig& fConfig;
  bool fPlayback;

 private:
  ASCCDLKnob* fNext = nullptr;
  ASCCDLKnob* fPrevious = nullptr;
};

class SOPKnob : public ASCCDLKnob {
 public:
  SOPKnob(float x, PCIVideoConfig& config, View& parent, float y, bool playback, int channel, int parameter);
  float GetDeviceValue() override;
  bool ValueWillChange(NumericField* field, float value, int modifiers) override;
  int GetChannel() const { return fChannel; }
  int GetParameter() const { return fParameter; }

 protected:
  void Store(ASCCDLSettings& settings, float value) override { settings.sop[fChannel * 3 + fParameter] = value; }

 private:
  int fChannel;
  int fParameter;
};

class SaturationKnob : public ASCCDLKnob {
 public:
  SaturationKnob(float x, PCIVideoConfig& config, View& parent, float y, bool playback);
  float GetDeviceValue() override;
  bool ValueWillChange(NumericField* field, float value, int modifiers) override;

 protected:
  void Store(ASCCDLSettings& settings, float value) override { settings.saturation = value; }
};

class ASCCDLBypassButton : public View, public VideoConfig::Listener {
 public:
  ASCCDLBypassButton(float x, PCIVideoConfig& config, View& parent, float y, bool playback);
  ~ASCCDLBypassButton() override;
  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void ConfigChanged() override;
  bool IsBypassShown() const { return fBypass; }

 private:
  void UpdateHelp();
  PCIVideoConfig& fConfig;
  bool fPlayback;
  bool fBypass;
};

class ASCCDLResetButton : public View {
 public:
  ASCCDLResetButton(float x, PCIVideoConfig& config, View& parent, float y, bool playback);
  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& local, int modifiers) override;
  void MouseUp(int modifiers) override;
  bool IsPressed() const { return fPressed; }

 private:
  PCIVideoConfig& fConfig;
  bool fPlayback;
  UString fLabel;
  bool fPressed = false;
};

class SOPGraph : public GraphPane, public GraphPaneListener, public VideoConfig::Listener {
 public:
  static constexpr uint32_t kPoints = 62;
  SOPGraph(float x, PCIVideoConfig& config, View& parent, float y, bool playback, int channel, const Color& colour);
  ~SOPGraph() override;
  void ConfigChanged() override;
  void SelectionChanged(uint32_t, GraphControlPoint*) override {}
  // The curve's points (kPoints of them).
  const GraphData& GetData() const { return *fData; }
  // How often the curve was computed.
  int GetRebuildCount() const { return fRebuilds; }
  // Computes the points from the stored slope, offset and power and
  // rebuilds the plot.
  void Recompute();

 private:
  PCIVideoConfig& fConfig;
  bool fPlayback;
  int fChannel;
  float fSlope, fOffset, fPower;
  GraphData* fData;
  int fRebuilds = 0;
};

class ASCCDLControl : public PopupWindowFader, public ViewList {
 public:
  ASCCDLControl(PCIVideoConfig& config, bool playback, bool visible, View* owner);
  ~ASCCDLControl() override;

  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;

  // The children in list order: graph red, its slope, offset and power
  // fields, the same for green and blue, the saturation field, the bypass
  // button, the reset button.
  SOPGraph& Graph(int channel) const;
  SOPKnob& Knob(int channel, int parameter) const;
  SaturationKnob& Saturation() const;
  ASCCDLBypassButton& Bypass() const;
  ASCCDLResetButton& Reset() const;

 private:
  void AddChannel(int channel, float graphX, float knobX, const Color& colour);
  PCIVideoConfig& fConfig;
  bool fPlayback;
  UString fLabels[7];
};

}  // namespace Orvanta::PCIConsole
