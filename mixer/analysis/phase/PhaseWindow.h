// The phase analysis window's contents: the phase plot (PhaseView) with its
// correlation meter, the audio-not-available notice, the axis labels, and
// the control panel (view, colour, frequency and coordinate modes, pause,
// channel names, axes brightness, the horizontal and vertical ranges, the
// level floor and the largest joined phase step). Rectangular and polar
// coordinates keep ranges of their own; everything is kept in the device's
// preferences ("Phase..." keys), held to the fields' ranges on reading.
// Without Shift the grow box keeps the plot square; the window is at least
// 500 x 307. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "mixer/analysis/live/PhaseView.h"
#include "mixer/analysis/window/AnalysisWindow.h"

class AnalysisChoiceMenu;
class CorrelationLevelMeter;
class Device;
class PauseButton;
class ScopeStatusNotification;
class TextView;
class Value;
class WindowManagerClient;

using PhaseWindowControlPanel = AnalysisControlPanel;

class PhaseWindow : public AnalysisWindow {
 public:
  static constexpr float kMinWidth = 500, kMinHeight = 307;

  struct Tick {
    double value;
    double position;
    std::string label;
  };
  // The stored ranges of one coordinate mode.
  struct Ranges {
    float xMin, xMax, yMin, yMax;
  };

  PhaseWindow(Orvanta::RequestHandler* chainParent, Orvanta::View* parentView, Device* device,
              WindowManagerClient* owner, VCEQAnalysisControllerClient* controller, float width, float height);
  ~PhaseWindow() override;

  void AttachDevice();
  void DetachDevice();
  void UpdateChannelNames();
  void DetachChannelValues();

  void SetViewMode(int mode);
  void SetColourMode(int mode);
  void SetFrequencyMode(int mode);
  void SetCoordinateMode(int mode);
  void SetHorizontalMode(int mode);
  void SetVerticalMode(int mode);
  void ApplyAxisRanges();
  void SetWindowSize(float width, float height) override;
  void UpdateXAxisLabels();
  void UpdateYAxisLabels();
  // Evenly spaced round values of one axis in units of unit; none for a
  // span or a step that is not positive and finite.
  void ComputeLinearTicks(std::vector<Tick>& ticks, uint32_t maxCount, bool vertical, double unit);
  void ComputeLogTicks(std::vector<Tick>& ticks, uint32_t maxCount, bool vertical);

  void PositionChanged(Value* value, float position) override;
  bool ButtonStateWillChange(ButtonView* button, int32_t newState, int modifiers) override;
  bool ValueWillChange(NumericField* field, float value, int modifiers) override;
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR userData) override;

  PhaseView& View() { return *fPhaseView; }
  const std::vector<Tick>& XTicks() const { return fXTicks; }
  const std::vector<Tick>& YTicks() const { return fYTicks; }
  const Ranges& StoredRanges(bool polar) const { return polar ? fPolar : fRect; }
  float SampleRate() const { return fSampleRate; }

  NumericTextEditField* fBrightnessField = nullptr;
  NumericTextEditField* fHZoom = nullptr;
  NumericTextEditField* fHPosition = nullptr;
  NumericTextEditField* fHMin = nullptr;
  NumericTextEditField* fHMax = nullptr;
  NumericTextEditField* fVZoom = nullptr;
  NumericTextEditField* fVPosition = nullptr;
  NumericTextEditField* fVMax = nullptr;
  NumericTextEditField* fVMin = nullptr;
  NumericTextEditField* fFloorField = nullptr;
  NumericTextEditField* fMaxDeltaField = nullptr;
  PauseButton* fPauseButton = nullptr;
  TextView* fViewText = nullptr;
  TextView* fColourText = nullptr;
  TextView* fFrequencyText = nullptr;
  TextView* fCoordinateText = nullptr;
  TextView* fChannelA = nullptr;
  TextView* fChannelB = nullptr;
  TextView* fHCaption1 = nullptr;
  TextView* fHCaption2 = nullptr;
  TextView* fVCaption1 = nullptr;
  TextView* fVCaption2 = nullptr;
  CorrelationLevelMeter* fCorrelation = nullptr;
  ScopeStatusNotification* fNotice = nullptr;
  // The panel's menus: view, colour, frequency, coordinates, horizontal and vertical.
  std::unique_ptr<AnalysisChoiceMenu> fViewMenu, fColourMenu, fFrequencyMenu, fCoordinateMenu, fHorizontalMenu,
      fVerticalMenu;
  int fViewMode = 1;
  int fColourMode = 1;
  int fHorizontalMode = 0;
  int fVerticalMode = 0;

 private:
  void ReadPreferences();
  void WritePreferences();
  void StoreRanges();
  void PlaceMeter();
  void ShowHorizontalFields();
  void ShowVerticalFields();
  void BuildGroupFrames();
  std::vector<float> DecadeList() const;

  Value* fSampleRateValue = nullptr;
  std::unique_ptr<PhaseView> fPhaseView;
  std::unique_ptr<PhaseWindowControlPanel> fPanel;
  std::vector<Tick> fXTicks, fYTicks;
  std::vector<TextView*> fXLabels, fYLabels;
  Orvanta::View* fTabButtons[3] = {};
  Ranges fRect{-6.2831853f, 6.2831853f, 10.0f, 22050.0f};
  Ranges fPolar{-22050.0f, 22050.0f, -22050.0f, 22050.0f};
  float fSampleRate = 44100.0f;
};
