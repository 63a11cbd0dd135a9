// The phase analysis window's plot: for every one of the 8192 bins of the
// analysis spectrum, the phase of the left channel relative to the right
// against frequency, coloured by level. Rectangular (phase across,
// frequency up) or polar (phase as the angle from the top, clockwise;
// frequency as the radius), on a linear or logarithmic frequency axis, as
// joined segments or scatter crosses. The view owns a GraphPane with the
// two axis lines and the phase data; the analysis controller feeds it after
// every delivery. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/ui/View.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"

class CorrelationLevelMeter;
class Device;
class GraphData;
class GraphPane;

class PhaseView : public Orvanta::View, public VCEQPhaseClient {
 public:
  static constexpr uint32_t kBins = 8192;
  static constexpr float kClearedLevel = -200.0f;

  // The middle argument is not used.
  PhaseView(Device* device, void* unused, VCEQAnalysisControllerClient* controller);
  ~PhaseView() override;

  // Whole pixels of view and plot area.
  void SetSize(float width, float height);
  void SetFrequencyMode(bool linear);
  void SetPolarMode(bool polar);
  // 0 line, 1 scatter.
  void SetPlotStyle(int style);
  void SetHorizontalZoom(float zoom);
  void SetHorizontalCentre(float centre);
  void SetHorizontalMin(float value);
  void SetHorizontalMax(float value);
  float AngleScale() const;
  float NyquistFrequency() const;
  // The frequency (vertical) range.
  void ZoomY(float zoom);
  void SetYCentre(float centre);
  void SetYMin(float value);
  void SetYMax(float value);
  float YZoom() const;
  void SetXGridPositions(const std::vector<float>& values);
  void SetYGridPositions(const std::vector<float>& values);

  void CreatePlots();
  void CreateTickStyles();
  void ApplyBrightness();
  void UpdateAxisLines();
  void ClearPhaseData();
  void ComputeFrequencyCoordinates();

  // The controller's call after each delivery.
  void UpdatePlotData(analysis::FFTProcessor& processor, int32_t windows) override;

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;

  bool IsPolar() const { return fPolar; }
  bool IsLinear() const { return fLinear; }
  int PlotStyle() const { return fPlotStyle; }
  float GetFilterFloor() const { return fFilterFloor; }
  float GetFilterMaxDelta() const { return fFilterMaxDelta; }
  GraphPane& Pane() { return *fPane; }
  GraphData& PhaseData() { return *fPhaseData; }
  GraphData& ZeroLine() { return *fZeroLine; }
  GraphData& CentreLine() { return *fCentreLine; }
  // Rebuilds what the dirty flags ask for (also done before each draw).
  void RebuildIfDirty();

  // Written by the window, followed by the matching rebuild.
  CorrelationLevelMeter* fCorrelationMeter = nullptr;
  int fColorMode = 0;
  float fBrightness = 1.0f;
  bool fFrozen = false;
  float fFilterFloor = -80.0f;
  float fFilterMaxDelta = 0.2f;
  bool fDataDirty = false;
  bool fAxesDirty = false;

 private:
  float SampleRate() const;
  void ApplyAxes();
  void RangeChanged();
  void FillAxisLines();

  Device* fDevice;
  VCEQAnalysisControllerClient* fController;
  std::unique_ptr<GraphPane> fPane;
  GraphData* fZeroLine = nullptr;
  GraphData* fCentreLine = nullptr;
  GraphData* fPhaseData = nullptr;
  analysis::FFTProcessor* fProcessor = nullptr;
  int fPlotStyle = 1;
  bool fLinear = false;
  bool fPolar = false;
};
