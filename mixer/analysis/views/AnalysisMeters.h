// The small meters beside the analysis plots. ScopeLevelMeter shows along a
// plot's vertical axis the span between the smallest and the largest sample
// of the block just analysed, with held minimum and maximum marks timed by
// the device's peak-hold setting; ScopeLevelMeterHorizontal does the same
// along a plot's horizontal axis; CorrelationLevelMeter shows a correlation
// between -1 and +1 as a bar from the middle. They read no audio: the
// owning plot hands them each block's numbers, and they map them with the
// plot's own GraphPane so a level lines up with the same level in the plot.
// UI thread only.
#pragma once

#include "framework/ui/Geometry.h"
#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

class GraphPane;
class Value;

inline constexpr Orvanta::Color kAnalysisMeterBackground{0.1f, 0.1f, 0.1f, 1.0f};

class ScopeLevelMeter : public Orvanta::View, public UIControl {
 public:
  ScopeLevelMeter();
  ~ScopeLevelMeter() override;
  ScopeLevelMeter(const ScopeLevelMeter&) = delete;
  ScopeLevelMeter& operator=(const ScopeLevelMeter&) = delete;

  // Takes part in the click hit test: a click stops here and does nothing.
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  // The meter-axis pixel of a signal value; 0 without a pane. A value that
  // maps to no finite pixel answers NaN, which UpdateRange refuses.
  virtual float ValueToPixel(GraphPane* pane, float value);

  // Listens to the device's kPeakHoldTime Value and applies its code.
  void AttachPeakHold(Value* peakHold);
  void DetachPeakHold();
  // Hold time from the code, held extremes and marks reset, hold restarted.
  void ApplyPeakHoldCode(int code);
  void PositionChanged(Value* value, float position) override;
  // After every analysed block, with its extremes in signal units.
  void UpdateRange(GraphPane& pane, float minimum, float maximum);

  float fSpanStart = -1;
  float fSpanEnd = -1;
  float fMinimumMark = -1;
  float fMaximumMark = -1;
  Orvanta::Color fColor{0, 0, 0, 1};
  double fHoldTime = 0;
  double fHoldDeadline = 0;
  float fHeldMinimum = 0;
  float fHeldMaximum = 0;
  Value* fPeakHold = nullptr;
};

class ScopeLevelMeterHorizontal : public ScopeLevelMeter {
 public:
  void Draw(Orvanta::DrawingContext& context) override;
  float ValueToPixel(GraphPane* pane, float value) override;
};

class CorrelationLevelMeter : public Orvanta::View {
 public:
  // Clicks pass through to what lies beneath.
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;

  float fBarEnd = 0;
  Orvanta::Color fColor{0, 0, 0, 1};
  float fCorrelation = 0;
};
