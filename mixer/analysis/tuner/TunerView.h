// The tuner window's content, 490 x 150: the arc meter, the note display,
// the frequency and cents readouts, the reference-frequency field and
// slider (400..480 Hz, kept per device as "TunerWindowRefFreq") and the
// left/right channel buttons and check boxes. A 0.03-s timer polls the
// tuner kernel; the display refreshes at most 30 times a second of the
// wall clock, and at once when the clock steps back. A pitch whose
// deviation is not finite leaves the display as it was. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "framework/app/Timer.h"
#include "framework/ui/View.h"
#include "mixer/analysis/views/AnalysisToolsChannelNameDependencyList.h"
#include "mixer/controls/fields/NumericField.h"
#include "mixer/controls/panes/SliderPane.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/model/values/UIControl.h"

class BlockPane;
class BlueCheckBox;
class Device;
class IconPane;
class ScopeStatusNotification;
class TextView;
class TextViewButton;
class Value;

namespace analysis {
class TunerKernel;
}
namespace SegmentDisplay {
class Pane;
}
namespace TuningAssist {
class Pane;
}

class TunerView : public UIControl,
                  public ButtonView::Client,
                  public Orvanta::View,
                  public Orvanta::Timer,
                  public NumericFieldClient,
                  public SliderPane::Client {
 public:
  static constexpr double kRefreshSeconds = 0.03333333333333333;
  static constexpr float kMinReference = 400, kMaxReference = 480;

  TunerView(analysis::TunerKernel* kernel, Device* device);
  ~TunerView() override;

  void BindChannelValues();
  void RebindChannelValues();
  // Which channels the kernel hears: both of a stereo strip, else the one
  // of an odd (right) or even (left) mono strip.
  void UpdateChannelControls(bool stereo, uint32_t strip);
  // The same for the device's active strip (devices with the active-I/O
  // selection, feature 6, when an input strip is active); nothing otherwise.
  void UpdateChannelControls();
  void UpdateDisplay();
  void ClearDisplay();
  void SetFrequencyText(double frequency, bool valid);
  void SetCentsText(double cents, bool valid);
  bool ReferenceTyped(NumericField* field, float value);
  void ReferenceSliderMoved(SliderPane* slider, float value);
  bool ChannelButtonPressed(ButtonView* control, int32_t newState);

  // UIControl
  void TextChanged(Value* value, const UString& text) override;
  void PositionChanged(Value* value, float position) override;
  bool IsActive() override { return true; }
  // ButtonView::Client
  bool ButtonStateWillChange(ButtonView* button, int32_t newState, int modifiers) override;
  // NumericFieldClient
  bool ValueWillChange(NumericField* field, float value, int modifiers) override;
  // SliderPane::Client
  void SliderChanged(SliderPane* pane, float value) override { ReferenceSliderMoved(pane, value); }
  // Orvanta::Timer
  void TimerFired() override { OnTimer(); }
  void OnTimer();

  analysis::TunerKernel* fKernel;
  Device* fDevice;
  Value* fLeftValue = nullptr;
  Value* fRightValue = nullptr;
  AnalysisToolsChannelNameDependencyList fDependencies;
  std::unique_ptr<BlockPane> fBackground;
  std::unique_ptr<TuningAssist::Pane> fMeter;
  std::unique_ptr<SegmentDisplay::Pane> fNote;
  std::unique_ptr<TextView> fFrequencyText;
  std::unique_ptr<TextView> fCentsText;
  std::unique_ptr<NumericTextEditField> fReferenceField;
  std::unique_ptr<SliderPane> fReferenceSlider;
  std::unique_ptr<IconPane> fLogo;
  std::unique_ptr<IconPane> fGlare;
  std::unique_ptr<ScopeStatusNotification> fNotice;
  std::vector<std::unique_ptr<TextView>> fCentLabels;
  std::unique_ptr<TextViewButton> fLeftButton, fRightButton;
  std::unique_ptr<BlueCheckBox> fLeftCheck, fRightCheck;
  double fLastRefresh = 0;
  double fNextRefresh = 0;
  bool fConstructed = false;
  // Refreshes done by the timer (for checks of the throttle).
  uint32_t fRefreshCount = 0;
};
