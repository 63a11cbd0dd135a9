// The oscilloscope's plot: two panes one above the other (the lower one in
// split screen only) with up to three traces of 88,201 points, zero and
// trigger-point lines, trigger-level lines and four rulers. x is in samples
// relative to the trigger sample (x = 0), y the sample value. After every
// delivery the analysis controller calls UpdateTrace: the view decides
// whether to capture a new picture (trigger mode, hold-off, single sweep,
// pause), fills the rest of the trace with later frames, tells the trigger
// light and feeds the level meters. UI thread only; the view is large
// (two capture records): create it on the heap.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/ui/View.h"
#include "mixer/analysis/ScopeCapture.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/views/RulerPairReadout.h"
#include "mixer/controls/graph/GraphControlPoints.h"

class Device;
class GraphData;
class GraphPane;
class RulerControlPoint;
class ScopeLevelMeter;

class ScopeView : public Orvanta::View, public VCEQTraceClient, public GraphControlPointListener {
 public:
  static constexpr uint32_t kTracePoints = 88201;
  static constexpr int32_t kTriggerIndex = 44100;

  enum DisplayMode : int32_t { kLeft = 0, kRight = 1, kSplitScreen = 2, kShared = 3, kAdd = 4, kSubtract = 5 };

  class TriggerIndicator {
   public:
    virtual ~TriggerIndicator() = default;
    // 0 waiting (hold-off, single sweep not armed), 1 no trigger, 2 captured.
    virtual void SetState(int state) = 0;
  };
  using RulerReadout = RulerPairReadout;

  ScopeView(Device* device, VCEQAnalysisControllerClient* controller);
  ~ScopeView() override;

  void SetSize(float width, float height);
  void UpdateCaptureLength();
  void SetDisplayMode(int32_t mode);
  int32_t GetDisplayMode() const { return fDisplayMode; }

  void SetHorizontalZoom(float pixelsPerSample);
  void SetHorizontalPosition(float centre);
  void SetXMin(float value);
  void SetXMax(float value);
  float GetHorizontalZoom() const;
  float GetHorizontalPosition() const;
  float GetXMin() const;
  float GetXMax() const;
  void SetVerticalZoom(float zoom);
  void SetVerticalPosition(float centre);
  void SetYMin(float value);
  void SetYMax(float value);
  float GetVerticalZoom() const;
  float GetVerticalPosition() const;
  float GetYMin(bool topPane = true) const;
  float GetYMax(bool topPane = true) const;

  void SetTriggerLevel(float level);
  void SetMagnitudeTrigger(bool on);
  analysis::TriggerSettings& GetTriggerSettings() { return fTrigger; }
  double GetHoldoff() const { return fHoldoff; }
  void SetHoldoff(double seconds) { fHoldoff = seconds; }
  float GetGridBrightness() const { return fGridBrightness; }
  void SetTriggerIndicator(TriggerIndicator* indicator) { fTriggerIndicator = indicator; }
  void SetRulerPositions(float a, float b);
  void SetRulersVisible(bool on);
  void SetTimeTicks(const std::vector<float>& positions);
  void CreateGrid();
  void ApplyGridBrightness();

  // The controller's call after each delivery.
  void UpdateTrace(analysis::FFTProcessor& processor, uint32_t newFrames) override;
  void ControlPointMoved(GraphControlPoint* point) override;

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  // A press on the plot arms a single sweep and lifts the hold-off while held.
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseUp(int modifiers) override;

  GraphPane& TopPane() { return *fTop; }
  GraphPane& BottomPane() { return *fBottom; }
  GraphData& TraceLeft() { return *fTraceLeft; }
  GraphData& TraceRight() { return *fTraceRight; }
  GraphData& TraceBottom() { return *fTraceBottom; }
  RulerControlPoint& Ruler(int i) { return *fRulers[i]; }
  const analysis::ScopeCapture& Sweep() const { return *fSweep; }

  TriggerIndicator* fTriggerIndicator = nullptr;
  RulerReadout* fRulerReadout = nullptr;
  ScopeLevelMeter* fLevelMeters[2] = {};
  analysis::ScopeChannelSelection fChannels;
  // 0 none, 1 "Type1", 2 "Type2".
  int32_t fStabilize = 2;
  double fLastTriggerTime = 0.0;
  float fGridBrightness = 1.0f;
  bool fTimeInSamples = false;
  bool fTraceDirty = false;
  bool fOverlaysDirty = true;
  bool fPaused = false;
  bool fPressed = false;
  bool fArmed = false;
  bool fRulersVisible = false;
  double fHoldoff = 0.0;

 private:
  void Layout();
  void RangeChanged(bool x);
  void MoveQuietly(RulerControlPoint& ruler, float x);

  Device* fDevice;
  VCEQAnalysisControllerClient* fController;
  RulerControlPoint* fRulers[4] = {};
  std::unique_ptr<GraphPane> fTop;
  std::unique_ptr<GraphPane> fBottom;
  GraphData* fZero[2] = {};
  GraphData* fTriggerLine[2] = {};
  GraphData* fLevelLine[2] = {};
  GraphData* fNegativeLevelLine[2] = {};
  GraphData* fTraceLeft = nullptr;
  GraphData* fTraceRight = nullptr;
  GraphData* fTraceBottom = nullptr;
  analysis::TriggerSettings fTrigger;
  std::unique_ptr<analysis::ScopeCapture> fSweep;
  std::unique_ptr<analysis::ScopeCapture> fFill;
  std::vector<float> fReferenceLeft;
  std::vector<float> fReferenceRight;
  int32_t fDisplayMode = kSplitScreen;
  float fWidth = 0.0f;
  float fHeight = 0.0f;
};
