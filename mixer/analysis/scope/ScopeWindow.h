// The oscilloscope window's contents: the plot (ScopeView) with its level
// meters, the audio-not-available notice, the time and amplitude labels,
// the two ruler fields and the measurement readout above the plot, and the
// control panel on the right (view mode, pause, channel names, rulers,
// axes brightness, the horizontal and vertical ranges, waveform
// recognition, trigger mode, sources, slopes, level and hold-off). It keeps
// its settings in the device's preference section ("Scope..." keys),
// registers its view with the device's analysis controller, and resizes by
// its grow box (at least 500 x 400). UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "mixer/analysis/scope/ScopeView.h"
#include "mixer/analysis/views/AnalysisTicks.h"
#include "mixer/analysis/window/AnalysisWindow.h"

class AnalysisChoiceMenu;
class NumericFieldBlue;
class Device;
class PauseButton;
class ScopeLevelMeter;
class ScopeStatusNotification;
class TextView;
class Value;
class WindowManagerClient;

class ScopeWindow : public AnalysisWindow, public StringDisplay, public ScopeView::RulerReadout {
 public:
  static constexpr float kMinWidth = 500, kMinHeight = 400;

  // The trigger light: waiting, searching, triggered.
  class TriggerIndicatorLight : public ScopeView::TriggerIndicator, public Orvanta::View {
   public:
    TriggerIndicatorLight();
    void SetState(int state) override;
    void Draw(Orvanta::DrawingContext& context) override;
    int fState = 0;
    Orvanta::PngImage* fImage;
  };

  ScopeWindow(Orvanta::RequestHandler* chainParent, Orvanta::View* parentView, Device* device,
              WindowManagerClient* owner, VCEQAnalysisControllerClient* controller, float width, float height);
  ~ScopeWindow() override;

  void AttachDevice();
  void DetachDevice();
  void AttachChannelNames();
  void DetachChannelNames();

  // Modes.
  void SetViewMode(int mode);
  void SetHorizontalMode(int mode);
  void SetVerticalMode(int mode);
  void SetTimeUnit(int unit);
  void SetStabilizeMethod(int method);
  void SetTriggerMethod(int method);
  void ShowRulers(bool on);
  void SetWindowSize(float width, float height) override;
  void UpdateTimeAxis();
  void UpdateAmplitudeAxis();
  void UpdateMeasurement(float a, float b);

  // Events.
  void PositionChanged(Value* value, float position) override;
  bool ButtonStateWillChange(ButtonView* button, int32_t newState, int modifiers) override;
  bool ValueWillChange(NumericField* field, float value, int modifiers) override;
  // The ruler fields' text: the position in the time unit, with an arrow
  // when the ruler lies outside the visible range.
  UString Format(NumericField* field, float value) override;
  void RulersMoved(float lower, float upper) override;
  // A choice of one of the panel's menus.
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR userData) override;
  // The space bar and a press on the plot arm the trigger.
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseUp(int modifiers) override;

  ScopeView& View() { return *fScopeView; }
  const UString& MeasurementText() const { return fMeasurementString; }
  const std::vector<AxisTick>& TimeTicks() const { return fTimeTicks; }
  const std::vector<AxisTick>& AmplitudeTicks() const { return fAmplitudeTicksTop; }
  double SampleRate() const { return fSampleRate; }

  // Controls, for the window's owner and tests.
  NumericTextEditField* fXZoomField = nullptr;
  NumericTextEditField* fXPositionField = nullptr;
  NumericTextEditField* fXMinField = nullptr;
  NumericTextEditField* fXMaxField = nullptr;
  NumericTextEditField* fYZoomField = nullptr;
  NumericTextEditField* fYPositionField = nullptr;
  NumericTextEditField* fYMinField = nullptr;
  NumericTextEditField* fYMaxField = nullptr;
  NumericTextEditField* fLevelField = nullptr;
  NumericTextEditField* fHoldoffField = nullptr;
  NumericTextEditField* fAxesField = nullptr;
  NumericFieldBlue* fRulerLow = nullptr;
  NumericFieldBlue* fRulerHigh = nullptr;
  CheckBox* fShowRulerBox = nullptr;
  CheckBox* fTriggerLeftBox = nullptr;
  CheckBox* fTriggerRightBox = nullptr;
  CheckBox* fRisingBox = nullptr;
  CheckBox* fFallingBox = nullptr;
  CheckBox* fMagnitudeBox = nullptr;
  PauseButton* fPauseButton = nullptr;
  TriggerIndicatorLight* fTriggerLight = nullptr;
  TextView* fViewModeText = nullptr;
  TextView* fTriggerText = nullptr;
  TextView* fStabilizeText = nullptr;
  TextView* fLeftChannelName = nullptr;
  TextView* fRightChannelName = nullptr;
  ScopeLevelMeter* fLevelMeters[2] = {};
  ScopeStatusNotification* fNotice = nullptr;

  // The panel's menus: view, horizontal (with the time units), vertical,
  // waveform recognition and trigger.
  std::unique_ptr<AnalysisChoiceMenu> fViewMenu, fHorizontalMenu, fTimeUnitMenu, fVerticalMenu, fStabilizeMenu,
      fTriggerMenu;

  int fViewMode = 2;
  int fHorizontalMode = 0;
  int fVerticalMode = 0;
  int fTimeUnit = 0;
  int fStabilizeMethod = 2;
  int fTriggerMethod = 0;

 private:
  // The scope's fields are 55 x 13 and keep the field's own text reading.
  NumericTextEditField* Field(Orvanta::View& parent, float x, float y);
  CheckBox* Box(Orvanta::View& parent, float x, float y, const char* key, float labelX);
  void ReadPreferences();
  void WritePreferences();
  void ApplyFieldRules();
  void ShowXFields();
  void ShowYFields();
  void PlaceMeters();
  void PlaceRulerFields();
  float ToUnit(float samples) const;
  float FromUnit(float value) const;

  Value* fSampleRateValue = nullptr;
  std::unique_ptr<ScopeView> fScopeView;
  std::unique_ptr<Orvanta::View> fPanel;
  std::vector<TextView*> fTimeLabels, fAmplitudeLabels;
  std::vector<AxisTick> fTimeTicks, fAmplitudeTicksTop, fAmplitudeTicksBottom;
  TextView* fMeasurement = nullptr;
  UString fMeasurementString;
  TextView* fXLabel1 = nullptr;
  TextView* fXLabel2 = nullptr;
  TextView* fYLabel1 = nullptr;
  TextView* fYLabel2 = nullptr;
  double fSampleRate = 44100.0;
};
