// The spectral analysis window's contents: one or two EQ graphs in
// analysis mode (spectrum curves over 1,536 display points, spectrograms of
// 1,024 rows) with the analysed channel's EQ laid over the spectrum and a
// flying readout per graph, the audio-not-available notice, frequency,
// level and EQ-gain labels, and the control panel (view mode, pause,
// channel names, the EQ, spectrum and spectrogram switches, colour and
// frequency scale, brightness, the frequency and level ranges, the
// spectrogram floor and opacity). The Subtract view has level ranges and a
// floor of its own. Everything is kept in the device's preferences
// ("Spectral..." keys), held to the fields' ranges on reading. With Shift
// the grow box keeps the graph area square; the window is at least
// 500 x 307. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mixer/analysis/window/AnalysisWindow.h"
#include "mixer/controls/eqgraph/EQPageConsoleClient.h"

class AnalysisChoiceMenu;
class Device;
class FlyingEQReadout;
class PauseButton;
class ScopeStatusNotification;
class TextView;
class Value;
class VCEQAnalysisControllerClient;
class VCEQGraphView;
class WindowManagerClient;

using SpectralWindowControlPanel = AnalysisControlPanel;

class SpectralWindow : public AnalysisWindow, public EQPageConsoleClient {
 public:
  static constexpr float kMinWidth = 500, kMinHeight = 307;
  enum ViewMode { kLeft, kRight, kSplitH, kSplitV, kShared, kMax, kSubtract };

  struct Tick {
    double value;
    float position;
    std::string text;
    int graph;
  };

  SpectralWindow(Orvanta::RequestHandler* chainParent, Orvanta::View* parentView, Device* device,
                 WindowManagerClient* owner, VCEQAnalysisControllerClient* controller, float width, float height);
  ~SpectralWindow() override;

  void AttachDevice();
  void DetachDevice();
  void UpdateChannelSetup();
  void UpdateChannelNames();
  void LayoutGraphs();
  void SetWindowSize(float width, float height) override;

  void SetViewMode(int mode);
  void SetColorMode(int mode);
  void SetFrequencyScale(int scale);
  void SetHorizontalMode(int mode);
  void SetVerticalMode(int mode);
  void ApplyRanges();
  void SetShowEqControls(bool on);
  void SetShowDisplay(uint32_t bit, bool on);

  void UpdateFrequencyLabels();
  void UpdateLevelLabels();
  void UpdateGainLabels();
  void SpectralLevelTicks(VCEQGraphView& graph, int index, std::vector<Tick>& ticks, uint32_t n);
  void SpectralLinearTicks(VCEQGraphView& graph, int index, std::vector<Tick>& ticks, uint32_t n, int type);
  void SpectralLogFrequencyTicks(VCEQGraphView& graph, int index, std::vector<Tick>& ticks, uint32_t n);

  // Value notifications.
  void PositionChanged(Value* value, float position) override;
  // The graphs' console client.
  void SetEQScale(int) override {}
  void SetCompactStrips(bool) override {}
  bool IsCompactStrips() override { return false; }
  void BandSelected(GraphControlPoint* point, int band, VCEQGraphView* graph) override;
  void SetEQPageFlag(bool) override {}
  bool GetEQPageFlag() override { return true; }
  void FrequencyScaleChanged() override {}

  bool ButtonStateWillChange(ButtonView* button, int32_t newState, int modifiers) override;
  bool ValueWillChange(NumericField* field, float value, int modifiers) override;
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR userData) override;
  // The graph area under the graphs.
  void Draw(Orvanta::DrawingContext& context) override;
  // The grow box is as large as its picture.
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;

  VCEQGraphView& Graph(int i) { return i == 0 ? *fGraph1 : *fGraph2; }
  float Nyquist() const;
  bool IsStereo() const { return fStereo; }
  bool ShowEqControls() const { return fShowEqControls; }
  bool EqCheckBoxEnabled() const;
  const std::vector<Tick>& FrequencyTicks() const { return fFrequencyTicks; }
  const std::vector<Tick>& LevelTicks() const { return fLevelTicks; }
  const std::vector<Tick>& GainTicks() const { return fGainTicks; }

  // Controls.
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
  NumericTextEditField* fAlphaField = nullptr;
  PauseButton* fPauseButton = nullptr;
  ButtonView* fShowEqBox = nullptr;
  ButtonView* fShowFFTBox = nullptr;
  ButtonView* fShowSpectrogramBox = nullptr;
  TextView* fShowEqLabel = nullptr;
  TextView* fViewText = nullptr;
  TextView* fColourText = nullptr;
  TextView* fScaleText = nullptr;
  TextView* fChannelA = nullptr;
  TextView* fChannelB = nullptr;
  ScopeStatusNotification* fNotice = nullptr;

  // The panel's menus: view, colour, frequency scale, horizontal and vertical.
  std::unique_ptr<AnalysisChoiceMenu> fViewMenu, fColorMenu, fScaleMenu, fHorizontalMenu, fVerticalMenu;

  int fViewMode = kMax;
  int fColorMode = 1;
  int fHorizontalMode = 1;
  int fVerticalMode = 1;
  // Stored ranges (dB full scale for levels).
  float fXMin = 10, fXMax = 22050, fYMin = -64, fYMax = 0, fYMinSubtract = -64, fYMaxSubtract = 64;
  float fFloor = -80, fFloorSubtract = -24;

 private:
  void ReadPreferences();
  void WritePreferences();
  void StoreRanges();
  void ShowRangeFields();
  void ForBoth(const std::function<void(VCEQGraphView&)>& action);
  void PlaceLabels(std::vector<Tick>& ticks, std::vector<TextView*>& labels, int kind);
  void BuildGroupFrames();

  Value* fSampleRateValue = nullptr;
  Value* fStereoLinkValue = nullptr;
  std::unique_ptr<VCEQGraphView> fGraph1;
  std::unique_ptr<VCEQGraphView> fGraph2;
  std::unique_ptr<FlyingEQReadout> fReadout1;
  std::unique_ptr<FlyingEQReadout> fReadout2;
  std::unique_ptr<SpectralWindowControlPanel> fPanel;
  std::vector<Tick> fFrequencyTicks, fLevelTicks, fGainTicks;
  std::vector<TextView*> fFrequencyLabels, fLevelLabels, fGainLabels;
  TextView* fHCaption1 = nullptr;
  TextView* fHCaption2 = nullptr;
  TextView* fVCaption1 = nullptr;
  TextView* fVCaption2 = nullptr;
  bool fStereo = false;
  bool fShowEqControls = true;
  bool fEqPossible = false;
};
