// The XY scope window's contents: the XY plot (ScopeViewXY) with the X
// level meter above it, the Y and correlation meters beside it, the
// audio-not-available notice, the axis labels, and the control panel (view
// and colour mode, pause, channel names, axes brightness, the horizontal
// and vertical ranges, persistence length, decay and warp) whose groups are
// framed by black outlines. Settings live in the device's preferences
// ("XY..." keys). Without Shift the grow box keeps the plot square; the
// window is at least 500 x 307. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "mixer/analysis/scope/ScopeViewXY.h"
#include "mixer/analysis/views/AnalysisTicks.h"
#include "mixer/analysis/window/AnalysisWindow.h"

class AnalysisChoiceMenu;
class CorrelationLevelMeter;
class Device;
class PauseButton;
class ScopeLevelMeter;
class ScopeLevelMeterHorizontal;
class ScopeStatusNotification;
class TextView;
class Value;
class WindowManagerClient;

// The panel of the XY window's controls; draws the groups' outlines.
using ScopeControlPanelXY = AnalysisControlPanel;

class ScopeWindowXY : public AnalysisWindow {
 public:
  static constexpr float kMinWidth = 500, kMinHeight = 307;

  ScopeWindowXY(Orvanta::RequestHandler* chainParent, Orvanta::View* parentView, Device* device,
                WindowManagerClient* owner, VCEQAnalysisControllerClient* controller, float width, float height);
  ~ScopeWindowXY() override;

  void AttachDevice();
  void DetachDevice();
  void AttachChannelNames();
  void DetachChannelNames();

  void SetViewMode(int mode);
  void SetColorMode(int mode);
  void SetHorizontalMode(int mode);
  void SetVerticalMode(int mode);
  void SetWindowSize(float width, float height) override;
  void UpdateXAxis();
  void UpdateYAxis();
  void UpdateGroupFrames();

  void PositionChanged(Value* value, float position) override;
  bool ButtonStateWillChange(ButtonView* button, int32_t newState, int modifiers) override;
  bool ValueWillChange(NumericField* field, float value, int modifiers) override;
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR userData) override;

  ScopeViewXY& View() { return *fView; }
  const std::vector<AxisTick>& TicksX() const { return fTicksX; }
  const std::vector<AxisTick>& TicksY() const { return fTicksY; }
  ScopeControlPanelXY& Panel() { return *fPanel; }

  NumericTextEditField* fAxesField = nullptr;
  NumericTextEditField* fXZoomField = nullptr;
  NumericTextEditField* fXPositionField = nullptr;
  NumericTextEditField* fXMinField = nullptr;
  NumericTextEditField* fXMaxField = nullptr;
  NumericTextEditField* fYZoomField = nullptr;
  NumericTextEditField* fYPositionField = nullptr;
  NumericTextEditField* fYMinField = nullptr;
  NumericTextEditField* fYMaxField = nullptr;
  NumericTextEditField* fLengthField = nullptr;
  NumericTextEditField* fDecayField = nullptr;
  NumericTextEditField* fWarpField = nullptr;
  PauseButton* fPauseButton = nullptr;
  TextView* fXLabel1 = nullptr;
  TextView* fXLabel2 = nullptr;
  TextView* fYLabel1 = nullptr;
  TextView* fYLabel2 = nullptr;
  TextView* fViewModeText = nullptr;
  TextView* fColorModeText = nullptr;
  TextView* fXChannelName = nullptr;
  TextView* fYChannelName = nullptr;
  ScopeLevelMeterHorizontal* fMeterX = nullptr;
  ScopeLevelMeter* fMeterY = nullptr;
  CorrelationLevelMeter* fCorrelation = nullptr;
  ScopeStatusNotification* fNotice = nullptr;
  // The panel's menus: view, colour, horizontal and vertical.
  std::unique_ptr<AnalysisChoiceMenu> fViewMenu, fColorMenu, fHorizontalMenu, fVerticalMenu;
  int fViewMode = 1;
  int fColorMode = 1;
  int fHorizontalMode = 0;
  int fVerticalMode = 0;

 private:
  void ReadPreferences();
  void WritePreferences();
  void PlaceMeters();
  void ShowRanges();

  Value* fSampleRateValue = nullptr;
  std::unique_ptr<ScopeViewXY> fView;
  std::unique_ptr<ScopeControlPanelXY> fPanel;
  std::vector<AxisTick> fTicksX, fTicksY;
  std::vector<TextView*> fTickLabelsX, fTickLabelsY;
  double fSampleRate = 44100.0;
};
