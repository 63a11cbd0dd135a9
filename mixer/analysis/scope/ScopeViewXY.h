// The XY scope's plot: the left channel across against the right channel
// up (a Lissajous figure) with a fading persistence trail, the axes through
// the origin and the two diagonals (mono lies on the rising one, opposite
// phase on the falling one). After every delivery the analysis controller
// calls UpdateTrace: the newest 88,201 frames are copied into the plot
// unless paused, and the two level meters and the correlation meter are fed
// in every case. UI thread only; large (two capture records): heap only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/ui/View.h"
#include "mixer/analysis/ScopeCapture.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/views/RulerPairReadout.h"
#include "mixer/controls/graph/GraphControlPoints.h"

class CorrelationLevelMeter;
class Device;
class GraphData;
class GraphPane;
class RulerControlPoint;
class ScopeLevelMeter;

class ScopeViewXY : public Orvanta::View, public VCEQTraceClient, public GraphControlPointListener {
 public:
  static constexpr uint32_t kPoints = 88201;

  using RulerReadout = RulerPairReadout;

  ScopeViewXY(Device* device, VCEQAnalysisControllerClient* controller);
  ~ScopeViewXY() override;

  void SetSize(float width, float height);
  void UpdateCaptureLength();
  // 0 line, 1 scatter.
  void SetPlotMode(uint32_t mode);
  void RebuildPlotStyle();

  void SetHorizontalZoom(float zoom);
  void SetHorizontalPosition(float position);
  void SetXMin(float value);
  void SetXMax(float value);
  float GetHorizontalZoom() const;
  float GetHorizontalPosition() const;
  float GetXMin() const;
  float GetXMax() const;
  void SetVerticalZoom(float zoom);
  void SetVerticalPosition(float position);
  void SetYMin(float value);
  void SetYMax(float value);
  float GetVerticalZoom() const;
  float GetVerticalPosition() const;
  float GetYMin() const;
  float GetYMax() const;

  void SetXTicks(const std::vector<float>& values);
  void SetYTicks(const std::vector<float>& values);
  void CreateGrid();
  void ApplyGridBrightness();

  void UpdateTrace(analysis::FFTProcessor& processor, uint32_t newFrames) override;
  void ControlPointMoved(GraphControlPoint* point) override;
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;

  uint32_t GetPersistenceLength() const { return fPersistenceLength; }
  float GetPersistenceDecay() const { return fPersistenceDecay; }
  float GetPersistenceWarp() const { return fPersistenceWarp; }
  GraphPane& Pane() { return *fPane; }
  GraphData& XYData() { return *fXY; }
  uint32_t PlotMode() const { return fPlotMode; }

  RulerReadout* fRulerReadout = nullptr;
  ScopeLevelMeter* fMeterX = nullptr;
  ScopeLevelMeter* fMeterY = nullptr;
  CorrelationLevelMeter* fCorrelationMeter = nullptr;
  uint32_t fColorMode = 0;
  float fGridBrightness = 1.0f;
  bool fTraceDirty = false;
  bool fOverlaysDirty = false;
  bool fPaused = false;
  uint32_t fPersistenceLength = 30000;
  float fPersistenceDecay = 0.0f;
  float fPersistenceWarp = 0.0f;

 private:
  void RangeChanged(bool x);

  Device* fDevice;
  VCEQAnalysisControllerClient* fController;
  RulerControlPoint* fRulers[4] = {};
  std::unique_ptr<GraphPane> fPane;
  GraphData* fLines[4] = {};
  GraphData* fXY = nullptr;
  analysis::ScopeChannelSelection fChannels;
  analysis::TriggerSettings fTrigger;
  std::unique_ptr<analysis::ScopeCapture> fSweep;
  std::unique_ptr<analysis::ScopeCapture> fFill;
  std::vector<float> fReferenceLeft;
  std::vector<float> fReferenceRight;
  uint32_t fPlotMode = 1;
  double fLastTriggerTime = 0.0;
};
